/*
 * Checks TlvxView and TlvxShapeView: how BeginDraw turns bounds into pixels, background, frame,
 * fill and outline drawing, fill kinds, legacy links, dataset binding, tag expansion over a print
 * cycle, mirroring, difference text and the XML round trip. ShapeCanvas records each drawing call
 * with its integer arguments and the brush and pen in force, so most tests compare figures instead
 * of pixels; a few paint a QImage through TPainterCanvas. CalcReport answers a few fixed
 * expressions and records the Self value, and the save and load helpers move a whole report
 * through memory streams.
 */
#include "ModelFixtures.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXMLSerializer.h"

#include "platform/core/Streams.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A canvas that keeps the figures drawn on it.
struct Shape {
    // kind names the canvas call; v holds its integer arguments in call order.
    QString kind;
    std::vector<int> v;
    TColor brushColor;
    TBrushStyle brushStyle;
    TColor penColor;
    TPenStyle penStyle;
    int penWidth;
};

class ShapeCanvas : public TCanvas {
public:
    std::vector<Shape> shapes;
    // The pen is moved to the end point here, so the next LineTo starts from there.
    void LineTo(int X, int Y) override
    {
        add("line", {PenPos().X, PenPos().Y, X, Y});
        m_pos = {X, Y};
    }
    void FillRect(const TRect &R) override { add("fill", {R.Left, R.Top, R.Right, R.Bottom}); }
    void Rectangle(int X1, int Y1, int X2, int Y2) override { add("rect", {X1, Y1, X2, Y2}); }
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) override
    {
        add("round", {X1, Y1, X2, Y2, X3, Y3});
    }
    void Ellipse(int X1, int Y1, int X2, int Y2) override { add("ellipse", {X1, Y1, X2, Y2}); }
    void Polygon(const std::vector<TPoint> &P) override
    {
        std::vector<int> v;
        for (const TPoint &p : P) {
            v.push_back(p.X);
            v.push_back(p.Y);
        }
        add("polygon", v);
    }

private:
    // The brush and pen are captured at call time, so tests can check the style used for each
    // figure.
    void add(const char *k, std::vector<int> v)
    {
        shapes.push_back({QString::fromLatin1(k), std::move(v), Brush()->Color(), Brush()->Style(), Pen()->Color(),
                          Pen()->Style(), Pen()->Width()});
    }
};

// A report that calculates a few fixed expressions and records "Self".
class CalcReport : public TTestReport {
public:
    TlvxComponent *self = nullptr;
    Variant Calc(const QString &Expr) override
    {
        // "a" yields text with brackets, to show that inserted text is not expanded again.
        if (Expr == "a")
            return Variant(QStringLiteral("[b]"));
        if (Expr == "n")
            return Variant(42);
        // The quoted bracket expression, to show that a ] inside quotes does not close the
        // bracket.
        if (Expr == "\"]\"")
            return Variant(QStringLiteral("q"));
        // Any other expression gives Null, which expands to nothing.
        return Variant::Null();
    }
    void SetSelfValue(TlvxComponent *C) override { self = C; }
};

QByteArray save(TlvxComponent *root)
{
    TMemoryStream s;
    root->SaveToStream(&s);
    return s.Bytes();
}

void load(TlvxComponent *root, const QByteArray &xml)
{
    TStringStream s(xml);
    root->LoadFromStream(&s);
}

} // namespace

TEST(LvxView, PixelRectangle)
{
    TTestReport report;
    auto *v = new TlvxShapeView(&report);
    v->SetBounds(10, 0, 20, 10);
    ShapeCanvas c;
    // Scale 1.5 and offset 3: FX = 10 * 1.5 + 3 = 18 and FX1 = (10 + 20) * 1.5 + 3 = 48.
    v->BeginDraw(&c, 1.5, 1.5, 3, 3);
    EXPECT_EQ(v->FX, 18);
    EXPECT_EQ(v->FX1, 48);
    v->Frame()->SetDropShadow(true);
    v->BeginDraw(&c, 1.5, 1.5, 3, 3);
    // A shadow of 4 takes 4 * 1.5 = 6 pixels off the right side: FX1 = 48 - 6 = 42, and FDX = 42 -
    // 18 = 24.
    EXPECT_EQ(v->FX1, 42);
    EXPECT_EQ(v->FDX, 24);
    EXPECT_EQ(double(v->ShadowSize()), 4.0);
    v->Frame()->SetWidth(3);
    v->BeginDraw(&c, 1.5, 1.5, 3, 3);
    // A frame width of 3 at scale 1.5 gives 4.5 pixels.
    EXPECT_EQ(v->FFrameWidth, 4); // Round(4.5) half to even
}

