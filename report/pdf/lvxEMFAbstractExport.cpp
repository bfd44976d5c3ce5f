/*
 * Plays an enhanced metafile record by record and keeps a device context of the state those
 * records set, for an exporter to draw from. PlayMetaFile calls DispatchRecord until the
 * end-of-file record or the end of the stream. Each record's header is peeked, the handler list
 * macro sends it to a Do method, and Handle reads it into an object owned by FEMRList. Keep then
 * updates the context, Describe optionally builds a text description, and Comment is called.
 * Created objects are indexed by handle in FEMRLastCreated, which the header sizes, and selecting
 * a handle points the context's pen, brush, font, palette or colour space at that record. SaveDC
 * and RestoreDC keep a stack of context copies, and the LogToDev methods map logical coordinates
 * through window, viewport and world transform.
 */
#include "report/pdf/lvxEMFAbstractExport.h"
#include "platform/core/ErrorTexts.h"
#include "report/model/lvxTypes.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphics.h"
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Never returns, so callers need no code path after it; the text is built by InvalidMetafileText.
[[noreturn]] void Invalid(const QString &What)
{
    throw EInvalidGraphic(InvalidMetafileText(What));
}

// Record names by type, as descriptions show them.
const char *RecordName(quint32 Type)
{
    // These four types get spellings that differ from the handler list; because this switch
    // returns first, the macro names below are never used for them. A type in neither switch
    // yields an empty string.
    switch (Type) {
    case EMR_SETBRUSHORGEX: return "EMR_BrushOrgEx";
    case EMR_SETVIEWPORTEXTEX: return "EMR_SetViewPortExtExX";
    case EMR_POLYDRAW16: return "EMR_PolyDraw";
    case EMR_TRANSPARENTDIB: return "TransparentDIB";
    default: break;
    }
    switch (Type) {
// Each handler list entry expands to a case returning "EMR_" followed by its name.
#define LVX_EMF_NAME(Name, Type) case Type: return "EMR_" #Name;
        LVX_EMF_HANDLERS(LVX_EMF_NAME)
#undef LVX_EMF_NAME
    default: return "";
    }
}

// Fields a description shows, as "name kindOffset" separated by "|"; kinds:
// d signed, u unsigned, h 16-bit unsigned, g real, r rectangle, p point or
// size. A final "+" closes the list with "etc.".
const char *RecordFields(quint32 Type)
{
    // Offsets count bytes from the start of the record, whose type and size take bytes 0 to 7, so
    // fields begin at 8. For example "szlExtent p8" prints the two 32-bit values at 8 and 12. A
    // type not listed yields an empty string, so Describe prints its name alone.
    switch (Type) {
    case EMR_HEADER: return "rclBounds r8|rclFrame r24|dSignature u40|nVersion u44|nBytes u48|nRecords u52|nHandles h56|"
                   "nDescription u60|offDescription u64|nPalEntries u68|szlDevice p72|szlMillimeters p80|+";
    case EMR_SETWINDOWEXTEX: case EMR_SETVIEWPORTEXTEX: return "szlExtent p8";
    case EMR_SETWINDOWORGEX: case EMR_SETVIEWPORTORGEX: case EMR_SETBRUSHORGEX: return "ptlOrigin p8";
    case EMR_EOF: return "nPalEntries u8|offPalEntries u12|+";
    case EMR_SETPIXELV: return "ptlPixel p8|crColor u16";
    case EMR_SETMAPPERFLAGS: return "dwFlags u8";
    case EMR_SETMAPMODE: case EMR_SETBKMODE: case EMR_SETPOLYFILLMODE: case EMR_SETROP2: case EMR_SETSTRETCHBLTMODE: case EMR_SETTEXTALIGN: case EMR_SELECTCLIPPATH: case EMR_SETICMMODE: case EMR_SETLAYOUT: return "iMode u8";
    case EMR_SETCOLORADJUSTMENT: return "caSize h8|caFlags h10|+";
    case EMR_SETTEXTCOLOR: case EMR_SETBKCOLOR: return "crColor u8";
    case EMR_OFFSETCLIPRGN: return "ptlOffset p8";
    case EMR_MOVETOEX: case EMR_LINETO: return "ptl p8";
    case EMR_EXCLUDECLIPRECT: case EMR_INTERSECTCLIPRECT: return "rclClip r8";
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX: return "xNum d8|xDenom d12|yNum d16|yDenom d20";
    case EMR_RESTOREDC: return "iRelative d8";
    case EMR_SETWORLDTRANSFORM: return "eM11 g8|eM12 g12|eM21 g16|eM22 g20|eDx g24|eDy g28";
    case EMR_MODIFYWORLDTRANSFORM: return "eM11 g8|eM12 g12|eM21 g16|eM22 g20|eDx g24|eDy g28|iMode u32";
    case EMR_SELECTOBJECT: case EMR_DELETEOBJECT: return "ihObject u8";
    case EMR_CREATEPEN: return "ihPen u8|lopnStyle u12|lopnWidth p16|lopnColor u24";
    case EMR_CREATEBRUSHINDIRECT: return "ihBrush u8|lbStyle u12|lbColor u16|lbHatch u20";
    case EMR_ANGLEARC: return "ptlCenter p8|nRadius u16|eStartAngle g20|eSweepAngle g24";
    case EMR_ELLIPSE: case EMR_RECTANGLE: return "rclBox r8";
    case EMR_ROUNDRECT: return "rclBox r8|szlCorner p24";
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: return "rclBox r8|ptlStart p24|ptlEnd p32";
    case EMR_SELECTPALETTE: return "ihPal u8";
    case EMR_CREATEPALETTE: return "ihPal u8|palVersion h12|palNumEntries h14|+";
    case EMR_SETPALETTEENTRIES: return "ihPal u8|iStart u12|cEntries u16|+";
    case EMR_RESIZEPALETTE: return "ihPal u8|cEntries u12";
    case EMR_EXTFLOODFILL: return "ptlStart p8|crColor u16|iMode u20";
    case EMR_SETARCDIRECTION: return "iArcDirection u8";
    case EMR_SETMITERLIMIT: return "eMiterLimit g8";
    case EMR_FILLPATH: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH: return "rclBounds r8";
    case EMR_GDICOMMENT: case EMR_GLSRECORD: return "cbData u8|+";
    case EMR_FILLRGN: return "rclBounds r8|cbRgnData u24|ihBrush u28|+";
    case EMR_FRAMERGN: return "rclBounds r8|cbRgnData u24|ihBrush u28|szlStroke p32|+";
    case EMR_INVERTRGN: case EMR_PAINTRGN: return "rclBounds r8|cbRgnData u24|+";
    case EMR_EXTSELECTCLIPRGN: return "cbRgnData u8|iMode u12|+";
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT: case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT:
        return "rclBounds r8|xDest d24|yDest d28|cxDest d32|cyDest d36|dwRop u40|xSrc d44|ySrc d48|+";
    case EMR_PLGBLT: return "rclBounds r8|aptlDest p24|xSrc d48|ySrc d52|cxSrc d56|cySrc d60|+";
    case EMR_SETDIBITSTODEVICE: case EMR_STRETCHDIBITS: return "rclBounds r8|xDest d24|yDest d28|xSrc d32|ySrc d36|cxSrc d40|cySrc d44|+";
    case EMR_EXTCREATEFONTINDIRECTW: return "ihFont u8|lfHeight d12|lfWidth d16|lfEscapement d20|lfOrientation d24|lfWeight d28|+";
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW:
        return "rclBounds r8|iGraphicsMode u24|exScale g28|eyScale g32|ptlReference p36|nChars u44|offString u48|"
               "fOptions u52|rcl r56|offDx u72";
    case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT: return "ihBrush u8|iUsage u12|offBmi u16|cbBmi u20|offBits u24|cbBits u28";
    case EMR_EXTCREATEPEN: return "ihPen u8|offBmi u12|cbBmi u16|offBits u20|cbBits u24|elpPenStyle u28|elpWidth u32|"
                    "elpBrushStyle u36|elpColor u40|elpHatch u44|elpNumEntries u48";
    case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: return "rclBounds r8|iGraphicsMode u24|exScale g28|eyScale g32|cStrings d36|+";
    case EMR_CREATECOLORSPACE: case EMR_CREATECOLORSPACEW: return "ihCS u8|+";
    case EMR_SETCOLORSPACE: case EMR_DELETECOLORSPACE: return "ihCS u8";
    case EMR_GLSBOUNDEDRECORD: return "rclBounds r8|cbData u24|+";
    case EMR_PIXELFORMAT: return "+";
    case EMR_DRAWESCAPE: case EMR_EXTESCAPE: return "iEscape d8|cjIn d12|+";
    case EMR_SMALLTEXTOUT: return "x d8|y d12|cChars u16|fuOptions u20|iGraphicsMode u24|exScale g28|eyScale g32|+";
    case EMR_FORCEUFIMAPPING: return "Checksum u8|Index u12";
    case EMR_NAMEDESCAPE: return "iEscape d8|cbDriver d12|cbEscData d16|+";
    case EMR_COLORCORRECTPALETTE: return "ihPalette u8|nFirstEntry u12|nPalEntries u16|nReserved u20";
    case EMR_SETICMPROFILEA: case EMR_SETICMPROFILEW: return "dwFlags u8|cbName u12|cbData u16|+";
    case EMR_GRADIENTFILL: return "rclBounds r8|nVer u24|nTri u28|ulMode u32|+";
    case EMR_SETLINKEDUFIS: return "uNumLinkedUFI u8|+";
    case EMR_SETTEXTJUSTIFICATION: return "nBreakExtra d8|nBreakCount d12";
    case EMR_COLORMATCHTOTARGETW: return "dwAction u8|dwFlags u12|cbName u16|cbData u20|+";
    default: return "";
    }
}

