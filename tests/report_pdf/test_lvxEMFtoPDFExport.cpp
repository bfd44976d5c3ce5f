/*
 * Tests the EMF-to-PDF converter end to end: each case assembles a small metafile from a fixed
 * header, EmfRec-built records and an end-of-file record, plays it through TEMFtoPDFExport with a
 * PDF objects helper, and compares the page content the converter wrote. Because the header maps
 * 100 device pixels onto a 100-point view with y flipped, an EMF point (x, y) appears in the
 * content as x and 100 minus y. The cases cover pen and brush state, paths, ellipses and arcs,
 * image sharing, save and clip balance, text placement and decoration, and metafiles that must end
 * in an exception.
 */
#include "EmfBytes.h"
#include "report/model/lvxTypes.h"

#include "platform/core/Streams.h"
#include "platform/graphics/Graphics.h"
#include "report/pdf/lvxEMFtoPDFExport.h"
#include "report/pdf/lvxExportPDFHelpers.h"

#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The header's frame is 100 device pixels square; on a 100-point view
// rectangle one pixel is one point, the y axis turned upwards.
const TlvxRect kView{0, 100, 100, 0};
// Every conversion opens by saving the graphics state and clipping to the view rectangle; a
// matching Q closes the content.
const QByteArray kPrologue = "q\r\n0 0 100 100 re\r\nW*\r\nn\r\n";

// A device of 10 pixels per millimetre and a frame of 10 mm: 100 pixels.
QByteArray Header()
{
    // Bounds 0..99, a frame of 1000 units, signature and version, 4 handles, then a device of 1000
    // x 1000 pixels over 100 x 100 mm and its micrometre size; the header is 108 bytes, which the
    // bad-metafile test uses when it patches offset 108 + 24.
    return EmfRec(EMR_HEADER).rect(0, 0, 99, 99).rect(0, 0, 1000, 1000).u32(0x464D4520).u32(0x10000).u32(0).u32(0).u16(4)
        .u16(0).u32(0).u32(0).u32(0).i32(1000).i32(1000).i32(100).i32(100).u32(0).u32(0).u32(0).i32(100000)
        .i32(100000).done();
}

// Places the records between the header and an end-of-file record.
QByteArray File(std::initializer_list<QByteArray> Records)
{
    QByteArray out = Header();
    for (const QByteArray &r : Records)
        out += r;
    return out + EmfEoF();
}

struct Converted {
    QByteArray Content; // the page content the converter wrote
    QByteArray File;    // image objects written into the PDF
    int Images = 0;
    std::vector<int> Used;
};

// Runs one conversion over memory streams: the EMF goes in rewound to the start, the page content
// and the written PDF objects come out in separate streams, and the helper's image objects are
// counted and their uses listed.
Converted Convert(const QByteArray &Emf, bool Transparency = false)
{
    TMemoryStream in, content, file;
    in.WriteBuffer(Emf);
    in.Seek(0, soFromBeginning);
    TPDFObjectsHelper helper;
    helper.OutStream = &file;
    helper.UpdateXRef(); // the page tree's number
    TEMFtoPDFExport converter(&in, &content, kView, &helper, false);
    converter.SetTransparency(Transparency);
    converter.PlayMetaFile();
    return {content.Bytes(), file.Bytes(), int(helper.XObjects().size()), helper.UsedXObjects()};
}

// The lines between the view's clip and its final "Q".
QByteArray Body(const QByteArray &Content)
{
    EXPECT_TRUE(Content.startsWith(kPrologue)) << Content.toStdString();
    EXPECT_TRUE(Content.endsWith("Q\r\n")) << Content.toStdString();
    // Cuts off the prologue and the three bytes of the final Q line.
    return Content.mid(kPrologue.size(), Content.size() - kPrologue.size() - 3);
}

int CountLines(const QByteArray &Content, const QByteArray &Line)
{
    int n = 0;
    // Lines end in CR LF, so after splitting on LF each line still carries its CR, which the
    // comparison adds to the expected text.
    for (const QByteArray &l : Content.split('\n'))
        if (l == Line + '\r')
            ++n;
    return n;
}

QByteArray Point(quint32 Type, qint32 X, qint32 Y)
{
    return EmfRec(Type).i32(X).i32(Y).done();
}

