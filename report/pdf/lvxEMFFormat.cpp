/*
 * Checks and reads enhanced-metafile records kept as raw little-endian byte buffers. A record
 * object reads its bytes from a stream, requires the size stored in the record to match the size
 * it was asked to read, and then runs CheckRecord. CheckRecord tests each count and offset that
 * the accessors below later follow, so that they stay inside the record. Accessors read through
 * U32At, I32At and CheckRange, which throw EInvalidGraphic instead of reading past nSize. The file
 * also turns bitmap records into standalone bitmap files, reverses premultiplied alpha, and keeps
 * a table of stock pens, brushes and fonts that exists for the program's whole run.
 */
#include "report/pdf/lvxEMFFormat.h"
#include "platform/core/ErrorTexts.h"
#include "report/model/lvxTypes.h"
#include "platform/core/Streams.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pictures.h"
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

// Records are laid over these structs byte for byte, so each struct must keep its size in the
// record format; a layout change fails here at compile time rather than misreading fields.
static_assert(sizeof(TEMRHeader) == 108);
static_assert(sizeof(TEMRExtTextOut) == 76);
static_assert(sizeof(TEMRExtCreateFontIndirectW) == 332);
static_assert(sizeof(TEMRStretchDIBits) == 80);
static_assert(sizeof(TEMRBitBlt) == 100);
static_assert(sizeof(TEMRStretchBlt) == 108);
static_assert(sizeof(TEMRMaskBlt) == 128);
static_assert(sizeof(TEMRPLGBlt) == 140);
static_assert(sizeof(TEMRSetDIBitsToDevice) == 76);
static_assert(sizeof(TEMRExtCreatePen) == 52);
static_assert(sizeof(TEMRCreatePen) == 28);
static_assert(sizeof(TEMRCreateBrushIndirect) == 24);

namespace {

// Marked noreturn so that each check can end on it without a return value.
[[noreturn]] void Invalid(const QString &What)
{
    throw EInvalidGraphic(InvalidMetafileText(What));
}

// Fixed part of each record type, up to its last field that is read; by
// type number, from 0.
constexpr quint16 kMinSize[EMR_MAX + 1] = {
    8,                                      // 0
    88, 28, 28, 28, 28, 28, 32, 32,         // 1 header, 2-6 poly, 7-8 poly-poly
    16, 16, 16, 16, 16, 20, 20, 12,         // 9-13 ext/org, 14 eof, 15 pixel, 16 mapper flags
    12, 12, 12, 12, 12, 12, 32, 12, 12,     // 17-22 modes, 23 colour adjustment, 24-25 colours
    16, 16, 8, 24, 24, 24, 24, 8, 12,       // 26 offset clip, 27 move, 28 meta rgn, 29-30 clip, 31-32 scale, 33-34
    32, 36, 12, 28, 24, 12, 28, 24, 24,     // 35-36 transform, 37 select, 38 pen, 39 brush, 40 delete, 41 angle arc, 42-43
    32, 40, 40, 40, 12, 16, 20, 16, 8,      // 44 round rect, 45-47 arcs, 48-52 palettes
    24, 16, 40, 28, 12, 12, 8, 8, 8,        // 53 flood fill, 54 line, 55 arc to, 56 poly draw, 57-58, 59-61 path
    24, 24, 24, 8, 8, 12, 8, 8, 12,         // 62-64 paint path, 65-66, 67 clip path, 68-69, 70 comment
    32, 40, 28, 28, 16, 100, 108, 128, 140, // 71-74 regions, 75 clip region, 76-79 blits
    76, 80, 104, 76, 76, 28, 28, 28, 28,    // 80-81 dibits, 82 font, 83-84 text, 85-88 poly16
    28, 32, 32, 28, 32, 32, 52, 40, 40,     // 89, 90-91 poly-poly16, 92 poly draw16, 93-94 brushes, 95 pen, 96-97
    12, 12, 12, 12, 12, 28, 48, 16, 16,     // 98 icm, 99-101 colour spaces, 102-103 gl, 104 pixel format, 105-106
    8, 36, 16, 20, 24, 20, 20, 108, 12,     // 107 start doc, 108 small text, 109, 110, 111, 112-113, 114 alpha, 115
    108, 8, 36, 12, 16, 24, 12,             // 116 transparent blt, 117, 118 gradient, 119-122
};

// One stock object's settings; Face is a null-terminated UTF-16 name and is used only when Kind is
// 3.
struct TStockDef {
    int Kind; // 0 none, 1 brush, 2 pen, 3 font
    quint32 Style, Color;
    const char16_t *Face;
    quint8 CharSet;
};

// Indexed by stock number n, whose handle is EMF_STOCK_OBJECT + n; entries with Kind 0 get no
// object.
constexpr TStockDef kStockDefs[EMF_STOCK_COUNT] = {
    {1, 0, 0xFFFFFF, nullptr, 0}, {1, 0, 0xC0C0C0, nullptr, 0}, {1, 0, 0x808080, nullptr, 0},
    {1, 0, 0x404040, nullptr, 0}, {1, 0, 0, nullptr, 0},        {1, 1, 0, nullptr, 0},
    {2, 0, 0xFFFFFF, nullptr, 0}, {2, 0, 0, nullptr, 0},        {2, 5, 0, nullptr, 0},
    {0, 0, 0, nullptr, 0},        {3, 0, 0, u"Terminal", 255},  {3, 0, 0, u"Courier", 0},
    {3, 0, 0, u"Serif", 0},       {3, 0, 0, u"System", 1},      {3, 0, 0, u"System", 1},
    {0, 0, 0, nullptr, 0},        {3, 0, 0, u"Fixedsys", 1},    {3, 0, 0, u"Serif", 1},
    {1, 0, 0xFFFFFF, nullptr, 0}, {2, 0, 0, nullptr, 0},
};

// Has static storage, so it is zeroed before gStockLifetime runs; the first FreeStockObjects call
// then deletes only null pointers.
TEnhMetaObj *gStock[EMF_STOCK_COUNT] = {};

// Built when the unit starts, freed when it ends.
struct TStockLifetime {
    // A static instance, so the table is built during static initialisation and freed at program
    // exit.
    TStockLifetime() { CreateStockObjects(); }
    ~TStockLifetime() { FreeStockObjects(); }
} gStockLifetime;

TEnhMetaData *AllocRecord(quint32 Size)
{
    // Raw bytes with no constructor run; every buffer from here must be released with ::operator
    // delete, as the destructor does.
    return static_cast<TEnhMetaData *>(::operator new(Size));
}

} // namespace

