/*
 * Records drawing calls as enhanced-metafile records and plays such records, or Windows metafile
 * records, back onto a canvas. TMetafileCanvas turns each canvas call into little-endian records
 * built with TRec, remembers in m_emitted what it has already selected and set so an unchanged
 * pen, brush, font or attribute is not written twice, and on Close prepends a header and hands the
 * bytes to TMetafile::SetRecorded. ReadEmfRecords splits enhanced bytes into records, and
 * TEmfPlayer replays them onto any TCanvas under a transform that maps the picture's frame onto a
 * destination rectangle. A Windows metafile is converted by TWmfPlayer playing its records onto a
 * TMetafileCanvas, so TMetafile draws only from enhanced bytes while keeping the loaded Windows
 * bytes for saving. Malformed input raises EInvalidGraphic from checked readers instead of reading
 * past a record.
 */
#include "platform/graphics/Metafile.h"
#include "platform/core/ErrorTexts.h"
#include "platform/graphics/WmfWriter.h"
#include "platform/graphics/FontService.h"
#include "platform/core/CodePages.h"
#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

QUIRAMOR_IMPLEMENT_CLASS(TMetafile)
QUIRAMOR_IMPLEMENT_CLASS(TMetafileCanvas)

namespace {

// The 96-dpi reference device: 1920 × 1440 pixels are exactly 508 × 381 mm.
constexpr int kDevCx = 1920, kDevCy = 1440, kMmCx = 508, kMmCy = 381;
// Bytes of the header record Close writes: type and size, bounds, frame, then the fields up to the
// two micrometre sizes, 108 in all; every body offset in the finished file is counted after it.
constexpr int kHeaderSize = 108;
// Largest side of a picture, in pixels, and largest pixel count played
// into an image.
constexpr int kMaxSide = 100000;
// 2^28 pixels: ToImage refuses a bigger picture before allocating, so a 16384 by 16384 image is
// the largest square it will make.
constexpr qint64 kMaxPixels = qint64(1) << 28;

// Handles with the stock flag set; Close selects these three before deleting its own objects so
// none of those is still selected when deleted. The player's table maps stock 0 to a white brush
// and 7 to a black pen.
constexpr quint32 kStockWhiteBrush = kEmfStockObject | 0, kStockBlackPen = kEmfStockObject | 7,
                  kStockSystemFont = kEmfStockObject | 13;

// The enhanced-metafile parsers report failures here, wrapping the short reason in the metafile
// error text and throwing, so a caller gets no partial result.
[[noreturn]] void Invalid(const char *what)
{
    throw EInvalidGraphic(InvalidMetafileText(QString::fromUtf8(what)));
}

// Little-endian record builder; sizes end padded to a multiple of 4.
class TRec {
public:
    // Starts with the record type and a zero size word that Done overwrites once the length is
    // known.
    explicit TRec(quint32 type) { U32(type).U32(0); }
    // Appends one 32-bit word little-endian; returning the builder lets a whole record be written
    // as one chained expression.
    TRec &U32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_data.append(b, 4);
        return *this;
    }
    TRec &I32(qint32 v) { return U32(quint32(v)); }
    // Stores the float's IEEE bit pattern unchanged, the same bits TEmfRecord::F32 reads back
    // through memcpy.
    TRec &F32(float v)
    {
        quint32 x;
        std::memcpy(&x, &v, 4);
        return U32(x);
    }
    // Writes left, top, right, bottom exactly as given, without the inclusive adjustment Bounds
    // makes; used for the box records, whose coordinates are logical.
    TRec &Rect(const TRect &r) { return I32(r.Left).I32(r.Top).I32(r.Right).I32(r.Bottom); }
    // A half-open device rectangle as the format's inclusive bounds.
    TRec &Bounds(const TRect &r) { return I32(r.Left).I32(r.Top).I32(r.Right - 1).I32(r.Bottom - 1); }
    TRec &Pt(TPoint p) { return I32(p.X).I32(p.Y); }
    TRec &Bytes(const QByteArray &b)
    {
        m_data.append(b);
        return *this;
    }
    // Pads to a multiple of four and writes the final byte count at offset 4, e.g. 30 bytes become
    // 32 with 32 stored; it must be the last call, since later appends would not update the size.
    QByteArray Done()
    {
        while (m_data.size() % 4)
            m_data.append('\0');
        qToLittleEndian<quint32>(quint32(m_data.size()), m_data.data() + 4);
        return m_data;
    }

private:
    QByteArray m_data;
};

// Packs each value as a 32-bit little-endian word, dropping its high bits, so negative ints and
// unsigned colours both fit; the 64-bit element type lets int and quint32 arguments share one
// braced list.
QByteArray LE32(std::initializer_list<qint64> values)
{
    QByteArray out;
    for (qint64 v : values) {
        char b[4];
        qToLittleEndian<quint32>(quint32(v), b);
        out.append(b, 4);
    }
    return out;
}

// Kept out of line: inlined into the checked readers below, the compiler
// cannot tie the bounds check to the shared empty buffer and warns.
[[gnu::noinline]] quint32 LoadU32(const char *p) { return qFromLittleEndian<quint32>(p); }
[[gnu::noinline]] qint16 LoadI16(const char *p) { return qFromLittleEndian<qint16>(p); }

// Checked read: a negative offset or one within 4 bytes of the end throws instead of reading,
// which is what keeps record field accesses inside their record.
quint32 ReadU32(const QByteArray &d, qsizetype off)
{
    if (off < 0 || off + 4 > d.size())
        Invalid("campo além do registro");
    return LoadU32(d.constData() + off);
}
qint16 ReadI16(const QByteArray &d, qsizetype off)
{
    if (off < 0 || off + 2 > d.size())
        Invalid("campo além do registro");
    return LoadI16(d.constData() + off);
}

// Pixels as DIB bits, bottom-up: 24-bit BGR or 32-bit premultiplied BGRA.
QByteArray DibBits(const QImage &image, bool alpha, int &stride)
{
    const int w = image.width(), h = image.height();
    // Converting first gives every pixel a 32-bit QRgb, premultiplied when alpha is kept, so the
    // loop below only reorders bytes.
    const QImage src = image.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // 24-bit rows are padded to 4 bytes, e.g. width 5 gives 15 bytes rounded up to 16; 32-bit rows
    // already are, so their stride is w*4.
    stride = alpha ? w * 4 : (w * 3 + 3) & ~3;
    QByteArray bits(qsizetype(stride) * h, '\0');
    for (int y = 0; y < h; ++y) {
        // The DIB is bottom-up, so output row 0 takes the image's last line.
        const QRgb *line = reinterpret_cast<const QRgb *>(src.constScanLine(h - 1 - y));
        uchar *out = reinterpret_cast<uchar *>(bits.data()) + qsizetype(stride) * y;
        for (int x = 0; x < w; ++x) {
            const QRgb px = line[x];
            *out++ = uchar(qBlue(px));
            *out++ = uchar(qGreen(px));
            *out++ = uchar(qRed(px));
            if (alpha)
                *out++ = uchar(qAlpha(px));
        }
    }
    return bits;
}

// Builds the 40-byte info header: 12 bytes of size, width and height, planes 1, the bit count and
// a zero byte, then compression 0, the bits' size and four zero words, 12 + 4 + 24 = 40. A
// positive height marks the bottom-up rows DibBits writes.
QByteArray InfoHeader(int w, int h, int bitCount, qsizetype sizeImage)
{
    return LE32({40, w, h}) + QByteArray("\x01\x00", 2) + QByteArray(1, char(bitCount)) + QByteArray(1, '\0')
        + LE32({0, sizeImage, 0, 0, 0, 0});
}

// True only when some pixel is not fully opaque; an alpha channel whose pixels are all 255 still
// gives false, so such an image takes the plain stretch record.
bool HasAlpha(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage a = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return true;
    }
    return false;
}

} // namespace

// Reads a 32-bit word of this record through the checked reader, throwing when the four bytes are
// not all inside the record.
quint32 TEmfRecord::U32(qsizetype Offset) const
{
    return ReadU32(Data, Offset);
}

// Reinterprets the checked word's bits as a float without numeric conversion.
float TEmfRecord::F32(qsizetype Offset) const
{
    const quint32 v = U32(Offset);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Splits enhanced-metafile bytes into records, each holding a copy of its own bytes, ending with
// the end-of-file record; the first one is the header, since offset 0 is required to hold one.
std::vector<TEmfRecord> ReadEmfRecords(const QByteArray &Data)
{
    // The checks below read words up to offset 51, and 88 is the shortest header this reader
    // accepts.
    if (Data.size() < 88)
        Invalid("curto demais para um cabeçalho");
    if (ReadU32(Data, 0) != EMR_HEADER || ReadU32(Data, 40) != kEmfSignature)
        Invalid("sem cabeçalho");
    // The header's total byte count: a value past the buffer means truncated data, and a value
    // under 88 is ignored so the whole buffer is scanned instead.
    const quint32 declared = ReadU32(Data, 48);
    if (declared > quint32(Data.size()))
        Invalid("truncado");
    const qsizetype end = declared >= 88 ? qsizetype(declared) : Data.size();
    std::vector<TEmfRecord> records;
    qsizetype off = 0;
    while (off + 8 <= end) {
        const quint32 type = ReadU32(Data, off), size = ReadU32(Data, off + 4);
        // Each size is checked against the bytes left before any copy, so a size of 0 can't loop
        // forever and an oversized one can't run past end.
        if (size < 8 || size % 4 != 0 || qsizetype(size) > end - off)
            Invalid("tamanho de registro danificado");
        records.push_back({type, Data.mid(off, size)});
        off += size;
        // Records after the end-of-file record are left out of the result.
        if (type == EMR_EOF)
            return records;
    }
    // Running out of data before the end-of-file record makes the whole file invalid rather than
    // yielding a partial list.
    Invalid("sem registro de fim de arquivo");
}

// --- TMetafileCanvas -------------------------------------------------------

TMetafileCanvas::TMetafileCanvas(TMetafile *AMetafile, qint64 ReferenceDevice) : m_metafile(AMetafile)
{
    (void)ReferenceDevice;
    // Font heights are measured at 96 pixels per inch, the resolution the header's reference
    // device and frame conversion assume.
    Font()->SetPixelsPerInch(96);
    // Assumed starting selections and attribute values, so the first Select or sync asking for the
    // same pen, brush, font or value writes nothing.
    m_emitted = {QByteArray("stock:7"), QByteArray("stock:0"), QByteArray("stock:13"), TA_LEFT | TA_TOP, OPAQUE,
                 ALTERNATE, 13, BLACKONWHITE, clWhite, clBlack};
    // Handle numbers are positions in this vector; ObjectFor searches for a free one from 1.
    m_handleUsed.push_back(true); // index 0 belongs to the metafile itself
    // Mapping mode 1 goes first; the player scales only for modes 7 and up, so this keeps one
    // logical unit per device pixel.
    Emit(TRec(EMR_SETMAPMODE).U32(1).Done());
}

// Closing here writes the end record and header even when the owner never called Close; Close does
// nothing a second time.
TMetafileCanvas::~TMetafileCanvas()
{
    Close();
}

// Records are appended through here so m_records, the count Close puts in the header, matches the
// records in m_body.
void TMetafileCanvas::Emit(const QByteArray &Record)
{
    m_body.append(Record);
    ++m_records;
}

// Grows the running device-space bounds to cover R; empty rectangles are skipped so a zero-size
// shape cannot enlarge the bounds.
void TMetafileCanvas::AddBounds(const TRect &R)
{
    if (R.IsEmpty())
        return;
    if (!m_hasBounds) {
        m_bounds = R;
        m_hasBounds = true;
        return;
    }
    m_bounds.Left = std::min(m_bounds.Left, R.Left);
    m_bounds.Top = std::min(m_bounds.Top, R.Top);
    m_bounds.Right = std::max(m_bounds.Right, R.Right);
    m_bounds.Bottom = std::max(m_bounds.Bottom, R.Bottom);
}

// Returns the half-open logical box covering each point as a one-pixel cell, widened by half the
// pen width, converted to device units. E.g. points (10,10) and (20,10) give (10,10,21,11), and a
// 5-pixel pen makes it (8,8,23,13).
TRect TMetafileCanvas::Bounds(const std::vector<TPoint> &Points, bool WithPen) const
{
    if (Points.empty())
        return TRect();
    TRect r(Points[0].X, Points[0].Y, Points[0].X + 1, Points[0].Y + 1);
    for (const TPoint &p : Points) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X + 1);
        r.Bottom = std::max(r.Bottom, p.Y + 1);
    }
    // Pens of width 0 or 1 and clear pens add nothing; Width()/2 rounds down, so a 4-pixel pen
    // widens by 2 on each side.
    if (WithPen && Pen()->Style() != psClear && Pen()->Width() > 1) {
        const int h = Pen()->Width() / 2;
        r = TRect(r.Left - h, r.Top - h, r.Right + h, r.Bottom + h);
    }
    return LogicalToDevice(r);
}

// Returns the handle for an object body, creating the object only the first time its key is seen,
// so identical pens, brushes or fonts share one handle and each created object stays alive until
// Close deletes it.
quint32 TMetafileCanvas::ObjectFor(const QByteArray &Key, quint32 Type, const QByteArray &Body)
{
    auto it = m_objects.find(Key);
    if (it != m_objects.end())
        return it->second;
    // The lowest free slot from 1 is taken, the vector growing by one when all are in use.
    quint32 index = 1;
    while (index < m_handleUsed.size() && m_handleUsed[index])
        ++index;
    if (index >= m_handleUsed.size())
        m_handleUsed.resize(index + 1, false);
    m_handleUsed[index] = true;
    // The creation record carries the handle right after type and size, at offset 8, where the
    // player's Create methods read it.
    Emit(TRec(Type).U32(index).Bytes(Body).Done());
    m_objects.emplace(Key, index);
    return index;
}

// Selects the object for Key into the m_emitted slot that Slot points to, writing nothing when
// that slot already holds Key. Keys starting with stock: name a stock object by number and create
// nothing.
void TMetafileCanvas::Select(QByteArray TEmitted::*Slot, const QByteArray &Key, quint32 Type, const QByteArray &Body)
{
    if (m_emitted.*Slot == Key)
        return;
    quint32 handle;
    // E.g. stock:8 becomes kEmfStockObject | 8, which the player's table turns into a clear pen.
    if (Key.startsWith("stock:"))
        handle = kEmfStockObject | Key.mid(6).toUInt();
    else
        handle = ObjectFor(Key, Type, Body);
    // The slot is updated only after the select record is written, keeping m_emitted in step with
    // what a player has selected.
    Emit(TRec(EMR_SELECTOBJECT).U32(handle).Done());
    m_emitted.*Slot = Key;
}

// Chooses one of four encodings for the current pen, stock clear, alternate, extended or plain,
// and selects it through Select so an unchanged pen costs no record.
void TMetafileCanvas::SyncPen()
{
    const TPenStyle style = Pen()->Style();
    // Stock object 8 is the clear pen in the player's table.
    if (style == psClear) {
        Select(&TEmitted::Pen, QByteArray("stock:8"), 0, {});
        return;
    }
    const quint32 color = quint32(ColorToRGB(Pen()->Color()));
    const int width = Pen()->Width();
    const bool dashed = style >= psDash && style <= psDashDotDot;
    if (style == psAlternate) {
        // Extended pen layout after the handle: four unused words, style 8, width 1, a zero word,
        // the colour, a zero word and an entry count of 0, which puts style at record offset 28,
        // width at 32, colour at 40 and count at 48, where ExtCreatePen reads them.
        const QByteArray body = LE32({0, 0, 0, 0, 8, 1, 0, color, 0, 0});
        // The key prefix x keeps extended pens apart from plain pens (p), brushes (b, d) and fonts
        // (f) whose bodies might hold the same bytes.
        Select(&TEmitted::Pen, QByteArray("x") + body, EMR_EXTCREATEPEN, body);
        return;
    }
    if (Pen()->Geometric() || (dashed && width > 1)) {
        // Wide dashed and geometric pens need the extended pen record, with
        // the ends and corners the pen is drawn with.
        const TPenEndCap cap = Pen()->DrawnEndCap();
        const TPenJoin join = Pen()->DrawnJoin();
        const std::vector<int> &user = Pen()->UserStyle();
        // A user style with fewer than two entries is written as style 0 with no entries.
        const bool userStyle = style == psUserStyle && user.size() >= 2;
        // Bit 0x10000 marks the geometric pen; caps add 0x100 square or 0x200 flat, joins 0x1000
        // bevel or 0x2000 miter, round being 0 for both, and the low bits hold the dash style, 7
        // for user dashes. E.g. a flat-capped, miter-joined pen with user dashes gives 0x12207.
        const quint32 penStyle = 0x10000u | (cap == pecSquare ? 0x100u : cap == pecFlat ? 0x200u : 0u)
            | (join == pjBevel ? 0x1000u : join == pjMiter ? 0x2000u : 0u)
            | (userStyle ? 7u : style == psUserStyle ? 0u : quint32(style));
        // The width is raised to at least 1, and the entry count lands at record offset 48 with
        // the user dash lengths following from 52.
        QByteArray body = LE32({0, 0, 0, 0, penStyle, std::max(1, width), 0, color, 0,
                                userStyle ? qint64(user.size()) : 0});
        if (userStyle)
            for (int v : user)
                body += LE32({v});
        Select(&TEmitted::Pen, QByteArray("x") + body, EMR_EXTCREATEPEN, body);
        return;
    }
    // Plain pen record: style at offset 12, width at 16, a zero word, colour at 24, matching
    // CreatePen in the player; a user style here falls back to style 0.
    const int gdiStyle = style == psUserStyle ? 0 : int(style);
    const QByteArray body = LE32({gdiStyle, width, 0, color});
    Select(&TEmitted::Pen, QByteArray("p") + body, EMR_CREATEPEN, body);
}

// Encodes the current brush as the stock clear brush, a DIB pattern brush, or a solid or hatched
// brush, selecting it through Select.
void TMetafileCanvas::SyncBrush()
{
    const TBrushStyle style = Brush()->Style();
    // Stock 5 is the clear brush in the player's table.
    if (style == bsClear) {
        Select(&TEmitted::Brush, QByteArray("stock:5"), 0, {});
        return;
    }
    if (const QImage *pattern = Brush()->Pattern()) {
        // A pattern as a 24-bit bitmap after the record's fixed part.
        int stride = 0;
        const QByteArray bits = DibBits(*pattern, false, stride);
        // Layout after the handle: usage 0 at 12, info offset 32 at 16, info size 40 at 20, bits
        // offset 72 at 24, bits size at 28; the 40-byte header then starts at 32 and the bits at
        // 72, as CreatePatternBrush reads them through Bitmap at 16.
        const QByteArray body = LE32({0, 32, 40, 72, bits.size()}) + InfoHeader(pattern->width(), pattern->height(), 24, bits.size()) + bits;
        Select(&TEmitted::Brush, QByteArray("d") + body, EMR_CREATEDIBPATTERNBRUSHPT, body);
        return;
    }
    const quint32 color = quint32(ColorToRGB(Brush()->Color()));
    // Solid: style 0, colour, hatch 0. Hatched: style 2 and the hatch as the brush style's
    // distance from bsHorizontal, which the player maps back for values up to 5.
    const QByteArray body = style == bsSolid ? LE32({0, color, 0}) : LE32({2, color, int(style) - int(bsHorizontal)});
    Select(&TEmitted::Brush, QByteArray("b") + body, EMR_CREATEBRUSHINDIRECT, body);
}

