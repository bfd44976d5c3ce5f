#include "report/model/lvxClass.h"
#include "report/model/lvxXMLSerializer.h"
#include "report/model/lvxUtils.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A canvas that keeps every figure with the pen and brush it was drawn with.
struct Figure {
    enum Kind { Line, Fill, Rect, Ellipse } kind;
    int x1, y1, x2, y2;
    TColor penColor;
    TPenStyle penStyle;
    int penWidth;
    TPenEndCap cap;
    std::vector<int> dashes;
    TColor brushColor;
    TBrushStyle brushStyle;
    int bkMode;
};

class RecordingCanvas : public TCanvas {
public:
    std::vector<Figure> figures;
    void LineTo(int X, int Y) override
    {
        add(Figure::Line, PenPos().X, PenPos().Y, X, Y);
        m_pos = {X, Y};
    }
    void FillRect(const TRect &R) override { add(Figure::Fill, R.Left, R.Top, R.Right, R.Bottom); }
    void Rectangle(int X1, int Y1, int X2, int Y2) override { add(Figure::Rect, X1, Y1, X2, Y2); }
    void Ellipse(int X1, int Y1, int X2, int Y2) override { add(Figure::Ellipse, X1, Y1, X2, Y2); }
    std::vector<Figure> of(Figure::Kind k) const
    {
        std::vector<Figure> out;
        for (const Figure &f : figures)
            if (f.kind == k)
                out.push_back(f);
        return out;
    }

private:
    void add(Figure::Kind k, int x1, int y1, int x2, int y2)
    {
        figures.push_back({k, x1, y1, x2, y2, Pen()->Color(), Pen()->Style(), Pen()->Width(), Pen()->EndCap(),
                           Pen()->UserStyle(), Brush()->Color(), Brush()->Style(), BkMode()});
    }
};

QString roundTrip(TPersistent *From, TPersistent *To)
{
    TMemoryStream stream;
    TlvxXMLSerializer s(&stream);
    const QString text = s.ObjToXML(From);
    s.XMLToObj(text, To);
    return text;
}

} // namespace

TEST(LvxFill, KindsAndDefaults)
{
    for (TlvxFillType k : {ftBrush, ftGradient, ftGlass}) {
        std::unique_ptr<TlvxCustomFill> f(lvxCreateFill(k));
        ASSERT_TRUE(f);
        EXPECT_EQ(lvxGetFillType(f.get()), k);
    }
    EXPECT_EQ(lvxCreateFill(TlvxFillType(7)), nullptr);
    EXPECT_EQ(lvxGetFillType(nullptr), ftBrush);

    TlvxBrushFill b;
    EXPECT_EQ(b.BackColor(), clNone);
    TlvxGlassFill glass;
    EXPECT_EQ(glass.Color(), clGray);
    EXPECT_EQ(double(glass.Blend()), 0.5);

    // Assign copies only from a fill of its own class.
    TlvxGradientFill g;
    g.SetStartColor(clRed);
    b.SetBackColor(clBlue);
    b.Assign(&g);
    EXPECT_EQ(b.BackColor(), clBlue);
    TlvxGradientFill g2;
    g2.Assign(&g);
    EXPECT_EQ(g2.StartColor(), clRed);
}

TEST(LvxFill, ColoursOfGradientAndGlass)
{
    TlvxGradientFill g; // white to black
    EXPECT_EQ(g.GetColor(), RGB(128, 128, 128));
    g.SetStartColor(RGB(0, 100, 200));
    g.SetEndColor(RGB(255, 100, 0));
    EXPECT_EQ(g.GetColor(), RGB(127, 100, 100));

    TlvxGlassFill glass;
    glass.SetColor(RGB(0, 100, 255));
    glass.SetBlend(0.5);
    // 255 * 0.5 = 127.5 and 155 * 0.5 = 77.5 round half to even.
    EXPECT_EQ(glass.BlendColor(), RGB(128, 178, 255));
    EXPECT_EQ(glass.HatchColor(), RGB(128, 178, 255) - 0x060606);
}

