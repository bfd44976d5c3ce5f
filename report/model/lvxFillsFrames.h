#pragma once
// The fills (brush, gradient, glass) and the frame of report views.
#include "report/model/lvxTypes.h"
#include "platform/graphics/Graphics.h"
#include <memory>

// ---------------------------------------------------------------- fills and frames

class TPen;

enum TlvxFillType { ftBrush, ftGradient, ftGlass };
enum TlvxGradientStyle { gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter };
enum TlvxGlassFillOrientation { foVertical, foHorizontal, foVerticalMirror, foHorizontalMirror };
enum TlvxFrameType { ftLeft, ftRight, ftTop, ftBottom };
using TlvxFrameTypes = TSet<TlvxFrameType>;
enum TlvxFrameStyle { fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble, fsAltDot, fsSquare };
const TEnumInfo &TlvxFillTypeInfo();
const TEnumInfo &TlvxGradientStyleInfo();
const TEnumInfo &TlvxGlassFillOrientationInfo();
const TEnumInfo &TlvxFrameTypeInfo();
const TEnumInfo &TlvxFrameStyleInfo();

// The background of a rectangle.
class TlvxCustomFill : public TPersistent {
    QUIRAMOR_CLASS(TlvxCustomFill, TPersistent)
public:
    // Paints the pixel rectangle (X, Y)-(X1, Y1); the scales are there for
    // fills that need them.
    virtual void Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double ScaleX, long double ScaleY) = 0;
    // The attributes Add.<property> by which this fill differs from Fill
    // (all of them when Fill is not of this class).
    virtual QString Diff(TlvxCustomFill *AFill, const QString &Add) = 0;
};

class TlvxBrushFill : public TlvxCustomFill {
    QUIRAMOR_CLASS(TlvxBrushFill, TlvxCustomFill)
public:
    void Assign(TPersistent *Source) override;
    void Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double ScaleX, long double ScaleY) override;
    QString Diff(TlvxCustomFill *AFill, const QString &Add) override;

    TColor BackColor() const { return m_backColor; }
    void SetBackColor(TColor Value) { m_backColor = Value; }
    TColor ForeColor() const { return m_foreColor; }
    void SetForeColor(TColor Value) { m_foreColor = Value; }
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle Value) { m_style = Value; }

private:
    static void Publish(TPublisher<TlvxBrushFill> &P);
    TColor m_backColor = clNone;
    TColor m_foreColor = clBlack;
    TBrushStyle m_style = bsSolid;
};

class TlvxGradientFill : public TlvxCustomFill {
    QUIRAMOR_CLASS(TlvxGradientFill, TlvxCustomFill)
public:
    void Assign(TPersistent *Source) override;
    void Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double ScaleX, long double ScaleY) override;
    QString Diff(TlvxCustomFill *AFill, const QString &Add) override;
    // The colour halfway from StartColor to EndColor.
    TColor GetColor() const;

    TColor StartColor() const { return m_startColor; }
    void SetStartColor(TColor Value) { m_startColor = Value; }
    TColor EndColor() const { return m_endColor; }
    void SetEndColor(TColor Value) { m_endColor = Value; }
    TlvxGradientStyle GradientStyle() const { return m_gradientStyle; }
    void SetGradientStyle(TlvxGradientStyle Value) { m_gradientStyle = Value; }

private:
    static void Publish(TPublisher<TlvxGradientFill> &P);
    TColor m_startColor = clWhite;
    TColor m_endColor = clBlack;
    TlvxGradientStyle m_gradientStyle = gsHorizontal;
};

class TlvxGlassFill : public TlvxCustomFill {
    QUIRAMOR_CLASS(TlvxGlassFill, TlvxCustomFill)
public:
    void Assign(TPersistent *Source) override;
    void Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double ScaleX, long double ScaleY) override;
    QString Diff(TlvxCustomFill *AFill, const QString &Add) override;
    TColor GetColor() const { return m_color; }
    // Color lightened towards white by Blend.
    TColor BlendColor() const;
    TColor HatchColor() const { return BlendColor() - 0x060606; }

    TColor Color() const { return m_color; }
    void SetColor(TColor Value) { m_color = Value; }
    long double Blend() const { return m_blend; }
    void SetBlend(long double Value) { m_blend = Value; }
    bool Hatch() const { return m_hatch; }
    void SetHatch(bool Value) { m_hatch = Value; }
    TlvxGlassFillOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TlvxGlassFillOrientation Value) { m_orientation = Value; }

private:
    static void Publish(TPublisher<TlvxGlassFill> &P);
    TColor m_color = clGray;
    long double m_blend = 0.5L;
    bool m_hatch = false;
    TlvxGlassFillOrientation m_orientation = foHorizontal;
};

