/*
 * Tests of the report line view, each building a TTestReport with a line on it and checking what
 * the view itself computes. Drawing shrinks a straight line to its longer side and keeps one frame
 * edge. ArrowWings supplies the head geometry, and the recording canvas shows the figures drawn
 * for open and solid heads. Hit tests treat straight and diagonal lines differently. A template
 * saved, reloaded and saved again must give the same bytes.
 */
#include "ViewFixtures.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxRes.h"

#include "platform/core/Streams.h"
#include "platform/graphics/Metafile.h"
#include <gtest/gtest.h>
#include <memory>

namespace {

// Writes root and everything it saves into a memory stream and returns the bytes, so two saves can
// be compared byte for byte.
QByteArray save(TlvxComponent *root)
{
    TMemoryStream s;
    root->SaveToStream(&s);
    return s.Bytes();
}

} // namespace

// Draw normalises the geometry. The shorter side becomes 0 and only the frame edge along the line
// stays. With equal sides (30 by 30) the line counts as vertical: width 0, left edge only.
TEST(LvxLineView, StraightLineFollowsItsLongerSide)
{
    struct Case {
        long double w, h;
        long double wantW, wantH;
        TlvxFrameTypes sides;
    } cases[] = {
        {100, 20, 100, 0, {ftTop}},
        {20, 100, 0, 100, {ftLeft}},
        {30, 30, 0, 30, {ftLeft}},
    };
    for (const Case &c : cases) {
        TTestReport report;
        auto *line = new TlvxLineView(&report);
        line->SetBounds(0, 0, c.w, c.h);
        // All four edges are set, so the single expected edge shows that drawing drops the rest.
        line->Frame()->SetTyp({ftLeft, ftTop, ftRight, ftBottom});
        TRecordingCanvas canvas;
        // The size and frame checks come after Draw because drawing is what normalises them.
        line->Draw(&canvas, 1, 1, 0, 0);
        EXPECT_EQ(double(line->Width()), double(c.wantW)) << double(c.w);
        EXPECT_EQ(double(line->Height()), double(c.wantH)) << double(c.w);
        EXPECT_EQ(line->Frame()->Typ(), c.sides) << double(c.w);
    }
}

// ArrowWings gets the tip (xt, yt), the other end (xs, ys), a head length and a half width of 5,
// and returns the two wing points. Tip (0, 100) from (0, 0) with length 20 puts the base at y 80
// and the wings at x -5 and 5. The nearly vertical case is handled as vertical: the base is also
// at y 80 and the wings are 8 ± 5, so 3 and 13.
TEST(LvxLineView, ArrowWings)
{
    struct Case {
        const char *what;
        long double xt, yt, xs, ys;
        long double x1, y1, x2, y2;
    } cases[] = {
        {"down, tip at the end", 0, 100, 0, 0, -5, 80, 5, 80},
        {"down, tip at the start", 0, 0, 0, 100, -5, 20, 5, 20},
        {"nearly vertical counts as vertical", 8, 100, 0, 0, 3, 80, 13, 80},
        {"right, tip at the end", 100, 0, 0, 0, 80, -5, 80, 5},
        {"right, tip at the start", 0, 0, 100, 0, 20, -5, 20, 5},
        {"diagonal: base 20 back, wings across", 100, 100, 0, 0, 80 + 5 / std::sqrt(2.0L), 80 - 5 / std::sqrt(2.0L),
         80 - 5 / std::sqrt(2.0L), 80 + 5 / std::sqrt(2.0L)},
    };
    for (const Case &c : cases) {
        long double x1, y1, x2, y2;
        // Along the 45-degree line a length of 20√2 puts the base 20 back on each axis, at (80,
        // 80). The wings lie 5/√2 off it on each axis, across the line.
        const long double length = std::string(c.what).starts_with("diagonal") ? 20 * std::sqrt(2.0L) : 20;
        TlvxCustomLineView::ArrowWings(c.xt, c.yt, c.xs, c.ys, length, 5, x1, y1, x2, y2);
        EXPECT_NEAR(double(x1), double(c.x1), 1e-9) << c.what;
        EXPECT_NEAR(double(y1), double(c.y1), 1e-9) << c.what;
        EXPECT_NEAR(double(x2), double(c.x2), 1e-9) << c.what;
        EXPECT_NEAR(double(y2), double(c.y2), 1e-9) << c.what;
    }
}

