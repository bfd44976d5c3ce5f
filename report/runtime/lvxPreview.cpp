/*
 * Implements the preview control: a tab strip, a splitter holding the outline tree, the thumbnail
 * strip and the main workspace, and a message panel. Each tab records a report, its prepared
 * pages, zoom, scroll position and page number. SetCurrentTab saves the outgoing tab's view and
 * rebinds the report, both workspaces and the outline to the incoming tab's pages. UpdatePages
 * derives the zoom from the zoom mode and rebuilds both page lists, while the build-progress
 * handlers feed pages in during preparation and leave the pages alone during a refresh. Commands
 * such as print, save, load and page setup act on the current page set and are refused while a
 * build runs.
 */
#include "report/runtime/lvxPreview.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxPreviewDesigner.h"
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxReport.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/forms/EventGuard.h"
#include "report/runtime/lvxCtrls.h"
#include "report/runtime/lvxPreviewForm.h"
#include "report/runtime/lvxPageSettings.h"
#include "report/runtime/lvxSearchDialog.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxRes.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Dialogs.h"
#include "platform/core/Lists.h"
#include "script/vp_iinterpreter.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The real page settings form and editor registry unless a caller (a test)
// puts its own in; an empty function puts the real one back.
TlvxPageSettingsShow realPageSettingsShow()
{
    // The report arrives as a component; when it is not a TlvxReport, the form receives null for
    // it.
    return [](TlvxReportPage *Page, TlvxComponent *Report, bool &NeedRebuild) {
        return lvxShowPageSettings(Page, dynamic_cast<TlvxReport *>(Report), NeedRebuild,
                                   QApplication::activeWindow());
    };
}

TlvxPreviewEditorsMaker realEditorsMaker()
{
    // Creates the in-place editors registered for the preview context, with Owner as their owner.
    return [](QWidget *Owner) { return lvxComponentEditors()->CreateEditorsInstances(evPreview, Owner); };
}

TlvxPageSettingsShow &pageSettingsShow()
{
    // Function-local statics are built on first use and shared by every preview in the process.
    static TlvxPageSettingsShow show = realPageSettingsShow();
    return show;
}

TlvxPreviewEditorsMaker &editorsMaker()
{
    static TlvxPreviewEditorsMaker maker = realEditorsMaker();
    return maker;
}

} // namespace

void lvxSetPageSettingsShow(TlvxPageSettingsShow Show)
{
    // Passing an empty function restores the real dialog, so a test can undo its override.
    pageSettingsShow() = Show ? std::move(Show) : realPageSettingsShow();
}

void lvxSetPreviewEditorsMaker(TlvxPreviewEditorsMaker Maker)
{
    editorsMaker() = Maker ? std::move(Maker) : realEditorsMaker();
}

// ================================================================= tabs

TlvxPreviewTabs::TlvxPreviewTabs(TlvxPreview *APreview) : FPreview(APreview) {}

TlvxPreviewTabs::~TlvxPreviewTabs() = default;

void TlvxPreviewTabs::AddTab(TlvxComponent *AReport, const QString &ADetailPage, const QString &AName,
                             bool AFreeObjects)
{
    // A new tab copies the preview's zoom mode, and copies the explicit zoom only in zmDefault,
    // the one mode where it is used; the tab starts on page 1.
    auto item = std::make_unique<TlvxPreviewTabItem>();
    item->Name = AName;
    item->PageNo = 1;
    item->ZoomMode = FPreview->ZoomMode();
    if (item->ZoomMode == zmDefault)
        item->Zoom = FPreview->Zoom();
    item->Report = AReport;
    // The page set is captured now; if the report later switches to other pages, this record does
    // not follow.
    item->PreviewPages = AReport ? AReport->PreviewPages() : nullptr;
    item->FreeObjects = AFreeObjects;
    item->DetailPage = ADetailPage;
    m_items.push_back(std::move(item));
}

// Only the record is dropped here; unlike DeleteTab, nothing the tab points to is freed.
void TlvxPreviewTabs::RemoveItem(int Index)
{
    if (Index >= 0 && Index < Count())
        m_items.erase(m_items.begin() + Index);
}

void TlvxPreviewTabs::DeleteTab(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    TlvxPreviewTabItem *tab = Items(Index);
    // The flag makes Init return at once if SetPreview calls back into this preview.
    FPreview->FCalledFromPreview = true;
    if (tab->Report && tab->Report->Preview() == FPreview)
        tab->Report->SetPreview(nullptr);
    FPreview->FCalledFromPreview = false;
    // With FreeObjects set, a later tab's report is deleted when no other tab shares it. The first
    // tab's report is never deleted here; only its pages may be.
    if (tab->FreeObjects) {
        bool shared = false;
        for (int i = 0; i < Count(); ++i)
            if (i != Index && Items(i)->Report == tab->Report)
                shared = true;
        if (Index >= 1 && !shared) {
            delete tab->Report;
        } else if (tab->PreviewPages) {
            // A detail page's report goes back to the first tab's pages
            // first; pages the report still uses as its own stay with it.
            if (tab->Report && tab->Report->PreviewPages() == tab->PreviewPages && Index >= 1)
                tab->Report->SetPreviewPages(Items(0)->PreviewPages);
            // After the switch above, a detail tab's pages are no longer the report's and are
            // deleted. The first tab's pages are deleted only when its report already uses other
            // pages.
            if (!tab->Report || tab->Report->PreviewPages() != tab->PreviewPages)
                delete tab->PreviewPages;
        }
    }
    // The record goes last, after everything it referred to has been released.
    RemoveItem(Index);
}

void TlvxPreviewTabs::SetCurrentTab(int Index)
{
    if (Count() == 0 || Index < 0 || Index >= Count())
        return;
    TlvxPreviewWorkspace *ws = FPreview->Workspace();
    // The zoom, scroll and page are saved only when leaving a different, valid tab. Selecting the
    // current tab again restores what was saved when it was last left.
    if (Index != FCurTab && FCurTab >= 0 && FCurTab < Count()) {
        TlvxPreviewTabItem *cur = Items(FCurTab);
        cur->ZoomMode = FPreview->ZoomMode();
        if (cur->ZoomMode == zmDefault)
            cur->Zoom = FPreview->Zoom();
        cur->Left = ws->HorzPosition();
        cur->Top = ws->VertPosition();
        cur->PageNo = FPreview->PageNo();
    }
    TlvxPreviewTabItem *tab = Items(Index);
    // The report is rebound to this tab's pages and to this preview. The flag keeps Init from
    // treating the SetPreview call as a new report.
    if (tab->Report) {
        tab->Report->SetPreviewPages(tab->PreviewPages);
        FPreview->FCalledFromPreview = true;
        tab->Report->SetPreview(FPreview);
        FPreview->FCalledFromPreview = false;
    }
    FPreview->FReport = tab->Report;
    FPreview->FPreviewPages = tab->PreviewPages;
    FPreview->ForgetFailedPages();
    ws->SetPreviewPages(tab->PreviewPages);
    FPreview->Thumbnail()->SetPreviewPages(tab->PreviewPages);
    int pageNo = tab->PageNo;
    // A tab saved on page 0, because it had no pages when it was left, opens on page 1 once pages
    // exist.
    if (pageNo == 0 && FPreview->PageCount() > 0)
        pageNo = 1;
    FPreview->FPageNo = pageNo;
    ws->SetPageNo(pageNo);
    // A fit mode recomputes the zoom for the new pages. Otherwise the saved zoom is set, which
    // also puts the mode back to zmDefault and clamps the zoom at 0.25.
    if (tab->ZoomMode != zmDefault)
        FPreview->SetZoomMode(tab->ZoomMode);
    else
        FPreview->SetZoom(tab->Zoom);
    // The ranges are updated from the new page list before the saved vertical position is applied.
    ws->UpdateScrollRanges();
    {
        // The tab's page stays current at the tab's scroll position.
        TlvxPreview::THeldPage held(FPreview, pageNo);
        ws->SetVertPosition(tab->Top);
    }
    FPreview->UpdateOutline();
    // FCurTab is set last, so everything above still sees the previous tab as current.
    FCurTab = Index;
}

