#pragma once
// The preview control: a scrolling page area that lays prepared pages out in
// centred rows (also used, at a tenth of the size, as the thumbnail strip),
// the control around it with the navigation state, zoom, keys, build
// progress, outline and tabs, and the text search over a page drawn into a
// metafile.
#include "report/model/lvxClass.h"
#include "report/model/lvxReportOptions.h"
#include "platform/graphics/Regions.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabBar;
class QTreeWidget;
class TMetafile;
class TPainterCanvas;
class TlvxPreview;
class TlvxReport;

// ----------------------------------------------------------------- scrolling base

// A control with its own two scroll bars whose positions are plain numbers:
// writing a position clamps it to 0 .. range - page and tells the
// descendant through HorzScrollChanged / VertScrollChanged.
class TlvxScrollWin : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TlvxScrollWin(QWidget *Parent = nullptr);

    int HorzPosition() const { return FHorzPosition; }
    void SetHorzPosition(int Value);
    int VertPosition() const { return FVertPosition; }
    void SetVertPosition(int Value);
    int HorzRange() const { return FHorzRange; }
    void SetHorzRange(int Value);
    int VertRange() const { return FVertRange; }
    void SetVertRange(int Value);
    int HorzPage() const { return FHorzPage; }
    void SetHorzPage(int Value);
    int VertPage() const { return FVertPage; }
    void SetVertPage(int Value);
    int SmallChange() const { return FSmallChange; }
    void SetSmallChange(int Value);
    int LargeChange() const { return FLargeChange; }
    void SetLargeChange(int Value) { FLargeChange = Value; }
    int ClientWidth() const;
    int ClientHeight() const;

protected:
    virtual void HorzScrollChanged(int /*Delta*/) {}
    virtual void VertScrollChanged(int /*Delta*/) {}
    void scrollContentsBy(int, int) override {}
    void UpdateBar(bool Horizontal);

    int FHorzPage = 0, FHorzPosition = 0, FHorzRange = 0;
    int FVertPage = 0, FVertPosition = 0, FVertRange = 0;
    int FLargeChange = 10, FSmallChange = 1;

private:
    bool m_settingBar = false;
};

// ----------------------------------------------------------------- page layout

struct TlvxPageItem {
    int Height = 0, Width = 0, OffsetX = 0, OffsetY = 0;
};

// The zoomed page rectangles in workspace coordinates (before scrolling).
class TlvxPageList {
public:
    void AddPage(int Width, int Height, long double Zoom);
    // Rows of pages 10 pixels apart that fit ClientWidth, each row centred.
    void CalcBounds(int ClientWidth);
    // The last page whose top is not below Y (with no X, not more than a
    // fifth of its height below Y); with X, the page around the candidate
    // that contains the point. -1 above the first page.
    int FindPage(int Y, int X = 0) const;
    // A page outside the list gets an A4 rectangle at Scale.
    TRect GetPageBounds(int Index, int ClientWidth, long double Scale, bool RTL) const;
    QPoint GetMaxBounds() const;
    void Clear()
    {
        m_items.clear();
        FMaxWidth = 0;
    }
    int Count() const { return int(m_items.size()); }
    const TlvxPageItem &Items(int Index) const { return m_items[size_t(Index)]; }

    int FMaxWidth = 0;

private:
    std::vector<TlvxPageItem> m_items;
};

// ----------------------------------------------------------------- workspace

class TlvxPreviewWorkspace : public TlvxScrollWin {
    Q_OBJECT
public:
    explicit TlvxPreviewWorkspace(TlvxPreview *APreview, QWidget *Parent = nullptr);
    ~TlvxPreviewWorkspace() override;

    void AddPage(int AWidth, int AHeight);
    void CalcPageBounds(int ClientWidth);
    void ClearPageList() { FPageList.Clear(); }
    void SetPosition(int PageN, int Top);
    int GetTopPosition();
    void ScrollToPage(int PageN);
    void UpdateScrollRanges();
    // Paints the page area; FramesOnly redraws just the page frames.
    void DrawPages(bool FramesOnly);
    // The text search (continues after the last hit).
    void SearchNext();
    // Pages of the workspace as an index; the point is in client pixels.
    int PageAt(int X, int Y) const;

