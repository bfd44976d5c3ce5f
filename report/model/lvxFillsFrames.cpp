/*
 * Defines the fills a view can have (brush, gradient, glass) and the frame with its four side
 * lines. It also defines the enum descriptions their properties stream with. Each class publishes
 * its properties and copies itself through Assign. Diff writes as text items only the values that
 * differ from another object, and Draw paints in canvas pixels, scaled by ScaleX and ScaleY. The
 * frame's colour, style and width setters push the value into all four lines, which then keep
 * their own copies. Streaming writes a line's value only where it differs from its frame, and the
 * frame's values are written before the lines, so the order of setting rebuilds the same lines.
 * lvxCreateFill and lvxGetFillType map between the fill-type enum and the fill classes.
 */
#include "report/model/lvxClass.h"
#include "report/model/lvxClassPrivate.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxVariables.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxDialogPage.h"
#include "report/model/lvxReportOptions.h"
#include "script/vp_iinterpreter.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Controls.h"
#include "platform/core/TypInfo.h"
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- fills and frames

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomFill)
QUIRAMOR_IMPLEMENT_CLASS(TlvxBrushFill)
QUIRAMOR_IMPLEMENT_CLASS(TlvxGradientFill)
QUIRAMOR_IMPLEMENT_CLASS(TlvxGlassFill)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFrameLine)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFrame)

const TEnumInfo &TlvxFillTypeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxFillType"), {"ftBrush", "ftGradient", "ftGlass"});
    return info;
}

const TEnumInfo &TlvxGradientStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxGradientStyle"),
                                {"gsHorizontal", "gsVertical", "gsElliptic", "gsRectangle", "gsVertCenter",
                                 "gsHorizCenter"});
    return info;
}

const TEnumInfo &TlvxGlassFillOrientationInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxGlassFillOrientation"),
                                {"foVertical", "foHorizontal", "foVerticalMirror", "foHorizontalMirror"});
    return info;
}

const TEnumInfo &TlvxFrameTypeInfo()
{
    // The frame-type description also names the set type that the frame's Typ property is streamed
    // as.
    static const TEnumInfo info(QStringLiteral("TlvxFrameType"), {"ftLeft", "ftRight", "ftTop", "ftBottom"},
                                QStringLiteral("TlvxFrameTypes"));
    return info;
}

const TEnumInfo &TlvxFrameStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxFrameStyle"),
                                {"fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot", "fsDouble", "fsAltDot",
                                 "fsSquare"});
    return info;
}

namespace {

bool isHatch(TBrushStyle S)
{
    // The hatch styles form the contiguous range bsHorizontal…bsDiagCross; solid and clear lie
    // outside it.
    return S >= bsHorizontal && S <= bsDiagCross;
}

// The colour at step I of N between two colours, per byte channel.
TColor gradientStep(TColor Start, TColor End, int I, int N)
{
    // Each of the three low bytes is interpolated on its own, and any higher bits of the colours
    // are dropped. Example: red 0 to 255 at I = 128, N = 255 gives 0 + MulDiv(128, 255, 255) =
    // 128.
    auto ch = [&](int Shift) {
        const int s = (Start >> Shift) & 0xFF, e = (End >> Shift) & 0xFF;
        // A single step (N = 0) is the start colour.
        const int v = N == 0 ? s : s + MulDiv(I, e - s, N);
        return (v & 0xFF) << Shift;
    };
    return TColor(ch(0) | ch(8) | ch(16));
}

void solidRect(TCanvas *C, TColor Colour, int L, int T, int R, int B)
{
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Colour);
    C->FillRect(TRect(L, T, R, B));
}

} // namespace

void lvxDrawWideLine(TCanvas *ACanvas, int X1, int Y1, int X2, int Y2, int Width)
{
    // A zero width is drawn as one line. The offsets run from -(Width/2) to Width-1-Width/2, which
    // makes exactly Width parallel lines. Width 3 gives -1…1, and width 4 gives -2…1, so even
    // widths lean to the negative side. Lines steeper than 45°, and exactly 45° ones, are widened
    // in x; flatter ones are widened in y.
    if (Width == 0)
        Width = 1;
    const bool horizontal = std::abs(Y2 - Y1) < std::abs(X2 - X1);
    for (int k = -(Width / 2); k <= Width - 1 - Width / 2; ++k) {
        if (horizontal) {
            ACanvas->MoveTo(X1, Y1 + k);
            ACanvas->LineTo(X2, Y2 + k);
        } else {
            ACanvas->MoveTo(X1 + k, Y1);
            ACanvas->LineTo(X2 + k, Y2);
        }
    }
}

