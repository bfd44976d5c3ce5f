/*
 * Calendar arithmetic, formatting and parsing for TDateTime, a floating count of days whose
 * fraction is the time of day. The encode functions count days from 1 January of year 1 and shift
 * them by DateDelta; Split and DayToDate reverse that, and every decoder goes through
 * DecodeDateTime. FormatDateTime decodes the value once into DateParts, and AppendFormat walks the
 * format tokens, recursing into the settings' own formats. The parsers run a Scanner over the
 * text, following the settings' separators and the date order found in ShortDateFormat. The
 * current time comes from the system clock unless SetFixedNow stored a nonzero value; Date, Time,
 * Now and the two-digit year and two-part date handling all read it.
 */
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {

// Row 0 is a common year and row 1 a leap year; callers index the rows with the bool from
// IsLeapYear.
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Day number (1 = 1 January of year 1) and milliseconds of the day; the
// time of a negative value is its absolute fraction, as the format
// defines. A time that rounds to a full day moves to the next day.
void Split(TDateTime dt, int64_t &day, int64_t &ms)
{
    // The negated test also catches NaN, for which every comparison is false.
    if (!(std::fabs(dt) < 1e7)) {
        // Far outside years 1..9999 (or not a number): no date at all.
        day = ms = 0;
        return;
    }
    const double whole = std::trunc(dt);
    day = int64_t(whole) + DateDelta;
    // Rounding to the nearest millisecond can reach a full day, for example on a fraction of
    // 0.9999999999. The check below then turns it into 0 ms of the next day.
    ms = int64_t(std::nearbyint(std::fabs(dt - whole) * double(MSecsPerDay)));
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        ++day;
    }
}

// Turns a day number (1 = 1 January of year 1) into Gregorian fields by peeling off 400-, 100-, 4-
// and 1-year blocks. Example: t = 146097, the last day of the first 400 years, gives 400, 12, 31
// through both corrections for 4. A day number of zero or below gives all zeros.
void DayToDate(int64_t t, int &year, int &month, int &day)
{
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    // The lengths are 1461 days per 4 years, 36524 per century and 146097 per 400 years.
    const int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    --t;
    int64_t y = 1;
    y += (t / D400) * 400;
    t %= D400;
    int64_t i = t / D100;
    int64_t d = t % D100;
    // The 400-year block's last day would count as a fifth century; it belongs to the fourth,
    // whose leap day makes it one day longer.
    if (i == 4) { --i; d += D100; }
    y += i * 100;
    i = d / D4;
    d %= D4;
    y += i * 4;
    i = d / D1;
    d %= D1;
    // In the same way the last day of a 4-year block stays in its leap year.
    if (i == 4) { --i; d += D1; }
    y += i;
    const bool leap = IsLeapYear(int(y));
    int m = 0;
    while (d >= kMonthDays[leap][m]) {
        d -= kMonthDays[leap][m];
        ++m;
    }
    year = int(y);
    month = m + 1;
    day = int(d) + 1;
}

} // namespace

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Only the month is checked; any year is accepted for the leap test.
int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12) throw EConvertError(QStringLiteral("Argumento inválido para compor uma data"));
    return kMonthDays[IsLeapYear(year)][month - 1];
}

// Example: 1 March 2024 is a leap year, so day becomes 1 + 31 + 29 = 61. With i = 2023, 738395 +
// 505 - 20 + 5 + 61 = 738946 days, minus DateDelta.
bool TryEncodeDate(int year, int month, int day, TDateTime &date)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = IsLeapYear(year);
    if (day > kMonthDays[leap][month - 1]) return false;
    for (int m = 0; m < month - 1; ++m) day += kMonthDays[leap][m];
    const int64_t i = year - 1;
    date = double(i * 365 + i / 4 - i / 100 + i / 400 + day - DateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError(QStringLiteral("Argumento inválido para compor uma data"));
    return d;
}

// The hour product is done in 64 bits. The ranges reject 24:00 and leap seconds, so the result is
// always below one day.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &time)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
    time = double(int64_t(hour) * 3600000 + min * 60000 + sec * 1000 + msec) / double(MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError(QStringLiteral("Argumento inválido para compor uma hora"));
    return t;
}

// For negative dates the time is subtracted, because the fraction of a negative value holds the
// time as an absolute value (see Split).
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    const TDateTime d = EncodeDate(year, month, day), t = EncodeTime(hour, min, sec, msec);
    return d >= 0 ? d + t : d - t;
}

