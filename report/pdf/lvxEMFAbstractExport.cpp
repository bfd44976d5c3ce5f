#include "report/pdf/lvxEMFAbstractExport.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphics.h"
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

[[noreturn]] void Invalid(const QString &What)
{
    throw EInvalidGraphic(QStringLiteral("Metafile is not valid: %1").arg(What));
}

// Record names by type, as descriptions show them.
const char *RecordName(quint32 Type)
{
    switch (Type) {
    case 13: return "EMR_BrushOrgEx";
    case 11: return "EMR_SetViewPortExtExX";
    case 92: return "EMR_PolyDraw";
    case 117: return "TransparentDIB";
    default: break;
    }
    switch (Type) {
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
    switch (Type) {
    case 1: return "rclBounds r8|rclFrame r24|dSignature u40|nVersion u44|nBytes u48|nRecords u52|nHandles h56|"
                   "nDescription u60|offDescription u64|nPalEntries u68|szlDevice p72|szlMillimeters p80|+";
    case 9: case 11: return "szlExtent p8";
    case 10: case 12: case 13: return "ptlOrigin p8";
    case 14: return "nPalEntries u8|offPalEntries u12|+";
    case 15: return "ptlPixel p8|crColor u16";
    case 16: return "dwFlags u8";
    case 17: case 18: case 19: case 20: case 21: case 22: case 67: case 98: case 115: return "iMode u8";
    case 23: return "caSize h8|caFlags h10|+";
    case 24: case 25: return "crColor u8";
    case 26: return "ptlOffset p8";
    case 27: case 54: return "ptl p8";
    case 29: case 30: return "rclClip r8";
    case 31: case 32: return "xNum d8|xDenom d12|yNum d16|yDenom d20";
    case 34: return "iRelative d8";
    case 35: return "eM11 g8|eM12 g12|eM21 g16|eM22 g20|eDx g24|eDy g28";
    case 36: return "eM11 g8|eM12 g12|eM21 g16|eM22 g20|eDx g24|eDy g28|iMode u32";
    case 37: case 40: return "ihObject u8";
    case 38: return "ihPen u8|lopnStyle u12|lopnWidth p16|lopnColor u24";
    case 39: return "ihBrush u8|lbStyle u12|lbColor u16|lbHatch u20";
    case 41: return "ptlCenter p8|nRadius u16|eStartAngle g20|eSweepAngle g24";
    case 42: case 43: return "rclBox r8";
    case 44: return "rclBox r8|szlCorner p24";
    case 45: case 46: case 47: case 55: return "rclBox r8|ptlStart p24|ptlEnd p32";
    case 48: return "ihPal u8";
    case 49: return "ihPal u8|palVersion h12|palNumEntries h14|+";
    case 50: return "ihPal u8|iStart u12|cEntries u16|+";
    case 51: return "ihPal u8|cEntries u12";
    case 53: return "ptlStart p8|crColor u16|iMode u20";
    case 57: return "iArcDirection u8";
    case 58: return "eMiterLimit g8";
    case 62: case 63: case 64: return "rclBounds r8";
    case 70: case 102: return "cbData u8|+";
    case 71: return "rclBounds r8|cbRgnData u24|ihBrush u28|+";
    case 72: return "rclBounds r8|cbRgnData u24|ihBrush u28|szlStroke p32|+";
    case 73: case 74: return "rclBounds r8|cbRgnData u24|+";
    case 75: return "cbRgnData u8|iMode u12|+";
    case 76: case 77: case 78: case 114: case 116:
        return "rclBounds r8|xDest d24|yDest d28|cxDest d32|cyDest d36|dwRop u40|xSrc d44|ySrc d48|+";
    case 79: return "rclBounds r8|aptlDest p24|xSrc d48|ySrc d52|cxSrc d56|cySrc d60|+";
    case 80: case 81: return "rclBounds r8|xDest d24|yDest d28|xSrc d32|ySrc d36|cxSrc d40|cySrc d44|+";
    case 82: return "ihFont u8|lfHeight d12|lfWidth d16|lfEscapement d20|lfOrientation d24|lfWeight d28|+";
    case 83: case 84:
        return "rclBounds r8|iGraphicsMode u24|exScale g28|eyScale g32|ptlReference p36|nChars u44|offString u48|"
               "fOptions u52|rcl r56|offDx u72";
    case 93: case 94: return "ihBrush u8|iUsage u12|offBmi u16|cbBmi u20|offBits u24|cbBits u28";
    case 95: return "ihPen u8|offBmi u12|cbBmi u16|offBits u20|cbBits u24|elpPenStyle u28|elpWidth u32|"
                    "elpBrushStyle u36|elpColor u40|elpHatch u44|elpNumEntries u48";
    case 96: case 97: return "rclBounds r8|iGraphicsMode u24|exScale g28|eyScale g32|cStrings d36|+";
    case 99: case 122: return "ihCS u8|+";
    case 100: case 101: return "ihCS u8";
    case 103: return "rclBounds r8|cbData u24|+";
    case 104: return "+";
    case 105: case 106: return "iEscape d8|cjIn d12|+";
    case 108: return "x d8|y d12|cChars u16|fuOptions u20|iGraphicsMode u24|exScale g28|eyScale g32|+";
    case 109: return "Checksum u8|Index u12";
    case 110: return "iEscape d8|cbDriver d12|cbEscData d16|+";
    case 111: return "ihPalette u8|nFirstEntry u12|nPalEntries u16|nReserved u20";
    case 112: case 113: return "dwFlags u8|cbName u12|cbData u16|+";
    case 118: return "rclBounds r8|nVer u24|nTri u28|ulMode u32|+";
    case 119: return "uNumLinkedUFI u8|+";
    case 120: return "nBreakExtra d8|nBreakCount d12";
    case 121: return "dwAction u8|dwFlags u12|cbName u16|cbData u20|+";
    default: return "";
    }
}

bool IsPoly(quint32 Type)
{
    return (Type >= 2 && Type <= 6) || (Type >= 85 && Type <= 89) || Type == 56 || Type == 92;
}
bool IsPolyPoly(quint32 Type)
{
    return Type == 7 || Type == 8 || Type == 90 || Type == 91;
}
bool IsSmallPoints(quint32 Type)
{
    return Type >= 85 && Type <= 92;
}

QString D(qint64 V) { return Format(QStringLiteral("%d"), {V}); }
QString U(quint64 V) { return Format(QStringLiteral("%u"), {qint64(V)}); }

// A scaled extent, rounded half to even and kept within 32 bits.
qint32 RoundExtent(long double V)
{
    return qint32(std::clamp(std::nearbyint(V), (long double)INT32_MIN, (long double)INT32_MAX));
}

TRect ToRect(const TRectL &R)
{
    return TRect(R.left, R.top, R.right, R.bottom);
}

} // namespace

