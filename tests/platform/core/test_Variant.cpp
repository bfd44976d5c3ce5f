/*
 * Tests Variant arithmetic, comparison, conversion and array functions. A ten-by-ten table picks
 * the operand class that each binary operation runs in, and a second table gives each operator's
 * result kind in that class; the first test walks every pair and operator through both. The other
 * tests trace concrete results, exact exception classes and their Portuguese messages, unary
 * operators, comparison order, text formatting and conversion rounding. They also cover
 * independent copies of texts and arrays, and array size limits. Msg turns a thrown Exception into
 * one "ClassName: message" string, so each expected failure is a single string comparison.
 */
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"
#include <gtest/gtest.h>
#include <limits>
#include <functional>

namespace {

// Returns "no error" when f does not throw, so a case that should fail shows a readable mismatch.
// Only exceptions derived from Exception are caught; anything else propagates and fails the test.
QString Msg(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return QLatin1String(e.ClassName()) + QStringLiteral(": ") + e.Message();
    }
    return QStringLiteral("no error");
}

// Builds a Unicode text Variant from a UTF-8 literal.
Variant S(const char *s) { return Variant(QString::fromUtf8(s)); }

// One value of each operand class, in the order of the class table.
enum Cls { cEmpty, cNull, cInt, cFloat, cCurr, cText, cBool, cDate, cI64, cU64 };
// Indexed by Cls, so trace messages can name each operand class.
const char *const kClassNames[] = {"empty", "null", "integer", "float", "currency", "text", "Boolean", "date", "int64", "uint64"};

// One representative value per class. The integer sample is 16-bit and the Boolean sample is
// False; the class-table test swaps in True.
Variant Sample(int c)
{
    switch (c) {
    case cEmpty: return Variant();
    case cNull: return Variant::Null();
    case cInt: return Variant(int16_t(6));
    case cFloat: return Variant(2.5);
    case cCurr: return Variant(Currency::FromDouble(1.5));
    case cText: return S("5");
    case cBool: return Variant(false);
    case cDate: return Variant::FromDate(45000.0);
    case cI64: return Variant(int64_t(10));
    default: return Variant(uint64_t(3));
    }
}

// The class in which an operation on a pair runs.
const Cls kTable[10][10] = {
    {cEmpty, cNull, cInt, cFloat, cCurr, cText, cBool, cDate, cI64, cU64},
    {cNull, cNull, cNull, cNull, cNull, cNull, cNull, cNull, cNull, cNull},
    {cInt, cNull, cInt, cFloat, cCurr, cFloat, cInt, cDate, cI64, cU64},
    {cFloat, cNull, cFloat, cFloat, cCurr, cFloat, cFloat, cDate, cFloat, cFloat},
    {cCurr, cNull, cCurr, cCurr, cCurr, cCurr, cCurr, cDate, cCurr, cCurr},
    {cText, cNull, cFloat, cFloat, cCurr, cText, cBool, cDate, cFloat, cFloat},
    {cBool, cNull, cInt, cFloat, cCurr, cBool, cBool, cDate, cI64, cU64},
    {cDate, cNull, cDate, cDate, cDate, cDate, cDate, cDate, cDate, cDate},
    {cI64, cNull, cI64, cFloat, cCurr, cFloat, cI64, cDate, cI64, cU64},
    {cU64, cNull, cU64, cFloat, cCurr, cFloat, cU64, cDate, cU64, cU64},
};

} // namespace