// These types share a layout that Describe relies on: bounds at 8, a point count at 24 and the
// points from 28.
bool IsPoly(quint32 Type)
{
    switch (Type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
    case EMR_POLYDRAW: case EMR_POLYDRAW16:
        return true;
    default: return false;
    }
}
// Layout: bounds at 8, polygon count at 24, total point count at 28, one count per polygon from
// 32, then all the points.
bool IsPolyPoly(quint32 Type)
{
    switch (Type) {
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: return true;
    default: return false;
    }
}
// These types store each point as two 16-bit values, 4 bytes, instead of two 32-bit ones, 8 bytes.
bool IsSmallPoints(quint32 Type)
{
    switch (Type) {
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
    case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: case EMR_POLYDRAW16:
        return true;
    default: return false;
    }
}

// Both go through the same Format helper as the rest of the description text; U widens its value
// to qint64 for it.
QString D(qint64 V) { return Format(QStringLiteral("%d"), {V}); }
QString U(quint64 V) { return Format(QStringLiteral("%u"), {qint64(V)}); }

// A scaled extent, rounded half to even and kept within 32 bits.
qint32 RoundExtent(long double V)
{
    return qint32(std::clamp(std::nearbyint(V), (long double)INT32_MIN, (long double)INT32_MAX));
}

// Copies the four edges unchanged, with no normalising of reversed edges.
TRect ToRect(const TRectL &R)
{
    return TRect(R.left, R.top, R.right, R.bottom);
}

} // namespace

// Appends the formatted text to m_text.
void TQuickWideFragment::AddWide(const QString &Fmt, std::initializer_list<TFormatArg> Args)
{
    m_text += Format(Fmt, Args);
}

// --- device context -----------------------------------------------------------

void TDeviceContext::Init()
{
    // Defaults for a fresh context. Extents of 1 by 1 keep the extent ratios from dividing by
    // zero, the identity XForm makes IsXFormDefault true, and null object pointers make every pen,
    // brush and font getter fall back on its default.
    TDeviceContextData &d = FData;
    d.MapMode = 1;
    d.WindowOrgEx = {0, 0};
    d.ViewPortOrgEx = {0, 0};
    d.BrushOrgEx = {0, 0};
    d.WindowExtEx = {1, 1};
    d.ViewPortExtEx = {1, 1};
    d.Pen = d.Brush = d.Font = d.Palette = d.ColorSpace = d.ColorAdjustment = nullptr;
    d.PositionCurrent = {0, 0};
    d.PositionNext = {0, 0};
    d.BkMode = 2;
    d.MiterLimit = 4.0f;
    d.BkColor = 0xFFFFFF;
    d.TextColor = 0;
    d.SetRop2 = 13;
    d.PolyFillMode = 1;
    d.ClipRgn.reset();
    d.EOFPalette.clear();
    d.StretchMode = 1;
    d.IsPathBracketOpened = false;
    d.TextAlignmentMode = 0;
    d.XForm = {1, 0, 0, 1, 0, 0};
    d.iArcDirection = 1;
}

// Only the two pen record types carry a colour; no pen selected, or a record of any other type,
// gives 0.
quint32 TDeviceContext::PenColor() const
{
    if (const TEnhMetaObj *p = FData.Pen) {
        if (p->P()->EMR.iType == EMR_CREATEPEN)
            return p->P()->CreatePen.lopn.lopnColor;
        if (p->P()->EMR.iType == EMR_EXTCREATEPEN)
            return p->P()->ExtCreatePen.elp.elpColor;
    }
    return 0;
}