void TQuickWideFragment::AddWide(const QString &Fmt, std::initializer_list<TFormatArg> Args)
{
    m_text += Format(Fmt, Args);
}

// --- device context -----------------------------------------------------------

void TDeviceContext::Init()
{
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

quint32 TDeviceContext::PenColor() const
{
    if (const TEnhMetaObj *p = FData.Pen) {
        if (p->P()->EMR.iType == 38)
            return p->P()->CreatePen.lopn.lopnColor;
        if (p->P()->EMR.iType == 95)
            return p->P()->ExtCreatePen.elp.elpColor;
    }
    return 0;
}

quint32 TDeviceContext::PenWidth() const
{
    if (const TEnhMetaObj *p = FData.Pen) {
        if (p->P()->EMR.iType == 38)
            return quint32(p->P()->CreatePen.lopn.lopnWidth.x);
        if (p->P()->EMR.iType == 95)
            return p->P()->ExtCreatePen.elp.elpWidth;
    }
    return 1;
}

quint32 TDeviceContext::LogPenStyle() const
{
    if (const TEnhMetaObj *p = FData.Pen) {
        if (p->P()->EMR.iType == 38)
            return p->P()->CreatePen.lopn.lopnStyle;
        if (p->P()->EMR.iType == 95)
            return p->P()->ExtCreatePen.elp.elpPenStyle;
    }
    return 0x2200;
}

quint32 TDeviceContext::BrushStyle() const
{
    const TEnhMetaObj *b = FData.Brush;
    return b && b->P()->EMR.iType == 39 ? b->P()->CreateBrushIndirect.lb.lbStyle : 0;
}

quint32 TDeviceContext::BrushColor() const
{
    const TEnhMetaObj *b = FData.Brush;
    if (!b || b->P()->EMR.iType != 39)
        return 0xFFFFFF;
    return b->P()->CreateBrushIndirect.lb.lbStyle == 1 ? 0x1FFFFFFF : b->P()->CreateBrushIndirect.lb.lbColor;
}

quint32 TDeviceContext::BrushHatch() const
{
    const TEnhMetaObj *b = FData.Brush;
    return b && b->P()->EMR.iType == 39 ? b->P()->CreateBrushIndirect.lb.lbHatch : 0;
}

const TLogFontW *TDeviceContext::LogFont() const
{
    const TEnhMetaObj *f = FData.Font;
    return f && f->P()->EMR.iType == 82 ? &f->P()->ExtCreateFontIndirectW.elfw.elfLogFont : nullptr;
}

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

qint32 TDeviceContext::FontSize() const
{
    const TLogFontW *f = LogFont();
    return f ? qint32(std::min<qint64>(std::abs(qint64(f->lfHeight)), INT32_MAX)) : 12;
}

qint32 TDeviceContext::FontWeight() const
{
    const TLogFontW *f = LogFont();
    return f ? qint32(std::min<qint64>(std::abs(qint64(f->lfWeight)), INT32_MAX)) : 400;
}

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

long double TDeviceContext::FontRadian() const
{
    return FontOrientation() / 10.0L * std::numbers::pi_v<long double> / 180;
}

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

TlvxHAlign TDeviceContext::HAlign() const
{
    const quint32 m = FData.TextAlignmentMode;
    if ((m & 6) == 6)
        return haCenter;
    return (m & 2) ? haRight : haLeft;
}

TlvxVAlign TDeviceContext::VAlign() const
{
    const quint32 m = FData.TextAlignmentMode;
    if ((m & 0x18) == 0x18)
        return vaCenter;
    return (m & 8) ? vaBottom : vaTop;
}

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
}

