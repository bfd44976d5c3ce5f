// Float and money text: general, exponent, fixed, number and currency
// forms, and the picture language of FormatFloat.
#include "platform/core/FloatText.h"
#include "platform/core/SysUtils.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

// Reads a double into up to 18 significant decimal digits with no trailing zeros, the value being
// 0.d1d2... times 10 to the exponent; NaN and infinities only set special, and both zeros give the
// default-built value with no sign.
DecimalDigits DecimalDigits::FromDouble(double v)
{
    DecimalDigits d;
    if (std::isnan(v)) { d.special = NaN; return d; }
    if (std::isinf(v)) { d.special = v > 0 ? PosInf : NegInf; return d; }
    d.negative = std::signbit(v);
    if (v == 0) { d.negative = false; return d; }
    // 18 significant digits of the exact binary value; display rounding
    // then works on these decimal digits. to_chars gives the digits printf's
    // "%.17e" gives, several times faster (PDF pages write thousands).
    char buf[40];
    // One byte is kept back for the terminator; the text, one digit, the point, 17 digits and an
    // exponent such as "e+308", is at most 24 characters.
    const auto end = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, 17).ptr;
    *end = '\0';
    int n = 0;
    const char *p = buf;
    // Copies the digits before the 'e', skipping the point.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') d.digits[n++] = *p;
    // Moves the exponent from d.ddd form to 0.dddd form: "1.5e-03" (0.0015) gives -3 + 1 = -2,
    // that is 0.15 times 10^-2.
    d.exponent = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    while (n > 0 && d.digits[n - 1] == '0') --n;
    d.count = n;
    return d;
}

// The scaled integer is the value times 10000: Scaled 12345 prints "12345", exponent 5 - 4 = 1,
// giving 0.12345 times 10 = 1.2345; Scaled 50 gives digits "5" with exponent -2, that is 0.005.
DecimalDigits DecimalDigits::FromCurrency(Currency c)
{
    DecimalDigits d;
    if (c.Scaled == 0) return d;
    d.negative = c.Scaled < 0;
    // Negating in unsigned arithmetic gives the magnitude even of the most negative value without
    // signed overflow.
    uint64_t u = d.negative ? uint64_t(0) - uint64_t(c.Scaled) : uint64_t(c.Scaled);
    char buf[24];
    int len = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(u));
    d.exponent = len - 4;
    while (len > 0 && buf[len - 1] == '0') --len;
    std::copy(buf, buf + len, d.digits);
    d.count = len;
    return d;
}

// Rounds half up on the magnitude, keeping at most precision significant digits and at most
// decimals digits after the point; the sign is untouched, so callers check IsZero before writing a
// '-'.
void DecimalDigits::Round(int precision, int decimals)
{
    if (special != Finite || count == 0) return;
    // For 1.2345 (exponent 1) with 2 decimals, min(precision, 1 + 2) = 3 keeps "123", and the next
    // digit 4 rounds down to 1.23.
    const long keep = std::min<long>(precision, long(exponent) + decimals);
    if (keep >= count) return;
    // The value lies wholly below the last place kept (0.0004 with 2 decimals gives keep -1) and
    // becomes zero.
    if (keep < 0) { count = 0; return; }
    // With keep 0 the first digit alone decides: 0.005 with 2 decimals (exponent -2) carries to
    // digits "1" with exponent -1, that is 0.01.
    const bool up = digits[keep] >= '5';
    count = int(keep);
    if (up) {
        int i = count - 1;
        while (i >= 0 && digits[i] == '9') --i;
        // Every kept digit was 9: 0.999 with 2 decimals becomes "1" with the exponent raised by
        // one, that is 1.0.
        if (i < 0) {
            digits[0] = '1';
            count = 1;
            ++exponent;
        } else {
            ++digits[i];
            count = i + 1;
        }
    }
    while (count > 0 && digits[count - 1] == '0') --count;
}

