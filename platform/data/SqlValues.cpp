/*
 * Converts between the driver's stored values and the program's Variant, strings, numbers,
 * booleans and date-times, and reads and writes the ISO text in which dates and times are stored.
 * In a stored value, index 0 is null, 1 a 64-bit integer, 2 a double, 3 text and 4 bytes. Reading
 * is lenient: null and kinds a reader does not handle give zero, false or empty text. The one
 * exception is date text that cannot be parsed, which raises an error. VariantToSql writes dates
 * through IsoDateTimeText, and SqlToDateTime reads them back through TryParseIsoDateTime.
 */
#include "platform/data/SqlValues.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"
#include "platform/data/Fields.h"
#include <cmath>

Variant SqlToVariant(const TSqlValue &v)
{
    switch (v.index()) {
    case 1: return Variant(int64_t(std::get<qint64>(v)));
    case 2: return Variant(std::get<double>(v));
    case 3: return Variant(std::get<QString>(v));
    // Bytes are read as Latin-1, one character per byte, and returned as a string variant.
    case 4: return Variant::FromString(QString::fromLatin1(std::get<QByteArray>(v)), varString);
    default: return Variant::Null();
    }
}

// Strings are tested before the type switch, so every string kind passes through unchanged. A date
// becomes full date-time text even at midnight, for example "2020-01-31 00:00:00". True becomes 1.
// An ordinal kind not in the switch becomes a 64-bit integer, and anything else falls back to its
// text.
TSqlValue VariantToSql(const Variant &v)
{
    if (v.IsNull() || v.IsEmpty())
        return TSqlValue();
    if (v.IsString())
        return v.RawString();
    switch (v.VarType()) {
    case varBoolean: return qint64(v.RawBool() ? 1 : 0);
    case varDate: return IsoDateTimeText(v.RawDouble(), ftDateTime);
    case varSingle: case varDouble: case varCurrency: return v.ToDouble();
    default: break;
    }
    if (v.IsOrdinal())
        return qint64(v.ToInt64());
    return v.ToString();
}

QString SqlToString(const TSqlValue &v)
{
    switch (v.index()) {
    case 1: return IntToStr(std::get<qint64>(v));
    case 2: return FloatToStr(std::get<double>(v));
    case 3: return std::get<QString>(v);
    case 4: return QString::fromUtf8(std::get<QByteArray>(v));
    default: return QString();
    }
}

qint64 SqlToInt64(const TSqlValue &v)
{
    switch (v.index()) {
    case 1: return std::get<qint64>(v);
    case 2: return Round(std::get<double>(v));
    // Empty text gives 0 instead of a conversion attempt. Bytes and null also give 0.
    case 3: return std::get<QString>(v).isEmpty() ? 0 : StrToInt64(std::get<QString>(v));
    default: return 0;
    }
}

double SqlToDouble(const TSqlValue &v)
{
    switch (v.index()) {
    case 1: return double(std::get<qint64>(v));
    case 2: return std::get<double>(v);
    case 3: {
        // Text in a number column: stored by another program, in either notation.
        const QString &s = std::get<QString>(v);
        return s.isEmpty() ? 0.0 : StrToFloatEitherSeparator(s);
    }
    default: return 0.0;
    }
}

bool SqlToBool(const TSqlValue &v)
{
    switch (v.index()) {
    case 1: return std::get<qint64>(v) != 0;
    case 2: return std::get<double>(v) != 0.0;
    case 3: {
        // The text is trimmed and upper-cased first. So " yes " and "true" give true, as does any
        // text starting with S or exactly "1". Both "0" and empty text give false.
        const QString s = std::get<QString>(v).trimmed().toUpper();
        return s.startsWith(QLatin1Char('T')) || s.startsWith(QLatin1Char('Y')) || s.startsWith(QLatin1Char('S')) || s == QLatin1String("1");
    }
    default: return false;
    }
}

QByteArray SqlToBytes(const TSqlValue &v)
{
    switch (v.index()) {
    case 3: return std::get<QString>(v).toUtf8();
    case 4: return std::get<QByteArray>(v);
    case 0: return QByteArray();
    // Numbers are converted through their SqlToString text, so the integer 42 gives the two bytes
    // of "42".
    default: return SqlToString(v).toUtf8();
    }
}

