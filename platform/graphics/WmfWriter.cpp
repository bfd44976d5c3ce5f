/*
 * Converts enhanced-metafile bytes into a placeable Windows metafile. EmfToWmf plays the EMF onto
 * a TWmfCanvas, whose drawing overrides map each figure through the world transform and append
 * 16-bit records to a body buffer. Before a record is written, the Sync helpers compare pen,
 * brush, font, attributes and clip with what was last sent, and emit only the changes; objects are
 * reused by their creation bytes. Between BeginPath and EndPath, figures are gathered into a
 * device-space path for a later fill, stroke or clip. Finish is called once at the end: it appends
 * the clean-up and end records, then puts the setup records and both headers in front.
 */
#include "platform/graphics/WmfWriter.h"

#include "platform/core/CodePages.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr int MM_ANISOTROPIC = 8;
constexpr quint32 kPlaceableKey = 0x9AC6CDD7u;

// Not a number (a mapping that is not finite) becomes 0.
qint16 Clamp16(qreal V)
{
    // Values are rounded half away from zero and then clamped, so 40000.4 gives 32767 and -2.5
    // gives -3.
    if (std::isnan(V))
        return 0;
    return qint16(std::clamp<qreal>(std::round(V), -32768, 32767));
}

QPointF Q(const TPoint &P)
{
    return QPointF(P.X, P.Y);
}

quint32 ColorRef(TColor Color)
{
    return quint32(ColorToRGB(Color)) & 0xFFFFFF;
}

// One record: size in words, function, then 16-bit parameters.
class TWmfRec {
public:
    explicit TWmfRec(quint16 Function) : m_function(Function) {}
    // Only the low 16 bits of V are kept, in little-endian order, so -1 and 65535 give the same
    // word; callers clamp first where the range matters.
    TWmfRec &W(qint32 V)
    {
        const quint16 le = qToLittleEndian(quint16(V));
        m_params.append(reinterpret_cast<const char *>(&le), 2);
        return *this;
    }
    // The low word goes first, then the high word: 0x00FF0000 gives the words 0x0000 and 0x00FF.
    TWmfRec &D(quint32 V) { return W(qint32(V & 0xFFFF)).W(qint32(V >> 16)); }
    // The bytes are padded to an even length so that Done's size in words stays exact; a 5-byte
    // string gets one zero byte added.
    TWmfRec &Bytes(const QByteArray &B)
    {
        m_params.append(B);
        if (m_params.size() % 2)
            m_params.append('\0');
        return *this;
    }
    // The 32-bit size counts the 6-byte header as three words, so a record with two parameters is
    // 5 words long.
    QByteArray Done() const
    {
        QByteArray out(6, '\0');
        qToLittleEndian<quint32>(quint32(3 + m_params.size() / 2), out.data());
        qToLittleEndian<quint16>(m_function, out.data() + 4);
        return out + m_params;
    }

private:
    quint16 m_function;
    QByteArray m_params;
};

// Records what is drawn on it as Windows-metafile records in device units
// (the world transform is applied here, since the format has none).
class TWmfCanvas : public TCanvas {
public:
    TWmfCanvas() = default;

    // Call this once, after all drawing, because it appends the closing records to the body.
    QByteArray Finish(int Width, int Height);