// A horizontal line from (10, 10) to (110, 10). Each open head is one polyline: wing, tip, wing.
// The start head's tip is at x 10 and its base 20 in, at x 30. The end head's tip is at x 110 and
// its base at x 90. The wings are 5 above and below, at y 5 and 15.
TEST(LvxLineView, ArrowsDrawnAtBothEnds)
{
    TTestReport report;
    auto *line = new TlvxLineView(&report);
    line->SetBounds(10, 10, 100, 0);
    line->SetArrowStart(true);
    line->SetArrowEnd(true);
    line->Frame()->SetColor(clRed);
    line->Frame()->SetWidth(2);
    {
        TRecordingCanvas canvas;
        line->Draw(&canvas, 1, 1, 0, 0);
        const auto open = canvas.Of("polyline");
        ASSERT_EQ(open.size(), 2u);
        EXPECT_EQ(open[0].Points, (std::vector<int>{30, 5, 10, 10, 30, 15}));
        EXPECT_EQ(open[1].Points, (std::vector<int>{90, 5, 110, 10, 90, 15}));
        // The head's pen width is the frame width set above.
        EXPECT_EQ(open[0].PenWidth, 2);
    }
    // Solid heads are triangles in the frame colour; the scale grows them.
    line->SetArrowSolid(true);
    line->SetArrowStart(false);
    TRecordingCanvas canvas;
    // At scale 2 the tip (110, 10) becomes (220, 20). Length and width scale too: the base is 40
    // back at x 180, and the wings are 10 off, at y 10 and 30.
    line->Draw(&canvas, 2, 2, 0, 0);
    const auto solid = canvas.Of("polygon");
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_EQ(solid[0].Points, (std::vector<int>{220, 20, 180, 10, 180, 30}));
    EXPECT_EQ(solid[0].BrushColor, clRed);
}

// A diagonal line with an end arrow and a double frame draws nothing while its colour is clNone or
// its width is 0. At width 3 it draws three lines, one polyline for the head and a solid pen.
TEST(LvxLineView, DiagonalWithoutVisibleFrameDrawsNothing)
{
    struct Case {
        TColor colour;
        long double width;
        bool drawn;
    } cases[] = {{clNone, 1, false}, {clBlack, 0, false}, {clBlack, 3, true}};
    for (const Case &c : cases) {
        TTestReport report;
        auto *line = new TlvxLineView(&report);
        line->SetDiagonal(true);
        line->SetArrowEnd(true);
        line->SetBounds(0, 0, 50, 40);
        line->Frame()->SetColor(c.colour);
        line->Frame()->SetWidth(c.width);
        line->Frame()->SetStyle(fsDouble);
        TRecordingCanvas canvas;
        line->Draw(&canvas, 1, 1, 0, 0);
        EXPECT_EQ(!canvas.Figures.empty(), c.drawn) << double(c.width);
        if (c.drawn) {
            // Three one-pixel lines side by side, solid for a double frame.
            EXPECT_EQ(canvas.Of("line").size(), 3u);
            EXPECT_EQ(canvas.Pen()->Style(), psSolid);
            EXPECT_EQ(canvas.Of("polyline").size(), 1u);
            EXPECT_EQ(canvas.Of("line")[0].PenColor, clBlack);
        }
    }
}

// DesignCreate reads the flags as follows. 0 gives a plain straight line. 1 gives a diagonal, 2 a
// diagonal with an end arrow, 3 a diagonal with a start arrow, and 4 a diagonal with both.
TEST(LvxLineView, DesignCreateFlags)
{
    struct Case {
        int flags;
        bool diagonal, end, start;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, true, false},
                 {3, true, false, true},   {4, true, true, true}};
    for (const Case &c : cases) {
        TTestReport report;
        auto *line = static_cast<TlvxLineView *>(
            TlvxComponent::DesignCreate(TlvxLineView::StaticClass(), &report, c.flags));
        EXPECT_EQ(line->Diagonal(), c.diagonal) << c.flags;
        EXPECT_EQ(line->ArrowEnd(), c.end) << c.flags;
        EXPECT_EQ(line->ArrowStart(), c.start) << c.flags;
    }
}

