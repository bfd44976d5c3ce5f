/*
 * Formats a value for display under an edit mask written as "mask;save-literals;blank". Parse
 * splits the fields, MaskCharType classifies each mask character, and FormatMaskText picks one of
 * two layouts by the second field. When literals are saved, the value already carries them, and
 * PadByLiterals cuts it at each literal and pads every run of places. Otherwise the value holds
 * only the places' characters, and InsertLiterals threads the mask's literals between them. A "!"
 * anywhere in the mask makes both layouts fill from the right.
 */
#include "platform/core/MaskUtils.h"
#include "platform/core/SysUtils.h"
#include <QList>

TEditMask TEditMask::Parse(const QString &editMask)
{
    // Fields are cut at ";" not escaped by "\".
    QList<QString> fields;
    QString cur;
    for (int i = 0; i < editMask.size(); ++i) {
        const QChar c = editMask[i];
        // A backslash and its next character are copied together, so an escaped ";" stays in the
        // field instead of ending it.
        if (c == QLatin1Char('\\') && i + 1 < editMask.size()) {
            cur += c;
            cur += editMask[++i];
        } else if (c == QLatin1Char(';')) {
            fields.append(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The text after the last separator is always appended, so fields[0] exists even for an empty
    // mask.
    fields.append(cur);
    TEditMask m;
    m.Mask = fields[0];
    if (fields.size() > 1) m.SaveLiterals = !fields[1].startsWith(QLatin1Char('0'));
    if (fields.size() > 2 && !fields[2].isEmpty()) m.Blank = fields[2][0];
    return m;
}

TMaskCharType MaskCharType(const QString &mask, int index)
{
    if (index > 0 && mask[index - 1] == QLatin1Char('\\')) {
        // An escaped character is literal, unless the backslash itself was escaped.
        int slashes = 0;
        // Counts the run of backslashes before index. With two backslashes before "0" the count is
        // 2, the backslash is itself escaped, and "0" stays a required place.
        for (int k = index - 1; k >= 0 && mask[k] == QLatin1Char('\\'); --k) ++slashes;
        if (slashes % 2 == 1) return TMaskCharType::Literal;
    }
    switch (mask[index].unicode()) {
    case '\\': case '!': case '>': case '<': return TMaskCharType::Directive;
    case 'L': case 'A': case 'C': case '0': return TMaskCharType::Mask;
    case 'l': case 'a': case 'c': case '9': case '#': return TMaskCharType::MaskOpt;
    case ':': case '/': return TMaskCharType::IntlLiteral;
    default: return TMaskCharType::Literal;
    }
}

namespace {

QChar LiteralChar(const QString &mask, int index)
{
    const QChar c = mask[index];
    if (MaskCharType(mask, index) == TMaskCharType::IntlLiteral)
        return c == QLatin1Char(':') ? FormatSettings().TimeSeparator : FormatSettings().DateSeparator;
    // "_" stands for a blank in the text.
    if (c == QLatin1Char('_') && !(index > 0 && mask[index - 1] == QLatin1Char('\\'))) return QLatin1Char(' ');
    return c;
}

bool IsLiteral(TMaskCharType t) { return t == TMaskCharType::Literal || t == TMaskCharType::IntlLiteral; }
bool IsPlace(TMaskCharType t) { return t == TMaskCharType::Mask || t == TMaskCharType::MaskOpt; }

// Inserts the literals into a value that holds only the places' characters.
QString InsertLiterals(const QString &mask, bool reverse, const QString &value, QChar blank)
{
    QString r = value;
    if (!reverse) {
        int offset = 0;
        for (int i = 0; i < mask.size(); ++i) {
            const TMaskCharType t = MaskCharType(mask, i);
            if (IsLiteral(t)) {
                // min keeps the position inside r when the value is shorter than the places before
                // this literal. With "000-00" and "123", the "-" goes at 3 and the two places
                // after it append blanks, giving "123-  ". With "12345" the result is "123-45".
                r.insert(std::min<int>(offset, int(r.size())), LiteralChar(mask, i));
                ++offset;
            } else if (IsPlace(t)) {
                if (offset >= r.size()) r += blank;
                ++offset;
            }
        }
        return r;
    }
    // The walk runs from the mask's end. For "!000-00" and "12", the last two places consume "12"
    // (offset 2 to 0), "-" is inserted at 0, and the three remaining places prepend blanks, giving
    // "   -12".
    int offset = int(r.size()); // characters of the value not yet placed
    for (int i = int(mask.size()) - 1; i >= 0; --i) {
        const TMaskCharType t = MaskCharType(mask, i);
        if (IsLiteral(t)) {
            r.insert(offset, LiteralChar(mask, i));
        } else if (IsPlace(t)) {
            if (offset < 1) r.prepend(blank);
            else --offset;
        }
    }
    return r;
}

// Splits a value that carries its literals at those literals and pads or
// cuts each part to its run of places.
QString PadByLiterals(const QString &mask, bool reverse, const QString &value, QChar blank)
{
    QString r;
    int pos = 0;
    int i = 0;
    while (i < mask.size()) {
        const TMaskCharType t = MaskCharType(mask, i);
        if (t == TMaskCharType::Directive) {
            ++i;
            continue;
        }
        if (IsLiteral(t)) {
            const QChar lit = LiteralChar(mask, i);
            // The value's character is consumed only when it is this literal. The mask's literal
            // is written either way.
            if (pos < value.size() && value[pos] == lit) ++pos;
            r += lit;
            ++i;
            continue;
        }
        // A run of places, up to the next literal.
        int width = 0;
        int j = i;
        QChar next;
        for (; j < mask.size(); ++j) {
            const TMaskCharType tj = MaskCharType(mask, j);
            if (IsPlace(tj)) ++width;
            else if (IsLiteral(tj)) { next = LiteralChar(mask, j); break; }
        }
        // A run ends at the next occurrence of the following literal, or at the value's end. With
        // "00-000" and "1-23", the first run pads "1" to "1 ", "-" matches, and the last run gives
        // "23 ", so the result is "1 -23 ".
        int end = next.isNull() ? int(value.size()) : int(value.indexOf(next, pos));
        if (end < 0) end = int(value.size());
        QString part = value.mid(pos, end - pos);
        pos = end;
        if (part.size() > width) part = reverse ? part.right(width) : part.left(width);
        const QString pad(width - part.size(), blank);
        r += reverse ? pad + part : part + pad;
        i = j;
    }
    return r;
}

} // namespace

QString FormatMaskText(const QString &editMask, const QString &value)
{
    const TEditMask m = TEditMask::Parse(editMask);
    const bool reverse = m.Mask.contains(QLatin1Char('!'));
    // The framework's text of a masked value shows empty places as blanks.
    const QChar blank = QLatin1Char(' ');
    return m.SaveLiterals ? PadByLiterals(m.Mask, reverse, value, blank)
                          : InsertLiterals(m.Mask, reverse, value, blank);
}
