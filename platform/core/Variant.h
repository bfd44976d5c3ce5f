#pragma once
// The value type of scripts, dataset fields and report variables.
// Numbers, dates and Booleans live inline (no allocation); texts share a
// QString; dispatch interfaces and arrays are shared pointers (arrays copy
// on write, so assignment behaves as a value copy).
#include "platform/core/Types.h"
#include <QString>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class IDispatch;
struct VarArrayData;

enum VarTypeCode : uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varDispatch = 9,
    varError = 10,
    varBoolean = 11,
    varVariant = 12,
    varUnknown = 13,
    varShortInt = 16,
    varByte = 17,
    varWord = 18,
    varLongWord = 19,
    varInt64 = 20,
    varUInt64 = 21,
    varStrArg = 72,
    varString = 256,
    varAny = 257,
    varUString = 258,
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
    varByRef = 0x4000,
};

// Bounds of one array dimension, both inclusive.
struct VarArrayBound {
    int32_t Low = 0;
    int32_t High = -1;
};

class Variant {
public:
    Variant() noexcept : m_vt(varEmpty) { m_u.i64 = 0; }
    Variant(bool v) noexcept : m_vt(varBoolean) { m_u.i64 = 0; m_u.b = v; }
    Variant(int8_t v) noexcept : m_vt(varShortInt) { m_u.i64 = v; }
    Variant(uint8_t v) noexcept : m_vt(varByte) { m_u.i64 = v; }
    Variant(int16_t v) noexcept : m_vt(varSmallint) { m_u.i64 = v; }
    Variant(uint16_t v) noexcept : m_vt(varWord) { m_u.i64 = v; }
    Variant(int32_t v) noexcept : m_vt(varInteger) { m_u.i64 = v; }
    Variant(uint32_t v) noexcept : m_vt(varLongWord) { m_u.i64 = v; }
    Variant(int64_t v) noexcept : m_vt(varInt64) { m_u.i64 = v; }
    Variant(uint64_t v) noexcept : m_vt(varUInt64) { m_u.u64 = v; }
    Variant(long long v) noexcept : Variant(int64_t(v)) {}
    Variant(unsigned long long v) noexcept : Variant(uint64_t(v)) {}
    Variant(float v) noexcept : m_vt(varSingle) { m_u.i64 = 0; m_u.f = v; }
    Variant(double v) noexcept : m_vt(varDouble) { m_u.d = v; }
    Variant(Currency v) noexcept : m_vt(varCurrency) { m_u.i64 = v.Scaled; }
    Variant(const QString &s) : m_vt(varUString) { new (&m_u.s) QString(s); }
    Variant(QString &&s) noexcept : m_vt(varUString) { new (&m_u.s) QString(std::move(s)); }
    Variant(const char16_t *s) : Variant(QString::fromUtf16(s)) {}
    Variant(const char *) = delete; // say QStringLiteral: no implicit codec
    Variant(std::shared_ptr<IDispatch> d) noexcept;

    static Variant Null() noexcept { Variant v; v.m_vt = varNull; return v; }
    static Variant FromDate(TDateTime d) noexcept { Variant v; v.m_vt = varDate; v.m_u.d = d; return v; }
    // A text of one of the string kinds (varUString, varString, varOleStr).
    static Variant FromString(const QString &s, uint16_t kind = varUString);
    static Variant FromError(int32_t code) noexcept { Variant v; v.m_vt = varError; v.m_u.i64 = code; return v; }

    [[gnu::always_inline]] Variant(const Variant &o) : m_vt(o.m_vt)
    {
        if (IsTrivialKind(o.m_vt)) m_u.i64 = o.m_u.i64;
        else CopyFrom(o);
    }
    [[gnu::always_inline]] Variant(Variant &&o) noexcept : m_vt(o.m_vt)
    {
        if (IsTrivialKind(o.m_vt)) m_u.i64 = o.m_u.i64;
        else MoveFrom(std::move(o));
    }
    // The kinds without a heap payload assign inline; the others go to the
    // out-of-line path, which keeps these small enough to inline everywhere.
    [[gnu::always_inline]] Variant &operator=(const Variant &o)
    {
        if (IsTrivialKind(m_vt) && IsTrivialKind(o.m_vt)) [[likely]] { m_vt = o.m_vt; m_u.i64 = o.m_u.i64; }
        else AssignSlow(o);
        return *this;
    }
    [[gnu::always_inline]] Variant &operator=(Variant &&o) noexcept
    {
        if (IsTrivialKind(m_vt) && IsTrivialKind(o.m_vt)) [[likely]] { m_vt = o.m_vt; m_u.i64 = o.m_u.i64; }
        else MoveAssignSlow(std::move(o));
        return *this;
    }
    [[gnu::always_inline]] ~Variant() { if (!IsTrivialKind(m_vt)) [[unlikely]] Destroy(); }

    [[gnu::always_inline]] void Clear() noexcept { if (!IsTrivialKind(m_vt)) [[unlikely]] Destroy(); m_vt = varEmpty; m_u.i64 = 0; }
    void Swap(Variant &o) noexcept;

