/*
 * Tests the report preview: the page list that lays pages out in rows, the TlvxPreview control
 * with its workspace and thumbnails, the preview window, and its combo box, toolbar panel, popup
 * form and cursors. The pvtest classes stand in for export filters and prepared pages; the filters
 * are registered by class so the window can list them, and the pages subclasses count prints, hand
 * out pages one at a time, or throw while drawing one page. PreviewTest registers the script
 * languages and the runtime once, collects every message box in Boxes, and gives Fill and Window
 * to build a report of one memo per page and show it in a window of known size. The tick source is
 * reset after each test.
 */
#include "report/runtime/lvxPreview.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxReport.h"
#include "report/runtime/lvxCtrls.h"
#include "report/runtime/lvxDsgnIntf.h"
#include "report/runtime/lvxPreviewForm.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/model/lvxDBSet.h"
#include "report/runtime/lvxSearchDialog.h"
#include "report/model/lvxRes.h"
#include "common/TestFonts.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/core/SysUtils.h"
#include "script/vp_iinterpreter.h"
#include "script/vp_ibasic.h"
#include "script/vp_icpp.h"
#include "script/vp_ijs.h"
#include "script/vp_ipascal.h"
#include "report/runtime/lvxRuntimeStartup.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QWindow>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <cstdio>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <QFontMetrics>
#include "common/FileDialogs.h"
#include <gtest/gtest.h>
#include <cmath>


// Export filters known to the window by class name.
namespace pvtest {

// Registered by class with the implement macro below; the window binds its PDF button to it, and
// the description becomes its menu text.
class TlvxPDFExport : public TlvxCustomExportFilter {
    QUIRAMOR_CLASS(TlvxPDFExport, TlvxCustomExportFilter)
public:
    using TlvxCustomExportFilter::TlvxCustomExportFilter;
    QString GetDescription() const override { return QStringLiteral("Arquivo PDF"); }
};

// The e-mail filter: it shows the e-mail button unless pbNoEmail is set, and it does not appear in
// the export menu.
class TlvxMailExport : public TlvxCustomExportFilter {
    QUIRAMOR_CLASS(TlvxMailExport, TlvxCustomExportFilter)
public:
    using TlvxCustomExportFilter::TlvxCustomExportFilter;
    QString GetDescription() const override { return QStringLiteral("E-mail"); }
};

class TCsvLikeExport : public TlvxCustomExportFilter {
    QUIRAMOR_CLASS(TCsvLikeExport, TlvxCustomExportFilter)
public:
    // With no dialog, triggering its menu item exports at once; StartPage records each page index
    // it is given.
    explicit TCsvLikeExport(TComponent *AOwner = nullptr) : TlvxCustomExportFilter(AOwner) { SetShowDialog(false); }
    QString GetDescription() const override { return QStringLiteral("Arquivo CSV"); }
    void StartPage(TlvxReportPage *, int Index) override { Pages << Index; }
    void ExportObject(TlvxComponent *) override {}
    QList<int> Pages;
};

QUIRAMOR_IMPLEMENT_CLASS(TlvxPDFExport)
QUIRAMOR_IMPLEMENT_CLASS(TlvxMailExport)
QUIRAMOR_IMPLEMENT_CLASS(TCsvLikeExport)

// Prepared pages whose printing is only counted.
class TCountingPages : public TlvxPreviewPages {
public:
    using TlvxPreviewPages::TlvxPreviewPages;
    // Counts the calls and reports success without printing.
    bool Print() override
    {
        ++Prints;
        return true;
    }
    int Prints = 0;
};

// N A4 pages handed out one by one, as a build adds them.
class TGrowingPages : public TlvxPreviewPages {
public:
    // N pages, each 794 by 1123, with no page object and nothing drawn; tests raise N as a build
    // would add pages.
    explicit TGrowingPages(TlvxComponent *AReport) : TlvxPreviewPages(AReport) {}
    int GetCount() override { return N; }
    TlvxReportPage *GetPage(int) override { return nullptr; }
    TlvxPoint GetPageSize(int) override { return TlvxPoint{794, 1123}; }
    void Clear() override { N = 0; }
    void DrawPage(int, TCanvas *, long double, long double, long double, long double, bool) override {}
    // Records the mouse event type of each event the preview passes to a page.
    void ObjectOver(int, int, int, int, quint32, long double, long double, long double,
                    TlvxPreviewIntEventParams &Params) override
    {
        Events << Params.MouseEventType;
    }
    int N = 0;
    QList<int> Events;
};

// Growing pages whose printing notes the page the preview calls current.
class TCurrentPagePrints : public TGrowingPages {
public:
    using TGrowingPages::TGrowingPages;
    // Records CurPreviewPage() at print time, the page the preview calls current.
    bool Print() override
    {
        Printed << CurPreviewPage();
        return true;
    }
    QList<int> Printed;
};

// Growing pages of which the second cannot be drawn.
class TUndrawablePage : public TGrowingPages {
public:
    using TGrowingPages::TGrowingPages;
    // Notes each draw, then throws for page index 1.
    void DrawPage(int Index, TCanvas *, long double, long double, long double, long double, bool) override
    {
        Drawn << Index;
        if (Index == 1)
            throw Exception(QStringLiteral("página ilegível"));
    }
    QList<int> Drawn;
};

} // namespace pvtest

using namespace pvtest;

