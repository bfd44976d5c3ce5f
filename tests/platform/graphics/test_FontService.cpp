/*
 * Exercises the colour helpers and the font service that resolves family names to font files and
 * reads their tables. Resolve returns a TResolvedFont whose Face gives metrics, glyph lookups,
 * scaled advances, shaping and a QRawFont. The checks compare these with the font's own table
 * values, with HarfBuzz run on the same file data, and with Qt's raw font.
 */
#include "platform/core/Exceptions.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/FontService.h"
#include <QColor>
#include <gtest/gtest.h>
#include <hb.h>
#include <random>

TEST(GraphicsColors, ValuesAndConversions)
{
    EXPECT_EQ(clRed, 255);
    EXPECT_EQ(clBtnFace, -16777201);
    EXPECT_EQ(ColorIdents().size(), 52);
    // RGB packs red into the low byte and blue into the high one, so 0x12, 0x34, 0x56 become
    // 0x563412.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412);
    EXPECT_EQ(ColorToRGB(0x00563412), 0x563412);
    // clNone has no RGB value of its own and converts to black.
    EXPECT_EQ(ColorToRGB(clNone), clBlack);
    const QColor q = ColorToQColor(RGB(10, 20, 30));
    EXPECT_EQ(q.red(), 10);
    EXPECT_EQ(q.blue(), 30);
    EXPECT_EQ(QColorToColor(q), RGB(10, 20, 30));
    // A system colour such as clBtnFace converts to a plain RGB value with a zero top byte.
    EXPECT_EQ(quint32(ColorToRGB(clBtnFace)) >> 24, 0u);

    // StringToColor takes names in any case, $-prefixed hex and signed decimal. $00FF0000 puts FF
    // in the blue byte, hence clBlue.
    struct { const char *text; TColor value; } cases[] = {
        {"clRed", clRed}, {"CLNAVY", clNavy}, {"$00FF0000", clBlue}, {"255", 255},
        {"$1FFFFFFF", clNone}, {"-16777201", clBtnFace},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringToColor(QString::fromLatin1(c.text)), c.value) << c.text;
    // An unknown name throws instead of falling back to a default.
    EXPECT_THROW(StringToColor(QStringLiteral("clNoSuch")), Exception);
    EXPECT_EQ(ColorToString(clWhite), QStringLiteral("clWhite"));
    // A colour without a name is written as $ followed by eight hex digits.
    EXPECT_EQ(ColorToString(0x123456), QStringLiteral("$00123456"));
}

TEST(GraphicsFontService, SubstitutionTable)
{
    // Each row asks for a family and style and names the file expected. Arial, Times New Roman and
    // Courier New map to Liberation files and the others to DejaVu, with one file per style.
    struct { const char *name; bool bold, italic; const char *file; } cases[] = {
        {"Arial", false, false, "LiberationSans-Regular.ttf"},
        {"arial", true, false, "LiberationSans-Bold.ttf"},
        {"Arial", true, true, "LiberationSans-BoldItalic.ttf"},
        // The same name again, one style at a time.
        {"Arial", false, true, "LiberationSans-Italic.ttf"},
        {"Arial", false, false, "LiberationSans-Regular.ttf"},
        {"Times New Roman", false, true, "LiberationSerif-Italic.ttf"},
        {"Courier New", false, false, "LiberationMono-Regular.ttf"},
        {"Tahoma", false, false, "DejaVuSans.ttf"},
        {"Verdana", true, false, "DejaVuSans-Bold.ttf"},
        {"MS Sans Serif", false, false, "DejaVuSans.ttf"},
    };
    for (const auto &c : cases) {
        const TResolvedFont &f = TFontService::Instance().Resolve(QString::fromLatin1(c.name), c.bold, c.italic);
        EXPECT_TRUE(f.Face->FileName().endsWith(QLatin1String(c.file))) << c.name << " " << f.Face->FileName().toStdString();
        // A mapped name counts as found, not substituted, and bold comes from a real bold file,
        // not a simulated one.
        EXPECT_FALSE(f.Substituted) << c.name;
        EXPECT_FALSE(f.SimulatedBold) << c.name;
        EXPECT_TRUE(f.Face->IsTrueTypeOutline());
    }
    // An unknown name still resolves to a TrueType outline face, flagged as substituted.
    const TResolvedFont &unknown = TFontService::Instance().Resolve(QStringLiteral("No Such Face 123"), false, false);
    EXPECT_TRUE(unknown.Substituted);
    EXPECT_TRUE(unknown.Face->IsTrueTypeOutline());
}