void TlvxPreviewTabs::ClearItems()
{
    // Tab 0 is never removed here. Deleting index 1 again and again removes every later tab,
    // because the records shift down each time.
    while (Count() > 1)
        DeleteTab(1);
}

// ================================================================= preview control

TlvxPreview::TlvxPreview(QWidget *Parent) : TlvxCustomPreview(Parent)
{
    FUseReportHints = true;
    setFocusPolicy(Qt::StrongFocus);
    TlvxImageList *images = lvxResources()->PreviewButtonImages();
    auto icon = [images](int Index) { return QIcon(QPixmap::fromImage(images->Image(Index))); };

    FOutlinePopup = new QMenu(this);
    // These are the collapse-all and expand-all entries of the outline's context menu; both give
    // focus back to the workspace.
    FOutlinePopup->addAction(icon(13), lvxGet(601), this, GuardSlot([this] {
        FOutline->collapseAll();
        FWorkspace->setFocus();
    }));
    FOutlinePopup->addAction(icon(14), lvxGet(600), this, GuardSlot([this] {
        FOutline->expandAll();
        if (FOutline->topLevelItemCount() > 0)
            FOutline->scrollToItem(FOutline->topLevelItem(0));
        FWorkspace->setFocus();
    }));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FTabs = new QTabBar(this);
    // The strip starts hidden and is shown only once there are two or more tabs.
    FTabs->setFixedHeight(22);
    FTabs->setIconSize(QSize(16, 16));
    FTabs->hide();
    connect(FTabs, &QTabBar::currentChanged, this, GuardSlot([this](int Index) { TabChanged(Index); }));
    // The filter catches mouse releases on the strip and passes them to TabMouseUp.
    FTabs->installEventFilter(this);
    layout->addWidget(FTabs);

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setHandleWidth(4);
    FSplitter->setChildrenCollapsible(false);
    FOutline = new QTreeWidget(FSplitter);
    FOutline->setHeaderHidden(true);
    FOutline->setFrameShape(QFrame::NoFrame);
    FOutline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FOutline, &QWidget::customContextMenuRequested, this,
            GuardSlot([this](const QPoint &P) { FOutlinePopup->popup(FOutline->viewport()->mapToGlobal(P)); }));
    connect(FOutline, &QTreeWidget::itemClicked, this, GuardSlot([this] { OutlineClick(); }));
    FOutline->hide();
    // The thumbnail is a second workspace at a fixed zoom of 0.1, hidden until switched on.
    FThumbnail = new TlvxPreviewWorkspace(this, FSplitter);
    FThumbnail->SetZoom(0.1L);
    FThumbnail->SetIsThumbnail(true);
    FThumbnail->FDisableUpdate = true;
    FThumbnail->hide();
    FWorkspace = new TlvxPreviewWorkspace(this, FSplitter);
    // The splitter holds the outline, the thumbnail and the workspace in that order; only the
    // workspace, at index 2, grows when the splitter grows.
    FSplitter->setStretchFactor(2, 1);
    connect(FSplitter, &QSplitter::splitterMoved, this, GuardSlot([this] { UpdatePages(); }));
    layout->addWidget(FSplitter, 1);
    SetOutlineWidth(120);

    FMessagePanel = new QFrame(this);
    FMessagePanel->setFrameShape(QFrame::StyledPanel);
    FMessagePanel->setAutoFillBackground(true);
    FMessagePanel->hide();
    FMessageLabel = new QLabel(FMessagePanel);
    FMessageLabel->setAlignment(Qt::AlignCenter);
    FMessageLabel->setGeometry(4, 20, 255, 20);
    // The cancel button lives on the message panel and stays hidden; HideMessage hides it again
    // along with the panel.
    FCancelButton = new QPushButton(lvxResources()->Get(QStringLiteral("clCancel")), FMessagePanel);
    FCancelButton->setGeometry(92, 44, 75, 25);
    FCancelButton->hide();

    FTabItems = std::make_unique<TlvxPreviewTabs>(this);
    if (editorsMaker())
        FInPlaceditorsList = editorsMaker()(FWorkspace);
}

TlvxPreview::~TlvxPreview()
{
    // Tabs are cleared while FTabItems still exists, because ClearAllTabs reads it.
    ClearAllTabs();
    FTabItems.reset();
}

TlvxReport *TlvxPreview::ReportObject() const
{
    // FReport may be any component; this gives null unless it is a full report.
    return dynamic_cast<TlvxReport *>(FReport);
}

TlvxPreviewForm *TlvxPreview::Form() const
{
    return qobject_cast<TlvxPreviewForm *>(FPreviewForm);
}

int TlvxPreview::ScrollBarWidth() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

int TlvxPreview::PageCount() const
{
    return FPreviewPages ? FPreviewPages->Count() : 0;
}

void TlvxPreview::ObjectModified(TObject *Sender, bool Refresh, bool Modified)
{
    // After the base handling, a component with an OnContentChanged handler has it run with
    // itself, an empty list and true. Every view the handler puts in the list is then modified in
    // the prepared pages.
    TlvxCustomPreview::ObjectModified(Sender, Refresh, Modified);
    TlvxReport *report = ReportObject();
    auto *obj = dynamic_cast<TlvxReportComponent *>(Sender);
    if (!report || !obj || obj->OnContentChanged.isEmpty())
        return;
    TList list;
    Variant args = VarArrayOf({vpObjectToVariant(obj), vpObjectToVariant(&list), Variant(true)});
    report->DoParamEvent(obj->OnContentChanged, args, true);
    for (int i = 0; i < list.Count(); ++i)
        if (auto *view = dynamic_cast<TlvxView *>(static_cast<TObject *>(list.Items(i))))
            if (FPreviewPages)
                FPreviewPages->ModifyObject(view);
}

