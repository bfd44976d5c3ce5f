/*
 * Checks the number and text conversions. Most calls pass fixed Brazilian (comma decimal, dot
 * grouping) or US settings, so results do not depend on the process. Covered are FormatFloat
 * pictures, FloatToStr and FloatToStrF forms, the fixed forms used for files, and the exact
 * decimal digits of a double. Also covered are Format specifiers and their errors, number parsing,
 * rounding, integer text and string helpers. Msg turns a thrown Exception into "ClassName:
 * message", so error texts compare as plain strings.
 */
#include "common/Missing.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FloatText.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"
#include <gtest/gtest.h>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <functional>

namespace {

// Builds a QString from UTF-8, as the literals here hold accented letters.
QString Q(const char *s) { return QString::fromUtf8(s); }

// Returns "no error" when nothing is thrown, so a missing exception shows up as a plain mismatch.
QString Msg(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return QLatin1String(e.ClassName()) + QStringLiteral(": ") + e.Message();
    }
    return QStringLiteral("no error");
}

// Fixed settings objects. Only the calls that pass none (as at 615) depend on the process-wide
// settings.
const TFormatSettings kBR = TFormatSettings::Brazilian();
const TFormatSettings kUS = TFormatSettings::UnitedStates();

} // namespace

TEST(SysUtils, FormatFloatPictures)
{
    struct Case { const char *fmt; double value; const char *br; const char *us; };
    // Sections split by ";" are for positive, negative and zero values. An empty negative section,
    // as in "0.00;;", falls back to the positive one, and quoted text is copied as is. "#" shows
    // no digit for zero, and "#.##" shows 0.5 as ",5" with no leading zero. Two integer places
    // before E move the exponent: 12345 becomes 12.35E+03. 999999.5 rounds up to 1000000, which
    // gains a third group separator.
    const Case cases[] = {
        {"#,##0.00", 1234.5, "1.234,50", "1,234.50"},
        {"#,##0.00", 1234567.891, "1.234.567,89", "1,234,567.89"},
        {"#,##0.00", 0.5, "0,50", "0.50"},
        {"#,##0.00", -2.5, "-2,50", "-2.50"},
        {"#,##0.00", 0.125, "0,13", "0.13"},      // halves away from zero
        {"#,##0.00", 2.675, "2,67", "2.67"},      // the binary value lies below the half
        {"#,##0.00", -0.001, "0,00", "0.00"},     // no sign on a value shown as zero
        {"0", 2.5, "3", "3"},
        {"0", -2.5, "-3", "-3"},
        {"00000", 42, "00042", "00042"},
        {"#.##", 0.5, ",5", ".5"},
        {"0.##", 1, "1", "1"},
        {"0.0#", 1.5, "1,5", "1.5"},
        {"#", 0, "", ""},
        {"0.00;(0.00)", -3.456, "(3,46)", "(3.46)"},
        {"0.00;(0.00);zero", 0, "zero", "zero"},
        {"0.00;;\"nada\"", 0, "nada", "nada"},
        {"\"R$ \"#,##0.00", 1234.5, "R$ 1.234,50", "R$ 1,234.50"},
        {"'#'0", 7, "#7", "#7"},
        {"0.00E+00", 12345, "1,23E+04", "1.23E+04"},
        {"00.00E+00", 12345, "12,35E+03", "12.35E+03"},
        {"0.0E-0", 0.00123, "1,2E-3", "1.2E-3"},
        {"", 1.5, "1,5", "1.5"},
        {"#,##0", 999999.5, "1.000.000", "1,000,000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fmt) + " " + std::to_string(c.value));
        EXPECT_EQ(FormatFloat(Q(c.fmt), c.value, kBR), Q(c.br));
        EXPECT_EQ(FormatFloat(Q(c.fmt), c.value, kUS), Q(c.us));
    }
    // NaN prints "NAN" whatever the picture.
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), std::nan(""), kBR), QStringLiteral("NAN"));
    // The currency keeps 4 decimal places, so the largest scaled value is 922337203685477.5807,
    // which rounds to ",58" at two places.
    EXPECT_EQ(FormatCurr(QStringLiteral("#,##0.00"), Currency::FromScaled(9223372036854775807LL), kBR),
              QStringLiteral("922.337.203.685.477,58"));
    // The process-wide settings are Brazilian.
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5), QStringLiteral("1.234,50"));
}

