/*
 * Checks the conversion of a recorded metafile to the older WMF format. One scene of shapes, a
 * clip, a picture and text is drawn into a TMetafile and saved with enhanced output turned off.
 * The bytes are then checked field by field against the placeable header and WMF record layout,
 * read back and compared pixel by pixel with the EMF rendering, and handed to wmf2svg. Finally
 * EmfToWmf is shown to refuse sizes it cannot store.
 */
#include "common/Missing.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/WmfWriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Size of the scene in device units; the placeable header must carry these as its right and bottom
// bounds.
constexpr int kW = 120, kH = 80;

// Shapes, a clip, a scaled state, a picture and text, as a report page draws.
void DrawScene(TCanvas &c)
{
    c.Brush()->SetColor(clRed);
    c.Pen()->SetColor(clBlack);
    c.Rectangle(10, 10, 50, 40);
    c.Brush()->SetColor(clBlue);
    c.Ellipse(60, 10, 110, 40);
    c.Brush()->SetColor(clLime);
    c.Polygon({{10, 50}, {40, 50}, {25, 75}});
    c.SaveDC();
    c.IntersectClipRect(TRect(60, 50, 80, 75));
    c.Brush()->SetColor(clYellow);
    c.FillRect(TRect(50, 45, 115, 78)); // only 60..80 shows
    c.RestoreDC();
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(qRgb(0, 128, 0));
    c.StretchImage(TRect(90, 55, 110, 75), picture);
    c.SetBkMode(TRANSPARENT);
    c.Font()->SetName(QStringLiteral("Arial"));
    c.Font()->SetHeight(-11);
    c.TextOut(12, 20, QString::fromUtf8("Ação"));
}

// Sets the size before drawing; the canvas lives in its own block, so it is gone before the caller
// reads or saves mf.
void Scene(TMetafile &mf)
{
    mf.SetWidth(kW);
    mf.SetHeight(kH);
    {
        TMetafileCanvas c(&mf);
        DrawScene(c);
    }
}

} // namespace

TEST(WmfWriter, PlaceableHeaderAndRecordsReadBack)
{
    TMetafile mf;
    Scene(mf);
    // The reference picture is rendered while the metafile is still enhanced, before the switch to
    // WMF below.
    const QImage expected = mf.ToImage().convertToFormat(QImage::Format_RGB32);
    mf.SetEnhanced(false);
    const QByteArray wmf = mf.SaveToData();
    ASSERT_GE(wmf.size(), 40);
    const char *d = wmf.constData();
    // Placeable header, little-endian: the 32-bit key at 0, bounds at 6..13 (right at 10, bottom
    // at 12), units per inch at 14, and at 20 an XOR of the ten 16-bit words before it.
    EXPECT_EQ(qFromLittleEndian<quint32>(d), 0x9AC6CDD7u);
    EXPECT_EQ(qFromLittleEndian<qint16>(d + 10), kW);
    EXPECT_EQ(qFromLittleEndian<qint16>(d + 12), kH);
    EXPECT_EQ(qFromLittleEndian<quint16>(d + 14), 96);
    quint16 checksum = 0;
    for (int i = 0; i < 10; ++i)
        checksum ^= qFromLittleEndian<quint16>(d + 2 * i);
    EXPECT_EQ(qFromLittleEndian<quint16>(d + 20), checksum);
    // The standard header follows at offset 22: its size field must be 9 words, and the file size
    // at +6 counts 16-bit words from offset 22 to the end.
    EXPECT_EQ(qFromLittleEndian<quint16>(d + 22 + 2), 9);
    EXPECT_EQ(qint64(qFromLittleEndian<quint32>(d + 22 + 6)) * 2, wmf.size() - 22);
    // Every record fits, the largest is declared, and the last is the end.
    quint32 largest = 0;
    // Records start at 40, after the 22 placeable bytes and the 18-byte standard header; each
    // begins with its size in words and a 16-bit function, and a size below 3 would stop the walk
    // from moving on.
    qsizetype at = 40;
    quint16 last = 0xFFFF;
    while (at + 6 <= wmf.size()) {
        const quint32 words = qFromLittleEndian<quint32>(d + at);
        ASSERT_GE(words, 3u);
        last = qFromLittleEndian<quint16>(d + at + 4);
        largest = std::max(largest, words);
        at += qsizetype(words) * 2;
    }
    EXPECT_EQ(at, wmf.size());
    // Function 0 is the end-of-file record; the walk must also stop exactly on the last byte.
    EXPECT_EQ(last, 0);
    EXPECT_EQ(qFromLittleEndian<quint32>(d + 22 + 12), largest);

    // Read back by the platform's own reader, it draws what the EMF drew.
    TMetafile back;
    back.LoadFromData(wmf);
    EXPECT_FALSE(back.Enhanced());
    ASSERT_EQ(back.Width(), kW);
    const QImage img = back.ToImage().convertToFormat(QImage::Format_RGB32);
    // Points inside each figure: red rectangle, blue ellipse, lime triangle, the clipped yellow
    // fill at 70,60, two spots outside the clip at 55,60 and 85,72, the green picture and the
    // background corner.
    const struct {
        int X, Y;
    } points[] = {{30, 25}, {85, 25}, {25, 58}, {70, 60}, {55, 60}, {85, 72}, {100, 65}, {5, 5}};
    for (const auto &p : points)
        EXPECT_EQ(QColor(img.pixel(p.X, p.Y)).name(), QColor(expected.pixel(p.X, p.Y)).name()) << p.X << "," << p.Y;
}

TEST(WmfWriter, OtherProgramsDrawTheShapesAndText)
{
    REQUIRE_TOOL("wmf2svg");
    TMetafile mf;
    Scene(mf);
    mf.SetEnhanced(false);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("cena.wmf")), out = dir.filePath(QStringLiteral("cena.svg"));
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mf.SaveToData());
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("wmf2svg"), {QStringLiteral("-o"), out, in});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString log = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << log.toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << log.toStdString();
    const QString svg = QString::fromUtf8(f.readAll());
    // Markers of each figure kind and fill colour in the SVG; on failure the first 3000 characters
    // are printed.
    for (const char *needle : {"<rect", "<ellipse", "<polygon", "<image", ">A<", "fill:red", "fill:blue"})
        EXPECT_TRUE(svg.contains(QLatin1String(needle))) << needle << "\n" << svg.left(3000).toStdString();
}

TEST(WmfWriter, RefusesSizesTheFormatCannotHold)
{
    TMetafile mf;
    Scene(mf);
    // A zero width, and a height of 40000, beyond the signed 16-bit range the header bounds are
    // read in.
    for (auto size : {std::pair{0, 10}, std::pair{10, 40000}})
        EXPECT_THROW(EmfToWmf(mf.Data(), size.first, size.second), EInvalidGraphic);
}