TEST(LvxFill, TemplateRoundTrip)
{
    // A glass fill keeps any colour through a template, white included.
    for (TColor c : {clWhite, clGray, clRed}) {
        TlvxGlassFill a, b;
        a.SetColor(c);
        const QString text = roundTrip(&a, &b);
        EXPECT_EQ(b.Color(), c) << text.toStdString();
        EXPECT_TRUE(text.contains("Blend=")); // always written
    }
    TlvxGlassFill fresh;
    const QString text = TlvxXMLSerializer(nullptr).ObjToXML(&fresh);
    EXPECT_FALSE(text.contains("Color"));

    TlvxGradientFill g;
    EXPECT_EQ(TlvxXMLSerializer(nullptr).ObjToXML(&g), " GradientStyle=\"gsHorizontal\"");
    TlvxBrushFill bf;
    EXPECT_EQ(TlvxXMLSerializer(nullptr).ObjToXML(&bf), "");
    bf.SetStyle(bsCross);
    bf.SetBackColor(clRed);
    TlvxBrushFill bf2;
    roundTrip(&bf, &bf2);
    EXPECT_EQ(bf2.Style(), bsCross);
    EXPECT_EQ(bf2.BackColor(), clRed);
}

TEST(LvxFill, DifferenceText)
{
    TlvxBrushFill a, b;
    EXPECT_EQ(a.Diff(&b, "Fill"), "");
    a.SetStyle(bsCross);
    EXPECT_EQ(a.Diff(&b, "Fill"), " Fill.Style=\"6\"");
    // Against a fill of another class every attribute is written.
    TlvxGradientFill g;
    EXPECT_EQ(g.Diff(&a, "Fill"), " Fill.StartColor=\"16777215\" Fill.EndColor=\"0\" Fill.GradientStyle=\"0\"");
    TlvxGlassFill x, y;
    x.SetBlend(0.50000001L); // compared exactly
    x.SetHatch(true);
    EXPECT_EQ(x.Diff(&y, "F"), " F.Blend=\"" + lvxFloatToXML(0.50000001L) + "\" F.Hatch=\"1\"");
    y.SetColor(clBtnFace); // system colours are negative
    EXPECT_EQ(y.Diff(&x, "F").section('"', 0, 1), " F.Color=\"" + QString::number(clBtnFace));
    EXPECT_LT(clBtnFace, 0);
}

TEST(LvxFill, BrushDrawing)
{
    RecordingCanvas c;
    TlvxBrushFill f;
    f.Draw(&c, 0, 0, 10, 10, 1, 1);
    EXPECT_TRUE(c.figures.empty()); // clNone, solid: nothing painted

    f.SetBackColor(clYellow);
    f.SetForeColor(clRed);
    f.SetStyle(bsDiagCross);
    c.Pen()->SetStyle(psDot);
    f.Draw(&c, 2, 3, 12, 13, 1, 1);
    ASSERT_EQ(c.figures.size(), 2u);
    EXPECT_EQ(c.figures[0].kind, Figure::Fill);
    EXPECT_EQ(c.figures[0].brushColor, clYellow);
    EXPECT_EQ(c.figures[0].brushStyle, bsSolid);
    const Figure &h = c.figures[1];
    EXPECT_EQ(h.kind, Figure::Rect);
    EXPECT_EQ((std::vector<int>{h.x1, h.y1, h.x2, h.y2}), (std::vector<int>{2, 3, 13, 14}));
    EXPECT_EQ(h.brushStyle, bsDiagCross);
    EXPECT_EQ(h.brushColor, clRed);
    EXPECT_EQ(h.bkMode, TRANSPARENT);
    EXPECT_EQ(h.penStyle, psClear);
    EXPECT_EQ(c.Pen()->Style(), psDot);
}

