// The print run over prepared pages, on a printer that records what it is
// asked to do: page order, odd and even pages, collation with duplex blank
// sheets, bins, sheet counts of the split and join modes, the dialog's
// cancel, and failures that must not pass for a printed job.
#include "common/QtPrint.h"
#include "platform/forms/Dialogs.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxReportOptions.h"
#include "report/runtime/lvxPrintDialog.h"
#include "report/runtime/lvxPrintPages.h"
#include "report/runtime/lvxPrinter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A printer of the print system as the run sees it, keeping a log.
class TRecordingPrinter : public TlvxCustomPrinter {
public:
    // Every entry this printer logs goes into the fixture's Log through L, so all printers made by
    // one source write to a single ordered record of calls.
    TRecordingPrinter(const QString &Name, QStringList *Log) : TlvxCustomPrinter(Name, QStringLiteral("usb://x")), L(Log) {}
    void Init() override
    {
        // Init runs at most once, and a printer whose Valid flag is cleared returns here at once,
        // so it never gets a DPI, papers, bins or view parameters.
        if (FInitialized || !Valid)
            return;
        FDPI = QPoint(96, 96);
        // Paper ids 9 and 8 are the ids the tests later expect: "params paper=9" for A4, and
        // PrintOnSheet 8 after the dialog picks A3.
        AddPaper(QStringLiteral("A4"), 9);
        AddPaper(QStringLiteral("A3"), 8);
        // Bins 1 and 2 are the ids RepeatedBinFeedsFromTheOtherPagesBin asks the pages to use.
        AddBin(QStringLiteral("Bandeja 1"), 1);
        AddBin(QStringLiteral("Bandeja 2"), 2);
        // The printer starts on portrait A4 (id 9, 210 x 297 mm), the same size TPrintPages gives
        // every page by default.
        SetViewParams(9, 210, 297, poPortrait);
        FInitialized = true;
    }
    // Abort is logged so StoppedJobIsAborted can check that it is the last entry, and it clears
    // FPrinting the same way EndDoc does.
    void Abort() override { *L << QStringLiteral("abort"); FPrinting = false; }
    // When an output file is set, its name goes into the begindoc entry, so the output-file test
    // can see where the job was sent.
    void BeginDoc() override
    {
        *L << (FFileName.isEmpty() ? QStringLiteral("begindoc") : QStringLiteral("begindoc file=") + FFileName);
        FPrinting = true;
    }
    void BeginPage() override { *L << QStringLiteral("page"); }
    void EndPage() override {}
    void EndDoc() override
    {
        // FPrinting is cleared before the optional throw, so a refused job leaves no printer
        // marked as printing. "enddoc" is logged only when EndDoc succeeds, which lets the tests
        // treat a last entry of "enddoc" as a finished job.
        FPrinting = false;
        if (FailEndDoc)
            throw EPrinterError(QStringLiteral("A impressora recusou o trabalho"));
        *L << QStringLiteral("enddoc");
    }
    void BeginRAWDoc() override {}
    void EndRAWDoc() override {}
    void WriteRAWDoc(const QByteArray &) override {}
    void SetViewParams(int APaperSize, long double W, long double H, TPrinterOrientation O) override
    {
        // For a known paper id, w and h are passed to lvxLookupPaperSize; for DMPAPER_USER the
        // given sizes are used. Landscape swaps the sides only while the width is the shorter one,
        // so id 9 landscape gives 297 x 210. All four margins are fixed at 5 mm, and the split
        // test's step depends on that.
        long double w = W, h = H;
        if (APaperSize != DMPAPER_USER)
            lvxLookupPaperSize(APaperSize, w, h);
        if (O == poLandscape && w < h)
            std::swap(w, h);
        FPaper = APaperSize;
        FPaperWidth = w;
        FPaperHeight = h;
        FOrientation = O;
        FLeftMargin = FTopMargin = FRightMargin = FBottomMargin = 5;
    }
    void SetPrintParams(int APaperSize, long double W, long double H, TPrinterOrientation O, int ABin, int ADuplex,
                        int ACopies) override
    {
        // The view parameters are applied first, then one "params" entry is logged. The tests
        // compare these entries to see the paper, orientation, bin, duplex and copy count each
        // part of the run asked for.
        SetViewParams(APaperSize, W, H, O);
        *L << QStringLiteral("params paper=%1 %2 bin=%3 duplex=%4 copies=%5")
                  .arg(APaperSize)
                  .arg(O == poLandscape ? "landscape" : "portrait")
                  .arg(ABin)
                  .arg(ADuplex)
                  .arg(ACopies);
    }
    void PropertiesDlg() override {}

