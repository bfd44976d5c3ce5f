/*
 * Checks the drawing layer against pixels and output. TFont, TPen and TBrush are set through named
 * properties and notify on change, and TPainterCanvas draws on white QImages that CountColor reads
 * by RGB over an inclusive area. Text goes through the font service, so canvas widths and heights
 * are compared with the face's own numbers. Several checks draw step after step and require that
 * clip, transform, pen and font left by one drawing do not reach the next, and others cover
 * degenerate mappings, the saved-state stack, arcs, a canvas without a surface and PDF output.
 */
#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontService.h"
#include <QBuffer>
#include <QImage>
#include <QPdfWriter>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

TEST(GraphicsObjects, PropertiesByNameAndChangeNotification)
{
    TFont font;
    int changes = 0;
    font.OnChange = [&](TObject *) { ++changes; };
    // Properties are found by name without regard to case, as "size" here shows.
    const TPropInfo *size = GetPropInfo(&font, QStringLiteral("size"));
    ASSERT_NE(size, nullptr);
    size->SetOrd(&font, 10);
    // Size and Height are one value: a point size becomes a negative pixel height at the font's
    // resolution.
    EXPECT_EQ(font.Height(), -13);
    EXPECT_EQ(font.Size(), 10);
    GetPropInfo(&font, QStringLiteral("Style"))->SetOrd(&font, TFontStyles{fsBold, fsUnderline}.Bits());
    EXPECT_TRUE(font.Style().Contains(fsBold));
    GetPropInfo(&font, QStringLiteral("Name"))->SetStr(&font, QStringLiteral("Arial"));
    // There is one notification each for size, style and name.
    EXPECT_EQ(changes, 3);
    font.SetName(QStringLiteral("Arial")); // unchanged: no notification
    EXPECT_EQ(changes, 3);
    // Arial with bold set resolves to the bold Liberation file.
    EXPECT_TRUE(font.Resolved().Face->FileName().endsWith(QLatin1String("LiberationSans-Bold.ttf")));

    // At 600 dpi the same point size gives the height the text layout uses.
    TFont measuring;
    measuring.SetPixelsPerInch(600);
    measuring.Assign(&font);
    // Assign copies the point size, not the pixel height. 10 pt at 600 dpi is 83.3 pixels, rounded
    // to 83 and made negative, while EmPixels gives the positive size.
    EXPECT_EQ(measuring.Height(), -83);
    EXPECT_EQ(measuring.EmPixels(), 83);

    TPen pen;
    GetPropInfo(&pen, QStringLiteral("Mode"))->SetOrd(&pen, pmXor);
    EXPECT_EQ(pen.Mode(), pmXor);
    EXPECT_EQ(GetPropInfo(&pen, QStringLiteral("Style"))->EnumInfo()->NameOf(psInsideFrame), QStringLiteral("psInsideFrame"));
    TBrush brush;
    brush.SetStyle(bsClear);
    brush.SetColor(clRed); // a colour makes a clear brush solid
    EXPECT_EQ(brush.Style(), bsSolid);
}

namespace {
QImage WhiteImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}
int CountColor(const QImage &image, QRgb color, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    return n;
}
} // namespace

TEST(GraphicsCanvas, ShapesClipAndXorOnAnImage)
{
    QImage image = WhiteImage(40, 40);
    {
        TPainterCanvas c(&image);
        c.Brush()->SetColor(clRed);
        c.Pen()->SetColor(clBlue);
        c.Rectangle(2, 2, 12, 12);     // outline on 2..11, fill inside
        c.FillRect(TRect(20, 20, 25, 25));
        c.SetClipRect(TRect(30, 0, 35, 40));
        c.FillRect(TRect(25, 30, 40, 35)); // only 30..34 survives
        c.ClearClip();
        c.Pen()->SetMode(pmXor);
        c.Pen()->SetColor(clWhite);
        c.MoveTo(0, 38);
        c.LineTo(10, 38);              // white xor white = black
        // Pixel reads back through the canvas while it is still painting.
        EXPECT_EQ(c.Pixel(3, 3), clRed);
    }
    // The outline corners at 2 and 11 are blue, and 12 lies past the exclusive right and bottom
    // edge, so it stays white.
    EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(11, 11) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(12, 12) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    // TRect's right and bottom are exclusive, so 20..24 by 20..24 gives 25 red pixels inside the 6
    // by 6 area.
    EXPECT_EQ(CountColor(image, 0xFF0000, QRect(20, 20, 6, 6)), 25);
    // The clipped fill keeps columns 30..34 of rows 30..34, again 25 pixels.
    EXPECT_EQ(CountColor(image, 0xFF0000, QRect(25, 30, 15, 5)), 25);
    EXPECT_EQ(image.pixel(3, 38) & 0xFFFFFF, 0u);
}

