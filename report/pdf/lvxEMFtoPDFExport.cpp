/*
 * Converts the records of an enhanced metafile into PDF content-stream operators drawn inside a
 * given rectangle of a page. The base player reads each record and updates the device context.
 * Each Do… override then maps the record's coordinates through ToPDFPoint and writes path, clip,
 * image or text operators with PutLine. While a path is open, its segments collect in a TPDFPath
 * buffer, so PaintPath can write colours and line settings ahead of them and the painting operator
 * after them. Every q written through PushState is counted in FqQBalance, so CloseAll and
 * AfterPlay can return the page to the state it had. DoHeader has to run before any coordinate is
 * converted, because it sets the scale factors that ToPDFPoint and ToPDFSize use.
 */
#include "report/pdf/lvxEMFtoPDFExport.h"
#include "platform/core/ErrorTexts.h"
#include "report/model/lvxTypes.h"

#include "platform/core/CodePages.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pictures.h"
#include "platform/graphics/GlyphPlacement.h"
#include "report/pdf/lvxExportPDFHelpers.h"
#include "report/pdf/lvxPDFSimulatedStyle.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Converts between the degrees of metafile angles and the radians of the trigonometric functions,
// in ArcPath, DoPie and nowhere else.
constexpr long double kPi = std::numbers::pi_v<long double>;

// Raster operations of bitmap records.
constexpr quint32 kSrcCopy = 0xCC0020, kSrcPaint = 0xEE0086, kSrcAnd = 0x8800C6, kSrcInvert = 0x660046;
// DrawBitmapRecord switches on these values. kPatCopy fills the destination rectangle with the
// brush, kAlphaSourceOver is the only case that can keep transparency, and kDestination draws
// nothing at all.
constexpr quint32 kPatCopy = 0xF00021, kAlphaSourceOver = 0x1FF0000, kDestination = 0xAA0029;

// Bitmaps of alpha-blend records are rasterised again at their size on
// the page; beyond this many pixels their own size is used instead.
constexpr long double kMaxRasterPixels = 16.0L * 1024 * 1024;
// FontFromDC checks the rounded page size against this bound, which also keeps the later cast to
// int within range.
constexpr long double kMaxFontPoints = 100000;

// Vertical and horizontal factors of the text origin by alignment.
long double VFactor(TlvxVAlign A)
{
    switch (A) {
    case vaTop: return 0.92L;
    case vaBottom: return -0.92L;
    case vaCenter: return 0;
    }
    return 0;
}

// Scales the text length. Right-aligned text starts its full length before the reference point,
// and centred text of length 100 starts 50 units before it.
long double HFactor(TlvxHAlign A)
{
    switch (A) {
    case haRight: return -1;
    case haCenter: return -0.5L;
    default: return 0;
    }
}

QString Num(long double X)
{
    return FloatToPdfText(3, X);
}

QString Pt(const TlvxPoint &P)
{
    return PointToPdfText(P);
}

// Builds the operands of the PDF "re" operator: the lower-left corner, then the width and the
// height. It relies on Top being greater than Bottom, as ToPDFRect ensures. Left 10, Bottom 20,
// Right 110 and Top 70 give the operands 10, 20, 100 and 50.
QString RectText(const TlvxRect &R)
{
    return FloatToPdfText(3, R.Left) + QLatin1Char(' ') + FloatToPdfText(3, R.Bottom) + QLatin1Char(' ')
           + FloatToPdfText(3, R.Right - R.Left) + QLatin1Char(' ') + FloatToPdfText(3, R.Top - R.Bottom);
}

// Every check of bad data in the file ends the conversion through this exception; no partial
// drawing is kept back for the failing record.
[[noreturn]] void Invalid(const QString &What)
{
    throw EInvalidGraphic(InvalidMetafileText(What));
}

// Record names with their degree of support, shown by comments.
const char *const kRealization[] = {
    "EMR_AbortPath=?", "EMR_AngleArc", "EMR_AlphaBlend", "EMR_BeginPath", "EMR_BitBlt", "EMR_BrushOrgEx",
    "EMR_CloseFigure", "EMR_CreateBrushIndirect", "EMR_CreatePen", "EMR_DeleteObject", "EMR_Ellipse",
    "EMR_EndPath", "EMR_EoF", "EMR_ExtCreateFontIndirectW", "EMR_ExtCreatePen", "EMR_ExtSelectClipRgn",
    "EMR_ExtTextOutW", "EMR_FillPath", "EMR_GDIComment", "EMR_Header", "EMR_IntersectClipRect=?", "EMR_LineTo",
    "EMR_MaskBlt", "EMR_ModifyWorldTransform", "EMR_MoveToEx", "EMR_PolyBezier", "EMR_PolyBezier16",
    "EMR_PolyBezierTo", "EMR_PolyBezierTo16", "EMR_Polygon", "EMR_Polygon16", "EMR_Polyline", "EMR_Polyline16",
    "EMR_PolylineTo", "EMR_PolylineTo16", "EMR_PolyPolygon", "EMR_PolyPolygon16", "EMR_PolyPolyline",
    "EMR_PolyPolyline16", "EMR_Rectangle", "EMR_RestoreDC", "EMR_RoundRect", "EMR_SaveDC", "EMR_SelectClipPath",
    "EMR_SelectObject", "EMR_SetBkColor", "EMR_SetBkMode", "EMR_SetICMMode", "EMR_SetLayout", "EMR_SetMetaRgn",
    "EMR_SetMiterLimit", "EMR_SetPolyFillMode", "EMR_SetRop2", "EMR_SetTextAlign", "EMR_SetTextColor",
    "EMR_SetStretchBltMode", "EMR_SetWorldTransform", "EMR_StretchDIBits", "EMR_StretchBlt",
    "EMR_StrokeAndFillPath", "EMR_StrokePath", "EMR_TransparentBlt"};

} // namespace

// ---------------------------------------------------------------- path buffer

TPDFPath::TPDFPath(TStream *AOutStream) : FOutStream(AOutStream), FStream(std::make_unique<TMemoryStream>()) {}

TPDFPath::~TPDFPath() = default;

// Appends to the memory buffer only. Nothing reaches the output stream until Flush runs.
void TPDFPath::Put(const QByteArray &S)
{
    FStream->WriteBuffer(S);
}

// Moves all buffered path bytes to the output stream and clears FExists, so later PutLine calls
// write directly to the output again.
void TPDFPath::Flush()
{
    FOutStream->WriteBuffer(FStream->Bytes());
    FStream->Clear();
    FExists = false;
}

// ---------------------------------------------------------------- converter

TEMFtoPDFExport::TEMFtoPDFExport(TStream *InStream, TStream *OutStream, const TlvxRect &APDFRect,
                                 TPDFObjectsHelper *APOH, bool APdfA)
    : TEMFAbstractExport(InStream, OutStream), FPDFRect(APDFRect), FPOH(APOH),
      FRotation2D(std::make_unique<TRotation2D>()), FPdfA(APdfA), FPath(std::make_unique<TPDFPath>(OutStream))
{
    // PutRealizationComment searches this copy of the table when comments are shown.
    for (const char *line : kRealization)
        FRealizationList.append(QLatin1String(line));
}