    // Inside a path the point only starts a new subpath. Otherwise a move record is sent at once,
    // with no syncing, since a move draws nothing; like every point record here, it takes y before
    // x.
    void MoveTo(int X, int Y) override
    {
        TCanvas::MoveTo(X, Y);
        if (m_inPath) {
            m_path.moveTo(Map(X, Y));
            return;
        }
        const QPointF p = Map(X, Y);
        Emit(TWmfRec(META_MOVETO).W(Clamp16(p.y())).W(Clamp16(p.x())).Done());
    }
    void LineTo(int X, int Y) override
    {
        const QPointF p = Map(X, Y);
        // The logical position is kept in m_pos, because the ...To figures start from it.
        m_pos = {X, Y};
        if (m_inPath) {
            m_path.lineTo(p);
            return;
        }
        // Only the clip, pen and attributes are synced, since a line uses no brush.
        Sync(true, false);
        Emit(TWmfRec(META_LINETO).W(Clamp16(p.y())).W(Clamp16(p.x())).Done());
    }
    void Rectangle(int X1, int Y1, int X2, int Y2) override { Box(META_RECTANGLE, X1, Y1, X2, Y2, 0, 0); }
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) override
    {
        Box(META_ROUNDRECT, X1, Y1, X2, Y2, X3, Y3);
    }
    void Ellipse(int X1, int Y1, int X2, int Y2) override { Box(META_ELLIPSE, X1, Y1, X2, Y2, 0, 0); }
    void Polygon(const std::vector<TPoint> &Points) override
    {
        // The points stay logical here; Shape maps the whole path with one transform call.
        QPainterPath path;
        path.addPolygon(Logical(Points));
        path.closeSubpath();
        Shape(path, true);
    }
    void Polyline(const std::vector<TPoint> &Points) override
    {
        QPainterPath path;
        path.addPolygon(Logical(Points));
        Shape(path, false);
    }
    void PolyPolygon(const std::vector<std::vector<TPoint>> &Polygons) override
    {
        // Each polygon is a closed subpath of the same path, so EmitPolygons writes them as one
        // polypolygon record, filled together under the fill mode.
        QPainterPath path;
        for (const auto &poly : Polygons) {
            path.addPolygon(Logical(poly));
            path.closeSubpath();
        }
        Shape(path, true);
    }
    void PolyBezier(const std::vector<TPoint> &Points) override
    {
        // The first point starts the curve and each following group of three makes one cubic.
        // Fewer than four points draw nothing.
        if (Points.size() < 4)
            return;
        QPainterPath path(Q(Points[0]));
        Curves(path, Points, 1);
        Shape(path, false);
    }
    void PolyBezierTo(const std::vector<TPoint> &Points) override
    {
        if (Points.size() < 3)
            return;
        QPainterPath path(Q(m_pos));
        Curves(path, Points, 0);
        // The curves start at the current position, and m_pos moves to the end of the last full
        // group. For example, 7 points make the groups 0-2 and 3-5, so m_pos becomes point 5 and
        // point 6 is dropped.
        m_pos = Points[Points.size() / 3 * 3 - 1];
        Shape(path, false);
    }
    void PolylineTo(const std::vector<TPoint> &Points) override
    {
        if (Points.empty())
            return;
        QPainterPath path(Q(m_pos));
        for (const TPoint &p : Points)
            path.lineTo(Q(p));
        m_pos = Points.back();
        Shape(path, false);
    }
    void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override
    {
        Radial(META_ARC, {X1, Y1, X2, Y2}, {X3, Y3}, {X4, Y4});
    }
    void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override
    {
        Radial(META_PIE, {X1, Y1, X2, Y2}, {X3, Y3}, {X4, Y4});
    }
    void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override
    {
        Radial(META_CHORD, {X1, Y1, X2, Y2}, {X3, Y3}, {X4, Y4});
    }
    void FillRect(const TRect &R) override
    {
        // The format has no fill record: a rectangle drawn without a pen,
        // which covers one pixel less each way, hence the wider box.
        QPainterPath path;
        path.addRect(QRectF(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top));
        SyncClip();
        SyncBrush();
        SelectNullPen();
        SyncAttributes(false);
        // When the transform keeps the axes, one rectangle record is sent, with right and bottom
        // one past the mapped box. Otherwise the turned rectangle goes out as a polygon, without
        // the widening.
        if (Axial()) {
            const QRectF r = Transform().mapRect(path.boundingRect());
            Emit(TWmfRec(META_RECTANGLE)
                     .W(Clamp16(r.bottom() + 1)).W(Clamp16(r.right() + 1)).W(Clamp16(r.top())).W(Clamp16(r.left()))
                     .Done());
        } else {
            EmitPolygons(Transform().map(path), true);
        }
    }
    void SetPixel(int X, int Y, TColor Color) override
    {
        // Sets one device pixel. The colour travels in the record, so neither the pen nor the
        // brush is synced.
        SyncClip();
        const QPointF p = Map(X, Y);
        Emit(TWmfRec(META_SETPIXEL).D(ColorRef(Color)).W(Clamp16(p.y())).W(Clamp16(p.x())).Done());
    }
    void ExtTextOut(const TTextOutParams &P) override;
    using TCanvas::ExtTextOut;
    void StretchImage(const TRect &Dest, const QImage &Image) override;
    void BeginPath() override
    {
        // From here until EndPath, figures add device-space subpaths to m_path and emit nothing.
        m_inPath = true;
        m_path = QPainterPath();
    }
    // Ending the path keeps m_path, so a fill, stroke or clip may still use it.
    void EndPath() override { m_inPath = false; }
    void CloseFigure() override
    {
        if (m_inPath)
            m_path.closeSubpath();
    }
    // The path is filled with the null pen so that no outline is drawn, and m_path is cleared
    // afterwards.
    void FillPath() override
    {
        SyncClip();
        SyncBrush();
        SelectNullPen();
        SyncAttributes(false);
        EmitPolygons(m_path, true);
        m_path = QPainterPath();
    }
    void StrokePath() override
    {
        Sync(true, false);
        EmitPolylines(m_path);
        m_path = QPainterPath();
    }
    void StrokeAndFillPath() override
    {
        Sync(true, true);
        EmitPolygons(m_path, true);
        m_path = QPainterPath();
    }
    void SelectClipPath(TRegionCombineMode Mode) override
    {
        // Each fill polygon of the path becomes a region under the current fill mode, bounded by
        // RegionLimit each way. Their union is combined with the clip by Mode, and SyncClip sends
        // the result with the next drawing.
        QRegion region;
        for (const QPolygonF &poly : m_path.toFillPolygons())
            region += TRegion::FromPolygon(poly, PolyFillMode() == WINDING ? Qt::WindingFill : Qt::OddEvenFill,
                                          QRectF(-RegionLimit, -RegionLimit, 2.0 * RegionLimit, 2.0 * RegionLimit))
                          .ToQRegion();
        m_path = QPainterPath();
        SelectClipRegion(TRegion(region), Mode);
    }