namespace {

class PreviewTest : public ::testing::Test {
protected:
    // Runs once for the suite: the four script languages and the runtime are registered before any
    // report is built.
    static void SetUpTestSuite()
    {
        vpRegisterPascalScript();
        vpRegisterCppScript();
        vpRegisterBasicScript();
        vpRegisterJScript();
        lvxRuntimeStartup();
        // Other suites may have put doubles in; these tests build for real.
        lvxRegisterRuntimeMakers();
        lvxRegisterPreviewForm();
    }
    void SetUp() override
    {
        // Every message box text is collected and answered with OK, so no box waits for a user.
        SetMessageBoxHook([this](const QString &Text, const QString &, unsigned) {
            Boxes << Text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        // An empty source puts the tick clock back after tests that replaced it.
        lvxSetTickSource({});
    }

    // A report of one page per text, each page's title band holding a
    // memo with that text.
    static void Fill(TlvxReport &R, const QStringList &Texts)
    {
        for (int i = 0; i < Texts.size(); ++i) {
            // Pages, bands and memos are owned by the parent given to their constructor.
            auto *page = new TlvxReportPage(&R);
            page->SetName(QStringLiteral("Page%1").arg(i + 1));
            auto *band = new TlvxReportTitle(page);
            band->SetName(QStringLiteral("Title%1").arg(i + 1));
            band->SetBounds(0, 0, 700, 60);
            auto *memo = new TlvxMemoView(band);
            memo->SetName(QStringLiteral("Memo%1").arg(i + 1));
            // Each memo sits at 20,10 inside its band and is 400 by 24.
            memo->SetBounds(20, 700 * 0 + 10, 400, 24);
            memo->SetText(Texts.at(i));
        }
    }

    // A preview window showing R's pages, laid out at a known size.
    std::unique_ptr<TlvxPreviewForm> Window(TlvxReport &R)
    {
        auto form = std::make_unique<TlvxPreviewForm>();
        form->resize(1000, 700);
        TlvxPreview *p = form->Preview();
        // FCalledFromPreview is true only while the report takes this control as its preview.
        p->FCalledFromPreview = true;
        R.SetPreview(p);
        p->FCalledFromPreview = false;
        form->Init();
        // The state is reset to normal and the size set again, so the layout uses 1000 by 700.
        form->setWindowState(Qt::WindowNoState);
        form->resize(1000, 700);
        form->show();
        // Events are processed so the widgets have their sizes before UpdatePages lays out the
        // pages.
        QApplication::processEvents();
        p->UpdatePages();
        return form;
    }

    QStringList Boxes;
};

// ---------------------------------------------------------------- page layout

TEST(PreviewPageList, RowsAreCentredAndPagesFoundByPoint)
{
    struct Case {
        int Pages, Width, ClientWidth;
        std::vector<int> X, Y;
    };
    // Across a row the pages step by their width plus 10 (310), and down the rows by their height
    // plus 10 (410); a client narrower than a page gives one page per row at left 10.
    const Case cases[] = {
        {3, 300, 1000, {50, 360, 670}, {10, 10, 10}},
        // Narrower than a page: a row per page, starting at 10.
        {3, 300, 200, {10, 10, 10}, {10, 420, 830}},
        {4, 300, 700, {55, 365, 55, 365}, {10, 10, 420, 420}},
    };
    for (const Case &c : cases) {
        TlvxPageList list;
        for (int i = 0; i < c.Pages; ++i)
            list.AddPage(c.Width, 400, 1);
        // CalcBounds wraps and centres the rows for the given client width.
        list.CalcBounds(c.ClientWidth);
        for (int i = 0; i < c.Pages; ++i) {
            EXPECT_EQ(list.Items(i).OffsetX, c.X[size_t(i)]) << c.ClientWidth << " page " << i;
            EXPECT_EQ(list.Items(i).OffsetY, c.Y[size_t(i)]) << c.ClientWidth << " page " << i;
        }
    }

    // Four 300 by 400 pages in 700 pixels: two per row, with tops 10 and 420.
    TlvxPageList rows;
    for (int i = 0; i < 4; ++i)
        rows.AddPage(300, 400, 1);
    rows.CalcBounds(700); // two rows: tops 10 and 420
    EXPECT_EQ(rows.FindPage(5, 100), -1);     // above the first page
    EXPECT_EQ(rows.FindPage(100, 400), 1);    // inside the second page
    EXPECT_EQ(rows.FindPage(415, 400), 1);    // the gap between rows: the upper row's last
    EXPECT_EQ(rows.FindPage(500, 100), 2);    // inside the lower row's first page
    EXPECT_EQ(rows.FindPage(420 - 80, 0), 3); // no x: a fifth of the height of slack
    EXPECT_EQ(rows.FindPage(420 - 81, 0), 1);
    // 620 by 820 is two steps of 310 across and two of 410 down.
    EXPECT_EQ(rows.GetMaxBounds(), QPoint(620, 820));

    // An index past the list gives an A4 page centred in the width: 794 wide at zoom 1 in 1000
    // starts at (1000-794)/2=103 and ends at 897, with top 10 and bottom 10+1123=1133.
    const TRect a4 = rows.GetPageBounds(9, 1000, 1, false);
    EXPECT_EQ(a4, TRect(103, 10, 897, 1133));
    // With the flag set, page 0's left offset of 55 is measured from the right edge:
    // 1000-300-55=645, out to 945.
    EXPECT_EQ(rows.GetPageBounds(0, 1000, 1, true), TRect(1000 - 300 - 55, 10, 1000 - 55, 410));
    // In a client narrower than the page, the left is held at 10 instead of going negative.
    EXPECT_EQ(rows.GetPageBounds(9, 500, 1, false).Left, 10);
}

TEST(PreviewPageList, ZoomedSizesRoundHalfToEven)
{
    TlvxPageList list;
    list.AddPage(5, 7, 0.5L); // 2.5 -> 2, 3.5 -> 4
    EXPECT_EQ(list.Items(0).Width, 2);
    EXPECT_EQ(list.Items(0).Height, 4);
}

// ---------------------------------------------------------------- the control

TEST_F(PreviewTest, ZoomModesAndTheirFloors)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um"), QStringLiteral("dois")});
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    TlvxPreview *p = form->Preview();
    ASSERT_EQ(p->PageCount(), 2);
    const TlvxPoint size = r.PreviewPages()->GetPageSize(0);
    const int SB = p->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int W = p->Workspace()->width(), H = p->Workspace()->height();

    // A zoom below 0.25 and NaN are both held at 0.25.
    p->SetZoom(0.1L);
    EXPECT_EQ(p->Zoom(), 0.25L);
    p->SetZoom(std::nanl(""));
    EXPECT_EQ(p->Zoom(), 0.25L);
    p->SetZoom(1.5L);
    EXPECT_EQ(p->Zoom(), 1.5L);
    // Page widths in the workspace follow the zoom, rounded to whole pixels.
    EXPECT_EQ(p->Workspace()->PageList().Items(0).Width, std::lround(double(size.X) * 1.5));

    p->SetZoomMode(zmPageWidth);
    // Page-width mode fits a page across the workspace less the scroll bar and 26 pixels.
    EXPECT_NEAR(double(p->Zoom()), double((W - SB - 26) / size.X), 1e-9);
    p->SetZoomMode(zmWholePage);
    // Whole-page mode takes the smaller of the width and height ratios, so the page fits both
    // ways; with two pages the scroll bar width is taken off too.
    const long double aw = W - SB - 26, ah = H - 26;
    EXPECT_NEAR(double(p->Zoom()), double(std::min(aw / size.X, ah / size.Y)), 1e-9);

    // Ctrl with the wheel steps by a tenth and stops at 0.3.
    p->SetZoom(0.35L);
    // From 0.35 a step down would give 0.25, but the wheel stops at 0.3.
    p->MouseWheelScroll(-120, Qt::ControlModifier, QPoint());
    EXPECT_NEAR(double(p->Zoom()), 0.3, 1e-9);
    p->MouseWheelScroll(120, Qt::ControlModifier, QPoint());
    EXPECT_NEAR(double(p->Zoom()), 0.4, 1e-9);
    // The zoom box shows the new zoom as a whole percent.
    EXPECT_EQ(form->ZoomCB->currentText(), QStringLiteral("40%"));
}

TEST_F(PreviewTest, WholePageOfASinglePageKeepsTheScrollBarWidth)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("só uma")});
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    TlvxPreview *p = form->Preview();
    p->SetZoomMode(zmWholePage);
    const TlvxPoint size = r.PreviewPages()->GetPageSize(0);
    // Only 26 pixels are taken off each side; a single page needs no vertical scroll bar, so its
    // width stays available.
    const long double aw = p->Workspace()->width() - 26, ah = p->Workspace()->height() - 26;
    EXPECT_NEAR(double(p->Zoom()), double(std::min(aw / size.X, ah / size.Y)), 1e-9);
}

TEST_F(PreviewTest, PageNumberIsClampedAndShownInTheStatusBar)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
             QStringLiteral("5")});
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    TlvxPreview *p = form->Preview();
    // Page numbers start at 1: 0 and negative numbers go to 1, and numbers past the count go to
    // the last page.
    const struct {
        int Set, Shown;
    } cases[] = {{0, 1}, {-3, 1}, {2, 2}, {99, 5}};
    for (const auto &c : cases) {
        p->SetPageNo(c.Set);
        EXPECT_EQ(p->PageNo(), c.Shown) << c.Set;
    }
    p->SetPageNo(2);
    EXPECT_EQ(form->StatusPanels[0]->text(), QStringLiteral("Página 2 de 5"));
    EXPECT_EQ(form->PageE->text(), QStringLiteral("2"));
    EXPECT_EQ(form->OfNL->text(), QStringLiteral("de 5"));
    form->PageE->setText(QStringLiteral("4"));
    // Return in the page edit moves the preview to the typed page.
    QTest::keyClick(form->PageE, Qt::Key_Return);
    EXPECT_EQ(p->PageNo(), 4);
}

TEST_F(PreviewTest, ZoomBoxReadsPercentTextAndItsModes)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")});
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    TlvxPreview *p = form->Preview();
    p->SetPageNo(3);
    // Blanks before the percent sign are accepted: 150 % sets zoom 1.5 in the default mode without
    // leaving page 3.
    form->ZoomCB->setEditText(QStringLiteral("150 %"));
    QTest::keyClick(form->ZoomCB->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(p->Zoom(), 1.5L);
    EXPECT_EQ(p->ZoomMode(), zmDefault);
    EXPECT_EQ(p->PageNo(), 3);
    EXPECT_EQ(p->FSavedPageNo, -1);
    QApplication::processEvents();
    EXPECT_EQ(form->ZoomCB->currentText(), QStringLiteral("150%"));

    // Text that is not a number changes neither the zoom nor the page.
    form->ZoomCB->setEditText(QStringLiteral("abc"));
    form->ZoomCBClick();
    EXPECT_EQ(p->Zoom(), 1.5L);
    EXPECT_EQ(p->PageNo(), 3);

    // The mode names from the list switch to whole-page and page-width modes.
    form->ZoomCB->setEditText(QStringLiteral("Página Inteira"));
    form->ZoomCBClick();
    EXPECT_EQ(p->ZoomMode(), zmWholePage);
    form->ZoomCB->setEditText(QStringLiteral("Tamanho da Página"));
    form->ZoomCBClick();
    EXPECT_EQ(p->ZoomMode(), zmPageWidth);
}

TEST_F(PreviewTest, KeysAreGatedByTheButtons)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")});
    ASSERT_TRUE(r.PrepareReport(true));
    // counting stands in for the report's pages during the key tests, and own is kept to be put
    // back afterwards.
    TCountingPages counting(&r);
    TlvxCustomPreviewPages *own = r.PreviewPages();
    TlvxPreview p;
    p.resize(800, 600);
    p.Init(&r, own);

    struct Case {
        TlvxPreviewButtons Buttons;
        int Prints;
    };
    // Ctrl+P is handled either way, but it prints only when pbPrint is among the buttons.
    const Case cases[] = {{{pbSave, pbFind}, 0}, {{pbPrint}, 1}};
    for (const Case &c : cases) {
        r.PreviewOptions()->SetButtons(c.Buttons);
        r.SetPreviewPages(&counting);
        p.Init(&r, &counting);
        EXPECT_TRUE(p.HandleKey(Qt::Key_P, Qt::ControlModifier));
        EXPECT_EQ(counting.Prints, c.Prints);
        counting.Prints = 0;
    }
    r.SetPreviewPages(own);
    p.Init(&r, own);
    // With no buttons at all, the navigation keys still work: End, Home and Ctrl+PageDown.
    r.PreviewOptions()->SetButtons({});
    p.HandleKey(Qt::Key_End, {});
    EXPECT_EQ(p.PageNo(), 3);
    p.HandleKey(Qt::Key_Home, {});
    EXPECT_EQ(p.PageNo(), 1);
    p.HandleKey(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(p.PageNo(), 2);
    // F3 needs pbFind and a search before it.
    p.HandleKey(Qt::Key_F3, {});
    EXPECT_TRUE(Boxes.isEmpty());
    // The report is detached from the preview on the stack before either is destroyed.
    r.SetPreview(nullptr);
}

