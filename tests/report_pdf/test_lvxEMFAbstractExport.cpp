/*
 * Plays metafile bytes through TEMFAbstractExport and checks the device-context state the walker
 * keeps record by record. TRecordingWalker hooks the per-record Comment callback and the play,
 * unknown and text hooks, and copies each record's type, description and full device-context data.
 * Played loads a byte array into a memory stream, lets a test configure the walker, plays it, and
 * then finds the state after the n-th record of a given type. Small builders such as U32Rec,
 * XForm, Clip, Pen and Font assemble records with EmfRec, and tests join them between EmfHeader
 * and EmfEoF or pass them to EmfFile.
 */
#include "report/pdf/lvxEMFAbstractExport.h"
#include "report/model/lvxTypes.h"
#include "report_pdf/EmfBytes.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include <QFile>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Remembers what it was handed: record types, descriptions, texts, and the
// device context after each record.
class TRecordingWalker : public TEMFAbstractExport {
public:
    using TEMFAbstractExport::TEMFAbstractExport;

    // Types, Descriptions and States grow together in Comment, one entry per record, so the same
    // index refers to the same record in all three.
    std::vector<quint32> Types;
    std::vector<QString> Descriptions;
    std::vector<TDeviceContextData> States;
    std::vector<QString> Texts;
    // Texts and Advances grow only in DoExtTextOutW, one entry per text record, so their indices
    // count text records, not all records.
    std::vector<std::vector<qint32>> Advances;
    // Counters for the BeforePlay, AfterPlay and DoUnknown hooks; the tests check that each play
    // calls the start and end hooks exactly once.
    int Before = 0, After = 0, Unknown = 0;
    // Called after each record with its type.
    std::function<void(quint32)> OnRecord;

    using TEMFAbstractExport::FontFromDC;

protected:
    // The walker calls this once for every record after handling it, so FLastRecord and DC()
    // already show that record's effect. The text passed in stays empty in these plays, while the
    // description, if shown, comes from Parsing().
    void Comment(const QString &Text) override
    {
        EXPECT_TRUE(Text.isEmpty());
        Types.push_back(FLastRecord.iType);
        Descriptions.push_back(Parsing());
        States.push_back(DC()->FData);
        if (OnRecord)
            OnRecord(FLastRecord.iType);
    }
    void BeforePlay() override { ++Before; }
    void AfterPlay() override { ++After; }
    void DoUnknown() override
    {
        ++Unknown;
        TEMFAbstractExport::DoUnknown();
    }
    // The base handler runs first, so the record is parsed and the current font is set before the
    // string is decoded with that font's family.
    void DoExtTextOutW() override
    {
        TEMFAbstractExport::DoExtTextOutW();
        const auto *t = static_cast<TEMRExtTextOutWObj *>(LastRecord());
        Texts.push_back(t->OutputString(DC()->FontFamily(), false));
        Advances.push_back(t->OutputDx());
    }
};

// Owns both streams and the walker, so the walker's stream pointers stay valid for as long as the
// test keeps a Played.
struct Played {
    TMemoryStream In, Out;
    std::unique_ptr<TRecordingWalker> W;
    // setup runs after SetShowComments and before PlayMetaFile, so tests can install OnRecord or
    // switch off the transform before any record is read.
    explicit Played(const QByteArray &Data, bool comments = false, std::function<void(TRecordingWalker &)> setup = {})
    {
        // The stream is rewound after writing because the walker reads from the current position.
        In.WriteBuffer(Data);
        In.SetPosition(0);
        W = std::make_unique<TRecordingWalker>(&In, &Out);
        W->SetShowComments(comments);
        if (setup)
            setup(*W);
        W->PlayMetaFile();
    }
    // The device context right after the n-th record of that type.
    const TDeviceContextData &After(quint32 type, int n = 0) const
    {
        // n is decremented on every match of type, so n = 1 returns the state after the second
        // such record.
        for (size_t i = 0; i < W->Types.size(); ++i)
            if (W->Types[i] == type && n-- == 0)
                return W->States[i];
        // When nothing matches, the failure is recorded and the first state is returned, so the
        // test goes on and reports its other checks too.
        ADD_FAILURE() << "no record " << type;
        return W->States.front();
    }
};

// A record with one unsigned 32-bit field after the type and size, as used for the mode and colour
// setters and for object handles.
QByteArray U32Rec(quint32 type, quint32 v) { return EmfRec(type).u32(v).done(); }
QByteArray I32Rec(quint32 type, qint32 a, qint32 b) { return EmfRec(type).i32(a).i32(b).done(); }
// The six floats are the transform matrix and offset. The optional seventh word is the mode for
// EMR_MODIFYWORLDTRANSFORM, and a negative mode leaves it out for EMR_SETWORLDTRANSFORM.
QByteArray XForm(quint32 type, float m11, float m12, float m21, float m22, float dx, float dy, int mode = -1)
{
    EmfRec r(type);
    r.f32(m11).f32(m12).f32(m21).f32(m22).f32(dx).f32(dy);
    if (mode >= 0)
        r.u32(quint32(mode));
    return r.done();
}
// Builds EMR_EXTSELECTCLIPRGN: the region data size, the mode, then a 32-byte region header
// holding its own size, type 1, the rectangle count, 16 bytes per rectangle and an empty bounds
// rectangle, followed by the rectangles.
QByteArray Clip(quint32 mode, std::initializer_list<TRect> rects)
{
    EmfRec r(EMR_EXTSELECTCLIPRGN);
    r.u32(quint32(32 + 16 * rects.size())).u32(mode).u32(32).u32(1).u32(quint32(rects.size()))
        .u32(quint32(16 * rects.size())).rect(0, 0, 0, 0);
    for (const TRect &x : rects)
        r.rect(x.Left, x.Top, x.Right, x.Bottom);
    return r.done();
}
// Fields in order: object handle, pen style, width x, a zero width y, and the colour.
QByteArray Pen(quint32 handle, quint32 style, qint32 width, quint32 color)
{
    return EmfRec(EMR_CREATEPEN).u32(handle).u32(style).i32(width).i32(0).u32(color).done();
}
// Writes the handle and the font fields height, width 0, escapement, orientation and weight, then
// bytes setting italic 1, underline 0, strike-out 1 and charset 0, four zero bytes, and the face
// name. Zeros pad the record body to 332 bytes.
QByteArray Font(quint32 handle, const QString &face, qint32 height, qint32 weight, qint32 escapement)
{
    EmfRec r(EMR_EXTCREATEFONTINDIRECTW);
    r.u32(handle).i32(height).i32(0).i32(escapement).i32(escapement).i32(weight);
    r.b.append(char(1)).append(char(0)).append(char(1)).append(char(0)).append(QByteArray(4, '\0'));
    r.wide(face);
    r.b.append(QByteArray(332 - r.b.size(), '\0'));
    return r.done();
}

