/*
 * Holds locale settings and the conversions that use them: number parsing under a decimal
 * separator, an integer grammar with hex prefixes, integer and boolean text, rounding that raises
 * on out-of-range results, and 1-based string helpers. FormatSettings() holds one process-wide
 * TFormatSettings, built as the Brazilian settings on first use and changeable through the
 * reference it returns. The Try functions report failure by returning false; the StrTo forms raise
 * EConvertError on the same inputs, and the Def forms return the default instead. Case helpers
 * come in ASCII-only forms and in Ansi forms that use Qt's Unicode or locale-aware routines.
 */
#include "platform/core/SysUtils.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FloatText.h"
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

// Day arrays start at Sunday in index 0, and month arrays at January in index 0.
TFormatSettings TFormatSettings::Brazilian()
{
    TFormatSettings fs;
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    fs.DateSeparator = QLatin1Char('/');
    fs.TimeSeparator = QLatin1Char(':');
    fs.ListSeparator = QLatin1Char(';');
    fs.CurrencyString = QStringLiteral("R$");
    fs.CurrencyFormat = 2;
    fs.NegCurrFormat = 9;
    fs.CurrencyDecimals = 2;
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
    // UTF-16 literals carry the accented names, such as "março" and "sáb", into QString unchanged,
    // whatever the encoding of narrow literals.
    const char16_t *shortMonths[12] = {u"jan", u"fev", u"mar", u"abr", u"mai", u"jun",
                                       u"jul", u"ago", u"set", u"out", u"nov", u"dez"};
    const char16_t *longMonths[12] = {u"janeiro", u"fevereiro", u"março", u"abril", u"maio", u"junho",
                                      u"julho", u"agosto", u"setembro", u"outubro", u"novembro", u"dezembro"};
    const char16_t *shortDays[7] = {u"dom", u"seg", u"ter", u"qua", u"qui", u"sex", u"sáb"};
    const char16_t *longDays[7] = {u"domingo", u"segunda-feira", u"terça-feira", u"quarta-feira",
                                   u"quinta-feira", u"sexta-feira", u"sábado"};
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = QString::fromUtf16(shortMonths[i]);
        fs.LongMonthNames[i] = QString::fromUtf16(longMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        fs.ShortDayNames[i] = QString::fromUtf16(shortDays[i]);
        fs.LongDayNames[i] = QString::fromUtf16(longDays[i]);
    }
    return fs;
}

TFormatSettings TFormatSettings::UnitedStates()
{
    TFormatSettings fs;
    fs.DecimalSeparator = QLatin1Char('.');
    fs.ThousandSeparator = QLatin1Char(',');
    fs.DateSeparator = QLatin1Char('/');
    fs.TimeSeparator = QLatin1Char(':');
    fs.ListSeparator = QLatin1Char(',');
    fs.CurrencyString = QStringLiteral("$");
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 0;
    fs.CurrencyDecimals = 2;
    fs.ShortDateFormat = QStringLiteral("m/d/yyyy");
    fs.LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    fs.ShortTimeFormat = QStringLiteral("h:nn AMPM");
    fs.LongTimeFormat = QStringLiteral("h:nn:ss AMPM");
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
    // The names are plain ASCII, so narrow literals read through QLatin1String are enough.
    const char *shortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char *longMonths[12] = {"January", "February", "March", "April", "May", "June", "July",
                                  "August", "September", "October", "November", "December"};
    const char *shortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char *longDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = QLatin1String(shortMonths[i]);
        fs.LongMonthNames[i] = QLatin1String(longMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        fs.ShortDayNames[i] = QLatin1String(shortDays[i]);
        fs.LongDayNames[i] = QLatin1String(longDays[i]);
    }
    return fs;
}

TFormatSettings &FormatSettings()
{
    // Built once, on the first call, and returned by reference, so a change made through it is
    // seen by every later caller.
    static TFormatSettings settings = TFormatSettings::Brazilian();
    return settings;
}

// ---- text to numbers ----

static QString NotValidFloat(const QString &s)
{
    return InvalidFloatText(s);
}