// Walks 10 x 10 operand pairs times 11 operators, checking either the exception class or the
// result kind, then checks that comparison is antisymmetric for each pair.
TEST(Variant, ClassTableDecidesResultKinds)
{
    // Every operator on every pair of classes. The samples: Empty, Null, the
    // 16-bit 6, 2.5, the money 1.5, the text '5', True, a date, the 64-bit
    // 10 and the unsigned 64-bit 3.
    enum : uint16_t { ZeroDivide = 0xFFF0, DivByZero, Signed }; // expected failures / sign rule
    // ops, opNames and the columns of kinds must stay in the same order, because they are all
    // indexed by o.
    constexpr int kOps = 11;
    const TVarOp ops[kOps] = {TVarOp::Add, TVarOp::Subtract, TVarOp::Multiply, TVarOp::Divide,
                              TVarOp::IntDivide, TVarOp::Modulus, TVarOp::ShiftLeft, TVarOp::ShiftRight,
                              TVarOp::And, TVarOp::Or, TVarOp::Xor};
    const char *const opNames[kOps] = {"+", "-", "*", "/", "div", "mod", "shl", "shr", "and", "or", "xor"};
    const uint16_t I = varInteger, D = varDouble;
    // Result kind of each operator when the operation runs in a class.
    const uint16_t kinds[10][kOps] = {
        /* empty   */ {varEmpty, varEmpty, varEmpty, ZeroDivide, DivByZero, DivByZero, varEmpty, varEmpty, varEmpty, varEmpty, varEmpty},
        /* null    */ {varNull, varNull, varNull, varNull, varNull, varNull, varNull, varNull, varNull, varNull, varNull},
        /* integer */ {I, I, I, D, I, I, I, I, I, I, I},
        /* float   */ {D, D, D, D, I, I, I, I, I, I, I},
        /* currency*/ {varCurrency, varCurrency, varCurrency, varCurrency, I, I, I, I, I, I, I},
        /* text    */ {varUString, D, D, D, I, I, I, I, I, I, I},
        /* Boolean */ {D, D, D, D, I, I, I, I, varBoolean, varBoolean, varBoolean},
        /* date    */ {varDate, varDate, D, D, I, I, I, I, I, I, I},
        /* int64   */ {varInt64, varInt64, varInt64, D, varInt64, varInt64, varInt64, varInt64, varInt64, varInt64, varInt64},
        /* uint64  */ {Signed, Signed, Signed, D, Signed, Signed, varUInt64, varUInt64, varUInt64, varUInt64, varUInt64},
    };
    // The Boolean operand here is True. The Null-or override below relies on that, because Null or
    // True gives True while Null or False stays Null.
    auto sample = [](int c) { return c == cBool ? Variant(true) : Sample(c); };
    for (int l = 0; l < 10; ++l) {
        for (int r = 0; r < 10; ++r) {
            // The row of kTable is the left operand and the column is the right. For example,
            // integer with text gives cFloat, so "+" expects kinds[cFloat][0], a double. Null wins
            // every pair, date wins every pair without Null, and Empty takes the other side's
            // class.
            const Cls c = kTable[l][r];
            for (int o = 0; o < kOps; ++o) {
                SCOPED_TRACE(std::string(kClassNames[l]) + " " + opNames[o] + " " + kClassNames[r]);
                // Starts from the table value; the overrides below cover cases where the kind
                // depends on the operands and not only on the class.
                uint16_t want = kinds[c][o];
                const TVarOp op = ops[o];
                if (c == cNull && op == TVarOp::Or && (l == cBool || r == cBool)) want = varBoolean; // Null or True
                // Subtracting two dates gives a double, while every other date-class add or
                // subtract keeps the date kind.
                if (c == cDate && op == TVarOp::Subtract && l == cDate && r == cDate) want = D;
                // Empty converts to 0: integer division by it fails everywhere,
                // and money has no infinite quotient.
                if (r == cEmpty && c != cNull && (op == TVarOp::IntDivide || op == TVarOp::Modulus)) want = DivByZero;
                // Empty as divisor is 0. In the float class, "/" by it is expected to give a
                // result, not an error, while the currency class raises EZeroDivide.
                if (r == cEmpty && c == cCurr && op == TVarOp::Divide) want = ZeroDivide;
                const Variant a = sample(l), b = sample(r);
                if (want == ZeroDivide) {
                    EXPECT_THROW(VarBinaryOp(op, a, b), EZeroDivide);
                } else if (want == DivByZero) {
                    EXPECT_THROW(VarBinaryOp(op, a, b), EDivByZero);
                } else {
                    const Variant v = VarBinaryOp(op, a, b);
                    if (want == Signed) // unsigned unless the exact result is negative
                        want = VarLess(v, Variant(0)) ? uint16_t(varInt64) : uint16_t(varUInt64);
                    // On a kind mismatch the message shows the value that was produced.
                    EXPECT_EQ(v.VarType(), want) << VarToStr(v).toStdString();
                }
            }
            // Comparison is a total order on these samples: no failure, and
            // swapping the sides swaps the answer.
            const Variant a = sample(l), b = sample(r);
            EXPECT_EQ(int(VarCompare(a, b)), -int(VarCompare(b, a))) << kClassNames[l] << " cmp " << kClassNames[r];
        }
    }
}