private:
    // Objects are made once per distinct description and kept to the end,
    // so a restored state never selects one that was deleted.
    struct TSelected {
        // These hold the creation bytes of the selected pen, brush and font; the same bytes are
        // the object's key in m_objects.
        QByteArray Pen, Brush, Font;
        // -1 marks a value that was never sent, or is unknown after a restore, so the first sync
        // always emits it.
        int TextAlign = -1, BkMode = -1, PolyFillMode = -1, Rop2 = -1, StretchMode = -1;
        // These are qint64 so that -1 can never equal a 24-bit colour.
        qint64 BkColor = -1, TextColor = -1;
    };

    QTransform Transform() const { return WorldTransform().ToQTransform(); }
    // True when the transform has no rotation or shear, so a mapped rectangle stays a rectangle
    // and native box records can be used.
    bool Axial() const { return Transform().m12() == 0 && Transform().m21() == 0; }
    QPointF Map(int X, int Y) const { return Transform().map(QPointF(X, Y)); }
    // The scale along y, used for font heights and corner heights.
    qreal ScaleY() const { return std::hypot(Transform().m21(), Transform().m22()); }
    // The length of the mapped unit x vector, used for pen widths, text advances and corner
    // widths. A quarter turn with scale 2 (m11 = 0, m12 = 2) gives 2.
    qreal ScaleX() const { return std::hypot(Transform().m11(), Transform().m12()); }
    static QPolygonF Logical(const std::vector<TPoint> &Points)
    {
        QPolygonF poly;
        for (const TPoint &p : Points)
            poly << Q(p);
        return poly;
    }
    static void Curves(QPainterPath &Path, const std::vector<TPoint> &Points, size_t From)
    {
        // Adds one cubic for every three points, starting at From; a trailing group of one or two
        // points is dropped.
        for (size_t i = From; i + 2 < Points.size(); i += 3)
            Path.cubicTo(Q(Points[i]), Q(Points[i + 1]), Q(Points[i + 2]));
    }

    void Emit(const QByteArray &Record)
    {
        // Tracks the largest record in words, which Finish writes into the header.
        m_maxRecord = std::max(m_maxRecord, quint32(Record.size() / 2));
        m_body += Record;
    }
    void Sync(bool Pen, bool Brush)
    {
        // The clip goes first because a clip change may restore the saved state, which resets
        // m_selected. The pen, brush and attributes synced after it are then sent again.
        SyncClip();
        if (Pen)
            SyncPen();
        if (Brush)
            SyncBrush();
        SyncAttributes(false);
    }
    void Select(QByteArray TSelected::*Slot, const QByteArray &Key, const QByteArray &Create);
    void SyncPen();
    void SelectNullPen();
    void SyncBrush();
    void SyncFont();
    void SyncAttributes(bool Text);
    void SyncClip();

    // A figure of logical units, drawn natively when the transform keeps
    // axes, else as polygons.
    void Box(quint16 Function, int X1, int Y1, int X2, int Y2, int X3, int Y3);
    void Radial(quint16 Function, const TRect &Box, TPoint Start, TPoint End);
    void Shape(const QPainterPath &Logical, bool Closed)
    {
        // Inside a path the mapped figure is only gathered. Otherwise a closed shape also syncs
        // the brush and goes out as polygons; an open one goes out as polylines with no brush.
        const QPainterPath device = Transform().map(Logical);
        if (m_inPath) {
            m_path.addPath(device);
            return;
        }
        Sync(true, Closed);
        if (Closed)
            EmitPolygons(device, true);
        else
            EmitPolylines(device);
    }
    void EmitPolygons(const QPainterPath &Device, bool Fill);
    void EmitPolylines(const QPainterPath &Device);
    static QByteArray Points(const QPolygonF &Poly);

    // Holds every record except the setup records that Finish puts in front.
    QByteArray m_body;
    quint32 m_maxRecord = 0;
    // Maps creation bytes to object index. Entries are never removed; Finish deletes all of the
    // objects at the end.
    std::map<QByteArray, quint16> m_objects;
    quint16 m_objectCount = 0;
    TSelected m_selected;
    // Whether a SAVEDC is outstanding that still needs a matching RESTOREDC.
    bool m_clipSaved = false;
    // Whether the last clip sent was a clip at all; together with m_emittedClip it lets SyncClip
    // see when nothing has changed.
    bool m_clipEmitted = false;
    QRegion m_emittedClip;
    bool m_inPath = false;
    QPainterPath m_path;
};

