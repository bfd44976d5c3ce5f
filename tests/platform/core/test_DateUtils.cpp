/*
 * Tests the date and time helpers. A TDateTime is a double counting days from 30/12/1899, with the
 * time of day as its fraction, so noon is 0.5. Encoding checks its ranges and raises EConvertError
 * with a Portuguese message. FormatDateTime expands a token format under a TFormatSettings, and
 * StrToDate and its kin parse text back. Two tests touch shared state: SetFixedNow pins the clock
 * until it is called with 0, and the process-wide FormatSettings() is changed and its
 * ShortDateFormat restored.
 */
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include <QDateTime>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Keeps UTF-8 literals such as "sábado" intact when they become QString.
QString Q(const char *s) { return QString::fromUtf8(s); }
// Built once and passed explicitly, so most results do not depend on the global FormatSettings().
const TFormatSettings kBR = TFormatSettings::Brazilian();
const TFormatSettings kUS = TFormatSettings::UnitedStates();

} // namespace

TEST(DateUtils, EncodeAndDecode)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    // Dates before day zero are negative: 1/1/0001 lies 693593 days before it.
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);

    // Round trips over leap days, century rules and times.
    struct Case { int y, m, d, h, n, s, z; };
    // Covers leap days in 2024 and in 2000 (leap by the 400-year rule), 28/02/1900 (no leap day),
    // a negative date, both ends of the year range and millisecond 999.
    const Case cases[] = {{2024, 2, 29, 23, 59, 59, 999}, {1900, 2, 28, 0, 0, 0, 0}, {2000, 2, 29, 12, 30, 15, 250},
                          {1899, 12, 29, 6, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 1}, {9999, 12, 31, 23, 59, 59, 0},
                          {2026, 12, 12, 8, 5, 3, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.y * 10000 + c.m * 100 + c.d);
        const TDateTime dt = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.z);
        // Comparing the fields as vectors reports all seven at once when a round trip fails.
        uint16_t y, m, d, h, n, s, z;
        DecodeDateTime(dt, y, m, d, h, n, s, z);
        EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, z}), (std::vector<int>{c.y, c.m, c.d, c.h, c.n, c.s, c.z}));
    }
    // Values no calendar holds decode to zeros instead of overflowing.
    uint16_t yy, mm, dd;
    // 1e300 has no calendar day, so all three outputs are zero.
    DecodeDate(1e300, yy, mm, dd);
    EXPECT_EQ(yy + mm + dd, 0);
    // NaN formats as zeros, with weekday "dom" and an empty month name.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy ddd mmm"), std::nan(""), kBR), QStringLiteral("00/00/0000 dom "));

    // A negative value's time is its absolute fraction: 29/12/1899 06:00.
    uint16_t h, n, s, z;
    // The fraction is taken from 1.25, giving 0.25 of a day, which is hour 6. Taking it from the
    // value's floor would give hour 18.
    DecodeTime(-1.25, h, n, s, z);
    EXPECT_EQ(h, 6);

    struct Bad { int y, m, d; };
    // Covers a non-leap 29 February, months 13 and 0, year 0, 31 April and year 10000. Each must
    // raise the same message, so valid years run 1..9999.
    for (const Bad &b : {Bad{2025, 2, 29}, Bad{2025, 13, 1}, Bad{2025, 0, 1}, Bad{0, 1, 1}, Bad{2025, 4, 31}, Bad{10000, 1, 1}}) {
        try {
            EncodeDate(b.y, b.m, b.d);
            ADD_FAILURE() << b.y << "-" << b.m << "-" << b.d;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Argumento inválido para compor uma data"));
        }
    }
    try {
        // Hours run 0..23, minutes 0..59 and milliseconds 0..999; each bound is tested just past
        // its end.
        EncodeTime(24, 0, 0, 0);
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Argumento inválido para compor uma hora"));
    }
    EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(1, 0, 0, 1000), EConvertError);
}