TEST_F(PreviewTest, BuildRefreshesEveryFiftyPagesWhenTheSecondCameFast)
{
    TlvxReport r;
    TGrowingPages pages(&r);
    TlvxCustomPreviewPages *own = r.PreviewPages();
    r.SetPreviewPages(&pages);
    TlvxCustomEngine *engine = r.Engine();
    pages.SetEngine(engine);
    engine->SetFinalPass(true);
    TlvxPreview p;
    p.resize(800, 600);
    p.Init(&r, &pages);
    qint64 now = 1000;
    // A fake clock that moves only when the test moves it.
    lvxSetTickSource([&now] { return now; });
    QList<int> refreshedAt;
    int index = -1;
    // Records the index being built at each page change the preview reports.
    p.OnPageChanged = [&](TlvxPreview *, int) { refreshedAt << index; };

    p.InternalOnProgressStart(&r, ptRunning, 0);
    EXPECT_TRUE(p.Running());
    int laidOutAt50 = 0;
    for (index = 0; index < 120; ++index) {
        pages.N = index + 1;
        // The second page comes 3 ticks after the first, which counts as a fast build.
        if (index == 1)
            now += 3;
        p.InternalOnProgress(&r, ptRunning, index);
        if (index == 50)
            laidOutAt50 = p.Workspace()->PageList().Count();
    }
    // Index 0 and 1 set the page, the rest refresh on multiples of 50.
    EXPECT_TRUE(refreshedAt.contains(50));
    EXPECT_TRUE(refreshedAt.contains(100));
    EXPECT_FALSE(refreshedAt.contains(20));
    EXPECT_FALSE(refreshedAt.contains(5));
    // During the build the layout is checked at index 50, and stopping the build lays out all 120
    // pages.
    EXPECT_EQ(laidOutAt50, 50);
    EXPECT_EQ(p.Workspace()->PageList().Count(), 50);
    p.InternalOnProgressStop(&r, ptRunning, 0);
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(p.Workspace()->PageList().Count(), 120);

    // A slow second page refreshes every 5.
    refreshedAt.clear();
    p.InternalOnProgressStart(&r, ptRunning, 0);
    for (index = 0; index < 12; ++index) {
        pages.N = index + 1;
        // A 40-tick gap before the second page makes the preview refresh every 5 pages instead of
        // every 50.
        if (index == 1)
            now += 40;
        p.InternalOnProgress(&r, ptRunning, index);
    }
    EXPECT_TRUE(refreshedAt.contains(5));
    EXPECT_TRUE(refreshedAt.contains(10));
    p.InternalOnProgressStop(&r, ptRunning, 0);
    r.SetPreview(nullptr);
    r.SetPreviewPages(own);
}

TEST_F(PreviewTest, ClicksDoubleClicksAndDragging)
{
    TlvxReport r;
    TGrowingPages pages(&r);
    TlvxCustomPreviewPages *own = r.PreviewPages();
    r.SetPreviewPages(&pages);
    pages.N = 3;
    TlvxPreview p;
    p.resize(800, 600);
    p.show();
    QApplication::processEvents();
    p.Init(&r, &pages);
    TlvxPreviewWorkspace *ws = p.Workspace();
    ASSERT_EQ(ws->PageList().Count(), 3);
    qint64 now = 0;
    // The clock is moved by hand, so click timing is exact.
    lvxSetTickSource([&now] { return now; });

    // The tick clock may be young at the first click of the process (it
    // starts at its first use): that click is a click all the same, and so
    // is a third one right after a double click.
    for (const qint64 start : {qint64(0), qint64(5), qint64(100000)}) {
        SCOPED_TRACE(start);
        now = start;
        // No click is pending, as at the start of a run.
        ws->FTimeOffset = TlvxPreviewWorkspace::kNoClickPending;
        pages.Events.clear();
        // Mouse-ups at 0, +100 and +150: the second pairs with the first as a double click, and
        // the third, though close, is a plain click because a double click has just ended.
        const qint64 steps[] = {0, 100, 50};
        for (qint64 step : steps) {
            now += step;
            ws->DoMouseUp(Qt::LeftButton, {}, 300, 300);
        }
        EXPECT_EQ(pages.Events, (QList<int>{meMouseUp, meClick, meMouseUp, meDbClick, meMouseUp, meClick}));
    }
    // The clock moves far past the last click, so the mouse-ups below do not pair with it.
    now += 100000;

    // Dragging scrolls the view; with Shift it draws the selection instead.
    ws->SetVertPosition(200);
    ws->DoMouseDown(Qt::LeftButton, {}, 300, 300);
    ws->DoMouseMove(Qt::LeftButton, {}, 300, 250);
    // Dragging from 300 up to 250 moves the view from 200 to 250, against the mouse.
    EXPECT_EQ(ws->VertPosition(), 250);
    ws->DoMouseUp(Qt::LeftButton, {}, 300, 250);
    ws->DoMouseDown(Qt::LeftButton, Qt::ShiftModifier, 300, 300);
    ws->DoMouseMove(Qt::LeftButton, Qt::ShiftModifier, 350, 340);
    EXPECT_EQ(ws->VertPosition(), 250);
    // A Shift-drag leaves the position alone and draws a rectangle from the press to the current
    // point; release clears it.
    EXPECT_EQ(ws->SelectRect(), TRect(300, 300, 350, 340));
    ws->DoMouseUp(Qt::LeftButton, Qt::ShiftModifier, 350, 340);
    EXPECT_TRUE(ws->SelectRect().IsEmpty());

    // A click in the thumbnails shows that page in the main view.
    p.SetThumbnailVisible(true);
    QApplication::processEvents();
    p.UpdatePages();
    const TlvxPageItem &third = p.Thumbnail()->PageList().Items(2);
    // The thumbnail pages are found through the thumbnail's own page list.
    p.Thumbnail()->DoMouseUp(Qt::LeftButton, {}, third.OffsetX + 5, third.OffsetY + 5);
    EXPECT_EQ(p.PageNo(), 3);
    r.SetPreview(nullptr);
    r.SetPreviewPages(own);
}

// A page asked for is the current page at any zoom: several pages share a
// row at small zooms, and the last pages cannot scroll to the view's top.
TEST_F(PreviewTest, APageAskedForIsCurrentAtEveryZoom)
{
    TlvxReport r;
    TCurrentPagePrints pages(&r);
    TlvxCustomPreviewPages *own = r.PreviewPages();
    r.SetPreviewPages(&pages);
    pages.N = 10;
    TlvxPreview p;
    p.resize(796, 747);
    p.show();
    QApplication::processEvents();
    const QSize ws = p.Workspace()->size();
    // The control grows by the difference, so the workspace itself ends at 796 by 747.
    p.resize(796 + 796 - ws.width(), 747 + 747 - ws.height());
    QApplication::processEvents();
    ASSERT_EQ(p.Workspace()->size(), QSize(796, 747));
    p.Init(&r, &pages);
    QStringList shown;
    p.OnPageChanged = [&shown](TlvxPreview *, int N) { shown << QString::number(N); };

    for (const long double zoom : {0.25L, 0.5L, 1.0L}) {
        SCOPED_TRACE(double(zoom));
        p.SetZoom(zoom);
        p.HandleKey(Qt::Key_End, {});
        EXPECT_EQ(p.PageNo(), 10);
        EXPECT_EQ(p.Workspace()->PageNo(), 10); // the framed page
        p.Print();
        // At every zoom, Print sees 10 as the current page.
        EXPECT_EQ(pages.Printed.value(pages.Printed.size() - 1), 10);
        p.First();
        EXPECT_EQ(p.PageNo(), 1);
        QList<int> seen;
        // From page 1, Next steps one page at a time up to 10, even where several pages share a
        // row.
        for (int i = 0; i < 9; ++i) {
            p.Next();
            seen << p.PageNo();
        }
        EXPECT_EQ(seen, (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
        p.HandleKey(Qt::Key_Home, {});
        EXPECT_EQ(p.PageNo(), 1);
        shown.clear();
        // An outline item or an anchor: the page at a top.
        p.SetPosition(9, 0);
        EXPECT_EQ(p.PageNo(), 9);
        // SetPosition reports the change through OnPageChanged.
        EXPECT_EQ(shown.value(shown.size() - 1), QStringLiteral("9"));
        p.SetPosition(2, 0);
        EXPECT_EQ(p.PageNo(), 2);
    }
    r.SetPreview(nullptr);
    r.SetPreviewPages(own);
}

TEST_F(PreviewTest, ASearchHitsPageIsCurrent)
{
    TlvxReport r;
    QStringList texts;
    for (int i = 1; i <= 10; ++i)
        texts << QStringLiteral("folha %1").arg(i);
    // Only the last page holds the word searched for.
    texts.last() = QStringLiteral("a última");
    Fill(r, texts);
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    TlvxPreview *p = form->Preview();
    for (const long double zoom : {0.25L, 0.5L, 1.0L}) {
        SCOPED_TRACE(double(zoom));
        p->SetZoom(zoom);
        p->First();
        // The search makes the hit's page current, and the status bar follows.
        EXPECT_TRUE(p->FindText(QStringLiteral("última"), true, false));
        EXPECT_EQ(p->PageNo(), 10);
        EXPECT_EQ(form->StatusPanels[0]->text(), QStringLiteral("Página 10 de 10"));
    }
    r.SetPreview(nullptr);
}

TEST_F(PreviewTest, FullScreenIsLeftByADoubleClickOnThePages)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um")});
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    const Qt::WindowStates before = form->windowState();
    const Qt::WindowFlags border = form->windowFlags();
    ASSERT_FALSE(border & Qt::FramelessWindowHint);
    // Full screen hides the toolbar, maximizes the window and drops the border on both the widget
    // and the platform window.
    form->SwitchToFullScreen();
    EXPECT_TRUE(form->FullScreen());
    EXPECT_TRUE(form->ToolBar->isHidden());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->windowHandle()->flags() & Qt::FramelessWindowHint);
    // A double click on the pages leaves full screen and brings back the state and flags it had
    // before.
    QTest::mouseDClick(form->Preview()->Workspace()->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(form->FullScreen());
    EXPECT_FALSE(form->ToolBar->isHidden());
    EXPECT_FALSE(form->StatusBar->isHidden());
    EXPECT_EQ(form->windowState(), before);
    EXPECT_EQ(form->windowFlags(), border);
    EXPECT_EQ(form->windowHandle()->flags(), border);
    r.SetPreview(nullptr);
}

// The border goes through the platform window: re-creating a shown modal
// window would hide it and end its modal run.
TEST_F(PreviewTest, FullScreenKeepsAModalWindowRunning)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um")});
    QStringList seen;
    QTimer poll;
    poll.setInterval(20);
    // The poll waits for the modal preview to finish building, then switches full screen on and
    // off, noting each time whether the window is still the active modal one.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The QPointer becomes null if the window is destroyed while events are processed.
        QPointer<TlvxPreviewForm> form = qobject_cast<TlvxPreviewForm *>(QApplication::activeModalWidget());
        if (!form || form->Preview()->Running())
            return;
        poll.stop();
        form->SwitchToFullScreen();
        QApplication::processEvents();
        seen << (form && form->isVisible() && QApplication::activeModalWidget() == form ? "modal" : "ended");
        if (!form)
            return;
        form->SwitchToFullScreen();
        QApplication::processEvents();
        seen << (form && form->isVisible() && QApplication::activeModalWidget() == form ? "modal" : "ended");
        if (form)
            form->CancelB->click();
    });
    poll.start();
    // ShowReport runs the modal window and returns once the poll has clicked Cancel.
    r.ShowReport(true);
    EXPECT_EQ(seen, (QStringList{"modal", "modal"}));
}