quint32 EMFMinRecordSize(quint32 Type)
{
    // Types outside the table only need the 8-byte record header.
    return Type >= EMR_MIN && Type <= EMR_MAX ? kMinSize[Type] : 8;
}

// --- TEnhMetaObj ----------------------------------------------------------------

TEnhMetaObj::TEnhMetaObj(TStream *Stream, quint32 Size)
{
    // Eight bytes is the type-and-size header that every record starts with.
    if (Size < 8)
        Invalid(QStringLiteral("tamanho de registro %1").arg(Size));
    // The whole record, header included, is read into one buffer.
    FP = AllocRecord(Size);
    try {
        Stream->ReadBuffer(FP, Size);
        // The size stored inside the record must match the size the caller read; otherwise later
        // offsets would be checked against the wrong length.
        if (FP->EMR.nSize != Size)
            Invalid(QStringLiteral("tamanho de registro %1").arg(FP->EMR.nSize));
        CheckRecord();
    } catch (...) {
        ::operator delete(FP);
        FP = nullptr;
        throw;
    }
}

// Copies nSize bytes starting at EMR, so the caller must own that many bytes there; CheckRecord is
// not run on this path.
TEnhMetaObj::TEnhMetaObj(const TEMR *EMR)
{
    if (EMR->nSize < 8)
        Invalid(QStringLiteral("tamanho de registro %1").arg(EMR->nSize));
    FP = AllocRecord(EMR->nSize);
    std::memcpy(FP, EMR, EMR->nSize);
}

TEnhMetaObj::~TEnhMetaObj()
{
    ::operator delete(FP);
}

quint32 TEnhMetaObj::U32At(quint32 Offset) const
{
    CheckRange(Offset, 4);
    // Little-endian read, so the result does not depend on the host's byte order or on the
    // alignment of Offset.
    return qFromLittleEndian<quint32>(Data() + Offset);
}

void TEnhMetaObj::CheckRange(quint64 Offset, quint64 Length) const
{
    // Adds in 64 bits so a large offset cannot wrap past zero: Offset 0xFFFFFFF0 with Length 0x20
    // gives 0x100000010, which exceeds any nSize.
    if (Offset + Length > FP->EMR.nSize)
        Invalid(QStringLiteral("o registro %1 passa do seu tamanho").arg(FP->EMR.iType));
}

QByteArray TEnhMetaObj::ReadAnsiAt(quint32 n, quint32 Offset) const
{
    // n may be zero, which gives an empty array; Offset must still be no greater than nSize.
    CheckRange(Offset, n);
    return QByteArray(Data() + Offset, n);
}

QString TEnhMetaObj::ReadWideAt(quint32 n, quint32 Offset) const
{
    // n counts UTF-16 units of two bytes each, with no terminator required.
    CheckRange(Offset, quint64(n) * 2);
    QString s(qsizetype(n), Qt::Uninitialized);
    for (quint32 i = 0; i < n; ++i)
        s[i] = QChar(qFromLittleEndian<quint16>(Data() + Offset + 2 * i));
    return s;
}