    // L is the log shared with the fixture; it is not owned by the printer.
    QStringList *L;
    // Cleared only by the invalid-printer case, which makes Init a no-op.
    bool Valid = true;
    // When set, EndDoc throws EPrinterError after the pages have been sent, to stand for a job the
    // printer refuses.
    bool FailEndDoc = false;
};

// This component hands the run its options and pages, records each copy number passed to
// DoPrintPage, and holds the terminated flag that the pages raise to stop a job.
class TPrintReport : public TlvxComponent {
public:
    // With the dialog off, Print runs without a modal window; the dialog tests switch it back on.
    TPrintReport() { m_options.SetShowDialog(false); }
    bool Terminated() const override { return m_terminated; }
    void SetTerminated(bool Value) override { m_terminated = Value; }
    bool EnableThreadSafe() const override { return true; }
    // PrintOptions is const yet returns a writable pointer, which is why m_options is mutable. The
    // run may change options for one job, and the tests check that the old values come back
    // afterwards.
    TlvxPrintOptions *PrintOptions() const override { return &m_options; }
    TlvxCustomPreviewPages *PreviewPages() const override { return Pages; }
    // One entry is recorded per call; the collated test reads its first and last values.
    void DoPrintPage(TlvxComponent *, int CopyNo) override { CopyNos << CopyNo; }
    mutable TlvxPrintOptions m_options;
    // The TPrintPages constructor fills this in, so a report can print only after its pages exist.
    TlvxCustomPreviewPages *Pages = nullptr;
    QList<int> CopyNos;
    bool m_terminated = false;
};

// N A4 pages; drawing a page logs its number.
class TPrintPages : public TlvxCustomPreviewPages {
public:
    // Builds N pages, all A4 (id 9, 210 x 297 mm), and registers itself on the report. The tests
    // resize the pages afterwards for the split, join and scale modes.
    TPrintPages(TPrintReport *AReport, int N, QStringList *Log) : TlvxCustomPreviewPages(AReport), L(Log)
    {
        for (int i = 0; i < N; ++i) {
            auto page = std::make_unique<TlvxReportPage>();
            page->SetPaperWidth(210);
            page->SetPaperHeight(297);
            page->SetPaperSize(9);
            m_pages.push_back(std::move(page));
        }
        AReport->Pages = this;
    }
    int GetCount() override { return int(m_pages.size()); }
    TlvxReportPage *GetPage(int Index) override { return m_pages[size_t(Index)].get(); }
    // Logs the one-based page number and keeps each offset, so the split test can measure how far
    // each sheet shifts. When StopAfter equals that page number, the report is marked terminated,
    // as if the user stopped mid-job; a StopAfter of 0 never matches.
    void DrawPage(int Index, TCanvas *, long double, long double, long double OffsetX, long double OffsetY,
                  bool) override
    {
        *L << QStringLiteral("draw %1").arg(Index + 1);
        Offsets << QPointF(double(OffsetX), double(OffsetY));
        if (StopAfter == Index + 1)
            Report()->SetTerminated(true);
    }
    void ClearPageCache() override {}
    QStringList *L;
    QList<QPointF> Offsets;
    int StopAfter = 0;
    // Public so tests can change the size, paper id and bins of each page after construction.
    std::vector<std::unique_ptr<TlvxReportPage>> m_pages;
};

