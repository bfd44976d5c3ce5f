// The print run through the print dialog onto the PDF queue of the private
// CUPS scheduler: the pages, paper and copies of the job CUPS produced.
#include "CupsFixture.h"

#include "report/model/lvxClass.h"
#include "report/model/lvxReportOptions.h"
#include "report/runtime/lvxPrintDialog.h"
#include "report/runtime/lvxPreview.h"
#include "report/runtime/lvxPreviewForm.h"
#include "report/runtime/lvxPrintPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QToolButton>
#include <QTimer>

namespace {

// A minimal report: never terminated, thread-safe, and holding its print options in a mutable
// member so that the const PrintOptions() can hand out a writable pointer. The report name has an
// accented letter, and the first test looks for its unaccented start in the PDF's information.
class TCupsReport : public TlvxComponent {
public:
    bool Terminated() const override { return false; }
    bool EnableThreadSafe() const override { return true; }
    // Returns the address of the mutable member, so the tests' SetShowDialog calls and
    // lvxPrintPages act on the same options object.
    TlvxPrintOptions *PrintOptions() const override { return &Options; }
    QString ReportName() const override { return QStringLiteral("Carnê"); }
    mutable TlvxPrintOptions Options;
};

// Pages of a given size, each drawing its number.
class TCupsPages : public TlvxCustomPreviewPages {
public:
    // Makes N identical pages owned by m_pages, with the width, height and paper id passed to each
    // page as given; the tests use 210 by 297 with DMPAPER_A4.
    TCupsPages(TlvxComponent *AReport, int N, long double Width, long double Height, int PaperSize,
               TPrinterOrientation Orientation)
        : TlvxCustomPreviewPages(AReport)
    {
        for (int i = 0; i < N; ++i) {
            auto page = std::make_unique<TlvxReportPage>();
            page->SetOrientation(Orientation);
            page->SetPaperWidth(Width);
            page->SetPaperHeight(Height);
            page->SetPaperSize(PaperSize);
            m_pages.push_back(std::move(page));
        }
    }
    int GetCount() override { return int(m_pages.size()); }
    // There is no range check, so Index must lie in [0, GetCount()).
    TlvxReportPage *GetPage(int Index) override { return m_pages[size_t(Index)].get(); }
    // Draws only the 1-based page number and a box. The vertical scale parameter is unnamed, so y
    // is scaled by ScaleX as well. With ScaleX 1 and both offsets 0, the text starts at (100,100)
    // and the rectangle spans from there to (300,200).
    void DrawPage(int Index, TCanvas *Canvas, long double ScaleX, long double, long double OffsetX,
                  long double OffsetY, bool) override
    {
        const int x = int(OffsetX + 100 * ScaleX), y = int(OffsetY + 100 * ScaleX);
        Canvas->TextOut(x, y, QStringLiteral("Página %1").arg(Index + 1));
        Canvas->Rectangle(x, y, x + int(200 * ScaleX), y + int(100 * ScaleX));
    }
    // The pages keep no cache, so there is nothing to clear.
    void ClearPageCache() override {}

private:
    std::vector<std::unique_ptr<TlvxReportPage>> m_pages;
};

class PrintPagesCupsTest : public CupsTest {};

TEST_F(PrintPagesCupsTest, ThroughTheDialogOntoThePdfQueue)
{
    TCupsReport report;
    TCupsPages pages(&report, 3, 210, 297, DMPAPER_A4, poPortrait);
    report.Options.SetShowDialog(true);
    int copyNo = 0;
    long double printScale = 1;
    // These counts are taken before printing so that WaitForPdf and WaitForPageLogTotal look only
    // at output added by this job.
    const int before = PdfCount();
    const int logLines = PageLogLines();
    // Two copies, not collated: one job of three pages, copied by CUPS.
    QTimer::singleShot(0, [] {
        // The zero-delay timer fires only once lvxPrintPages has entered the dialog's modal loop,
        // so the dialog is the active modal widget by then. A failed ASSERT here leaves only the
        // lambda, not the test.
        auto *d = qobject_cast<TlvxPrintDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->CopiesE->setValue(2);
        d->CollateCB->setChecked(false);
        d->accept();
    });
    // This call blocks in the dialog until the timer's lambda accepts it with two copies and
    // collation off.
    EXPECT_TRUE(lvxPrintPages(&pages, copyNo, printScale));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
    const QString pdf = WaitForPdf(before);
    ASSERT_FALSE(pdf.isEmpty()) << "CUPS wrote no PDF";
    const PdfInfo info = ReadPdfInfo(pdf);
    EXPECT_EQ(info.Pages, 3);
    // A4 in PDF points: 210 mm × 72 / 25.4 ≈ 595.3 and 297 mm ≈ 841.9, which round to 595 x 842.
    EXPECT_EQ(info.PageSize, QStringLiteral("595 x 842")) << info.Raw.toStdString();
    // Only the ASCII start of the report name is checked, so how the accented letter is encoded in
    // the PDF's information does not matter.
    EXPECT_TRUE(info.Raw.contains(QStringLiteral("Carn"))) << info.Raw.toStdString();
    // The PDF holds the three pages once, while the page log counts each copy: 3 pages × 2 copies
    // = 6.
    EXPECT_EQ(WaitForPageLogTotal(PdfQueue(), logLines), 6);
}

TEST_F(PrintPagesCupsTest, ARefusedJobIsNotPrinted)
{
    // The queue is added, the list is reset, and the printer object is fetched before the queue is
    // deleted again. The program therefore holds a printer that the scheduler no longer has.
    ASSERT_EQ(Lpadmin({QStringLiteral("-p"), QStringLiteral("quiramor-gone"), QStringLiteral("-E"), QStringLiteral("-v"),
                       QStringLiteral("socket://127.0.0.1:9")}),
              0);
    lvxSetInstalledPrinters(nullptr);
    Printer(QStringLiteral("quiramor-gone"));
    ASSERT_EQ(Lpadmin({QStringLiteral("-x"), QStringLiteral("quiramor-gone")}), 0);
    TCupsReport report;
    // With no dialog, lvxPrintPages goes straight to the vanished queue.
    report.Options.SetShowDialog(false);
    TCupsPages pages(&report, 1, 210, 297, DMPAPER_A4, poPortrait);
    int copyNo = 0;
    long double printScale = 1;
    EXPECT_FALSE(lvxPrintPages(&pages, copyNo, printScale));
    // Exactly one message box must appear, and it must name the queue.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("quiramor-gone"))) << Boxes[0].toStdString();
}

} // namespace