QByteArray Pen(quint32 Handle, quint32 Style, qint32 Width, quint32 Color = 0)
{
    // Pen record: handle, style, width x, width y 0, and the colour.
    return EmfRec(EMR_CREATEPEN).u32(Handle).u32(Style).i32(Width).i32(0).u32(Color).done();
}

QByteArray Brush(quint32 Handle, quint32 Style, quint32 Color = 0xFF)
{
    // Brush record: handle, style, colour and hatch 0; the low byte of a colour is red, as
    // background 0x0000FF writes 1 0 0 rg in the opaque text case.
    return EmfRec(EMR_CREATEBRUSHINDIRECT).u32(Handle).u32(Style).u32(Color).u32(0).done();
}

QByteArray Select(quint32 Handle)
{
    return EmfRec(EMR_SELECTOBJECT).u32(Handle).done();
}

QByteArray Box(quint32 Type, qint32 L, qint32 T, qint32 R, qint32 B)
{
    return EmfRec(Type).rect(L, T, R, B).done();
}

// Polygon-like records with 32-bit points.
QByteArray Poly(quint32 Type, std::initializer_list<std::pair<qint32, qint32>> Points)
{
    EmfRec r(Type);
    // Bounds are left zero and the point count precedes the points.
    r.rect(0, 0, 0, 0).u32(quint32(Points.size()));
    for (const auto &p : Points)
        r.i32(p.first).i32(p.second);
    return r.done();
}

QByteArray AngleArc(qint32 X, qint32 Y, quint32 Radius, float Start, float Sweep)
{
    return EmfRec(EMR_ANGLEARC).i32(X).i32(Y).u32(Radius).f32(Start).f32(Sweep).done();
}

// A 2 x 2 24-bit bitmap drawn by StretchDIBits at (X, Y), 10 pixels square.
QByteArray StretchDIBits(qint32 X, qint32 Y, quint32 Rop = 0xCC0020, quint8 Shade = 0x40)
{
    EmfRec r(EMR_STRETCHDIBITS);
    // Destination (X, Y), source origin 0 and size 2 x 2, then bitmap info at 80 of 40 bytes and
    // bits at 120 of 16 bytes, usage 0, the raster operation and a 10 x 10 destination.
    r.rect(0, 0, 0, 0).i32(X).i32(Y).i32(0).i32(0).i32(2).i32(2);
    r.u32(80).u32(40).u32(120).u32(16).u32(0).u32(Rop).i32(10).i32(10);
    r.u32(40).i32(2).i32(2).u16(1).u16(24).u32(0).u32(16).i32(0).i32(0).u32(0).u32(0);
    // Each row holds 2 pixels x 3 bytes = 6 bytes padded to 8, so two rows fill the 16 bytes
    // declared.
    for (int row = 0; row < 2; ++row)
        r.bytes(QByteArray(6, char(Shade)) + QByteArray(2, '\0'));
    return r.done();
}

// A font of Height logical units (negative: the em), with escapement.
QByteArray Font(quint32 Handle, qint32 Height, qint32 Escapement = 0, bool Underline = false, bool StrikeOut = false)
{
    EmfRec r(EMR_EXTCREATEFONTINDIRECTW);
    // Handle, height, width 0, escapement and orientation both set to Escapement, weight 400.
    r.u32(Handle).i32(Height).i32(0).i32(Escapement).i32(Escapement).i32(400);
    // Italic off, then the underline and strike-out flags, then five zero bytes for the remaining
    // single-byte fields.
    r.bytes(QByteArray(1, '\0') + QByteArray(1, char(Underline)) + QByteArray(1, char(StrikeOut)) + QByteArray(5, '\0'));
    QByteArray face(64, '\0');
    const QString name = QStringLiteral("Arial");
    for (int i = 0; i < name.size(); ++i)
        face[2 * i] = char(name[i].unicode());
    r.bytes(face);
    // 104 bytes are written so far, so this padding brings the record to 332 bytes, the size the
    // stock font records have.
    r.bytes(QByteArray(332 - 104, '\0'));
    return r.done();
}