// Builds the wide-character logical font body: five words from offset 12 (height, width 0,
// escapement and orientation both from the font's orientation, weight 700 or 400), four flag bytes
// from 32, three zero bytes, the pitch byte at 39 and the face name at 40.
void TMetafileCanvas::SyncFont()
{
    const TFont &f = *Font();
    QByteArray body = LE32({f.Height(), 0, f.Orientation(), f.Orientation(), f.Style().Contains(fsBold) ? 700 : 400});
    body.append(char(f.Style().Contains(fsItalic) ? 1 : 0));
    body.append(char(f.Style().Contains(fsUnderline) ? 1 : 0));
    body.append(char(f.Style().Contains(fsStrikeOut) ? 1 : 0));
    body.append(char(f.Charset()));
    body.append(char(0)).append(char(0)).append(char(0));
    // Pitch byte: 1 fixed, 2 variable, 0 otherwise.
    body.append(char(f.Pitch() == fpFixed ? 1 : f.Pitch() == fpVariable ? 2 : 0));
    // At most 31 characters, so the 32-unit name field always ends in a zero unit, which stops
    // CreateFont's scan.
    const QString name = f.Name().left(31);
    for (int i = 0; i < 32; ++i) {
        const char16_t c = i < name.size() ? name.at(i).unicode() : 0;
        body.append(char(c & 0xFF)).append(char(c >> 8));
    }
    // The body is zero-padded to 320 bytes, 332 with type, size and handle, well past the 104
    // bytes CreateFont requires.
    body.append(QByteArray(320 - body.size(), '\0'));
    Select(&TEmitted::Font, QByteArray("f") + body, EMR_EXTCREATEFONTINDIRECTW, body);
}

// Writes a set record for each attribute whose value differs from the last one written and notes
// the new value; Text adds text alignment and colour, which only text records use.
void TMetafileCanvas::SyncAttributes(bool Text)
{
    auto sync = [&](int &emitted, int value, quint32 type) {
        if (emitted != value) {
            Emit(TRec(type).U32(quint32(value)).Done());
            emitted = value;
        }
    };
    sync(m_emitted.BkMode, BkMode(), EMR_SETBKMODE);
    sync(m_emitted.BkColor, ColorToRGB(BkColor()), EMR_SETBKCOLOR);
    sync(m_emitted.PolyFillMode, PolyFillMode(), EMR_SETPOLYFILLMODE);
    sync(m_emitted.Rop2, Rop2ForPenMode(Pen()->Mode()), EMR_SETROP2);
    sync(m_emitted.StretchMode, StretchMode(), EMR_SETSTRETCHBLTMODE);
    if (Text) {
        sync(m_emitted.TextAlign, TextAlign(), EMR_SETTEXTALIGN);
        sync(m_emitted.TextColor, ColorToRGB(TextColor()), EMR_SETTEXTCOLOR);
    }
}

// Position moves never widen the bounds and need no pen; the base call keeps the canvas's own
// position in step with the record.
void TMetafileCanvas::MoveTo(int X, int Y)
{
    TCanvas::MoveTo(X, Y);
    Emit(TRec(EMR_MOVETOEX).Pt({X, Y}).Done());
}

// The segment's bounds run from m_pos to the end point, widened for the pen, before m_pos moves.
void TMetafileCanvas::LineTo(int X, int Y)
{
    SyncPen();
    SyncAttributes(false);
    AddBounds(Bounds({m_pos, {X, Y}}, true));
    Emit(TRec(EMR_LINETO).Pt({X, Y}).Done());
    // The base LineTo is not called, so the position is set here to where a player's line leaves
    // it.
    m_pos = {X, Y};
}

// The box is written as given; its bounds treat X2 and Y2 as exclusive, e.g. (0,0,10,10) covers
// pixels 0 through 9 before pen widening.
void TMetafileCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    SyncPen();
    SyncBrush();
    SyncAttributes(false);
    AddBounds(Bounds({{X1, Y1}, {X2 - 1, Y2 - 1}}, true));
    Emit(TRec(EMR_RECTANGLE).Rect(TRect(X1, Y1, X2, Y2)).Done());
}

// Like Rectangle, with the corner ellipse's width and height appended after the box.
void TMetafileCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3)
{
    SyncPen();
    SyncBrush();
    SyncAttributes(false);
    AddBounds(Bounds({{X1, Y1}, {X2 - 1, Y2 - 1}}, true));
    Emit(TRec(EMR_ROUNDRECT).Rect(TRect(X1, Y1, X2, Y2)).I32(X3).I32(Y3).Done());
}

void TMetafileCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    SyncPen();
    SyncBrush();
    SyncAttributes(false);
    AddBounds(Bounds({{X1, Y1}, {X2 - 1, Y2 - 1}}, true));
    Emit(TRec(EMR_ELLIPSE).Rect(TRect(X1, Y1, X2, Y2)).Done());
}

// Shared writer for the point-list records: syncs the pen, the brush when filled, and attributes,
// then writes device bounds inclusive, the count at 24 and eight-byte points from 28, the layout
// Points reads.
void TMetafileCanvas::Poly(quint32 Type, const std::vector<TPoint> &Points, bool WithBrush)
{
    SyncPen();
    if (WithBrush)
        SyncBrush();
    SyncAttributes(false);
    const TRect b = Bounds(Points, true);
    AddBounds(b);
    TRec rec(Type);
    rec.Bounds(b).U32(quint32(Points.size()));
    for (const TPoint &p : Points)
        rec.Pt(p);
    Emit(rec.Done());
}

void TMetafileCanvas::Polygon(const std::vector<TPoint> &Points)
{
    // Fewer than two points draw nothing and write no record.
    if (Points.size() >= 2)
        Poly(EMR_POLYGON, Points, true);
}

void TMetafileCanvas::Polyline(const std::vector<TPoint> &Points)
{
    if (Points.size() >= 2)
        Poly(EMR_POLYLINE, Points, false);
}

void TMetafileCanvas::PolyBezier(const std::vector<TPoint> &Points)
{
    // Keeps 3k+1 points, dropping a partial trailing curve: 9 points give (8/3)*3+1 = 7.
    if (Points.size() >= 4)
        Poly(EMR_POLYBEZIER, std::vector<TPoint>(Points.begin(), Points.begin() + qsizetype((Points.size() - 1) / 3 * 3 + 1)), false);
}

// The curves continue from the current position, so only whole groups of three points are kept: 8
// points give 6.
void TMetafileCanvas::PolyBezierTo(const std::vector<TPoint> &Points)
{
    if (Points.size() < 3)
        return;
    const std::vector<TPoint> pts(Points.begin(), Points.begin() + qsizetype(Points.size() / 3 * 3));
    // The current position is included only in the bounds; the record lists just the kept points.
    std::vector<TPoint> all{m_pos};
    all.insert(all.end(), pts.begin(), pts.end());
    SyncPen();
    SyncAttributes(false);
    const TRect b = Bounds(all, true);
    AddBounds(b);
    TRec rec(EMR_POLYBEZIERTO);
    rec.Bounds(b).U32(quint32(pts.size()));
    for (const TPoint &p : pts)
        rec.Pt(p);
    Emit(rec.Done());
    // The position ends at the last group's end point, where a player's curve leaves it.
    m_pos = pts.back();
}

// Like PolyBezierTo for straight segments: bounds include the starting position, the record lists
// only Points, and the position ends at the last one.
void TMetafileCanvas::PolylineTo(const std::vector<TPoint> &Points)
{
    if (Points.empty())
        return;
    std::vector<TPoint> all{m_pos};
    all.insert(all.end(), Points.begin(), Points.end());
    SyncPen();
    SyncAttributes(false);
    const TRect b = Bounds(all, true);
    AddBounds(b);
    TRec rec(EMR_POLYLINETO);
    rec.Bounds(b).U32(quint32(Points.size()));
    for (const TPoint &p : Points)
        rec.Pt(p);
    Emit(rec.Done());
    m_pos = Points.back();
}

// Polygons with fewer than two points are dropped before counting, so counts and points stay in
// step; if none remain nothing is written.
void TMetafileCanvas::PolyPolygon(const std::vector<std::vector<TPoint>> &Polygons)
{
    std::vector<TPoint> all;
    std::vector<quint32> counts;
    for (const auto &poly : Polygons)
        if (poly.size() >= 2) {
            counts.push_back(quint32(poly.size()));
            all.insert(all.end(), poly.begin(), poly.end());
        }
    if (counts.empty())
        return;
    SyncPen();
    SyncBrush();
    SyncAttributes(false);
    const TRect b = Bounds(all, true);
    AddBounds(b);
    TRec rec(EMR_POLYPOLYGON);
    // Layout: bounds, polygon count at 24, total points at 28, one count word per polygon from 32,
    // then the points, as PolyPoly reads them.
    rec.Bounds(b).U32(quint32(counts.size())).U32(quint32(all.size()));
    for (quint32 c : counts)
        rec.U32(c);
    for (const TPoint &p : all)
        rec.Pt(p);
    Emit(rec.Done());
}

namespace {
// The ellipse an arc follows: the box without its right and bottom edge,
// as painter canvases draw it, moved inwards for a closed figure of an
// inside-frame pen.
TRect ArcBox(int X1, int Y1, int X2, int Y2, const TPen *InsideFrame = nullptr)
{
    // The far edges drop by one to match the painter's box but never below the near edges:
    // (0,0,10,6) gives (0,0,9,5), and a zero-width box stays a line.
    int l = std::min(X1, X2), t = std::min(Y1, Y2), r = std::max(l, std::max(X1, X2) - 1),
        b = std::max(t, std::max(Y1, Y2) - 1);
    // Only an inside-frame pen wider than 1 insets, by (width-1)/2 capped at half the smaller
    // side: a 5-pixel pen on (0,0,9,5) insets 2, giving (2,2,7,3).
    if (InsideFrame && InsideFrame->Style() == psInsideFrame && InsideFrame->Width() > 1) {
        const int inset = std::min((InsideFrame->Width() - 1) / 2, std::min(r - l, b - t) / 2);
        l += inset, t += inset, r -= inset, b -= inset;
    }
    return TRect(l, t, r, b);
}
} // namespace

void TMetafileCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    // Arcs are written as bézier curves from ArcBeziers, not as arc records.
    PolyBezier(ArcBeziers(ArcBox(X1, Y1, X2, Y2), {X3, Y3}, {X4, Y4}));
}

void TMetafileCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    // Pie keeps its own record with the box and the two radial points; its bounds take the whole
    // box, widened for the pen.
    SyncPen();
    SyncBrush();
    SyncAttributes(false);
    AddBounds(Bounds({{X1, Y1}, {X2 - 1, Y2 - 1}}, true));
    Emit(TRec(EMR_PIE).Rect(TRect(X1, Y1, X2, Y2)).Pt({X3, Y3}).Pt({X4, Y4}).Done());
}

void TMetafileCanvas::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    // A chord is its arc closed by a line: a path of béziers.
    const std::vector<TPoint> pts = ArcBeziers(ArcBox(X1, Y1, X2, Y2, Pen()), {X3, Y3}, {X4, Y4});
    // Drawing the figure moves the position, so it is saved and put back by the final MoveTo,
    // which writes one more position record.
    const TPoint saved = m_pos;
    // Inside a path the caller opened, the figure only joins that path; otherwise it is bracketed
    // here and stroked and filled at once.
    const bool bracket = !m_inPath;
    if (bracket)
        BeginPath();
    MoveTo(pts[0].X, pts[0].Y);
    PolyBezierTo(std::vector<TPoint>(pts.begin() + 1, pts.end()));
    CloseFigure();
    if (bracket) {
        EndPath();
        StrokeAndFillPath();
    }
    MoveTo(saved.X, saved.Y);
}

void TMetafileCanvas::FillRect(const TRect &R)
{
    // Empty rectangles or a clear brush write nothing.
    if (R.IsEmpty() || Brush()->Style() == bsClear)
        return;
    // A rectangle without outline covers one pixel less on each far side.
    Select(&TEmitted::Pen, QByteArray("stock:8"), 0, {});
    // The stock clear pen stays noted in m_emitted, so the next outlined shape's SyncPen reselects
    // its pen.
    SyncBrush();
    SyncAttributes(false);
    AddBounds(LogicalToDevice(R));
    // An unoutlined rectangle leaves out its far row and column, so R (0,0,10,10) is written as
    // (0,0,11,11) and fills pixels 0 to 9, matching the bounds taken from R.
    Emit(TRec(EMR_RECTANGLE).Rect(TRect(R.Left, R.Top, R.Right + 1, R.Bottom + 1)).Done());
}

void TMetafileCanvas::SetPixel(int X, int Y, TColor Color)
{
    // A pixel carries its own colour, so no pen or attribute sync is needed.
    AddBounds(LogicalToDevice(TRect(X, Y, X + 1, Y + 1)));
    Emit(TRec(EMR_SETPIXELV).Pt({X, Y}).U32(quint32(ColorToRGB(Color))).Done());
}

// Writes one wide-character text record: syncs font and text attributes, works out per-character
// advances, derives the device bounds of the drawn cell from alignment, escapement and clipping,
// then lays out the fixed part, the padded string and the advances.
void TMetafileCanvas::ExtTextOut(const TTextOutParams &P)
{
    SyncFont();
    SyncAttributes(true);
    const TFontFace &face = *Font()->Resolved().Face;
    const int em = Font()->EmPixels();
    const qsizetype n = P.Text.size();
    // One advance per UTF-16 unit, the count the record's advance array must have.
    std::vector<int> dx(size_t(n), 0);
    if (P.Dx) {
        // With ETO_PDY the caller's array holds x,y pairs; only each x is kept, and the flag is
        // removed from the written options to match.
        const int stride = (P.Options & ETO_PDY) ? 2 : 1;
        for (qsizetype i = 0; i < n; ++i)
            dx[size_t(i)] = P.Dx[i * stride];
    } else if (P.Options & ETO_GLYPH_INDEX) {
        // Glyph indexes look up the face's advance table at the em size; an index past the table
        // advances by 0.
        const std::vector<int> &table = face.AdvancesAtSize(em);
        for (qsizetype i = 0; i < n; ++i) {
            const unsigned g = P.Text.at(i).unicode();
            dx[size_t(i)] = g < table.size() ? table[g] : 0;
        }
    } else {
        CharAdvances(P.Text, dx, P.Options & ETO_RTLREADING);
    }
    int total = 0;
    for (int a : dx)
        total += a;

    // The real bounds of the text cell, along the escapement.
    const int ascent = face.Scale(face.Metrics().WinAscent, em), descent = face.Scale(face.Metrics().WinDescent, em);
    int x = P.X, y = P.Y;
    // With TA_UPDATECP the text is placed at the current position, though the passed point is
    // still written into the record.
    if (TextAlign() & TA_UPDATECP)
        x = m_pos.X, y = m_pos.Y;
    const QPointF reference(x, y);
    // The centre flag's bits include the right flag's, so centre is tested whole and first: an
    // advance total of 100 moves x left by 50.
    if ((TextAlign() & TA_CENTER) == TA_CENTER)
        x -= total / 2;
    else if (TextAlign() & TA_RIGHT)
        x -= total;
    int top = y;
    // Likewise the baseline flag includes the bottom flag's bit; top alignment leaves the cell's
    // top at y.
    if ((TextAlign() & TA_BASELINE) == TA_BASELINE)
        top = y - ascent;
    else if (TextAlign() & TA_BOTTOM)
        top = y - ascent - descent;
    // The cell spans the advance total by ascent plus descent; a negative total gives zero width.
    TRect cell(x, top, x + std::max(total, 0), top + ascent + descent);
    // Escapement in tenths of a degree turns the cell about the reference point, e.g. 900 turns it
    // 90 degrees; the bounds become the turned cell's box, floored and ceiled outward.
    if (Font()->Orientation() != 0) {
        QTransform t;
        t.translate(reference.x(), reference.y());
        t.rotate(-Font()->Orientation() / 10.0);
        t.translate(-reference.x(), -reference.y());
        const QRectF r = t.mapRect(QRectF(cell.Left, cell.Top, cell.Width(), cell.Height()));
        cell = TRect(RoundCoord(std::floor(r.left())), RoundCoord(std::floor(r.top())), RoundCoord(std::ceil(r.right())),
                     RoundCoord(std::ceil(r.bottom())));
    }
    // Clipped text cannot reach past its rectangle, so the cell is cut to it.
    if (P.Rect && (P.Options & ETO_CLIPPED)) {
        cell.Left = std::max(cell.Left, P.Rect->Left);
        cell.Top = std::max(cell.Top, P.Rect->Top);
        cell.Right = std::min(cell.Right, P.Rect->Right);
        cell.Bottom = std::min(cell.Bottom, P.Rect->Bottom);
    }
    TRect bounds = LogicalToDevice(cell);
    // An opaque rectangle is painted whatever the text covers, so it widens the bounds and stands
    // in for them when the cell is empty.
    if (P.Rect && (P.Options & ETO_OPAQUE)) {
        const TRect o = LogicalToDevice(*P.Rect);
        AddBounds(o);
        if (bounds.IsEmpty())
            bounds = o;
    }
    AddBounds(bounds);

    // 76 bytes of fixed part precede the string: type and size, 16 bytes of bounds, mode and two
    // scales to 36, then the 40-byte text block from 36 that Text reads.
    const quint32 offString = 76;
    // The string is padded to four bytes: 3 characters take 6 bytes, written in 8.
    const quint32 stringBytes = quint32((n * 2 + 3) & ~3);
    const quint32 offDx = offString + stringBytes;
    // A world transform other than identity switches the record to graphics mode 2 with zero
    // scales; otherwise mode 1 with 2540/96, about 26.46 hundredths of a millimetre per pixel.
    const bool advanced = !WorldTransform().IsIdentity();
    TRec rec(EMR_EXTTEXTOUTW);
    // Empty bounds are written as zeros; without a rectangle the text block holds (0,0,-1,-1).
    rec.Bounds(bounds.IsEmpty() ? TRect(0, 0, 0, 0) : bounds)
        .U32(advanced ? 2 : 1)
        .F32(advanced ? 0.0f : 2540.0f / 96.0f)
        .F32(advanced ? 0.0f : 2540.0f / 96.0f)
        .Pt({P.X, P.Y})
        .U32(quint32(n))
        .U32(offString)
        .U32(quint32(P.Options & ~ETO_PDY))
        .Rect(P.Rect ? *P.Rect : TRect(0, 0, -1, -1))
        .U32(offDx);
    QByteArray text(qsizetype(stringBytes), '\0');
    for (qsizetype i = 0; i < n; ++i)
        qToLittleEndian<quint16>(P.Text.at(i).unicode(), text.data() + 2 * i);
    rec.Bytes(text);
    for (int a : dx)
        rec.I32(a);
    Emit(rec.Done());
    // Only x moves, by the advance total.
    if (TextAlign() & TA_UPDATECP)
        m_pos.X += total;
}

// Writes an image stretched to Dest, as a plain stretch record, or as an alpha blend when the copy
// mode is a plain copy and some pixel is not opaque.
void TMetafileCanvas::StretchImage(const TRect &Dest, const QImage &Image)
{
    // A null image or zero-size destination writes nothing; negative sizes pass through, only the
    // bounds being normalised.
    if (Image.isNull() || Dest.Width() == 0 || Dest.Height() == 0)
        return;
    SyncAttributes(false);
    const int w = Image.width(), h = Image.height();
    // Raster operations other than a copy have no blending record.
    const bool alpha = CopyMode() == SRCCOPY && HasAlpha(Image);
    int stride = 0;
    const QByteArray bits = DibBits(Image, alpha, stride);
    // Bounds come from the destination's corners in either order, so a mirrored destination still
    // gives a proper rectangle.
    const TRect bounds = LogicalToDevice(TRect(std::min(Dest.Left, Dest.Right), std::min(Dest.Top, Dest.Bottom),
                                               std::max(Dest.Left, Dest.Right), std::max(Dest.Top, Dest.Bottom)));
    AddBounds(bounds);
    if (!alpha) {
        TRec rec(EMR_STRETCHDIBITS);
        // Stretch layout: destination at 24, source origin 0,0 at 32 and size at 40, info offset
        // 80 and size 40, bits offset 120 and size, usage 0, the copy mode at 68 and destination
        // size at 72, as Image reads it.
        rec.Bounds(bounds).I32(Dest.Left).I32(Dest.Top).I32(0).I32(0).I32(w).I32(h)
            .U32(80).U32(40).U32(120).U32(quint32(bits.size())).U32(0).U32(quint32(CopyMode()))
            .I32(Dest.Width()).I32(Dest.Height())
            .Bytes(InfoHeader(w, h, 24, bits.size())).Bytes(bits);
        Emit(rec.Done());
        return;
    }
    TRec rec(EMR_ALPHABLEND);
    // Blend layout: destination and size from 24, the blend word at 40, source origin 0,0, an
    // identity transform in six floats, two zero words, info at 108 size 40, bits at 148 with
    // their size, then source width and height at 100 and 104.
    rec.Bounds(bounds).I32(Dest.Left).I32(Dest.Top).I32(Dest.Width()).I32(Dest.Height())
        .U32(0x01FF0000u).I32(0).I32(0)
        .F32(1).F32(0).F32(0).F32(1).F32(0).F32(0)
        .U32(0).U32(0).U32(108).U32(40).U32(148).U32(quint32(bits.size())).I32(w).I32(h)
        .Bytes(InfoHeader(w, h, 32, bits.size())).Bytes(bits);
    Emit(rec.Done());
}

