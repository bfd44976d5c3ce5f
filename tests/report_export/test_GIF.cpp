#include "report/export/GIF.h"

#include "platform/core/Streams.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pictures.h"
#include <QImage>
#include <gtest/gtest.h>

namespace {

QByteArray Gif(const QImage &image)
{
    TBitmap bmp;
    bmp.SetImage(image);
    TMemoryStream out;
    WriteGif89a(&out, &bmp);
    return out.Bytes();
}

QImage Decode(const QByteArray &gif)
{
    QImage img;
    EXPECT_TRUE(img.loadFromData(gif, "GIF"));
    return img;
}

// An image with the given number of colours spread by a pseudo-random walk,
// so that LZW finds few repeats.
QImage Noise(int w, int h, int colours)
{
    QImage img(w, h, QImage::Format_RGB32);
    uint32_t x = 2463534242u;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const int k = int(x % uint32_t(colours));
            img.setPixel(i, y, qRgb(k, 255 - k, (k * 7) & 0xFF));
        }
    return img;
}

// The byte offset of the image data (after the minimum code size byte).
constexpr int kDataStart = 6 + 7 + 768 + 8 + 10 + 10 + 1;

} // namespace

TEST(Gif, OneWhitePixelFile)
{
    QImage img(1, 1, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QByteArray gif = Gif(img);

    QByteArray expected("GIF89a\x01\x00\x01\x00\xE7\x00\x00", 13);
    QByteArray palette(768, '\0');
    palette[0] = palette[1] = palette[2] = char(0xFF);
    expected += palette;
    expected += QByteArray("\x21\xF9\x04\x00\x00\x00\x00\x00", 8);
    expected += QByteArray("\x21\xFE\x06Lavrix\x00", 10);
    expected += QByteArray(",\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    expected += char(8);
    // Codes 256, 0 and 257 in 9 bits each, low bit first.
    expected += QByteArray("\x04\x00\x01\x04\x04", 5);
    expected += QByteArray("\x00;", 2);
    EXPECT_EQ(gif.toHex(), expected.toHex());
    EXPECT_EQ(Decode(gif).pixel(0, 0), qRgb(255, 255, 255));
}

TEST(Gif, DecodersGetThePixelsBack)
{
    QImage stripes(37, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x)
            stripes.setPixel(x, y, (x / 3 + y) % 2 ? qRgb(200, 10, 10) : qRgb(0, 0, 255));
    QImage flat(640, 480, QImage::Format_RGB32);
    flat.fill(qRgb(12, 34, 56));
    const QImage cases[] = {
        stripes,
        flat, // long runs: code widths up to 12 bits
        // Far more than 3838 distinct strings: the table fills and is
        // cleared several times.
        Noise(300, 200, 256),
        Noise(1, 5000, 7),
        Noise(5000, 1, 2),
    };
    for (const QImage &img : cases) {
        SCOPED_TRACE(testing::Message() << img.width() << "x" << img.height());
        const QByteArray gif = Gif(img);
        const QImage back = Decode(gif);
        ASSERT_EQ(back.size(), img.size());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ASSERT_EQ(back.pixel(x, y), img.pixel(x, y)) << x << "," << y;

        // Data sub-blocks never exceed 254 bytes, and the chain ends in a
        // zero-length block and the trailer.
        qsizetype p = kDataStart;
        int blocks = 0;
        while (p < gif.size() && gif[p] != 0) {
            ASSERT_LE(uchar(gif[p]), 254);
            p += 1 + uchar(gif[p]);
            ++blocks;
        }
        EXPECT_GT(blocks, 0);
        EXPECT_EQ(gif.mid(p), QByteArray("\x00;", 2));
    }
}

TEST(Gif, ManyColoursMapToANearbyPaletteEntry)
{
    QImage img(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
    const QImage back = Decode(Gif(img));
    ASSERT_EQ(back.size(), img.size());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb a = img.pixel(x, y), b = back.pixel(x, y);
            ASSERT_LE(std::abs(qRed(a) - qRed(b)), 26);
            ASSERT_LE(std::abs(qGreen(a) - qGreen(b)), 26);
            ASSERT_LE(std::abs(qBlue(a) - qBlue(b)), 26);
        }
}

TEST(Gif, FlatColoursOfAPageStayExactBesideManyShades)
{
    // 21 colours of a report, light ones among them, in blocks, and below
    // them 600 shades of grey and blue such as smoothed text edges give:
    // far more than 256 colours in all.
    QList<QRgb> colours;
    for (int i = 0; i < 21; ++i)
        colours << qRgb(255 - (i % 3) * 7, 250 - (i % 7) * 9, 200 + i * 2);
    colours[0] = qRgb(255, 255, 224); // light yellow of a total row
    colours[1] = qRgb(240, 240, 240); // grey of a header
    QImage img(210, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int i = 0; i < 21; ++i)
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 10; ++x)
                img.setPixel(i * 10 + x, y, colours[i]);
    for (int k = 0; k < 600; ++k)
        img.setPixel(k % 210, 30 + k / 210, qRgb(k % 256, k % 256, (k * 3) % 256));
    const QImage back = Decode(Gif(img));
    ASSERT_EQ(back.size(), img.size());
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(back.pixel(i * 10 + 5, 15), colours[i]) << i;
    EXPECT_EQ(back.pixel(5, 50), qRgb(255, 255, 255));
}

TEST(Gif, CallersBitmapIsKept)
{
    const QImage img = Noise(40, 30, 1000);
    TBitmap bmp;
    bmp.SetImage(img);
    TMemoryStream out;
    WriteGif89a(&out, &bmp);
    EXPECT_EQ(bmp.Image(), img);
}

TEST(Gif, RefusesBitmapsItCannotWrite)
{
    TMemoryStream out;
    TBitmap empty;
    EXPECT_THROW(WriteGif89a(&out, &empty), EInvalidGraphic);
    TBitmap wide;
    wide.SetSize(70000, 1);
    EXPECT_THROW(WriteGif89a(&out, &wide), EInvalidGraphic);
    EXPECT_EQ(out.Size(), 0);
}
