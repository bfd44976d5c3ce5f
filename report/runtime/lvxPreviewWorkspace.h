#pragma once
// The scrolling page area of the preview: the pages laid out in centred
// rows at a zoom, painted only where they show, the current page framed,
// mouse activity over a page handed to the prepared pages, and the text
// search that draws one page into a metafile and scans its text records.
#include "report/model/lvxServiceBases.h"
#include "report/model/lvxReportOptions.h"
#include "platform/graphics/Regions.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

class TMetafile;
class TPainterCanvas;
class TlvxPreview;

// The report's preview buttons (none without a report or options).
TlvxPreviewButtons lvxPreviewButtonsOf(const TlvxComponent *Report);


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
    // Tick count of the last click; kNoClickPending before the first click
    // and after a double click.
    static constexpr qint64 kNoClickPending = -1;
    qint64 FTimeOffset = kNoClickPending;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;

protected:
    void HorzScrollChanged(int Delta) override;
    void VertScrollChanged(int Delta) override;
    // The preview's page becomes PageN without this view scrolling to it.
    void ShowPageNo(int PageN);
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
    // Draws page Index in its bounds, unless its drawing failed before.
    void DrawPageOnce(TPainterCanvas &Canvas, int Index, const TRect &Bounds);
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
    std::unique_ptr<QImage> FBackBuffer; // the pages are drawn here, then shown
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