// An unset clip region yields an empty list, so unclipped and empty results compare alike here;
// tests that need the difference also check has_value().
std::vector<TRect> Rects(const TDeviceContextData &d)
{
    return d.ClipRgn ? d.ClipRgn->Rects() : std::vector<TRect>{};
}

} // namespace

// Records a drawing with TMetafileCanvas and plays the result, so every record type and field
// layout comes from the real canvas rather than from hand-built bytes.
TEST(EMFWalker, RecordedDrawingIsWalkedWithItsDeviceContext)
{
    TMetafile mf;
    {
        TMetafileCanvas c(&mf);
        c.Pen()->SetColor(clRed);
        c.Pen()->SetWidth(3);
        c.Rectangle(1, 2, 30, 40);
        c.SaveDC();
        c.Pen()->SetColor(clBlue);
        c.MoveTo(5, 5);
        c.LineTo(25, 5);
        c.RestoreDC(-1);
        c.Rectangle(2, 3, 4, 5);
        c.Font()->SetName(QStringLiteral("Arial"));
        c.Font()->SetHeight(-16);
        c.Font()->SetStyle({fsBold, fsItalic});
        const int dx[] = {7, 8, 9, 10};
        c.ExtTextOut(10, 20, 0, nullptr, QStringLiteral("Nota"), dx);
        c.SetClipRect(TRect(5, 6, 15, 16));
        c.IntersectClipRect(TRect(0, 0, 10, 10));
        c.SetWorldTransform({2, 0, 0, 2, 10, 20});
        c.Ellipse(0, 0, 5, 5);
    }
    // FontFromDC returns a new TFont that the caller owns. It is captured only at the first text
    // record, while that record's font is still selected, and is then held by keep so it is freed.
    TFont *font = nullptr;
    Played p(mf.Data(), false, [&](TRecordingWalker &w) {
        w.OnRecord = [&w, &font](quint32 type) {
            if (type == EMR_EXTTEXTOUTW && !font)
                font = w.FontFromDC();
        };
    });
    std::unique_ptr<TFont> keep(font);
    const TRecordingWalker &w = *p.W;
    EXPECT_EQ(w.Before, 1);
    EXPECT_EQ(w.After, 1);
    EXPECT_EQ(w.Unknown, 0);
    ASSERT_GE(w.Types.size(), 3u);
    EXPECT_EQ(w.Types.front(), EMR_HEADER);
    EXPECT_EQ(w.Types.back(), EMR_EOF);
    // The end-of-file record is the last thing in the recorded data, so the play consumes the
    // whole stream.
    EXPECT_EQ(p.In.Position(), p.In.Size());
    for (quint32 kind : {EMR_SETMAPMODE, EMR_CREATEPEN, EMR_SELECTOBJECT, EMR_RECTANGLE, EMR_SAVEDC, EMR_RESTOREDC,
                         EMR_MOVETOEX, EMR_LINETO, EMR_EXTCREATEFONTINDIRECTW, EMR_EXTTEXTOUTW,
                         EMR_EXTSELECTCLIPRGN, EMR_SETWORLDTRANSFORM, EMR_ELLIPSE, EMR_DELETEOBJECT})
        EXPECT_NE(std::find(w.Types.begin(), w.Types.end(), kind), w.Types.end()) << kind;

    // The pen: red before saving, blue inside, red again once restored.
    auto penColor = [](const TDeviceContextData &d) { return d.Pen ? d.Pen->P()->CreatePen.lopn.lopnColor : 0xFFu; };
    // clRed is stored with red in the low byte, so it reads back as 0x0000FF; blue reads back as
    // 0xFF0000.
    EXPECT_EQ(penColor(p.After(EMR_RECTANGLE, 0)), 0x0000FFu);
    EXPECT_EQ(penColor(p.After(EMR_LINETO)), 0xFF0000u);
    // After LineTo(25, 5), PositionNext holds the new end point while PositionCurrent still holds
    // the start set by MoveTo(5, 5).
    EXPECT_EQ(p.After(EMR_LINETO).PositionNext.x, 25);
    EXPECT_EQ(p.After(EMR_LINETO).PositionCurrent.x, 5);
    EXPECT_EQ(penColor(p.After(EMR_RESTOREDC)), 0x0000FFu);
    EXPECT_EQ(p.After(EMR_RECTANGLE, 0).Pen->P()->CreatePen.lopn.lopnWidth.x, 3);

    // The text, its advances and the font it was drawn with.
    ASSERT_EQ(w.Texts.size(), 1u);
    EXPECT_EQ(w.Texts[0], QStringLiteral("Nota"));
    // The advance array passed to ExtTextOut comes back unchanged from the record's OutputDx.
    EXPECT_EQ(w.Advances[0], (std::vector<qint32>{7, 8, 9, 10}));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Name(), QStringLiteral("Arial"));
    EXPECT_TRUE(font->Style().Contains(fsBold));
    EXPECT_TRUE(font->Style().Contains(fsItalic));
    EXPECT_FALSE(font->Style().Contains(fsUnderline));

    // The clip region: the rectangle, then its intersection.
    EXPECT_EQ(Rects(p.After(EMR_EXTSELECTCLIPRGN, 0)), (std::vector<TRect>{TRect(5, 6, 15, 16)}));
    // IntersectClipRect appears as a second EMR_EXTSELECTCLIPRGN: (5,6,15,16) cut to (0,0,10,10)
    // gives (5,6,10,10).
    EXPECT_EQ(Rects(p.After(EMR_EXTSELECTCLIPRGN, 1)), (std::vector<TRect>{TRect(5, 6, 10, 10)}));
    const TDeviceContextData &xf = p.After(EMR_SETWORLDTRANSFORM);
    EXPECT_EQ(xf.XForm.eM11, 2.0f);
    EXPECT_EQ(xf.XForm.eDy, 20.0f);

    // Closing the metafile selects the stock pen and brush (the stock system
    // font selects nothing) and deletes its objects, which deselects the font.
    const TDeviceContextData &end = w.States.back();
    EXPECT_EQ(end.Pen, StockObject(EMF_STOCK_OBJECT + 7));
    EXPECT_EQ(end.Brush, StockObject(EMF_STOCK_OBJECT + 0));
    EXPECT_EQ(end.Font, nullptr);
    EXPECT_NE(p.After(EMR_SELECTOBJECT, 0).Pen, nullptr);
}