class PrintRunTest : public ::testing::Test {
protected:
    // Message boxes are hooked so their text is recorded and 1 is returned without showing
    // anything; the failure tests compare Boxes with the expected text.
    void SetUp() override
    {
        SetMessageBoxHook([this](const QString &text, const QString &, unsigned) {
            Boxes << text;
            return 1;
        });
        // The default name is returned in lower case while the printer is called "Laser"; the
        // dialog test expects that printer to be current at index 0.
        UsePrinters({QStringLiteral("Matricial"), QStringLiteral("Laser")});
    }
    void TearDown() override
    {
        // Both hooks are cleared, so the next test starts with no recorded boxes and no fake
        // printer list.
        SetMessageBoxHook(nullptr);
        lvxSetInstalledPrinters(nullptr);
    }
    void UsePrinters(const QStringList &Names)
    {
        TlvxPrinterSource source;
        // Names is captured by value, so the list stays valid after UsePrinters returns. Each call
        // to Enumerate builds new recording printers that share the one Log.
        source.Enumerate = [this, Names] {
            std::vector<std::unique_ptr<TlvxCustomPrinter>> list;
            for (const QString &n : Names)
                list.push_back(std::make_unique<TRecordingPrinter>(n, &Log));
            return list;
        };
        source.DefaultPrinterName = [] { return QStringLiteral("laser"); };
        lvxSetInstalledPrinters(std::make_unique<TlvxPrinters>(source));
    }
    // The static_cast assumes the current printer came from one of this fixture's sources. It is
    // used only after printers were installed that way.
    TRecordingPrinter *Current() { return static_cast<TRecordingPrinter *>(lvxInstalledPrinters()->Printer()); }
    // What was drawn, in order, and the sheets.
    QStringList Drawn() const { return Log.filter(QStringLiteral("draw")); }
    // BeginPage logs once per sheet fed, so this counts sheets, including blank duplex backs that
    // are never drawn.
    int Sheets() const { return int(Log.count(QStringLiteral("page"))); }
    // The run writes its copy number and print scale back into CopyNo and PrintScale. The scale
    // test reads PrintScale, and the order test checks that CopyNo is 0 again.
    bool Print(TPrintPages &Pages) { return lvxPrintPages(&Pages, CopyNo, PrintScale); }

    QStringList Log, Boxes;
    int CopyNo = 0;
    long double PrintScale = 1;
};