// The caller owns the new fill. A value outside the three types gives nullptr.
TlvxCustomFill *lvxCreateFill(TlvxFillType Value)
{
    switch (Value) {
    case ftBrush:
        return new TlvxBrushFill;
    case ftGradient:
        return new TlvxGradientFill;
    case ftGlass:
        return new TlvxGlassFill;
    }
    return nullptr;
}

// A null fill, or any class other than the gradient and glass fills, counts as a brush fill.
TlvxFillType lvxGetFillType(const TlvxCustomFill *Fill)
{
    // Asked for every view written to a prepared page: the class chain
    // answers faster than dynamic_cast.
    if (Fill && Fill->Is<TlvxGradientFill>())
        return ftGradient;
    if (Fill && Fill->Is<TlvxGlassFill>())
        return ftGlass;
    return ftBrush;
}

// ----- brush fill

void TlvxBrushFill::Publish(TPublisher<TlvxBrushFill> &P)
{
    P.Integer("BackColor", &TlvxBrushFill::BackColor, &TlvxBrushFill::SetBackColor).Default(clNone);
    P.Integer("ForeColor", &TlvxBrushFill::ForeColor, &TlvxBrushFill::SetForeColor).Default(clBlack);
    P.Enum("Style", BrushStyleInfo(), &TlvxBrushFill::Style, &TlvxBrushFill::SetStyle).Default(bsSolid);
}

void TlvxBrushFill::Assign(TPersistent *Source)
{
    // A source of another class leaves the fill unchanged.
    if (auto *s = dynamic_cast<TlvxBrushFill *>(Source)) {
        m_backColor = s->m_backColor;
        m_foreColor = s->m_foreColor;
        m_style = s->m_style;
    }
}

// The background is painted solid only when it is not clNone. A hatch style is then laid over it
// in the fore colour, with transparent gaps and no outline. Rectangle excludes its right and
// bottom edges, hence the +1. The brush and pen styles and the brush colour are put back
// afterwards. A non-hatch style over a clNone background paints nothing.
void TlvxBrushFill::Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double, long double)
{
    ACanvas->Brush()->SetStyle(m_style);
    if (m_backColor != clNone)
        solidRect(ACanvas, m_backColor, X, Y, X1, Y1);
    if (isHatch(m_style)) {
        const TBrushStyle brushStyle = ACanvas->Brush()->Style();
        const TColor brushColour = ACanvas->Brush()->Color();
        const TPenStyle penStyle = ACanvas->Pen()->Style();
        ACanvas->Brush()->SetStyle(m_style);
        ACanvas->Brush()->SetColor(ColorToRGB(m_foreColor));
        ACanvas->SetBkMode(TRANSPARENT);
        ACanvas->Pen()->SetStyle(psClear);
        // The hatch lies over the background, so the rectangle's area is
        // filled right up to X1 and Y1 inclusive.
        ACanvas->Rectangle(X, Y, X1 + 1, Y1 + 1);
        ACanvas->Brush()->SetColor(brushColour);
        ACanvas->Brush()->SetStyle(brushStyle);
        ACanvas->Pen()->SetStyle(penStyle);
    }
}

QString TlvxBrushFill::Diff(TlvxCustomFill *AFill, const QString &Add)
{
    // Only a fill of this very class is compared; its class says so without a cast.
    auto *g = AFill && AFill->ClassType() == ClassType() ? static_cast<TlvxBrushFill *>(AFill) : nullptr;
    QString out;
    if (!g || m_backColor != g->m_backColor)
        out += diffItem(Add + QStringLiteral(".BackColor"), colourText(m_backColor));
    if (!g || m_foreColor != g->m_foreColor)
        out += diffItem(Add + QStringLiteral(".ForeColor"), colourText(m_foreColor));
    if (!g || m_style != g->m_style)
        out += diffItem(Add + QStringLiteral(".Style"), QString::number(int(m_style)));
    return out;
}

// ----- gradient fill

void TlvxGradientFill::Publish(TPublisher<TlvxGradientFill> &P)
{
    P.Integer("StartColor", &TlvxGradientFill::StartColor, &TlvxGradientFill::SetStartColor).Default(clWhite);
    P.Integer("EndColor", &TlvxGradientFill::EndColor, &TlvxGradientFill::SetEndColor).Default(clBlack);
    P.Enum("GradientStyle", TlvxGradientStyleInfo(), &TlvxGradientFill::GradientStyle,
           &TlvxGradientFill::SetGradientStyle);
}

void TlvxGradientFill::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TlvxGradientFill *>(Source)) {
        m_startColor = s->m_startColor;
        m_endColor = s->m_endColor;
        m_gradientStyle = s->m_gradientStyle;
    }
}