TEST(Variant, ArithmeticExamples)
{
    // Each result is computed while the array is being initialized, before any SCOPED_TRACE, so a
    // case that throws aborts the whole test without naming itself.
    struct Case { const char *name; Variant result; Variant expected; };
    // Worked rules: text with a number runs in the float class, so '5'+7 is the double 12; True
    // counts as -1, so True+True is -2.0; int32 and int64 overflows continue in double; currency
    // rounds half to even, so 1 scaled unit / 2 is 0.
    const Case cases[] = {
        {"'5'+7 is the float 12", VarAdd(S("5"), Variant(7)), Variant(12.0)},
        {"7+'5' too", VarAdd(Variant(7), S("5")), Variant(12.0)},
        {"text+text concatenates", VarAdd(S("x"), S("5")), S("x5")},
        {"2+3*4", VarAdd(Variant(2), VarMul(Variant(3), Variant(4))), Variant(14)},
        {"10-4-3", VarSub(VarSub(Variant(10), Variant(4)), Variant(3)), Variant(3)},
        {"7/2", VarDiv(Variant(7), Variant(2)), Variant(3.5)},
        {"7 div 2", VarIntDiv(Variant(7), Variant(2)), Variant(3)},
        {"-7 mod 2", VarMod(Variant(-7), Variant(2)), Variant(-1)},
        {"int32 overflow goes on in double", VarAdd(Variant(INT32_MAX), Variant(1)), Variant(2147483648.0)},
        {"int32 product overflow", VarMul(Variant(65536), Variant(65536)), Variant(4294967296.0)},
        {"6 and 3", VarAnd(Variant(6), Variant(3)), Variant(2)},
        {"6 or 3", VarOr(Variant(6), Variant(3)), Variant(7)},
        {"6 xor 3", VarXor(Variant(6), Variant(3)), Variant(5)},
        {"shl modulo 32", VarShl(Variant(1), Variant(33)), Variant(2)},
        {"shr fills zeros", VarShr(Variant(-1), Variant(28)), Variant(15)},
        {"float div works on rounded integers", VarIntDiv(Variant(7.5), Variant(2)), Variant(4)},
        {"True+True in double", VarAdd(Variant(true), Variant(true)), Variant(-2.0)},
        {"Boolean and", VarAnd(Variant(true), Variant(false)), Variant(false)},
        {"Boolean xor text", VarXor(Variant(true), S("False")), Variant(true)},
        {"Empty+Empty", VarAdd(Variant(), Variant()), Variant()},
        {"Empty+5", VarAdd(Variant(), Variant(5)), Variant(5)},
        {"Empty+text", VarAdd(Variant(), S("a")), S("a")},
        {"Null+1", VarAdd(Variant::Null(), Variant(1)), Variant::Null()},
        {"Null and False", VarAnd(Variant::Null(), Variant(false)), Variant(false)},
        {"False and Null", VarAnd(Variant(false), Variant::Null()), Variant(false)},
        {"Null and True", VarAnd(Variant::Null(), Variant(true)), Variant::Null()},
        {"True or Null", VarOr(Variant(true), Variant::Null()), Variant(true)},
        {"Null or False", VarOr(Variant::Null(), Variant(false)), Variant::Null()},
        {"date+1 is a date", VarAdd(Variant::FromDate(100.25), Variant(1)), Variant::FromDate(101.25)},
        {"date-date is a double", VarSub(Variant::FromDate(100.5), Variant::FromDate(90.0)), Variant(10.5)},
        {"currency product", VarMul(Variant(Currency::FromDouble(1.5)), Variant(Currency::FromDouble(2.25))),
         Variant(Currency::FromDouble(3.375))},
        {"currency quotient rounds half to even", VarDiv(Variant(Currency::FromScaled(1)), Variant(2)),
         Variant(Currency::FromScaled(0))},
        {"int64 class", VarAdd(Variant(int64_t(1) << 40), Variant(1)), Variant((int64_t(1) << 40) + 1)},
        {"uint64 class", VarMul(Variant(uint64_t(3)), Variant(uint32_t(4))), Variant(uint64_t(12))},
        {"signed operand in the uint64 class", VarAdd(Variant(-1), Variant(uint64_t(3))), Variant(uint64_t(2))},
        {"negative uint64-class difference", VarSub(Variant(uint64_t(3)), Variant(int64_t(10))), Variant(int64_t(-7))},
        {"uint64-class division keeps the sign", VarIntDiv(Variant(-9), Variant(uint64_t(3))), Variant(int64_t(-3))},
        {"uint64 sum past 64 bits", VarAdd(Variant(~uint64_t(0)), Variant(uint64_t(1))), Variant(18446744073709551616.0)},
        {"int64 overflow goes on in double", VarAdd(Variant(INT64_MAX), Variant(int64_t(1))), Variant(9223372036854775808.0)},
        {"float division by zero is infinite", VarDiv(Variant(1.0), Variant(0.0)), Variant(std::numeric_limits<double>::infinity())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The kind is checked first, because VarEquals alone could accept equal values of
        // different kinds.
        EXPECT_EQ(c.result.VarType(), c.expected.VarType());
        // Cases expecting Null check only the kind.
        if (!c.expected.IsNull()) {
            EXPECT_TRUE(VarEquals(c.result, c.expected)) << VarToStr(c.result).toStdString();
        }
    }
}

TEST(Variant, OperatorErrors)
{
    struct Case { const char *name; std::function<void()> op; const char *message; };
    // Each expected string is the exception class followed by its Portuguese message. Dividing by
    // Empty fails like dividing by 0, and error values are refused even in addition.
    const Case cases[] = {
        {"5 + 'x'", [] { VarAdd(Variant(5), S("x")); },
         "EVariantTypeCastError: Não foi possível converter a variante "
         "do tipo (UnicodeString) para o tipo (Double)"},
        {"Empty/Empty", [] { VarDiv(Variant(), Variant()); }, "EZeroDivide: Divisão de ponto flutuante por zero"},
        {"Empty div Empty", [] { VarIntDiv(Variant(), Variant()); }, "EDivByZero: Divisão por zero"},
        {"Empty mod Empty", [] { VarMod(Variant(), Variant()); }, "EDivByZero: Divisão por zero"},
        {"7 div 0", [] { VarIntDiv(Variant(7), Variant(0)); }, "EDivByZero: Divisão por zero"},
        {"int64 mod 0", [] { VarMod(Variant(int64_t(7)), Variant(0)); }, "EDivByZero: Divisão por zero"},
        {"currency / 0", [] { VarDiv(Variant(Currency::FromDouble(1)), Variant(0)); },
         "EZeroDivide: Divisão de ponto flutuante por zero"},
        {"error values take no part", [] { VarAdd(Variant::FromError(5), Variant(1)); },
         "EVariantInvalidOpError: Operação inválida com variantes"},
        {"float to integer out of range", [] { VarIntDiv(Variant(3e10), Variant(2)); },
         "ERangeError: Valor fora do intervalo permitido"},
    };
    // Each case runs through Msg, so a case that does not throw compares as "no error" and fails
    // with that text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Msg(c.op), QString::fromUtf8(c.message));
    }
}