TEST(DateUtils, CalendarHelpers)
{
    // Days of the week count from 1 for Sunday to 7 for Saturday.
    EXPECT_EQ(DayOfWeek(EncodeDate(2000, 1, 1)), 7); // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 13)), 1); // Sunday
    // Day value -1 still gives the right weekday (6, Friday), so negative dates are handled.
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 29)), 6);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2025, 4), 30);
    EXPECT_THROW(DaysInMonth(2025, 13), EConvertError);

    struct Case { int y, m, d, months, ey, em, ed; };
    // IncMonth clamps the day to the target month's length: 31/01/2025 + 1 gives 28/02/2025, or
    // the 29th in 2024. Negative counts cross years: 10/01/2025 - 13 gives 10/12/2023.
    const Case cases[] = {{2025, 1, 31, 1, 2025, 2, 28}, {2024, 1, 31, 1, 2024, 2, 29}, {2025, 3, 31, -1, 2025, 2, 28},
                          {2025, 12, 15, 1, 2026, 1, 15}, {2025, 1, 10, -13, 2023, 12, 10}, {2025, 5, 31, 12, 2026, 5, 31}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.months);
        EXPECT_EQ(IncMonth(EncodeDate(c.y, c.m, c.d), c.months), EncodeDate(c.ey, c.em, c.ed));
    }
    // The time of day goes along.
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2025, 1, 31) + 0.75), EncodeDate(2025, 2, 28) + 0.75);

}

TEST(DateUtils, ClockReadsAFixedMoment)
{
    // The last millisecond of a year checks that Date, Time and Now read the pinned value without
    // rolling into the next day.
    SetFixedNow(EncodeDateTime(2026, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(Date(), EncodeDate(2026, 12, 31));
    EXPECT_DOUBLE_EQ(Time(), EncodeTime(23, 59, 59, 999));
    EXPECT_DOUBLE_EQ(Now(), EncodeDateTime(2026, 12, 31, 23, 59, 59, 999));
    // A date typed without its year takes the clock's year.
    EXPECT_EQ(StrToDate(QStringLiteral("05/04")), EncodeDate(2026, 4, 5));
    // Released, the clock is the system's again.
    SetFixedNow(0);
    // Read after the clock is released. The tolerance of 1/24/60 of a day (one minute) absorbs the
    // time between the two reads.
    const QDateTime system = QDateTime::currentDateTime();
    const QDate d = system.date();
    const QTime t = system.time();
    EXPECT_NEAR(Now(), EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()),
                1.0 / 24 / 60);
}

TEST(DateUtils, FormatDateTimeTokens)
{
    // The parts 5, 7, 9 and 45 are single- or two-digit, so padded and unpadded tokens give
    // different text.
    const TDateTime dt = EncodeDateTime(2026, 12, 5, 14, 7, 9, 45); // a Saturday
    struct Case { const char *fmt; const char *br; };
    // m means minutes only right after an h token; otherwise it is the month. A marker switches
    // hours to a 12-hour clock and keeps its own case, while "ampm" takes its text from the
    // settings. Quoted text is copied as is.
    const Case cases[] = {
        {"dd/mm/yyyy", "05/12/2026"},
        {"d/m/yy", "5/12/26"},
        {"ddd dddd", "sáb sábado"},
        {"mmm mmmm", "dez dezembro"},
        {"dddd, dd \"de\" mmmm \"de\" yyyy", "sábado, 05 de dezembro de 2026"},
        {"hh:mm:ss", "14:07:09"},       // m after h means minutes
        {"h:n:s.z", "14:7:9.45"},
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"hh mm", "14 07"},
        {"dd mm hh", "05 12 14"},
        {"h:nn am/pm", "2:07 pm"},
        {"h:nn AM/PM", "2:07 PM"},
        {"h a/p", "2 p"},
        {"hh:nn ampm", "02:07 PM"},
        {"'dd' \"mm\" yyyy", "dd mm 2026"},
        {"ddddd", "05/12/2026"},
        {"dddddd", "sábado, 5 de dezembro de 2026"},
        {"t|tt", "14:07|14:07:09"},
        {"c", "05/12/2026 14:07:09"},
        {"yyyymmdd", "20261205"},
        {"hh:nn:ss.zz", "14:07:09.45"}, // two places for two letters
        {"hhh:nnn", "14:07"},
        {"Dd", "55"},                   // a run is one letter repeated, case included
        {"h:nn h:nn am/pm", "14:07 2:07 pm"}, // the next hour ends the look for a marker
        {"h 'am/pm'", "14 am/pm"},
        {"am/pm hh h", "pm 02 2"},       // a marker met before puts later hours on 12 hours
        {"##//aaa'''x'", "##//aaax"},  // runs of characters that stand for themselves
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(FormatDateTime(Q(c.fmt), dt, kBR), Q(c.br));
    }
    // A run as long as a file may hold is copied in one pass.
    const QString hashes(100000, QLatin1Char('#'));
    // 100000 '#' characters, none of them a token, must come back unchanged.
    EXPECT_EQ(FormatDateTime(hashes, dt, kBR), hashes);
    // With a zero time fraction, "c" prints only the date.
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2026, 12, 12), kBR), QStringLiteral("12/12/2026"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dddd, mmmm d, yyyy"), dt, kUS), QStringLiteral("Saturday, December 5, 2026"));
    // On the 12-hour clock, hour 0 shows as 12 AM.
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn AMPM"), EncodeTime(0, 5, 0, 0), kUS), QStringLiteral("12:05 AM"));

    // The separators come from the settings.
    TFormatSettings dots = kBR;
    // '/' and ':' in a format stand for the settings' separators, not for themselves.
    dots.DateSeparator = QLatin1Char('.');
    dots.TimeSeparator = QLatin1Char('h');
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), dt, dots), QStringLiteral("05.12.2026 14h07"));

    // The start-up sequence of the application: a long text through the
    // short date format, then "dd/mm/yyyy" for the rest of the run.
    TFormatSettings &fs = FormatSettings();
    // FormatSettings() is shared by the whole process, so the format is restored for the tests
    // that follow.
    const QString saved = fs.ShortDateFormat;
    fs.ShortDateFormat = QStringLiteral("dddd\", \"dd \"de\" mmmm \"de\" yyyy");
    EXPECT_EQ(DateToStr(EncodeDate(2026, 12, 12)), Q("sábado, 12 de dezembro de 2026"));
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    EXPECT_EQ(DateToStr(EncodeDate(2026, 12, 12)), QStringLiteral("12/12/2026"));
    fs.ShortDateFormat = saved;
    // With the default restored, the long time pads to hh:nn:ss, and DateTimeToStr joins date and
    // time with a space.
    EXPECT_EQ(TimeToStr(EncodeTime(9, 5, 0, 0)), QStringLiteral("09:05:00"));
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2026, 12, 12, 9, 5, 0, 0)), QStringLiteral("12/12/2026 09:05:00"));
}

