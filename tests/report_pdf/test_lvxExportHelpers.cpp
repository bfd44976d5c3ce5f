#include "platform/core/TypInfo.h"
#include "platform/graphics/Pictures.h"
#include "report/pdf/lvxExportHelpers.h"
#include "report/model/lvxClass.h"

#include <QBuffer>
#include <QImage>
#include <cmath>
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