TEST(Variant, UnaryOperators)
{
    struct Case { const char *name; Variant result; Variant expected; };
    // not Empty is -1, not 0. Floats round before not, so not 2.6 works on 3 and gives -4.
    // Negating a byte widens it to 16-bit, and negating INT32_MIN widens it to int64. Text may
    // hold a Boolean or a decimal written with a comma.
    const Case cases[] = {
        {"not Empty", VarNot(Variant()), Variant(-1)},
        {"not True", VarNot(Variant(true)), Variant(false)},
        {"not 5", VarNot(Variant(5)), Variant(-6)},
        {"not byte keeps kind", VarNot(Variant(uint8_t(1))), Variant(uint8_t(254))},
        {"not float via integer", VarNot(Variant(2.6)), Variant(-4)},
        {"not big float stays 64-bit", VarNot(Variant(1e12)), Variant(int64_t(~int64_t(1000000000000)))},
        {"not integer text", VarNot(S("12")), Variant(-13)},
        {"not Boolean text", VarNot(S("true")), Variant(false)},
        {"neg smallint keeps kind", VarNeg(Variant(int16_t(5))), Variant(int16_t(-5))},
        {"neg byte widens", VarNeg(Variant(uint8_t(5))), Variant(int16_t(-5))},
        {"neg min int32 widens", VarNeg(Variant(INT32_MIN)), Variant(int64_t(2147483648LL))},
        {"neg True", VarNeg(Variant(true)), Variant(-1)},
        {"neg False", VarNeg(Variant(false)), Variant(0)},
        {"neg Empty", VarNeg(Variant()), Variant(0)},
        {"neg text", VarNeg(S("2,5")), Variant(-2.5)},
        {"neg date", VarNeg(Variant::FromDate(3)), Variant::FromDate(-3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.VarType(), c.expected.VarType());
        EXPECT_TRUE(VarEquals(c.result, c.expected)) << VarToStr(c.result).toStdString();
    }
    // Null passes through both unary operators unchanged.
    EXPECT_TRUE(VarNot(Variant::Null()).IsNull());
    EXPECT_TRUE(VarNeg(Variant::Null()).IsNull());
}

TEST(Variant, Comparisons)
{
    using R = TVarCompareResult;
    struct Case { const char *name; Variant a, b; R expected; };
    // Null sorts before everything, Empty included. Empty equals both 0 and an empty text. Texts
    // compare by UTF-16 code units, so "B" sorts before "a". Numeric text against a number
    // compares as numbers.
    const Case cases[] = {
        {"Null < 5", Variant::Null(), Variant(5), R::LessThan},
        {"Null = Null", Variant::Null(), Variant::Null(), R::Equal},
        {"Null before Empty", Variant::Null(), Variant(), R::LessThan},
        {"5 > Null", Variant(5), Variant::Null(), R::GreaterThan},
        {"Empty = Empty", Variant(), Variant(), R::Equal},
        {"Empty = 0", Variant(), Variant(0), R::Equal},
        {"Empty = ''", Variant(), S(""), R::Equal},
        {"texts by code units", S("B"), S("a"), R::LessThan},
        {"texts are case-sensitive", S("a"), S("A"), R::GreaterThan},
        {"numeric text against a number", S("10"), Variant(9), R::GreaterThan},
        {"False before True", Variant(false), Variant(true), R::LessThan},
        {"True against text", Variant(true), S("True"), R::Equal},
        {"int against double", Variant(2), Variant(2.5), R::LessThan},
        {"currency against int", Variant(Currency::FromDouble(2)), Variant(2), R::Equal},
        {"date against int", Variant::FromDate(5.5), Variant(5), R::GreaterThan},
        {"uint64 above int64", Variant(~uint64_t(0)), Variant(int64_t(1)), R::GreaterThan},
        {"negative integer below uint64", Variant(-1), Variant(uint64_t(3)), R::LessThan},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarCompare(c.a, c.b), c.expected);
    }
    // A text that is not a number cannot be compared with a number and raises a cast error.
    EXPECT_EQ(Msg([] { VarCompare(S("x"), Variant(1)); }),
              QStringLiteral("EVariantTypeCastError: Não foi possível converter a variante do tipo (UnicodeString) "
                             "para o tipo (Double)"));
}