TEST_F(PreviewTest, MinimizingAModalWindowMinimizesTheApplication)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um")});
    ASSERT_TRUE(r.PrepareReport(true));
    QWidget main;
    main.resize(300, 200);
    main.show();
    auto form = Window(r);
    for (bool modal : {false, true}) {
        // Only a modal window takes the main window down with it when minimized.
        form->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
        form->setWindowState(Qt::WindowMinimized);
        EXPECT_EQ(main.isMinimized(), modal) << modal;
        // Coming back to the application restores it, this window first.
        // The window system settles the minimizing before the user comes back.
        QApplication::processEvents();
        // Called directly, as the application getting focus back would call it.
        form->ApplicationActivated();
        QApplication::processEvents();
        EXPECT_FALSE(form->isMinimized()) << modal;
        EXPECT_FALSE(main.isMinimized()) << modal;
        EXPECT_EQ(QApplication::activeWindow(), form.get()) << modal;
    }
    form->setWindowModality(Qt::NonModal);
    r.SetPreview(nullptr);
}

TEST_F(PreviewTest, MDIChildGoesIntoTheMainWindowsAreaOrStaysAWindow)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um")});
    r.PreviewOptions()->SetMDIChild(true);
    ASSERT_TRUE(r.PrepareReport(true));
    {
        auto alone = Window(r);
        // Without an MDI form, the MDIChild option leaves the preview a window of its own.
        EXPECT_EQ(alone->MDIWindow(), nullptr);
        EXPECT_TRUE(alone->isWindow());
        EXPECT_TRUE(alone->isVisible());
        r.SetPreview(nullptr);
    }
    TForm main;
    // fsMDIForm gives main an MDI area that fills its client area.
    main.SetFormStyle(fsMDIForm);
    main.resize(900, 700);
    main.show();
    QApplication::processEvents();
    ASSERT_NE(main.MDIArea(), nullptr);
    EXPECT_EQ(main.MDIArea()->geometry(), QRect(0, 0, 900, 700));
    {
        auto form = Window(r);
        ASSERT_NE(form->MDIWindow(), nullptr);
        EXPECT_EQ(form->MDIWindow()->mdiArea(), main.MDIArea());
        EXPECT_FALSE(form->isWindow());
        EXPECT_TRUE(form->MDIWindow()->isVisible());
        EXPECT_EQ(form->MDIWindow()->windowTitle(), form->windowTitle());
        r.SetPreview(nullptr);
    }
    // Deferred deletes are run, so the freed sub-window leaves the area's list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.MDIArea()->subWindowList().isEmpty());

    // Shown by the report, the sub-window cannot be modal: the call returns
    // with the window open in the area, and closing it frees it.
    auto shown = std::make_unique<TlvxReport>();
    Fill(*shown, {QStringLiteral("dois")});
    shown->PreviewOptions()->SetMDIChild(true);
    shown->ShowReport(true);
    QPointer<TlvxPreviewForm> form = qobject_cast<TlvxPreviewForm *>(shown->PreviewForm());
    ASSERT_FALSE(form.isNull());
    EXPECT_NE(form->MDIWindow(), nullptr);
    EXPECT_TRUE(form->isVisible());
    // Waits at most 50 rounds of 20 ms for the build to add a page.
    for (int i = 0; i < 50 && shown->PreviewPages()->Count() == 0; ++i)
        QTest::qWait(20);
    form->CancelB->click();
    // The window goes first, then the sub-window it leaves empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.MDIArea()->subWindowList().isEmpty());
}

TEST_F(PreviewTest, WindowScalesForTheScreenDensity)
{
    TlvxPreviewForm form;
    form.resize(819, 622);
    // 96 is the base density: nothing changes.
    form.ScaleForDensity(96);
    EXPECT_EQ(form.size(), QSize(819, 622));
    EXPECT_EQ(form.CancelB->maximumSize(), QSize(68, 23));
    const QRect zoom = form.ZoomCB->geometry();
    // 144 is 1.5 times 96: 819 by 622 becomes 1229 by 933 and the cancel button's 68 by 23 becomes
    // 102 by 35.
    form.ScaleForDensity(144);
    EXPECT_EQ(form.size(), QSize(1229, 933));
    EXPECT_EQ(form.font().pixelSize(), 17);
    EXPECT_EQ(form.CancelB->maximumSize(), QSize(102, 35));
    // The zoom box's width is scaled by 3/2 through MulDiv.
    EXPECT_EQ(form.ZoomCB->geometry(), QRect(6, 3, MulDiv(zoom.width(), 3, 2), 29));
    EXPECT_EQ(form.PageE->geometry(), QRect(6, 6, 56, 23));
    // The status bar keeps its own rule rather than being scaled twice.
    EXPECT_EQ(form.StatusBar->maximumHeight(), 28);
    EXPECT_EQ(form.StatusPanels[0]->maximumWidth(), 300);
}

TEST_F(PreviewTest, ModelessWindowClosesWithItsReport)
{
    auto r = std::make_unique<TlvxReport>();
    Fill(*r, {QStringLiteral("um")});
    // Not modal, so ShowReport returns with the window still open.
    r->PreviewOptions()->SetModal(false);
    r->PreviewOptions()->SetMaximized(false);
    r->ShowReport(true);
    QPointer<QWidget> form = r->PreviewForm();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    for (int i = 0; i < 50 && r->PreviewPages()->Count() == 0; ++i)
        QTest::qWait(20);
    EXPECT_EQ(r->PreviewPages()->Count(), 1);
    // Destroying the report closes its window and frees it.
    r.reset();
    EXPECT_TRUE(form.isNull());
}