    // The kind code, with varArray set for arrays.
    uint16_t VarType() const noexcept { return m_vt; }
    bool IsEmpty() const noexcept { return m_vt == varEmpty; }
    bool IsNull() const noexcept { return m_vt == varNull; }
    bool IsArray() const noexcept { return (m_vt & varArray) != 0; }
    bool IsString() const noexcept { return m_vt == varUString || m_vt == varString || m_vt == varOleStr; }
    bool IsOrdinal() const noexcept;  // Boolean and the integer kinds
    bool IsFloat() const noexcept { return m_vt == varSingle || m_vt == varDouble || m_vt == varCurrency; }
    bool IsNumeric() const noexcept { return IsOrdinal() || IsFloat(); }
    bool IsDispatch() const noexcept { return m_vt == varDispatch; }

    // Unchecked access to the stored value of the matching kind.
    int32_t RawInt32() const noexcept { return int32_t(m_u.i64); }
    int64_t RawInt64() const noexcept { return m_u.i64; }
    uint64_t RawUInt64() const noexcept { return m_u.u64; }
    double RawDouble() const noexcept { return m_u.d; }
    float RawSingle() const noexcept { return m_u.f; }
    bool RawBool() const noexcept { return m_u.b; }
    Currency RawCurrency() const noexcept { return Currency{m_u.i64}; }
    const QString &RawString() const noexcept { return m_u.s; }
    const std::shared_ptr<IDispatch> &RawDispatch() const noexcept { return m_u.disp; }

    // Strict conversions (Null raises, Empty gives 0 / False / the empty
    // text); failures raise EVariantTypeCastError "Não foi possível
    // converter a variante do tipo (X) para o tipo (Y)"; integers out of
    // range raise ERangeError.
    int32_t ToInt32() const;
    int64_t ToInt64() const;
    uint64_t ToUInt64() const;
    double ToDouble() const;
    Currency ToCurrency() const;
    TDateTime ToDateTime() const;
    bool ToBool() const;
    QString ToString() const;
    std::shared_ptr<IDispatch> ToDispatch() const;

    // The value converted to another kind (VarAsType).
    Variant AsType(uint16_t kind) const;

    // Array elements (see VarArrayCreate); indices count per dimension.
    const VarArrayData *ArrayData() const noexcept { return IsArray() ? m_u.arr.get() : nullptr; }
    VarArrayData *MutableArrayData(); // detaches a shared array first

    // Hot-path arithmetic: inline fast paths, the full rules out of line.
    friend Variant operator+(const Variant &a, const Variant &b);
    friend Variant operator-(const Variant &a, const Variant &b);
    friend Variant operator*(const Variant &a, const Variant &b);

private:
    friend Variant VarArrayCreate(const std::vector<VarArrayBound> &, uint16_t);
    friend struct VariantOps;

    // The kinds that own nothing: below 64 all but the text, dispatch and
    // unknown kinds (bits 8, 9 and 13); numbers answer with one compare.
    [[gnu::always_inline]] static constexpr bool IsTrivialKind(uint16_t vt) noexcept
    {
        if (vt < varOleStr) [[likely]]
            return true;
        if (vt < 64)
            return ((0x2300u >> vt) & 1u) == 0;
        return vt != varUString && vt != varString && (vt & varArray) == 0;
    }
    void CopyFrom(const Variant &o);
    void MoveFrom(Variant &&o) noexcept;
    void Destroy() noexcept;
    void AssignSlow(const Variant &o);
    void MoveAssignSlow(Variant &&o) noexcept;

    uint16_t m_vt;
    union U {
        U() : i64(0) {}
        ~U() {}
        int64_t i64;
        uint64_t u64;
        double d;
        float f;
        bool b;
        QString s;
        std::shared_ptr<IDispatch> disp;
        std::shared_ptr<VarArrayData> arr;
    } m_u;
};

// A variant array: bounds per dimension and the elements, the first index
// varying fastest.
struct VarArrayData {
    uint16_t ElementType = varVariant;
    std::vector<VarArrayBound> Bounds;
    std::vector<Variant> Elements;

    // Position of the element at the given indices; raises
    // EVariantBadIndexError outside the bounds.
    size_t Offset(const int32_t *indices, int count) const;
};

// The classes of the operator table.
enum class TVarOp : uint8_t { Add, Subtract, Multiply, Divide, IntDivide, Modulus, ShiftLeft, ShiftRight, And, Or, Xor };
enum class TVarCompareResult : int8_t { LessThan = -1, Equal = 0, GreaterThan = 1 };

