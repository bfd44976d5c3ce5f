/*
 * Turns the canvas's drawing calls into Qt painting. Free functions do the geometry: composing
 * affine transforms, placing a line's glyphs from per-character advances (one glyph per character,
 * shaped runs, or runs per fallback face), and splitting elliptic arcs into cubic Béziers. TCanvas
 * keeps the device-context state (font, pen, brush, position, colours, modes, world transform,
 * clip region) with a save/restore stack, measures text, and throws from every drawing primitive;
 * subclasses react to state through hooks such as TransformChanged and ClipChanged. TPainterCanvas
 * draws through one QPainter: each primitive builds a path, Prepare sets pen, brush and raster
 * mode, and between BeginPath and EndPath shapes collect into a path that is later filled, stroked
 * or made the clip.
 */
#include "platform/graphics/Canvas.h"
#include "platform/core/ScopeGuard.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/GlyphPlacement.h"
#include "platform/graphics/Pictures.h"
#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTransform>
#include <algorithm>
#include <cmath>

QUIRAMOR_IMPLEMENT_CLASS(TCanvas)
QUIRAMOR_IMPLEMENT_CLASS(TPainterCanvas)

TXForm TXForm::Multiply(const TXForm &A, const TXForm &B)
{
    // Points are row vectors, so the result applies A first and then B. Example: A moves by eDx 5
    // and B scales by 2; r.eDx = 5 * 2 + 0 = 10, the moved point doubled.
    TXForm r;
    r.eM11 = A.eM11 * B.eM11 + A.eM12 * B.eM21;
    r.eM12 = A.eM11 * B.eM12 + A.eM12 * B.eM22;
    r.eM21 = A.eM21 * B.eM11 + A.eM22 * B.eM21;
    r.eM22 = A.eM21 * B.eM12 + A.eM22 * B.eM22;
    r.eDx = A.eDx * B.eM11 + A.eDy * B.eM21 + B.eDx;
    r.eDy = A.eDx * B.eM12 + A.eDy * B.eM22 + B.eDy;
    return r;
}

// --- text lines ------------------------------------------------------------

TPlacedGlyphs PlaceGlyphs(const TFontFace &Face, int Em, const QString &Text, int Options,
                          const std::vector<int> &Advances, QPointF Origin, bool Bold, bool Italic)
{
    TPlacedGlyphs out;
    // Convenience form that returns a fresh result; the overload below fills a caller's object so
    // its lists can be reused.
    PlaceGlyphs(Face, Em, Text, Options, Advances, Origin, Bold, Italic, out);
    return out;
}

namespace {

// Text[From, To), in Face's glyphs one per character, the low half of a
// surrogate pair only adding its advance; the pen starts at Origin.
void PlaceCharacters(const QString &Text, qsizetype From, qsizetype To, const std::vector<unsigned> &Glyphs,
                     const std::vector<int> &Advances, QPointF Origin, TPlacedGlyphs &Out)
{
    double pen = Origin.x();
    for (qsizetype i = From; i < To; ++i) {
        // Example: a high surrogate with advance 7 followed by its low half with advance 3 gives
        // one glyph at the pen, and the pen moves 10 in all.
        if (Text.at(i).isLowSurrogate() && i > From && Text.at(i - 1).isHighSurrogate()) {
            pen += Advances[size_t(i)];
            continue;
        }
        Out.Glyphs.append(Glyphs[size_t(i)]);
        Out.Positions.append(QPointF(pen, Origin.y()));
        pen += Advances[size_t(i)];
    }
}

// Glyphs [First, Last) of a shaped run that draws Text[From, To), put where
// PlaceRunGlyphs puts them over the spans the caller's advances give
// (Before holds their running sums over the whole line), the pen starting
// at Origin; the shaper's offsets move each glyph off its pen.
void PlaceRun(const std::vector<TShapedGlyph> &Shaped, size_t First, size_t Last, const TFontFace &Face, int Em,
              const QString &Text, unsigned From, unsigned To, const std::vector<double> &Before, QPointF Origin,
              TPlacedGlyphs &Out)
{
    // Shaper units to pixels. Example: Em 16 and UnitsPerEm 2048 give 0.0078125, so an XAdvance of
    // 1024 spans 8 px.
    const double scale = double(Em) / Face.Metrics().UnitsPerEm;
    // thread_local scratch keeps one allocation per thread across calls; the vectors are cleared
    // or overwritten before each use.
    thread_local std::vector<TRunGlyph> run;
    thread_local std::vector<double> pens;
    run.clear();
    for (size_t g = First; g < Last; ++g)
        run.push_back({Shaped[g].Cluster, Shaped[g].XAdvance * scale});
    PlaceRunGlyphs(Text, From, To, run, Before, pens);
    for (size_t g = First; g < Last; ++g) {
        const TShapedGlyph &glyph = Shaped[g];
        Out.Glyphs.append(glyph.Glyph);
        // YOffset is subtracted because the shaper's y grows upward while the canvas's grows
        // downward.
        Out.Positions.append(
            QPointF(Origin.x() + pens[g - First] + glyph.XOffset * scale, Origin.y() - glyph.YOffset * scale));
    }
}

// Text[From, To) shaped in Face on its own and placed by PlaceRun; the
// shaper counts its clusters from From.
void PlaceShaped(const TFontFace &Face, int Em, const QString &Text, qsizetype From, qsizetype To, bool RightToLeft,
                 const std::vector<double> &Before, QPointF Origin, TPlacedGlyphs &Out)
{
    std::vector<TShapedGlyph> shaped =
        Face.Shape(From == 0 && To == Text.size() ? Text : Text.mid(From, To - From), RightToLeft);
    for (TShapedGlyph &g : shaped)
        g.Cluster += unsigned(From);
    PlaceRun(shaped, 0, shaped.size(), Face, Em, Text, unsigned(From), unsigned(To), Before, Origin, Out);
}

// The line cut by face as the font service cuts it, each piece placed
// over the span its characters' advances give. Every piece of a line that
// needs shaping (Shaped), and every piece of another face, is drawn word by
// word with its shaped glyphs; the face's own pieces of any other line as
// the face's glyphs are drawn where no face changes.
void PlaceByFace(const TFontFace &Face, int Em, const QString &Text, bool RightToLeft, bool LeftToRightOnly,
                 bool Shaped, const std::vector<int> &Advances, QPointF Origin, bool Bold, bool Italic,
                 TPlacedGlyphs &Out)
{
    const qsizetype n = Text.size();
    thread_local std::vector<double> before;
    // before[i] is the sum of the first i advances, so any span [from, to) is before[to] -
    // before[from].
    RunningSpans(Advances.data(), size_t(n), 1, before);
    thread_local TLineShape shape;
    TFontService::Instance().ShapeByFace(Face, Text, RightToLeft, Bold, Italic, shape);
    // Room for the whole line's glyphs once, not piece by piece.
    Out.Glyphs.reserve(n + qsizetype(shape.Glyphs.size()));
    Out.Positions.reserve(n + qsizetype(shape.Glyphs.size()));
    double left = Origin.x();
    for (const TFacePiece &piece : shape.Pieces) {
        // A new face entry is opened only when the font changes, recording the index of its first
        // glyph; ExtTextOut later slices Glyphs by these indices into one run per face.
        if (Out.Faces.empty() || Out.Faces.back().Font != piece.Font)
            Out.Faces.push_back({Out.Glyphs.size(), piece.Font});
        const qsizetype from = piece.Start, to = piece.Start + piece.Length;
        const QPointF origin(left, Origin.y());
        // Pieces of a fallback face, or of a line that needs shaping, take the glyphs already
        // shaped for the whole line; a null Font means the line's own face.
        if (piece.Font || Shaped)
            PlaceRun(shape.Glyphs, piece.First, piece.First + piece.Count, piece.Font ? *piece.Font->Face : Face, Em,
                     Text, unsigned(from), unsigned(to), before, origin, Out);
        else if (LeftToRightOnly) // a glyph per character, as where no face changes
            PlaceCharacters(Text, from, to, Out.Indices, Advances, origin, Out);
        else
            PlaceShaped(Face, Em, Text, from, to, piece.RightToLeft, before, origin, Out);
        // Pieces follow one another in the order shaped. Example: before = {0, 7, 14, 20} and a
        // piece [1, 3) move left by 14 - 0 = 14.
        left += before[size_t(to)] - before[size_t(from)];
    }
}

} // namespace