bool TlvxPreview::Init(TlvxComponent *aReport, TlvxCustomPreviewPages *aPrevPages)
{
    // Calls caused by this preview's own SetPreview calls on a report are ignored.
    if (FCalledFromPreview)
        return false;
    FReport = aReport;
    FPreviewPages = aPrevPages;
    ForgetFailedPages();
    // In one-tab-per-report mode, a later Init adds a tab for the report, or switches to its
    // existing tab, instead of replacing the current one, and returns false.
    if (FInitialized && FEachReportInTab) {
        AddPreviewTabOrSwitch(aReport, QString(), QString(), false, QString());
        return false;
    }
    if (auto *form = qobject_cast<TlvxPreviewForm *>(parentWidget()))
        FPreviewForm = form;
    FWorkspace->SetPreviewPages(aPrevPages);
    FThumbnail->SetPreviewPages(aPrevPages);
    TlvxSearchState &s = lvxSearchState();
    s.Found = false;
    s.LastHit = -1;
    FWorkspace->FLastFoundPage = 0;
    FAllowF3 = false;

    // Without tab-per-report, a second Init reuses the first tab for the new report and pages.
    if (FInitialized && FTabItems->Count() > 0) {
        TlvxPreviewTabItem *first = FTabItems->Items(0);
        first->Report = aReport;
        first->PreviewPages = aPrevPages;
        SwitchToTab(aReport);
        return true;
    }
    const TlvxPreviewOptions *options = aReport ? aReport->PreviewOptions() : nullptr;
    // The report's options give either a fit mode or, with zmDefault, a fixed zoom; in that case
    // the current mode is left as it is.
    if (options) {
        if (options->ZoomMode() != zmDefault)
            FZoomMode = options->ZoomMode();
        else
            FZoom = options->Zoom();
    }
    QString name;
    // The first tab is named after the report's file, or after the report's own name when it has
    // no file.
    if (TlvxReport *report = dynamic_cast<TlvxReport *>(aReport))
        name = !report->FileName.isEmpty() ? QFileInfo(report->FileName).fileName() : report->ReportOptions()->Name();
    AddPreviewTab(aReport, name, QString(), true, QString());
    FInitialized = true;
    if (options) {
        SetOutlineWidth(options->OutlineWidth());
        SetOutlineVisible(options->OutlineVisible());
        SetThumbnailVisible(options->ThumbnailVisible());
    }
    // The layout, outline and move to page 1 come after the options are applied, so the first
    // drawing already uses the requested zoom and panels.
    UpdatePages();
    UpdateOutline();
    First();
    return true;
}

void TlvxPreview::UnInit(TlvxCustomPreviewPages *aPreviewPages)
{
    // The loop runs backwards, so a removal does not shift indices still to be checked. Strip and
    // records are removed at the same index, with signals blocked so TabChanged does not run in
    // the middle.
    for (int i = FTabItems->Count() - 1; i >= 0; --i)
        if (FTabItems->Items(i)->PreviewPages == aPreviewPages) {
            const QSignalBlocker block(FTabs);
            FTabs->removeTab(i);
            FTabItems->RemoveItem(i);
        }
    if (FTabItems->Count() == 0)
        FInitialized = false;
    FTabs->setVisible(FTabs->count() > 1);
    if (FPreviewPages == aPreviewPages) {
        // The pages are going away: nothing may draw them any more.
        FPreviewPages = nullptr;
        ForgetFailedPages();
        FReport = nullptr;
        FWorkspace->SetPreviewPages(nullptr);
        FThumbnail->SetPreviewPages(nullptr);
        FWorkspace->ClearPageList();
        FThumbnail->ClearPageList();
        FWorkspace->FEMFImage.reset();
        FWorkspace->FEMFImagePage = -1;
        FWorkspace->viewport()->update();
    }
}

// While locked, UpdatePages does nothing; Unlock lays the pages out again and repaints both views.
void TlvxPreview::Lock()
{
    FLocked = true;
    FWorkspace->SetLocked(true);
    FThumbnail->SetLocked(true);
}

void TlvxPreview::Unlock()
{
    HideMessage();
    FLocked = false;
    FWorkspace->SetLocked(false);
    FThumbnail->SetLocked(false);
    UpdatePages();
    FWorkspace->viewport()->update();
    FThumbnail->viewport()->update();
}

void TlvxPreview::UpdatePages()
{
    if (FLocked || PageCount() == 0)
        return;
    FAllowF3 = false;
    FWorkspace->FEMFImagePage = -1;
    // The zoom is fitted to the current page's size; a page with zero height leaves everything as
    // it was.
    const TlvxPoint size = FPreviewPages->GetPageSize(FPageNo - 1);
    if (size.Y == 0)
        return;
    const int W = FWorkspace->width(), H = FWorkspace->height(), SB = ScrollBarWidth();
    switch (FZoomMode) {
    case zmWholePage: {
        // Whole page uses the width minus a 26-pixel border, and minus the scrollbar when there is
        // more than one page, and the height minus 26; the smaller fit wins. For example, an
        // 800x1100 page in a 600x700 view with one page gives aw 574 and ah 674, rw 1.39 < rh
        // 1.63, so the zoom is 674/1100 = 0.61.
        const long double aw = std::max(1, W - (PageCount() > 1 ? SB : 0) - 26);
        const long double ah = std::max(1, H - 26);
        const long double rw = size.X / aw, rh = size.Y / ah;
        // Written this way, the comparison also picks the width fit when either ratio is NaN.
        FZoom = (rw > rh || !(rw <= rh)) ? aw / size.X : ah / size.Y;
        break;
    }
    case zmPageWidth:
        // Page width divides the view width, less the scrollbar and the border, by the page width.
        // For example, (1000 - 17 - 26) / 800 gives about 1.2 with a 17-pixel scrollbar.
        FZoom = (long double)(W - SB - 26) / size.X;
        break;
    default:
        break;
    }
    // During a build the thumbnail's page list is left empty; it is filled when UpdatePages runs
    // again at the end of the build.
    const bool running = FRunning;
    FWorkspace->SetZoom(FZoom);
    FThumbnail->SetZoom(0.1L);
    FWorkspace->ClearPageList();
    FThumbnail->ClearPageList();
    for (int i = 0; i < PageCount(); ++i) {
        const TlvxPoint s = FPreviewPages->GetPageSize(i);
        FWorkspace->AddPage(int(s.X), int(s.Y));
        if (!running)
            FThumbnail->AddPage(int(s.X), int(s.Y));
    }
    FWorkspace->CalcPageBounds(W - SB - 26);
    if (!running)
        FThumbnail->CalcPageBounds(FThumbnail->width() - SB - 26);
    FWorkspace->UpdateScrollRanges();
    FThumbnail->UpdateScrollRanges();
    // Each position is set again to itself, so it is re-applied against the new ranges.
    FWorkspace->SetHorzPosition(FWorkspace->HorzPosition());
    FWorkspace->SetVertPosition(FWorkspace->VertPosition());
    // A whole-page view is scrolled to the top of the current page.
    if (FZoomMode == zmWholePage)
        FWorkspace->SetPosition(FPageNo, 0);
    // While refreshing, repainting is left to RefreshReport, which repaints once the scroll
    // position is back.
    if (!FRefreshing) {
        FWorkspace->viewport()->update();
        FThumbnail->viewport()->update();
    }
    if (TlvxPreviewForm *form = Form())
        form->UpdateZoom();
}