// A plain pen's width is its lopnWidth.x alone; the default is 1.
quint32 TDeviceContext::PenWidth() const
{
    if (const TEnhMetaObj *p = FData.Pen) {
        if (p->P()->EMR.iType == EMR_CREATEPEN)
            return quint32(p->P()->CreatePen.lopn.lopnWidth.x);
        if (p->P()->EMR.iType == EMR_EXTCREATEPEN)
            return p->P()->ExtCreatePen.elp.elpWidth;
    }
    return 1;
}

// Without a pen of either type the style is 0x2200.
quint32 TDeviceContext::LogPenStyle() const
{
    if (const TEnhMetaObj *p = FData.Pen) {
        if (p->P()->EMR.iType == EMR_CREATEPEN)
            return p->P()->CreatePen.lopn.lopnStyle;
        if (p->P()->EMR.iType == EMR_EXTCREATEPEN)
            return p->P()->ExtCreatePen.elp.elpPenStyle;
    }
    return 0x2200;
}

// Only an indirect brush has a style here; monochrome and pattern brushes, like no brush, give 0.
quint32 TDeviceContext::BrushStyle() const
{
    const TEnhMetaObj *b = FData.Brush;
    return b && b->P()->EMR.iType == EMR_CREATEBRUSHINDIRECT ? b->P()->CreateBrushIndirect.lb.lbStyle : 0;
}

// No indirect brush gives 0xFFFFFF. A style of 1 gives 0x1FFFFFFF, a value above 24 bits, in place
// of lbColor.
quint32 TDeviceContext::BrushColor() const
{
    const TEnhMetaObj *b = FData.Brush;
    if (!b || b->P()->EMR.iType != EMR_CREATEBRUSHINDIRECT)
        return 0xFFFFFF;
    return b->P()->CreateBrushIndirect.lb.lbStyle == 1 ? 0x1FFFFFFF : b->P()->CreateBrushIndirect.lb.lbColor;
}

quint32 TDeviceContext::BrushHatch() const
{
    const TEnhMetaObj *b = FData.Brush;
    return b && b->P()->EMR.iType == EMR_CREATEBRUSHINDIRECT ? b->P()->CreateBrushIndirect.lb.lbHatch : 0;
}

// Every Font getter below goes through this and uses its own default when it returns null, as it
// does for any font record other than EXTCREATEFONTINDIRECTW.
const TLogFontW *TDeviceContext::LogFont() const
{
    const TEnhMetaObj *f = FData.Font;
    return f && f->P()->EMR.iType == EMR_EXTCREATEFONTINDIRECTW ? &f->P()->ExtCreateFontIndirectW.elfw.elfLogFont : nullptr;
}

// The face name is read up to the first zero or 32 UTF-16 units, whichever comes first, so a name
// without a terminator stops at 32. No font gives "Serif".
QString TDeviceContext::FontFamily() const
{
    const TLogFontW *f = LogFont();
    if (!f)
        return QStringLiteral("Serif");
    int n = 0;
    while (n < 32 && f->lfFaceName[n])
        ++n;
    return QString(reinterpret_cast<const QChar *>(f->lfFaceName), n);
}

// The height is widened to 64 bits before std::abs so that INT32_MIN does not overflow, then
// capped: -12 gives 12 and INT32_MIN gives INT32_MAX. No font gives 12.
qint32 TDeviceContext::FontSize() const
{
    const TLogFontW *f = LogFont();
    return f ? qint32(std::min<qint64>(std::abs(qint64(f->lfHeight)), INT32_MAX)) : 12;
}

// Same widening and cap as FontSize; no font gives 400.
qint32 TDeviceContext::FontWeight() const
{
    const TLogFontW *f = LogFont();
    return f ? qint32(std::min<qint64>(std::abs(qint64(f->lfWeight)), INT32_MAX)) : 400;
}

// Only a byte equal to 1 counts; any other non-zero value reads as false. The same holds for
// underline and strike-out below.
bool TDeviceContext::FontItalic() const
{
    const TLogFontW *f = LogFont();
    return f && f->lfItalic == 1;
}

bool TDeviceContext::FontUnderline() const
{
    const TLogFontW *f = LogFont();
    return f && f->lfUnderline == 1;
}

bool TDeviceContext::FontStrikeOut() const
{
    const TLogFontW *f = LogFont();
    return f && f->lfStrikeOut == 1;
}

// No font gives a character set of 1.
quint8 TDeviceContext::FontCharSet() const
{
    const TLogFontW *f = LogFont();
    return f ? f->lfCharSet : 1;
}

qint32 TDeviceContext::FontOrientation() const
{
    const TLogFontW *f = LogFont();
    return f ? f->lfEscapement : 0;
}

// The escapement is taken in tenths of a degree: 900 becomes 90 degrees, then pi/2 radians.
long double TDeviceContext::FontRadian() const
{
    return FontOrientation() / 10.0L * std::numbers::pi_v<long double> / 180;
}

// Values of at least 1 and NaN come back as stored. Anything smaller, including zero and
// negatives, is taken as integer bits: a record that stored the integer 10 reads as a tiny
// denormal float below 1, and copying those bits back into a qint32 gives 10.
float TDeviceContext::MiterLimit() const
{
    const float m = FData.MiterLimit;
    if (m >= 1 || std::isnan(m))
        return m;
    // Written as an integer: the same four bytes read as one.
    qint32 i;
    std::memcpy(&i, &m, 4);
    return float(i);
}

// Mask 6 set in full means centre; bit 2 alone means right; otherwise left, so a mode of 4 alone
// is left.
TlvxHAlign TDeviceContext::HAlign() const
{
    const quint32 m = FData.TextAlignmentMode;
    if ((m & 6) == 6)
        return haCenter;
    return (m & 2) ? haRight : haLeft;
}

// Mask 0x18 set in full means centre; bit 8 alone means bottom; 0x10 alone, like zero, means top.
TlvxVAlign TDeviceContext::VAlign() const
{
    const quint32 m = FData.TextAlignmentMode;
    if ((m & 0x18) == 0x18)
        return vaCenter;
    return (m & 8) ? vaBottom : vaTop;
}

// The summed distance from the identity must stay under 0.001, so an eDx of 0.0005 with an
// otherwise identity matrix still counts as default.
bool TDeviceContext::IsXFormDefault() const
{
    const TXFormF &x = FData.XForm;
    const double sum = std::abs(x.eM11 - 1.0) + std::abs(double(x.eM12)) + std::abs(double(x.eM21))
        + std::abs(x.eM22 - 1.0) + std::abs(double(x.eDx)) + std::abs(double(x.eDy));
    return sum < 0.001;
}