    TlvxPageList &PageList() { return FPageList; }
    const TlvxPageList &PageList() const { return FPageList; }
    TColor ActiveFrameColor() const { return FActiveFrameColor; }
    void SetActiveFrameColor(TColor Value) { FActiveFrameColor = Value; }
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor Value) { FBackColor = Value; }
    TColor FrameColor() const { return FFrameColor; }
    void SetFrameColor(TColor Value) { FFrameColor = Value; }
    bool IsThumbnail() const { return FIsThumbnail; }
    void SetIsThumbnail(bool Value) { FIsThumbnail = Value; }
    bool Locked() const { return FLocked; }
    void SetLocked(bool Value);
    int PageNo() const { return FPageNo; }
    void SetPageNo(int Value) { FPageNo = Value; }
    TlvxPreview *Preview() const { return FPreview; }
    TlvxCustomPreviewPages *PreviewPages() const { return FPreviewPages; }
    void SetPreviewPages(TlvxCustomPreviewPages *Value) { FPreviewPages = Value; }
    long double Zoom() const { return FZoom; }
    void SetZoom(long double Value) { FZoom = Value; }
    bool RTLLanguage() const { return FRTL; }
    void SetRTLLanguage(bool Value) { FRTL = Value; }
    bool HighlightEditable() const { return FHighlightEditable; }
    void SetHighlightEditable(bool Value) { FHighlightEditable = Value; }
    QPoint Offset() const { return FOffset; }
    TRect SelectRect() const { return FSelectRect; }

    // Mouse handling by position (client pixels), also what the Qt events
    // call; public so that a caller can drive the page area directly.
    void DoMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void DoMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
    void DoMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // The wheel offered to the objects under the page (in-place editors);
    // true when one of them took it.
    bool DoMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, const QPoint &MousePos);

    bool FDisableUpdate = false;
    bool FDown = false;
    int FLastFoundPage = 0;
    int FEMFImagePage = -1;
    std::unique_ptr<TMetafile> FEMFImage;
    qint64 FTimeOffset = 0;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;

protected:
    void HorzScrollChanged(int Delta) override;
    void VertScrollChanged(int Delta) override;
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void PaintPages(TPainterCanvas &Canvas, const QRect &Clip, bool FramesOnly);
    void DrawSearchHighlight(QPainter &Painter, int Index, const TRect &Bounds);
    void DispatchMouseEvent(int Button, quint32 Shift, TlvxPreviewIntEventParams &Params, int X, int Y);
    void InitEventParams(TlvxPreviewIntEventParams &Params);
    TRect ScrolledBounds(int Index) const;

    TColor FActiveFrameColor = 3983359;
    TColor FBackColor = 8421504;
    TColor FFrameColor = 6316128;
    int FDefaultCursor;
    bool FIsThumbnail = false;
    QPoint FLastPoint;
    bool FLocked = false;
    QPoint FOffset;
    TlvxPageList FPageList;
    int FPageNo = 1;
    TlvxPreview *FPreview;
    TlvxCustomPreviewPages *FPreviewPages = nullptr;
    long double FZoom = 1;
    bool FRTL = false;
    bool FHighlightEditable = false;
    TRect FSelectRect;
    std::unique_ptr<QImage> FCachedView;
};

// ----------------------------------------------------------------- tabs

struct TlvxPreviewTabItem {
    QString Name;
    int Top = 0, Left = 0, PageNo = 1, ThumbTop = 0, OutlineItem = 0;
    TlvxComponent *Report = nullptr;
    TlvxCustomPreviewPages *PreviewPages = nullptr;
    QString DetailPage;
    long double Zoom = 1;
    TlvxZoomMode ZoomMode = zmDefault;
    bool FreeObjects = false;
};

class TlvxPreviewTabs {
public:
    explicit TlvxPreviewTabs(TlvxPreview *APreview);
    ~TlvxPreviewTabs();
    void AddTab(TlvxComponent *AReport, const QString &ADetailPage, const QString &AName, bool AFreeObjects);
    void DeleteTab(int Index);
    void SetCurrentTab(int Index);
    // Deletes every tab but the first.
    void ClearItems();
    int Count() const { return int(m_items.size()); }
    TlvxPreviewTabItem *Items(int Index) const { return m_items[size_t(Index)].get(); }
    int CurTab() const { return FCurTab; }
    void SetCurTab(int Value) { FCurTab = Value; }
    // Removes an item without freeing what it shows.
    void RemoveItem(int Index);

private:
    TlvxPreview *FPreview;
    std::vector<std::unique_ptr<TlvxPreviewTabItem>> m_items;
    int FCurTab = 0;
};