void PlaceGlyphs(const TFontFace &Face, int Em, const QString &Text, int Options, const std::vector<int> &Advances,
                 QPointF Origin, bool Bold, bool Italic, TPlacedGlyphs &out)
{
    // The three lists are cleared but not freed, so a caller that keeps the object reuses their
    // room.
    out.Glyphs.clear();
    out.Positions.clear();
    out.Faces.clear();
    const qsizetype n = Text.size();
    std::vector<unsigned> &glyphs = out.Indices;
    if (Options & ETO_GLYPH_INDEX) {
        // The text's units are the glyphs themselves.
        out.Glyphs.reserve(n);
        out.Positions.reserve(n);
        double pen = Origin.x();
        for (qsizetype i = 0; i < n; ++i) {
            // Each UTF-16 unit is taken as a glyph id; no shaping and no fallback face apply.
            out.Glyphs.append(Text.at(i).unicode());
            out.Positions.append(QPointF(pen, Origin.y()));
            pen += Advances[size_t(i)];
        }
        return;
    }
    // Left-to-right text that needs no shaper is drawn a glyph per
    // character; text that needs one word by word as shaped; any other text
    // (such text in a right-to-left paragraph) in visual runs of one
    // direction over its characters' advances.
    const bool rightToLeft = Options & ETO_RTLREADING;
    const bool shaped = NeedsShaping(Text);
    const bool leftToRightOnly = !rightToLeft && !shaped;
    // The glyph lookup is done once here and reused both by the fallback test and by the
    // per-character placement.
    if (leftToRightOnly)
        Face.GlyphIndices(Text, glyphs);
    // Shaped text always goes by face; other text only when some character is missing from the
    // face. The ids are passed to the test only when they were computed.
    if (shaped
        || TFontService::Instance().NeedsAnotherFace(Face, Text, Bold, Italic, leftToRightOnly ? &glyphs : nullptr)) {
        PlaceByFace(Face, Em, Text, rightToLeft, leftToRightOnly, shaped, Advances, Origin, Bold, Italic, out);
        return;
    }
    if (leftToRightOnly) {
        out.Glyphs.reserve(n);
        out.Positions.reserve(n);
        PlaceCharacters(Text, 0, n, glyphs, Advances, Origin, out);
        return;
    }
    // Right-to-left text without shaping needs falls here: shaped as one run from Origin over the
    // running spans of its advances.
    std::vector<double> before;
    RunningSpans(Advances.data(), size_t(n), 1, before);
    out.Glyphs.reserve(n);
    out.Positions.reserve(n);
    PlaceShaped(Face, Em, Text, 0, n, rightToLeft, before, Origin, out);
}

// --- arcs ------------------------------------------------------------------

std::vector<QPointF> ArcBeziersF(const QRectF &Box, QPointF Start, QPointF End)
{
    // Angles are measured on the unit circle after dividing by the radii, so a point's angle does
    // not depend on the ellipse's proportions; a zero radius gives 0 on that axis.
    const double rx = Box.width() / 2, ry = Box.height() / 2;
    const double cx = Box.center().x(), cy = Box.center().y();
    auto angle = [&](QPointF p) {
        const double ux = rx > 0 ? (p.x() - cx) / rx : 0, uy = ry > 0 ? (p.y() - cy) / ry : 0;
        // -uy turns device y (downward) into the upward sense, so angles grow counterclockwise on
        // screen.
        return std::atan2(-uy, ux);
    };
    const double a1 = angle(Start);
    double sweep = angle(End) - a1;
    // The sweep is counterclockwise from Start to End and always positive; equal angles give a
    // full turn.
    while (sweep <= 1e-9)
        sweep += 2 * M_PI;
    // At most a quarter turn per curve; the 1e-9 stops a sweep of exactly pi/2 from rounding up to
    // two. Example: a sweep of pi gives 2 segments of pi/2.
    const int segments = std::max(1, int(std::ceil(sweep / (M_PI / 2) - 1e-9)));
    const double step = sweep / segments;
    // Control arm length for one segment: for a quarter turn k = 4/3 * tan(pi/8), about 0.552.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double t) { return QPointF(cx + rx * std::cos(t), cy - ry * std::sin(t)); };
    auto deriv = [&](double t) { return QPointF(-rx * std::sin(t), -ry * std::cos(t)); };
    std::vector<QPointF> out;
    // The first point followed by three points per segment, the shape PolyBezier takes.
    out.reserve(size_t(1 + 3 * segments));
    out.push_back(point(a1));
    for (int i = 0; i < segments; ++i) {
        const double t0 = a1 + i * step, t1 = t0 + step;
        out.push_back(point(t0) + k * deriv(t0));
        out.push_back(point(t1) - k * deriv(t1));
        out.push_back(point(t1));
    }
    return out;
}

std::vector<TPoint> ArcBeziers(const TRect &Box, TPoint Start, TPoint End)
{
    // Same arc in floating point, with each point rounded back to integer coordinates.
    const std::vector<QPointF> f = ArcBeziersF(QRectF(Box.Left, Box.Top, Box.Width(), Box.Height()),
                                               QPointF(Start.X, Start.Y), QPointF(End.X, End.Y));
    std::vector<TPoint> out;
    out.reserve(f.size());
    for (const QPointF &p : f)
        out.push_back({RoundCoord(p.x()), RoundCoord(p.y())});
    return out;
}

// --- TCanvas ---------------------------------------------------------------

struct TCanvas::TState {
    // A save-stack entry: its own font, pen and brush objects copied from the live ones, plus
    // every plain state value, so later changes to the canvas leave the entry untouched.
    std::unique_ptr<TFont> Font;
    std::unique_ptr<TPen> Pen;
    std::unique_ptr<TBrush> Brush;
    TPoint Pos;
    int TextAlign, BkMode, PolyFillMode, StretchMode;
    TColor BkColor, TextColor;
    TXForm XForm;
    TRegion Clip;
    bool HasClip;
};

TCanvas::TCanvas()
    : m_font(std::make_unique<TFont>()), m_pen(std::make_unique<TPen>()), m_brush(std::make_unique<TBrush>())
{
    // The hooks keep the text colour following the font's colour, and the background colour and
    // mode following the brush; the pen has no hook.
    m_font->OnChange = [this](TObject *) { FontChanged(); };
    m_brush->OnChange = [this](TObject *) { BrushChanged(); };
    // Sets the text colour once from the initial font, since no change has fired yet.
    FontChanged();
}

TCanvas::~TCanvas() = default;

void TCanvas::Publish(TPublisher<TCanvas> &P)
{
    P.Object("Brush", &TCanvas::Brush, &TCanvas::SetBrush);
    P.Object("Font", &TCanvas::Font, &TCanvas::SetFont);
    P.Object("Pen", &TCanvas::Pen, &TCanvas::SetPen);
}