// --- walker -------------------------------------------------------------------------

TEMFAbstractExport::TEMFAbstractExport(TStream *InStream, TStream *OutStream)
    : FInStream(InStream), FOutStream(OutStream)
{
    // The context holds its defaults before the first record is read.
    FDC.Init();
}

TEMFAbstractExport::~TEMFAbstractExport() = default;

// Without FShowComments the text is dropped and FParsing keeps its old value.
void TEMFAbstractExport::SetParsing(const QString &Value)
{
    if (FShowComments)
        FParsing = Value;
}

// The loop ends after the end-of-file record, since PeekRecordHeader sets FLastRecord.iType, or
// when the stream runs out; BeforePlay and AfterPlay bracket it.
void TEMFAbstractExport::PlayMetaFile()
{
    BeforePlay();
    while (FLastRecord.iType != EMR_EOF && FInStream->Position() < FInStream->Size())
        DispatchRecord();
    AfterPlay();
}

void TEMFAbstractExport::DispatchRecord()
{
    // The position left by the previous record becomes current, so while this record is handled
    // PositionCurrent holds where drawing starts, and Keep may set PositionNext for the next one.
    FDC.FData.PositionCurrent = FDC.FData.PositionNext;
    // The header must be known first: the switch needs the type and Read needs the size.
    PeekRecordHeader();
    switch (FLastRecord.iType) {
#define LVX_EMF_DISPATCH(Name, Type) case Type: Do##Name(); break;
        LVX_EMF_HANDLERS(LVX_EMF_DISPATCH)
#undef LVX_EMF_DISPATCH
    default: DoUnknown(); break;
    }
}

void TEMFAbstractExport::PeekRecordHeader()
{
    // Records start on 4-byte boundaries; padding is skipped one byte at a time, stopping at the
    // end of the stream.
    while (FInStream->Position() % 4 != 0) {
        char skipped;
        if (FInStream->Read(&skipped, 1) != 1)
            break;
    }
    const qint64 start = FInStream->Position();
    char header[8];
    if (FInStream->Read(header, 8) != 8)
        Invalid(QStringLiteral("cabeçalho de registro além do fim"));
    // Seeking back lets the record object read the whole record, header included.
    FInStream->Seek(start, soFromBeginning);
    FLastRecord.iType = qFromLittleEndian<quint32>(header);
    FLastRecord.nSize = qFromLittleEndian<quint32>(header + 4);
    // A record shorter than its header would never move the play on; one
    // longer than the rest of the stream cannot be read.
    if (FLastRecord.nSize < 8 || qint64(FLastRecord.nSize) > FInStream->Size() - start)
        Invalid(QStringLiteral("registro %1 de %2 bytes").arg(FLastRecord.iType).arg(FLastRecord.nSize));
}

// The record object reads itself from the stream using the peeked size. FEMRList owns it, and
// nothing in this file removes entries, so the raw pointer handed back stays valid for the handle
// table and the context.
template <class T> T *TEMFAbstractExport::Read()
{
    auto obj = std::make_unique<T>(FInStream, FLastRecord.nSize);
    T *raw = obj.get();
    FEMRList.push_back(std::move(obj));
    return raw;
}

// Every handler in the list gets a Do method that passes its type to Handle.
#define LVX_EMF_DEFINE(Name, Type) \
    void TEMFAbstractExport::Do##Name() { Handle(Type); }
LVX_EMF_HANDLERS(LVX_EMF_DEFINE)
#undef LVX_EMF_DEFINE

void TEMFAbstractExport::DoUnknown()
{
    // Reading nSize bytes moves the stream past the record even when no description is wanted;
    // with comments the bytes are shown as upper-case hex.
    QByteArray bytes(qsizetype(FLastRecord.nSize), '\0');
    FInStream->ReadBuffer(bytes.data(), bytes.size());
    if (FShowComments) {
        SetParsing(QStringLiteral("######################### Unknown\r\n")
                   + Format(QStringLiteral("Type:%d Size:%d Data:"), {qint64(FLastRecord.iType), qint64(FLastRecord.nSize)})
                   + QString::fromLatin1(bytes.toHex().toUpper()));
    }
    Comment(QString());
}

// Types with variable-length parts get their own classes; any other type is read as a plain
// TEnhMetaObj.
TEnhMetaObj *TEMFAbstractExport::ReadRecord(quint32 Type)
{
    switch (Type) {
    case EMR_HEADER: return Read<TEnhMetaHeaderObj>();
    case EMR_EOF: return Read<TEoFObj>();
    case EMR_CREATEMONOBRUSH: return Read<TEMRCreateMonoBrushObj>();
    case EMR_CREATEDIBPATTERNBRUSHPT: return Read<TEMRCreateDIBPatternBrushPtObj>();
    case EMR_EXTCREATEPEN: return Read<TEMRExtCreatePenObj>();
    case EMR_EXTSELECTCLIPRGN: return Read<TEMRExtSelectClipRgnObj>();
    case EMR_BITBLT: return Read<TEMRBitBltObj>();
    case EMR_STRETCHBLT: return Read<TEMRStretchBltObj>();
    case EMR_STRETCHDIBITS: return Read<TEMRStretchDIBitsObj>();
    case EMR_MASKBLT: return Read<TEMRMaskBltObj>();
    case EMR_PLGBLT: return Read<TEMRPLGBltObj>();
    case EMR_SETDIBITSTODEVICE: return Read<TEMRSetDIBitsToDeviceObj>();
    case EMR_ALPHABLEND: return Read<TEMRAlphaBlendObj>();
    case EMR_TRANSPARENTBLT: return Read<TEMRTransparentBltObj>();
    case EMR_EXTTEXTOUTA: return Read<TEMRExtTextOutAObj>();
    case EMR_EXTTEXTOUTW: return Read<TEMRExtTextOutWObj>();
    case EMR_POLYTEXTOUTA: return Read<TEMRPolyTextOutAObj>();
    case EMR_POLYTEXTOUTW: return Read<TEMRPolyTextOutWObj>();
    case EMR_SMALLTEXTOUT: return Read<TEMRSmallTextOutObj>();
    case EMR_POLYPOLYGON: return Read<TEMRPolyPolygonObj>();
    case EMR_POLYPOLYGON16: return Read<TEMRPolyPolygon16Obj>();
    case EMR_POLYPOLYLINE: return Read<TEMRPolyPolylineObj>();
    case EMR_POLYPOLYLINE16: return Read<TEMRPolyPolyline16Obj>();
    case EMR_POLYDRAW: return Read<TEMRPolyDrawObj>();
    case EMR_POLYDRAW16: return Read<TEMRPolyDraw16Obj>();
    default: return Read<TEnhMetaObj>();
    }
}