TEST(LvxView, BackgroundReachesUnderTheFrame)
{
    TTestReport report;
    auto *v = new TlvxShapeView(&report);
    v->SetBounds(10, 10, 20, 20);
    v->SetColor(clYellow);
    v->Frame()->SetWidth(3);
    v->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    ShapeCanvas c;
    v->BeginDraw(&c, 1, 1, 0, 0);
    v->DrawBackground();
    ASSERT_EQ(c.shapes.size(), 1u);
    // For a rectangle from 10 to 30 with a frame width of 3, the fill runs from 8 to 33, past both
    // edges.
    EXPECT_EQ(c.shapes[0].v, (std::vector<int>{8, 8, 33, 33}));
    EXPECT_EQ(c.shapes[0].brushColor, clYellow);
}

TEST(LvxView, FillKindAndColour)
{
    TlvxShapeView v;
    v.SetColor(clRed);
    v.SetFillType(ftBrush); // the same kind keeps the fill
    EXPECT_EQ(v.Color(), clRed);
    EXPECT_EQ(v.BrushStyle(), bsSolid);
    v.SetFillType(ftGradient); // another kind starts from its defaults
    EXPECT_EQ(v.FillType(), ftGradient);
    // The gradient's defaults show as a grey colour and a clear brush.
    EXPECT_EQ(v.Color(), RGB(128, 128, 128));
    EXPECT_EQ(v.BrushStyle(), bsClear);
    v.SetBrushStyle(bsCross);
    v.SetFillType(ftGlass);
    v.SetColor(clRed); // changes nothing on a glass fill
    // A glass fill reports clGray whatever colour was set before it.
    EXPECT_EQ(v.Color(), clGray);
    v.SetFillType(TlvxFillType(9)); // no such kind: the fill stays
    EXPECT_EQ(v.FillType(), ftGlass);

    TlvxGradientFill g;
    g.SetEndColor(clBlue);
    // SetFill takes both the kind and the settings of the fill it is given.
    v.SetFill(&g);
    ASSERT_EQ(v.FillType(), ftGradient);
    EXPECT_EQ(static_cast<TlvxGradientFill *>(v.Fill())->EndColor(), clBlue);

    v.SetPrintable(false);
    // Printable false keeps only the preview and export visibilities, and true brings printing
    // back.
    EXPECT_EQ(v.Visibility(), (TlvxVisibilityTypes{vsPreview, vsExport}));
    v.SetPrintable(true);
    EXPECT_TRUE(v.Printable());
}

TEST(LvxView, LegacyURL)
{
    struct Case {
        const char *url;
        TlvxHyperlinkKind kind;
        const char *value;
    } cases[] = {{"@5", hkPageNumber, "5"}, {"#topo", hkAnchor, "topo"}, {"http://a", hkURL, "http://a"}};
    for (const Case &k : cases) {
        TlvxShapeView v;
        v.SetURL(k.url);
        EXPECT_EQ(v.Hyperlink()->Kind, k.kind);
        EXPECT_EQ(v.Hyperlink()->Value, k.value);
        // The URL property always reads empty, and setting it empty leaves the hyperlink as it
        // was.
        EXPECT_EQ(v.URL(), "");
        v.SetURL("");
        EXPECT_EQ(v.Hyperlink()->Value, k.value);
    }
    TlvxShapeView v;
    v.SetURL("@" + QString(300, 'x'));
    // The value is cut to 255 characters.
    EXPECT_EQ(v.Hyperlink()->Value.size(), 255);
}

