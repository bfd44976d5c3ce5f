/*
 * Lays out the prepared pages of a preview in rows, paints them, passes the mouse to the prepared
 * pages and searches the pages' text. TlvxScrollWin keeps its own range, page and position for
 * each axis and copies them into Qt's scroll bars; a position change calls HorzScrollChanged or
 * VertScrollChanged with the delta, and the workspace turns that into FOffset and scrolls the
 * viewport. TlvxPageList holds each page's zoomed size, and only CalcBounds sets the page offsets
 * that FindPage and GetPageBounds read. Qt mouse events go through DoMouseDown, DoMouseMove and
 * DoMouseUp to DispatchMouseEvent or straight to ObjectOver, with a page index and that page's
 * corner in viewport pixels. The search state is one object for the whole process, read by every
 * workspace's highlight.
 */
#include "report/runtime/lvxPreviewWorkspace.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxReport.h"
#include "platform/forms/EventGuard.h"
#include "platform/graphics/Regions.h"
#include "report/runtime/lvxCtrls.h"
#include "report/runtime/lvxPreview.h"
#include "report/model/lvxRes.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Dialogs.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <optional>

namespace {

constexpr long double kMmToPixels = 3.77953L;

// Maps Qt modifiers to the shift-state bit set that ObjectOver tests; Shift, Ctrl and Alt are
// taken, and any other modifier is dropped.
quint32 shiftBits(Qt::KeyboardModifiers Mods)
{
    TShiftState s;
    if (Mods & Qt::ShiftModifier)
        s.Include(ssShift);
    if (Mods & Qt::ControlModifier)
        s.Include(ssCtrl);
    if (Mods & Qt::AltModifier)
        s.Include(ssAlt);
    return s.Bits();
}

// Right and middle map to their own numbers; every other button, including none or an extra
// button, counts as left.
int buttonNumber(Qt::MouseButton Button)
{
    switch (Button) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

} // namespace

// The buttons from the report's preview options, or an empty set when there is no report or no
// options.
TlvxPreviewButtons lvxPreviewButtonsOf(const TlvxComponent *Report)
{
    const TlvxPreviewOptions *options = Report ? Report->PreviewOptions() : nullptr;
    return options ? options->Buttons() : TlvxPreviewButtons();
}

// One state object, made on first use; the main workspace and the thumbnails read the same hit.
TlvxSearchState &lvxSearchState()
{
    static TlvxSearchState state;
    return state;
}

// ================================================================= TlvxScrollWin

TlvxScrollWin::TlvxScrollWin(QWidget *Parent) : QAbstractScrollArea(Parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::StyledPanel);
    // m_settingBar is set while UpdateBar writes the bar, so the bar's own valueChanged does not
    // come back into SetHorzPosition.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, GuardSlot([this](int V) {
        if (!m_settingBar)
            SetHorzPosition(V);
    }));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, GuardSlot([this](int V) {
        if (!m_settingBar)
            SetVertPosition(V);
    }));
    // The bar's page size is the view's; paging moves by LargeChange.
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, GuardSlot([this, bar](int Action) {
            // The bar's page step is the view size, so paging is done here: the slider moves by
            // FLargeChange from the kept position, and the value it then takes is clamped again by
            // SetHorzPosition or SetVertPosition.
            const bool h = bar == horizontalScrollBar();
            const int pos = h ? FHorzPosition : FVertPosition;
            if (Action == QAbstractSlider::SliderPageStepAdd)
                bar->setSliderPosition(pos + FLargeChange);
            else if (Action == QAbstractSlider::SliderPageStepSub)
                bar->setSliderPosition(pos - FLargeChange);
        }));
}

int TlvxScrollWin::ClientWidth() const
{
    return viewport()->width();
}

int TlvxScrollWin::ClientHeight() const
{
    return viewport()->height();
}

void TlvxScrollWin::SetHorzPosition(int Value)
{
    // Clamped to 0 through range minus page: with range 1000 and page 300, 900 becomes 700. When
    // the range is below the page the upper bound is negative, and the lower clamp then gives 0.
    if (Value > FHorzRange - FHorzPage)
        Value = FHorzRange - FHorzPage;
    if (Value < 0)
        Value = 0;
    // An unchanged position neither touches the bar nor scrolls.
    if (Value == FHorzPosition)
        return;
    const int old = FHorzPosition;
    FHorzPosition = Value;
    UpdateBar(true);
    // The delta is old minus new, so scrolling from 100 to 150 passes -50 and the content moves 50
    // pixels left.
    HorzScrollChanged(old - Value);
}

void TlvxScrollWin::SetVertPosition(int Value)
{
    // Clamped like the horizontal position: range minus page is the largest value and 0 the
    // smallest.
    if (Value > FVertRange - FVertPage)
        Value = FVertRange - FVertPage;
    if (Value < 0)
        Value = 0;
    if (Value == FVertPosition)
        return;
    const int old = FVertPosition;
    FVertPosition = Value;
    UpdateBar(false);
    // Old minus new, as for the horizontal bar: the content moves by the opposite of the scroll.
    VertScrollChanged(old - Value);
}