// The order matters: Keep updates the context before Describe, which reads the last record and
// uses the context's font family for text records, and Comment comes last.
void TEMFAbstractExport::Handle(quint32 Type)
{
    Keep(Type, *ReadRecord(Type));
    if (FShowComments)
        Describe(Type);
    Comment(QString());
}

// Most settings are a single 32-bit value at offset 8, read directly from the record.
void TEMFAbstractExport::Keep(quint32 Type, TEnhMetaObj &Rec)
{
    const TEnhMetaData &r = *Rec.P();
    TDeviceContextData &dc = FDC.FData;
    switch (Type) {
    case EMR_HEADER: StartHeader(r.Header); break;
    case EMR_CREATEPEN:
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_CREATEPALETTE:
    case EMR_EXTCREATEFONTINDIRECTW:
    case EMR_CREATECOLORSPACE:
    case EMR_CREATECOLORSPACEW:
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
    case EMR_EXTCREATEPEN: KeepObject(Rec); break;
    case EMR_SELECTOBJECT:
    case EMR_SELECTPALETTE:
    case EMR_SETCOLORSPACE: SelectHandle(Rec.U32At(8)); break;
    case EMR_DELETEOBJECT:
    case EMR_DELETECOLORSPACE: DeselectHandle(Rec.U32At(8)); break;
    // The context keeps a pointer to the record itself, not a copy of its values.
    case EMR_SETCOLORADJUSTMENT: dc.ColorAdjustment = &Rec; break;
    case EMR_SAVEDC: SaveDC(); break;
    case EMR_RESTOREDC: RestoreDC(r.RestoreDC.iRelative); break;
    case EMR_EXTSELECTCLIPRGN: SelectClipRegion(static_cast<const TEMRExtSelectClipRgnObj &>(Rec)); break;
    case EMR_INTERSECTCLIPRECT: CombineClip(r.IntersectClipRect.rclClip, RGN_AND); break;
    case EMR_EXCLUDECLIPRECT: CombineClip(r.ExcludeClipRect.rclClip, RGN_DIFF); break;
    case EMR_OFFSETCLIPRGN: OffsetClip(r.OffsetClipRgn.ptlOffset); break;
    case EMR_SETMETARGN: dc.ClipRgn.reset(); break;
    case EMR_SETWORLDTRANSFORM: dc.XForm = r.SetWorldTransform.xform; break;
    case EMR_MODIFYWORLDTRANSFORM: ModifyTransform(r.ModifyWorldTransform); break;
    case EMR_SCALEVIEWPORTEXTEX: ScaleExtent(dc.ViewPortExtEx, r.ScaleViewportExtEx); break;
    case EMR_SCALEWINDOWEXTEX: ScaleExtent(dc.WindowExtEx, r.ScaleWindowExtEx); break;
    case EMR_SETWINDOWORGEX: dc.WindowOrgEx = r.SetWindowOrgEx.ptlOrigin; break;
    case EMR_SETVIEWPORTORGEX: dc.ViewPortOrgEx = r.SetViewPortOrgEx.ptlOrigin; break;
    case EMR_SETBRUSHORGEX: dc.BrushOrgEx = r.SetBrushOrgEx.ptlOrigin; break;
    case EMR_SETWINDOWEXTEX: dc.WindowExtEx = r.SetWindowExtEx.szlExtent; break;
    case EMR_SETVIEWPORTEXTEX: dc.ViewPortExtEx = r.SetViewPortExtEx.szlExtent; break;
    case EMR_SETMAPMODE: dc.MapMode = Rec.U32At(8); break;
    case EMR_SETBKMODE: dc.BkMode = Rec.U32At(8); break;
    case EMR_SETBKCOLOR: dc.BkColor = Rec.U32At(8); break;
    case EMR_SETTEXTCOLOR: dc.TextColor = Rec.U32At(8); break;
    case EMR_SETTEXTALIGN: dc.TextAlignmentMode = Rec.U32At(8); break;
    case EMR_SETPOLYFILLMODE: dc.PolyFillMode = Rec.U32At(8); break;
    case EMR_SETROP2: dc.SetRop2 = Rec.U32At(8); break;
    case EMR_SETSTRETCHBLTMODE: dc.StretchMode = Rec.U32At(8); break;
    case EMR_SETARCDIRECTION: dc.iArcDirection = Rec.U32At(8); break;
    case EMR_SETICMMODE: dc.ICMMode = Rec.U32At(8); break;
    case EMR_SETMAPPERFLAGS: dc.MapperFlags = Rec.U32At(8); break;
    case EMR_SETLAYOUT: dc.Layout = Rec.U32At(8); break;
    // The raw four bytes are copied so that MiterLimit can recognise a value written as an
    // integer.
    case EMR_SETMITERLIMIT: std::memcpy(&dc.MiterLimit, Rec.Data() + 8, 4); break;
    case EMR_MOVETOEX: dc.PositionNext = r.MoveToEx.ptl; break;
    case EMR_LINETO: dc.PositionNext = r.LineTo.ptl; break;
    case EMR_ARCTO: dc.PositionNext = r.ArcTo.ptlEnd; break;
    case EMR_POLYBEZIERTO:
    // These records leave the position at their last point; the 16-bit forms read it differently.
    case EMR_POLYLINETO: MoveToLastPoint(Rec, false); break;
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: MoveToLastPoint(Rec, true); break;
    case EMR_BEGINPATH: dc.IsPathBracketOpened = true; break;
    case EMR_ENDPATH:
    case EMR_ABORTPATH: dc.IsPathBracketOpened = false; break;
    default: break;
    }
}

// The handle table gets nHandles empty slots, so handles at or above nHandles are later ignored.
void TEMFAbstractExport::StartHeader(const TEMRHeader &h)
{
    TDeviceContextData &dc = FDC.FData;
    FEMRLastCreated.assign(h.nHandles, nullptr);
    // Device units per millimetre times the frame edge in hundredths of a millimetre: a 1000-unit
    // device over 250 mm with a frame left of 500 gives 4 * 500 / 100 = 20. A zero millimetre size
    // gives 0.
    dc.rTopLeft.X = h.szlMillimeters.cx ? (long double)h.szlDevice.cx / h.szlMillimeters.cx * h.rclFrame.left / 100 : 0;
    dc.rTopLeft.Y = h.szlMillimeters.cy ? (long double)h.szlDevice.cy / h.szlMillimeters.cy * h.rclFrame.top / 100 : 0;
    // A palette lives in the end-of-file record, so it is fetched before any drawing record is
    // played.
    if (h.nPalEntries != 0)
        ScanToEoF();
}