namespace {

// The preview's Print button sending a report to a queue that went away
// after the printers were listed: the error box, and the preview goes on.
TEST_F(PrintPagesCupsTest, ThePreviewsPrintButtonToAQueueThatWentAwayShowsTheErrorAndGoesOn)
{
    ASSERT_EQ(Lpadmin({QStringLiteral("-p"), QStringLiteral("quiramor-gone"), QStringLiteral("-E"), QStringLiteral("-v"),
                       QStringLiteral("socket://127.0.0.1:9")}),
              0);
    lvxSetInstalledPrinters(nullptr);
    Printer(QStringLiteral("quiramor-gone"));
    ASSERT_EQ(Lpadmin({QStringLiteral("-x"), QStringLiteral("quiramor-gone")}), 0);

    // Builds a one-page report in code, with a title band and one memo on it. Each element is
    // created with its parent passed in.
    TlvxReport r;
    auto *page = new TlvxReportPage(&r);
    page->SetName(QStringLiteral("Page1"));
    auto *band = new TlvxReportTitle(page);
    band->SetName(QStringLiteral("Title1"));
    band->SetBounds(0, 0, 700, 60);
    auto *memo = new TlvxMemoView(band);
    memo->SetName(QStringLiteral("Memo1"));
    memo->SetBounds(20, 10, 400, 24);
    memo->SetText(QStringLiteral("Parcela 1/1"));
    r.PrintOptions()->SetShowDialog(false);
    ASSERT_TRUE(r.PrepareReport(true));

    auto form = std::make_unique<TlvxPreviewForm>();
    TlvxPreview *p = form->Preview();
    // The flag is raised only for the SetPreview call and is lowered again before the form is
    // initialised.
    p->FCalledFromPreview = true;
    r.SetPreview(p);
    p->FCalledFromPreview = false;
    form->Init();
    form->show();
    // Lets the shown form handle its pending events before the button is clicked.
    QApplication::processEvents();
    // Cleared so that only messages caused by the Print click are counted.
    Boxes.clear();
    form->PrintB->click();
    QApplication::processEvents();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("quiramor-gone"))) << Boxes[0].toStdString();
    // After the failed job the preview must not stay locked, and the form must stay visible and
    // enabled.
    EXPECT_FALSE(p->Locked());
    EXPECT_TRUE(form->isVisible() && form->isEnabled());
    // The form is destroyed before r because it was declared after it. Detaching here keeps the
    // report from referring to a preview that is already gone.
    r.SetPreview(nullptr);
}

} // namespace