void TlvxScrollWin::SetHorzRange(int Value)
{
    // Setting a range or a page only refreshes the bar; the kept position is not clamped again
    // here.
    FHorzRange = Value;
    UpdateBar(true);
}

void TlvxScrollWin::SetVertRange(int Value)
{
    FVertRange = Value;
    UpdateBar(false);
}

void TlvxScrollWin::SetHorzPage(int Value)
{
    FHorzPage = Value;
    UpdateBar(true);
}

void TlvxScrollWin::SetVertPage(int Value)
{
    FVertPage = Value;
    UpdateBar(false);
}

void TlvxScrollWin::SetSmallChange(int Value)
{
    // Only Qt's single step is set; the large step is applied by the actionTriggered slot.
    FSmallChange = Value;
    horizontalScrollBar()->setSingleStep(Value);
    verticalScrollBar()->setSingleStep(Value);
}

// The bar's range, page and position in one step; the bar never writes
// back while it is being set.
void TlvxScrollWin::UpdateBar(bool Horizontal)
{
    QScrollBar *bar = Horizontal ? horizontalScrollBar() : verticalScrollBar();
    const int range = Horizontal ? FHorzRange : FVertRange;
    const int page = Horizontal ? FHorzPage : FVertPage;
    const int position = Horizontal ? FHorzPosition : FVertPosition;
    m_settingBar = true;
    // The bar runs from 0 to range minus page: range 2000 and page 600 give 0 to 1400, and a range
    // no larger than the page gives 0 to 0.
    bar->setRange(0, range >= page ? std::max(0, range - page) : 0);
    // At least 1, even when the page is still 0 before the first resize.
    bar->setPageStep(std::max(1, page));
    // Qt clamps the value into the range just set.
    bar->setValue(position);
    m_settingBar = false;
}

// ================================================================= TlvxPageList

void TlvxPageList::AddPage(int Width, int Height, long double Zoom)
{
    TlvxPageItem item;
    // The stored size is already zoomed: a page 800 wide at zoom 1.5 is kept as 1200.
    item.Width = RoundPx(Width * Zoom);
    item.Height = RoundPx(Height * Zoom);
    m_items.push_back(item);
}

// Places the pages in rows: each row takes pages left to right, 10 pixels apart, while they fit in
// ClientWidth, and always takes at least one, so a page wider than the client gets a row to
// itself. Rows start at 10 and sit 10 below the tallest page of the row before.
void TlvxPageList::CalcBounds(int ClientWidth)
{
    FMaxWidth = 0;
    int y = 10;
    size_t i = 0;
    while (i < m_items.size()) {
        int x = 0, rowHeight = 0;
        const size_t first = i;
        while (i < m_items.size() && (x == 0 || x + m_items[i].Width <= ClientWidth)) {
            TlvxPageItem &item = m_items[i];
            item.OffsetX = x;
            item.OffsetY = y;
            rowHeight = std::max(rowHeight, item.Height);
            x += item.Width + 10;
            ++i;
        }
        // x still holds the trailing 10-pixel gap, so FMaxWidth is the widest row plus that gap.
        FMaxWidth = std::max(FMaxWidth, x);
        // Centres the row: with ClientWidth 1000 and two pages 400 wide, x is 820 and the shift is
        // (1000 - 820 + 10) / 2 + 10 = 105, so the pages sit at 105 and 515. A row wider than the
        // client gets only the 10.
        const int shift = std::max(0, (ClientWidth - x + 10) / 2) + 10;
        for (size_t j = first; j < i; ++j)
            m_items[j].OffsetX += shift;
        y += rowHeight + 10;
    }
}

// A binary search over the page tops finds the last page whose top is not below Y; it returns -1
// when Y lies above the first page or the list is empty. It relies on offsets that rise with the
// index, which CalcBounds gives.
int TlvxPageList::FindPage(int Y, int X) const
{
    int lo = 0, hi = Count() - 1;
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        // X of 0 means no column: a page then counts as reached when its top is within a fifth of
        // its height below Y, e.g. height 1000 with its top at 1100 is reached by Y 950.
        const int slack = X == 0 ? int(std::nearbyint(m_items[size_t(mid)].Height / 5.0)) : 0;
        if (m_items[size_t(mid)].OffsetY > Y + slack)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // With a column, the 20 pages on each side of the found one are tested for one that holds the
    // point; if none does, the row search's answer stands.
    if (X != 0)
        for (int i = hi - 20; i <= hi + 20; ++i) {
            if (i < 0 || i >= Count())
                continue;
            const TlvxPageItem &p = m_items[size_t(i)];
            if (X >= p.OffsetX && X < p.OffsetX + p.Width && Y >= p.OffsetY && Y < p.OffsetY + p.Height)
                return i;
        }
    return hi;
}