// The handle is the 32-bit value at offset 8. A handle outside the table is ignored, and a later
// object with the same handle replaces the earlier one.
void TEMFAbstractExport::KeepObject(TEnhMetaObj &Rec)
{
    const quint32 index = Rec.U32At(8);
    if (index < FEMRLastCreated.size())
        FEMRLastCreated[index] = &Rec;
}

// The copy shares the record pointers, which stay owned by FEMRList.
void TEMFAbstractExport::SaveDC()
{
    FDCList.push_back(FDC);
}

// A relative of -2 pops twice and leaves the older copy in place; popping stops early on an empty
// stack, and zero or a positive value restores nothing. Negating in 64 bits keeps INT32_MIN from
// overflowing.
void TEMFAbstractExport::RestoreDC(qint32 Relative)
{
    for (qint64 i = 0; Relative < 0 && i < -qint64(Relative) && !FDCList.empty(); ++i) {
        FDC = std::move(FDCList.back());
        FDCList.pop_back();
    }
}

// An empty region clears the clip. Otherwise the rectangles form a region that becomes the clip
// outright when there is none yet, whatever the mode; with a clip it is combined only for modes
// from RGN_AND to RGN_COPY, and any other mode leaves the clip as it was.
void TEMFAbstractExport::SelectClipRegion(const TEMRExtSelectClipRgnObj &Rec)
{
    TDeviceContextData &dc = FDC.FData;
    if (Rec.P()->ExtSelectClipRgn.cbRgnData == 0) {
        dc.ClipRgn.reset();
        return;
    }
    std::vector<TRect> rects;
    for (quint32 i = 0; i < Rec.RegionCount(); ++i)
        rects.push_back(ToRect(Rec.Region(i)));
    TRegion region(rects);
    const quint32 mode = Rec.P()->ExtSelectClipRgn.iMode;
    if (!dc.ClipRgn)
        dc.ClipRgn = region;
    else if (mode >= RGN_AND && mode <= RGN_COPY)
        dc.ClipRgn = region.Combined(*dc.ClipRgn, TRegionCombineMode(mode));
}

// Without a clip region there is nothing to intersect or exclude from, so the rectangle is
// ignored.
void TEMFAbstractExport::CombineClip(const TRectL &R, TRegionCombineMode Mode)
{
    std::optional<TRegion> &clip = FDC.FData.ClipRgn;
    if (clip)
        clip = clip->Combined(TRegion(ToRect(R)), Mode);
}

// Without a clip region the offset is ignored.
void TEMFAbstractExport::OffsetClip(const TPointL &Offset)
{
    std::optional<TRegion> &clip = FDC.FData.ClipRgn;
    if (clip)
        clip->Offset(Offset.x, Offset.y);
}

// Left multiplying puts the record's matrix first, so it acts before the current one; an unknown
// mode leaves the transform unchanged.
void TEMFAbstractExport::ModifyTransform(const TEMRModifyWorldTransform &R)
{
    TXFormF &x = FDC.FData.XForm;
    switch (R.iMode) {
    case MWT_IDENTITY: x = {1, 0, 0, 1, 0, 0}; break;
    case MWT_LEFTMULTIPLY: x = MultiplyTransform(R.xform, x); break;
    case MWT_RIGHTMULTIPLY: x = MultiplyTransform(x, R.xform); break;
    case MWT_SET: x = R.xform; break;
    default: break;
    }
}

void TEMFAbstractExport::ScaleExtent(TSizeL &Extent, const TEMRScaleExt &R)
{
    // Only the scaling map modes have extents to scale; a zero denominator
    // scales nothing, as the platform refuses it.
    const quint32 mode = FDC.FData.MapMode;
    if ((mode != 7 && mode != 8) || R.xDenom == 0 || R.yDenom == 0)
        return;
    // For example an extent of 1000 scaled by 1 over 3 gives 333.33, which rounds to 333.
    Extent.cx = RoundExtent((long double)Extent.cx * R.xNum / R.xDenom);
    Extent.cy = RoundExtent((long double)Extent.cy * R.yNum / R.yDenom);
}

// The point count is at 24 and the points follow from 28. With three 16-bit points the last starts
// at 28 + 4 * 2 = 36; with three 32-bit points its x is at 28 + 8 * 2 = 44 and its y at 48. A
// count of zero leaves the position alone.
void TEMFAbstractExport::MoveToLastPoint(const TEnhMetaObj &Rec, bool Small)
{
    const quint32 count = Rec.U32At(24);
    if (count == 0)
        return;
    TPointL &next = FDC.FData.PositionNext;
    if (Small) {
        const quint32 at = 28 + 4 * (count - 1);
        next = {qFromLittleEndian<qint16>(Rec.Data() + at), qFromLittleEndian<qint16>(Rec.Data() + at + 2)};
    } else {
        next = {Rec.I32At(28 + 8 * (count - 1)), Rec.I32At(32 + 8 * (count - 1))};
    }
}