TEST_F(PreviewTest, ClosingWhileBuildingStopsTheBuildAndClosesTheButtonOnlyCancels)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")});
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    // With no build running the button reads Fechar; during a build it reads Cancelar.
    EXPECT_EQ(form->CancelB->text(), QStringLiteral("Fechar"));
    // Each while the second page is being added: the window stays until the
    // build has stopped, then the button leaves it open and closing closes it.
    const struct {
        const char *how;
        std::function<void(TlvxPreviewForm *)> act;
        const char *after;
    } cases[] = {
        {"Cancelar", [](TlvxPreviewForm *f) { f->CancelB->click(); }, "aberta"},
        {"title bar", [](TlvxPreviewForm *f) { f->close(); }, "fechada"},
        {"Esc", [](TlvxPreviewForm *f) { QTest::keyClick(f, Qt::Key_Escape); }, "fechada"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        form->show();
        QStringList during;
        // At progress 2 the action runs, and the state is recorded while the build is still inside
        // PrepareReport.
        r.OnProgress = [&](TlvxReport *, TlvxProgressType, int Progress) {
            if (Progress != 2)
                return;
            c.act(form.get());
            during << form->CancelB->text() << (form->isVisible() ? "aberta" : "fechada")
                   << (form->PrintB->isEnabled() ? "ativo" : "inativo") << (r.Terminated() ? "cancelada" : "seguindo");
        };
        r.PrepareReport(true);
        // During the build each action only cancels: the button reads Cancelar, the window is
        // open, Print is disabled and the report is terminated.
        EXPECT_EQ(during, (QStringList{"Cancelar", "aberta", "inativo", "cancelada"}));
        EXPECT_FALSE(form->Preview()->Running());
        EXPECT_EQ(form->CancelB->text(), QStringLiteral("Fechar"));
        // After the build, the button leaves the window open, while the title bar and Esc close
        // it.
        EXPECT_EQ(form->isVisible() ? "aberta" : "fechada", std::string(c.after));
    }

    r.OnProgress = nullptr;
    form->show();
    ASSERT_TRUE(r.PrepareReport(true));
    EXPECT_EQ(form->Preview()->PageCount(), 3);
    EXPECT_TRUE(form->PrintB->isEnabled());
    EXPECT_TRUE(form->isVisible());
    form->CancelB->click();
    EXPECT_FALSE(form->isVisible());
    r.SetPreview(nullptr);
}

TEST_F(PreviewTest, TabsKeepTheirViewAndCloseWithoutSavingIt)
{
    TlvxReport main, detail;
    Fill(main, QStringList(8, QStringLiteral("principal")));
    Fill(detail, {QStringLiteral("detalhe")});
    ASSERT_TRUE(main.PrepareReport(true));
    ASSERT_TRUE(detail.PrepareReport(true));
    auto form = Window(main);
    TlvxPreview *p = form->Preview();
    p->SetZoom(1.5L);
    p->SetPageNo(7);
    // The scroll position at page 7 and zoom 1.5, checked again after switching back.
    const int top = p->Workspace()->VertPosition();

    // The new tab shows detail's pages and becomes the current tab.
    p->AddPreviewTab(&detail, QStringLiteral("Detalhe"), QString(), false, QString());
    EXPECT_TRUE(p->HasVisibleTabs());
    EXPECT_EQ(p->Report(), &detail);
    EXPECT_EQ(p->PageCount(), 1);
    p->SetZoom(0.5L);

    p->SwitchToTab(&main);
    EXPECT_EQ(p->Report(), &main);
    EXPECT_EQ(p->PageNo(), 7);
    EXPECT_EQ(p->Zoom(), 1.5L);
    EXPECT_EQ(p->Workspace()->VertPosition(), top);

    // Tab names are matched with case: Detalhe is found and detalhe is not.
    EXPECT_TRUE(p->SwitchToTab(QStringLiteral("Detalhe")));
    EXPECT_FALSE(p->SwitchToTab(QStringLiteral("detalhe")));
    p->SetZoom(2);
    // Removing the second tab returns to main at its page 7.
    p->RemoveTab(1);
    EXPECT_FALSE(p->HasVisibleTabs());
    EXPECT_EQ(p->Report(), &main);
    EXPECT_EQ(p->PageNo(), 7);
    EXPECT_EQ(p->TabItems()->Count(), 1);
    // The first tab stays, however it is asked to go.
    p->TabMouseUp(Qt::LeftButton, 10, 10);
    EXPECT_EQ(p->TabItems()->Count(), 1);
    // Once its tab is closed, the detail report no longer points at the preview.
    EXPECT_EQ(detail.Preview(), nullptr);
}

TEST_F(PreviewTest, RebuildKeepsThePageAndPageEditsKeepTheCount)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")});
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    TlvxPreview *p = form->Preview();
    p->SetZoom(1.25L);
    p->SetPageNo(2);
    // RefreshReport builds again, keeping page 2 and zoom 1.25, and leaves the preview unlocked.
    p->RefreshReport();
    EXPECT_EQ(p->PageNo(), 2);
    EXPECT_EQ(p->Zoom(), 1.25L);
    EXPECT_FALSE(p->Locked());
    EXPECT_EQ(p->PageCount(), 3);

    p->AddPage();
    EXPECT_EQ(p->PageCount(), 4);
    p->SetPageNo(4);
    // Deleting the last page makes the new last page, 3, the current one.
    p->DeletePage();
    EXPECT_EQ(p->PageCount(), 3);
    EXPECT_EQ(p->PageNo(), 3);
    r.SetPreview(nullptr);
}

TEST_F(PreviewTest, PageSettingsEditTheShownPageOrRebuild)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um"), QStringLiteral("dois")});
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    TlvxPreview *p = form->Preview();
    bool rebuild = false;
    int shown = 0;
    // Stands in for the page settings dialog: it sets a left margin of 25 and asks for a rebuild
    // when rebuild is true.
    lvxSetPageSettingsShow([&](TlvxReportPage *Page, TlvxComponent *, bool &NeedRebuild) {
        ++shown;
        Page->SetLeftMargin(25);
        NeedRebuild = rebuild;
        return true;
    });
    p->SetPageNo(2);
    // Without a rebuild, only the shown prepared page, page 2, takes the change.
    p->PageSetupDlg();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(double(r.PreviewPages()->GetPage(1)->LeftMargin()), 25.0);
    EXPECT_NE(double(r.PreviewPages()->GetPage(0)->LeftMargin()), 25.0);

    rebuild = true;
    // With a rebuild, every design page takes the margin and the report is built again with the
    // same two pages.
    p->PageSetupDlg();
    for (TlvxComponent *c : r.AllObjects()) {
        if (auto *page = dynamic_cast<TlvxReportPage *>(c)) {
            EXPECT_EQ(double(page->LeftMargin()), 25.0);
        }
    }
    EXPECT_EQ(p->PageCount(), 2);
    lvxSetPageSettingsShow({});
    r.SetPreview(nullptr);
}

TEST_F(PreviewTest, ClosingADetailPageTabFreesOnlyItsPages)
{
    // Prepared pages that note their destruction in a flag.
    struct TFlagPages : TlvxPreviewPages {
        TFlagPages(TlvxComponent *R, bool *F) : TlvxPreviewPages(R), Freed(F) {}
        ~TFlagPages() override { *Freed = true; }
        bool *Freed;
    };
    TlvxReport main;
    Fill(main, {QStringLiteral("principal"), QStringLiteral("detalhe")});
    ASSERT_TRUE(main.PrepareReport(true));
    TlvxCustomPreviewPages *own = main.PreviewPages();
    auto form = Window(main);
    TlvxPreview *p = form->Preview();

    bool freed = false;
    auto *detailPages = new TFlagPages(&main, &freed);
    // detailPages are set before AddPreviewTab so the new tab takes them; closing the tab frees
    // them and brings back the report's own pages.
    main.SetPreviewPages(detailPages);
    p->AddPreviewTab(&main, QStringLiteral("Det"), QStringLiteral("Detalhe"), true, QStringLiteral("Page2"));
    EXPECT_EQ(p->PreviewPages(), detailPages);
    EXPECT_EQ(p->Tabs()->tabText(1), QStringLiteral("Detalhe"));
    p->RemoveTab(1);
    EXPECT_TRUE(freed);
    EXPECT_EQ(main.PreviewPages(), own);
    EXPECT_EQ(p->PreviewPages(), own);
    EXPECT_EQ(p->PageCount(), 2);
}

TEST_F(PreviewTest, ExportMenuListsExactlyTheRegisteredFilters)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um")});
    ASSERT_TRUE(r.PrepareReport(true));
    struct Case {
        TlvxPreviewButtons Buttons;
        QStringList Items;
        bool Pdf, Email;
    };
    // The default buttons, a set without export and a set with pbNoEmail; the bare set below also
    // drops save.
    TlvxPreviewButtons all = lvxDefaultPreviewButtons();
    TlvxPreviewButtons noExport = all;
    noExport.Exclude(pbExport);
    TlvxPreviewButtons noEmail = all;
    noEmail.Include(pbNoEmail);
    const QString save = QStringLiteral("Relatório preparado...");
    // The menu lists save, a separator, then one item per registered filter except the e-mail one;
    // without pbExport, only save remains.
    const Case withFilters[] = {
        {all, {save, QString(), QStringLiteral("Arquivo PDF..."), QStringLiteral("Arquivo CSV...")}, true, true},
        {noExport, {save}, true, true},
        {noEmail, {save, QString(), QStringLiteral("Arquivo PDF..."), QStringLiteral("Arquivo CSV...")}, true, false},
    };
    {
        TlvxPDFExport pdf;
        TlvxMailExport mail;
        TCsvLikeExport csv;
        for (const Case &c : withFilters) {
            r.PreviewOptions()->SetButtons(c.Buttons);
            auto form = Window(r);
            QStringList items;
            for (QAction *a : form->ExportPopup->actions())
                items << (a->isSeparator() ? QString() : a->text());
            EXPECT_EQ(items, c.Items);
            EXPECT_EQ(!form->PdfB->isHidden(), c.Pdf);
            EXPECT_EQ(!form->EmailB->isHidden(), c.Email);
            // The PDF quick button is bound to the registered PDF filter.
            EXPECT_EQ(form->PDFExport(), &pdf);
            // A menu item runs its filter over the pages and leaves the
            // preview unlocked.
            csv.Pages.clear();
            for (QAction *a : form->ExportPopup->actions())
                if (a->text() == QStringLiteral("Arquivo CSV..."))
                    a->trigger();
            // (Two empty Qt lists are not compared: Qt hands memcmp a null.)
            if (c.Buttons.Contains(pbExport))
                EXPECT_EQ(csv.Pages, QList<int>{0});
            else
                EXPECT_TRUE(csv.Pages.isEmpty());
            EXPECT_FALSE(form->Preview()->Locked());
            r.SetPreview(nullptr);
        }
    }
    // No filter registered: no quick buttons; without save nor export the
    // save button goes.
    TlvxPreviewButtons bare = all;
    bare.Exclude(pbSave);
    bare.Exclude(pbExport);
    r.PreviewOptions()->SetButtons(bare);
    auto form = Window(r);
    EXPECT_TRUE(form->PdfB->isHidden());
    EXPECT_TRUE(form->EmailB->isHidden());
    EXPECT_TRUE(form->SaveB->isHidden());
    EXPECT_TRUE(form->ExportPopup->actions().isEmpty());
    r.SetPreview(nullptr);
}