TEST(LvxFill, GradientSteps)
{
    RecordingCanvas c;
    TlvxGradientFill g;
    g.SetStartColor(RGB(0, 0, 0));
    g.SetEndColor(RGB(255, 0, 0));
    g.Draw(&c, 0, 0, 100, 20, 1, 1);
    auto fills = c.of(Figure::Fill);
    ASSERT_EQ(fills.size(), 256u);
    EXPECT_EQ(fills.back().brushColor, RGB(255, 0, 0));
    EXPECT_EQ(fills.back().x2, 100);
    EXPECT_EQ(fills[0].x1, 0);
    int covered = 0;
    for (const Figure &f : fills)
        covered += f.x2 - f.x1;
    EXPECT_EQ(covered, 100);

    // Centre gradient: outer rows first, the middle in the end colour.
    c.figures.clear();
    g.SetGradientStyle(gsVertCenter);
    g.Draw(&c, 0, 0, 30, 10, 1, 1);
    fills = c.of(Figure::Fill);
    ASSERT_EQ(fills.size(), 12u);
    std::vector<int> rows;
    for (const Figure &f : fills)
        rows.push_back(f.y1);
    EXPECT_EQ(rows, (std::vector<int>{0, 9, 1, 8, 2, 7, 3, 6, 4, 5, 5, 4}));
    EXPECT_EQ(fills[0].brushColor, RGB(0, 0, 0));
    EXPECT_EQ(fills[10].brushColor, RGB(255, 0, 0));
    EXPECT_EQ(fills[11].brushColor, RGB(255, 0, 0));

    // One pixel high: the single step is the start colour.
    c.figures.clear();
    g.Draw(&c, 0, 0, 30, 1, 1, 1);
    EXPECT_EQ(c.of(Figure::Fill)[0].brushColor, RGB(0, 0, 0));

    c.figures.clear();
    g.SetGradientStyle(gsElliptic);
    g.Draw(&c, 0, 0, 40, 40, 1, 1);
    EXPECT_EQ(c.of(Figure::Ellipse).size(), 156u);
    EXPECT_FALSE(c.HasClip()); // clip restored
}

TEST(LvxFill, GlassHalves)
{
    struct Case {
        TlvxGlassFillOrientation o;
        TRect half;
    } cases[] = {
        {foVertical, TRect(0, 0, 5, 10)},
        {foHorizontal, TRect(0, 0, 11, 5)},
        {foVerticalMirror, TRect(5, 0, 11, 10)},
        {foHorizontalMirror, TRect(0, 5, 11, 10)},
    };
    for (const Case &k : cases) {
        RecordingCanvas c;
        TlvxGlassFill f;
        f.SetOrientation(k.o);
        f.Draw(&c, 0, 0, k.o == foVertical ? 10 : 11, 10, 1, 1);
        auto fills = c.of(Figure::Fill);
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(fills[0].brushColor, clGray);
        EXPECT_EQ(fills[1].brushColor, f.BlendColor());
        EXPECT_EQ(TRect(fills[1].x1, fills[1].y1, fills[1].x2, fills[1].y2), k.half) << int(k.o);
    }
    RecordingCanvas c;
    TlvxGlassFill f;
    f.SetHatch(true);
    f.Draw(&c, 0, 0, 10, 10, 1, 1);
    ASSERT_EQ(c.of(Figure::Rect).size(), 1u);
    EXPECT_EQ(c.of(Figure::Rect)[0].brushStyle, bsBDiagonal);
    EXPECT_EQ(c.of(Figure::Rect)[0].brushColor, f.HatchColor());
    f.SetColor(clNone);
    c.figures.clear();
    f.Draw(&c, 0, 0, 10, 10, 1, 1);
    EXPECT_TRUE(c.figures.empty());
}

