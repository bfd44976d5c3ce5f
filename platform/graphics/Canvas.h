#pragma once
// The drawing surface of the framework's GDI model: current font, pen and
// brush, a current position, background and text attributes, clipping, a
// world transform and a state stack. TPainterCanvas draws through QPainter
// (an image, a widget, a printer); TMetafileCanvas records metafile records.
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Regions.h"
#include <QColor>
#include <QGlyphRun>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRegion>
#include <QTransform>
#include <memory>
#include <optional>
#include <vector>

class TFontFace;
class TGraphic;
class QImage;
class QPainter;
class QPaintDevice;
class QPainterPath;

struct TSize {
    int cx = 0, cy = 0;
    friend constexpr bool operator==(const TSize &, const TSize &) = default;
};

// The world transform as the metafile stores it.
struct TXForm {
    float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
    bool IsIdentity() const { return eM11 == 1 && eM12 == 0 && eM21 == 0 && eM22 == 1 && eDx == 0 && eDy == 0; }
    QTransform ToQTransform() const { return QTransform(eM11, eM12, eM21, eM22, eDx, eDy); }
    // A applied first, then B.
    static TXForm Multiply(const TXForm &A, const TXForm &B);
    friend constexpr bool operator==(const TXForm &, const TXForm &) = default;
};

// Values of the platform's drawing constants.
enum : int {
    MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3, MWT_SET = 4,
    ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10, ETO_RTLREADING = 0x80, ETO_PDY = 0x2000,
    TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
    TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24,
    TRANSPARENT = 1, OPAQUE = 2,
    ALTERNATE = 1, WINDING = 2,
    BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4,
    SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
    NOTSRCCOPY = 0x00330008, DSTINVERT = 0x00550009, PATCOPY = 0x00F00021, PATINVERT = 0x005A0049,
    BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062,
};

// Binary raster operations (R2_BLACK = 1 … R2_WHITE = 16) and pen modes.
int Rop2ForPenMode(TPenMode Mode);
TPenMode PenModeForRop2(int Rop2);
// What a ternary raster operation does with the source and the
// destination, as the pen mode that has the source for its pen. Operations
// that also read the pattern are taken with a pattern of clear bits.
TPenMode SourceRasterMode(quint32 Rop3);

struct TTextMetric {
    int tmHeight = 0, tmAscent = 0, tmDescent = 0, tmInternalLeading = 0, tmExternalLeading = 0;
    int tmAveCharWidth = 0, tmMaxCharWidth = 0, tmWeight = 400;
};

// Text drawing options beyond the platform's ExtTextOut flags.
struct TTextOutParams {
    int X = 0, Y = 0;
    int Options = 0;
    const TRect *Rect = nullptr;
    QString Text;
    const int *Dx = nullptr;     // one advance per UTF-16 unit, or nullptr
};

// A canvas of its own (as scripts create one) has no surface: every drawing
// operation raises EInvalidOperation; measuring text works.
class TCanvas : public TPersistent {
    QUIRAMOR_CLASS(TCanvas, TPersistent)
public:
    TCanvas();
    ~TCanvas() override;

    TFont *Font() const { return m_font.get(); }
    TPen *Pen() const { return m_pen.get(); }
    TBrush *Brush() const { return m_brush.get(); }
    void SetFont(TFont *Value) { m_font->Assign(Value); }
    void SetPen(TPen *Value) { m_pen->Assign(Value); }
    void SetBrush(TBrush *Value) { m_brush->Assign(Value); }

    TPoint PenPos() const { return m_pos; }
    void SetPenPos(TPoint Value) { MoveTo(Value.X, Value.Y); }