void TCanvas::FontChanged()
{
    m_textColor = m_font->Color();
}

void TCanvas::BrushChanged()
{
    m_bkColor = m_brush->Color();
    // A clear brush makes backgrounds transparent; any other style makes them opaque.
    m_bkMode = m_brush->Style() == bsClear ? TRANSPARENT : OPAQUE;
}

namespace {
[[noreturn]] void NoSurface()
{
    // Every drawing primitive of the bare canvas ends here, so a canvas without a surface keeps
    // state and measures text but cannot draw.
    throw EInvalidOperation(QStringLiteral("A tela não permite desenhar"));
}
} // namespace

void TCanvas::LineTo(int, int) { NoSurface(); }
void TCanvas::Rectangle(int, int, int, int) { NoSurface(); }
void TCanvas::RoundRect(int, int, int, int, int, int) { NoSurface(); }
void TCanvas::Ellipse(int, int, int, int) { NoSurface(); }
void TCanvas::Polygon(const std::vector<TPoint> &) { NoSurface(); }
void TCanvas::Polyline(const std::vector<TPoint> &) { NoSurface(); }
void TCanvas::PolyPolygon(const std::vector<std::vector<TPoint>> &) { NoSurface(); }
void TCanvas::PolyBezier(const std::vector<TPoint> &) { NoSurface(); }
void TCanvas::PolyBezierTo(const std::vector<TPoint> &) { NoSurface(); }
void TCanvas::PolylineTo(const std::vector<TPoint> &) { NoSurface(); }
void TCanvas::Arc(int, int, int, int, int, int, int, int) { NoSurface(); }
void TCanvas::Pie(int, int, int, int, int, int, int, int) { NoSurface(); }
void TCanvas::Chord(int, int, int, int, int, int, int, int) { NoSurface(); }
void TCanvas::FillRect(const TRect &) { NoSurface(); }
void TCanvas::SetPixel(int, int, TColor) { NoSurface(); }
void TCanvas::ExtTextOut(const TTextOutParams &) { NoSurface(); }
void TCanvas::StretchImage(const TRect &, const QImage &) { NoSurface(); }
void TCanvas::BeginPath() { NoSurface(); }
void TCanvas::EndPath() { NoSurface(); }
void TCanvas::CloseFigure() { NoSurface(); }
void TCanvas::FillPath() { NoSurface(); }
void TCanvas::StrokePath() { NoSurface(); }
void TCanvas::StrokeAndFillPath() { NoSurface(); }
void TCanvas::SelectClipPath(TRegionCombineMode) { NoSurface(); }

void TCanvas::MoveTo(int X, int Y)
{
    m_pos = {X, Y};
}

void TCanvas::FrameRect(const TRect &R)
{
    if (R.IsEmpty())
        return;
    // Four 1-pixel strips through FillRect, drawn with the brush. Example: R = (0,0,10,5) gives
    // top (0,0,10,1), bottom (0,4,10,5), left (0,1,1,4) and right (9,1,10,4); the sides skip the
    // corners already painted.
    FillRect(TRect(R.Left, R.Top, R.Right, R.Top + 1));
    FillRect(TRect(R.Left, R.Bottom - 1, R.Right, R.Bottom));
    FillRect(TRect(R.Left, R.Top + 1, R.Left + 1, R.Bottom - 1));
    FillRect(TRect(R.Right - 1, R.Top + 1, R.Right, R.Bottom - 1));
}

void TCanvas::ExtTextOut(int X, int Y, int Options, const TRect *Rect, const QString &Text, const int *Dx)
{
    TTextOutParams p;
    p.X = X;
    p.Y = Y;
    p.Options = Options;
    p.Rect = Rect;
    p.Text = Text;
    p.Dx = Dx;
    ExtTextOut(p);
}

void TCanvas::TextOut(int X, int Y, const QString &Text)
{
    ExtTextOut(X, Y, 0, nullptr, Text);
    // The framework moves the pen past the text (a recorded move, too).
    if (!(m_textAlign & TA_UPDATECP))
        MoveTo(X + TextWidth(Text), Y);
}

void TCanvas::TextRect(const TRect &R, int X, int Y, const QString &Text)
{
    // The clip rectangle is always applied; it is filled with the background colour only when the
    // brush is not clear.
    ExtTextOut(X, Y, ETO_CLIPPED | (m_brush->Style() != bsClear ? ETO_OPAQUE : 0), &R, Text);
}

void TCanvas::CharAdvances(const QString &Text, std::vector<int> &Advances, bool RightToLeft) const
{
    // Text is measured as the face that draws it draws it.
    TFontService::Instance().TextAdvances(*m_font->Resolved().Face, Text, m_font->EmPixels(),
                                          m_font->Style().Contains(fsBold), m_font->Style().Contains(fsItalic),
                                          RightToLeft, Advances);
}

TSize TCanvas::TextExtent(const QString &Text) const
{
    // Text is measured with the face the font resolves to, the same one that draws it.
    const TFontFace &face = *m_font->Resolved().Face;
    const int em = m_font->EmPixels();
    thread_local std::vector<int> advances;
    CharAdvances(Text, advances);
    int width = 0;
    for (int a : advances)
        width += a;
    // Width is the sum of the advances; height is the scaled Windows ascent plus descent, whatever
    // the text.
    return {width, face.Scale(face.Metrics().WinAscent, em) + face.Scale(face.Metrics().WinDescent, em)};
}

TTextMetric TCanvas::TextMetrics() const
{
    const TFontFace &face = *m_font->Resolved().Face;
    const TFontFaceMetrics &m = face.Metrics();
    const int em = m_font->EmPixels();
    TTextMetric t;
    t.tmAscent = face.Scale(m.WinAscent, em);
    t.tmDescent = face.Scale(m.WinDescent, em);
    t.tmHeight = t.tmAscent + t.tmDescent;
    // Example: em 16 with ascent 15 and descent 4 gives height 19 and internal leading 3.
    t.tmInternalLeading = std::max(0, t.tmHeight - em);
    // The hhea line height beyond the Windows height, never negative.
    t.tmExternalLeading = std::max(0, face.Scale(m.HheaAscender - m.HheaDescender + m.HheaLineGap
                                                     - m.WinAscent - m.WinDescent, em));
    t.tmAveCharWidth = face.Scale(m.AvgCharWidth, em);
    t.tmMaxCharWidth = face.Scale(m.MaxAdvance, em);
    // A bold font reports at least 700 even when the face itself is lighter.
    t.tmWeight = m_font->Style().Contains(fsBold) ? std::max(700, m.Weight) : m.Weight;
    return t;
}

void TCanvas::Draw(int X, int Y, TGraphic *Graphic)
{
    // Draw at the graphic's own size with its top-left at (X, Y); a null or empty graphic draws
    // nothing.
    if (Graphic && !Graphic->Empty())
        Graphic->Draw(this, TRect(X, Y, X + Graphic->Width(), Y + Graphic->Height()));
}

void TCanvas::StretchDraw(const TRect &R, TGraphic *Graphic)
{
    if (Graphic && !Graphic->Empty())
        Graphic->Draw(this, R);
}

TRect TCanvas::LogicalToDevice(const TRect &R) const
{
    if (m_xform.IsIdentity())
        return R;
    // Under a rotation or shear the result is the bounding box of the mapped rectangle, never
    // smaller than the true shape.
    const QRectF mapped = m_xform.ToQTransform().mapRect(QRectF(R.Left, R.Top, R.Width(), R.Height()));
    return TRect::FromQRectF(mapped);
}

