#include "platform/graphics/Regions.h"
#include <climits>
#include <limits>
#include <gtest/gtest.h>

TEST(GraphicsRegions, CombineModes)
{
    const TRegion a(TRect(0, 0, 10, 10));
    const TRegion b(TRect(5, 5, 15, 15));
    struct { TRegionCombineMode mode; TRegionKind kind; int area; bool has0, has7, has12; } cases[] = {
        {RGN_AND, rkSimple, 25, false, true, false},
        {RGN_OR, rkComplex, 175, true, true, true},
        {RGN_XOR, rkComplex, 150, true, false, true},
        {RGN_DIFF, rkComplex, 75, true, false, false},
        {RGN_COPY, rkSimple, 100, true, true, false},
    };
    for (const auto &c : cases) {
        TRegion r;
        EXPECT_EQ(r.Combine(a, b, c.mode), c.kind) << c.mode;
        int area = 0;
        for (const TRect &rect : r.Rects())
            area += rect.Width() * rect.Height();
        EXPECT_EQ(area, c.area) << c.mode;
        EXPECT_EQ(r.Contains(0, 0), c.has0) << c.mode;
        EXPECT_EQ(r.Contains(7, 7), c.has7) << c.mode;
        EXPECT_EQ(r.Contains(12, 12), c.has12) << c.mode;
    }
    TRegion none;
    EXPECT_EQ(none.Combine(a, TRegion(TRect(20, 20, 30, 30)), RGN_AND), rkNull);
}

TEST(GraphicsRegions, HalfOpenRectanglesAndListing)
{
    TRegion r(TRect(2, 3, 6, 8));
    EXPECT_TRUE(r.Contains(5, 7));
    EXPECT_FALSE(r.Contains(6, 7));
    EXPECT_EQ(r.Bounds(), TRect(2, 3, 6, 8));
    r.Offset(10, 1);
    EXPECT_EQ(r.Rects(), std::vector<TRect>{TRect(12, 4, 16, 9)});
    const TRegion two(std::vector<TRect>{TRect(0, 0, 4, 2), TRect(0, 2, 2, 4)});
    EXPECT_EQ(two.Kind(), rkComplex);
    EXPECT_EQ(two.Bounds(), TRect(0, 0, 4, 4));
    EXPECT_TRUE(TRegion(TRect(5, 5, 5, 9)).IsEmpty());
}

TEST(GraphicsRegions, RectanglesSpanningTheIntegerRangeStayInRange)
{
    const TRect wide(INT_MIN, -5, INT_MAX, 5);
    EXPECT_EQ(wide.Width(), INT_MAX);
    const QRect q = wide.ToQRect();
    EXPECT_EQ(q.left(), -CoordLimit);
    EXPECT_EQ(q.right(), CoordLimit - 1);
    EXPECT_EQ(TRect::FromQRect(q), TRect(-CoordLimit, -5, CoordLimit, 5));
    EXPECT_EQ(TRect::FromQRectF(QRectF(-1e300, 0.4, 2e300, 1.2)), TRect(-CoordLimit, 0, CoordLimit, 2));
    EXPECT_FALSE(TRegion(wide).IsEmpty());
}

TEST(GraphicsRegions, PolygonsAreCutToTheirBox)
{
    const QRectF box(-100, -100, 400, 400);
    // A star: its centre is out under odd-even filling, in under winding.
    const QPolygonF star({{100, 0}, {160, 190}, {0, 70}, {200, 70}, {40, 190}});
    for (Qt::FillRule rule : {Qt::OddEvenFill, Qt::WindingFill})
        EXPECT_EQ(TRegion::FromPolygon(star, rule, box).ToQRegion(), QRegion(star.toPolygon(), rule)) << rule;

    // A triangle reaching far beyond its box keeps what lies inside, with
    // the winding of each point, and costs rows only within the box.
    const QPolygonF far({{0, 0}, {4e9, 0}, {0, 4e9}, {0, 0}, {50, 0}, {0, 50}});
    for (Qt::FillRule rule : {Qt::OddEvenFill, Qt::WindingFill}) {
        const TRegion cut = TRegion::FromPolygon(far, rule, box);
        EXPECT_EQ(cut.Bounds(), TRect(0, 0, 300, 300)) << rule;
        EXPECT_EQ(cut.Contains(10, 10), rule == Qt::WindingFill) << rule;
        EXPECT_TRUE(cut.Contains(200, 60)) << rule;
    }
    // No box beyond the limit, and a point that is no number makes nothing.
    const QPolygonF huge({{-1e300, -1e300}, {1e300, -1e300}, {0, 1e300}});
    EXPECT_LE(TRegion::FromPolygon(huge, Qt::WindingFill, QRectF(-1e9, -1e9, 2e9, 2e9)).Bounds().Right, RegionLimit);
    EXPECT_TRUE(TRegion::FromPolygon(QPolygonF({{0, 0}, {NAN, 5}, {5, 5}}), Qt::WindingFill, box).IsEmpty());

    // A move stops at the coordinate limit instead of wrapping around.
    TRegion moved(TRect(0, 0, 10, 10));
    moved.Offset(INT_MAX, 0);
    EXPECT_EQ(moved.Bounds().Right, CoordLimit);
}

// Pixels round half to even, not a number gives 0, and far values stay
// within the limit that keeps sums of two pixels in an int.
TEST(GraphicsRegions, PixelRounding)
{
    const struct {
        long double In;
        int Out;
    } cases[] = {
        {0.5L, 0},       {1.5L, 2},         {2.5L, 2},          {-0.5L, 0},         {-1.5L, -2},
        {2.4999L, 2},    {-2.5001L, -3},    {1e95L, PixelLimit}, {-1e95L, -PixelLimit},
        {std::numeric_limits<long double>::infinity(), PixelLimit},
        {std::numeric_limits<long double>::quiet_NaN(), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RoundPx(c.In), c.Out) << double(c.In);
}