TEST(SysUtils, FloatTexts)
{
    struct Case { double value; const char *text; };
    // The general form keeps 15 significant digits: 0.1 + 0.2 prints "0,3". 1e15 has 16 digits and
    // so switches to exponent form. 0.0001 stays fixed but 0.00001 does not. 2/3 × 1e16 shows the
    // rounding to 15 digits.
    const Case general[] = {
        {0, "0"}, {1.5, "1,5"}, {-2, "-2"}, {0.1 + 0.2, "0,3"}, {1.0 / 3, "0,333333333333333"},
        {123456789012345.0, "123456789012345"}, {1e15, "1E15"}, {1e20, "1E20"}, {0.0001, "0,0001"},
        {0.00001, "1E-5"}, {-1.5e-7, "-1,5E-7"}, {2.0 / 3 * 1e16, "6,66666666666667E15"},
    };
    for (const Case &c : general) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStr(c.value, kBR), Q(c.text));
    }
    // Whole numbers take a shortcut: the same text as the general form.
    for (double v : {-0.0, 1.0, -1.0, 45000.0, 999999999999999.0, -999999999999999.0, 1e15, -1e15, 9007199254740992.0,
                     -123456789.0, 0.5, std::nan("")}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(FloatToStr(v, kBR), FloatToStrF(v, TFloatFormat::ffGeneral, 15, 0, kBR));
    }
    struct FCase { double value; TFloatFormat f; int precision, digits; const char *text; };
    // Precision rounds significant digits before digits sets the decimals: at precision 5,
    // 1234.5678 becomes 1234.6, shown as "1234,60". A fixed value too long for the precision, such
    // as 1e25, falls back to exponent form. In ffExponent, digits is the least number of exponent
    // digits, hence "E-004".
    const FCase forms[] = {
        {1234.5678, TFloatFormat::ffFixed, 15, 2, "1234,57"},
        {1234.5678, TFloatFormat::ffFixed, 5, 2, "1234,60"},
        {1234.5678, TFloatFormat::ffNumber, 15, 2, "1.234,57"},
        {-1234.5, TFloatFormat::ffNumber, 15, 0, "-1.235"},
        {1234.5, TFloatFormat::ffCurrency, 15, 2, "R$ 1.234,50"},
        {-1234.5, TFloatFormat::ffCurrency, 15, 2, "-R$ 1.234,50"},
        {1234.5, TFloatFormat::ffExponent, 4, 2, "1,235E+03"},
        {0.000123, TFloatFormat::ffExponent, 3, 3, "1,23E-004"},
        {1e25, TFloatFormat::ffFixed, 15, 2, "1E25"},
        {INFINITY, TFloatFormat::ffFixed, 15, 2, "INF"},
        {-INFINITY, TFloatFormat::ffGeneral, 15, 0, "-INF"},
    };
    for (const FCase &c : forms) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStrF(c.value, c.f, c.precision, c.digits, kBR), Q(c.text));
    }
    // US settings show a negative currency in parentheses, while Brazilian ones put "-" before the
    // symbol.
    EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 15, 2, kUS), QStringLiteral("($1,234.50)"));

    // Numbers in files: fixed decimals, the given separator, never grouped
    // and never in exponent form.
    struct XCase { double value; int digits; char sep; const char *text; };
    // FloatToStrFixed uses the given separator, and the Bytes form always writes "." as Latin-1. A
    // value shown as zero gets no sign, and a negative digit count gives no decimals here (0.5
    // becomes "1").
    const XCase fixed[] = {
        {1234.5, 2, '.', "1234.50"}, {1234.5, 2, ',', "1234,50"}, {-0.001, 2, '.', "0.00"},
        {0.125, 2, '.', "0.13"}, {2.675, 2, '.', "2.67"}, {2.5, 0, '.', "3"}, {-7, 1, '.', "-7.0"},
        {1e20, 1, '.', "100000000000000000000.0"}, {0.5, -1, '.', "1"},
    };
    for (const XCase &c : fixed) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStrFixed(c.value, c.digits, QLatin1Char(c.sep)), Q(c.text));
        EXPECT_EQ(FloatToStrFixedBytes(c.value, c.digits), Q(c.text).replace(QLatin1Char(c.sep), QLatin1Char('.')).toLatin1());
    }
    // The last argument rounds to 15 significant digits first: 595.275 lies just below the half in
    // binary, but its 15-digit text ends in 5 and so rounds up.
    EXPECT_EQ(FloatToStrFixedBytes(595.275, 2, 15), QByteArray("595.28"));
    // -1e300 with one decimal makes a sign, 301 integer digits and ".0", 304 characters in all.
    EXPECT_EQ(FloatToStrFixedBytes(-1e300, 1, 15).size(), 1 + 301 + 2) << "the longest texts fit";
    // Rounded as read: the double nearest 2.675 lies below it.
    EXPECT_EQ(FloatToStrFixed(2.675, 2, QLatin1Char('.'), 15), QStringLiteral("2.68"));
    EXPECT_EQ(FloatToStrFixed(595.275, 2, QLatin1Char('.'), 15), QStringLiteral("595.28"));
    EXPECT_EQ(FloatToStrFixed(-0.125, 2, QLatin1Char('.'), 15), QStringLiteral("-0.13"));
    // CurrToStr drops trailing zeros, giving "1234,5".
    EXPECT_EQ(CurrToStr(Currency::FromDouble(1234.5), kBR), QStringLiteral("1234,5"));
    EXPECT_EQ(CurrToStrF(Currency::FromDouble(-0.5), TFloatFormat::ffCurrency, 2, kBR), QStringLiteral("-R$ 0,50"));
}