namespace {

QString SpecialText(const DecimalDigits &d)
{
    switch (d.special) {
    case DecimalDigits::NaN: return QStringLiteral("NAN");
    case DecimalDigits::PosInf: return QStringLiteral("INF");
    default: return QStringLiteral("-INF");
    }
}

// Places before the first or past the last stored digit read as '0', which pads both integer and
// fraction parts.
char DigitAt(const DecimalDigits &d, int i)
{
    return i >= 0 && i < d.count ? d.digits[i] : '0';
}

// The unsigned fixed-point text: integer digits (at least "0"), optional
// grouping, and exactly `decimals` digits after the separator.
QString FixedText(const DecimalDigits &d, int decimals, QChar thousands, QChar decimal)
{
    QString r;
    // Does no rounding itself, so callers round first. 1234.5 (digits "12345", exponent 4) with 2
    // decimals, '.' grouping and ',' point gives "1.234,50"; 0.05 (exponent -1) gives "0,05".
    const int intDigits = std::max(d.exponent, 0);
    if (intDigits == 0) r += QLatin1Char('0');
    for (int i = 0; i < intDigits; ++i) {
        r += QLatin1Char(DigitAt(d, i));
        const int left = intDigits - 1 - i;
        // A separator follows each digit that leaves a multiple of three digits to its right; a
        // null thousands character means no grouping.
        if (!thousands.isNull() && left > 0 && left % 3 == 0) r += thousands;
    }
    if (decimals > 0) {
        r += decimal;
        for (int i = 0; i < decimals; ++i) r += QLatin1Char(DigitAt(d, d.exponent + i));
    }
    return r;
}

QString ExponentDigits(int e, int minDigits)
{
    QString s = QString::number(std::abs(e));
    if (s.size() < minDigits) s.prepend(QString(minDigits - s.size(), QLatin1Char('0')));
    return s;
}

QString GeneralText(DecimalDigits d, int precision, int expDigits, const TFormatSettings &fs)
{
    // 9999 decimals sets no limit after the point, so only the precision significant digits count.
    d.Round(precision, 9999);
    if (d.IsZero()) return QStringLiteral("0");
    QString r;
    if (d.negative) r += QLatin1Char('-');
    // Exponent form when the integer part needs more than precision digits or the value is below
    // 0.001: with precision 15, 1e20 gives "1E20" and 0.00001 gives "1E-5", while 0.0001 (exponent
    // -3) stays "0.0001"; positive exponents get no '+'.
    if (d.exponent > precision || d.exponent < -3) {
        r += QLatin1Char(d.digits[0]);
        if (d.count > 1) {
            r += fs.DecimalSeparator;
            for (int i = 1; i < d.count; ++i) r += QLatin1Char(d.digits[i]);
        }
        r += QLatin1Char('E');
        const int e = d.exponent - 1;
        if (e < 0) r += QLatin1Char('-');
        r += ExponentDigits(e, expDigits);
        return r;
    }
    // count - exponent decimals writes just the stored digits after the point: 0.0001 has 1 - (-3)
    // = 4.
    return r + FixedText(d, std::max(d.count - d.exponent, 0), QChar(), fs.DecimalSeparator);
}

// Always precision mantissa digits and a signed exponent: 1234.5 with precision 4 and 2 exponent
// digits rounds to "1235" and gives "1.235E+03"; zero gives "0.000E+00".
QString ExponentText(DecimalDigits d, int precision, int expDigits, const TFormatSettings &fs)
{
    d.Round(precision, 9999);
    QString r;
    if (d.negative && !d.IsZero()) r += QLatin1Char('-');
    r += QLatin1Char(DigitAt(d, 0));
    if (precision > 1) {
        r += fs.DecimalSeparator;
        for (int i = 1; i < precision; ++i) r += QLatin1Char(DigitAt(d, i));
    }
    const int e = d.IsZero() ? 0 : d.exponent - 1;
    r += QLatin1Char('E');
    r += e < 0 ? QLatin1Char('-') : QLatin1Char('+');
    r += ExponentDigits(e, expDigits);
    return r;
}

// CurrencyFormat 0 puts the symbol before and 1 after the amount, 3 after with a blank, and any
// other value before with a blank; for negatives, NegCurrFormat 9 and any code outside 0..15 take
// the default layout.
QString CurrencyLayout(const QString &amount, bool negative, const TFormatSettings &fs)
{
    const QString &c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 0: return c + amount;
        case 1: return amount + c;
        case 3: return amount + QLatin1Char(' ') + c;
        default: return c + QLatin1Char(' ') + amount;
        }
    }
    switch (fs.NegCurrFormat) {
    case 0: return QLatin1Char('(') + c + amount + QLatin1Char(')');
    case 1: return QLatin1Char('-') + c + amount;
    case 2: return c + QLatin1Char('-') + amount;
    case 3: return c + amount + QLatin1Char('-');
    case 4: return QLatin1Char('(') + amount + c + QLatin1Char(')');
    case 5: return QLatin1Char('-') + amount + c;
    case 6: return amount + QLatin1Char('-') + c;
    case 7: return amount + c + QLatin1Char('-');
    case 8: return QLatin1Char('-') + amount + QLatin1Char(' ') + c;
    case 10: return amount + QLatin1Char(' ') + c + QLatin1Char('-');
    case 11: return c + QLatin1Char(' ') + amount + QLatin1Char('-');
    case 12: return c + QLatin1String(" -") + amount;
    case 13: return amount + QLatin1String("- ") + c;
    case 14: return QLatin1Char('(') + c + QLatin1Char(' ') + amount + QLatin1Char(')');
    case 15: return QLatin1Char('(') + amount + QLatin1Char(' ') + c + QLatin1Char(')');
    default: return QLatin1Char('-') + c + QLatin1Char(' ') + amount;
    }
}