// The midpoint colour: each channel is s + MulDiv(127, e − s, 255). White to black gives 255 − 127
// = 128 per channel.
TColor TlvxGradientFill::GetColor() const
{
    auto ch = [&](int Shift) {
        const int s = (m_startColor >> Shift) & 0xFF, e = (m_endColor >> Shift) & 0xFF;
        return ((s + MulDiv(127, e - s, 255)) & 0xFF) << Shift;
    };
    return TColor(ch(0) | ch(8) | ch(16));
}

void TlvxGradientFill::Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double, long double)
{
    // Horizontal and vertical styles cut the rectangle into 256 strips. Strip i spans i·W/256 to
    // (i+1)·W/256 and takes step i of 255, so the first strip has the start colour and the last
    // the end colour. With W = 512 each strip is 2 pixels; with W below 256 some strips are empty.
    const int W = X1 - X, H = Y1 - Y;
    auto colour = [&](int I, int N) { return gradientStep(m_startColor, m_endColor, I, N); };
    switch (m_gradientStyle) {
    case gsHorizontal:
        for (int i = 0; i <= 255; ++i)
            solidRect(ACanvas, colour(i, 255), X + MulDiv(i, W, 256), Y, X + MulDiv(i + 1, W, 256), Y1);
        break;
    case gsVertical:
        for (int i = 0; i <= 255; ++i)
            solidRect(ACanvas, colour(i, 255), X, Y + MulDiv(i, H, 256), X1, Y + MulDiv(i + 1, H, 256));
        break;
    // The ellipses start a quarter of the size beyond every side and are clipped to the rectangle;
    // the saved DC restores the clip. Each step moves every edge inwards before drawing, and over
    // 156 steps the edges pass about half the size. The last ellipse therefore sits at the centre
    // in the end colour, and the first, outermost one is in the start colour.
    case gsElliptic: {
        ACanvas->SaveDC();
        ACanvas->IntersectClipRect(TRect(X, Y, X1, Y1));
        const TPenStyle penStyle = ACanvas->Pen()->Style();
        ACanvas->Pen()->SetStyle(psClear);
        long double l = X - W / 4.0L, t = Y - H / 4.0L, r = X + W + W / 4.0L, b = Y + H + H / 4.0L;
        const long double dx = (3.0L * W / 4.0L) / 155.0L, dy = (3.0L * H / 4.0L) / 155.0L;
        for (int i = 0; i <= 155; ++i) {
            r -= dx;
            l += dx;
            b -= dy;
            t += dy;
            ACanvas->Brush()->SetStyle(bsSolid);
            ACanvas->Brush()->SetColor(colour(i, 155));
            ACanvas->Ellipse(int(std::trunc(l)), int(std::trunc(t)), int(std::trunc(r)), int(std::trunc(b)));
        }
        ACanvas->Pen()->SetStyle(penStyle);
        ACanvas->RestoreDC(-1);
        break;
    }
    // Rectangles shrink from the edges towards the centre by half the size over 255 steps. The pen
    // is left solid afterwards rather than restored.
    case gsRectangle: {
        ACanvas->Pen()->SetStyle(psClear);
        ACanvas->Pen()->SetMode(pmCopy);
        long double l = X, t = Y, r = X + W, b = Y + H;
        const long double dx = W / 2.0L / 255.0L, dy = H / 2.0L / 255.0L;
        for (int i = 0; i <= 255; ++i) {
            l += dx;
            r -= dx;
            t += dy;
            b -= dy;
            solidRect(ACanvas, colour(i, 255), int(std::trunc(l)), int(std::trunc(t)), int(std::trunc(r)),
                      int(std::trunc(b)));
        }
        ACanvas->Pen()->SetStyle(psSolid);
        break;
    }
    case gsVertCenter: {
        // Rows are painted in pairs from the top and bottom edges towards the middle, with the
        // start colour at the edges and the end colour at the centre. Example: H = 10 gives n = 5,
        // so rows Y+0…Y+5 and Y+9 down to Y+4, and the two middle rows are painted twice. With H
        // below 2, n is 0 and gradientStep returns the start colour.
        const int n = H / 2;
        for (int i = 0; i <= n; ++i) {
            solidRect(ACanvas, colour(i, n), X, Y + i, X1, Y + i + 1);
            solidRect(ACanvas, colour(i, n), X, Y + H - i - 1, X1, Y + H - i);
        }
        break;
    }
    case gsHorizCenter: {
        // The same pairing runs across the width: columns from the left and right edges meet in
        // the middle.
        const int n = W / 2;
        for (int i = 0; i <= n; ++i) {
            solidRect(ACanvas, colour(i, n), X + i, Y, X + i + 1, Y1);
            solidRect(ACanvas, colour(i, n), X + W - i - 1, Y, X + W - i, Y1);
        }
        break;
    }
    }
}