// A new fill of the kind with the kind's defaults; nullptr for no kind.
TlvxCustomFill *lvxCreateFill(TlvxFillType Value);
TlvxFillType lvxGetFillType(const TlvxCustomFill *Fill);

class TlvxFrame;

// One side of a frame; stored only where it differs from its frame.
class TlvxFrameLine : public TPersistent {
    QUIRAMOR_CLASS(TlvxFrameLine, TPersistent)
public:
    explicit TlvxFrameLine(TlvxFrame *AFrame = nullptr) : m_frame(AFrame) {}
    void Assign(TPersistent *Source) override;
    // LineName.Color/Style/Width against Line; a property the frame itself
    // changed is compared with the frame's instead.
    QString Diff(TlvxFrameLine *ALine, const QString &LineName, bool ColorChanged, bool StyleChanged,
                 bool WidthChanged);

    TlvxFrame *Frame() const { return m_frame; }
    TColor Color() const { return m_color; }
    void SetColor(TColor Value) { m_color = Value; }
    TlvxFrameStyle Style() const { return m_style; }
    void SetStyle(TlvxFrameStyle Value) { m_style = Value; }
    long double Width() const { return m_width; }
    void SetWidth(long double Value) { m_width = Value; }

private:
    static void Publish(TPublisher<TlvxFrameLine> &P);
    TlvxFrame *m_frame;
    TColor m_color = clBlack;
    TlvxFrameStyle m_style = fsSolid;
    long double m_width = 1;
};

class TlvxFrame : public TPersistent {
    QUIRAMOR_CLASS(TlvxFrame, TPersistent)
public:
    TlvxFrame();
    ~TlvxFrame() override;
    void Assign(TPersistent *Source) override;
    // Draws the shadow and the sides around the pixel rectangle of the
    // framed object (already reduced by the shadow).
    void Draw(TCanvas *ACanvas, int FX, int FY, int FX1, int FY1, long double ScaleX, long double ScaleY);
    QString Diff(TlvxFrame *AFrame);

    TlvxFrameLine *LeftLine() const { return &m_leftLine; }
    TlvxFrameLine *TopLine() const { return &m_topLine; }
    TlvxFrameLine *RightLine() const { return &m_rightLine; }
    TlvxFrameLine *BottomLine() const { return &m_bottomLine; }
    void SetLeftLine(TlvxFrameLine *Value) { m_leftLine.Assign(Value); }
    void SetTopLine(TlvxFrameLine *Value) { m_topLine.Assign(Value); }
    void SetRightLine(TlvxFrameLine *Value) { m_rightLine.Assign(Value); }
    void SetBottomLine(TlvxFrameLine *Value) { m_bottomLine.Assign(Value); }
    // Color, Style and Width set the frame's and all four lines' values.
    TColor Color() const { return m_color; }
    void SetColor(TColor Value);
    TlvxFrameStyle Style() const { return m_style; }
    void SetStyle(TlvxFrameStyle Value);
    long double Width() const { return m_width; }
    void SetWidth(long double Value);
    bool DropShadow() const { return m_dropShadow; }
    void SetDropShadow(bool Value) { m_dropShadow = Value; }
    long double ShadowWidth() const { return m_shadowWidth; }
    void SetShadowWidth(long double Value) { m_shadowWidth = Value; }
    TColor ShadowColor() const { return m_shadowColor; }
    void SetShadowColor(TColor Value) { m_shadowColor = Value; }
    TlvxFrameTypes Typ() const { return m_typ; }
    void SetTyp(TlvxFrameTypes Value) { m_typ = Value; }

private:
    static void Publish(TPublisher<TlvxFrame> &P);
    void DrawSide(TCanvas *ACanvas, TlvxFrameType Side, TlvxFrameLine *Line, int FX, int FY, int FX1, int FY1,
                  long double ScaleX);

    // Part of the frame, made with it: every view has a frame, and four
    // more blocks per view cost a template of many views dearly.
    mutable TlvxFrameLine m_leftLine{this}, m_topLine{this}, m_rightLine{this}, m_bottomLine{this};
    TColor m_color = clBlack;
    bool m_dropShadow = false;
    long double m_shadowWidth = 4;
    TColor m_shadowColor = clBlack;
    TlvxFrameStyle m_style = fsSolid;
    TlvxFrameTypes m_typ;
    long double m_width = 1;
};

// Width one-pixel lines from (X1, Y1) to (X2, Y2) side by side, offset by
// -(Width div 2) .. Width - 1 - (Width div 2) across the line's main
// direction; a width of 0 counts as 1.
void lvxDrawWideLine(TCanvas *ACanvas, int X1, int Y1, int X2, int Y2, int Width);
