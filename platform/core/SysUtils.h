#pragma once
// Format settings and the number and text routines every layer shares.
// Numbers become text only through these routines (and FormatDateTime in
// DateUtils.h), always under a TFormatSettings: the process-wide one by
// default, which is Brazilian.
#include "platform/core/Types.h"
#include "platform/core/Files.h" // file-name routines live there
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>

class Variant;

struct TFormatSettings {
    QChar DecimalSeparator;
    QChar ThousandSeparator;
    QChar DateSeparator;
    QChar TimeSeparator;
    QChar ListSeparator;
    QString CurrencyString;
    // Placement of the currency symbol: 0 "R$1", 1 "1R$", 2 "R$ 1", 3 "1 R$".
    uint8_t CurrencyFormat = 2;
    // Negative money, the 16 classic layouts (0 "(R$1)" .. 15 "(1 R$)").
    uint8_t NegCurrFormat = 9;
    uint8_t CurrencyDecimals = 2;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    QString ShortMonthNames[12];
    QString LongMonthNames[12];
    QString ShortDayNames[7]; // Sunday first
    QString LongDayNames[7];
    int TwoDigitYearCenturyWindow = 50;

    static TFormatSettings Brazilian();
    static TFormatSettings UnitedStates(); // for files written in the C convention
};

// The process-wide settings (Brazilian at start). The application changes
// fields at run time, e.g. FormatSettings().ShortDateFormat.
TFormatSettings &FormatSettings();

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// One argument of Format. Booleans are accepted as arguments but no
// conversion takes them, as in the framework.
class TFormatArg {
public:
    enum Kind : uint8_t { Integer, Int64, Extended, Currency_, Boolean, String, Char, Pointer };
    TFormatArg(int v) : m_kind(Integer), m_i(v) {}
    TFormatArg(unsigned v) : m_kind(Int64), m_i(v) {}
    TFormatArg(long v) : m_kind(Int64), m_i(v) {}
    TFormatArg(long long v) : m_kind(Int64), m_i(v) {}
    TFormatArg(unsigned long v) : m_kind(Int64), m_i(int64_t(v)) {}
    TFormatArg(double v) : m_kind(Extended), m_e(v) {}
    TFormatArg(long double v) : m_kind(Extended), m_e(v) {}
    TFormatArg(Currency v) : m_kind(Currency_), m_i(v.Scaled) {}
    TFormatArg(bool v) : m_kind(Boolean), m_i(v) {}
    TFormatArg(const QString &v) : m_kind(String), m_s(v) {}
    TFormatArg(QChar v) : m_kind(Char), m_s(v) {}
    TFormatArg(const void *p) : m_kind(Pointer), m_i(int64_t(reinterpret_cast<uintptr_t>(p))) {}
    TFormatArg(const char *) = delete;
    // The argument form of a variant: integers, floats, dates, Booleans
    // and texts as their kinds; other kinds give the integer 0.
    static TFormatArg FromVariant(const Variant &v);

    Kind kind() const { return m_kind; }
    int64_t integer() const { return m_i; }
    long double extended() const { return m_e; }
    const QString &string() const { return m_s; }

private:
    Kind m_kind;
    int64_t m_i = 0;
    long double m_e = 0;
    QString m_s;
};

// Format: %[index:][-][width][.precision]type with d u e f g n m p s x,
// '*' taking width or precision from the arguments, %% a percent sign.
// A bad specifier or argument raises EConvertError "Format '...' invalid
// or incompatible with argument"; a missing one "No argument for format '...'".
// Widths and precisions (written or given by "*") are kept to
// kMaxFormatWidth characters, far more than a line of a page shows, so that
// "%999999999d" read from a file makes no gigabyte text.
inline constexpr int kMaxFormatWidth = 4096;
QString Format(const QString &fmt, std::initializer_list<TFormatArg> args);
QString Format(const QString &fmt, const TFormatArg *args, int count,
               const TFormatSettings &fs = FormatSettings());