bool TryStrToFloat(const QString &s, double &value, const TFormatSettings &fs)
{
    // Blanks around, a sign, digits with at most one decimal separator,
    // and an optional exponent.
    int i = 0, n = int(s.size());
    while (i < n && s[i] == QLatin1Char(' ')) ++i;
    while (n > i && s[n - 1] == QLatin1Char(' ')) --n;
    // Only spaces are trimmed, not tabs. c collects an ASCII copy in the form from_chars reads,
    // with '.' as the decimal point and 'e' for the exponent: under the Brazilian settings "
    // -1,25e3 " becomes "-1.25e3", which is -1250.
    QByteArray c;
    c.reserve(n - i + 1);
    // from_chars takes no leading '+'.
    if (i < n && s[i] == QLatin1Char('+')) ++i;
    else if (i < n && s[i] == QLatin1Char('-')) c += char(s[i++].unicode());
    int digits = 0;
    // Only ASCII digits count, and a thousands separator stops the scan, so "1.234,5" fails at the
    // final i != n check under the Brazilian settings.
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) { c += char(s[i++].unicode()); ++digits; }
    if (i < n && s[i] == fs.DecimalSeparator) {
        c += '.';
        ++i;
        while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') { c += char(s[i++].unicode()); ++digits; }
    }
    // Digits on either side of the separator count, so ",5" reads as 0.5, while a lone sign, a
    // lone separator or a blank string fails.
    if (digits == 0) return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        c += 'e';
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) c += char(s[i++].unicode());
        int expDigits = 0;
        while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') { c += char(s[i++].unicode()); ++expDigits; }
        // An exponent marker needs at least one digit, so "1e" and "1e+" fail.
        if (expDigits == 0) return false;
    }
    if (i != n) return false;
    // from_chars, not strtod: the GUI switches the C library to the desktop's
    // locale, under which strtod would stop at the '.' written above.
    const auto r = std::from_chars(c.constData(), c.constData() + c.size(), value);
    // Out-of-range text such as "1e400" comes back with a non-zero ec and fails.
    return r.ec == std::errc();
}

double StrToFloat(const QString &s, const TFormatSettings &fs)
{
    double v;
    if (!TryStrToFloat(s, v, fs)) throw EConvertError(NotValidFloat(s));
    return v;
}

double StrToFloatDef(const QString &s, double def, const TFormatSettings &fs)
{
    double v;
    return TryStrToFloat(s, v, fs) ? v : def;
}

double StrToFloatEitherSeparator(const QString &s)
{
    // A whole number, what templates mostly hold, reads exactly as it
    // stands: no copy of the text to convert.
    if (const qsizetype n = s.size(); n > 0 && n <= 16) {
        const QChar *d = s.constData();
        const bool negative = d[0] == QLatin1Char('-');
        qsizetype i = negative ? 1 : 0;
        qint64 whole = 0;
        // At most 15 digits keeps the value below 10^15, which both qint64 and double hold
        // exactly; a lone "-", any other character or more digits go on to the general path.
        if (i < n && n - i <= 15) {
            while (i < n && d[i] >= QLatin1Char('0') && d[i] <= QLatin1Char('9'))
                whole = whole * 10 + (d[i++].unicode() - '0');
            // i == n means every character after the sign was a digit, so "-42" returns -42.0.
            if (i == n)
                return negative ? -double(whole) : double(whole);
        }
    }
    const QChar sep = FormatSettings().DecimalSeparator;
    QString t;
    t.reserve(s.size());
    // Spaces are removed anywhere, and both ',' and '.' become the current separator: "1.5" and
    // "1,5" both give 1.5, "1 234,5" gives 1234.5, and "1.234,5" ends up with two separators and
    // fails.
    for (QChar ch : s) {
        if (ch == QLatin1Char(' ')) continue;
        t += (ch == QLatin1Char(',') || ch == QLatin1Char('.')) ? sep : ch;
    }
    double v;
    // The error names the normalized text t, not the text as given.
    if (!TryStrToFloat(t, v, FormatSettings())) throw EConvertError(NotValidFloat(t));
    return v;
}

bool TryStrToCurr(const QString &s, Currency &value, const TFormatSettings &fs)
{
    double d;
    if (!TryStrToFloat(s, d, fs)) return false;
    // Values whose magnitude reaches this bound are refused before conversion, and the negated
    // comparison also refuses NaN.
    if (!(std::fabs(d) < 922337203685477.0)) return false;
    value = Currency::FromDouble(d);
    return true;
}

Currency StrToCurr(const QString &s, const TFormatSettings &fs)
{
    Currency c;
    if (!TryStrToCurr(s, c, fs)) throw EConvertError(NotValidFloat(s));
    return c;
}