void TWmfCanvas::Select(QByteArray TSelected::*Slot, const QByteArray &Key, const QByteArray &Create)
{
    // Nothing is sent when the slot already holds Key. A new description creates its object first.
    // Since no object is deleted before the end, each new one takes the next slot, m_objectCount,
    // and the select record names that slot. The 16-bit count caps objects at 0xFFFF.
    if (m_selected.*Slot == Key)
        return;
    auto it = m_objects.find(Key);
    if (it == m_objects.end()) {
        if (m_objectCount == 0xFFFF)
            throw EInvalidGraphic(QStringLiteral("Objetos demais para um metarquivo do Windows"));
        Emit(Create);
        it = m_objects.emplace(Key, m_objectCount++).first;
    }
    Emit(TWmfRec(META_SELECTOBJECT).W(it->second).Done());
    m_selected.*Slot = Key;
}

void TWmfCanvas::SyncPen()
{
    const TPen *pen = Pen();
    // Styles past psInsideFrame are written as 0. A clear pen gets width 0; any other pen gets its
    // width scaled by ScaleX, rounded, and never below 0.
    int style = pen->Style() <= psInsideFrame ? int(pen->Style()) : 0;
    const int width = pen->Style() == psClear ? 0 : std::max(0, int(std::lround(pen->Width() * ScaleX())));
    // The width is given as x with a zero y. The record bytes also serve as the key, so equal pens
    // share one object.
    const TWmfRec rec = TWmfRec(META_CREATEPENINDIRECT).W(style).W(width).W(0).D(ColorRef(pen->Color()));
    const QByteArray create = rec.Done();
    Select(&TSelected::Pen, create, create);
}

void TWmfCanvas::SelectNullPen()
{
    // Style 5 with zero width and colour; because its bytes never change, every call selects the
    // same single object.
    const QByteArray create = TWmfRec(META_CREATEPENINDIRECT).W(5).W(0).W(0).D(0).Done();
    Select(&TSelected::Pen, create, create);
}

void TWmfCanvas::SyncBrush()
{
    const TBrush *brush = Brush();
    // A solid brush keeps style 0, and any style not listed is also written as 0. Hatched brushes
    // use style 2 with a hatch index; for example, bsCross gives hatch 4.
    int style = 0, hatch = 0;
    switch (brush->Style()) {
    case bsSolid: break;
    case bsClear: style = 1; break;
    case bsHorizontal: style = 2; hatch = 0; break;
    case bsVertical: style = 2; hatch = 1; break;
    case bsFDiagonal: style = 2; hatch = 2; break;
    case bsBDiagonal: style = 2; hatch = 3; break;
    case bsCross: style = 2; hatch = 4; break;
    case bsDiagCross: style = 2; hatch = 5; break;
    }
    const QByteArray create =
        TWmfRec(META_CREATEBRUSHINDIRECT).W(style).D(ColorRef(brush->Color())).W(hatch).Done();
    Select(&TSelected::Brush, create, create);
}