void TlvxPreview::ChangePageNo(int Value)
{
    // The views are redrawn only on a real change, but the number is passed on either way.
    const bool changed = FPageNo != Value;
    FPageNo = Value;
    FWorkspace->SetPageNo(Value);
    FThumbnail->SetPageNo(Value);
    if (changed) {
        FWorkspace->DrawPages(true);
        FThumbnail->DrawPages(true);
    }
}

void TlvxPreview::DoPageChanged()
{
    if (OnPageChanged)
        OnPageChanged(this, FPageNo);
}

void TlvxPreview::SetPageNo(int Value)
{
    // The value is clamped to 1..PageCount with the upper clamp last, so with no pages the page
    // becomes 0.
    if (Value < 1)
        Value = 1;
    if (Value > PageCount())
        Value = PageCount();
    ChangePageNo(Value);
    {
        // The page is held while the workspace scrolls, so it stays the current page.
        THeldPage held(this, FPageNo);
        FWorkspace->ScrollToPage(FPageNo);
    }
    FThumbnail->ScrollToPage(FPageNo);
    DoPageChanged();
}

void TlvxPreview::SetPosition(int PageN, int Top)
{
    // Here the lower clamp runs last, so an empty preview gives page 1.
    if (PageN > PageCount())
        PageN = PageCount();
    if (PageN < 1)
        PageN = 1;
    {
        THeldPage held(this, PageN);
        FWorkspace->SetPosition(PageN, Top);
    }
    // The page asked for is current even when the view did not move.
    if (PageN != FPageNo && PageCount() > 0) {
        ChangePageNo(PageN);
        FThumbnail->ScrollToPage(FPageNo);
        DoPageChanged();
    }
}

int TlvxPreview::GetTopPosition()
{
    return FWorkspace->GetTopPosition();
}

void TlvxPreview::SetZoom(long double Value)
{
    // Zooms below 0.25, and NaN, for which the comparison is false, become 0.25; any explicit zoom
    // leaves the fit modes.
    if (!(Value >= 0.25L))
        Value = 0.25L;
    FZoom = Value;
    FZoomMode = zmDefault;
    UpdatePages();
}

void TlvxPreview::SetZoomMode(TlvxZoomMode Value)
{
    FZoomMode = Value;
    UpdatePages();
}

bool TlvxPreview::OutlineVisible() const
{
    return !FOutline->isHidden();
}

void TlvxPreview::SetOutlineVisible(bool Value)
{
    // Showing the outline hides the thumbnail. Only a real change redoes the splitter sizes and
    // the layout.
    const bool changed = OutlineVisible() != Value;
    FOutline->setVisible(Value);
    if (Value)
        FThumbnail->hide();
    if (TlvxPreviewForm *form = Form())
        form->SetOutlineButton(Value);
    if (changed) {
        SetOutlineWidth(OutlineWidth());
        UpdatePages();
    }
}

bool TlvxPreview::ThumbnailVisible() const
{
    return !FThumbnail->isHidden();
}

void TlvxPreview::SetThumbnailVisible(bool Value)
{
    const bool changed = ThumbnailVisible() != Value;
    FThumbnail->setVisible(Value);
    if (Value) {
        FOutline->hide();
        FThumbnail->SetHorzPosition(FThumbnail->HorzPosition());
        FThumbnail->SetVertPosition(FThumbnail->VertPosition());
    }
    if (TlvxPreviewForm *form = Form())
        form->SetThumbButton(Value);
    if (changed) {
        SetOutlineWidth(OutlineWidth());
        UpdatePages();
    }
}

int TlvxPreview::OutlineWidth() const
{
    const QList<int> sizes = FSplitter->sizes();
    const int w = FOutline->isHidden() ? FThumbnail->width() : FOutline->width();
    // This is the visible panel's width when the splitter holds its three widgets and that width
    // is positive. Otherwise, for example before the first layout, it is the width last stored by
    // SetOutlineWidth.
    return sizes.size() == 3 && w > 0 ? w : FOutline->property("lvxWidth").toInt();
}

void TlvxPreview::SetOutlineWidth(int Value)
{
    FOutline->setProperty("lvxWidth", Value);
    const int total = std::max(FSplitter->width(), Value + 100);
    // The outline and the thumbnail both get Value, because only one of them shows, and the
    // workspace gets the rest, at least 100 pixels. For example, Value 120 in a 500-pixel splitter
    // gives 120, 120 and 380.
    FSplitter->setSizes({Value, Value, total - Value});
}

void TlvxPreview::SetOutlineColor(TColor Value)
{
    FOutlineColor = Value;
    QPalette palette = FOutline->palette();
    palette.setColor(QPalette::Base, ColorToQColor(Value));
    FOutline->setPalette(palette);
}

bool TlvxPreview::HighlightEditable() const
{
    return FWorkspace->HighlightEditable();
}

void TlvxPreview::SetHighlightEditable(bool Value)
{
    if (FWorkspace->HighlightEditable() == Value)
        return;
    FWorkspace->SetHighlightEditable(Value);
    FWorkspace->viewport()->update();
}

void TlvxPreview::ShowMessage(const QString &Text)
{
    // The panel is centred horizontally and placed a third of the way down.
    FMessagePanel->setGeometry((width() - 260) / 2, (height() - 75) / 3, 260, 75);
    FMessageLabel->setText(Text);
    FMessagePanel->show();
    FMessagePanel->raise();
    // It is painted at once, because callers show it right before blocking work such as saving or
    // loading.
    FMessagePanel->repaint();
}

void TlvxPreview::HideMessage()
{
    FMessagePanel->hide();
    FCancelButton->hide();
}

void TlvxPreview::UpdateOutline()
{
    FOutline->setUpdatesEnabled(false);
    FOutline->clear();
    TlvxCustomOutline *outline = FPreviewPages ? FPreviewPages->Outline() : nullptr;
    if (outline) {
        // LevelRoot puts the outline cursor at the top before the recursive walk.
        outline->LevelRoot();
        FillOutline(nullptr);
        const TlvxPreviewOptions *options = FReport ? FReport->PreviewOptions() : nullptr;
        if (options && options->OutlineExpand())
            FOutline->expandAll();
        if (FOutline->topLevelItemCount() > 0)
            FOutline->scrollToItem(FOutline->topLevelItem(0));
    }
    FOutline->setUpdatesEnabled(true);
}