// Val's integer grammar: leading blanks, a sign, then decimal digits or
// hexadecimal ones after "$", "x" or "0x". Hexadecimal text may fill all
// bits (so $FFFFFFFF is -1 as a 32-bit value).
static bool ParseInteger(const QString &s, int bits, int64_t &out)
{
    int i = 0;
    const int n = int(s.size());
    while (i < n && s[i] == QLatin1Char(' ')) ++i;
    bool neg = false;
    // Only one sign is allowed, and it must come before any hex marker, so "-$10" is -16.
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) neg = s[i++] == QLatin1Char('-');
    bool hex = false;
    if (i < n && (s[i] == QLatin1Char('$') || s[i] == QLatin1Char('x') || s[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == QLatin1Char('0') && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Nothing after the sign or marker, as in "-" or "0x", fails.
    if (i >= n) return false;
    // The decimal limit grows by one for a negative number, so "-2147483648" fits in 32 bits while
    // "2147483648" does not; hexadecimal may use every bit.
    const uint64_t limit = hex ? (bits == 64 ? ~uint64_t(0) : uint64_t(0xFFFFFFFFu))
                               : (bits == 64 ? uint64_t(INT64_MAX) : uint64_t(INT32_MAX)) + (neg ? 1 : 0);
    uint64_t v = 0;
    for (; i < n; ++i) {
        const char16_t ch = s[i].unicode();
        int d;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (hex && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (hex && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        else return false;
        const uint64_t base = hex ? 16 : 10;
        // Checks v * base + d <= limit without overflow: for "2147483648" in 32 bits, the last
        // digit meets v = 214748364 against (2147483647 - 8) / 10 = 214748363 and fails.
        if (v > (limit - uint64_t(d)) / base) return false;
        v = v * base + uint64_t(d);
    }
    // 32-bit hexadecimal is sign-extended from bit 31, so $80000000 becomes -2147483648.
    if (hex && bits == 32) v = uint64_t(int64_t(int32_t(uint32_t(v))));
    out = neg ? int64_t(0 - v) : int64_t(v);
    return true;
}

bool TryStrToInt(const QString &s, int32_t &value)
{
    int64_t v;
    if (!ParseInteger(s, 32, v)) return false;
    value = int32_t(v);
    return true;
}

bool TryStrToInt64(const QString &s, int64_t &value)
{
    return ParseInteger(s, 64, value);
}

static QString NotValidInteger(const QString &s)
{
    return InvalidIntegerText(s);
}

int32_t StrToInt(const QString &s)
{
    int32_t v;
    if (!TryStrToInt(s, v)) throw EConvertError(NotValidInteger(s));
    return v;
}

int64_t StrToInt64(const QString &s)
{
    int64_t v;
    if (!TryStrToInt64(s, v)) throw EConvertError(NotValidInteger(s));
    return v;
}

// def is returned for any failure, overflow included.
int32_t StrToIntDef(const QString &s, int32_t def)
{
    int32_t v;
    return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(const QString &s, int64_t def)
{
    int64_t v;
    return TryStrToInt64(s, v) ? v : def;
}

QString IntToStr(int64_t value)
{
    // The digits written straight into the text: reports turn a number into
    // text for every row, and the general routine costs several times more.
    char16_t digits[20];
    // Twenty code units hold the longest result, "-9223372036854775808": 19 digits and a sign.
    qsizetype at = 20;
    // The magnitude is taken in unsigned arithmetic, so negating INT64_MIN does not overflow.
    uint64_t u = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    // Digits are written from the end backwards: -305 fills "305" and then "-", and the string
    // starts at the last unit written.
    do {
        digits[--at] = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (value < 0)
        digits[--at] = u'-';
    return QString(reinterpret_cast<const QChar *>(digits + at), 20 - at);
}

QString UIntToStr(uint64_t value)
{
    return QString::number(value);
}

QString IntToHex(int64_t value, int digits)
{
    // Negative values print as their 64-bit two's complement, so -1 gives sixteen F's; digits only
    // pads with zeros and never shortens, so IntToHex(255, 4) is "00FF".
    QString s = QString::number(uint64_t(value), 16).toUpper();
    if (s.size() < digits) s.prepend(QString(digits - s.size(), QLatin1Char('0')));
    return s;
}

QString BoolToStr(bool b, bool useBoolStrs)
{
    if (useBoolStrs) return b ? QStringLiteral("True") : QStringLiteral("False");
    // Without the word strings, true is "-1", which TryStrToBool also reads as true.
    return b ? QStringLiteral("-1") : QStringLiteral("0");
}

bool TryStrToBool(const QString &s, bool &value)
{
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) { value = true; return true; }
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) { value = false; return true; }
    double d;
    // Any number is accepted, with non-zero meaning true: "-1" and "2" give true, "0" gives false.
    if (TryStrToFloat(s, d)) { value = d != 0; return true; }
    return false;
}

bool StrToBool(const QString &s)
{
    bool b;
    if (!TryStrToBool(s, b)) throw EConvertError(QStringLiteral("'%1' não é um valor lógico válido").arg(s));
    return b;
}

// ---- rounding ----

[[noreturn]] static void InvalidFloatOp()
{
    throw EInvalidOp(QStringLiteral("Operação de ponto flutuante inválida"));
}

int64_t Round(double x)
{
    // nearbyint follows the current rounding mode; under the default mode halves go to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(x);
    // The bounds are -2^63 inclusive and 2^63 exclusive, the int64 range; NaN and infinities also
    // fail the test and raise EInvalidOp.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) InvalidFloatOp();
    return int64_t(r);
}

int64_t Trunc(double x)
{
    const double r = std::trunc(x);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) InvalidFloatOp();
    return int64_t(r);
}

double Int(double x) { return std::trunc(x); }
// The sign follows x: Frac(-1.25) is -0.25.
double Frac(double x) { return x - std::trunc(x); }

int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    // A zero divisor returns -1, and so does a quotient outside the int32 range.
    if (c == 0) return -1;
    // The product is taken in 64 bits, so it cannot overflow for any int32 inputs.
    const int64_t p = int64_t(a) * b;
    int64_t q = p / c;
    const int64_t r = p % c;
    // Halves round away from zero: MulDiv(5, 3, 2) is 15 / 2 = 7 remainder 1, and 2 >= 2 makes it
    // 8; MulDiv(-5, 3, 2) likewise becomes -8.
    if (r != 0 && 2 * (r < 0 ? -r : r) >= (c < 0 ? -int64_t(c) : int64_t(c))) q += ((p < 0) != (c < 0)) ? -1 : 1;
    if (q < INT32_MIN || q > INT32_MAX) return -1;
    return int32_t(q);
}

// ---- strings ----

QString Trim(const QString &s)
{
    // Every code unit up to the space, control characters included, counts as blank at both ends.
    int b = 0, e = int(s.size());
    while (b < e && s[b].unicode() <= ' ') ++b;
    while (e > b && s[e - 1].unicode() <= ' ') --e;
    return s.mid(b, e - b);
}

QString TrimLeft(const QString &s)
{
    int b = 0;
    while (b < s.size() && s[b].unicode() <= ' ') ++b;
    return s.mid(b);
}

QString TrimRight(const QString &s)
{
    int e = int(s.size());
    while (e > 0 && s[e - 1].unicode() <= ' ') --e;
    return s.left(e);
}

QString UpperCase(const QString &s)
{
    QString r = s;
    // Only ASCII letters change, so "ação" becomes "AçãO".
    for (QChar &c : r)
        if (c.unicode() >= 'a' && c.unicode() <= 'z') c = QChar(c.unicode() - 32);
    return r;
}

QString LowerCase(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + 32);
    return r;
}

QString AnsiUpperCase(const QString &s)
{
    // Mostly ASCII names: these need no case tables, and one without a
    // lower-case letter is shared rather than copied.
    const qsizetype n = s.size();
    const QChar *p = s.constData();
    qsizetype firstLower = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        // The first non-ASCII character hands the whole string to Qt's full case mapping.
        if (c >= 0x80)
            return s.toUpper();
        if (firstLower < 0 && c >= 'a' && c <= 'z')
            firstLower = i;
    }
    // With no lower-case letter, the original is returned and, since QString is implicitly shared,
    // not copied.
    if (firstLower < 0)
        return s;
    QString r(p, n);
    QChar *q = r.data();
    // Conversion starts at the first lower-case letter the scan found.
    for (qsizetype i = firstLower; i < n; ++i)
        if (q[i].unicode() >= 'a' && q[i].unicode() <= 'z')
            q[i] = QChar(q[i].unicode() - 32);
    return r;
}
QString AnsiLowerCase(const QString &s) { return s.toLower(); }