void TEnhMetaObj::CheckRecord() const
{
    const quint32 type = FP->EMR.iType, size = FP->EMR.nSize;
    // Applies first to every type, so handlers can read each fixed field without a check; types
    // that have no case below get only this test.
    if (size < EMFMinRecordSize(type))
        Invalid(QStringLiteral("registro %1 de %2 bytes").arg(type).arg(size));
    const TEnhMetaData &d = *FP;
    switch (type) {
    case EMR_HEADER: CheckHeader(); break;
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO: CheckPoints(8); break;
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: CheckPoints(4); break;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON: CheckPolyPoly(8); break;
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16: CheckPolyPoly(4); break;
    // A point and its one-byte type each.
    case EMR_POLYDRAW: CheckRange(28, quint64(d.PolyDraw.cptl) * 9); break;
    // Sixteen-bit points take four bytes, plus one type byte each.
    case EMR_POLYDRAW16: CheckRange(28, quint64(d.PolyDraw16.cpts) * 5); break;
    case EMR_EOF: CheckPalette(); break;
    case EMR_CREATEPALETTE: CheckRange(16, quint64(d.CreatePalette.palNumEntries) * 4); break;
    case EMR_SETPALETTEENTRIES: CheckRange(20, quint64(d.SetPaletteEntries.cEntries) * 4); break;
    case EMR_GDICOMMENT: CheckRange(12, d.GDIComment.cbData); break;
    case EMR_FILLRGN: CheckRange(32, d.FillRgn.cbRgnData); break;
    case EMR_FRAMERGN: CheckRange(40, d.FrameRgn.cbRgnData); break;
    case EMR_INVERTRGN:
    case EMR_PAINTRGN: CheckRange(28, d.InvertRgn.cbRgnData); break;
    case EMR_EXTSELECTCLIPRGN: CheckClipRegion(); break;
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT:
        CheckBitmap(d.BitBlt.offBmiSrc, d.BitBlt.cbBmiSrc, d.BitBlt.offBitsSrc, d.BitBlt.cbBitsSrc);
        break;
    case EMR_MASKBLT: CheckMaskBlt(); break;
    case EMR_PLGBLT: CheckPLGBlt(); break;
    case EMR_SETDIBITSTODEVICE:
        CheckBitmap(d.SetDIBitsToDevice.offBmiSrc, d.SetDIBitsToDevice.cbBmiSrc, d.SetDIBitsToDevice.offBitsSrc,
                    d.SetDIBitsToDevice.cbBitsSrc);
        break;
    case EMR_STRETCHDIBITS:
        CheckBitmap(d.StretchDIBits.offBmiSrc, d.StretchDIBits.cbBmiSrc, d.StretchDIBits.offBitsSrc,
                    d.StretchDIBits.cbBitsSrc);
        break;
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
        CheckBitmap(d.CreateMonoBrush.offBmi, d.CreateMonoBrush.cbBmi, d.CreateMonoBrush.offBits,
                    d.CreateMonoBrush.cbBits);
        break;
    case EMR_EXTCREATEPEN: CheckExtCreatePen(); break;
    case EMR_EXTTEXTOUTA: CheckText(d.ExtTextOutA.emrtext, 1); break;
    case EMR_EXTTEXTOUTW: CheckText(d.ExtTextOutW.emrtext, 2); break;
    case EMR_POLYTEXTOUTA: CheckPolyText(1); break;
    case EMR_POLYTEXTOUTW: CheckPolyText(2); break;
    case EMR_SMALLTEXTOUT: CheckSmallText(); break;
    default: break;
    }
}

void TEnhMetaObj::CheckHeader() const
{
    const TEMRHeader &h = FP->Header;
    // Description and pixel format are only checked when their counts are non-zero, because an
    // offset with nothing to read may hold any value.
    if (h.nDescription)
        CheckRange(h.offDescription, quint64(h.nDescription) * 2);
    // The pixel-format fields exist only in headers of at least 100 bytes.
    if (h.emr.nSize >= 100 && h.cbPixelFormat)
        CheckRange(h.offPixelFormat, h.cbPixelFormat);
}

void TEnhMetaObj::CheckPalette() const
{
    // Without entries the offset is not read.
    if (FP->EoF.nPalEntries)
        CheckRange(FP->EoF.offPalEntries, quint64(FP->EoF.nPalEntries) * 4);
}

void TEnhMetaObj::CheckPoints(quint32 PointSize) const
{
    // Points start at byte 28; e.g. cptl 3 with 8-byte points needs bytes 28 to 51.
    CheckRange(28, quint64(FP->Polyline.cptl) * PointSize);
}

