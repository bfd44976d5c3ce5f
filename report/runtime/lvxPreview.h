#pragma once
// The preview control: the page area (also used, at a tenth of the size, as
// the thumbnail strip) with the navigation state, zoom, keys, build
// progress, outline, tabs and the entry points of the text search.
#include "report/model/lvxPage.h"
#include "report/model/lvxPreviewDesigner.h"
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxReport.h"
#include "report/runtime/lvxPreviewWorkspace.h"

#include <QSet>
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
class TlvxPreview;
class TlvxReport;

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

// ----------------------------------------------------------------- hooks

// The page settings form: shows it for Page; returns whether it was
// confirmed and sets NeedRebuild. The real form unless replaced.
using TlvxPageSettingsShow = std::function<bool(TlvxReportPage *Page, TlvxComponent *Report, bool &NeedRebuild)>;
void lvxSetPageSettingsShow(TlvxPageSettingsShow Show);
// The preview's in-place editor instances (the editor registry's
// CreateEditorsInstances with the preview visibility), given the main
// workspace as their parent. The registry's unless replaced.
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
    // While it lives, scrolling the main view leaves PageN the current page:
    // a page asked for stays current where its row holds other pages or the
    // scroll range cannot bring its top to the view's top.
    class THeldPage {
    public:
        THeldPage(TlvxPreview *Preview, int PageN) : FPreview(Preview), FSaved(Preview->FSavedPageNo)
        {
            Preview->FSavedPageNo = PageN;
        }
        ~THeldPage() { FPreview->FSavedPageNo = FSaved; }
        THeldPage(const THeldPage &) = delete;
        THeldPage &operator=(const THeldPage &) = delete;

    private:
        TlvxPreview *FPreview;
        int FSaved;
    };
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
    // The pages changed: a page whose drawing failed may be tried again.
    void ForgetFailedPages() { FFailedPages.clear(); }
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
    // Pages whose drawing failed: the failure was shown once, and the page
    // stays blank on the screen until the pages change.
    QSet<int> FFailedPages;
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
