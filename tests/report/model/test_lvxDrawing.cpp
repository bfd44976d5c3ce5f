/*
 * Checks the drawing helpers on small in-memory images: transparent and opaque drawing of bitmaps
 * and PNGs onto a blue target, stretching that must leave the canvas stretch mode as it was,
 * display scale read from a canvas's DPI, and conversion of paletted and RGB PNGs to 8-bit RGBA.
 * The helpers build two-colour images, blue targets and byte-exact PNG files, so each test knows
 * every pixel and header byte it feeds in.
 */
#include "report/model/lvxUtils.h"
#include "report/model/lvxXMLSerializer.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Pictures.h"
#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The left column gets one colour and the right column the other; stretched to 4x4, each source
// column covers two target columns, which the pixel checks below rely on.
QImage twoColours(QRgb left, QRgb right)
{
    QImage img(2, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y) {
        img.setPixel(0, y, left);
        img.setPixel(1, y, right);
    }
    return img;
}

// A target bitmap filled with blue, so that transparent pixels show blue.
std::unique_ptr<TBitmap> blueTarget(int w, int h)
{
    auto target = std::make_unique<TBitmap>();
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 255));
    target->SetImage(img);
    return target;
}

// Lays out one PNG chunk: a big-endian length that counts only the data, then the type and data,
// then the CRC32 of type plus data. For IEND with no data that is a length of 0, four type bytes
// and a four-byte CRC, 12 bytes in all.
QByteArray chunk(const char *type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(lvxCRC32(body), crc.data());
    return out + body + crc;
}

// A one-row PNG file with the given header fields and pixel bytes.
QByteArray pngFile(int width, int depth, int colourType, const QByteArray &row, const QByteArray &extra)
{
    // Height is fixed at 1; the last three IHDR bytes stay zero, which selects deflate, the
    // standard filter method and no interlace.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(width), ihdr.data());
    qToBigEndian<quint32>(1u, ihdr.data() + 4);
    ihdr[8] = char(depth);
    ihdr[9] = char(colourType);
    // The single scanline is preceded by a zero filter-type byte, so the decoder takes the row
    // bytes as given.
    const QByteArray z = qCompress(QByteArray(1, '\0') + row).mid(4); // zlib stream without Qt's size prefix
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + extra + chunk("IDAT", z)
         + chunk("IEND", QByteArray());
}

} // namespace