void TWmfCanvas::SyncFont()
{
    const TFont *font = Font();
    const TFontStyles st = font->Style();
    // The height follows the y scale, so height -12 under scale 2 is written as -24.
    const int height = int(std::lround(font->Height() * ScaleY()));
    QByteArray tail;
    tail.append(char(st.Contains(fsItalic) ? 1 : 0));
    tail.append(char(st.Contains(fsUnderline) ? 1 : 0));
    tail.append(char(st.Contains(fsStrikeOut) ? 1 : 0));
    tail.append(char(font->Charset()));
    tail.append(char(0)); // out precision: default
    tail.append(char(0)); // clip precision: default
    tail.append(char(0)); // quality: default
    tail.append(char(0)); // pitch and family: default
    // The face name is cut to 31 bytes in the charset's code page and padded with zeros to 32, so
    // it always ends in a zero byte. With the 8 tail bytes, that makes 40 bytes.
    QByteArray face = UnicodeToCodePage(font->Name(), WmfCodePage(font->Charset())).left(31);
    face.append(32 - face.size(), '\0');
    // Escapement and orientation both take the font's orientation, and the width is 0.
    const QByteArray create = TWmfRec(META_CREATEFONTINDIRECT)
                                  .W(height).W(0)
                                  .W(font->Orientation()).W(font->Orientation())
                                  .W(st.Contains(fsBold) ? 700 : 400)
                                  .Bytes(tail + face)
                                  .Done();
    Select(&TSelected::Font, create, create);
}

void TWmfCanvas::SyncAttributes(bool Text)
{
    // Emits a setting only when it differs from the last value sent.
    auto set = [this](auto &Emitted, auto Value, quint16 Function) {
        if (Emitted == Value)
            return;
        Emitted = Value;
        Emit(TWmfRec(Function).W(int(Value)).Done());
    };
    set(m_selected.BkMode, BkMode(), META_SETBKMODE);
    set(m_selected.PolyFillMode, PolyFillMode(), META_SETPOLYFILLMODE);
    set(m_selected.Rop2, Rop2ForPenMode(Pen()->Mode()), META_SETROP2);
    set(m_selected.StretchMode, StretchMode(), META_SETSTRETCHBLTMODE);
    if (m_selected.BkColor != qint64(ColorRef(BkColor()))) {
        m_selected.BkColor = ColorRef(BkColor());
        Emit(TWmfRec(META_SETBKCOLOR).D(quint32(m_selected.BkColor)).Done());
    }
    // Text alignment and text colour are synced only when Text is set; ExtTextOut is the only
    // caller that sets it.
    if (Text) {
        set(m_selected.TextAlign, TextAlign(), META_SETTEXTALIGN);
        if (m_selected.TextColor != qint64(ColorRef(TextColor()))) {
            m_selected.TextColor = ColorRef(TextColor());
            Emit(TWmfRec(META_SETTEXTCOLOR).D(quint32(m_selected.TextColor)).Done());
        }
    }
}

void TWmfCanvas::SyncClip()
{
    const QRegion wanted = HasClip() ? ClipRegion().ToQRegion() : QRegion();
    // Returns early when the presence of a clip, and the region if there is one, match what was
    // last sent.
    if (m_clipEmitted == HasClip() && (!HasClip() || m_emittedClip == wanted))
        return;
    // The format only narrows a clip: the state before it is saved once and
    // restored to widen it again. The restore also reselects the objects
    // and attributes of that state, so they are sent again when next used.
    if (m_clipSaved) {
        Emit(TWmfRec(META_RESTOREDC).W(-1).Done());
        m_selected = TSelected();
        m_clipSaved = false;
    }
    m_clipEmitted = HasClip();
    m_emittedClip = wanted;
    // With no clip wanted, the restore alone has already widened the clip back to the saved state.
    if (!HasClip())
        return;
    Emit(TWmfRec(META_SAVEDC).Done());
    m_clipSaved = true;
    // Right and bottom are x + width and y + height, one past the last pixel. The records take
    // bottom, right, top, left.
    auto rect = [this](quint16 Function, const QRect &R) {
        Emit(TWmfRec(Function)
                 .W(Clamp16(R.y() + R.height())).W(Clamp16(R.x() + R.width()))
                 .W(Clamp16(R.y())).W(Clamp16(R.x()))
                 .Done());
    };
    // The clip is sent as its bounding box minus every part of the box outside the region. For
    // rectangles spanning 0-10 and 20-30 across, the box is 0-30 and 10-20 is excluded.
    const QRect bounds = wanted.boundingRect();
    rect(META_INTERSECTCLIPRECT, bounds);
    for (const QRect &hole : QRegion(bounds).subtracted(wanted))
        rect(META_EXCLUDECLIPRECT, hole);
}