// Each case builds a header, its records and an end-of-file record, then maps one logical point
// and compares it with the expected device point.
TEST(EMFWalker, CoordinatesMapThroughMapModesExtentsAndWorldTransforms)
{
    struct Case {
        const char *what;
        std::vector<QByteArray> records;
        qint32 x, y;
        long double dx, dy;
    };
    const QByteArray anisotropic = U32Rec(EMR_SETMAPMODE, 8), text = U32Rec(EMR_SETMAPMODE, 1);
    const QByteArray windowExt = I32Rec(EMR_SETWINDOWEXTEX, 1000, 1000), viewportExt = I32Rec(EMR_SETVIEWPORTEXTEX, 100, 100);
    // Traced values: anisotropic 500 times 100/1000 gives 50. Mode 3 translates only, so 500 minus
    // window origin 100 and 50 gives 400 and 450. Isotropic scales each axis on its own, so x is
    // (50-10)*100/200+3 = 23 and y is (60-20)*1+4 = 44. Scaling viewport 100 by 3/2 and 1/4 gives
    // 150 and 25, so 75 and 12.5. Window 5,7 halved gives 2.5 and 3.5, rounded to 2 and 4, so
    // 4*10/2 = 20 and 8*10/4 = 20. Rotation gives x*eM11+y*eM21 = -20 and x*eM12+y*eM22 = 10.
    const std::vector<Case> cases = {
        {"anisotropic extents scale", {anisotropic, windowExt, viewportExt}, 500, 500, 50, 50},
        {"text mode only translates", {text, windowExt, viewportExt}, 500, 500, 500, 500},
        {"metric modes are treated as text", {U32Rec(EMR_SETMAPMODE, 3), windowExt, viewportExt, I32Rec(EMR_SETWINDOWORGEX, 100, 50)}, 500, 500, 400, 450},
        {"origins in text mode", {I32Rec(EMR_SETWINDOWORGEX, 10, 20), I32Rec(EMR_SETVIEWPORTORGEX, 3, 4)}, 50, 60, 43, 44},
        {"origins in isotropic mode", {U32Rec(EMR_SETMAPMODE, 7), I32Rec(EMR_SETWINDOWEXTEX, 200, 100), I32Rec(EMR_SETVIEWPORTEXTEX, 100, 100), I32Rec(EMR_SETWINDOWORGEX, 10, 20), I32Rec(EMR_SETVIEWPORTORGEX, 3, 4)},
         50, 60, 23, 44},
        {"unknown map modes scale", {U32Rec(EMR_SETMAPMODE, 99), I32Rec(EMR_SETWINDOWEXTEX, 4, 4), I32Rec(EMR_SETVIEWPORTEXTEX, 1, 2)}, 8, 8, 2, 4},
        {"scaled viewport extent in mode 8", {anisotropic, windowExt, viewportExt, EmfRec(EMR_SCALEVIEWPORTEXTEX).i32(3).i32(2).i32(1).i32(4).done()},
         500, 500, 75, 12.5},
        {"window extent scaled with halves to even",
         {U32Rec(EMR_SETMAPMODE, 7), I32Rec(EMR_SETWINDOWEXTEX, 5, 7), I32Rec(EMR_SETVIEWPORTEXTEX, 10, 10), EmfRec(EMR_SCALEWINDOWEXTEX).i32(1).i32(2).i32(1).i32(2).done()}, 4, 8, 20, 20},
        {"scaling ignored in text mode", {windowExt, viewportExt, EmfRec(EMR_SCALEVIEWPORTEXTEX).i32(3).i32(2).i32(1).i32(4).done()}, 500, 500, 500, 500},
        {"world transform after the mapping", {XForm(EMR_SETWORLDTRANSFORM, 2, 0, 0, 3, 5, 7)}, 10, 10, 25, 37},
        {"rotation uses the point before the transform", {XForm(EMR_SETWORLDTRANSFORM, 0, 1, -1, 0, 0, 0)}, 10, 20, -20, 10},
        {"right multiply applies the record last", {XForm(EMR_SETWORLDTRANSFORM, 2, 0, 0, 2, 0, 0), XForm(EMR_MODIFYWORLDTRANSFORM, 1, 0, 0, 1, 5, 5, 3)}, 10, 10, 25, 25},
        {"left multiply applies the record first", {XForm(EMR_SETWORLDTRANSFORM, 2, 0, 0, 2, 0, 0), XForm(EMR_MODIFYWORLDTRANSFORM, 1, 0, 0, 1, 5, 5, 2)}, 10, 10, 30, 30},
        {"identity mode resets", {XForm(EMR_SETWORLDTRANSFORM, 2, 0, 0, 2, 0, 0), XForm(EMR_MODIFYWORLDTRANSFORM, 9, 9, 9, 9, 9, 9, 1)}, 10, 10, 10, 10},
        {"set mode replaces", {XForm(EMR_SETWORLDTRANSFORM, 2, 0, 0, 2, 0, 0), XForm(EMR_MODIFYWORLDTRANSFORM, 1, 0, 0, 1, 1, 1, 4)}, 10, 10, 11, 11},
        {"other modes change nothing", {XForm(EMR_SETWORLDTRANSFORM, 2, 0, 0, 2, 0, 0), XForm(EMR_MODIFYWORLDTRANSFORM, 1, 0, 0, 1, 1, 1, 7)}, 10, 10, 20, 20},
    };
    for (const Case &c : cases) {
        QByteArray data = EmfHeader();
        for (const QByteArray &r : c.records)
            data += r;
        data += EmfEoF();
        Played p(data);
        const TlvxPoint d = p.W->LogToDevPoint(TPointL{c.x, c.y});
        EXPECT_NEAR(double(d.X), double(c.dx), 1e-6) << c.what;
        EXPECT_NEAR(double(d.Y), double(c.dy), 1e-6) << c.what;
        // The overload taking a quint32 reads x from the low 16 bits and y from the high 16 bits,
        // each sign-extended, so it must agree with the TPointL form for every case.
        const TlvxPoint packed = p.W->LogToDevPoint(quint32(quint16(qint16(c.x))) | (quint32(quint16(qint16(c.y))) << 16));
        EXPECT_NEAR(double(packed.X), double(c.dx), 1e-6) << c.what;
    }

    // The frame origin of the header shifts scaled coordinates only.
    QByteArray framed = EmfHeader(4, 0, 2540, 1270) + anisotropic + windowExt + viewportExt + EmfEoF();
    Played f(framed);
    EXPECT_NEAR(double(f.W->DC()->FData.rTopLeft.X), 1920.0 / 508 * 25.4, 1e-9);
    // The frame origin is subtracted after scaling, so 500 maps to 50 minus rTopLeft.X. A
    // translation-only mapping would not be shifted.
    EXPECT_NEAR(double(f.W->LogToDevX(500)), 50 - 1920.0 / 508 * 25.4, 1e-9);
    EXPECT_NEAR(double(f.W->LogToDevY(500)), 50 - 1440.0 / 381 * 12.7, 1e-9);

    // Switching the transform off keeps the mapped point as it is.
    Played off(EmfFile({XForm(EMR_SETWORLDTRANSFORM, 2, 0, 0, 2, 0, 0)}), false, [](TRecordingWalker &w) { w.SetEnableTransform(false); });
    // With SetEnableTransform(false) the scale of 2 is ignored for points, so 10 stays 10.
    EXPECT_EQ(double(off.W->LogToDevPoint(TPointL{10, 10}).X), 10.0);
    // Sizes: below one counts as one; the extents and eM11/eM22 scale them,
    // even with the transform switched off.
    EXPECT_EQ(double(off.W->LogSizeToDevX(0.5)), 2.0);
    EXPECT_EQ(double(off.W->LogSizeToDev(0)), 2.0);
    Played sized(EmfFile({anisotropic, windowExt, viewportExt, XForm(EMR_SETWORLDTRANSFORM, 3, 0, 0, 1, 0, 0)}));
    // 20 times the 100/1000 extent ratio is 2; eM11 = 3 makes x 6 and eM22 = 1 leaves y at 2.
    EXPECT_NEAR(double(sized.W->LogSizeToDevX(20)), 6, 1e-9);
    EXPECT_NEAR(double(sized.W->LogSizeToDevY(20)), 2, 1e-9);
    // The undirected size lies halfway between the x and y results: 4 between 6 and 2.
    EXPECT_NEAR(double(sized.W->LogSizeToDev(20)), 4, 1e-9);
}