void TEnhMetaObj::CheckPolyPoly(quint32 PointSize) const
{
    const quint32 nPolys = FP->PolyPolygon.nPolys, count = FP->PolyPolygon.cptl;
    // The per-polygon counts (4 bytes each) come first, then all the points: with nPolys 2, counts
    // 3 and 4, cptl 7 and 8-byte points, 8 + 56 bytes are needed from offset 32, so nSize must be
    // at least 96.
    CheckRange(32, quint64(nPolys) * 4 + quint64(count) * PointSize);
    // The counts are summed in 64 bits; a sum above cptl would make PolyOffset point into points
    // the record does not hold.
    quint64 sum = 0;
    for (quint32 i = 0; i < nPolys; ++i)
        sum += qFromLittleEndian<quint32>(Data() + 32 + 4 * quint64(i));
    if (sum > count)
        Invalid(QStringLiteral("o registro %1 conta mais pontos do que tem").arg(FP->EMR.iType));
}

void TEnhMetaObj::CheckBitmap(quint32 OffBmi, quint32 CbBmi, quint32 OffBits, quint32 CbBits) const
{
    CheckRange(OffBmi, CbBmi);
    CheckRange(OffBits, CbBits);
}

void TEnhMetaObj::CheckMaskBlt() const
{
    const TEMRMaskBlt &m = FP->MaskBlt;
    CheckBitmap(m.offBmiSrc, m.cbBmiSrc, m.offBitsSrc, m.cbBitsSrc);
    CheckBitmap(m.offBmiMask, m.cbBmiMask, m.offBitsMask, m.cbBitsMask);
}

void TEnhMetaObj::CheckPLGBlt() const
{
    const TEMRPLGBlt &p = FP->PLGBlt;
    CheckBitmap(p.offBmiSrc, p.cbBmiSrc, p.offBitsSrc, p.cbBitsSrc);
    CheckBitmap(p.offBmiMask, p.cbBmiMask, p.offBitsMask, p.cbBitsMask);
}

void TEnhMetaObj::CheckExtCreatePen() const
{
    const TEMRExtCreatePen &p = FP->ExtCreatePen;
    CheckBitmap(p.offBmi, p.cbBmi, p.offBits, p.cbBits);
    // Style entries of 4 bytes each follow the 52-byte fixed part.
    CheckRange(52, quint64(p.elp.elpNumEntries) * 4);
}

void TEnhMetaObj::CheckClipRegion() const
{
    const quint32 cb = FP->ExtSelectClipRgn.cbRgnData;
    // A zero length means no region; PRegionData then returns null.
    if (cb == 0)
        return;
    // The region data starts at byte 16 of the record.
    CheckRange(16, cb);
    // The rectangle count sits in the region's header: a region shorter
    // than its header has none to read.
    if (cb < 32)
        Invalid(QStringLiteral("região de %1 bytes").arg(cb));
    // Byte 24 is byte 8 of the region header; each rectangle after the 32-byte header takes 16
    // bytes, so 3 rectangles need cb of at least 80.
    const quint32 n = qFromLittleEndian<quint32>(Data() + 24);
    if (32 + quint64(n) * 16 > cb)
        Invalid(QStringLiteral("região de %1 retângulos em %2 bytes").arg(n).arg(cb));
}

void TEnhMetaObj::CheckText(const TEMRText &Text, quint32 CharSize) const
{
    // No characters means neither offset is read, so neither one is checked.
    if (Text.nChars == 0)
        return;
    CheckRange(Text.offString, quint64(Text.nChars) * CharSize);
    // With bit 0x2000 set each character has a pair of 4-byte values, as OutputDy reads, not a
    // single one.
    const quint64 dx = (Text.fOptions & 0x2000) ? 8 : 4;
    CheckRange(Text.offDx, quint64(Text.nChars) * dx);
}

void TEnhMetaObj::CheckPolyText(quint32 CharSize) const
{
    // Read as signed so that a count with its top bit set is rejected instead of taken as a huge
    // loop.
    const qint32 n = FP->PolyTextOutW.cStrings;
    if (n < 0)
        Invalid(QStringLiteral("registro %1 com %2 textos").arg(FP->EMR.iType).arg(n));
    // Each text block takes 40 bytes, starting at offset 40; every block's own string and spacing
    // array is then checked.
    CheckRange(40, quint64(n) * 40);
    for (qint32 i = 0; i < n; ++i) {
        TEMRText t;
        // Copied out because a block at 40 + 40 * i need not be aligned for direct access.
        std::memcpy(&t, Data() + 40 + 40 * qint64(i), sizeof t);
        CheckText(t, CharSize);
    }
}

