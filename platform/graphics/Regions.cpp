/*
 * Wraps a QRegion and builds it from rectangles or from a polygon, moves it, combines two regions
 * and reports its kind, bounds and rectangles. Empty rectangles are skipped, so they never add
 * area. A polygon is first clipped to a box within ±RegionLimit and only then turned into pixels.
 * Offset shrinks a shift so that the region's bounding rectangle stays inside ±CoordLimit. Combine
 * writes the result of two operands into this region, and Combined returns it as a new region.
 */
#include "platform/graphics/Regions.h"

TRegion::TRegion(const TRect &rect)
{
    if (!rect.IsEmpty())
        m_region = QRegion(rect.ToQRect());
}

TRegion::TRegion(const std::vector<TRect> &rects)
{
    // Region data from a file may list rectangles in any order or overlap.
    for (const TRect &r : rects)
        if (!r.IsEmpty())
            m_region += r.ToQRect();
}

TRegion TRegion::FromPolygon(const QPolygonF &Poly, Qt::FillRule Rule, const QRectF &Box)
{
    // Box is cut to the square from -RegionLimit to +RegionLimit on each axis.
    const QRectF box = Box.intersected(QRectF(-RegionLimit, -RegionLimit, 2.0 * RegionLimit, 2.0 * RegionLimit));
    if (box.isEmpty())
        return TRegion();
    // Far points are first brought within a range where the edge arithmetic
    // below stays finite; that only bends edges far outside the box.
    constexpr double far = 1e12;
    QPolygonF poly;
    poly.reserve(Poly.size());
    for (const QPointF &p : Poly) {
        // A NaN or infinite point gives an empty region rather than a garbled polygon.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return TRegion();
        poly << QPointF(std::clamp(p.x(), -far, far), std::clamp(p.y(), -far, far));
    }
    // Cut against each side of the box in turn; a cut keeps the
    // winding of every point on the inner side, so either fill rule holds.
    auto cut = [&poly](auto inside, auto crossing) {
        QPolygonF out;
        for (qsizetype i = 0; i < poly.size(); ++i) {
            // The modulo joins the last point back to the first, closing the outline.
            const QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia)
                out << a;
            // A crossing is added only when the two ends lie on different sides, so the divisor in
            // atX or atY is never zero.
            if (ia != ib)
                out << crossing(a, b);
        }
        poly.swap(out);
    };
    auto atX = [](double x) {
        return [x](QPointF a, QPointF b) { return QPointF(x, a.y() + (x - a.x()) / (b.x() - a.x()) * (b.y() - a.y())); };
    };
    auto atY = [](double y) {
        return [y](QPointF a, QPointF b) { return QPointF(a.x() + (y - a.y()) / (b.y() - a.y()) * (b.x() - a.x()), y); };
    };
    const double left = box.left(), right = box.right(), top = box.top(), bottom = box.bottom();
    cut([right](QPointF p) { return p.x() <= right; }, atX(right));
    cut([left](QPointF p) { return p.x() >= left; }, atX(left));
    cut([bottom](QPointF p) { return p.y() <= bottom; }, atY(bottom));
    cut([top](QPointF p) { return p.y() >= top; }, atY(top));
    // Fewer than three points are left when the polygon lies wholly outside the box.
    if (poly.size() < 3)
        return TRegion();
    return TRegion(QRegion(poly.toPolygon(), Rule));
}

void TRegion::Offset(int dx, int dy)
{
    if (m_region.isEmpty())
        return;
    const QRect b = m_region.boundingRect();
    auto within = [](qint64 v, qint64 lo, qint64 hi) { return int(std::max(lo, std::min(hi, v))); };
    // If the bounding right edge is 100, dx is at most CoordLimit - 101, so the right edge can
    // reach CoordLimit - 1 and no further.
    dx = within(dx, qint64(-CoordLimit) - b.left(), qint64(CoordLimit) - 1 - b.right());
    dy = within(dy, qint64(-CoordLimit) - b.top(), qint64(CoordLimit) - 1 - b.bottom());
    m_region.translate(dx, dy);
}

TRegionKind TRegion::Combine(const TRegion &a, const TRegion &b, TRegionCombineMode mode)
{
    switch (mode) {
    case RGN_AND: m_region = a.m_region.intersected(b.m_region); break;
    case RGN_OR: m_region = a.m_region.united(b.m_region); break;
    case RGN_XOR: m_region = a.m_region.xored(b.m_region); break;
    case RGN_DIFF: m_region = a.m_region.subtracted(b.m_region); break;
    case RGN_COPY: m_region = a.m_region; break;
    // An unknown mode leaves the region unchanged.
    default: return rkError;
    }
    return Kind();
}

TRegion TRegion::Combined(const TRegion &other, TRegionCombineMode mode) const
{
    TRegion out;
    out.Combine(*this, other, mode);
    return out;
}

TRegionKind TRegion::Kind() const
{
    if (m_region.isEmpty())
        return rkNull;
    // A single rectangle is simple; two or more, however placed, are complex.
    return m_region.rectCount() == 1 ? rkSimple : rkComplex;
}

TRect TRegion::Bounds() const
{
    return m_region.isEmpty() ? TRect() : TRect::FromQRect(m_region.boundingRect());
}

std::vector<TRect> TRegion::Rects() const
{
    std::vector<TRect> out;
    out.reserve(size_t(m_region.rectCount()));
    for (const QRect &r : m_region)
        out.push_back(TRect::FromQRect(r));
    return out;
}