TEST_F(PreviewTest, ContextMenuRepeatsTheToolBarUpToTheSecondSeparator)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um")});
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    QStringList items;
    // Copy, paste, collapse, expand and N1 are left out; what remains is matched against the
    // toolbar's texts.
    for (QAction *a : form->RightMenu->actions())
        if (a != form->CopyCmd && a != form->PasteCmd && a != form->CollapseMI && a != form->ExpandMI
            && a != form->N1)
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{lvxGet(102), lvxGet(104), lvxGet(106), lvxGet(110), QStringLiteral("-"),
                                  lvxGet(125), lvxGet(127), lvxGet(150)}));
    // The highlight-editable button stays hidden for this report.
    EXPECT_TRUE(form->HighlightEditableTB->isHidden());
    r.SetPreview(nullptr);
}

// ---------------------------------------------------------------- search

TEST_F(PreviewTest, SearchFindsContinuesIgnoresCaseAndSaysWhenNotFound)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("primeira folha"), QStringLiteral("Nota de ação"), QStringLiteral("outra ação aqui")});
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    TlvxPreview *p = form->Preview();
    TlvxPreviewWorkspace *ws = p->Workspace();

    // The second argument starts at the first page and case is ignored, so AÇÃO finds ação on page
    // 2 (index 1).
    EXPECT_TRUE(p->FindText(QStringLiteral("AÇÃO"), true, false));
    EXPECT_EQ(ws->FLastFoundPage, 1);
    EXPECT_EQ(p->PageNo(), 2); // the counter follows the hit
    EXPECT_FALSE(lvxSearchState().Hit.IsEmpty());
    p->FindNext();
    EXPECT_TRUE(p->FindTextFound());
    EXPECT_EQ(ws->FLastFoundPage, 2);
    EXPECT_EQ(p->PageNo(), 3);
    EXPECT_TRUE(Boxes.isEmpty());
    p->FindNext();
    EXPECT_FALSE(p->FindTextFound());
    // Past the last hit, one not-found box is shown.
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("Texto não encontrado ")});

    Boxes.clear();
    // With the third argument set, case counts, so AÇÃO matches nothing and one box is shown.
    EXPECT_FALSE(p->FindText(QStringLiteral("AÇÃO"), true, true));
    EXPECT_EQ(Boxes.size(), 1);
    // An empty text finds nothing.
    EXPECT_FALSE(p->FindText(QString(), true, false));
    // From the current page, not from the top.
    p->SetPageNo(3);
    EXPECT_TRUE(p->FindText(QStringLiteral("ação"), false, true));
    EXPECT_EQ(ws->FLastFoundPage, 2);
    p->FindTextClear();
    EXPECT_FALSE(p->FindTextFound());
}

TEST_F(PreviewTest, FindDialogSearchesWithItsOptionsAndRemembersTheText)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("Valor total"), QStringLiteral("valor pago")});
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    TlvxPreview *p = form->Preview();
    p->SetPageNo(2);
    // The dialog is modal, so it is answered from a timer that fires once its event loop runs,
    // asking for VALOR from the top.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TlvxSearchDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Localizar Texto"));
        d->TextE->setText(QStringLiteral("VALOR"));
        d->TopCB->setChecked(true);
        d->OkB->click();
    });
    p->Find();
    EXPECT_TRUE(p->FindTextFound());
    // From the top and ignoring case, page 1's Valor is found before page 2's valor, even though
    // page 2 was current.
    EXPECT_EQ(p->Workspace()->FLastFoundPage, 0);
    EXPECT_TRUE(p->FAllowF3);
    EXPECT_EQ(TlvxSearchDialog::RememberedText(), QStringLiteral("VALOR"));
    r.SetPreview(nullptr);
}

// ---------------------------------------------------------------- the report's window

TEST_F(PreviewTest, ShowReportOpensTheWindowBuildsAndClosesIt)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um"), QStringLiteral("dois")});
    bool seen = false;
    // Polls rather than waiting a fixed time: on a loaded machine the window
    // shows, and the pages finish, later than any fixed delay would assume,
    // and a check run too early would leave the modal window open for ever.
    QElapsedTimer clock;
    clock.start();
    // Reschedules itself every 20 ms until the modal window is up and ready, or until 30 s have
    // passed.
    std::function<void()> poll = [&] {
        auto *form = qobject_cast<TlvxPreviewForm *>(QApplication::activeModalWidget());
        const bool late = clock.elapsed() > 30000;
        if (form == nullptr) {
            if (!late)
                QTimer::singleShot(20, poll);
            return;
        }
        seen = true;
        // Cancel stops a build still running instead of closing the window.
        const bool ready = !form->Preview()->Running() && form->Preview()->PageCount() == 2
                           && form->StatusPanels[0]->text() == QStringLiteral("Página 1 de 2");
        if (!ready && !late) {
            QTimer::singleShot(20, poll);
            return;
        }
        EXPECT_TRUE(form->isMaximized());
        EXPECT_EQ(form->Preview()->PageCount(), 2);
        EXPECT_EQ(r.Preview(), form->Preview());
        EXPECT_EQ(form->StatusPanels[0]->text(), QStringLiteral("Página 1 de 2"));
        form->CancelB->click();
        // Past the deadline a build may still be running, and Cancel then only stops it, so a
        // second click is queued to close the window.
        if (late && form->Preview()->Running())
            QTimer::singleShot(20, form, [form] { form->CancelB->click(); });
    };
    QTimer::singleShot(0, poll);
    r.ShowReport(true);
    EXPECT_TRUE(seen);
    // After the window closes, the report has no preview but keeps its two prepared pages.
    EXPECT_EQ(r.Preview(), nullptr);
    EXPECT_EQ(r.PreviewPages()->Count(), 2);
}