// Notes where the path's records begin in m_body and the position it starts from, so
// SelectClipPath can replay exactly this bracket.
void TMetafileCanvas::BeginPath()
{
    m_inPath = true;
    m_pathStart = m_body.size();
    m_pathPos = m_pos;
    Emit(TRec(EMR_BEGINPATH).Done());
}

void TMetafileCanvas::EndPath()
{
    // Clearing m_inPath lets a later Chord bracket itself again.
    m_inPath = false;
    Emit(TRec(EMR_ENDPATH).Done());
}

void TMetafileCanvas::CloseFigure()
{
    Emit(TRec(EMR_CLOSEFIGURE).Done());
}

// Path fills carry the running bounds, which the path's own drawing calls have already widened.
void TMetafileCanvas::FillPath()
{
    SyncBrush();
    SyncAttributes(false);
    Emit(TRec(EMR_FILLPATH).Bounds(m_hasBounds ? m_bounds : TRect(0, 0, 0, 0)).Done());
    m_pathStart = -1; // drawing a path uses it up
}

void TMetafileCanvas::StrokePath()
{
    SyncPen();
    SyncAttributes(false);
    Emit(TRec(EMR_STROKEPATH).Bounds(m_hasBounds ? m_bounds : TRect(0, 0, 0, 0)).Done());
    m_pathStart = -1; // drawing a path uses it up
}

void TMetafileCanvas::StrokeAndFillPath()
{
    SyncPen();
    SyncBrush();
    SyncAttributes(false);
    Emit(TRec(EMR_STROKEANDFILLPATH).Bounds(m_hasBounds ? m_bounds : TRect(0, 0, 0, 0)).Done());
    m_pathStart = -1; // drawing a path uses it up
}

// Writes the canvas's current clip as a region record after each clip change.
void TMetafileCanvas::ClipChanged()
{
    if (m_pathClip)
        return; // the path clip record already says it
    // No clip: a region record of size 0, which the player reads as a reset to its starting clip.
    if (!HasClip()) {
        Emit(TRec(EMR_EXTSELECTCLIPRGN).U32(0).U32(RGN_COPY).Done());
        return;
    }
    const std::vector<TRect> rects = ClipRegion().Rects();
    const TRect b = ClipRegion().Bounds();
    TRec rec(EMR_EXTSELECTCLIPRGN);
    // Region record: data size 32 + 16 per rectangle, mode copy, then the 32-byte region header
    // (size 32, type 1, count, rectangle bytes, bounds) and the rectangles; three rectangles give
    // 80 bytes of data.
    rec.U32(quint32(32 + 16 * rects.size())).U32(RGN_COPY);
    rec.U32(32).U32(1).U32(quint32(rects.size())).U32(quint32(16 * rects.size())).Rect(b);
    for (const TRect &r : rects)
        rec.Rect(r);
    Emit(rec.Done());
}

void TMetafileCanvas::TransformChanged()
{
    const TXForm &x = WorldTransform();
    // Identity is written as a reset, whose six floats the player ignores for that mode.
    if (x.IsIdentity())
        Emit(TRec(EMR_MODIFYWORLDTRANSFORM).F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(MWT_IDENTITY).Done());
    else
        Emit(TRec(EMR_SETWORLDTRANSFORM).F32(x.eM11).F32(x.eM12).F32(x.eM21).F32(x.eM22).F32(x.eDx).F32(x.eDy).Done());
}

void TMetafileCanvas::StateSaved()
{
    Emit(TRec(EMR_SAVEDC).Done());
    // m_emitted is pushed with the saved state, since a player's restore brings back older
    // selections and attributes and the tracked copy must follow.
    m_emittedStack.push_back(m_emitted);
}

void TMetafileCanvas::StateRestored(int Levels)
{
    // The restore is relative, -Levels; the tracked state pops as many entries, stopping early at
    // an empty stack.
    Emit(TRec(EMR_RESTOREDC).I32(-Levels).Done());
    for (int i = 0; i < Levels && !m_emittedStack.empty(); ++i) {
        m_emitted = m_emittedStack.back();
        m_emittedStack.pop_back();
    }
}

// Finishes the picture once: releases created objects, writes the end record, builds the header
// from the collected bounds and counts, and stores header plus body in the metafile.
void TMetafileCanvas::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Stock objects are selected first so no created object is deleted while selected; with no
    // created objects none of this is written.
    if (!m_objects.empty()) {
        Emit(TRec(EMR_SELECTOBJECT).U32(kStockBlackPen).Done());
        Emit(TRec(EMR_SELECTOBJECT).U32(kStockWhiteBrush).Done());
        Emit(TRec(EMR_SELECTOBJECT).U32(kStockSystemFont).Done());
        for (const auto &[key, handle] : m_objects)
            Emit(TRec(EMR_DELETEOBJECT).U32(handle).Done());
    }
    // End record: no palette entries, offset 16, and its own size 20 as the final word.
    Emit(TRec(EMR_EOF).U32(0).U32(16).U32(20).Done());

    // The metafile's own size wins; without one the picture reaches from 0 to the right and bottom
    // of what was drawn.
    int w = m_metafile->Width(), h = m_metafile->Height();
    if (w <= 0 || h <= 0) {
        w = m_hasBounds ? std::max(0, m_bounds.Right) : 0;
        h = m_hasBounds ? std::max(0, m_bounds.Bottom) : 0;
    }
    // Header bounds are inclusive, hence the minus one; nothing drawn gives (0,0,-1,-1).
    const TRect bounds = m_hasBounds ? TRect(m_bounds.Left, m_bounds.Top, m_bounds.Right - 1, m_bounds.Bottom - 1)
                                     : TRect(0, 0, -1, -1);
    // Frame in hundredths of a millimetre at 96 dpi: 96 pixels give 2540.
    const int frameW = int(std::lround(w * 2540.0 / 96)), frameH = int(std::lround(h * 2540.0 / 96));
    TRec header(EMR_HEADER);
    // Signature at 40, version, total bytes at 48, record count at 52 including this header,
    // handle count at 56, zero words, the 1920 by 1440 reference device at 72 and its millimetre
    // size at 80, which PlayEnhMetaFile uses to convert the frame back.
    header.Rect(bounds).Rect(TRect(0, 0, frameW, frameH)).U32(kEmfSignature).U32(0x10000)
        .U32(quint32(kHeaderSize + m_body.size())).U32(quint32(m_records + 1))
        .U32(quint32(m_handleUsed.size()) & 0xFFFF) // nHandles, sReserved 0
        .U32(0).U32(0).U32(0)
        .I32(kDevCx).I32(kDevCy).I32(kMmCx).I32(kMmCy)
        .U32(0).U32(0).U32(0)
        .I32(kMmCx * 1000).I32(kMmCy * 1000);
    QByteArray data = header.Done();
    data.append(m_body);
    m_metafile->SetRecorded(data, w, h);
}

// --- player ----------------------------------------------------------------

