#pragma once
// Dates as TDateTime (days since 30 December 1899, the fraction being the
// time of day), their parts, and their text under the format settings.
#include "platform/core/SysUtils.h"
#include "platform/core/Types.h"
#include <QString>
#include <cstdint>

constexpr int64_t MSecsPerDay = 86400000;
// Day number of 30 December 1899 counted from 1 January of year 1 (day 1).
constexpr int32_t DateDelta = 693594;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month); // raises EConvertError outside 1..12

// Invalid parts raise EConvertError "Invalid argument to date encode" /
// "Invalid argument to time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime &date);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &time);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
void DecodeDate(TDateTime date, uint16_t &year, uint16_t &month, uint16_t &day);
void DecodeTime(TDateTime time, uint16_t &hour, uint16_t &min, uint16_t &sec, uint16_t &msec);
void DecodeDateTime(TDateTime dt, uint16_t &year, uint16_t &month, uint16_t &day,
                    uint16_t &hour, uint16_t &min, uint16_t &sec, uint16_t &msec);

int DayOfWeek(TDateTime date); // 1 = Sunday .. 7 = Saturday
// Same day months later (or earlier); a day past the target month's end
// becomes its last day. The time of day is kept.
TDateTime IncMonth(TDateTime date, int months = 1);
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);

TDateTime Date(); // today at midnight, local time
TDateTime Time(); // time of day
TDateTime Now();
// Fixes the clock that Date, Time and Now read (tests that must not depend
// on the day they run); 0 gives back the system clock.
void SetFixedNow(TDateTime value);

// Tokens: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s
// ss z zzz t tt am/pm a/p ampm, "/" and ":" as the settings' separators,
// '...' and "..." literal; m or mm right after h or hh means minutes.
QString FormatDateTime(const QString &fmt, TDateTime dt, const TFormatSettings &fs = FormatSettings());
QString DateToStr(TDateTime d, const TFormatSettings &fs = FormatSettings());
QString TimeToStr(TDateTime t, const TFormatSettings &fs = FormatSettings());
QString DateTimeToStr(TDateTime dt, const TFormatSettings &fs = FormatSettings());

// Reading by the short date format's order of day, month and year and the
// settings' separators; a two-digit year follows the century window.
// Failures raise EConvertError "'x' is not a valid date" / "... time" /
// "... date and time".
TDateTime StrToDate(const QString &s, const TFormatSettings &fs = FormatSettings());
TDateTime StrToTime(const QString &s, const TFormatSettings &fs = FormatSettings());
TDateTime StrToDateTime(const QString &s, const TFormatSettings &fs = FormatSettings());
bool TryStrToDate(const QString &s, TDateTime &value, const TFormatSettings &fs = FormatSettings());
bool TryStrToTime(const QString &s, TDateTime &value, const TFormatSettings &fs = FormatSettings());
bool TryStrToDateTime(const QString &s, TDateTime &value, const TFormatSettings &fs = FormatSettings());
