/*
 * Checks the enhanced-metafile recorder and player against the direct painter. A TMetafileCanvas
 * records canvas calls into a TMetafile. ReadEmfRecords splits the bytes into TEmfRecord entries,
 * and PlayEnhMetaFile or TCanvas::Draw replays them onto a TPainterCanvas over a QImage. Expected
 * records are built byte by byte with the little-endian Bytes writer, without using the recorder,
 * and replays are compared pixel by pixel with the same drawing painted directly, within stated
 * tolerances. Hand-built records, including Windows metafiles loaded through LoadFromData, cover
 * kinds the recorder never writes, and corrupted sizes, counts and offsets must raise
 * EInvalidGraphic. The text tests cover bidirectional placement with PlaceGlyphs and glyphs taken
 * from fallback faces.
 */
#include "platform/graphics/FontService.h"
#include "platform/graphics/Metafile.h"
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Little-endian bytes written independently of the recorder.
struct Bytes {
    // Accumulated output. Each writer appends to it and returns the builder so calls chain, and
    // callers take .b once the whole sequence is written.
    QByteArray b;
    // Writes the four bytes low byte first whatever the host order, so the expected records match
    // the file format on any machine.
    Bytes &u32(quint32 v) { char c[4]; qToLittleEndian(v, c); b.append(c, 4); return *this; }
    Bytes &i32(qint32 v) { return u32(quint32(v)); }
    Bytes &u16(quint16 v) { char c[2]; qToLittleEndian(v, c); b.append(c, 2); return *this; }
    // Copies the float's bits rather than converting its value, so 1.0f goes out as its IEEE
    // pattern; records store scales and transform entries this way.
    Bytes &f32(float f) { quint32 v; std::memcpy(&v, &f, 4); return u32(v); }
    Bytes &raw(const char *p, int n) { b.append(p, n); return *this; }
};

// Returns the record that comes nth (0-based) among those of the given type, or null. nth is
// decremented only when the type matches, because && stops early: with nth = 1, the first match
// takes it to 0 and the second match is returned.
const TEmfRecord *Find(const std::vector<TEmfRecord> &records, quint32 type, int nth = 0)
{
    for (const TEmfRecord &r : records)
        if (r.Type == type && nth-- == 0)
            return &r;
    return nullptr;
}

// Uses a white RGB32 image so ink can be found by darkness, and both the direct and the replayed
// drawing start from the same background.
QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The same drawing for the direct and the recorded path.
void Scene(TCanvas &c)
{
    // The calls run in this order on both canvases, so any state the recorder must carry from one
    // call to the next (brush, pen width, clip, font) is exercised.
    c.Brush()->SetColor(RGB(230, 240, 255));
    c.FillRect(TRect(0, 0, 120, 80));
    c.Pen()->SetColor(clNavy);
    c.Pen()->SetWidth(2);
    c.Brush()->SetColor(clYellow);
    c.Rectangle(5, 5, 50, 30);
    c.Pen()->SetWidth(1);
    c.Brush()->SetStyle(bsClear);
    c.Ellipse(60, 5, 110, 40);
    c.Brush()->SetColor(clGreen);
    c.Polygon({{10, 70}, {30, 45}, {50, 70}});
    c.MoveTo(0, 79);
    c.LineTo(119, 41);
    // The red fill reaches past the clip on every side, so only the clip rectangle (70, 50)–(90,
    // 60) may turn red. The replay test checks one point inside it and one outside.
    c.SetClipRect(TRect(70, 50, 90, 60));
    c.Brush()->SetColor(clRed);
    c.FillRect(TRect(60, 45, 100, 75));
    c.ClearClip();
    // A 4 × 4 magenta image stretched to 16 × 16 pixels at (100, 60); the replay test checks (114,
    // 74) inside it.
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(QColor(Qt::magenta));
    c.StretchImage(TRect(100, 60, 116, 76), pixels);
    c.Font()->SetName(QStringLiteral("Arial"));
    c.Font()->SetHeight(-14);
    c.Font()->SetColor(clBlack);
    c.Brush()->SetStyle(bsClear);
    c.TextOut(8, 32, QStringLiteral("Nota 7"));
    // Orientation 900 with bold and underline turns the last text. Clipped to box, its ink is what
    // the replay test counts in the columns 95 to 111.
    c.Font()->SetOrientation(900);
    c.Font()->SetStyle({fsBold, fsUnderline});
    const TRect box(90, 40, 118, 78);
    c.ExtTextOut(95, 76, ETO_CLIPPED, &box, QStringLiteral("Vence"));
}

} // namespace

// Records a clip, two characters with the explicit advances 7 and 8, and a 2 × 1 image stretched
// to 4 × 2. It then checks the header, clip, text and bitmap records byte for byte, and the font
// record by field.
TEST(GraphicsMetafile, RecordLayoutsAreByteExact)
{
    TMetafile mf;
    {
        // The canvas lives in its own scope and the data are read only after that scope ends;
        // every test here follows this order before it reads Data().
        TMetafileCanvas c(&mf);
        c.SetClipRect(TRect(5, 6, 15, 16));
        c.Font()->SetName(QStringLiteral("Arial"));
        c.Font()->SetHeight(-16);
        const int dx[] = {7, 8};
        c.ExtTextOut(10, 20, 0, nullptr, QStringLiteral("Ab"), dx);
        QImage px(2, 1, QImage::Format_RGB32);
        px.setPixel(0, 0, qRgb(255, 0, 0));
        px.setPixel(1, 0, qRgb(0, 0, 255));
        c.StretchImage(TRect(1, 2, 5, 4), px);
    }
    // The header is the first record and the end-of-file record the last, each with its raw bytes
    // including type and size.
    const std::vector<TEmfRecord> records = ReadEmfRecords(mf.Data());

    const TFontFace &face = *TFontService::Instance().Resolve(QStringLiteral("Arial"), false, false).Face;
    // Cell height at 16 pixels, taken from the face's Scale of two fixed values. The same value
    // sets the bottom of the bounds, the frame height and the text record's bounds.
    const int cellHeight = face.Scale(1854, 16) + face.Scale(434, 16);

    // Bounds (inclusive) of the image and the text; the frame of that size
    // in 0.01 mm; two handle slots (the metafile's own and the font); the
    // 96-dpi reference device of 1920 × 1440 pixels on 508 × 381 mm.
    const QByteArray header = Bytes().u32(1).u32(108).i32(1).i32(2).i32(24).i32(19 + cellHeight)
                                  .i32(0).i32(0).i32(661).i32(int(std::lround((20 + cellHeight) * 2540.0 / 96)))
                                  .u32(0x464D4520).u32(0x10000).u32(quint32(mf.Data().size()))
                                  .u32(quint32(records.size())).u16(2).u16(0).u32(0).u32(0).u32(0)
                                  .i32(1920).i32(1440).i32(508).i32(381).u32(0).u32(0).u32(0)
                                  .i32(508000).i32(381000).b;
    // Worked bounds: the image covers x 1..4 and y 2..3, and the text starts at (10, 20) with
    // advances 7 + 8, so it ends at x 24. That gives bounds (1, 2)–(24, 19 + cellHeight). The
    // frame is 25 pixels wide: round(25 × 2540 / 96) = 661 hundredths of a millimetre.
    EXPECT_EQ(records.front().Data, header);
    // The end-of-file record is 20 bytes: no palette entries, a palette offset of 16, and the
    // record size 20 repeated in its last field.
    EXPECT_EQ(records.back().Type, 14u);
    EXPECT_EQ(records.back().Data, Bytes().u32(14).u32(20).u32(0).u32(16).u32(20).b);
    // Offset 8 is the first field after type and size; the recorder writes mapping mode 1 there.
    EXPECT_EQ(Find(records, EMR_SETMAPMODE)->U32(8), 1u);

    // The clip record has 64 bytes, 48 of them region data, and mode 5. Then come a 32-byte region
    // header with one 16-byte rectangle; the header bounds and that rectangle both repeat the
    // TRect values (5, 6, 15, 16) unchanged.
    const QByteArray clip = Bytes().u32(75).u32(64).u32(48).u32(5)
                                .u32(32).u32(1).u32(1).u32(16).i32(5).i32(6).i32(15).i32(16)
                                .i32(5).i32(6).i32(15).i32(16).b;
    EXPECT_EQ(Find(records, EMR_EXTSELECTCLIPRGN)->Data, clip);

    // The text record has 88 bytes. Its bounds end at 10 + 15 − 1 and 20 + cellHeight − 1, and
    // both scales are 2540 / 96. The string sits at 76 because the fixed fields, reference point,
    // count, options and the empty rectangle (0, 0)–(−1, −1) fill 76 bytes. The advances follow at
    // 80, after the two UTF-16 characters.
    const QByteArray text = Bytes().u32(84).u32(88).i32(10).i32(20).i32(10 + 15 - 1).i32(20 + cellHeight - 1)
                                .u32(1).f32(2540.0f / 96.0f).f32(2540.0f / 96.0f)
                                .i32(10).i32(20).u32(2).u32(76).u32(0).i32(0).i32(0).i32(-1).i32(-1).u32(80)
                                .u16('A').u16('b').i32(7).i32(8).b;
    EXPECT_EQ(Find(records, EMR_EXTTEXTOUTW)->Data, text);

    // The bitmap record has 128 bytes: bounds (1, 2)–(4, 3), source 2 × 1, info at 80 (40 bytes),
    // bits at 120 (8 bytes), destination 4 × 2. The one row holds 2 × 3 = 6 bytes, padded to 8
    // because rows are multiples of four bytes.
    const QByteArray dib = Bytes().u32(81).u32(128).i32(1).i32(2).i32(4).i32(3)
                               .i32(1).i32(2).i32(0).i32(0).i32(2).i32(1)
                               .u32(80).u32(40).u32(120).u32(8).u32(0).u32(0x00CC0020).i32(4).i32(2)
                               .u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(8).u32(0).u32(0).u32(0).u32(0)
                               .raw("\x00\x00\xff\xff\x00\x00\x00\x00", 8).b;
    EXPECT_EQ(Find(records, EMR_STRETCHDIBITS)->Data, dib);

    // The font record: handle, LOGFONTW with height and face name, 332 bytes.
    const TEmfRecord *font = Find(records, EMR_EXTCREATEFONTINDIRECTW);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Data.size(), 332);
    // After type, size and handle, the logical font starts at 12. The height is −16 there, the
    // weight is 400 at 28, and the face name starts at 40; only its first five UTF-16 units are
    // compared.
    EXPECT_EQ(font->I32(12), -16);
    EXPECT_EQ(font->I32(28), 400);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(font->Data.constData() + 40), 5), QStringLiteral("Arial"));
}

// TextOut passes no advances, yet the record must carry the face's own. Colours are written with
// red in the low byte, a dashed pen of width 3 becomes an extended pen, and the save, restore and
// object deletion all appear as records.
TEST(GraphicsMetafile, TextAlwaysCarriesAdvancesAndColoursAreBGR)
{
    TMetafile mf;
    {
        TMetafileCanvas c(&mf);
        c.Font()->SetName(QStringLiteral("Arial"));
        c.Font()->SetHeight(-20);
        c.Font()->SetColor(RGB(1, 2, 3));
        c.Brush()->SetColor(RGB(10, 20, 30));
        c.TextOut(0, 0, QStringLiteral("Vá"));
        c.Pen()->SetStyle(psDash);
        c.Pen()->SetWidth(3);
        c.Pen()->SetColor(clRed);
        c.MoveTo(0, 0);
        c.LineTo(10, 0);
        // RestoreDC(-1) goes back to the most recent save, and the record keeps the −1 as given
        // rather than resolving it to a level.
        c.SaveDC();
        c.RestoreDC(-1);
    }
    const std::vector<TEmfRecord> records = ReadEmfRecords(mf.Data());
    const TEmfRecord *t = Find(records, EMR_EXTTEXTOUTW);
    ASSERT_NE(t, nullptr);
    const TFontFace &face = *TFontService::Instance().Resolve(QStringLiteral("Arial"), false, false).Face;
    std::vector<int> expected;
    face.TextAdvances(QStringLiteral("Vá"), 20, expected);
    // Offset 72 holds where the advances start inside the record. The two values there must equal
    // the face's own advances at 20 pixels for "V" and "á".
    EXPECT_EQ(t->I32(t->U32(72)), expected[0]);
    EXPECT_EQ(t->I32(t->U32(72) + 4), expected[1]);
    // RGB(1, 2, 3) is stored as 0x030201 and RGB(10, 20, 30) as 0x1E140A: red in the lowest byte
    // and blue in the third.
    EXPECT_EQ(Find(records, EMR_SETTEXTCOLOR)->U32(8), 0x030201u);
    EXPECT_EQ(Find(records, EMR_SETBKCOLOR)->U32(8), 0x1E140Au);
    const TEmfRecord *pen = Find(records, EMR_EXTCREATEPEN);
    ASSERT_NE(pen, nullptr);
    // The style word sits at 28, after the handle and the four bitmap offset and size fields; its
    // low four bits hold the dash kind.
    EXPECT_EQ(pen->U32(28) & 0xF, 1u); // dashed, geometric
    // The colour at 40 is clRed, written as 0x0000FF in the same low-byte-red order.
    EXPECT_EQ(pen->U32(40), 0x0000FFu);
    EXPECT_EQ(Find(records, EMR_RESTOREDC)->I32(8), -1);
    EXPECT_NE(Find(records, EMR_SAVEDC), nullptr);
    EXPECT_NE(Find(records, EMR_DELETEOBJECT), nullptr);
}