// The laid-out rectangle of a page; in right-to-left mode the left edge is mirrored inside the
// client width.
TRect TlvxPageList::GetPageBounds(int Index, int ClientWidth, long double Scale, bool RTL) const
{
    if (Index >= 0 && Index < Count()) {
        const TlvxPageItem &p = m_items[size_t(Index)];
        const int left = RTL ? ClientWidth - p.Width - p.OffsetX : p.OffsetX;
        return TRect(left, p.OffsetY, left + p.Width, p.OffsetY + p.Height);
    }
    // An index outside the list, such as -1 from FindPage, gets a default-size rectangle scaled by
    // Scale, centred when it fits and at 10 otherwise.
    const long double w = 794 * Scale;
    const int left = ClientWidth >= w ? RoundPx((ClientWidth - w) / 2) : 10;
    const int top = RoundPx(10 * Scale);
    return TRect(left, top, left + RoundPx(w), top + RoundPx(1123 * Scale));
}

QPoint TlvxPageList::GetMaxBounds() const
{
    if (m_items.empty())
        return {0, 0};
    const TlvxPageItem &last = m_items.back();
    // The width of the widest row and the bottom of the last page.
    return {FMaxWidth, last.OffsetY + last.Height};
}

// ================================================================= workspace

namespace {

// The views of a page (not the containers) that the rubber band touches,
// each added once.
void AddContainedViews(TlvxReportPage *Page, const TlvxRect &Area, TlvxSelectedObjectsList *List)
{
    // The test is in unscaled page units; min and max accept a view with negative width or height,
    // and a view that only touches the band's edge still counts.
    for (TlvxComponent *c : Page->AllObjects()) {
        auto *view = dynamic_cast<TlvxView *>(c);
        if (!view || view->lvComponentStyle().Contains(csContainer))
            continue;
        const long double l = view->AbsLeft(), t = view->AbsTop();
        const long double r = l + view->Width(), b = t + view->Height();
        if (std::max(l, r) < Area.Left || std::min(l, r) > Area.Right || std::max(t, b) < Area.Top
            || std::min(t, b) > Area.Bottom)
            continue;
        if (List->IndexOf(view) < 0)
            List->Add(view);
    }
}

} // namespace