namespace {

// 8-bit text in a character set's code page (below).
QString CharsetText(const QByteArray &bytes, int charset, std::vector<int> &dx);

// One created pen, brush or font as the player keeps it between its creation record and its
// selection; fields the Kind doesn't use keep their defaults.
struct TPlayObject {
    int Kind = 0; // 1 pen, 2 brush, 3 font
    TPenStyle PenStyle = psSolid;
    int Width = 1;
    TPenEndCap EndCap = pecDefault;
    TPenJoin Join = pjDefault;
    std::vector<int> UserStyle;
    TColor Color = clBlack;
    TBrushStyle BrushStyle = bsSolid;
    QString FaceName;
    int Height = 0, Escapement = 0, Weight = 400;
    bool Italic = false, Underline = false, StrikeOut = false;
    int Charset = 1;
    // A pattern brush's picture; a monochrome one takes the text colour for
    // its clear bits and the background colour for its set bits.
    std::shared_ptr<const QImage> Pattern;
    bool Mono = false;
};

// Stock pen for Select's table; width and ends stay at their defaults.
TPlayObject Pen(TPenStyle style, TColor color)
{
    TPlayObject o;
    o.Kind = 1;
    o.PenStyle = style;
    o.Color = color;
    return o;
}

// Stock brush for Select's table, without a pattern.
TPlayObject Brush(TColor color, TBrushStyle style)
{
    TPlayObject o;
    o.Kind = 2;
    o.Color = color;
    o.BrushStyle = style;
    return o;
}

// A monochrome pattern's pixels: the text colour for clear bits, the
// background colour for set ones.
QImage MonoPattern(const QImage &bits, TColor text, TColor bk)
{
    // Gray below 128 counts as a clear bit: a black pixel takes the text colour, a white one the
    // background.
    QImage pattern = bits.convertToFormat(QImage::Format_RGB32);
    const QRgb fore = ColorToQColor(text).rgb(), back = ColorToQColor(bk).rgb();
    for (int y = 0; y < pattern.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(pattern.scanLine(y));
        for (int x = 0; x < pattern.width(); ++x)
            line[x] = qGray(line[x]) < 128 ? fore : back;
    }
    return pattern;
}

// Fills each rectangle with the brush under ternary raster operation op by folding the pattern and
// destination bits into a binary pen mode for the canvas's FillRect, then restores the pen mode,
// brush and colours.
void RasterFill(TCanvas &c, const std::vector<TRect> &rects, int op)
{
    // What the operation does with brush and destination, as a pen mode
    // applied to a fill: bit (P << 1 | D) of the binary operation is bit
    // (P << 2 | D) of the ternary one.
    const int f = (op & 3) | ((op >> 2) & 0xC);
    // The pattern matters when the pattern-set and pattern-clear nibbles differ; 0x55 has equal
    // nibbles, so only the destination is used.
    const bool usesPattern = (op & 0x0F) != (op >> 4 & 0x0F);
    TBrush brush;
    brush.Assign(c.Brush());
    const TPenMode mode = c.Pen()->Mode();
    // A fill that ignores the pattern must still run when the brush is clear, since FillRect
    // writes nothing for a clear brush.
    if (!usesPattern && brush.Style() == bsClear)
        c.Brush()->SetStyle(bsSolid);
    c.Pen()->SetMode(PenModeForRop2(1 + f));
    for (const TRect &rect : rects)
        c.FillRect(rect);
    c.Pen()->SetMode(mode);
    // Text and background colours are read after the fill and set again once the brush is
    // restored.
    const TColor text = c.TextColor(), bk = c.BkColor();
    c.Brush()->Assign(&brush);
    c.SetTextColor(text);
    c.SetBkColor(bk);
}

// Draws image into dest under raster operation op: without the source in op it becomes a fill, and
// with a mask only pixels whose mask bit equals maskBit draw, the rest made to leave the
// destination unchanged.
void RasterBlit(TCanvas &c, const TRect &dest, const QImage &image, int op, const QImage *mask = nullptr,
                bool maskBit = true)
{
    op &= 0xFF;
    if (op == 0xAA) // the destination as it is
        return;
    // The source matters when the bits with S clear (mask 0x33) differ from those with S set; 0xF0
    // has 0x30 for both, so it is a pattern fill.
    const bool usesSource = (op & 0x33) != ((op >> 2) & 0x33);
    if (!usesSource && !mask) {
        RasterFill(c, {TRect(std::min(dest.Left, dest.Right), std::min(dest.Top, dest.Bottom),
                           std::max(dest.Left, dest.Right), std::max(dest.Top, dest.Bottom))},
                    op);
        return;
    }
    QImage src = image;
    // E.g. 0xCC gives 0xC, the plain copy; 0x66 gives 0x6.
    int binary = op & 0xF; // bit (S << 1 | D), the pattern taken as clear
    if (!usesSource) {
        // A pattern operation through a mask: the brush colour as source.
        src = QImage(mask->size(), QImage::Format_RGB32);
        src.fill(ColorToQColor(c.Brush()->Color()));
        // The same fold as RasterFill, the brush colour now standing in as S.
        binary = (op & 3) | ((op >> 2) & 0xC);
    }
    if (src.isNull())
        return;
    if (mask) {
        // Where the mask has the other bit the source must leave the
        // destination as it is: transparent for a copy, else a colour the
        // operation keeps the destination under.
        const bool copy = binary == 0xC;
        // A binary op keeps the destination under black when its two S-clear bits read 2 (result
        // D), and under white when its two S-set bits do; e.g. 0x8 keeps it under white.
        const bool blackKeeps = (binary & 3) == 2, whiteKeeps = ((binary >> 2) & 3) == 2;
        if (copy || blackKeeps || whiteKeeps) {
            src = src.convertToFormat(copy ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            // A copy masks with fully transparent pixels, other ops with the colour found above.
            const QRgb keep = copy ? 0 : blackKeeps ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            for (int y = 0; y < src.height(); ++y) {
                QRgb *line = reinterpret_cast<QRgb *>(src.scanLine(y));
                for (int x = 0; x < src.width(); ++x) {
                    // Mask pixels outside the mask count as clear, and gray of 128 or more as set.
                    const bool bit = x < mask->width() && y < mask->height() && qGray(mask->pixel(x, y)) >= 128;
                    if (bit != maskBit)
                        line[x] = keep;
                }
            }
        }
    }
    // Binary op b becomes the ternary b*0x11 with the pattern ignored, e.g. 0x6 becomes 0x66, in
    // the copy mode's high word; the mode returns to SRCCOPY after the draw.
    c.SetCopyMode(binary == 0xC ? SRCCOPY : binary * 0x11 << 16);
    c.StretchImage(dest, src);
    c.SetCopyMode(SRCCOPY);
}

// Unstretched bits, possibly one band of scan lines of a taller bitmap:
// the band holds Scans lines from line StartScan, counted from the
// bitmap's first line in memory. Info is the bitmap info (at least 12
// bytes), Bits its checked bits.
void DrawDeviceBits(TCanvas &c, QByteArray info, const char *bits, qsizetype cbBits, int xDest, int yDest, int xSrc,
                    int ySrc, int cx, int cy, quint32 startScan, quint32 scans)
{
    // A 12-byte core header keeps a 16-bit height at 6; larger headers a 32-bit one at 8.
    const bool core = ReadU32(info, 0) == 12;
    const qint64 height = core ? ReadI16(info, 6) : qint32(ReadU32(info, 8));
    // A negative height means rows are stored top row first.
    const bool topDown = height < 0;
    const qint64 full = std::abs(height);
    // Heights past 65535 are refused, which also keeps the int casts below in range.
    if (full > 65535)
        Invalid("bitmap grande demais");
    // A band starting past the bitmap or holding no lines draws nothing.
    if (startScan >= full || scans == 0)
        return;
    // The band is cut to the lines that exist: full 100, startScan 90 and scans 30 give 10.
    const qint64 lines = std::min<qint64>(scans, full - startScan);
    // The band decodes as a bitmap of its own lines.
    if (core) {
        // The header copy's height becomes the band's line count, keeping the sign that marks row
        // order.
        qToLittleEndian<qint16>(qint16(topDown ? -lines : lines), info.data() + 6);
    } else {
        qToLittleEndian<qint32>(qint32(topDown ? -lines : lines), info.data() + 8);
        // For compression 0 and 3 the image-size word at 20 described the whole bitmap, so it is
        // cleared for the band.
        if (info.size() >= 24 && (ReadU32(info, 16) == 0 || ReadU32(info, 16) == 3))
            qToLittleEndian<quint32>(0, info.data() + 20);
    }
    const QImage band = DecodeDib(info.constData(), info.size(), bits, cbBits);
    // Rows of the whole bitmap from the top.
    const int first = int(topDown ? startScan : full - startScan - lines);
    // Source y counts up from the bottom: full 100, ySrc 10 and cy 20 put the source top at row
    // 70.
    const int srcTop = int(full) - ySrc - cy;
    // Only the part of the requested source inside this band is drawn; its destination keeps the
    // same offset from xDest, yDest as the part has from the source origin.
    const QRect part = QRect(xSrc, srcTop, cx, cy).normalized().intersected(QRect(0, first, band.width(), int(lines)));
    if (part.isEmpty())
        return;
    const TRect dest(xDest + part.x() - xSrc, yDest + part.y() - srcTop, xDest + part.right() + 1 - xSrc,
                     yDest + part.bottom() + 1 - srcTop);
    // Band rows are relative to first, hence the shift; 0xCC draws as a plain copy.
    RasterBlit(c, dest, band.copy(part.translated(0, -first)), 0xCC);
}

// Replays parsed enhanced-metafile records onto a canvas: Play sets the starting state, PlayRecord
// dispatches each record, creation records fill m_objects by handle, and mapping records change
// m_page, after which the canvas transform is rebuilt with m_base.
class TEmfPlayer {
public:
    // base maps the picture's reference pixels onto the canvas and is applied after each record's
    // own world and page mapping.
    TEmfPlayer(TCanvas *c, const TXForm &base) : m_c(c), m_base(base) {}
    void Play(const std::vector<TEmfRecord> &records);

private:
    void Apply(const TPlayObject &o);
    void Select(quint32 handle);
    void UpdateTransform();
    std::vector<TPoint> Points(const TEmfRecord &r, qsizetype countAt, qsizetype pointsAt, bool small) const;
    TRect RectAt(const TEmfRecord &r, qsizetype off) const
    {
        return TRect(C(r, off), C(r, off + 4), C(r, off + 8), C(r, off + 12));
    }
    TPoint PointAt(const TEmfRecord &r, qsizetype off) const { return {C(r, off), C(r, off + 4)}; }
    // A coordinate or size: the 28-bit range GDI draws in; beyond it the
    // record is refused rather than overflow the arithmetic that follows.
    static int C(const TEmfRecord &r, qsizetype off)
    {
        const qint32 v = r.I32(off);
        // E.g. 2^27, 134217728, is refused and 134217727 accepted.
        if (v < -(1 << 27) || v >= (1 << 27))
            Invalid("coordenada fora do intervalo");
        return v;
    }
    TRegion DeviceRegion(const TRegion &region) const;
    void Clip(const TRegion &region, TRegionCombineMode mode);
    void Text(const TEmfRecord &r, bool wide, qsizetype at = 36);
    void SmallText(const TEmfRecord &r);
    void PolyDraw(const TEmfRecord &r, bool small);
    void Image(const TEmfRecord &r);
    void DeviceBits(const TEmfRecord &r);
    void ParallelogramBlt(const TEmfRecord &r);
    QImage Bitmap(const TEmfRecord &r, qsizetype at, bool alpha = false, bool mono = false) const;
    std::vector<TRect> RegionAt(const TEmfRecord &r, qsizetype cbAt, qsizetype dataAt) const;
    void RegionRecord(const TEmfRecord &r);
    void PolyPoly(const TEmfRecord &r, bool small, bool closed);
    // One record's call on the canvas or on the player's state.
    void PlayRecord(const TEmfRecord &r);

    struct TPage;
    template <class T> void SetMapping(T TPage::*Field, const T &Value);
    static TXForm XFormAt(const TEmfRecord &r);
    void ScaleExtent(const TEmfRecord &r, QSize &ext);
    void OffsetClip(const TEmfRecord &r);
    void SetMetaRegion();
    void AngleArc(const TEmfRecord &r);
    void ArcTo(const TEmfRecord &r);
    void SaveDC();
    void RestoreDC(int rel);
    void ModifyWorldTransform(const TXForm &x, int mode);
    void CreatePen(const TEmfRecord &r);
    void ExtCreatePen(const TEmfRecord &r);
    void CreateBrush(const TEmfRecord &r);
    void CreateFont(const TEmfRecord &r);
    void CreatePatternBrush(const TEmfRecord &r);
    void Box(const TEmfRecord &r);
    void ArcFigure(const TEmfRecord &r);
    void BeginPath();
    void EndPath();
    void SelectClipPath(int mode);
    void ExtSelectClipRegion(const TEmfRecord &r);
    void PolyText(const TEmfRecord &r, bool wide);

    // Mapping state that SaveDC and RestoreDC keep in m_pageStack alongside the canvas's own save.
    struct TPage {
        int MapMode = 1;
        QPoint WindowOrg, ViewportOrg;
        // Extents start at 1 by 1, so a scaling map mode set before any extent record divides by
        // 1.
        QSize WindowExt{1, 1}, ViewportExt{1, 1};
        TXForm World;
        bool Clockwise = false; // arcs run clockwise (the arc direction)
    };
    TCanvas *m_c;
    TXForm m_base;
    TPage m_page;
    std::vector<TPage> m_pageStack;
    // Created objects by record handle; a handle reused by a later creation record replaces its
    // entry, and deletion removes it.
    std::map<quint32, TPlayObject> m_objects;
    // The clip the canvas had when Play began, or the clip at the last meta-region record; clip
    // changes made through Clip are ANDed with it.
    TRegion m_initialClip;
    bool m_hasInitialClip = false;
    // True between path begin and end records; PolyDraw closes figures with CloseFigure inside a
    // path and with a line outside.
    bool m_inPath = false;
};

// Reads a count at countAt and that many points from pointsAt, as 16-bit pairs when small or
// range-checked 32-bit coordinates otherwise.
std::vector<TPoint> TEmfPlayer::Points(const TEmfRecord &r, qsizetype countAt, qsizetype pointsAt, bool small) const
{
    const quint32 count = r.U32(countAt);
    const qsizetype each = small ? 4 : 8;
    // The count is compared with the points the remaining bytes can hold before any allocation, so
    // a huge count can't request a huge vector.
    if (count > quint32((r.Data.size() - pointsAt) / each))
        Invalid("contagem de pontos além do registro");
    std::vector<TPoint> pts(count);
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype off = pointsAt + qsizetype(i) * each;
        // 16-bit coordinates need no range check, all of them lying inside C's range.
        pts[i] = small ? TPoint{ReadI16(r.Data, off), ReadI16(r.Data, off + 2)} : TPoint{C(r, off), C(r, off + 4)};
    }
    return pts;
}

// Rebuilds the canvas transform from the page state: world first, then window to viewport, then
// m_base.
void TEmfPlayer::UpdateTransform()
{
    TXForm page;
    // Only map modes 7 and up scale by viewport over window extent; lower modes, or a zero window
    // extent, keep one unit per pixel.
    if (m_page.MapMode >= 7 && m_page.WindowExt.width() != 0 && m_page.WindowExt.height() != 0) {
        page.eM11 = float(double(m_page.ViewportExt.width()) / m_page.WindowExt.width());
        page.eM22 = float(double(m_page.ViewportExt.height()) / m_page.WindowExt.height());
    }
    // The window origin maps onto the viewport origin: window origin 100, scale 2 and viewport
    // origin 0 give eDx -200.
    page.eDx = m_page.ViewportOrg.x() - m_page.WindowOrg.x() * page.eM11;
    page.eDy = m_page.ViewportOrg.y() - m_page.WindowOrg.y() * page.eM22;
    m_c->SetWorldTransform(TXForm::Multiply(TXForm::Multiply(m_page.World, page), m_base));
}

// Loads a created or stock object's fields into the canvas's pen, brush or font.
void TEmfPlayer::Apply(const TPlayObject &o)
{
    // Colours and mode are read before the change, since a monochrome pattern is built from them
    // and they are set back afterwards.
    const TColor text = m_c->TextColor(), bk = m_c->BkColor();
    const int bkMode = m_c->BkMode();
    if (o.Kind == 1) {
        m_c->Pen()->SetColor(o.Color);
        m_c->Pen()->SetWidth(o.Width);
        m_c->Pen()->SetStyle(o.PenStyle);
        m_c->Pen()->SetEndCap(o.EndCap);
        m_c->Pen()->SetJoin(o.Join);
        m_c->Pen()->SetUserStyle(o.UserStyle);
    } else if (o.Kind == 2) {
        m_c->Brush()->SetColor(o.Color);
        m_c->Brush()->SetStyle(o.BrushStyle);
        // A monochrome pattern is coloured with the text and background colours current at
        // selection time.
        if (o.Pattern && o.Mono) {
            const QImage pattern = MonoPattern(*o.Pattern, text, bk);
            m_c->Brush()->SetPattern(&pattern);
        } else {
            m_c->Brush()->SetPattern(o.Pattern.get());
        }
    } else if (o.Kind == 3) {
        TFont *f = m_c->Font();
        if (!o.FaceName.isEmpty())
            f->SetName(o.FaceName);
        // Height 0 becomes -12 rather than a zero-size font.
        f->SetHeight(o.Height == 0 ? -12 : o.Height);
        TFontStyles s;
        // Weights above 550 count as bold: 600 is bold, 500 is not.
        if (o.Weight > 550)
            s.Include(fsBold);
        if (o.Italic)
            s.Include(fsItalic);
        if (o.Underline)
            s.Include(fsUnderline);
        if (o.StrikeOut)
            s.Include(fsStrikeOut);
        f->SetStyle(s);
        f->SetOrientation(o.Escapement);
        f->SetCharset(TFontCharset(o.Charset));
    }
    // Selecting objects must not disturb the colours the records set.
    m_c->SetTextColor(text);
    m_c->SetBkColor(bk);
    m_c->SetBkMode(bkMode);
}

// Applies a stock object by its number or a created one by handle; unknown numbers and handles
// change nothing.
void TEmfPlayer::Select(quint32 handle)
{
    if (handle & kEmfStockObject) {
        TPlayObject o;
        // The stock flag bit is removed to get the number; 18 and 19 share the entries of 0 and 7.
        switch (handle & 0x7FFFFFFF) {
        case 0: o = Brush(clWhite, bsSolid); break;
        case 1: o = Brush(clSilver, bsSolid); break;
        case 2: o = Brush(clGray, bsSolid); break;
        case 3: o = Brush(0x404040, bsSolid); break;
        case 4: o = Brush(clBlack, bsSolid); break;
        case 5: o = Brush(clBlack, bsClear); break;
        case 6: o = Pen(psSolid, clWhite); break;
        case 7: o = Pen(psSolid, clBlack); break;
        case 8: o = Pen(psClear, clBlack); break;
        case 18: o = Brush(clWhite, bsSolid); break;
        case 19: o = Pen(psSolid, clBlack); break;
        default: return;
        }
        Apply(o);
        return;
    }
    auto it = m_objects.find(handle);
    if (it != m_objects.end())
        Apply(it->second);
}

// Region records hold rectangles in the recorded picture's device pixels, so only m_base maps
// them; each rectangle becomes the bounding box of its mapped shape.
TRegion TEmfPlayer::DeviceRegion(const TRegion &region) const
{
    if (m_base.IsIdentity())
        return region;
    std::vector<TRect> rects;
    for (const TRect &r : region.Rects()) {
        rects.push_back(TRect::FromQRectF(m_base.ToQTransform().mapRect(r.ToQRectF())));
    }
    return TRegion(rects);
}

// Combines region into the canvas clip, then cuts it to m_initialClip when there is one, so
// playback stays inside the clip the canvas started with.
void TEmfPlayer::Clip(const TRegion &region, TRegionCombineMode mode)
{
    m_c->SelectClipRegion(region, mode);
    if (m_hasInitialClip)
        m_c->SelectClipRegion(m_initialClip, RGN_AND);
}

// Draws one text block at offset at: 36 in a text record, or each 40-byte block of a poly-text
// record.
void TEmfPlayer::Text(const TEmfRecord &r, bool wide, qsizetype at)
{
    // The text block: reference point, count, string offset, options,
    // rectangle, advances offset.
    const quint32 n = r.U32(at + 8), offString = r.U32(at + 12), options = r.U32(at + 16), offDx = r.U32(at + 36);
    const qsizetype charBytes = wide ? 2 : 1;
    // n is compared with the record size first, so n times the character size cannot overflow
    // before the bytes are checked.
    if (n > quint32(r.Data.size()) || offString > quint32(r.Data.size())
        || qsizetype(offString) + qsizetype(n) * charBytes > r.Data.size())
        Invalid("texto além do registro");
    QString text;
    if (wide) {
        text.resize(qsizetype(n));
        for (quint32 i = 0; i < n; ++i)
            text[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(r.Data.constData() + offString + 2 * i));
    }
    // Advance entries are four bytes apart, eight with ETO_PDY, of which only each pair's x is
    // read.
    const int stride = (options & ETO_PDY) ? 2 : 1;
    std::vector<int> dx;
    // An advance offset of 0 or no characters leaves dx empty, and the canvas then measures the
    // text itself.
    if (offDx != 0 && n > 0) {
        if (offDx > quint32(r.Data.size()) || qsizetype(offDx) + qsizetype(n) * 4 * stride > r.Data.size())
            Invalid("avanços além do registro");
        dx.resize(n);
        for (quint32 i = 0; i < n; ++i)
            dx[i] = C(r, qsizetype(offDx) + qsizetype(i) * 4 * stride);
    }
    // Conversion may merge double-byte advances, so it has to come after dx is read.
    if (!wide) // 8-bit text is in the code page of the selected font's character set
        text = CharsetText(r.Data.mid(offString, qsizetype(n)), m_c->Font()->Charset(), dx);
    const TRect rect = RectAt(r, at + 20);
    // The rectangle is passed only when the options opaque or clip with it; ETO_PDY is removed
    // since dx now holds x advances only.
    m_c->ExtTextOut(C(r, at), C(r, at + 4), int(options & ~ETO_PDY), (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &rect : nullptr,
                    text, dx.empty() ? nullptr : dx.data());
}

void TEmfPlayer::SmallText(const TEmfRecord &r)
{
    // Reference point, count, options, graphics mode and scales, then the
    // clip rectangle unless the options leave it out, then the characters
    // (8-bit with ETO_SMALL_CHARS), without advances.
    constexpr quint32 kNoRect = 0x100, kSmallChars = 0x200;
    // Count at 16 and options at 20; the characters start at 36 without the rectangle or at 52
    // after it.
    const quint32 n = r.U32(16), options = r.U32(20);
    const qsizetype at = (options & kNoRect) ? 36 : 52;
    const qsizetype charBytes = (options & kSmallChars) ? 1 : 2;
    if (n > quint32(r.Data.size()) || at + qsizetype(n) * charBytes > r.Data.size())
        Invalid("texto além do registro");
    QString text;
    std::vector<int> none;
    if (charBytes == 1) {
        text = CharsetText(r.Data.mid(at, qsizetype(n)), m_c->Font()->Charset(), none);
    } else {
        text.resize(qsizetype(n));
        for (quint32 i = 0; i < n; ++i)
            text[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(r.Data.constData() + at + 2 * i));
    }
    // Only the standard options remain for the canvas.
    const int drawn = int(options & ~(kNoRect | kSmallChars | quint32(ETO_PDY)));
    // A rectangle is used only when present and named by an opaque or clip option; otherwise those
    // options are removed as well.
    const bool hasRect = !(options & kNoRect) && (drawn & (ETO_OPAQUE | ETO_CLIPPED));
    const TRect rect = hasRect ? RectAt(r, 36) : TRect();
    m_c->ExtTextOut(C(r, 8), C(r, 12), hasRect ? drawn : drawn & ~(ETO_OPAQUE | ETO_CLIPPED), hasRect ? &rect : nullptr,
                    text);
}

void TEmfPlayer::PolyDraw(const TEmfRecord &r, bool small)
{
    // Points, then one type byte per point: move, line or one of three
    // bézier points, each line or bézier end possibly closing the figure.
    constexpr quint8 kClose = 1, kLine = 2, kBezier = 4, kMove = 6;
    // Count at 24 and points from 28; the type bytes follow the last point.
    const std::vector<TPoint> pts = Points(r, 24, 28, small);
    const qsizetype typesAt = 28 + qsizetype(pts.size()) * (small ? 4 : 8);
    if (typesAt + qsizetype(pts.size()) > r.Data.size())
        Invalid("tipos de ponto além do registro");
    const uchar *types = reinterpret_cast<const uchar *>(r.Data.constData() + typesAt);
    // A type out of place fails the whole call before anything is drawn.
    for (size_t i = 0; i < pts.size(); ++i) {
        // This first pass only validates: a bézier type must be followed by two more, and a move
        // may not carry the close flag.
        const quint8 t = types[i] & ~kClose;
        if (t == kBezier) {
            if (i + 2 >= pts.size() || (types[i + 1] & ~kClose) != kBezier || (types[i + 2] & ~kClose) != kBezier)
                return;
            // Skips the group's other two points.
            i += 2;
        } else if (t != kLine && !(t == kMove && !(types[i] & kClose))) {
            return;
        }
    }
    // start is the current figure's first point, used to close it; before any move it is the
    // canvas's position.
    TPoint start = m_c->PenPos();
    for (size_t i = 0; i < pts.size(); ++i) {
        const quint8 t = types[i] & ~kClose;
        bool close = types[i] & kClose;
        if (t == kMove) {
            m_c->MoveTo(pts[i].X, pts[i].Y);
            start = pts[i];
            continue;
        }
        if (t == kLine) {
            m_c->LineTo(pts[i].X, pts[i].Y);
        } else {
            m_c->PolyBezierTo({pts[i], pts[i + 1], pts[i + 2]});
            // A bézier group closes by its third point's flag.
            close = (types[i + 2] & kClose) != 0;
            i += 2;
        }
        if (close) {
            // Inside a path the figure closes as a path figure; outside, a line back to start
            // stands in.
            if (m_inPath) {
                m_c->CloseFigure();
            } else {
                m_c->LineTo(start.X, start.Y);
            }
        }
    }
}

// Decodes the bitmap whose info and bits offsets and sizes are the four words from at; alpha keeps
// premultiplied colours with alpha, mono forces a two-colour table to black and white.
QImage TEmfPlayer::Bitmap(const TEmfRecord &r, qsizetype at, bool alpha, bool mono) const
{
    // Offset and size of the bitmap info, then of the bits; no info means
    // no bitmap.
    const qsizetype offBmi = r.U32(at), cbBmi = r.U32(at + 4), offBits = r.U32(at + 8), cbBits = r.U32(at + 12);
    // No info size means the record carries no bitmap; callers take the null image as no source.
    if (cbBmi == 0)
        return QImage();
    const qsizetype size = r.Data.size();
    // Comparing with size minus offset, rather than offset plus size, cannot overflow.
    if (cbBmi < 12 || offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits)
        Invalid("bitmap além do registro");
    QByteArray info = r.Data.mid(offBmi, cbBmi);
    if (mono) {
        // A mask or monochrome brush: its two colours as black and white
        // whatever the colour table says.
        const quint32 header = ReadU32(info, 0);
        // Core headers use 3-byte colour entries with the bit count at 10, info headers 4-byte
        // entries with it at 14; any other header size gives 0 and no change.
        const int entry = header == 12 ? 3 : 4;
        const int bpp = header == 12 ? quint16(ReadI16(info, 10)) : header >= 40 ? quint16(ReadI16(info, 14)) : 0;
        if (bpp == 1 && header + 2 * entry <= quint32(info.size())) {
            // First entry black, second white in its three colour bytes.
            std::memset(info.data() + header, 0, size_t(entry));
            std::memset(info.data() + header + entry, 0xFF, 3);
        }
    }
    QImage image = DecodeDib(info.constData(), info.size(), r.Data.constData() + offBits, cbBits, alpha);
    if (alpha) {
        // The record holds premultiplied colours with their alpha.
        const QImage raw = image.convertToFormat(QImage::Format_ARGB32);
        // The decoded pixels are relabelled as premultiplied without conversion; copy() detaches
        // the result from raw's buffer, which this constructor only borrows.
        image = QImage(reinterpret_cast<const uchar *>(raw.constBits()), raw.width(), raw.height(),
                       raw.bytesPerLine(), QImage::Format_ARGB32_Premultiplied).copy();
    }
    return image;
}

// Handles the blit records: reads destination, source and operation from the record's layout,
// decodes the bitmap, cuts the source to the bitmap, then draws it as transparent, blended, masked
// or plain.
void TEmfPlayer::Image(const TEmfRecord &r)
{
    int xDest, yDest, cxDest, cyDest, xSrc, ySrc, cxSrc = -1, cySrc = -1;
    qsizetype bmiAt;
    quint32 rop = SRCCOPY;
    // Only the stretch-bits record counts source rows from the bottom.
    bool alpha = false, bottomUp = false;
    switch (r.Type) {
    // Stretch-bits layout: destination at 24, source at 32 and size at 40, bitmap fields from 48,
    // operation at 68, destination size at 72.
    case EMR_STRETCHDIBITS:
        xDest = C(r, 24); yDest = C(r, 28); xSrc = C(r, 32); ySrc = C(r, 36);
        cxSrc = C(r, 40); cySrc = C(r, 44);
        bmiAt = 48;
        rop = r.U32(68);
        cxDest = C(r, 72); cyDest = C(r, 76);
        bottomUp = true;
        break;
    // An alpha blend shares the blit layout, its blend word sitting where other blits keep the
    // operation.
    case EMR_ALPHABLEND:
        alpha = true;
        [[fallthrough]];
    default: // the blits: destination, operation, source, its bitmap
        xDest = C(r, 24); yDest = C(r, 28); cxDest = C(r, 32); cyDest = C(r, 36);
        rop = r.U32(40);
        xSrc = C(r, 44); ySrc = C(r, 48);
        bmiAt = 84;
        // Only these carry a source size, at 100; the others copy a source the destination's size.
        if (r.Type == EMR_STRETCHBLT || r.Type == EMR_ALPHABLEND || r.Type == EMR_TRANSPARENTBLT) {
            cxSrc = C(r, 100);
            cySrc = C(r, 104);
        }
        break;
    }
    const TRect dest(xDest, yDest, xDest + cxDest, yDest + cyDest);
    // The foreground operation; a masked blit keeps its background one in
    // the high byte.
    const int fore = int(rop >> 16) & 0xFF, back = int(rop >> 24) & 0xFF;
    QImage image = Bitmap(r, bmiAt, alpha);
    if (image.isNull()) {
        // No source: only operations on the brush and destination draw.
        if (!alpha && r.Type != EMR_TRANSPARENTBLT)
            RasterBlit(*m_c, dest, QImage(), fore);
        // An alpha blend or transparent blit without a bitmap draws nothing.
        return;
    }
    // E.g. a bit-blit of 40 by 30 takes a 40 by 30 source.
    if (cxSrc < 0) {
        cxSrc = cxDest;
        cySrc = cyDest;
    }
    // Source rows count from the bottom in the bitmap's own coordinates. A
    // source beyond the bitmap takes only the part that exists.
    const QRect wanted = QRect(xSrc, bottomUp ? image.height() - ySrc - cySrc : ySrc, cxSrc, cySrc).normalized();
    // E.g. a bottom-up bitmap 50 high with ySrc 0 and cySrc 20 wants rows 30 to 49 from the top.
    const QRect src = wanted.intersected(image.rect());
    if (src.isEmpty())
        return;
    if (src != image.rect())
        image = image.copy(src);
    // For this record the operation field holds a colour: pixels of that colour become fully
    // transparent and the rest copy.
    if (r.Type == EMR_TRANSPARENTBLT) {
        // The colour in place of the operation is left out.
        const QRgb key = ColorToQColor(TColor(rop & 0xFFFFFF)).rgb() & 0xFFFFFF;
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
        RasterBlit(*m_c, dest, image, 0xCC);
        return;
    }
    if (alpha) {
        RasterBlit(*m_c, dest, image, 0xCC);
        return;
    }
    // A masked blit draws twice, the foreground operation where the mask bit is set and the
    // background one where it is clear; without a mask bitmap it ends in one plain draw.
    if (r.Type == EMR_MASKBLT) {
        // The mask's bitmap fields start at 112, its origin at 100 and 104.
        const QImage maskBits = Bitmap(r, 112, false, true);
        if (!maskBits.isNull()) {
            // The mask lies at its own origin, over the same pixels as the
            // source part drawn.
            const QImage mask = maskBits.copy(QRect(C(r, 100) + src.x() - wanted.x(), C(r, 104) + src.y() - wanted.y(),
                                                    src.width(), src.height()));
            RasterBlit(*m_c, dest, image, fore, &mask, true);
            RasterBlit(*m_c, dest, image, back, &mask, false);
            return;
        }
    }
    RasterBlit(*m_c, dest, image, fore);
}

// Set-bits-to-device layout: destination at 24, source at 32, size at 40, bitmap fields from 48,
// first scan at 68 and scan count at 72.
void TEmfPlayer::DeviceBits(const TEmfRecord &r)
{
    const qsizetype offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56), cbBits = r.U32(60);
    if (cbBmi == 0)
        return;
    if (cbBmi < 12 || offBmi > r.Data.size() || cbBmi > r.Data.size() - offBmi || offBits > r.Data.size()
        || cbBits > r.Data.size() - offBits)
        Invalid("bitmap além do registro");
    DrawDeviceBits(*m_c, r.Data.mid(offBmi, cbBmi), r.Data.constData() + offBits, cbBits, C(r, 24), C(r, 28),
                   C(r, 32), C(r, 36), C(r, 40), C(r, 44), r.U32(68), r.U32(72));
}

void TEmfPlayer::ParallelogramBlt(const TEmfRecord &r)
{
    // The source rectangle's top-left, top-right and bottom-left corners go
    // to three points; a mask keeps the source where its bits are set.
    const TPoint p0 = PointAt(r, 24), p1 = PointAt(r, 32), p2 = PointAt(r, 40);
    const int xSrc = C(r, 48), ySrc = C(r, 52), cxSrc = C(r, 56), cySrc = C(r, 60);
    QImage image = Bitmap(r, 96);
    // A zero source size would divide by zero in the transform below.
    if (image.isNull() || cxSrc == 0 || cySrc == 0)
        return;
    const QRect wanted(xSrc, ySrc, cxSrc, cySrc);
    const QRect src = wanted.normalized().intersected(image.rect());
    // Negative source sizes are not drawn.
    if (src.isEmpty() || wanted != wanted.normalized())
        return;
    image = image.copy(src);
    // Mask fields from 124, mask origin at 112 and 116, shifted by how far the source was cut.
    const QImage maskBits = Bitmap(r, 124, false, true);
    if (!maskBits.isNull()) {
        const QImage mask = maskBits.copy(QRect(C(r, 112) + src.x() - xSrc, C(r, 116) + src.y() - ySrc, src.width(),
                                                src.height()));
        // Where the mask is dark the pixel becomes fully transparent.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(mask.pixel(x, y)) < 128)
                    image.setPixel(x, y, 0);
    }
    // Maps source pixel (u,v), counted from xSrc, ySrc, to p0 + u*(p1-p0)/cxSrc + v*(p2-p0)/cySrc:
    // with cxSrc 10 and p1 20 to the right of p0, eM11 is 2.
    TXForm x;
    x.eM11 = float(double(p1.X - p0.X) / cxSrc);
    x.eM12 = float(double(p1.Y - p0.Y) / cxSrc);
    x.eM21 = float(double(p2.X - p0.X) / cySrc);
    x.eM22 = float(double(p2.Y - p0.Y) / cySrc);
    x.eDx = float(p0.X);
    x.eDy = float(p0.Y);
    // The save and restore keep this extra transform from reaching later records.
    m_c->SaveDC();
    m_c->ModifyWorldTransform(x, MWT_LEFTMULTIPLY);
    // The destination is in source units relative to the source origin, so a cut source still
    // lands where that part belongs.
    m_c->StretchImage(TRect(src.x() - xSrc, src.y() - ySrc, src.right() + 1 - xSrc, src.bottom() + 1 - ySrc), image);
    m_c->RestoreDC(-1);
}

// Reads a region whose byte size is at cbAt and whose data starts at dataAt, returning its
// rectangles.
std::vector<TRect> TEmfPlayer::RegionAt(const TEmfRecord &r, qsizetype cbAt, qsizetype dataAt) const
{
    // Region data: a 32-byte header with the rectangle count at 8, then
    // the rectangles.
    const quint32 cb = r.U32(cbAt);
    if (cb < 32 || dataAt > r.Data.size() || cb > quint32(r.Data.size() - dataAt))
        Invalid("região além do registro");
    const quint32 count = r.U32(dataAt + 8);
    // The count must fit the declared size: cb 80 holds at most (80-32)/16 = 3 rectangles.
    if (count > (cb - 32) / 16)
        Invalid("região além do registro");
    std::vector<TRect> rects;
    rects.reserve(count);
    for (quint32 i = 0; i < count; ++i)
        rects.push_back(RectAt(r, dataAt + 32 + 16 * qsizetype(i)));
    return rects;
}

void TEmfPlayer::RegionRecord(const TEmfRecord &r)
{
    switch (r.Type) {
    // 0xF0 paints with the current brush; 0x55 inverts the destination.
    case EMR_PAINTRGN: RasterFill(*m_c, RegionAt(r, 24, 28), 0xF0); break;
    case EMR_INVERTRGN: RasterFill(*m_c, RegionAt(r, 24, 28), 0x55); break;
    case EMR_FILLRGN:
    case EMR_FRAMERGN: {
        // Filled or framed with the brush of a handle, the current brush
        // kept.
        const bool frame = r.Type == EMR_FRAMERGN;
        // Fill keeps its region data at 32; frame has stroke width and height at 32 and 36, so its
        // data starts at 40; the brush handle is at 28 for both.
        std::vector<TRect> rects = RegionAt(r, 24, frame ? 40 : 32);
        if (frame) {
            // The frame: the region less what stays inside it when moved
            // by the stroke size each way.
            const int w = C(r, 32), h = C(r, 36);
            const TRegion whole(rects);
            TRegion inner = whole;
            // E.g. a 10 by 10 region with stroke 1 keeps (1,1)-(9,9) inside, and the frame is the
            // one-pixel ring.
            for (const TPoint d : {TPoint{w, 0}, TPoint{-w, 0}, TPoint{0, h}, TPoint{0, -h}}) {
                TRegion moved = whole;
                moved.Offset(d.X, d.Y);
                inner = inner.Combined(moved, RGN_AND);
            }
            rects = whole.Combined(inner, RGN_DIFF).Rects();
        }
        TBrush brush;
        brush.Assign(m_c->Brush());
        const TColor text = m_c->TextColor(), bk = m_c->BkColor();
        // Selecting through Select reuses Apply's colour handling; the brush and colours are put
        // back after the fill.
        Select(r.U32(28));
        RasterFill(*m_c, rects, 0xF0);
        m_c->Brush()->Assign(&brush);
        m_c->SetTextColor(text);
        m_c->SetBkColor(bk);
        break;
    }
    default: break;
    }
}

// Reads polygon count at 24, total points at 28, per-polygon counts from 32 and then the points,
// drawing closed shapes as one poly-polygon and open ones as separate polylines.
void TEmfPlayer::PolyPoly(const TEmfRecord &r, bool small, bool closed)
{
    const quint32 nPolys = r.U32(24), total = r.U32(28);
    const qsizetype each = small ? 4 : 8;
    // Both counts are first bounded by the record size so the byte arithmetic cannot overflow.
    if (nPolys > quint32(r.Data.size()) || total > quint32(r.Data.size())
        || 32 + qsizetype(nPolys) * 4 + qsizetype(total) * each > r.Data.size())
        Invalid("pontos além do registro");
    std::vector<std::vector<TPoint>> polys;
    qsizetype at = 32 + qsizetype(nPolys) * 4;
    // The running total is 64-bit, so adding many large counts cannot wrap past total.
    quint64 used = 0;
    for (quint32 i = 0; i < nPolys; ++i) {
        const quint32 count = r.U32(32 + 4 * qsizetype(i));
        used += count;
        if (used > total)
            Invalid("pontos além do registro");
        std::vector<TPoint> poly(count);
        for (quint32 k = 0; k < count; ++k, at += each)
            poly[k] = small ? TPoint{ReadI16(r.Data, at), ReadI16(r.Data, at + 2)} : TPoint{C(r, at), C(r, at + 4)};
        polys.push_back(std::move(poly));
    }
    if (closed)
        m_c->PolyPolygon(polys);
    else
        for (const auto &poly : polys)
            m_c->Polyline(poly);
}

void TEmfPlayer::PlayRecord(const TEmfRecord &r)
{
    switch (r.Type) {
    case EMR_POLYBEZIER: m_c->PolyBezier(Points(r, 24, 28, false)); break;
    case EMR_POLYGON: m_c->Polygon(Points(r, 24, 28, false)); break;
    case EMR_POLYLINE: m_c->Polyline(Points(r, 24, 28, false)); break;
    case EMR_POLYBEZIERTO: m_c->PolyBezierTo(Points(r, 24, 28, false)); break;
    case EMR_POLYLINETO: m_c->PolylineTo(Points(r, 24, 28, false)); break;
    case EMR_POLYBEZIER16: m_c->PolyBezier(Points(r, 24, 28, true)); break;
    case EMR_POLYGON16: m_c->Polygon(Points(r, 24, 28, true)); break;
    case EMR_POLYLINE16: m_c->Polyline(Points(r, 24, 28, true)); break;
    case EMR_POLYBEZIERTO16: m_c->PolyBezierTo(Points(r, 24, 28, true)); break;
    case EMR_POLYLINETO16: m_c->PolylineTo(Points(r, 24, 28, true)); break;
    case EMR_POLYPOLYLINE: PolyPoly(r, false, false); break;
    case EMR_POLYPOLYGON: PolyPoly(r, false, true); break;
    case EMR_POLYPOLYLINE16: PolyPoly(r, true, false); break;
    case EMR_POLYPOLYGON16: PolyPoly(r, true, true); break;
    // Mapping changes go through SetMapping so each rebuilds the canvas transform at once.
    case EMR_SETWINDOWEXTEX: SetMapping(&TPage::WindowExt, QSize(r.I32(8), r.I32(12))); break;
    case EMR_SETWINDOWORGEX: SetMapping(&TPage::WindowOrg, QPoint(r.I32(8), r.I32(12))); break;
    case EMR_SETVIEWPORTEXTEX: SetMapping(&TPage::ViewportExt, QSize(r.I32(8), r.I32(12))); break;
    case EMR_SETVIEWPORTORGEX: SetMapping(&TPage::ViewportOrg, QPoint(r.I32(8), r.I32(12))); break;
    case EMR_SETMAPMODE: SetMapping(&TPage::MapMode, r.I32(8)); break;
    // Value 2 means clockwise; arc records then swap their end points.
    case EMR_SETARCDIRECTION: m_page.Clockwise = r.I32(8) == 2; break;
    case EMR_SCALEVIEWPORTEXTEX: ScaleExtent(r, m_page.ViewportExt); break;
    case EMR_SCALEWINDOWEXTEX: ScaleExtent(r, m_page.WindowExt); break;
    case EMR_OFFSETCLIPRGN: OffsetClip(r); break;
    case EMR_SETMETARGN: SetMetaRegion(); break;
    case EMR_ANGLEARC: AngleArc(r); break;
    case EMR_ARCTO: ArcTo(r); break;
    // Colours keep their low 24 bits.
    case EMR_SETPIXELV: m_c->SetPixel(C(r, 8), C(r, 12), TColor(r.U32(16) & 0xFFFFFF)); break;
    case EMR_SETBKMODE: m_c->SetBkMode(r.I32(8)); break;
    case EMR_SETPOLYFILLMODE: m_c->SetPolyFillMode(r.I32(8)); break;
    case EMR_SETROP2: m_c->Pen()->SetMode(PenModeForRop2(r.I32(8))); break;
    case EMR_SETSTRETCHBLTMODE: m_c->SetStretchMode(r.I32(8)); break;
    case EMR_SETTEXTALIGN: m_c->SetTextAlign(r.I32(8)); break;
    case EMR_SETTEXTCOLOR: m_c->SetTextColor(TColor(r.U32(8) & 0xFFFFFF)); break;
    case EMR_SETBKCOLOR: m_c->SetBkColor(TColor(r.U32(8) & 0xFFFFFF)); break;
    case EMR_MOVETOEX: m_c->MoveTo(C(r, 8), C(r, 12)); break;
    case EMR_LINETO: m_c->LineTo(C(r, 8), C(r, 12)); break;
    case EMR_EXCLUDECLIPRECT: m_c->ExcludeClipRect(RectAt(r, 8)); break;
    case EMR_INTERSECTCLIPRECT: m_c->IntersectClipRect(RectAt(r, 8)); break;
    case EMR_SAVEDC: SaveDC(); break;
    case EMR_RESTOREDC: RestoreDC(r.I32(8)); break;
    case EMR_SETWORLDTRANSFORM: SetMapping(&TPage::World, XFormAt(r)); break;
    case EMR_MODIFYWORLDTRANSFORM: ModifyWorldTransform(XFormAt(r), r.I32(32)); break;
    case EMR_SELECTOBJECT: Select(r.U32(8)); break;
    // Deletion forgets the handle; what is already drawn stays.
    case EMR_DELETEOBJECT: m_objects.erase(r.U32(8)); break;
    case EMR_CREATEPEN: CreatePen(r); break;
    case EMR_EXTCREATEPEN: ExtCreatePen(r); break;
    case EMR_CREATEBRUSHINDIRECT: CreateBrush(r); break;
    case EMR_EXTCREATEFONTINDIRECTW: CreateFont(r); break;
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: CreatePatternBrush(r); break;
    case EMR_RECTANGLE:
    case EMR_ELLIPSE:
    case EMR_ROUNDRECT: Box(r); break;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE: ArcFigure(r); break;
    case EMR_BEGINPATH: BeginPath(); break;
    case EMR_ENDPATH: EndPath(); break;
    case EMR_CLOSEFIGURE: m_c->CloseFigure(); break;
    case EMR_FILLPATH: m_c->FillPath(); break;
    case EMR_STROKEANDFILLPATH: m_c->StrokeAndFillPath(); break;
    case EMR_STROKEPATH: m_c->StrokePath(); break;
    case EMR_SELECTCLIPPATH: SelectClipPath(r.I32(8)); break;
    case EMR_EXTSELECTCLIPRGN: ExtSelectClipRegion(r); break;
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_MASKBLT:
    case EMR_TRANSPARENTBLT:
    case EMR_STRETCHDIBITS:
    case EMR_ALPHABLEND: Image(r); break;
    case EMR_SETDIBITSTODEVICE: DeviceBits(r); break;
    case EMR_PLGBLT: ParallelogramBlt(r); break;
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN: RegionRecord(r); break;
    case EMR_EXTTEXTOUTW: Text(r, true); break;
    case EMR_EXTTEXTOUTA: Text(r, false); break;
    case EMR_SMALLTEXTOUT: SmallText(r); break;
    case EMR_POLYTEXTOUTA: PolyText(r, false); break;
    case EMR_POLYTEXTOUTW: PolyText(r, true); break;
    case EMR_POLYDRAW: PolyDraw(r, false); break;
    case EMR_POLYDRAW16: PolyDraw(r, true); break;
    default: break;
    }
}

// Assigns one page field through the member pointer and rebuilds the transform.
template <class T> void TEmfPlayer::SetMapping(T TPage::*Field, const T &Value)
{
    m_page.*Field = Value;
    UpdateTransform();
}

TXForm TEmfPlayer::XFormAt(const TEmfRecord &r)
{
    return {r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)};
}