// ExtTextOutW at (X, Y) with an advance of 7 per character.
QByteArray Text(const QString &S, qint32 X, qint32 Y, quint32 Options = 0, qint32 BoundsLeft = 0)
{
    const quint32 n = quint32(S.size());
    // The string is rounded up to whole 4-byte units: "Ab" takes 4 bytes, an empty string 0, and
    // the advances begin at 76 plus that.
    const quint32 stringBytes = (n * 2 + 3) / 4 * 4;
    EmfRec r(EMR_EXTTEXTOUTW);
    r.rect(BoundsLeft, 0, 0, 0).u32(1).f32(1).f32(1);
    // The options rectangle (5, 5, 50, 30) is what opaque text fills as its background.
    r.i32(X).i32(Y).u32(n).u32(76).u32(Options).rect(5, 5, 50, 30).u32(76 + stringBytes);
    r.wide(S);
    // Pads up to the advance offset; when the UTF-16 length is already a multiple of four this
    // adds nothing.
    while (r.b.size() < qsizetype(76 + stringBytes))
        r.u16(0);
    for (quint32 i = 0; i < n; ++i)
        r.i32(7);
    return r.done();
}

} // namespace

TEST(EMFtoPDFTest, HeaderAndEndOfFileOnlyClipToTheView)
{
    // With no drawing records the content is only the view clip and its restore.
    EXPECT_EQ(Convert(File({})).Content, kPrologue + "Q\r\n");
}

TEST(EMFtoPDFTest, LineWritesPenStateBeforeItsPath)
{
    const QByteArray body = Body(Convert(File({Point(EMR_MOVETOEX, 10, 10), Point(EMR_LINETO, 20, 10)})).Content);
    // (10, 10) appears as 10 90 with y flipped against the 100-point height; the solid dash, black
    // stroke, width 1, miter limit 4, butt caps and miter joins come before the path.
    EXPECT_EQ(body, "[] 0 d\r\n0 0 0 RG\r\n1 w\r\n4 M\r\n0 J\r\n0 j\r\n10 90 m\r\nq\r\n20 90 l\r\nS\r\nQ\r\n"
                    // the move to the line's end waits for the next path; the end closes it
                    "20 90 m\r\nn\r\n");
}

TEST(EMFtoPDFTest, RectanglePaintsWhatPenAndBrushAllow)
{
    struct Case {
        const char *Name;
        quint32 PenStyle, BrushStyle;
        QByteArray Operator;
    } cases[] = {
        {"hollow brush, solid pen", 0, 1, "S"},
        {"null pen, solid brush", 5, 0, "f*"},
        {"both null", 5, 1, "n"},
        {"both solid", 0, 0, "B*"},
    };
    for (const Case &c : cases) {
        const QByteArray body = Body(
            Convert(File({Pen(1, c.PenStyle, 1), Select(1), Brush(2, c.BrushStyle), Select(2), Box(EMR_RECTANGLE, 10, 10, 30, 20)}))
                .Content);
        // The rectangle (10, 10)-(30, 20) becomes x 10, y 100 - 20 = 80, width 20, height 10; the
        // operator strokes, fills, does neither or both as the pen and brush styles allow.
        EXPECT_TRUE(body.contains("10 80 20 10 re\r\n" + c.Operator + "\r\nQ\r\n")) << c.Name << body.toStdString();
        // A fill colour is written only when the brush fills.
        EXPECT_EQ(body.contains(" rg\r\n"), c.Operator.startsWith('f') || c.Operator.startsWith('B')) << c.Name;
    }
}

TEST(EMFtoPDFTest, PolyRecordsNeedTwoPointsAndBeziersPairUp)
{
    // A single point makes no path, so nothing is written.
    EXPECT_EQ(Convert(File({Poly(EMR_POLYGON, {{10, 10}})})).Content, kPrologue + "Q\r\n");
    EXPECT_EQ(Convert(File({Poly(EMR_POLYLINETO, {{10, 10}})})).Content, kPrologue + "Q\r\n");

    const QByteArray polygon = Body(Convert(File({Poly(EMR_POLYGON, {{0, 0}, {10, 0}, {10, 10}})})).Content);
    // A polygon closes its path with h.
    EXPECT_TRUE(polygon.contains("0 100 m\r\n10 100 l\r\n10 90 l\r\nh\r\n")) << polygon.toStdString();

    const QByteArray bezier
        = Body(Convert(File({Poly(EMR_POLYBEZIER, {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}})})).Content);
    // The first of the five points starts the path and the remaining four are taken in pairs, each
    // pair written as one v curve.
    EXPECT_EQ(CountLines(bezier, "0 100 m"), 1);
    EXPECT_TRUE(bezier.contains("10 100 20 100 v\r\n30 100 40 100 v\r\n")) << bezier.toStdString();
}