// BkColor marks each level, so the final colour shows which saved context came back and
// SavedDCs().size() shows how many remain on the stack.
TEST(EMFWalker, SavedContextsComeBackOnRestore)
{
    const QByteArray save = EmfRec(EMR_SAVEDC).done();
    auto restore = [](qint32 n) { return EmfRec(EMR_RESTOREDC).i32(n).done(); };
    struct Case { const char *what; std::vector<QByteArray> records; quint32 bkColor; size_t saved; };
    // Negative counts pop that many levels but stop at an empty stack. A positive count here pops
    // nothing, and a restore with nothing saved leaves the colour set before it.
    const std::vector<Case> cases = {
        {"one save, one restore", {U32Rec(EMR_SETBKCOLOR, 1), save, U32Rec(EMR_SETBKCOLOR, 2), restore(-1)}, 1, 0},
        {"restoring two after one save restores once", {U32Rec(EMR_SETBKCOLOR, 1), save, U32Rec(EMR_SETBKCOLOR, 2), restore(-2)}, 1, 0},
        {"a positive level restores nothing", {U32Rec(EMR_SETBKCOLOR, 1), save, U32Rec(EMR_SETBKCOLOR, 2), restore(1)}, 2, 1},
        {"two levels at once", {U32Rec(EMR_SETBKCOLOR, 1), save, U32Rec(EMR_SETBKCOLOR, 2), save, U32Rec(EMR_SETBKCOLOR, 3), restore(-2)}, 1, 0},
        {"one level of two", {U32Rec(EMR_SETBKCOLOR, 1), save, U32Rec(EMR_SETBKCOLOR, 2), save, U32Rec(EMR_SETBKCOLOR, 3), restore(-1)}, 2, 1},
        {"nothing saved", {U32Rec(EMR_SETBKCOLOR, 4), restore(-1)}, 4, 0},
    };
    for (const Case &c : cases) {
        QByteArray data = EmfHeader();
        for (const QByteArray &r : c.records)
            data += r;
        Played p(data + EmfEoF());
        EXPECT_EQ(p.W->DC()->FData.BkColor, c.bkColor) << c.what;
        EXPECT_EQ(p.W->SavedDCs().size(), c.saved) << c.what;
        // A saved context is a copy: what changed after the save is not in it.
        if (c.saved) {
            // In the cases with one level left, that level is the first save, taken while BkColor
            // was 1, so later SETBKCOLOR records did not change the copy.
            EXPECT_EQ(p.W->SavedDCs().back().FData.BkColor, 1u) << c.what;
        }
    }
}