TEST(LvxFrame, SettersReachTheLines)
{
    TlvxFrame f;
    f.LeftLine()->SetColor(clRed);
    f.SetColor(clBlue);
    EXPECT_EQ(f.LeftLine()->Color(), clBlue);
    f.SetStyle(fsDouble);
    f.SetWidth(2);
    for (TlvxFrameLine *l : {f.LeftLine(), f.TopLine(), f.RightLine(), f.BottomLine()}) {
        EXPECT_EQ(l->Style(), fsDouble);
        EXPECT_EQ(double(l->Width()), 2.0);
        EXPECT_EQ(l->Frame(), &f);
    }
    TlvxFrameLine other;
    other.SetColor(clGreen);
    f.SetTopLine(&other);
    EXPECT_EQ(f.TopLine()->Color(), clGreen);
    EXPECT_EQ(f.TopLine()->Frame(), &f);

    // Anything but a line or a frame cannot be assigned to one.
    TlvxBrushFill fill;
    EXPECT_ANY_THROW(f.LeftLine()->Assign(&fill));
    EXPECT_ANY_THROW(f.Assign(&fill));

    TlvxFrame g;
    g.Assign(&f);
    EXPECT_EQ(g.TopLine()->Color(), clGreen);
    EXPECT_EQ(g.LeftLine()->Color(), clBlue);
    EXPECT_EQ(g.Style(), fsDouble);
}

TEST(LvxFrame, TemplateRoundTrip)
{
    TlvxFrame f;
    EXPECT_EQ(TlvxXMLSerializer(nullptr).ObjToXML(&f), " Typ=\"0\"");
    f.SetColor(clRed);
    f.SetWidth(2);
    f.SetShadowWidth(3);
    f.SetTyp({ftLeft, ftBottom});
    f.BottomLine()->SetColor(clBlue);
    f.BottomLine()->SetWidth(0.5);
    TlvxFrame g;
    const QString text = roundTrip(&f, &g);
    EXPECT_EQ(text, " Color=\"255\" ShadowWidth=\"3\" Typ=\"9\" Width=\"2\" BottomLine.Color=\"16711680\""
                    " BottomLine.Width=\"" + lvxFloatToXML(0.5) + "\"");
    EXPECT_EQ(g.LeftLine()->Color(), clRed);
    EXPECT_EQ(g.BottomLine()->Color(), clBlue);
    EXPECT_EQ(double(g.BottomLine()->Width()), 0.5);
    EXPECT_EQ(double(g.TopLine()->Width()), 2.0);
    EXPECT_EQ(double(g.ShadowWidth()), 3.0);
}

TEST(LvxFrame, DifferenceText)
{
    TlvxFrame a, b;
    EXPECT_EQ(a.Diff(&b), "");
    // Lines following the frame carry nothing; a line of its own colour
    // writes it even when the template's line had the same.
    a.SetColor(clRed);
    b.LeftLine()->SetColor(clBlue);
    a.LeftLine()->SetColor(clBlue);
    EXPECT_EQ(a.Diff(&b), " Frame.Color=\"255\" Frame.LeftLine.Color=\"16711680\"");

    TlvxFrame c, d;
    c.TopLine()->SetStyle(fsDot);
    c.RightLine()->SetWidth(1.00001L); // within the tolerance
    c.SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    c.SetDropShadow(true);
    EXPECT_EQ(c.Diff(&d), " Frame.DropShadow=\"1\" Frame.Typ=\"15\" Frame.TopLine.Style=\"2\"");
}