// The digits every float text starts from are the exact binary value's
// first 18, as printf's "%.17e" gives them: values where a shortest or
// 17-digit form would differ, the range ends, and random bit patterns.
TEST(SysUtils, DecimalDigitsOfTheExactBinaryValue)
{
    // The fixed list adds subnormals, the smallest and largest doubles, and values just past 2^53.
    std::vector<double> values = {0.1, 2.675, 595.275, 0.3, 1.0 / 3, 123456789012345678.0, 9007199254740993.0,
                                  1e-320, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -7.5, 1e22, 1e23};
    // A xorshift generator with a fixed seed gives the same 5000 bit patterns on every run.
    // Infinities, NaNs and zeros are skipped.
    quint64 bits = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 5000; ++i) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v) && v != 0)
            values.push_back(v);
    }
    for (const double v : values) {
        char buf[40];
        // The sign is dropped here because d.negative is checked apart.
        std::snprintf(buf, sizeof buf, "%.17e", std::fabs(v));
        std::string digits;
        const char *p = buf;
        for (; *p != 'e'; ++p)
            if (*p != '.')
                digits += *p;
        // DecimalDigits holds no trailing zeros: 0.5 prints "5.00000000000000000e-01", leaving the
        // single digit "5".
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        const DecimalDigits d = DecimalDigits::FromDouble(v);
        ASSERT_EQ(std::string(d.digits, size_t(d.count)), digits) << buf;
        // DecimalDigits puts the point before the first digit, so its exponent is printf's plus
        // one. For 2.675, "2.67499999999999982e+00" gives exponent 1.
        ASSERT_EQ(d.exponent, std::atoi(p + 1) + 1) << buf;
        ASSERT_EQ(d.negative, v < 0) << buf;
    }
}