int CompareStr(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseSensitive);
}

int CompareText(const QString &a, const QString &b)
{
    // Compares code units after folding only ASCII letters; the result is the difference of the
    // first differing pair, else of the lengths, so "abc" against "ABD" gives 'C' - 'D' = -1.
    const int n = int(std::min(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return int(x) - int(y);
    }
    return int(a.size() - b.size());
}

int AnsiCompareText(const QString &a, const QString &b)
{
    // Both sides are case-folded first and then compared in the locale's collation order.
    return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded());
}

int AnsiCompareStr(const QString &a, const QString &b)
{
    return QString::localeAwareCompare(a, b);
}

// SameText folds ASCII letters only, while AnsiSameText uses Qt's Unicode case-insensitive
// comparison, so "Ç" equals "ç" only in the second.
bool SameText(const QString &a, const QString &b) { return CompareText(a, b) == 0; }
bool AnsiSameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString QuotedStr(const QString &s)
{
    return AnsiQuotedStr(s, QLatin1Char('\''));
}

QString AnsiQuotedStr(const QString &s, QChar quote)
{
    // Each quote inside is doubled: it's becomes 'it''s'.
    QString r(quote);
    for (QChar c : s) {
        r += c;
        if (c == quote) r += c;
    }
    r += quote;
    return r;
}

