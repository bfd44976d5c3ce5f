// The printer layer over a real CUPS scheduler of the tests' own (started
// by tools/cups-server.sh): its queues, a document printed onto the PDF
// queue and checked in the PDF that CUPS wrote, copies in CUPS's page log,
// raw dot-matrix bytes as the printer received them, and jobs CUPS refuses.
#include "CupsFixture.h"

#include "platform/forms/Dialogs.h"
#include "report/runtime/lvxPrinter.h"

#include <QProcess>

namespace {

class PrinterCupsTest : public CupsTest {};

TEST_F(PrinterCupsTest, ListsTheQueuesWithTheDefaultCurrent)
{
    TlvxPrinters *list = lvxInstalledPrinters();
    EXPECT_TRUE(list->HasPhysicalPrinters());
    EXPECT_GE(list->IndexOf(PdfQueue()), 0);
    EXPECT_GE(list->IndexOf(QStringLiteral("QUIRAMOR-RAW")), 0);
    ASSERT_NE(list->Printer(), nullptr);
    EXPECT_EQ(list->Printer()->Name(), PdfQueue());

    auto *p = dynamic_cast<TlvxPrinter *>(list->Printer());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Initialized());
    EXPECT_TRUE(p->Port().startsWith(QStringLiteral("cups-pdf:/"))) << p->Port().toStdString();
    EXPECT_GT(p->DPI().x(), 0);
    // The queue's default paper is A4, known by its classic id.
    EXPECT_EQ(p->DefPaper(), DMPAPER_A4);
    EXPECT_EQ(p->DefPaperWidth(), 210);
    EXPECT_EQ(p->DefPaperHeight(), 297);
    EXPECT_EQ(p->Papers().first(), QStringLiteral("Personalizado"));
    EXPECT_EQ(p->PaperIds().first(), DMPAPER_USER);
    EXPECT_GE(p->PaperIndex(DMPAPER_A4), 1);
    EXPECT_EQ(p->Bins().first(), QStringLiteral("Padrão"));
    EXPECT_EQ(p->BinIds().first(), DMBIN_AUTO);
    EXPECT_EQ(p->PaperNameToNumber(QStringLiteral("no such paper")), DMPAPER_USER);
    EXPECT_EQ(p->BinNameToNumber(QStringLiteral("no such bin")), DMBIN_AUTO);
    // Current lists pass their defaults to new report pages.
    EXPECT_EQ(lvxCurrentPrinterDefaults().DefPaper, DMPAPER_A4);
}

TEST_F(PrinterCupsTest, DocumentBecomesAPdfWithItsPagesPaperAndCopies)
{
    TlvxPrinter *p = Printer(PdfQueue());
    p->SetTitle(QStringLiteral("Carnê de teste"));
    p->SetPrintParams(DMPAPER_A4, 210, 297, poPortrait, DMBIN_AUTO, 0, 2);
    EXPECT_EQ(p->DeviceMode().dmCopies, 2);
    EXPECT_EQ(p->PaperWidth(), 210);
    EXPECT_EQ(p->PaperHeight(), 297);
    const int before = PdfCount();
    const int logLines = PageLogLines();
    p->BeginDoc();
    for (int page = 1; page <= 3; ++page) {
        p->BeginPage();
        p->Canvas()->TextOut(100, 100, QStringLiteral("Página %1").arg(page));
        p->Canvas()->Rectangle(50, 50, 500, 500);
        p->EndPage();
    }
    p->EndDoc();
    EXPECT_FALSE(p->Printing());

    const QString pdf = WaitForPdf(before);
    ASSERT_FALSE(pdf.isEmpty()) << "CUPS wrote no PDF";
    const PdfInfo info = ReadPdfInfo(pdf);
    EXPECT_EQ(info.Pages, 3);
    EXPECT_EQ(info.PageSize, QStringLiteral("595 x 842")) << info.Raw.toStdString();
    // The page log counts every copy's pages.
    EXPECT_EQ(WaitForPageLogTotal(PdfQueue(), logLines), 6);
}

TEST_F(PrinterCupsTest, CustomLandscapePaperReachesThePdf)
{
    TlvxPrinter *p = Printer(PdfQueue());
    p->SetPrintParams(DMPAPER_USER, 200, 100, poLandscape, DMBIN_AUTO, 0, 1);
    // A page 200 mm wide and 100 mm high, landscape: a sheet 100 mm wide
    // and 200 mm long (tenths of a millimetre, portrait terms).
    EXPECT_EQ(p->DeviceMode().dmPaperLength, 2000);
    EXPECT_EQ(p->DeviceMode().dmPaperWidth, 1000);
    EXPECT_EQ(p->DeviceMode().dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(p->Paper(), DMPAPER_USER);
    const int before = PdfCount();
    p->BeginDoc();
    p->BeginPage();
    p->Canvas()->TextOut(100, 100, QStringLiteral("100 x 200"));
    p->EndPage();
    p->EndDoc();
    const QString pdf = WaitForPdf(before);
    ASSERT_FALSE(pdf.isEmpty()) << "CUPS wrote no PDF";
    const PdfInfo info = ReadPdfInfo(pdf);
    EXPECT_EQ(info.Pages, 1);
    // The sheet is 100 x 200 mm; the landscape page lies turned on it.
    EXPECT_NEAR(info.Width, 283.5, 1.5) << info.Raw.toStdString();
    EXPECT_NEAR(info.Height, 566.9, 1.5) << info.Raw.toStdString();
}

TEST_F(PrinterCupsTest, RawJobArrivesByteForByte)
{
    TlvxPrinter *p = Printer(RawQueue());
    const int before = RawCount();
    const QByteArray data("\x1b@\x1b" "E" "CARN\xc3\x8a\r\n\x00\x0c", 14);
    p->SetTitle(QStringLiteral("Carnê matricial"));
    p->BeginRAWDoc();
    p->WriteRAWDoc(data.left(5));
    p->WriteRAWDoc(data.mid(5));
    p->EndRAWDoc();
    EXPECT_EQ(WaitForRaw(before), data);
}

TEST_F(PrinterCupsTest, AQueueThatWentAwayFailsTheJob)
{
    ASSERT_EQ(Lpadmin({QStringLiteral("-p"), QStringLiteral("quiramor-gone"), QStringLiteral("-E"), QStringLiteral("-v"),
                       QStringLiteral("socket://127.0.0.1:9")}),
              0);
    lvxSetInstalledPrinters(nullptr);
    TlvxPrinter *p = Printer(QStringLiteral("quiramor-gone"));
    ASSERT_EQ(Lpadmin({QStringLiteral("-x"), QStringLiteral("quiramor-gone")}), 0);

    p->BeginDoc();
    p->BeginPage();
    p->Canvas()->TextOut(10, 10, QStringLiteral("x"));
    p->EndPage();
    EXPECT_THROW(p->EndDoc(), EPrinterError);
    EXPECT_FALSE(p->Printing());

    EXPECT_THROW(p->BeginRAWDoc(), EPrinterError);
    lvxSetInstalledPrinters(nullptr);
}

} // namespace