// Draws Scene directly and through a metafile, then compares the two. Each channel may differ by
// 16, and at most 120 × 80 / 200 = 48 pixels may differ overall, which allows for antialiasing but
// catches missing or misplaced shapes.
TEST(GraphicsMetafile, ReplayMatchesDirectPainting)
{
    QImage direct = Blank(120, 80);
    {
        TPainterCanvas c(&direct);
        Scene(c);
    }
    TMetafile mf;
    // The size set before recording is the 120 × 80 picture that Draw and StretchDraw map onto;
    // the check below shows that the width survives recording.
    mf.SetWidth(120);
    mf.SetHeight(80);
    {
        TMetafileCanvas c(&mf);
        Scene(c);
    }
    EXPECT_EQ(mf.Width(), 120);
    QImage replayed = Blank(120, 80);
    {
        TPainterCanvas c(&replayed);
        c.Draw(0, 0, &mf);
    }
    int different = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const QRgb a = direct.pixel(x, y), b = replayed.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 16 || std::abs(qGreen(a) - qGreen(b)) > 16 || std::abs(qBlue(a) - qBlue(b)) > 16)
                ++different;
        }
    EXPECT_LE(different, 120 * 80 / 200) << "pixels that differ: " << different;
    // (80, 55) lies inside the clip (70, 50)–(90, 60). (65, 55) is inside the red fill but left of
    // the clip, so it must look like the direct drawing, which shows the clip was replayed rather
    // than dropped.
    EXPECT_EQ(replayed.pixel(80, 55) & 0xFFFFFF, 0xFF0000u); // the clipped fill
    EXPECT_EQ(replayed.pixel(65, 55) & 0xFFFFFF, direct.pixel(65, 55) & 0xFFFFFF);
    // (114, 74) falls in the magenta image at (100, 60)–(116, 76).
    EXPECT_EQ(replayed.pixel(114, 74) & 0xFFFFFF, 0xFF00FFu);
    // Counts dark pixels (grey below 80) where the turned text of the last ExtTextOut lands; more
    // than 15 shows that it was drawn.
    int rotatedInk = 0;
    for (int y = 40; y < 60; ++y)
        for (int x = 95; x < 112; ++x)
            rotatedInk += qGray(replayed.pixel(x, y)) < 80;
    EXPECT_GT(rotatedInk, 15);

    // Played at twice the size through the metafile's frame.
    QImage big = Blank(240, 160);
    {
        TPainterCanvas c(&big);
        // At twice the size every point doubles: (80, 55) becomes (160, 110), and (108, 68) in the
        // image becomes (216, 136).
        c.StretchDraw(TRect(0, 0, 240, 160), &mf);
    }
    EXPECT_EQ(big.pixel(160, 110) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(big.pixel(216, 136) & 0xFFFFFF, 0xFF00FFu);

    // A metafile played into another metafile keeps its records drawable.
    TMetafile copy;
    {
        TMetafileCanvas c(&copy);
        // Drawing mf into another metafile records its content again. ToImage renders the copy,
        // and the clipped red fill must still be at (80, 55).
        c.Draw(0, 0, &mf);
    }
    EXPECT_EQ(copy.ToImage().pixel(80, 55) & 0xFFFFFF, 0xFF0000u);
}

TEST(GraphicsMetafile, BadDataIsRefused)
{
    TMetafile mf;
    {
        TMetafileCanvas c(&mf);
        c.Rectangle(0, 0, 10, 10);
    }
    const QByteArray good = mf.Data();
    const std::vector<TEmfRecord> records = ReadEmfRecords(good);
    // There are at least the header, a drawing record or two and the end-of-file record, so the
    // size field of the first record after the 108-byte header exists.
    ASSERT_GE(records.size(), 4u);

    // 108 + 4 is the size field of the first record after the header, and 48 is the header's total
    // byte count. badSize claims nearly 2 GiB, and oddSize claims 10 bytes, which is not a
    // multiple of four. noEof drops the 20-byte end-of-file record and corrects the total, so only
    // the missing end is wrong.
    QByteArray badSize = good;
    qToLittleEndian<quint32>(0x7FFFFFF0u, badSize.data() + 108 + 4);
    QByteArray oddSize = good;
    qToLittleEndian<quint32>(10, oddSize.data() + 108 + 4);
    QByteArray noEof = good.left(good.size() - 20);
    qToLittleEndian<quint32>(quint32(noEof.size()), noEof.data() + 48);
    // Also tested: a file cut short by 8 bytes, one cut inside the header, and bytes that are no
    // metafile at all. Both the record reader and LoadFromData must throw for each.
    const QByteArray cases[] = {good.left(good.size() - 8), badSize, oddSize, noEof, good.left(40), QByteArray("garbage")};
    for (const QByteArray &data : cases) {
        EXPECT_THROW(ReadEmfRecords(data), EInvalidGraphic);
        TMetafile m;
        EXPECT_THROW(m.LoadFromData(data), EInvalidGraphic);
    }

    // A frame (or, without one, bounds) of no possible picture size.
    QByteArray hugeFrame = good;
    // Offsets 24 and 32 are the frame's left and right; a width from −0x7FFFFFFF to 0x7FFFFFFF
    // does not fit in 32 bits.
    qToLittleEndian<qint32>(-0x7FFFFFFF, hugeFrame.data() + 24);
    qToLittleEndian<qint32>(0x7FFFFFFF, hugeFrame.data() + 32);
    QByteArray hugeBounds = good;
    // A right of 0 equals the left of 0, so the frame is empty and the bounds take its place;
    // their right edge at 16 becomes 0x7FFFFFFF.
    qToLittleEndian<qint32>(0, hugeBounds.data() + 32);
    qToLittleEndian<qint32>(0x7FFFFFFF, hugeBounds.data() + 16);
    for (const QByteArray &data : {hugeFrame, hugeBounds}) {
        TMetafile m;
        EXPECT_THROW(m.LoadFromData(data), EInvalidGraphic);
        // A refused load must leave the metafile empty rather than holding part of the data.
        EXPECT_TRUE(m.Empty());
    }

    // A polygon whose point count runs past its record stops the play.
    Bytes poly;
    // 36 bytes: type, size, bounds (0, 0)–(1, 1), a count of 1000 and a single point. The count
    // needs 8000 bytes of points where only 8 exist.
    poly.u32(EMR_POLYGON).u32(36).i32(0).i32(0).i32(1).i32(1).u32(1000).i32(1).i32(1);
    // The polygon replaces all drawing records between the header and the end-of-file record, and
    // the total size is corrected, so the framing stays valid and only the point count is wrong.
    QByteArray crafted = good.left(108) + poly.b + good.right(20);
    qToLittleEndian<quint32>(quint32(crafted.size()), crafted.data() + 48);
    QImage image = Blank(10, 10);
    TPainterCanvas c(&image);
    EXPECT_THROW(PlayEnhMetaFile(crafted, &c, TRect(0, 0, 10, 10)), EInvalidGraphic);
}

TEST(GraphicsMetafile, LoadSaveRoundTrip)
{
    TMetafile mf;
    mf.SetWidth(50);
    mf.SetHeight(20);
    {
        TMetafileCanvas c(&mf);
        c.Ellipse(0, 0, 50, 20);
    }
    TMetafile loaded;
    loaded.LoadFromData(mf.SaveToData());
    EXPECT_EQ(loaded.Width(), 50);
    EXPECT_EQ(loaded.Height(), 20);
    // MMWidth is in hundredths of a millimetre at 96 pixels per inch: 50 × 2540 / 96 = 1322.9,
    // rounded to 1323.
    EXPECT_EQ(loaded.MMWidth(), 1323);
    // Saving what was loaded must give back exactly the recorded bytes.
    EXPECT_EQ(loaded.SaveToData(), mf.Data());
    EXPECT_EQ(loaded.DefaultExtension(), QStringLiteral("emf"));
}

namespace {

// Ink columns of an image drawn on white: first and last, or -1.
std::pair<int, int> InkColumns(const QImage &image)
{
    // Scans column by column and stops at the first dark pixel (grey below 160) in each column.
    // first becomes the leftmost inked column and last the rightmost; both stay −1 on a blank
    // image.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 160) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

TEST(GraphicsCanvasText, RightToLeftReadingIsShapedAndPlacedRightToLeft)
{
    // Four Hebrew letters in logical order, measured and placed in the face that DejaVu Sans
    // resolves to.
    const QString hebrew = QString::fromUtf8("שלום");
    QImage scratch(1, 1, QImage::Format_RGB32);
    TPainterCanvas measure(&scratch);
    measure.Font()->SetName(QStringLiteral("DejaVu Sans"));
    measure.Font()->SetHeight(-24);
    const TFontFace &face = *measure.Font()->Resolved().Face;
    // The glyph checks below need this face; if another face was substituted, the test stops here.
    ASSERT_TRUE(face.FamilyName().contains(QStringLiteral("DejaVu")));
    // EmPixels gives the em size that height −24 resolves to, and the same em is used both to
    // measure and to place.
    const int em = measure.Font()->EmPixels();
    std::vector<int> own;
    face.TextAdvances(hebrew, em, own);

    // The font's own advances and a caller's wider spacing.
    const std::vector<int> advanceCases[] = {own, std::vector<int>(size_t(hebrew.size()), 20)};
    for (const std::vector<int> &adv : advanceCases) {
        // The same word with and without the right-to-left option. Both must come out in reversed
        // glyph order, because the letters themselves run right to left.
        const TPlacedGlyphs ltr = PlaceGlyphs(face, em, hebrew, 0, adv, QPointF(10, 30));
        const TPlacedGlyphs rtl = PlaceGlyphs(face, em, hebrew, ETO_RTLREADING, adv, QPointF(10, 30));
        ASSERT_EQ(rtl.Glyphs.size(), hebrew.size());
        std::vector<unsigned> logical;
        face.GlyphIndices(hebrew, logical);
        QList<quint32> reversed(logical.rbegin(), logical.rend());
        EXPECT_EQ(rtl.Glyphs, reversed);
        EXPECT_EQ(ltr.Glyphs, reversed) << "a Hebrew word reads right to left in any paragraph";
        // The last character is drawn first at the left; the first ends at
        // the right end of the measured width.
        int total = 0;
        for (int a : adv)
            total += a;
        // With four advances of 20 and origin 10, the positions run 10, 30, 50, 70 from the last
        // character to the first. The first character then ends at 70 + 20 = 90 = 10 + 80.
        EXPECT_DOUBLE_EQ(rtl.Positions.front().x(), 10);
        EXPECT_DOUBLE_EQ(rtl.Positions.back().x() + adv.front(), 10 + total);
        for (qsizetype i = 1; i < rtl.Positions.size(); ++i)
            EXPECT_GT(rtl.Positions[i].x(), rtl.Positions[i - 1].x());
    }

    // Painted directly and through a recorded metafile: the ink stays in
    // the rectangle and differs from the left-to-right drawing.
    const TRect box(20, 10, 20 + [&] { int t = 0; for (int a : own) t += a; return t; }(), 50);
    // The box is exactly as wide as the word's own advances, so ink may reach at most one column
    // past either side.
    auto draw = [&](TCanvas &c, int options) {
        c.Font()->SetName(QStringLiteral("DejaVu Sans"));
        c.Font()->SetHeight(-24);
        c.Brush()->SetStyle(bsClear);
        c.ExtTextOut(box.Left, box.Top, options, &box, hebrew);
    };
    auto direct = [&](int options) {
        QImage image = Blank(160, 60);
        TPainterCanvas c(&image);
        draw(c, options);
        return image;
    };
    const QImage rtl = direct(ETO_RTLREADING), ltr = direct(0);
    // Painted directly, this word gives identical pixels with the option and without it.
    EXPECT_EQ(rtl, ltr);
    TMetafile mf;
    mf.SetWidth(160);
    mf.SetHeight(60);
    {
        TMetafileCanvas c(&mf);
        // Recorded with the right-to-left option, then replayed and compared with the direct
        // right-to-left image below.
        draw(c, ETO_RTLREADING);
    }
    QImage replayed = Blank(160, 60);
    {
        TPainterCanvas c(&replayed);
        c.Draw(0, 0, &mf);
    }
    for (const QImage *image : {&rtl, static_cast<const QImage *>(&replayed)}) {
        const auto [first, last] = InkColumns(*image);
        // The ink must lie within one column of the box and span more than half its width, so the
        // word is neither pushed outside nor collapsed.
        EXPECT_GE(first, box.Left - 1);
        EXPECT_LE(last, box.Right + 1);
        EXPECT_GT(last - first, box.Width() / 2);
    }
    int different = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 160; ++x)
            different += std::abs(qGray(rtl.pixel(x, y)) - qGray(replayed.pixel(x, y))) > 32;
    // At most 20 pixels may differ by more than 32 grey levels between the direct and the replayed
    // drawing.
    EXPECT_LE(different, 20);
}

TEST(GraphicsCanvasText, MixedDirectionsAreLaidOutInVisualRuns)
{
    const TFontFace &face = *TFontService::Instance().Resolve(QStringLiteral("DejaVu Sans"), false, false).Face;
    // The text, the paragraph's direction and what the page shows from left
    // to right: each word reads in its own direction.
    const struct {
        const char *text;
        bool rtl;
        const char *visual;
    } cases[] = {
        {"abc \u05E9\u05DC\u05D5\u05DD 123 def", false, "abc 123 \u05DD\u05D5\u05DC\u05E9 def"},
        {"\u05E9\u05DC\u05D5\u05DD abc def", true, "abc def \u05DD\u05D5\u05DC\u05E9"},
        {"abc def", true, "abc def"},
    };
    // Advances at 24 pixels, in logical order. The placed glyphs must equal the glyph indices of
    // the visual string read left to right, and the x positions must rise strictly, so no run
    // overlaps another or runs backwards.
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        std::vector<int> adv;
        face.TextAdvances(text, 24, adv);
        const TPlacedGlyphs placed = PlaceGlyphs(face, 24, text, c.rtl ? ETO_RTLREADING : 0, adv, QPointF(0, 20));
        std::vector<unsigned> expected;
        face.GlyphIndices(QString::fromUtf8(c.visual), expected);
        EXPECT_EQ(std::vector<unsigned>(placed.Glyphs.begin(), placed.Glyphs.end()), expected) << c.text;
        for (qsizetype i = 1; i < placed.Positions.size(); ++i)
            EXPECT_GT(placed.Positions[i].x(), placed.Positions[i - 1].x()) << c.text;
    }
}