// The walk is depth first: each item's children are filled between LevelDown and LevelUp. Each
// node keeps the page number plus one and the top offset for OutlineClick.
void TlvxPreview::FillOutline(QTreeWidgetItem *Parent)
{
    TlvxCustomOutline *outline = FPreviewPages->Outline();
    const int n = outline->Count();
    for (int i = 0; i < n; ++i) {
        QString text;
        int page = 0, top = 0;
        outline->GetItem(i, text, page, top);
        auto *node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(FOutline);
        node->setText(0, text);
        node->setData(0, Qt::UserRole, page + 1);
        node->setData(0, Qt::UserRole + 1, top);
        outline->LevelDown(i);
        FillOutline(node);
        outline->LevelUp();
    }
}

void TlvxPreview::OutlineClick()
{
    QTreeWidgetItem *node = FOutline->currentItem();
    if (!node)
        return;
    const int page = node->data(0, Qt::UserRole).toInt();
    // SetPosition scrolls there, and ChangePageNo then makes the page current and redraws when it
    // changed.
    SetPosition(page, node->data(0, Qt::UserRole + 1).toInt());
    ChangePageNo(page);
    setFocus();
}

void TlvxPreview::MouseWheelScroll(int Delta, Qt::KeyboardModifiers Shift, const QPoint &MousePos, bool Horizontal)
{
    // The workspace may consume the wheel itself; a zero delta does nothing.
    if (FWorkspace->DoMouseWheel(Shift, Delta, MousePos) || Delta == 0)
        return;
    const int sign = Delta > 0 ? 1 : -1;
    if (Shift & Qt::ControlModifier) {
        // Ctrl with the wheel zooms in steps of 0.1 with a floor of 0.3, so 0.35 wheeled down
        // becomes 0.3. Other wheel turns scroll 20 pixels.
        long double z = FZoom + sign / 10.0L;
        if (z < 0.3L)
            z = 0.3L;
        SetZoom(z);
    } else if (Horizontal) {
        FWorkspace->SetHorzPosition(FWorkspace->HorzPosition() - sign * 20);
    } else {
        FWorkspace->SetVertPosition(FWorkspace->VertPosition() - sign * 20);
    }
}

// Returns true when the key is one of these, even when the report's buttons disable its command,
// so that the key does not reach the base class.
bool TlvxPreview::HandleKey(int Key, Qt::KeyboardModifiers Shift)
{
    const bool ctrl = Shift & Qt::ControlModifier;
    const TlvxPreviewButtons buttons = lvxPreviewButtonsOf(FReport);
    switch (Key) {
    case Qt::Key_Up:
        FWorkspace->SetVertPosition(FWorkspace->VertPosition() - 8);
        return true;
    case Qt::Key_Down:
        FWorkspace->SetVertPosition(FWorkspace->VertPosition() + 8);
        return true;
    case Qt::Key_Left:
        FWorkspace->SetHorzPosition(FWorkspace->HorzPosition() - 8);
        return true;
    case Qt::Key_Right:
        FWorkspace->SetHorzPosition(FWorkspace->HorzPosition() + 8);
        return true;
    // Ctrl with PageUp or PageDown changes the page, and SetPageNo clamps it at both ends; without
    // Ctrl the view scrolls 300 pixels.
    case Qt::Key_PageUp:
        if (ctrl)
            SetPageNo(FPageNo - 1);
        else
            FWorkspace->SetVertPosition(FWorkspace->VertPosition() - 300);
        return true;
    case Qt::Key_PageDown:
        if (ctrl)
            SetPageNo(FPageNo + 1);
        else
            FWorkspace->SetVertPosition(FWorkspace->VertPosition() + 300);
        return true;
    case Qt::Key_Home:
        SetPageNo(1);
        return true;
    case Qt::Key_End:
        SetPageNo(PageCount());
        return true;
    case Qt::Key_F3:
        if (buttons.Contains(pbFind))
            FindNext();
        return true;
    default:
        break;
    }
    if (!ctrl)
        return false;
    switch (Key) {
    case Qt::Key_P:
        if (buttons.Contains(pbPrint))
            Print();
        return true;
    case Qt::Key_S:
        if (buttons.Contains(pbSave))
            SaveToFile();
        return true;
    case Qt::Key_F:
        if (buttons.Contains(pbFind))
            Find();
        return true;
    case Qt::Key_O:
        if (buttons.Contains(pbLoad))
            LoadFromFile();
        return true;
    default:
        return false;
    }
}

void TlvxPreview::keyPressEvent(QKeyEvent *Event)
{
    Guarded([&] {
        if (!HandleKey(Event->key(), Event->modifiers()))
            TlvxCustomPreview::keyPressEvent(Event);
    });
}

void TlvxPreview::resizeEvent(QResizeEvent *Event)
{
    Guarded([&] {
        TlvxCustomPreview::resizeEvent(Event);
        if (FPreviewPages)
            UpdatePages();
    });
}

// ---------------------------------------------------------------- build progress

void TlvxPreview::InternalOnProgressStart(TlvxComponent *, TlvxProgressType, int)
{
    // A refresh keeps the pages and the drill state. A new build clears both and marks the preview
    // as running.
    if (!FRefreshing) {
        Clear();
        if (FReport && FReport->DrillState())
            FReport->DrillState()->Clear();
        FRunning = true;
    }
    UpdateFormButtons();
}

void TlvxPreview::InternalOnProgress(TlvxComponent *, TlvxProgressType, int Progress)
{
    if (FRefreshing) {
        DoPageChanged();
        return;
    }
    TlvxCustomEngine *engine = FPreviewPages ? FPreviewPages->Engine() : nullptr;
    const bool finalPass = !engine || engine->FinalPass();
    const int SB = ScrollBarWidth();
    // While building, only the first 50 pages are added, and only in the final pass; UpdatePages
    // at the end lays out the rest.
    if (finalPass && Progress < 50 && FPreviewPages && Progress < PageCount()) {
        const TlvxPoint size = FPreviewPages->GetPageSize(Progress);
        FWorkspace->AddPage(int(size.X), int(size.Y));
        FWorkspace->CalcPageBounds(FWorkspace->width() - SB - 26);
    }
    // On the first page the close button becomes Cancel and the start time is noted.
    if (Progress == 0) {
        SetPageNo(1);
        if (finalPass)
            UpdatePages();
        if (TlvxPreviewForm *form = Form())
            form->SetCloseCaption(lvxResources()->Get(QStringLiteral("clCancel")));
        FTick = lvxTickCount();
    } else if (Progress == 1) {
        // FTick becomes the number of pages between updates, larger when page 1 followed page 0
        // quickly. An elapsed 3 gives every 50th page, 7 every 20th, and 12 every 5th.
        const qint64 elapsed = lvxTickCount() - FTick;
        FTick = elapsed < 5 ? 50 : elapsed < 10 ? 20 : 5;
        SetPageNo(1);
        if (finalPass)
            UpdatePages();
    } else if (FTick > 0 && Progress % FTick == 0) {
        DoPageChanged();
        if (finalPass)
            FWorkspace->UpdateScrollRanges();
    }
    // Events are processed so that the view repaints and Cancel can be pressed during the build.
    QCoreApplication::processEvents();
}