TEMFAbstractExport::~TEMFAbstractExport()
{
    delete FDC;
    // Contexts saved and never restored are freed with the walker.
    for (TDeviceContext *dc : FDCList)
        delete dc;
}

TDeviceContext *TEMFAbstractExport::CreateDeviceContext()
{
    return new TDeviceContext;
}

TDeviceContext *TEMFAbstractExport::DC() const
{
    if (!FDC) {
        FDC = const_cast<TEMFAbstractExport *>(this)->CreateDeviceContext();
        FDC->Init();
    }
    return FDC;
}

void TEMFAbstractExport::SetParsing(const QString &Value)
{
    if (FShowComments)
        FParsing = Value;
}

void TEMFAbstractExport::PlayMetaFile()
{
    DC();
    BeforePlay();
    while (FLastRecord.iType != 14 && FInStream->Position() < FInStream->Size())
        DispatchRecord();
    AfterPlay();
}

void TEMFAbstractExport::DispatchRecord()
{
    DC()->FData.PositionCurrent = FDC->FData.PositionNext;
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
    while (FInStream->Position() % 4 != 0) {
        char skipped;
        if (FInStream->Read(&skipped, 1) != 1)
            break;
    }
    const qint64 start = FInStream->Position();
    char header[8];
    if (FInStream->Read(header, 8) != 8)
        Invalid(QStringLiteral("record header beyond the end"));
    FInStream->Seek(start, soFromBeginning);
    FLastRecord.iType = qFromLittleEndian<quint32>(header);
    FLastRecord.nSize = qFromLittleEndian<quint32>(header + 4);
    // A record shorter than its header would never move the play on; one
    // longer than the rest of the stream cannot be read.
    if (FLastRecord.nSize < 8 || qint64(FLastRecord.nSize) > FInStream->Size() - start)
        Invalid(QStringLiteral("record %1 of %2 bytes").arg(FLastRecord.iType).arg(FLastRecord.nSize));
}