// Precision is clamped to 1..18, the most digits DecimalDigits holds; for ffGeneral and ffExponent
// digits is the exponent's least width (0..4), otherwise the count of decimals.
QString DigitsToText(DecimalDigits d, TFloatFormat format, int precision, int digits, const TFormatSettings &fs)
{
    if (d.special != DecimalDigits::Finite) return SpecialText(d);
    precision = std::clamp(precision, 1, 18);
    switch (format) {
    case TFloatFormat::ffGeneral: return GeneralText(d, precision, std::clamp(digits, 0, 4), fs);
    case TFloatFormat::ffExponent: return ExponentText(d, precision, std::clamp(digits, 0, 4), fs);
    default: break;
    }
    digits = std::clamp(digits, 0, kMaxFloatDecimals);
    DecimalDigits r = d;
    r.Round(precision, digits);
    // An integer part longer than precision falls back to the general form of the unrounded value:
    // ffFixed 1e20 with precision 15 gives "1E20".
    if (r.exponent > precision) return GeneralText(d, precision, 0, fs);
    // A value that rounds to zero prints without '-': -0.001 with 2 decimals gives "0.00".
    const bool negative = r.negative && !r.IsZero();
    // Only ffFixed goes without grouping.
    const QString amount = FixedText(r, digits, format == TFloatFormat::ffFixed ? QChar() : fs.ThousandSeparator,
                                     fs.DecimalSeparator);
    // The amount is unsigned here; the layout places the sign.
    if (format == TFloatFormat::ffCurrency) return CurrencyLayout(amount, negative, fs);
    return negative ? QLatin1Char('-') + amount : amount;
}

// ---- FormatFloat's picture language ----

struct Section {
    // The section's picture as split, quotes included.
    QString text;
    int intPlaces = 0;     // 0 and # before the point
    int intMin = 0;        // places from the first 0 to the point
    int fracMin = 0;       // up to the last 0 after the point
    int fracMax = 0;
    bool thousands = false;
    bool scientific = false;
};