QString TlvxGradientFill::Diff(TlvxCustomFill *AFill, const QString &Add)
{
    // Only a fill of this very class is compared; its class says so without a cast.
    auto *g = AFill && AFill->ClassType() == ClassType() ? static_cast<TlvxGradientFill *>(AFill) : nullptr;
    QString out;
    if (!g || m_startColor != g->m_startColor)
        out += diffItem(Add + QStringLiteral(".StartColor"), colourText(m_startColor));
    if (!g || m_endColor != g->m_endColor)
        out += diffItem(Add + QStringLiteral(".EndColor"), colourText(m_endColor));
    if (!g || m_gradientStyle != g->m_gradientStyle)
        out += diffItem(Add + QStringLiteral(".GradientStyle"), QString::number(int(m_gradientStyle)));
    return out;
}

// ----- glass fill

void TlvxGlassFill::Publish(TPublisher<TlvxGlassFill> &P)
{
    // The declared default is the colour a new fill has, so that every
    // other colour (white included) is written and read back as it was.
    P.Integer("Color", &TlvxGlassFill::Color, &TlvxGlassFill::SetColor).Default(clGray);
    P.Float("Blend", &TlvxGlassFill::Blend, &TlvxGlassFill::SetBlend);
    P.Bool("Hatch", &TlvxGlassFill::Hatch, &TlvxGlassFill::SetHatch).Default(false);
    P.Enum("Orientation", TlvxGlassFillOrientationInfo(), &TlvxGlassFill::Orientation,
           &TlvxGlassFill::SetOrientation)
        .Default(foHorizontal);
}

void TlvxGlassFill::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TlvxGlassFill *>(Source)) {
        m_color = s->m_color;
        m_blend = s->m_blend;
        m_hatch = s->m_hatch;
        m_orientation = s->m_orientation;
    }
}

// ColorToRGB resolves the colour first; then each channel moves towards 255 by the Blend fraction,
// capped at 255. Example: channel 128 with Blend 0.25 gives 128 + round(31.75) = 160.
TColor TlvxGlassFill::BlendColor() const
{
    const TColor rgb = ColorToRGB(m_color);
    auto ch = [&](int Shift) {
        const int c = (rgb >> Shift) & 0xFF;
        return std::min(255, c + RoundPx((255 - c) * m_blend)) << Shift;
    };
    return TColor(ch(0) | ch(8) | ch(16));
}

// The whole rectangle is painted in Color, then half of it is repainted in the blended colour.
// foVertical lightens the left half, foHorizontal the top half, and the mirror kinds the right or
// bottom half. With an odd size the blended half gets the extra pixel: W = 9 lightens 5 columns.
void TlvxGlassFill::Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double, long double)
{
    if (m_color == clNone)
        return;
    const TColor brushColour = ACanvas->Brush()->Color();
    const TBrushStyle brushStyle = ACanvas->Brush()->Style();
    solidRect(ACanvas, m_color, X, Y, X1, Y1);
    ACanvas->Brush()->SetColor(BlendColor());
    switch (m_orientation) {
    case foVertical:
        ACanvas->FillRect(TRect(X, Y, X1 - (X1 - X) / 2, Y1));
        break;
    case foHorizontal:
        ACanvas->FillRect(TRect(X, Y, X1, Y1 - (Y1 - Y) / 2));
        break;
    case foVerticalMirror:
        ACanvas->FillRect(TRect(X + (X1 - X) / 2, Y, X1, Y1));
        break;
    case foHorizontalMirror:
        ACanvas->FillRect(TRect(X, Y + (Y1 - Y) / 2, X1, Y1));
        break;
    }
    ACanvas->Brush()->SetColor(brushColour);
    ACanvas->Brush()->SetStyle(brushStyle);
    // The hatch is a backward-diagonal pattern in HatchColor with a transparent background, so the
    // glass shows between the strokes.
    if (m_hatch) {
        const TPenStyle penStyle = ACanvas->Pen()->Style();
        ACanvas->Brush()->SetStyle(bsBDiagonal);
        ACanvas->Brush()->SetColor(HatchColor());
        ACanvas->SetBkMode(TRANSPARENT);
        ACanvas->Pen()->SetStyle(psClear);
        ACanvas->Rectangle(X, Y, X1 + 1, Y1 + 1);
        ACanvas->Pen()->SetStyle(penStyle);
        ACanvas->Brush()->SetColor(brushColour);
        ACanvas->Brush()->SetStyle(brushStyle);
    }
}