TEST(GraphicsFontService, MetricsFromTheFontTables)
{
    const TFontFace &face = *TFontService::Instance().Resolve(QStringLiteral("Arial"), false, false).Face;
    const TFontFaceMetrics &m = face.Metrics();
    // These are the raw table values in font units, not scaled to any size.
    EXPECT_EQ(m.UnitsPerEm, 2048);
    EXPECT_EQ(m.WinAscent, 1854);
    EXPECT_EQ(m.WinDescent, 434);
    EXPECT_EQ(m.Weight, 400);
    EXPECT_GT(m.CapHeight, 1000);
    EXPECT_DOUBLE_EQ(m.ItalicAngle, 0.0);
    EXPECT_EQ(face.GlyphAdvanceUnits(face.GlyphIndex(U'A')), 1366);
    // FileData is the whole font file, checked here by its first four bytes.
    EXPECT_EQ(face.FileData().left(4), QByteArray("\0\1\0\0", 4));
    EXPECT_EQ(face.TableData("head").size(), 54);
    // A tag the file lacks gives an empty array.
    EXPECT_TRUE(face.TableData("zzzz").isEmpty());
    const double italicAngle = TFontService::Instance().Resolve(QStringLiteral("Arial"), false, true).Face->Metrics().ItalicAngle;
    // The italic face reports a backward slant of more than five degrees.
    EXPECT_LT(italicAngle, -5.0);
}

TEST(GraphicsFontService, AdvancesAreProportionalAtAnyResolution)
{
    const TFontFace &face = *TFontService::Instance().Resolve(QStringLiteral("Arial"), false, false).Face;
    const QString text = QStringLiteral("Pagamento nº 12 — São Paulo, çãõ");
    // 10 pt at 96 and at 600 dots per inch.
    const int ppem96 = int(std::nearbyint(10 * 96 / 72.0)), ppem600 = int(std::nearbyint(10 * 600 / 72.0));
    std::vector<int> a96, a600;
    face.TextAdvances(text, ppem96, a96);
    face.TextAdvances(text, ppem600, a600);
    // There is one advance per UTF-16 unit of the text.
    ASSERT_EQ(a96.size(), size_t(text.size()));
    std::vector<unsigned> glyphs;
    face.GlyphIndices(text, glyphs);
    for (size_t i = 0; i < a600.size(); ++i) {
        const double units = face.GlyphAdvanceUnits(glyphs[i]);
        // Each advance is the glyph's font-unit advance scaled to the pixel size and rounded on
        // its own.
        EXPECT_EQ(a600[i], int(std::nearbyint(units * ppem600 / 2048))) << i;
        EXPECT_EQ(a96[i], int(std::nearbyint(units * ppem96 / 2048))) << i;
    }
    // A width is the sum of the rounded advances: "A" is 1366 units, so at
    // 2048 pixels per em two of them are 2732 pixels, and at 3 ppem each is
    // 2.0009.. -> 2.
    int sum = 0;
    for (int a : a600)
        sum += a;
    EXPECT_EQ(face.TextWidth(text, ppem600), sum);
    EXPECT_EQ(face.TextWidth(QStringLiteral("AA"), 2048), 2732);
    EXPECT_EQ(face.TextWidth(QStringLiteral("AA"), 3), 4);
    // Half to even: 0.5 pixel -> 0, 1.5 pixels -> 2.
    EXPECT_EQ(face.Scale(1024, 1), 0);
    EXPECT_EQ(face.Scale(3072, 1), 2);
}

