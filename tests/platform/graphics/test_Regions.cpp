#include "platform/graphics/Regions.h"
#include <climits>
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