QString TlvxGlassFill::Diff(TlvxCustomFill *AFill, const QString &Add)
{
    // Only a fill of this very class is compared; its class says so without a cast.
    auto *g = AFill && AFill->ClassType() == ClassType() ? static_cast<TlvxGlassFill *>(AFill) : nullptr;
    QString out;
    if (!g || m_color != g->m_color)
        out += diffItem(Add + QStringLiteral(".Color"), colourText(m_color));
    if (!g || m_blend != g->m_blend)
        out += diffItem(Add + QStringLiteral(".Blend"), lvxFloatToXML(m_blend));
    if (!g || m_hatch != g->m_hatch)
        out += diffItem(Add + QStringLiteral(".Hatch"), boolText(m_hatch));
    if (!g || m_orientation != g->m_orientation)
        out += diffItem(Add + QStringLiteral(".Orientation"), QString::number(int(m_orientation)));
    return out;
}

// ----- frame lines

void TlvxFrameLine::Publish(TPublisher<TlvxFrameLine> &P)
{
    // A line is stored only where it differs from its frame.
    P.Integer("Color", &TlvxFrameLine::Color, &TlvxFrameLine::SetColor)
        .Stored(std::function<bool(const TObject *)>([](const TObject *o) {
            auto *l = static_cast<const TlvxFrameLine *>(o);
            // A line not attached to any frame has nothing to fall back on, so its value is always
            // written.
            return !l->Frame() || l->Color() != l->Frame()->Color();
        }));
    P.Enum("Style", TlvxFrameStyleInfo(), &TlvxFrameLine::Style, &TlvxFrameLine::SetStyle)
        .Stored(std::function<bool(const TObject *)>([](const TObject *o) {
            auto *l = static_cast<const TlvxFrameLine *>(o);
            return !l->Frame() || l->Style() != l->Frame()->Style();
        }));
    P.Float("Width", &TlvxFrameLine::Width, &TlvxFrameLine::SetWidth)
        .Stored(std::function<bool(const TObject *)>([](const TObject *o) {
            auto *l = static_cast<const TlvxFrameLine *>(o);
            return !l->Frame() || l->Width() != l->Frame()->Width();
        }));
}

void TlvxFrameLine::Assign(TPersistent *Source)
{
    // Only the three line values are copied; the link to the owning frame stays as it is. Other
    // sources go to the inherited Assign.
    auto *s = dynamic_cast<TlvxFrameLine *>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    m_color = s->m_color;
    m_style = s->m_style;
    m_width = s->m_width;
}

// When the frame's own value changed, its item already sets all four lines. A line then writes an
// item only where it differs from its own frame, and writes nothing when it has no frame.
// Otherwise the line is compared with ALine, with widths allowed a 0.0001 tolerance. Example: the
// frame colour changes to red, so a red left line writes nothing and a blue one writes
// "Frame.LeftLine.Color".
QString TlvxFrameLine::Diff(TlvxFrameLine *ALine, const QString &LineName, bool ColorChanged, bool StyleChanged,
                            bool WidthChanged)
{
    QString out;
    const TlvxFrame *f = m_frame;
    if (ColorChanged ? (f && m_color != f->Color()) : m_color != ALine->m_color)
        out += diffItem(LineName + QStringLiteral(".Color"), colourText(m_color));
    if (StyleChanged ? (f && m_style != f->Style()) : m_style != ALine->m_style)
        out += diffItem(LineName + QStringLiteral(".Style"), QString::number(int(m_style)));
    if (WidthChanged ? (f && m_width != f->Width()) : std::fabs(m_width - ALine->m_width) > 0.0001L)
        out += diffItem(LineName + QStringLiteral(".Width"), lvxFloatToXML(m_width));
    return out;
}

// ----- frame

TlvxFrame::TlvxFrame() = default;

TlvxFrame::~TlvxFrame() = default;