TEST(LvxFrame, SolidSidesAndShadow)
{
    RecordingCanvas c;
    TlvxFrame f;
    f.SetTyp({ftLeft, ftTop});
    f.SetWidth(3);
    f.SetColor(clRed);
    f.Draw(&c, 10, 20, 50, 60, 1, 1);
    auto lines = c.of(Figure::Line);
    ASSERT_EQ(lines.size(), 2u);
    // Left: from the top corner (top neighbour) to 1 short of the bottom.
    EXPECT_EQ((std::vector<int>{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}),
              (std::vector<int>{10, 20, 10, 59}));
    EXPECT_EQ(lines[0].penWidth, 3);
    EXPECT_EQ(lines[0].cap, pecSquare);
    EXPECT_EQ(lines[0].penColor, clRed);
    // Top: from the left corner to 1 short of the right.
    EXPECT_EQ((std::vector<int>{lines[1].x1, lines[1].y1, lines[1].x2, lines[1].y2}),
              (std::vector<int>{10, 20, 49, 20}));
    EXPECT_EQ(c.Pen()->EndCap(), pecDefault); // the canvas pen is back

    // Shadow of width 4 at scale 1.
    c.figures.clear();
    TlvxFrame s;
    s.SetDropShadow(true);
    s.SetShadowColor(clGray);
    s.Draw(&c, 10, 20, 50, 60, 1, 1);
    lines = c.of(Figure::Line);
    ASSERT_EQ(lines.size(), 8u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ((std::vector<int>{lines[k].x1, lines[k].y1, lines[k].x2, lines[k].y2}),
                  (std::vector<int>{50 + k, 24, 50 + k, 60}));
        EXPECT_EQ((std::vector<int>{lines[4 + k].x1, lines[4 + k].y1, lines[4 + k].x2, lines[4 + k].y2}),
                  (std::vector<int>{14, 60 + k, 54, 60 + k}));
        EXPECT_EQ(lines[k].penColor, clGray);
    }

    // Nothing but the shadow when the frame has no colour or no width.
    for (int variant = 0; variant < 2; ++variant) {
        c.figures.clear();
        TlvxFrame n;
        n.SetTyp({ftLeft});
        if (variant == 0)
            n.SetColor(clNone);
        else
            n.SetWidth(0);
        n.Draw(&c, 0, 0, 10, 10, 1, 1);
        EXPECT_TRUE(c.figures.empty());
    }
}

TEST(LvxFrame, StyledSides)
{
    // Double frame at width 1: two one-pixel lines 2 apart on each side.
    RecordingCanvas c;
    TlvxFrame f;
    f.SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    f.SetStyle(fsDouble);
    f.Draw(&c, 10, 10, 30, 30, 1, 1);
    auto lines = c.of(Figure::Line);
    ASSERT_EQ(lines.size(), 8u);
    // Left side: outer at x 9 lengthened, inner at x 11 shortened.
    EXPECT_EQ((std::vector<int>{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}),
              (std::vector<int>{9, 9, 9, 31}));
    EXPECT_EQ((std::vector<int>{lines[1].x1, lines[1].y1, lines[1].x2, lines[1].y2}),
              (std::vector<int>{11, 11, 11, 29}));
    // Right side: outer at +1.
    EXPECT_EQ((std::vector<int>{lines[2].x1, lines[2].y1, lines[2].x2, lines[2].y2}),
              (std::vector<int>{29, 11, 29, 29}));
    EXPECT_EQ((std::vector<int>{lines[3].x1, lines[3].y1, lines[3].x2, lines[3].y2}),
              (std::vector<int>{31, 9, 31, 31}));
    EXPECT_EQ(c.Brush()->Style(), bsClear);

    // Dashed at width 2: two one-pixel styled lines; the left starts one
    // pixel higher only with a two-pixel pen, which dashed pens never are.
    c.figures.clear();
    TlvxFrame d;
    d.SetTyp({ftLeft, ftBottom});
    d.SetStyle(fsDash);
    d.SetWidth(2);
    d.Draw(&c, 10, 10, 30, 30, 1, 1);
    lines = c.of(Figure::Line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].penStyle, psDash);
    EXPECT_EQ(lines[0].penWidth, 1);
    EXPECT_EQ((std::vector<int>{lines[0].x1, lines[0].y1, lines[1].x1}), (std::vector<int>{9, 10, 10}));
    // Bottom of a non-solid frame with a one-pixel pen reaches one further.
    EXPECT_EQ((std::vector<int>{lines[2].y1, lines[2].x2, lines[3].y1}), (std::vector<int>{29, 31, 30}));

    // Dotted patterns: squares of the width, round dots every 2w.
    for (TlvxFrameStyle s : {fsSquare, fsAltDot}) {
        c.figures.clear();
        TlvxFrame q;
        q.SetTyp({ftTop});
        q.SetStyle(s);
        q.SetWidth(3);
        q.Draw(&c, 0, 0, 30, 30, 1, 1);
        lines = c.of(Figure::Line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].penWidth, 3);
        EXPECT_EQ(lines[0].dashes, s == fsSquare ? (std::vector<int>{3, 3}) : (std::vector<int>{0, 6}));
        EXPECT_EQ(lines[0].cap, s == fsSquare ? pecFlat : pecRound);
    }
}