bool TCanvas::RectVisible(const TRect &R) const
{
    if (!m_hasClip)
        return true;
    // The clip is kept in transformed coordinates, so R is mapped before testing.
    const TRect d = LogicalToDevice(R);
    // Asked for every object drawn: the region's own rectangles, no copy.
    for (const QRect &q : m_clip.ToQRegion()) {
        const TRect c = TRect::FromQRect(q);
        // Rectangles are half-open: (0,0,10,10) and (10,0,20,10) only touch, and the test is false
        // for them.
        if (d.Left < c.Right && c.Left < d.Right && d.Top < c.Bottom && c.Top < d.Bottom)
            return true;
    }
    return false;
}

void TCanvas::SelectClipRegion(const TRegion &Region, TRegionCombineMode Mode)
{
    // With no clip, AND with the whole plane is just Region, the same as COPY.
    if (Mode == RGN_COPY || (!m_hasClip && Mode == RGN_AND)) {
        SetClipState(Region, true);
        return;
    }
    if (!m_hasClip) {
        // No clip stands for the whole plane.
        if (Mode == RGN_OR)
            return;
        // A square from -2^26 to 2^26 on each axis stands for the whole plane, so DIFF, XOR and
        // the like have something finite to combine with.
        const TRegion all(TRect(-(1 << 26), -(1 << 26), 1 << 26, 1 << 26));
        SetClipState(all.Combined(Region, Mode), true);
        return;
    }
    SetClipState(m_clip.Combined(Region, Mode), true);
}

void TCanvas::SetClipState(const TRegion &Region, bool HasClip)
{
    m_clip = Region;
    m_hasClip = HasClip;
    ClipChanged();
}

void TCanvas::ClearClip()
{
    // An empty region with HasClip false means no clipping at all, not a clip that hides
    // everything.
    SetClipState(TRegion(), false);
}

int TCanvas::SaveDC()
{
    TState s;
    s.Font = std::make_unique<TFont>();
    // The copy takes the live font's pixels per inch before Assign copies the rest.
    s.Font->SetPixelsPerInch(m_font->PixelsPerInch());
    s.Font->Assign(m_font.get());
    s.Pen = std::make_unique<TPen>();
    s.Pen->Assign(m_pen.get());
    s.Brush = std::make_unique<TBrush>();
    s.Brush->Assign(m_brush.get());
    s.Pos = m_pos;
    s.TextAlign = m_textAlign;
    s.BkMode = m_bkMode;
    s.PolyFillMode = m_polyFillMode;
    s.StretchMode = m_stretchMode;
    s.BkColor = m_bkColor;
    s.TextColor = m_textColor;
    s.XForm = m_xform;
    s.Clip = m_clip;
    s.HasClip = m_hasClip;
    m_stack.push_back(std::move(s));
    StateSaved();
    // The depth after saving, counted from 1, is the value RestoreDC takes for this state.
    return int(m_stack.size());
}

void TCanvas::RestoreDC(int Level)
{
    // A negative Level counts back from the top (-1 restores the last save); a positive one names
    // a depth. Example: 3 saved and Level 2 give levels 2: one entry is dropped and the second is
    // restored.
    const int levels = Level < 0 ? -Level : int(m_stack.size()) - Level + 1;
    // Levels beyond the stack or below one are ignored, with no hook called.
    if (levels <= 0 || levels > int(m_stack.size()))
        return;
    for (int i = 1; i < levels; ++i)
        m_stack.pop_back();
    TState s = std::move(m_stack.back());
    m_stack.pop_back();
    // The saved objects are copied into the live ones, so pointers handed out by Font, Pen and
    // Brush stay valid.
    m_font->Assign(s.Font.get());
    m_pen->Assign(s.Pen.get());
    m_brush->Assign(s.Brush.get());
    m_pos = s.Pos;
    m_textAlign = s.TextAlign;
    m_bkMode = s.BkMode;
    m_polyFillMode = s.PolyFillMode;
    m_stretchMode = s.StretchMode;
    m_bkColor = s.BkColor;
    m_textColor = s.TextColor;
    m_xform = s.XForm;
    m_clip = s.Clip;
    m_hasClip = s.HasClip;
    // The hook is told how many entries went, so a subclass can drop matching state of its own.
    StateRestored(levels);
}

void TCanvas::SetWorldTransform(const TXForm &X)
{
    m_xform = X;
    TransformChanged();
}

void TCanvas::ModifyWorldTransform(const TXForm &X, int Mode)
{
    switch (Mode) {
    case MWT_IDENTITY: m_xform = TXForm(); break;
    // Under row vectors, multiplying X on the left applies X before the current transform, and on
    // the right after it.
    case MWT_LEFTMULTIPLY: m_xform = TXForm::Multiply(X, m_xform); break;
    case MWT_RIGHTMULTIPLY: m_xform = TXForm::Multiply(m_xform, X); break;
    case MWT_SET: m_xform = X; break;
    // Unknown modes leave the transform as it was and skip the hook.
    default: return;
    }
    TransformChanged();
}

int Rop2ForPenMode(TPenMode Mode)
{
    static const int rop[] = {1, 16, 11, 6, 13, 4, 14, 5, 12, 3, 15, 2, 9, 8, 7, 10};
    // Indexes a fixed 16-entry table by the mode's position; Mode must be one of the 16 modes.
    return rop[Mode];
}

TPenMode PenModeForRop2(int Rop2)
{
    // Inverse of the table by search; a code that no mode maps to reads as pmCopy.
    for (int m = pmBlack; m <= pmNotXor; ++m)
        if (Rop2ForPenMode(TPenMode(m)) == Rop2)
            return TPenMode(m);
    return pmCopy;
}

TPenMode SourceRasterMode(quint32 Rop3)
{
    // Bit (P << 2 | S << 1 | D) of the operation's index byte is its
    // result; with P clear, bit (S << 1 | D) is the binary operation's.
    return PenModeForRop2(1 + int((Rop3 >> 16) & 0xF));
}

// --- TPainterCanvas --------------------------------------------------------

namespace {

QPainter::CompositionMode RasterOp(TPenMode mode)
{
    switch (mode) {
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    // Modes with no raster entry (copy, black, white, and the rest) draw normally; Prepare turns
    // black and white into fixed colours.
    default: return QPainter::CompositionMode_SourceOver;
    }
}

Qt::BrushStyle HatchStyle(TBrushStyle style)
{
    switch (style) {
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    // Solid, clear and any other style take a solid pattern here; a clear brush is handled by the
    // callers before this.
    default: return Qt::SolidPattern;
    }
}

QPolygonF ToPolygon(const std::vector<TPoint> &points)
{
    QPolygonF poly;
    poly.reserve(qsizetype(points.size()));
    for (const TPoint &p : points)
        poly.append(QPointF(p.X, p.Y));
    return poly;
}

// GDI draws a box's outline on its inner pixels: right and bottom excluded.
QRectF Box(int X1, int Y1, int X2, int Y2)
{
    if (X2 < X1)
        std::swap(X1, X2);
    if (Y2 < Y1)
        std::swap(Y1, Y2);
    // Example: (0,0,10,10) gives a 9-by-9 rect, whose one-pixel outline lies on pixels 0 to 9;
    // swapped corners are put in order first, and a zero-size box stays zero, never negative.
    return QRectF(X1, Y1, std::max(0, X2 - X1 - 1), std::max(0, Y2 - Y1 - 1));
}

// A closed figure's outline: with an inside-frame pen wider than a pixel the
// whole stroke stays inside the box.
QRectF Figure(const TPen &pen, int X1, int Y1, int X2, int Y2)
{
    if (pen.Style() != psInsideFrame || pen.Width() <= 1)
        return Box(X1, Y1, X2, Y2);
    if (X2 < X1)
        std::swap(X1, X2);
    if (Y2 < Y1)
        std::swap(Y1, Y2);
    // A stroke of width w covers w / 2 either side of its line.
    const double half = pen.Width() / 2.0;
    // Example: width 4 on (0,0,20,10) gives half 2 and the rect (2,2,16,6), whose stroke covers 0
    // to 20 horizontally and 0 to 10 vertically.
    const double w = std::max(0.0, X2 - X1 - 2 * half), h = std::max(0.0, Y2 - Y1 - 2 * half);
    return QRectF(X1 + half, Y1 + half, w, h);
}

} // namespace