void TlvxFrame::Publish(TPublisher<TlvxFrame> &P)
{
    // The frame's own values come before the lines, so that a reader sets
    // all four lines first and then the lines' own differences.
    P.Integer("Color", &TlvxFrame::Color, &TlvxFrame::SetColor).Default(clBlack);
    P.Bool("DropShadow", &TlvxFrame::DropShadow, &TlvxFrame::SetDropShadow).Default(false);
    // The float properties use Stored tests instead of Default: ShadowWidth is left out at 4 and
    // Width at 1.
    P.Float("ShadowWidth", &TlvxFrame::ShadowWidth, &TlvxFrame::SetShadowWidth)
        .Stored(std::function<bool(const TObject *)>(
            [](const TObject *o) { return static_cast<const TlvxFrame *>(o)->ShadowWidth() != 4; }));
    P.Integer("ShadowColor", &TlvxFrame::ShadowColor, &TlvxFrame::SetShadowColor).Default(clBlack);
    P.Enum("Style", TlvxFrameStyleInfo(), &TlvxFrame::Style, &TlvxFrame::SetStyle).Default(fsSolid);
    P.Set("Typ", TlvxFrameTypeInfo(), &TlvxFrame::Typ, &TlvxFrame::SetTyp);
    P.Float("Width", &TlvxFrame::Width, &TlvxFrame::SetWidth)
        .Stored(std::function<bool(const TObject *)>(
            [](const TObject *o) { return static_cast<const TlvxFrame *>(o)->Width() != 1; }));
    P.Object("LeftLine", &TlvxFrame::LeftLine, &TlvxFrame::SetLeftLine);
    P.Object("TopLine", &TlvxFrame::TopLine, &TlvxFrame::SetTopLine);
    P.Object("RightLine", &TlvxFrame::RightLine, &TlvxFrame::SetRightLine);
    P.Object("BottomLine", &TlvxFrame::BottomLine, &TlvxFrame::SetBottomLine);
}

// This overwrites every line's own colour, so a line's colour must be set after the frame's; the
// Publish order and Assign keep to that.
void TlvxFrame::SetColor(TColor Value)
{
    m_color = Value;
    for (TlvxFrameLine *l : {LeftLine(), TopLine(), RightLine(), BottomLine()})
        l->SetColor(Value);
}

void TlvxFrame::SetStyle(TlvxFrameStyle Value)
{
    m_style = Value;
    for (TlvxFrameLine *l : {LeftLine(), TopLine(), RightLine(), BottomLine()})
        l->SetStyle(Value);
}

void TlvxFrame::SetWidth(long double Value)
{
    m_width = Value;
    for (TlvxFrameLine *l : {LeftLine(), TopLine(), RightLine(), BottomLine()})
        l->SetWidth(Value);
}

// The frame's values are assigned directly rather than through the setters, so they do not
// overwrite the lines' own values, which are copied after them.
void TlvxFrame::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxFrame *>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    m_color = s->m_color;
    m_dropShadow = s->m_dropShadow;
    m_shadowWidth = s->m_shadowWidth;
    m_shadowColor = s->m_shadowColor;
    m_style = s->m_style;
    m_typ = s->m_typ;
    m_width = s->m_width;
    m_leftLine.Assign(s->LeftLine());
    m_topLine.Assign(s->TopLine());
    m_rightLine.Assign(s->RightLine());
    m_bottomLine.Assign(s->BottomLine());
}

// AFrame must not be null. The change flags let each line Diff know whether the frame's item
// already reset the lines.
QString TlvxFrame::Diff(TlvxFrame *AFrame)
{
    TlvxFrame *g = AFrame;
    QString out;
    if (m_color != g->m_color)
        out += diffItem(QStringLiteral("Frame.Color"), colourText(m_color));
    if (m_dropShadow != g->m_dropShadow)
        out += diffItem(QStringLiteral("Frame.DropShadow"), boolText(m_dropShadow));
    if (m_shadowColor != g->m_shadowColor)
        out += diffItem(QStringLiteral("Frame.ShadowColor"), colourText(m_shadowColor));
    if (lvxFloatsDiffer(m_shadowWidth, g->m_shadowWidth))
        out += diffItem(QStringLiteral("Frame.ShadowWidth"), lvxFloatToXML(m_shadowWidth));
    if (m_style != g->m_style)
        out += diffItem(QStringLiteral("Frame.Style"), QString::number(int(m_style)));
    // The set of sides is written as its bit value.
    if (m_typ != g->m_typ)
        out += diffItem(QStringLiteral("Frame.Typ"), QString::number(m_typ.Bits()));
    if (lvxFloatsDiffer(m_width, g->m_width))
        out += diffItem(QStringLiteral("Frame.Width"), lvxFloatToXML(m_width));
    const bool colorChanged = m_color != g->m_color;
    const bool styleChanged = m_style != g->m_style;
    const bool widthChanged = lvxFloatsDiffer(m_width, g->m_width);
    out += m_leftLine.Diff(g->LeftLine(), QStringLiteral("Frame.LeftLine"), colorChanged, styleChanged, widthChanged);
    out += m_topLine.Diff(g->TopLine(), QStringLiteral("Frame.TopLine"), colorChanged, styleChanged, widthChanged);
    out += m_rightLine.Diff(g->RightLine(), QStringLiteral("Frame.RightLine"), colorChanged, styleChanged,
                             widthChanged);
    out += m_bottomLine.Diff(g->BottomLine(), QStringLiteral("Frame.BottomLine"), colorChanged, styleChanged,
                              widthChanged);
    return out;
}