// The shipped booklet over a few installments, shown at 100 %: the window's
// pictures are for people to look at (saved in a temporary folder of the
// run's own, kept when QUIRAMOR_KEEP_SCREENSHOTS is set).
TEST_F(PreviewTest, ScreenshotOfTheWindow)
{
    // Two user datasets feed the layout, ten installment rows and one company row, each giving
    // values by field name and null for any other name.
    TlvxUserDataSet receber, empresa;
    receber.SetUserName(QStringLiteral("Receber"));
    receber.SetRangeEnd(reCount);
    receber.SetRangeEndCount(10);
    receber.OnGetValue = [&receber](const QString &Name, Variant &V) {
        const int n = receber.RecNo() + 1;
        const QMap<QString, QString> row{
            {QStringLiteral("REC_PARCELA"), QStringLiteral("%1/10").arg(n)},
            {QStringLiteral("REC_DOCUMENTO"), QStringLiteral("NF 4521")},
            {QStringLiteral("REC_DT_VENCIMENTO"), QStringLiteral("%1/%2/2027").arg(10).arg(n + 2, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("REC_VR_TOTAL"), QStringLiteral("1.234,55")},
            {QStringLiteral("ClienteNome"), QStringLiteral("JOÃO PEREIRA DOS SANTOS")},
            {QStringLiteral("CLI_DOC_FIN"), QStringLiteral("123.456.789-09")},
            {QStringLiteral("REC_OBS"), QStringLiteral("um mil, duzentos e trinta e quatro reais e cinquenta e cinco centavos")}};
        V = row.contains(Name) ? Variant(row.value(Name)) : Variant::Null();
    };
    empresa.SetUserName(QStringLiteral("Empresa"));
    empresa.SetRangeEnd(reCount);
    empresa.SetRangeEndCount(1);
    empresa.OnGetValue = [](const QString &Name, Variant &V) {
        const QMap<QString, QString> row{{QStringLiteral("EMP_NOME"), QStringLiteral("PAPELARIA BOA VISTA LTDA")},
                                         {QStringLiteral("EMP_DOC_FIN"), QStringLiteral("12.345.678/0001-90")},
                                         {QStringLiteral("EMP_TELEFONE"), QStringLiteral("(11) 3456-7890")},
                                         {QStringLiteral("EMP_LOGADOURO"), QStringLiteral("RUA DAS FLORES")},
                                         {QStringLiteral("EMP_NUMERO"), QStringLiteral("120")},
                                         {QStringLiteral("EMP_BAIRRO"), QStringLiteral("CENTRO")},
                                         {QStringLiteral("EMP_CIDADE"), QStringLiteral("CAMPINAS")},
                                         {QStringLiteral("EMP_ESTADO"), QStringLiteral("SP")},
                                         {QStringLiteral("EMP_CEP"), QStringLiteral("13010-000")}};
        V = row.contains(Name) ? Variant(row.value(Name)) : Variant::Null();
    };
    TlvxReport r;
    // The layout comes from the shipped resources next to the test data.
    ASSERT_TRUE(r.LoadFromFile(QStringLiteral(QUIRAMOR_TEST_DATA "/../../resources/relatorios/gerador/Carne01.lv3")));
    r.DataSets()->Add(&receber);
    r.DataSets()->Add(&empresa);
    ASSERT_TRUE(r.PrepareReport(true));
    // With this layout, ten rows give four pages.
    ASSERT_EQ(r.PreviewPages()->Count(), 4);
    auto form = Window(r);
    form->resize(1024, 768);
    form->ZoomCB->setEditText(QStringLiteral("100%"));
    form->ZoomCBClick();
    QApplication::processEvents();
    EXPECT_EQ(form->StatusPanels[0]->text(), QStringLiteral("Página 1 de 4"));
    EXPECT_EQ(form->ZoomCB->currentText(), QStringLiteral("100%"));
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    // The folder is removed at the end unless the keep-screenshots variable is set.
    shots.setAutoRemove(qEnvironmentVariableIsEmpty("QUIRAMOR_KEEP_SCREENSHOTS"));
    const QImage shot = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shot.save(shots.filePath(QStringLiteral("preview_window.png"))));
    // The pages look the same inside the window as drawn on their own: text
    // once landed off inside the window and vanished behind the frames.
    QWidget *pages = form->Preview()->Workspace()->viewport();
    const QImage alone = pages->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The viewport's part of the window grab must match the viewport grabbed on its own.
    EXPECT_TRUE(shot.copy(QRect(pages->mapTo(form.get(), QPoint(0, 0)), pages->size())) == alone);

    form->Preview()->SetThumbnailVisible(true);
    form->SetThumbButton(true);
    form->Preview()->Next();
    // Finding 5/10 moves to the page that holds the fifth installment, page 2.
    form->Preview()->FindText(QStringLiteral("5/10"), true, false);
    QApplication::processEvents();
    EXPECT_EQ(form->StatusPanels[0]->text(), QStringLiteral("Página 2 de 4"));
    EXPECT_TRUE(form->grab().toImage().save(shots.filePath(QStringLiteral("preview_window_thumbnails.png"))));
    if (!shots.autoRemove())
        std::printf("screenshots in %s\n", qPrintable(shots.path()));
    r.SetPreview(nullptr);
}

// ---------------------------------------------------------------- interface controls

TEST(PreviewControls, BlendMixesByPercentOrPerMille)
{
    // The amount weighs A against B. 30 is taken as a percent: 255*30/100=76.5 gives 77, and the
    // other way round 178.5 gives 179. 100 and 500 are taken as per mille: 25.5 gives 26 and 127.5
    // gives 128. All three channels of the grey result are equal.
    const struct {
        TColor A, B;
        int Amount;
        int Channel;
    } cases[] = {{clWhite, clBlack, 30, 77}, {clBlack, clWhite, 30, 179}, {clWhite, clBlack, 500, 128},
                 {clWhite, clBlack, 100, 26}};
    for (const auto &c : cases) {
        const TColor v = Blend(c.A, c.B, c.Amount);
        EXPECT_EQ(int(v & 0xFF), c.Channel) << c.Amount;
        EXPECT_EQ(int((v >> 8) & 0xFF), c.Channel);
        EXPECT_EQ(int((v >> 16) & 0xFF), c.Channel);
    }
}

TEST(PreviewControls, ComboListSize)
{
    // In the shipped test font at 20 pixels a row is 20 pixels high and an
    // "A" 12 wide, so every size below is known beforehand.
    ASSERT_FALSE(testfonts::CffFamily().isEmpty());
    const QFont saved = QApplication::font();
    QFont font(testfonts::CffFamily());
    font.setPixelSize(20);
    QApplication::setFont(font);
    TlvxComboBox box;
    box.resize(49, 20);
    // Height is 2 plus 20 per row, up to DropDownCount rows: 8 rows give 162, 3 give 62 and an
    // empty list 22. A DropDownCount of 0 or less gives one row, and a ListWidth of 0 takes the
    // box's own width of 49.
    const struct {
        int Items, ListWidth, DropDownCount;
        QString Item;
        QSize Expected;
    } cases[] = {
        {0, 100, 8, "AB", {100, 22}},  {8, 100, 8, "AB", {100, 162}}, {10, 100, 8, "AB", {100, 162}},
        {3, 100, 8, "AB", {100, 62}},  {10, 0, 0, "AB", {49, 22}},     {10, 0, -2, "AB", {49, 22}},
        // An item wider than the list widens it so that it shows whole:
        // nine letters of 12 pixels, a space of 5 and 8 of margin.
        {2, 100, 8, "AAAAA BBBB", {121, 42}},
    };
    for (const auto &c : cases) {
        box.clear();
        for (int i = 0; i < c.Items; ++i)
            box.addItem(c.Item);
        box.SetListWidth(c.ListWidth);
        box.SetDropDownCount(c.DropDownCount);
        EXPECT_EQ(box.ListSize(), c.Expected) << c.Items << " " << c.DropDownCount << " " << c.Item.toStdString();
    }
    QApplication::setFont(saved);
}

// Dropped down, the list takes that size, and it opens at its top while the
// selection is among the first DropDownCount rows.
TEST(PreviewControls, ComboListOpensAtTheTopForAnEarlySelection)
{
    TlvxComboBox box;
    box.resize(49, 20);
    box.SetListWidth(100);
    for (int i = 0; i < 20; ++i)
        box.addItem(QString::number(i));
    box.show();
    const int h = box.ItemHeight();
    for (const auto &[selected, atTop] : {std::pair{5, true}, std::pair{8, true}, std::pair{15, false}}) {
        box.setCurrentIndex(selected);
        box.view()->verticalScrollBar()->setValue(0);
        box.showPopup();
        QApplication::processEvents();
        // The popup is the list width wide and eight rows plus 2 high.
        EXPECT_EQ(box.view()->window()->size(), QSize(100, 8 * h + 2)) << selected;
        // Selections 5 and 8 open with the list at its top; 15 opens it scrolled.
        EXPECT_EQ(box.view()->verticalScrollBar()->value() == 0, atTop) << selected;
        box.hidePopup();
    }
}

TEST(PreviewControls, ComboPaintsItsThreeLooksAndTheDisabledOne)
{
    TlvxComboBox box;
    box.resize(60, 21);
    box.addItem(QStringLiteral("100%"));
    const int w = 60, bw = box.ButtonWidth();
    const QPoint fill(w - 4, 3);                       // inside the button, clear of the arrow
    const QPoint arrow(bw / 2 + w - bw - 4 + 2, (21 - 4) / 2 + 1 + 2); // tip of the arrow
    auto look = [&] { return box.grab().toImage(); };
    const QImage normal = look();
    EXPECT_EQ(normal.pixelColor(fill), ColorToQColor(clBtnFace));
    EXPECT_EQ(normal.pixelColor(arrow), ColorToQColor(clBtnText));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&box, &enter);
    const QImage hot = look();
    // Hovering fills the button with highlight blended 30 over the window colour and draws the
    // frame in the highlight colour.
    EXPECT_EQ(hot.pixelColor(fill), ColorToQColor(Blend(clHighlight, clWindow, 30)));
    EXPECT_EQ(hot.pixelColor(0, 0), ColorToQColor(clHighlight));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&box, &leave);
    EXPECT_EQ(look().pixelColor(0, 0), ColorToQColor(clBtnFace));
    box.setEnabled(false);
    const QImage disabled = look();
    // Disabled, the frame takes the shadow colour and the arrow the grey text colour.
    EXPECT_EQ(disabled.pixelColor(0, 0), ColorToQColor(clBtnShadow));
    EXPECT_EQ(disabled.pixelColor(arrow), ColorToQColor(clGrayText));
}

TEST(PreviewControls, ToolBarPanelAlignsAcrossThePanelItSitsIn)
{
    const struct {
        TAlign Holder;
        TAlign Expected;
    } cases[] = {{alLeft, alTop}, {alRight, alTop}, {alTop, alLeft}, {alClient, alLeft}, {alNone, alLeft}};
    for (const auto &c : cases) {
        TPanel holder;
        holder.SetAlign(c.Holder);
        TPanel panel;
        panel.SetParent(&holder);
        auto *tb = new TlvxTBPanel;
        EXPECT_EQ(tb->Align(), alLeft);
        // A new toolbar panel is 8 by 8 and aligned left.
        EXPECT_EQ(QSize(tb->Width(), tb->Height()), QSize(8, 8));
        tb->SetAlign(alClient);
        tb->SetParent(&panel); // the panel frees it
        EXPECT_EQ(tb->Align(), c.Expected) << c.Holder;
        panel.SetParent(nullptr);
    }
    // Elsewhere than in a panel it keeps its alignment.
    TGroupBox box;
    auto *tb = new TlvxTBPanel;
    tb->SetAlign(alRight);
    tb->SetParent(&box);
    EXPECT_EQ(tb->Align(), alRight);
}

