// A line cut by the face that draws each piece, and measured as it is drawn.
#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontService.h"
#include <gtest/gtest.h>
#include <numeric>

namespace {

const TFontFace &Arial()
{
    return *TFontService::Instance().Resolve(QStringLiteral("Arial"), false, false).Face;
}

int Sum(const std::vector<int> &Values)
{
    return std::accumulate(Values.begin(), Values.end(), 0);
}

} // namespace

TEST(GraphicsShapeByFace, ALineTheFaceCoversKeepsItsOwnAdvances)
{
    TFontService &fonts = TFontService::Instance();
    TCanvas canvas;
    canvas.Font()->SetName(QStringLiteral("Arial"));
    canvas.Font()->SetHeight(-100);
    for (const char *text : {"Carn\u00EA de pagamento", "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1",
                             "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440",
                             "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", "a\tb"}) {
        SCOPED_TRACE(text);
        const QString line = QString::fromUtf8(text);
        std::vector<int> own, measured;
        Arial().TextAdvances(line, 100, own);
        canvas.CharAdvances(line, measured);
        EXPECT_FALSE(fonts.NeedsAnotherFace(Arial(), line, false, false));
        EXPECT_EQ(measured, own);
    }
}

TEST(GraphicsShapeByFace, WhatTheFaceLacksIsCutShapedAndMeasuredInTheFaceThatDrawsIt)
{
    TFontService &fonts = TFontService::Instance();
    const QString arabic = QString::fromUtf8("\u0645\u062D\u0645\u062F");
    const struct {
        const char *Text;
        bool RightToLeft;
        // The pieces left to right: the text of each, "*" before the ones
        // drawn from another face.
        std::vector<const char *> Pieces;
    } cases[] = {
        {"\u0645\u062D\u0645\u062F", false, {"*\u0645\u062D\u0645\u062F"}},
        {"Pedido: \u0645\u062D\u0645\u062F ok", false, {"Pedido: ", "*\u0645\u062D\u0645\u062F", " ok"}},
        // Right to left: the runs from the line's end, the pieces of the
        // Arabic run from its end.
        {"\u0627\u0644\u0639\u0645\u064A\u0644: \u0645\u062D\u0645\u062F", true,
         {"*\u0645\u062D\u0645\u062F", ": ", "*\u0627\u0644\u0639\u0645\u064A\u0644"}},
        {"\u10D2\u10D0\u10DB\u10D0 \u10DB\u10E1", false, {"*\u10D2\u10D0\u10DB\u10D0", " ", "*\u10DB\u10E1"}},
    };
    TLineShape shape;
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        SCOPED_TRACE(c.Text);
        ASSERT_TRUE(fonts.NeedsAnotherFace(Arial(), text, false, false));
        fonts.ShapeByFace(Arial(), text, c.RightToLeft, false, false, shape);
        ASSERT_EQ(shape.Pieces.size(), c.Pieces.size());
        for (size_t k = 0; k < c.Pieces.size(); ++k) {
            const TFacePiece &piece = shape.Pieces[k];
            QString expected = QString::fromUtf8(c.Pieces[k]);
            const bool other = expected.startsWith(QLatin1Char('*'));
            if (other)
                expected.remove(0, 1);
            EXPECT_EQ(text.mid(piece.Start, piece.Length), expected) << k;
            EXPECT_EQ(piece.Font != nullptr, other) << k;
            if (!piece.Font)
                continue;
            EXPECT_EQ(piece.Font->Face->FamilyName(),
                      fonts.FallbackFamily(CodePointAt(text, piece.Start), false, false));
            int width = 0;
            for (size_t g = piece.First; g < piece.First + piece.Count; ++g) {
                EXPECT_NE(shape.Glyphs[g].Glyph, 0u);
                width += shape.Glyphs[g].XAdvance;
            }
            EXPECT_EQ(piece.Width, width);
        }
    }

    // The layout's measure of the Arabic word is its face's shaped width
    // (joined forms, no kerning), not Arial's four boxes; each cluster's
    // advance on its first character.
    TCanvas canvas;
    canvas.Font()->SetName(QStringLiteral("Arial"));
    canvas.Font()->SetHeight(-100);
    std::vector<int> measured, boxes;
    canvas.CharAdvances(arabic, measured);
    Arial().TextAdvances(arabic, 100, boxes);
    const TFontFace &drawn = *fonts.Resolve(fonts.FallbackFamily(arabic.at(0).unicode(), false, false), false, false).Face;
    int shaped = 0;
    for (const TShapedGlyph &g : drawn.Shape(arabic, true, false))
        shaped += g.XAdvance;
    EXPECT_NEAR(Sum(measured), drawn.Scale(shaped, 100), 2);
    EXPECT_NE(Sum(measured), Sum(boxes));
}