void TEnhMetaObj::CheckSmallText() const
{
    const TEMRSmallTextOut &t = FP->SmallTextOut;
    // Bit 0x100 moves the string from offset 52 to offset 36; bit 0x200 makes each character one
    // byte instead of two. E.g. cChars 10 with 0x100 set and 0x200 clear needs 20 bytes from 36,
    // so nSize must be at least 56.
    const quint32 at = (t.fuOptions & 0x100) ? 36 : 52;
    CheckRange(at, quint64(t.cChars) * ((t.fuOptions & 0x200) ? 1 : 2));
}

// --- header, end of file ------------------------------------------------------

QString TEnhMetaHeaderObj::Description() const
{
    return ReadWideAt(FP->Header.nDescription, FP->Header.offDescription);
}

int TEnhMetaHeaderObj::Extension() const
{
    // The description, when present, starts where the header's fixed fields end, so its offset
    // measures the header length; without one the record size is used. E.g. size 108 with no
    // description gives 2, and a description at 100 gives 1.
    const quint32 at = FP->Header.offDescription ? FP->Header.offDescription : FP->Header.emr.nSize;
    if (at > 107)
        return 2;
    if (at >= 100)
        return 1;
    if (at >= 88)
        return 0;
    return -1;
}

QByteArray TEnhMetaHeaderObj::PixelFormatDescriptor() const
{
    // Asks for all three conditions so that a short header's unrelated bytes are never taken as
    // the pixel-format fields.
    if (Extension() < 1 || Size() < 100 || FP->Header.cbPixelFormat == 0)
        return QByteArray();
    return ReadAnsiAt(FP->Header.cbPixelFormat, FP->Header.offPixelFormat);
}

std::vector<quint32> TEoFObj::PalEntries() const
{
    // Each entry is a 4-byte value; CheckPalette has already bounded the whole array.
    std::vector<quint32> out(FP->EoF.nPalEntries);
    for (quint32 i = 0; i < FP->EoF.nPalEntries; ++i)
        out[i] = U32At(FP->EoF.offPalEntries + 4 * i);
    return out;
}

// --- poly-poly records ------------------------------------------------------------

namespace {

quint32 PolyOffset(const TEnhMetaObj &R, quint32 Poly, quint32 Point, quint32 PointSize)
{
    const quint32 nPolys = R.U32At(24);
    // Both indices are checked first; each count is read through U32At, so a bad index throws
    // instead of reading past the record.
    if (Poly >= nPolys || Point >= R.U32At(32 + 4 * Poly))
        throw EInvalidGraphic(InvalidMetafileText(QStringLiteral("ponto %1 do polígono %2").arg(Point).arg(Poly)));
    // Counts the points of all earlier polygons to find where polygon Poly starts.
    quint64 before = 0;
    for (quint32 i = 0; i < Poly; ++i)
        before += R.U32At(32 + 4 * i);
    // In range: the record check bounds the counts by the points it holds.
    return quint32(32 + 4 * quint64(nPolys) + PointSize * before + PointSize * quint64(Point));
}

} // namespace

quint32 TEMRPolyPolygon16Obj::PointCount(quint32 Poly) const
{
    // An index out of range yields 0 points instead of throwing.
    return Poly < PolyCount() ? U32At(32 + 4 * Poly) : 0;
}

quint32 TEMRPolyPolygon16Obj::PolyPointOffset(quint32 Poly, quint32 Point) const
{
    return PolyOffset(*this, Poly, Point, 4);
}

TPointS TEMRPolyPolygon16Obj::PolyPoint(quint32 Poly, quint32 Point) const
{
    const quint32 at = PolyPointOffset(Poly, Point);
    // Checked again because the offset reaches the two 16-bit reads directly, not through I32At.
    CheckRange(at, 4);
    return {qFromLittleEndian<qint16>(Data() + at), qFromLittleEndian<qint16>(Data() + at + 2)};
}

quint32 TEMRPolyPolygonObj::PointCount(quint32 Poly) const
{
    return Poly < PolyCount() ? U32At(32 + 4 * Poly) : 0;
}

quint32 TEMRPolyPolygonObj::PolyPointOffset(quint32 Poly, quint32 Point) const
{
    return PolyOffset(*this, Poly, Point, 8);
}

TPointL TEMRPolyPolygonObj::PolyPoint(quint32 Poly, quint32 Point) const
{
    const quint32 at = PolyPointOffset(Poly, Point);
    return {I32At(at), I32At(at + 4)};
}

// --- clip region ------------------------------------------------------------------