    // Low-level attributes; selecting a brush or font resets the background
    // and text colour from them, as the framework's canvas does.
    int TextAlign() const { return m_textAlign; }
    void SetTextAlign(int Value) { m_textAlign = Value; }
    int BkMode() const { return m_bkMode; }
    void SetBkMode(int Value) { m_bkMode = Value; }
    TColor BkColor() const { return m_bkColor; }
    void SetBkColor(TColor Value) { m_bkColor = Value; }
    TColor TextColor() const { return m_textColor; }
    void SetTextColor(TColor Value) { m_textColor = Value; }
    int PolyFillMode() const { return m_polyFillMode; }
    void SetPolyFillMode(int Value) { m_polyFillMode = Value; }
    // How pictures are stretched: HALFTONE smooths, the others pick pixels.
    int StretchMode() const { return m_stretchMode; }
    void SetStretchMode(int Value) { m_stretchMode = Value; }
    // The ternary raster operation pictures are drawn with (SRCCOPY);
    // targets without raster operations draw the source as it is.
    int CopyMode() const { return m_copyMode; }
    void SetCopyMode(int Value) { m_copyMode = Value; }
    // Device units per inch (96 for the screen and metafiles).
    virtual int PixelsPerInch() const { return 96; }

    virtual void MoveTo(int X, int Y);
    virtual void LineTo(int X, int Y);
    virtual void Rectangle(int X1, int Y1, int X2, int Y2);
    void Rectangle(const TRect &R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
    virtual void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
    virtual void Ellipse(int X1, int Y1, int X2, int Y2);
    void Ellipse(const TRect &R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
    virtual void Polygon(const std::vector<TPoint> &Points);
    virtual void Polyline(const std::vector<TPoint> &Points);
    virtual void PolyPolygon(const std::vector<std::vector<TPoint>> &Polygons);
    // 3n + 1 points: start, then control, control, end per curve.
    virtual void PolyBezier(const std::vector<TPoint> &Points);
    // 3n points from the current position, which moves to the last one.
    virtual void PolyBezierTo(const std::vector<TPoint> &Points);
    virtual void PolylineTo(const std::vector<TPoint> &Points);
    // Elliptic arcs on the bounding box, counter-clockwise from the
    // direction of (X3, Y3) to that of (X4, Y4).
    virtual void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    virtual void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    virtual void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    virtual void FillRect(const TRect &R);
    virtual void FrameRect(const TRect &R);
    virtual void SetPixel(int X, int Y, TColor Color);
    // clNone where the target keeps no pixels.
    virtual TColor Pixel(int X, int Y) const { (void)X; (void)Y; return clNone; }
    // The part of the logical plane that drawing can reach, the clip put
    // aside; false when every call counts (a recording).
    virtual bool VisibleArea(TRect &R) const { (void)R; return false; }

    // Text. Dx gives each UTF-16 unit's advance in device units; without it
    // the font service's advances at the font's em are used.
    virtual void ExtTextOut(const TTextOutParams &P);
    void ExtTextOut(int X, int Y, int Options, const TRect *Rect, const QString &Text, const int *Dx = nullptr);
    void TextOut(int X, int Y, const QString &Text);
    void TextRect(const TRect &R, int X, int Y, const QString &Text);
    TSize TextExtent(const QString &Text) const;
    int TextWidth(const QString &Text) const { return TextExtent(Text).cx; }
    int TextHeight(const QString &Text) const { return TextExtent(Text).cy; }
    // Advances of each UTF-16 unit at the current font, in a paragraph read
    // right to left where RightToLeft says so.
    void CharAdvances(const QString &Text, std::vector<int> &Advances, bool RightToLeft = false) const;
    TTextMetric TextMetrics() const;

    // Pictures: Draw at the graphic's own size, StretchDraw into a rectangle.
    void Draw(int X, int Y, TGraphic *Graphic);
    void StretchDraw(const TRect &R, TGraphic *Graphic);
    // Raw pixels into a rectangle; images with alpha are blended.
    virtual void StretchImage(const TRect &Dest, const QImage &Image);

    // Clipping, in logical units mapped through the world transform.
    void SetClipRect(const TRect &R) { SelectClipRegion(TRegion(LogicalToDevice(R)), RGN_COPY); }
    void IntersectClipRect(const TRect &R) { SelectClipRegion(TRegion(LogicalToDevice(R)), RGN_AND); }
    void ExcludeClipRect(const TRect &R) { SelectClipRegion(TRegion(LogicalToDevice(R)), RGN_DIFF); }
    // A region in device units combined with the current clip (none = all).
    void SelectClipRegion(const TRegion &Region, TRegionCombineMode Mode);
    void ClearClip();
    bool HasClip() const { return m_hasClip; }
    const TRegion &ClipRegion() const { return m_clip; }
    // Whether anything drawn inside the logical rectangle R may show: it
    // touches the clip region and, where the canvas knows it, the surface.
    virtual bool RectVisible(const TRect &R) const;

    // The state stack: SaveDC returns the new depth; RestoreDC(-n) pops n.
    int SaveDC();
    void RestoreDC(int Level = -1);

    const TXForm &WorldTransform() const { return m_xform; }
    void SetWorldTransform(const TXForm &X);
    void ModifyWorldTransform(const TXForm &X, int Mode);

    // The path bracket: figures drawn between BeginPath and EndPath form
    // the path instead of being drawn.
    virtual void BeginPath();
    virtual void EndPath();
    virtual void CloseFigure();
    virtual void FillPath();
    virtual void StrokePath();
    virtual void StrokeAndFillPath();
    virtual void SelectClipPath(TRegionCombineMode Mode);

protected:
    // Hooks run after the base changed clipping, transform or state.
    virtual void ClipChanged() {}
    virtual void TransformChanged() {}
    virtual void StateSaved() {}
    virtual void StateRestored(int Levels) { (void)Levels; }
    // The clip region in device units a logical rectangle becomes.
    TRect LogicalToDevice(const TRect &R) const;
    void SetClipState(const TRegion &Region, bool HasClip);

    TPoint m_pos;

private:
    static void Publish(TPublisher<TCanvas> &P);
    struct TState;
    void FontChanged();
    void BrushChanged();

    std::unique_ptr<TFont> m_font;
    std::unique_ptr<TPen> m_pen;
    std::unique_ptr<TBrush> m_brush;
    int m_textAlign = TA_LEFT | TA_TOP;
    int m_bkMode = OPAQUE;
    TColor m_bkColor = clWhite;
    TColor m_textColor = clBlack;
    int m_polyFillMode = ALTERNATE;
    int m_stretchMode = BLACKONWHITE;
    int m_copyMode = SRCCOPY;
    TXForm m_xform;
    TRegion m_clip;
    bool m_hasClip = false;
    std::vector<TState> m_stack;
};

// Points of the elliptic arc of a bounding box between two radial
// directions, as cubic béziers (start point, then 3 per segment).
std::vector<TPoint> ArcBeziers(const TRect &Box, TPoint Start, TPoint End);
std::vector<QPointF> ArcBeziersF(const QRectF &Box, QPointF Start, QPointF End);

// Glyphs of one text line and their pen positions, in drawing order, from
// per-UTF-16-unit advances that start at Origin (a baseline point). With
// ETO_RTLREADING the text is shaped right to left over the same width.
// Characters Face lacks are drawn from the face fontconfig offers for them
// (in the style Bold and Italic ask for), each keeping the place its
// advances give it. A line that needs shaping is drawn word by word, each
// word where its advances put it, its glyphs joined by the shaper's own.
struct TPlacedGlyphs {
    QList<quint32> Glyphs;
    QList<QPointF> Positions;
    // Where the glyphs of each face begin, in drawing order; a null Font is
    // Face itself. Empty when every glyph is Face's.
    struct TFaceSpan {
        qsizetype First = 0;
        const TResolvedFont *Font = nullptr;
    };
    std::vector<TFaceSpan> Faces;
    std::vector<unsigned> Indices; // room for the characters' glyphs
};
TPlacedGlyphs PlaceGlyphs(const TFontFace &Face, int Em, const QString &Text, int Options,
                          const std::vector<int> &Advances, QPointF Origin, bool Bold = false, bool Italic = false);
// The same into Out, whose room is reused.
void PlaceGlyphs(const TFontFace &Face, int Em, const QString &Text, int Options, const std::vector<int> &Advances,
                 QPointF Origin, bool Bold, bool Italic, TPlacedGlyphs &Out);

// A canvas that paints with a QPainter on any paint device.
class TPainterCanvas : public TCanvas {
    QUIRAMOR_CLASS(TPainterCanvas, TCanvas)
public:
    // Does not own the device; the painter lives as long as the canvas.
    explicit TPainterCanvas(QPaintDevice *Device, int PixelsPerInch = 96);
    ~TPainterCanvas() override;
    QPainter *Painter() const { return m_painter.get(); }
    // A transform applied before the world transform (a player's mapping).
    void SetBaseTransform(const QTransform &T);
    int PixelsPerInch() const override { return m_ppi; }
    // Ends and begins painting again, for a device that changes size.
    void Suspend();
    void Resume();
    // Ends painting on the current device and paints on Device instead (a
    // printer between its jobs and its documents); the font keeps its point
    // size at the new resolution.
    void SetDevice(QPaintDevice *Device, int PixelsPerInch);
    // Where clip regions made from paths may reach, before the base
    // transform; by default the device and its own size around it.
    void SetRegionBox(const QRectF &Box) { m_regionBox = Box; }

    void LineTo(int X, int Y) override;
    void Rectangle(int X1, int Y1, int X2, int Y2) override;
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) override;
    void Ellipse(int X1, int Y1, int X2, int Y2) override;
    void Polygon(const std::vector<TPoint> &Points) override;
    void Polyline(const std::vector<TPoint> &Points) override;
    void PolyPolygon(const std::vector<std::vector<TPoint>> &Polygons) override;
    void PolyBezier(const std::vector<TPoint> &Points) override;
    void PolyBezierTo(const std::vector<TPoint> &Points) override;
    void PolylineTo(const std::vector<TPoint> &Points) override;
    void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override;
    void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override;
    void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override;
    void FillRect(const TRect &R) override;
    void SetPixel(int X, int Y, TColor Color) override;
    TColor Pixel(int X, int Y) const override;
    bool VisibleArea(TRect &R) const override;
    void ExtTextOut(const TTextOutParams &P) override;
    using TCanvas::ExtTextOut;
    bool RectVisible(const TRect &R) const override;
    void StretchImage(const TRect &Dest, const QImage &Image) override;
    void BeginPath() override;
    void EndPath() override;
    void CloseFigure() override;
    void FillPath() override;
    void StrokePath() override;
    void StrokeAndFillPath() override;
    void SelectClipPath(TRegionCombineMode Mode) override;

protected:
    void ClipChanged() override;
    void TransformChanged() override;

private:
    enum TUse { uPen = 1, uBrush = 2 };
    // Sets up the painter for a figure; false when nothing would show.
    bool Prepare(int Use);
    // The painter's clip from the canvas's own (m_deviceClip).
    void ApplyClip();
    void DrawShape(const QPainterPath &Path, int Use);
    QPainterPath &CurrentPath();

    QPaintDevice *m_device;
    std::unique_ptr<QPainter> m_painter;
    int m_ppi;
    QTransform m_base;
    std::optional<QRectF> m_regionBox;
    std::unique_ptr<QPainterPath> m_path;
    bool m_inPath = false;
    // Kept from one figure or text to the next: a page draws thousands of
    // them, mostly with the same pen, and each new Qt pen, region or glyph
    // run is an allocation.
    QRegion m_deviceClip; // the canvas's clip region, in device units
    struct TPenKey {
        QColor Color;
        int Width = 0;
        TPenEndCap Cap = pecRound;
        TPenJoin Join = pjRound;
        TPenStyle Style = psSolid;
        std::vector<int> UserStyle; // for psUserStyle only
    };
    static QPen MakePen(const TPenKey &Key);
    std::optional<TPenKey> m_penKey; // what m_qpen was made from
    QPen m_qpen;
    QPen m_textPen;
    std::vector<int> m_advances;
    TPlacedGlyphs m_placed;
    QGlyphRun m_run;
};