namespace {

// Where each character's pen starts on the line: the runs of one direction
// side by side, a right-to-left run from its last character.
std::vector<double> VisualStarts(const QString &Text, bool RightToLeft, const std::vector<int> &Advances,
                                 double Origin)
{
    // Indexed by logical character; each entry is the x where that character's pen starts.
    std::vector<double> starts(size_t(Text.size()));
    double left = Origin;
    for (const TBidiRun &run : BidiVisualRuns(Text, RightToLeft))
        for (int k = 0; k < run.Length; ++k) {
            // Within a right-to-left run the index counts down from the run's end: for Start 4 and
            // Length 3, characters 6, 5 and 4 get consecutive positions from the left.
            const int i = run.RightToLeft ? run.Start + run.Length - 1 - k : run.Start + k;
            starts[size_t(i)] = left;
            left += Advances[size_t(i)];
        }
    return starts;
}

} // namespace

TEST(GraphicsCanvasText, CharactersTheFaceLacksComeFromAnotherFaceWhereTheLayoutPutThem)
{
    TFontService &fonts = TFontService::Instance();
    const TFontFace &face = *fonts.Resolve(QStringLiteral("Arial"), false, false).Face;
    ASSERT_EQ(face.GlyphIndex(U'\u20BD'), 0u) << "the test wants a face without the ruble sign";
    const int em = 24;
    const QPointF origin(10, 30);
    // Latin text around characters the face lacks, in both directions and
    // in paragraphs of both; the Arabic word is shaped in its face (its
    // letters join).
    const struct {
        const char *Text;
        bool RightToLeft;
    } cases[] = {
        {"R$ 5 \u20BD \u20B9 \u21D2 \u21D0 \u2794", false},
        {"\u10E5\u10D0\u10E0\u10D7\u10E3\u10DA\u10D8 \u0540\u0561\u0575\u0565\u0580\u0565\u0576", false},
        {"Pre\u00E7o \u0645\u0631\u062D\u0628\u0627 at\u00E9", false},
        {"Pre\u00E7o \u0645\u0631\u062D\u0628\u0627 at\u00E9", true},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        SCOPED_TRACE(testing::Message() << c.Text << (c.RightToLeft ? ", right to left" : ""));
        std::vector<int> adv;
        // The advances come from the font service, which takes fallback faces and the paragraph
        // direction into account; they are the layout the placement must follow.
        fonts.TextAdvances(face, text, em, false, false, c.RightToLeft, adv);
        const TPlacedGlyphs placed =
            PlaceGlyphs(face, em, text, c.RightToLeft ? ETO_RTLREADING : 0, adv, origin);
        // The placed glyphs are grouped into face spans; a span with no Font uses the base face.
        ASSERT_FALSE(placed.Faces.empty());
        ASSERT_EQ(placed.Glyphs.size(), text.size()) << "one glyph a character in these texts";
        // Each glyph is its face's own for the character drawn there, and
        // none is a missing-glyph box; each sits where the layout's
        // advances put the character (another face's glyphs, placed by
        // their own advances, within the rounding of the layout's).
        const std::vector<double> starts = VisualStarts(text, c.RightToLeft, adv, origin.x());
        std::vector<double> expected = starts, drawn;
        for (size_t k = 0; k < placed.Faces.size(); ++k) {
            const TPlacedGlyphs::TFaceSpan &span = placed.Faces[k];
            // A span runs from its First up to the next span's First; the last span runs to the
            // end of the glyph list.
            const qsizetype end = k + 1 < placed.Faces.size() ? placed.Faces[k + 1].First : placed.Glyphs.size();
            const TFontFace &spanFace = span.Font ? *span.Font->Face : face;
            for (qsizetype g = span.First; g < end; ++g) {
                EXPECT_NE(placed.Glyphs[g], 0u);
                EXPECT_EQ(placed.Positions[g].y(), origin.y());
                const double x = placed.Positions[g].x();
                const auto nearest = std::min_element(starts.begin(), starts.end(), [x](double a, double b) {
                    return std::abs(a - x) < std::abs(b - x);
                });
                // Base-face glyphs must sit exactly on a layout start. Fallback glyphs, placed by
                // their own advances, may be up to 1.5 pixels off.
                ASSERT_LE(std::abs(*nearest - x), span.Font ? 1.5 : 0.0);
                drawn.push_back(*nearest);
                // The nearest start identifies which character the glyph stands for, because
                // starts are indexed by logical position.
                const qsizetype i = nearest - starts.begin();
                const char32_t ch = text.at(i).unicode();
                if (!span.Font) {
                    EXPECT_EQ(placed.Glyphs[g], face.GlyphIndex(ch));
                    continue;
                }
                EXPECT_EQ(face.GlyphIndex(ch), 0u);
                // A fallback glyph may appear only for a character Arial lacks, and its face must
                // be the family that FallbackFamily picks for that character.
                EXPECT_EQ(span.Font->Face->FamilyName(), fonts.FallbackFamily(ch, false, false));
                // Arabic letters take their joined forms (below).
                if (QChar::direction(ch) != QChar::DirAL) {
                    EXPECT_EQ(placed.Glyphs[g], spanFace.GlyphIndex(ch));
                }
            }
        }
        // Once sorted, the nearest starts must equal all the starts: each character's position is
        // taken by exactly one glyph, none twice and none skipped.
        std::sort(expected.begin(), expected.end());
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn, expected);
    }

    // The Arabic word takes the joined forms its face's shaping gives.
    const QString arabic = QString::fromUtf8("\u0645\u0631\u062D\u0628\u0627");
    std::vector<int> adv;
    fonts.TextAdvances(face, arabic, em, false, false, false, adv);
    // In a left-to-right paragraph the Arabic word alone forms a single span in its fallback face.
    const TPlacedGlyphs placed = PlaceGlyphs(face, em, arabic, 0, adv, origin);
    ASSERT_EQ(placed.Faces.size(), 1u);
    ASSERT_NE(placed.Faces[0].Font, nullptr);
    std::vector<unsigned> shaped;
    // Shape(arabic, true) gives that face's shaped glyphs, and the placement must carry them in
    // the same order.
    for (const TShapedGlyph &g : placed.Faces[0].Font->Face->Shape(arabic, true))
        shaped.push_back(g.Glyph);
    EXPECT_EQ(std::vector<unsigned>(placed.Glyphs.begin(), placed.Glyphs.end()), shaped);
    std::vector<unsigned> isolated;
    placed.Faces[0].Font->Face->GlyphIndices(arabic, isolated);
    // The isolated glyph indices, reversed, are the unjoined letters in visual order; differing
    // from them shows that joining took place.
    std::reverse(isolated.begin(), isolated.end());
    EXPECT_NE(shaped, isolated);
}

TEST(GraphicsCanvasText, ACharacterTheFaceLacksIsDrawnAsItsOwnFaceDrawsIt)
{
    // Each character drawn in Arial, directly and through a recorded
    // metafile (the pages' path to the preview and the printer), shows the
    // same pixels as in the face that has it, not the missing-glyph box.
    const char *characters[] = {"\u0628", "\u10D0", "\u0531", "\u21D2", "\u21D0", "\u2794", "\u20BD", "\u20B9"};
    const TRect box(0, 0, 60, 50);
    auto draw = [&](TCanvas &c, const QString &Family, const QString &Text, int Options) {
        c.Font()->SetName(Family);
        c.Font()->SetHeight(-28);
        c.Brush()->SetStyle(bsClear);
        // Baseline alignment puts the text of every family on the same baseline at y 36, so images
        // drawn in different families line up.
        c.SetTextAlign(TA_BASELINE);
        c.ExtTextOut(15, 36, Options, &box, Text);
    };
    auto direct = [&](const QString &Family, const QString &Text, int Options = 0) {
        QImage image = Blank(box.Right, box.Bottom);
        TPainterCanvas c(&image);
        draw(c, Family, Text, Options);
        return image;
    };
    auto replayed = [&](const QString &Family, const QString &Text) {
        TMetafile mf;
        mf.SetWidth(box.Right);
        mf.SetHeight(box.Bottom);
        {
            TMetafileCanvas c(&mf);
            draw(c, Family, Text, 0);
        }
        QImage image = Blank(box.Right, box.Bottom);
        TPainterCanvas c(&image);
        c.Draw(0, 0, &mf);
        return image;
    };
    // Glyph index 0 with ETO_GLYPH_INDEX draws the face's missing-glyph picture. It must draw
    // something, or the comparisons against it would prove nothing.
    const QImage missing = direct(QStringLiteral("Arial"), QString(QChar(0)), ETO_GLYPH_INDEX);
    ASSERT_TRUE(missing != Blank(box.Right, box.Bottom));
    for (const char *c : characters) {
        const QString text = QString::fromUtf8(c);
        SCOPED_TRACE(c);
        // The family FallbackFamily picks for the character; drawing the character in that family
        // gives the reference image.
        const QString family = TFontService::Instance().FallbackFamily(text.at(0).unicode(), false, false);
        ASSERT_FALSE(family.isEmpty());
        const QImage own = direct(family, text);
        EXPECT_TRUE(own != missing);
        // Drawn in Arial, both directly and replayed, the character must match the reference pixel
        // for pixel.
        EXPECT_TRUE(direct(QStringLiteral("Arial"), text) == own) << "drawn directly";
        EXPECT_TRUE(replayed(QStringLiteral("Arial"), text) == own) << "replayed from a metafile";
    }
}

TEST(GraphicsMetafile, PathClipCombinesWithLaterClipChanges)
{
    // A triangle path clip (apex at the top middle), then a rectangle
    // combined with it; the recorded state and the replay must agree.
    struct Case {
        TRegionCombineMode Mode;
        bool InBoth, InPathOnly, InRectOnly;
    };
    const Case cases[] = {
        {RGN_AND, true, false, false},
        {RGN_DIFF, false, true, false},
        {RGN_OR, true, true, true},
    };
    const TRect rect(0, 0, 30, 60);
    // At y 45 the triangle spans x 7.5 to 52.5 and the rectangle x 0 to 30, so (25, 45) lies in
    // both and (40, 45) only in the triangle. At y 5 the triangle spans only 27.5 to 32.5, so (5,
    // 5) lies only in the rectangle.
    const TPoint both{25, 45}, pathOnly{40, 45}, rectOnly{5, 5};
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.Mode));
        TMetafile mf;
        mf.SetWidth(60);
        mf.SetHeight(60);
        {
            TMetafileCanvas c(&mf);
            c.BeginPath();
            c.Polygon({{30, 0}, {60, 60}, {0, 60}});
            c.EndPath();
            c.SelectClipPath(RGN_COPY);
            // The recording canvas keeps its own clip state, queried here before anything is
            // drawn.
            ASSERT_TRUE(c.HasClip());
            EXPECT_TRUE(c.ClipRegion().Contains(30, 40));
            EXPECT_FALSE(c.ClipRegion().Contains(5, 5));
            c.SelectClipRegion(TRegion(rect), k.Mode);
            EXPECT_EQ(c.ClipRegion().Contains(both.X, both.Y), k.InBoth);
            EXPECT_EQ(c.ClipRegion().Contains(pathOnly.X, pathOnly.Y), k.InPathOnly);
            EXPECT_EQ(c.ClipRegion().Contains(rectOnly.X, rectOnly.Y), k.InRectOnly);
            c.Brush()->SetColor(clRed);
            // A red fill over the whole picture makes the effective clip visible once the metafile
            // is replayed.
            c.FillRect(TRect(0, 0, 60, 60));
        }
        // The path clip record comes without a region record of its own.
        const std::vector<TEmfRecord> records = ReadEmfRecords(mf.Data());
        EXPECT_NE(Find(records, EMR_SELECTCLIPPATH), nullptr);
        // Find with nth 1 asks for a second region record; only the rectangle's combination may
        // write one.
        EXPECT_EQ(Find(records, EMR_EXTSELECTCLIPRGN, 1), nullptr);
        QImage image = Blank(60, 60);
        {
            TPainterCanvas c(&image);
            c.Draw(0, 0, &mf);
        }
        auto red = [&](TPoint p) { return (image.pixel(p.X, p.Y) & 0xFFFFFF) == 0xFF0000u; };
        EXPECT_EQ(red(both), k.InBoth);
        EXPECT_EQ(red(pathOnly), k.InPathOnly);
        EXPECT_EQ(red(rectOnly), k.InRectOnly);
    }
}