TlvxPreviewWorkspace::TlvxPreviewWorkspace(TlvxPreview *APreview, QWidget *Parent)
    : TlvxScrollWin(Parent), FDefaultCursor(crHand), FPreview(APreview)
{
    // The arrow keys step 8 pixels and a page step moves 300.
    SetSmallChange(8);
    SetLargeChange(300);
    // Tracking lets plain moves reach DoMouseMove, so hints, cursors and hover events work with no
    // button held.
    viewport()->setMouseTracking(true);
    // paintEvent fills every pixel of its clip, so Qt does not need to clear the viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

TlvxPreviewWorkspace::~TlvxPreviewWorkspace() = default;

void TlvxPreviewWorkspace::AddPage(int AWidth, int AHeight)
{
    // The page is sized with the zoom in force when it is added.
    FPageList.AddPage(AWidth, AHeight, FZoom);
}

void TlvxPreviewWorkspace::CalcPageBounds(int ClientWidth)
{
    FPageList.CalcBounds(ClientWidth);
}

// PageN counts from 1, and Top is in page units below the top margin; a Top of 0 goes to the
// page's own top, 10 pixels under the viewport edge. At zoom 2 with a 10 mm margin and Top 100,
// extra is (10 × kMmToPixels + 100) × 2, about 276.
void TlvxPreviewWorkspace::SetPosition(int PageN, int Top)
{
    TlvxReportPage *page = FPreviewPages ? FPreviewPages->GetPage(PageN - 1) : nullptr;
    if (!page)
        return;
    const int extra = Top != 0 ? RoundPx((page->TopMargin() * kMmToPixels + Top) * FZoom) : 0;
    const TRect bounds = FPageList.GetPageBounds(PageN - 1, ClientWidth(), FZoom, FRTL);
    SetVertPosition(bounds.Top + extra - 10);
}

// Works back from SetPosition for the current page: the view's top in page units below the top
// margin. It can be negative when the view starts above the margin, and it is 0 when the page is
// missing.
int TlvxPreviewWorkspace::GetTopPosition()
{
    TlvxReportPage *page = FPreviewPages ? FPreviewPages->GetPage(FPageNo - 1) : nullptr;
    if (!page)
        return 0;
    const TRect bounds = FPageList.GetPageBounds(FPageNo - 1, ClientWidth(), FZoom, FRTL);
    return RoundPx((FVertPosition - bounds.Top + 10) / FZoom - page->TopMargin() * kMmToPixels);
}

void TlvxPreviewWorkspace::ScrollToPage(int PageN)
{
    // Set while ShowPageNo hands a page number to the preview, so a scroll does not trigger a
    // second scroll back to the page's top.
    if (FDisableUpdate)
        return;
    SetVertPosition(FPageList.GetPageBounds(PageN - 1, ClientWidth(), FZoom, FRTL).Top - 10);
}

void TlvxPreviewWorkspace::UpdateScrollRanges()
{
    const QPoint max = FPageList.GetMaxBounds();
    // 10 pixels of space beyond the last page on both axes.
    SetHorzRange(max.x() + 10);
    SetVertRange(max.y() + 10);
}

void TlvxPreviewWorkspace::SetLocked(bool Value)
{
    if (!Value) {
        FLocked = false;
        FCachedView.reset();
        return;
    }
    // A second lock keeps the first snapshot; only unlocking drops it.
    if (FLocked)
        return;
    // The snapshot is taken before the flag, so that it shows the pages.
    auto image = std::make_unique<QImage>(viewport()->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image->fill(ColorToQColor(FBackColor));
    if (FPreviewPages && FPageList.Count() > 0 && isVisible()) {
        TPainterCanvas canvas(image.get());
        PaintPages(canvas, image->rect(), false);
    }
    FCachedView = std::move(image);
    FLocked = true;
}

// A page's rectangle in viewport pixels, i.e. the laid-out rectangle minus the scroll offset.
TRect TlvxPreviewWorkspace::ScrolledBounds(int Index) const
{
    TRect r = FPageList.GetPageBounds(Index, ClientWidth(), FZoom, FRTL);
    r.Left -= FOffset.x();
    r.Right -= FOffset.x();
    r.Top -= FOffset.y();
    r.Bottom -= FOffset.y();
    return r;
}

int TlvxPreviewWorkspace::PageAt(int X, int Y) const
{
    // The viewport point in laid-out coordinates; in right-to-left mode x is mirrored against the
    // client width.
    const int x = FRTL ? ClientWidth() - (FOffset.x() + X) : X + FOffset.x();
    return FPageList.FindPage(Y + FOffset.y(), x);
}

// Painting happens in the paint cycle; a frames-only request repaints the
// whole area too, which moves the current page's frame the same way.
void TlvxPreviewWorkspace::DrawPages(bool)
{
    if (isVisible())
        viewport()->update();
}

void TlvxPreviewWorkspace::PaintPages(TPainterCanvas &Canvas, const QRect &Clip, bool FramesOnly)
{
    QPainter *p = Canvas.Painter();
    // Only pages from 60 before to 340 after the page at the top of the view are looked at, in
    // both passes.
    const int first = FPageList.FindPage(FOffset.y());
    const int ch = ClientHeight();
    // The visible pages are cut out of the background region first, so the fill never paints over
    // them.
    QRegion background(Clip);
    for (int i = first - 60; i <= first + 340; ++i) {
        if (i < 0 || i >= FPageList.Count())
            continue;
        const TRect r = ScrolledBounds(i);
        if (r.Top > ch || r.Bottom < 0 || !r.ToQRect().intersects(Clip))
            continue;
        background -= r.ToQRect();
    }
    p->save();
    p->setClipRegion(background);
    p->fillRect(Clip, ColorToQColor(FBackColor));
    p->restore();

    // The current page's frame: 2 pixels just outside its edge.
    if (FPageNo >= 1) {
        const TRect r = ScrolledBounds(FPageNo - 1);
        p->setPen(QPen(ColorToQColor(FActiveFrameColor), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p->setBrush(Qt::NoBrush);
        const QPoint pts[] = {{r.Left - 1, r.Top - 1}, {r.Right + 1, r.Top - 1}, {r.Right + 1, r.Bottom + 1},
                              {r.Left - 1, r.Bottom + 1}, {r.Left - 1, r.Top - 2}};
        p->drawPolyline(pts, 5);
    }
    // A frames-only pass, or no prepared pages, stops after the background and the frame.
    if (FramesOnly || !FPreviewPages)
        return;

    for (int i = first - 60; i <= first + 340; ++i) {
        if (i < 0 || i >= FPageList.Count())
            continue;
        const TRect r = ScrolledBounds(i);
        // The rectangle is one pixel taller here, so a page whose last row sits just inside the
        // clip is still drawn.
        if (r.Top > ch || r.Bottom + 1 < 0 || !QRect(r.Left, r.Top, r.Width(), r.Height() + 1).intersects(Clip))
            continue;
        p->setPen(QPen(ColorToQColor(FFrameColor), 1));
        p->setBrush(Qt::white);
        p->drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
        // The canvas is clipped to the paint area while the page draws and then unclipped for the
        // number label and the highlight.
        Canvas.SetClipRect(TRect::FromQRect(Clip));
        DrawPageOnce(Canvas, i, r);
        Canvas.ClearClip();
        // Thumbnails label each page with its number in the top-left corner, in white on the
        // background colour.
        if (FIsThumbnail) {
            QFont f(QStringLiteral("Arial"));
            f.setPointSize(8);
            p->setFont(f);
            const QString text = QLatin1Char(' ') + QString::number(i + 1) + QLatin1Char(' ');
            const QFontMetrics fm(f);
            const QRect tr(r.Left + 1, r.Top + 1, fm.horizontalAdvance(text), fm.height());
            p->fillRect(tr, ColorToQColor(FBackColor));
            p->setPen(Qt::white);
            p->drawText(tr, Qt::AlignLeft | Qt::AlignTop, text);
        }
        // Drawn after the page, so the highlight lies over its content.
        DrawSearchHighlight(*p, i, r);
    }
}

void TlvxPreviewWorkspace::DrawPageOnce(TPainterCanvas &Canvas, int Index, const TRect &Bounds)
{
    // Without a preview there is nowhere to record a failure, so an exception leaves through the
    // caller.
    if (!FPreview) {
        FPreviewPages->DrawPage(Index, &Canvas, FZoom, FZoom, Bounds.Left, Bounds.Top, FHighlightEditable);
        return;
    }
    // Every repaint would meet the failure again: it is shown once, after
    // the paint (a box inside it would paint over a painter still open),
    // and the page stays blank.
    if (FPreview->FFailedPages.contains(Index))
        return;
    try {
        FPreviewPages->DrawPage(Index, &Canvas, FZoom, FZoom, Bounds.Left, Bounds.Top, FHighlightEditable);
    } catch (...) {
        FPreview->FFailedPages.insert(Index);
        // The exception is kept and handed to HandleException on a later turn of the event loop,
        // once this paint is over.
        QTimer::singleShot(0, this, [failure = std::current_exception()] { HandleException(failure); });
    }
}

void TlvxPreviewWorkspace::DrawSearchHighlight(QPainter &Painter, int Index, const TRect &Bounds)
{
    // The thumbnails' search page never moves, so they do not mark hits.
    const TlvxSearchState &s = lvxSearchState();
    if (FIsThumbnail || !s.Found || Index != FLastFoundPage)
        return;
    // The hit is in page units and is scaled by the zoom; the rows run from top to bottom
    // inclusive, one pixel wider on each side.
    const int left = Bounds.Left + RoundPx(s.Hit.Left * FZoom);
    const int right = Bounds.Left + RoundPx(s.Hit.Right * FZoom);
    const int top = Bounds.Top + RoundPx(s.Hit.Top * FZoom);
    const int bottom = Bounds.Top + RoundPx(s.Hit.Bottom * FZoom);
    Painter.save();
    // XOR with white inverts the pixels, so drawing the same rows twice restores the page.
    Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    Painter.setPen(QPen(Qt::white, 1));
    for (int y = top; y <= bottom; ++y)
        Painter.drawLine(left - 1, y, right + 1, y);
    Painter.restore();
}

void TlvxPreviewWorkspace::paintEvent(QPaintEvent *Event)
{
    Guarded([&] {
        QPainter out(viewport());
        const QRect clip = Event->rect();
        // While locked the snapshot is shown, and with no pages, or no snapshot, only the
        // background.
        if (FLocked || FPageList.Count() == 0) {
            if (FCachedView && FPageList.Count() > 0)
                out.drawImage(0, 0, *FCachedView);
            else
                out.fillRect(clip, ColorToQColor(FBackColor));
            return;
        }
        if (!FPreviewPages) {
            out.fillRect(clip, ColorToQColor(FBackColor));
            return;
        }
        // Drawn straight onto the viewport inside the window, the texts of some
        // objects came out missing while their frames showed; drawn on a picture
        // first and then shown, every text is there.
        const qreal dpr = viewport()->devicePixelRatioF();
        const QSize device = (QSizeF(viewport()->size()) * dpr).toSize().expandedTo(QSize(1, 1));
        // The buffer is in device pixels and is made again only when that size changes; each paint
        // renders only the clip into it and copies that part out.
        if (!FBackBuffer || FBackBuffer->size() != device) {
            FBackBuffer = std::make_unique<QImage>(device, QImage::Format_RGB32);
            FBackBuffer->setDevicePixelRatio(dpr);
        }
        {
            TPainterCanvas canvas(FBackBuffer.get());
            PaintPages(canvas, clip, false);
        }
        out.drawImage(QPointF(clip.topLeft()), *FBackBuffer,
                      QRectF(QPointF(clip.topLeft()) * dpr, QSizeF(clip.size()) * dpr));
        // The rubber band is drawn only while the left button is down, the selection button is
        // enabled and the band has an area; XOR draws it over any background colour.
        if (lvxPreviewButtonsOf(FPreview ? FPreview->Report() : nullptr).Contains(pbSelection) && FDown && !FSelectRect.IsEmpty()) {
            out.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            out.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
            out.setBrush(Qt::NoBrush);
            const TRect r = FSelectRect;
            out.drawRect(QRect(QPoint(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom)),
                               QPoint(std::max(r.Left, r.Right), std::max(r.Top, r.Bottom))));
        }
    });
}

void TlvxPreviewWorkspace::resizeEvent(QResizeEvent *Event)
{
    Guarded([&] {
        TlvxScrollWin::resizeEvent(Event);
        // The page sizes follow the viewport, so the largest position becomes range minus client
        // size.
        SetHorzPage(ClientWidth());
        SetVertPage(ClientHeight());
    });
}

void TlvxPreviewWorkspace::HorzScrollChanged(int Delta)
{
    FOffset.setX(FHorzPosition);
    // QWidget::scroll moves the pixels already drawn and repaints only the strip uncovered.
    viewport()->scroll(Delta, 0);
}

void TlvxPreviewWorkspace::VertScrollChanged(int Delta)
{
    FOffset.setY(FVertPosition);
    viewport()->scroll(0, Delta);
    if (FIsThumbnail || !FPreview)
        return;
    // The page number shown is the saved one when set, otherwise the page at the top of the view,
    // counted from 1.
    ShowPageNo(FPreview->FSavedPageNo != -1 ? FPreview->FSavedPageNo : FPageList.FindPage(FOffset.y()) + 1);
}

void TlvxPreviewWorkspace::ShowPageNo(int PageN)
{
    // ScrollToPage ignores requests while this flag is set, so setting the number does not move
    // the view.
    FDisableUpdate = true;
    FPreview->SetPageNo(PageN);
    FDisableUpdate = false;
}

void TlvxPreviewWorkspace::InitEventParams(TlvxPreviewIntEventParams &Params)
{
    // Highlighted editable objects mean the editor mode; otherwise the hand mode.
    Params.EditMode = FHighlightEditable ? dtEditor : dtHand;
}

void TlvxPreviewWorkspace::DispatchMouseEvent(int Button, quint32 Shift, TlvxPreviewIntEventParams &Params, int X,
                                              int Y)
{
    // The default cursor goes in first, and ObjectOver replaces it only over a view with a cursor,
    // a link or a drill header.
    Params.Cursor = qint16(FDefaultCursor);
    const int index = PageAt(X, Y);
    const TRect bounds = FPageList.GetPageBounds(index, ClientWidth(), FZoom, FRTL);
    // The page's corner is given in viewport pixels; for index -1, ObjectOver ignores the event.
    if (FPreviewPages)
        FPreviewPages->ObjectOver(index, X, Y, Button, Shift, FZoom, bounds.Left - FOffset.x(),
                                  bounds.Top - FOffset.y(), Params);
}

void TlvxPreviewWorkspace::DoMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // The handler fires for every press, before the checks for empty or locked pages.
    if (OnMouseDown)
        OnMouseDown(Button, Shift, X, Y);
    if (FPageList.Count() == 0 || FLocked)
        return;
    TlvxPreviewIntEventParams params;
    params.MouseEventType = meMouseDown;
    params.RetResult = false;
    // Thumbnails and the right button send nothing to the pages, so only a left press can be
    // claimed through RetResult.
    if (!FIsThumbnail && Button != Qt::RightButton) {
        InitEventParams(params);
        DispatchMouseEvent(buttonNumber(Button), shiftBits(Shift), params, X, Y);
    }
    // A left press no view claimed starts a drag; with Shift it also starts the rubber band at the
    // press point, otherwise the drag pans.
    if (Button == Qt::LeftButton && !params.RetResult) {
        FDown = true;
        FLastPoint = QPoint(X, Y);
        if (Shift & Qt::ShiftModifier)
            FSelectRect = TRect(X, Y, X, Y);
    }
}

void TlvxPreviewWorkspace::DoMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (FPageList.Count() == 0 || FLocked || FIsThumbnail)
        return;
    // While dragging, Shift stretches the band; otherwise the view pans with the mouse: moving 30
    // pixels right lowers the horizontal position by 30.
    if (FDown && (Buttons & Qt::LeftButton)) {
        if (Shift & Qt::ShiftModifier) {
            FSelectRect.Right = X;
            FSelectRect.Bottom = Y;
            viewport()->update();
        } else {
            SetHorzPosition(FHorzPosition + FLastPoint.x() - X);
            SetVertPosition(FVertPosition + FLastPoint.y() - Y);
        }
        FLastPoint = QPoint(X, Y);
        return;
    }
    TlvxPreviewIntEventParams params;
    params.MouseEventType = meMouseMove;
    InitEventParams(params);
    DispatchMouseEvent(mbLeft, shiftBits(Shift), params, X, Y);
    // The cursor comes from the hover dispatch: the default, the view's own, or the hand.
    viewport()->setCursor(lvxScreenCursor(params.Cursor));
}

void TlvxPreviewWorkspace::DoMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // OnClick fires for every release, right button included, before any other check.
    if (!FIsThumbnail && FPreview && FPreview->OnClick)
        FPreview->OnClick(FPreview);
    if (FPageList.Count() == 0 || FLocked)
        return;
    FDown = false;
    const int index = PageAt(X, Y);
    // While the flag is set, the page under the release becomes the preview's page.
    if (FDisableUpdate && FPreview)
        FPreview->SetPageNo(index + 1);
    if (FIsThumbnail || Button == Qt::RightButton)
        return;

    TlvxPreviewIntEventParams params;
    params.MouseEventType = meMouseUp;
    params.Cursor = qint16(FDefaultCursor);
    InitEventParams(params);
    // With editable objects highlighted, the release carries Alt as well.
    if (FHighlightEditable)
        Shift |= Qt::AltModifier;
    const TRect bounds = FPageList.GetPageBounds(index, ClientWidth(), FZoom, FRTL);
    const TRect sel = FSelectRect;
    // The band is taken to page units from the printable area's corner, with the same margin and
    // mirroring rule as ObjectOver: at zoom 2 with ox 100, a band edge at 300 is at 100. Every
    // view it touches joins the selection, then the band is cleared.
    if (sel.Width() != 0 && sel.Height() != 0 && lvxPreviewButtonsOf(FPreview ? FPreview->Report() : nullptr).Contains(pbSelection)) {
        TlvxReportPage *page = FPreviewPages ? FPreviewPages->GetPage(index) : nullptr;
        if (page) {
            const bool mirrored = page->MirrorMargins() && index % 2 == 1;
            const long double ox = bounds.Left - FOffset.x()
                                   + (mirrored ? page->RightMargin() : page->LeftMargin()) * kMmToPixels * FZoom;
            const long double oy = bounds.Top - FOffset.y() + page->TopMargin() * kMmToPixels * FZoom;
            const long double l = (sel.Left - ox) / FZoom, r = (sel.Right - ox) / FZoom;
            const long double t = (sel.Top - oy) / FZoom, b = (sel.Bottom - oy) / FZoom;
            const TlvxRect area{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
            if (FPreview && FPreview->SelectionList())
                AddContainedViews(page, area, FPreview->SelectionList());
        }
        FSelectRect = TRect();
        viewport()->update();
    }
    if (!FPreviewPages)
        return;
    const quint32 shift = shiftBits(Shift);
    // The release goes to the pages twice: first as a mouse up, then as a click or a double click.
    FPreviewPages->ObjectOver(index, X, Y, buttonNumber(Button), shift, FZoom, bounds.Left - FOffset.x(),
                              bounds.Top - FOffset.y(), params);
    // With no click pending (none yet, or the last one ended a double click)
    // this is a click, however young the tick clock is.
    const qint64 now = lvxTickCount();
    // A release later than the system double-click interval after the pending click, or with none
    // pending, is a click and starts a new pending one; an earlier one is a double click and
    // clears it, so a third release is a click again.
    if (FTimeOffset == kNoClickPending || now - FTimeOffset > QApplication::doubleClickInterval()) {
        params.MouseEventType = meClick;
        FTimeOffset = now;
    } else {
        FTimeOffset = kNoClickPending;
        params.MouseEventType = meDbClick;
    }
    FPreviewPages->ObjectOver(index, X, Y, buttonNumber(Button), shift, FZoom, bounds.Left - FOffset.x(),
                              bounds.Top - FOffset.y(), params);
}

bool TlvxPreviewWorkspace::DoMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, const QPoint &MousePos)
{
    // Thumbnails report the wheel as handled without passing it on.
    if (FIsThumbnail)
        return true;
    TlvxPreviewIntEventParams params;
    params.MouseEventType = meMouseWheel;
    params.WheelDelta = WheelDelta;
    params.MousePos = MousePos;
    params.RetResult = false;
    InitEventParams(params);
    // Sent for the point (0,0) of the viewport, so the page at the view's top-left gets it; the
    // mouse position travels only in MousePos.
    DispatchMouseEvent(mbLeft, shiftBits(Shift), params, 0, 0);
    return params.RetResult;
}

