/*
 * Converts the framework's 32-bit colour values to plain RGB and QColor, and to and from text. A
 * value whose high byte is $FF is a system colour. Its low byte picks a palette role of the
 * running GUI application where PaletteRole knows one, and an entry of kSystemDefaults otherwise.
 * One name list serves both directions of the text conversion, so a name printed by ColorToString
 * reads back through StringToColor to the same value.
 */
#include "platform/graphics/Colors.h"
#include "platform/core/Exceptions.h"
#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace {

// Classic default values of the system colours, used where the palette has
// no matching role (and when no application exists).
constexpr TColor kSystemDefaults[31] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};

// Maps a system-colour index to the palette group and role that stand for it. Every index but 17
// reads the Active group. For example, clBtnFace has index 15 and reads Active Button. An index
// with no case returns false, and the caller then uses kSystemDefaults.
bool PaletteRole(int index, QPalette::ColorGroup &group, QPalette::ColorRole &role)
{
    group = QPalette::Active;
    switch (index) {
    case 4: case 15: case 30: role = QPalette::Button; return true;   // menu, button face, menu bar
    case 5: role = QPalette::Base; return true;
    case 7: case 8: role = QPalette::Text; return true;
    case 18: role = QPalette::ButtonText; return true;
    case 13: case 29: role = QPalette::Highlight; return true;
    case 14: role = QPalette::HighlightedText; return true;
    case 16: role = QPalette::Dark; return true;
    case 20: role = QPalette::Light; return true;
    case 21: role = QPalette::Shadow; return true;
    case 22: role = QPalette::Midlight; return true;
    case 23: role = QPalette::ToolTipText; return true;
    case 24: role = QPalette::ToolTipBase; return true;
    case 17: group = QPalette::Disabled; role = QPalette::Text; return true;
    case 26: role = QPalette::Link; return true;
    default: return false;
    }
}

const QList<TColorIdent> kIdents = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
    {clMedGray, "clMedGray"}, {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"}, {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"}, {clBtnFace, "clBtnFace"}, {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"}, {clBtnText, "clBtnText"}, {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"}, {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"}, {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"}, {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"}, {clMenu, "clMenu"}, {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"}, {clMenuText, "clMenuText"}, {clNone, "clNone"},
    {clScrollBar, "clScrollBar"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"}, {clWindowText, "clWindowText"},
};

} // namespace

TColor ColorToRGB(TColor color)
{
    // clNone and clDefault are tested before the masking at the end, which would otherwise turn
    // clNone (0x1FFFFFFF) into 0xFFFFFF.
    if (color == clNone)
        return clBlack;
    if (color == clDefault)
        return clWhite;
    // High byte $FF marks a system colour. For example, clWindow = $FF000005 gives index 5.
    // Indexes past the table's 31 entries give black.
    if (quint32(color) >> 24 == 0xFF) {
        const int index = color & 0xFF;
        if (index > 30)
            return clBlack;
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        // The palette is read only when the application object is a QGuiApplication. With a
        // core-only application, or with none, the fixed defaults are used.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && PaletteRole(index, group, role))
            return QColorToColor(QGuiApplication::palette().color(group, role));
        return kSystemDefaults[index];
    }
    // Any other value keeps only its low three bytes, and the high byte is dropped.
    return color & 0xFFFFFF;
}

QColor ColorToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    // TColor keeps red in the low byte, so clRed (0x0000FF) becomes QColor(255, 0, 0).
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor QColorToColor(const QColor &color)
{
    // Alpha is dropped, so the result is a plain RGB value and never a system colour.
    return RGB(color.red(), color.green(), color.blue());
}

const QList<TColorIdent> &ColorIdents()
{
    return kIdents;
}

bool ColorToIdent(TColor color, QString &ident)
{
    // The first match in list order wins. An unlisted value returns false and leaves ident as it
    // was.
    for (const TColorIdent &c : kIdents)
        if (c.Value == color) {
            ident = QString::fromLatin1(c.Name);
            return true;
        }
    return false;
}

bool IdentToColor(const QString &ident, TColor &color)
{
    // Names compare without regard to case, so "CLRED" gives clRed. On failure, color is left as
    // it was.
    for (const TColorIdent &c : kIdents)
        if (ident.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
            color = c.Value;
            return true;
        }
    return false;
}

QString ColorToString(TColor color)
{
    QString ident;
    if (ColorToIdent(color, ident))
        return ident;
    // Unnamed values print as eight upper-case hex digits of the unsigned value. For example,
    // RGB(1, 2, 3) gives "$00030201", and the unlisted system index 25 gives "$FF000019".
    return QLatin1Char('$') + QString::number(quint32(color), 16).rightJustified(8, QLatin1Char('0')).toUpper();
}

TColor StringToColor(const QString &text)
{
    TColor color;
    if (IdentToColor(text.trimmed(), color))
        return color;
    const QString t = text.trimmed();
    bool ok = false;
    qint64 value = 0;
    // Both the '$' and the '0x' prefix read hex. Any other text reads as decimal, which may carry
    // a sign.
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    // The accepted range covers both the signed and the unsigned reading of 32 bits, so "-1" and
    // "$FFFFFFFF" both yield -1 through the quint32 cast. Text that fails to parse throws
    // EConvertError naming the text as given.
    if (!ok || value < -2147483648LL || value > 0xFFFFFFFFLL)
        throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(text));
    return TColor(quint32(value));
}