// Each case starts from no clip region and checks both whether a region exists and its rectangles
// after the last record.
TEST(EMFWalker, ClipRegionFollowsTheClipRecords)
{
    // Region data size 0 with mode 5: a selection carrying no rectangles, which clears the region.
    const QByteArray none = EmfRec(EMR_EXTSELECTCLIPRGN).u32(0).u32(5).done();
    const QByteArray intersect = EmfRec(EMR_INTERSECTCLIPRECT).rect(0, 0, 10, 10).done();
    const QByteArray exclude = EmfRec(EMR_EXCLUDECLIPRECT).rect(0, 0, 10, 10).done();
    struct Case { const char *what; std::vector<QByteArray> records; bool clipped; std::vector<TRect> rects; };
    // Cases with Clip use mode 1 for and, 2 for union, 4 for the new region minus the old and 5
    // for copy. INTERSECTCLIPRECT and EXCLUDECLIPRECT with no existing region leave none rather
    // than starting from the rectangle.
    const std::vector<Case> cases = {
        {"intersect without a region leaves none", {intersect}, false, {}},
        {"exclude without a region leaves none", {exclude}, false, {}},
        {"first region whatever the mode", {Clip(1, {TRect(5, 5, 20, 20)})}, true, {TRect(5, 5, 20, 20)}},
        {"intersection", {Clip(5, {TRect(5, 5, 20, 20)}), intersect}, true, {TRect(5, 5, 10, 10)}},
        {"difference", {Clip(5, {TRect(0, 0, 20, 10)}), exclude}, true, {TRect(10, 0, 20, 10)}},
        {"union", {Clip(5, {TRect(0, 0, 10, 10)}), Clip(2, {TRect(10, 0, 20, 10)})}, true, {TRect(0, 0, 20, 10)}},
        {"and", {Clip(5, {TRect(0, 0, 10, 10)}), Clip(1, {TRect(5, 0, 20, 10)})}, true, {TRect(5, 0, 10, 10)}},
        {"new minus old", {Clip(5, {TRect(0, 0, 10, 10)}), Clip(4, {TRect(5, 0, 20, 10)})}, true, {TRect(10, 0, 20, 10)}},
        {"copy", {Clip(5, {TRect(0, 0, 10, 10)}), Clip(5, {TRect(30, 30, 40, 40)})}, true, {TRect(30, 30, 40, 40)}},
        {"no region data clears", {Clip(5, {TRect(0, 0, 10, 10)}), none}, false, {}},
        {"offset", {Clip(5, {TRect(0, 0, 10, 10)}), I32Rec(EMR_OFFSETCLIPRGN, 3, 4)}, true, {TRect(3, 4, 13, 14)}},
        {"meta region clears", {Clip(5, {TRect(0, 0, 10, 10)}), EmfRec(EMR_SETMETARGN).done()}, false, {}},
        {"restore brings back the saved region",
         {Clip(5, {TRect(0, 0, 10, 10)}), EmfRec(EMR_SAVEDC).done(), Clip(5, {TRect(1, 1, 2, 2)}), EmfRec(EMR_RESTOREDC).i32(-1).done()},
         true, {TRect(0, 0, 10, 10)}},
    };
    for (const Case &c : cases) {
        QByteArray data = EmfHeader();
        for (const QByteArray &r : c.records)
            data += r;
        Played p(data + EmfEoF());
        const TDeviceContextData &d = p.W->DC()->FData;
        EXPECT_EQ(d.ClipRgn.has_value(), c.clipped) << c.what;
        EXPECT_EQ(Rects(d), c.rects) << c.what;
    }
}

// Handles 1 to 5 are a pen, a solid brush, a hollow brush, a font and a palette. The header allows
// 6 handles, and the selections are then read back by their index among the SELECTOBJECT records.
TEST(EMFWalker, ObjectsAreSelectedFromTheTableAndTheStock)
{
    const QByteArray brush = EmfRec(EMR_CREATEBRUSHINDIRECT).u32(2).u32(0).u32(0x00FF00).u32(0).done();
    const QByteArray hollow = EmfRec(EMR_CREATEBRUSHINDIRECT).u32(3).u32(1).u32(0x123456).u32(0).done();
    const QByteArray select = U32Rec(EMR_SELECTOBJECT, 1);
    auto sel = [](quint32 h) { return U32Rec(EMR_SELECTOBJECT, h); };
    Played p(EmfFile({Pen(1, 0x2, 5, 0x0000FF), brush, hollow, Font(4, QStringLiteral("Tahoma"), -20, 700, 900),
                      EmfRec(EMR_CREATEPALETTE).u32(5).u16(0x300).u16(0).done(), select, sel(2), sel(4), sel(5),
                      sel(EMF_STOCK_OBJECT + 13), sel(EMF_STOCK_OBJECT + 15), sel(EMF_STOCK_OBJECT + 9),
                      sel(99), sel(3), sel(EMF_STOCK_OBJECT + 6), U32Rec(EMR_DELETEOBJECT, 4), U32Rec(EMR_DELETEOBJECT, 1), sel(1)},
                     6));
    // Index 3 is the state after selecting handle 5, so the pen, brush, font and palette from
    // handles 1, 2, 4 and 5 are all selected.
    const TDeviceContextData &picked = p.After(EMR_SELECTOBJECT, 3);
    EXPECT_EQ(picked.Pen->P()->CreatePen.lopn.lopnColor, 0x0000FFu);
    EXPECT_EQ(picked.Brush->P()->CreateBrushIndirect.lb.lbColor, 0x00FF00u);
    EXPECT_NE(picked.Palette, nullptr);
    // Stock 13 leaves the font, 15 clears the palette, 9 and unknown handles select nothing.
    EXPECT_EQ(p.After(EMR_SELECTOBJECT, 4).Font, picked.Font);
    EXPECT_EQ(p.After(EMR_SELECTOBJECT, 5).Palette, nullptr);
    EXPECT_EQ(p.After(EMR_SELECTOBJECT, 5).Font, picked.Font);
    // Index 7 is the selection of handle 99, which has no table entry, so the brush stays the one
    // chosen earlier.
    EXPECT_EQ(p.After(EMR_SELECTOBJECT, 7).Brush, picked.Brush);

    // A fresh context is given copied state so its accessors decode the selected objects.
    TDeviceContext dc;
    dc.Init();
    dc.FData = p.After(EMR_SELECTOBJECT, 3);
    EXPECT_EQ(dc.PenColor(), 0x0000FFu);
    EXPECT_EQ(dc.PenWidth(), 5u);
    EXPECT_EQ(dc.PenStyle(), 2u);
    EXPECT_EQ(dc.BrushColor(), 0x00FF00u);
    EXPECT_EQ(dc.FontFamily(), QStringLiteral("Tahoma"));
    // The font height of -20 is reported as size 20.
    EXPECT_EQ(dc.FontSize(), 20);
    EXPECT_EQ(dc.FontWeight(), 700);
    EXPECT_TRUE(dc.FontItalic());
    EXPECT_FALSE(dc.FontUnderline());
    EXPECT_TRUE(dc.FontStrikeOut());
    EXPECT_EQ(dc.FontCharSet(), 0);
    EXPECT_EQ(dc.FontOrientation(), 900);
    // Orientation 900, in tenths of a degree, is 90 degrees, which is pi/2 radians.
    EXPECT_NEAR(double(dc.FontRadian()), 3.14159265358979 / 2, 1e-12);
    // Index 8 selects handle 3, the brush created with style 1.
    dc.FData = p.After(EMR_SELECTOBJECT, 8);
    EXPECT_EQ(dc.BrushColor(), 0x1FFFFFFFu); // hollow: no colour
    EXPECT_EQ(dc.BrushStyle(), 1u);
    dc.FData = p.After(EMR_SELECTOBJECT, 9);
    EXPECT_EQ(dc.PenColor(), 0xFFFFFFu); // the stock white pen

    // Deleting deselects the object that carries the handle; the table keeps it.
    EXPECT_EQ(p.After(EMR_DELETEOBJECT, 0).Font, nullptr);
    // Handle 1 is deleted while a stock pen is selected, so the selected pen stays; the later
    // sel(1) still finds the pen in the table.
    EXPECT_NE(p.After(EMR_DELETEOBJECT, 1).Pen, nullptr); // the stock pen is not handle 1
    EXPECT_EQ(p.After(EMR_SELECTOBJECT, 10).Pen->P()->CreatePen.lopn.lopnColor, 0x0000FFu);

    // Without objects: the defaults.
    TDeviceContext bare;
    bare.Init();
    EXPECT_EQ(bare.PenColor(), 0u);
    EXPECT_EQ(bare.PenWidth(), 1u);
    EXPECT_EQ(bare.LogPenStyle(), 0x2200u);
    EXPECT_EQ(bare.PenEndCap(), 0x200u);
    EXPECT_EQ(bare.PenLineJoin(), 0x2000u);
    EXPECT_EQ(bare.BrushColor(), 0xFFFFFFu);
    EXPECT_EQ(bare.FontFamily(), QStringLiteral("Serif"));
    EXPECT_EQ(bare.FontSize(), 12);
    EXPECT_EQ(bare.FontWeight(), 400);
    EXPECT_EQ(bare.FontCharSet(), 1);
}

