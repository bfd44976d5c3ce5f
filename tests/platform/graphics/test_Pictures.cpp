/*
 * Tests that pictures are recognised by their leading bytes, decoded into the matching graphic
 * class, and saved back byte for byte in the format they were loaded in. Tests also cover bitmaps,
 * JPEG, PNG, icons and metafiles, built in memory through TPicture, and rejecting bad headers with
 * EInvalidGraphic. Several inputs are assembled by hand with the little-endian builder Le, so a
 * header field sits at a known byte offset and can be overwritten to make a malformed file. Tests
 * that register file formats change TPicture's shared registry and unregister afterwards.
 */
#include "platform/core/Streams.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include <QImage>
#include <QTemporaryDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Appends fields little-endian to one growing byte array; each method returns the builder so a
// whole header can be written as one chain.
struct Le {
    QByteArray b;
    Le &u32(quint32 v) { char c[4]; qToLittleEndian(v, c); b.append(c, 4); return *this; }
    Le &u16(quint16 v) { char c[2]; qToLittleEndian(v, c); b.append(c, 2); return *this; }
    Le &raw(const QByteArray &r) { b.append(r); return *this; }
};

// Red rises with x, green with y, blue stays 128, so every pixel differs and lossy coding shows
// up; at width 64, x = 63 gives red 63 * 255 / 64 = 251.
QImage Gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return image;
}

// Mean absolute difference per colour channel over all pixels, on the 0 to 255 scale, ignoring
// alpha; it walks a's size, so b must be at least as large.
double MeanError(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// A 3 × 2 palette bitmap: bottom row first, rows padded to 4 bytes.
QByteArray PaletteBmp(int bpp, const QByteArray &rows)
{
    // The palette holds 2^bpp entries: 2, 16 or 256.
    const int colours = 1 << bpp;
    Le info;
    // A 40-byte info header: width 3, height 2 (positive, so rows run bottom-up), one plane, no
    // compression, and the pixel data's byte count.
    info.u32(40).u32(3).u32(2).u16(1).u16(quint16(bpp)).u32(0).u32(quint32(rows.size())).u32(0).u32(0).u32(0).u32(0);
    for (int i = 0; i < colours; ++i)
        info.u32(i == 0 ? 0x000000 : i == 1 ? 0xFF0000 : 0x00FF00); // black, red, green (as 0x00RRGGBB)
    // Pixel data starts after the 14-byte file header and the info header with its palette, e.g.
    // 14 + 40 + 2 * 4 = 62 for 1 bpp.
    const quint32 off = 14 + quint32(info.b.size());
    Le file;
    file.raw("BM").u32(off + quint32(rows.size())).u32(0).u32(off).raw(info.b).raw(rows);
    return file.b;
}

} // namespace