TEST(GraphicsCanvas, TextUsesTheFontServiceAdvances)
{
    QImage image = WhiteImage(200, 40);
    TPainterCanvas c(&image);
    c.Font()->SetName(QStringLiteral("Arial"));
    c.Font()->SetHeight(-20);
    const QString text = QStringLiteral("Recibo");
    const TFontFace &face = *c.Font()->Resolved().Face;
    // A height of -20 means 20 pixels per em, so the canvas width equals the face's width at 20
    // ppem.
    EXPECT_EQ(c.TextWidth(text), face.TextWidth(text, 20));
    // Text height is the face's Win ascent plus its Win descent, each scaled to 20 pixels on its
    // own.
    EXPECT_EQ(c.TextHeight(text), face.Scale(1854, 20) + face.Scale(434, 20));
    c.Brush()->SetStyle(bsClear);
    c.TextOut(5, 5, text);
    // TextOut leaves the pen position at the end of the text.
    EXPECT_EQ(c.PenPos().X, 5 + c.TextWidth(text));
    // Painting is ended so the image holds all that was drawn before its pixels are counted.
    c.Painter()->end();
    EXPECT_GT(CountColor(image, 0x000000, QRect(5, 5, c.TextWidth(text), 23)), 20);
    // Nothing is inked from two pixels past the advance width onward.
    EXPECT_EQ(CountColor(image, 0x000000, QRect(5 + c.TextWidth(text) + 2, 0, 40, 40)), 0);
}

TEST(GraphicsCanvas, ClippedAndTurnedTextLeavesClipTransformAndPenAsTheyWere)
{
    // With and without a clip of the canvas's own; what is filled after the
    // text must see the canvas's clip and mapping, not the text's.
    for (const bool canvasClip : {false, true}) {
        QImage image = WhiteImage(60, 60);
        TPainterCanvas c(&image);
        if (canvasClip)
            c.SetClipRect(TRect(0, 0, 50, 60));
        c.Font()->SetName(QStringLiteral("Arial"));
        c.Font()->SetHeight(-12);
        c.Font()->SetOrientation(900);
        c.Brush()->SetStyle(bsClear);
        const QPen pen = c.Painter()->pen();
        const TRect box(20, 20, 30, 30);
        c.ExtTextOut(20, 30, ETO_CLIPPED, &box, QStringLiteral("MM"));
        // After the text, the pen and mapping are back to what they were, and clipping is on only
        // if the canvas set a clip of its own.
        EXPECT_EQ(c.Painter()->pen(), pen);
        EXPECT_EQ(c.Painter()->worldTransform(), QTransform());
        EXPECT_EQ(c.Painter()->hasClipping(), canvasClip);
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(clRed);
        c.FillRect(TRect(0, 40, 60, 45));
        c.Painter()->end();
        // The fill covers 60 by 5 pixels. Columns 0..49 hold 250 red pixels either way, and
        // columns 50..59 hold 50 only when there is no canvas clip.
        EXPECT_EQ(CountColor(image, 0xFF0000, QRect(0, 40, 50, 5)), 250) << canvasClip;
        EXPECT_EQ(CountColor(image, 0xFF0000, QRect(50, 40, 10, 5)), canvasClip ? 0 : 50);
    }
}