const TEMFRegionData *TEMRExtSelectClipRgnObj::PRegionData() const
{
    // Follows CheckClipRegion: a zero length has no header to point at.
    if (FP->ExtSelectClipRgn.cbRgnData == 0)
        return nullptr;
    return reinterpret_cast<const TEMFRegionData *>(Data() + 16);
}

quint32 TEMRExtSelectClipRgnObj::RegionCount() const
{
    const TEMFRegionData *r = PRegionData();
    return r ? r->nCount : 0;
}

TRectL TEMRExtSelectClipRgnObj::Region(quint32 i) const
{
    if (i >= RegionCount())
        throw EInvalidGraphic(InvalidMetafileText(QStringLiteral("retângulo %1 da região").arg(i)));
    // Rectangles follow the region's 32-byte header, which starts at byte 16, so rectangle i is at
    // 48 + 16 * i.
    const quint32 at = 48 + 16 * i;
    return {I32At(at), I32At(at + 4), I32At(at + 8), I32At(at + 12)};
}

// --- text -------------------------------------------------------------------------

std::vector<qint32> TEMRExtTextOutWObj::OutputDx() const
{
    const TEMRText &t = FP->ExtTextOutW.emrtext;
    // With bit 0x2000 the array holds pairs, and this reads the first of each pair.
    const quint32 step = (t.fOptions & 0x2000) ? 8 : 4;
    std::vector<qint32> out(t.nChars);
    for (quint32 i = 0; i < t.nChars; ++i)
        out[i] = I32At(t.offDx + step * i);
    return out;
}

std::vector<qint32> TEMRExtTextOutWObj::OutputDy() const
{
    const TEMRText &t = FP->ExtTextOutW.emrtext;
    // Without bit 0x2000 there are no vertical values, so the result is empty rather than zeros.
    if (!(t.fOptions & 0x2000))
        return {};
    std::vector<qint32> out(t.nChars);
    for (quint32 i = 0; i < t.nChars; ++i)
        out[i] = I32At(t.offDx + 8 * i + 4);
    return out;
}

qint64 TEMRExtTextOutWObj::TextLength() const
{
    qint64 sum = 0;
    // Negative advances are skipped: dx values 5, -2 and 7 give 12.
    for (qint32 v : OutputDx())
        if (v >= 0)
            sum += v;
    return sum;
}

QString TEMRExtTextOutWObj::OutputString(const QString &FontName, bool IsRTL) const
{
    const TEMRText &t = FP->ExtTextOutW.emrtext;
    QString s = ReadWideAt(t.nChars, t.offString);
    if ((t.fOptions & 0x10) && !s.isEmpty()) {
        // Glyph indices back to the first character of the font using each.
        TFontFaceRef face;
        try {
            face = TFontService::Instance().Resolve(FontName, false, false).Face;
        } catch (const EInvalidOperation &) {
            // The caller gets an empty string in place of characters mapped without a font.
            return QString(); // no font to map with: the text is lost, not guessed
        }
        if (!face)
            return QString();
        // Maps each glyph back to a character; emplace keeps the first character the font's map
        // lists for a glyph, and characters above 0xFFFF or mapped to glyph 0 are left out.
        std::unordered_map<unsigned, char16_t> first;
        for (const auto &[ch, glyph] : face->CharacterMap())
            if (glyph != 0 && ch <= 0xFFFF)
                first.emplace(glyph, char16_t(ch));
        for (qsizetype i = 0; i < s.size(); ++i) {
            const auto it = first.find(s.at(i).unicode());
            // A glyph that no character maps to becomes '?'.
            s[i] = it != first.end() ? QChar(it->second) : QChar(u'?');
        }
    }
    // Right-to-left text is reversed as a whole, one UTF-16 unit at a time.
    if (IsRTL && s.size() > 1)
        std::reverse(s.begin(), s.end());
    return s;
}

QByteArray TEMRExtTextOutAObj::OutputString() const
{
    const TEMRText &t = FP->ExtTextOutA.emrtext;
    return ReadAnsiAt(t.nChars, t.offString);
}

const TEMRText &TEMRPolyTextOutWObj::Block(quint32 Index) const
{
    if (Index >= Count())
        throw EInvalidGraphic(InvalidMetafileText(QStringLiteral("texto %1").arg(Index)));
    // Index was checked against Count(), and CheckPolyText bounded every block.
    return *reinterpret_cast<const TEMRText *>(Data() + 40 + 40 * Index);
}

QString TEMRPolyTextOutWObj::OutputString(quint32 Index) const
{
    const TEMRText &t = Block(Index);
    return ReadWideAt(t.nChars, t.offString);
}

QByteArray TEMRPolyTextOutAObj::OutputString(quint32 Index) const
{
    const TEMRText &t = Block(Index);
    return ReadAnsiAt(t.nChars, t.offString);
}

