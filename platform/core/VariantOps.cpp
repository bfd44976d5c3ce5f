// The operator rules of variants: the pair of operand classes picks the
// class in which an operation runs; each class then fixes what the
// operation does and the kind of its result.
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"
#include <cmath>
#include <limits>

namespace {

// Operand classes. The first ten index kTable as rows and columns in this order, so the enum and
// the table must change together; cBad lies outside the table and is rejected before any lookup.
enum Cls : uint8_t { cEmpty, cNull, cInt, cFloat, cCurr, cText, cBool, cDate, cI64, cU64, cBad };

// Every kind not listed lands in cBad, including dispatch, error and unknown. It also catches any
// code with varArray set, because such a code never equals a plain case label.
Cls ClassOf(uint16_t vt)
{
    switch (vt) {
    case varEmpty: return cEmpty;
    case varNull: return cNull;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: return cInt;
    case varSingle: case varDouble: return cFloat;
    case varCurrency: return cCurr;
    case varUString: case varString: case varOleStr: return cText;
    case varBoolean: return cBool;
    case varDate: return cDate;
    // LongWord is in the signed 64-bit class, not cInt, because its values above 2147483647 would
    // not survive ToInt32.
    case varLongWord: case varInt64: return cI64;
    case varUInt64: return cU64;
    default: return cBad;
    }
}

// Left class down, right class across.
constexpr Cls kTable[10][10] = {
    /* empty   */ {cEmpty, cNull, cInt, cFloat, cCurr, cText, cBool, cDate, cI64, cU64},
    /* null    */ {cNull, cNull, cNull, cNull, cNull, cNull, cNull, cNull, cNull, cNull},
    /* integer */ {cInt, cNull, cInt, cFloat, cCurr, cFloat, cInt, cDate, cI64, cU64},
    /* float   */ {cFloat, cNull, cFloat, cFloat, cCurr, cFloat, cFloat, cDate, cFloat, cFloat},
    /* currency*/ {cCurr, cNull, cCurr, cCurr, cCurr, cCurr, cCurr, cDate, cCurr, cCurr},
    /* text    */ {cText, cNull, cFloat, cFloat, cCurr, cText, cBool, cDate, cFloat, cFloat},
    /* Boolean */ {cBool, cNull, cInt, cFloat, cCurr, cBool, cBool, cDate, cI64, cU64},
    /* date    */ {cDate, cNull, cDate, cDate, cDate, cDate, cDate, cDate, cDate, cDate},
    /* int64   */ {cI64, cNull, cI64, cFloat, cCurr, cFloat, cI64, cDate, cI64, cU64},
    /* uint64  */ {cU64, cNull, cU64, cFloat, cCurr, cFloat, cU64, cDate, cU64, cU64},
};

// Shared by every unsupported pair or operator.
[[noreturn]] void InvalidOp()
{
    throw EVariantInvalidOpError(InvalidVariantOperationText());
}
// Raised for integer division and modulus by zero.
[[noreturn]] void DivByZero()
{
    throw EDivByZero(QStringLiteral("Divisão por zero"));
}
// Raised where a floating-style division by zero is an error: currency divide, and Divide with
// both operands Empty.
[[noreturn]] void ZeroDivide()
{
    throw EZeroDivide(QStringLiteral("Divisão de ponto flutuante por zero"));
}

// The cBad check must come before indexing, so kTable[ca][cb] only ever sees indices 0..9.
// Example: Integer with UString gives row cInt, column cText, so cFloat.
Cls PairClass(const Variant &a, const Variant &b)
{
    const Cls ca = ClassOf(a.VarType()), cb = ClassOf(b.VarType());
    if (ca == cBad || cb == cBad) InvalidOp();
    return kTable[ca][cb];
}

// Narrows to Integer when the value fits, so results keep the smaller kind. Example: 10 div 2
// gives Integer 5, but -2147483648 div -1 gives Int64 2147483648.
Variant Int64OrInt32(int64_t v)
{
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) return Variant(int32_t(v));
    return Variant(v);
}