// Scales an extent by two fractions, rounding to nearest: 100 scaled by 3/2 becomes 150.
void TEmfPlayer::ScaleExtent(const TEmfRecord &r, QSize &ext)
{
    // Only the scaling map modes have extents to scale.
    const qint64 xNum = r.I32(8), xDenom = r.I32(12), yNum = r.I32(16), yDenom = r.I32(20);
    if (m_page.MapMode < 7 || xDenom == 0 || yDenom == 0)
        return;
    const double cx = std::nearbyint(double(ext.width()) * double(xNum) / double(xDenom));
    const double cy = std::nearbyint(double(ext.height()) * double(yNum) / double(yDenom));
    // Results of 2^30 or more in size are refused rather than cast into an int.
    if (std::abs(cx) >= (1 << 30) || std::abs(cy) >= (1 << 30))
        Invalid("extensão fora do intervalo");
    ext = QSize(int(cx), int(cy));
    UpdateTransform();
}

// Moves the current clip by a logical offset.
void TEmfPlayer::OffsetClip(const TEmfRecord &r)
{
    if (!m_c->HasClip())
        return;
    // The offset is logical: moved through the current mapping.
    const QTransform t = m_c->WorldTransform().ToQTransform();
    // Mapping two points and subtracting keeps scale and rotation but drops translation: under
    // scale 2 an offset of 5 moves the clip 10 pixels.
    const QPointF d = t.map(QPointF(C(r, 8), C(r, 12))) - t.map(QPointF(0, 0));
    TRegion moved = m_c->ClipRegion();
    moved.Offset(RoundCoord(d.x()), RoundCoord(d.y()));
    // Going through Clip keeps the result cut to the starting clip.
    Clip(moved, RGN_COPY);
}

void TEmfPlayer::SetMetaRegion()
{
    // The clip becomes the limit later clip changes stay within.
    if (m_c->HasClip()) {
        m_initialClip = m_c->ClipRegion();
        m_hasInitialClip = true;
    }
}

void TEmfPlayer::AngleArc(const TEmfRecord &r)
{
    // A line to the arc's start, then the arc; the position ends at the
    // arc's end. Angles in degrees, counter-clockwise.
    const TPoint c = PointAt(r, 8);
    const int radius = C(r, 16);
    // Non-finite angles are refused before any trigonometry.
    const double start = r.F32(20), sweep = r.F32(24);
    if (!std::isfinite(start) || !std::isfinite(sweep))
        Invalid("ângulo fora do intervalo");
    // The sweep is capped at ten full turns each way, which also caps segments at 40.
    const double a0 = start * M_PI / 180, total = std::clamp(sweep, -3600.0, 3600.0) * M_PI / 180;
    // One bézier per quarter turn or part of one: a 180-degree sweep gives 2 segments of 90
    // degrees.
    const int segments = std::max(1, int(std::ceil(std::abs(total) / (M_PI / 2))));
    // k = 4/3 tan(step/4) sets the control points' distance along the tangent; for 90 degrees it
    // is about 0.5523.
    const double step = total / segments, k = 4.0 / 3.0 * std::tan(step / 4);
    // Y is subtracted because device y grows downward while the angles run counter-clockwise.
    auto at = [&](double t) { return QPointF(c.X + radius * std::cos(t), c.Y - radius * std::sin(t)); };
    auto tangent = [&](double t) { return QPointF(-radius * std::sin(t), -radius * std::cos(t)); };
    auto whole = [](QPointF p) { return TPoint{RoundCoord(p.x()), RoundCoord(p.y())}; };
    // The line to the start point is drawn even for a zero sweep.
    m_c->LineTo(whole(at(a0)).X, whole(at(a0)).Y);
    std::vector<TPoint> pts;
    for (int i = 0; i < segments; ++i) {
        const double t0 = a0 + i * step, t1 = t0 + step;
        pts.push_back(whole(at(t0) + k * tangent(t0)));
        pts.push_back(whole(at(t1) - k * tangent(t1)));
        pts.push_back(whole(at(t1)));
    }
    if (sweep != 0)
        m_c->PolyBezierTo(pts);
}

