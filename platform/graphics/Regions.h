#pragma once
// A clipping region: a set of banded rectangles with the GDI combine modes,
// held in device (or logical) integer coordinates. Rectangles are
// half-open: right and bottom are outside, as in GDI.
#include <QRect>
#include <QPolygonF>
#include <QRegion>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

// Geometry read from files may hold any 32-bit value. Differences are taken
// in 64 bits and saturated; what goes to Qt is kept within +-2^30, because
// QRect keeps right = left + width - 1 in int and its region code adds and
// subtracts such values.
inline constexpr int CoordLimit = 1 << 30;
// Regions made from polygons end this far from the origin.
inline constexpr int RegionLimit = 1 << 18;
constexpr int SaturateInt(qint64 v) { return int(std::clamp<qint64>(v, INT_MIN, INT_MAX)); }
constexpr int ClampCoord(qint64 v) { return int(std::clamp<qint64>(v, -CoordLimit, CoordLimit)); }
// Rounded to the nearest integer; not a number becomes 0.
inline int RoundCoord(double v) { return std::isnan(v) ? 0 : int(std::lround(std::clamp<double>(v, -CoordLimit, CoordLimit))); }
// A coordinate of a report (pixels, scaled and offset) as a device pixel:
// rounded half to even, not a number 0, and kept within +-2^29, so that a
// template or prepared report with a margin of 1e95 still draws, and the
// difference or sum of two such pixels still fits an int. rint rounds as
// nearbyint does, without saving and restoring the floating-point state on
// every call (this runs for every memo and line of a report).
inline constexpr int PixelLimit = CoordLimit / 2;
inline int RoundPx(long double v)
{
    // lrint rounds in the current mode as rint does, but without the two
    // control-word switches a truncating conversion of a long double costs.
    return std::isnan(v) ? 0 : int(std::lrint(std::clamp<long double>(v, -PixelLimit, PixelLimit)));
}

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    constexpr TRect() = default;
    constexpr TRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
    constexpr int Width() const { return SaturateInt(qint64(Right) - Left); }
    constexpr int Height() const { return SaturateInt(qint64(Bottom) - Top); }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend constexpr bool operator==(const TRect &, const TRect &) = default;
    // Built from the corners, so that no width is computed in int.
    QRect ToQRect() const
    {
        return QRect(QPoint(ClampCoord(Left), ClampCoord(Top)), QPoint(ClampCoord(Right) - 1, ClampCoord(Bottom) - 1));
    }
    QRectF ToQRectF() const { return QRectF(Left, Top, double(Right) - Left, double(Bottom) - Top); }
    static TRect FromQRect(const QRect &r)
    {
        return TRect(r.left(), r.top(), SaturateInt(qint64(r.right()) + 1), SaturateInt(qint64(r.bottom()) + 1));
    }
    // Corners rounded and kept within the coordinate limit.
    static TRect FromQRectF(const QRectF &r)
    {
        return TRect(RoundCoord(r.left()), RoundCoord(r.top()), RoundCoord(r.right()), RoundCoord(r.bottom()));
    }
};

struct TPoint {
    int X = 0, Y = 0;
    friend constexpr bool operator==(const TPoint &, const TPoint &) = default;
};

// The combine modes of the platform, with their values.
enum TRegionCombineMode { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
// What a region operation reports: empty, one rectangle, several.
enum TRegionKind { rkError = 0, rkNull = 1, rkSimple = 2, rkComplex = 3 };

class TRegion {
public:
    TRegion() = default;
    explicit TRegion(const TRect &rect);
    explicit TRegion(const std::vector<TRect> &rects);
    explicit TRegion(const QRegion &region) : m_region(region) {}
    // The area a polygon encloses under the fill rule, within Box and never
    // beyond RegionLimit of the origin (a region costs a rectangle per row
    // it spans); a polygon with a point that is no number encloses nothing.
    static TRegion FromPolygon(const QPolygonF &Poly, Qt::FillRule Rule, const QRectF &Box);

    // this := a combined with b (a first, b second); returns the kind.
    TRegionKind Combine(const TRegion &a, const TRegion &b, TRegionCombineMode mode);
    TRegion Combined(const TRegion &other, TRegionCombineMode mode) const;
    // Moved, but never beyond the coordinate limit.
    void Offset(int dx, int dy);

    bool IsEmpty() const { return m_region.isEmpty(); }
    TRegionKind Kind() const;
    TRect Bounds() const;
    // Banded rectangles, top to bottom, left to right.
    std::vector<TRect> Rects() const;
    bool Contains(int x, int y) const { return m_region.contains(QPoint(x, y)); }

    const QRegion &ToQRegion() const { return m_region; }
    friend bool operator==(const TRegion &a, const TRegion &b) { return a.m_region == b.m_region; }

private:
    QRegion m_region;
};
