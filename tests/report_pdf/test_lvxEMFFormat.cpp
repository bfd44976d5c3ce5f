/*
 * Tests the EMF record classes by building records byte by byte with EmfRec, loading each through
 * a memory stream into the matching record class, and checking the parsed fields, offsets and
 * conversions. The cases cover poly-polygon point lookup, text advances and strings, alpha-blend
 * and DIB pictures, header extensions and descriptions, stock objects, point types and pixel
 * formats. A table of patched records checks that each length or offset reaching past its record
 * raises EInvalidGraphic, while the same records unpatched load without error.
 */
#include "report/pdf/lvxEMFFormat.h"
#include "report_pdf/EmfBytes.h"
#include "platform/core/Streams.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Builds a record object of type T from raw bytes: the bytes go into a memory stream, the stream
// is rewound to zero before construction, and the record's byte length is passed as its size. T
// defaults to TEnhMetaObj, which the refusal test uses to load any record type.
template <class T = TEnhMetaObj> std::unique_ptr<T> Load(const QByteArray &Record)
{
    TMemoryStream s;
    s.WriteBuffer(Record);
    s.SetPosition(0);
    return std::make_unique<T>(&s, quint32(Record.size()));
}

QByteArray TextRecord(quint32 options, const QString &text, std::initializer_list<qint32> dx)
{
    EmfRec r(EMR_EXTTEXTOUTW);
    // Fixed part: bounds, graphics mode 1, two scale floats, reference point (5, 6), character
    // count, string offset 76 (the end of the fixed part), options, an empty rectangle and the
    // advance offset. The advances start after the UTF-16 string padded to four bytes: for "abc",
    // 6 bytes round up to 8, so the advance offset is 84.
    r.rect(0, 0, 10, 10).u32(1).f32(0).f32(0).i32(5).i32(6).u32(quint32(text.size())).u32(76).u32(options)
        .rect(0, 0, -1, -1).u32(quint32(76 + ((text.size() * 2 + 3) & ~3)));
    r.wide(text);
    // Padding to a four-byte boundary makes the advances land at the offset written above; with an
    // odd character count they would otherwise start two bytes early.
    while (r.b.size() % 4)
        r.b.append('\0');
    // Advances are written exactly as given, so a caller may supply fewer than the options
    // require, which the refusal test relies on.
    for (qint32 v : dx)
        r.i32(v);
    return r.done();
}

// A 1 × 1 alpha-blend record with one 32-bit premultiplied pixel.
QByteArray AlphaRecord(quint8 b, quint8 g, quint8 r, quint8 a)
{
    EmfRec rec(EMR_ALPHABLEND);
    // Destination (0, 0) of 1 x 1, the blend value, source origin, an identity transform,
    // background and usage 0, then bitmap info at offset 108 of 40 bytes and bits at 148 of 4
    // bytes, and a 1 x 1 source. The refusal test patches offset 84 (the info offset) and 96 (the
    // bits size) of this layout.
    rec.rect(0, 0, 0, 0).i32(0).i32(0).i32(1).i32(1).u32(0x01FF0000).i32(0).i32(0)
        .f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0).u32(108).u32(40).u32(148).u32(4).i32(1).i32(1);
    // A 40-byte bitmap info header for a 1 x 1, one-plane, 32-bit image with no compression and 4
    // bytes of bits, filling offsets 108 to 148.
    rec.u32(40).i32(1).i32(1).u16(1).u16(32).u32(0).u32(4).i32(0).i32(0).u32(0).u32(0);
    // The pixel is stored in blue, green, red, alpha byte order.
    rec.b.append(char(b)).append(char(g)).append(char(r)).append(char(a));
    return rec.done();
}

} // namespace