TEST(PreviewControls, PopupFormClosesWhenDeactivatedAndFreesItselfWithoutAResult)
{
    // A fixed tick, so the time of closing can be checked.
    lvxSetTickSource([] { return qint64(4242); });
    QPointer<TlvxPopupForm> popup = new TlvxPopupForm;
    EXPECT_EQ(popup->size(), QSize(658, 28));
    EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    popup->show();
    QEvent deactivate(QEvent::WindowDeactivate);
    // Deactivation closes the popup and schedules its deletion, which the posted-events call
    // carries out; the tick at closing is remembered.
    QApplication::sendEvent(popup.data(), &deactivate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    EXPECT_EQ(TlvxPopupForm::LastCloseTick(), 4242);

    // Closed with a modal result, it is only hidden: its caller reads it.
    QPointer<TlvxPopupForm> kept = new TlvxPopupForm;
    kept->show();
    kept->SetModalResult(mrOk);
    kept->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(kept.isNull());
    EXPECT_FALSE(kept->isVisible());
    // A popup closed with a result stays alive for its caller, which frees it.
    delete kept.data();
    lvxSetTickSource({});
}

// The engine's cursors are the program's own pictures; the framework's
// stock cursors keep their shapes.
TEST_F(PreviewTest, CursorsComeFromTheProgramsPictures)
{
    for (int id : {crHand, crZoom, crFormat}) {
        const QCursor c = lvxScreenCursor(id);
        EXPECT_EQ(c.shape(), Qt::BitmapCursor) << id;
        const QImage picture = c.pixmap().toImage();
        ASSERT_EQ(picture.size(), QSize(32, 32)) << id;
        // The corner is transparent and the hot spot is opaque.
        EXPECT_EQ(qAlpha(picture.pixel(31, 31)), 0) << id;
        EXPECT_EQ(qAlpha(picture.pixel(c.hotSpot())), 255) << id;
    }
    EXPECT_EQ(lvxScreenCursor(crHand).hotSpot(), QPoint(6, 1));
    EXPECT_EQ(lvxScreenCursor(crHandPoint).shape(), Qt::PointingHandCursor);
    EXPECT_EQ(lvxScreenCursor(crIBeam).shape(), Qt::IBeamCursor);
    // An unknown id gives the arrow.
    EXPECT_EQ(lvxScreenCursor(999).shape(), Qt::ArrowCursor);

    TlvxReport r;
    Fill(r, {QStringLiteral("um")});
    ASSERT_TRUE(r.PrepareReport(true));
    auto form = Window(r);
    QWidget *pages = form->Preview()->Workspace()->viewport();
    // Over the pages, the view shows the hand cursor with its hot spot at 6,1.
    QTest::mouseMove(pages, QPoint(3, 3));
    EXPECT_EQ(pages->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(pages->cursor().hotSpot(), QPoint(6, 1));
    r.SetPreview(nullptr);
}

} // namespace

// ---------------------------------------------------------------- failures at the edge of the event loop

namespace {

// A format that cannot write where it was sent.
class TUnwritableExport : public TlvxCustomExportFilter {
    QUIRAMOR_CLASS(TUnwritableExport, TlvxCustomExportFilter)
public:
    explicit TUnwritableExport(TComponent *AOwner = nullptr) : TlvxCustomExportFilter(AOwner) { SetShowDialog(false); }
    QString GetDescription() const override { return QStringLiteral("Arquivo sem pasta"); }
    // Start throws a file-creation error, so every export through this filter fails before any
    // object is written.
    bool Start() override { throw EFCreateError(QStringLiteral("Não foi possível criar o arquivo")); }
    void ExportObject(TlvxComponent *) override {}
};
QUIRAMOR_IMPLEMENT_CLASS(TUnwritableExport)

// Answers the open dialog the preview shows with the given file.
void ChooseFileWhenAsked(const QString &Path)
{
    // Runs once the file dialog's modal loop has started, and picks Path in it.
    QTimer::singleShot(0, [Path] {
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        testtools::ChooseInFileDialog(d, Path);
    });
}

} // namespace

TEST_F(PreviewTest, FailuresOfButtonsScriptsAndFilesAreShownAndThePreviewGoesOn)
{
    TlvxReport r;
    Fill(r, {QStringLiteral("um")});
    auto *memo = dynamic_cast<TlvxMemoView *>(r.FindObject(QStringLiteral("Memo1")));
    ASSERT_NE(memo, nullptr);
    memo->SetBounds(0, 0, 600, 60);
    // The memo's preview click runs MemoClick, whose script raises an exception.
    memo->OnPreviewClick = QStringLiteral("MemoClick");
    r.ScriptText()->SetText(QStringLiteral("procedure MemoClick(Sender: TlvxView; Button: TMouseButton; "
                                           "Shift: Integer; var Modified: Boolean);\n"
                                           "begin\n  RaiseException('falha no script');\nend;\n\nbegin\nend."));
    ASSERT_TRUE(r.PrepareReport(true)) << r.Errors().join(u'\n').toStdString();
    TUnwritableExport unwritable;
    auto form = Window(r);
    TlvxPreview *p = form->Preview();
    TlvxPreviewWorkspace *ws = p->Workspace();
    ws->SetHorzPosition(0);
    ws->SetVertPosition(0);

    // A click on the memo runs its script event, which fails.
    const TRect bounds = ws->PageList().GetPageBounds(0, ws->ClientWidth(), ws->Zoom(), false);
    TlvxReportPage *page = r.PreviewPages()->GetPage(0);
    ASSERT_NE(page, nullptr);
    // The point is the centre of the 600 by 60 memo, 300 by 30 inside it after the page margins,
    // scaled by the zoom.
    const QPoint onMemo(bounds.Left + int((page->LeftMargin() * 3.77953L + 300) * ws->Zoom()),
                        bounds.Top + int((page->TopMargin() * 3.77953L + 30) * ws->Zoom()));
    // (A click long after any other: not the second of a double click.)
    qint64 now = 100000;
    lvxSetTickSource([&now] { return now; });
    QTest::mouseClick(ws->viewport(), Qt::LeftButton, {}, onMemo);
    QApplication::processEvents();
    // Exactly one box carries the script's message, and the preview goes on.
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(!Boxes.isEmpty() && Boxes.last().contains(QStringLiteral("falha no script"))) << Boxes.join(u'\n').toStdString();

    // A damaged prepared report opened the way the Open button does.
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("danificado.lp3"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is cut off inside an attribute, so loading it fails.
        f.write("<?xml version=\"1.0\"?><preparedreport><pages><page0 width=\"");
    }
    Boxes.clear();
    ChooseFileWhenAsked(damaged);
    form->OpenB->click();
    QApplication::processEvents();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_FALSE(Boxes[0].isEmpty());
    // The failed load is reported in one box and the preview is left unlocked.
    EXPECT_FALSE(p->Locked());

    // An export menu item whose format cannot write its file: the run's
    // error box, and the preview unlocked.
    ASSERT_TRUE(r.PrepareReport(true));
    form->Init();
    Boxes.clear();
    for (QAction *a : form->ExportPopup->actions())
        if (a->text() == QStringLiteral("Arquivo sem pasta..."))
            a->trigger();
    ASSERT_EQ(Boxes.size(), 1);
    // The export error reaches the user as the run's error box, with the thrown message.
    EXPECT_EQ(Boxes[0], QStringLiteral("Erro(s) encontrado(s):\nNão foi possível criar o arquivo"));
    EXPECT_FALSE(p->Locked());
    EXPECT_TRUE(form->isVisible());
    r.SetPreview(nullptr);
}

// A page that fails to draw is reported once, not at every repaint; the
// other pages are still drawn, and once the pages change it is tried again.
TEST_F(PreviewTest, APageThatCannotBeDrawnIsReportedOnce)
{
    TlvxReport r;
    TUndrawablePage pages(&r);
    TlvxCustomPreviewPages *own = r.PreviewPages();
    r.SetPreviewPages(&pages);
    pages.N = 3;
    TlvxPreview p;
    p.resize(900, 700);
    p.show();
    QApplication::processEvents();
    p.Init(&r, &pages);
    // At zoom 0.25 all three pages are in view, so each repaint draws each of them.
    p.SetZoom(0.25L);
    for (int i = 0; i < 4; ++i) {
        p.Workspace()->viewport()->repaint();
        QApplication::processEvents();
    }
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u'\n').toStdString();
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("página ilegível"))) << Boxes[0].toStdString();
    // Page 1 is tried only once, while pages 0 and 2 are drawn at each of the four repaints.
    EXPECT_EQ(pages.Drawn.count(1), 1);
    EXPECT_GE(pages.Drawn.count(0), 4);
    EXPECT_GE(pages.Drawn.count(2), 4);

    // The report hands its pages over again, as after a new build.
    p.Init(&r, &pages);
    p.SetZoom(0.25L);
    p.Workspace()->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_EQ(pages.Drawn.count(1), 2);
    r.SetPreview(nullptr);
    r.SetPreviewPages(own);
}