TEST(LvxView, DataSetBinding)
{
    TTestReport report;
    auto *v = new TlvxShapeView(&report);
    // The dataset has no owner, so the test deletes it itself; the view hears of the deletion and
    // drops its pointer.
    auto *ds = new TComponent(nullptr);
    ds->SetName("Clientes");
    v->SetDataSet(ds);
    v->SetDataField("NOME");
    EXPECT_TRUE(v->IsDataField());
    EXPECT_EQ(v->DataSetName(), "Clientes");
    delete ds; // the binding goes, the name stays
    EXPECT_EQ(v->DataSet(), nullptr);
    EXPECT_EQ(v->DataSetName(), "Clientes");
    EXPECT_FALSE(v->IsDataField());
    v->SetDataSetName("Outro");
    EXPECT_EQ(v->DataSetName(), "Outro");

    // A name binds the dataset of that user name, any case.
    TlvxUserDataSet vendas;
    vendas.SetUserName("Vendas");
    // The name is matched ignoring case, and the stored name takes the dataset's own spelling.
    v->SetDataSetName("VENDAS");
    EXPECT_EQ(v->DataSet(), &vendas);
    EXPECT_EQ(v->DataSetName(), "Vendas");
    v->SetDataSetName("");
    EXPECT_EQ(v->DataSet(), nullptr);
}

TEST(LvxView, PrintCycleExpandsTagAndRestores)
{
    CalcReport report;
    auto *v = new TlvxShapeView(&report);
    v->SetTagStr("x[a]y[n]z[nulo]w[\"]\"]");
    v->Hyperlink()->Value = "link";
    // BeforePrint and GetData both set the report's Self to the view before calculating.
    v->BeforePrint();
    EXPECT_EQ(report.self, v);
    report.self = nullptr;
    v->GetData();
    EXPECT_EQ(report.self, v);
    // Inserted text is not expanded again; a bracket inside quotes is text.
    EXPECT_EQ(v->TagStr(), "x[b]y42zwq");
    v->Hyperlink()->Value = "changed";
    v->SetHeight(99);
    // AfterPrint brings back the tag and link value saved before printing, and the height set
    // during printing goes back to 0.
    v->AfterPrint();
    EXPECT_EQ(v->TagStr(), "x[a]y[n]z[nulo]w[\"]\"]");
    EXPECT_EQ(v->Hyperlink()->Value, "link");
    EXPECT_EQ(double(v->Height()), 0.0);

    QString open = "a[n] b[unclosed";
    v->ExpandVariables(open);
    // A bracket that never closes is left as text.
    EXPECT_EQ(open, "a42 b[unclosed");
}

TEST(LvxView, MirrorSwapsSidesAndLines)
{
    TlvxShapeView v;
    v.Frame()->SetTyp({ftLeft, ftTop});
    v.Frame()->LeftLine()->SetColor(clRed);
    v.Frame()->RightLine()->SetWidth(5);
    // The right-to-left mode swaps left and right in the side set and swaps the two line objects'
    // settings.
    v.MirrorContent(TlvxMirrorControlModes{mcmRTLAppearance}.Bits());
    EXPECT_EQ(v.Frame()->Typ(), (TlvxFrameTypes{ftRight, ftTop}));
    EXPECT_EQ(v.Frame()->RightLine()->Color(), clRed);
    EXPECT_EQ(double(v.Frame()->LeftLine()->Width()), 5.0);
    v.Frame()->SetTyp({ftTop, ftBottom});
    v.MirrorContent(TlvxMirrorControlModes{mcmBTTAppearance}.Bits());
    EXPECT_EQ(v.Frame()->Typ(), (TlvxFrameTypes{ftTop, ftBottom})); // both sides: the set stays
}