template <class T> T *TEMFAbstractExport::Read()
{
    auto obj = std::make_unique<T>(FInStream, FLastRecord.nSize);
    T *raw = obj.get();
    FEMRList.push_back(std::move(obj));
    return raw;
}

#define LVX_EMF_DEFINE(Name, Type) \
    void TEMFAbstractExport::Do##Name() { Handle(Type); }
LVX_EMF_HANDLERS(LVX_EMF_DEFINE)
#undef LVX_EMF_DEFINE

void TEMFAbstractExport::DoUnknown()
{
    QByteArray bytes(qsizetype(FLastRecord.nSize), '\0');
    FInStream->ReadBuffer(bytes.data(), bytes.size());
    if (FShowComments) {
        SetParsing(QStringLiteral("######################### Unknown\r\n")
                   + Format(QStringLiteral("Type:%d Size:%d Data:"), {qint64(FLastRecord.iType), qint64(FLastRecord.nSize)})
                   + QString::fromLatin1(bytes.toHex().toUpper()));
    }
    Comment(QString());
}

void TEMFAbstractExport::Handle(quint32 Type)
{
    TEnhMetaObj *rec;
    switch (Type) {
    case 1: rec = Read<TEnhMetaHeaderObj>(); break;
    case 14: rec = Read<TEoFObj>(); break;
    case 93: rec = Read<TEMRCreateMonoBrushObj>(); break;
    case 94: rec = Read<TEMRCreateDIBPatternBrushPtObj>(); break;
    case 95: rec = Read<TEMRExtCreatePenObj>(); break;
    case 75: rec = Read<TEMRExtSelectClipRgnObj>(); break;
    case 76: rec = Read<TEMRBitBltObj>(); break;
    case 77: rec = Read<TEMRStretchBltObj>(); break;
    case 81: rec = Read<TEMRStretchDIBitsObj>(); break;
    case 78: rec = Read<TEMRMaskBltObj>(); break;
    case 79: rec = Read<TEMRPLGBltObj>(); break;
    case 80: rec = Read<TEMRSetDIBitsToDeviceObj>(); break;
    case 114: rec = Read<TEMRAlphaBlendObj>(); break;
    case 116: rec = Read<TEMRTransparentBltObj>(); break;
    case 83: rec = Read<TEMRExtTextOutAObj>(); break;
    case 84: rec = Read<TEMRExtTextOutWObj>(); break;
    case 96: rec = Read<TEMRPolyTextOutAObj>(); break;
    case 97: rec = Read<TEMRPolyTextOutWObj>(); break;
    case 108: rec = Read<TEMRSmallTextOutObj>(); break;
    case 8: rec = Read<TEMRPolyPolygonObj>(); break;
    case 91: rec = Read<TEMRPolyPolygon16Obj>(); break;
    case 7: rec = Read<TEMRPolyPolylineObj>(); break;
    case 90: rec = Read<TEMRPolyPolyline16Obj>(); break;
    case 56: rec = Read<TEMRPolyDrawObj>(); break;
    case 92: rec = Read<TEMRPolyDraw16Obj>(); break;
    default: rec = Read<TEnhMetaObj>(); break;
    }
    const TEnhMetaData &r = *rec->P();
    TDeviceContextData &dc = FDC->FData;
    switch (Type) {
    case 1: {
        FEMRLastCreated.assign(r.Header.nHandles, nullptr);
        const TEMRHeader &h = r.Header;
        dc.rTopLeft.X = h.szlMillimeters.cx ? (long double)h.szlDevice.cx / h.szlMillimeters.cx * h.rclFrame.left / 100 : 0;
        dc.rTopLeft.Y = h.szlMillimeters.cy ? (long double)h.szlDevice.cy / h.szlMillimeters.cy * h.rclFrame.top / 100 : 0;
        if (h.nPalEntries != 0)
            ScanToEoF();
        break;
    }
    case 38: case 39: case 49: case 82: case 99: case 122: case 93: case 94: case 95: {
        const quint32 index = rec->U32At(8);
        if (index < FEMRLastCreated.size())
            FEMRLastCreated[index] = rec;
        break;
    }
    case 37: case 48: case 100: SelectHandle(rec->U32At(8)); break;
    case 40: case 101: DeselectHandle(rec->U32At(8)); break;
    case 23: dc.ColorAdjustment = rec; break;
    case 33: {
        TDeviceContext *saved = FDC;
        FDCList.push_back(saved);
        FDC = nullptr;
        FDC = CreateDeviceContext();
        FDC->CopyFrom(saved);
        break;
    }
    case 34: {
        const qint32 rel = r.RestoreDC.iRelative;
        for (qint64 i = 0; rel < 0 && i < -qint64(rel) && !FDCList.empty(); ++i) {
            delete FDC;
            FDC = FDCList.back();
            FDCList.pop_back();
        }
        break;
    }
    case 75: {
        const auto *clip = static_cast<TEMRExtSelectClipRgnObj *>(rec);
        if (r.ExtSelectClipRgn.cbRgnData == 0) {
            dc.ClipRgn.reset();
            break;
        }
        std::vector<TRect> rects;
        for (quint32 i = 0; i < clip->RegionCount(); ++i)
            rects.push_back(ToRect(clip->Region(i)));
        TRegion region(rects);
        const quint32 mode = r.ExtSelectClipRgn.iMode;
        if (!dc.ClipRgn)
            dc.ClipRgn = region;
        else if (mode >= 1 && mode <= 5)
            dc.ClipRgn = region.Combined(*dc.ClipRgn, TRegionCombineMode(mode));
        break;
    }
    case 30:
        if (dc.ClipRgn)
            dc.ClipRgn = dc.ClipRgn->Combined(TRegion(ToRect(r.IntersectClipRect.rclClip)), RGN_AND);
        break;
    case 29:
        if (dc.ClipRgn)
            dc.ClipRgn = dc.ClipRgn->Combined(TRegion(ToRect(r.ExcludeClipRect.rclClip)), RGN_DIFF);
        break;
    case 26:
        if (dc.ClipRgn)
            dc.ClipRgn->Offset(r.OffsetClipRgn.ptlOffset.x, r.OffsetClipRgn.ptlOffset.y);
        break;
    case 28: dc.ClipRgn.reset(); break;
    case 35: dc.XForm = r.SetWorldTransform.xform; break;
    case 36:
        switch (r.ModifyWorldTransform.iMode) {
        case 1: dc.XForm = {1, 0, 0, 1, 0, 0}; break;
        case 2: dc.XForm = MultiplyTransform(r.ModifyWorldTransform.xform, dc.XForm); break;
        case 3: dc.XForm = MultiplyTransform(dc.XForm, r.ModifyWorldTransform.xform); break;
        case 4: dc.XForm = r.ModifyWorldTransform.xform; break;
        default: break;
        }
        break;
    case 31: case 32:
        if (dc.MapMode == 7 || dc.MapMode == 8) {
            const TEMRScaleExt &s = r.ScaleViewportExtEx;
            TSizeL &ext = Type == 31 ? dc.ViewPortExtEx : dc.WindowExtEx;
            // A zero denominator scales nothing, as the platform refuses it.
            if (s.xDenom != 0 && s.yDenom != 0) {
                ext.cx = RoundExtent((long double)ext.cx * s.xNum / s.xDenom);
                ext.cy = RoundExtent((long double)ext.cy * s.yNum / s.yDenom);
            }
        }
        break;
    case 10: dc.WindowOrgEx = r.SetWindowOrgEx.ptlOrigin; break;
    case 12: dc.ViewPortOrgEx = r.SetViewPortOrgEx.ptlOrigin; break;
    case 13: dc.BrushOrgEx = r.SetBrushOrgEx.ptlOrigin; break;
    case 9: dc.WindowExtEx = r.SetWindowExtEx.szlExtent; break;
    case 11: dc.ViewPortExtEx = r.SetViewPortExtEx.szlExtent; break;
    case 17: dc.MapMode = rec->U32At(8); break;
    case 18: dc.BkMode = rec->U32At(8); break;
    case 25: dc.BkColor = rec->U32At(8); break;
    case 24: dc.TextColor = rec->U32At(8); break;
    case 22: dc.TextAlignmentMode = rec->U32At(8); break;
    case 19: dc.PolyFillMode = rec->U32At(8); break;
    case 20: dc.SetRop2 = rec->U32At(8); break;
    case 21: dc.StretchMode = rec->U32At(8); break;
    case 57: dc.iArcDirection = rec->U32At(8); break;
    case 98: dc.ICMMode = rec->U32At(8); break;
    case 16: dc.MapperFlags = rec->U32At(8); break;
    case 115: dc.Layout = rec->U32At(8); break;
    case 58: std::memcpy(&dc.MiterLimit, rec->Data() + 8, 4); break;
    case 27: dc.PositionNext = r.MoveToEx.ptl; break;
    case 54: dc.PositionNext = r.LineTo.ptl; break;
    case 55: dc.PositionNext = r.ArcTo.ptlEnd; break;
    case 5: case 6:
        if (r.PolylineTo.cptl)
            dc.PositionNext = {rec->I32At(28 + 8 * (r.PolylineTo.cptl - 1)), rec->I32At(32 + 8 * (r.PolylineTo.cptl - 1))};
        break;
    case 88: case 89:
        if (r.PolylineTo16.cpts) {
            const quint32 at = 28 + 4 * (r.PolylineTo16.cpts - 1);
            dc.PositionNext = {qFromLittleEndian<qint16>(rec->Data() + at), qFromLittleEndian<qint16>(rec->Data() + at + 2)};
        }
        break;
    case 59: dc.IsPathBracketOpened = true; break;
    case 60: case 68: dc.IsPathBracketOpened = false; break;
    default: break;
    }
    if (FShowComments)
        Describe(Type);
    Comment(QString());
}

