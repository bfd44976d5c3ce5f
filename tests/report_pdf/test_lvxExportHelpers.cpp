#include "platform/core/TypInfo.h"
#include "platform/graphics/Pictures.h"
#include "report/pdf/lvxExportHelpers.h"
#include "report/model/lvxClass.h"

#include "platform/core/SysUtils.h"

#include <QBuffer>
#include <QImage>
#include <cmath>
#include <iomanip>
#include <limits>
#include <vector>
#include <gtest/gtest.h>
#include <memory>

TEST(ExportHelpers, PdfNumberTexts)
{
    const struct {
        int decimals;
        long double x;
        const char *text;
    } cases[] = {
        {3, 1.5L, "1.5"},     {3, 2, "2"},           {0, 12, "12"},          {0, 120, "120"},
        {2, 595.276L, "595.28"}, {3, 0.0004L, "0"},  {3, -0.0004L, "0"},      {3, -1.25L, "-1.25"},
        {3, 10.1L, "10.1"},   {3, 1234567.0L, "1234567"}, {2, 0.1L, "0.1"},  {4, 100, "100"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FloatToPdfText(c.decimals, c.x), QString::fromLatin1(c.text)) << double(c.x);
    EXPECT_EQ(FloatPairToPdfText(1.2346L, -7), QStringLiteral("1.235 -7"));
    EXPECT_EQ(PointToPdfText(lvxPoint(10.5L, 0.25L)), QStringLiteral("10.5 0.25"));
    // A coordinate of 1e95 read from a file was written whole, which no
    // reader takes.
    EXPECT_EQ(FloatPairToPdfText(-7.5e94L, 1e95L), QStringLiteral("-2147483647 2147483647"));
}

// The quick path of page operands must write what the general fixed-point
// routine writes, digit for digit, halves and signs included, of the number
// a reader takes: within 32 bits, not a number as 0.
TEST(ExportHelpers, PdfNumbersMatchTheGeneralRoutine)
{
    const auto general = [](long double x, int decimals, bool trim) {
        const double readable = std::isnan(x) ? 0 : double(std::clamp<long double>(x, -INT32_MAX, INT32_MAX));
        QByteArray text = FloatToStrFixedBytes(readable, decimals, 15);
        if (trim && text.contains('.')) {
            while (text.endsWith('0'))
                text.chop(1);
            if (text.endsWith('.'))
                text.chop(1);
        }
        return text;
    };
    std::vector<long double> values = {
        0, -0.0L, 1e-7L, -1e-7L, 0.005L, -0.005L, 0.0005L, 0.125L, -0.125L, 0.135L, 1.005L, -1.005L, 2.675L,
        595.275L, 595.27499999999997726L, 0.1249999999999999L, 0.12499999L, 0.375L, 9.995L, 99.9995L, 0.9999999L,
        -0.0049999L, 12345678.905L, 999999999.995L, 1e9L, -1e9L, 1e13L + 0.125L, 1.7976931348623157e308L,
        123456789012.345L, 4.5e-5L, 2.5e-3L, 0.75L * 801, 7.9L, 841.89L, 28.8464L, 0.33333333333333L,
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN(),
    };
    // Halves of every decimal place in reach, and their neighbours in the
    // double grid, where double rounding decides.
    for (int k = -3000; k <= 3000; k += 7)
        for (const long double scale : {1e-2L, 1e-3L, 1e-4L}) {
            const double half = double((k + 0.5L) * scale);
            values.push_back(half);
            values.push_back(std::nextafter(half, 1e300));
            values.push_back(std::nextafter(half, -1e300));
        }
    quint64 state = 88172645463325252ull; // a fixed sequence: the same values on every run
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const double magnitude = std::ldexp(double(state % 1000003) / 1000003.0, int(state >> 40) % 60 - 20);
        values.push_back(state & 1 ? -magnitude : magnitude);
    }
    for (const long double x : values)
        for (int decimals = 0; decimals <= 6; ++decimals)
            for (const bool trim : {false, true}) {
                QByteArray fast;
                PdfAppendNumber(fast, x, decimals, trim);
                ASSERT_EQ(fast, general(x, decimals, trim))
                    << std::setprecision(21) << double(x) << " decimals " << decimals << " trim " << trim;
                char buffer[kPdfFastNumberRoom];
                const int n = PdfFastNumber(buffer, x, decimals, trim);
                if (n >= 0) {
                    ASSERT_EQ(QByteArray(buffer, n), fast)
                        << std::setprecision(21) << double(x) << " decimals " << decimals << " trim " << trim;
                }
            }
}