TEST(LvxShapeView, Outlines)
{
    // With bounds 40 by 100, rectangles and ellipses get right and bottom one past the edge (41,
    // 101), while polygons and lines end at 40, 100. Curve 0 gives a corner of 10 and curve 2
    // gives 20. The triangle repeats its first point to close.
    struct Case {
        TlvxShapeKind kind;
        int curve;
        QString figure;
        std::vector<int> v;
    } cases[] = {
        {skRectangle, 0, "rect", {0, 0, 41, 101}},
        {skRoundRectangle, 0, "round", {0, 0, 41, 101, 10, 10}},
        {skRoundRectangle, 2, "round", {0, 0, 41, 101, 20, 20}},
        {skEllipse, 0, "ellipse", {0, 0, 41, 101}},
        {skTriangle, 0, "polygon", {40, 100, 0, 100, 20, 0, 40, 100}},
        {skDiamond, 0, "polygon", {20, 0, 40, 50, 20, 100, 0, 50}},
        {skDiagonal1, 0, "line", {0, 100, 40, 0}},
        {skDiagonal2, 0, "line", {0, 0, 40, 100}},
    };
    for (const Case &k : cases) {
        TTestReport report;
        auto *v = new TlvxShapeView(&report);
        v->SetBounds(0, 0, 40, 100);
        v->SetShape(k.kind);
        v->SetCurve(k.curve);
        v->SetColor(clYellow);
        ShapeCanvas c;
        v->Draw(&c, 1, 1, 0, 0);
        ASSERT_EQ(c.shapes.size(), 1u) << int(k.kind);
        EXPECT_EQ(c.shapes[0].kind, k.figure);
        EXPECT_EQ(c.shapes[0].v, k.v) << int(k.kind);
        EXPECT_EQ(c.shapes[0].penColor, clBlack);
        // A line has no inside, so only the other figures are checked for the brush colour.
        if (k.figure != "line") {
            EXPECT_EQ(c.shapes[0].brushColor, clYellow);
        }
    }
}

TEST(LvxShapeView, HatchAndTransparent)
{
    TTestReport report;
    auto *v = new TlvxShapeView(&report);
    v->SetBounds(0, 0, 10, 10);
    ShapeCanvas c;
    v->Draw(&c, 1, 1, 0, 0); // no colour: outline only
    ASSERT_EQ(c.shapes.size(), 1u);
    EXPECT_EQ(c.shapes[0].brushStyle, bsClear);

    c.shapes.clear();
    v->SetColor(clYellow);
    v->SetBrushStyle(bsCross);
    v->Frame()->SetColor(clBlue);
    v->Frame()->SetStyle(fsDash);
    v->Draw(&c, 1, 1, 0, 0);
    ASSERT_EQ(c.shapes.size(), 2u); // colour first, then the hatch in the frame colour
    EXPECT_EQ(c.shapes[0].brushColor, clYellow);
    EXPECT_EQ(c.shapes[0].brushStyle, bsSolid);
    EXPECT_EQ(c.shapes[1].brushStyle, bsCross);
    EXPECT_EQ(c.shapes[1].brushColor, clBlue);
    EXPECT_EQ(c.shapes[1].penStyle, psDash);

    c.shapes.clear();
    v->Frame()->SetColor(clNone);
    v->Draw(&c, 1, 1, 0, 0);
    // A frame colour of clNone turns the outline pen off.
    EXPECT_EQ(c.shapes[0].penStyle, psClear);
}

TEST(LvxShapeView, DoubleFrame)
{
    TTestReport report;
    auto *v = new TlvxShapeView(&report);
    v->SetBounds(10, 10, 40, 30);
    v->SetShape(skEllipse);
    v->Frame()->SetStyle(fsDouble);
    v->Frame()->SetWidth(2);
    ShapeCanvas c;
    v->Draw(&c, 1, 1, 0, 0);
    ASSERT_EQ(c.shapes.size(), 2u);
    // The outer ellipse spans the bounds; the inner one is inset by 4 on each side for a frame
    // width of 2.
    EXPECT_EQ(c.shapes[0].v, (std::vector<int>{10, 10, 51, 41}));
    EXPECT_EQ(c.shapes[1].v, (std::vector<int>{14, 14, 47, 37}));
    EXPECT_EQ(c.shapes[0].penStyle, psSolid);
    // The double style set on the frame is passed on to each of the four lines.
    for (TlvxFrameLine *l : {v->Frame()->LeftLine(), v->Frame()->TopLine(), v->Frame()->RightLine(),
                             v->Frame()->BottomLine()})
        EXPECT_EQ(l->Style(), fsDouble);
    // Drawing leaves the view's bounds unchanged.
    EXPECT_EQ(double(v->Left()), 10.0);
    EXPECT_EQ(double(v->Width()), 40.0);
    EXPECT_EQ(double(v->Height()), 30.0);
}