TEST(Variant, Conversions)
{
    // Float to integer rounds half to even: 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2.
    // Currency follows the same rule.
    EXPECT_EQ(Variant(2.5).ToInt32(), 2);
    EXPECT_EQ(Variant(3.5).ToInt32(), 4);
    EXPECT_EQ(Variant(-2.5).ToInt32(), -2);
    EXPECT_EQ(S(" 42").ToInt32(), 42);
    // Text uses a comma as the decimal separator, so "2,5" parses as 2.5 and rounds to 2; "True"
    // converts to -1.
    EXPECT_EQ(S("2,5").ToInt32(), 2);
    EXPECT_EQ(S("True").ToInt32(), -1);
    EXPECT_EQ(Variant(true).ToInt32(), -1);
    EXPECT_EQ(Variant().ToInt32(), 0);
    EXPECT_EQ(Variant().ToString(), QString());
    EXPECT_FALSE(Variant().ToBool());
    EXPECT_TRUE(S("-1").ToBool());
    EXPECT_TRUE(S("true").ToBool());
    EXPECT_DOUBLE_EQ(S("1,25").ToDouble(), 1.25);
    EXPECT_EQ(Variant(Currency::FromDouble(2.5)).ToInt32(), 2);
    EXPECT_EQ(Variant(Currency::FromDouble(3.5)).ToInt64(), 4);

    struct Text { const char *name; Variant v; const char *text; };
    // Formatting uses a comma as decimal separator, prints True for Boolean, writes a time part
    // only when it is not midnight, and prints uint64 in full without going through double.
    const Text texts[] = {
        {"integer", Variant(-12), "-12"},
        {"double", Variant(1234.5), "1234,5"},
        {"single", Variant(0.5f), "0,5"},
        {"currency", Variant(Currency::FromDouble(1234.5)), "1234,5"},
        {"Boolean", Variant(true), "True"},
        {"date", Variant::FromDate(EncodeDate(2026, 12, 12)), "12/12/2026"},
        {"date and time", Variant::FromDate(EncodeDate(2026, 12, 12) + EncodeTime(10, 30, 0, 0)), "12/12/2026 10:30:00"},
        {"uint64", Variant(~uint64_t(0)), "18446744073709551615"},
        {"Null through VarToStr", Variant::Null(), ""},
    };
    for (const Text &t : texts) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(VarToStr(t.v), QString::fromUtf8(t.text));
    }

    struct Case { const char *name; std::function<void()> op; const char *message; };
    // Converting Null to a concrete kind raises a cast error that names Null. An 8-bit text
    // reports the kind name String rather than UnicodeString.
    const Case errors[] = {
        {"Null to integer", [] { Variant::Null().ToInt32(); },
         "EVariantTypeCastError: Não foi possível converter a variante "
         "do tipo (Null) para o tipo (Integer)"},
        {"Null to text", [] { Variant::Null().ToString(); },
         "EVariantTypeCastError: Não foi possível converter a variante "
         "do tipo (Null) para o tipo (UnicodeString)"},
        {"Null to Boolean", [] { Variant::Null().ToBool(); },
         "EVariantTypeCastError: Não foi possível converter a variante "
         "do tipo (Null) para o tipo (Boolean)"},
        {"letters to integer", [] { S("abc").ToInt32(); },
         "EVariantTypeCastError: Não foi possível converter a variante "
         "do tipo (UnicodeString) para o tipo (Integer)"},
        {"8-bit text keeps its kind name", [] { Variant::FromString(QStringLiteral("abc"), varString).ToDouble(); },
         "EVariantTypeCastError: Não foi possível converter a variante "
         "do tipo (String) para o tipo (Double)"},
        {"float outside 32 bits", [] { Variant(3e9).ToInt32(); }, "ERangeError: Valor fora do intervalo permitido"},
        {"byte range", [] { Variant(300).AsType(varByte); }, "ERangeError: Valor fora do intervalo permitido"},
    };
    for (const Case &c : errors) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Msg(c.op), QString::fromUtf8(c.message));
    }
    // VarToStrDef returns its fallback for Null, where ToString would raise.
    EXPECT_EQ(VarToStrDef(Variant::Null(), QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(Variant(7).AsType(varOleStr).VarType(), varOleStr);
    // Text in the date format converts back to the same serial number that EncodeDate produces.
    EXPECT_EQ(S("12/12/2026").AsType(varDate).RawDouble(), EncodeDate(2026, 12, 12));
}

TEST(Variant, ValueSemanticsOfTextsAndArrays)
{
    Variant a = S("abc");
    // b starts as a copy of a; building "abcd" into b must leave a as "abc".
    Variant b = a;
    b = VarAdd(b, S("d"));
    EXPECT_EQ(a.ToString(), QStringLiteral("abc"));
    Variant moved = std::move(b);
    EXPECT_EQ(moved.ToString(), QStringLiteral("abcd"));
    moved = Variant(5); // text replaced by a number
    EXPECT_EQ(moved.ToInt32(), 5);

    // Bounds are inclusive, so {0, 4} gives five elements, and the kind combines varArray with the
    // element kind.
    Variant arr = VarArrayCreate({{0, 4}}, varVariant);
    EXPECT_EQ(arr.VarType(), varArray | varVariant);
    EXPECT_EQ(VarArrayDimCount(arr), 1);
    EXPECT_EQ(VarArrayLowBound(arr, 1), 0);
    EXPECT_EQ(VarArrayHighBound(arr, 1), 4);
    EXPECT_TRUE(VarArrayGet(arr, {3}).IsEmpty());
    VarArrayPut(arr, S("x"), {3});
    // Copying an array copies its elements: a write through copy leaves arr's element 3 as "x".
    Variant copy = arr;
    VarArrayPut(copy, Variant(1), {3});
    EXPECT_EQ(VarArrayGet(arr, {3}).ToString(), QStringLiteral("x"));
    EXPECT_EQ(VarArrayGet(copy, {3}).ToInt32(), 1);
    // Both an index past the high bound and the wrong number of indices raise
    // EVariantBadIndexError.
    EXPECT_THROW(VarArrayGet(arr, {5}), EVariantBadIndexError);
    EXPECT_THROW(VarArrayGet(arr, {0, 0}), EVariantBadIndexError);

    // Redim moves the high bound of the last dimension. Shrinking to 2 drops index 3, and growing
    // back brings it back as Empty rather than "x".
    VarArrayRedim(arr, 2);
    EXPECT_EQ(VarArrayHighBound(arr, 1), 2);
    EXPECT_THROW(VarArrayGet(arr, {3}), EVariantBadIndexError);
    VarArrayRedim(arr, 3);
    EXPECT_TRUE(VarArrayGet(arr, {3}).IsEmpty());

    // In a typed array, stored values are converted to the element kind, so "7" is kept as integer
    // 7; elements never written read as 0.
    Variant ints = VarArrayCreate({{1, 2}, {0, 2}}, varInteger);
    EXPECT_EQ(VarArrayDimCount(ints), 2);
    EXPECT_EQ(VarArrayGet(ints, {2, 2}).VarType(), varInteger);
    VarArrayPut(ints, S("7"), {2, 1});
    EXPECT_EQ(VarArrayGet(ints, {2, 1}).VarType(), varInteger);
    EXPECT_EQ(VarArrayGet(ints, {2, 1}).ToInt32(), 7);
    EXPECT_EQ(VarArrayGet(ints, {1, 1}).ToInt32(), 0);
    // Null is not an element kind an array may have.
    EXPECT_THROW(VarArrayCreate({{0, 1}}, varNull), EVariantArrayCreateError);
    // Past the element limit, in one dimension or in their product, and on
    // resize: refused, the array as it was.
    const int32_t cap = int32_t(kMaxVarArrayElements);
    EXPECT_THROW(VarArrayCreate({{0, cap}}, varVariant), EVariantArrayCreateError);
    // 4097 x 4096 byte elements: each dimension alone is small, but the product is checked.
    EXPECT_THROW(VarArrayCreate({{0, 4096}, {0, 4095}}, varByte), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayRedim(ints, cap), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayRedim(arr, 2000000000), EVariantArrayCreateError);
    // A failed Redim leaves the bounds as they were.
    EXPECT_EQ(VarArrayHighBound(ints, 2), 2);
    EXPECT_EQ(VarArrayHighBound(arr, 1), 3);
    // The lowest bound an index can have: the checks do not overflow.
    const int32_t lowest = std::numeric_limits<int32_t>::min();
    // Three elements starting at the lowest int32; Redim to lowest leaves exactly one, which reads
    // as 0.
    Variant low = VarArrayCreate({{lowest, lowest + 2}}, varInteger);
    VarArrayRedim(low, lowest);
    EXPECT_EQ(VarArrayHighBound(low, 1), lowest);
    EXPECT_EQ(VarArrayGet(low, {lowest}).ToInt32(), 0);
    // This span holds more elements than int32 can count, so the size check must not overflow.
    EXPECT_THROW(VarArrayCreate({{lowest, 0}}, varVariant), EVariantArrayCreateError);
    // Bound queries on a value that is not an array raise EVariantInvalidArgError.
    EXPECT_THROW(VarArrayLowBound(Variant(1), 1), EVariantInvalidArgError);

    // VarArrayOf builds a zero-based array, so two elements give a high bound of 1; an array
    // cannot be an arithmetic operand.
    const Variant list = VarArrayOf({Variant(1), S("a")});
    EXPECT_EQ(VarArrayHighBound(list, 1), 1);
    EXPECT_THROW(VarAdd(list, Variant(1)), EVariantInvalidOpError);
}

// Every failure of the conversions, operators and arrays speaks Portuguese:
// the values of each kind (Null, text, numbers out of range, errors, arrays)
// run through every conversion, operator and array access, and no message
// may carry the English words such failures once had. Kind names stay as
// they are: they name the kinds the scripts know.
TEST(Variant, EveryFailureMessageIsPortuguese)
{
    // Nineteen values chosen to fail: Null, texts that are not numbers or overflow, numbers past
    // 32 bits or past int64, an error value, an array, and both 8-bit and OLE text kinds.
    const std::vector<Variant> values = {
        Variant(), Variant::Null(), Variant(int16_t(-7)), Variant(70000), Variant(3e10), Variant(1e300),
        Variant(0.5f), Variant(Currency::FromDouble(12.5)), Variant::FromDate(46000.5), Variant(true),
        S("abc"), S("1e999"), S("12,5"), Variant::FromString(QStringLiteral("x"), varString),
        Variant::FromString(QStringLiteral("y"), varOleStr), Variant(int64_t(1) << 40), Variant(~uint64_t(0)),
        Variant::FromError(5), VarArrayOf({Variant(1), Variant(2)}),
    };
    // Target kinds for AsType; each value is converted to every one of them.
    const uint16_t kinds[] = {varEmpty, varNull, varSmallint, varInteger, varSingle, varDouble, varCurrency,
                              varDate, varOleStr, varBoolean, varShortInt, varByte, varWord, varLongWord,
                              varInt64, varUInt64, varString, varUString, varDispatch, varError};
    QStringList messages;
    // Only exceptions derived from Exception are recorded; calls that succeed add nothing.
    auto run = [&messages](const std::function<void()> &f) {
        try {
            f();
        } catch (const Exception &e) {
            messages << e.Message();
        }
    };
    for (const Variant &v : values) {
        run([&] { v.ToInt32(); });
        run([&] { v.ToInt64(); });
        run([&] { v.ToDouble(); });
        run([&] { v.ToCurrency(); });
        run([&] { v.ToDateTime(); });
        run([&] { v.ToBool(); });
        run([&] { v.ToString(); });
        for (uint16_t k : kinds)
            run([&] { v.AsType(k); });
        // Runs every ordered pair of values through 12 operations, 19 x 19 x 12 calls in all.
        for (const Variant &w : values) {
            for (int op = 0; op < 12; ++op)
                run([&] {
                    switch (op) {
                    case 0: VarAdd(v, w); break;
                    case 1: VarSub(v, w); break;
                    case 2: VarMul(v, w); break;
                    case 3: VarDiv(v, w); break;
                    case 4: VarIntDiv(v, w); break;
                    case 5: VarMod(v, w); break;
                    case 6: VarShl(v, w); break;
                    case 7: VarAnd(v, w); break;
                    case 8: VarOr(v, w); break;
                    case 9: VarCompare(v, w); break;
                    // The unary cases ignore w and so repeat for every w; the duplicates only add
                    // copies of the same messages.
                    case 10: VarNeg(v); break;
                    default: VarNot(v); break;
                    }
                });
        }
        run([&] { VarArrayGet(v, {5}); });
        run([&] { VarArrayHighBound(v, 1); });
    }
    // Besides the value loops, adds a negative array extent, an element product that is too large,
    // and 0/0.
    run([] { VarArrayCreate({{0, -5}}, varInteger); });
    run([] { VarArrayCreate({{0, 1 << 30}, {0, 1 << 30}}, varVariant); });
    run([] { VarDiv(Variant(0), Variant(0)); });
    // Makes sure that many failures were really caught, so the empty list checked below cannot
    // pass for lack of messages.
    ASSERT_GT(messages.size(), 100);
    // English fragments; a message containing any of them counts as wrong, and each message is
    // listed only once.
    const QStringList english = {QStringLiteral("Could not"), QStringLiteral("into type"), QStringLiteral("check"),
                                 QStringLiteral("error"), QStringLiteral("Invalid"), QStringLiteral("out of bounds"),
                                 QStringLiteral("overflow"), QStringLiteral("Division"), QStringLiteral("array"),
                                 QStringLiteral("is not"), QStringLiteral("valid"), QStringLiteral("Range")};
    QStringList wrong;
    for (const QString &m : messages)
        for (const QString &w : english)
            if (m.contains(w) && !wrong.contains(m))
                wrong << m;
    // On failure, prints every offending message on its own line.
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
}
