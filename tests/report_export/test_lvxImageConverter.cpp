/*
 * Tests WritePictureAs and PictureTypeExtension by converting a transparent bitmap and a recorded
 * metafile into each picture type. The bytes are then read back, either by QImage or by loading
 * them into a fresh TMetafile and playing it. Pixels are checked at two places: one inside the red
 * square and one in the corner, which lies outside it. Other tests check the bit depth of BMP
 * output, writing at the stream's current position rather than its start, and refusal of null,
 * empty or unknown input.
 */
#include "report/export/lvxImageConverter.h"

#include "platform/core/Streams.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>
#include <cstdlib>

namespace {

// Both fixtures are 24 by 16 pixels. The square's edges are used as half-open bounds, so it covers
// x 6 to 17 and y 4 to 11, and the corner pixel (1, 1) always lies outside it.
constexpr int kW = 24, kH = 16;
// The red square drawn by the fixtures.
const TRect kSquare(6, 4, 18, 12);

// A transparent bitmap: magenta background (the bottom-left pixel, so the
// transparent colour) with a red square.
void TransparentBitmap(TBitmap &bmp)
{
    // RGB32 has no alpha channel, so transparency can only come from the bitmap's
    // transparent-colour flag, not from the pixels themselves.
    QImage img(kW, kH, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 255));
    for (int y = kSquare.Top; y < kSquare.Bottom; ++y)
        for (int x = kSquare.Left; x < kSquare.Right; ++x)
            img.setPixel(x, y, qRgb(255, 0, 0));
    // The transparent flag is set after the image, so the transparent colour is taken from a
    // bottom-left pixel that is already magenta.
    bmp.SetImage(img);
    bmp.SetTransparent(true);
}

// A recorded metafile with the red square on nothing.
void SquareMetafile(TMetafile &mf)
{
    mf.SetWidth(kW);
    mf.SetHeight(kH);
    TMetafileCanvas canvas(&mf);
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(kSquare);
}

// Each call writes to its own fresh memory stream, so the returned bytes hold exactly one encoded
// picture from offset 0.
QByteArray Convert(TGraphic *g, TlvxPictureType type)
{
    TMemoryStream out;
    WritePictureAs(g, &out, type);
    return out.Bytes();
}

// The format is named explicitly rather than sniffed. A failed decode only records a failure and
// returns a null image, which the callers' size assertion then stops on. Converting to ARGB32
// makes pixel() report alpha, so a PNG's transparency can be compared.
QImage Raster(const QByteArray &data, const char *format)
{
    QImage img;
    EXPECT_TRUE(img.loadFromData(data, format)) << format;
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Colour channels may differ by up to the tolerance to absorb lossy JPEG output, but alpha must
// match exactly, so transparent against opaque never passes.
bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance && qAlpha(a) == qAlpha(b);
}

} // namespace

TEST(ImageConverter, Extensions)
{
    // Values 6 and 7 lie outside the named types and must map to an empty extension rather than
    // fail.
    const struct {
        TlvxPictureType type;
        const char *ext;
    } cases[] = {{gpPNG, "png"}, {gpBMP, "bmp"}, {gpEMF, "emf"}, {gpWMF, "wmf"},
                 {gpJPG, "jpg"}, {gpGIF, "gif"}, {TlvxPictureType(6), ""}, {TlvxPictureType(7), ""}};
    for (const auto &c : cases)
        EXPECT_EQ(PictureTypeExtension(c.type), QString::fromLatin1(c.ext)) << int(c.type);
}

// Raster targets read back by an independent decoder: the size is the
// graphic's, the square is where it was drawn, and what the graphic left
// undrawn is white (transparent in PNG) for PNG and BMP.
TEST(ImageConverter, RasterTargetsFromBitmapAndMetafile)
{
    TBitmap bitmap;
    TransparentBitmap(bitmap);
    TMetafile metafile;
    SquareMetafile(metafile);
    // Fully transparent black, qRgba(0, 0, 0, 0). With tolerance 0 the PNG corner must be exactly
    // this, colour channels included.
    const QRgb transparent = 0;
    const QRgb white = qRgb(255, 255, 255);
    const struct {
        TlvxPictureType type;
        const char *format;
        QRgb bitmapBackground; // where the transparent bitmap shows through
        int tolerance;
    } cases[] = {
        {gpPNG, "PNG", transparent, 0},
        {gpBMP, "BMP", white, 0},
        {gpGIF, "GIF", white, 0},
        {gpJPG, "JPG", white, 24},
    };
    // Every target is checked against both sources, and the same background is expected from each.
    // Metafile areas left undrawn must therefore come out like the bitmap's transparent magenta:
    // transparent in PNG and white elsewhere.
    for (const auto &c : cases) {
        for (TGraphic *source : {static_cast<TGraphic *>(&bitmap), static_cast<TGraphic *>(&metafile)}) {
            SCOPED_TRACE(testing::Message() << c.format << (source == &bitmap ? " from bitmap" : " from metafile"));
            const QImage img = Raster(Convert(source, c.type), c.format);
            ASSERT_EQ(img.size(), QSize(kW, kH));
            // The probe is (11, 7), well inside the square, so JPEG smearing along the square's
            // edges does not reach it.
            EXPECT_TRUE(Near(img.pixel(kSquare.Left + 5, kSquare.Top + 3), qRgb(255, 0, 0), c.tolerance))
                << std::hex << img.pixel(kSquare.Left + 5, kSquare.Top + 3);
            const QRgb corner = img.pixel(1, 1);
            EXPECT_TRUE(Near(corner, c.bitmapBackground, c.tolerance)) << std::hex << corner;
        }
    }
}