TEMFtoPDFExport::~TEMFtoPDFExport() = default;

// The caller owns the returned font. Its size is the metafile size converted to page points and
// rounded.
TFont *TEMFtoPDFExport::FontFromDC()
{
    std::unique_ptr<TFont> font(TEMFAbstractExport::FontFromDC());
    // The check below is written in negated form so that a NaN size also fails and throws, since
    // every comparison with NaN is false.
    const long double size = std::nearbyint(ToPDFSize(DC()->FontSize()));
    // No page holds a font of more points than this, whichever its sign.
    if (!(std::fabs(size) <= kMaxFontPoints))
        Invalid(QStringLiteral("fonte de %1 pontos").arg(double(size)));
    font->SetSize(int(size));
    return font.release();
}

// ----- coordinates

TlvxPoint TEMFtoPDFExport::ToPDFPoint(const TlvxPoint &P) const
{
    // Maps a logical point to device units through the base class, scales it, and flips y because
    // PDF y grows upward. With factors 0.5, a rectangle left of 10, a top of 800 and a device
    // point (100, 40), the result is (60, 780).
    const TlvxPoint d = LogToDevPoint(P);
    const TlvxPoint r{d.X * FEMFtoPDFFactor.X + FPDFRect.Left, FPDFRect.Top - d.Y * FEMFtoPDFFactor.Y};
    // A transform of infinities or NaNs (bad floats in the file) has no place on the page.
    if (!std::isfinite(r.X) || !std::isfinite(r.Y))
        Invalid(QStringLiteral("ponto fora dos limites"));
    return r;
}

TlvxPoint TEMFtoPDFExport::ToPDFPoint(const TPointL &P) const
{
    return ToPDFPoint(PointToLvxPoint(P));
}

TlvxPoint TEMFtoPDFExport::ToPDFPoint(const TPointS &P) const
{
    return ToPDFPoint(lvxPoint(P.x, P.y));
}

// Both corners go through ToPDFPoint, and min and max then reorder them. The result always has
// Left <= Right and Top >= Bottom, whatever the flips of the mapping.
TlvxRect TEMFtoPDFExport::ToPDFRect(long double Left, long double Top, long double Right, long double Bottom) const
{
    const TlvxPoint a = ToPDFPoint(TlvxPoint{Left, Top});
    const TlvxPoint b = ToPDFPoint(TlvxPoint{Right, Bottom});
    return {std::min(a.X, b.X), std::max(a.Y, b.Y), std::max(a.X, b.X), std::min(a.Y, b.Y)};
}

TlvxRect TEMFtoPDFExport::ToPDFRect(const TRectL &R) const
{
    return ToPDFRect(R.left, R.top, R.right, R.bottom);
}

long double TEMFtoPDFExport::ToPDFSize(long double S) const
{
    // A size has no direction, so it uses the mean of the two axis factors. With factors 0.5 and
    // 0.7, a device size of 10 becomes 6 points.
    const long double r = LogSizeToDev(S) * (FEMFtoPDFFactor.X + FEMFtoPDFFactor.Y) / 2;
    if (!std::isfinite(r))
        Invalid(QStringLiteral("tamanho fora dos limites"));
    return r;
}

// ----- writing

void TEMFtoPDFExport::PutLine(const QByteArray &Text)
{
    // While a path is open, every line goes into the path buffer. That includes state operators
    // such as q written at that time, which then reach the output only when the path is flushed.
    if (FPath->Exists())
        FPath->Put(Text + "\r\n");
    else
        FOutStream->WriteBuffer(Text + "\r\n");
}

void TEMFtoPDFExport::PutLine(const QString &Text)
{
    // Text is converted to bytes through the CP_ACP code page before it is written.
    PutLine(UnicodeToCodePage(Text, CP_ACP));
}

// Opening the buffer first makes the "m" line, and every segment after it, go into the path
// buffer.
void TEMFtoPDFExport::PutMove(const TlvxPoint &P)
{
    FPath->Open();
    PutLine(Pt(P) + QStringLiteral(" m"));
}

void TEMFtoPDFExport::PutRect(const TlvxRect &R)
{
    FPath->Open();
    PutLine(RectText(R) + QStringLiteral(" re"));
}

QByteArray TEMFtoPDFExport::FillRuleSuffix() const
{
    // Mode 1 appends "*", which selects the even-odd forms of the PDF operators (f*, B*, W*). Any
    // other mode keeps the nonzero winding forms.
    return DC()->FData.PolyFillMode == 1 ? QByteArray("*") : QByteArray();
}

// Mode bit 2 strokes and bit 4 fills, so mode 6 does both. Mode 0 ends the path without painting
// it, which is how a "W" clip takes effect. Any other value throws.
void TEMFtoPDFExport::PaintPath(int Mode, bool UseBkColor)
{
    QByteArray op;
    switch (Mode) {
    case 0: op = "n"; break;
    case 2: op = "S"; break;
    case 4: op = "f" + FillRuleSuffix(); break;
    case 6: op = "B" + FillRuleSuffix(); break;
    default: throw Exception(QStringLiteral("Invalid Patch Painting"));
    }
    // PDF allows no colour or line-width operators between the construction of a path and its
    // painting. The state is therefore written after Close and before Flush, the flushed segments
    // follow it, and the painting operator comes last.
    FPath->Close();
    PutPaintState(Mode, UseBkColor);
    FPath->Flush();
    PutLine(op);
}

// The unit is the pen width in page points. A dash is 6 units and a gap is 2, so with a width of
// 0.5 style 2 gives a gap of 1 followed by a dash of 3. Styles 0, 5 and 6 give an empty array,
// which is a solid line; unlisted styles give a dash and then a gap.
QString TEMFtoPDFExport::DashPattern(quint32 Style, long double Unit)
{
    const QString d = Num(Unit * 6), g = Num(Unit * 2);
    QStringList parts;
    switch (Style) {
    case 0: case 5: case 6: break;
    case 1: parts = {d}; break;
    case 2: parts = {g, d}; break;
    case 3: parts = {d, d, g, d}; break;
    case 4: parts = {d, d, g, d, g, d}; break;
    case 8: parts = {g, g}; break;
    default: parts = {d, g}; break;
    }
    return parts.join(QLatin1Char(' '));
}

