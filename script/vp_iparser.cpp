/*
 * Scans script text for the grammar interpreter one token at a time, using 1-based positions where
 * At returns 0 past the end as a terminator. Clear sets the defaults. SetText takes the text along
 * with the settings then in force, and collects the first characters of the comment and
 * continuation openers and, with UseY, the offsets where lines begin. Each Get method that skips
 * space goes through SkipSpaces, which caches its last start and end so that alternatives retried
 * from one position skip only once; that cache assumes no setting changes until the next SetText
 * or Clear. A failed read returns an empty string, sometimes after moving the position, and the
 * caller restores it; numbers come back with a '$' hex prefix and strings in single quotes.
 */
#include "script/vp_iparser.h"

#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"

#include <algorithm>

namespace {

bool IsDigit(ushort c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(ushort c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Assumes c is already a hex digit; lower-case letters sort above upper-case ones, so both 'c' and
// 'C' give 12.
int HexValue(ushort c)
{
    return IsDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
}
// Printable ASCII that is neither a letter, a digit nor a space: the four ranges are ! to /, : to
// @, [ to ` and { to ~.
bool IsPunctuation(ushort c)
{
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// Splits at the first comma; without one the whole text opens and the closer is empty, which
// SkipSpaces reads as a comment running to the end of the text.
void SplitBlock(const QString &text, QString &opener, QString &closer)
{
    const int comma = int(text.indexOf(QLatin1Char(',')));
    opener = comma < 0 ? text : text.left(comma);
    closer = comma < 0 ? QString() : text.mid(comma + 1);
}

[[noreturn]] void RaiseInvalidInteger(const QString &text)
{
    throw EConvertError(InvalidIntegerText(text));
}

// A character code as the platform's integer conversion reads it: decimal up
// to the largest signed 32-bit value, hexadecimal up to 32 bits.
uint CharCode(bool isHex, QStringView digits)
{
    quint64 value = 0;
    for (const QChar d : digits) {
        value = isHex ? value * 16 + HexValue(d.unicode()) : value * 10 + (d.unicode() - '0');
        // Stops once past 32 bits so a long digit run cannot overflow the 64-bit sum; the value
        // already exceeds either limit.
        if (value > 0xFFFFFFFFull)
            break;
    }
    if (isHex ? value > 0xFFFFFFFFull : value > 0x7FFFFFFFull)
        RaiseInvalidInteger(isHex ? QLatin1Char('$') + digits.toString() : digits.toString());
    return uint(value);
}

} // namespace

void TvpParser::Clear()
{
    // The settings change here, so the skip cached by SkipSpaces is dropped.
    m_skippedFrom = 0;
    ClearKeywords();
    SpecStrChar = false;
    CommentLine1 = QStringLiteral("//");
    CommentLine2.clear();
    SetCommentBlock1(QStringLiteral("{,}"));
    SetCommentBlock2(QStringLiteral("(*,*)"));
    HexSequence = QStringLiteral("$");
    ConstructCharset(QStringLiteral("_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    SkipChar.clear();
    SkipEOL = true;
    StringQuotes = QStringLiteral("'");
    SkipSpace = true;
    CaseSensitive = false;
}

void TvpParser::SetCommentBlock1(const QString &openerCommaCloser)
{
    SplitBlock(openerCommaCloser, m_block1Open, m_block1Close);
}

void TvpParser::SetCommentBlock2(const QString &openerCommaCloser)
{
    SplitBlock(openerCommaCloser, m_block2Open, m_block2Close);
}

void TvpParser::ConstructCharset(const QString &chars)
{
    // Codes above 255 land on their value modulo 256, though IsIdentChar and IsIdentStart accept
    // every code from 127 on without reading the set.
    m_identChars.reset();
    for (const QChar c : chars)
        m_identChars.set(c.unicode() % 256);
}

void TvpParser::AddKeyword(const QString &word)
{
    m_keywords.insert(word);
    // Both spellings are kept so IsKeyWord follows CaseSensitive as it is when asked, not as it
    // was when the word was added.
    m_keywordsLower.insert(word.toLower());
}

void TvpParser::ClearKeywords()
{
    m_keywords.clear();
    m_keywordsLower.clear();
}

bool TvpParser::IsKeyWord(const QString &s) const
{
    return CaseSensitive ? m_keywords.contains(s) : m_keywordsLower.contains(s.toLower());
}

void TvpParser::SetText(const QString &text)
{
    m_text = text;
    m_size = int(text.size());
    m_position = m_lastPosition = 1;
    m_skippedFrom = 0;
    m_openerCount = 0;
    for (const QString *opener : {&SkipChar, &CommentLine1, &CommentLine2, &m_block1Open, &m_block2Open})
        if (!opener->isEmpty())
            m_openers[m_openerCount++] = opener->at(0).unicode();
    m_lines.clear();
    m_lines.append(0);
    if (UseY) {
        for (int i = 0; i < m_size; ++i)
            if (text.at(i).unicode() == 10)
                m_lines.append(i + 1);
    }
}

bool TvpParser::TextAt(int p, const QString &s) const
{
    // The first character settles almost every call (white space is skipped
    // before each token and looks for the comment openers here).
    const int n = int(s.size());
    return p >= 1 && p - 1 + n <= m_size && (n == 0 || At(p) == s.at(0).unicode())
        && QStringView(m_text).mid(p - 1, n) == s;
}

void TvpParser::SkipSpaces()
{
    // Where skipping ends depends only on where it starts, and the grammar
    // tries its alternatives one after another from the same place.
    if (m_position == m_skippedFrom) {
        // A repeat from the last start reuses its end, so three alternatives tried from one place
        // skip a long comment once.
        m_position = m_lastPosition = m_skippedTo;
        return;
    }
    const int from = m_position;
    for (;;) {
        while (m_position <= m_size && IsWhite(At(m_position)))
            ++m_position;
        // Ends at the text's end or at any character that starts no opener, before any full opener
        // is compared.
        if (m_position > m_size || !MayOpenSkipped(At(m_position)))
            break;

        // A line continuation skips its character and the line end after it; GetEOL runs
        // SkipSpaces inside this call, and this call rewrites the cache when it ends.
        if (!SkipChar.isEmpty() && m_position <= m_size && At(m_position) == SkipChar.at(0).unicode()) {
            ++m_position;
            GetEOL();
            continue;
        }

        if (m_position < m_size) { // the last character never opens a comment
            if ((!CommentLine1.isEmpty() && TextAt(m_position, CommentLine1))
                || (!CommentLine2.isEmpty() && TextAt(m_position, CommentLine2))) {
                const bool lineStart = m_position == 1 || At(m_position - 1) == 10;
                // Without SkipEOL a comment after code leaves the line end to
                // the grammar; one that fills its line vanishes with it.
                const bool keepEol = !SkipEOL && !lineStart;
                // Stops on LF, which the next round skips as white space; with keepEol it also
                // stops on CR, which IsWhite keeps when SkipEOL is off.
                while (m_position <= m_size) {
                    const ushort c = At(m_position);
                    if (c == 10 || (keepEol && c == 13))
                        break;
                    ++m_position;
                }
                continue;
            }
            const QString *closer = nullptr;
            if (!m_block1Open.isEmpty() && TextAt(m_position, m_block1Open))
                closer = &m_block1Close;
            else if (!m_block2Open.isEmpty() && TextAt(m_position, m_block2Open))
                closer = &m_block2Close;
            if (closer) {
                // An empty closer makes the comment run to the end of the text.
                if (closer->isEmpty()) {
                    m_position = m_size + 1;
                    continue;
                }
                // Skips as many characters as the closer has before searching, so in "(*)" the
                // opener's star cannot form "*)" with the next character.
                m_position += int(closer->size());
                while (m_position <= m_size && !TextAt(m_position, *closer))
                    ++m_position;
                // An unclosed comment ends at m_size + 1.
                m_position = std::min(m_position + int(closer->size()), m_size + 1);
                continue;
            }
        }
        break;
    }
    m_lastPosition = m_position;
    m_skippedFrom = from;
    m_skippedTo = m_position;
}

bool TvpParser::GetEOL()
{
    SkipSpaces();
    const ushort c = At(m_position);
    if (m_position > m_size || (c != 10 && c != 13))
        return false;
    // A run of CR and LF characters counts as one line end, so blank lines are consumed too.
    while (m_position <= m_size && (At(m_position) == 10 || At(m_position) == 13))
        ++m_position;
    return true;
}

QString TvpParser::GetWord()
{
    if (SkipSpace)
        SkipSpaces();
    const int start = m_position;
    // A word cannot start with a digit; on failure the position stays after the skipped space.
    if (m_position > m_size || !IsIdentStart(At(m_position)))
        return QString();
    while (m_position <= m_size && IsIdentChar(At(m_position)))
        ++m_position;
    return m_text.mid(start - 1, m_position - start);
}

QString TvpParser::GetIdent()
{
    QString word = GetWord();
    // A keyword yields an empty string, but the position stays past it.
    if (IsKeyWord(word))
        word.clear();
    return word;
}

QString TvpParser::GetChar()
{
    const ushort c = GetCharCode();
    return c ? QString(QChar(c)) : QString();
}

ushort TvpParser::GetCharCode()
{
    const ushort c = At(m_position);
    // No space is skipped: only a punctuation character right at the position is read.
    if (m_position > m_size || !IsPunctuation(c))
        return 0;
    ++m_position;
    return c;
}

bool TvpParser::ReadInteger(bool &isHex, QStringView &digits)
{
    int p = m_position;
    // A hex prefix counts only with a hex digit after it; a lone "$" is not a decimal digit
    // either, so it reads as no number.
    isHex = !HexSequence.isEmpty() && TextAt(p, HexSequence) && IsHexDigit(At(p + int(HexSequence.size())));
    if (isHex) {
        p += int(HexSequence.size());
        const int start = p;
        while (p <= m_size && IsHexDigit(At(p)))
            ++p;
        digits = QStringView(m_text).mid(start - 1, p - start);
    } else {
        const int start = p;
        while (p <= m_size && IsDigit(At(p)))
            ++p;
        if (p == start)
            return false;
        digits = QStringView(m_text).mid(start - 1, p - start);
    }
    m_position = p;
    return true;
}

QString TvpParser::GetNumber()
{
    if (SkipSpace)
        SkipSpaces();
    const int start = m_position;
    bool isHex = false;
    QStringView digits;
    if (!ReadInteger(isHex, digits))
        return QString();
    int p = m_position;
    if (At(p) == '.' && IsDigit(At(p + 1))) { // "1..5" stays 1 and the range dots
        p += 2;
        while (IsDigit(At(p)))
            ++p;
    }
    // An exponent needs digits: in "2e" or "2e+" the E is left for the next token and the number
    // is "2".
    if (At(p) == 'E' || At(p) == 'e') {
        int q = p + 1;
        if (At(q) == '+' || At(q) == '-')
            ++q;
        if (IsDigit(At(q))) {
            while (IsDigit(At(q)))
                ++q;
            p = q;
        }
    }
    m_position = p;
    QString result = m_text.mid(start - 1, p - start);
    // Another hex prefix is rewritten: with HexSequence "0x", "0x1F" comes back as "$1F".
    if (HexSequence != QLatin1String("$") && !HexSequence.isEmpty())
        result.replace(HexSequence, QStringLiteral("$"));
    return result;
}

QString TvpParser::GetString()
{
    if (SkipSpace)
        SkipSpaces();
    const ushort quote = StringQuotes.isEmpty() ? 0 : StringQuotes.at(0).unicode();
    QString out;
    bool any = false;
    for (;;) {
        const ushort c = At(m_position);
        if (m_position > m_size)
            break;
        // Quoted parts and #codes may follow each other directly, e.g. 'ab'#13#10'c' gives ab, CR,
        // LF and c as one string.
        if (quote != 0 && c == quote) {
            int p = m_position + 1;
            QString part;
            bool closed = false;
            while (p <= m_size) {
                const ushort ch = At(p);
                // A control character other than tab leaves the part unclosed, so a literal cannot
                // span lines.
                if (ch < 32 && ch != 9)
                    break;
                if (ch == quote) {
                    // Without SpecStrChar a doubled quote stands for one quote; with it a quote
                    // always closes.
                    if (!SpecStrChar && At(p + 1) == quote && p + 1 <= m_size) {
                        part += QChar(quote);
                        p += 2;
                        continue;
                    }
                    closed = true;
                    ++p;
                    break;
                }
                if (SpecStrChar && ch == '\\') {
                    if (p + 1 > m_size)
                        break;
                    const ushort n = At(p + 1);
                    p += 2;
                    if (n == 'n' || n == 'N') {
                        part += QChar(10);
                    } else if (n == 'r' || n == 'R') {
                        part += QChar(13);
                    } else if (n == 'x' || n == 'X') {
                        const int start = p;
                        while (p <= m_size && IsHexDigit(At(p)))
                            ++p;
                        // \x without digits adds nothing; the code is cut to 16 bits as #codes
                        // are.
                        if (p > start)
                            part += QChar(ushort(CharCode(true, QStringView(m_text).mid(start - 1, p - start)) & 0xFFFF));
                    } else if (n < 32 && n != 9) {
                        break;
                    } else {
                        part += QChar(n);
                    }
                    continue;
                }
                part += QChar(ch);
                ++p;
            }
            if (!closed)
                break; // no string: the position stays at the part's start
            out += part;
            m_position = p;
            any = true;
            continue;
        }
        if (c == '#') {
            const int save = m_position;
            ++m_position;
            bool isHex = false;
            QStringView digits;
            // A '#' without digits is not part of the string: the position goes back to it and the
            // parts before it are kept.
            if (!ReadInteger(isHex, digits)) {
                m_position = save;
                break;
            }
            // Keeps the low 16 bits: #65601 gives 65601 & 0xFFFF = 65, an "A".
            out += QChar(ushort(CharCode(isHex, digits) & 0xFFFF));
            any = true;
            continue;
        }
        break;
    }
    // Nothing read yields an empty string, while the empty literal '' yields two quotes.
    if (!any)
        return QString();
    // Always wrapped in single quotes whatever StringQuotes is, and quotes inside are not doubled
    // again.
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString TvpParser::GetFRString()
{
    // Starts just after an opening bracket, at depth 1, without skipping space.
    const int start = m_position;
    int depth = 1;
    bool single = false, dbl = false;
    while (m_position <= m_size) {
        const ushort c = At(m_position);
        if (c == '"' && !single) {
            dbl = !dbl;
        } else if (c == '\'' && !dbl) {
            single = !single;
        } else if (!single && !dbl) {
            // '<' and '[' nest alike and either '>' or ']' closes: "a<b>c]" gives "a<b>c", with
            // the position left on the ']'; without a closer the rest of the text is returned.
            if (c == '<' || c == '[') {
                ++depth;
            } else if (c == '>' || c == ']') {
                if (--depth == 0)
                    break;
            }
        }
        ++m_position;
    }
    return m_text.mid(start - 1, m_position - start);
}

QString TvpParser::GetXYPosition() const
{
    const QPoint xy = XYAt(m_position);
    // Line first, then column, e.g. "2:1".
    return QString::number(xy.y()) + QLatin1Char(':') + QString::number(xy.x());
}

QPoint TvpParser::XYAt(int position) const
{
    const auto it = std::lower_bound(m_lines.cbegin(), m_lines.cend(), position);
    if (it == m_lines.cend())
        return QPoint(position - m_lines.last(), int(m_lines.size()));
    return QPoint(position - *(it - 1), int(it - m_lines.cbegin()));
}

int TvpParser::GetPlainPosition(QPoint point) const
{
    if (point.y() < 1 || point.y() > int(m_lines.size()))
        return -1;
    return m_lines.at(point.y() - 1) + point.x();
}