void TlvxPreviewWorkspace::mousePressEvent(QMouseEvent *Event)
{
    Guarded([&] {
        // Focus goes to the workspace on any press.
        setFocus();
        DoMouseDown(Event->button(), Event->modifiers(), Event->position().toPoint().x(), Event->position().toPoint().y());
    });
}

void TlvxPreviewWorkspace::mouseDoubleClickEvent(QMouseEvent *Event)
{
    Guarded([&] {
        // The second press of a double click is still a press; the click kinds
        // are told apart on release. The control's own double-click event
        // fires here.
        mousePressEvent(Event);
        if (!FIsThumbnail && FPreview && FPreview->OnDblClick)
            FPreview->OnDblClick(FPreview);
    });
}

void TlvxPreviewWorkspace::mouseMoveEvent(QMouseEvent *Event)
{
    Guarded([&] {
        DoMouseMove(Event->buttons(), Event->modifiers(), Event->position().toPoint().x(), Event->position().toPoint().y());
    });
}

void TlvxPreviewWorkspace::mouseReleaseEvent(QMouseEvent *Event)
{
    Guarded([&] {
        DoMouseUp(Event->button(), Event->modifiers(), Event->position().toPoint().x(), Event->position().toPoint().y());
    });
}

void TlvxPreviewWorkspace::wheelEvent(QWheelEvent *Event)
{
    Guarded([&] {
        // Thumbnails keep the scroll area's own wheel scrolling.
        if (FIsThumbnail) {
            TlvxScrollWin::wheelEvent(Event);
            return;
        }
        // A wheel turned only sideways scrolls horizontally; any vertical part makes it vertical.
        const bool horizontal = Event->angleDelta().y() == 0 && Event->angleDelta().x() != 0;
        const int delta = horizontal ? Event->angleDelta().x() : Event->angleDelta().y();
        if (FPreview)
            FPreview->MouseWheelScroll(delta, Event->modifiers(), Event->position().toPoint(), horizontal);
        Event->accept();
    });
}