quint8 TEMRPolyDrawObj::Types(quint32 Index) const
{
    if (Index >= FP->PolyDraw.cptl)
        throw EInvalidGraphic(InvalidMetafileText(QStringLiteral("tipo do ponto %1").arg(Index)));
    // The type bytes follow all the points: cptl 3, Index 1 gives offset 28 + 24 + 1 = 53.
    return quint8(Data()[28 + 8 * FP->PolyDraw.cptl + Index]);
}

quint8 TEMRPolyDraw16Obj::Types(quint32 Index) const
{
    if (Index >= FP->PolyDraw16.cpts)
        throw EInvalidGraphic(InvalidMetafileText(QStringLiteral("tipo do ponto %1").arg(Index)));
    // Same layout as the 32-bit form, with 4-byte points.
    return quint8(Data()[28 + 4 * FP->PolyDraw16.cpts + Index]);
}

QString TEMRSmallTextOutObj::OutputStringWide() const
{
    return ReadWideAt(FP->SmallTextOut.cChars, TextOffset());
}

QByteArray TEMRSmallTextOutObj::OutputStringANSI() const
{
    return ReadAnsiAt(FP->SmallTextOut.cChars, TextOffset());
}

// --- bitmaps ----------------------------------------------------------------------

namespace {

// Bytes of the info header and colour table that precede the bits.
quint32 InfoSize(const char *Info, quint32 Available)
{
    // Twelve bytes is the shortest header form, and the one whose fields are read below.
    if (Available < 12)
        throw EInvalidGraphic(InvalidMetafileText(QStringLiteral("cabeçalho do bitmap")));
    const quint32 hs = qFromLittleEndian<quint32>(Info);
    quint64 size;
    if (hs == 12) {
        const quint32 bpp = qFromLittleEndian<quint16>(Info + 10);
        // A 12-byte header has 3-byte colour entries; e.g. 4 bits per pixel gives 12 + 16 * 3 =
        // 60.
        size = 12 + (bpp <= 8 ? (quint64(1) << bpp) * 3 : 0);
    } else {
        if (hs < 40 || hs > Available)
            throw EInvalidGraphic(InvalidMetafileText(QStringLiteral("cabeçalho do bitmap")));
        const quint32 bpp = qFromLittleEndian<quint16>(Info + 14);
        const quint32 compression = qFromLittleEndian<quint32>(Info + 16);
        const quint32 used = qFromLittleEndian<quint32>(Info + 32);
        // A non-zero count of used colours wins; otherwise only depths up to 8 bits have a table.
        // E.g. a 40-byte header at 8 bits with no count gives 40 + 256 * 4 = 1064.
        const quint64 colours = used ? used : (bpp <= 8 ? quint64(1) << bpp : 0);
        // A 40-byte header with compression 3 is followed by 12 more bytes before the colour
        // table.
        size = hs + (hs == 40 && compression == 3 ? 12 : 0) + colours * 4;
    }
    if (size > Available)
        throw EInvalidGraphic(InvalidMetafileText(QStringLiteral("tabela de cores do bitmap")));
    return quint32(size);
}

// Raw pixels of a 32-bit bitmap with the fourth byte kept.
QImage RawPixels(const QByteArray &File)
{
    const quint32 offBits = qFromLittleEndian<quint32>(File.constData() + 10);
    // Splits the file at its pixel offset into info header and bits; the final true asks for the
    // fourth byte to be kept.
    return DecodeDib(File.constData() + 14, offBits - 14, File.constData() + offBits, File.size() - offBits, true);
}

int Unpremultiply(int C, int A)
{
    // Scales a premultiplied channel back up, rounding: C 64 with A 128 gives 127.5, which rounds
    // to 128; only the low byte is kept.
    return int(std::nearbyint(C * 255.0 / A)) & 0xFF;
}

} // namespace

QByteArray TEMRBitmap::BitmapFile() const
{
    const quint32 at = BitmapInfoOffset();
    // An offset inside the 8-byte record header, or at or past the end, means the record holds no
    // bitmap.
    if (at < 8 || at >= Size())
        throw EInvalidGraphic(InvalidMetafileText(QStringLiteral("o registro %1 não tem bitmap").arg(FP->EMR.iType)));
    const quint32 rest = Size() - at;
    const quint32 info = InfoSize(Data() + at, rest);
    // Prepends a 14-byte file header so the bytes can be loaded as a standalone bitmap file.
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // E.g. info at 80 in a 1200-byte record: rest 1120, file size 1134 and, with a 1064-byte info
    // block, pixel offset 1078.
    qToLittleEndian<quint32>(rest + 14, file.data() + 2);
    qToLittleEndian<quint32>(info + 14, file.data() + 10);
    // Everything from the info header to the record's end is copied, so the pixels are read from
    // just after the colour table.
    file.append(Data() + at, rest);
    return file;
}