void TlvxPreview::InternalOnProgressStop(TlvxComponent *, TlvxProgressType, int)
{
    if (!FRefreshing)
        FRunning = false;
    DoPageChanged();
    FWorkspace->UpdateScrollRanges();
    FThumbnail->UpdateScrollRanges();
    UpdatePages();
    UpdateOutline();
    if (TlvxPreviewForm *form = Form()) {
        form->SetCloseCaption(lvxResources()->Get(QStringLiteral("clClose")));
        form->SetMessageText(QString(), false);
    }
    UpdateFormButtons();
    // BuildStopped is called only when FRunning is clear, which a refresh does not change.
    if (TlvxPreviewForm *form = Form(); form && !FRunning)
        form->BuildStopped();
}

void TlvxPreview::UpdateFormButtons()
{
    if (TlvxPreviewForm *form = Form())
        form->UpdateControls();
}

// Rebuilds the report in place, keeping the zoom, scroll position and page. A tab from the second
// on that has a detail page rebuilds only that page into its own page set; otherwise the whole
// report is prepared again.
void TlvxPreview::RefreshReport()
{
    TlvxReport *report = ReportObject();
    if (!report)
        return;
    const int hpos = FWorkspace->HorzPosition(), vpos = FWorkspace->VertPosition(), pageNo = FPageNo;
    Lock();
    FRefreshing = true;
    ForgetFailedPages();
    const long double zoom = FZoom;
    {
        // FRefreshing is cleared even if preparing throws. While it is set, the progress handlers
        // keep the pages and skip the usual build start.
        TScopeGuard done([this] { FRefreshing = false; });
        const int tab = FTabs->currentIndex();
        TlvxPreviewTabItem *item = FTabItems->Count() >= 2 && tab >= 1 ? FTabItems->Items(tab) : nullptr;
        if (item && !item->DetailPage.isEmpty()) {
            item->PreviewPages->Clear();
            report->SetPreviewPages(item->PreviewPages);
            auto *page = dynamic_cast<TlvxReportPage *>(report->FindObject(item->DetailPage));
            if (page)
                report->PreparePage(page);
        } else {
            report->PrepareReport(true);
        }
        FZoom = zoom;
        // Only the thumbnail is unlocked here; the workspace stays locked until its scroll
        // position is put back below.
        FLocked = false;
        FThumbnail->SetLocked(false);
        // The page is clamped to the new count before the layout, so page 7 of a report that now
        // has 5 pages becomes page 5.
        FPageNo = std::min(pageNo, PageCount());
        UpdatePages();
        UpdateOutline();
    }
    FWorkspace->SetHorzPosition(hpos);
    FWorkspace->SetVertPosition(vpos);
    FWorkspace->SetLocked(false);
    FWorkspace->viewport()->update();
    FThumbnail->viewport()->update();
    if (PageCount() < pageNo)
        SetPageNo(PageCount());
}

// ---------------------------------------------------------------- commands

void TlvxPreview::Print()
{
    if (FRunning || !FPreviewPages)
        return;
    // The guard calls Unlock after printing, whether or not Print throws.
    TScopeGuard unlock([this] { Unlock(); });
    FPreviewPages->SetCurPreviewPage(FPageNo);
    FPreviewPages->Print();
}

void TlvxPreview::Export(TlvxCustomExportFilter *Filter)
{
    if (FRunning || !FPreviewPages || !Filter)
        return;
    TScopeGuard unlock([this] { Unlock(); });
    FPreviewPages->SetCurPreviewPage(FPageNo);
    FPreviewPages->Export(Filter);
}

void TlvxPreview::SaveToFile()
{
    if (FRunning || !FPreviewPages)
        return;
    // The dialog transport class wins over the default one; without either, nothing is saved.
    TClass cls = lvxDialogIOTransportClass ? lvxDialogIOTransportClass : lvxDefaultIOTransportClass;
    if (!cls)
        return;
    std::unique_ptr<TlvxCustomIOTransport> transport(TlvxCustomIOTransport::CreateNoRegister(cls));
    transport->SetCreatedFrom(fvPreview);
    transport->SetDefaultExt(QStringLiteral(".lp3"));
    transport->SetFilterString(lvxResources()->Get(QStringLiteral("clLP3files")) + QStringLiteral(" (*.lp3)|*.lp3"));
    FPreviewPages->SaveToFilter(transport.get(), QString());
    transport.reset();
    FWorkspace->viewport()->update();
}

void TlvxPreview::SaveToFile(const QString &FileName)
{
    if (FRunning || !FPreviewPages)
        return;
    Lock();
    TScopeGuard unlock([this] { Unlock(); });
    ShowMessage(lvxResources()->Get(QStringLiteral("clSaving")));
    FPreviewPages->SaveToFile(FileName);
}

void TlvxPreview::LoadFromFile()
{
    if (FRunning || !FPreviewPages)
        return;
    const QString filter = lvxResources()->Get(QStringLiteral("clLP3files")) + QStringLiteral(" (*.lp3)");
    const QString name = QFileDialog::getOpenFileName(this, QString(), FileDialogFolder(), filter, nullptr,
                                                      QFileDialog::ReadOnly);
    if (name.isEmpty())
        return;
    RememberFileDialogFolder(name);
    FWorkspace->viewport()->update();
    LoadFromFile(name);
}

void TlvxPreview::LoadFromFile(const QString &FileName)
{
    if (FRunning || !FPreviewPages)
        return;
    // Reading replaces the pages as it goes; the document shown is kept
    // aside so that a file that cannot be read costs the user nothing.
    TMemoryStream shown;
    if (FPreviewPages->Count() > 0)
        FPreviewPages->SaveToStream(&shown);
    const int shownPageNo = FPageNo;
    int pageNo = 1;
    Lock();
    // Guards run in reverse order. putBack, unless dismissed, first restores the shown document
    // and its page; then finish sets the page, rebuilds the outline and unlocks.
    TScopeGuard finish([this, &pageNo] {
        FPageNo = pageNo;
        FWorkspace->SetPageNo(pageNo);
        FThumbnail->SetPageNo(pageNo);
        UpdateOutline();
        Unlock();
        SetPageNo(pageNo);
    });
    TScopeGuard putBack([this, &shown, &pageNo, shownPageNo] {
        pageNo = shownPageNo;
        // An empty preview gets back its empty store, not what was read of
        // the file: its failing pages would fail again at every repaint.
        if (shown.Size() == 0) {
            FPreviewPages->Clear();
            return;
        }
        shown.SetPosition(0);
        FPreviewPages->LoadFromStream(&shown);
    });
    ShowMessage(lvxResources()->Get(QStringLiteral("clLoading")));
    // A false result leaves putBack armed, so the previous pages come back.
    if (!FPreviewPages->LoadFromFile(FileName, false))
        return;
    // Reading builds no page: a page that cannot be built (an element of a
    // class this program does not know, say) is found now, while the
    // document shown can still come back, and not at every repaint after.
    for (int i = 0; i < FPreviewPages->Count(); ++i)
        FPreviewPages->GetPage(i);
    // Every page was built, so what was read is kept, starting at page 1.
    putBack.Dismiss();
    ForgetFailedPages();
}