TPainterCanvas::TPainterCanvas(QPaintDevice *Device, int PixelsPerInch)
    : m_device(Device), m_painter(std::make_unique<QPainter>(Device)), m_ppi(PixelsPerInch > 0 ? PixelsPerInch : 96)
{
    Font()->SetPixelsPerInch(m_ppi);
    Font()->SetSize(8);
    // Shapes are drawn with hard edges and text smoothed; Resume sets the same hints again because
    // begin resets the painter.
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
}

TPainterCanvas::~TPainterCanvas()
{
    if (m_painter->isActive())
        m_painter->end();
}

void TPainterCanvas::Suspend()
{
    // Ending the painter releases the device so it can be painted or read elsewhere; drawing calls
    // are not meant to come until Resume.
    if (m_painter->isActive())
        m_painter->end();
}

void TPainterCanvas::Resume()
{
    if (m_painter->isActive())
        return;
    // begin resets the painter's state, so the transform and clip are laid on again from the
    // canvas's own.
    m_painter->begin(m_device);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    TransformChanged();
    ClipChanged();
}

void TPainterCanvas::SetDevice(QPaintDevice *Device, int PixelsPerInch)
{
    // The painter ends before the device changes and starts on the new one, with the font's
    // resolution following.
    Suspend();
    m_device = Device;
    m_ppi = PixelsPerInch > 0 ? PixelsPerInch : 96;
    Font()->SetPixelsPerInch(m_ppi);
    Resume();
}

void TPainterCanvas::SetBaseTransform(const QTransform &T)
{
    m_base = T;
    TransformChanged();
    // The clip is set under the base transform alone, so a new base must lay it on again.
    ClipChanged();
}

void TPainterCanvas::TransformChanged()
{
    // QTransform applies the left factor first: world transform, then base.
    m_painter->setWorldTransform(WorldTransform().ToQTransform() * m_base);
}

void TPainterCanvas::ClipChanged()
{
    // Cached as a QRegion so that ApplyClip, run after each clipped text, need not convert the
    // region again.
    m_deviceClip = HasClip() ? ClipRegion().ToQRegion() : QRegion();
    ApplyClip();
}

void TPainterCanvas::ApplyClip()
{
    if (!HasClip()) {
        m_painter->setClipping(false);
        return;
    }
    // Qt maps a clip region through the current transform, so the base alone is set while the clip
    // goes in, then the full transform is put back.
    m_painter->setWorldTransform(m_base);
    m_painter->setClipRegion(m_deviceClip);
    TransformChanged();
}

QPen TPainterCanvas::MakePen(const TPenKey &Key)
{
    QPen pen(Key.Color);
    const int w = Key.Width;
    // Width 0 or less makes a cosmetic pen, one device pixel whatever the transform.
    pen.setWidth(w <= 0 ? 0 : w);
    pen.setCosmetic(w <= 0);
    switch (Key.Cap) {
    case pecRound: pen.setCapStyle(Qt::RoundCap); break;
    case pecSquare: pen.setCapStyle(Qt::SquareCap); break;
    default: pen.setCapStyle(Qt::FlatCap); break;
    }
    switch (Key.Join) {
    case pjRound: pen.setJoinStyle(Qt::RoundJoin); break;
    case pjBevel: pen.setJoinStyle(Qt::BevelJoin); break;
    default: pen.setJoinStyle(Qt::MiterJoin); break;
    }
    switch (Key.Style) {
    case psDash: pen.setStyle(Qt::DashLine); break;
    case psDot: case psAlternate: pen.setStyle(Qt::DotLine); break;
    case psDashDot: pen.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    case psUserStyle:
        if (Key.UserStyle.size() >= 2) {
            // Qt counts dashes in pen widths; a zero dash stays a dot
            // under round or square ends.
            const double unit = std::max(1, w);
            QList<qreal> dashes;
            // Example: UserStyle {6, 2} at width 3 gives dashes {2, 0.667}; a zero entry becomes
            // 0.001.
            for (int v : Key.UserStyle)
                dashes.append(std::max(v / unit, 1e-3));
            // Qt needs dash and gap pairs: {4, 2, 4} becomes {4, 2, 4, 4}.
            if (dashes.size() % 2)
                dashes.append(dashes.back());
            pen.setDashPattern(dashes);
            break;
        }
        // A user style with fewer than two entries draws solid.
        pen.setStyle(Qt::SolidLine);
        break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
}

bool TPainterCanvas::Prepare(int Use)
{
    QPainter &p = *m_painter;
    // Raster operations where the engine has them (images, pixmaps and
    // widgets); printers and vector devices draw the pen as it is.
    const bool raster = p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    const TPenMode mode = Pen()->Mode();
    // pmNop draws nothing with either pen or brush, so the caller skips the drawing.
    if (mode == pmNop)
        return false;
    p.setCompositionMode(raster ? RasterOp(mode) : QPainter::CompositionMode_SourceOver);
    auto fixed = [&](TColor c) {
        if (mode == pmBlack)
            return QColor(Qt::black);
        if (mode == pmWhite)
            return QColor(Qt::white);
        return ColorToQColor(c);
    };
    if ((Use & uPen) && Pen()->Style() != psClear) {
        const QColor color = fixed(Pen()->Color());
        const TPenStyle style = Pen()->Style();
        // The QPen is rebuilt only when a field that shapes it changed; most calls reuse the
        // cached one.
        const bool same = m_penKey && m_penKey->Color == color && m_penKey->Width == Pen()->Width()
                          && m_penKey->Cap == Pen()->DrawnEndCap() && m_penKey->Join == Pen()->DrawnJoin()
                          && m_penKey->Style == style
                          && (style != psUserStyle || m_penKey->UserStyle == Pen()->UserStyle());
        if (!same) {
            TPenKey key{color, Pen()->Width(), Pen()->DrawnEndCap(), Pen()->DrawnJoin(), style, {}};
            if (style == psUserStyle)
                key.UserStyle = Pen()->UserStyle();
            m_qpen = MakePen(key);
            m_penKey = std::move(key);
        }
        p.setPen(m_qpen);
    } else {
        p.setPen(Qt::NoPen);
    }
    // A pattern brush draws its image, unless black or white mode asks for the fixed colour
    // instead.
    if ((Use & uBrush) && Brush()->Style() != bsClear && Brush()->Pattern() && mode != pmBlack && mode != pmWhite) {
        p.setBrush(QBrush(*Brush()->Pattern()));
    } else if ((Use & uBrush) && Brush()->Style() != bsClear) {
        p.setBrush(QBrush(fixed(Brush()->Color()), HatchStyle(Brush()->Style())));
        // In opaque mode Qt fills the gaps of hatch patterns with the background colour.
        p.setBackgroundMode(BkMode() == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
        p.setBackground(ColorToQColor(BkColor()));
    } else {
        p.setBrush(Qt::NoBrush);
    }
    // False when neither pen nor brush would paint anything, letting callers skip the draw.
    return p.pen().style() != Qt::NoPen || p.brush().style() != Qt::NoBrush;
}

QPainterPath &TPainterCanvas::CurrentPath()
{
    if (!m_path)
        m_path = std::make_unique<QPainterPath>();
    return *m_path;
}

void TPainterCanvas::DrawShape(const QPainterPath &Path, int Use)
{
    // Between BeginPath and EndPath shapes only join the path; nothing is painted.
    if (m_inPath) {
        CurrentPath().addPath(Path);
        return;
    }
    if (Prepare(Use))
        m_painter->drawPath(Path);
}

void TPainterCanvas::LineTo(int X, int Y)
{
    if (m_inPath) {
        QPainterPath &path = CurrentPath();
        // The move is added only when the path is not already at the current position, so
        // consecutive LineTo calls stay one subpath that CloseFigure can close.
        if (path.elementCount() == 0 || path.currentPosition() != QPointF(m_pos.X, m_pos.Y))
            path.moveTo(m_pos.X, m_pos.Y);
        path.lineTo(X, Y);
    } else if (Prepare(uPen)) {
        m_painter->drawLine(QPointF(m_pos.X, m_pos.Y), QPointF(X, Y));
    }
    // The position moves even when nothing is painted.
    m_pos = {X, Y};
}

void TPainterCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    QPainterPath path;
    path.addRect(Figure(*Pen(), X1, Y1, X2, Y2));
    DrawShape(path, uPen | uBrush);
}

void TPainterCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3)
{
    QPainterPath path;
    path.addRoundedRect(Figure(*Pen(), X1, Y1, X2, Y2), X3 / 2.0, Y3 / 2.0);
    DrawShape(path, uPen | uBrush);
}

void TPainterCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    QPainterPath path;
    path.addEllipse(Figure(*Pen(), X1, Y1, X2, Y2));
    DrawShape(path, uPen | uBrush);
}

void TPainterCanvas::Polygon(const std::vector<TPoint> &Points)
{
    // A single point or none draws nothing.
    if (Points.size() < 2)
        return;
    QPainterPath path;
    path.addPolygon(ToPolygon(Points));
    path.closeSubpath();
    // The fill rule follows the canvas mode at the time of the call.
    path.setFillRule(PolyFillMode() == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    DrawShape(path, uPen | uBrush);
}

void TPainterCanvas::Polyline(const std::vector<TPoint> &Points)
{
    if (Points.size() < 2)
        return;
    QPainterPath path;
    path.addPolygon(ToPolygon(Points));
    DrawShape(path, uPen);
}

void TPainterCanvas::PolyPolygon(const std::vector<std::vector<TPoint>> &Polygons)
{
    QPainterPath path;
    path.setFillRule(PolyFillMode() == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    for (const auto &poly : Polygons)
        if (poly.size() >= 2) {
            path.addPolygon(ToPolygon(poly));
            path.closeSubpath();
        }
    DrawShape(path, uPen | uBrush);
}

void TPainterCanvas::PolyBezier(const std::vector<TPoint> &Points)
{
    if (Points.size() < 4)
        return;
    QPainterPath path(QPointF(Points[0].X, Points[0].Y));
    // Points after the last complete triple are ignored. Example: 6 points draw one curve, from
    // point 0 through 1 and 2 to 3; points 4 and 5 go unused.
    for (size_t i = 1; i + 2 < Points.size(); i += 3)
        path.cubicTo(Points[i].X, Points[i].Y, Points[i + 1].X, Points[i + 1].Y, Points[i + 2].X, Points[i + 2].Y);
    DrawShape(path, uPen);
}

void TPainterCanvas::PolyBezierTo(const std::vector<TPoint> &Points)
{
    if (Points.size() < 3)
        return;
    std::vector<TPoint> all;
    all.reserve(Points.size() + 1);
    all.push_back(m_pos);
    // Only whole triples are taken. Example: 4 points add one curve and the fourth is dropped.
    all.insert(all.end(), Points.begin(), Points.begin() + qsizetype(Points.size() / 3 * 3));
    if (m_inPath) {
        QPainterPath &path = CurrentPath();
        if (path.elementCount() == 0 || path.currentPosition() != QPointF(m_pos.X, m_pos.Y))
            path.moveTo(m_pos.X, m_pos.Y);
        for (size_t i = 1; i + 2 < all.size(); i += 3)
            path.cubicTo(all[i].X, all[i].Y, all[i + 1].X, all[i + 1].Y, all[i + 2].X, all[i + 2].Y);
    } else {
        PolyBezier(all);
    }
    // The position ends on the last end point drawn, or stays where it was when no triple was
    // taken.
    m_pos = all.back();
}

void TPainterCanvas::PolylineTo(const std::vector<TPoint> &Points)
{
    for (const TPoint &p : Points)
        LineTo(p.X, p.Y);
}

void TPainterCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    // Arcs are open strokes, so the plain box is used and inside-frame pens do not shrink it.
    const std::vector<QPointF> pts = ArcBeziersF(Box(X1, Y1, X2, Y2), QPointF(X3, Y3), QPointF(X4, Y4));
    QPainterPath path(pts[0]);
    for (size_t i = 1; i + 2 < pts.size(); i += 3)
        path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    DrawShape(path, uPen);
}

void TPainterCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    const QRectF box = Figure(*Pen(), X1, Y1, X2, Y2);
    const std::vector<QPointF> pts = ArcBeziersF(box, QPointF(X3, Y3), QPointF(X4, Y4));
    // From the centre to the arc's start, along the arc, then closed back to the centre.
    QPainterPath path(box.center());
    path.lineTo(pts[0]);
    for (size_t i = 1; i + 2 < pts.size(); i += 3)
        path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    path.closeSubpath();
    DrawShape(path, uPen | uBrush);
}

void TPainterCanvas::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    const std::vector<QPointF> pts = ArcBeziersF(Figure(*Pen(), X1, Y1, X2, Y2), QPointF(X3, Y3), QPointF(X4, Y4));
    // Closing the path joins the arc's two ends with a straight chord.
    QPainterPath path(pts[0]);
    for (size_t i = 1; i + 2 < pts.size(); i += 3)
        path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    path.closeSubpath();
    DrawShape(path, uPen | uBrush);
}

void TPainterCanvas::FillRect(const TRect &R)
{
    // Only the brush fills; the pen is ignored.
    if (R.IsEmpty() || Brush()->Style() == bsClear)
        return;
    if (!Prepare(uBrush))
        return;
    m_painter->fillRect(R.ToQRect(), m_painter->brush());
}

void TPainterCanvas::SetPixel(int X, int Y, TColor Color)
{
    // One device pixel at the transformed point, whatever the scale; a point
    // the mapping sends to no number shows nowhere.
    const QPointF f = m_painter->worldTransform().map(QPointF(X, Y));
    if (!std::isfinite(f.x()) || !std::isfinite(f.y()))
        return;
    const QPoint d(RoundCoord(f.x()), RoundCoord(f.y()));
    // The transform and composition mode are changed only for this pixel, and saved and restored
    // around it.
    m_painter->save();
    m_painter->resetTransform();
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->fillRect(QRect(d, QSize(1, 1)), ColorToQColor(Color));
    m_painter->restore();
}