// DIV MOD SHL SHR AND OR XOR on 32-bit integers (the float, text,
// Boolean, date and currency classes fall back to these).
Variant Int32Op(TVarOp op, int32_t x, int32_t y)
{
    switch (op) {
    case TVarOp::IntDivide:
        if (y == 0) DivByZero();
        // Widening to int64 before dividing keeps INT32_MIN div -1 from overflowing; Int64OrInt32
        // then picks the result kind.
        return Int64OrInt32(int64_t(x) / y);
    case TVarOp::Modulus:
        if (y == 0) DivByZero();
        // The remainder always fits int32 because its magnitude is below that of y, so narrowing
        // here loses nothing.
        return Variant(int32_t(int64_t(x) % y));
    // The shift count keeps only its low 5 bits, so shl 33 shifts by 1. Shifting as uint32 makes
    // shr logical: -8 shr 1 gives 2147483644.
    case TVarOp::ShiftLeft: return Variant(int32_t(uint32_t(x) << (uint32_t(y) & 31)));
    case TVarOp::ShiftRight: return Variant(int32_t(uint32_t(x) >> (uint32_t(y) & 31)));
    case TVarOp::And: return Variant(int32_t(x & y));
    case TVarOp::Or: return Variant(int32_t(x | y));
    case TVarOp::Xor: return Variant(int32_t(x ^ y));
    default: InvalidOp();
    }
}

// Relies on the enum order: IntDivide and every operator after it take integer operands. A new
// operator must be placed on the correct side of IntDivide.
bool IsIntegerOp(TVarOp op)
{
    return op >= TVarOp::IntDivide;
}

// Handles only Add through Divide; its callers route integer operators to Int32Op first.
Variant DoubleOp(TVarOp op, double x, double y)
{
    switch (op) {
    case TVarOp::Add: return Variant(x + y);
    case TVarOp::Subtract: return Variant(x - y);
    case TVarOp::Multiply: return Variant(x * y);
    case TVarOp::Divide: return Variant(x / y); // masked: x/0 is infinite
    default: InvalidOp();
    }
}

// An overflowing sum, difference or product becomes a Double instead of raising. Example:
// 2147483647 + 1 gives Double 2147483648.
Variant IntClassOp(TVarOp op, const Variant &a, const Variant &b)
{
    const int32_t x = a.ToInt32(), y = b.ToInt32();
    int32_t r;
    switch (op) {
    case TVarOp::Add:
        if (!__builtin_add_overflow(x, y, &r)) return Variant(r);
        return Variant(double(x) + double(y));
    case TVarOp::Subtract:
        if (!__builtin_sub_overflow(x, y, &r)) return Variant(r);
        return Variant(double(x) - double(y));
    case TVarOp::Multiply:
        if (!__builtin_mul_overflow(x, y, &r)) return Variant(r);
        return Variant(double(x) * double(y));
    // Divide always gives a Double, so 7 / 2 is 3.5. A zero divisor gives an infinity or NaN, not
    // an exception.
    case TVarOp::Divide: return Variant(double(x) / double(y));
    default: return Int32Op(op, x, y);
    }
}

Variant CurrClassOp(TVarOp op, const Variant &a, const Variant &b)
{
    // Integer operators on currency truncate both operands through ToInt32, dropping the scaled
    // fraction.
    if (IsIntegerOp(op)) return Int32Op(op, a.ToInt32(), b.ToInt32());
    // Working in 128 bits keeps the product of two scaled values, or the scaled-up dividend, from
    // overflowing before rounding.
    const __int128 x = a.ToCurrency().Scaled, y = b.ToCurrency().Scaled;
    __int128 r = 0;
    // Rounds the quotient to nearest, ties to even. Example: 25/10 gives q 2, rem 5, twice 10
    // equal to den, and q is even, so 2 stays. 35/10 becomes 4. For -35/10, truncation gives -3
    // and neg gives -4.
    auto halfEven = [](__int128 num, __int128 den) {
        __int128 q = num / den, rem = num % den;
        if (rem != 0) {
            const __int128 twice = (rem < 0 ? -rem : rem) * 2, ad = den < 0 ? -den : den;
            const bool neg = (num < 0) != (den < 0);
            if (twice > ad || (twice == ad && (q & 1))) q += neg ? -1 : 1;
        }
        return q;
    };
    switch (op) {
    case TVarOp::Add: r = x + y; break;
    case TVarOp::Subtract: r = x - y; break;
    // Each factor carries the scale, so the raw product carries it twice; dividing once by Scale
    // restores a single scale.
    case TVarOp::Multiply: r = halfEven(x * y, Currency::Scale); break;
    case TVarOp::Divide:
        if (y == 0) ZeroDivide();
        // Scaling the dividend up first keeps the quotient in scaled units.
        r = halfEven(x * Currency::Scale, y);
        break;
    default: InvalidOp();
    }
    // Only the final result is range-checked, because the intermediate values live in 128 bits.
    if (r > std::numeric_limits<int64_t>::max() || r < std::numeric_limits<int64_t>::min())
        throw EOverflow(QStringLiteral("Estouro de ponto flutuante"));
    return Variant(Currency{int64_t(r)});
}