void TWmfCanvas::Box(quint16 Function, int X1, int Y1, int X2, int Y2, int X3, int Y3)
{
    QPainterPath path;
    // For a round rectangle, X3 and Y3 give the size of the corner ellipse, which is halved to get
    // Qt's radii.
    const QRectF r(QPointF(X1, Y1), QPointF(X2, Y2));
    if (Function == META_RECTANGLE)
        path.addRect(r);
    else if (Function == META_ELLIPSE)
        path.addEllipse(r);
    else
        path.addRoundedRect(r, X3 / 2.0, Y3 / 2.0);
    // Figures inside a path, or under a turned or sheared transform, go through Shape as polygons.
    if (m_inPath || !Axial()) {
        Shape(path, true);
        return;
    }
    Sync(true, true);
    const QRectF d = Transform().mapRect(r);
    TWmfRec rec(Function);
    if (Function == META_ROUNDRECT)
        rec.W(Clamp16(Y3 * ScaleY())).W(Clamp16(X3 * ScaleX()));
    rec.W(Clamp16(d.bottom())).W(Clamp16(d.right())).W(Clamp16(d.top())).W(Clamp16(d.left()));
    Emit(rec.Done());
}

void TWmfCanvas::Radial(quint16 Function, const TRect &B, TPoint Start, TPoint End)
{
    if (m_inPath || !Axial()) {
        // Built from the canvas's own arc curves, then closed as the
        // figure needs.
        const std::vector<TPoint> pts = ArcBeziers(B, Start, End);
        if (pts.empty())
            return;
        QPainterPath path(Q(pts[0]));
        Curves(path, pts, 1);
        // A pie adds a line to the box centre before closing, a chord closes the arc directly, and
        // an arc stays open and is only stroked.
        if (Function == META_PIE) {
            path.lineTo(QRectF(B.ToQRectF()).center());
            path.closeSubpath();
        } else if (Function == META_CHORD) {
            path.closeSubpath();
        }
        Shape(path, Function != META_ARC);
        return;
    }
    Sync(true, Function != META_ARC);
    const QRectF d = Transform().mapRect(QRectF(QPointF(B.Left, B.Top), QPointF(B.Right, B.Bottom)));
    const QPointF s = Map(Start.X, Start.Y), e = Map(End.X, End.Y);
    // The end point comes first, then the start point, then the box, each with y before x.
    Emit(TWmfRec(Function)
             .W(Clamp16(e.y())).W(Clamp16(e.x())).W(Clamp16(s.y())).W(Clamp16(s.x()))
             .W(Clamp16(d.bottom())).W(Clamp16(d.right())).W(Clamp16(d.top())).W(Clamp16(d.left()))
             .Done());
}

QByteArray TWmfCanvas::Points(const QPolygonF &Poly)
{
    // Encodes x, y pairs with the record helper, then drops its 6-byte header to leave only the
    // point bytes.
    TWmfRec rec(0);
    for (const QPointF &p : Poly)
        rec.W(Clamp16(p.x())).W(Clamp16(p.y()));
    return rec.Done().mid(6);
}

