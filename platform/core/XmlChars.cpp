/*
 * Filters text down to the characters XML 1.0 allows. IsXmlChar tests one code point; XmlCharsOnly
 * scans UTF-16 text and returns the input unchanged when every unit passes. Otherwise it copies
 * only the allowed units and whole surrogate pairs.
 */
#include "platform/core/XmlChars.h"

bool IsXmlChar(char32_t Code)
{
    if (Code < 0x20)
        return Code == 0x09 || Code == 0x0A || Code == 0x0D;
    return Code <= 0xD7FF || (Code >= 0xE000 && Code <= 0xFFFD) || (Code >= 0x10000 && Code <= 0x10FFFF);
}

QString XmlCharsOnly(const QString &Text)
{
    const qsizetype n = Text.size();
    const QChar *d = Text.constData();
    qsizetype i = 0;
    // Most texts need nothing: they are returned shared.
    for (; i < n; ++i) {
        const char16_t u = d[i].unicode();
        // Any surrogate, paired or not, ends the fast scan, so text with a valid pair still takes
        // the copying loop below, which keeps whole pairs.
        if (QChar::isSurrogate(u) || !IsXmlChar(u))
            break;
    }
    if (i == n)
        return Text;
    QString out;
    out.reserve(n);
    out.append(Text.constData(), i);
    for (; i < n; ++i) {
        const QChar c = Text[i];
        if (c.isHighSurrogate() && i + 1 < n && Text[i + 1].isLowSurrogate()) {
            out.append(c);
            out.append(Text[++i]);
        } else if (!c.isSurrogate() && IsXmlChar(c.unicode())) {
            out.append(c);
        }
    }
    return out;
}