TEST(EMFFormat, PolyPolygonPointsFollowTheCountsOfEarlierPolygons)
{
    EmfRec r16(EMR_POLYPOLYGON16);
    // Two polygons of 3 and 4 points, 7 points in all.
    r16.rect(0, 0, 9, 9).u32(2).u32(7).u32(3).u32(4);
    for (int i = 0; i < 7; ++i)
        r16.u16(quint16(10 * i)).u16(quint16(-i));
    const auto poly16 = Load<TEMRPolyPolygon16Obj>(r16.done());
    // All points are stored in one run after the counts, so a point's index adds the counts of
    // earlier polygons. The fixed part is 32 bytes and the two counts take 8, so 16-bit points
    // start at 40 with 4 bytes each: polygon 1, point 2 is point 3 + 2 = 5, at 40 + 5 x 4 = 60,
    // holding (50, -5).
    EXPECT_EQ(poly16->PolyPointOffset(1, 2), 60u);
    EXPECT_EQ(poly16->PolyPoint(1, 2).x, 50);
    EXPECT_EQ(poly16->PolyPoint(1, 2).y, -5);
    EXPECT_EQ(poly16->PointCount(1), 4u);

    EmfRec r32(EMR_POLYPOLYGON);
    r32.rect(0, 0, 9, 9).u32(2).u32(5).u32(2).u32(3);
    for (int i = 0; i < 5; ++i)
        r32.i32(100 + i).i32(-100 - i);
    const auto poly = Load<TEMRPolyPolygonObj>(r32.done());
    // With 8-byte points, polygon 1, point 1 is overall point 3: 32 fixed bytes, 8 of counts, 16
    // for polygon 0's two points and 8 for one more give 64, holding (103, -103).
    EXPECT_EQ(poly->PolyPointOffset(1, 1), 32u + 8 + 16 + 8);
    EXPECT_EQ(poly->PolyPoint(1, 1).x, 103);
    EXPECT_EQ(poly->PolyPoint(1, 1).y, -103);
    // Polygon 1 has 3 points and there is no polygon 2, so both lookups are out of range.
    EXPECT_THROW(poly->PolyPoint(1, 3), EInvalidGraphic);
    EXPECT_THROW(poly->PolyPoint(2, 0), EInvalidGraphic);
}

TEST(EMFFormat, TextAdvancesWithAndWithoutVerticalValues)
{
    // With option 0x2000 the advances come as x, y pairs, so the six values split into x advances
    // {10, -4, 6} and y advances {11, 13, 15}.
    const auto pdy = Load<TEMRExtTextOutWObj>(TextRecord(0x2000, QStringLiteral("abc"), {10, 11, -4, 13, 6, 15}));
    EXPECT_EQ(pdy->OutputDx(), (std::vector<qint32>{10, -4, 6}));
    EXPECT_EQ(pdy->OutputDy(), (std::vector<qint32>{11, 13, 15}));
    EXPECT_EQ(pdy->TextLength(), 16);
    EXPECT_TRUE(pdy->IsOption(0x2000));
    // IsOption needs every given bit: 0x2000 is set but 0x4 is not, so the combined mask fails.
    EXPECT_FALSE(pdy->IsOption(0x2004));

    const auto plain = Load<TEMRExtTextOutWObj>(TextRecord(0, QStringLiteral("abc"), {7, 8, 9}));
    EXPECT_EQ(plain->OutputDx(), (std::vector<qint32>{7, 8, 9}));
    // Without that option there are no vertical advances and all three values are horizontal.
    EXPECT_TRUE(plain->OutputDy().empty());
    EXPECT_EQ(plain->OutputString(QString(), false), QStringLiteral("abc"));
    // The second argument returns the characters in reverse order.
    EXPECT_EQ(plain->OutputString(QString(), true), QStringLiteral("cba"));
}

TEST(EMFFormat, GlyphIndexTextTurnsBackIntoCharacters)
{
    const TFontFace &face = *TFontService::Instance().Resolve(QStringLiteral("Arial"), false, false).Face;
    const QString glyphs = QString(QChar(char16_t(face.GlyphIndex(U'N')))) + QChar(char16_t(face.GlyphIndex(U'o')))
        + QChar(char16_t(0)) + QChar(char16_t(face.GlyphIndex(U'7')));
    // Option 0x10 marks the string as glyph numbers, which OutputString maps back to characters
    // through the named font.
    const auto rec = Load<TEMRExtTextOutWObj>(TextRecord(0x10, glyphs, {1, 1, 1, 1}));
    // The zero glyph has no character and comes back as "?"; the reversed form reverses the mapped
    // characters.
    EXPECT_EQ(rec->OutputString(QStringLiteral("Arial"), false), QStringLiteral("No?7"));
    EXPECT_EQ(rec->OutputString(QStringLiteral("Arial"), true), QStringLiteral("7?oN"));
}