void TWmfCanvas::EmitPolygons(const QPainterPath &Device, bool Fill)
{
    (void)Fill;
    // Each subpath becomes one polygon; an empty path sends nothing.
    const QList<QPolygonF> polys = Device.toSubpathPolygons();
    if (polys.isEmpty())
        return;
    if (polys.size() == 1) {
        // Counts are 16-bit, so more than 0x7FFF points or polygons raise EInvalidGraphic instead
        // of wrapping.
        if (polys[0].size() > 0x7FFF)
            throw EInvalidGraphic(QStringLiteral("Figura grande demais para um metarquivo do Windows"));
        Emit(TWmfRec(META_POLYGON).W(int(polys[0].size())).Bytes(Points(polys[0])).Done());
        return;
    }
    // Several subpaths make one polypolygon record: the polygon count, each polygon's point count,
    // then all the points.
    TWmfRec rec(META_POLYPOLYGON);
    if (polys.size() > 0x7FFF)
        throw EInvalidGraphic(QStringLiteral("Figura grande demais para um metarquivo do Windows"));
    rec.W(int(polys.size()));
    for (const QPolygonF &p : polys) {
        if (p.size() > 0x7FFF)
            throw EInvalidGraphic(QStringLiteral("Figura grande demais para um metarquivo do Windows"));
        rec.W(int(p.size()));
    }
    for (const QPolygonF &p : polys)
        rec.Bytes(Points(p));
    Emit(rec.Done());
}

void TWmfCanvas::EmitPolylines(const QPainterPath &Device)
{
    for (const QPolygonF &poly : Device.toSubpathPolygons()) {
        // Long lines go in pieces that share their end points.
        for (qsizetype from = 0; from + 1 < poly.size(); from += 0x7FFE) {
            const QPolygonF piece = poly.mid(from, 0x7FFF);
            Emit(TWmfRec(META_POLYLINE).W(int(piece.size())).Bytes(Points(piece)).Done());
        }
    }
}

void TWmfCanvas::ExtTextOut(const TTextOutParams &P)
{
    if (m_inPath)
        return; // text outlines are not kept in the 16-bit format
    // The clip and attributes are synced first, then the font, then the text attributes.
    Sync(false, false);
    SyncFont();
    SyncAttributes(true);
    const qsizetype n = P.Text.size();
    std::vector<int> advances;
    if (P.Dx) {
        // With ETO_PDY, the Dx array interleaves x and y advances, so every second entry is taken.
        const int stride = (P.Options & ETO_PDY) ? 2 : 1;
        for (qsizetype i = 0; i < n; ++i)
            advances.push_back(P.Dx[i * stride]);
    } else {
        CharAdvances(P.Text, advances, P.Options & ETO_RTLREADING);
    }
    // Each UTF-16 unit in the font's code page on its own, so that every
    // byte keeps its advance (a unit of two bytes puts it on the first).
    const int page = WmfCodePage(Font()->Charset());
    QByteArray bytes;
    std::vector<int> dx;
    for (qsizetype i = 0; i < n; ++i) {
        // Surrogates, and units the code page cannot hold, become '?', so each unit yields at
        // least one byte.
        QByteArray b = P.Text.at(i).isSurrogate() ? QByteArray("?") : UnicodeToCodePage(P.Text.mid(i, 1), page);
        if (b.isEmpty())
            b = "?";
        bytes += b;
        const int advance = i < qsizetype(advances.size()) ? advances[size_t(i)] : 0;
        // The advance, scaled by ScaleX, goes on the first byte of the unit and 0 on each further
        // byte, so dx has one entry per byte.
        dx.push_back(int(std::lround(advance * ScaleX())));
        for (qsizetype k = 1; k < b.size(); ++k)
            dx.push_back(0);
    }
    // The byte count is 16-bit, so longer text is cut; dx keeps its extra entries, but they are
    // not written.
    if (bytes.size() > 0x7FFF)
        bytes.truncate(0x7FFF);
    const QPointF at = Map(P.X, P.Y);
    // Only the opaque and clipped options are kept.
    const int options = P.Options & (ETO_OPAQUE | ETO_CLIPPED);
    TWmfRec rec(META_EXTTEXTOUT);
    rec.W(Clamp16(at.y())).W(Clamp16(at.x())).W(int(bytes.size())).W(options);
    if (options && P.Rect) {
        const QRectF r = Transform().mapRect(P.Rect->ToQRectF());
        rec.W(Clamp16(r.left())).W(Clamp16(r.top())).W(Clamp16(r.right())).W(Clamp16(r.bottom()));
    } else if (options) {
        rec = TWmfRec(META_EXTTEXTOUT);
        rec.W(Clamp16(at.y())).W(Clamp16(at.x())).W(int(bytes.size())).W(0);
    }
    rec.Bytes(bytes);
    // Writes one advance word per byte, clamped to 16 bits.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        rec.W(Clamp16(dx[size_t(i)]));
    Emit(rec.Done());
}