void TEMFtoPDFExport::PutPaintState(int Mode, bool UseBkColor)
{
    const TDeviceContext *dc = DC();
    // UseBkColor fills with the background colour rather than the brush colour. DoExtTextOutW uses
    // it for the opaque rectangle behind text.
    if (Mode & 4)
        PutLine(PdfColor3(TColor(UseBkColor ? dc->FData.BkColor : dc->BrushColor())) + " rg");
    if (Mode & 2) {
        // The same page-point width sets both the line width and the dash unit, so dashes grow
        // with the pen.
        const long double width = ToPDFSize(dc->PenWidth());
        PutLine(QLatin1Char('[') + DashPattern(dc->PenStyle(), width) + QStringLiteral("] 0 d"));
        PutLine(PdfColor3(TColor(dc->PenColor())) + " RG");
        PutLine(Num(width) + QStringLiteral(" w"));
        PutLine(Num(dc->MiterLimit()) + QStringLiteral(" M"));
        if (FForceButtLineCap)
            PutLine(QByteArray("2 J"));
        else
            switch (dc->PenEndCap()) {
            case 0: PutLine(QByteArray("1 J")); break;
            case 0x100: PutLine(QByteArray("2 J")); break;
            default: PutLine(QByteArray("0 J")); break;
            }
        if (FForceMitterLineJoin)
            PutLine(QByteArray("0 j"));
        else
            switch (dc->PenLineJoin()) {
            case 0: PutLine(QByteArray("1 j")); break;
            case 0x1000: PutLine(QByteArray("2 j")); break;
            default: PutLine(QByteArray("0 j")); break;
            }
    }
}

// Keeps only the stroke and fill bits of the request, and drops each one the current pen or brush
// cannot draw. Request 6 with pen style 5 and a solid brush gives 4. Request 10 can give at most
// 2, because bit 8 never reaches the result.
int TEMFtoPDFExport::PaintMode(int Request) const
{
    const TDeviceContext *dc = DC();
    const quint32 brush = dc->BrushStyle();
    const bool nullPen = dc->PenStyle() == 5;
    const bool nullBrush = FForceNullBrush || brush == 1 || brush == 7 || brush == 8 || brush == 9;
    return ((Request & 2) && !nullPen ? 2 : 0) + ((Request & 4) && !nullBrush ? 4 : 0);
}

// PushState and PopState are the only counted q and Q. BeforePlay and AfterPlay write their own
// pair outside the count.
void TEMFtoPDFExport::PushState()
{
    PutLine(QByteArray("q"));
    ++FqQBalance;
}

void TEMFtoPDFExport::PopState()
{
    PutLine(QByteArray("Q"));
    --FqQBalance;
}

void TEMFtoPDFExport::BeginShape()
{
    // Inside a path bracket, a shape becomes part of the open path. No q is written, and
    // PaintShape leaves the painting to the FillPath, StrokePath or StrokeAndFillPath record.
    if (!DC()->FData.IsPathBracketOpened)
        PushState();
}

// Paints and pops the level pushed by BeginShape. Request bit 8 marks records that move the
// current position: a new "m" at that position is left open, so that a following LineTo continues
// from it.
void TEMFtoPDFExport::PaintShape(int Request)
{
    if (DC()->FData.IsPathBracketOpened)
        return;
    PaintPath(PaintMode(Request));
    PopState();
    if (Request & 8)
        PutMove(ToPDFPoint(DC()->FData.PositionNext));
}

// ----- start and end

void TEMFtoPDFExport::BeforePlay()
{
    // Not counted in the balance: AfterPlay closes it.
    PutLine(QByteArray("q"));
    // Tells AfterPlay that the Q matching the q above is still owed.
    FBeforePlayOpen = true;
    // Clips everything the metafile draws to the target rectangle. The rectangle, W and n together
    // form a clip that only the final Q removes.
    PutRect(FPDFRect);
    PutLine("W" + FillRuleSuffix());
    PaintPath(0);
}

void TEMFtoPDFExport::DoHeader()
{
    TEMFAbstractExport::DoHeader();
    const TEMRHeader &h = LastRecord()->P()->Header;
    // Zero or negative device or millimetre sizes would divide by zero or flip the page, so the
    // header is rejected.
    if (h.szlDevice.cx <= 0 || h.szlDevice.cy <= 0 || h.szlMillimeters.cx <= 0 || h.szlMillimeters.cy <= 0)
        Invalid(QStringLiteral("cabeçalho sem o tamanho do dispositivo"));
    // Device units per millimetre times the frame width in millimetres, since the frame is kept in
    // hundredths of a millimetre. For example, 1920 pixels over 480 mm and a frame width of 21000
    // give 4 × 210 = 840 device units; a 595-point target then gives a factor of about 0.708.
    const long double dx = (long double)h.szlDevice.cx / h.szlMillimeters.cx
                           * ((long double)h.rclFrame.right - h.rclFrame.left) / 100;
    const long double dy = (long double)h.szlDevice.cy / h.szlMillimeters.cy
                           * ((long double)h.rclFrame.bottom - h.rclFrame.top) / 100;
    // An empty frame draws nothing visible: every point falls on one spot.
    FEMFtoPDFFactor.X = dx != 0 ? (FPDFRect.Right - FPDFRect.Left) / dx : 0;
    FEMFtoPDFFactor.Y = dy != 0 ? (FPDFRect.Top - FPDFRect.Bottom) / dy : 0;
}

// Ends any pending path without painting it, then drops the open clip-region level, then pops
// every counted q. Afterwards FqQBalance is zero.
void TEMFtoPDFExport::CloseAll()
{
    if (FPath->Exists())
        PaintPath(0);
    if (FExtSelectClipRgnCreated) {
        FExtSelectClipRgnCreated = false;
        PopState();
    }
    while (FqQBalance > 0)
        PopState();
}

// The end-of-file record closes all state here. AfterPlay then only needs to close BeforePlay's
// own q.
void TEMFtoPDFExport::DoEoF()
{
    TEMFAbstractExport::DoEoF();
    CloseAll();
}

void TEMFtoPDFExport::AfterPlay()
{
    // A stream that ends without its end-of-file record still leaves the
    // page's graphics state as it found it.
    CloseAll();
    if (FBeforePlayOpen) {
        PutLine(QByteArray("Q"));
        FBeforePlayOpen = false;
    }
}

// ----- saving, restoring and clipping

void TEMFtoPDFExport::DoSaveDC()
{
    TEMFAbstractExport::DoSaveDC();
    FSavedExtSelectClipRgnCreated.push_back(FExtSelectClipRgnCreated);
    FExtSelectClipRgnCreated = false;
    PushState();
}

void TEMFtoPDFExport::DoRestoreDC()
{
    // The clip region of the current level is popped before the base restores contexts, so its Q
    // pairs with its q.
    if (FExtSelectClipRgnCreated) {
        FExtSelectClipRgnCreated = false;
        PopState();
    }
    const size_t saved = SavedDCs().size();
    TEMFAbstractExport::DoRestoreDC();
    // The flags go back with the contexts the base restored.
    for (size_t i = SavedDCs().size(); i < saved; ++i) {
        FExtSelectClipRgnCreated = FSavedExtSelectClipRgnCreated.back();
        FSavedExtSelectClipRgnCreated.pop_back();
    }
    // iRelative counts back from the latest save, so -2 writes two Q. A zero or positive value
    // writes none.
    const qint64 steps = -qint64(LastRecord()->P()->RestoreDC.iRelative);
    // Never more "Q" than "q" written: the rest of the page keeps its state.
    for (qint64 i = 0; i < steps && FqQBalance > 0; ++i)
        PopState();
}