// The preview handles the keys; the scroll area's own key scrolling would
// bypass the positions.
void TlvxPreviewWorkspace::keyPressEvent(QKeyEvent *Event)
{
    Guarded([&] {
        // Ignored key events go on to the parent widget.
        Event->ignore();
    });
}

// ---------------------------------------------------------------- search

namespace {

// The text of a text-output record, or an empty string for a record whose
// counts point outside it.
QString recordText(const TEmfRecord &R)
{
    const qsizetype size = R.Data.size();
    // A record shorter than the fixed header gives no text; the count and the offset are read at
    // fixed positions.
    if (size < 52)
        return {};
    const quint32 chars = R.U32(44), offset = R.U32(48);
    // The counts are compared in 64 bits, so offset ≤ size and bytes ≤ size - offset cannot
    // overflow.
    const quint64 bytes = quint64(chars) * (R.Type == EMR_EXTTEXTOUTW ? 2 : 1);
    if (offset > quint64(size) || bytes > quint64(size) - offset)
        return {};
    const char *p = R.Data.constData() + offset;
    if (R.Type == EMR_EXTTEXTOUTW) {
        QString s(qsizetype(chars), Qt::Uninitialized);
        for (quint32 i = 0; i < chars; ++i)
            s[i] = QChar(quint16(uchar(p[2 * i]) | (uchar(p[2 * i + 1]) << 8)));
        return s;
    }
    return QString::fromLatin1(p, qsizetype(chars));
}

bool textMatches(const QString &Text, const TlvxSearchState &S)
{
    // An empty search text or an empty record never matches.
    if (S.Text.isEmpty() || Text.isEmpty())
        return false;
    if (S.CaseSensitive)
        return Text.contains(S.Text);
    // Without case sensitivity both sides are upper-cased before the substring test.
    return Text.toUpper().contains(S.Text.toUpper());
}

} // namespace