TEST(GraphicsCanvas, WhatACanvasKeepsFromOneDrawingToTheNextFollowsEveryChange)
{
    // Each step sets all it uses. Drawn one after the other on one canvas,
    // the steps must paint what each paints on a canvas of its own: a pen,
    // a font size or a clip kept from the step before must not show.
    using TStep = std::function<void(TPainterCanvas &)>;
    auto line = [](TColor color, int width, TPenStyle style, TPenEndCap cap, std::vector<int> dashes = {}) {
        return TStep([=](TPainterCanvas &c) {
            c.Pen()->SetColor(color);
            c.Pen()->SetWidth(width);
            c.Pen()->SetStyle(style);
            c.Pen()->SetEndCap(cap);
            if (!dashes.empty())
                c.Pen()->SetUserStyle(dashes);
            // The line is moved down by its width, so lines of different widths land on different
            // rows.
            c.MoveTo(10, 20 + width);
            c.LineTo(70, 20 + width);
        });
    };
    auto text = [](TColor color, int height, const TRect *clip = nullptr, const TRect *canvasClip = nullptr) {
        return TStep([=](TPainterCanvas &c) {
            // Each text step either sets or clears the canvas clip, so no clip carries in from a
            // step before.
            if (canvasClip)
                c.SetClipRect(*canvasClip);
            else
                c.ClearClip();
            c.Font()->SetName(QStringLiteral("Arial"));
            c.Font()->SetHeight(height);
            c.Font()->SetColor(color);
            c.Font()->SetOrientation(0);
            c.Brush()->SetStyle(bsClear);
            c.ExtTextOut(4, 4, clip ? ETO_CLIPPED : 0, clip, QStringLiteral("Recibo 12"));
        });
    };
    auto turned = [](int orientation) {
        return TStep([=](TPainterCanvas &c) {
            c.ClearClip();
            c.Font()->SetName(QStringLiteral("Arial"));
            c.Font()->SetHeight(-12);
            c.Font()->SetColor(clBlack);
            c.Font()->SetOrientation(orientation);
            c.Brush()->SetStyle(bsClear);
            c.ExtTextOut(10, 56, 0, nullptr, QStringLiteral("Recibo 12"));
        });
    };
    auto fill = [](TColor color) {
        return TStep([=](TPainterCanvas &c) {
            c.ClearClip();
            c.Brush()->SetStyle(bsSolid);
            c.Brush()->SetColor(color);
            c.FillRect(TRect(40, 40, 70, 55));
        });
    };
    const TRect narrow(4, 4, 30, 20), wide(0, 0, 80, 60), left(0, 0, 40, 60), right(40, 0, 80, 60);
    const struct { const char *name; std::vector<TStep> steps; } cases[] = {
        {"pen width", {line(clBlue, 3, psSolid, pecDefault), line(clBlue, 5, psSolid, pecDefault)}},
        {"pen colour", {line(clBlue, 3, psSolid, pecDefault), line(clRed, 3, psSolid, pecDefault)}},
        {"pen style", {line(clRed, 1, psSolid, pecDefault), line(clRed, 1, psDash, pecDefault)}},
        {"pen ends", {line(clRed, 6, psSolid, pecSquare), line(clRed, 6, psSolid, pecFlat)}},
        {"dashes", {line(clRed, 1, psUserStyle, pecFlat, {4, 2}), line(clRed, 1, psUserStyle, pecFlat, {1, 3})}},
        {"text size", {text(clBlack, -12), text(clBlack, -30), text(clBlack, -20), text(clBlack, -12)}},
        {"text colour", {text(clBlack, -20), text(clRed, -20)}},
        {"text clip", {text(clBlack, -20, &narrow), text(clBlack, -20, &wide)}},
        {"canvas clip", {text(clBlack, -20, &narrow, &left), text(clBlue, -20, &wide, &right)}},
        {"text, then a line", {text(clRed, -20), line(clBlue, 2, psSolid, pecDefault)}},
        {"a fill, then turned text", {fill(clYellow), turned(900), turned(450)}},
    };
    // "together" draws every step on one canvas, while "apart" draws each step on a fresh canvas
    // over the same image, so any state that leaks between steps shows as a difference.
    for (const auto &k : cases) {
        QImage together = WhiteImage(80, 60), apart = WhiteImage(80, 60);
        {
            TPainterCanvas c(&together);
            for (const TStep &step : k.steps)
                step(c);
        }
        for (const TStep &step : k.steps) {
            TPainterCanvas c(&apart);
            step(c);
        }
        EXPECT_EQ(together, apart) << k.name;
        // The image must not stay blank, or the equality above would prove nothing.
        EXPECT_NE(together, WhiteImage(80, 60)) << k.name;
    }
}

