// Prepared dot-matrix pages printed onto the raw queue of the private CUPS
// scheduler: the bytes the printer receives.
#include "CupsFixture.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxServiceBases.h"

#include "report/model/lvxReportOptions.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/runtime/lvxDMPClass.h"
#include "report/runtime/lvxPrintPages.h"

#include <QImage>
#include <QTemporaryDir>

namespace {

class TRawReport : public TlvxComponent {
public:
    bool Terminated() const override { return false; }
    bool EnableThreadSafe() const override { return true; }
    TlvxPrintOptions *PrintOptions() const override { return &Options; }
    QString ReportName() const override { return QStringLiteral("Duplicata"); }
    mutable TlvxPrintOptions Options;
};

// Prepared pages of a character printer: each page a reset command and its
// number as text on the second line.
class TRawPages : public TlvxCustomPreviewPages {
public:
    TRawPages(TlvxComponent *AReport, int N) : TlvxCustomPreviewPages(AReport)
    {
        for (int i = 0; i < N; ++i) {
            auto page = std::make_unique<TlvxDMPPage>();
            auto *c = new TlvxDMPCommand(page.get());
            c->SetCommand(QStringLiteral("1B40"));
            auto *m = new TlvxDMPMemoView(page.get());
            m->SetBounds(9.6L, 17, 96, 17);
            m->Memo()->Add(QStringLiteral("Página %1").arg(i + 1));
            m_pages.push_back(std::move(page));
        }
    }
    int GetCount() override { return int(m_pages.size()); }
    TlvxReportPage *GetPage(int Index) override { return m_pages[size_t(Index)].get(); }
    // Drawn (for a queue with a driver): each text at its place.
    void DrawPage(int Index, TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                  long double OffsetY, bool) override
    {
        Canvas->Font()->SetHeight(-int(17 * ScaleY));
        for (TlvxComponent *c : m_pages[size_t(Index)]->AllObjects())
            if (auto *m = dynamic_cast<TlvxDMPMemoView *>(c))
                Canvas->TextOut(int(OffsetX + (m->AbsLeft() + 40) * ScaleX), int(OffsetY + (m->AbsTop() + 40) * ScaleY),
                                m->Memo()->Text().trimmed());
    }
    void ClearPageCache() override {}

private:
    std::vector<std::unique_ptr<TlvxDMPPage>> m_pages;
};

class DMPPrintCupsTest : public CupsTest {};

TEST_F(DMPPrintCupsTest, PagesGoToTheRawQueueAsText)
{
    Printer(RawQueue());
    TRawReport report;
    report.Options.SetShowDialog(false);
    report.Options.SetPageNumbers(QStringLiteral("2-3"));
    TRawPages pages(&report, 3);
    int copyNo = 0;
    long double printScale = 1;
    const int before = RawCount();
    EXPECT_TRUE(lvxPrintPages(&pages, copyNo, printScale));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
    // "á" is 0xA0 in the printer's code page.
    const QByteArray want("\x1b@\r\n P\xa0gina 2\r\n\f\x1b@\r\n P\xa0gina 3\r\n\f");
    EXPECT_EQ(WaitForRaw(before).toHex(' ').toStdString(), want.toHex(' ').toStdString());
}

// ppEven and Reverse choose and order the pages of a raw job as they do
// drawn pages: of four pages, the fourth then the second.
TEST_F(DMPPrintCupsTest, EvenPagesInReverseOrder)
{
    Printer(RawQueue());
    TRawReport report;
    report.Options.SetShowDialog(false);
    report.Options.SetPrintPages(ppEven);
    report.Options.SetReverse(true);
    TRawPages pages(&report, 4);
    int copyNo = 0;
    long double printScale = 1;
    const int before = RawCount();
    EXPECT_TRUE(lvxPrintPages(&pages, copyNo, printScale));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
    const QByteArray want("\x1b@\r\n P\xa0gina 4\r\n\f\x1b@\r\n P\xa0gina 2\r\n\f");
    EXPECT_EQ(WaitForRaw(before).toHex(' ').toStdString(), want.toHex(' ').toStdString());
}

// "Imprimir para arquivo": the file gets the bytes, the printer nothing.
TEST_F(DMPPrintCupsTest, PrintToFileWritesTheFileInsteadOfThePrinter)
{
    TlvxPrinter *printer = Printer(RawQueue());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("duplicata.prn"));
    TRawReport report;
    report.Options.SetShowDialog(false);
    report.Options.SetPrnOutFileName(file);
    TRawPages pages(&report, 2);
    int copyNo = 0;
    long double printScale = 1;
    const int before = RawCount();
    EXPECT_TRUE(lvxPrintPages(&pages, copyNo, printScale));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray want("\x1b@\r\n P\xa0gina 1\r\n\f\x1b@\r\n P\xa0gina 2\r\n\f");
    EXPECT_EQ(f.readAll().toHex(' ').toStdString(), want.toHex(' ').toStdString());
    EXPECT_TRUE(printer->FileName().isEmpty()); // for this job only
    QThread::msleep(1500);
    EXPECT_EQ(RawCount(), before);
}

// A queue with a driver would print raw text as a blank sheet: it gets the
// pages drawn, with their text.
TEST_F(DMPPrintCupsTest, AQueueWithADriverGetsThePagesDrawn)
{
    TlvxPrinter *printer = Printer(PdfQueue());
    EXPECT_FALSE(printer->TakesRawText());
    EXPECT_TRUE(Printer(RawQueue())->TakesRawText());
    Printer(PdfQueue());
    TRawReport report;
    report.Options.SetShowDialog(false);
    TRawPages pages(&report, 2);
    int copyNo = 0;
    long double printScale = 1;
    const int before = PdfCount();
    EXPECT_TRUE(lvxPrintPages(&pages, copyNo, printScale));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
    const QString pdf = WaitForPdf(before);
    ASSERT_FALSE(pdf.isEmpty()) << "CUPS wrote no PDF";
    EXPECT_EQ(ReadPdfInfo(pdf).Pages, 2);
    // The print system turns text into outlines: each page is looked at
    // as a picture, and must hold the drawn text.
    QTemporaryDir dir;
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"), pdf,
                                              dir.filePath(QStringLiteral("p"))});
    ASSERT_TRUE(raster.waitForFinished(30000));
    const QFileInfoList sheets = QDir(dir.path()).entryInfoList({QStringLiteral("p*.pgm")}, QDir::Files, QDir::Name);
    ASSERT_EQ(sheets.size(), 2);
    for (const QFileInfo &sheet : sheets) {
        QImage image(sheet.absoluteFilePath());
        ASSERT_FALSE(image.isNull());
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 160;
        EXPECT_GT(dark, 30) << sheet.fileName().toStdString() << " is blank";
    }
}

} // namespace