namespace {

// Reads exactly count digits from 0 to 9 starting at pos. It fails when the text is too short or a
// sign or blank appears.
bool Digits(const QString &s, int pos, int count, int &value)
{
    if (pos + count > s.size())
        return false;
    value = 0;
    for (int i = pos; i < pos + count; ++i) {
        const QChar c = s[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

// "hh:nn[:ss[.zzz]]" starting at pos, to the end of s.
bool ParseTime(const QString &s, int pos, TDateTime &t)
{
    int h = 0, n = 0, sec = 0, ms = 0;
    if (!Digits(s, pos, 2, h) || pos + 2 >= s.size() || s[pos + 2] != QLatin1Char(':') || !Digits(s, pos + 3, 2, n))
        return false;
    int p = pos + 5;
    if (p < s.size()) {
        if (s[p] != QLatin1Char(':') || !Digits(s, p + 1, 2, sec))
            return false;
        p += 3;
        if (p < s.size()) {
            if (s[p] != QLatin1Char('.'))
                return false;
            // Only the first three fraction digits count, and shorter fractions are scaled up. So
            // ".5" gives 500 ms and ".1234" gives 123 ms.
            int digits = 0;
            ms = 0;
            for (++p; p < s.size(); ++p, ++digits) {
                if (!s[p].isDigit())
                    return false;
                if (digits < 3)
                    ms = ms * 10 + s[p].digitValue();
            }
            for (; digits < 3; ++digits)
                ms *= 10;
        }
    }
    // Out-of-range parts, such as hour 25 or minute 60, are left to TryEncodeTime to refuse.
    return TryEncodeTime(h, n, sec, ms, t);
}

QString Pad(int value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

} // namespace

bool TryParseIsoDateTime(const QString &text, TDateTime &Value)
{
    // Stored values carry no blanks; trim only when there are some.
    const bool blanks = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    const QString s = blanks ? text.trimmed() : text;
    int y = 0, m = 0, d = 0;
    // A date needs dashes at offsets 4 and 7 with digits around them. Any other text is tried as a
    // bare time at the end.
    if (s.size() >= 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-')
        && Digits(s, 0, 4, y) && Digits(s, 5, 2, m) && Digits(s, 8, 2, d)) {
        TDateTime date = 0;
        if (!TryEncodeDate(y, m, d, date))
            return false;
        if (s.size() == 10) {
            Value = date;
            return true;
        }
        if (s[10] != QLatin1Char(' ') && s[10] != QLatin1Char('T'))
            return false;
        TDateTime time = 0;
        if (!ParseTime(s, 11, time))
            return false;
        // For a negative day number the time is subtracted, so the fraction moves away from zero.
        // For example, day -1 at 06:00 (0.25) gives -1.25.
        Value = date < 0 ? date - time : date + time;
        return true;
    }
    return ParseTime(s, 0, Value);
}

// Milliseconds are written only when non-zero: 08:05:03 stays as it is, while 40 ms gives
// 08:05:03.040. Years are padded to four digits.
QString IsoDateTimeText(TDateTime Value, TFieldType DataType)
{
    uint16_t y, mo, d, h, mi, s, ms;
    DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
    const QString date = Pad(y, 4) + QLatin1Char('-') + Pad(mo, 2) + QLatin1Char('-') + Pad(d, 2);
    QString time = Pad(h, 2) + QLatin1Char(':') + Pad(mi, 2) + QLatin1Char(':') + Pad(s, 2);
    if (ms)
        time += QLatin1Char('.') + Pad(ms, 3);
    if (DataType == ftDate)
        return date;
    if (DataType == ftTime)
        return time;
    return date + QLatin1Char(' ') + time;
}

TDateTime SqlToDateTime(const TSqlValue &v, const TField *Field)
{
    switch (v.index()) {
    // Numbers are taken as day numbers as they are, with no check.
    case 1: return double(std::get<qint64>(v));
    case 2: return std::get<double>(v);
    case 3: {
        TDateTime dt = 0;
        if (TryParseIsoDateTime(std::get<QString>(v), dt))
            return dt;
        throw EConvertError(QStringLiteral("'") + std::get<QString>(v) + QStringLiteral("' não é uma data e hora válida no campo '")
                            + (Field ? Field->DisplayName() : QString()) + QStringLiteral("'"));
    }
    default: return 0.0;
    }
}