TEST(EMFWalker, ModeRecordsSetTheirFields)
{
    // Builds EMR_SETMITERLIMIT with a real float, unlike the U32Rec form below, which writes the
    // integer 10.
    auto f32 = [](float v) { return EmfRec(EMR_SETMITERLIMIT).f32(v).done(); };
    // The path records test how the walker tracks the current position: the last point of each
    // Bézier record and the end radial of ArcTo become PositionNext.
    Played p(EmfFile({U32Rec(EMR_SETBKMODE, 1), U32Rec(EMR_SETPOLYFILLMODE, 2), U32Rec(EMR_SETROP2, 7), U32Rec(EMR_SETSTRETCHBLTMODE, 4), U32Rec(EMR_SETTEXTALIGN, 0x18), U32Rec(EMR_SETTEXTCOLOR, 0x112233),
                      U32Rec(EMR_SETARCDIRECTION, 2), U32Rec(EMR_SETICMMODE, 3), U32Rec(EMR_SETMAPPERFLAGS, 1), U32Rec(EMR_SETLAYOUT, 1), U32Rec(EMR_SETMITERLIMIT, 10), I32Rec(EMR_SETBRUSHORGEX, 4, 5),
                      EmfRec(EMR_BEGINPATH).done(), EmfRec(EMR_POLYBEZIERTO).rect(0, 0, 0, 0).u32(2).i32(1).i32(2).i32(8).i32(9).done(),
                      EmfRec(EMR_POLYBEZIERTO16).rect(0, 0, 0, 0).u32(2).u16(1).u16(2).u16(quint16(-3)).u16(4).done(),
                      EmfRec(EMR_ARCTO).rect(0, 0, 9, 9).i32(1).i32(1).i32(6).i32(7).done(), EmfRec(EMR_ENDPATH).done(), f32(2.5f),
                      f32(0.5f)}));
    // Index 0 is the first miter-limit record, so every setter before it has already taken effect.
    const TDeviceContextData &d = p.After(EMR_SETMITERLIMIT, 0);
    EXPECT_EQ(d.BkMode, 1u);
    EXPECT_EQ(d.PolyFillMode, 2u);
    EXPECT_EQ(d.SetRop2, 7u);
    EXPECT_EQ(d.StretchMode, 4u);
    EXPECT_EQ(d.TextAlignmentMode, 0x18u);
    EXPECT_EQ(d.TextColor, 0x112233u);
    EXPECT_EQ(d.iArcDirection, 2u);
    EXPECT_EQ(d.ICMMode, 3u);
    EXPECT_EQ(d.MapperFlags, 1u);
    EXPECT_EQ(d.Layout, 1u);
    EXPECT_EQ(p.After(EMR_SETBRUSHORGEX).BrushOrgEx.x, 4);
    TDeviceContext dc;
    dc.FData = d;
    EXPECT_EQ(dc.MiterLimit(), 10.0f); // an integer written where a float belongs
    EXPECT_EQ(dc.VAlign(), vaCenter);
    dc.FData = p.After(EMR_SETMITERLIMIT, 1);
    EXPECT_EQ(dc.MiterLimit(), 2.5f);
    dc.FData = p.After(EMR_SETMITERLIMIT, 2);
    // 0.5 is below 1, so its bytes are taken as an integer, which gives a different value.
    EXPECT_NE(dc.MiterLimit(), 0.5f); // below 1: read as the integer its bytes are

    EXPECT_TRUE(p.After(EMR_BEGINPATH).IsPathBracketOpened);
    EXPECT_EQ(p.After(EMR_POLYBEZIERTO).PositionNext.x, 8);
    // 16-bit coordinates are sign-extended: the word written from -3 reads back as x = -3.
    EXPECT_EQ(p.After(EMR_POLYBEZIERTO16).PositionNext.x, -3);
    EXPECT_EQ(p.After(EMR_POLYBEZIERTO16).PositionNext.y, 4);
    EXPECT_EQ(p.After(EMR_ARCTO).PositionNext.y, 7);
    EXPECT_FALSE(p.After(EMR_ENDPATH).IsPathBracketOpened);

    struct Align { quint32 mode; TlvxHAlign h; TlvxVAlign v; };
    // Alignment table: 0 is left and top, 2 right, 6 centre, 8 bottom, 0x18 vertical centre, and
    // 0x1E centres both ways.
    for (const Align &a : {Align{0, haLeft, vaTop}, Align{2, haRight, vaTop}, Align{6, haCenter, vaTop},
                           Align{8, haLeft, vaBottom}, Align{0x18, haLeft, vaCenter}, Align{0x1E, haCenter, vaCenter}}) {
        dc.FData.TextAlignmentMode = a.mode;
        EXPECT_EQ(dc.HAlign(), a.h) << a.mode;
        EXPECT_EQ(dc.VAlign(), a.v) << a.mode;
    }
    // Offsets of 0.0003 and a scale of 1.0002 still count as the identity, while an offset of
    // 0.002 does not.
    dc.FData.XForm = {1.0002f, 0, 0, 1.0002f, 0.0003f, 0};
    EXPECT_TRUE(dc.IsXFormDefault());
    dc.FData.XForm = {1, 0, 0, 1, 0.002f, 0};
    EXPECT_FALSE(dc.IsXFormDefault());
}