// PDF can only narrow a clip, and only Q removes one. Each region selection therefore gets its own
// q level, and the level of an earlier region is popped before the new region is applied.
void TEMFtoPDFExport::DoExtSelectClipRgn()
{
    TEMFAbstractExport::DoExtSelectClipRgn();
    if (FExtSelectClipRgnCreated)
        PopState();
    else
        FExtSelectClipRgnCreated = true;
    PushState();
    ClipToRegion();
}

void TEMFtoPDFExport::ClipToRegion()
{
    const std::optional<TRegion> &region = DC()->FData.ClipRgn;
    if (!region)
        return;
    // The flag is switched off only while the region rectangles are converted, then put back to
    // its previous value.
    const bool transform = FEnableTransform;
    FEnableTransform = false;
    for (const TRect &r : region->Rects())
        PutRect(ToPDFRect(r.Left, r.Top, r.Right, r.Bottom));
    FEnableTransform = transform;
    // An empty region is clipped to a zero-sized rectangle, so nothing drawn after it shows. With
    // no region at all, nothing is clipped, though the q from DoExtSelectClipRgn stays open.
    if (region->IsEmpty())
        PutRect({0, 0, 0, 0});
    PutLine("W" + FillRuleSuffix());
    PaintPath(0);
}

// Clips to the path built inside the bracket, which is still waiting in the path buffer.
void TEMFtoPDFExport::DoSelectClipPath()
{
    TEMFAbstractExport::DoSelectClipPath();
    PutLine("W" + FillRuleSuffix());
    PaintPath(0);
}

void TEMFtoPDFExport::DoIntersectClipRect()
{
    TEMFAbstractExport::DoIntersectClipRect();
}

// Paints the path gathered inside the bracket all at once, with the current pen and brush.
void TEMFtoPDFExport::DoFillPath()
{
    TEMFAbstractExport::DoFillPath();
    PaintPath(4);
}

void TEMFtoPDFExport::DoStrokePath()
{
    TEMFAbstractExport::DoStrokePath();
    PaintPath(2);
}

void TEMFtoPDFExport::DoStrokeAndFillPath()
{
    TEMFAbstractExport::DoStrokeAndFillPath();
    PaintPath(6);
}

void TEMFtoPDFExport::DoCloseFigure()
{
    TEMFAbstractExport::DoCloseFigure();
    // Closes the current subpath of the open path. Within a bracket, the "h" lands in the buffer
    // with the segments.
    PutLine(QByteArray("h"));
}

// ----- shapes

void TEMFtoPDFExport::DoMoveToEx()
{
    TEMFAbstractExport::DoMoveToEx();
    // Leaves an open path holding only this "m". The next LineTo or PolylineTo appends to it.
    PutMove(ToPDFPoint(DC()->FData.PositionNext));
}

void TEMFtoPDFExport::DoLineTo()
{
    TEMFAbstractExport::DoLineTo();
    BeginShape();
    // The segment starts from the "m" left in the path buffer by MoveToEx or by the previous
    // PaintShape with bit 8.
    PutLine(Pt(ToPDFPoint(DC()->FData.PositionNext)) + QStringLiteral(" l"));
    PaintShape(10);
}

void TEMFtoPDFExport::RectanglePath(const TRectL &R)
{
    PutRect(ToPDFRect(R));
}

void TEMFtoPDFExport::DoRectangle()
{
    TEMFAbstractExport::DoRectangle();
    BeginShape();
    // Request 6 strokes and fills, as far as PaintMode allows for the current pen and brush.
    RectanglePath(LastRecord()->P()->Rectangle.rclBox);
    PaintShape(6);
}

// A is the horizontal corner radius and V the vertical one. The path runs counter-clockwise on the
// page: along the bottom, up the right side, along the top and down the left, with one Bezier per
// corner. Each control point sits half a radius from the corner.
void TEMFtoPDFExport::RoundedBoxPath(const TlvxRect &R, long double A, long double V)
{
    const long double L = R.Left, T = R.Top, Rt = R.Right, B = R.Bottom;
    const auto curve = [&](TlvxPoint P1, TlvxPoint P2, TlvxPoint P3) {
        PutLine(Pt(P1) + QLatin1Char(' ') + Pt(P2) + QLatin1Char(' ') + Pt(P3) + QStringLiteral("  c"));
    };
    const auto line = [&](TlvxPoint P) { PutLine(Pt(P) + QStringLiteral(" l")); };
    PutMove({L + A, B});
    line({Rt - A, B});
    curve({Rt - A / 2, B}, {Rt, B + V / 2}, {Rt, B + V});
    line({Rt, T - V});
    curve({Rt, T - V / 2}, {Rt - A / 2, T}, {Rt - A, T});
    line({L + A, T});
    curve({L + A / 2, T}, {L, T - V / 2}, {L, T - V});
    line({L, B + V});
    curve({L, B + V / 2}, {L + A / 2, B}, {L + A, B});
}

void TEMFtoPDFExport::DoRoundRect()
{
    TEMFAbstractExport::DoRoundRect();
    const TEMRRoundRect &r = LastRecord()->P()->RoundRect;
    BeginShape();
    // The record gives the full width and height of the corner ellipse, so both are halved to get
    // radii.
    RoundedBoxPath(ToPDFRect(r.rclBox), ToPDFSize(r.szlCorner.cx) / 2, ToPDFSize(r.szlCorner.cy) / 2);
    PaintShape(6);
}

void TEMFtoPDFExport::DoEllipse()
{
    TEMFAbstractExport::DoEllipse();
    const TlvxRect R = ToPDFRect(LastRecord()->P()->Ellipse.rclBox);
    BeginShape();
    // With radii of half the width and half the height, the straight segments shrink to zero
    // length, so the ellipse is drawn as four corner curves.
    RoundedBoxPath(R, (R.Right - R.Left) / 2, (R.Top - R.Bottom) / 2);
    PaintShape(6);
}

void TEMFtoPDFExport::ArcPath(const TlvxPoint &C, long double Rx, long double Ry, long double Alpha,
                              long double Sigma)
{
    // A NaN or infinite angle would put NaN points on the page, so the record is rejected.
    if (!std::isfinite(Alpha) || !std::isfinite(Sigma))
        Invalid(QStringLiteral("ângulo de arco fora dos limites"));
    // Beyond a full turn an arc only draws the same circle again.
    Sigma = std::clamp(Sigma, -360.0L, 360.0L);
    // Splits the sweep into pieces of at most 60 degrees, one Bezier each. A sweep of 90 gives 2
    // pieces of 45, and 720 is clamped to 360 and gives 6 pieces. A sweep of 0 writes nothing, not
    // even an "m".
    const int n = int(std::ceil(std::abs(Sigma) / 60));
    if (n == 0)
        return;
    const long double delta = Sigma / n;
    const long double dr = delta * kPi / 180;
    const long double t = std::tan(dr / 2);
    // The length of the control handles, as a fraction of the radius, for a Bezier that matches a
    // circular arc of angle dr at both ends.
    const long double e = std::sin(dr) * (std::sqrt(4 + 3 * t * t) - 1) / 3;
    const auto at = [&](long double Theta) {
        // Angles are measured in logical space, where y grows downward. Subtracting the sine makes
        // positive angles turn counter-clockwise on the page.
        return TlvxPoint{C.X + Rx * std::cos(Theta), C.Y - Ry * std::sin(Theta)};
    };
    for (int i = 0; i < n; ++i) {
        const long double t1 = (Alpha + i * delta) * kPi / 180, t2 = t1 + dr;
        const TlvxPoint p1 = at(t1), p2 = at(t2);
        if (i == 0)
            PutMove(ToPDFPoint(p1));
        // The control points lie on the tangents, at e times the radius from their end points:
        // forward from p1 and backward from p2. They are converted to the page after the arc is
        // built.
        const TlvxPoint c1{p1.X - e * Rx * std::sin(t1), p1.Y - e * Ry * std::cos(t1)};
        const TlvxPoint c2{p2.X + e * Rx * std::sin(t2), p2.Y + e * Ry * std::cos(t2)};
        PutLine(Pt(ToPDFPoint(c1)) + QLatin1Char(' ') + Pt(ToPDFPoint(c2)) + QLatin1Char(' ') + Pt(ToPDFPoint(p2))
                + QStringLiteral(" c"));
    }
}