// Continues from the page and record of the last hit, so each call finds the next match. A page is
// drawn once at scale 1 into a metafile kept by page index, and its text records are compared.
// RecordCounter numbers every record, text or not, and only records past LastHit can match.
void TlvxPreviewWorkspace::SearchNext()
{
    TlvxSearchState &s = lvxSearchState();
    s.Found = false;
    while (FLastFoundPage < FPageList.Count()) {
        if (!FEMFImage || FEMFImagePage != FLastFoundPage) {
            FEMFImage = std::make_unique<TMetafile>();
            {
                TMetafileCanvas canvas(FEMFImage.get(), 0);
                if (FPreviewPages)
                    FPreviewPages->DrawPage(FLastFoundPage, &canvas, 1, 1, 0, 0, false);
                canvas.Close();
            }
            FEMFImagePage = FLastFoundPage;
        }
        s.RecordCounter = 0;
        std::vector<TEmfRecord> records;
        if (!FEMFImage->Empty())
            records = ReadEmfRecords(FEMFImage->Data());
        for (const TEmfRecord &r : records) {
            if ((r.Type == EMR_EXTTEXTOUTA || r.Type == EMR_EXTTEXTOUTW) && s.RecordCounter > s.LastHit
                && textMatches(recordText(r), s)) {
                s.Found = true;
                // The hit's rectangle comes from the record, in page units at scale 1.
                s.Hit = TRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
                s.LastHit = s.RecordCounter;
                break;
            }
            ++s.RecordCounter;
        }
        if (s.Found) {
            const TRect page = FPageList.GetPageBounds(FLastFoundPage, ClientWidth(), FZoom, FRTL);
            const int hitTop = RoundPx(s.Hit.Top * FZoom), hitBottom = RoundPx(s.Hit.Bottom * FZoom);
            const int hitLeft = RoundPx(s.Hit.Left * FZoom), hitRight = RoundPx(s.Hit.Right * FZoom);
            // A hit outside the view vertically is scrolled to 20 pixels above the bottom: page
            // top 2000, hit bottom 300 and height 600 give position 1720.
            if (page.Top + hitTop < FOffset.y() || page.Top + hitBottom > FOffset.y() + ClientHeight()) {
                std::optional<TlvxPreview::THeldPage> held;
                if (FPreview)
                    held.emplace(FPreview, FLastFoundPage + 1);
                SetVertPosition(page.Top + hitBottom - ClientHeight() + 20);
            }
            if (!(page.Left + hitLeft >= FOffset.x() && page.Left + hitRight <= FOffset.x() + ClientWidth()))
                SetHorzPosition(page.Left + hitRight - ClientWidth() + 20);
            // The hit's page is current, and the view stays on the hit.
            if (FPreview && !FIsThumbnail)
                ShowPageNo(FLastFoundPage + 1);
            viewport()->update();
            return;
        }
        // No further hit on this page: the search starts again at the first record of the next
        // page.
        s.LastHit = -1;
        ++FLastFoundPage;
    }
    // Past the last page the not-found message appears, and FLastFoundPage is left at the page
    // count.
    MessageBox(this, lvxResources()->Get(QStringLiteral("clStrNotFound")), qApp->applicationName(),
               MB_OK | MB_ICONINFORMATION);
}