TEST(EMFtoPDFTest, EllipseControlPointsLieAtHalfTheRadius)
{
    // 100 x 50 points: half axes 50 and 25, control points 25 and 12.5 from the axis ends.
    const QByteArray body = Body(Convert(File({Box(EMR_ELLIPSE, 0, 0, 100, 50)})).Content);
    EXPECT_TRUE(body.contains("50 50 m\r\n50 50 l\r\n75 50 100 62.5 100 75  c\r\n100 75 l\r\n"
                              "100 87.5 75 100 50 100  c\r\n"))
        << body.toStdString();
    // The last quarter returns to the start at (50, 50) and appears once.
    EXPECT_EQ(CountLines(body, "0 62.5 25 50 50 50  c"), 1);
}

TEST(EMFtoPDFTest, ArcsAreCutIntoSegmentsOfAtMostSixtyDegrees)
{
    struct Case {
        float Sweep;
        int Segments;
    } cases[] = {{90, 2}, {360, 6}, {45, 1}, {0, 0}, {1e30f, 6}};
    // Segments are at most sixty degrees: 90 needs 2, 45 needs 1 and a zero sweep draws none; any
    // sweep of a full turn or more, even 1e30, stays at 6.
    for (const Case &c : cases) {
        const QByteArray body = Body(Convert(File({AngleArc(50, 50, 20, 0, c.Sweep)})).Content);
        int curves = 0;
        for (const QByteArray &l : body.split('\n'))
            curves += l.endsWith(" c\r") ? 1 : 0;
        EXPECT_EQ(curves, c.Segments) << c.Sweep;
    }
    // A quarter circle from 0 degrees starts on the x axis and ends above the centre.
    const QByteArray quarter = Body(Convert(File({AngleArc(50, 50, 20, 0, 90)})).Content);
    // Centre (50, 50), radius 20: the start at 0 degrees is (70, 50), and the end at 90 degrees is
    // (50, 70) after the y flip.
    EXPECT_TRUE(quarter.contains("70 50 m\r\n")) << quarter.toStdString();
    EXPECT_TRUE(quarter.contains(" 50 70 c\r\n")) << quarter.toStdString();
}

TEST(EMFtoPDFTest, DashesWidthsAndNumbersOfThePen)
{
    const QByteArray body
        = Body(Convert(File({Pen(1, 2, 1), Select(1), Point(EMR_MOVETOEX, 0, 0), Point(EMR_LINETO, 25, 25)})).Content);
    // Pen style 2 at width 1 writes the dash array [2 6].
    EXPECT_TRUE(body.startsWith("[2 6] 0 d\r\n")) << body.toStdString();
    EXPECT_TRUE(body.contains("\r\n25 75 l\r\n")) << "no trailing zeros: " << body.toStdString();
    // DashPattern takes a style and a width; style 0 gives an empty pattern.
    EXPECT_EQ(TEMFtoPDFExport::DashPattern(0, 1), QString());
    EXPECT_EQ(TEMFtoPDFExport::DashPattern(3, 0.5), QStringLiteral("3 3 1 3"));
    EXPECT_EQ(TEMFtoPDFExport::DashPattern(8, 1.5), QStringLiteral("3 3"));
}

TEST(EMFtoPDFTest, EqualBitmapsShareOneImageObject)
{
    const Converted c = Convert(File({StretchDIBits(0, 0), StretchDIBits(50, 50)}));
    // Two draws of identical bits write one image object named /Im0 twice, and the helper records
    // both uses of index 0.
    EXPECT_EQ(c.Images, 1);
    EXPECT_EQ(CountLines(c.Content, "/Im0 Do"), 2);
    EXPECT_EQ(c.Used, (std::vector<int>{0, 0}));
    // The 10-pixel bitmap at (0, 0) is placed by scaling 10 x 10 and moving to y 100 - 10 = 90.
    EXPECT_TRUE(c.Content.contains("10 0 0 10 0 90 cm\r\n")) << c.Content.toStdString();
    EXPECT_TRUE(c.File.contains("/Filter /DCTDecode\r\n/Width 2\r\n/Height 2\r\n")) << c.File.left(300).toStdString();

    // Changing only the pixels' shade makes a second image.
    const Converted other = Convert(File({StretchDIBits(0, 0), StretchDIBits(0, 0, 0xCC0020, 0xC0)}));
    EXPECT_EQ(other.Images, 2);

    const Converted unsupported = Convert(File({StretchDIBits(0, 0, 0x123456)}));
    // An unknown raster operation is written as a PDF comment with its value in decimal, 0x123456
    // = 1193046, and no image is produced.
    EXPECT_TRUE(unsupported.Content.contains("%-- Unsupported dwRop: 1193046\r\n"));
    EXPECT_EQ(unsupported.Images, 0);
}