TEST_F(PrintRunTest, PageOrderOddEvenAndOptionsRestored)
{
    struct Case {
        const char *Pages;
        bool Reverse;
        TlvxPrintPages Which;
        QStringList Drawn;
    };
    // Traces: "2,4" reversed draws 4 then 2; "1-3" with even pages only keeps 2; an empty list
    // means all five, so odd pages give 1, 3, 5; in "9,2" page 9 does not exist on five pages, so
    // only 2 is drawn.
    const std::vector<Case> cases = {
        {"2,4", true, ppAll, {"draw 4", "draw 2"}},
        {"1-3", false, ppEven, {"draw 2"}},
        {"", false, ppOdd, {"draw 1", "draw 3", "draw 5"}},
        {"", true, ppAll, {"draw 5", "draw 4", "draw 3", "draw 2", "draw 1"}},
        {"9,2", false, ppAll, {"draw 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Pages);
        Log.clear();
        TPrintReport report;
        TPrintPages pages(&report, 5, &Log);
        report.m_options.SetPageNumbers(QString::fromLatin1(c.Pages));
        report.m_options.SetReverse(c.Reverse);
        report.m_options.SetPrintPages(c.Which);
        // Copies is set to 0, yet the expected params entry says copies=1, so the job prints at
        // least one copy while the option itself stays at 0.
        report.m_options.SetCopies(0);
        EXPECT_TRUE(Print(pages));
        EXPECT_EQ(Drawn(), c.Drawn);
        // The params entry comes before begindoc, so the paper is set before the document opens.
        EXPECT_EQ(Log.first(), QStringLiteral("params paper=9 portrait bin=7 duplex=0 copies=1"));
        EXPECT_EQ(Log.last(), QStringLiteral("enddoc"));
        // The job's changes do not outlive it.
        EXPECT_EQ(report.m_options.Copies(), 0);
        EXPECT_EQ(CopyNo, 0);
    }
}

TEST_F(PrintRunTest, CollatedDuplexCopiesStartOnTheirOwnSheet)
{
    struct Case {
        int Pages;
        int Sheets;
    };
    // Three pages duplex fill two sheets per copy with a blank fourth side, so two copies take 2 x
    // 4 = 8 sides; four pages need no blank and also give 8.
    for (const Case c : {Case{3, 8}, Case{4, 8}}) {
        SCOPED_TRACE(c.Pages);
        Log.clear();
        TPrintReport report;
        TPrintPages pages(&report, c.Pages, &Log);
        report.m_options.SetCopies(2);
        report.m_options.SetDuplex(dmVertical);
        EXPECT_TRUE(Print(pages));
        // Three pages and a blank back per copy; four pages fill both.
        EXPECT_EQ(Sheets(), c.Sheets);
        // Only real pages are drawn, so the blank backs add sides but not draw entries.
        EXPECT_EQ(Drawn().size(), 2 * c.Pages);
        EXPECT_EQ(report.CopyNos.first(), 1);
        EXPECT_EQ(report.CopyNos.last(), 2);
        // Log.count matches whole entries, so this confirms both copies went into one document.
        EXPECT_EQ(Log.count(QStringLiteral("begindoc")), 1);
    }
    // Not collated: one pass, the printer makes the copies.
    Log.clear();
    TPrintReport report;
    TPrintPages pages(&report, 2, &Log);
    report.m_options.SetCopies(3);
    // Without collation the copy count of 3 goes to the printer in the params entry, and each page
    // is drawn once.
    report.m_options.SetCollate(false);
    EXPECT_TRUE(Print(pages));
    EXPECT_EQ(Drawn(), (QStringList{"draw 1", "draw 2"}));
    EXPECT_EQ(Log.first(), QStringLiteral("params paper=9 portrait bin=7 duplex=0 copies=3"));
}

TEST_F(PrintRunTest, RepeatedBinFeedsFromTheOtherPagesBin)
{
    TPrintReport report;
    TPrintPages pages(&report, 3, &Log);
    // Each page asks for bin 1 and bin 2 for the pages after it. Three pages give only two params
    // entries: the first page from bin 1, then a switch to bin 2 that the third page keeps.
    for (auto &p : pages.m_pages) {
        p->SetBin(1);
        p->SetBinOtherPages(2);
    }
    EXPECT_TRUE(Print(pages));
    EXPECT_EQ(Log.filter(QStringLiteral("params")),
              (QStringList{"params paper=9 portrait bin=1 duplex=0 copies=1",
                           "params paper=9 portrait bin=2 duplex=0 copies=1"}));
}

TEST_F(PrintRunTest, SheetCounts)
{
    // A length a little over twice the 210 sheet still counts as two sheets at 425 and 430, but
    // 432 needs three.
    EXPECT_EQ(lvxSheetCount(425, 210), 2);
    EXPECT_EQ(lvxSheetCount(430, 210), 2);
    EXPECT_EQ(lvxSheetCount(432, 210), 3);
    int columns = 0, rows = 0;
    bool rotated = true;
    // rotated starts as true, so the call has to clear it. A 420 x 297 page over a 197 x 297 area
    // needs three columns, since 420 / 197 is about 2.13, and one row.
    lvxSheetCounts(420, 297, 197, 297, columns, rows, rotated);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(rotated);
    // A 297 x 210 page fits a 210 x 297 sheet once it is turned, so it takes exactly one sheet.
    lvxSheetCounts(297, 210, 210, 297, columns, rows, rotated);
    EXPECT_TRUE(rotated);
    EXPECT_EQ(columns * rows, 1);
}

TEST_F(PrintRunTest, SplitsALargePageOverThreeSheets)
{
    TPrintReport report;
    TPrintPages pages(&report, 1, &Log);
    pages.m_pages[0]->SetPaperWidth(420);
    pages.m_pages[0]->SetPaperHeight(297);
    pages.m_pages[0]->SetPaperSize(DMPAPER_USER);
    // The 420 mm wide custom page is split onto A4 (id 9), giving the three columns worked out in
    // SheetCounts.
    report.m_options.SetPrintMode(pmSplit);
    report.m_options.SetPrintOnSheet(9);
    EXPECT_TRUE(Print(pages));
    EXPECT_EQ(Sheets(), 3);
    ASSERT_EQ(pages.Offsets.size(), 3);
    // Each next sheet starts a sheet less margins and splicing line on.
    const double step = (210 - 5 - 5 - 3) * 96 / 25.4;
    EXPECT_NEAR(pages.Offsets[1].x() - pages.Offsets[0].x(), -step, 0.01);
    EXPECT_NEAR(pages.Offsets[2].x() - pages.Offsets[1].x(), -step, 0.01);
}

TEST_F(PrintRunTest, JoinsSmallPagesOnASheet)
{
    TPrintReport report;
    TPrintPages pages(&report, 5, &Log);
    for (auto &p : pages.m_pages) {
        p->SetPaperWidth(148);
        p->SetPaperHeight(210);
        p->SetPaperSize(11); // A5
    }
    // Five A5 pages go onto A4 sheets: 148 + 148 = 296 mm fits the 297 mm long side once the sheet
    // is turned.
    report.m_options.SetPrintMode(pmJoin);
    report.m_options.SetPrintOnSheet(9);
    EXPECT_TRUE(Print(pages));
    // Two A5 pages side by side on a turned A4 sheet.
    EXPECT_EQ(Log.first(), QStringLiteral("params paper=9 landscape bin=7 duplex=0 copies=1"));
    // Two pages per sheet for five pages gives 2 + 2 + 1, so three sheets, and every page is still
    // drawn once.
    EXPECT_EQ(Sheets(), 3);
    EXPECT_EQ(Drawn().size(), 5);
}

TEST_F(PrintRunTest, ScaleModeHandsItsScaleToMemos)
{
    TPrintReport report;
    TPrintPages pages(&report, 2, &Log);
    for (auto &p : pages.m_pages) {
        p->SetPaperWidth(148);
        p->SetPaperHeight(210);
        p->SetPaperSize(11); // A5
    }
    report.m_options.SetPrintMode(pmScale);
    report.m_options.SetPrintOnSheet(9);
    // A5 to A4 stretches the width by 210 / 148 (about 1.419) and the height by 297 / 210 (about
    // 1.414); the smaller of the two is expected.
    EXPECT_TRUE(Print(pages));
    // A single params entry shows both pages used the same sheet setup.
    EXPECT_EQ(Log.filter(QStringLiteral("params")), QStringList{"params paper=9 portrait bin=7 duplex=0 copies=1"});
    // Stretched to A4 each way; memos draw their text at the smaller scale.
    EXPECT_NEAR(double(PrintScale), 297.0 / 210, 1e-9);
}

TEST_F(PrintRunTest, OutputFileOfTheOptionsTakesThisJobOnly)
{
    TPrintReport report;
    TPrintPages pages(&report, 1, &Log);
    // The file name is set on the options, not on the printer, and the printer's own FileName is
    // expected to be empty after the job.
    report.m_options.SetPrnOutFileName(QStringLiteral("/tmp/carne.prn"));
    EXPECT_TRUE(Print(pages));
    EXPECT_TRUE(Log.contains(QStringLiteral("begindoc file=/tmp/carne.prn")));
    EXPECT_TRUE(Current()->FileName().isEmpty());
}

TEST_F(PrintRunTest, StoppedJobIsAborted)
{
    TPrintReport report;
    TPrintPages pages(&report, 4, &Log);
    // The job stops once page 2 is drawn, so pages 3 and 4 are skipped and the log ends in abort,
    // not enddoc.
    pages.StopAfter = 2;
    // A stopped job still counts as run, so Print returns true.
    EXPECT_TRUE(Print(pages));
    EXPECT_EQ(Drawn(), (QStringList{"draw 1", "draw 2"}));
    EXPECT_EQ(Log.last(), QStringLiteral("abort"));
}

TEST_F(PrintRunTest, FailuresAreReportedAndNotPrinted)
{
    {
        SCOPED_TRACE("no printer");
        // With an empty list the run shows the no-printer message, returns false and draws
        // nothing.
        UsePrinters({});
        TPrintReport report;
        TPrintPages pages(&report, 1, &Log);
        EXPECT_FALSE(Print(pages));
        EXPECT_EQ(Boxes, QStringList{"Nenhuma impressora instalada no sistema"});
        EXPECT_TRUE(Drawn().isEmpty());
    }
    {
        SCOPED_TRACE("invalid printer");
        Boxes.clear();
        TlvxPrinterSource source;
        source.Enumerate = [this] {
            std::vector<std::unique_ptr<TlvxCustomPrinter>> list;
            auto p = std::make_unique<TRecordingPrinter>(QStringLiteral("Quebrada"), &Log);
            // Init returns early for this printer, which is why the run reports the selection as
            // not valid.
            p->Valid = false;
            list.push_back(std::move(p));
            return list;
        };
        lvxSetInstalledPrinters(std::make_unique<TlvxPrinters>(source));
        TPrintReport report;
        TPrintPages pages(&report, 1, &Log);
        EXPECT_FALSE(Print(pages));
        EXPECT_EQ(Boxes, QStringList{"Printer selected is not valid"});
        EXPECT_TRUE(Drawn().isEmpty());
    }
    {
        SCOPED_TRACE("job refused");
        Boxes.clear();
        UsePrinters({QStringLiteral("Laser")});
        // The refusal comes from EndDoc, after the pages were sent. Its message reaches the hooked
        // box and Print returns false.
        Current()->FailEndDoc = true;
        TPrintReport report;
        TPrintPages pages(&report, 2, &Log);
        report.m_options.SetCopies(2);
        EXPECT_FALSE(Print(pages));
        EXPECT_EQ(Boxes, QStringList{"A impressora recusou o trabalho"});
        // The copies option is back at 2 even though the job failed.
        EXPECT_EQ(report.m_options.Copies(), 2);
    }
}

TEST(PrinterLayer, VirtualPrinterWithoutQueues)
{
    TlvxPrinterSource none;
    // An enumerator that returns no printers still leaves a current printer, the built-in virtual
    // one.
    none.Enumerate = [] { return std::vector<std::unique_ptr<TlvxCustomPrinter>>(); };
    TlvxPrinters list(none);
    EXPECT_FALSE(list.HasPhysicalPrinters());
    ASSERT_NE(list.Printer(), nullptr);
    TlvxCustomPrinter *p = list.Printer();
    EXPECT_EQ(p->Name(), QStringLiteral("Virtual"));
    EXPECT_TRUE(p->Initialized());
    EXPECT_EQ(p->DPI(), QPoint(600, 600));
    EXPECT_EQ(p->DefPaper(), 9);
    // 67 paper names, the first of them the custom size.
    EXPECT_EQ(p->Papers().size(), 67);
    EXPECT_EQ(p->Papers().first(), QStringLiteral("Personalizado"));
    EXPECT_EQ(p->Bins(), QStringList{"Padrão"});
    for (long double m : {p->LeftMargin(), p->TopMargin(), p->RightMargin(), p->BottomMargin()})
        EXPECT_EQ(m, 4);
    // For a known id the zero sizes are ignored, and landscape A4 gives 297 x 210.
    p->SetViewParams(9, 0, 0, poLandscape);
    EXPECT_EQ(p->PaperWidth(), 297);
    EXPECT_EQ(p->PaperHeight(), 210);
    p->SetPrintParams(DMPAPER_USER, 100, 200, poLandscape, 3, 0, 1);
    EXPECT_EQ(p->Paper(), DMPAPER_USER);
    EXPECT_EQ(p->PaperWidth(), 100);
    EXPECT_EQ(p->Bin(), 3);
    // Unknown names fall back to the custom paper id here and to DMBIN_AUTO for bins.
    EXPECT_EQ(p->PaperNameToNumber(QStringLiteral("?")), DMPAPER_USER);
    // Its papers are offered by name, and each name finds its own id again.
    EXPECT_EQ(p->Papers().value(p->PaperIndex(9)), QStringLiteral("A4"));
    EXPECT_EQ(p->PaperNameToNumber(QStringLiteral("Carta")), 1);
    // Every listed name is non-empty and maps back to its own id.
    for (qsizetype i = 0; i < p->Papers().size(); ++i) {
        EXPECT_FALSE(p->Papers()[i].isEmpty()) << p->PaperIds()[i];
        EXPECT_EQ(p->PaperNameToNumber(p->Papers()[i]), p->PaperIds()[i]) << p->PaperIds()[i];
    }
    EXPECT_EQ(p->BinNameToNumber(QStringLiteral("?")), DMBIN_AUTO);
    // A negative index gives no printer.
    EXPECT_EQ(list.Items(-1), nullptr);
}

// ------------------------------------------------------------------ dialog

// Runs Act on the dialog once it shows, then closes it with Accept.
void OnDialog(std::function<void(TlvxPrintDialog *)> Act, bool Accept)
{
    // The single-shot timer fires once the event loop runs, which happens inside the modal dialog
    // Print opens, so OnDialog has to be called before Print.
    QTimer::singleShot(0, [Act, Accept] {
        auto *d = qobject_cast<TlvxPrintDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        Act(d);
        if (Accept)
            d->accept();
        else
            d->reject();
    });
}

TEST_F(PrintRunTest, DialogCaptionsChoicesAndCancel)
{
    TPrintReport report;
    TPrintPages pages(&report, 5, &Log);
    // Page 3 is current, so choosing the current page later draws page 3.
    pages.SetCurPreviewPage(3);
    report.m_options.SetShowDialog(true);
    report.m_options.SetCopies(2);
    report.m_options.SetPageNumbers(QStringLiteral("1-2"));

    // Cancel, after choosing the other printer: nothing printed, the
    // printer of before is current again.
    ASSERT_EQ(lvxInstalledPrinters()->PrinterIndex(), 0); // "Laser", the default
    OnDialog(
        [](TlvxPrintDialog *d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Imprimir"));
            EXPECT_EQ(d->DescrL->text(),
                      QStringLiteral("Informe números e/ou intervalos de páginas, separados por vírgulas. Ex.: 1,3,5-12"));
            EXPECT_EQ(d->ScaleGB->title(), QStringLiteral("Modo de impressão"));
            EXPECT_EQ(d->PrintModeCB->itemText(1), QStringLiteral("Repartir páginas grandes"));
            EXPECT_EQ(d->OrderCB->itemText(1), QStringLiteral("Inversa (9-1)"));
            EXPECT_EQ(d->CopiesE->value(), 2);
            EXPECT_TRUE(d->PageNumbersRB->isChecked());
            // The handler is called by hand after the index changes.
            d->PrintersCB->setCurrentIndex(1);
            d->PrintersCBClick();
        },
        false);
    // A cancelled dialog makes Print return false, draws nothing and puts the earlier printer
    // back.
    EXPECT_FALSE(Print(pages));
    EXPECT_EQ(lvxInstalledPrinters()->PrinterIndex(), 0);
    EXPECT_TRUE(Drawn().isEmpty());

    // OK with the current page, reversed, on the other printer.
    OnDialog(
        [](TlvxPrintDialog *d) {
            d->CurPageRB->setChecked(true);
            d->OrderCB->setCurrentIndex(1);
            d->CopiesE->setValue(1);
            d->PrintersCB->setCurrentIndex(1);
            d->PrintersCBClick();
        },
        true);
    EXPECT_TRUE(Print(pages));
    // A single current page drawn in reverse order is still just page 3.
    EXPECT_EQ(Drawn(), QStringList{"draw 3"});
    // The printer chosen in an accepted dialog stays current after the job, unlike the options.
    EXPECT_EQ(lvxInstalledPrinters()->Printer()->Name(), QStringLiteral("Matricial"));
    // The dialog's choices last for one job.
    EXPECT_EQ(report.m_options.PageNumbers(), QStringLiteral("1-2"));
    EXPECT_EQ(report.m_options.Copies(), 2);
}

TEST_F(PrintRunTest, DialogSheetFollowsModeAndPrinter)
{
    TPrintReport report;
    TlvxPrintDialog d;
    d.AReport = &report;
    // The handlers are called directly instead of running the dialog, and done(Accepted) writes
    // the choices back to the options.
    d.FormShow();
    EXPECT_FALSE(d.PagPageSizeCB->isEnabled());
    EXPECT_EQ(d.PagPageSizeCB->itemText(0), QStringLiteral("Padrão"));
    // "Escala" with "Padrão" as the sheet moves to A4.
    d.PrintModeCB->setCurrentIndex(pmScale);
    d.PrintModeCBClick();
    EXPECT_TRUE(d.PagPageSizeCB->isEnabled());
    EXPECT_EQ(d.PagPageSizeCB->currentText(), QStringLiteral("A4"));
    // Another printer with the same paper keeps it.
    d.PagPageSizeCB->setCurrentIndex(2); // A3
    d.PrintersCB->setCurrentIndex(1);
    d.PrintersCBClick();
    EXPECT_EQ(d.PagPageSizeCB->currentText(), QStringLiteral("A3"));
    d.done(QDialog::Accepted);
    EXPECT_EQ(report.m_options.PrintMode(), pmScale);
    // 8 is the A3 id set in Init.
    EXPECT_EQ(report.m_options.PrintOnSheet(), 8);
}

TEST_F(PrintRunTest, DialogPicturesDensityAndRightToLeft)
{
    struct Case {
        int Value, Dpi, Scaled;
    };
    // The value scales by dpi / 96 but never below itself: 72 keeps 34, 144 gives 34 x 1.5 = 51,
    // and 192 gives 16 x 2 = 32.
    for (const Case c : {Case{34, 96, 34}, Case{34, 72, 34}, Case{34, 144, 51}, Case{16, 192, 32}})
        EXPECT_EQ(TlvxPrintDialog::ScaleForDpi(c.Value, c.Dpi), c.Scaled) << c.Dpi;

    TPrintReport report;
    TlvxPrintDialog d;
    d.AReport = &report;
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_GE(d.width(), d.Scaled(557));
    EXPECT_GE(d.height(), d.Scaled(333));
    QStyleOptionViewItem option;
    EXPECT_EQ(d.PrintModeCB->itemDelegate()->sizeHint(option, d.PrintModeCB->model()->index(0, 0)).height(),
              d.Scaled(34));
    EXPECT_EQ(d.PrintersCB->itemDelegate()->sizeHint(option, d.PrintersCB->model()->index(0, 0)).height(),
              d.Scaled(16));

    // A picture of its own per mode; the copies picture follows collation.
    ASSERT_EQ(d.PrintModeIL.size(), 4);
    for (qsizetype i = 0; i < d.PrintModeIL.size(); ++i) {
        EXPECT_FALSE(d.PrintModeIL[i].isNull());
        for (qsizetype j = i + 1; j < d.PrintModeIL.size(); ++j)
            EXPECT_NE(d.PrintModeIL[i], d.PrintModeIL[j]) << i << " " << j;
    }
    EXPECT_NE(d.CollateImg, d.NonCollateImg);
    // Both images are converted to one format first, so a difference in pixel format alone does
    // not fail the comparison.
    auto shown = [&d] { return d.CopiesPB->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    EXPECT_EQ(shown(), d.CollateImg.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    d.CollateCB->setChecked(false);
    EXPECT_EQ(shown(), d.NonCollateImg.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    // The mode picture sits at the item's start: the left in left-to-right
    // layouts, the right in right-to-left ones ("Escala" is short enough
    // for its text to stay clear of the other side).
    auto inked = [](const QImage &Image, int From, int To) {
        // Scans columns From up to To - 1 and reports whether any pixel is not white.
        for (int x = From; x < To; ++x)
            for (int y = 0; y < Image.height(); ++y)
                if (Image.pixelColor(x, y) != QColor(Qt::white))
                    return true;
        return false;
    };
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(direction));
        // The 240-pixel row is checked on two 58-column strips: 2 to 59 for left-to-right and 180
        // to 237 for right-to-left, with two columns left unchecked at each edge.
        QImage item(240, d.Scaled(34), QImage::Format_RGB32);
        item.fill(Qt::white);
        QPainter painter(&item);
        QStyleOptionViewItem o;
        o.rect = item.rect();
        o.direction = direction;
        o.state = QStyle::State_Enabled;
        o.palette = d.palette();
        o.font = d.font();
        d.PrintModeCB->itemDelegate()->paint(&painter, o, d.PrintModeCB->model()->index(pmScale, 0));
        painter.end();
        const bool ltr = direction == Qt::LeftToRight;
        EXPECT_EQ(inked(item, 2, 60), ltr);
        EXPECT_EQ(inked(item, 240 - 60, 238), !ltr);
    }
    // A right-to-left application gets the form mirrored.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    TlvxPrintDialog mirrored;
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(mirrored.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(d.layoutDirection(), Qt::LeftToRight);
}

} // namespace