TEST(EMFFormat, AlphaBlendPixelsLoseTheirPremultiplication)
{
    const auto rec = Load<TEMRAlphaBlendObj>(AlphaRecord(50, 100, 150, 200));
    std::unique_ptr<TPngImage> png(rec->GetPngObject());
    const QImage image = png->ToImage();
    ASSERT_EQ(image.size(), QSize(1, 1));
    // Unpremultiplying divides each channel by alpha 200 and scales to 255 with rounding: red 150
    // x 255 / 200 = 191.25 gives 191, green 127.5 gives 128, blue 63.75 gives 64.
    EXPECT_EQ(image.pixel(0, 0), qRgba(191, 128, 64, 200));
    // The PNG keeps the alpha channel: read back from its own bytes.
    TPngImage back;
    back.LoadFromData(png->SaveToData());
    EXPECT_TRUE(back.ToImage().hasAlphaChannel());
    EXPECT_EQ(back.ToImage().convertToFormat(QImage::Format_ARGB32).pixel(0, 0), qRgba(191, 128, 64, 200));

    // The 24-bit bitmap keeps the unpremultiplied colour and drops alpha.
    std::unique_ptr<TBitmap> bmp(rec->GetBitmap24());
    EXPECT_EQ(bmp->Image().pixel(0, 0), qRgb(191, 128, 64));
    // With alpha 0 every colour channel comes back as 0 whatever bytes were stored.
    std::unique_ptr<TBitmap> clear(Load<TEMRAlphaBlendObj>(AlphaRecord(50, 100, 150, 0))->GetBitmap24());
    EXPECT_EQ(clear->Image().pixel(0, 0), qRgb(0, 0, 0));
}

TEST(EMFFormat, RecordedPicturesComeBackAsBitmaps)
{
    TMetafile mf;
    {
        TMetafileCanvas c(&mf);
        QImage px(2, 1, QImage::Format_RGB32);
        px.setPixel(0, 0, qRgb(255, 0, 0));
        px.setPixel(1, 0, qRgb(0, 0, 255));
        c.StretchImage(TRect(1, 2, 5, 4), px);
    }
    // Only the first STRETCHDIBITS record is checked; the test returns after it and fails if none
    // was recorded.
    for (const TEmfRecord &r : ReadEmfRecords(mf.Data())) {
        if (r.Type != EMR_STRETCHDIBITS)
            continue;
        const auto rec = Load<TEMRStretchDIBitsObj>(r.Data);
        const QByteArray file = rec->BitmapFile();
        EXPECT_TRUE(file.startsWith("BM"));
        // The BMP size field at offset 2 counts the 14-byte file header plus everything after the
        // record's 80-byte fixed part, that is the bitmap info and bits.
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 2), quint32(r.Data.size() - 80 + 14));
        std::unique_ptr<TBitmap> bmp(rec->GetBitmap());
        ASSERT_EQ(bmp->Width(), 2);
        EXPECT_EQ(bmp->Image().pixel(0, 0), qRgb(255, 0, 0));
        EXPECT_EQ(bmp->Image().pixel(1, 0), qRgb(0, 0, 255));
        return;
    }
    FAIL() << "no picture record";
}

TEST(EMFFormat, HeaderExtensionAndDescription)
{
    QByteArray h = EmfHeader();
    // The helper's header is full length, so both extensions are present.
    EXPECT_EQ(Load<TEnhMetaHeaderObj>(h)->Extension(), 2);

    struct Case { quint32 size, offDescription; int extension; };
    // The base header ends at 88, the first extension at 100 and the second at 108; a description
    // starting at 100 overlaps the second extension and one at 88 overlaps both, so the count
    // drops to 1 and 0.
    for (const Case &c : {Case{100, 0, 1}, Case{88, 0, 0}, Case{108, 100, 1}, Case{108, 88, 0}}) {
        QByteArray rec = h.left(qsizetype(c.size));
        // Offset 4 is the record size and 64 the description offset.
        qToLittleEndian<quint32>(c.size, rec.data() + 4);
        qToLittleEndian<quint32>(c.offDescription, rec.data() + 64);
        EXPECT_EQ(Load<TEnhMetaHeaderObj>(rec)->Extension(), c.extension) << c.size << " " << c.offDescription;
    }

    // Appends the UTF-16 text without the 8-byte record header EmfRec writes, then sets the size,
    // the description length of 8 characters at offset 60 and its offset 108 at 64.
    QByteArray described = h + EmfRec(0).wide(QStringLiteral("Quiramor")).b.mid(8);
    qToLittleEndian<quint32>(quint32(described.size()), described.data() + 4);
    qToLittleEndian<quint32>(8, described.data() + 60);
    qToLittleEndian<quint32>(108, described.data() + 64);
    EXPECT_EQ(Load<TEnhMetaHeaderObj>(described)->Description(), QStringLiteral("Quiramor"));
}