void TEMFAbstractExport::Describe(quint32 Type)
{
    const TEnhMetaObj &rec = *LastRecord();
    TQuickWideFragment text(1024);
    text.AddWide(QString::fromLatin1(RecordName(Type)));
    auto field = [&](const QString &Name, const QString &Value) { text.AddWide(QStringLiteral("    ") + Name + QStringLiteral(": ") + Value); };
    auto rect = [&](quint32 At) {
        return Format(QStringLiteral("%d, %d, %d, %d"), {qint64(rec.I32At(At)), qint64(rec.I32At(At + 4)),
                                                         qint64(rec.I32At(At + 8)), qint64(rec.I32At(At + 12))});
    };
    auto point = [&](quint32 At) { return Format(QStringLiteral("%d, %d"), {qint64(rec.I32At(At)), qint64(rec.I32At(At + 4))}); };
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
        quint32 at = 32 + 4 * polys;
        for (quint32 p = 0; p < polys; ++p) {
            const quint32 count = rec.U32At(32 + 4 * p);
            text.AddWide(QStringLiteral("    Poly: %u (%u)"), {qint64(p), qint64(count)});
            points(at, count, small);
            at += count * (small ? 4 : 8);
        }
    } else {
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
            case 'h': value = U(quint16(rec.U32At(at & ~3u) >> (8 * (at & 3)))); break;
            case 'g': {
                const quint32 bits = rec.U32At(at);
                float v;
                std::memcpy(&v, &bits, 4);
                value = Format(QStringLiteral("%.3g"), {(long double)v});
                break;
            }
            case 'r': value = rect(at); break;
            default: value = point(at); break;
            }
            field(name, value);
        }
        if (Type == 83 || Type == 84) {
            const auto &t = static_cast<const TEMRExtTextOutWObj &>(rec);
            const QString s = Type == 84 ? t.OutputString(FDC->FontFamily(), false)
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

void TEMFAbstractExport::SelectHandle(quint32 Index)
{
    TDeviceContextData &dc = FDC->FData;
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
    case 38: case 95: dc.Pen = obj; break;
    case 39: case 93: case 94: dc.Brush = obj; break;
    case 82: dc.Font = obj; break;
    case 49: dc.Palette = obj; break;
    case 99: case 122: dc.ColorSpace = obj; break;
    default: break;
    }
}