TEST(GraphicsMetafile, AlphaImagesBecomeAlphaBlendWithPremultipliedPixels)
{
    TMetafile mf;
    {
        TMetafileCanvas c(&mf);
        QImage px(1, 1, QImage::Format_ARGB32);
        px.setPixel(0, 0, qRgba(200, 100, 50, 128));
        c.StretchImage(TRect(3, 4, 5, 6), px);
    }
    const std::vector<TEmfRecord> records = ReadEmfRecords(mf.Data());
    // The alpha-blend record has 152 bytes: bounds (3, 4)–(4, 5), a 2 × 2 destination, an identity
    // transform, info at 108 (40 bytes, 32 bits per pixel) and 4 bytes of pixel at 148. The source
    // is 1 × 1, and its pixel holds the colour premultiplied by its alpha.
    const QByteArray blend = Bytes().u32(114).u32(152).i32(3).i32(4).i32(4).i32(5)
                                 .i32(3).i32(4).i32(2).i32(2).u32(0x01FF0000).i32(0).i32(0)
                                 .f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0)
                                 .u32(108).u32(40).u32(148).u32(4).i32(1).i32(1)
                                 .u32(40).i32(1).i32(1).u16(1).u16(32).u32(0).u32(4).u32(0).u32(0).u32(0).u32(0)
                                 .raw("\x19\x32\x64\x80", 4).b;
    const TEmfRecord *r = Find(records, EMR_ALPHABLEND);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Data, blend);
    // With alpha, the image is written as the blend record only, not as a stretched-bits record as
    // well.
    EXPECT_EQ(Find(records, EMR_STRETCHDIBITS), nullptr);
}

namespace {

// Every operation the recorder writes a record of, for the replay test.
void EveryOperation(TCanvas &c)
{
    c.Brush()->SetColor(clWhite);
    c.FillRect(TRect(0, 0, 160, 120));
    c.Pen()->SetColor(clBlack);
    c.Brush()->SetColor(clAqua);
    c.RoundRect(4, 4, 40, 30, 12, 12);
    c.Pie(44, 4, 84, 40, 84, 22, 64, 4);
    c.Brush()->SetColor(clFuchsia);
    c.Chord(88, 4, 128, 40, 128, 22, 88, 22);
    c.Arc(130, 4, 158, 32, 158, 18, 144, 4);
    c.Pen()->SetColor(clBlue);
    c.PolyBezier({{4, 50}, {20, 34}, {30, 66}, {44, 50}});
    c.MoveTo(48, 50);
    c.PolyBezierTo({{60, 34}, {70, 66}, {84, 50}});
    c.PolylineTo({{90, 40}, {100, 60}});
    c.Polyline({{2, 62}, {40, 62}, {40, 66}});
    c.Brush()->SetColor(clRed);
    c.Brush()->SetStyle(bsDiagCross);
    c.PolyPolygon({{{104, 36}, {130, 36}, {130, 62}, {104, 62}}, {{110, 42}, {124, 42}, {124, 56}, {110, 56}}});
    c.Brush()->SetColor(clLime);
    c.BeginPath();
    c.MoveTo(4, 70);
    c.LineTo(40, 70);
    c.LineTo(22, 100);
    c.CloseFigure();
    c.EndPath();
    c.StrokeAndFillPath();
    c.SaveDC();
    // Translate by (50, 70), then a 2× horizontal scale applied first, so x' = 2x + 50. The 10 ×
    // 10 rectangle covers x 50–70 and y 70–80, which contains (60, 75).
    c.SetWorldTransform({1, 0, 0, 1, 50, 70});
    c.ModifyWorldTransform({2, 0, 0, 1, 0, 0}, MWT_LEFTMULTIPLY);
    c.Brush()->SetColor(clNavy);
    c.Rectangle(0, 0, 10, 10);
    // Back to identity before the ellipse; RestoreDC(-1) then returns to the state saved before
    // the transforms.
    c.ModifyWorldTransform({}, MWT_IDENTITY);
    c.Ellipse(50, 84, 70, 100);
    c.RestoreDC(-1);
    c.Pen()->SetColor(clMaroon);
    c.Pen()->SetWidth(4);
    c.Pen()->SetEndCap(pecSquare);
    c.MoveTo(90, 80);
    c.LineTo(120, 80);
    // A user style of dashes of length 0 spaced by 8, drawn with round caps; the next line then
    // resets the style, caps and width.
    c.Pen()->SetStyle(psUserStyle);
    c.Pen()->SetUserStyle({0, 8});
    c.Pen()->SetEndCap(pecRound);
    c.MoveTo(90, 92);
    c.LineTo(150, 92);
    c.Pen()->SetUserStyle({});
    c.Pen()->SetEndCap(pecDefault);
    c.Pen()->SetStyle(psDash);
    c.Pen()->SetWidth(3);
    c.MoveTo(90, 104);
    c.LineTo(150, 104);
    c.Pen()->SetStyle(psSolid);
    c.Pen()->SetWidth(1);
    c.SetPixel(155, 115, clRed);
    QImage translucent(4, 4, QImage::Format_ARGB32);
    translucent.fill(qRgba(0, 0, 255, 128));
    c.StretchImage(TRect(130, 64, 150, 76), translucent);
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(clGreen);
    c.FrameRect(TRect(2, 104, 40, 118));
    c.Font()->SetName(QStringLiteral("Arial"));
    c.Font()->SetHeight(-12);
    c.Brush()->SetColor(clYellow);
    c.TextRect(TRect(44, 106, 84, 118), 46, 106, QStringLiteral("Total"));
}

} // namespace

TEST(GraphicsMetafile, EveryRecordedOperationReplaysLikeDirectPainting)
{
    QImage direct = Blank(160, 120);
    {
        TPainterCanvas c(&direct);
        EveryOperation(c);
    }
    TMetafile mf;
    mf.SetWidth(160);
    mf.SetHeight(120);
    {
        TMetafileCanvas c(&mf);
        EveryOperation(c);
    }
    const std::vector<TEmfRecord> records = ReadEmfRecords(mf.Data());
    // Each listed record type must appear at least once, so every operation EveryOperation uses
    // was recorded as its own kind.
    for (quint32 type : {EMR_ROUNDRECT, EMR_PIE, EMR_POLYBEZIER, EMR_POLYBEZIERTO, EMR_POLYLINETO, EMR_POLYLINE,
                         EMR_POLYPOLYGON, EMR_BEGINPATH, EMR_CLOSEFIGURE, EMR_ENDPATH, EMR_STROKEANDFILLPATH,
                         EMR_SETWORLDTRANSFORM, EMR_MODIFYWORLDTRANSFORM, EMR_SAVEDC, EMR_RESTOREDC, EMR_CREATEPEN,
                         EMR_EXTCREATEPEN, EMR_CREATEBRUSHINDIRECT, EMR_SETPIXELV, EMR_ALPHABLEND, EMR_EXTTEXTOUTW,
                         EMR_ELLIPSE, EMR_RECTANGLE, EMR_LINETO, EMR_MOVETOEX, EMR_DELETEOBJECT})
        EXPECT_NE(Find(records, type), nullptr) << type;
    // Chords and arcs are béziers.
    EXPECT_EQ(Find(records, EMR_CHORD), nullptr);
    EXPECT_EQ(Find(records, EMR_ARC), nullptr);

    QImage replayed = Blank(160, 120);
    {
        TPainterCanvas c(&replayed);
        c.Draw(0, 0, &mf);
    }
    int different = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const QRgb a = direct.pixel(x, y), b = replayed.pixel(x, y);
            different += std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24
                || std::abs(qBlue(a) - qBlue(b)) > 24;
        }
    // Tolerance of 24 per channel, and 160 × 120 / 100 = 192 differing pixels at most.
    EXPECT_LE(different, 160 * 120 / 100) << "pixels that differ: " << different;
    // Spots of the transformed rectangle, the path fill and the blend.
    for (const QPoint p : {QPoint(60, 75), QPoint(22, 80), QPoint(140, 70), QPoint(155, 115)})
        EXPECT_EQ(replayed.pixel(p) & 0xFFFFFF, direct.pixel(p) & 0xFFFFFF) << p.x() << "," << p.y();
    // Navy at (60, 75) confirms that the direct painting itself applied the transform, so the spot
    // check above really tests it.
    EXPECT_EQ(direct.pixel(60, 75) & 0xFFFFFF, 0x000080u);
}

TEST(GraphicsMetafile, GeometricPensKeepTheirEndsAndDashes)
{
    TMetafile mf;
    {
        TMetafileCanvas c(&mf);
        c.Pen()->SetWidth(6);
        c.Pen()->SetStyle(psUserStyle);
        c.Pen()->SetUserStyle({6, 6});
        c.Pen()->SetEndCap(pecFlat);
        c.Pen()->SetJoin(pjBevel);
        c.MoveTo(0, 0);
        c.LineTo(30, 0);
    }
    const std::vector<TEmfRecord> records = ReadEmfRecords(mf.Data());
    const TEmfRecord *pen = Find(records, EMR_EXTCREATEPEN);
    ASSERT_NE(pen, nullptr);
    // Geometric, flat ends, bevelled corners, user style; two entries.
    EXPECT_EQ(pen->U32(28), 0x10000u | 0x200u | 0x1000u | 7u);
    EXPECT_EQ(pen->I32(32), 6);
    EXPECT_EQ(pen->U32(48), 2u);
    EXPECT_EQ(pen->I32(52), 6);
    EXPECT_EQ(pen->I32(56), 6);
    // 60 bytes: 52 bytes of fixed pen fields, then two 4-byte dash entries.
    EXPECT_EQ(pen->Data.size(), 60);

    // Square ends reach half the width past both ends; flat ones do not;
    // a dash pattern leaves gaps.
    auto paint = [](auto setup) {
        QImage image = Blank(40, 20);
        TPainterCanvas c(&image);
        c.Pen()->SetWidth(4);
        setup(*c.Pen());
        c.MoveTo(10, 10);
        c.LineTo(30, 10);
        // Ending the painter flushes the drawing into the image before the image is returned and
        // read.
        c.Painter()->end();
        return image;
    };
    const QImage square = paint([](TPen &p) { p.SetEndCap(pecSquare); });
    const QImage flat = paint([](TPen &p) { p.SetEndCap(pecFlat); });
    const QImage dashed = paint([](TPen &p) {
        p.SetEndCap(pecFlat);
        p.SetStyle(psUserStyle);
        p.SetUserStyle({4, 4});
    });
    // Width 4 and a line from x 10 to 30: square caps add 2 at each end, so x 9 and x 31 are
    // black, while flat caps leave them white. Dashes of 4 on and 4 off from x 10 ink 10–13 and
    // leave 14–17 blank, hence 11 is black and 15 white.
    EXPECT_EQ(qGray(square.pixel(9, 10)), 0);
    EXPECT_EQ(qGray(square.pixel(31, 10)), 0);
    EXPECT_EQ(qGray(flat.pixel(9, 10)), 255);
    EXPECT_EQ(qGray(flat.pixel(31, 10)), 255);
    EXPECT_EQ(qGray(dashed.pixel(11, 10)), 0);
    EXPECT_EQ(qGray(dashed.pixel(15, 10)), 255);
}