// Plain Latin text skips the shaper when the layout tables cannot touch it:
// the glyphs, clusters and advances must be the shaper's own, in faces with
// ligatures, kerning and marks as well as in plain ones.
TEST(GraphicsFontService, PlainTextShapesAsTheShaperDoes)
{
    // The reference runs HarfBuzz on the same file bytes and face index. It is scaled to units per
    // em so positions come out in font units, set left to right, with kerning off.
    const auto reference = [](const TFontFace &face, const QString &text) {
        hb_blob_t *blob = hb_blob_create(face.FileData().constData(), unsigned(face.FileData().size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t *hbFace = hb_face_create(blob, unsigned(face.FaceIndex()));
        hb_font_t *font = hb_font_create(hbFace);
        hb_font_set_scale(font, face.Metrics().UnitsPerEm, face.Metrics().UnitsPerEm);
        hb_buffer_t *buf = hb_buffer_create();
        hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t *>(text.utf16()), int(text.size()), 0, -1);
        hb_buffer_guess_segment_properties(buf);
        hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
        hb_feature_t noKerning;
        hb_feature_from_string("-kern", -1, &noKerning);
        // The single feature passed is the one that switches kerning off.
        hb_shape(font, buf, &noKerning, 1);
        unsigned count = 0;
        const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buf, &count);
        const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buf, &count);
        QStringList out;
        // Each glyph is written as glyph@cluster+advance/xoffset,yoffset, the same format ours
        // uses, so a failure shows the differing glyphs side by side.
        for (unsigned i = 0; i < count; ++i)
            out << QStringLiteral("%1@%2+%3/%4,%5").arg(info[i].codepoint).arg(info[i].cluster)
                       .arg(pos[i].x_advance).arg(pos[i].x_offset).arg(pos[i].y_offset);
        // Objects are released in reverse order of creation. The read-only blob only points at
        // FileData's bytes and frees nothing of them.
        hb_buffer_destroy(buf);
        hb_font_destroy(font);
        hb_face_destroy(hbFace);
        hb_blob_destroy(blob);
        return out.join(QLatin1Char(' '));
    };
    const auto ours = [](const TFontFace &face, const QString &text) {
        QStringList out;
        for (const TShapedGlyph &g : face.Shape(text, false, false))
            out << QStringLiteral("%1@%2+%3/%4,%5").arg(g.Glyph).arg(g.Cluster).arg(g.XAdvance).arg(g.XOffset)
                       .arg(g.YOffset);
        return out.join(QLatin1Char(' '));
    };
    // The samples hold ligature and kerning pairs, accented Portuguese text, a soft hyphen, a
    // combining accent, runs of spaces and a tab.
    QStringList texts = {
        QStringLiteral("Cliente 1234"), QStringLiteral("office ffi ffl fi fl AV To Wa Yo LT"),
        QString::fromUtf8("Pagamento à vista: R$ 1.234,56 — São João, Ação nº 7"),
        QString::fromUtf8("soft­hyphen, x́ and   spaces	 tab"),
    };
    QString latin1;
    // Every character from space through U+00FF is tested as one string and then one by one.
    for (char16_t ch = 0x20; ch <= 0xFF; ++ch)
        latin1 += QChar(ch);
    texts << latin1;
    for (const QChar ch : latin1)
        texts << QString(ch);
    // A fixed seed keeps the 200 random 12-character strings the same on every run.
    std::mt19937 random(39);
    for (int i = 0; i < 200; ++i) {
        QString text;
        for (int k = 0; k < 12; ++k)
            text += latin1.at(int(random() % quint32(latin1.size())));
        texts << text;
    }
    for (const char *family : {"Liberation Sans", "Liberation Serif", "DejaVu Sans", "Lato", "Nimbus Roman"})
        for (const bool bold : {false, true}) {
            const TFontFace &face = *TFontService::Instance().Resolve(QString::fromLatin1(family), bold, false).Face;
            for (const QString &text : texts)
                ASSERT_EQ(ours(face, text), reference(face, text)) << family << " " << bold << " " << text.toStdString();
        }
}

TEST(GraphicsFontService, ShapingAndRawFontUseTheSameFace)
{
    const TFontFace &face = *TFontService::Instance().Resolve(QStringLiteral("Arial"), false, false).Face;
    const QString text = QStringLiteral("AVé");
    const std::vector<TShapedGlyph> shaped = face.Shape(text, false);
    // Three letters give three glyphs, each with its character's index as its cluster.
    ASSERT_EQ(shaped.size(), 3u);
    EXPECT_EQ(shaped[0].Glyph, face.GlyphIndex(U'A'));
    EXPECT_EQ(shaped[2].Cluster, 2u);
    // V's advance is its plain advance in font units, with nothing added for the A before it.
    EXPECT_EQ(shaped[1].XAdvance, face.GlyphAdvanceUnits(face.GlyphIndex(U'V')));
    // A combining accent on a letter that has no precomposed form is a mark.
    const TFontFace &dejavu = *TFontService::Instance().Resolve(QStringLiteral("DejaVu Sans"), false, false).Face;
    const std::vector<TShapedGlyph> accented = dejavu.Shape(QString::fromUtf8("x\u0301"), false);
    ASSERT_EQ(accented.size(), 2u);
    EXPECT_FALSE(accented[0].Mark);
    EXPECT_TRUE(accented[1].Mark);
    // The mark comes second and keeps the cluster of the x it sits on.
    EXPECT_EQ(accented[1].Cluster, 0u);
    // RawFont gives Qt's view of the same face, and both its glyph for A and the face's character
    // map agree with GlyphIndex.
    const QRawFont raw = face.RawFont(50);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.glyphIndexesForString(QStringLiteral("A")).value(0), face.GlyphIndex(U'A'));
    bool hasA = false;
    for (const auto &[ch, glyph] : face.CharacterMap())
        hasA |= ch == U'A' && glyph == face.GlyphIndex(U'A');
    EXPECT_TRUE(hasA);
}

TEST(GraphicsFontService, ARawFontHasTheSizeAskedForWhateverSizesCameBefore)
{
    const TFontFace &face = *TFontService::Instance().Resolve(QStringLiteral("Arial"), false, false).Face;
    // The sizes go up and down and repeat, so a raw font made for an earlier size must never come
    // back in place of the one asked for.
    for (const double size : {50.0, 12.0, 12.0, 30.0, 20.0, 50.0, 12.0, 7.5}) {
        const QRawFont raw = face.RawFont(size);
        ASSERT_TRUE(raw.isValid()) << size;
        EXPECT_EQ(raw.pixelSize(), size);
        // What the caller does with its copy stays its own.
        QRawFont changed = raw;
        // Resizing this copy must not reach the raw font the face hands out next.
        changed.setPixelSize(size + 1);
        EXPECT_EQ(face.RawFont(size).pixelSize(), size);
    }
}