Variant I64ClassOp(TVarOp op, const Variant &a, const Variant &b)
{
    // Operands of any class that maps here, such as Integer with LongWord, are widened by ToInt64.
    const int64_t x = a.ToInt64(), y = b.ToInt64();
    int64_t r;
    switch (op) {
    case TVarOp::Add:
        if (!__builtin_add_overflow(x, y, &r)) return Variant(r);
        return Variant(double(x) + double(y));
    case TVarOp::Subtract:
        if (!__builtin_sub_overflow(x, y, &r)) return Variant(r);
        return Variant(double(x) - double(y));
    case TVarOp::Multiply:
        if (!__builtin_mul_overflow(x, y, &r)) return Variant(r);
        return Variant(double(x) * double(y));
    case TVarOp::Divide: return Variant(double(x) / double(y));
    case TVarOp::IntDivide:
        if (y == 0) DivByZero();
        // INT64_MIN div -1 has no int64 result, so it returns Double 9223372036854775808.
        if (x == std::numeric_limits<int64_t>::min() && y == -1) return Variant(-double(x));
        return Variant(int64_t(x / y));
    case TVarOp::Modulus:
        if (y == 0) DivByZero();
        // Any remainder by -1 is 0. Answering early also keeps INT64_MIN % -1, which the language
        // leaves undefined, from being evaluated.
        if (y == -1) return Variant(int64_t(0));
        return Variant(int64_t(x % y));
    // The shift count is masked to 6 bits and shifted unsigned, the 64-bit analogue of Int32Op.
    case TVarOp::ShiftLeft: return Variant(int64_t(uint64_t(x) << (uint64_t(y) & 63)));
    case TVarOp::ShiftRight: return Variant(int64_t(uint64_t(x) >> (uint64_t(y) & 63)));
    case TVarOp::And: return Variant(int64_t(x & y));
    case TVarOp::Or: return Variant(int64_t(x | y));
    case TVarOp::Xor: return Variant(int64_t(x ^ y));
    }
    // The switch covers every enumerator without a default, so only a value outside the enum
    // reaches here.
    InvalidOp();
}

// The exact value of an operand of the unsigned 64-bit class: signed kinds
// keep their sign, so -1 + an unsigned 3 is 2 and not a wrapped sum.
__int128 Exact64(const Variant &v)
{
    // UInt64 is read raw so values above INT64_MAX keep their magnitude; every other kind goes
    // through ToInt64.
    if (v.VarType() == varUInt64) return __int128(v.RawUInt64());
    return __int128(v.ToInt64());
}

// A result of the unsigned class: unsigned when it fits, else the next
// kind that holds it (a negative difference is a signed 64-bit value).
Variant WideResult(__int128 r)
{
    // Examples: UInt64 3 minus Int64 5 is -2, so Int64. UInt64 max plus 1 fits neither 64-bit
    // kind, so Double.
    if (r >= 0 && r <= __int128(std::numeric_limits<uint64_t>::max())) return Variant(uint64_t(r));
    if (r < 0 && r >= __int128(std::numeric_limits<int64_t>::min())) return Variant(int64_t(r));
    return Variant(double(r));
}

