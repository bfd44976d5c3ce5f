/*
 * Builds the enum name tables the publisher uses and implements font, pen and brush. Each setter
 * stores a value only when it differs, then calls Changed, which fires OnChange when one is set.
 * The font keeps its height in pixels and derives the point size through its pixels per inch. Its
 * Changed also drops the cached face, so Resolved looks it up again after any change. Assign
 * copies every attribute of a source of the same class and hands any other source to the base
 * class.
 */
#include "platform/graphics/Graphics.h"
#include "platform/graphics/FontService.h"
#include "platform/core/SysUtils.h"
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>

QUIRAMOR_IMPLEMENT_CLASS(TGraphicsObject)
QUIRAMOR_IMPLEMENT_CLASS(TFont)
QUIRAMOR_IMPLEMENT_CLASS(TPen)
QUIRAMOR_IMPLEMENT_CLASS(TBrush)

const TEnumInfo &FontStyleInfo()
{
    // Built once on first call; the names follow the enumerators' order, so a value's index is its
    // name's position.
    static const TEnumInfo info(QStringLiteral("TFontStyle"),
                                {QStringLiteral("fsBold"), QStringLiteral("fsItalic"), QStringLiteral("fsUnderline"),
                                 QStringLiteral("fsStrikeOut")},
                                QStringLiteral("TFontStyles"));
    return info;
}

const TEnumInfo &FontPitchInfo()
{
    static const TEnumInfo info(QStringLiteral("TFontPitch"),
                                {QStringLiteral("fpDefault"), QStringLiteral("fpVariable"), QStringLiteral("fpFixed")});
    return info;
}

const TEnumInfo &PenStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TPenStyle"),
                                {QStringLiteral("psSolid"), QStringLiteral("psDash"), QStringLiteral("psDot"),
                                 QStringLiteral("psDashDot"), QStringLiteral("psDashDotDot"), QStringLiteral("psClear"),
                                 QStringLiteral("psInsideFrame"), QStringLiteral("psUserStyle"),
                                 QStringLiteral("psAlternate")});
    return info;
}

const TEnumInfo &PenModeInfo()
{
    static const TEnumInfo info(
        QStringLiteral("TPenMode"),
        {QStringLiteral("pmBlack"), QStringLiteral("pmWhite"), QStringLiteral("pmNop"), QStringLiteral("pmNot"),
         QStringLiteral("pmCopy"), QStringLiteral("pmNotCopy"), QStringLiteral("pmMergePenNot"),
         QStringLiteral("pmMaskPenNot"), QStringLiteral("pmMergeNotPen"), QStringLiteral("pmMaskNotPen"),
         QStringLiteral("pmMerge"), QStringLiteral("pmNotMerge"), QStringLiteral("pmMask"), QStringLiteral("pmNotMask"),
         QStringLiteral("pmXor"), QStringLiteral("pmNotXor")});
    return info;
}

const TEnumInfo &BrushStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TBrushStyle"),
                                {QStringLiteral("bsSolid"), QStringLiteral("bsClear"), QStringLiteral("bsHorizontal"),
                                 QStringLiteral("bsVertical"), QStringLiteral("bsFDiagonal"),
                                 QStringLiteral("bsBDiagonal"), QStringLiteral("bsCross"),
                                 QStringLiteral("bsDiagCross")});
    return info;
}

// OnChange may be left empty, in which case a change notifies nobody.
void TGraphicsObject::Changed()
{
    if (OnChange)
        OnChange(this);
}

// --- TFont -----------------------------------------------------------------

TFont::TFont() : m_name(QStringLiteral("Tahoma")), m_height(-MulDiv(8, 96, 72)) {}

TFont::~TFont() = default;