TEST(LvxFrame, DrawsOnPixels)
{
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        TPainterCanvas c(&img);
        TlvxFrame f;
        f.SetTyp({ftLeft, ftRight, ftTop, ftBottom});
        f.SetColor(clRed);
        f.SetWidth(2);
        f.Draw(&c, 10, 10, 30, 30, 1, 1);
    }
    EXPECT_EQ(img.pixel(10, 20), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(20, 30), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(20, 20), qRgb(255, 255, 255));
}

TEST(LvxFrame, DashedSidesKeepTheirDashesOnAPrinter)
{
    // A cut line drawn at a printer's scale keeps the dashes the preview
    // shows: the gaps grow with the scale instead of closing up.
    for (long double scale : {1.0L, 6.25L}) {
        const int length = int(300 * scale);
        QImage img(length + 20, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            TPainterCanvas c(&img, 96);
            TlvxFrame f;
            f.SetTyp({ftTop});
            f.SetStyle(fsDash);
            f.SetColor(clBlack);
            f.Draw(&c, 10, 20, 10 + length, 30, scale, scale);
        }
        int longestGap = 0, gap = 0, dark = 0;
        for (int x = 10; x < 10 + length; ++x) {
            const bool ink = qGray(img.pixel(x, 20)) < 128;
            dark += ink;
            gap = ink ? 0 : gap + 1;
            longestGap = std::max(longestGap, gap);
        }
        SCOPED_TRACE(double(scale));
        EXPECT_GE(longestGap, int(2 * scale) - 1); // 4 on, 2 off on screen
        EXPECT_LE(longestGap, int(2 * scale) + 1);
        EXPECT_NEAR(double(dark) / length, 4.0 / 6, 0.1);
    }
}

// A shadow or a dashed side is drawn one pixel line at a time: a width far
// beyond a page (1e95 or 1e9 read from a file) draws at most a page's worth
// of lines instead of never ending.
TEST(LvxFrame, HugeWidthsDrawAtMostAPageOfLines)
{
    struct TCountingCanvas : RecordingCanvas {
        void LineTo(int X, int Y) override
        {
            if (figures.size() > 100000)
                throw Exception(QStringLiteral("too many lines"));
            RecordingCanvas::LineTo(X, Y);
        }
    };
    const int most = int(lvxPageLimit);
    TlvxFrame shadow;
    shadow.SetDropShadow(true);
    shadow.SetShadowWidth(1e95L);
    TlvxFrame dashed;
    dashed.SetTyp({ftLeft, ftTop});
    dashed.SetStyle(fsDashDotDot);
    dashed.SetWidth(1e9L);
    for (TlvxFrame *f : {&shadow, &dashed}) {
        TCountingCanvas c;
        ASSERT_NO_THROW(f->Draw(&c, 10, 20, 50, 60, 1, 1));
        EXPECT_EQ(c.of(Figure::Line).size(), 2u * most);
    }
}