// Float text. Rounding to the shown digits is half away from zero, as the
// framework's float text does (Round and Trunc below are different).
QString FloatToStr(double value, const TFormatSettings &fs = FormatSettings());
// The most decimals a float text shows.
inline constexpr int kMaxFloatDecimals = 18;
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings &fs = FormatSettings());
// Fixed-point text with exactly `digits` decimals (at most 18), the given
// separator, no grouping and never an exponent: numbers in files. With
// `significant` below 18 the value is first rounded to that many significant
// digits, so that it rounds as the decimal a person reads (15 turns the
// double 595.27499999999997726 back into 595.275, giving 595.28).
QString FloatToStrFixed(double value, int digits, QChar decimalSeparator, int significant = 18);
// The same text with "." as Latin-1 bytes, for writers of many numbers.
QByteArray FloatToStrFixedBytes(double value, int digits, int significant = 18);
// Sections "positive;negative;zero"; 0 # . , E+ E- e+ e-, "..." '...'.
QString FormatFloat(const QString &fmt, double value, const TFormatSettings &fs = FormatSettings());
QString FormatCurr(const QString &fmt, Currency value, const TFormatSettings &fs = FormatSettings());
QString CurrToStr(Currency value, const TFormatSettings &fs = FormatSettings());
QString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings &fs = FormatSettings());

// Text to float with the settings' decimal separator only; blanks around
// are allowed. Failure raises EConvertError "'x' is not a valid floating point value".
double StrToFloat(const QString &s, const TFormatSettings &fs = FormatSettings());
bool TryStrToFloat(const QString &s, double &value, const TFormatSettings &fs = FormatSettings());
double StrToFloatDef(const QString &s, double def, const TFormatSettings &fs = FormatSettings());
// The report engine's reader: every "," and "." is taken as the decimal
// separator and blanks are dropped, so "1.5", "1,5" and "1 000,5" all read.
double StrToFloatEitherSeparator(const QString &s);
Currency StrToCurr(const QString &s, const TFormatSettings &fs = FormatSettings());
bool TryStrToCurr(const QString &s, Currency &value, const TFormatSettings &fs = FormatSettings());

// Integers: decimal, or hexadecimal after "$" or "0x"; leading blanks and
// a sign allowed. Failure raises EConvertError "'x' is not a valid integer value".
QString IntToStr(int64_t value);
QString UIntToStr(uint64_t value);
QString IntToHex(int64_t value, int digits);
int32_t StrToInt(const QString &s);
int64_t StrToInt64(const QString &s);
int32_t StrToIntDef(const QString &s, int32_t def);
int64_t StrToInt64Def(const QString &s, int64_t def);
bool TryStrToInt(const QString &s, int32_t &value);
bool TryStrToInt64(const QString &s, int64_t &value);

// Booleans: "True"/"False" (any case) or a number (non-zero is True).
QString BoolToStr(bool b, bool useBoolStrs = false); // "-1"/"0" or "True"/"False"
bool StrToBool(const QString &s);
bool TryStrToBool(const QString &s, bool &value);

// Rounding: half to even; Trunc toward zero. Out of the 64-bit range they
// raise EInvalidOp "Invalid floating point operation".
int64_t Round(double x);
int64_t Trunc(double x);
double Int(double x);
double Frac(double x);
// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Strings, 1-based like the scripts see them.
QString Trim(const QString &s);      // drops characters up to the blank (0..32)
QString TrimLeft(const QString &s);
QString TrimRight(const QString &s);
QString UpperCase(const QString &s); // a..z only
QString LowerCase(const QString &s); // A..Z only
QString AnsiUpperCase(const QString &s); // every letter
QString AnsiLowerCase(const QString &s);
int CompareStr(const QString &a, const QString &b);     // by UTF-16 units
int CompareText(const QString &a, const QString &b);    // a..z folded, then by units
int AnsiCompareText(const QString &a, const QString &b); // locale-aware, no case
int AnsiCompareStr(const QString &a, const QString &b);  // locale-aware
bool SameText(const QString &a, const QString &b);
bool AnsiSameText(const QString &a, const QString &b);
QString QuotedStr(const QString &s);              // 'it''s'
QString AnsiQuotedStr(const QString &s, QChar quote);
QString AnsiDequotedStr(const QString &s, QChar quote);
enum TReplaceFlag : uint8_t { rfReplaceAll = 1, rfIgnoreCase = 2 };
QString StringReplace(const QString &s, const QString &oldPattern, const QString &newPattern, int flags);
int Pos(const QString &sub, const QString &s);               // 0 when absent
int PosEx(const QString &sub, const QString &s, int offset);
QString Copy(const QString &s, int index, int count);       // clipped at both ends
void Delete(QString &s, int index, int count);
void Insert(const QString &source, QString &s, int index);
QString StringOfChar(QChar c, int count);
QString NameCase(const QString &s);