TEST(DateUtils, ReadingDates)
{
    struct Case { const char *text; TDateTime value; };
    // Two-digit years fall in a window: 30 reads as 2030, 80 as 1980.
    const Case dates[] = {
        {"12/12/2026", EncodeDate(2026, 12, 12)},
        {" 1/2/2026 ", EncodeDate(2026, 2, 1)},
        {"29/02/2024", EncodeDate(2024, 2, 29)},
        {"05/06/30", EncodeDate(2030, 6, 5)},   // inside the 50-year window
        {"05/06/80", EncodeDate(1980, 6, 5)},
    };
    for (const Case &c : dates) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToDate(Q(c.text), kBR), c.value);
    }
    // US settings read the month first.
    EXPECT_EQ(StrToDate(QStringLiteral("12/31/2026"), kUS), EncodeDate(2026, 12, 31));
    // An impossible day, a wrong separator, empty text, trailing text and blank fields all make
    // TryStrToDate return false instead of raising.
    for (const char *bad : {"31/02/2026", "12-12-2026", "", "12/12/2026x", "  /  /    "}) {
        SCOPED_TRACE(bad);
        TDateTime v;
        EXPECT_FALSE(TryStrToDate(Q(bad), v, kBR));
    }
    try {
        // Without settings, the global ones are used, and the failure message quotes the input.
        StrToDate(QStringLiteral("31/02/2026"));
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'31/02/2026' não é uma data válida"));
    }

    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("14:30"), kBR), EncodeTime(14, 30, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("14:30:15"), kBR), EncodeTime(14, 30, 15, 0));
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("2:30 PM"), kUS), EncodeTime(14, 30, 0, 0));
    // 12:00 AM is midnight, 0.0.
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("12:00 AM"), kUS), 0.0);
    EXPECT_THROW(StrToTime(QStringLiteral("25:00"), kBR), EConvertError);
    try {
        StrToTime(QStringLiteral("x"));
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'x' não é uma hora válida"));
    }
    // Accepts a date with a time, a date alone or a time alone. A trailing part that does not
    // parse fails the whole text.
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("12/12/2026 10:30:00"), kBR), EncodeDateTime(2026, 12, 12, 10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("12/12/2026"), kBR), EncodeDate(2026, 12, 12));
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("10:30"), kBR), EncodeTime(10, 30, 0, 0));
    try {
        StrToDateTime(QStringLiteral("12/12/2026 99"));
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'12/12/2026 99' não é uma data e hora válida"));
    }
    // What DateToStr writes, StrToDate reads.
    const TDateTime d = EncodeDate(2031, 7, 4);
    // Under the same global settings, DateToStr's output reads back to the same value.
    EXPECT_EQ(StrToDate(DateToStr(d)), d);
}