void TEMFAbstractExport::Describe(quint32 Type)
{
    const TEnhMetaObj &rec = *LastRecord();
    TQuickWideFragment text(1024);
    text.AddWide(QString::fromLatin1(RecordName(Type)));
    auto field = [&](const QString &Name, const QString &Value) { text.AddWide(QStringLiteral("    ") + Name + QStringLiteral(": ") + Value); };
    // Four signed 32-bit values starting at At.
    auto rect = [&](quint32 At) {
        return Format(QStringLiteral("%d, %d, %d, %d"), {qint64(rec.I32At(At)), qint64(rec.I32At(At + 4)),
                                                         qint64(rec.I32At(At + 8)), qint64(rec.I32At(At + 12))});
    };
    auto point = [&](quint32 At) { return Format(QStringLiteral("%d, %d"), {qint64(rec.I32At(At)), qint64(rec.I32At(At + 4))}); };
    // Each point is appended as " (x:y)", read as 16-bit or 32-bit pairs according to Small.
    auto points = [&](quint32 At, quint32 Count, bool Small) {
        for (quint32 i = 0; i < Count; ++i) {
            qint64 x, y;
            if (Small) {
                x = qFromLittleEndian<qint16>(rec.Data() + At + 4 * i);
                y = qFromLittleEndian<qint16>(rec.Data() + At + 4 * i + 2);
            } else {
                x = rec.I32At(At + 8 * i);
                y = rec.I32At(At + 8 * i + 4);
            }
            text.AddWide(QStringLiteral(" (%d:%d)"), {x, y});
        }
    };
    const bool small = IsSmallPoints(Type);
    if (IsPoly(Type)) {
        field(QStringLiteral("rclBounds"), rect(8));
        const quint32 n = rec.U32At(24);
        field(QStringLiteral("cpts"), U(n));
        points(28, n, small);
    } else if (IsPolyPoly(Type)) {
        field(QStringLiteral("rclBounds"), rect(8));
        const quint32 polys = rec.U32At(24), n = rec.U32At(28);
        field(QStringLiteral("nPolys"), U(polys));
        field(QStringLiteral("cpts"), U(n));
        // Points start after the per-polygon counts: with two polygons the counts sit at 32 and 36
        // and the points from 40. Each polygon then moves on by its count times 4 or 8 bytes.
        quint32 at = 32 + 4 * polys;
        for (quint32 p = 0; p < polys; ++p) {
            const quint32 count = rec.U32At(32 + 4 * p);
            text.AddWide(QStringLiteral("    Poly: %u (%u)"), {qint64(p), qint64(count)});
            points(at, count, small);
            at += count * (small ? 4 : 8);
        }
    } else {
        // Each entry reads "name kindOffset": the name ends at the blank, the kind is the
        // character after it, and the offset is the rest.
        const QStringList fields = QString::fromLatin1(RecordFields(Type)).split(u'|', Qt::SkipEmptyParts);
        for (const QString &f : fields) {
            if (f == u"+") {
                text.AddWide(QStringLiteral("    etc."));
                continue;
            }
            const qsizetype blank = f.indexOf(u' ');
            const QString name = f.left(blank);
            const QChar kind = f.at(blank + 1);
            const quint32 at = f.mid(blank + 2).toUInt();
            QString value;
            switch (kind.unicode()) {
            case 'd': value = D(rec.I32At(at)); break;
            case 'u': value = U(rec.U32At(at)); break;
            // The aligned 32-bit word is read and shifted by the offset's byte position: h14 reads
            // the word at 12 and shifts by 16 to reach its upper half, while h56 reads the word at
            // 56 unshifted.
            case 'h': value = U(quint16(rec.U32At(at & ~3u) >> (8 * (at & 3)))); break;
            case 'g': {
                const quint32 bits = rec.U32At(at);
                float v;
                std::memcpy(&v, &bits, 4);
                // The bits are taken as a float and printed to three significant digits.
                value = Format(QStringLiteral("%.3g"), {(long double)v});
                break;
            }
            case 'r': value = rect(at); break;
            // Any other kind, in practice p, prints two signed values.
            default: value = point(at); break;
            }
            field(name, value);
        }
        // Text records add their string and character advances; the vertical advances appear only
        // when option bit 0x2000 is set.
        if (Type == EMR_EXTTEXTOUTA || Type == EMR_EXTTEXTOUTW) {
            const auto &t = static_cast<const TEMRExtTextOutWObj &>(rec);
            const QString s = Type == EMR_EXTTEXTOUTW ? t.OutputString(FDC.FontFamily(), false)
                                         : QString::fromLatin1(static_cast<const TEMRExtTextOutAObj &>(rec).OutputString());
            field(QStringLiteral("OutputString"), s);
            auto numbers = [&](const std::vector<qint32> &V) {
                QString out;
                for (qint32 v : V)
                    out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + D(v);
                return out;
            };
            field(QStringLiteral("Dx"), numbers(t.OutputDx()));
            if (t.IsOption(0x2000))
                field(QStringLiteral("Dy"), numbers(t.OutputDy()));
        }
    }
    SetParsing(text.Text());
}

// With the stock flag set, n is the index within the stock set: the listed groups select a pen,
// brush or font, 15 deselects the palette, and any other n changes nothing. Otherwise the slot's
// record type decides which context object it replaces, and an empty or out-of-range slot is
// ignored.
void TEMFAbstractExport::SelectHandle(quint32 Index)
{
    TDeviceContextData &dc = FDC.FData;
    if (Index & EMF_STOCK_OBJECT) {
        const quint32 n = Index - EMF_STOCK_OBJECT;
        TEnhMetaObj *stock = StockObject(Index);
        if ((n >= 6 && n <= 8) || n == 19)
            dc.Pen = stock;
        else if (n <= 5 || n == 18)
            dc.Brush = stock;
        else if (n == 10 || n == 11 || n == 12 || n == 14 || n == 16 || n == 17)
            dc.Font = stock;
        else if (n == 15)
            dc.Palette = nullptr;
        return;
    }
    if (Index >= FEMRLastCreated.size() || !FEMRLastCreated[Index])
        return;
    TEnhMetaObj *obj = FEMRLastCreated[Index];
    switch (obj->P()->EMR.iType) {
    case EMR_CREATEPEN: case EMR_EXTCREATEPEN: dc.Pen = obj; break;
    case EMR_CREATEBRUSHINDIRECT: case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT: dc.Brush = obj; break;
    case EMR_EXTCREATEFONTINDIRECTW: dc.Font = obj; break;
    case EMR_CREATEPALETTE: dc.Palette = obj; break;
    case EMR_CREATECOLORSPACE: case EMR_CREATECOLORSPACEW: dc.ColorSpace = obj; break;
    default: break;
    }
}

// Only the first selected object whose record holds that handle at offset 8 is cleared; the handle
// table keeps its entry, so the handle can be selected again.
void TEMFAbstractExport::DeselectHandle(quint32 Index)
{
    TDeviceContextData &dc = FDC.FData;
    for (TEnhMetaObj **slot : {&dc.Pen, &dc.Brush, &dc.Font, &dc.Palette, &dc.ColorSpace}) {
        if (*slot && (*slot)->U32At(8) == Index) {
            *slot = nullptr;
            return;
        }
    }
}