// Only an exact white pixel turns transparent. The pixel with 254 red, one step off white, shows
// the match is exact and not near-white.
TEST(ImageConverter, PngMarksWhiteTransparent)
{
    // White drawn by the graphic itself is transparent too; other colours
    // stay opaque.
    QImage img(3, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 255, 255));
    img.setPixel(1, 0, qRgb(254, 255, 255));
    img.setPixel(2, 0, qRgb(0, 0, 0));
    TBitmap bmp;
    bmp.SetImage(img);
    const QImage png = Raster(Convert(&bmp, gpPNG), "PNG");
    // Only alpha is checked here, since the colour stored under a fully transparent pixel is not
    // part of what is expected.
    EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);
    EXPECT_EQ(png.pixel(1, 0), qRgb(254, 255, 255));
    EXPECT_EQ(png.pixel(2, 0), qRgb(0, 0, 0));
}

TEST(ImageConverter, BmpIs24BitsPerPixel)
{
    TBitmap bitmap;
    TransparentBitmap(bitmap);
    const QByteArray bmp = Convert(&bitmap, gpBMP);
    // The size check guards the reads at offsets 28 and 29 that follow.
    ASSERT_GE(bmp.size(), 30);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    // A 14-byte file header precedes the info header, whose bit-count field sits 14 bytes in. That
    // puts the little-endian 16-bit value at offsets 28 and 29.
    EXPECT_EQ(quint8(bmp[28]) | (quint8(bmp[29]) << 8), 24);
}

// Metafile targets read back by the platform's metafile and played.
TEST(ImageConverter, MetafileTargets)
{
    TBitmap bitmap;
    TransparentBitmap(bitmap);
    TMetafile metafile;
    SquareMetafile(metafile);
    for (TlvxPictureType type : {gpEMF, gpWMF}) {
        for (TGraphic *source : {static_cast<TGraphic *>(&bitmap), static_cast<TGraphic *>(&metafile)}) {
            SCOPED_TRACE(testing::Message() << int(type) << (source == &bitmap ? " from bitmap" : " from metafile"));
            TMemoryStream out;
            WritePictureAs(source, &out, type);
            // A WMF is the older format behind its placeable header, not EMF.
            EXPECT_EQ(qFromLittleEndian<quint32>(out.Bytes().constData()),
                      type == gpWMF ? 0x9AC6CDD7u : quint32(EMR_HEADER));
            // Writing leaves the position at the end, so the stream is rewound before it is loaded
            // back.
            out.SetPosition(0);
            TMetafile back;
            back.LoadFromStream(&out);
            EXPECT_EQ(back.Width(), kW);
            EXPECT_EQ(back.Height(), kH);
            const QImage img = back.ToImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(img.size(), QSize(kW, kH));
            EXPECT_EQ(img.pixel(kSquare.Left + 5, kSquare.Top + 3), qRgb(255, 0, 0));
            // Playing a metafile leaves undrawn areas white, so the transparent bitmap's
            // background must not come back magenta.
            EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));
        }
    }
}

TEST(ImageConverter, WritesAtTheStreamPosition)
{
    TBitmap bitmap;
    TransparentBitmap(bitmap);
    TMemoryStream out;
    out.Write("xyz", 3);
    // The three bytes already in the stream must survive, and the GIF signature must start right
    // after them at offset 3.
    WritePictureAs(&bitmap, &out, gpGIF);
    const QByteArray bytes = out.Bytes();
    EXPECT_EQ(bytes.left(3), QByteArray("xyz"));
    EXPECT_EQ(bytes.mid(3, 6), QByteArray("GIF89a"));
}

TEST(ImageConverter, RefusesMissingEmptyAndUnknown)
{
    TBitmap empty;
    TBitmap bitmap;
    TransparentBitmap(bitmap);
    for (TlvxPictureType type : {gpPNG, gpBMP, gpEMF, gpWMF, gpJPG, gpGIF}) {
        TMemoryStream out;
        // Each type gets its own stream, and both refusals must throw before anything is written,
        // which the zero size then confirms.
        EXPECT_THROW(WritePictureAs(nullptr, &out, type), EInvalidGraphic) << int(type);
        EXPECT_THROW(WritePictureAs(&empty, &out, type), EInvalidGraphic) << int(type);
        EXPECT_EQ(out.Size(), 0);
    }
    TMemoryStream out;
    // A valid bitmap with an unknown type is refused as well, again leaving the stream empty.
    EXPECT_THROW(WritePictureAs(&bitmap, &out, TlvxPictureType(6)), EInvalidGraphic);
    EXPECT_EQ(out.Size(), 0);
}