TEST(LvxDrawing, TransparentColourShowsTheBackground)
{
    TBitmap picture;
    picture.SetImage(twoColours(qRgb(255, 255, 255), qRgb(255, 0, 0)));
    TPngImage png;
    png.SetImage(twoColours(qRgb(255, 255, 255), qRgb(255, 0, 0)));

    struct Case {
        const char *what;
        TGraphic *graphic;
        bool highQuality, useDIB;
    } cases[] = {
        {"bitmap", &picture, false, false},
        {"bitmap through a flat copy", &picture, true, false},
        {"png", &png, false, false},
        {"png through DIB", &png, false, true},
    };
    // White is passed as the transparent colour; the cases differ only by the high-quality and DIB
    // flags and by bitmap or PNG source.
    for (const Case &c : cases) {
        auto target = blueTarget(4, 4);
        lvxDrawGraphic(target->Canvas(), TRect(0, 0, 4, 4), c.graphic, clWhite, true, c.highQuality, c.useDIB);
        const QImage out = target->ToImage();
        // Stretched twice: the white half keeps the background, the red half is red.
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(out.pixel(0, y) & 0xFFFFFF, 0x0000FFu) << c.what;
            EXPECT_EQ(out.pixel(1, y) & 0xFFFFFF, 0x0000FFu) << c.what;
            EXPECT_EQ(out.pixel(3, y) & 0xFFFFFF, 0xFF0000u) << c.what;
        }
    }

    // Opaque: white stays white.
    auto target = blueTarget(2, 2);
    lvxDrawGraphic(target->Canvas(), TRect(0, 0, 2, 2), &picture, clNone, false, false, false);
    EXPECT_EQ(target->ToImage().pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);

    // Unstretched with the bitmap's own transparent colour (bottom-left pixel).
    target = blueTarget(3, 2);
    // Drawn at x 1 on a 3x2 target, the white column lands at x 1 and the red one at x 2, while x
    // 0 is never painted; the call with a null bitmap must leave the canvas as it was.
    lvxDrawTransparentBitmap(target->Canvas(), 1, 0, &picture);
    lvxDrawTransparentBitmap(target->Canvas(), 0, 0, nullptr);
    const QImage out = target->ToImage();
    EXPECT_EQ(out.pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(out.pixel(1, 1) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(out.pixel(2, 1) & 0xFFFFFF, 0xFF0000u);
}

TEST(LvxDrawing, StretchKeepsTheCanvasMode)
{
    TBitmap picture;
    picture.SetImage(twoColours(qRgb(0, 255, 0), qRgb(0, 255, 0)));
    auto target = blueTarget(6, 6);
    // COLORONCOLOR is set before both stretches so the test can see that neither helper leaves
    // another mode behind; pixel (4,1) lies outside both the 0..3 and 3..6 squares and must stay
    // blue.
    target->Canvas()->SetStretchMode(COLORONCOLOR);
    lvxStretchBitmap(target->Canvas(), TRect(0, 0, 3, 3), &picture);
    lvxStretchDIB(target->Canvas(), TRect(3, 3, 6, 6), &picture);
    EXPECT_EQ(target->Canvas()->StretchMode(), COLORONCOLOR);
    const QImage out = target->ToImage();
    EXPECT_EQ(out.pixel(1, 1) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(out.pixel(4, 4) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(out.pixel(4, 1) & 0xFFFFFF, 0x0000FFu);
}

TEST(LvxDrawing, DisplayScale)
{
    QImage device(4, 4, QImage::Format_RGB32);
    double sx = 0, sy = 0;
    {
        // A 192 DPI canvas gives 2.0 on both axes, against 1.0 for the 96 DPI canvas below.
        TPainterCanvas canvas(&device, 192);
        lvxGetDisplayScale(&canvas, false, sx, sy);
        EXPECT_DOUBLE_EQ(sx, 2.0);
        EXPECT_DOUBLE_EQ(sy, 2.0);
    }
    TPainterCanvas canvas(&device, 96);
    lvxGetDisplayScale(&canvas, true, sx, sy);
    EXPECT_DOUBLE_EQ(sx, 1.0);
    lvxGetDisplayScale(&canvas, false, sx, sy); // the offscreen desktop is not scaled
    EXPECT_DOUBLE_EQ(sx, 1.0);
    EXPECT_DOUBLE_EQ(sy, 1.0);
}

TEST(LvxDrawing, PngToRGBA)
{
    // 2-bit palette: indices 0,1,2,3 in one byte; index 0 transparent.
    const QByteArray plte("\x10\x20\x30\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12);
    TPngImage palette;
    // The row byte 0x1B is binary 00011011, four 2-bit indices 0, 1, 2 and 3 from the high bits
    // down; a one-byte tRNS makes only index 0 transparent.
    palette.LoadFromData(pngFile(4, 2, 3, QByteArray(1, char(0x1B)),
                                 chunk("PLTE", plte) + chunk("tRNS", QByteArray(1, '\0'))));
    std::unique_ptr<TPngImage> rgba(lvxPngToRGBA(&palette));
    QImage out = rgba->ToImage();
    ASSERT_EQ(out.size(), QSize(4, 1));
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(out.pixel(1, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(out.pixel(2, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(out.pixel(3, 0), qRgba(0, 0, 255, 255));
    // Saved as 8-bit RGBA (colour type 6).
    const QByteArray saved = rgba->SaveToData();
    // IHDR data starts after the 8-byte signature, 4-byte length and 4-byte type, at offset 16;
    // width and height take 16 to 23, so bit depth sits at 24 and colour type at 25.
    EXPECT_EQ(int(saved.at(24)), 8);
    EXPECT_EQ(int(saved.at(25)), 6);

    // RGB with a transparent colour chunk: every alpha is 255.
    TPngImage rgb;
    // The tRNS colour, three 16-bit samples 1, 2 and 3, equals the only pixel, yet the converted
    // pixel is expected to stay fully opaque.
    rgb.LoadFromData(pngFile(1, 8, 2, QByteArray("\x01\x02\x03", 3), chunk("tRNS", QByteArray("\0\x01\0\x02\0\x03", 6))));
    rgba.reset(lvxPngToRGBA(&rgb));
    EXPECT_EQ(rgba->ToImage().pixel(0, 0), qRgba(1, 2, 3, 255));
}