void TEMFAbstractExport::DeselectHandle(quint32 Index)
{
    TDeviceContextData &dc = FDC->FData;
    for (TEnhMetaObj **slot : {&dc.Pen, &dc.Brush, &dc.Font, &dc.Palette, &dc.ColorSpace}) {
        if (*slot && (*slot)->U32At(8) == Index) {
            *slot = nullptr;
            return;
        }
    }
}

void TEMFAbstractExport::ScanToEoF()
{
    const qint64 resume = FInStream->Position();
    const TEMRHeader &header = LastRecord()->P()->Header;
    const quint32 palEntries = header.nPalEntries;
    FInStream->Seek(resume - header.emr.nSize, soFromBeginning);
    while (FLastRecord.iType != 14 && FInStream->Position() < FInStream->Size()) {
        FInStream->Seek(FLastRecord.nSize, soFromCurrent);
        if (FInStream->Position() >= FInStream->Size())
            break;
        PeekRecordHeader();
    }
    if (FLastRecord.iType != 14)
        throw Exception(QStringLiteral("EMR_EoF not found"));
    TEoFObj eof(FInStream, FLastRecord.nSize);
    const std::vector<quint32> entries = eof.PalEntries();
    // The end-of-file record may hold fewer entries than the header says,
    // but never more than the file has bytes for.
    if (quint64(palEntries) * 4 > quint64(FInStream->Size()))
        Invalid(QStringLiteral("palette of %1 entries").arg(palEntries));
    QList<quint32> &palette = FDC->FData.EOFPalette;
    palette = QList<quint32>(qsizetype(palEntries), 0);
    std::copy_n(entries.begin(), std::min<size_t>(entries.size(), palEntries), palette.begin());
    FInStream->Seek(resume, soFromBeginning);
    FLastRecord.iType = 1;
}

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