// The shadow is a vertical strip past the right edge, starting s pixels below the top, and a
// horizontal strip under the bottom edge, starting s2 pixels from the left. Example: ShadowWidth 4
// at scale 1 gives s = 4. The strip is centred on FX1+2, and offsets -2…1 cover columns FX1…FX1+3
// from FY+4 down. The pen style and width are put back; its colour stays the shadow colour.
void TlvxFrame::Draw(TCanvas *ACanvas, int FX, int FY, int FX1, int FY1, long double ScaleX, long double ScaleY)
{
    if (m_dropShadow) {
        const TPenStyle penStyle = ACanvas->Pen()->Style();
        const int penWidth = ACanvas->Pen()->Width();
        ACanvas->Pen()->SetStyle(psSolid);
        ACanvas->Pen()->SetWidth(1);
        ACanvas->Pen()->SetColor(m_shadowColor);
        // A shadow is drawn one pixel line at a time: one wider than a page
        // (1e95 read from a file) would never end.
        const long double width = lvxClampToPage(m_shadowWidth);
        const int s = RoundPx(width * ScaleX);
        lvxDrawWideLine(ACanvas, FX1 + s / 2, FY + s, FX1 + s / 2, FY1, s);
        const int s2 = RoundPx(width * ScaleY);
        lvxDrawWideLine(ACanvas, FX + s2, FY1 + s2 / 2, FX1 + s2, FY1 + s2 / 2, s2);
        ACanvas->Pen()->SetStyle(penStyle);
        ACanvas->Pen()->SetWidth(penWidth);
    }
    // The shadow is drawn even when no side is: with no sides, a clNone colour or zero width, only
    // the shadow appears.
    if (m_typ.IsEmpty() || m_color == clNone || m_width == 0)
        return;
    ACanvas->Brush()->SetStyle(m_style == fsSolid ? bsSolid : bsClear);
    // Sides are drawn left, right, top, bottom, so later sides lie over earlier ones at the
    // corners.
    if (m_typ.Contains(ftLeft))
        DrawSide(ACanvas, ftLeft, LeftLine(), FX, FY, FX1, FY1, ScaleX);
    if (m_typ.Contains(ftRight))
        DrawSide(ACanvas, ftRight, RightLine(), FX, FY, FX1, FY1, ScaleX);
    if (m_typ.Contains(ftTop))
        DrawSide(ACanvas, ftTop, TopLine(), FX, FY, FX1, FY1, ScaleX);
    if (m_typ.Contains(ftBottom))
        DrawSide(ACanvas, ftBottom, BottomLine(), FX, FY, FX1, FY1, ScaleX);
}