TEST(GraphicsMetafile, OutOfRangeValuesAreRefusedOrCut)
{
    TMetafile base;
    {
        TMetafileCanvas c(&base);
        QImage px(2, 2, QImage::Format_RGB32);
        px.fill(Qt::red);
        c.StretchImage(TRect(0, 0, 4, 4), px);
        c.Rectangle(0, 0, 5, 5);
    }
    const QByteArray good = base.Data();
    qsizetype dibAt = -1, rectAt = -1;
    // Walks the records by their size fields from the end of the 108-byte header, noting where the
    // bitmap and the rectangle records start.
    for (qsizetype off = 108; off < good.size();) {
        const quint32 type = qFromLittleEndian<quint32>(good.constData() + off);
        if (type == EMR_STRETCHDIBITS)
            dibAt = off;
        if (type == EMR_RECTANGLE)
            rectAt = off;
        off += qFromLittleEndian<quint32>(good.constData() + off + 4);
    }
    ASSERT_GE(dibAt, 0);
    ASSERT_GE(rectAt, 0);
    auto play = [](const QByteArray &data) {
        QImage image = Blank(8, 8);
        TPainterCanvas c(&image);
        PlayEnhMetaFile(data, &c, TRect(0, 0, 8, 8));
        return image;
    };
    // A source far larger than the bitmap takes the bitmap's pixels only,
    // and the records after it still play: the rectangle over the picture
    // gives the same image as with the sound record.
    const QImage drawn = play(good);
    // (0, 2) must be black ink from the rectangle drawn after the bitmap, which shows that the
    // later record played.
    EXPECT_EQ(drawn.pixel(0, 2), qRgb(0, 0, 0));
    QByteArray hugeSource = good;
    // Offsets 40 and 44 in the bitmap record are the source width and height, set to 100000
    // against a 2 × 2 bitmap.
    qToLittleEndian<qint32>(100000, hugeSource.data() + dibAt + 40);
    qToLittleEndian<qint32>(100000, hugeSource.data() + dibAt + 44);
    EXPECT_TRUE(play(hugeSource) == drawn);
    // Coordinates beyond the drawable range refuse the metafile.
    QByteArray farRect = good;
    // Offset 16 in the rectangle record is its right edge.
    qToLittleEndian<qint32>(0x7FFFFFFF, farRect.data() + rectAt + 16);
    EXPECT_THROW(play(farRect), EInvalidGraphic);
}

TEST(GraphicsMetafile, PlayerDrawsArcLinesAndMovedClipsOfOtherWriters)
{
    TMetafile empty;
    empty.SetWidth(40);
    empty.SetHeight(40);
    { TMetafileCanvas c(&empty); }
    const QByteArray base = empty.Data();
    const QByteArray eof = base.right(20);
    // Appends the records before the end-of-file record and adds their bytes and count to the
    // header's fields at 48 and 52, then plays into a white 40 × 40 image.
    auto withRecords = [&](const QByteArray &records, int count) {
        QByteArray data = base.left(base.size() - 20) + records + eof;
        qToLittleEndian<quint32>(quint32(data.size()), data.data() + 48);
        qToLittleEndian<quint32>(qFromLittleEndian<quint32>(data.constData() + 52) + quint32(count), data.data() + 52);
        QImage image = Blank(40, 40);
        TPainterCanvas c(&image);
        PlayEnhMetaFile(data, &c, TRect(0, 0, 40, 40));
        c.Painter()->end();
        return image;
    };
    // A line from (5, 30) to the arc's start (30, 30), then half a circle
    // over the top to (10, 30).
    const QImage arc = withRecords(Bytes().u32(EMR_MOVETOEX).u32(16).i32(5).i32(30)
                                       .u32(EMR_ANGLEARC).u32(28).i32(20).i32(30).u32(10).f32(0).f32(180)
                                       .u32(EMR_LINETO).u32(16).i32(10).i32(38).b, 3);
    // The line from (5, 30) meets the arc's start at angle 0, radius 10 around (20, 30). The top
    // of the half circle is (20, 20), while (20, 25) inside it stays white.
    EXPECT_EQ(qGray(arc.pixel(25, 30)), 0);
    EXPECT_EQ(qGray(arc.pixel(20, 20)), 0);
    EXPECT_EQ(qGray(arc.pixel(20, 25)), 255);
    EXPECT_EQ(qGray(arc.pixel(10, 34)), 0); // the position moved to the arc's end
    // The upper half of a circle's box, counter-clockwise from the right;
    // clockwise it is the lower half.
    const QByteArray upperArc = Bytes().u32(EMR_ARC).u32(40).i32(10).i32(10).i32(31).i32(31)
                                    .i32(40).i32(20).i32(0).i32(20).b;
    // Box (10, 10)–(31, 31), with start and end radials through (40, 20) and (0, 20), so the arc
    // runs between the circle's right and left points. (20, 10) is on the top half and (20, 30) on
    // the bottom half.
    const QImage ccw = withRecords(upperArc, 1);
    // A direction record with the value 2 before the same arc gives the clockwise reading, the
    // lower half.
    const QImage cw = withRecords(Bytes().u32(EMR_SETARCDIRECTION).u32(12).u32(2).b + upperArc, 2);
    EXPECT_EQ(qGray(ccw.pixel(20, 10)), 0);
    EXPECT_EQ(qGray(ccw.pixel(20, 30)), 255);
    EXPECT_EQ(qGray(cw.pixel(20, 10)), 255);
    EXPECT_EQ(qGray(cw.pixel(20, 30)), 0);
    // A clip rectangle moved 20 pixels to the right.
    const QImage moved = withRecords(Bytes().u32(EMR_EXTSELECTCLIPRGN).u32(64).u32(48).u32(RGN_COPY)
                                         .u32(32).u32(1).u32(1).u32(16).i32(0).i32(0).i32(10).i32(10)
                                         .i32(0).i32(0).i32(10).i32(10)
                                         .u32(EMR_OFFSETCLIPRGN).u32(16).i32(20).i32(0)
                                         .u32(EMR_SELECTOBJECT).u32(12).u32(0x80000004)
                                         .u32(EMR_RECTANGLE).u32(24).i32(0).i32(0).i32(40).i32(40).b, 4);
    // The clip (0, 0)–(10, 10) moved by 20 becomes (20, 0)–(30, 10), so a rectangle over the whole
    // picture inks only there: (25, 5) is black, while (5, 5) and (25, 15) stay white.
    EXPECT_EQ(qGray(moved.pixel(25, 5)), 0);
    EXPECT_EQ(qGray(moved.pixel(5, 5)), 255);
    EXPECT_EQ(qGray(moved.pixel(25, 15)), 255);
}

TEST(GraphicsMetafile, EightBitTextIsReadInTheFontsCodePage)
{
    // "“Só”" in the Western page: curly quotes at 0x93 and 0x94.
    TMetafile source;
    {
        TMetafileCanvas c(&source);
        c.Font()->SetName(QStringLiteral("Arial"));
        c.TextOut(0, 0, QString::fromUtf8("“Só”"));
    }
    QByteArray data = source.Data();
    const std::vector<TEmfRecord> records = ReadEmfRecords(data);
    // The record's byte offset in the file is the sum of the sizes of the records before it, the
    // header included.
    qsizetype at = 0;
    for (const TEmfRecord &r : records) {
        if (r.Type == EMR_EXTTEXTOUTW)
            break;
        at += r.Data.size();
    }
    // The same record as the 8-bit kind, its string in place of the wide one.
    const quint32 offString = qFromLittleEndian<quint32>(data.constData() + at + 48);
    qToLittleEndian<quint32>(EMR_EXTTEXTOUTA, data.data() + at);
    data.replace(at + offString, 4, QByteArray("\x93S\xF3\x94", 4));

    // Keeps the text handed to the canvas instead of drawing it, so the decoded string can be
    // compared.
    struct TRecorder : TPainterCanvas {
        using TPainterCanvas::TPainterCanvas;
        QString Text;
        void ExtTextOut(const TTextOutParams &P) override { Text = P.Text; }
    };
    QImage image = Blank(10, 10);
    TRecorder c(&image);
    PlayEnhMetaFile(data, &c, TRect(0, 0, 10, 10));
    EXPECT_EQ(c.Text, QString::fromUtf8("“Só”"));
}