Variant U64ClassOp(TVarOp op, const Variant &a, const Variant &b)
{
    const __int128 x = Exact64(a), y = Exact64(b);
    // Bitwise operators use these patterns, so Int64 -1 and UInt64 3 gives UInt64 3.
    const uint64_t bx = uint64_t(x), by = uint64_t(y); // bit patterns
    switch (op) {
    case TVarOp::Add: return WideResult(x + y);
    case TVarOp::Subtract: return WideResult(x - y);
    case TVarOp::Multiply: {
        __int128 r;
        // Two 64-bit magnitudes can multiply past the signed 128-bit range. Example: UInt64 max
        // squared is near 2^128, and such a product becomes a Double.
        if (!__builtin_mul_overflow(x, y, &r)) return WideResult(r);
        return Variant(double(x) * double(y));
    }
    case TVarOp::Divide: return Variant(double(x) / double(y));
    case TVarOp::IntDivide:
        if (y == 0) DivByZero();
        // 128-bit division truncates toward zero: Int64 -7 div UInt64 2 is -3, returned as Int64.
        return WideResult(x / y);
    case TVarOp::Modulus:
        if (y == 0) DivByZero();
        return WideResult(x % y);
    case TVarOp::ShiftLeft: return Variant(uint64_t(bx << (by & 63)));
    case TVarOp::ShiftRight: return Variant(uint64_t(bx >> (by & 63)));
    case TVarOp::And: return Variant(uint64_t(bx & by));
    case TVarOp::Or: return Variant(uint64_t(bx | by));
    case TVarOp::Xor: return Variant(uint64_t(bx ^ by));
    }
    InvalidOp();
}

} // namespace

// The pair class decides the rules; the operands keep their own kinds until each class handler
// converts them.
Variant VarBinaryOp(TVarOp op, const Variant &a, const Variant &b)
{
    switch (PairClass(a, b)) {
    // Only Empty with Empty reaches this case. Division-like operators raise, since Empty counts
    // as zero; the rest give Empty.
    case cEmpty:
        if (op == TVarOp::Divide) ZeroDivide();
        if (op == TVarOp::IntDivide || op == TVarOp::Modulus) DivByZero();
        return Variant();
    case cNull:
        // Three-valued logic: a False operand decides AND, a True one OR.
        if (op == TVarOp::And || op == TVarOp::Or) {
            // The decider is False for And and True for Or. Example: Null and False gives False,
            // but Null or False gives Null.
            const bool decider = op == TVarOp::Or;
            if ((a.VarType() == varBoolean && a.RawBool() == decider)
                || (b.VarType() == varBoolean && b.RawBool() == decider))
                return Variant(decider);
        }
        return Variant::Null();
    case cInt:
        return IntClassOp(op, a, b);
    case cFloat:
        // Integer operators in the float class convert both operands with ToInt32 and use 32-bit
        // integer rules.
        if (IsIntegerOp(op)) return Int32Op(op, a.ToInt32(), b.ToInt32());
        return DoubleOp(op, a.ToDouble(), b.ToDouble());
    case cCurr:
        return CurrClassOp(op, a, b);
    case cText:
        // Add joins texts only when both are texts. Text with a number maps to cFloat, so '2' + 3
        // gives Double 5 while '2' + '3' gives '23'.
        if (op == TVarOp::Add) return Variant(a.ToString() + b.ToString());
        if (IsIntegerOp(op)) return Int32Op(op, a.ToInt32(), b.ToInt32());
        return DoubleOp(op, a.ToDouble(), b.ToDouble());
    case cBool:
        switch (op) {
        // And, Or and Xor between Booleans are logical and give a Boolean: True xor False is True.
        case TVarOp::And: return Variant(a.ToBool() && b.ToBool());
        case TVarOp::Or: return Variant(a.ToBool() || b.ToBool());
        case TVarOp::Xor: return Variant(a.ToBool() != b.ToBool());
        default:
            if (IsIntegerOp(op)) return Int32Op(op, a.ToInt32(), b.ToInt32());
            return DoubleOp(op, a.ToDouble(), b.ToDouble());
        }
    // A date with any class but Null runs in this class.
    case cDate: {
        if (IsIntegerOp(op)) return Int32Op(op, a.ToInt32(), b.ToInt32());
        const double x = a.ToDateTime(), y = b.ToDateTime();
        // Days add, so a Date plus 1 is the next day and stays a Date.
        if (op == TVarOp::Add) return Variant::FromDate(x + y);
        if (op == TVarOp::Subtract) {
            // Only Date minus Date gives a plain Double count of days; Date minus a number stays a
            // Date.
            if (a.VarType() == varDate && b.VarType() == varDate) return Variant(x - y);
            return Variant::FromDate(x - y);
        }
        // Multiply and Divide on dates give a Double.
        return DoubleOp(op, x, y);
    }
    case cI64:
        return I64ClassOp(op, a, b);
    case cU64:
        return U64ClassOp(op, a, b);
    default:
        InvalidOp();
    }
}