TlvxPoint TEMFAbstractExport::ApplyWorldTransform(const TlvxPoint &P) const
{
    if (!FEnableTransform || DC()->IsXFormDefault())
        return P;
    const TXFormF &x = FDC->FData.XForm;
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

TlvxPoint TEMFAbstractExport::LogToDevPoint(quint32 Packed16) const
{
    return LogToDevPoint(lvxPoint(qint16(Packed16 & 0xFFFF), qint16(Packed16 >> 16)));
}

long double TEMFAbstractExport::LogSizeToDevX(long double S) const
{
    const TDeviceContextData &d = DC()->FData;
    if (S < 1)
        S = 1;
    long double r = S;
    if (ScalingMapMode() && d.WindowExtEx.cx)
        r = S * d.ViewPortExtEx.cx / d.WindowExtEx.cx;
    if (!FDC->IsXFormDefault())
        r *= d.XForm.eM11;
    return r;
}

long double TEMFAbstractExport::LogSizeToDevY(long double S) const
{
    const TDeviceContextData &d = DC()->FData;
    if (S < 1)
        S = 1;
    long double r = S;
    if (ScalingMapMode() && d.WindowExtEx.cy)
        r = S * d.ViewPortExtEx.cy / d.WindowExtEx.cy;
    if (!FDC->IsXFormDefault())
        r *= d.XForm.eM22;
    return r;
}

long double TEMFAbstractExport::LogSizeToDev(long double S) const
{
    return (LogSizeToDevX(S) + LogSizeToDevY(S)) / 2;
}
