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

// A face that holds Arabic and Hebrew itself.
const TFontFace &DejaVu()
{
    return *TFontService::Instance().Resolve(QStringLiteral("DejaVu Sans"), false, false).Face;
}

// The width the face's shaper gives text, without kerning, at ppem.
double ShapedWidth(const TFontFace &Face, const QString &Text, bool RightToLeft, int Ppem)
{
    int units = 0;
    for (const TShapedGlyph &g : Face.Shape(Text, RightToLeft, false))
        units += g.XAdvance;
    return double(units) * Ppem / Face.Metrics().UnitsPerEm;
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
                             "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440", "a\tb"}) {
        SCOPED_TRACE(text);
        const QString line = QString::fromUtf8(text);
        std::vector<int> own, measured;
        Arial().TextAdvances(line, 100, own);
        canvas.CharAdvances(line, measured);
        EXPECT_FALSE(fonts.NeedsAnotherFace(Arial(), line, false, false));
        EXPECT_FALSE(NeedsShaping(line));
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

TEST(GraphicsShapeByFace, WhatNoFaceOfTheTextsStyleHasComesFromTheNearestStyleOfAFaceThatHasIt)
{
    // Arial lacks these scripts in every style. DejaVu Sans has them, but
    // not Arabic in its Oblique faces: italic Arabic letters and digits are
    // drawn from its upright faces, the slant simulated, bold text keeping
    // the bold face.
    TFontService &fonts = TFontService::Instance();
    const struct {
        const char *Name, *Text;
    } cases[] = {
        {"Arabic", "\u0645\u062D\u0645\u062F"},
        {"Arabic-Indic digits", "\u0661\u0662\u0663\u0664"},
        {"Georgian", "\u10D2\u10D0\u10DB\u10D0"},
    };
    TLineShape shape;
    for (const auto &c : cases)
        for (const bool bold : {false, true})
            for (const bool italic : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.Name << (bold ? ", bold" : "") << (italic ? ", italic" : ""));
                const QString text = QString::fromUtf8(c.Text);
                const TFontFace &arial = *fonts.Resolve(QStringLiteral("Arial"), bold, italic).Face;
                fonts.ShapeByFace(arial, text, false, bold, italic, shape);
                ASSERT_EQ(shape.Pieces.size(), 1u);
                const TResolvedFont *font = shape.Pieces[0].Font;
                ASSERT_NE(font, nullptr);
                for (const QChar ch : text)
                    EXPECT_NE(font->Face->GlyphIndex(ch.unicode()), 0u) << "its face lacks the character";
                for (const TShapedGlyph &g : shape.Glyphs)
                    EXPECT_NE(g.Glyph, 0u) << "a box";
                EXPECT_EQ(font->Face->IsBold(), bold);
                EXPECT_EQ(font->SimulatedBold, false);
                EXPECT_EQ(font->SimulatedItalic, italic && !font->Face->IsItalic());
                // Measured in the face that draws it.
                std::vector<int> advances;
                fonts.TextAdvances(arial, text, 100, bold, italic, false, advances);
                EXPECT_NEAR(Sum(advances), font->Face->Scale(shape.Pieces[0].Width, 100), 1);
            }
}

TEST(GraphicsShapeByFace, WhichLinesTakeTheShaperAndWhichTheBidirectionalAlgorithm)
{
    const struct {
        const char *Text;
        bool RightToLeft, Shaped;
    } cases[] = {
        {"Carn\u00EA de pagamento", false, false},
        {"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1", false, false},
        {"\u041F\u0440\u0438\u0432\u0435\u0442", false, false},
        {"\u0532\u0561\u0580\u0565\u0582", false, false},
        {"\u10D2\u10D0\u10DB\u10D0", false, false},
        {"R$ 5 \u20AC \u2014 \U0001F600", false, false},
        {"\u05E9\u05DC\u05D5\u05DD", true, true},
        {"\u0645\u062D\u0645\u062F", true, true},
        // Arabic-Indic digits, and the extended ones the letters before
        // them order.
        {"Fatura \u0661\u0662\u0663", true, true},
        {"Fatura \u06F1\u06F2\u06F3", true, true},
        {"a\u202Bb", true, true},
        {"\U0001E900\U0001E901", true, true}, // beyond the basic plane
        {"\u0928\u092E\u0938\u094D\u0924\u0947", false, true}, // its letters reorder and join
        {"\u1100\u1161\u11A8", false, true}, // conjoining Hangul
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        const QString text = QString::fromUtf8(c.Text);
        EXPECT_EQ(HasRightToLeftText(text), c.RightToLeft);
        EXPECT_EQ(NeedsShaping(text), c.Shaped);
    }
}