void TEMFtoPDFExport::DoPie()
{
    TEMFAbstractExport::DoPie();
    const TEMRArc &r = LastRecord()->P()->Pie;
    const TlvxPoint C{((long double)r.rclBox.left + r.rclBox.right) / 2,
                      ((long double)r.rclBox.top + r.rclBox.bottom) / 2};
    const long double rx = ((long double)r.rclBox.right - r.rclBox.left) / 2;
    const long double ry = ((long double)r.rclBox.bottom - r.rclBox.top) / 2;
    // atan2 works in logical coordinates, where y grows downward. The angles are negated before
    // they reach ArcPath, which uses the opposite sense.
    const long double a1 = std::atan2(r.ptlStart.y - C.Y, r.ptlStart.x - C.X) * 180 / kPi;
    const long double a2 = std::atan2(r.ptlEnd.y - C.Y, r.ptlEnd.x - C.X) * 180 / kPi;
    // The sweep is brought into [0, 360). With the start at the right of the centre (0) and the
    // end above it (-90), the sweep is 90 degrees, drawn counter-clockwise from the start to the
    // end.
    long double sigma = a1 - a2;
    if (sigma < 0)
        sigma += 360;
    BeginShape();
    // When the start and end angles match, ArcPath writes nothing. Without this "m", the line to
    // the centre would have no starting point.
    if (sigma == 0) // no arc: the line to the centre still needs a start
        PutMove(ToPDFPoint(TlvxPoint{C.X + rx * std::cos(-a1 * kPi / 180), C.Y - ry * std::sin(-a1 * kPi / 180)}));
    ArcPath(C, rx, ry, -a1, sigma);
    PutLine(Pt(ToPDFPoint(C)) + QStringLiteral(" l"));
    // Request 7 strokes and fills the wedge. Bit 8 is not set, so no "m" is left open after it.
    PaintShape(7);
}

void TEMFtoPDFExport::DoAngleArc()
{
    TEMFAbstractExport::DoAngleArc();
    const TEMRAngleArc &r = LastRecord()->P()->AngleArc;
    BeginShape();
    // The radius stays in logical units for both axes; ArcPath converts each point it builds.
    ArcPath(PointToLvxPoint(r.ptlCenter), r.nRadius, r.nRadius, r.eStartAngle, r.eSweepAngle);
    PaintShape(2);
}

// When Move is false, the first point extends the current path with a lineto instead of starting a
// new subpath. PolylineTo needs this.
template <class P> void TEMFtoPDFExport::PolyPath(const P *Points, quint32 Count, bool Move, bool Close)
{
    for (quint32 i = 0; i < Count; ++i) {
        const TlvxPoint p = ToPDFPoint(Points[i]);
        if (i == 0 && Move)
            PutMove(p);
        else
            PutLine(Pt(p) + QStringLiteral(" l"));
    }
    if (Close)
        PutLine(QByteArray("h"));
}

namespace {
// The points of a poly record, copied out of its bytes (range-checked on read).
template <class P> std::vector<P> RecordPoints(const TEnhMetaObj &Rec, quint32 Offset, quint32 Count)
{
    // A count of 0 gives an empty vector without reading the record.
    std::vector<P> points(Count);
    if (Count)
        std::memcpy(points.data(), Rec.Data() + Offset, size_t(Count) * sizeof(P));
    return points;
}
} // namespace

void TEMFtoPDFExport::DoPoly(bool Small, bool Move, bool Close, int Request)
{
    const TEnhMetaObj &rec = *LastRecord();
    // The point count is read at byte 24 of the record and the points start at byte 28. A record
    // with fewer than two points draws nothing and writes no q.
    const quint32 count = rec.U32At(24);
    if (count < 2)
        return;
    BeginShape();
    if (Small)
        PolyPath(RecordPoints<TPointS>(rec, 28, count).data(), count, Move, Close);
    else
        PolyPath(RecordPoints<TPointL>(rec, 28, count).data(), count, Move, Close);
    PaintShape(Request);
}

// Polygons start a subpath and close it with "h". Polylines leave it open. The To forms continue
// from the current point and keep it with request 10.
void TEMFtoPDFExport::DoPolygon() { TEMFAbstractExport::DoPolygon(); DoPoly(false, true, true, 6); }
void TEMFtoPDFExport::DoPolygon16() { TEMFAbstractExport::DoPolygon16(); DoPoly(true, true, true, 6); }
void TEMFtoPDFExport::DoPolyline() { TEMFAbstractExport::DoPolyline(); DoPoly(false, true, false, 2); }
void TEMFtoPDFExport::DoPolyline16() { TEMFAbstractExport::DoPolyline16(); DoPoly(true, true, false, 2); }
void TEMFtoPDFExport::DoPolylineTo() { TEMFAbstractExport::DoPolylineTo(); DoPoly(false, false, false, 10); }
void TEMFtoPDFExport::DoPolylineTo16() { TEMFAbstractExport::DoPolylineTo16(); DoPoly(true, false, false, 10); }

void TEMFtoPDFExport::DoPolyPoly(bool Small, bool Close, int Request)
{
    const TEnhMetaObj &rec = *LastRecord();
    const quint32 polys = rec.U32At(24);
    if (polys < 1)
        return;
    BeginShape();
    // Counts first, then every polygon's points after each other.
    quint32 at = 32 + 4 * polys;
    for (quint32 i = 0; i < polys; ++i) {
        const quint32 n = rec.U32At(32 + 4 * i);
        if (Small)
            PolyPath(RecordPoints<TPointS>(rec, at, n).data(), n, true, Close);
        else
            PolyPath(RecordPoints<TPointL>(rec, at, n).data(), n, true, Close);
        // Each 16-bit point takes 4 bytes and each 32-bit point takes 8.
        at += n * (Small ? 4 : 8);
    }
    PaintShape(Request);
}