void TlvxPreview::PageSetupDlg()
{
    if (FRunning || !FPreviewPages || !pageSettingsShow())
        return;
    // The dialog edits this prepared page in place.
    TlvxReportPage *page = FPreviewPages->GetPage(FPageNo - 1);
    if (!page)
        return;
    bool needRebuild = false;
    if (!pageSettingsShow()(page, FReport, needRebuild))
        return;
    // For every page, each report page takes the edited page's orientation, paper and margins, and
    // then the report is prepared again.
    if (needRebuild) {
        if (TlvxReport *report = ReportObject()) {
            for (TlvxComponent *c : report->AllObjects())
                if (auto *p = dynamic_cast<TlvxReportPage *>(c)) {
                    p->SetOrientation(page->Orientation());
                    p->SetPaperWidth(page->PaperWidth());
                    p->SetPaperHeight(page->PaperHeight());
                    p->SetPaperSize(page->PaperSize());
                    p->SetLeftMargin(page->LeftMargin());
                    p->SetRightMargin(page->RightMargin());
                    p->SetTopMargin(page->TopMargin());
                    p->SetBottomMargin(page->BottomMargin());
                }
            report->PrepareReport(true);
        }
        return;
    }
    Lock();
    TScopeGuard unlock([this] { Unlock(); });
    ForgetFailedPages();
    // Only this prepared page is rewritten with the new settings.
    FPreviewPages->ModifyPage(FPageNo - 1, page);
}

// The system has no designer: the hand-over reports failure, so the page
// stays as it is.
void TlvxPreview::Edit()
{
    if (!FPreviewPages || !FPreviewPages->GetPage(FPageNo - 1))
        return;
    if (TlvxReport *report = ReportObject())
        if (report->DesignPreviewPage()) {
            Lock();
            TScopeGuard unlock([this] { Unlock(); });
            ForgetFailedPages();
            // After the designer hand-over, the page is written back over itself.
            FPreviewPages->ModifyPage(FPageNo - 1, FPreviewPages->GetPage(FPageNo - 1));
        }
}

void TlvxPreview::ShowTemplate()
{
    // No designer to show the source pages in.
}

void TlvxPreview::Clear()
{
    // During a build nothing is cleared; the progress start handler calls this before it sets
    // FRunning.
    if (FRunning)
        return;
    ForgetFailedPages();
    if (FPreviewPages) {
        Lock();
        TScopeGuard unlock([this] { Unlock(); });
        FPreviewPages->Clear();
    }
    FWorkspace->ClearPageList();
    FThumbnail->ClearPageList();
    UpdateOutline();
    // With no pages left, SetPageNo leaves page 0.
    SetPageNo(1);
    FWorkspace->SetHorzRange(0);
    FWorkspace->SetVertRange(0);
    if (ThumbnailVisible()) {
        FThumbnail->SetHorzRange(0);
        FThumbnail->SetVertRange(0);
    }
}

void TlvxPreview::AddPage()
{
    if (FRunning || !FPreviewPages)
        return;
    ForgetFailedPages();
    FPreviewPages->AddEmptyPage(FPageNo - 1);
    // The layout is redone before SetPageNo, so the page number is clamped against the new count.
    UpdatePages();
    SetPageNo(FPageNo);
}

void TlvxPreview::DeletePage()
{
    if (FRunning || !FPreviewPages)
        return;
    ForgetFailedPages();
    FPreviewPages->DeletePage(FPageNo - 1);
    // When the current number is at or past the new count it moves back one; for example, deleting
    // page 5 of 5 leaves page 4.
    if (FPageNo >= PageCount())
        FPageNo = FPageNo - 1;
    UpdatePages();
    DoPageChanged();
}

void TlvxPreview::Cancel()
{
    // Only a running build can be cancelled, by asking the report to stop.
    if (FRunning && FReport)
        FReport->SetTerminated(true);
}

void TlvxPreview::ShowObjectHint(const QString &Hint, const QPoint &Pos)
{
    FHint = Hint;
    if (Hint.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // The tooltip moves down by the 22-pixel strip height whenever the strip shows, which is when
    // there are two or more tabs.
    const QPoint at = Pos + QPoint(0, HasVisibleTabs() ? 22 : 0);
    QToolTip::showText(mapToGlobal(at), Hint, this);
}

void TlvxPreview::RepaintWorkspace()
{
    FWorkspace->viewport()->update();
}

void TlvxPreview::ShowStatusText(const QString &Text, bool IsHint)
{
    if (TlvxPreviewForm *form = Form())
        form->SetMessageText(Text, IsHint);
}

// ---------------------------------------------------------------- text search

void TlvxPreview::Find()
{
    // F3 is allowed after the dialog closes, whichever way it closed.
    TlvxSearchDialog dialog(nullptr);
    if (dialog.exec() == QDialog::Accepted) {
        TlvxSearchState &s = lvxSearchState();
        s.Text = dialog.TextE->text();
        s.CaseSensitive = dialog.CaseCB->isChecked();
        // FLastFoundPage is the 0-based page the search starts from: 0 for the top, otherwise the
        // current page.
        FWorkspace->FLastFoundPage = dialog.TopCB->isChecked() ? 0 : FPageNo - 1;
        s.LastHit = -1;
        FWorkspace->SearchNext();
    }
    FAllowF3 = true;
}

void TlvxPreview::FindNext()
{
    if (FAllowF3)
        FWorkspace->SearchNext();
}

// This does the same as Find without the dialog and returns whether the text was found.
bool TlvxPreview::FindText(const QString &SearchString, bool FromTop, bool CaseSensitive)
{
    TlvxSearchState &s = lvxSearchState();
    s.Text = SearchString;
    s.CaseSensitive = CaseSensitive;
    FWorkspace->FLastFoundPage = FromTop ? 0 : FPageNo - 1;
    s.LastHit = -1;
    FWorkspace->SearchNext();
    FAllowF3 = true;
    return s.Found;
}

bool TlvxPreview::FindTextFound() const
{
    return lvxSearchState().Found;
}

void TlvxPreview::FindTextClear()
{
    TlvxSearchState &s = lvxSearchState();
    s.LastHit = -1;
    FWorkspace->FLastFoundPage = 0;
    s.Found = false;
    FWorkspace->viewport()->update();
}

// ---------------------------------------------------------------- tabs

void TlvxPreview::AddTabImage()
{
    // One icon per tab, set when the tab enters the strip.
}

void TlvxPreview::AddPreviewTab(TlvxComponent *AReport, const QString &AName, const QString &ACaption,
                                bool AFreeObjects, const QString &ADetailPage)
{
    // The image is drawn onto a transparent 16x16 icon, so every tab icon has the strip's icon
    // size.
    AddTabImage();
    const QImage image = lvxResources()->PreviewButtonImages()->Image(17);
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.drawImage(0, 0, image);
    }
    {
        // Signals are blocked while the tab is added and selected, and TabChanged is called once
        // by hand, so the tab is switched only after its record exists.
        const QSignalBlocker block(FTabs);
        FTabs->addTab(QIcon(QPixmap::fromImage(icon)), ACaption.isEmpty() ? AName : ACaption);
    }
    FTabItems->AddTab(AReport, ADetailPage, AName, AFreeObjects);
    FTabs->setVisible(FTabs->count() > 1);
    {
        const QSignalBlocker block(FTabs);
        FTabs->setCurrentIndex(FTabs->count() - 1);
    }
    TabChanged(FTabs->currentIndex());
}