bool TPainterCanvas::VisibleArea(TRect &R) const
{
    if (!m_painter->isActive() || !m_device)
        return false;
    bool invertible = false;
    // The combined transform includes the painter's own base, so the area comes out in the
    // canvas's logical coordinates.
    const QTransform back = m_painter->combinedTransform().inverted(&invertible);
    if (!invertible)
        return false;
    const QRectF device(0, 0, m_device->width(), m_device->height());
    R = TRect::FromQRectF(back.mapRect(device));
    return true;
}

TColor TPainterCanvas::Pixel(int X, int Y) const
{
    // Only an image can be read back; any other device gives clNone, as do points outside the
    // image.
    if (m_device->devType() != QInternal::Image)
        return clNone;
    const QPointF f = m_painter->worldTransform().map(QPointF(X, Y));
    if (!std::isfinite(f.x()) || !std::isfinite(f.y()))
        return clNone;
    const QPoint d(RoundCoord(f.x()), RoundCoord(f.y()));
    const QImage *image = static_cast<const QImage *>(m_device);
    if (!image->rect().contains(d))
        return clNone;
    return QColorToColor(image->pixelColor(d));
}

namespace {
// How far a mapping keeps a drawing's shape: Qt's glyph and image raster
// code reads out of bounds under one that is not finite or that all but
// flattens the plane (axes within about three degrees of each other),
// which a metafile's extents and world transforms can produce.
enum class TMappingShape { Normal, Flattened, Unusable };
TMappingShape MappingShape(const QTransform &T)
{
    // sx and sy are the lengths of the mapped unit axes; |det| equals sx * sy times the sine of
    // the angle between them.
    const qreal sx = std::hypot(T.m11(), T.m12()), sy = std::hypot(T.m21(), T.m22());
    const qreal det = T.determinant();
    if (!std::isfinite(sx * sy) || !std::isfinite(det) || !std::isfinite(T.dx()) || !std::isfinite(T.dy())
        || sx * sy == 0)
        return TMappingShape::Unusable;
    // A ratio under 0.05 is the axes within about three degrees.
    return std::abs(det) < 0.05 * sx * sy ? TMappingShape::Flattened : TMappingShape::Normal;
}

// Qt's glyph cache also copies from a null bitmap for glyphs stretched far
// more one way than the other (a metafile's anisotropic mapping can make
// them a thousand times wider than tall).
bool GlyphCacheCopes(const QTransform &T)
{
    const qreal sx = std::hypot(T.m11(), T.m12()), sy = std::hypot(T.m21(), T.m22());
    // Example: axis lengths 2 and 10 give 10 > 8, so the glyphs are drawn as outlines instead.
    return std::max(sx, sy) <= 4 * std::min(sx, sy);
}
} // namespace

bool TPainterCanvas::RectVisible(const TRect &R) const
{
    if (!TCanvas::RectVisible(R))
        return false;
    // Only the surfaces that are pixels of their own size; a printer's
    // sheet and a recording keep their own extent.
    const int type = m_device->devType();
    if (type != QInternal::Image && type != QInternal::Pixmap && type != QInternal::Widget)
        return true;
    TRect area;
    if (!VisibleArea(area))
        return true;
    // One unit more on each side for the rounding of the area's corners.
    return qint64(R.Left) < qint64(area.Right) + 1 && qint64(R.Right) + 1 > qint64(area.Left)
           && qint64(R.Top) < qint64(area.Bottom) + 1 && qint64(R.Bottom) + 1 > qint64(area.Top);
}

void TPainterCanvas::ExtTextOut(const TTextOutParams &P)
{
    const TResolvedFont &rf = Font()->Resolved();
    const TFontFace &face = *rf.Face;
    const int em = Font()->EmPixels();
    QPainter &p = *m_painter;
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if ((P.Options & ETO_OPAQUE) && P.Rect)
        p.fillRect(P.Rect->ToQRect(), ColorToQColor(BkColor()));
    if (P.Text.isEmpty() || em <= 0)
        return;

    std::vector<int> &advances = m_advances;
    const qsizetype n = P.Text.size();
    if (P.Dx) {
        advances.resize(size_t(n));
        // With ETO_PDY the caller's array holds x and y pairs; only the x of each is taken.
        const int stride = (P.Options & ETO_PDY) ? 2 : 1;
        for (qsizetype i = 0; i < n; ++i)
            advances[size_t(i)] = P.Dx[i * stride];
    } else if (P.Options & ETO_GLYPH_INDEX) {
        const std::vector<int> &table = face.AdvancesAtSize(em);
        advances.resize(size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            const size_t glyph = P.Text.at(i).unicode();
            // A glyph id beyond the face's advance table advances by 0.
            advances[size_t(i)] = glyph < table.size() ? table[glyph] : 0;
        }
    } else {
        CharAdvances(P.Text, advances, P.Options & ETO_RTLREADING);
    }
    int total = 0;
    for (int a : advances)
        total += a;
    // Text clipped to a rectangle that cannot show draws nothing: saving
    // and clipping the painter would be most of the cost of a page whose
    // objects mostly lie off the surface. (An inverted rectangle is left to
    // the painter, which takes its corners in either order.)
    if ((P.Options & ETO_CLIPPED) && P.Rect
        && (P.Rect->Right == P.Rect->Left || P.Rect->Bottom == P.Rect->Top
            || (!P.Rect->IsEmpty() && !RectVisible(*P.Rect)))) {
        if (TextAlign() & TA_UPDATECP)
            m_pos.X += total;
        return;
    }

    const TFontFaceMetrics &m = face.Metrics();
    const int ascent = face.Scale(m.WinAscent, em), descent = face.Scale(m.WinDescent, em);
    int x = P.X, y = P.Y;
    if (TextAlign() & TA_UPDATECP) {
        x = m_pos.X;
        y = m_pos.Y;
    }
    // Kept before the alignment shift so that rotation turns about the point the caller gave.
    const QPointF reference(x, y); // the escapement turns the text about it
    // TA_CENTER shares its bit with TA_RIGHT in GDI's values, so the full centre value is tested
    // first. Example: total 60 and x 100 centre at 70.
    if ((TextAlign() & TA_CENTER) == TA_CENTER)
        x -= total / 2;
    else if (TextAlign() & TA_RIGHT)
        x -= total;
    // The default aligns the top: the baseline lies one ascent below y.
    int base = y + ascent;
    if ((TextAlign() & TA_BASELINE) == TA_BASELINE)
        base = y;
    else if (TextAlign() & TA_BOTTOM)
        base = y - descent;

    // The clip, transform, pen and background mode changed below are put
    // back from the canvas's own state: saving the whole painter per text
    // costs more than the drawing of a short text.
    const bool clipped = (P.Options & ETO_CLIPPED) && P.Rect;
    const QTransform transform = p.worldTransform();
    const QPen pen = p.pen();
    const Qt::BGMode background = p.backgroundMode();
    // Runs on every return path from here on, putting back the clip, transform, pen and background
    // mode.
    TScopeGuard restore([&] {
        if (clipped)
            ApplyClip();
        p.setWorldTransform(transform);
        p.setPen(pen);
        p.setBackgroundMode(background);
    });
    // The text's background is filled here by the canvas's own mode. Qt
    // lays a turned glyph run along the unturned baseline while the painter
    // fills backgrounds, which the last filled figure left it doing.
    p.setBackgroundMode(Qt::TransparentMode);
    if (clipped)
        p.setClipRect(P.Rect->ToQRect(), p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    if (Font()->Orientation() != 0) {
        p.translate(reference);
        // Orientation is in tenths of a degree, counterclockwise; the sign is flipped for the
        // downward y axis. Example: 900 turns the text 90 degrees counterclockwise.
        p.rotate(-Font()->Orientation() / 10.0);
        p.translate(-reference);
    }
    if (BkMode() == OPAQUE && !(P.Options & ETO_OPAQUE))
        p.fillRect(QRectF(x, base - ascent, total, ascent + descent), ColorToQColor(BkColor()));

    TPlacedGlyphs &placed = m_placed;
    const bool bold = Font()->Style().Contains(fsBold), italic = Font()->Style().Contains(fsItalic);
    PlaceGlyphs(face, em, P.Text, P.Options, advances, QPointF(x, base), bold, italic, placed);
    QGlyphRun &run = m_run;
    // The run lets go of the lists when done, so that they stay the
    // canvas's own room for the next text.
    TScopeGuard release([&] {
        run.setGlyphIndexes({});
        run.setPositions({});
    });
    const QColor color = ColorToQColor(TextColor());
    // The text pen is rebuilt only when its colour changes.
    if (m_textPen.color() != color || m_textPen.style() != Qt::SolidLine)
        m_textPen = QPen(color);
    p.setPen(m_textPen);
    // The glyphs of one face, in its style's simulations.
    auto drawFace = [&](const TResolvedFont &font) {
        run.setRawFont(font.Face->RawFont(em));
        const QTransform upright = p.worldTransform();
        if (font.SimulatedItalic) {
            p.translate(0, base);
            // A slant of a quarter unit per unit of height, pivoting on the baseline so the glyphs
            // stay on it.
            p.shear(-0.25, 0);
            p.translate(0, -base);
        }
        // Qt's glyph cache reads a null bitmap under a flattening or lopsided
        // mapping: such runs are filled as outlines; under an unusable one
        // nothing shows.
        const TMappingShape shape = MappingShape(p.deviceTransform());
        const bool cached = shape == TMappingShape::Normal && GlyphCacheCopes(p.deviceTransform());
        auto drawRun = [&](QPointF Offset) {
            if (cached) {
                p.drawGlyphRun(Offset, run);
                return;
            }
            if (shape == TMappingShape::Unusable)
                return;
            const QRawFont raw = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            QPainterPath outline;
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                outline.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i] + Offset));
            // Outlines are filled in the text colour, the same colour the glyph run draws with.
            p.fillPath(outline, color);
        };
        drawRun(QPointF(0, 0));
        if (font.SimulatedBold)
            drawRun(QPointF(std::max(1.0, em / 40.0), 0));
        if (font.SimulatedItalic)
            p.setWorldTransform(upright);
    };
    if (placed.Faces.empty()) {
        run.setGlyphIndexes(placed.Glyphs);
        run.setPositions(placed.Positions);
        drawFace(rf);
    } else {
        // Characters the face lacks come from other faces: each face's
        // glyphs are one run.
        for (size_t k = 0; k < placed.Faces.size(); ++k) {
            const qsizetype first = placed.Faces[k].First;
            // Each face's glyphs run from its First to the next face's First, or to the end for
            // the last face.
            const qsizetype count = (k + 1 < placed.Faces.size() ? placed.Faces[k + 1].First : placed.Glyphs.size())
                                    - first;
            run.setGlyphIndexes(placed.Glyphs.mid(first, count));
            run.setPositions(placed.Positions.mid(first, count));
            drawFace(placed.Faces[k].Font ? *placed.Faces[k].Font : rf);
        }
    }
    auto rule = [&](int position, int thickness) {
        const int t = std::max(1, face.Scale(thickness, em));
        // position is measured upward from the baseline; the rule's thickness is at least one
        // pixel and is centred on it.
        p.fillRect(QRectF(x, base - face.Scale(position, em) - t / 2.0, total, t), color);
    };
    if (Font()->Style().Contains(fsUnderline))
        rule(m.UnderlinePosition, m.UnderlineThickness);
    if (Font()->Style().Contains(fsStrikeOut))
        rule(m.StrikeoutPosition, m.StrikeoutSize);
    if (TextAlign() & TA_UPDATECP)
        m_pos.X += total;
}