TEST(LvxShapeView, GradientInsideTheOutline)
{
    QImage img(60, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    TTestReport report;
    auto *v = new TlvxShapeView(&report);
    v->SetBounds(10, 10, 40, 40);
    v->SetShape(skEllipse);
    v->SetFillType(ftGradient);
    auto *g = static_cast<TlvxGradientFill *>(v->Fill());
    g->SetStartColor(clRed);
    g->SetEndColor(clRed);
    {
        TPainterCanvas c(&img);
        v->Draw(&c, 1, 1, 0, 0);
        // The clip used to keep the gradient inside the ellipse has been removed once drawing
        // ends.
        EXPECT_FALSE(c.HasClip());
    }
    EXPECT_EQ(img.pixel(30, 30), qRgb(255, 0, 0));
    // (12, 12) lies inside the bounds but outside the ellipse, so it stays white.
    EXPECT_EQ(img.pixel(12, 12), qRgb(255, 255, 255)); // outside the ellipse
    EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));
}

TEST(LvxView, CornerMarksAndHighlight)
{
    TTestReport report;
    auto *v = new TlvxShapeView(&report);
    v->SetBounds(0, 0, 20, 20);
    ShapeCanvas c;
    v->BeginDraw(&c, 1, 1, 0, 0);
    // The base Draw is called directly, so only the view's own background, frame and marks are
    // drawn, without the shape outline.
    v->TlvxView::Draw(&c, 1, 1, 0, 0);
    EXPECT_TRUE(c.shapes.empty()); // no fill colour, no frame, not designing
    v->SetIsDesigning(true);
    v->TlvxView::Draw(&c, 1, 1, 0, 0);
    // In design mode, each corner gets two short lines; the first runs down the top-left corner
    // from 0,3 to 0,0 and the last runs up the bottom-right corner from 20,20 to 20,16.
    ASSERT_EQ(c.shapes.size(), 8u);
    EXPECT_EQ(c.shapes[0].v, (std::vector<int>{0, 3, 0, 0}));
    EXPECT_EQ(c.shapes[7].v, (std::vector<int>{20, 20, 20, 16}));
    c.shapes.clear();
    v->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    v->Frame()->SetColor(clNone);
    v->TlvxView::Draw(&c, 1, 1, 0, 0);
    EXPECT_TRUE(c.shapes.empty()); // a whole frame: no marks

    // Outside design mode a highlight checks the inside of the rectangle.
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(Qt::white);
    v->SetIsDesigning(false);
    {
        TPainterCanvas pc(&img);
        v->DrawHighlight(&pc, 1, 1, 0, 0, clNone);
    }
    int marked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            marked += img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(marked, 100);
    // (25, 25) lies outside the 20 by 20 view, so the highlight leaves it white.
    EXPECT_EQ(img.pixel(25, 25), qRgb(255, 255, 255));
}

TEST(LvxView, VectorGraphic)
{
    TTestReport report;
    auto *v = new TlvxShapeView(&report);
    v->SetBounds(100, 50, 0, 10);
    v->SetColor(clRed);
    std::unique_ptr<TMetafile> m(v->GetVectorGraphic(true));
    // A zero width still gives a metafile 1 wide.
    EXPECT_EQ(m->Width(), 1);
    EXPECT_TRUE(m->Enhanced());
    EXPECT_FALSE(v->ObjAsMetafile());
    // With a real size, the metafile matches the bounds and holds drawing data.
    v->SetBounds(100, 50, 30, 20);
    m.reset(v->GetVectorGraphic(false));
    EXPECT_EQ(m->Width(), 30);
    EXPECT_EQ(m->Height(), 20);
    EXPECT_FALSE(m->Data().isEmpty());
}