void TlvxPreview::AddPreviewTabOrSwitch(TlvxComponent *AReport, const QString &AName, const QString &ACaption,
                                        bool AFreeObjects, const QString &ADetailPage)
{
    // A report already shown with its current pages is switched to instead of being added again.
    if (HasTab(AReport)) {
        SwitchToTab(AReport);
        return;
    }
    QString name = AName;
    if (name.isEmpty())
        if (TlvxReport *report = dynamic_cast<TlvxReport *>(AReport))
            name = !report->FileName.isEmpty() ? QFileInfo(report->FileName).fileName()
                                               : report->ReportOptions()->Name();
    AddPreviewTab(AReport, name, ACaption, AFreeObjects, ADetailPage);
}

bool TlvxPreview::HasTab(TlvxComponent *AReport) const
{
    for (int i = 0; i < FTabItems->Count(); ++i) {
        const TlvxPreviewTabItem *t = FTabItems->Items(i);
        // A tab matches only when it holds the report's current page set; the same report with
        // other pages does not match.
        if (t->Report == AReport && AReport && t->PreviewPages == AReport->PreviewPages())
            return true;
    }
    return false;
}

bool TlvxPreview::HasTab(const QString &Name) const
{
    for (int i = 0; i < FTabItems->Count(); ++i)
        if (FTabItems->Items(i)->Name == Name)
            return true;
    return false;
}

void TlvxPreview::SwitchToTab(TlvxComponent *AReport)
{
    for (int i = 0; i < FTabItems->Count(); ++i) {
        const TlvxPreviewTabItem *t = FTabItems->Items(i);
        if (t->Report == AReport && AReport && t->PreviewPages == AReport->PreviewPages()) {
            {
                const QSignalBlocker block(FTabs);
                FTabs->setCurrentIndex(i);
            }
            TabChanged(i);
            return;
        }
    }
}

bool TlvxPreview::SwitchToTab(const QString &Name)
{
    for (int i = 0; i < FTabItems->Count(); ++i)
        if (FTabItems->Items(i)->Name == Name) {
            {
                const QSignalBlocker block(FTabs);
                FTabs->setCurrentIndex(i);
            }
            TabChanged(i);
            return true;
        }
    return false;
}

bool TlvxPreview::HasVisibleTabs() const
{
    return FTabItems && FTabItems->Count() > 1;
}

void TlvxPreview::TabChanged(int)
{
    if (FTabs->currentIndex() >= 0)
        FTabItems->SetCurrentTab(FTabs->currentIndex());
}

void TlvxPreview::TabMouseUp(Qt::MouseButton Button, int X, int Y)
{
    if (Button != Qt::LeftButton)
        return;
    // The first tab has no close spot. A release in the 10x12-pixel spot near a later tab's left
    // edge closes the current tab.
    const int index = FTabs->tabAt(QPoint(X, Y));
    if (index < 1)
        return;
    const QRect r = FTabs->tabRect(index);
    if (X >= r.left() + 8 && X <= r.left() + 18 && Y >= 6 && Y <= 18)
        RemoveTab(FTabs->currentIndex());
}

void TlvxPreview::RemoveTab(int Index)
{
    if (Index < 0 || Index >= FTabItems->Count())
        return;
    {
        const QSignalBlocker block(FTabs);
        // The strip moves off the tab first: to the next tab when the first one is removed,
        // otherwise to the previous one.
        FTabs->setCurrentIndex(Index == 0 ? 1 : Index - 1);
        FTabs->removeTab(Index);
    }
    FTabItems->DeleteTab(Index);
    const int selected = FTabs->currentIndex();
    if (selected >= 0 && selected < FTabItems->Count()) {
        TlvxPreviewTabItem *tab = FTabItems->Items(selected);
        if (tab->Report) {
            FCalledFromPreview = true;
            tab->Report->SetPreview(this);
            FCalledFromPreview = false;
        }
        // Setting FCurTab first makes SetCurrentTab see no tab change, so the removed tab's view
        // state is not saved onto the tab that remains.
        FTabItems->SetCurTab(selected);
        FTabItems->SetCurrentTab(selected);
    }
    FTabs->setVisible(FTabs->count() > 1);
}

void TlvxPreview::ClearAllTabs()
{
    if (!FTabItems || FTabItems->Count() == 0)
        return;
    // With the Init guard set, the preview's report and the first tab's report are detached from
    // this preview, and the first report gets its own pages back before the later tabs are
    // deleted.
    FCalledFromPreview = true;
    if (FReport && FReport->Preview() == this)
        FReport->SetPreview(nullptr);
    TlvxPreviewTabItem *first = FTabItems->Items(0);
    if (first->Report) {
        first->Report->SetPreviewPages(first->PreviewPages);
        if (first->Report->Preview() == this)
            first->Report->SetPreview(nullptr);
    }
    FCalledFromPreview = false;
    FTabItems->ClearItems();
    const QSignalBlocker block(FTabs);
    // ClearItems keeps the first record, so the strip is trimmed down to one tab to match.
    while (FTabs->count() > FTabItems->Count())
        FTabs->removeTab(FTabs->count() - 1);
}

bool TlvxPreview::eventFilter(QObject *Watched, QEvent *Event)
{
    // Guarded contains exceptions and answers false; after a tab click the event still goes on to
    // the base filter.
    return Guarded(false, [&]() -> bool {
        if (Watched == FTabs && Event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(Event);
            TabMouseUp(mouse->button(), mouse->position().toPoint().x(), mouse->position().toPoint().y());
        }
        return TlvxCustomPreview::eventFilter(Watched, Event);
    });
}