Variant VarAdd(const Variant &a, const Variant &b) { return VarBinaryOp(TVarOp::Add, a, b); }
Variant VarSub(const Variant &a, const Variant &b) { return VarBinaryOp(TVarOp::Subtract, a, b); }
Variant VarMul(const Variant &a, const Variant &b) { return VarBinaryOp(TVarOp::Multiply, a, b); }
Variant VarDiv(const Variant &a, const Variant &b) { return VarBinaryOp(TVarOp::Divide, a, b); }
Variant VarIntDiv(const Variant &a, const Variant &b) { return VarBinaryOp(TVarOp::IntDivide, a, b); }
Variant VarMod(const Variant &a, const Variant &b) { return VarBinaryOp(TVarOp::Modulus, a, b); }
Variant VarShl(const Variant &a, const Variant &b) { return VarBinaryOp(TVarOp::ShiftLeft, a, b); }
Variant VarShr(const Variant &a, const Variant &b) { return VarBinaryOp(TVarOp::ShiftRight, a, b); }
Variant VarAnd(const Variant &a, const Variant &b) { return VarBinaryOp(TVarOp::And, a, b); }
Variant VarOr(const Variant &a, const Variant &b) { return VarBinaryOp(TVarOp::Or, a, b); }
Variant VarXor(const Variant &a, const Variant &b) { return VarBinaryOp(TVarOp::Xor, a, b); }

// Uses only <, so it needs no ==. With a NaN operand neither test holds, and the result is Equal.
template <typename T>
static TVarCompareResult Cmp(T x, T y)
{
    if (x < y) return TVarCompareResult::LessThan;
    if (y < x) return TVarCompareResult::GreaterThan;
    return TVarCompareResult::Equal;
}

TVarCompareResult VarCompare(const Variant &a, const Variant &b)
{
    // Two Integers or two Doubles compare directly and skip the class lookup.
    if (a.VarType() == b.VarType()) {
        if (a.VarType() == varInteger) return Cmp(a.RawInt32(), b.RawInt32());
        if (a.VarType() == varDouble) return Cmp(a.RawDouble(), b.RawDouble());
    }
    // Null is ordered here, before PairClass, because the table's Null class carries no ordering.
    if (a.IsNull() || b.IsNull()) {
        if (a.IsNull() && b.IsNull()) return TVarCompareResult::Equal;
        return a.IsNull() ? TVarCompareResult::LessThan : TVarCompareResult::GreaterThan;
    }
    switch (PairClass(a, b)) {
    // Empty with Empty is Equal; Empty with another class converts through that class.
    case cEmpty: return TVarCompareResult::Equal;
    case cInt: return Cmp(a.ToInt32(), b.ToInt32());
    case cFloat: return Cmp(a.ToDouble(), b.ToDouble());
    case cCurr: return Cmp(a.ToCurrency().Scaled, b.ToCurrency().Scaled);
    case cText: {
        // Compares case-sensitively by QString's ordering.
        const int c = a.ToString().compare(b.ToString(), Qt::CaseSensitive);
        return c < 0 ? TVarCompareResult::LessThan : c > 0 ? TVarCompareResult::GreaterThan : TVarCompareResult::Equal;
    }
    // False orders before True.
    case cBool: return Cmp(int(a.ToBool()), int(b.ToBool()));
    case cDate: return Cmp(a.ToDateTime(), b.ToDateTime());
    case cI64: return Cmp(a.ToInt64(), b.ToInt64());
    // Exact values order correctly across signedness: Int64 -1 is less than UInt64 max.
    case cU64: return Cmp(Exact64(a), Exact64(b));
    default: InvalidOp();
    }
}