void TEMFtoPDFExport::DoPolyPolygon() { TEMFAbstractExport::DoPolyPolygon(); DoPolyPoly(false, true, 6); }
void TEMFtoPDFExport::DoPolyPolygon16() { TEMFAbstractExport::DoPolyPolygon16(); DoPolyPoly(true, true, 6); }
void TEMFtoPDFExport::DoPolyPolyline() { TEMFAbstractExport::DoPolyPolyline(); DoPolyPoly(false, false, 2); }
void TEMFtoPDFExport::DoPolyPolyline16() { TEMFAbstractExport::DoPolyPolyline16(); DoPolyPoly(true, false, 2); }

// Writes three points per "c". When exactly 2 or 4 points remain, it writes "v", which takes the
// current point as its first control point. From index 1 with 5 points, points 1 and 2 give one
// "v" and points 3 and 4 another. A single point left over is dropped.
template <class P> void TEMFtoPDFExport::BezierPath(const P *Points, quint32 Count, quint32 From)
{
    quint32 i = From;
    while (i + 1 < Count) {
        const quint32 left = Count - i;
        if (left == 2 || left == 4) {
            PutLine(Pt(ToPDFPoint(Points[i])) + QLatin1Char(' ') + Pt(ToPDFPoint(Points[i + 1])) + QStringLiteral(" v"));
            i += 2;
        } else {
            PutLine(Pt(ToPDFPoint(Points[i])) + QLatin1Char(' ') + Pt(ToPDFPoint(Points[i + 1])) + QLatin1Char(' ')
                    + Pt(ToPDFPoint(Points[i + 2])) + QStringLiteral(" c"));
            i += 3;
        }
    }
}

void TEMFtoPDFExport::DoBezier(bool Small, bool To)
{
    const TEnhMetaObj &rec = *LastRecord();
    const quint32 count = rec.U32At(24);
    BeginShape();
    const auto draw = [&](const auto &points) {
        // A plain PolyBezier starts a subpath at its first point. The To forms continue from the
        // current point and use every point as a curve point.
        if (!To && count > 0)
            PutMove(ToPDFPoint(points[0]));
        BezierPath(points.data(), count, To ? 0 : 1);
    };
    if (Small)
        draw(RecordPoints<TPointS>(rec, 28, count));
    else
        draw(RecordPoints<TPointL>(rec, 28, count));
    PaintShape(To ? 10 : 2);
}

void TEMFtoPDFExport::DoPolyBezier() { TEMFAbstractExport::DoPolyBezier(); DoBezier(false, false); }
void TEMFtoPDFExport::DoPolyBezier16() { TEMFAbstractExport::DoPolyBezier16(); DoBezier(true, false); }
void TEMFtoPDFExport::DoPolyBezierTo() { TEMFAbstractExport::DoPolyBezierTo(); DoBezier(false, true); }
void TEMFtoPDFExport::DoPolyBezierTo16() { TEMFAbstractExport::DoPolyBezierTo16(); DoBezier(true, true); }

// ----- bitmaps

void TEMFtoPDFExport::DoBitBlt()
{
    TEMFAbstractExport::DoBitBlt();
    const TEMRBitBlt &r = LastRecord()->P()->BitBlt;
    // The bitmap record passes only its destination rectangle and raster operation.
    // DrawBitmapRecord fetches the bitmap from the record itself.
    DrawBitmapRecord(r.xDest, r.yDest, r.cxDest, r.cyDest, r.dwRop, false);
}

void TEMFtoPDFExport::DoStretchBlt()
{
    TEMFAbstractExport::DoStretchBlt();
    const TEMRStretchBlt &r = LastRecord()->P()->StretchBlt;
    DrawBitmapRecord(r.xDest, r.yDest, r.cxDest, r.cyDest, r.dwRop, false);
}

void TEMFtoPDFExport::DoMaskBlt()
{
    TEMFAbstractExport::DoMaskBlt();
    const TEMRMaskBlt &r = LastRecord()->P()->MaskBlt;
    DrawBitmapRecord(r.xDest, r.yDest, r.cxDest, r.cyDest, r.dwRop, false);
}

void TEMFtoPDFExport::DoTransparentBlt()
{
    TEMFAbstractExport::DoTransparentBlt();
    const TEMRStretchBlt &r = LastRecord()->P()->TransparentBlt;
    DrawBitmapRecord(r.xDest, r.yDest, r.cxDest, r.cyDest, r.dwRop, false);
}

void TEMFtoPDFExport::DoAlphaBlend()
{
    TEMFAbstractExport::DoAlphaBlend();
    const TEMRStretchBlt &r = LastRecord()->P()->AlphaBlend;
    DrawBitmapRecord(r.xDest, r.yDest, r.cxDest, r.cyDest, r.dwRop, true);
}

void TEMFtoPDFExport::DoStretchDIBits()
{
    TEMFAbstractExport::DoStretchDIBits();
    const TEMRStretchDIBits &r = LastRecord()->P()->StretchDIBits;
    DrawBitmapRecord(r.xDest, r.yDest, r.cxDest, r.cyDest, r.dwRop, false);
}

void TEMFtoPDFExport::DrawBitmapRecord(qint32 XDest, qint32 YDest, qint32 CxDest, qint32 CyDest, quint32 Rop,
                                       bool AlphaBlend)
{
    // The far corner is summed in long double, so an extent near the limits of qint32 cannot
    // overflow the sum.
    const long double right = (long double)XDest + CxDest, bottom = (long double)YDest + CyDest;
    const TlvxRect R = ToPDFRect(XDest, YDest, right, bottom);
    const auto *record = dynamic_cast<const TEMRBitmap *>(LastRecord());
    switch (Rop) {
    // All four raster operations are drawn as a plain image of the bitmap. A record that is not a
    // TEMRBitmap draws nothing.
    case kSrcCopy:
    case kSrcPaint:
    case kSrcAnd:
    case kSrcInvert:
        if (record)
            DrawImageXObject(BitmapAsJPEG(*record), R);
        break;
    case kPatCopy: {
        BeginShape();
        PutRect(R);
        PaintShape(4);
        break;
    }
    case kAlphaSourceOver:
        // The transparent path is taken only when called from DoAlphaBlend, which is the only
        // caller that passes true. Its record is treated as a TEMRAlphaBlendObj.
        if (FTransparency && AlphaBlend) {
            const std::unique_ptr<TPngImage> png(static_cast<const TEMRAlphaBlendObj *>(record)->GetPngObject());
            long double w = std::nearbyint(R.Right - R.Left), h = std::nearbyint(R.Top - R.Bottom);
            // A 5000 × 4000 destination is 20 million pixels, more than kMaxRasterPixels, so the
            // bitmap's own size is used instead.
            if (w * h > kMaxRasterPixels || w > 65535 || h > 65535) {
                w = png->Width();
                h = png->Height();
            }
            DrawImageXObject(FPOH->OutTransparentPNG(*png, int(w), int(h)), R);
        } else if (record) {
            DrawImageXObject(BitmapAsJPEG(*record), R);
        }
        break;
    case kDestination: break;
    default: Comment(QStringLiteral(" Unsupported dwRop: ") + QString::number(Rop)); break;
    }
}