// Splits on ';' outside quotes, keeping the quote characters in the text: "0.0;'a;b'0" gives two
// sections. An unclosed quote runs to the end, and an empty format gives one empty section.
QList<QString> SplitSections(const QString &fmt)
{
    QList<QString> out;
    QString cur;
    QChar quote;
    for (QChar c : fmt) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            out.append(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    out.append(cur);
    return out;
}

// Counts digit places and notes grouping and exponent form: "#,#0.00" gives 3 integer places,
// intMin 1, fracMin and fracMax 2, thousands set.
Section Scan(const QString &text)
{
    Section s;
    s.text = text;
    bool afterPoint = false;
    int firstZero = -1, fracPlaces = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Quoted text is skipped; an unclosed quote ends the scan.
            const int end = int(text.indexOf(c, i + 1));
            i = end < 0 ? int(text.size()) : end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                ++fracPlaces;
                if (c == QLatin1Char('0')) s.fracMin = fracPlaces;
            } else {
                if (c == QLatin1Char('0') && firstZero < 0) firstZero = s.intPlaces;
                ++s.intPlaces;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            // A comma after the point does not turn on grouping.
            if (!afterPoint) s.thousands = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < text.size()
                   && (text[i + 1] == QLatin1Char('+') || text[i + 1] == QLatin1Char('-'))) {
            // Places after E+ or E- are not counted; an E without a sign is only literal text.
            s.scientific = true;
            break;
        }
    }
    s.fracMax = fracPlaces;
    s.intMin = firstZero < 0 ? 0 : s.intPlaces - firstZero;
    return s;
}

QString ApplySection(const Section &s, DecimalDigits d, const TFormatSettings &fs)
{
    QString intText, fracText;
    int expValue = 0;
    // Rounds to as many significant digits as the picture has places, and the integer places take
    // that many leading digits: 1234.5 with "00.0E+0" keeps "123" and gives 12.3 with exponent 4 -
    // 2 = 2.
    if (s.scientific) {
        d.Round(std::max(s.intPlaces + s.fracMax, 1), 9999);
        const int lead = std::max(s.intPlaces, d.IsZero() ? 0 : 1);
        expValue = d.IsZero() ? 0 : d.exponent - lead;
        for (int i = 0; i < lead; ++i) intText += QLatin1Char(DigitAt(d, i));
        for (int i = lead; i < d.count; ++i) fracText += QLatin1Char(d.digits[i]);
    } else {
        // intText holds the integer digits and fracText the fraction, with zeros in front for a
        // negative exponent: 0.005 has digits "5" with exponent -2, so fracText is "005".
        d.Round(18, s.fracMax);
        for (int i = 0; i < d.exponent; ++i) intText += QLatin1Char(DigitAt(d, i));
        for (int i = std::max(d.exponent, 0); i < d.count; ++i) fracText += QLatin1Char(d.digits[i]);
        if (d.exponent < 0) fracText.prepend(QString(-d.exponent, QLatin1Char('0')));
    }
    // Leading zeros an integer "0" place asks for; "#" places show nothing.
    while (intText.size() > 1 && intText[0] == QLatin1Char('0')) intText.remove(0, 1);
    // An integer part of only zeros ends up empty, so "#.##" shows 0.5 as ".5"; intMin then writes
    // back the zeros the picture's 0 places ask for, as "0.##" gives "0.5".
    if (intText == QLatin1String("0")) intText.clear();
    if (intText.size() < s.intMin) intText.prepend(QString(s.intMin - intText.size(), QLatin1Char('0')));
    while (fracText.size() > s.fracMin && fracText.endsWith(QLatin1Char('0'))) fracText.chop(1);
    // With trailing zeros past fracMin dropped above, padding to fracMin makes "0.0#" give "1.25"
    // for 1.25, "1.5" for 1.5 and "1.0" for 1.
    if (fracText.size() < s.fracMin) fracText += QString(s.fracMin - fracText.size(), QLatin1Char('0'));

    QString r;
    const QString &t = s.text;
    int intPlace = 0, fracPlace = 0;
    bool afterPoint = false;
    // Digits beyond the picture's integer places all go out at the first place: 12345 with "#0"
    // has extra 3, so the first place writes "1234" and the second "5"; a negative extra leaves
    // the first places blank.
    const int extra = int(intText.size()) - s.intPlaces; // digits beyond the places go to the first one
    auto emitInt = [&](int index) {
        r += intText[index];
        const int left = int(intText.size()) - 1 - index;
        // Groups by the digits to the right of the one written, never in scientific sections.
        if (s.thousands && !s.scientific && left > 0 && left % 3 == 0) r += fs.ThousandSeparator;
    };
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = int(t.indexOf(c, i + 1));
            r += t.mid(i + 1, (end < 0 ? t.size() : end) - i - 1);
            i = end < 0 ? int(t.size()) : end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!afterPoint) {
                if (intPlace == 0)
                    for (int k = 0; k < extra; ++k) emitInt(k);
                const int index = intPlace + extra;
                if (index >= 0 && index < intText.size()) emitInt(index);
                ++intPlace;
            } else {
                if (fracPlace < fracText.size()) r += fracText[fracPlace];
                ++fracPlace;
            }
        } else if (c == QLatin1Char('.')) {
            // The separator shows only when fraction digits follow, so "0.##" gives "3" for 3.
            if (!afterPoint && !fracText.isEmpty()) r += fs.DecimalSeparator;
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            // grouping is placed with the digits
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && s.scientific && i + 1 < t.size()
                   && (t[i + 1] == QLatin1Char('+') || t[i + 1] == QLatin1Char('-'))) {
            // The letter is kept as written; '-' appears for a negative exponent and '+' only for
            // E+ with a non-negative one; the zeros after the sign set the least width, at most 4,
            // and i steps back one for the loop's increment.
            r += c;
            if (expValue < 0) r += QLatin1Char('-');
            else if (t[i + 1] == QLatin1Char('+')) r += QLatin1Char('+');
            i += 2;
            int zeros = 0;
            while (i < t.size() && t[i] == QLatin1Char('0')) { ++zeros; ++i; }
            --i;
            r += ExponentDigits(expValue, std::min(zeros, 4));
            // a scientific section ends with its exponent's digits
            afterPoint = true;
            // Later 0 or # places write nothing, since no fraction digits remain.
            fracPlace = int(fracText.size());
        } else {
            // Other characters pass through unchanged.
            r += c;
        }
    }
    return r;
}