void TWmfCanvas::StretchImage(const TRect &Dest, const QImage &Image)
{
    if (Image.isNull() || m_inPath)
        return;
    Sync(false, false);
    // The format has no alpha: such pixels are laid over white.
    QImage opaque(Image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter p(&opaque);
        p.drawImage(0, 0, Image);
    }
    // The 14-byte BMP file header is dropped, so the record holds the bitmap from its info header
    // onwards.
    const QByteArray bmp = EncodeBmp(opaque);
    const QRectF d = Transform().mapRect(Dest.ToQRectF());
    // Parameters in record order: raster operation, colour usage, source height, width, y and x,
    // then the device rectangle's height, width, top and left.
    Emit(TWmfRec(META_STRETCHDIB)
             .D(SRCCOPY).W(0)
             .W(Clamp16(Image.height())).W(Clamp16(Image.width())).W(0).W(0)
             .W(Clamp16(d.height())).W(Clamp16(d.width())).W(Clamp16(d.top())).W(Clamp16(d.left()))
             .Bytes(bmp.mid(14))
             .Done());
}

QByteArray TWmfCanvas::Finish(int Width, int Height)
{
    // Balances the outstanding SAVEDC before the objects are deleted.
    if (m_clipSaved)
        Emit(TWmfRec(META_RESTOREDC).W(-1).Done());
    // Every object created is deleted once, in key order.
    for (const auto &object : m_objects)
        Emit(TWmfRec(META_DELETEOBJECT).W(object.second).Done());
    Emit(TWmfRec(META_EOF).Done());

    // The window spans Width × Height from the origin, the same box the EMF was played into, so
    // device units match the header's bounds.
    QByteArray setup = TWmfRec(META_SETMAPMODE).W(MM_ANISOTROPIC).Done()
                       + TWmfRec(META_SETWINDOWORG).W(0).W(0).Done()
                       + TWmfRec(META_SETWINDOWEXT).W(Height).W(Width).Done();
    const QByteArray records = setup + m_body;

    // A 22-byte placeable header followed by the 18-byte standard header.
    QByteArray out(22 + 18, '\0');
    char *p = out.data();
    qToLittleEndian<quint32>(kPlaceableKey, p);
    // Bytes 4-5 stay 0. The box runs from 0,0 to Width,Height at 96 units per inch, and bytes
    // 16-19 stay 0.
    qToLittleEndian<qint16>(0, p + 6);
    qToLittleEndian<qint16>(0, p + 8);
    qToLittleEndian<qint16>(qint16(Width), p + 10);
    qToLittleEndian<qint16>(qint16(Height), p + 12);
    qToLittleEndian<quint16>(96, p + 14);
    quint16 checksum = 0;
    // The checksum is the XOR of the ten words before it.
    for (int i = 0; i < 10; ++i)
        checksum ^= qFromLittleEndian<quint16>(p + 2 * i);
    qToLittleEndian<quint16>(checksum, p + 20);

    char *h = p + 22;
    qToLittleEndian<quint16>(1, h);          // in memory
    qToLittleEndian<quint16>(9, h + 2);      // header words
    qToLittleEndian<quint16>(0x0300, h + 4); // version
    // The file size in words, counting this header. Every record has an even size, so the division
    // is exact.
    qToLittleEndian<quint32>(quint32((18 + records.size()) / 2), h + 6);
    // The number of objects ever created, since each keeps its own slot.
    qToLittleEndian<quint16>(m_objectCount, h + 10);
    // The setup records are built outside Emit. SETWINDOWORG and SETWINDOWEXT are five words each,
    // so the maximum is never reported below 5.
    qToLittleEndian<quint32>(std::max(m_maxRecord, quint32(5)), h + 12);
    qToLittleEndian<quint16>(0, h + 16);
    return out + records;
}

} // namespace

QByteArray EmfToWmf(const QByteArray &Emf, int Width, int Height)
{
    // Width and Height go into 16-bit header fields, hence this range.
    if (Width < 1 || Height < 1 || Width > 32767 || Height > 32767)
        throw EInvalidGraphic(QStringLiteral("Tamanho de imagem inválido para um metarquivo do Windows"));
    TWmfCanvas canvas;
    // The EMF is played into the rectangle 0,0 to Width,Height, the same one that Finish's window
    // and header describe.
    PlayEnhMetaFile(Emf, &canvas, TRect(0, 0, Width, Height));
    return canvas.Finish(Width, Height);
}