// Size is published for reading and writing but not stored, since Height already holds the same
// value.
void TFont::Publish(TPublisher<TFont> &P)
{
    P.Integer("Charset", &TFont::Charset, &TFont::SetCharset).Default(DEFAULT_CHARSET);
    P.Integer("Color", &TFont::Color, &TFont::SetColor);
    P.Integer("Height", &TFont::Height, &TFont::SetHeight);
    P.String("Name", &TFont::Name, &TFont::SetName);
    P.Integer("Orientation", &TFont::Orientation, &TFont::SetOrientation).Default(0);
    P.Enum("Pitch", FontPitchInfo(), &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
    P.Integer("Size", &TFont::Size, &TFont::SetSize).Stored(false);
    P.Set("Style", FontStyleInfo(), &TFont::Style, &TFont::SetStyle).Default(TFontStyles{});
}

void TFont::Assign(TPersistent *Source)
{
    if (auto *f = dynamic_cast<TFont *>(Source)) {
        // Assigning a font to itself returns without firing OnChange.
        if (f == this)
            return;
        m_name = f->m_name;
        // Height follows the source's size at this font's resolution.
        m_height = f->m_pixelsPerInch == m_pixelsPerInch || f->m_height > 0
            ? f->m_height : -MulDiv(f->Size(), m_pixelsPerInch, 72);
        m_style = f->m_style;
        m_color = f->m_color;
        m_charset = f->m_charset;
        m_pitch = f->m_pitch;
        m_orientation = f->m_orientation;
        Changed();
        return;
    }
    TGraphicsObject::Assign(Source);
}

void TFont::Changed()
{
    // Cleared before notifying, so a handler that calls Resolved already gets the face for the new
    // attributes.
    m_resolved = nullptr;
    TGraphicsObject::Changed();
}

void TFont::SetName(const QString &Value)
{
    // An empty name is ignored, so the font always keeps a name.
    if (Value.isEmpty() || Value == m_name)
        return;
    m_name = Value;
    Changed();
}

int TFont::Size() const
{
    // A height of -16 at 96 ppi gives 12 points; a positive (cell) height gives a negative size.
    return -MulDiv(m_height, 72, m_pixelsPerInch);
}

void TFont::SetSize(int Value)
{
    SetHeight(-MulDiv(Value, m_pixelsPerInch, 72));
}

void TFont::SetHeight(int Value)
{
    if (Value == m_height)
        return;
    m_height = Value;
    Changed();
}

void TFont::SetStyle(TFontStyles Value)
{
    if (Value == m_style)
        return;
    m_style = Value;
    Changed();
}

void TFont::SetColor(TColor Value)
{
    if (Value == m_color)
        return;
    m_color = Value;
    Changed();
}

void TFont::SetCharset(TFontCharset Value)
{
    if (Value == m_charset)
        return;
    m_charset = Value;
    Changed();
}

void TFont::SetPitch(TFontPitch Value)
{
    if (Value == m_pitch)
        return;
    m_pitch = Value;
    Changed();
}

void TFont::SetOrientation(int Value)
{
    if (Value == m_orientation)
        return;
    m_orientation = Value;
    Changed();
}

const TResolvedFont &TFont::Resolved() const
{
    // Only the name and the bold and italic styles choose the face; the pointer is kept until
    // Changed clears it.
    if (!m_resolved)
        m_resolved = &TFontService::Instance().Resolve(m_name, m_style.Contains(fsBold), m_style.Contains(fsItalic));
    return *m_resolved;
}

int TFont::EmPixels() const
{
    if (m_height < 0)
        return -m_height;
    // A zero height stands for 12 points, which is 16 pixels at 96 ppi.
    if (m_height == 0)
        return MulDiv(12, m_pixelsPerInch, 72);
    const TFontFaceMetrics &m = Resolved().Face->Metrics();
    const int cell = m.WinAscent + m.WinDescent;
    // A cell of 20 pixels on a face with 2048 units per em, ascent 1900 and descent 500 gives 20 *
    // 2048 / 2400, about 17; a face reporting no cell keeps the height.
    return cell > 0 ? int(std::nearbyint(double(m_height) * m.UnitsPerEm / cell)) : m_height;
}

// --- TPen ------------------------------------------------------------------

TPen::TPen() = default;

void TPen::Publish(TPublisher<TPen> &P)
{
    P.Integer("Color", &TPen::Color, &TPen::SetColor).Default(clBlack);
    P.Enum("Mode", PenModeInfo(), &TPen::Mode, &TPen::SetMode).Default(pmCopy);
    P.Enum("Style", PenStyleInfo(), &TPen::Style, &TPen::SetStyle).Default(psSolid);
    P.Integer("Width", &TPen::Width, &TPen::SetWidth).Default(1);
}

void TPen::Assign(TPersistent *Source)
{
    // Unlike the font, there is no self check, so assigning a pen to itself still fires OnChange.
    if (auto *p = dynamic_cast<TPen *>(Source)) {
        m_color = p->m_color;
        m_mode = p->m_mode;
        m_style = p->m_style;
        m_width = p->m_width;
        m_endCap = p->m_endCap;
        m_join = p->m_join;
        m_userStyle = p->m_userStyle;
        Changed();
        return;
    }
    TGraphicsObject::Assign(Source);
}

void TPen::SetColor(TColor Value)
{
    if (Value == m_color)
        return;
    m_color = Value;
    Changed();
}

void TPen::SetMode(TPenMode Value)
{
    if (Value == m_mode)
        return;
    m_mode = Value;
    Changed();
}

void TPen::SetStyle(TPenStyle Value)
{
    if (Value == m_style)
        return;
    m_style = Value;
    Changed();
}

void TPen::SetWidth(int Value)
{
    // A negative width is ignored; zero is accepted.
    if (Value < 0 || Value == m_width)
        return;
    m_width = Value;
    Changed();
}

void TPen::SetEndCap(TPenEndCap Value)
{
    if (Value == m_endCap)
        return;
    m_endCap = Value;
    Changed();
}

void TPen::SetJoin(TPenJoin Value)
{
    if (Value == m_join)
        return;
    m_join = Value;
    Changed();
}

void TPen::SetUserStyle(const std::vector<int> &Value)
{
    if (Value == m_userStyle)
        return;
    m_userStyle = Value;
    // Negative lengths are stored as zero; the comparison above is made on the values as given.
    for (int &v : m_userStyle)
        v = std::max(0, v);
    Changed();
}

TPenEndCap TPen::DrawnEndCap() const
{
    if (m_endCap != pecDefault)
        return m_endCap;
    // Widths of 0 and 1 get flat ends and wider pens round ones, matching DrawnJoin's choice of
    // mitred or round corners.
    return m_width <= 1 ? pecFlat : pecRound;
}

TPenJoin TPen::DrawnJoin() const
{
    if (m_join != pjDefault)
        return m_join;
    return m_width <= 1 ? pjMiter : pjRound;
}

// --- TBrush ----------------------------------------------------------------

TBrush::TBrush() = default;

void TBrush::Publish(TPublisher<TBrush> &P)
{
    P.Integer("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite);
    P.Enum("Style", BrushStyleInfo(), &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
}

void TBrush::Assign(TPersistent *Source)
{
    if (auto *b = dynamic_cast<TBrush *>(Source)) {
        m_color = b->m_color;
        m_style = b->m_style;
        // The pattern picture is shared with the source brush, not copied.
        m_pattern = b->m_pattern;
        Changed();
        return;
    }
    TGraphicsObject::Assign(Source);
}

void TBrush::SetColor(TColor Value)
{
    // A colour makes a clear brush solid again, as the framework does.
    if (Value == m_color && m_style != bsClear)
        return;
    m_color = Value;
    // Even the same colour reaches here on a clear brush, turning it solid and firing OnChange.
    if (m_style == bsClear)
        m_style = bsSolid;
    Changed();
}

void TBrush::SetPattern(const QImage *Value)
{
    // Clearing an absent pattern does nothing; any picture given, even an equal one, is copied
    // again and fires OnChange.
    if (!Value && !m_pattern)
        return;
    // A null image counts as no pattern.
    m_pattern = Value && !Value->isNull() ? std::make_shared<const QImage>(*Value) : nullptr;
    Changed();
}

void TBrush::SetStyle(TBrushStyle Value)
{
    if (Value == m_style)
        return;
    m_style = Value;
    Changed();
}