TEST(SysUtils, FormatSpecifiers)
{
    struct Case { const char *fmt; std::vector<TFormatArg> args; const char *text; };
    // %d takes the full 64-bit value, yet %u and %x show -1 as 32 bits. "%.3d" pads digits after
    // the sign. %f defaults to 2 decimals and %e to 15 significant digits with a 3-digit exponent,
    // and a width below the text's length cuts nothing. After "%1:s" and "%0:s", the plain "%s"
    // takes the argument after index 0. In "%-*.*f", width 6 and precision 1 turn 2.25 into "2,3"
    // padded on the right.
    const std::vector<Case> cases = {
        {"%d", {42}, "42"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.3d", {-5}, "-005"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%d", {static_cast<long long>(1) << 40}, "1099511627776"},
        {"%f", {2.5}, "2,50"},
        {"%2.2f", {3.14159}, "3,14"},
        {"%.0f", {2.5}, "3"},
        {"%8.3f|", {-1.5}, "  -1,500|"},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"%.3e", {1234.5}, "1,23E+003"},
        {"%g", {1234.5}, "1234,5"},
        {"%g", {1e20}, "1E20"},
        {"%n", {1234567.891}, "1.234.567,89"},
        {"%.0n", {1234.5}, "1.235"},
        {"%m", {1234.5}, "R$ 1.234,50"},
        {"%m", {-1234.5}, "-R$ 1.234,50"},
        {"%m", {Currency::FromDouble(7.5)}, "R$ 7,50"},
        {"%s and %s", {Q("a"), Q("b")}, "a and b"},
        {"%.2s|%4s|%-4s|", {Q("abcdef"), Q("ab"), Q("ab")}, "ab|  ab|ab  |"},
        {"%1:s %0:s %s", {Q("a"), Q("b")}, "b a b"},
        {"%*d|%-*.*f|", {4, 7, 6, 1, 2.25}, "   7|2,3   |"},
        {"100%%", {}, "100%"},
        {"%s", {QChar(u'ç')}, "ç"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(Format(Q(c.fmt), c.args.data(), int(c.args.size()), kBR), Q(c.text));
    }
    // A pointer prints as 16 hex digits, here all zeros for null.
    EXPECT_EQ(Format(QStringLiteral("%p"), {static_cast<const void *>(nullptr)}), QStringLiteral("0000000000000000"));
    EXPECT_EQ(Format(QStringLiteral("%2.2f"), {12.5}), QStringLiteral("12,50"));
    // Widths and precisions from a file or a script are kept to what a line
    // could show, written or given by "*", instead of making gigabytes.
    const std::pair<const char *, int> huge[] = {{"%999999999d", 1}, {"%.999999999d", 1}, {"%*d", INT_MAX}};
    for (const auto &[fmt, arg] : huge) {
        SCOPED_TRACE(fmt);
        const TFormatArg args[] = {arg, 1};
        EXPECT_EQ(Format(Q(fmt), args, 2, kBR).size(), kMaxFormatWidth);
    }

    struct Err { const char *name; std::function<void()> op; const char *message; };
    // Each message quotes the whole format text, not just the bad specifier. A "%" at the very end
    // is an invalid format, not a missing argument.
    const Err errors[] = {
        {"float for %d", [] { Format(QStringLiteral("%d"), {1.5}); },
         "EConvertError: Formato '%d' inválido ou incompatível com o argumento"},
        {"integer for %f", [] { Format(QStringLiteral("%f"), {1}); },
         "EConvertError: Formato '%f' inválido ou incompatível com o argumento"},
        {"Boolean for %s", [] { Format(QStringLiteral("x=%s"), {true}); },
         "EConvertError: Formato 'x=%s' inválido ou incompatível com o argumento"},
        {"unknown type", [] { Format(QStringLiteral("%k"), {1}); },
         "EConvertError: Formato '%k' inválido ou incompatível com o argumento"},
        {"missing argument", [] { Format(QStringLiteral("%d %d"), {1}); },
         "EConvertError: Falta o argumento do formato '%d %d'"},
        {"lone percent", [] { Format(QStringLiteral("50%"), {}); },
         "EConvertError: Formato '50%' inválido ou incompatível com o argumento"},
    };
    for (const Err &e : errors) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(Msg(e.op), Q(e.message));
    }
}