TEST(GraphicsMetafile, DeviceBitsOfOtherWritersAreDrawnUnstretched)
{
    // A recorded 2 × 1 bitmap turned into the unstretched record kind:
    // drawn at its own size whatever the stretched size said; a band that
    // starts past the bitmap's lines draws nothing.
    TMetafile source;
    source.SetWidth(10);
    source.SetHeight(10);
    {
        TMetafileCanvas c(&source);
        QImage px(2, 1, QImage::Format_RGB32);
        px.fill(Qt::red);
        c.StretchImage(TRect(1, 1, 9, 9), px);
    }
    QByteArray data = source.Data();
    // Finds the bitmap record by walking the size fields from the end of the header.
    qsizetype at = 108;
    while (qFromLittleEndian<quint32>(data.constData() + at) != EMR_STRETCHDIBITS)
        at += qFromLittleEndian<quint32>(data.constData() + at + 4);
    // Same layout up to the bits' size; then usage, first scan, scan count.
    qToLittleEndian<quint32>(EMR_SETDIBITSTODEVICE, data.data() + at);
    qToLittleEndian<quint32>(0, data.data() + at + 64);
    qToLittleEndian<quint32>(0, data.data() + at + 68);
    qToLittleEndian<quint32>(1, data.data() + at + 72);
    auto play = [](const QByteArray &d) {
        QImage image = Blank(10, 10);
        TPainterCanvas c(&image);
        PlayEnhMetaFile(d, &c, TRect(0, 0, 10, 10));
        c.Painter()->end();
        return image;
    };
    const QImage whole = play(data);
    // Drawn at its own 2 × 1 size from (1, 1): (2, 1) is red, while (3, 1) and (1, 2) stay white,
    // although the stretched record asked for 8 × 8.
    EXPECT_EQ(whole.pixel(2, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(whole.pixel(3, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(whole.pixel(1, 2) & 0xFFFFFF, 0xFFFFFFu);
    // A first scan of 1 lies past the only line of this one-line bitmap.
    qToLittleEndian<quint32>(1, data.data() + at + 68);
    EXPECT_EQ(play(data).pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
}

namespace {

// One record: type, size, then the body as given.
QByteArray Rec(quint32 type, const Bytes &body)
{
    // The size counts the 8-byte type and size as well: a body of 4 bytes gives 12.
    return Bytes().u32(type).u32(quint32(8 + body.b.size())).b + body.b;
}

// A bottom-up 24-bit bitmap info header and its bits.
std::pair<QByteArray, QByteArray> Dib24(const QImage &image)
{
    // Rows are padded to four bytes: width 4 gives 12, width 3 gives 9 rounded up to 12, and width
    // 2 gives 8. Row y of the bits is image row h − 1 − y, and each pixel is written blue, green,
    // red.
    const int w = image.width(), h = image.height(), stride = (w * 3 + 3) & ~3;
    QByteArray bits(qsizetype(stride) * h, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, h - 1 - y);
            char *o = bits.data() + qsizetype(stride) * y + 3 * x;
            o[0] = char(qBlue(p)), o[1] = char(qGreen(p)), o[2] = char(qRed(p));
        }
    // A 40-byte info header: positive height (rows stored bottom-up), one plane, 24 bits, no
    // compression, the bits' size, and no colour table.
    const QByteArray info = Bytes().u32(40).i32(w).i32(h).u16(1).u16(24).u32(0).u32(quint32(bits.size()))
                                .u32(0).u32(0).u32(0).u32(0).b;
    return {info, bits};
}

// A bottom-up monochrome bitmap whose set bits are the listed pixels; its
// colour table says red and green, which masks and mono brushes ignore.
std::pair<QByteArray, QByteArray> Dib1(int w, int h, const std::vector<TPoint> &set)
{
    // Rows of 1-bit pixels are padded to 32 bits, so widths 4 and 8 both give 4 bytes. Pixel x
    // sets bit 0x80 >> (x % 8) of byte x / 8, so the leftmost pixel is the highest bit.
    const int stride = ((w + 31) / 32) * 4;
    QByteArray bits(qsizetype(stride) * h, '\0');
    for (const TPoint p : set)
        bits[qsizetype(stride) * (h - 1 - p.Y) + p.X / 8] = char(bits[qsizetype(stride) * (h - 1 - p.Y) + p.X / 8] | (0x80 >> (p.X % 8)));
    // A colour-used count of 2 makes the info 48 bytes including its two table entries; the masked
    // blits depend on that size.
    const QByteArray info = Bytes().u32(40).i32(w).i32(h).u16(1).u16(1).u32(0).u32(quint32(bits.size()))
                                .u32(0).u32(0).u32(2).u32(0).u32(0x0000FF).u32(0x00FF00).b;
    return {info, bits};
}

QImage Swatch(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(40 * x, 60 * y, (x + y) % 2 ? 200 : 30));
    return image;
}

// A metafile of 40 × 40 reference pixels holding the given records.
QByteArray EmfWith(const QByteArray &records, int count)
{
    TMetafile empty;
    empty.SetWidth(40);
    empty.SetHeight(40);
    { TMetafileCanvas c(&empty); }
    const QByteArray base = empty.Data();
    // The recorded empty 40 × 40 metafile supplies a valid header. The records go before its
    // 20-byte end-of-file record, and their bytes and count are added to the header fields at 48
    // and 52.
    QByteArray data = base.left(base.size() - 20) + records + base.right(20);
    qToLittleEndian<quint32>(quint32(data.size()), data.data() + 48);
    qToLittleEndian<quint32>(qFromLittleEndian<quint32>(data.constData() + 52) + quint32(count), data.data() + 52);
    return data;
}

QImage Played(const QByteArray &data)
{
    QImage image = Blank(40, 40);
    // A blue background rather than white, so white, black and inverted pixels all differ from it.
    image.fill(QColor(90, 160, 220));
    TPainterCanvas c(&image);
    PlayEnhMetaFile(data, &c, TRect(0, 0, 40, 40));
    c.Painter()->end();
    return image;
}

QImage Painted(const std::function<void(TCanvas &)> &draw)
{
    QImage image = Blank(40, 40);
    image.fill(QColor(90, 160, 220));
    TPainterCanvas c(&image);
    c.Brush()->SetColor(clWhite);
    draw(c);
    c.Painter()->end();
    return image;
}

// An exact count with no tolerance; the cases allow at most 2 differing pixels.
int Differing(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

TEST(GraphicsMetafile, RecordsOfOtherWritersReplayLikeDirectPainting)
{
    const QImage swatch = Swatch(4, 3);
    const auto swDib = Dib24(swatch);
    const QByteArray &swInfo = swDib.first, &swBits = swDib.second;
    // The bytes the info and bits take together, used to place the mask right after them in the
    // masked blits.
    const qsizetype swSize = swInfo.size() + swBits.size();
    // A blit: destination, operation, source, identity transform, colour,
    // usage and the bitmap after the fixed part of Fixed bytes.
    auto blit = [&](int x, int y, int w, int h, quint32 rop, qsizetype fixed, bool withBitmap) {
        Bytes b;
        b.i32(0).i32(0).i32(39).i32(39).i32(x).i32(y).i32(w).i32(h).u32(rop).i32(0).i32(0)
            .f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0);
        if (withBitmap)
            b.u32(quint32(fixed)).u32(quint32(swInfo.size())).u32(quint32(fixed + swInfo.size())).u32(quint32(swBits.size()));
        else
            b.u32(0).u32(0).u32(0).u32(0);
        return b;
    };
    // A brush record with handle 1 and colour 0x0000FF, red in the low byte, matching the clRed of
    // the direct drawings.
    const QByteArray redBrush = Rec(EMR_CREATEBRUSHINDIRECT, Bytes().u32(1).u32(0).u32(0x0000FF).u32(0));
    // Region data: header (size, type, count, size, bounds), rectangles.
    auto region = [](const std::vector<TRect> &rects) {
        Bytes b;
        // A 32-byte header with type 1, the rectangle count, 16 bytes per rectangle and bounds (0,
        // 0)–(40, 40); two rectangles make 64 bytes of region data.
        b.u32(32).u32(1).u32(quint32(rects.size())).u32(quint32(16 * rects.size())).i32(0).i32(0).i32(40).i32(40);
        for (const TRect &r : rects)
            b.i32(r.Left).i32(r.Top).i32(r.Right).i32(r.Bottom);
        return b.b;
    };
    const std::vector<TRect> two = {{5, 5, 20, 15}, {10, 15, 30, 30}};
    auto fillTwo = [&](TCanvas &c) { for (const TRect &r : two) c.FillRect(r); };
    // Mask bits set at (0, 0), (1, 1), (2, 2) and (3, 0), the same points maskedSwatch uses.
    const QByteArray mask = [] {
        const auto [info, bits] = Dib1(4, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 0}});
        return info + bits;
    }();
    // Keeps the swatch where the mask bit is set (keepSet) or where it is clear. The rest becomes
    // fully transparent, so StretchImage leaves the background there.
    auto maskedSwatch = [&](bool keepSet) {
        QImage m = swatch.convertToFormat(QImage::Format_ARGB32);
        const std::vector<QPoint> set = {{0, 0}, {1, 1}, {2, 2}, {3, 0}};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                if ((std::find(set.begin(), set.end(), QPoint(x, y)) != set.end()) != keepSet)
                    m.setPixel(x, y, 0);
        return m;
    };
    // A 2 × 2 checker of navy and yellow, identical to checker below, written as a 24-bit bitmap.
    const QByteArray pattern = [] {
        QImage p(2, 2, QImage::Format_RGB32);
        p.fill(Qt::yellow);
        p.setPixel(0, 0, qRgb(0, 0, 128));
        p.setPixel(1, 1, qRgb(0, 0, 128));
        const auto [info, bits] = Dib24(p);
        return info + bits;
    }();
    QImage checker(2, 2, QImage::Format_RGB32);
    checker.fill(Qt::yellow);
    checker.setPixel(0, 0, qRgb(0, 0, 128));
    checker.setPixel(1, 1, qRgb(0, 0, 128));
    // A bitmap four lines high sent in bands of two lines: bits of lines
    // 1 and 2 from the bottom of a 3 × 4 picture.
    const QImage tall = Swatch(3, 4);
    const auto tallDib = Dib24(tall);
    const QByteArray &tallInfo = tallDib.first, &tallBits = tallDib.second;
    // One row of the 3-pixel-wide bitmap: 9 bytes padded to 12.
    const qsizetype tallStride = tallBits.size() / 4;

    struct Case {
        const char *name;
        QByteArray records;
        int count;
        std::function<void(TCanvas &)> direct;
    };
    // Each case gives the records, how many there are for the header count, and the same picture
    // painted directly; a null direct means nothing may be drawn.
    const std::vector<Case> cases = {
        {"poly-draw: move, line, bézier closed back to the move, line",
         Rec(EMR_POLYDRAW, Bytes().i32(0).i32(0).i32(39).i32(39).u32(6)
                               .i32(5).i32(5).i32(30).i32(5).i32(35).i32(15).i32(30).i32(25).i32(20).i32(30)
                               .i32(8).i32(35).raw("\x06\x02\x04\x04\x05\x02\x00\x00", 8)),
         1,
         [](TCanvas &c) {
             c.MoveTo(5, 5);
             c.LineTo(30, 5);
             c.PolyBezierTo({{35, 15}, {30, 25}, {20, 30}});
             c.LineTo(5, 5);
             c.LineTo(8, 35);
         }},
        {"poly-draw of 16-bit points, a line closing the figure",
         Rec(EMR_POLYDRAW16, Bytes().i32(0).i32(0).i32(39).i32(39).u32(3)
                                 .u16(4).u16(30).u16(36).u16(30).u16(20).u16(8).raw("\x06\x02\x03\x00", 4)),
         1,
         [](TCanvas &c) {
             c.MoveTo(4, 30);
             c.LineTo(36, 30);
             c.LineTo(20, 8);
             c.LineTo(4, 30);
         }},
        {"poly-draw with a bézier short of points draws nothing",
         Rec(EMR_POLYDRAW, Bytes().i32(0).i32(0).i32(39).i32(39).u32(3)
                               .i32(5).i32(5).i32(30).i32(5).i32(35).i32(15).raw("\x06\x04\x04\x00", 4)),
         1, nullptr},
        {"fill-region with a created brush, the selected one kept",
         redBrush + Rec(EMR_FILLRGN, Bytes().i32(0).i32(0).i32(39).i32(39).u32(64).u32(1).raw(region(two), 64))
             + Rec(EMR_RECTANGLE, Bytes().i32(22).i32(2).i32(38).i32(12)),
         3,
         [&](TCanvas &c) {
             // The fill uses brush object 1, but the rectangle after it still uses the selected
             // white brush, so creating a brush must not select it.
             c.Brush()->SetColor(clRed);
             fillTwo(c);
             c.Brush()->SetColor(clWhite);
             c.Rectangle(22, 2, 38, 12);
         }},
        {"paint-region with the current brush",
         Rec(EMR_SELECTOBJECT, Bytes().u32(0x80000004))
             + Rec(EMR_PAINTRGN, Bytes().i32(0).i32(0).i32(39).i32(39).u32(64).raw(region(two), 64)),
         2,
         [&](TCanvas &c) {
             c.Brush()->SetColor(clBlack);
             fillTwo(c);
         }},
        {"invert-region",
         Rec(EMR_INVERTRGN, Bytes().i32(0).i32(0).i32(39).i32(39).u32(64).raw(region(two), 64)), 1,
         [&](TCanvas &c) {
             c.Pen()->SetMode(pmNot);
             fillTwo(c);
         }},
        {"frame-region two pixels wide and three high",
         redBrush + Rec(EMR_FRAMERGN, Bytes().i32(0).i32(0).i32(39).i32(39).u32(48).u32(1).i32(2).i32(3)
                                          .raw(region({{5, 5, 30, 30}}), 48)),
         2,
         [](TCanvas &c) {
             c.Brush()->SetColor(clRed);
             c.FillRect(TRect(5, 5, 30, 8));
             c.FillRect(TRect(5, 27, 30, 30));
             c.FillRect(TRect(5, 8, 7, 27));
             c.FillRect(TRect(28, 8, 30, 27));
         }},
        {"small text, wide, without rectangle",
         Rec(EMR_SMALLTEXTOUT, Bytes().i32(4).i32(10).u32(3).u32(0x100).u32(1).f32(0).f32(0)
                                   .u16('A').u16('b').u16(0x00E7).u16(0)),
         1, [](TCanvas &c) { c.ExtTextOut(4, 10, 0, nullptr, QString::fromUtf8("Abç")); }},
        {"small text, 8-bit, opaque in its rectangle",
         Rec(EMR_SMALLTEXTOUT, Bytes().i32(4).i32(10).u32(2).u32(0x200 | ETO_OPAQUE).u32(1).f32(0).f32(0)
                                   .i32(2).i32(8).i32(30).i32(30).raw("N\xBA", 2).u16(0)),
         1,
         [](TCanvas &c) {
             const TRect r(2, 8, 30, 30);
             c.ExtTextOut(4, 10, ETO_OPAQUE, &r, QString::fromUtf8("Nº"));
         }},
        {"poly-text of two wide strings with advances",
         Rec(EMR_POLYTEXTOUTW,
             Bytes().i32(0).i32(0).i32(39).i32(39).u32(1).f32(0).f32(0).u32(2)
                 .i32(2).i32(2).u32(2).u32(120).u32(0).i32(0).i32(0).i32(0).i32(0).u32(124)
                 .i32(6).i32(20).u32(1).u32(132).u32(0).i32(0).i32(0).i32(0).i32(0).u32(136)
                 .u16('O').u16('k').i32(9).i32(9).u16('Z').u16(0).i32(9)),
         1,
         [](TCanvas &c) {
             // The offsets follow from a 40-byte fixed part and two 40-byte text entries. "Ok"
             // sits at 120 in 4 bytes with its advances at 124, and "Z" sits at 132, padded by one
             // unit, with its advance at 136.
             const int dx[] = {9, 9};
             c.ExtTextOut(2, 2, 0, nullptr, QStringLiteral("Ok"), dx);
             c.ExtTextOut(6, 20, 0, nullptr, QStringLiteral("Z"), dx);
         }},
        {"a bitmap pattern brush",
         Rec(EMR_CREATEDIBPATTERNBRUSHPT, Bytes().u32(1).u32(0).u32(32).u32(40).u32(72).u32(quint32(pattern.size() - 40))
                                             .raw(pattern.constData(), int(pattern.size())))
             + Rec(EMR_SELECTOBJECT, Bytes().u32(1)) + Rec(EMR_RECTANGLE, Bytes().i32(3).i32(3).i32(33).i32(25)),
         3,
         [&](TCanvas &c) {
             c.Brush()->SetPattern(&checker);
             c.Rectangle(3, 3, 33, 25);
         }},
        {"a monochrome brush: text colour for clear bits, background for set ones",
         [&] {
             const auto [info, bits] = Dib1(8, 8, {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {1, 1}, {3, 1}, {5, 1}, {7, 1}});
             return Rec(EMR_SETTEXTCOLOR, Bytes().u32(0x0000FF)) + Rec(EMR_SETBKCOLOR, Bytes().u32(0x00FF00))
                 + Rec(EMR_CREATEMONOBRUSH, Bytes().u32(1).u32(0).u32(32).u32(quint32(info.size()))
                                                .u32(quint32(32 + info.size())).u32(quint32(bits.size()))
                                                .raw(info.constData(), int(info.size())).raw(bits.constData(), int(bits.size())))
                 + Rec(EMR_SELECTOBJECT, Bytes().u32(1)) + Rec(EMR_RECTANGLE, Bytes().i32(3).i32(3).i32(33).i32(25));
         }(),
         5,
         [](TCanvas &c) {
             // Expected pattern: red, the text colour, at the clear bits, and green, the
             // background, at the set bits of the first two rows.
             QImage p(8, 8, QImage::Format_RGB32);
             p.fill(Qt::red);
             for (int y = 0; y < 2; ++y)
                 for (int x = (y + 0) % 2; x < 8; x += 2)
                     p.setPixel(x, y, qRgb(0, 255, 0));
             c.SetTextColor(clRed);
             c.SetBkColor(clLime);
             c.Brush()->SetPattern(&p);
             c.Rectangle(3, 3, 33, 25);
         }},
        {"blits without a source: pattern copy and destination inversion",
         Rec(EMR_SELECTOBJECT, Bytes().u32(0x80000004)) + Rec(EMR_BITBLT, blit(2, 2, 20, 10, PATCOPY, 100, false))
             + Rec(EMR_BITBLT, blit(10, 5, 20, 25, DSTINVERT, 100, false)),
         3,
         [](TCanvas &c) {
             // The stock brush selected by 0x80000004 is the one the direct drawing paints as
             // black.
             c.Brush()->SetColor(clBlack);
             c.FillRect(TRect(2, 2, 22, 12));
             c.Pen()->SetMode(pmNot);
             c.FillRect(TRect(10, 5, 30, 30));
         }},
        {"a blit with the source xor the destination",
         Rec(EMR_BITBLT, Bytes(blit(5, 6, 4, 3, SRCINVERT, 100, true)).raw(swInfo.constData(), int(swInfo.size()))
                             .raw(swBits.constData(), int(swBits.size()))),
         1,
         [&](TCanvas &c) {
             // SRCINVERT xors source and destination; the direct drawing uses the same copy mode.
             c.SetCopyMode(SRCINVERT);
             c.StretchImage(TRect(5, 6, 9, 9), swatch);
         }},
        {"a stretched blit of the inverted source",
         Rec(EMR_STRETCHBLT, Bytes(blit(5, 6, 16, 12, NOTSRCCOPY, 108, true)).i32(4).i32(3)
                                 .raw(swInfo.constData(), int(swInfo.size())).raw(swBits.constData(), int(swBits.size()))),
         1,
         [&](TCanvas &c) {
             c.SetCopyMode(NOTSRCCOPY);
             c.StretchImage(TRect(5, 6, 21, 18), swatch);
         }},
        {"a masked blit: the source where the mask is set, the destination elsewhere",
         Rec(EMR_MASKBLT, Bytes(blit(5, 6, 4, 3, 0xAACC0020u, 128, true)).i32(0).i32(0).u32(0)
                              .u32(quint32(128 + swSize)).u32(48).u32(quint32(128 + swSize + 48)).u32(quint32(mask.size() - 48))
                              .raw(swInfo.constData(), int(swInfo.size())).raw(swBits.constData(), int(swBits.size()))
                              .raw(mask.constData(), int(mask.size()))),
         1, [&](TCanvas &c) { c.StretchImage(TRect(5, 6, 9, 9), maskedSwatch(true)); }},
        {"a masked blit the other way round",
         Rec(EMR_MASKBLT, Bytes(blit(5, 6, 4, 3, 0xCCAA0029u, 128, true)).i32(0).i32(0).u32(0)
                              .u32(quint32(128 + swSize)).u32(48).u32(quint32(128 + swSize + 48)).u32(quint32(mask.size() - 48))
                              .raw(swInfo.constData(), int(swInfo.size())).raw(swBits.constData(), int(swBits.size()))
                              .raw(mask.constData(), int(mask.size()))),
         1, [&](TCanvas &c) { c.StretchImage(TRect(5, 6, 9, 9), maskedSwatch(false)); }},
        {"a transparent blit leaves out its key colour",
         Rec(EMR_TRANSPARENTBLT, Bytes(blit(5, 6, 8, 6, quint32(ColorToRGB(TColor(QColorToColor(swatch.pixelColor(1, 1))))), 108, true))
                                     .i32(4).i32(3).raw(swInfo.constData(), int(swInfo.size()))
                                     .raw(swBits.constData(), int(swBits.size()))),
         1,
         [&](TCanvas &c) {
             // Pixel (1, 1) has the key colour that the record carries in its raster-operation
             // field, so it is left out.
             QImage keyed = swatch.convertToFormat(QImage::Format_ARGB32);
             keyed.setPixel(1, 1, 0);
             c.StretchImage(TRect(5, 6, 13, 12), keyed);
         }},
        {"a parallelogram blit onto a rectangle, mirrored",
         Rec(EMR_PLGBLT, Bytes().i32(0).i32(0).i32(39).i32(39).i32(30).i32(4).i32(10).i32(4).i32(30).i32(19)
                             .i32(0).i32(0).i32(4).i32(3).f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0)
                             .u32(140).u32(quint32(swInfo.size())).u32(quint32(140 + swInfo.size())).u32(quint32(swBits.size()))
                             .i32(0).i32(0).u32(0).u32(0).u32(0).u32(0).u32(0)
                             .raw(swInfo.constData(), int(swInfo.size())).raw(swBits.constData(), int(swBits.size()))),
         1, [&](TCanvas &c) { c.StretchImage(TRect(10, 4, 30, 19), swatch.mirrored(true, false)); }},
        {"device bits in two bands of scan lines",
         [&] {
             // Each band carries two bottom-up rows starting at startScan; the 76-byte fixed part
             // puts the info at 76 and the bits at 116. band(2) holds the picture's top two rows
             // and comes first, and the two bands must assemble the whole 3 × 4 bitmap at (7, 9).
             auto band = [&](int startScan) {
                 const QByteArray bits = tallBits.mid(tallStride * startScan, tallStride * 2);
                 return Rec(EMR_SETDIBITSTODEVICE,
                            Bytes().i32(0).i32(0).i32(39).i32(39).i32(7).i32(9).i32(0).i32(0).i32(3).i32(4)
                                .u32(76).u32(40).u32(116).u32(quint32(bits.size())).u32(0).u32(quint32(startScan)).u32(2)
                                .raw(tallInfo.constData(), 40).raw(bits.constData(), int(bits.size())));
             };
             return band(2) + band(0);
         }(),
         2, [&](TCanvas &c) { c.StretchImage(TRect(7, 9, 10, 13), tall); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The expected image is the direct painting, or the untouched background when the case
        // must draw nothing.
        const QImage expected = Painted(k.direct ? k.direct : [](TCanvas &) {});
        if (k.direct) {
            // Each case with a direct painting must change the background, so an empty replay can
            // never pass.
            EXPECT_GT(Differing(expected, Painted([](TCanvas &) {})), 0);
        }
        const QImage played = Played(EmfWith(k.records, k.count));
        // At most 2 pixels may differ, compared exactly.
        EXPECT_LE(Differing(played, expected), 2);
    }
}

TEST(GraphicsMetafile, BadCountsAndOffsetsInOtherWritersRecordsAreRefused)
{
    const auto [info, bits] = Dib24(Swatch(2, 2));
    const QByteArray dib = info + bits;
    auto region = Bytes().u32(32).u32(1).u32(1).u32(16).i32(0).i32(0).i32(9).i32(9).i32(0).i32(0).i32(9).i32(9).b;
    // Blit fields up to the bitmap offsets and sizes, for the cases whose offsets or sizes point
    // past the record.
    auto blitHead = [](quint32 offBmi, quint32 cbBmi, quint32 offBits, quint32 cbBits) {
        return Bytes().i32(0).i32(0).i32(9).i32(9).i32(0).i32(0).i32(2).i32(2).u32(SRCCOPY).i32(0).i32(0)
            .f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0).u32(offBmi).u32(cbBmi).u32(offBits).u32(cbBits);
    };
    // Each case is a single record whose count, size or offset reaches beyond the data it has;
    // playing it must throw EInvalidGraphic.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"poly-draw count beyond the points", Rec(EMR_POLYDRAW, Bytes().i32(0).i32(0).i32(9).i32(9).u32(1000).i32(1).i32(1).u32(0x0206))},
        {"poly-draw types beyond the record", Rec(EMR_POLYDRAW16, Bytes().i32(0).i32(0).i32(9).i32(9).u32(2).u16(1).u16(1).u16(2).u16(2))},
        {"region size beyond the record", Rec(EMR_PAINTRGN, Bytes().i32(0).i32(0).i32(9).i32(9).u32(4096).raw(region.constData(), 48))},
        {"region count beyond its size", Rec(EMR_FILLRGN, Bytes().i32(0).i32(0).i32(9).i32(9).u32(48).u32(0x80000000)
                                                               .u32(32).u32(1).u32(5).u32(16).i32(0).i32(0).i32(9).i32(9).i32(0).i32(0).i32(9).i32(9))},
        {"poly-text block count beyond the record", Rec(EMR_POLYTEXTOUTW, Bytes().i32(0).i32(0).i32(9).i32(9).u32(1).f32(0).f32(0).u32(70))},
        {"poly-text string beyond the record",
         Rec(EMR_POLYTEXTOUTA, Bytes().i32(0).i32(0).i32(9).i32(9).u32(1).f32(0).f32(0).u32(1)
                                   .i32(0).i32(0).u32(4).u32(9000).u32(0).i32(0).i32(0).i32(0).i32(0).u32(0))},
        {"small text beyond the record", Rec(EMR_SMALLTEXTOUT, Bytes().i32(0).i32(0).u32(50).u32(0x100).u32(1).f32(0).f32(0).u16('a').u16(0))},
        {"pattern bitmap beyond the record", Rec(EMR_CREATEDIBPATTERNBRUSHPT, Bytes().u32(1).u32(0).u32(32).u32(4000).u32(72).u32(12).raw(dib.constData(), int(dib.size())))},
        {"blit bits beyond the record", Rec(EMR_BITBLT, Bytes(blitHead(100, 40, 140, 5000)).raw(dib.constData(), int(dib.size())))},
        {"mask bitmap beyond the record",
         Rec(EMR_MASKBLT, Bytes(blitHead(128, 40, 168, quint32(bits.size()))).i32(0).i32(0).u32(0).u32(128).u32(40).u32(0xFFFFFFF0u).u32(16)
                              .raw(dib.constData(), int(dib.size())))},
        {"band bits shorter than its lines",
         Rec(EMR_SETDIBITSTODEVICE, Bytes().i32(0).i32(0).i32(9).i32(9).i32(0).i32(0).i32(0).i32(0).i32(2).i32(2)
                                        .u32(76).u32(40).u32(116).u32(4).u32(0).u32(0).u32(2).raw(dib.constData(), 44))},
        {"band of a bitmap taller than any",
         Rec(EMR_SETDIBITSTODEVICE, Bytes().i32(0).i32(0).i32(9).i32(9).i32(0).i32(0).i32(0).i32(0).i32(2).i32(2)
                                        .u32(76).u32(40).u32(116).u32(8).u32(0).u32(0).u32(1)
                                        .u32(40).i32(2).i32(-0x7FFFFFFF).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0))},
        {"parallelogram bitmap beyond the record",
         Rec(EMR_PLGBLT, Bytes().i32(0).i32(0).i32(9).i32(9).i32(0).i32(0).i32(2).i32(0).i32(0).i32(2).i32(0).i32(0).i32(2).i32(2)
                             .f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0).u32(0x7FFFFFF0).u32(40).u32(180).u32(12)
                             .i32(0).i32(0).u32(0).u32(0).u32(0).u32(0).u32(0).raw(dib.constData(), int(dib.size())))},
    };
    for (const auto &[name, record] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Played(EmfWith(record, 1)), EInvalidGraphic);
    }
}