// Operators by the class table: the pair of operand classes chooses the
// class in which the operation runs.
Variant VarBinaryOp(TVarOp op, const Variant &a, const Variant &b);
Variant VarAdd(const Variant &a, const Variant &b);
Variant VarSub(const Variant &a, const Variant &b);
Variant VarMul(const Variant &a, const Variant &b);
Variant VarDiv(const Variant &a, const Variant &b);
Variant VarIntDiv(const Variant &a, const Variant &b);
Variant VarMod(const Variant &a, const Variant &b);
Variant VarShl(const Variant &a, const Variant &b);
Variant VarShr(const Variant &a, const Variant &b);
Variant VarAnd(const Variant &a, const Variant &b);
Variant VarOr(const Variant &a, const Variant &b);
Variant VarXor(const Variant &a, const Variant &b);
Variant VarNot(const Variant &a);
Variant VarNeg(const Variant &a);
// Three-way comparison; Null equals only Null and orders before all else.
TVarCompareResult VarCompare(const Variant &a, const Variant &b);
bool VarEquals(const Variant &a, const Variant &b);
inline bool VarLess(const Variant &a, const Variant &b) { return VarCompare(a, b) == TVarCompareResult::LessThan; }

// Conversions by name, as scripts and report code spell them.
inline uint16_t VarType(const Variant &v) { return v.VarType(); }
inline bool VarIsNull(const Variant &v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant &v) { return v.IsEmpty(); }
inline bool VarIsArray(const Variant &v) { return v.IsArray(); }
inline bool VarIsStr(const Variant &v) { return v.IsString(); }
inline bool VarIsNumeric(const Variant &v) { return v.IsNumeric(); }
// Null gives the empty text (the concatenation rule); otherwise ToString.
QString VarToStr(const Variant &v);
// Null gives the default; otherwise the strict conversion.
QString VarToStrDef(const Variant &v, const QString &def);
inline int32_t VarToInt(const Variant &v) { return v.ToInt32(); }
inline int64_t VarToInt64(const Variant &v) { return v.ToInt64(); }
inline double VarToDouble(const Variant &v) { return v.ToDouble(); }
inline bool VarToBool(const Variant &v) { return v.ToBool(); }
inline TDateTime VarToDateTime(const Variant &v) { return v.ToDateTime(); }
inline Variant VarAsType(const Variant &v, uint16_t kind) { return v.AsType(kind); }
// Raises EVariantTypeCastError "Não foi possível converter a variante
// do tipo (From) para o tipo (To)".
[[noreturn]] void VarCastError(uint16_t from, uint16_t to);
// The kind's name as error texts show it ("Integer", "UnicodeString", ...).
QString VarTypeAsText(uint16_t vt);

// Arrays. Elements of a typed array start as that kind's zero value and
// are converted to it on write; varVariant elements start Empty.
// A script sizes arrays from any number it computes: past this many
// elements (half a gigabyte) creating or resizing one fails cleanly
// instead of exhausting memory.
constexpr size_t kMaxVarArrayElements = size_t(1) << 24;
Variant VarArrayCreate(const std::vector<VarArrayBound> &bounds, uint16_t elementType);
Variant VarArrayOf(const std::vector<Variant> &values); // bounds 0..n-1 of varVariant
int VarArrayDimCount(const Variant &v);
int32_t VarArrayLowBound(const Variant &v, int dim);  // dim from 1
int32_t VarArrayHighBound(const Variant &v, int dim);
Variant VarArrayGet(const Variant &v, const std::vector<int32_t> &indices);
void VarArrayPut(Variant &v, const Variant &value, const std::vector<int32_t> &indices);
// New high bound of the last dimension; kept elements keep their values.
void VarArrayRedim(Variant &v, int32_t highBound);

// ---- inline fast paths ----
namespace VariantDetail {
inline bool AddInt32(int32_t a, int32_t b, int32_t &r) { return !__builtin_add_overflow(a, b, &r); }
inline bool SubInt32(int32_t a, int32_t b, int32_t &r) { return !__builtin_sub_overflow(a, b, &r); }
inline bool MulInt32(int32_t a, int32_t b, int32_t &r) { return !__builtin_mul_overflow(a, b, &r); }
}

inline Variant operator+(const Variant &a, const Variant &b)
{
    if (a.m_vt == varInteger && b.m_vt == varInteger) {
        int32_t r;
        if (VariantDetail::AddInt32(a.RawInt32(), b.RawInt32(), r)) return Variant(r);
    } else if (a.m_vt == varDouble && b.m_vt == varDouble) {
        return Variant(a.m_u.d + b.m_u.d);
    }
    return VarAdd(a, b);
}
inline Variant operator-(const Variant &a, const Variant &b)
{
    if (a.m_vt == varInteger && b.m_vt == varInteger) {
        int32_t r;
        if (VariantDetail::SubInt32(a.RawInt32(), b.RawInt32(), r)) return Variant(r);
    } else if (a.m_vt == varDouble && b.m_vt == varDouble) {
        return Variant(a.m_u.d - b.m_u.d);
    }
    return VarSub(a, b);
}
inline Variant operator*(const Variant &a, const Variant &b)
{
    if (a.m_vt == varInteger && b.m_vt == varInteger) {
        int32_t r;
        if (VariantDetail::MulInt32(a.RawInt32(), b.RawInt32(), r)) return Variant(r);
    } else if (a.m_vt == varDouble && b.m_vt == varDouble) {
        return Variant(a.m_u.d * b.m_u.d);
    }
    return VarMul(a, b);
}