bool VarEquals(const Variant &a, const Variant &b)
{
    return VarCompare(a, b) == TVarCompareResult::Equal;
}

// Integer kinds complement bitwise and keep their kind; Boolean negates logically.
Variant VarNot(const Variant &a)
{
    switch (a.VarType()) {
    case varBoolean: return Variant(!a.RawBool());
    // Empty acts as 0, and the complement of 0 is -1.
    case varEmpty: return Variant(int32_t(-1));
    case varNull: return Variant::Null();
    case varInteger: return Variant(int32_t(~a.RawInt32()));
    case varSmallint: return Variant(int16_t(~a.RawInt64()));
    case varShortInt: return Variant(int8_t(~a.RawInt64()));
    case varByte: return Variant(uint8_t(~a.RawInt64()));
    case varWord: return Variant(uint16_t(~a.RawInt64()));
    case varLongWord: return Variant(uint32_t(~a.RawInt64()));
    case varInt64: return Variant(int64_t(~a.RawInt64()));
    case varUInt64: return Variant(uint64_t(~a.RawUInt64()));
    case varSingle: case varDouble: case varCurrency: case varDate:
        // Float, currency and date values go through ToInt64 before complementing, then narrow to
        // Integer when they fit.
        return Int64OrInt32(~a.ToInt64());
    case varUString: case varString: case varOleStr: {
        int64_t i;
        // A text holding an integer complements bitwise, so '5' gives -6; any other text negates
        // its Boolean value.
        if (TryStrToInt64(a.RawString(), i)) return Int64OrInt32(~i);
        return Variant(!a.ToBool());
    }
    default: InvalidOp();
    }
}

Variant VarNeg(const Variant &a)
{
    switch (a.VarType()) {
    case varEmpty: return Variant(int32_t(0));
    case varNull: return Variant::Null();
    // True gives Integer -1 and False gives 0, not a Boolean.
    case varBoolean: return Variant(int32_t(a.RawBool() ? -1 : 0));
    // Signed kinds keep their kind; the one value without a negative in
    // it moves to the next wider kind. Unsigned kinds widen to signed.
    case varShortInt:
        // Example: ShortInt -128 becomes SmallInt 128.
        return a.RawInt64() == INT8_MIN ? Variant(int16_t(-a.RawInt64())) : Variant(int8_t(-a.RawInt64()));
    case varSmallint:
        return a.RawInt64() == INT16_MIN ? Variant(int32_t(-a.RawInt64())) : Variant(int16_t(-a.RawInt64()));
    case varInteger:
        return a.RawInt64() == INT32_MIN ? Variant(int64_t(-a.RawInt64())) : Variant(int32_t(-a.RawInt64()));
    case varByte: return Variant(int16_t(-a.RawInt64()));
    case varWord: return Variant(int32_t(-a.RawInt64()));
    case varLongWord: return Variant(int64_t(-a.RawInt64()));
    case varInt64:
        if (a.RawInt64() == std::numeric_limits<int64_t>::min()) return Variant(-double(a.RawInt64()));
        return Variant(int64_t(-a.RawInt64()));
    case varUInt64:
        // A UInt64 above INT64_MAX has no Int64 negative, so it becomes a Double.
        if (a.RawUInt64() > uint64_t(std::numeric_limits<int64_t>::max())) return Variant(-double(a.RawUInt64()));
        return Variant(-int64_t(a.RawUInt64()));
    case varSingle: return Variant(-a.RawSingle());
    case varDouble: return Variant(-a.RawDouble());
    // The negated day count stays a Date.
    case varDate: return Variant::FromDate(-a.RawDouble());
    case varCurrency:
        // The minimum scaled currency has no positive counterpart in int64.
        if (a.RawCurrency().Scaled == std::numeric_limits<int64_t>::min())
            throw EOverflow(QStringLiteral("Estouro de ponto flutuante"));
        return Variant(Currency{-a.RawCurrency().Scaled});
    // A text is negated as a Double: '3' gives -3.
    case varUString: case varString: case varOleStr: return Variant(-a.ToDouble());
    default: InvalidOp();
    }
}