TEST(LvxView, DifferenceText)
{
    TTestReport report;
    auto *templ = new TlvxShapeView(&report);
    auto *built = new TlvxShapeView(&report);
    EXPECT_EQ(built->Diff(templ), "");
    built->SetFillType(ftGradient);
    // Switching to a gradient writes the fill kind followed by every gradient setting.
    EXPECT_EQ(built->Diff(templ),
              " FillType=\"1\" Fill.StartColor=\"16777215\" Fill.EndColor=\"0\" Fill.GradientStyle=\"0\"");
    auto *b2 = new TlvxShapeView(&report);
    b2->SetAlign(baClient);
    b2->Frame()->SetColor(clRed);
    b2->SetCursor(-21);
    b2->SetVisibility({vsPreview});
    b2->SetTagStr("a<b");
    b2->SetShape(skEllipse);
    b2->SetLeft(12.5);
    // Attributes come in a fixed order, the left position is written through lvxFloatToXML, and <
    // is written as a numeric entity.
    const QString expected = " l=\"" + lvxFloatToXML(12.5) + "\" Align=\"6\" Frame.Color=\"255\" Cursor=\"-21\""
                             " Visibility=\"1\" TagStr=\"a&#60;b\" Shape=\"2\"";
    EXPECT_EQ(b2->Diff(templ).toStdString(), expected.toStdString());
    EXPECT_TRUE(templ->lvComponentStyle().Contains(csPreviewVisible));
    EXPECT_FALSE(templ->lvComponentStyle().Contains(csDefaultDiff));
}

// A view that keeps its source's look is told so by a shorter way; any one
// change of frame, fill, link or flags must still come out.
TEST(LvxView, DifferenceOfTheLookAloneComesOut)
{
    struct Case {
        const char *What;
        std::function<void(TlvxView *)> Change;
        QString Expected;
    };
    // Each case changes one thing on a fresh view built next to an unchanged template.
    const Case cases[] = {
        {"same", [](TlvxView *) {}, ""},
        {"one line's colour", [](TlvxView *v) { v->Frame()->LeftLine()->SetColor(clRed); },
         " Frame.LeftLine.Color=\"255\""},
        {"a line's width below the tolerance", [](TlvxView *v) { v->Frame()->BottomLine()->SetWidth(1.00001L); },
         ""},
        {"shadow width", [](TlvxView *v) { v->Frame()->SetShadowWidth(5); },
         " Frame.ShadowWidth=\"" + lvxFloatToXML(5) + "\""},
        {"sides", [](TlvxView *v) { v->Frame()->SetTyp({ftTop}); }, " Frame.Typ=\"4\""},
        {"fill's fore colour",
         [](TlvxView *v) { static_cast<TlvxBrushFill *>(v->Fill())->SetForeColor(clRed); },
         " Fill.ForeColor=\"255\""},
        {"link value", [](TlvxView *v) { v->Hyperlink()->Value = "x"; }, " Hyperlink.Value=\"x\""},
        {"link kind", [](TlvxView *v) { v->Hyperlink()->Kind = hkPageNumber; }, " Hyperlink.Kind=\"2\""},
        {"link expression, never written", [](TlvxView *v) { v->Hyperlink()->Expression = "[a]"; }, ""},
        {"tag text", [](TlvxView *v) { v->SetTagStr("t"); }, " TagStr=\"t\""},
        {"cursor", [](TlvxView *v) { v->SetCursor(3); }, " Cursor=\"3\""},
        {"visibility", [](TlvxView *v) { v->SetVisibility({vsExport}); }, " Visibility=\"2\""},
    };
    for (const Case &c : cases) {
        TTestReport report;
        auto *templ = new TlvxShapeView(&report);
        auto *built = new TlvxShapeView(&report);
        c.Change(built);
        EXPECT_EQ(built->Diff(templ).toStdString(), c.Expected.toStdString()) << c.What;
    }
    // Two equal fills of another kind go the general way and find nothing.
    TTestReport report;
    auto *templ = new TlvxShapeView(&report);
    auto *built = new TlvxShapeView(&report);
    // Glass fills on both views take the general comparison path, which still finds a single
    // changed field.
    templ->SetFillType(ftGlass);
    built->SetFillType(ftGlass);
    EXPECT_EQ(built->Diff(templ), "");
    static_cast<TlvxGlassFill *>(built->Fill())->SetHatch(true);
    EXPECT_EQ(built->Diff(templ), " Fill.Hatch=\"1\"");
}