void TPainterCanvas::StretchImage(const TRect &Dest, const QImage &Image)
{
    if (Image.isNull() || Dest.Width() == 0 || Dest.Height() == 0)
        return;
    // The copy mode's binary part picks the raster operation, just as the pen mode does for
    // shapes.
    const TPenMode mode = SourceRasterMode(quint32(CopyMode()));
    if (mode == pmNop)
        return;
    const bool raster = m_painter->paintEngine() && m_painter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    m_painter->setCompositionMode(raster ? RasterOp(mode) : QPainter::CompositionMode_SourceOver);
    // Black and white ignore the image and fill the destination.
    if (mode == pmBlack || mode == pmWhite) {
        m_painter->fillRect(QRectF(Dest.Left, Dest.Top, Dest.Width(), Dest.Height()),
                            mode == pmBlack ? Qt::black : Qt::white);
        return;
    }
    if (MappingShape(m_painter->deviceTransform()) != TMappingShape::Normal)
        return; // nothing of a picture shows there, and Qt's raster code fails on it
    // Smoothing only in HALFTONE stretch mode; other modes pick nearest pixels.
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, StretchMode() == HALFTONE);
    m_painter->drawImage(QRectF(Dest.Left, Dest.Top, Dest.Width(), Dest.Height()), Image);
}

void TPainterCanvas::BeginPath()
{
    // Any path not yet used is discarded.
    m_path = std::make_unique<QPainterPath>();
    m_inPath = true;
}

void TPainterCanvas::EndPath()
{
    // The path stays for the fill, stroke or clip call that follows.
    m_inPath = false;
}

void TPainterCanvas::CloseFigure()
{
    if (m_path)
        m_path->closeSubpath();
}

void TPainterCanvas::FillPath()
{
    if (!m_path)
        return;
    m_path->setFillRule(PolyFillMode() == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    if (Prepare(uBrush))
        m_painter->drawPath(*m_path);
    // Filling uses up the path; a second call finds none.
    m_path.reset();
}

void TPainterCanvas::StrokePath()
{
    if (m_path && Prepare(uPen))
        m_painter->drawPath(*m_path);
    m_path.reset();
}

void TPainterCanvas::StrokeAndFillPath()
{
    if (!m_path)
        return;
    m_path->setFillRule(PolyFillMode() == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    if (Prepare(uPen | uBrush))
        m_painter->drawPath(*m_path);
    m_path.reset();
}

void TPainterCanvas::SelectClipPath(TRegionCombineMode Mode)
{
    if (!m_path)
        return;
    m_path->setFillRule(PolyFillMode() == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    // The polygon is taken into the clip's coordinates, after the world transform and before the
    // base.
    const QPolygonF poly = WorldTransform().ToQTransform().map(m_path->toFillPolygon());
    QRectF box;
    if (m_regionBox) {
        box = *m_regionBox;
    } else {
        // Parts of a region farther out could only show after a large move.
        const double w = m_device->width(), h = m_device->height(), m = std::max({w, h, 1024.0});
        bool invertible = false;
        const QTransform back = m_base.inverted(&invertible);
        box = QRectF(-m, -m, w + 2 * m, h + 2 * m);
        if (invertible)
            box = back.mapRect(box);
        if (!invertible || !std::isfinite(box.left()) || !std::isfinite(box.right()) || !std::isfinite(box.top())
            || !std::isfinite(box.bottom()))
            box = QRectF(-RegionLimit, -RegionLimit, 2.0 * RegionLimit, 2.0 * RegionLimit);
    }
    SelectClipRegion(TRegion::FromPolygon(poly, m_path->fillRule(), box), Mode);
    // Making the clip uses up the path, just as filling or stroking does.
    m_path.reset();
}