QString FormatDigits(const QString &fmt, const DecimalDigits &value, const TFormatSettings &fs)
{
    if (value.special != DecimalDigits::Finite) return SpecialText(value);
    const QList<QString> sections = SplitSections(fmt);
    if (fmt.isEmpty()) return GeneralText(value, 15, 0, fs);
    auto sectionOr0 = [&](int i) { return i < sections.size() && !sections[i].isEmpty() ? i : 0; };
    // Zero takes the third section and negatives the second; a section that is absent or empty
    // falls back to the first.
    int index = value.IsZero() ? sectionOr0(2) : value.negative ? sectionOr0(1) : 0;
    Section s = Scan(sections[index]);
    DecimalDigits rounded = value;
    // Rounded as ApplySection will round, so the section is chosen by the value as shown.
    rounded.Round(s.scientific ? std::max(s.intPlaces + s.fracMax, 1) : 18, s.scientific ? 9999 : s.fracMax);
    if (rounded.IsZero() && !value.IsZero()) {
        // A value that rounds to zero is shown as zero, without a sign.
        index = sectionOr0(2);
        s = Scan(sections[index]);
        rounded = DecimalDigits();
    }
    // Only an empty first section reaches here, as ";0" with a positive value; the general form is
    // used.
    if (s.text.isEmpty()) return GeneralText(value, 15, 0, fs);
    QString r = ApplySection(s, rounded, fs);
    // Only the first section gets an automatic '-'; a negative section writes its own signs, so
    // "0.00;(0.00)" shows -1.5 as "(1.50)".
    if (rounded.negative && !rounded.IsZero() && index == 0) r.prepend(QLatin1Char('-'));
    return r;
}

} // namespace