TEST(EMFFormat, StockObjectsHoldTheirHandlesAndContents)
{
    struct Case { int n; quint32 type, size, style, color; const char *face; int charset; };
    const Case cases[] = {
        {0, EMR_CREATEBRUSHINDIRECT, 24, 0, 0xFFFFFF, nullptr, 0},
        {1, EMR_CREATEBRUSHINDIRECT, 24, 0, 0xC0C0C0, nullptr, 0},
        {2, EMR_CREATEBRUSHINDIRECT, 24, 0, 0x808080, nullptr, 0},
        {3, EMR_CREATEBRUSHINDIRECT, 24, 0, 0x404040, nullptr, 0},
        {4, EMR_CREATEBRUSHINDIRECT, 24, 0, 0, nullptr, 0},
        {5, EMR_CREATEBRUSHINDIRECT, 24, 1, 0, nullptr, 0},
        {6, EMR_CREATEPEN, 28, 0, 0xFFFFFF, nullptr, 0},
        {7, EMR_CREATEPEN, 28, 0, 0, nullptr, 0},
        {8, EMR_CREATEPEN, 28, 5, 0, nullptr, 0},
        {10, EMR_EXTCREATEFONTINDIRECTW, 332, 0, 0, "Terminal", 255},
        {11, EMR_EXTCREATEFONTINDIRECTW, 332, 0, 0, "Courier", 0},
        {12, EMR_EXTCREATEFONTINDIRECTW, 332, 0, 0, "Serif", 0},
        {13, EMR_EXTCREATEFONTINDIRECTW, 332, 0, 0, "System", 1},
        {14, EMR_EXTCREATEFONTINDIRECTW, 332, 0, 0, "System", 1},
        {16, EMR_EXTCREATEFONTINDIRECTW, 332, 0, 0, "Fixedsys", 1},
        {17, EMR_EXTCREATEFONTINDIRECTW, 332, 0, 0, "Serif", 1},
        {18, EMR_CREATEBRUSHINDIRECT, 24, 0, 0xFFFFFF, nullptr, 0},
        {19, EMR_CREATEPEN, 28, 0, 0, nullptr, 0},
    };
    for (const Case &c : cases) {
        // Stock handles are EMF_STOCK_OBJECT plus an index; each yields a prebuilt create record
        // whose handle field at offset 8 holds that same value.
        const TEnhMetaObj *o = StockObject(EMF_STOCK_OBJECT + quint32(c.n));
        ASSERT_NE(o, nullptr) << c.n;
        const TEnhMetaData &d = *o->P();
        EXPECT_EQ(d.EMR.iType, c.type) << c.n;
        EXPECT_EQ(d.EMR.nSize, c.size) << c.n;
        EXPECT_EQ(o->U32At(8), EMF_STOCK_OBJECT + quint32(c.n)) << c.n;
        // The branches go by record type: 39 for brush creation, 38 for pen creation, and fonts in
        // the last branch.
        if (c.type == 39) {
            EXPECT_EQ(d.CreateBrushIndirect.lb.lbStyle, c.style) << c.n;
            EXPECT_EQ(d.CreateBrushIndirect.lb.lbColor, c.color) << c.n;
            EXPECT_EQ(d.CreateBrushIndirect.lb.lbHatch, 0u);
        } else if (c.type == 38) {
            EXPECT_EQ(d.CreatePen.lopn.lopnStyle, c.style) << c.n;
            EXPECT_EQ(d.CreatePen.lopn.lopnColor, c.color) << c.n;
            EXPECT_EQ(d.CreatePen.lopn.lopnWidth.x, 1);
            EXPECT_EQ(d.CreatePen.lopn.lopnWidth.y, 1);
        } else {
            const TLogFontW &f = d.ExtCreateFontIndirectW.elfw.elfLogFont;
            EXPECT_EQ(QString::fromUtf16(f.lfFaceName), QString::fromLatin1(c.face)) << c.n;
            EXPECT_EQ(f.lfCharSet, c.charset) << c.n;
            EXPECT_EQ(f.lfHeight, 12);
            EXPECT_EQ(f.lfWeight, 400);
            // Every stock font keeps width, angles and the style flags at zero.
            EXPECT_EQ(f.lfWidth | f.lfEscapement | f.lfOrientation | f.lfItalic | f.lfUnderline | f.lfStrikeOut, 0);
            // The 32-element face name keeps its last element zero, so the name stays terminated.
            EXPECT_EQ(f.lfFaceName[31], 0);
        }
    }
    // Indices 9 and 15 and anything past 19 give no object, and a handle without the stock offset
    // gives none either.
    EXPECT_EQ(StockObject(EMF_STOCK_OBJECT + 9), nullptr);
    EXPECT_EQ(StockObject(EMF_STOCK_OBJECT + 15), nullptr);
    EXPECT_EQ(StockObject(EMF_STOCK_OBJECT + 20), nullptr);
    EXPECT_EQ(StockObject(7), nullptr);
}