TEST(SysUtils, FormatArgumentsFromVariants)
{
    struct Case { const char *fmt; Variant v; const char *text; };
    // A byte and a 64-bit integer both serve %d, and a currency or a date serves %f through its
    // number. Null reads as 0.
    const Case cases[] = {
        {"%d", Variant(uint8_t(200)), "200"},
        {"%d", Variant(int64_t(1) << 40), "1099511627776"},
        {"%.1f", Variant(Currency::FromDouble(2.25)), "2,3"},
        {"%.0f", Variant::FromDate(45000.25), "45000"},
        {"%s", Variant::FromString(QString(300, QLatin1Char('x')), varString), nullptr},
        {"%d", Variant::Null(), "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fmt);
        const TFormatArg arg = TFormatArg::FromVariant(c.v);
        const QString text = Format(Q(c.fmt), &arg, 1, kBR);
        if (c.text) EXPECT_EQ(text, Q(c.text));
        else EXPECT_EQ(text.size(), 255); // an 8-bit string is a short string
    }
    const TFormatArg flag = TFormatArg::FromVariant(Variant(true));
    // A Boolean variant is refused by %s, as a plain Boolean argument is.
    EXPECT_THROW(Format(QStringLiteral("%s"), &flag, 1, kBR), EConvertError);
}

// The GUI switches the C library to the desktop's locale; a Brazilian
// desktop must not change how numbers are read.
TEST(SysUtils, ReadingNumbersIgnoresTheCLocale)
{
    // The C locale is saved so it can be put back right after the one call, before any check that
    // might fail.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "pt_BR.UTF-8"))
        SKIP_MISSING("locale pt_BR.UTF-8 is not installed (tools/install-deps.sh installs it)");
    double v = 0;
    // Under a comma-decimal C locale, a parser that used the C library could still pass or fail by
    // chance. Only kBR's separator should decide the result.
    const bool ok = TryStrToFloat(QStringLiteral("12,5"), v, kBR);
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(v, 12.5);
}

TEST(SysUtils, ReadingNumbers)
{
    struct Ok { const char *text; double value; };
    // Floats accept blanks around them, a missing integer part (",5") or a missing fraction part
    // ("1,"), and an exponent in either case.
    const Ok floats[] = {{"1,5", 1.5}, {" -2,25 ", -2.25}, {"3", 3}, {",5", 0.5}, {"1,", 1}, {"1,5E3", 1500}, {"+1e-2", 0.01}};
    for (const Ok &c : floats) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(StrToFloat(Q(c.text), kBR), c.value);
    }
    // With Brazilian settings, "." is neither the decimal separator nor accepted as grouping, and
    // a second comma fails too.
    for (const char *bad : {"1.5", "", "abc", "1,5,0", "1e", "1 5", "1.000,5"}) {
        SCOPED_TRACE(bad);
        double v;
        EXPECT_FALSE(TryStrToFloat(Q(bad), v, kBR));
    }
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("1.5"), kUS), 1.5);
    // The process-wide settings are Brazilian, so "1.5" fails with this message.
    EXPECT_EQ(Msg([] { StrToFloat(QStringLiteral("1.5")); }),
              QStringLiteral("EConvertError: '1.5' não é um valor numérico válido"));

    // The report engine's reader takes either separator and drops blanks.
    EXPECT_DOUBLE_EQ(StrToFloatEitherSeparator(QStringLiteral("1.5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatEitherSeparator(QStringLiteral("1,5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatEitherSeparator(QStringLiteral("1 000,5")), 1000.5);
    // Mixing both separators is refused, while spaces between digits are dropped, as "1 000,5"
    // shows.
    EXPECT_THROW(StrToFloatEitherSeparator(QStringLiteral("1.000,5")), EConvertError);
    // Whole numbers read as the general conversion reads them, at every
    // length; signs and digits alone are no number.
    for (const char *whole : {"0", "-0", "007", "-12", "123456789012345", "-123456789012345", "1234567890123456",
                              "99999999999999999", "12 ", "1e3", "+5"}) {
        SCOPED_TRACE(whole);
        // The expected value comes from the general reader with the spaces removed. The signbit
        // check makes "-0" give negative zero on both paths.
        QString general = QString::fromLatin1(whole).remove(QLatin1Char(' '));
        double expected = 0;
        ASSERT_TRUE(TryStrToFloat(general, expected, FormatSettings()));
        const double v = StrToFloatEitherSeparator(QString::fromLatin1(whole));
        EXPECT_EQ(v, expected);
        EXPECT_EQ(std::signbit(v), std::signbit(expected));
    }
    for (const char *bad : {"-", "", "--1", "1-"})
        EXPECT_THROW(StrToFloatEitherSeparator(QString::fromLatin1(bad)), EConvertError) << bad;

    struct Int { const char *text; int32_t value; };
    // Hex takes "$" or "0x", and "$FFFFFFFF" wraps to -1 as 32 bits. Leading blanks are allowed
    // but, unlike floats, trailing ones are not (see "42 " below).
    const Int ints[] = {{"42", 42}, {"  -7", -7}, {"$FF", 255}, {"0x10", 16}, {"$FFFFFFFF", -1},
                        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}};
    for (const Int &c : ints) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToInt(Q(c.text)), c.value);
    }
    for (const char *bad : {"12a", "", "2147483648", "1.0", "42 ", "$"}) {
        SCOPED_TRACE(bad);
        int32_t v;
        EXPECT_FALSE(TryStrToInt(Q(bad), v));
    }
    EXPECT_EQ(Msg([] { StrToInt(QStringLiteral("abc")); }), QStringLiteral("EConvertError: 'abc' não é um número inteiro válido"));
    EXPECT_EQ(StrToInt64(QStringLiteral("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), 9), 9);
    EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
    // The digit count is a minimum, and a negative value prints as 64-bit two's complement, so 16
    // digits come out.
    EXPECT_EQ(IntToHex(-1, 2), QStringLiteral("FFFFFFFFFFFFFFFF"));

    // The default text for true is the numeric "-1". The second argument true asks for the word
    // form instead.
    EXPECT_EQ(BoolToStr(true), QStringLiteral("-1"));
    EXPECT_EQ(BoolToStr(false, true), QStringLiteral("False"));
    EXPECT_TRUE(StrToBool(QStringLiteral("TRUE")));
    EXPECT_TRUE(StrToBool(QStringLiteral("-1")));
    EXPECT_FALSE(StrToBool(QStringLiteral("0")));
    EXPECT_EQ(Msg([] { StrToBool(QStringLiteral("talvez")); }), QStringLiteral("EConvertError: 'talvez' não é um valor lógico válido"));
    // Currency keeps 4 decimal places: 1234,56 × 10000 = 12345600.
    EXPECT_EQ(StrToCurr(QStringLiteral("1234,56")).Scaled, 12345600);
}

TEST(SysUtils, Rounding)
{
    struct Case { double x; int64_t round, trunc; };
    // Round sends halves to the even neighbour (2.5 to 2, 3.5 to 4, 0.5 to 0), unlike the pictures
    // above, which go away from zero. Trunc cuts toward zero.
    const Case cases[] = {{2.5, 2, 2}, {3.5, 4, 3}, {-2.5, -2, -2}, {-2.7, -3, -2}, {0.5, 0, 0}, {1.5, 2, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Round(c.x), c.round);
        EXPECT_EQ(Trunc(c.x), c.trunc);
    }
    // A value outside the 64-bit range throws EInvalidOp instead of wrapping.
    EXPECT_THROW(Round(1e30), EInvalidOp);
    EXPECT_DOUBLE_EQ(Int(2.7), 2.0);
    EXPECT_DOUBLE_EQ(Frac(-2.25), -0.25);
    // 5 × 3 / 2 = 7.5, which MulDiv rounds away from zero. A zero divisor gives -1, not an
    // exception.
    EXPECT_EQ(MulDiv(5, 3, 2), 8);    // 7.5 away from zero
    EXPECT_EQ(MulDiv(-5, 3, 2), -8);
    EXPECT_EQ(MulDiv(7, 1, 3), 2);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(SysUtils, IntegerTexts)
{
    struct Case { int64_t value; const char *text; };
    // INT64_MIN is there because its magnitude does not fit in int64.
    const Case cases[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {10, "10"}, {-100, "-100"},
                          {INT64_MAX, "9223372036854775807"}, {INT64_MIN, "-9223372036854775808"}};
    for (const Case &c : cases)
        EXPECT_EQ(IntToStr(c.value), Q(c.text));
}

TEST(SysUtils, Strings)
{
    EXPECT_EQ(Trim(Q("\t a b \r\n")), Q("a b"));
    EXPECT_EQ(TrimLeft(Q("  a ")), Q("a "));
    EXPECT_EQ(TrimRight(Q("  a ")), Q("  a"));
    // UpperCase and LowerCase change ASCII letters only, so "ç", "ã" and "Á" stay as they are. The
    // Ansi forms handle every letter.
    EXPECT_EQ(UpperCase(Q("ação")), Q("AçãO"));
    // Every letter, as Unicode upper-cases it (the ASCII path must agree).
    for (const char *text : {"ação", "", "abc_1", "ABC", "aBc", "Zz9", "maß", "x\u00ff", "~{|}a"})
        EXPECT_EQ(AnsiUpperCase(QString::fromUtf8(text)), QString::fromUtf8(text).toUpper()) << text;
    EXPECT_EQ(LowerCase(Q("ÁB")), Q("Áb"));
    EXPECT_LT(CompareText(Q("abc"), Q("ABD")), 0);
    EXPECT_EQ(CompareText(Q("abc"), Q("ABC")), 0);
    EXPECT_GT(CompareStr(Q("a"), Q("B")), 0);
    // AnsiCompareText ignores case for accented letters too.
    EXPECT_EQ(AnsiCompareText(Q("ÉDEN"), Q("éden")), 0);
    EXPECT_TRUE(SameText(Q("Abc"), Q("aBC")));
    EXPECT_EQ(QuotedStr(Q("it's")), Q("'it''s'"));
    EXPECT_EQ(AnsiDequotedStr(Q("'it''s'"), QLatin1Char('\'')), Q("it's"));
    EXPECT_EQ(StringReplace(Q("a.b.c"), Q("."), Q(","), rfReplaceAll), Q("a,b,c"));
    EXPECT_EQ(StringReplace(Q("a.b.c"), Q("."), Q(","), 0), Q("a,b.c"));
    EXPECT_EQ(StringReplace(Q("xAx"), Q("a"), Q("-"), rfReplaceAll | rfIgnoreCase), Q("x-x"));
    EXPECT_EQ(StringReplace(Q("xAx"), Q("a"), Q("-"), rfReplaceAll), Q("xAx"));
    // Positions are 1-based, and 0 means not found. PosEx starts its search at the given position.
    EXPECT_EQ(Pos(Q("x"), Q("abc")), 0);
    EXPECT_EQ(Pos(Q("c"), Q("abc")), 3);
    EXPECT_EQ(PosEx(Q("a"), Q("abca"), 2), 4);
    // Copy treats a start below 1 as 1 and cuts a count that runs past the end. A start past the
    // end or a negative count gives an empty string.
    EXPECT_EQ(Copy(Q("abc"), 0, 2), Q("ab"));
    EXPECT_EQ(Copy(Q("abc"), 2, 100), Q("bc"));
    EXPECT_EQ(Copy(Q("abc"), 4, 1), Q(""));
    EXPECT_EQ(Copy(Q("abc"), 1, -1), Q(""));
    QString s = Q("abcdef");
    Delete(s, 2, 2);
    EXPECT_EQ(s, Q("adef"));
    // Unlike Copy, Delete with index 0 changes nothing.
    Delete(s, 0, 2);
    EXPECT_EQ(s, Q("adef"));
    Insert(Q("XY"), s, 2);
    EXPECT_EQ(s, Q("aXYdef"));
    // An insert position past the end appends the text.
    Insert(Q("!"), s, 100);
    EXPECT_EQ(s, Q("aXYdef!"));
    // NameCase capitalizes the first letter of each word, lowers the rest and keeps the double
    // space.
    EXPECT_EQ(NameCase(Q("jOHN  SMITH")), Q("John  Smith"));
    EXPECT_EQ(ExtractFilePath(Q("/a/b/c.lv3")), Q("/a/b/"));
    EXPECT_EQ(ExtractFileName(Q("/a/b/c.lv3")), Q("c.lv3"));
    // A dot in a folder name is no extension, so the result is empty.
    EXPECT_EQ(ExtractFileExt(Q("/a.b/c")), Q(""));
    EXPECT_EQ(ChangeFileExt(Q("/a/c.lv3"), Q(".pdf")), Q("/a/c.pdf"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(Q("/a")), Q("/a/"));
    EXPECT_EQ(ExcludeTrailingPathDelimiter(Q("/a/")), Q("/a"));
}