TEST(GraphicsPictures, BitmapsDecodeEveryDepthAndRoundTrip)
{
    // Top row: red, green, black; bottom row: black, red, red.
    const QByteArray bmp1 = PaletteBmp(1, QByteArray("\x60\0\0\0\x80\0\0\0", 8));
    const QByteArray bmp4 = PaletteBmp(4, QByteArray("\x01\x10\0\0\x12\x00\0\0", 8));
    const QByteArray bmp8 = PaletteBmp(8, QByteArray("\x00\x01\x01\0\x01\x02\x00\0", 8));
    const QImage i4 = DecodeBmp(bmp4), i8 = DecodeBmp(bmp8);
    EXPECT_EQ(i8.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(i8.pixel(1, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(i8.pixel(2, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(i4.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(i4.pixel(1, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(i4.pixel(2, 1) & 0xFFFFFF, 0xFF0000u);
    const QImage i1 = DecodeBmp(bmp1);
    EXPECT_EQ(i1.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(i1.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(i1.pixel(2, 0) & 0xFFFFFF, 0u);

    // Left half blue; the right half keeps the new bitmap's white, which the check at (15, 5)
    // relies on.
    TBitmap bitmap;
    bitmap.SetSize(20, 10);
    bitmap.Canvas()->Brush()->SetColor(clBlue);
    bitmap.Canvas()->FillRect(TRect(0, 0, 10, 10));
    TMemoryStream stream;
    // The four leading bytes and SetPosition(4) check that loading starts at the stream's current
    // position, not at its beginning.
    stream.WriteBuffer(QByteArray("head"));
    bitmap.SaveToStream(&stream);
    stream.SetPosition(4);
    TPicture picture;
    picture.LoadFromStream(&stream);
    ASSERT_TRUE(dynamic_cast<TBitmap *>(picture.Graphic()));
    EXPECT_EQ(picture.Width(), 20);
    EXPECT_EQ(picture.Graphic()->ToImage().pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(picture.Graphic()->ToImage().pixel(15, 5) & 0xFFFFFF, 0xFFFFFFu);

    // Transparent: the bottom-left colour shows the background through.
    TBitmap spot;
    spot.SetSize(4, 4);
    spot.Canvas()->SetPixel(1, 1, clRed);
    // The test's comment names the bottom-left colour as the transparent one; (2, 2) was never
    // painted, so it matches and lets the green through.
    spot.SetTransparent(true);
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(Qt::green);
    {
        // The inner scope ends the canvas before the target's pixels are read.
        TPainterCanvas c(&target);
        c.Draw(0, 0, &spot);
    }
    EXPECT_EQ(target.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(target.pixel(2, 2) & 0xFFFFFF, 0x00FF00u);

    // Sizes, offsets and pixel data that do not fit are refused.
    QByteArray shortBits = bmp8.left(bmp8.size() - 3);
    QByteArray hugeWidth = bmp8;
    // Byte 18 is the info header's width field, just past the 14-byte file header and the header's
    // own size field.
    qToLittleEndian<quint32>(0x7FFFFFFF, hugeWidth.data() + 18);
    QByteArray badOffset = bmp8;
    // Byte 10 is the file header's offset to the pixel data, pointed far past the end.
    qToLittleEndian<quint32>(0xFFFFFF00u, badOffset.data() + 10);
    for (const QByteArray &bad : {shortBits, hugeWidth, badOffset, QByteArray("BM")})
        EXPECT_THROW(DecodeBmp(bad), EInvalidGraphic);
}

TEST(GraphicsPictures, JpegQualityRoundTrip)
{
    const QImage original = Gradient(64, 48);
    // Same image at two qualities; the coarser one must be smaller and further from the original.
    const QByteArray fine = TJPEGImage::EncodeJpeg(original, 95, false);
    const QByteArray coarse = TJPEGImage::EncodeJpeg(original, 10, false);
    EXPECT_LT(coarse.size(), fine.size());
    EXPECT_LT(MeanError(original, TJPEGImage::Decode(fine)), 3.0);
    EXPECT_GT(MeanError(original, TJPEGImage::Decode(coarse)), MeanError(original, TJPEGImage::Decode(fine)));

    TPicture picture;
    picture.LoadFromData(fine);
    auto *jpeg = dynamic_cast<TJPEGImage *>(picture.Graphic());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->Width(), 64);
    // With no setting changed, the loaded bytes are returned rather than re-encoded.
    EXPECT_EQ(picture.SaveToData(), fine); // unchanged: the original file
    jpeg->SetCompressionQuality(10);
    // Changing the quality makes the picture re-encode; an equal size to the direct quality-10
    // encoding shows the same encoder and settings are used.
    EXPECT_EQ(picture.SaveToData().size(), coarse.size());
    jpeg->SetGrayscale(true);
    const QImage gray = TJPEGImage::Decode(picture.SaveToData());
    // A grey pixel has equal red and blue, whereas the gradient's (40, 10) differs.
    EXPECT_EQ(qRed(gray.pixel(40, 10)), qBlue(gray.pixel(40, 10)));

    // Starts with JPEG start-of-image and APP0 markers, so only the decoder, not the signature
    // check, can refuse it.
    EXPECT_THROW(TJPEGImage::Decode(QByteArrayLiteral("\xFF\xD8\xFF\xE0 not a jpeg at all")), EInvalidGraphic);
}

TEST(GraphicsPictures, PngIconMetafileAndSignatures)
{
    QImage translucent(8, 8, QImage::Format_ARGB32);
    translucent.fill(qRgba(255, 0, 0, 128));
    TPngImage png;
    png.SetImage(translucent);
    TPicture picture;
    const QByteArray pngBytes = png.SaveToData();
    picture.LoadFromData(pngBytes);
    ASSERT_TRUE(dynamic_cast<TPngImage *>(picture.Graphic()));
    EXPECT_EQ(qAlpha(picture.Graphic()->ToImage().pixel(3, 3)), 128);
    EXPECT_EQ(picture.SaveToData(), pngBytes); // saved in the format it came in

    TIcon icon;
    icon.SetImage(Gradient(16, 16));
    const QByteArray ico = icon.SaveToData();
    picture.LoadFromData(ico);
    ASSERT_TRUE(dynamic_cast<TIcon *>(picture.Graphic()));
    EXPECT_EQ(picture.Height(), 16);
    EXPECT_EQ(picture.SaveToData(), ico);
    QByteArray badIco = ico;
    // Past the 6-byte icon header, byte 12 of the first directory entry is that image's data
    // offset, pointed beyond the file.
    qToLittleEndian<quint32>(0x7FFFFFF0u, badIco.data() + 6 + 12);
    EXPECT_THROW(picture.LoadFromData(badIco), EInvalidGraphic);

    TMetafile mf;
    {
        // The canvas's scope must close before the metafile is saved so the rectangle is part of
        // it.
        TMetafileCanvas c(&mf);
        c.Rectangle(0, 0, 30, 20);
    }
    picture.LoadFromData(mf.SaveToData());
    ASSERT_TRUE(dynamic_cast<TMetafile *>(picture.Graphic()));
    EXPECT_EQ(picture.Width(), 30);
    EXPECT_EQ(picture.SaveToData(), mf.SaveToData());

    // The graphic-field header of database blobs, and a stored class name.
    TBitmap small;
    small.SetSize(3, 3);
    const QByteArray bmp = small.SaveToData();
    // Wraps the bitmap in a graphic-field header of two 16-bit words and a 32-bit length, which
    // the picture must strip before checking the signature.
    picture.LoadFromData(Le().u16(1).u16(0x0100).u32(quint32(bmp.size())).raw(bmp).b);
    EXPECT_TRUE(dynamic_cast<TBitmap *>(picture.Graphic()));
    // A length-prefixed class name, then a 32-bit length and the data; StoredData must give back
    // the whole form.
    picture.LoadFromData(QByteArray("\x07TBitmap") + Le().u32(quint32(bmp.size())).raw(bmp).b);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.StoredData(), QByteArray("\x07TBitmap") + Le().u32(quint32(bmp.size())).raw(bmp).b);

    // An unknown signature empties the picture and says so.
    EXPECT_THROW(picture.LoadFromData(QByteArray("GIF89a....")), EInvalidGraphic);
    // A failed load leaves no graphic behind rather than the previous one.
    EXPECT_EQ(picture.Graphic(), nullptr);
    EXPECT_EQ(TPicture::ClassForData(QByteArray("\x89PNG\r\n\x1a\n", 8)), TPngImage::StaticClass());
}

TEST(GraphicsPictures, FileFormatsNameTheReaderOfFilesTheSignatureDoesNotTell)
{
    QTemporaryDir dir;
    auto file = [&dir](const char *Name, const QByteArray &Bytes) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return path;
    };
    TPicture::RegisterFileFormat(QStringLiteral("XPNG"), QStringLiteral("Teste"), TPngImage::StaticClass());
    // Lookups ignore case: registered as "XPNG", found as "xpng" and "Xpng".
    EXPECT_EQ(TPicture::FileFormatClass(QStringLiteral("xpng")), TPngImage::StaticClass());
    EXPECT_EQ(TPicture::FileFormatDescription(QStringLiteral("Xpng")), QStringLiteral("Teste"));

    TBitmap small;
    small.SetSize(2, 2);
    TPicture picture;
    // The signature still decides what the bytes are.
    picture.LoadFromFile(file("a.xpng", small.SaveToData()));
    EXPECT_TRUE(dynamic_cast<TBitmap *>(picture.Graphic()));
    // Unknown bytes go to the registered reader, which tells what is wrong.
    QString registered, unregistered;
    try {
        picture.LoadFromFile(file("b.xpng", "not a picture"));
    } catch (const EInvalidGraphic &e) {
        registered = e.Message();
    }
    EXPECT_EQ(picture.Graphic(), nullptr);
    // Unregistering the class also drops its file format, restoring the registry for other tests.
    TPicture::UnregisterGraphicClass(TPngImage::StaticClass());
    EXPECT_EQ(TPicture::FileFormatClass(QStringLiteral("XPNG")), nullptr);
    try {
        picture.LoadFromFile(file("c.xpng", "not a picture"));
    } catch (const EInvalidGraphic &e) {
        unregistered = e.Message();
    }
    // Without a registered reader only the generic unknown-format message is left.
    EXPECT_EQ(unregistered, QStringLiteral("Formato de imagem desconhecido"));
    EXPECT_FALSE(registered.isEmpty());
    EXPECT_NE(registered, unregistered);
}

TEST(GraphicsPictures, WindowsMetafileIsConvertedAndSavedAsLoaded)
{
    Le wmf;
    // Placeable header: key, handle, bounding box 0, 0 to 100, 50, 96 units per inch, reserved and
    // checksum; the box gives the metafile's 100 × 50 size.
    wmf.u32(0x9AC6CDD7u).u16(0).u16(0).u16(0).u16(100).u16(50).u16(96).u32(0).u16(0);
    Le records;
    // A solid brush; 0x0000FF in a COLORREF is red.
    records.u32(7).u16(0x02FC).u16(0).u32(0x0000FF).u16(0);     // red brush
    records.u32(4).u16(0x012D).u16(0);                          // select it
    // Pen style 5 is the null pen, so only the brush fill shows.
    records.u32(8).u16(0x02FA).u16(5).u16(1).u16(0).u32(0);     // null pen
    records.u32(4).u16(0x012D).u16(1);
    // Covers x 10 to 60 and y 10 to 40, so (30, 20) is red and (70, 20) keeps the white
    // background.
    records.u32(7).u16(0x041B).u16(40).u16(60).u16(10).u16(10); // rectangle (bottom, right, top, left)
    records.u32(3).u16(0);
    // Standard header: size in 16-bit words counting its own 18 bytes, two objects, largest record
    // 8 words.
    wmf.u16(1).u16(9).u16(0x300).u32(quint32((18 + records.b.size()) / 2)).u16(2).u32(8).u16(0).raw(records.b);

    TPicture picture;
    picture.LoadFromData(wmf.b);
    auto *mf = dynamic_cast<TMetafile *>(picture.Graphic());
    ASSERT_TRUE(mf);
    EXPECT_FALSE(mf->Enhanced());
    EXPECT_EQ(mf->Width(), 100);
    EXPECT_EQ(mf->Height(), 50);
    EXPECT_EQ(picture.SaveToData(), wmf.b);
    const QImage image = mf->ToImage();
    EXPECT_EQ(image.pixel(30, 20) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(70, 20) & 0xFFFFFF, 0xFFFFFFu);
    // The loaded file is kept as given while an enhanced form is produced for drawing.
    EXPECT_FALSE(ReadEmfRecords(mf->Data()).empty());

    // Cutting six bytes removes the end-of-file record and half of the rectangle, so the declared
    // size no longer fits.
    QByteArray truncated = wmf.b.left(wmf.b.size() - 6);
    EXPECT_THROW(picture.LoadFromData(truncated), EInvalidGraphic);
}

TEST(GraphicsPictures, WindowsMetafileTextFollowsTheFontCharset)
{
    // 8-bit text and per-byte advances of 7, in the page of the selected
    // font's character set; a double-byte character gets both advances.
    struct Case {
        // The font's character-set byte, which chooses the code page the 8-bit text is read in.
        int Charset;
        QByteArray Bytes;
        QString Text;
        // One advance per decoded character; in the double-byte case each is the sum of its two
        // per-byte 7s, giving 14.
        std::vector<int> Advances;
    };
    const Case cases[] = {
        {204, QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"), QString::fromUtf8("Привет"), {7, 7, 7, 7, 7, 7}},
        {0, QByteArray("\x80 \x93ok\x94"), QString::fromUtf8("€ “ok”"), {7, 7, 7, 7, 7, 7}},
        {128, QByteArray("\x93\xFA\x96\x7B!"), QString::fromUtf8("日本!"), {14, 14, 7}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Charset);
        const int n = int(k.Bytes.size());
        QByteArray face("DejaVu Sans");
        face.resize(32, '\0');
        Le records;
        // A 28-word font record: 16-pixel height (negative), weight 400, three zero style bytes,
        // the charset byte, four zero bytes, then the face name padded to 32 bytes.
        records.u32(28).u16(0x02FB).u16(quint16(-16)).u16(0).u16(0).u16(0).u16(400)
            .raw(QByteArray("\0\0\0", 3) + char(k.Charset) + QByteArray(4, '\0')).raw(face);
        records.u32(4).u16(0x012D).u16(0);
        QByteArray text = k.Bytes;
        // Text is padded to whole words; the record size counts header, four fields, text words
        // and one word per byte of advances.
        text.resize((n + 1) / 2 * 2, '\0');
        records.u32(quint32(3 + 4 + text.size() / 2 + n)).u16(0x0A32).u16(20).u16(5).u16(quint16(n)).u16(0).raw(text);
        for (int i = 0; i < n; ++i)
            records.u16(7);
        records.u32(3).u16(0);
        Le wmf;
        wmf.u32(0x9AC6CDD7u).u16(0).u16(0).u16(0).u16(100).u16(50).u16(96).u32(0).u16(0);
        wmf.u16(1).u16(9).u16(0x300).u32(quint32((18 + records.b.size()) / 2)).u16(1).u32(28).u16(0).raw(records.b);

        TMetafile mf;
        mf.LoadFromData(wmf.b);
        const std::vector<TEmfRecord> emf = ReadEmfRecords(mf.Data());
        const TEmfRecord *out = nullptr;
        for (const TEmfRecord &r : emf)
            if (r.Type == EMR_EXTTEXTOUTW)
                out = &r;
        ASSERT_NE(out, nullptr);
        // Offsets into the record as the EMR_EXTTEXTOUTW layout places them: character count at
        // 44, string offset at 48, advance array offset at 72, both offsets from the record's
        // start.
        const quint32 count = out->U32(44), offString = out->U32(48), offDx = out->U32(72);
        QString decoded;
        std::vector<int> advances;
        for (quint32 i = 0; i < count; ++i) {
            decoded.append(QChar(qFromLittleEndian<quint16>(out->Data.constData() + offString + 2 * i)));
            advances.push_back(out->I32(offDx + 4 * i));
        }
        EXPECT_EQ(decoded, k.Text);
        EXPECT_EQ(advances, k.Advances);
    }
}

// Sizing an empty bitmap one side at a time keeps the side set first.
TEST(GraphicsPictures, BitmapSizedOneSideAtATime)
{
    TBitmap b;
    b.SetWidth(20);
    EXPECT_EQ(b.Width(), 20);
    // With height still 0 the bitmap stays empty, yet the width set first is kept.
    EXPECT_TRUE(b.Empty());
    b.SetHeight(10);
    EXPECT_EQ(b.Width(), 20);
    EXPECT_EQ(b.Height(), 10);
    EXPECT_FALSE(b.Empty());
    b.SetImage(QImage());
    // Setting a null image resets the size.
    EXPECT_EQ(b.Width(), 0);
}