// Checks where a play stops and how records are found: by the end-of-file record, by the end of
// the stream, or after alignment padding.
TEST(EMFWalker, PlayStopsAtTheEndOfFileRecordAndSkipsToAlignedRecords)
{
    // Only a header and an end-of-file record; trailing bytes are never read.
    const QByteArray minimal = EmfHeader() + EmfEoF();
    // Twelve 0xFF bytes follow the end-of-file record; the stream position proves none of them
    // were read.
    Played p(minimal + QByteArray(12, '\xFF'));
    EXPECT_EQ(p.W->Types, (std::vector<quint32>{EMR_HEADER, EMR_EOF}));
    EXPECT_EQ(p.W->Before, 1);
    EXPECT_EQ(p.W->After, 1);
    EXPECT_EQ(p.In.Position(), minimal.size());

    // Without an end-of-file record the play ends with the stream.
    Played open(EmfHeader() + U32Rec(EMR_SETBKMODE, 1));
    EXPECT_EQ(open.W->Types, (std::vector<quint32>{EMR_HEADER, EMR_SETBKMODE}));

    // An empty stream: only the start and end hooks.
    Played empty{QByteArray()};
    EXPECT_TRUE(empty.W->Types.empty());
    EXPECT_EQ(empty.W->Before + empty.W->After, 2);

    // A record of 10 bytes leaves the stream off the 4-byte grid; the next
    // record is found after skipping the two bytes of padding.
    QByteArray odd = EmfRec(EMR_CLOSEFIGURE).u16(0x7777).b;
    qToLittleEndian<quint32>(10, odd.data() + 4);
    Played aligned(EmfHeader() + odd + QByteArray(2, '\0') + U32Rec(EMR_SETBKMODE, 1) + EmfEoF());
    EXPECT_EQ(aligned.W->Types, (std::vector<quint32>{EMR_HEADER, EMR_CLOSEFIGURE, EMR_SETBKMODE, EMR_EOF}));

    // Types outside 1..122 are unknown records, read whole and described in hex.
    Played unknown(EmfFile({EmfRec(0).u32(0x04030201).done(), EmfRec(200).done()}), true);
    EXPECT_EQ(unknown.W->Unknown, 2);
    EXPECT_EQ(unknown.W->Descriptions[1],
              QStringLiteral("######################### Unknown\r\nType:0 Size:12 Data:000000000C00000001020304"));
    EXPECT_EQ(unknown.W->Descriptions[2],
              QStringLiteral("######################### Unknown\r\nType:200 Size:8 Data:C800000008000000"));
}

// When the header announces palette entries, the header handler looks ahead for the end-of-file
// record to read them, so a missing record fails before any drawing record.
TEST(EMFWalker, HeaderWithPaletteFindsTheEndOfFileRecord)
{
    // End-of-file record: two entries at offset 16 and a final size of 28, which equals the record
    // length (8 + 4 + 4 + 8 + 4).
    QByteArray eof = EmfRec(EMR_EOF).u32(2).u32(16).u32(0x00112233).u32(0x00445566).u32(28).done();
    Played p(EmfHeader(4, 2) + U32Rec(EMR_SETBKCOLOR, 7) + eof);
    EXPECT_EQ(p.W->Types, (std::vector<quint32>{EMR_HEADER, EMR_SETBKCOLOR, EMR_EOF}));
    EXPECT_EQ(p.W->DC()->FData.EOFPalette, (QList<quint32>{0x00112233, 0x00445566}));
    const auto *end = dynamic_cast<const TEoFObj *>(p.W->LastRecord());
    ASSERT_NE(end, nullptr);
    const std::vector<quint32> entries = end->PalEntries();
    EXPECT_EQ(QList<quint32>(entries.begin(), entries.end()), p.W->DC()->FData.EOFPalette);
    EXPECT_EQ(end->SizeLast(), 28u);
    EXPECT_EQ(p.W->DC()->FData.BkColor, 7u);

    // A header announcing more entries than the end-of-file record holds.
    Played more(EmfHeader(4, 3) + eof);
    // The header asks for 3 entries and the end-of-file record holds 2, so the missing one is
    // filled with 0.
    EXPECT_EQ(more.W->DC()->FData.EOFPalette, (QList<quint32>{0x00112233, 0x00445566, 0}));

    TMemoryStream in, out;
    const QByteArray missing = EmfHeader(4, 2) + U32Rec(EMR_SETBKCOLOR, 7);
    in.WriteBuffer(missing);
    in.SetPosition(0);
    TRecordingWalker w(&in, &out);
    try {
        w.PlayMetaFile();
        FAIL() << "played without an end-of-file record";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("EMR_EoF not found"));
    }
    // Comment runs only after a record is handled, and here the header's handler threw first, so
    // not even the header was recorded.
    EXPECT_TRUE(w.Types.empty()); // the header's handler failed before any drawing record
}

TEST(EMFWalker, BadRecordsEndThePlayWithoutReadingOutside)
{
    // Text record claiming 50 characters at offset 76 while the record holds only one 32-bit word
    // of characters, so reading them would run past the record.
    QByteArray shortText = EmfRec(EMR_EXTTEXTOUTW).rect(0, 0, 1, 1).u32(1).f32(0).f32(0).i32(0).i32(0).u32(50).u32(76).u32(0)
                               .rect(0, 0, 0, 0).u32(80).u32(0x00410041).i32(1).done();
    struct Case { const char *what; QByteArray data; };
    // Each case must throw EInvalidGraphic: sizes below the 8-byte record header or zero, a size
    // beyond the stream, a header cut to 6 bytes, text or region data outside the record, and a
    // rectangle record missing its fixed fields.
    const Case cases[] = {
        {"record size below its header", EmfHeader() + EmfRec(EMR_SETBKMODE).done(4) + EmfEoF()},
        {"record size zero", EmfHeader() + EmfRec(EMR_SETBKMODE).done(0) + EmfEoF()},
        {"record beyond the stream", EmfHeader() + EmfRec(EMR_SETBKMODE).u32(1).done(4000)},
        {"header cut short", EmfHeader().left(6)},
        {"text characters beyond the record", EmfHeader() + shortText + EmfEoF()},
        {"clip region beyond the record", EmfHeader() + EmfRec(EMR_EXTSELECTCLIPRGN).u32(400).u32(5).done() + EmfEoF()},
        {"fixed part missing", EmfHeader() + EmfRec(EMR_RECTANGLE).i32(1).done() + EmfEoF()},
    };
    for (const Case &c : cases) {
        TMemoryStream in, out;
        in.WriteBuffer(c.data);
        in.SetPosition(0);
        TRecordingWalker w(&in, &out);
        EXPECT_THROW(w.PlayMetaFile(), EInvalidGraphic) << c.what;
    }
    // A selection beyond the header's handle count selects nothing.
    Played p(EmfFile({Pen(9, 0, 1, 0xFF), U32Rec(EMR_SELECTOBJECT, 9)}, 2));
    EXPECT_EQ(p.W->DC()->FData.Pen, nullptr);
}