TEST(GraphicsMetafile, WindowsMetafileBrushesRegionsAndBlitsReplayLikeDirectPainting)
{
    // Records of a placeable 40 × 40 metafile at 96 units per inch: size
    // in words, function, parameters.
    auto rec = [](quint16 function, const Bytes &params) {
        return Bytes().u32(quint32(3 + params.b.size() / 2)).u16(function).b + params.b;
    };
    // Builds a placeable header with a 40 × 40 box at 96 units per inch, then the standard header
    // with the total size in words (18 header bytes, the records and the 3-word end record). It
    // loads that into a TMetafile and plays the data the metafile holds afterwards.
    auto wmf = [](const QByteArray &records) {
        Bytes w;
        w.u32(0x9AC6CDD7u).u16(0).u16(0).u16(0).u16(40).u16(40).u16(96).u32(0).u16(0);
        const QByteArray all = records + Bytes().u32(3).u16(0).b;
        w.u16(1).u16(9).u16(0x300).u32(quint32((18 + all.size()) / 2)).u16(4).u32(0x1000).u16(0);
        w.b += all;
        TMetafile mf;
        mf.LoadFromData(w.b);
        return Played(mf.Data());
    };
    // A red brush object; nullPen goes before the pattern cases so their rectangles can be
    // compared with plain FillRect.
    const QByteArray redBrush = rec(0x02FC, Bytes().u16(0).u32(0x0000FF).u16(0));
    const QByteArray nullPen = rec(0x02FA, Bytes().u16(5).u16(1).u16(0).u32(0));
    // Two bands: (5, 5)–(20, 15) and (10, 15)–(30, 30).
    const QByteArray twoBands = rec(0x06FF, Bytes().u16(0).u16(6).u32(0).u16(34).u16(2).u16(6).u16(5).u16(5).u16(30).u16(30)
                                                  .u16(2).u16(5).u16(15).u16(5).u16(20).u16(2)
                                                  .u16(2).u16(15).u16(30).u16(10).u16(30).u16(2));
    auto fillTwo = [](TCanvas &c) {
        c.FillRect(TRect(5, 5, 20, 15));
        c.FillRect(TRect(10, 15, 30, 30));
    };
    QImage checker(2, 2, QImage::Format_RGB32);
    checker.fill(Qt::yellow);
    checker.setPixel(0, 0, qRgb(0, 0, 128));
    checker.setPixel(1, 1, qRgb(0, 0, 128));
    const auto [chInfo, chBits] = Dib24(checker);
    const QImage swatch = Swatch(4, 3);
    const auto [swInfo, swBits] = Dib24(swatch);
    const QImage tall = Swatch(3, 4);
    const auto tallDib = Dib24(tall);
    const QByteArray &tallInfo = tallDib.first, &tallBits = tallDib.second;
    const qsizetype tallStride = tallBits.size() / 4;

    struct Case {
        const char *name;
        QByteArray records;
        std::function<void(TCanvas &)> direct;
    };
    const std::vector<Case> cases = {
        {"a bitmap pattern brush", nullPen + rec(0x0142, Bytes().u16(5).u16(0).raw(chInfo.constData(), 40).raw(chBits.constData(), int(chBits.size())))
                                       + rec(0x012D, Bytes().u16(0)) + rec(0x012D, Bytes().u16(1))
                                       + rec(0x041B, Bytes().u16(25).u16(33).u16(3).u16(3)),
         [&](TCanvas &c) {
             // Rectangle parameters come bottom, right, top, left, so 25, 33, 3, 3 gives (3,
             // 3)–(33, 25). With the pen from nullPen, the test expects that to match FillRect(3,
             // 3, 32, 24).
             c.Brush()->SetPattern(&checker);
             c.FillRect(TRect(3, 3, 32, 24));
         }},
        {"an old monochrome pattern brush in the text and background colours",
         nullPen + rec(0x0209, Bytes().u32(0x0000FF)) + rec(0x0201, Bytes().u32(0xFF0000))
             + rec(0x01F9, [] {
                   Bytes b;
                   b.u16(0).u16(8).u16(8).u16(2).raw("\x01\x01", 2).u32(0).raw(QByteArray(18, '\0').constData(), 18);
                   for (int y = 0; y < 8; ++y)
                       b.u16(y % 2 ? 0x00AA : 0x0055);
                   return b;
               }())
             + rec(0x012D, Bytes().u16(0)) + rec(0x012D, Bytes().u16(1)) + rec(0x041B, Bytes().u16(25).u16(33).u16(3).u16(3)),
         [](TCanvas &c) {
             // Rows alternate 0x55 and 0xAA. Set bits show the background colour (blue), clear
             // bits the text colour (red), and the highest bit is the leftmost pixel.
             QImage p(8, 8, QImage::Format_RGB32);
             for (int y = 0; y < 8; ++y)
                 for (int x = 0; x < 8; ++x)
                     p.setPixel(x, y, ((y % 2 ? 0xAA : 0x55) & (0x80 >> x)) ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
             c.Brush()->SetPattern(&p);
             c.FillRect(TRect(3, 3, 32, 24));
         }},
        {"fill-region with a brush object",
         redBrush + twoBands + rec(0x0228, Bytes().u16(1).u16(0)),
         [&](TCanvas &c) {
             c.Brush()->SetColor(clRed);
             fillTwo(c);
         }},
        {"frame-region two wide and three high",
         redBrush + twoBands + rec(0x0429, Bytes().u16(1).u16(0).u16(3).u16(2)),
         [&](TCanvas &c) {
             c.Brush()->SetColor(clRed);
             // The inner part is the region intersected with itself moved 2 left, 2 right, 3 up
             // and 3 down. The region minus that inner part leaves borders 2 wide and 3 high along
             // every edge, including the step between the bands.
             const TRegion whole(std::vector<TRect>{{5, 5, 20, 15}, {10, 15, 30, 30}});
             TRegion inner = whole;
             for (const TPoint d : {TPoint{2, 0}, TPoint{-2, 0}, TPoint{0, 3}, TPoint{0, -3}}) {
                 TRegion moved = whole;
                 moved.Offset(d.X, d.Y);
                 inner = inner.Combined(moved, RGN_AND);
             }
             for (const TRect &r : whole.Combined(inner, RGN_DIFF).Rects())
                 c.FillRect(r);
         }},
        {"invert-region and paint-region",
         redBrush + twoBands + rec(0x012A, Bytes().u16(1)) + rec(0x012D, Bytes().u16(0))
             + rec(0x012B, Bytes().u16(1)),
         [&](TCanvas &c) {
             c.Pen()->SetMode(pmNot);
             fillTwo(c);
             c.Pen()->SetMode(pmCopy);
             c.Brush()->SetColor(clRed);
             fillTwo(c);
         }},
        {"a region selected as the clip",
         redBrush + twoBands + rec(0x012C, Bytes().u16(1)) + rec(0x012D, Bytes().u16(0))
             + rec(0x061D, Bytes().u32(PATCOPY).u16(40).u16(40).u16(0).u16(0)),
         [&](TCanvas &c) {
             // The pattern blit covers the whole 40 × 40 picture, but the selected clip region
             // cuts it to the two bands.
             c.Brush()->SetColor(clRed);
             fillTwo(c);
         }},
        {"pattern blits: copy, then destination inverted",
         redBrush + rec(0x012D, Bytes().u16(0)) + rec(0x061D, Bytes().u32(PATCOPY).u16(10).u16(20).u16(2).u16(2))
             + rec(0x061D, Bytes().u32(DSTINVERT).u16(25).u16(20).u16(5).u16(10)),
         [](TCanvas &c) {
             // Pattern-blit parameters come height, width, y, x: (10, 20, 2, 2) fills (2, 2)–(22,
             // 12), and (25, 20, 5, 10) inverts (10, 5)–(30, 30).
             c.Brush()->SetColor(clRed);
             c.FillRect(TRect(2, 2, 22, 12));
             c.Pen()->SetMode(pmNot);
             c.FillRect(TRect(10, 5, 30, 30));
         }},
        {"a bitmap blit with the source xor the destination, and one without a bitmap",
         rec(0x0940, Bytes().u32(SRCINVERT).u16(0).u16(0).u16(3).u16(4).u16(6).u16(5)
                          .raw(swInfo.constData(), 40).raw(swBits.constData(), int(swBits.size())))
             + rec(0x0940, Bytes().u32(BLACKNESS).u16(0).u16(0).u16(0).u16(5).u16(6).u16(20).u16(20)),
         [&](TCanvas &c) {
             // Parameters come in reverse order: height 3 and width 4 at y 6, x 5 give (5, 6)–(9,
             // 9). The second record, with no bitmap, blackens width 6 and height 5 at (20, 20).
             c.SetCopyMode(SRCINVERT);
             c.StretchImage(TRect(5, 6, 9, 9), swatch);
             c.Brush()->SetColor(clBlack);
             c.FillRect(TRect(20, 20, 26, 25));
         }},
        {"an old blit of a monochrome device bitmap in the text and background colours",
         rec(0x0209, Bytes().u32(0x0000FF)) + rec(0x0201, Bytes().u32(0xFF0000))
             + rec(0x0B23, Bytes().u32(SRCCOPY).u16(2).u16(3).u16(0).u16(0).u16(8).u16(12).u16(4).u16(6)
                               .u16(0).u16(3).u16(2).u16(2).raw("\x01\x01", 2).raw("\xA0\x00\x40\x00", 4)),
         [](TCanvas &c) {
             // Read from the reversed parameters: a 3 × 2 source stretched to 12 × 8 at (6, 4).
             // Set bits take the background blue, clear bits the text colour red.
             QImage p(3, 2, QImage::Format_RGB32);
             p.fill(qRgb(255, 0, 0));
             p.setPixel(0, 0, qRgb(0, 0, 255));
             p.setPixel(2, 0, qRgb(0, 0, 255));
             p.setPixel(1, 1, qRgb(0, 0, 255));
             c.StretchImage(TRect(6, 4, 18, 12), p);
         }},
        {"device bits in two bands",
         [&] {
             // Parameters: usage 0, two scans from startScan, source (0, 0), size 3 × 4,
             // destination (7, 9). Here the bottom band comes first, the reverse of the enhanced
             // case.
             auto band = [&](int startScan) {
                 const QByteArray bits = tallBits.mid(tallStride * startScan, tallStride * 2);
                 return rec(0x0D33, Bytes().u16(0).u16(2).u16(quint16(startScan)).u16(0).u16(0).u16(4).u16(3).u16(9).u16(7)
                                        .raw(tallInfo.constData(), 40).raw(bits.constData(), int(bits.size())));
             };
             return band(0) + band(2);
         }(),
         [&](TCanvas &c) { c.StretchImage(TRect(7, 9, 10, 13), tall); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QImage expected = Painted(k.direct);
        // Every case here has a direct painting, and it must change the background.
        EXPECT_GT(Differing(expected, Painted([](TCanvas &) {})), 0);
        EXPECT_LE(Differing(wmf(k.records), expected), 2);
    }
}

TEST(GraphicsMetafile, WindowsMetafileBadBitmapsAndRegionsAreRefused)
{
    // The same framing around a single record; only loading is attempted, and it must throw.
    auto load = [](const QByteArray &record) {
        Bytes w;
        w.u32(0x9AC6CDD7u).u16(0).u16(0).u16(0).u16(40).u16(40).u16(96).u32(0).u16(0);
        const QByteArray all = record + Bytes().u32(3).u16(0).b;
        w.u16(1).u16(9).u16(0x300).u32(quint32((18 + all.size()) / 2)).u16(1).u32(0x1000).u16(0);
        w.b += all;
        TMetafile mf;
        mf.LoadFromData(w.b);
    };
    auto rec = [](quint16 function, const Bytes &params) {
        return Bytes().u32(quint32(3 + params.b.size() / 2)).u16(function).b + params.b;
    };
    const auto [info, bits] = Dib24(Swatch(2, 2));
    // Region records whose band counts run past the data or leave a band with an unpaired edge, a
    // pattern bitmap cut to 20 bytes, a device bitmap of 300 lines with almost no bits, and a band
    // with no room for its lines.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"region bands beyond the record", rec(0x06FF, Bytes().u16(0).u16(6).u32(0).u16(34).u16(9).u16(6).u16(0).u16(0).u16(9).u16(9)
                                                             .u16(2).u16(0).u16(5).u16(0).u16(5).u16(2))},
        {"region band with an odd count", rec(0x06FF, Bytes().u16(0).u16(6).u32(0).u16(34).u16(1).u16(6).u16(0).u16(0).u16(9).u16(9)
                                                            .u16(1).u16(0).u16(5).u16(0).u16(5).u16(1))},
        {"pattern bitmap too short", rec(0x0142, Bytes().u16(5).u16(0).raw(info.constData(), 20))},
        {"device bitmap lines beyond the record",
         rec(0x01F9, Bytes().u16(0).u16(8).u16(300).u16(2).raw("\x01\x01", 2).u32(0).raw(QByteArray(18, '\0').constData(), 18).u16(0))},
        {"band bits shorter than its lines",
         rec(0x0D33, Bytes().u16(0).u16(2).u16(0).u16(0).u16(0).u16(2).u16(2).u16(0).u16(0).raw(info.constData(), 40).u16(0))},
    };
    for (const auto &[name, record] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(load(record), EInvalidGraphic);
    }
}

