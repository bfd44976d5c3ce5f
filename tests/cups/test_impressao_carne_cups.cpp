// A booklet confirmed through its window and printed to the PDF queue of
// the private CUPS scheduler: the job CUPS wrote has the booklet's pages
// on A4 paper.
#include "CupsFixture.h"
#include "app/ImpressaoFixture.h"
#include "report/model/lvxReportOptions.h"

namespace {

class CarneNaImpressoraTest : public CarneImpressoTest, protected CupsOutput {
protected:
    void SetUp() override
    {
        if (!HasScheduler())
            SKIP_MISSING(NoScheduler);
        lvxSetInstalledPrinters(nullptr);
        CarneImpressoTest::SetUp();
    }
    void TearDown() override
    {
        if (!HasScheduler())
            return;
        CarneImpressoTest::TearDown();
        lvxSetInstalledPrinters(nullptr);
    }
};

TEST_F(CarneNaImpressoraTest, DezParcelasSaemEmQuatroFolhasA4)
{
    Confirma(0);
    Constroi();
    ASSERT_EQ(Paginas(), 4);
    // Straight to the queue, as the preview's print button does once the
    // dialog is confirmed.
    TlvxPrintOptions *opcoes = Relatorio()->PrintOptions();
    opcoes->SetPrinter(PdfQueue());
    opcoes->SetShowDialog(false);
    const int antes = PdfCount();
    EXPECT_TRUE(Relatorio()->Print());
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    const QString pdf = WaitForPdf(antes);
    ASSERT_FALSE(pdf.isEmpty()) << "CUPS wrote no PDF";
    const PdfInfo info = ReadPdfInfo(pdf);
    EXPECT_EQ(info.Pages, 4) << info.Raw.toStdString();
    EXPECT_EQ(info.PageSize, QStringLiteral("595 x 842")) << info.Raw.toStdString();
}

} // namespace