TEST(GraphicsShapeByFace, ALineThatNeedsShapingIsMeasuredByTheShaperOfTheFaceThatHoldsIt)
{
    TFontService &fonts = TFontService::Instance();
    ASSERT_FALSE(fonts.Resolve(QStringLiteral("DejaVu Sans"), false, false).Substituted);
    TCanvas canvas;
    canvas.Font()->SetName(QStringLiteral("DejaVu Sans"));
    canvas.Font()->SetHeight(-100);
    const int ppem = canvas.Font()->EmPixels();
    const struct {
        const char *Text;
        bool RightToLeft;
    } cases[] = {
        {"\u0627\u0644\u0639\u0645\u064A\u0644: \u0645\u062D\u0645\u062F \u0628\u0646 \u0639\u0628\u062F "
         "\u0627\u0644\u0644\u0647",
         false},
        {"\u0627\u0644\u0639\u0645\u064A\u0644: \u0645\u062D\u0645\u062F \u0628\u0646 \u0639\u0628\u062F "
         "\u0627\u0644\u0644\u0647",
         true},
        {"Cliente \u0627\u0644\u0639\u0645\u064A\u0644 \u0645\u062D\u0645\u062F 123 fim", false},
        {"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", false},
        {"Fatura \u0661\u0662\u0663\u0664 \u0665\u0666\u0667\u0668", false},
    };
    for (const auto &c : cases) {
        const QString line = QString::fromUtf8(c.Text);
        SCOPED_TRACE(c.Text);
        ASSERT_FALSE(fonts.NeedsAnotherFace(DejaVu(), line, false, false));
        std::vector<int> measured, own;
        canvas.CharAdvances(line, measured, c.RightToLeft);
        DejaVu().TextAdvances(line, ppem, own);
        ASSERT_EQ(measured.size(), size_t(line.size()));
        // Rounded along the line, not glyph by glyph.
        EXPECT_NEAR(Sum(measured), ShapedWidth(DejaVu(), line, c.RightToLeft, ppem), 0.5);
    }
    // The Arabic letters' joined forms are narrower than their own.
    std::vector<int> measured, own;
    const QString sentence = QString::fromUtf8(cases[0].Text);
    canvas.CharAdvances(sentence, measured);
    DejaVu().TextAdvances(sentence, ppem, own);
    EXPECT_LT(Sum(measured), 0.85 * Sum(own));
}

TEST(GraphicsShapeByFace, ArabicIndicNumbersAreOrderedByTheBidirectionalAlgorithm)
{
    // Between two numbers of Arabic-Indic digits the blank runs right to
    // left: the second number is drawn to the left of the first.
    const QString line = QString::fromUtf8("Fatura \u0661\u0662\u0663\u0664 \u0665\u0666\u0667\u0668");
    const qsizetype first = line.indexOf(QChar(0x0661)), second = line.indexOf(QChar(0x0665));
    const auto visualRank = [&](qsizetype index) {
        const std::vector<TBidiRun> runs = BidiVisualRuns(line, false);
        for (size_t k = 0; k < runs.size(); ++k)
            if (index >= runs[k].Start && index < runs[k].Start + runs[k].Length)
                return int(k);
        return -1;
    };
    EXPECT_EQ(visualRank(0), 0);
    EXPECT_LT(visualRank(second), visualRank(first));

    std::vector<int> adv;
    TFontService::Instance().TextAdvances(DejaVu(), line, 16, false, false, false, adv);
    const TPlacedGlyphs placed = PlaceGlyphs(DejaVu(), 16, line, 0, adv, QPointF(0, 20));
    const auto xOf = [&](char16_t ch) {
        const qsizetype at = placed.Glyphs.indexOf(DejaVu().GlyphIndex(ch));
        return at < 0 ? -1.0 : placed.Positions[at].x();
    };
    EXPECT_GT(xOf(u'\u0661'), xOf(u'\u0668'));
    EXPECT_LT(xOf(u'\u0665'), xOf(u'\u0664'));
    EXPECT_LT(xOf(u'F'), xOf(u'\u0665'));
}

TEST(GraphicsShapeByFace, AShapedLineIsDrawnWhereItWasMeasuredHoweverLong)
{
    // Many pieces of both directions and faces, drawn from the layout's
    // advances and from a justified line's (blanks widened): the line ends
    // where its advances end it, not where rounding piled up.
    QString line;
    for (int k = 0; k < 30; ++k)
        line += QString::fromUtf8("Cliente \u0627\u0644\u0639\u0645\u064A\u0644 \u0645\u062D\u0645\u062F 123 fim ");
    line.chop(1); // the line ends in ink
    const int em = 16;
    for (const TFontFace *face : {&DejaVu(), &Arial()}) {
        for (const int widen : {0, 7}) {
            SCOPED_TRACE(testing::Message() << face->FamilyName().toStdString() << ", blanks widened by " << widen);
            std::vector<int> adv;
            TFontService::Instance().TextAdvances(*face, line, em, false, false, false, adv);
            for (qsizetype i = 0; i < line.size(); ++i)
                if (line.at(i) == QLatin1Char(' '))
                    adv[size_t(i)] += widen;
            const TPlacedGlyphs placed = PlaceGlyphs(*face, em, line, 0, adv, QPointF(0, 20));
            double end = 0;
            for (size_t k = 0; k < placed.Faces.size(); ++k) {
                const qsizetype last =
                    k + 1 < placed.Faces.size() ? placed.Faces[k + 1].First : placed.Glyphs.size();
                const TFontFace &drawn = placed.Faces[k].Font ? *placed.Faces[k].Font->Face : *face;
                for (qsizetype g = placed.Faces[k].First; g < last; ++g)
                    end = std::max(end, placed.Positions[g].x()
                                            + drawn.GlyphAdvanceUnits(placed.Glyphs[g]) * double(em)
                                                  / drawn.Metrics().UnitsPerEm);
            }
            EXPECT_NEAR(end, Sum(adv), 1.0);
        }
    }
}