// Inputs that once broke the player: loaded and drawn, they either draw or
// fail with a metafile error.
TEST(GraphicsMetafile, FoundFaultsEndCleanly)
{
    // Among them: text under extents that all but flatten it, a frame whose
    // bounds run backwards, a picture under a mapping that is not finite, and
    // a clip path spanning millions of rows, and text a thousand times wider
    // than tall.
    for (const char *name : {"metafile-ubsan-toqrect-min", "metafile-segv-flattened-text", "metafile-ubsan-negative-bounds",
                             "metafile-segv-nan-mapping-image", "metafile-timeout-huge-clip-path",
                             "metafile-segv-lopsided-text"}) {
        SCOPED_TRACE(name);
        // Each input is read from the test data directory; a missing file fails the case rather
        // than passing it silently.
        QFile file(QStringLiteral(QUIRAMOR_TEST_DATA "/fuzz-findings/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QElapsedTimer clock;
        clock.start();
        TMetafile m;
        try {
            // Loading, drawing into the 44 × 44 area and saving as a Windows metafile all run.
            // EInvalidGraphic from any of them is accepted, and any other exception fails the
            // test.
            m.LoadFromData(file.readAll());
            QImage image = Blank(48, 48);
            TPainterCanvas c(&image);
            m.Draw(&c, TRect(2, 2, 46, 46));
            // Saved as a Windows metafile too: a mapping that is not finite
            // once reached the 16-bit coordinates as NaN.
            m.SetEnhanced(false);
            m.SaveToData();
        } catch (const EInvalidGraphic &) {
        }
        // The inputs that once hung end in time too: the clip path takes some
        // 30 ms under the address checker on a loaded machine and took 50 s
        // before its fix.
        if (QByteArray(name).contains("-timeout-")) {
            // The 5-second limit covers the whole load, draw and save.
            EXPECT_LT(clock.elapsed(), 5000);
        }
    }
}