// Alpha is lost in the conversion to RGB32. Images are deduplicated by the MD5 of their JPEG
// bytes, so a bitmap repeated on the page is written once and its existing index is reused.
int TEMFtoPDFExport::BitmapAsJPEG(const TEMRBitmap &Record)
{
    const std::unique_ptr<TBitmap> bitmap(Record.GetBitmap());
    const QImage image = bitmap->Image().convertToFormat(QImage::Format_RGB32);
    const QByteArray jpeg = TJPEGImage::EncodeJpeg(image, FJPGQuality, false);
    const TlvxPDFXObjectHash hash = PdfStreamMD5(jpeg);
    int index = FPOH->FindXObject(hash);
    if (index == -1)
        index = FPOH->OutXObjectImage(hash, jpeg, image.width(), image.height(), 0, false);
    return index;
}

void TEMFtoPDFExport::DrawImageXObject(int Index, const TlvxRect &R)
{
    FPOH->AddUsedObject(Index);
    PushState();
    // An image fills the unit square, so the matrix scales it to the rectangle and moves it to the
    // rectangle's lower-left corner. A rectangle from (10, 20) to (110, 120) gives 100 0 0 100 10
    // 20. The q and Q keep the matrix from affecting anything drawn later.
    PutLine(Num(R.Right - R.Left) + QStringLiteral(" 0 0 ") + Num(R.Top - R.Bottom) + QLatin1Char(' ') + Num(R.Left)
            + QLatin1Char(' ') + Num(R.Bottom) + QStringLiteral(" cm"));
    PutLine(QStringLiteral("/Im%1 Do").arg(Index));
    PopState();
}

// ----- comments

void TEMFtoPDFExport::Comment(const QString &Text)
{
    // Given text is always written, as a PDF comment line. With no text, the record being parsed
    // is described only when FShowComments is set.
    if (!Text.isEmpty()) {
        PutLine(QStringLiteral("%--") + Text);
    } else if (FShowComments) {
        PutRealizationComment();
        PutLine(QStringLiteral("%--") + Parsing());
    }
}

void TEMFtoPDFExport::PutRealizationComment()
{
    // Only the first word of the record being parsed is looked up. A name listed alone writes
    // nothing; a name listed with "=" writes the text after it, so EMR_AbortPath writes "?". An
    // unknown name writes 0.
    const QString word = Parsing().section(QLatin1Char(' '), 0, 0);
    if (FRealizationList.contains(word))
        return;
    QString value = QStringLiteral("0");
    for (const QString &line : std::as_const(FRealizationList))
        if (line.startsWith(word + QLatin1Char('=')))
            value = line.mid(word.size() + 1);
    PutLine(QStringLiteral("% Realization: ") + value);
}

// ----- text