// Draws a line from the current position to the arc's start, then the arc, leaving the position at
// its end.
void TEmfPlayer::ArcTo(const TEmfRecord &r)
{
    const TRect b = RectAt(r, 8);
    std::vector<TPoint> pts;
    // A clockwise arc is built counter-clockwise from end to start and reversed, so the points
    // still run from the record's start.
    if (m_page.Clockwise) {
        pts = ArcBeziers(b, PointAt(r, 32), PointAt(r, 24));
        std::reverse(pts.begin(), pts.end());
    } else {
        pts = ArcBeziers(b, PointAt(r, 24), PointAt(r, 32));
    }
    m_c->LineTo(pts.front().X, pts.front().Y);
    m_c->PolyBezierTo(std::vector<TPoint>(pts.begin() + 1, pts.end()));
}

// The page state is saved with the canvas so a restore brings back its mapping too.
void TEmfPlayer::SaveDC()
{
    m_c->SaveDC();
    m_pageStack.push_back(m_page);
}

void TEmfPlayer::RestoreDC(int rel)
{
    // Only relative levels within the saved depth are honoured: with three saves, -2 takes saved
    // entry 1 and leaves one on the stack; positive levels are ignored.
    if (rel < 0 && rel >= -int(m_pageStack.size())) {
        m_c->RestoreDC(rel);
        m_page = m_pageStack[m_pageStack.size() + size_t(rel)];
        m_pageStack.resize(m_pageStack.size() + size_t(rel));
    }
}

// Unknown modes leave the world transform as it was, though the canvas transform is still rebuilt.
void TEmfPlayer::ModifyWorldTransform(const TXForm &x, int mode)
{
    switch (mode) {
    case MWT_IDENTITY: m_page.World = TXForm(); break;
    case MWT_LEFTMULTIPLY: m_page.World = TXForm::Multiply(x, m_page.World); break;
    case MWT_RIGHTMULTIPLY: m_page.World = TXForm::Multiply(m_page.World, x); break;
    case MWT_SET: m_page.World = x; break;
    default: break;
    }
    UpdateTransform();
}

// Reads a plain pen: handle at 8, style at 12 with styles above 6 becoming solid, width at 16 and
// colour at 24.
void TEmfPlayer::CreatePen(const TEmfRecord &r)
{
    TPlayObject o;
    o.Kind = 1;
    const int style = r.I32(12) & 0xF;
    o.PenStyle = style <= 6 ? TPenStyle(style) : psSolid;
    o.Width = C(r, 16);
    o.Color = TColor(r.U32(24) & 0xFFFFFF);
    m_objects[r.U32(8)] = o;
}

// Reads an extended pen: style word at 28, width at 32, colour at 40, and for user dashes the
// entry count at 48 with lengths from 52.
void TEmfPlayer::ExtCreatePen(const TEmfRecord &r)
{
    TPlayObject o;
    o.Kind = 1;
    const quint32 penStyle = r.U32(28);
    const int style = int(penStyle & 0xF);
    // Style 8 is the alternate pen and 7 user dashes.
    o.PenStyle = style == 8 ? psAlternate : style == 7 ? psUserStyle : style <= 6 ? TPenStyle(style) : psSolid;
    o.Width = C(r, 32);
    o.Color = TColor(r.U32(40) & 0xFFFFFF);
    // Cap and join bits are read only for geometric pens; other pens keep default ends.
    if (penStyle & 0x10000) {
        const quint32 cap = penStyle & 0xF00, join = penStyle & 0xF000;
        o.EndCap = cap == 0x100 ? pecSquare : cap == 0x200 ? pecFlat : pecRound;
        o.Join = join == 0x1000 ? pjBevel : join == 0x2000 ? pjMiter : pjRound;
    }
    if (style == 7) {
        const quint32 entries = r.U32(48);
        // The entry count is bounded by the bytes after offset 52 before any entry is read.
        if (entries > quint32(std::max<qsizetype>(0, r.Data.size() - 52) / 4))
            Invalid("estilo de caneta além do registro");
        for (quint32 i = 0; i < entries; ++i)
            o.UserStyle.push_back(C(r, 52 + 4 * qsizetype(i)));
    }
    m_objects[r.U32(8)] = o;
}

// Style 1 is the clear brush and 2 a hatch with index up to 5; anything else, including higher
// hatch numbers, is solid.
void TEmfPlayer::CreateBrush(const TEmfRecord &r)
{
    TPlayObject o;
    o.Kind = 2;
    const quint32 style = r.U32(12), hatch = r.U32(20);
    o.Color = TColor(r.U32(16) & 0xFFFFFF);
    o.BrushStyle = style == 1 ? bsClear : style == 2 && hatch <= 5 ? TBrushStyle(bsHorizontal + int(hatch)) : bsSolid;
    m_objects[r.U32(8)] = o;
}

// Reads the logical font SyncFont writes: height at 12, escapement at 20, weight at 28, flags at
// 32 to 35 and up to 32 name units from 40.
void TEmfPlayer::CreateFont(const TEmfRecord &r)
{
    TPlayObject o;
    o.Kind = 3;
    o.Height = r.I32(12);
    // Heights beyond 65536 either way are refused.
    if (o.Height < -(1 << 16) || o.Height > (1 << 16))
        Invalid("altura da fonte fora do intervalo");
    // Escapement is taken modulo one full turn, 3600 tenths of a degree.
    o.Escapement = r.I32(20) % 3600;
    o.Weight = r.I32(28);
    if (r.Data.size() < 104)
        Invalid("registro de fonte curto demais");
    o.Italic = r.Data.at(32) != 0;
    o.Underline = r.Data.at(33) != 0;
    o.StrikeOut = r.Data.at(34) != 0;
    o.Charset = uchar(r.Data.at(35));
    // The name stops at its first zero unit; without one it takes all 32.
    for (int i = 0; i < 32; ++i) {
        const char16_t c = qFromLittleEndian<quint16>(r.Data.constData() + 40 + 2 * i);
        if (!c)
            break;
        o.FaceName.append(QChar(c));
    }
    m_objects[r.U32(8)] = o;
}

void TEmfPlayer::CreatePatternBrush(const TEmfRecord &r)
{
    // A brush of a picture after the usage word; without bitmap info it
    // is a plain black brush.
    TPlayObject o;
    o.Kind = 2;
    o.Color = clBlack;
    // A monochrome brush has its colours forced to black and white here and is coloured at
    // selection by Apply.
    o.Mono = r.Type == EMR_CREATEMONOBRUSH;
    const QImage pattern = Bitmap(r, 16, false, o.Mono);
    if (!pattern.isNull())
        o.Pattern = std::make_shared<const QImage>(pattern);
    m_objects[r.U32(8)] = o;
}

// Box records: rectangle at 8, and for a rounded rectangle the corner size at 24.
void TEmfPlayer::Box(const TEmfRecord &r)
{
    const TRect b = RectAt(r, 8);
    switch (r.Type) {
    case EMR_RECTANGLE: m_c->Rectangle(b.Left, b.Top, b.Right, b.Bottom); break;
    case EMR_ELLIPSE: m_c->Ellipse(b.Left, b.Top, b.Right, b.Bottom); break;
    default: m_c->RoundRect(b.Left, b.Top, b.Right, b.Bottom, C(r, 24), C(r, 28)); break;
    }
}

// Arc, chord and pie: box at 8, start radial at 24, end at 32; the canvas draws them
// counter-clockwise.
void TEmfPlayer::ArcFigure(const TEmfRecord &r)
{
    const TRect b = RectAt(r, 8);
    TPoint s = PointAt(r, 24), e = PointAt(r, 32);
    if (m_page.Clockwise) // the same figure counter-clockwise from its end
        std::swap(s, e);
    switch (r.Type) {
    case EMR_ARC: m_c->Arc(b.Left, b.Top, b.Right, b.Bottom, s.X, s.Y, e.X, e.Y); break;
    case EMR_CHORD: m_c->Chord(b.Left, b.Top, b.Right, b.Bottom, s.X, s.Y, e.X, e.Y); break;
    default: m_c->Pie(b.Left, b.Top, b.Right, b.Bottom, s.X, s.Y, e.X, e.Y); break;
    }
}

void TEmfPlayer::BeginPath()
{
    m_c->BeginPath();
    m_inPath = true;
}

void TEmfPlayer::EndPath()
{
    m_c->EndPath();
    m_inPath = false;
}

void TEmfPlayer::SelectClipPath(int mode)
{
    // Modes outside RGN_AND to RGN_COPY are ignored.
    if (mode >= RGN_AND && mode <= RGN_COPY)
        m_c->SelectClipPath(TRegionCombineMode(mode));
}

// cb 0 resets the clip to the starting clip or none; otherwise the region's rectangles are mapped
// to the canvas and combined under the record's mode.
void TEmfPlayer::ExtSelectClipRegion(const TEmfRecord &r)
{
    const quint32 cb = r.U32(8);
    const int mode = r.I32(12);
    if (cb == 0) {
        if (m_hasInitialClip)
            m_c->SelectClipRegion(m_initialClip, RGN_COPY);
        else
            m_c->ClearClip();
        return;
    }
    const std::vector<TRect> rects = RegionAt(r, 8, 16);
    if (mode >= RGN_AND && mode <= RGN_COPY)
        Clip(DeviceRegion(TRegion(rects)), TRegionCombineMode(mode));
}

void TEmfPlayer::PolyText(const TEmfRecord &r, bool wide)
{
    // Text blocks of 40 bytes each after the count.
    const quint32 count = r.U32(36);
    // The count is bounded by the room left after offset 40, at 40 bytes a block.
    if (count > quint32((r.Data.size() - 40) / 40))
        Invalid("texto além do registro");
    for (quint32 i = 0; i < count; ++i)
        Text(r, wide, 40 + 40 * qsizetype(i));
}

// Plays the records in order between a save and a restore of the canvas, so the picture's pen,
// brush, clip and transform changes don't outlast it.
void TEmfPlayer::Play(const std::vector<TEmfRecord> &records)
{
    // The clip at the start becomes the limit for the picture's own clip changes.
    m_hasInitialClip = m_c->HasClip();
    m_initialClip = m_c->ClipRegion();
    const int level = m_c->SaveDC();
    m_c->Pen()->SetStyle(psSolid);
    m_c->Pen()->SetColor(clBlack);
    m_c->Pen()->SetWidth(1);
    m_c->Pen()->SetMode(pmCopy);
    m_c->Brush()->SetColor(clWhite);
    m_c->SetTextAlign(TA_LEFT | TA_TOP);
    m_c->SetTextColor(clBlack);
    m_c->SetBkColor(clWhite);
    m_c->SetBkMode(OPAQUE);
    // Applies m_base before the first record, with an identity page state.
    UpdateTransform();
    for (const TEmfRecord &r : records)
        PlayRecord(r);
    m_c->RestoreDC(level);
}

} // namespace

void TMetafileCanvas::SelectClipPath(TRegionCombineMode Mode)
{
    // With no bracket left to replay, after a fill or stroke or before any path, only the record
    // is written.
    if (m_pathStart < 0) {
        Emit(TRec(EMR_SELECTCLIPPATH).U32(quint32(Mode)).Done());
        return;
    }
    // The path's region comes from playing the bracket's own records onto
    // a painter canvas, so the clip state that later clip changes combine
    // with includes the path exactly as a player will see it.
    std::vector<TEmfRecord> bracket;
    // Each record's size at offset 4 steps to the next; these records were built by TRec, whose
    // size words match their bytes.
    for (qsizetype off = m_pathStart; off + 8 <= m_body.size();) {
        const quint32 size = ReadU32(m_body, off + 4);
        bracket.push_back({ReadU32(m_body, off), m_body.mid(off, size)});
        off += size;
    }
    // The bracket is used up by this clip, as by a fill or stroke.
    m_pathStart = -1;
    // A one-pixel image suffices, since only the resulting clip region is wanted.
    QImage scratch(1, 1, QImage::Format_RGB32);
    TPainterCanvas shadow(&scratch);
    // The region box is widened to the region limit so the path's region is not cut to the
    // one-pixel image.
    shadow.SetRegionBox(QRectF(-RegionLimit, -RegionLimit, 2.0 * RegionLimit, 2.0 * RegionLimit));
    // Starting from the path's saved position lets relative records such as line-to begin where
    // they did.
    shadow.MoveTo(m_pathPos.X, m_pathPos.Y);
    TEmfPlayer(&shadow, TXForm()).Play(bracket);
    // Transform and fill mode are set before the path becomes a clip, matching the state a player
    // has at this record.
    shadow.SetWorldTransform(WorldTransform());
    shadow.SetPolyFillMode(PolyFillMode());
    shadow.SelectClipPath(RGN_COPY);
    Emit(TRec(EMR_SELECTCLIPPATH).U32(quint32(Mode)).Done());
    // m_pathClip makes ClipChanged skip its region record, since the select-clip-path record
    // already stands for this change.
    m_pathClip = true;
    // An empty result combines as an empty region.
    SelectClipRegion(shadow.HasClip() ? shadow.ClipRegion() : TRegion(), Mode);
    m_pathClip = false;
}

// Plays enhanced-metafile bytes so the picture's frame fills Dest on the canvas.
void PlayEnhMetaFile(const QByteArray &Data, TCanvas *ACanvas, const TRect &Dest)
{
    // Parsing first means a malformed file throws before anything is drawn.
    const std::vector<TEmfRecord> records = ReadEmfRecords(Data);
    const TEmfRecord &h = records.front();
    if (h.Data.size() < 88)
        Invalid("cabeçalho curto demais");
    // The frame in reference-device pixels.
    const double devCx = h.I32(72), devCy = h.I32(76), mmCx = h.I32(80), mmCy = h.I32(84);
    double l, t, r, b;
    // The frame, in hundredths of a millimetre, is used when the reference device sizes are
    // positive and the frame is not empty; otherwise the inclusive bounds in pixels are.
    if (devCx > 0 && devCy > 0 && mmCx > 0 && mmCy > 0 && h.I32(32) > h.I32(24) && h.I32(36) > h.I32(28)) {
        // E.g. frame right 2540 with a device 1920 pixels and 508 mm wide gives 2540*1920/50800 =
        // 96 pixels.
        l = h.I32(24) * devCx / (mmCx * 100);
        t = h.I32(28) * devCy / (mmCy * 100);
        r = h.I32(32) * devCx / (mmCx * 100);
        b = h.I32(36) * devCy / (mmCy * 100);
    } else {
        l = h.I32(8);
        t = h.I32(12);
        // Inclusive bounds gain one at the far edge: bounds right 95 gives 96.
        r = double(h.I32(16)) + 1;
        b = double(h.I32(20)) + 1;
    }
    // Whole reference pixels: a frame stored in 0.01 mm rounds off a pixel
    // size by a fraction that would shift every edge.
    l = std::round(l), t = std::round(t), r = std::round(r), b = std::round(b);
    // An empty or inverted frame draws nothing.
    if (r - l <= 0 || b - t <= 0)
        return;
    TXForm base;
    // Scale and offset map the frame onto Dest: a frame from 0 to 96 into a 192-wide Dest scales
    // by 2, and Dest.Left 10 with l 0 gives eDx 10.
    base.eM11 = float(Dest.Width() / (r - l));
    base.eM22 = float(Dest.Height() / (b - t));
    base.eDx = float(Dest.Left - l * base.eM11);
    base.eDy = float(Dest.Top - t * base.eM22);
    // The canvas's own transform is kept and applied after the frame mapping.
    TEmfPlayer player(ACanvas, TXForm::Multiply(base, ACanvas->WorldTransform()));
    player.Play(records);
}

// --- TMetafile -------------------------------------------------------------

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