TEST(EMFFormat, RecordsReachingOutsideThemselvesAreRefused)
{
    // Returns a copy with one little-endian 32-bit field overwritten.
    auto patch = [](QByteArray r, qsizetype at, quint32 v) {
        qToLittleEndian<quint32>(v, r.data() + at);
        return r;
    };
    const QByteArray text = TextRecord(0, QStringLiteral("ab"), {1, 2});
    EmfRec poly(EMR_POLYPOLYGON16);
    poly.rect(0, 0, 1, 1).u32(2).u32(3).u32(1).u32(2).u32(0).u32(0).u32(0);
    const QByteArray polyPoly = poly.done();
    // A clip record with 48 bytes of region data in mode 5: a 32-byte region header counting one
    // 16-byte rectangle, the bounds, then the rectangle.
    const QByteArray clip = EmfRec(EMR_EXTSELECTCLIPRGN).u32(48).u32(5).u32(32).u32(1).u32(1).u32(16).rect(0, 0, 1, 1).rect(0, 0, 1, 1).done();
    EmfRec line(EMR_POLYLINE);
    line.rect(0, 0, 1, 1).u32(2).i32(0).i32(0).i32(1).i32(1);
    const QByteArray polyline = line.done();
    const QByteArray alpha = AlphaRecord(1, 2, 3, 4);
    EmfRec ptext(EMR_POLYTEXTOUTW);
    // One text block of one character whose string sits at offset 80 and whose single advance
    // follows at 84.
    ptext.rect(0, 0, 1, 1).u32(1).f32(0).f32(0).i32(1).i32(0).i32(0).u32(1).u32(80).u32(0).rect(0, 0, 0, 0).u32(84)
        .u16('x').u16(0).i32(3);
    const QByteArray polyText = ptext.done();
    // Small text at (0, 0): two characters, options 0x100, graphics mode 1 and the scales, then
    // the string with no rectangle before it.
    const QByteArray small = EmfRec(EMR_SMALLTEXTOUT).i32(0).i32(0).u32(2).u32(0x100).u32(1).f32(0).f32(0).wide(QStringLiteral("ok")).done();

    struct Case { const char *what; QByteArray record; };
    // Each case changes one field so that a count, offset or size reaches past its record or below
    // a required minimum; offset 48 of the 88-byte text record, for example, is the string offset,
    // and 200 lies past its end.
    const Case cases[] = {
        {"size below the header", EmfRec(EMR_EXTTEXTOUTW).done(4)},
        {"text record shorter than its fixed part", text.left(72)},
        {"string beyond the record", patch(text, 48, 200)},
        {"character count beyond the record", patch(text, 44, 0x40000000)},
        {"advances beyond the record", patch(text, 72, 84)},
        {"vertical advances need twice the room", patch(text, 52, 0x2000)},
        {"polygon counts above the points", patch(polyPoly, 32, 3)},
        {"polygon count beyond the record", patch(polyPoly, 24, 0x40000000)},
        {"point count beyond the record", patch(polyline, 24, 3)},
        {"region rectangles beyond the region data", patch(clip, 24, 2)},
        {"region data beyond the record", patch(clip, 8, 64)},
        {"region data smaller than its header", patch(clip, 8, 16)},
        {"bitmap info beyond the record", patch(alpha, 84, 140)},
        {"bitmap bits beyond the record", patch(alpha, 96, 8)},
        {"text blocks beyond the record", patch(polyText, 36, 2)},
        {"negative text block count", patch(polyText, 36, 0xFFFFFFFF)},
        {"block string beyond the record", patch(polyText, 48, 0x10000)},
        {"small text beyond the record", patch(small, 16, 3)},
        {"header shorter than its base fields", EmfHeader().left(84)},
        {"description beyond the header", patch(patch(EmfHeader(), 60, 20), 64, 100)},
        {"eof palette beyond the record", patch(EmfEoF(), 8, 2)},
    };
    for (const Case &c : cases) {
        QByteArray r = c.record;
        // Each record's size field is reset to its real length, so only the patched field is out
        // of range; a size of 4 is kept because that case tests the size itself.
        if (r.size() >= 8 && qFromLittleEndian<quint32>(r.constData() + 4) != 4)
            qToLittleEndian<quint32>(quint32(r.size()), r.data() + 4);
        TMemoryStream s;
        s.WriteBuffer(r);
        s.SetPosition(0);
        // A record too short to hold a size field is given its byte count instead.
        const quint32 size = r.size() >= 8 ? qFromLittleEndian<quint32>(r.constData() + 4) : quint32(r.size());
        EXPECT_THROW(TEnhMetaObj(&s, size), EInvalidGraphic) << c.what;
    }
    // The unchanged records are accepted.
    for (const QByteArray &r : {text, polyPoly, clip, polyline, alpha, polyText, small, EmfHeader(), EmfEoF()})
        EXPECT_NO_THROW(Load(r));
    // The only text block is index 0, so index 1 is refused on access even though the record
    // loaded.
    EXPECT_EQ(Load<TEMRPolyTextOutWObj>(polyText)->OutputString(0), QStringLiteral("x"));
    EXPECT_THROW(Load<TEMRPolyTextOutWObj>(polyText)->OutputString(1), EInvalidGraphic);
    EXPECT_EQ(Load<TEMRSmallTextOutObj>(small)->OutputStringWide(), QStringLiteral("ok"));
    EXPECT_EQ(Load<TEMRExtSelectClipRgnObj>(clip)->RegionCount(), 1u);
    EXPECT_THROW(Load<TEMRExtSelectClipRgnObj>(clip)->Region(1), EInvalidGraphic);
}