void TEMFtoPDFExport::DoExtTextOutW()
{
    TEMFAbstractExport::DoExtTextOutW();
    auto *rec = static_cast<TEMRExtTextOutWObj *>(LastRecord());
    TEMRText &emrtext = rec->P()->ExtTextOutW.emrtext;
    const TDeviceContext *dc = DC();
    const std::vector<qint32> dx = rec->OutputDx();
    const quint32 align = dc->FData.TextAlignmentMode;
    // Any one of the record option, the alignment bit, the layout bit or the two character sets
    // makes the text right-to-left.
    const bool isRTL = rec->IsOption(0x80) || (align & 0x100) || (dc->FData.Layout & 1) || dc->FontCharSet() == 177
                       || dc->FontCharSet() == 178;
    const bool glyphIndices = !isRTL && rec->IsOption(0x10);
    if (glyphIndices)
        emrtext.fOptions &= ~0x10u;
    // Glyph indices of a right-to-left record stand in visual order: their
    // characters are turned back to the order they were written in. A
    // record of characters holds them in that order already.
    const QString text = rec->OutputString(dc->FontFamily(), isRTL && rec->IsOption(0x10));
    // Nothing has been written yet, so empty text leaves no trace in the stream.
    if (text.isEmpty())
        return;

    // The opaque rectangle, the clip, the rotation and the text settings all sit inside this level
    // and end at the final PopState.
    PushState();
    if (rec->IsOption(2)) {
        RectanglePath(emrtext.rcl);
        PaintPath(4, true);
    }
    if (rec->IsOption(4)) {
        RectanglePath(emrtext.rcl);
        PutLine("W" + FillRuleSuffix());
        PaintPath(0);
    }

    const std::unique_ptr<TFont> font(FontFromDC());
    TlvxPDFFont *pdfFont = FPOH->GetPageFonts(FPOH->GetObjFontNumber(*font));
    const long double size = font->Size();
    pdfFont->FFontName = pdfFont->Name;
    pdfFont->FSize = size;
    pdfFont->FColor = TColor(dc->FData.TextColor);
    pdfFont->FUseStyle = font->Style();

    // These values are in logical units. With length 100, size 20, no rotation, centred and
    // top-aligned, the reference point (200, 300) moves to (150, 318.4) before the conversion.
    const long double R = dc->FontRadian(), L = (long double)rec->TextLength(), S = dc->FontSize();
    const long double H = HFactor(dc->HAlign()), V = VFactor(dc->VAlign());
    const long double ox = L * std::cos(R) * H + S * std::sin(R) * V;
    const long double oy = -L * std::sin(R) * H + S * std::cos(R) * V;
    TlvxPoint P = ToPDFPoint(TlvxPoint{emrtext.ptlReference.x + ox, emrtext.ptlReference.y + oy});
    // The rotation is written with cm. P is then passed through the same rotation object, so Td
    // receives P as Turn returns it.
    if (dc->FontOrientation() != 0) {
        FRotation2D->Init(R, TlvxPoint{0, 0});
        PutLine(FRotation2D->Matrix() + QStringLiteral(" cm"));
        P = FRotation2D->Turn(P);
    }
    // PDF does not allow a text object inside a path under construction, so a pending path, such
    // as a lone "m", is ended first.
    if (FPath->Exists())
        PaintPath(0);

    PutLine(QByteArray("BT"));
    // Recorded text keeps the metafile's glyphs and advances: it is drawn in
    // glyph ids, through the embedded subset where the font is not embedded.
    PutLine(pdfFont->GlyphName + ' ' + QByteArray::number(font->Size()) + " Tf");
    PutLine(QByteArray("[] 0 d"));
    PutLine(PdfColor3(pdfFont->FColor) + " rg");
    PutLine(Pt(P) + QStringLiteral(" Td"));

    // Characters the face lacks come from the face fontconfig offers.
    std::vector<TPDFTextPiece> pieces;
    if (!glyphIndices && !FForceAnsi)
        pieces = SplitByFace(*FPOH, *font, pdfFont, text, isRTL);
    // A single piece in the view's own font counts as no split.
    const bool split = pieces.size() > 1 || (pieces.size() == 1 && pieces.front().Font != pdfFont);
    TRemapedString rs;
    if (!split) {
        // FForceAnsi is set only for this call. It is cleared again even when the call throws, and
        // the exception is then rethrown.
        pdfFont->FForceAnsi = FForceAnsi;
        try {
            pdfFont->SoftRemapString(text, isRTL, rs, glyphIndices, FPdfA);
        } catch (...) {
            pdfFont->FForceAnsi = false;
            throw;
        }
        pdfFont->FForceAnsi = false;
    } else {
        for (TPDFTextPiece &piece : pieces)
            piece.Font->SoftRemapString(piece.Text, piece.RTL, piece.RS, false, FPdfA);
    }

    if (pdfFont->SimulatedItalic())
        PutLine(SimulatedItalicText(*pdfFont) + ' ' + Pt(P).toLatin1() + " Tm");
    const bool bold = pdfFont->SimulatedBold();
    // The state set for simulated bold is undone by the "0 Tr" written after ET.
    if (bold)
        PutLine(SimulatedBoldText(*pdfFont));

    // Glyph indices of a right-to-left record came turned around: their
    // advances do not follow the characters.
    const bool placeable = size != 0 && !(isRTL && rec->IsOption(0x10));
    // Shaped or right-to-left text of one font is placed whole.
    const bool placedWhole = !split && !glyphIndices && placeable && size_t(text.size()) <= dx.size()
                             && (isRTL || NeedsShaping(text));
    // The record's advances in thousandths of an em, and where each of its
    // characters starts by them (for the text that is placed).
    const long double k = size != 0 ? ToPDFSize(1) * 1000 / size : 0;
    std::vector<double> spans;
    // putPlaced reads Text.size() + 1 entries from From on. Every caller first checks that the
    // text fits within dx.
    if (size != 0 && (split || placedWhole))
        RunningSpans(dx.data(), dx.size(), k, spans);
    // A piece of glyphs placed over the record's advances of its characters
    // from From on, as the canvas places them: a joined word keeps its
    // glyphs' own advances, any other glyph starts where its character
    // does, and a justified line's room stays in its blanks.
    const auto putPlaced = [&](const QString &Text, const TRemapedString &RS, size_t From) {
        QByteArray placed = "[<";
        AppendPlacedGlyphs(placed, Text, RS, std::span<const double>(spans).subspan(From, size_t(Text.size()) + 1));
        PutLine(placed + ">] TJ");
    };
    if (split) {
        // Each piece after its font; the view's own face keeps the recorded
        // advances where the text runs left to right, while a fallback
        // face's glyphs, shaped text and right-to-left text are placed over
        // them (the record measured them in the view's face, which may lack
        // them).
        const TlvxPDFFont *current = pdfFont;
        // A piece from another face may simulate another slant or weight
        // than the record's font: the slant is turned where the record's
        // advances put the piece.
        TLineSimulation simulation(pdfFont, 0);
        QByteArray weight;
        for (const TPDFTextPiece &piece : pieces) {
            // A font switch is written only when the piece's font differs from the one last set.
            if (piece.Font != current) {
                PutLine(piece.Font->GlyphName + ' ' + QByteArray::number(font->Size()) + " Tf");
                current = piece.Font;
            }
            const size_t from = size_t(piece.Start), count = size_t(piece.Text.size());
            // When Enter reports a change of slant, a new text matrix is written at P, shifted by
            // the pen distance covered so far.
            if (simulation.Enter(piece.Font, weight))
                PutLine(SlantText(simulation.Slanted()) + ' ' + Pt({P.X + simulation.Pen(), P.Y}).toLatin1() + " Tm");
            if (!weight.isEmpty()) {
                PutLine(weight);
                weight.clear();
            }
            // The pen advances by the record's own span for the piece when the record has advances
            // for it. Otherwise it uses the piece's remapped width.
            simulation.Moved(size != 0 && from + count <= dx.size() ? spans[from + count] - spans[from] : piece.RS.Width,
                             0);
            if ((piece.Font != pdfFont || NeedsShaping(piece.Text) || isRTL) && placeable
                && from + count <= dx.size()) {
                putPlaced(piece.Text, piece.RS, from);
                continue;
            }
            // Without usable widths or advances, the glyphs are written with their own widths and
            // no adjustments.
            if (piece.Font != pdfFont || isRTL || !piece.RS.IsValidCharWidth || size == 0
                || from + count > dx.size() || piece.RS.Data.size() != count) {
                PutLine("<" + GlyphsToHex(piece.RS.Data) + "> Tj");
                continue;
            }
            // Only the record advances of this piece's characters go to the kerned output.
            const std::vector<int> advances(dx.begin() + qsizetype(from), dx.begin() + qsizetype(from + count));
            const std::vector<long double> own(piece.RS.CharWidth.begin(), piece.RS.CharWidth.end());
            const bool skipFirst = from == 0 && rec->P()->ExtTextOutW.rclBounds.left == 2;
            PutLine("[<" + GlyphsToHexKerned(piece.RS.Data, advances, skipFirst, own, k) + ">] TJ");
        }
        // The record ends in its own font's weight.
        if (const QByteArray back = simulation.Leave(); !back.isEmpty())
            PutLine(back);
    } else if (placedWhole) {
        putPlaced(text, rs, 0);
    } else if (isRTL || !rs.IsValidCharWidth || size == 0) {
        // Right-to-left text that is not placed, or text without usable widths or size, keeps the
        // glyphs' own advances.
        PutLine("<" + GlyphsToHex(rs.Data) + "> Tj");
    } else {
        const std::vector<int> advances(dx.begin(), dx.end());
        const std::vector<long double> own(rs.CharWidth.begin(), rs.CharWidth.end());
        PutLine("[<" + GlyphsToHexKerned(rs.Data, advances, rec->P()->ExtTextOutW.rclBounds.left == 2, own, k)
                + ">] TJ");
    }
    PutLine(QByteArray("ET"));
    if (bold)
        PutLine(QByteArray("0 Tr"));
    // Decorations are drawn after ET, outside the text object, over the text length converted to
    // points.
    if (dc->FontUnderline() || dc->FontStrikeOut())
        PutTextDecorations(size, P, ToPDFSize(L));
    PopState();
}

// Both rules start at the text origin P. For size 20, the underline lies 2.5 points below the
// baseline with thickness 1.425. The strike-out lies 5.8 points above it with half that thickness.
void TEMFtoPDFExport::PutTextDecorations(long double Size, const TlvxPoint &P, long double Width)
{
    PutLine(QByteArray("[] 0 d"));
    PutLine(PdfColor3(TColor(DC()->FData.TextColor)) + " RG");
    const auto rule = [&](long double Thickness, long double Offset) {
        const long double y = P.Y + Size * Offset;
        PutMove({P.X, y});
        PutLine(Pt({P.X + Width, y}) + QStringLiteral(" l"));
        PutLine(Num(Thickness) + QStringLiteral(" w"));
        PaintPath(2);
    };
    if (DC()->FontUnderline())
        rule(Size * 0.07125L, -0.125L);
    if (DC()->FontStrikeOut())
        rule(Size * 0.07125L / 2, 0.29L);
}