// ----------------------------------------------------------------- search state

// What one search shares with every preview of the process.
struct TlvxSearchState {
    QString Text;
    bool CaseSensitive = false;
    bool Found = false;
    TRect Hit;
    int RecordCounter = 0;
    int LastHit = -1;
};
TlvxSearchState &lvxSearchState();

// ----------------------------------------------------------------- hooks

// The page settings form (built with the in-place editors): shows it for
// Page; returns whether it was confirmed and sets NeedRebuild.
using TlvxPageSettingsShow = std::function<bool(TlvxReportPage *Page, TlvxComponent *Report, bool &NeedRebuild)>;
void lvxSetPageSettingsShow(TlvxPageSettingsShow Show);
// The preview's in-place editor instances (the editor registry's
// CreateEditorsInstances with the preview visibility), given the main
// workspace as their parent; none when unset.
using TlvxPreviewEditorsMaker = std::function<TlvxComponentEditorsList *(QWidget *Owner)>;
void lvxSetPreviewEditorsMaker(TlvxPreviewEditorsMaker Maker);

// ----------------------------------------------------------------- preview control

class TlvxPreview : public TlvxCustomPreview {
    Q_OBJECT
public:
    explicit TlvxPreview(QWidget *Parent = nullptr);
    ~TlvxPreview() override;

    // ----- the report model's side
    void ObjectModified(TObject *Sender, bool Refresh, bool Modified) override;
    bool Init(TlvxComponent *aReport, TlvxCustomPreviewPages *aPrevPages) override;
    void UnInit(TlvxCustomPreviewPages *aPreviewPages) override;
    void Lock() override;
    void Unlock() override;
    void RefreshReport() override;
    void InternalOnProgressStart(TlvxComponent *Sender, TlvxProgressType ProgressType, int Progress) override;
    void InternalOnProgress(TlvxComponent *Sender, TlvxProgressType ProgressType, int Progress) override;
    void InternalOnProgressStop(TlvxComponent *Sender, TlvxProgressType ProgressType, int Progress) override;
    void SetPageNo(int Value) override;
    void SetPosition(int PageN, int Top) override;
    bool SwitchToTab(const QString &Name) override;
    void AddPreviewTab(TlvxComponent *AReport, const QString &AName, const QString &ACaption, bool AFreeObjects,
                       const QString &ADetailPage) override;
    bool TabsVisible() const override { return HasVisibleTabs(); }
    void ShowObjectHint(const QString &Hint, const QPoint &Pos) override;
    void RepaintWorkspace() override;
    void ShowStatusText(const QString &Text, bool IsHint) override;

    // ----- navigation and view
    int PageNo() const { return FPageNo; }
    int PageCount() const;
    void First() { SetPageNo(1); }
    void Next() { SetPageNo(FPageNo + 1); }
    void Prior() { SetPageNo(FPageNo - 1); }
    void Last() { SetPageNo(PageCount()); }
    int GetTopPosition();
    long double Zoom() const { return FZoom; }
    void SetZoom(long double Value);
    TlvxZoomMode ZoomMode() const { return FZoomMode; }
    void SetZoomMode(TlvxZoomMode Value);
    bool Locked() const { return FLocked; }
    bool Running() const { return FRunning; }
    bool OutlineVisible() const;
    void SetOutlineVisible(bool Value);
    bool ThumbnailVisible() const;
    void SetThumbnailVisible(bool Value);
    int OutlineWidth() const;
    void SetOutlineWidth(int Value);
    bool HighlightEditable() const;
    void SetHighlightEditable(bool Value);
    // The page area's colours, and the outline tree's background.
    TColor ActiveFrameColor() const { return FWorkspace->ActiveFrameColor(); }
    void SetActiveFrameColor(TColor Value) { FWorkspace->SetActiveFrameColor(Value); }
    TColor BackColor() const { return FWorkspace->BackColor(); }
    void SetBackColor(TColor Value) { FWorkspace->SetBackColor(Value); }
    TColor FrameColor() const { return FWorkspace->FrameColor(); }
    void SetFrameColor(TColor Value) { FWorkspace->SetFrameColor(Value); }
    TColor OutlineColor() const { return FOutlineColor; }
    void SetOutlineColor(TColor Value);
    bool EachReportInTab() const { return FEachReportInTab; }
    void SetEachReportInTab(bool Value) { FEachReportInTab = Value; }
    TlvxReport *ReportObject() const;