TBitmap *TEMRBitmap::GetBitmap() const
{
    // Owned by the unique_ptr until loading succeeds, so a throwing load frees it; the caller then
    // owns the result.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromData(BitmapFile());
    return bitmap.release();
}

TBitmap *TEMRAlphaBlendObj::GetBitmap24() const
{
    const QImage raw = RawPixels(BitmapFile());
    QImage out(raw.size(), QImage::Format_RGB32);
    for (int y = 0; y < raw.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(raw.constScanLine(y));
        QRgb *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < raw.width(); ++x) {
            const int a = qAlpha(in[x]);
            // A pixel with zero alpha becomes black; the others are unpremultiplied and their
            // alpha dropped.
            o[x] = a == 0 ? qRgb(0, 0, 0)
                          : qRgb(Unpremultiply(qRed(in[x]), a), Unpremultiply(qGreen(in[x]), a),
                                 Unpremultiply(qBlue(in[x]), a));
        }
    }
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(out);
    return bitmap.release();
}

TPngImage *TEMRAlphaBlendObj::GetPngObject() const
{
    const QImage raw = RawPixels(BitmapFile());
    QImage out(raw.size(), QImage::Format_ARGB32);
    for (int y = 0; y < raw.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(raw.constScanLine(y));
        QRgb *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < raw.width(); ++x) {
            const int a = qAlpha(in[x]);
            // Fully transparent pixels stay transparent black; the others keep their alpha with
            // colour unpremultiplied.
            o[x] = a == 0 ? qRgba(0, 0, 0, 0)
                          : qRgba(Unpremultiply(qRed(in[x]), a), Unpremultiply(qGreen(in[x]), a),
                                  Unpremultiply(qBlue(in[x]), a), a);
        }
    }
    auto png = std::make_unique<TPngImage>();
    png->SetImage(out);
    return png.release();
}

// --- stock objects ----------------------------------------------------------------

void CreateStockObjects()
{
    // Frees any earlier table first, so calling this again replaces the objects without leaking
    // them.
    FreeStockObjects();
    for (int n = 0; n < EMF_STOCK_COUNT; ++n) {
        const TStockDef &def = kStockDefs[n];
        // The handle stored in each record is the one StockObject accepts.
        const quint32 handle = EMF_STOCK_OBJECT + quint32(n);
        if (def.Kind == 1) {
            TEMRCreateBrushIndirect r{};
            r.emr = {EMR_CREATEBRUSHINDIRECT, sizeof r};
            r.ihBrush = handle;
            r.lb.lbStyle = def.Style;
            r.lb.lbColor = def.Color;
            gStock[n] = new TEnhMetaObj(&r.emr);
        } else if (def.Kind == 2) {
            TEMRCreatePen r{};
            r.emr = {EMR_CREATEPEN, sizeof r};
            r.ihPen = handle;
            r.lopn.lopnStyle = def.Style;
            // Stock pens get width 1.
            r.lopn.lopnWidth = {1, 1};
            r.lopn.lopnColor = def.Color;
            gStock[n] = new TEnhMetaObj(&r.emr);
        } else if (def.Kind == 3) {
            TEMRExtCreateFontIndirectW r{};
            r.emr = {EMR_EXTCREATEFONTINDIRECTW, sizeof r};
            r.ihFont = handle;
            // Stock fonts share height 12 and weight 400 and differ only by face and character
            // set.
            r.elfw.elfLogFont.lfHeight = 12;
            r.elfw.elfLogFont.lfWeight = 400;
            r.elfw.elfLogFont.lfCharSet = def.CharSet;
            // Copies at most 32 units and stops at the name's terminator; the zeroed struct
            // terminates shorter names.
            for (int i = 0; def.Face[i] && i < 32; ++i)
                r.elfw.elfLogFont.lfFaceName[i] = def.Face[i];
            gStock[n] = new TEnhMetaObj(&r.emr);
        }
    }
}

void FreeStockObjects()
{
    for (TEnhMetaObj *&o : gStock) {
        delete o;
        o = nullptr;
    }
}

TEnhMetaObj *StockObject(quint32 Handle)
{
    // Handles without the stock bit are file-defined objects, not stock ones.
    if (!(Handle & EMF_STOCK_OBJECT))
        return nullptr;
    const quint32 n = Handle - EMF_STOCK_OBJECT;
    // Past the table, or at a Kind 0 slot, the result is null.
    return n < quint32(EMF_STOCK_COUNT) ? gStock[n] : nullptr;
}

TlvxPoint PointToLvxPoint(const TPointL &P)
{
    return lvxPoint(P.x, P.y);
}