TEST(GraphicsCanvas, TextUnderANearlyFlatOrLopsidedMappingIsDrawnAsOutlines)
{
    // Axes almost parallel, or one axis a thousand times shorter than the
    // other, squash the text into a thin band; it is still drawn, as
    // outlines (Qt's glyph cache fails on both).
    const struct { TXForm mapping; int height; } cases[] = {
        {{1, 0, 0.999f, 0.04f, 0, 20}, -100},
        {{0.72f, 0, 0, 0.00078f, 2, 30}, -1311},
    };
    for (const auto &k : cases) {
        QImage image = WhiteImage(200, 60);
        TPainterCanvas c(&image);
        c.Font()->SetName(QStringLiteral("Arial"));
        c.Font()->SetHeight(k.height);
        c.Brush()->SetStyle(bsClear);
        c.SetWorldTransform(k.mapping);
        c.TextOut(0, 0, QStringLiteral("MMM"));
        c.Painter()->end();
        // Any black pixel at all shows the squashed text was drawn.
        EXPECT_GT(CountColor(image, 0x000000, image.rect()), 0) << k.height;
    }
}

TEST(GraphicsCanvas, StateStackAndArcs)
{
    QImage image = WhiteImage(10, 10);
    TPainterCanvas c(&image);
    c.Pen()->SetColor(clRed);
    c.SetClipRect(TRect(0, 0, 5, 5));
    // SaveDC returns the new depth of the stack, 1 for the first save.
    EXPECT_EQ(c.SaveDC(), 1);
    c.Pen()->SetColor(clGreen);
    c.ClearClip();
    c.SetWorldTransform({2, 0, 0, 2, 1, 1});
    // Restoring -1 goes back one level, bringing back the red pen, the clip and the identity
    // mapping.
    c.RestoreDC(-1);
    EXPECT_EQ(c.Pen()->Color(), clRed);
    EXPECT_TRUE(c.HasClip());
    EXPECT_TRUE(c.WorldTransform().IsIdentity());
    c.RestoreDC(-1); // nothing saved: no change
    EXPECT_EQ(c.Pen()->Color(), clRed);

    // A pixel is one device pixel at the transformed point.
    c.ClearClip();
    c.SetWorldTransform({2, 0, 0, 2, 0, 0});
    // Under a scale of 2, point 3,3 maps to device pixel 6,6, and only that one pixel is set.
    c.SetPixel(3, 3, clBlue);
    EXPECT_EQ(c.Pixel(3, 3), clBlue);
    c.SetWorldTransform({});
    EXPECT_EQ(c.Pixel(6, 6), clBlue);
    EXPECT_EQ(c.Pixel(7, 7), clWhite);
    EXPECT_EQ(c.Pixel(7, 6), clWhite);
    // A point mapped far beyond any integer, or to no number, sets and reads
    // nothing (metafiles carry such mappings).
    for (const TXForm &far : {TXForm{1e12f, 0, 0, 1e12f, 0, 0}, TXForm{NAN, 0, 0, 1, 0, 0}}) {
        c.SetWorldTransform(far);
        c.SetPixel(3, 3, clRed);
        EXPECT_EQ(c.Pixel(3, 3), clNone);
    }
    c.SetWorldTransform({});
    // Neither mapping left any red in the image.
    EXPECT_EQ(CountColor(image, 0xFF0000, image.rect()), 0);

    // A quarter arc: one bézier from the right-most point to the top-most.
    const std::vector<TPoint> arc = ArcBeziers(TRect(0, 0, 100, 100), {100, 50}, {50, 0});
    // The four points are the start, two control points and the end.
    ASSERT_EQ(arc.size(), 4u);
    EXPECT_EQ(arc.front(), (TPoint{100, 50}));
    EXPECT_EQ(arc.back(), (TPoint{50, 0}));
    // Equal start and end points mean a full circle: four quarter béziers that share their end
    // points, 1 + 4 × 3 = 13 points.
    EXPECT_EQ(ArcBeziers(TRect(0, 0, 100, 100), {100, 50}, {100, 50}).size(), 13u); // full turn
}