// Inputs that once crashed or hung the walker: a first byte of options (bit
// 0 shows descriptions), then the metafile. Each plays to its end or fails
// with a metafile error.
TEST(EMFWalker, FoundFaultsEndCleanly)
{
    // Each input file holds an options byte and then the metafile. The check passes if the play
    // ends, either normally or by throwing EInvalidGraphic, which is caught and ignored.
    for (const char *name : {"emfwalk-ubsan-toqrect-min", "emfwalk-oom-eofpalette-min",
                             "emfwalk-timeout-savedc-palette-copy", "emfwalk-short-clip-region"}) {
        QFile file(QStringLiteral(QUIRAMOR_TEST_DATA "/fuzz-findings/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        TMemoryStream in, out;
        in.WriteBuffer(bytes.mid(1));
        in.SetPosition(0);
        TEMFAbstractExport w(&in, &out);
        // Bit 0 of the first byte turns on descriptions, so the description code runs on the same
        // input.
        w.SetShowComments(bytes.at(0) & 1);
        try {
            w.PlayMetaFile();
        } catch (const EInvalidGraphic &) {
        }
    }
    // A header asking for more palette entries than the file has bytes.
    QByteArray huge = EmfHeader(4, 0x40000000) + EmfRec(EMR_EOF).u32(0).u32(16).u32(20).done();
    TMemoryStream in, out;
    in.WriteBuffer(huge);
    in.SetPosition(0);
    TEMFAbstractExport w(&in, &out);
    EXPECT_THROW(w.PlayMetaFile(), EInvalidGraphic);
}

// With comments shown, each Parsing() result names the record and lists its fields separated by
// four spaces; the header and end-of-file descriptions end with etc.
TEST(EMFWalker, DescriptionsNameTheRecordAndItsFields)
{
    const QByteArray polyline = EmfRec(EMR_POLYLINE).rect(1, 2, 3, 4).u32(2).i32(10).i32(-20).i32(30).i32(40).done();
    const QByteArray polyPoly16 = EmfRec(EMR_POLYPOLYGON16).rect(0, 0, 9, 9).u32(2).u32(3).u32(1).u32(2).u16(1).u16(2).u16(3).u16(4)
                                      .u16(5).u16(6).done();
    // Options 0x2000 make the advance array hold x,y pairs, so 7,1,8,2 is described as Dx 7 8 and
    // Dy 1 2.
    const QByteArray text = EmfRec(EMR_EXTTEXTOUTW).rect(0, 0, 9, 9).u32(1).f32(0).f32(0).i32(5).i32(6).u32(2).u32(76).u32(0x2000)
                                .rect(0, 0, -1, -1).u32(80).u16('O').u16('k').i32(7).i32(1).i32(8).i32(2).done();
    Played p(EmfFile({polyline, polyPoly16, text, I32Rec(EMR_SETBRUSHORGEX, 4, 5), XForm(EMR_SETWORLDTRANSFORM, 1.5f, 0, 0, 2, 0, 0), U32Rec(EMR_SETMAPMODE, 8)}), true);
    const std::vector<QString> &d = p.W->Descriptions;
    // One description per record: the header, the six records and the end-of-file record make 8.
    ASSERT_EQ(d.size(), 8u);
    EXPECT_TRUE(d[0].startsWith(QStringLiteral("EMR_Header    rclBounds: 0, 0, 99, 99    rclFrame: 0, 0, 2646, 2646")));
    EXPECT_TRUE(d[0].endsWith(QStringLiteral("    etc.")));
    EXPECT_EQ(d[1], QStringLiteral("EMR_Polyline    rclBounds: 1, 2, 3, 4    cpts: 2 (10:-20) (30:40)"));
    // Point counts 1 and 2 split the three points across the two polygons.
    EXPECT_EQ(d[2], QStringLiteral("EMR_PolyPolygon16    rclBounds: 0, 0, 9, 9    nPolys: 2    cpts: 3"
                                   "    Poly: 0 (1) (1:2)    Poly: 1 (2) (3:4) (5:6)"));
    EXPECT_TRUE(d[3].startsWith(QStringLiteral("EMR_ExtTextOutW    rclBounds: 0, 0, 9, 9")));
    EXPECT_TRUE(d[3].endsWith(QStringLiteral("    OutputString: Ok    Dx: 7 8    Dy: 1 2")));
    EXPECT_EQ(d[4], QStringLiteral("EMR_BrushOrgEx    ptlOrigin: 4, 5"));
    // 1.5 appears as 1,5, so floats are formatted with a comma as the decimal separator.
    EXPECT_EQ(d[5], QStringLiteral("EMR_SetWorldTransform    eM11: 1,5    eM12: 0    eM21: 0    eM22: 2    eDx: 0    eDy: 0"));
    EXPECT_EQ(d[6], QStringLiteral("EMR_SetMapMode    iMode: 8"));
    EXPECT_EQ(d[7], QStringLiteral("EMR_EoF    nPalEntries: 0    offPalEntries: 16    etc."));

    TQuickWideFragment f(4);
    f.AddWide(QStringLiteral("cpts"));
    // The second call formats %u with the argument and appends the result to the text already
    // held.
    f.AddWide(QStringLiteral(": %u"), {qint64(12345)});
    EXPECT_EQ(f.Text(), QStringLiteral("cpts: 12345"));
    // CutBy drops that many characters from the end: 11 minus 7 leaves cpts. Cutting 10 from those
    // 4 empties the text instead of failing.
    f.CutBy(7);
    EXPECT_EQ(f.Text(), QStringLiteral("cpts"));
    f.CutBy(10);
    EXPECT_TRUE(f.Text().isEmpty());

    // Without ShowComments nothing is kept.
    Played quiet(EmfFile({polyline}));
    // With ShowComments off, Parsing() still yields an entry for each record, but every entry is
    // empty.
    for (const QString &s : quiet.W->Descriptions)
        EXPECT_TRUE(s.isEmpty());
}