// A value outside the range Split accepts decodes to all zeros.
void DecodeDateTime(TDateTime dt, uint16_t &year, uint16_t &month, uint16_t &day,
                    uint16_t &hour, uint16_t &min, uint16_t &sec, uint16_t &msec)
{
    int64_t d, ms;
    Split(dt, d, ms);
    int y, m, dd;
    DayToDate(d, y, m, dd);
    year = uint16_t(y);
    month = uint16_t(m);
    day = uint16_t(dd);
    hour = uint16_t(ms / 3600000);
    min = uint16_t(ms / 60000 % 60);
    sec = uint16_t(ms / 1000 % 60);
    msec = uint16_t(ms % 1000);
}

void DecodeDate(TDateTime date, uint16_t &year, uint16_t &month, uint16_t &day)
{
    uint16_t h, n, s, z;
    DecodeDateTime(date, year, month, day, h, n, s, z);
}

void DecodeTime(TDateTime time, uint16_t &hour, uint16_t &min, uint16_t &sec, uint16_t &msec)
{
    uint16_t y, m, d;
    DecodeDateTime(time, y, m, d, hour, min, sec, msec);
}

// The extra +7 keeps the result in 1..7 for negative day numbers. Day 1 gives 2, and any multiple
// of 7 gives 1.
int DayOfWeek(TDateTime date)
{
    int64_t d, ms;
    Split(date, d, ms);
    return int(((d % 7) + 7) % 7) + 1;
}

TDateTime IncMonth(TDateTime date, int months)
{
    uint16_t y, m, d;
    DecodeDate(date, y, m, d);
    // Example: 31 January 2024 plus 1 month gives a total of 24289, which is February 2024, and
    // the day is clamped to 29.
    int64_t total = int64_t(y) * 12 + (m - 1) + months;
    const int year = int(total / 12), month = int(total % 12) + 1;
    const int day = std::min<int>(d, DaysInMonth(year, month));
    const TDateTime result = EncodeDate(year, month, day);
    // The time of day is carried over unchanged, with the same sign rule as EncodeDateTime.
    const TDateTime time = std::fabs(date - std::trunc(date));
    return result >= 0 ? result + time : result - time;
}

TDateTime DateOf(TDateTime dt) { return std::trunc(dt); }
// Like Split, this gives the absolute fraction, so the time of a negative value is not negative.
TDateTime TimeOf(TDateTime dt) { return std::fabs(dt - std::trunc(dt)); }

namespace {
// 0 means the clock is not fixed, so SetFixedNow(0) returns to the real clock and no moment can be
// fixed at exactly 0.
TDateTime g_fixedNow = 0;

QDateTime CurrentDateTime()
{
    if (g_fixedNow == 0)
        return QDateTime::currentDateTime();
    uint16_t y, m, d, h, mi, sec, ms;
    DecodeDate(g_fixedNow, y, m, d);
    DecodeTime(g_fixedNow, h, mi, sec, ms);
    return QDateTime(QDate(y, m, d), QTime(h, mi, sec, ms));
}
} // namespace

void SetFixedNow(TDateTime value)
{
    g_fixedNow = value;
}

TDateTime Date()
{
    const QDate d = CurrentDateTime().date();
    return EncodeDate(d.year(), d.month(), d.day());
}