TEST(GraphicsCanvas, ACanvasWithoutSurfaceMeasuresButDoesNotDraw)
{
    // Scripts create plain canvases by class.
    std::unique_ptr<TObject> object(GetClass(QStringLiteral("TCanvas"))->Create());
    auto *c = dynamic_cast<TCanvas *>(object.get());
    ASSERT_NE(c, nullptr);
    c->Font()->SetName(QStringLiteral("Arial"));
    c->Font()->SetHeight(-20);
    EXPECT_EQ(c->TextWidth(QStringLiteral("Recibo")), c->Font()->Resolved().Face->TextWidth(QStringLiteral("Recibo"), 20));
    try {
        c->Rectangle(0, 0, 10, 10);
        FAIL() << "drawing without a surface";
    } catch (const EInvalidOperation &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("A tela não permite desenhar"));
    }
    EXPECT_THROW(c->TextOut(0, 0, QStringLiteral("x")), EInvalidOperation);
    EXPECT_THROW(c->SetPixel(0, 0, clRed), EInvalidOperation);
}

TEST(GraphicsCanvas, InsideFramePensStayInsideTheBox)
{
    // A 4-pixel outline of the box 10..29: solid straddles the edge,
    // inside-frame keeps to pixels 10..29.
    struct Case {
        TPenStyle Style;
        bool OutsideInked;
    };
    for (const Case k : {Case{psSolid, true}, Case{psInsideFrame, false}}) {
        SCOPED_TRACE(int(k.Style));
        auto draw = [&](TCanvas &c) {
            c.Pen()->SetStyle(k.Style);
            c.Pen()->SetWidth(4);
            c.Brush()->SetStyle(bsClear);
            // The box spans 10..29 and the ellipse 40..59, since right and bottom are exclusive.
            c.Rectangle(10, 10, 30, 30);
            c.Ellipse(40, 10, 60, 30);
        };
        QImage direct = WhiteImage(70, 40);
        {
            TPainterCanvas c(&direct);
            draw(c);
        }
        // Both styles ink the edge pixels 10 and 29 and pixel 41 of the ellipse, but only the
        // solid pen reaches 9, 30 and 38 outside the shapes.
        EXPECT_EQ(qGray(direct.pixel(10, 20)), 0);
        EXPECT_EQ(qGray(direct.pixel(29, 20)), 0);
        EXPECT_EQ(qGray(direct.pixel(9, 20)) == 0, k.OutsideInked);
        EXPECT_EQ(qGray(direct.pixel(30, 20)) == 0, k.OutsideInked);
        EXPECT_EQ(qGray(direct.pixel(38, 20)) == 0, k.OutsideInked);
        EXPECT_EQ(qGray(direct.pixel(41, 20)), 0);
    }
}

TEST(GraphicsCanvas, PaintsOnVectorDevices)
{
    // A paged vector device stands for the printer: text, shapes, pictures
    // and an XOR pen (drawn plainly there) all reach the output, at the
    // device's own resolution.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        // The canvas is given the writer's 600 dpi, so font sizes scale to it.
        TPainterCanvas c(&writer, 600);
        c.Font()->SetName(QStringLiteral("Arial"));
        c.Font()->SetSize(12);
        // 12 pt at 600 dpi is 12 × 600 / 72 = 100 pixels.
        EXPECT_EQ(c.Font()->Height(), -100);
        c.TextOut(600, 600, QStringLiteral("Recibo"));
        c.Pen()->SetMode(pmXor);
        c.Rectangle(600, 800, 1200, 1200);
        QImage px(2, 2, QImage::Format_RGB32);
        px.fill(Qt::red);
        c.StretchImage(TRect(1300, 800, 1500, 1000), px);
        // A vector device has no pixels to read back, so Pixel gives clNone.
        EXPECT_EQ(c.Pixel(700, 900), clNone);
    }
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // The stretched picture reaches the PDF as an image object.
    EXPECT_TRUE(pdf.contains("/Subtype /Image"));
    EXPECT_GT(pdf.size(), 2000); // the text goes in as outlines
}