QString AnsiDequotedStr(const QString &s, QChar quote)
{
    // Text that does not start with the quote is returned unchanged.
    if (s.isEmpty() || s[0] != quote) return s;
    QString r;
    int i = 1;
    for (; i < s.size(); ++i) {
        if (s[i] == quote) {
            // A doubled quote yields one quote; the first single quote ends the text and whatever
            // follows it is dropped, so 'ab'cd gives ab.
            if (i + 1 < s.size() && s[i + 1] == quote) { r += quote; ++i; continue; }
            return r;
        }
        r += s[i];
    }
    return s; // no closing quote: the text stays as it was
}

QString StringReplace(const QString &s, const QString &oldPattern, const QString &newPattern, int flags)
{
    // An empty pattern would match at every position, so the text is returned unchanged.
    if (oldPattern.isEmpty()) return s;
    const Qt::CaseSensitivity cs = (flags & rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString r;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = s.indexOf(oldPattern, from, cs);
        if (at < 0) break;
        r += QStringView(s).mid(from, at - from);
        r += newPattern;
        // Scanning resumes after the replaced text, so new text is never searched again: replacing
        // "a" by "aa" in "aa" gives "aaaa".
        from = at + oldPattern.size();
        // Without rfReplaceAll only the first match is replaced.
        if (!(flags & rfReplaceAll)) break;
    }
    r += QStringView(s).mid(from);
    return r;
}

int Pos(const QString &sub, const QString &s)
{
    if (sub.isEmpty()) return 0;
    // The result is 1-based: indexOf's -1 for no match becomes 0, and a match at the start gives
    // 1.
    return int(s.indexOf(sub)) + 1;
}

int PosEx(const QString &sub, const QString &s, int offset)
{
    // offset is 1-based and must lie within s; anything else returns 0.
    if (sub.isEmpty() || offset < 1 || offset > s.size()) return 0;
    return int(s.indexOf(sub, offset - 1)) + 1;
}

QString Copy(const QString &s, int index, int count)
{
    // An index below 1 is moved to 1 without shortening count, so Copy("abcdef", 0, 3) is "abc"; a
    // count past the end is cut short by mid.
    if (index < 1) index = 1;
    if (count <= 0 || index > s.size()) return QString();
    return s.mid(index - 1, count);
}

void Delete(QString &s, int index, int count)
{
    // An out-of-range index or a non-positive count changes nothing; a count past the end removes
    // everything to the end.
    if (index < 1 || index > s.size() || count <= 0) return;
    s.remove(index - 1, count);
}

void Insert(const QString &source, QString &s, int index)
{
    if (index < 1) index = 1;
    // The index is clamped to 1 .. size + 1, so a large index appends.
    if (index > s.size() + 1) index = int(s.size()) + 1;
    s.insert(index - 1, source);
}

QString StringOfChar(QChar c, int count)
{
    // A zero or negative count gives an empty string.
    return count > 0 ? QString(count, c) : QString();
}

QString NameCase(const QString &s)
{
    // Lower-cases the whole text, then upper-cases the first character and each one after a space:
    // "SÃO PAULO" becomes "São Paulo".
    QString r = s.toLower();
    for (int i = 0; i < r.size(); ++i)
        if (i == 0 || r[i - 1] == QLatin1Char(' ')) r[i] = r[i].toUpper();
    return r;
}