TEST(LvxView, TemplateRoundTrip)
{
    TTestReport report;
    auto *v = new TlvxShapeView(&report);
    v->SetName("Shape1");
    v->SetBounds(10, 20, 30, 40);
    v->SetShape(skDiamond);
    v->SetCurve(3);
    v->SetFillType(ftGlass);
    static_cast<TlvxGlassFill *>(v->Fill())->SetColor(clWhite);
    static_cast<TlvxGlassFill *>(v->Fill())->SetOrientation(foVerticalMirror);
    v->Frame()->SetTyp({ftLeft, ftTop});
    v->Frame()->SetColor(clBlue);
    v->Frame()->TopLine()->SetStyle(fsDot);
    v->Hyperlink()->Kind = hkAnchor;
    v->Hyperlink()->Value = "fim";
    v->SetTagStr("[n]");
    v->OnBeforePrint = "ShapeAntes";
    v->SetPrintable(false);
    v->SetAnchors({lvaLeft, lvaRight});
    const QByteArray xml = save(&report);
    // Printable is kept through Visibility, and the legacy URL is not written.
    EXPECT_FALSE(xml.contains("Printable"));
    EXPECT_FALSE(xml.contains(" Color=\"")); // the view's colour is its fill's, stored there
    EXPECT_FALSE(xml.contains("URL"));

    TTestReport copy;
    load(&copy, xml);
    // The loaded report must hold exactly the one shape.
    ASSERT_EQ(copy.Objects().Count(), 1);
    auto *r = dynamic_cast<TlvxShapeView *>(copy.Objects()[0]);
    ASSERT_TRUE(r) << xml.toStdString();
    EXPECT_EQ(r->Shape(), skDiamond);
    EXPECT_EQ(r->Curve(), 3);
    ASSERT_EQ(r->FillType(), ftGlass);
    EXPECT_EQ(r->Color(), clWhite);
    EXPECT_EQ(static_cast<TlvxGlassFill *>(r->Fill())->Orientation(), foVerticalMirror);
    EXPECT_EQ(r->Frame()->Typ(), (TlvxFrameTypes{ftLeft, ftTop}));
    // The colour set on the whole frame was stored on each line and comes back on them.
    EXPECT_EQ(r->Frame()->LeftLine()->Color(), clBlue);
    EXPECT_EQ(r->Frame()->TopLine()->Style(), fsDot);
    EXPECT_EQ(r->Hyperlink()->Kind, hkAnchor);
    EXPECT_EQ(r->Hyperlink()->Value, "fim");
    EXPECT_EQ(r->TagStr(), "[n]");
    EXPECT_EQ(r->OnBeforePrint, "ShapeAntes");
    EXPECT_FALSE(r->Printable());
    EXPECT_EQ(r->Anchors(), (TlvxAnchors{lvaLeft, lvaRight}));
    EXPECT_EQ(double(r->Top()), 20.0);
    // Saving the copy again gives the same bytes, so the load lost nothing that the saver writes.
    EXPECT_EQ(save(&copy), xml);

    // The difference text a prepared page stores reads back over a copy of
    // the template element.
    auto *templ = new TlvxShapeView(&report);
    TlvxXMLSerializer s(nullptr);
    // The difference text is applied to a fresh view; after that, the reverse difference is empty.
    s.XMLToObj(v->Diff(templ), templ);
    EXPECT_EQ(templ->Diff(v), "");
}

TEST(LvxShapeView, DesignCreateAndDescription)
{
    TTestReport report;
    auto *v = static_cast<TlvxShapeView *>(TlvxComponent::DesignCreate(TlvxShapeView::StaticClass(), &report, 4));
    // The created shape is a diamond for the last argument 4 used here.
    EXPECT_EQ(v->Shape(), skDiamond);
    // The string table has no text for "obShape": the key is the text.
    EXPECT_EQ(v->GetDescription(), QStringLiteral("obShape"));
    // GetClass finds the registered class by its name.
    EXPECT_EQ(GetClass("TlvxShapeView"), TlvxShapeView::StaticClass());
}