TEST(ExportHelpers, RotationMatrixAndTurn)
{
    TRotation2D r;
    r.Init(M_PIl / 2, lvxPoint(10, 20));
    EXPECT_NEAR(double(r.Cosinus), 0, 1e-12);
    EXPECT_NEAR(double(r.Sinus), 1, 1e-12);
    EXPECT_NEAR(double(r.C1), 30, 1e-9);
    EXPECT_NEAR(double(r.C2), 10, 1e-9);
    EXPECT_EQ(r.Matrix(), QStringLiteral("0.0000 1.0000 -1.0000 0.0000 30.0000 10.0000"));
    const TlvxPoint p = r.Turn(lvxPoint(10, 0));
    EXPECT_NEAR(double(p.X), -10, 1e-9);
    EXPECT_NEAR(double(p.Y), 20, 1e-9);
    EXPECT_EQ(r.Turn2Str(lvxPoint(10, 0)), QStringLiteral("-10 20"));

    // The matrix, applied as PDF does (x' = a x + c y + e, y' = b x + d y + f),
    // turns a point one unit right of the centre counter-clockwise in an
    // upward y axis; Turn turns it the other way in numbers, which is the
    // same turn on screen, where y points down.
    r.Init(0.5L, lvxPoint(3, -4));
    const long double x = 4, y = -4;
    EXPECT_NEAR(double(r.Cosinus * x - r.Sinus * y + r.C1), double(3 + std::cos(0.5L)), 1e-12);
    EXPECT_NEAR(double(r.Sinus * x + r.Cosinus * y + r.C2), double(-4 + std::sin(0.5L)), 1e-12);
    const TlvxPoint down = r.Turn(lvxPoint(x, y));
    EXPECT_NEAR(double(down.X), double(3 + std::cos(0.5L)), 1e-12);
    EXPECT_NEAR(double(down.Y), double(-4 - std::sin(0.5L)), 1e-12);
    EXPECT_EQ(r.Matrix().split(QLatin1Char(' ')).size(), 6);
}

TEST(ExportHelpers, FillBitmapColorCoversTheBitmap)
{
    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    FillBitmapColor(&bitmap, RGB(200, 10, 30));
    const QImage image = bitmap.Image();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(image.pixelColor(x, y), QColor(200, 10, 30)) << x << "," << y;
}

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

TEST(ExportHelpers, TransparentPngPicture)
{
    auto view = std::make_unique<TlvxPictureView>();
    QImage opaque(4, 4, QImage::Format_RGB32);
    opaque.fill(Qt::blue);
    QImage alpha(4, 4, QImage::Format_ARGB32);
    alpha.fill(Qt::blue);
    alpha.setPixelColor(1, 1, QColor(0, 0, 0, 0));
    QImage partial(4, 4, QImage::Format_ARGB32);
    partial.fill(QColor(255, 0, 0, 128));

    const struct {
        bool transparent;
        QByteArray data;
        bool expected;
    } cases[] = {
        {true, encoded(alpha, "PNG"), true},    {true, encoded(partial, "PNG"), true},
        {true, encoded(opaque, "PNG"), false},  {false, encoded(alpha, "PNG"), false},
        {true, encoded(opaque, "JPEG"), false}, {true, QByteArray(), false},
    };
    TPicture *picture = view->Picture();
    int row = 0;
    for (const auto &c : cases) {
        view->SetTransparent(c.transparent);
        if (c.data.isEmpty())
            picture->SetGraphic(nullptr);
        else
            picture->LoadFromData(c.data);
        EXPECT_EQ(IsTransparentPNGPicture(view.get()), c.expected) << "case " << row;
        ++row;
    }
    // Anything that is not a picture view.
    EXPECT_FALSE(IsTransparentPNGPicture(picture));
    EXPECT_FALSE(IsTransparentPNGPicture(nullptr));
}
