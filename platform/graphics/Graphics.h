#pragma once
// Font, pen and brush: the drawing attributes a canvas selects, published
// so that templates and scripts reach them by property name. Each one tells
// its holder of every change through OnChange.
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Colors.h"
#include <functional>
#include <memory>
#include <vector>

class QImage;

struct TResolvedFont;

QUIRAMOR_EXCEPTION(EInvalidGraphic, Exception)
QUIRAMOR_EXCEPTION(EInvalidGraphicOperation, Exception)

using TNotifyEvent = std::function<void(TObject *Sender)>;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = quint8;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate };
enum TPenMode {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
// Ends and corners of a geometric pen, as GDI's PS_ENDCAP_* and PS_JOIN_*
// kinds; the defaults draw as the classic pen does (flat and mitred up to
// one pixel wide, round beyond).
enum TPenEndCap { pecDefault, pecRound, pecSquare, pecFlat };
enum TPenJoin { pjDefault, pjRound, pjBevel, pjMiter };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

const TEnumInfo &FontStyleInfo();
const TEnumInfo &FontPitchInfo();
const TEnumInfo &PenStyleInfo();
const TEnumInfo &PenModeInfo();
const TEnumInfo &BrushStyleInfo();

class TGraphicsObject : public TPersistent {
    QUIRAMOR_CLASS(TGraphicsObject, TPersistent)
public:
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
};

class TFont : public TGraphicsObject {
    QUIRAMOR_CLASS(TFont, TGraphicsObject)
public:
    TFont();
    ~TFont() override;
    void Assign(TPersistent *Source) override;

    const QString &Name() const { return m_name; }
    void SetName(const QString &Value);
    // Points; kept consistent with Height through PixelsPerInch.
    int Size() const;
    void SetSize(int Value);
    // Pixels: negative is the em (character height), positive the cell height.
    int Height() const { return m_height; }
    void SetHeight(int Value);
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles Value);
    TColor Color() const { return m_color; }
    void SetColor(TColor Value);
    TFontCharset Charset() const { return m_charset; }
    void SetCharset(TFontCharset Value);
    TFontPitch Pitch() const { return m_pitch; }
    void SetPitch(TFontPitch Value);
    // Escapement in tenths of a degree, counter-clockwise.
    int Orientation() const { return m_orientation; }
    void SetOrientation(int Value);
    int PixelsPerInch() const { return m_pixelsPerInch; }
    void SetPixelsPerInch(int Value) { m_pixelsPerInch = Value > 0 ? Value : 96; }

    // The face the font draws with (resolved on first use after a change).
    const TResolvedFont &Resolved() const;
    // The em in pixels of Height: |Height| for a negative Height, else the
    // cell height scaled by the face's em over its Windows ascent + descent.
    int EmPixels() const;

private:
    static void Publish(TPublisher<TFont> &P);

    QString m_name;
    int m_height;
    TFontStyles m_style;
    TColor m_color = clWindowText;
    TFontCharset m_charset = DEFAULT_CHARSET;
    TFontPitch m_pitch = fpDefault;
    int m_orientation = 0;
    int m_pixelsPerInch = 96;
    mutable const TResolvedFont *m_resolved = nullptr;

protected:
    void Changed() override;
};

class TPen : public TGraphicsObject {
    QUIRAMOR_CLASS(TPen, TGraphicsObject)
public:
    TPen();
    void Assign(TPersistent *Source) override;

    TColor Color() const { return m_color; }
    void SetColor(TColor Value);
    TPenMode Mode() const { return m_mode; }
    void SetMode(TPenMode Value);
    TPenStyle Style() const { return m_style; }
    void SetStyle(TPenStyle Value);
    int Width() const { return m_width; }
    void SetWidth(int Value);

    // The geometric pen beyond the published properties: its ends, its
    // corners and, with psUserStyle, alternating dash and gap lengths in
    // logical units (a zero dash with round ends is a dot).
    TPenEndCap EndCap() const { return m_endCap; }
    void SetEndCap(TPenEndCap Value);
    TPenJoin Join() const { return m_join; }
    void SetJoin(TPenJoin Value);
    const std::vector<int> &UserStyle() const { return m_userStyle; }
    void SetUserStyle(const std::vector<int> &Value);
    bool Geometric() const { return m_endCap != pecDefault || m_join != pjDefault || !m_userStyle.empty(); }
    // The ends and corners the pen is drawn with.
    TPenEndCap DrawnEndCap() const;
    TPenJoin DrawnJoin() const;

private:
    static void Publish(TPublisher<TPen> &P);
    TColor m_color = clBlack;
    TPenMode m_mode = pmCopy;
    TPenStyle m_style = psSolid;
    int m_width = 1;
    TPenEndCap m_endCap = pecDefault;
    TPenJoin m_join = pjDefault;
    std::vector<int> m_userStyle;
};

class TBrush : public TGraphicsObject {
    QUIRAMOR_CLASS(TBrush, TGraphicsObject)
public:
    TBrush();
    void Assign(TPersistent *Source) override;

    TColor Color() const { return m_color; }
    void SetColor(TColor Value);
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle Value);
    // A pattern picture tiled in place of the colour (none: nullptr); a
    // clear brush still fills nothing.
    const QImage *Pattern() const { return m_pattern.get(); }
    void SetPattern(const QImage *Value);

private:
    static void Publish(TPublisher<TBrush> &P);
    TColor m_color = clWhite;
    TBrushStyle m_style = bsSolid;
    std::shared_ptr<const QImage> m_pattern;
};