TEST(EMFtoPDFTest, SavedContextsAndClipsStayBalanced)
{
    // A clip region of one rectangle (0, 0)-(50, 50).
    const QByteArray clip = EmfRec(EMR_EXTSELECTCLIPRGN).u32(48).u32(5).u32(32).u32(1).u32(1).u32(16).rect(0, 0, 50, 50).rect(0, 0, 50, 50).done();
    // Restores far more levels than were ever saved.
    const QByteArray restoreMany = EmfRec(EMR_RESTOREDC).i32(-1000000).done();
    const QByteArray cases[] = {
        File({EmfRec(EMR_SAVEDC).done(), clip, Box(EMR_RECTANGLE, 1, 1, 5, 5), EmfRec(EMR_RESTOREDC).i32(-1).done()}),
        File({clip, clip, EmfRec(EMR_SAVEDC).done(), clip}),
        File({restoreMany, Box(EMR_RECTANGLE, 1, 1, 5, 5)}),
        File({EmfRec(EMR_BEGINPATH).done(), Box(EMR_RECTANGLE, 1, 1, 5, 5), Point(EMR_MOVETOEX, 3, 3)}), // an unclosed path bracket
        Header() + EmfRec(EMR_SAVEDC).done() + clip,                              // no end-of-file record
    };
    // Whatever the records leave open, the output saves and restores in equal numbers and ends in
    // Q.
    for (const QByteArray &emf : cases) {
        const QByteArray content = Convert(emf).Content;
        EXPECT_EQ(CountLines(content, "q"), CountLines(content, "Q")) << content.toStdString();
        EXPECT_TRUE(content.endsWith("Q\r\n"));
    }
    const QByteArray clipped = Convert(File({clip})).Content;
    // The region's rectangle appears as x 0, y 100 - 50 = 50, width and height 50, inside its own
    // saved state.
    EXPECT_TRUE(clipped.contains("q\r\n0 50 50 50 re\r\nW*\r\nn\r\n")) << clipped.toStdString();
}

TEST(EMFtoPDFTest, TextIsOneTextObjectAtTheAlignedOrigin)
{
    // An empty string writes nothing.
    EXPECT_EQ(Convert(File({Font(1, -20), Select(1), Text(QString(), 10, 10)})).Content, kPrologue + "Q\r\n");

    const QByteArray left = Body(Convert(File({Font(1, -20), Select(1), Text(QStringLiteral("Ab"), 10, 10)})).Content);
    // Recorded text keeps its glyphs: where fonts are not embedded it is
    // drawn in the font's embedded subset, not in its simple form /F0.
    EXPECT_TRUE(left.startsWith("q\r\nBT\r\n/F0G 20 Tf\r\n[] 0 d\r\n0 0 0 rg\r\n10 71.6 Td\r\n")) << left.toStdString();
    EXPECT_TRUE(left.contains("] TJ\r\nET\r\nQ\r\n")) << left.toStdString();

    // Right-aligned (TA_RIGHT) text starts its length (2 x 7) to the left.
    const QByteArray right = Body(Convert(File({Font(1, -20), Select(1), EmfRec(EMR_SETTEXTALIGN).u32(2).done(),
                                                   Text(QStringLiteral("Ab"), 30, 10)}))
                                      .Content);
    // 30 - 14 = 16 for x, with y as in the left-aligned case.
    EXPECT_TRUE(right.contains("\r\n16 71.6 Td\r\n")) << right.toStdString();

    // Right-to-left reading: the glyphs are placed over the recorded
    // advances too (a justified line's room is in them).
    const QByteArray rtl = Body(Convert(File({Font(1, -20), Select(1), Text(QStringLiteral("Ab"), 10, 10, 0x80)})).Content);
    EXPECT_TRUE(rtl.contains("\r\n[<0024>")) << rtl.toStdString();
    EXPECT_TRUE(rtl.contains("] TJ\r\n")) << rtl.toStdString();

    // Opaque: the background rectangle is filled before the text.
    const QByteArray opaque = Body(Convert(File({Font(1, -20), Select(1), EmfRec(EMR_SETBKCOLOR).u32(0x0000FF).done(),
                                                    Text(QStringLiteral("Ab"), 10, 10, 2)}))
                                       .Content);
    // Background 0x0000FF is written as 1 0 0 rg, and the rectangle (5, 5, 50, 30) fills as x 5, y
    // 100 - 30 = 70, width 45, height 25.
    EXPECT_TRUE(opaque.startsWith("q\r\n1 0 0 rg\r\n5 70 45 25 re\r\nf*\r\nBT\r\n")) << opaque.toStdString();
}