// The straight line runs along y 100 from x 100 to 200. A point 3 off counts as on the line and 5
// off does not. A rectangle 3 to 4 above it counts and one 5 or more above does not.
TEST(LvxLineView, HitTests)
{
    TTestReport report;
    auto *line = new TlvxLineView(&report);
    line->SetBounds(100, 100, 100, 0);
    EXPECT_TRUE(line->IsContain(150, 103));
    EXPECT_FALSE(line->IsContain(150, 105));
    EXPECT_TRUE(line->IsInRect(lvxRect(140, 96, 160, 97)));
    EXPECT_FALSE(line->IsInRect(lvxRect(140, 90, 160, 95)));

    line->SetDiagonal(true);
    // The diagonal runs from (100, 100) to (200, 200). A point 4 below the line is a hit and 10
    // below is not. A point on the line's extension past its end is rejected.
    line->SetBounds(100, 100, 100, 100);
    EXPECT_TRUE(line->IsContain(150, 154));
    EXPECT_FALSE(line->IsContain(150, 160));
    EXPECT_FALSE(line->IsContain(210, 210)); // on the line beyond its end
    EXPECT_TRUE(line->IsInRect(lvxRect(140, 140, 145, 160)));
    // Inside the bounding box, wholly above the line.
    EXPECT_FALSE(line->IsInRect(lvxRect(170, 100, 190, 120)));
}

// Width and height are negative, so the line runs back from (100, 80). The metafile takes their
// absolute sizes, 40 by 30, and the view's own bounds are left as they were.
TEST(LvxLineView, VectorGraphicOfALineDrawnBackwards)
{
    TTestReport report;
    auto *line = new TlvxLineView(&report);
    line->SetDiagonal(true);
    line->SetBounds(100, 80, -40, -30);
    std::unique_ptr<TMetafile> m(line->GetVectorGraphic(false));
    EXPECT_EQ(m->Width(), 40);
    EXPECT_EQ(m->Height(), 30);
    EXPECT_EQ(double(line->Left()), 100.0);
    EXPECT_EQ(double(line->Width()), -40.0);
    EXPECT_EQ(double(line->Height()), -30.0);
}

// ArrowStart is false, its default, so it is not written. Reloading gives one line view with every
// set value. Saving the copy reproduces the same bytes, which proves nothing is lost or added on
// the way.
TEST(LvxLineView, TemplateRoundTrip)
{
    TTestReport report;
    auto *line = new TlvxLineView(&report);
    line->SetName("Line1");
    line->SetBounds(5, 6, 70, 0);
    line->SetArrowEnd(true);
    line->SetArrowLength(12);
    line->SetArrowWidth(3);
    line->SetArrowSolid(true);
    line->SetColor(clRed);
    line->Frame()->SetWidth(2.5);
    line->SetTagStr("t");
    const QByteArray xml = save(&report);
    EXPECT_FALSE(xml.contains("ArrowStart")) << xml.toStdString();

    TTestReport copy;
    TStringStream s(xml);
    copy.LoadFromStream(&s);
    ASSERT_EQ(copy.Objects().Count(), 1);
    auto *r = dynamic_cast<TlvxLineView *>(copy.Objects()[0]);
    ASSERT_TRUE(r) << xml.toStdString();
    EXPECT_TRUE(r->ArrowEnd());
    EXPECT_FALSE(r->ArrowStart());
    EXPECT_EQ(r->ArrowLength(), 12);
    EXPECT_EQ(r->ArrowWidth(), 3);
    EXPECT_TRUE(r->ArrowSolid());
    EXPECT_EQ(r->Color(), clRed);
    EXPECT_EQ(double(r->Frame()->Width()), 2.5);
    EXPECT_EQ(r->TagStr(), "t");
    EXPECT_EQ(save(&copy), xml);
    EXPECT_EQ(r->GetDescription(), lvxResources()->Get("obLine"));
    EXPECT_FALSE(r->lvComponentStyle().Contains(csDefaultDiff));
}