TEST(EMFFormat, PointTypesEightBitTextAndPixelFormat)
{
    EmfRec draw(EMR_POLYDRAW);
    draw.rect(0, 0, 1, 1).u32(2).i32(1).i32(2).i32(3).i32(4);
    // The point types follow the points, one byte each.
    draw.b.append(char(6)).append(char(2));
    EXPECT_EQ(Load<TEMRPolyDrawObj>(draw.done())->Types(1), 2);
    EmfRec draw16(EMR_POLYDRAW16);
    draw16.rect(0, 0, 1, 1).u32(3).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6);
    draw16.b.append(char(6)).append(char(3)).append(char(4));
    const auto d16 = Load<TEMRPolyDraw16Obj>(draw16.done());
    EXPECT_EQ(d16->Types(0), 6);
    EXPECT_EQ(d16->Types(2), 4);
    // Three points give three types, so index 3 is out of range.
    EXPECT_THROW(d16->Types(3), EInvalidGraphic);

    EmfRec ansi(EMR_EXTTEXTOUTA);
    ansi.rect(0, 0, 1, 1).u32(1).f32(0).f32(0).i32(0).i32(0).u32(3).u32(76).u32(0).rect(0, 0, 0, 0).u32(80);
    // The 8-bit string is padded to four bytes so the advances start at offset 80.
    ansi.b.append("Ok!").append('\0');
    ansi.i32(4).i32(5).i32(6);
    const auto a = Load<TEMRExtTextOutAObj>(ansi.done());
    EXPECT_EQ(a->OutputString(), QByteArray("Ok!"));
    EXPECT_EQ(a->OutputDx(), (std::vector<qint32>{4, 5, 6}));

    // A clip record with zero bytes of region data has no region.
    EXPECT_EQ(Load<TEMRExtSelectClipRgnObj>(EmfRec(EMR_EXTSELECTCLIPRGN).u32(0).u32(5).done())->PRegionData(), nullptr);

    QByteArray h = EmfHeader() + QByteArray("PFD!");
    qToLittleEndian<quint32>(quint32(h.size()), h.data() + 4);
    // Offset 88 holds the pixel format size and 92 its offset; four bytes at 108 end exactly at
    // the record's 112 bytes, while offset 110 would reach 114 and is refused.
    qToLittleEndian<quint32>(4, h.data() + 88);
    qToLittleEndian<quint32>(108, h.data() + 92);
    EXPECT_EQ(Load<TEnhMetaHeaderObj>(h)->PixelFormatDescriptor(), QByteArray("PFD!"));
    qToLittleEndian<quint32>(110, h.data() + 92);
    EXPECT_THROW(Load<TEnhMetaHeaderObj>(h), EInvalidGraphic);
}