    void ShowMessage(const QString &Text);
    void HideMessage();
    // The layout of the pages for the current zoom and size.
    void UpdatePages();
    void UpdateOutline();
    void MouseWheelScroll(int Delta, Qt::KeyboardModifiers Shift, const QPoint &MousePos, bool Horizontal = false);
    // Handles a key as the control does; true when it was one of its keys.
    bool HandleKey(int Key, Qt::KeyboardModifiers Shift);

    // ----- commands
    void Print();
    void Export(TlvxCustomExportFilter *Filter);
    void SaveToFile();
    void SaveToFile(const QString &FileName);
    void LoadFromFile();
    void LoadFromFile(const QString &FileName);
    void PageSetupDlg();
    void PageSetupDialog() { PageSetupDlg(); }
    void Edit();
    void ShowTemplate();
    void Clear();
    void AddPage();
    void DeletePage();
    void Cancel();

    // ----- text search
    void Find();
    void FindNext();
    bool FindText(const QString &SearchString, bool FromTop, bool CaseSensitive);
    bool FindTextFound() const;
    void FindTextClear();

    // ----- tabs
    void AddPreviewTabOrSwitch(TlvxComponent *AReport, const QString &AName, const QString &ACaption,
                               bool AFreeObjects, const QString &ADetailPage);
    bool HasTab(TlvxComponent *AReport) const;
    bool HasTab(const QString &Name) const;
    void SwitchToTab(TlvxComponent *AReport);
    bool HasVisibleTabs() const;
    void RemoveTab(int Index);
    void ClearAllTabs();
    TlvxPreviewTabs *TabItems() const { return FTabItems.get(); }
    QTabBar *Tabs() const { return FTabs; }
    // The strip's mouse-up: closes a tab other than the first when its icon
    // area is hit.
    void TabMouseUp(Qt::MouseButton Button, int X, int Y);

    TlvxPreviewWorkspace *Workspace() const { return FWorkspace; }
    TlvxPreviewWorkspace *Thumbnail() const { return FThumbnail; }
    QTreeWidget *OutlineTree() const { return FOutline; }
    QSplitter *Splitter() const { return FSplitter; }
    QFrame *MessagePanel() const { return FMessagePanel; }
    QWidget *PreviewForm() const { return FPreviewForm; }

    std::function<void(TlvxPreview *, int)> OnPageChanged;
    std::function<void(TlvxPreview *)> OnClick, OnDblClick;

    // Held page number during a zoom change (-1 when none).
    int FSavedPageNo = -1;
    bool FCalledFromPreview = false;
    bool FAllowF3 = false;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    friend class TlvxPreviewTabs;
    friend class TlvxPreviewWorkspace;
    void ChangePageNo(int Value);
    void DoPageChanged();
    void OutlineClick();
    void TabChanged(int Index);
    void AddTabImage();
    void UpdateFormButtons();
    class TlvxPreviewForm *Form() const;
    void FillOutline(class QTreeWidgetItem *Parent);
    int ScrollBarWidth() const;

    QMenu *FOutlinePopup;
    QTabBar *FTabs;
    QTreeWidget *FOutline;
    TlvxPreviewWorkspace *FThumbnail;
    QSplitter *FSplitter;
    TlvxPreviewWorkspace *FWorkspace;
    QFrame *FMessagePanel;
    QLabel *FMessageLabel;
    QPushButton *FCancelButton;
    std::unique_ptr<TlvxPreviewTabs> FTabItems;

    int FPageNo = 1;
    long double FZoom = 1;
    TlvxZoomMode FZoomMode = zmDefault;
    bool FRunning = false;
    bool FRefreshing = false;
    bool FLocked = false;
    bool FInitialized = false;
    bool FEachReportInTab = false;
    qint64 FTick = 0;
    QString FHint;
    TColor FOutlineColor = clWindow;
};