// Copies another metafile's bytes, kind and size and notifies listeners; other sources go to the
// base class.
void TMetafile::Assign(TPersistent *Source)
{
    if (auto *m = dynamic_cast<TMetafile *>(Source)) {
        m_data = m->m_data;
        m_wmf = m->m_wmf;
        m_enhanced = m->m_enhanced;
        m_width = m->m_width;
        m_height = m->m_height;
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

// Resets to an empty enhanced metafile of size 0.
void TMetafile::Clear()
{
    m_data.clear();
    m_wmf.clear();
    m_enhanced = true;
    m_width = m_height = 0;
    Changed();
}

void TMetafile::SetWidth(int Value)
{
    // Changed is raised only for a real change.
    if (Value == m_width)
        return;
    m_width = Value;
    Changed();
}

void TMetafile::SetHeight(int Value)
{
    if (Value == m_height)
        return;
    m_height = Value;
    Changed();
}

// Width in hundredths of a millimetre at 96 dpi: 96 pixels give 2540.
int TMetafile::MMWidth() const
{
    return int(std::lround(m_width * 2540.0 / 96));
}

int TMetafile::MMHeight() const
{
    return int(std::lround(m_height * 2540.0 / 96));
}

// Rounds to whole pixels: 100 becomes 3.78, then 4.
void TMetafile::SetMMWidth(int Value)
{
    SetWidth(int(std::lround(Value * 96.0 / 2540)));
}

void TMetafile::SetMMHeight(int Value)
{
    SetHeight(int(std::lround(Value * 96.0 / 2540)));
}

// Replaces the content with freshly recorded enhanced bytes, dropping any Windows bytes kept from
// a load.
void TMetafile::SetRecorded(const QByteArray &Data, int Width, int Height)
{
    m_data = Data;
    m_wmf.clear();
    m_enhanced = true;
    m_width = Width;
    m_height = Height;
    Changed();
}

// An empty metafile draws nothing; otherwise the picture is scaled to R.
void TMetafile::Draw(TCanvas *ACanvas, const TRect &R)
{
    if (!m_data.isEmpty())
        PlayEnhMetaFile(m_data, ACanvas, R);
}

// Loads either kind: data starting with one of three leading words goes to LoadWmf, anything else
// must parse as an enhanced metafile.
void TMetafile::LoadFromData(const QByteArray &Data)
{
    if (Data.size() >= 4 && (qFromLittleEndian<quint32>(Data.constData()) == 0x9AC6CDD7u
                             || qFromLittleEndian<quint32>(Data.constData()) == 0x00090001u
                             || qFromLittleEndian<quint32>(Data.constData()) == 0x00090002u)) {
        LoadWmf(Data);
        return;
    }
    const std::vector<TEmfRecord> records = ReadEmfRecords(Data);
    const TEmfRecord &h = records.front();
    // The header's declared byte count, which ReadEmfRecords has already checked against the data.
    const qsizetype end = qsizetype(ReadU32(Data, 48));
    // Size from the frame (0.01 mm), as the framework does, else from the
    // bounds; a size no picture has refuses the data.
    double w = std::round((double(h.I32(32)) - h.I32(24)) * 96.0 / 2540);
    // E.g. a frame 2540 wide gives 96 pixels.
    double hgt = std::round((double(h.I32(36)) - h.I32(28)) * 96.0 / 2540);
    // An empty or inverted frame falls back to the inclusive bounds: left 0 and right 95 give 96.
    if (w <= 0 || hgt <= 0) {
        w = double(h.I32(16)) - h.I32(8) + 1;
        hgt = double(h.I32(20)) - h.I32(12) + 1;
    }
    // Sides over kMaxSide refuse the data.
    if (w > kMaxSide || hgt > kMaxSide)
        Invalid("moldura danificada");
    // Bytes past the declared total are dropped; a declared size under 88 keeps them all.
    m_data = Data.left(end >= 88 ? end : Data.size());
    m_wmf.clear();
    m_enhanced = true;
    // Bounds that run backwards give no size (and no integer overflow).
    m_width = w > 0 ? int(w) : 0;
    m_height = hgt > 0 ? int(hgt) : 0;
    Changed();
}

QByteArray TMetafile::SaveToData() const
{
    // Windows bytes kept from a load are returned unchanged while the metafile isn't marked
    // enhanced.
    if (!m_enhanced && !m_wmf.isEmpty())
        return m_wmf;
    // A metafile saved without the enhanced flag is written in the older
    // format, so that programs reading only that one can open it.
    if (!m_enhanced && !m_data.isEmpty())
        return EmfToWmf(m_data, m_width, m_height);
    return m_data;
}

// Renders to an image of the metafile's size on white.
QImage TMetafile::ToImage() const
{
    if (m_data.isEmpty() || m_width <= 0 || m_height <= 0)
        return QImage();
    // E.g. 20000 by 20000 is 4e8 pixels, past the 2^28 limit, and throws.
    if (qint64(m_width) * m_height > kMaxPixels)
        throw EOutOfMemory(QStringLiteral("Memória insuficiente"));
    QImage image(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The canvas lives in its own scope so it is done with the image before the image is
        // returned.
        TPainterCanvas canvas(&image);
        PlayEnhMetaFile(m_data, &canvas, TRect(0, 0, m_width, m_height));
    }
    return image;
}

namespace {

// Windows metafiles: 16-bit records of (size in words, function, params).
class TWmfReader {
public:
    // Views one Windows metafile record: at is its byte offset in data and size its byte length;
    // parameters start after its 6 bytes of size and function.
    TWmfReader(const QByteArray &data, qsizetype at, qsizetype size) : m_d(data), m_at(at), m_size(size) {}
    // Parameter i is the i-th 16-bit word after the header, refused when any part lies past the
    // record.
    qint16 P(int i) const
    {
        if (i < 0 || 6 + 2 * qsizetype(i) + 2 > m_size)
            throw EInvalidGraphic(QStringLiteral("Metarquivo inválido: parâmetro além do registro"));
        return LoadI16(m_d.constData() + m_at + 6 + 2 * i);
    }
    // Two words, low first: 0x5678 then 0x1234 give 0x12345678.
    quint32 U32(int i) const { return quint16(P(i)) | quint32(quint16(P(i + 1))) << 16; }
    // Bytes of the parameters from a byte offset, checked.
    QByteArray ParamBytes(qsizetype offset, qsizetype count) const
    {
        // offset counts from the first parameter byte.
        if (offset < 0 || count < 0 || 6 + offset + count > m_size)
            throw EInvalidGraphic(QStringLiteral("Metarquivo inválido: dados além do registro"));
        return m_d.mid(m_at + 6 + offset, count);
    }
    qsizetype ParamSize() const { return m_size - 6; }

private:
    const QByteArray &m_d;
    qsizetype m_at, m_size;
};

// A Windows metafile object as stored in its table slot between creation and selection.
struct TWmfObject {
    int Kind = 0; // 0 other, 1 pen, 2 brush, 3 font, 4 region
    TPenStyle PenStyle = psSolid;
    int Width = 1;
    TColor Color = clBlack;
    TBrushStyle BrushStyle = bsSolid;
    QString Face;
    int Height = 0, Escapement = 0, Weight = 400;
    bool Italic = false, Underline = false, StrikeOut = false;
    int Charset = 0;
    std::shared_ptr<const QImage> Pattern; // a pattern brush's picture
    bool Mono = false;                     // in the text and background colours
    std::vector<TRect> Region;
};

} // namespace

// The code page for a font character set, or CP_ACP when that page is not supported.
int WmfCodePage(int charset)
{
    const int page = CharsetToCodePage(charset);
    return IsCodePageSupported(page) ? page : CP_ACP;
}

namespace {

// 8-bit metafile text in the selected font's code page. Its advances are
// per byte: in a double-byte page each character takes the sum
// of its bytes' advances.
QString CharsetText(const QByteArray &bytes, int charset, std::vector<int> &dx)
{
    const int page = WmfCodePage(charset);
    const QString text = CodePageToUnicode(bytes, page);
    // Without advances, or with one character per byte, nothing needs merging.
    if (dx.empty() || text.size() == bytes.size())
        return text;
    std::vector<int> merged;
    merged.reserve(size_t(text.size()));
    // Walks the bytes, taking two at once where they decode to one character and giving that
    // character their summed advance: bytes A, lead, trail with advances 5, 6, 7 give 5 and 13.
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype len = i + 1 < bytes.size() && CodePageToUnicode(bytes.mid(i, 2), page).size() == 1 ? 2 : 1;
        const qsizetype units = CodePageToUnicode(bytes.mid(i, len), page).size();
        int sum = 0;
        for (qsizetype k = i; k < i + len; ++k)
            sum += dx[size_t(k)];
        // A byte run decoding to more than one UTF-16 unit gives its advance to the first unit and
        // 0 to the rest.
        for (qsizetype u = 0; u < units; ++u)
            merged.push_back(u == 0 ? sum : 0);
        i += len;
    }
    // If the walk's count disagrees with the whole-string decode, advances can't be matched to
    // characters and are dropped.
    if (qsizetype(merged.size()) == text.size())
        dx = std::move(merged);
    else
        dx.clear(); // no per-character mapping: the font's own advances
    return text;
}

TPoint WPt(const TWmfReader &r, int xAt, int yAt) { return {r.P(xAt), r.P(yAt)}; }

// Bytes of a packed bitmap's info header and colour table.
qsizetype WmfDibInfoSize(const QByteArray &dib)
{
    if (dib.size() < 12)
        throw EInvalidGraphic(QStringLiteral("Metarquivo inválido: bitmap curto demais"));
    const quint32 headerSize = qFromLittleEndian<quint32>(dib.constData());
    // Only the 12-byte core header or headers of 40 bytes and more are accepted.
    if (headerSize < 12 || headerSize > quint32(dib.size()) || (headerSize > 12 && headerSize < 40))
        throw EInvalidGraphic(QStringLiteral("Metarquivo inválido: bitmap danificado"));
    qsizetype info = headerSize;
    if (headerSize >= 40) {
        const int bpp = qFromLittleEndian<quint16>(dib.constData() + 14);
        const quint32 compression = qFromLittleEndian<quint32>(dib.constData() + 16);
        const quint32 used = qFromLittleEndian<quint32>(dib.constData() + 32);
        // A 40-byte header with compression 3 is followed by three 4-byte colour masks.
        if (compression == 3 && headerSize == 40)
            info += 12;
        // Tables for up to 8 bits hold the used count, capped at 256, or 2^bpp entries: an 8-bit
        // bitmap with 0 used adds 1024 bytes, 1064 in all.
        if (bpp <= 8)
            info += 4 * qsizetype(used ? std::min<quint32>(used, 256) : (1u << bpp));
    } else {
        const int bpp = qFromLittleEndian<quint16>(dib.constData() + 10);
        // Core tables have 3-byte entries: a 1-bit one adds 6 bytes.
        if (bpp <= 8)
            info += 3 * (qsizetype(1) << bpp);
    }
    if (info > dib.size())
        throw EInvalidGraphic(QStringLiteral("Metarquivo inválido: bitmap danificado"));
    return info;
}

// Decodes a packed bitmap: info and colour table followed directly by its bits.
QImage WmfDib(const QByteArray &dib)
{
    // Bitmaps under 40 bytes are refused, core ones included.
    if (dib.size() < 40)
        throw EInvalidGraphic(QStringLiteral("Metarquivo inválido: bitmap curto demais"));
    const qsizetype info = WmfDibInfoSize(dib);
    return DecodeDib(dib.constData(), info, dib.constData() + info, dib.size() - info);
}

// An old device bitmap's header at byte At of the parameters (type, width,
// height, bytes per line, planes, bits per pixel) and its lines, top to
// bottom, at LinesAt: set bits white, clear ones black. Only monochrome
// bitmaps are read; others give no image.
QImage WmfMonoBitmap(const TWmfReader &r, qsizetype at, qsizetype linesAt)
{
    // Width, height and bytes per line follow the type word.
    const int w = r.P(int(at / 2) + 1), h = r.P(int(at / 2) + 2), widthBytes = r.P(int(at / 2) + 3);
    const QByteArray planes = r.ParamBytes(at + 8, 2);
    // Only one plane at one bit per pixel is read, and each line must hold the width's bits: width
    // 10 needs 2 bytes.
    if (planes.at(0) != 1 || planes.at(1) != 1 || w <= 0 || h <= 0 || widthBytes < (w + 7) / 8)
        return QImage();
    const QByteArray lines = r.ParamBytes(linesAt, qsizetype(widthBytes) * h);
    QImage image(w, h, QImage::Format_RGB32);
    // Bits run most significant first: pixel 10 is in byte 1 under mask 0x20.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (uchar(lines.at(qsizetype(y) * widthBytes + x / 8)) & (0x80 >> (x % 8))) ? 0xFFFFFFFFu : 0xFF000000u);
    return image;
}

// A region object: header, then bands of (count, top, bottom, count
// x-coordinates as left-right pairs, count again).
std::vector<TRect> WmfRegion(const TWmfReader &r)
{
    // Band count at parameter word 5; bands begin at word 11.
    const int scans = quint16(r.P(5));
    std::vector<TRect> rects;
    int at = 11; // the first band, in parameter words
    for (int i = 0; i < scans; ++i) {
        const int count = quint16(r.P(at)), top = r.P(at + 1), bottom = r.P(at + 2);
        // An odd count cannot pair into left and right edges.
        if (count % 2)
            throw EInvalidGraphic(QStringLiteral("Metarquivo inválido: região danificada"));
        for (int k = 0; k < count; k += 2)
            rects.emplace_back(r.P(at + 3 + k), top, r.P(at + 4 + k), bottom);
        // Each band takes count, top, bottom, the edges and the repeated count: 4 + count words.
        at += 4 + count;
    }
    return rects;
}

// Plays the records of a Windows metafile onto a metafile canvas: the
// window and its mapping, the object table, and one call per record.
class TWmfPlayer {
public:
    // w and h are the picture's pixel size and window the placeable bounds or empty; the transform
    // is set at once so records before any window record draw.
    TWmfPlayer(TMetafileCanvas &c, bool placeable, int w, int h, const QRect &window)
        : m_c(c), m_placeable(placeable), m_w(w), m_h(h), m_wox(window.x()), m_woy(window.y()),
          m_wex(window.width()), m_wey(window.height())
    {
        Mapping();
    }
    // False at the end-of-file record.
    bool PlayRecord(quint16 function, const TWmfReader &r, qsizetype size);

private:
    // A colour from two parameter words starting at i, low 24 bits.
    static TColor ColorAt(const TWmfReader &r, int i) { return TColor(r.U32(i) & 0xFFFFFF); }
    void Mapping();
    void SetWindowOrg(int y, int x);
    void SetWindowExt(int y, int x);
    void OffsetWindowOrg(int y, int x);
    void Add(const TWmfObject &o);
    // The object of a slot in use, of that kind (any kind for -1).
    const TWmfObject *ObjectAt(int i, int kind) const;
    void SelectObject(const TWmfObject &o);
    void SaveDC();
    void RestoreDC(int rel);
    void Poly(const TWmfReader &r, bool closed);
    void PolyPolygon(const TWmfReader &r);
    void CreatePen(const TWmfReader &r);
    void CreateBrush(const TWmfReader &r);
    void CreateFont(const TWmfReader &r);
    void CreateDibPatternBrush(const TWmfReader &r);
    void CreatePatternBrush(const TWmfReader &r);
    void CreateRegion(const TWmfReader &r);
    void RegionRecord(quint16 function, const TWmfReader &r);
    void SelectClipRegion(const TWmfReader &r);
    void DeleteObject(const TWmfReader &r);
    void SelectObjectAt(const TWmfReader &r);
    void TextOut(const TWmfReader &r);
    void ExtTextOut(const TWmfReader &r);
    void PatBlt(const TWmfReader &r);
    void Blit(quint16 function, const TWmfReader &r, qsizetype size);
    void SetDibToDevice(const TWmfReader &r);

    TMetafileCanvas &m_c;
    bool m_placeable;
    int m_w, m_h;
    // Window origin and extent in logical units, as last set by the records.
    int m_wox, m_woy, m_wex, m_wey;
    // Object table by slot; m_used marks which slots hold a live object.
    std::vector<TWmfObject> m_objects;
    std::vector<bool> m_used;
    // Window origin and extent saved by each save record.
    std::vector<std::pair<QPoint, QSize>> m_windows;
};

// Dispatches one record; parameters are stored last first, so P(0) is the last argument and y
// precedes x.
bool TWmfPlayer::PlayRecord(quint16 function, const TWmfReader &r, qsizetype size)
{
    switch (function) {
    case META_EOF: return false;
    case META_SETBKCOLOR: m_c.SetBkColor(ColorAt(r, 0)); break;
    case META_SETTEXTCOLOR: m_c.SetTextColor(ColorAt(r, 0)); break;
    case META_SETBKMODE: m_c.SetBkMode(r.P(0)); break;
    case META_SETROP2: m_c.Pen()->SetMode(PenModeForRop2(r.P(0))); break;
    case META_SETPOLYFILLMODE: m_c.SetPolyFillMode(r.P(0)); break;
    case META_SETSTRETCHBLTMODE: m_c.SetStretchMode(r.P(0)); break;
    case META_SETTEXTALIGN: m_c.SetTextAlign(quint16(r.P(0))); break;
    case META_SETWINDOWORG: SetWindowOrg(r.P(0), r.P(1)); break;
    case META_SETWINDOWEXT: SetWindowExt(r.P(0), r.P(1)); break;
    case META_OFFSETWINDOWORG: OffsetWindowOrg(r.P(0), r.P(1)); break;
    // MoveTo's y is word 0 and its x word 1.
    case META_MOVETO: m_c.MoveTo(r.P(1), r.P(0)); break;
    case META_LINETO: m_c.LineTo(r.P(1), r.P(0)); break;
    // Word 3 is the left edge, word 0 the bottom.
    case META_RECTANGLE: m_c.Rectangle(r.P(3), r.P(2), r.P(1), r.P(0)); break;
    case META_ELLIPSE: m_c.Ellipse(r.P(3), r.P(2), r.P(1), r.P(0)); break;
    case META_ROUNDRECT: m_c.RoundRect(r.P(5), r.P(4), r.P(3), r.P(2), r.P(1), r.P(0)); break;
    case META_ARC: m_c.Arc(r.P(7), r.P(6), r.P(5), r.P(4), r.P(3), r.P(2), r.P(1), r.P(0)); break;
    case META_PIE: m_c.Pie(r.P(7), r.P(6), r.P(5), r.P(4), r.P(3), r.P(2), r.P(1), r.P(0)); break;
    case META_CHORD: m_c.Chord(r.P(7), r.P(6), r.P(5), r.P(4), r.P(3), r.P(2), r.P(1), r.P(0)); break;
    case META_SETPIXEL: m_c.SetPixel(r.P(3), r.P(2), ColorAt(r, 0)); break;
    case META_EXCLUDECLIPRECT: m_c.ExcludeClipRect(TRect(r.P(3), r.P(2), r.P(1), r.P(0))); break;
    case META_INTERSECTCLIPRECT: m_c.IntersectClipRect(TRect(r.P(3), r.P(2), r.P(1), r.P(0))); break;
    case META_SAVEDC: SaveDC(); break;
    case META_RESTOREDC: RestoreDC(r.P(0)); break;
    case META_POLYGON: Poly(r, true); break;
    case META_POLYLINE: Poly(r, false); break;
    case META_POLYPOLYGON: PolyPolygon(r); break;
    case META_CREATEPENINDIRECT: CreatePen(r); break;
    case META_CREATEBRUSHINDIRECT: CreateBrush(r); break;
    case META_CREATEFONTINDIRECT: CreateFont(r); break;
    case META_CREATEPALETTE: Add(TWmfObject()); break; // palettes hold a slot
    case META_DIBCREATEPATTERNBRUSH: CreateDibPatternBrush(r); break;
    case META_CREATEPATTERNBRUSH: CreatePatternBrush(r); break;
    case META_CREATEREGION: CreateRegion(r); break;
    case META_FILLREGION:
    case META_FRAMEREGION:
    case META_INVERTREGION:
    case META_PAINTREGION: RegionRecord(function, r); break;
    case META_SELECTCLIPREGION: SelectClipRegion(r); break;
    case META_DELETEOBJECT: DeleteObject(r); break;
    case META_SELECTOBJECT: SelectObjectAt(r); break;
    case META_TEXTOUT: TextOut(r); break;
    case META_EXTTEXTOUT: ExtTextOut(r); break;
    case META_PATBLT: PatBlt(r); break;
    case META_STRETCHDIB:
    case META_DIBSTRETCHBLT:
    case META_DIBBITBLT:
    case META_STRETCHBLT:
    case META_BITBLT: Blit(function, r, size); break;
    case META_SETDIBTODEV: SetDibToDevice(r); break;
    default: break;
    }
    return true;
}

// Window-to-device mapping: the scale is the picture size over the window extent, and the window
// origin maps to 0.
void TWmfPlayer::Mapping()
{
    TXForm x;
    // A non-placeable picture whose width equals the window extent's magnitude stays unscaled;
    // placeable bounds 1000 wide at 1000 units per inch give w 96 and scale 0.096.
    if (m_wex != 0 && m_wey != 0 && (m_placeable || m_w != std::abs(m_wex))) {
        x.eM11 = float(double(m_w) / m_wex);
        x.eM22 = float(double(m_h) / m_wey);
    }
    // E.g. window origin 100 at scale 0.5 gives eDx -50.
    x.eDx = -m_wox * x.eM11;
    x.eDy = -m_woy * x.eM22;
    m_c.SetWorldTransform(x);
}

void TWmfPlayer::SetWindowOrg(int y, int x)
{
    m_woy = y;
    m_wox = x;
    Mapping();
}

void TWmfPlayer::SetWindowExt(int y, int x)
{
    m_wey = y;
    m_wex = x;
    Mapping();
}

void TWmfPlayer::OffsetWindowOrg(int y, int x)
{
    m_woy += y;
    m_wox += x;
    Mapping();
}

// Puts o into the lowest free slot, growing the table when all are taken, so slot numbers match
// those the records refer to.
void TWmfPlayer::Add(const TWmfObject &o)
{
    size_t i = 0;
    while (i < m_used.size() && m_used[i])
        ++i;
    if (i == m_used.size()) {
        m_used.push_back(false);
        m_objects.emplace_back();
    }
    m_used[i] = true;
    m_objects[i] = o;
}

// Null for a slot out of range or free, or of another kind unless kind is -1.
const TWmfObject *TWmfPlayer::ObjectAt(int i, int kind) const
{
    if (i >= int(m_used.size()) || !m_used[size_t(i)])
        return nullptr;
    const TWmfObject &o = m_objects[size_t(i)];
    return kind < 0 || o.Kind == kind ? &o : nullptr;
}

// Applies a table object to the canvas: pen, brush or font fields, or for a region a new clip.
void TWmfPlayer::SelectObject(const TWmfObject &o)
{
    const TColor text = m_c.TextColor(), bk = m_c.BkColor();
    const int bkMode = m_c.BkMode();
    if (o.Kind == 1) {
        m_c.Pen()->SetColor(o.Color);
        m_c.Pen()->SetWidth(o.Width);
        m_c.Pen()->SetStyle(o.PenStyle);
    } else if (o.Kind == 2) {
        m_c.Brush()->SetColor(o.Color);
        m_c.Brush()->SetStyle(o.BrushStyle);
        if (o.Pattern && o.Mono) {
            const QImage pattern = MonoPattern(*o.Pattern, text, bk);
            m_c.Brush()->SetPattern(&pattern);
        } else {
            m_c.Brush()->SetPattern(o.Pattern.get());
        }
    } else if (o.Kind == 3) {
        if (!o.Face.isEmpty())
            m_c.Font()->SetName(o.Face);
        m_c.Font()->SetHeight(o.Height == 0 ? -12 : o.Height);
        TFontStyles st;
        if (o.Weight > 550) st.Include(fsBold);
        if (o.Italic) st.Include(fsItalic);
        if (o.Underline) st.Include(fsUnderline);
        if (o.StrikeOut) st.Include(fsStrikeOut);
        m_c.Font()->SetStyle(st);
        m_c.Font()->SetOrientation(o.Escapement);
        m_c.Font()->SetCharset(TFontCharset(o.Charset));
    } else if (o.Kind == 4) {
        // A region selected is the clip, in logical units.
        const QTransform t = m_c.WorldTransform().ToQTransform();
        // Region rectangles are logical, so the current transform maps each to device pixels
        // before it replaces the clip.
        std::vector<TRect> device;
        for (const TRect &rect : o.Region)
            device.push_back(TRect::FromQRectF(t.mapRect(rect.ToQRectF())));
        m_c.SelectClipRegion(TRegion(device), RGN_COPY);
    }
    // Colours and background mode are set back as read before the change.
    m_c.SetTextColor(text);
    m_c.SetBkColor(bk);
    m_c.SetBkMode(bkMode);
}

void TWmfPlayer::SaveDC()
{
    m_c.SaveDC();
    m_windows.push_back({QPoint(m_wox, m_woy), QSize(m_wex, m_wey)});
}

void TWmfPlayer::RestoreDC(int rel)
{
    // Only relative levels within the saved depth are honoured; the window values come back and
    // the canvas restore handles the rest.
    if (rel < 0 && -rel <= int(m_windows.size())) {
        m_c.RestoreDC(rel);
        const auto saved = m_windows[m_windows.size() + size_t(rel)];
        m_windows.resize(m_windows.size() + size_t(rel));
        m_wox = saved.first.x(), m_woy = saved.first.y(), m_wex = saved.second.width(), m_wey = saved.second.height();
    }
}

void TWmfPlayer::Poly(const TWmfReader &r, bool closed)
{
    // Count at word 0, then x and y pairs; a negative count is refused.
    const int count = r.P(0);
    if (count < 0)
        Invalid("contagem de pontos danificada");
    std::vector<TPoint> pts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        pts[size_t(i)] = WPt(r, 1 + 2 * i, 2 + 2 * i);
    if (closed)
        m_c.Polygon(pts);
    else
        m_c.Polyline(pts);
}

void TWmfPlayer::PolyPolygon(const TWmfReader &r)
{
    const int polys = r.P(0);
    if (polys < 0)
        Invalid("contagem de polígonos danificada");
    std::vector<std::vector<TPoint>> all(static_cast<size_t>(polys));
    // Points start after the count words: 3 polygons put the first point at word 4.
    int k = 1 + polys;
    for (int i = 0; i < polys; ++i) {
        const int count = r.P(1 + i);
        if (count < 0)
            Invalid("contagem de pontos danificada");
        for (int j = 0; j < count; ++j, k += 2)
            all[size_t(i)].push_back(WPt(r, k, k + 1));
    }
    m_c.PolyPolygon(all);
}

void TWmfPlayer::CreatePen(const TWmfReader &r)
{
    TWmfObject o;
    o.Kind = 1;
    // Style from the low 4 bits, over 6 becoming solid; width is the x of the width point at word
    // 1; colour at words 3 and 4.
    const int style = quint16(r.P(0)) & 0xF;
    o.PenStyle = style <= 6 ? TPenStyle(style) : psSolid;
    o.Width = r.P(1);
    o.Color = ColorAt(r, 3);
    Add(o);
}

void TWmfPlayer::CreateBrush(const TWmfReader &r)
{
    TWmfObject o;
    o.Kind = 2;
    // Style at word 0, colour at words 1 and 2, hatch at word 3; words are signed, so the hatch
    // check includes negatives.
    const int style = r.P(0), hatch = r.P(3);
    o.Color = ColorAt(r, 1);
    o.BrushStyle = style == 1 ? bsClear : style == 2 && hatch >= 0 && hatch <= 5 ? TBrushStyle(bsHorizontal + hatch) : bsSolid;
    Add(o);
}

void TWmfPlayer::CreateFont(const TWmfReader &r)
{
    TWmfObject o;
    o.Kind = 3;
    // Height at word 0, escapement at word 2, weight at word 4; italic, underline, strike-out and
    // charset are bytes 10 to 13.
    o.Height = r.P(0);
    o.Escapement = r.P(2);
    o.Weight = r.P(4);
    const QByteArray flags = r.ParamBytes(10, 4);
    o.Italic = flags.at(0) != 0;
    o.Underline = flags.at(1) != 0;
    o.StrikeOut = flags.at(2) != 0;
    o.Charset = uchar(flags.at(3));
    // The face is up to 32 bytes from byte 18, cut at its first zero byte and decoded in the
    // font's code page.
    const QByteArray face = r.ParamBytes(18, std::min<qsizetype>(32, r.ParamSize() - 18));
    o.Face = CodePageToUnicode(face.left(face.indexOf('\0') < 0 ? face.size() : face.indexOf('\0')),
                               WmfCodePage(o.Charset));
    Add(o);
}

void TWmfPlayer::CreateDibPatternBrush(const TWmfReader &r)
{
    // Style and colour usage, then a packed bitmap in its own colours.
    TWmfObject o;
    o.Kind = 2;
    // Style and usage words come first; the packed bitmap fills the rest.
    o.Pattern = std::make_shared<const QImage>(WmfDib(r.ParamBytes(4, r.ParamSize() - 4)));
    Add(o);
}

void TWmfPlayer::CreatePatternBrush(const TWmfReader &r)
{
    // An old device bitmap, 22 bytes not used, then its lines; a
    // monochrome one takes the text and background colours.
    TWmfObject o;
    // Header at byte 0, lines at byte 32: 10 header bytes plus 22 unused.
    const QImage pattern = WmfMonoBitmap(r, 0, 32);
    if (!pattern.isNull()) {
        o.Kind = 2;
        o.Mono = true;
        o.Pattern = std::make_shared<const QImage>(pattern);
    }
    // A bitmap that isn't monochrome still takes a slot, as a Kind 0 object, so later slot numbers
    // stay aligned.
    Add(o);
}

void TWmfPlayer::CreateRegion(const TWmfReader &r)
{
    TWmfObject o;
    o.Kind = 4;
    o.Region = WmfRegion(r);
    Add(o);
}

void TWmfPlayer::RegionRecord(quint16 function, const TWmfReader &r)
{
    // Fill, frame, invert and paint a region object.
    const TWmfObject *region = ObjectAt(quint16(r.P(0)), 4);
    if (!region)
        return;
    std::vector<TRect> rects = region->Region;
    // Invert and paint need no brush handle.
    if (function == META_INVERTREGION) {
        RasterFill(m_c, rects, 0x55);
        return;
    }
    if (function == META_PAINTREGION) {
        RasterFill(m_c, rects, 0xF0);
        return;
    }
    // The brush handle at word 1 must name a brush; the frame's height and width follow at words 2
    // and 3.
    const TWmfObject *brush = ObjectAt(quint16(r.P(1)), 2);
    if (!brush)
        return;
    if (function == META_FRAMEREGION) {
        // The frame: what does not stay inside the region when moved by
        // the stroke width and height each way.
        const int fh = r.P(2), fw = r.P(3);
        // As in the enhanced player, the frame is the region less what stays inside it when
        // shifted by the stroke each way.
        const TRegion whole(rects);
        TRegion inner = whole;
        for (const TPoint d : {TPoint{fw, 0}, TPoint{-fw, 0}, TPoint{0, fh}, TPoint{0, -fh}}) {
            TRegion moved = whole;
            moved.Offset(d.X, d.Y);
            inner = inner.Combined(moved, RGN_AND);
        }
        rects = whole.Combined(inner, RGN_DIFF).Rects();
    }
    // The current brush and colours are kept across the temporary selection.
    TBrush kept;
    kept.Assign(m_c.Brush());
    const TColor text = m_c.TextColor(), bk = m_c.BkColor();
    SelectObject(*brush);
    RasterFill(m_c, rects, 0xF0);
    m_c.Brush()->Assign(&kept);
    m_c.SetTextColor(text);
    m_c.SetBkColor(bk);
}

void TWmfPlayer::SelectClipRegion(const TWmfReader &r)
{
    // Selecting a region object makes it the clip.
    if (const TWmfObject *o = ObjectAt(quint16(r.P(0)), 4))
        SelectObject(*o);
}

void TWmfPlayer::DeleteObject(const TWmfReader &r)
{
    const int i = quint16(r.P(0));
    // Deleting frees the slot for the next created object; its old data stays until overwritten.
    if (i < int(m_used.size()))
        m_used[size_t(i)] = false;
}

void TWmfPlayer::SelectObjectAt(const TWmfReader &r)
{
    if (const TWmfObject *o = ObjectAt(quint16(r.P(0)), -1))
        SelectObject(*o);
}

void TWmfPlayer::TextOut(const TWmfReader &r)
{
    // Count at word 0, then the bytes padded to a word, then y and x.
    const int count = r.P(0);
    if (count < 0)
        Invalid("texto danificado");
    std::vector<int> none;
    const QString text = CharsetText(r.ParamBytes(2, count), m_c.Font()->Charset(), none);
    // E.g. 5 bytes take 3 words, putting y at word 4 and x at word 5.
    const int words = (count + 1) / 2;
    m_c.ExtTextOut(r.P(2 + words), r.P(1 + words), 0, nullptr, text);
}

void TWmfPlayer::ExtTextOut(const TWmfReader &r)
{
    // y, x, count and options at words 0 to 3, a rectangle at words 4 to 7 when the options use
    // one, then the string.
    const int y = r.P(0), x = r.P(1), count = r.P(2), options = quint16(r.P(3));
    if (count < 0)
        Invalid("texto danificado");
    qsizetype off = 8;
    TRect rect;
    const bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
    if (hasRect) {
        rect = TRect(r.P(4), r.P(5), r.P(6), r.P(7));
        off += 8;
    }
    const QByteArray bytes = r.ParamBytes(off, count);
    // The string is padded to even length.
    off += (count + 1) / 2 * 2;
    std::vector<int> dx;
    // Advances are read only when the record holds one word per byte; otherwise the font measures.
    if (r.ParamSize() >= off + 2 * qsizetype(count))
        for (int i = 0; i < count; ++i)
            dx.push_back(r.P(int(off / 2) + i));
    const QString text = CharsetText(bytes, m_c.Font()->Charset(), dx);
    // Only the opaque and clip options are passed on.
    m_c.ExtTextOut(x, y, options & (ETO_OPAQUE | ETO_CLIPPED), hasRect ? &rect : nullptr, text,
                   dx.empty() ? nullptr : dx.data());
}

void TWmfPlayer::PatBlt(const TWmfReader &r)
{
    // Operation, height, width, top, left.
    const int op = int(r.U32(0) >> 16) & 0xFF, x = r.P(5), y = r.P(4), wd = r.P(3), ht = r.P(2);
    // Operation in the high word of words 0 and 1; height, width, top and left follow; negative
    // sizes are normalised.
    RasterFill(m_c, {TRect(std::min(x, x + wd), std::min(y, y + ht), std::max(x, x + wd), std::max(y, y + ht))}, op);
}

void TWmfPlayer::Blit(quint16 function, const TWmfReader &r, qsizetype size)
{
    // The operation first; the blits without a bitmap have one unused word
    // after it (the high byte of a function is its parameter count).
    const int op = int(r.U32(0) >> 16) & 0xFF;
    // A record holding exactly its base parameters has no bitmap; k then shifts each later word by
    // one.
    const bool noBitmap = function != META_STRETCHDIB && size == 2 * ((function >> 8) + 3);
    // These two carry old device bitmaps; the DIB forms carry packed bitmaps.
    const bool oldBitmap = function == META_STRETCHBLT || function == META_BITBLT;
    const int k = noBitmap ? 1 : 0;
    int xDst, yDst, wDst, hDst, xSrc, ySrc, wSrc, hSrc;
    qsizetype dibAt;
    // Stretch-DIB keeps usage and operation before the sizes, and its bitmap from byte 22.
    if (function == META_STRETCHDIB) {
        hSrc = r.P(3), wSrc = r.P(4), ySrc = r.P(5), xSrc = r.P(6);
        hDst = r.P(7), wDst = r.P(8), yDst = r.P(9), xDst = r.P(10);
        dibAt = 22;
    } else if (function == META_DIBSTRETCHBLT || function == META_STRETCHBLT) {
        hSrc = r.P(2 + k), wSrc = r.P(3 + k), ySrc = r.P(4 + k), xSrc = r.P(5 + k);
        hDst = r.P(6 + k), wDst = r.P(7 + k), yDst = r.P(8 + k), xDst = r.P(9 + k);
        dibAt = 20;
    } else {
        // Plain blits have one size for both source and destination.
        ySrc = r.P(2 + k), xSrc = r.P(3 + k), hDst = hSrc = r.P(4 + k), wDst = wSrc = r.P(5 + k);
        yDst = r.P(6 + k), xDst = r.P(7 + k);
        dibAt = 16;
    }
    const TRect dest(xDst, yDst, xDst + wDst, yDst + hDst);
    // Without a bitmap only the brush and destination take part.
    if (noBitmap) {
        RasterBlit(m_c, dest, QImage(), op);
        return;
    }
    QImage image;
    if (oldBitmap) {
        // Only monochrome device bitmaps are drawn, in the text and
        // background colours.
        image = WmfMonoBitmap(r, dibAt, dibAt + 10);
        if (image.isNull())
            return;
        // Clear bits become the text colour and set bits the background.
        image = MonoPattern(image, m_c.TextColor(), m_c.BkColor());
    } else {
        image = WmfDib(r.ParamBytes(dibAt, r.ParamSize() - dibAt));
    }
    // Device bitmaps count their lines from the top, the others from the
    // bottom.
    const QRect src = QRect(xSrc, oldBitmap ? ySrc : image.height() - ySrc - hSrc, wSrc, hSrc)
                          .normalized()
                          .intersected(image.rect());
    // E.g. a bottom-up bitmap 50 high with ySrc 10 and height 20 takes rows 20 to 39.
    if (src.isEmpty())
        return;
    if (src != image.rect())
        image = image.copy(src);
    RasterBlit(m_c, dest, image, op);
}

void TWmfPlayer::SetDibToDevice(const TWmfReader &r)
{
    // Usage, scan count, first scan, source y and x, height, width,
    // destination y and x, then the packed bitmap.
    const QByteArray dib = r.ParamBytes(18, r.ParamSize() - 18);
    // Info and colour table lead the packed bitmap; the rest are the band's bits.
    const qsizetype info = WmfDibInfoSize(dib);
    // Destination x and y at words 8 and 7, source x and y at 4 and 3, width and height at 6 and
    // 5, first scan and scan count at 2 and 1.
    DrawDeviceBits(m_c, dib.left(info), dib.constData() + info, dib.size() - info, r.P(8), r.P(7), r.P(4), r.P(3),
                   r.P(6), r.P(5), quint16(r.P(2)), quint16(r.P(1)));
}

} // namespace

// Validates a Windows metafile, works out its pixel size, and converts it by playing each record
// onto a metafile canvas; the converted enhanced bytes draw it and the original bytes are kept for
// saving.
void TMetafile::LoadWmf(const QByteArray &Data)
{
    auto invalid = [](const char *what) -> void {
        throw EInvalidGraphic(InvalidMetafileText(QString::fromUtf8(what)));
    };
    const char *d = Data.constData();
    const qsizetype n = Data.size();
    qsizetype at = 0;
    bool placeable = false;
    int left = 0, top = 0, right = 0, bottom = 0, inch = 0;
    // A placeable header is 22 bytes: bounds at 6 to 12 and units per inch at 14.
    if (n >= 22 && qFromLittleEndian<quint32>(d) == 0x9AC6CDD7u) {
        placeable = true;
        left = qFromLittleEndian<qint16>(d + 6);
        top = qFromLittleEndian<qint16>(d + 8);
        right = qFromLittleEndian<qint16>(d + 10);
        bottom = qFromLittleEndian<qint16>(d + 12);
        inch = qFromLittleEndian<quint16>(d + 14);
        at = 22;
    }
    // The standard header is 18 bytes with its size in words, 9, at offset 2 and a type of 1 or 2
    // at 0.
    if (at + 18 > n || qFromLittleEndian<quint16>(d + at + 2) != 9)
        invalid("sem cabeçalho");
    const quint16 kind = qFromLittleEndian<quint16>(d + at);
    if (kind != 1 && kind != 2)
        invalid("sem cabeçalho");
    at += 18;

    // Check every record's size first and find the window extent.
    int wex = 0, wey = 0;
    bool eof = false;
    // This first pass checks each record size up to the end record, so the playing pass below can
    // step by size without checks.
    for (qsizetype p = at; p + 6 <= n;) {
        const quint32 words = qFromLittleEndian<quint32>(d + p);
        const quint16 function = qFromLittleEndian<quint16>(d + p + 4);
        // A record has at least 3 words, its size and function; words is compared with the halved
        // remainder so doubling cannot overflow.
        if (words < 3 || qsizetype(words) > (n - p) / 2)
            invalid("tamanho de registro danificado");
        // The first window-extent record with a nonzero x extent sets the size used when there is
        // no placeable header.
        if (function == META_SETWINDOWEXT && wex == 0 && words >= 5) {
            wey = qFromLittleEndian<qint16>(d + p + 6);
            wex = qFromLittleEndian<qint16>(d + p + 8);
        }
        p += qsizetype(words) * 2;
        if (function == META_EOF) {
            eof = true;
            break;
        }
    }
    if (!eof)
        invalid("sem registro de fim de arquivo");

    int w, h;
    // Placeable size: bounds over units per inch at 96 dpi, e.g. 1440 units at 1440 per inch give
    // 96 pixels.
    if (placeable && inch > 0) {
        w = int(std::lround(std::abs(right - left) * 96.0 / inch));
        h = int(std::lround(std::abs(bottom - top) * 96.0 / inch));
    } else {
        w = std::abs(wex);
        h = std::abs(wey);
    }
    // Sizes of 0 or past kMaxSide refuse the data.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        invalid("tamanho danificado");

    // A temporary metafile receives the recording; the canvas's destructor, at the end of the
    // inner scope, writes its bytes.
    TMetafile target;
    target.SetWidth(w);
    target.SetHeight(h);
    {
        TMetafileCanvas c(&target);
        // Without a placeable header the window starts empty, leaving the transform unscaled until
        // a window record.
        TWmfPlayer player(c, placeable, w, h,
                          placeable ? QRect(left, top, right - left, bottom - top) : QRect(0, 0, 0, 0));
        for (qsizetype p = at; p + 6 <= n;) {
            const qsizetype size = qsizetype(qFromLittleEndian<quint32>(d + p)) * 2;
            const quint16 function = qFromLittleEndian<quint16>(d + p + 4);
            const TWmfReader r(Data, p, size);
            p += size;
            // Playing stops at the end record, which the first pass required.
            if (!player.PlayRecord(function, r, size))
                break;
        }
    }
    // The converted bytes come from the temporary, and the original bytes are kept so SaveToData
    // returns them while the metafile is not enhanced.
    m_data = target.m_data;
    m_wmf = Data;
    m_enhanced = false;
    m_width = w;
    m_height = h;
    Changed();
}