QString FloatToStr(double value, const TFormatSettings &fs)
{
    // A whole number of at most 15 digits is exact in a double and prints
    // as its plain digits in the general form: reports print such values
    // (dates as day numbers, counts) on every row.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return IntToStr(int64_t(value));
    // Other values take the general form with 15 significant digits, so 1e15 gives "1E15".
    return DigitsToText(DecimalDigits::FromDouble(value), TFloatFormat::ffGeneral, 15, 0, fs);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings &fs)
{
    return DigitsToText(DecimalDigits::FromDouble(value), format, precision, digits, fs);
}

namespace {

// Room for the longest fixed text: a sign, 309 integer digits, the point
// and 18 decimals.
constexpr int kFixedChars = 336;

// FloatToStrFixed's text with "." into Out; returns its length.
int FixedChars(double value, int digits, int significant, char *Out)
{
    DecimalDigits d = DecimalDigits::FromDouble(value);
    if (d.special != DecimalDigits::Finite) {
        const QByteArray special = SpecialText(d).toLatin1();
        std::copy(special.cbegin(), special.cend(), Out);
        return int(special.size());
    }
    digits = std::clamp(digits, 0, 18);
    // Rounded first as the decimal a person reads, when asked.
    if (significant < 18) d.Round(std::max(significant, 1), 18);
    // Then rounded to the decimals asked for, with 18 significant digits as the other bound.
    d.Round(18, digits);
    char *p = Out;
    if (d.negative && !d.IsZero()) *p++ = '-';
    const int intDigits = std::max(d.exponent, 0);
    // A finite double has at most 309 integer digits, which keeps the text within buf.
    Q_ASSERT(intDigits <= 309);
    if (intDigits == 0) *p++ = '0';
    for (int i = 0; i < intDigits; ++i) *p++ = DigitAt(d, i);
    if (digits > 0) {
        *p++ = '.';
        for (int i = 0; i < digits; ++i) *p++ = DigitAt(d, d.exponent + i);
    }
    return int(p - Out);
}

} // namespace

QString FloatToStrFixed(double value, int digits, QChar decimalSeparator, int significant)
{
    char buf[kFixedChars];
    const int n = FixedChars(value, digits, significant, buf);
    QString text = QString::fromLatin1(buf, n);
    // FixedChars always writes '.', which is swapped here for the requested separator.
    if (decimalSeparator != QLatin1Char('.')) {
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        if (point >= 0) text[point] = decimalSeparator;
    }
    return text;
}

// Same text as FloatToStrFixed with '.', as bytes without building a QString.
QByteArray FloatToStrFixedBytes(double value, int digits, int significant)
{
    char buf[kFixedChars];
    return QByteArray(buf, FixedChars(value, digits, significant, buf));
}

QString FormatFloat(const QString &fmt, double value, const TFormatSettings &fs)
{
    return FormatDigits(fmt, DecimalDigits::FromDouble(value), fs);
}

QString FormatCurr(const QString &fmt, Currency value, const TFormatSettings &fs)
{
    return FormatDigits(fmt, DecimalDigits::FromCurrency(value), fs);
}

QString CurrToStr(Currency value, const TFormatSettings &fs)
{
    return DigitsToText(DecimalDigits::FromCurrency(value), TFloatFormat::ffGeneral, 18, 0, fs);
}

QString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings &fs)
{
    return DigitsToText(DecimalDigits::FromCurrency(value), format, 18, digits, fs);
}

// Used by Format's float conversions.
QString FloatArgText(long double value, TFloatFormat format, int precision, int digits, const TFormatSettings &fs)
{
    // The long double is narrowed to double before its digits are read.
    return DigitsToText(DecimalDigits::FromDouble(double(value)), format, precision, digits, fs);
}
QString CurrencyArgText(Currency value, TFloatFormat format, int precision, int digits, const TFormatSettings &fs)
{
    return DigitsToText(DecimalDigits::FromCurrency(value), format, precision, digits, fs);
}