// The pixel width w comes from ScaleX for every side, the horizontal ones included. Solid and
// double lines start with a pen of width w; the dashed kinds start with a one-pixel pen of the
// line's style.
void TlvxFrame::DrawSide(TCanvas *ACanvas, TlvxFrameType Side, TlvxFrameLine *Line, int FX, int FY, int FX1,
                         int FY1, long double ScaleX)
{
    // A dashed side is drawn one pixel line at a time: kept to a page.
    const int w = RoundPx(lvxClampToPage(Line->Width()) * ScaleX);
    TPen *pen = ACanvas->Pen();
    pen->SetColor(Line->Color());
    if (Line->Style() == fsSolid || Line->Style() == fsDouble) {
        pen->SetStyle(psSolid);
        pen->SetWidth(w);
    } else {
        pen->SetStyle(TPenStyle(Line->Style()));
        pen->SetWidth(1);
    }
    const int penWidth = pen->Width();
    const bool vertical = Side == ftLeft || Side == ftRight;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    switch (Side) {
    case ftLeft: {
        // A non-solid frame whose pen is 2 pixels wide starts the left side one pixel higher.
        const int e = penWidth == 2 && m_style != fsSolid ? 1 : 0;
        x1 = FX, y1 = FY - e, x2 = FX, y2 = FY1;
        break;
    }
    case ftRight:
        x1 = FX1, y1 = FY, x2 = FX1, y2 = FY1;
        break;
    case ftTop:
        x1 = FX, y1 = FY, x2 = FX1, y2 = FY;
        break;
    case ftBottom: {
        // A non-solid frame whose pen is 1 pixel wide lengthens the bottom side by one pixel.
        const int e = penWidth == 1 && m_style != fsSolid ? 1 : 0;
        x1 = FX, y1 = FY1, x2 = FX1 + e, y2 = FY1;
        break;
    }
    }
    // A side meets a neighbour at an end when the perpendicular side at that end is in Typ:
    // vertical sides look at top and bottom, horizontal sides at left and right.
    const bool startNeighbour = m_typ.Contains(vertical ? ftTop : ftLeft);
    const bool endNeighbour = m_typ.Contains(vertical ? ftBottom : ftRight);
    // Ends without a neighbour move inwards by half the width, so that the
    // square caps end flush with the framed rectangle.
    auto adjustEnds = [&] {
        // Example: w = 4 on a left side with no top side moves y1 down by 2, so the 2-pixel square
        // cap ends at FY.
        if (!startNeighbour)
            (vertical ? y1 : x1) += w / 2;
        if (!endNeighbour)
            (vertical ? y2 : x2) -= w / 2;
    };
    // The pen is saved here and restored at the end, so the style, cap and width changes below do
    // not carry over into the next side or the caller.
    TPen saved;
    saved.Assign(pen);
    switch (Line->Style()) {
    case fsSolid:
        adjustEnds();
        pen->SetWidth(w);
        pen->SetStyle(psSolid);
        pen->SetEndCap(pecSquare);
        ACanvas->MoveTo(x1, y1);
        ACanvas->LineTo(x2, y2);
        break;
    case fsDash:
    case fsDot:
    case fsDashDot:
    case fsDashDotDot: {
        // The pen's dashes are counted in device pixels: on a printer (or a
        // zoomed preview) they shrink until the line looks solid, so they
        // grow with the scale and keep the proportions they have on screen.
        const int unit = RoundPx(ScaleX);
        if (unit > 1) {
            // The patterns are for dash, dot, dash-dot and dash-dot-dot, indexed by style minus
            // fsDash, so these four styles must stay consecutive in that order. Example: unit 3
            // turns a dash into {12, 6}. A unit of 1 or less keeps the pen style chosen above.
            static const std::vector<int> patterns[] = {{4, 2}, {1, 2}, {4, 2, 1, 2}, {4, 2, 1, 2, 1, 2}};
            std::vector<int> dashes = patterns[int(Line->Style()) - int(fsDash)];
            for (int &d : dashes)
                d *= unit;
            pen->SetStyle(psUserStyle);
            pen->SetUserStyle(dashes);
            pen->SetEndCap(pecFlat);
            pen->SetWidth(1);
        }
        lvxDrawWideLine(ACanvas, x1, y1, x2, y2, w);
        break;
    }
    case fsDouble: {
        adjustEnds();
        // The two lines lie w pixels either side of the side's line. The outer one is on the
        // negative side for left and top and on the positive side for right and bottom. At ends
        // with a neighbour, the outer line is lengthened by w and the inner one shortened by w, so
        // the doubled corners join. Example: left side with a top neighbour and w = 2 gives the
        // outer line at x = FX−2 starting at y1−2, and the inner one at FX+2 starting at y1+2.
        const bool outerNegative = Side == ftLeft || Side == ftTop;
        for (int k : {-w, w}) {
            const bool outer = (k < 0) == outerNegative;
            const int d = outer ? -w : w; // lengthen the outer line, shorten the inner one
            int a1 = vertical ? y1 : x1, a2 = vertical ? y2 : x2;
            if (startNeighbour)
                a1 += d;
            if (endNeighbour)
                a2 -= d;
            pen->SetColor(Line->Color());
            if (vertical) {
                ACanvas->MoveTo(x1 + k, a1);
                ACanvas->LineTo(x2 + k, a2);
            } else {
                ACanvas->MoveTo(a1, y1 + k);
                ACanvas->LineTo(a2, y2 + k);
            }
        }
        break;
    }
    case fsAltDot:
    case fsSquare:
        pen->SetStyle(psUserStyle);
        pen->SetWidth(w);
        // A line of one pixel or less becomes alternate single pixels. fsSquare draws flat dashes
        // of length w with gaps of w, which make squares of side w. fsAltDot draws zero-length
        // dashes with round caps every 2w, which make round dots of diameter w.
        if (w <= 1) {
            pen->SetEndCap(pecFlat);
            pen->SetUserStyle({1, 1});
        } else if (Line->Style() == fsSquare) {
            pen->SetEndCap(pecFlat);
            pen->SetUserStyle({w, w});
        } else {
            pen->SetEndCap(pecRound);
            pen->SetUserStyle({0, 2 * w});
        }
        ACanvas->MoveTo(x1, y1);
        ACanvas->LineTo(x2, y2);
        break;
    }
    pen->Assign(&saved);
}