TEST(EMFtoPDFTest, RotatedAndDecoratedText)
{
    const QByteArray turned
        = Body(Convert(File({Font(1, -20, 900), Select(1), Text(QStringLiteral("A"), 10, 10)})).Content);
    // An escapement of 900 turns the text a quarter turn, written as the rotation matrix 0 1 -1 0
    // with four decimals.
    EXPECT_TRUE(turned.startsWith("q\r\n0.0000 1.0000 -1.0000 0.0000 0.0000 0.0000 cm\r\nBT\r\n")) << turned.toStdString();

    const QByteArray underlined
        = Body(Convert(File({Font(1, -20, 0, true, true), Select(1), Text(QStringLiteral("A"), 10, 10)})).Content);
    const qsizetype et = underlined.indexOf("ET\r\n");
    ASSERT_GT(et, 0);
    const QByteArray after = underlined.mid(et);
    // Underline and strike-out each add one stroke after the text object.
    EXPECT_EQ(CountLines(after, "S"), 2) << after.toStdString();
    EXPECT_TRUE(after.contains("1.425 w\r\nS\r\n")) << after.toStdString();  // 20 x 0.07125
    EXPECT_TRUE(after.contains("0.713 w\r\nS\r\n")) << after.toStdString();  // half for strike-out
    EXPECT_TRUE(after.contains("10 69.1 m\r\n")) << after.toStdString();     // 0.125 below the baseline
}

TEST(EMFtoPDFTest, BadMetafilesEndWithAnError)
{
    const QByteArray good = File({Poly(EMR_POLYGON, {{0, 0}, {10, 0}, {10, 10}}), Box(EMR_ELLIPSE, 0, 0, 10, 10)});
    QByteArray lying = good;
    // 108 is the header's length and 24 the polygon's count field after its type, size and bounds.
    qToLittleEndian<quint32>(1000, lying.data() + 108 + 24); // point count past the record
    QByteArray noDevice = good;
    qToLittleEndian<qint32>(0, noDevice.data() + 80); // szlMillimeters.cx
    // A NaN in the world transform, a NaN arc angle and font sizes beyond range must each end in
    // an exception.
    const QByteArray nanTransform = File({EmfRec(EMR_SETWORLDTRANSFORM).f32(NAN).f32(0).f32(0).f32(1).f32(0).f32(0).done(), Box(EMR_RECTANGLE, 0, 0, 5, 5)});
    const QByteArray nanArc = File({AngleArc(5, 5, 5, NAN, 90)});
    const QByteArray hugeFont = File({Font(1, -2000000000), Select(1), Text(QStringLiteral("A"), 0, 0)});
    // A mirroring mapping of a huge scale makes the size hugely negative.
    const QByteArray hugeMirroredFont = File({EmfRec(EMR_SETWORLDTRANSFORM).f32(1).f32(0).f32(0).f32(-1e6).f32(0).f32(0).done(), Font(1, -1000),
                                              Select(1), Text(QStringLiteral("A"), 0, 0)});
    // good.left(size - 10) cuts into the end-of-file record, leaving a truncated metafile.
    for (const QByteArray &bad :
         {lying, noDevice, good.left(good.size() - 10), nanTransform, nanArc, hugeFont, hugeMirroredFont})
        EXPECT_THROW(Convert(bad), Exception);
}