// Runs while the header is being handled, so resume is just past the header. The walk starts at
// the header itself, and because FLastRecord still describes it, the first skip lands on the next
// record. Each record is skipped by its size until the end-of-file record, and an exception
// follows if none is found.
void TEMFAbstractExport::ScanToEoF()
{
    const qint64 resume = FInStream->Position();
    const TEMRHeader &header = LastRecord()->P()->Header;
    const quint32 palEntries = header.nPalEntries;
    FInStream->Seek(resume - header.emr.nSize, soFromBeginning);
    while (FLastRecord.iType != EMR_EOF && FInStream->Position() < FInStream->Size()) {
        FInStream->Seek(FLastRecord.nSize, soFromCurrent);
        if (FInStream->Position() >= FInStream->Size())
            break;
        PeekRecordHeader();
    }
    if (FLastRecord.iType != EMR_EOF)
        throw Exception(QStringLiteral("EMR_EoF not found"));
    TEoFObj eof(FInStream, FLastRecord.nSize);
    const std::vector<quint32> entries = eof.PalEntries();
    // The end-of-file record may hold fewer entries than the header says,
    // but never more than the file has bytes for.
    if (quint64(palEntries) * 4 > quint64(FInStream->Size()))
        Invalid(QStringLiteral("paleta de %1 entradas").arg(palEntries));
    QList<quint32> &palette = FDC.FData.EOFPalette;
    // Slots the end-of-file record does not fill stay 0, and extra entries it holds are dropped.
    palette = QList<quint32>(qsizetype(palEntries), 0);
    std::copy_n(entries.begin(), std::min<size_t>(entries.size(), palEntries), palette.begin());
    FInStream->Seek(resume, soFromBeginning);
    // Resetting the type keeps the play loop from stopping at the end-of-file record the scan just
    // peeked.
    FLastRecord.iType = EMR_HEADER;
}

// Row-vector order, A then B: translating by eDx 5 and then scaling by 2 gives eDx 10.
TXFormF TEMFAbstractExport::MultiplyTransform(const TXFormF &A, const TXFormF &B)
{
    TXFormF r;
    r.eM11 = A.eM11 * B.eM11 + A.eM12 * B.eM21;
    r.eM12 = A.eM11 * B.eM12 + A.eM12 * B.eM22;
    r.eM21 = A.eM21 * B.eM11 + A.eM22 * B.eM21;
    r.eM22 = A.eM21 * B.eM12 + A.eM22 * B.eM22;
    r.eDx = A.eDx * B.eM11 + A.eDy * B.eM21 + B.eDx;
    r.eDy = A.eDx * B.eM12 + A.eDy * B.eM22 + B.eDy;
    return r;
}

// The caller owns the returned font. A weight above 550 counts as bold, so 600 is bold and 400 is
// not.
TFont *TEMFAbstractExport::FontFromDC()
{
    const TDeviceContext *dc = DC();
    auto font = std::make_unique<TFont>();
    font->SetName(dc->FontFamily());
    font->SetCharset(dc->FontCharSet());
    font->SetColor(TColor(dc->FData.TextColor));
    TFontStyles style;
    if (dc->FontWeight() > 550)
        style.Include(fsBold);
    if (dc->FontItalic())
        style.Include(fsItalic);
    if (dc->FontUnderline())
        style.Include(fsUnderline);
    if (dc->FontStrikeOut())
        style.Include(fsStrikeOut);
    font->SetStyle(style);
    return font.release();
}

// --- coordinate mapping ------------------------------------------------------------

bool TEMFAbstractExport::ScalingMapMode() const
{
    const quint32 m = DC()->FData.MapMode;
    return !(m >= 1 && m <= 6);
}

// Without scaling, only the two origins shift X. With scaling, a window origin of 0, window extent
// 100 and viewport extent 50 map X of 40 to 20, plus the viewport origin, minus the header's
// top-left.
long double TEMFAbstractExport::LogToDevX(long double X) const
{
    const TDeviceContextData &d = DC()->FData;
    if (!ScalingMapMode())
        return X - d.WindowOrgEx.x + d.ViewPortOrgEx.x;
    // A zero window extent cannot scale; it maps one to one.
    const long double scale = d.WindowExtEx.cx ? (long double)d.ViewPortExtEx.cx / d.WindowExtEx.cx : 1;
    return (X - d.WindowOrgEx.x) * scale + d.ViewPortOrgEx.x - d.rTopLeft.X;
}

long double TEMFAbstractExport::LogToDevY(long double Y) const
{
    const TDeviceContextData &d = DC()->FData;
    if (!ScalingMapMode())
        return Y - d.WindowOrgEx.y + d.ViewPortOrgEx.y;
    const long double scale = d.WindowExtEx.cy ? (long double)d.ViewPortExtEx.cy / d.WindowExtEx.cy : 1;
    return (Y - d.WindowOrgEx.y) * scale + d.ViewPortOrgEx.y - d.rTopLeft.Y;
}

// Same row-vector convention as MultiplyTransform; the point is returned unchanged when transforms
// are off or the matrix is near identity.
TlvxPoint TEMFAbstractExport::ApplyWorldTransform(const TlvxPoint &P) const
{
    if (!FEnableTransform || DC()->IsXFormDefault())
        return P;
    const TXFormF &x = FDC.FData.XForm;
    return lvxPoint(P.X * x.eM11 + P.Y * x.eM21 + x.eDx, P.X * x.eM12 + P.Y * x.eM22 + x.eDy);
}

TlvxPoint TEMFAbstractExport::LogToDevPoint(const TlvxPoint &P) const
{
    return ApplyWorldTransform(lvxPoint(LogToDevX(P.X), LogToDevY(P.Y)));
}

TlvxPoint TEMFAbstractExport::LogToDevPoint(const TPointL &P) const
{
    return LogToDevPoint(PointToLvxPoint(P));
}

// The low 16 bits are x and the high 16 bits y, both signed, so 0xFFFF0002 gives (2, -1).
TlvxPoint TEMFAbstractExport::LogToDevPoint(quint32 Packed16) const
{
    return LogToDevPoint(lvxPoint(qint16(Packed16 & 0xFFFF), qint16(Packed16 >> 16)));
}

// Sizes below 1 become 1 first. In a scaling mode a size of 1 with a viewport twice the window
// extent gives 2, which is then multiplied by eM11 whenever the transform is not default.
long double TEMFAbstractExport::LogSizeToDevX(long double S) const
{
    const TDeviceContextData &d = DC()->FData;
    if (S < 1)
        S = 1;
    long double r = S;
    if (ScalingMapMode() && d.WindowExtEx.cx)
        r = S * d.ViewPortExtEx.cx / d.WindowExtEx.cx;
    if (!FDC.IsXFormDefault())
        r *= d.XForm.eM11;
    return r;
}

long double TEMFAbstractExport::LogSizeToDevY(long double S) const
{
    const TDeviceContextData &d = DC()->FData;
    // Same rules as the horizontal size, using the vertical extents and eM22.
    if (S < 1)
        S = 1;
    long double r = S;
    if (ScalingMapMode() && d.WindowExtEx.cy)
        r = S * d.ViewPortExtEx.cy / d.WindowExtEx.cy;
    if (!FDC.IsXFormDefault())
        r *= d.XForm.eM22;
    return r;
}

// The mean of the horizontal and vertical results, used for sizes that have no single direction.
long double TEMFAbstractExport::LogSizeToDev(long double S) const
{
    return (LogSizeToDevX(S) + LogSizeToDevY(S)) / 2;
}