TDateTime Time()
{
    const QTime t = CurrentDateTime().time();
    return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

TDateTime Now()
{
    const QDateTime now = CurrentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

// ---- FormatDateTime ----

namespace {

// v's decimal text (a sign first when negative) led by zeros up to width,
// put straight into Out: a report formats a date per row, and a text per
// part costs more than the formatting.
void AppendPadded(QString &Out, int v, int width)
{
    // Up to 10 digits and a sign fit in the 12 slots, which are filled from the end.
    char16_t digits[12];
    int len = 0;
    // Negating as unsigned also handles INT_MIN, whose absolute value does not fit in an int.
    unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
    do {
        digits[11 - len++] = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        digits[11 - len++] = u'-';
    for (int k = len; k < width; ++k)
        Out += QLatin1Char('0');
    Out.append(reinterpret_cast<const QChar *>(digits + 12 - len), len);
}

bool StartsAt(const QString &s, int i, const char *word)
{
    return QStringView(s).mid(i).startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

// Whether an hour at position i shows on the 12-hour clock: the first "a"
// after it outside quotes decides (an am/pm marker or not), and the next
// hour token ends the search.
bool AmPmFollows(const QString &fmt, int i)
{
    // Quote characters toggle one flag, so text inside quotes is skipped whichever quote opened
    // it.
    bool quoted = false;
    for (; i < fmt.size(); ++i) {
        const char16_t c = fmt[i].unicode();
        if (c == '"' || c == '\'') {
            quoted = !quoted;
        } else if (!quoted && (c == 'a' || c == 'A')) {
            return StartsAt(fmt, i, "am/pm") || StartsAt(fmt, i, "a/p") || StartsAt(fmt, i, "ampm");
        } else if (!quoted && (c == 'h' || c == 'H')) {
            return false;
        }
    }
    return false;
}

// dow comes from DayOfWeek and so is always 1..7, making the day-name index below always valid.
struct DateParts {
    int year, month, day, hour, min, sec, msec, dow;
    // Once an am/pm marker has been met (or seen ahead of an hour), every
    // later hour of the text is on the 12-hour clock.
    bool twelveHour = false;
};

void AppendFormat(QString &out, const QString &fmt, TDateTime dt, DateParts &p,
                  const TFormatSettings &fs, int depth)
{
    // A depth limit of 2 cuts off formats that name one another over and over.
    if (depth > 2) return; // a format naming itself through c, t or ddddd
    const int n = int(fmt.size());
    // lastToken holds the last letter token seen. An M right after an H token, with only
    // non-letters between, means minutes: "hh:mm" gives minutes, "mm/dd" gives the month.
    char16_t lastToken = ' ';
    // The end of the run of equal characters i is in, found once per run:
    // a character that stands for itself moves one place at a time.
    int runEnd = 0;
    for (int i = 0; i < n;) {
        const QChar ch = fmt[i];
        char16_t token = ch.unicode();
        // Only ASCII letters are folded to upper case; any other character is matched as it
        // stands.
        if (token >= 'a' && token <= 'z') token -= 32;
        if (token >= 'A' && token <= 'Z') {
            if (token == 'M' && lastToken == 'H') token = 'N';
            lastToken = token;
        }
        // A run counts the same character only: "Dd" is two one-letter tokens.
        if (i >= runEnd) {
            runEnd = i + 1;
            while (runEnd < n && fmt[runEnd] == ch) ++runEnd;
        }
        const int count = runEnd - i;
        switch (token) {
        case 'Y':
            // Example: year 2024 gives "24" for "yy" and "2024" for "yyy" or longer.
            AppendPadded(out, count <= 2 ? p.year % 100 : p.year, count <= 2 ? 2 : 4);
            i += count;
            break;
        case 'M':
            // 1 gives an unpadded number, 2 a zero-padded one, 3 the short name and 4 or more the
            // long name. The month test skips names for a zero date.
            if (count <= 2) AppendPadded(out, p.month, count);
            else if (p.month >= 1) out += count == 3 ? fs.ShortMonthNames[p.month - 1] : fs.LongMonthNames[p.month - 1];
            i += count;
            break;
        case 'D':
            if (count <= 2) AppendPadded(out, p.day, count);
            else if (count == 3) out += fs.ShortDayNames[p.dow - 1];
            else if (count == 4) out += fs.LongDayNames[p.dow - 1];
            else AppendFormat(out, count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, dt, p, fs, depth + 1);
            i += count;
            break;
        case 'H': {
            int h = p.hour;
            // The scan starts after the whole run, so a marker later in the format puts this hour
            // on the 12-hour clock as well.
            if (AmPmFollows(fmt, i + count)) p.twelveHour = true;
            if (p.twelveHour) {
                h %= 12;
                if (h == 0) h = 12;
            }
            AppendPadded(out, h, std::min(count, 2));
            i += count;
            break;
        }
        case 'N':
            AppendPadded(out, p.min, std::min(count, 2));
            i += count;
            break;
        case 'S':
            AppendPadded(out, p.sec, std::min(count, 2));
            i += count;
            break;
        case 'Z':
            // "z" is unpadded, while "zzz" or longer pads to three digits.
            AppendPadded(out, p.msec, std::min(count, 3));
            i += count;
            break;
        case 'T':
            // "t" gives the short time format and "tt" or longer the long one.
            AppendFormat(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, p, fs, depth + 1);
            i += count;
            break;
        case 'C':
            AppendFormat(out, fs.ShortDateFormat, dt, p, fs, depth + 1);
            // The time is added only when it is not exactly midnight.
            if (p.hour || p.min || p.sec || p.msec) {
                out += QLatin1Char(' ');
                AppendFormat(out, fs.LongTimeFormat, dt, p, fs, depth + 1);
            }
            i += count;
            break;
        case 'A':
            // The marker's own letters keep the case they are written in.
            if (StartsAt(fmt, i, "am/pm")) {
                // This takes "am" or "pm" from the format itself: the first two letters before
                // noon, the two after the slash from noon on.
                out += fmt.mid(p.hour >= 12 ? i + 3 : i, 2);
                i += 5;
                p.twelveHour = true;
            } else if (StartsAt(fmt, i, "a/p")) {
                out += fmt.mid(p.hour >= 12 ? i + 2 : i, 1);
                i += 3;
                p.twelveHour = true;
            } else if (StartsAt(fmt, i, "ampm")) {
                out += p.hour >= 12 ? fs.TimePMString : fs.TimeAMString;
                i += 4;
                p.twelveHour = true;
            } else {
                out += ch;
                ++i;
            }
            break;
        case '/':
            out += fs.DateSeparator;
            ++i;
            break;
        case ':':
            out += fs.TimeSeparator;
            ++i;
            break;
        case '"':
        case '\'': {
            // An unclosed quote takes the rest of the format as literal text.
            const int end = int(fmt.indexOf(ch, i + 1));
            const int stop = end < 0 ? n : end;
            out += fmt.mid(i + 1, stop - i - 1);
            i = stop + 1;
            break;
        }
        default:
            out += ch;
            ++i;
            break;
        }
    }
}

} // namespace

QString FormatDateTime(const QString &fmt, TDateTime dt, const TFormatSettings &fs)
{
    uint16_t y, m, d, h, n, s, z;
    DecodeDateTime(dt, y, m, d, h, n, s, z);
    DateParts p{y, m, d, h, n, s, z, DayOfWeek(dt)};
    QString out;
    // Room for the usual date and time at once.
    out.reserve(fmt.size() + 24);
    // An empty format behaves like "c".
    AppendFormat(out, fmt.isEmpty() ? QStringLiteral("c") : fmt, dt, p, fs, 0);
    return out;
}

QString DateToStr(TDateTime d, const TFormatSettings &fs) { return FormatDateTime(QStringLiteral("ddddd"), d, fs); }
QString TimeToStr(TDateTime t, const TFormatSettings &fs) { return FormatDateTime(QStringLiteral("tt"), t, fs); }
QString DateTimeToStr(TDateTime dt, const TFormatSettings &fs) { return FormatDateTime(QStringLiteral("c"), dt, fs); }

// ---- reading dates and times ----

namespace {

// Holds a reference, so the scanned string must outlive the Scanner. Every read skips spaces
// first, and only spaces.
struct Scanner {
    const QString &s;
    int pos = 0;

    void SkipBlanks()
    {
        while (pos < s.size() && s[pos] == QLatin1Char(' ')) ++pos;
    }
    bool Number(int &value, int &digits)
    {
        SkipBlanks();
        value = digits = 0;
        // At most 9 digits are read, so the value fits in an int. A tenth digit is left unread,
        // and the parser then fails on it.
        while (pos < s.size() && s[pos].unicode() >= '0' && s[pos].unicode() <= '9' && digits < 9) {
            value = value * 10 + (s[pos].unicode() - '0');
            ++pos;
            ++digits;
        }
        return digits > 0;
    }
    bool Char(QChar c)
    {
        SkipBlanks();
        if (pos < s.size() && s[pos] == c) { ++pos; return true; }
        return false;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return pos >= s.size();
    }
};

enum class DateOrder { DMY, MDY, YMD };

// The first D, M or Y letter in either case decides the order; with none of them the order is day,
// month, year.
DateOrder OrderOf(const QString &fmt)
{
    for (QChar c : fmt) {
        const char16_t u = c.toUpper().unicode();
        if (u == 'D') return DateOrder::DMY;
        if (u == 'M') return DateOrder::MDY;
        if (u == 'Y') return DateOrder::YMD;
    }
    return DateOrder::DMY;
}

// Needs at least two numbers joined by the date separator. With only two, the year is the current
// one and year-first order reads month then day.
bool ScanDate(Scanner &sc, TDateTime &date, const TFormatSettings &fs)
{
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
    const bool three = sc.Char(fs.DateSeparator);
    if (three && !sc.Number(n3, l3)) return false;
    int y, m, d, yLen;
    const DateOrder order = OrderOf(fs.ShortDateFormat);
    if (!three) {
        y = CurrentDateTime().date().year();
        yLen = 4;
        if (order == DateOrder::MDY) { m = n1; d = n2; }
        else if (order == DateOrder::DMY) { d = n1; m = n2; }
        else { m = n1; d = n2; }
    } else if (order == DateOrder::DMY) {
        d = n1; m = n2; y = n3; yLen = l3;
    } else if (order == DateOrder::MDY) {
        m = n1; d = n2; y = n3; yLen = l3;
    } else {
        y = n1; m = n2; d = n3; yLen = l1;
    }
    // Only a year written with one or two digits is windowed. Example: in 2024 with a window of 50
    // the base is 1974, so 30 becomes 2030 and 80 becomes 1980. With a window of 0, 30 becomes
    // 2030 with no correction.
    if (y <= 99 && yLen <= 2) {
        const int base = CurrentDateTime().date().year() - fs.TwoDigitYearCenturyWindow;
        y += base / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
    }
    return TryEncodeDate(y, m, d, date);
}

bool ScanTime(Scanner &sc, TDateTime &time, const TFormatSettings &fs)
{
    int h, n = 0, s = 0, z = 0, len;
    if (!sc.Number(h, len)) return false;
    // Hours and minutes are required. Seconds and then milliseconds are optional, and milliseconds
    // may follow either the decimal separator or '.'.
    if (!sc.Char(fs.TimeSeparator) || !sc.Number(n, len)) return false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(s, len)) return false;
        if (sc.Char(fs.DecimalSeparator) || sc.Char(QLatin1Char('.'))) {
            if (!sc.Number(z, len)) return false;
        }
    }
    sc.SkipBlanks();
    const QStringView rest = QStringView(sc.s).mid(sc.pos);
    // The settings' marker is tried first, case-insensitively, then the two-letter fallback. The
    // result is the length to consume, and 0 means no marker.
    auto marker = [&](const QString &word, const char *fallback) {
        if (!word.isEmpty() && rest.startsWith(word, Qt::CaseInsensitive)) return int(word.size());
        if (rest.startsWith(QLatin1String(fallback), Qt::CaseInsensitive)) return 2;
        return 0;
    };
    if (int len2 = marker(fs.TimeAMString, "AM")) {
        // A marker needs an hour of 1..12. 12 AM becomes 0 and 12 PM stays 12.
        if (h == 0 || h > 12) return false;
        if (h == 12) h = 0;
        sc.pos += len2;
    } else if (int len3 = marker(fs.TimePMString, "PM")) {
        if (h == 0 || h > 12) return false;
        if (h != 12) h += 12;
        sc.pos += len3;
    }
    return TryEncodeTime(h, n, s, z, time);
}

} // namespace

bool TryStrToDate(const QString &s, TDateTime &value, const TFormatSettings &fs)
{
    Scanner sc{s};
    TDateTime d;
    if (!ScanDate(sc, d, fs) || !sc.AtEnd()) return false;
    value = d;
    return true;
}

bool TryStrToTime(const QString &s, TDateTime &value, const TFormatSettings &fs)
{
    Scanner sc{s};
    TDateTime t;
    if (!ScanTime(sc, t, fs) || !sc.AtEnd()) return false;
    value = t;
    return true;
}

bool TryStrToDateTime(const QString &s, TDateTime &value, const TFormatSettings &fs)
{
    Scanner sc{s};
    TDateTime d = 0, t = 0;
    if (ScanDate(sc, d, fs)) {
        if (!sc.AtEnd() && !ScanTime(sc, t, fs)) return false;
    } else {
        // If no date can be read, scanning restarts from the start and the text must then be a
        // time alone.
        sc.pos = 0;
        if (!ScanTime(sc, t, fs)) return false;
    }
    if (!sc.AtEnd()) return false;
    // The date and time are combined with the same sign rule as EncodeDateTime.
    value = d >= 0 ? d + t : d - t;
    return true;
}

TDateTime StrToDate(const QString &s, const TFormatSettings &fs)
{
    TDateTime v;
    // The message quotes the rejected text; the Try form gives false instead.
    if (!TryStrToDate(s, v, fs)) throw EConvertError(QStringLiteral("'%1' não é uma data válida").arg(s));
    return v;
}

TDateTime StrToTime(const QString &s, const TFormatSettings &fs)
{
    TDateTime v;
    if (!TryStrToTime(s, v, fs)) throw EConvertError(QStringLiteral("'%1' não é uma hora válida").arg(s));
    return v;
}

TDateTime StrToDateTime(const QString &s, const TFormatSettings &fs)
{
    TDateTime v;
    if (!TryStrToDateTime(s, v, fs)) throw EConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(s));
    return v;
}
