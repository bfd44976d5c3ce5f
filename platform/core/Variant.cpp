/*
 * Implements Variant conversions and variant arrays. A value is a kind code plus a union holding
 * either a raw 64-bit payload or one non-trivial member: a QString, a shared IDispatch pointer or
 * a shared VarArrayData. CopyFrom, MoveFrom and Destroy construct or tear down that member by
 * hand, and the callers keep m_vt in step. Each To* conversion switches on the kind; strings are
 * parsed and impossible conversions raise EVariantTypeCastError through VarCastError. Arrays are
 * shared between copies and cloned by MutableArrayData before any write.
 */
#include "platform/core/Variant.h"
#include "platform/core/DateUtils.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Automation.h"
#include <cmath>
#include <limits>

// Values are copied by the interpreter all the time: keep them to a
// kind code and one pointer-sized payload or a text.
static_assert(sizeof(Variant) <= 32, "Variant grew");

Variant::Variant(std::shared_ptr<IDispatch> d) noexcept : m_vt(varDispatch)
{
    // The union member is not constructed, so the pointer is built in place; Destroy later ends
    // its lifetime.
    new (&m_u.disp) std::shared_ptr<IDispatch>(std::move(d));
}

Variant Variant::FromString(const QString &s, uint16_t kind)
{
    Variant v(s);
    // Only these two kinds retag the value; any other kind keeps the tag that Variant(QString)
    // gives.
    if (kind == varString || kind == varOleStr) v.m_vt = kind;
    return v;
}

void Variant::CopyFrom(const Variant &o)
{
    // Does not set m_vt, and any kind that is neither an array nor an interface is read as a
    // string, so the caller sets the kind and calls this only for non-trivial kinds.
    if (o.m_vt & varArray) new (&m_u.arr) std::shared_ptr<VarArrayData>(o.m_u.arr);
    else if (o.m_vt == varDispatch || o.m_vt == varUnknown) new (&m_u.disp) std::shared_ptr<IDispatch>(o.m_u.disp);
    else new (&m_u.s) QString(o.m_u.s);
}

void Variant::MoveFrom(Variant &&o) noexcept
{
    if (o.m_vt & varArray) new (&m_u.arr) std::shared_ptr<VarArrayData>(std::move(o.m_u.arr));
    else if (o.m_vt == varDispatch || o.m_vt == varUnknown) new (&m_u.disp) std::shared_ptr<IDispatch>(std::move(o.m_u.disp));
    else new (&m_u.s) QString(std::move(o.m_u.s));
    // After its member has been moved out, the source becomes Empty with a zero payload, so
    // destroying it again is harmless.
    o.Destroy();
    o.m_vt = varEmpty;
    o.m_u.i64 = 0;
}

void Variant::Destroy() noexcept
{
    // Leaves m_vt unchanged; every caller either resets it or overwrites it.
    if (m_vt & varArray) m_u.arr.~shared_ptr<VarArrayData>();
    else if (m_vt == varDispatch || m_vt == varUnknown) m_u.disp.~shared_ptr<IDispatch>();
    else m_u.s.~QString();
}

void Variant::AssignSlow(const Variant &o)
{
    if (this != &o) {
        // Copy and swap: if the copy throws, this value is unchanged.
        Variant t(o);
        Swap(t);
    }
}

void Variant::MoveAssignSlow(Variant &&o) noexcept
{
    if (this == &o)
        return;
    // Clear releases the old member before the kind changes, since Destroy picks the member by
    // m_vt.
    Clear();
    m_vt = o.m_vt;
    // For kinds that IsTrivialKind accepts, the raw 64-bit payload is copied as it is.
    if (IsTrivialKind(o.m_vt))
        m_u.i64 = o.m_u.i64;
    else
        MoveFrom(std::move(o));
}

void Variant::Swap(Variant &o) noexcept
{
    // Three moves through a temporary; this relies on move assignment being noexcept.
    Variant t(std::move(o));
    o = std::move(*this);
    *this = std::move(t);
}

bool Variant::IsOrdinal() const noexcept
{
    // Currency, floats, dates and strings are not ordinal, even where ToInt64 accepts them.
    switch (m_vt) {
    case varSmallint: case varInteger: case varBoolean: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}

QString VarTypeAsText(uint16_t vt)
{
    QString prefix;
    // Flags are named before the base type, for example "ByRef Array Integer".
    if (vt & varByRef) prefix += QStringLiteral("ByRef ");
    if (vt & varArray) prefix += QStringLiteral("Array ");
    const char *name = nullptr;
    switch (vt & varTypeMask) {
    case varEmpty: name = "Empty"; break;
    case varNull: name = "Null"; break;
    case varSmallint: name = "Smallint"; break;
    case varInteger: name = "Integer"; break;
    case varSingle: name = "Single"; break;
    case varDouble: name = "Double"; break;
    case varCurrency: name = "Currency"; break;
    case varDate: name = "Date"; break;
    case varOleStr: name = "OleStr"; break;
    case varDispatch: name = "Dispatch"; break;
    case varError: name = "Error"; break;
    case varBoolean: name = "Boolean"; break;
    case varVariant: name = "Variant"; break;
    case varUnknown: name = "Unknown"; break;
    case varShortInt: name = "ShortInt"; break;
    case varByte: name = "Byte"; break;
    case varWord: name = "Word"; break;
    case varLongWord: name = "LongWord"; break;
    case varInt64: name = "Int64"; break;
    case varUInt64: name = "UInt64"; break;
    case varString: name = "String"; break;
    case varAny: name = "Any"; break;
    case varUString: name = "UnicodeString"; break;
    // A base type with no name becomes '$' followed by four hex digits.
    default: return prefix + QLatin1Char('$') + IntToHex(vt & varTypeMask, 4);
    }
    return prefix + QLatin1String(name);
}

[[noreturn]] void VarCastError(uint16_t from, uint16_t to)
{
    throw EVariantTypeCastError(QStringLiteral("Não foi possível converter a variante do tipo (%1) para o tipo (%2)")
                                    .arg(VarTypeAsText(from), VarTypeAsText(to)));
}

[[noreturn]] static void RangeError()
{
    throw ERangeError(OutOfRangeText());
}

// Text read as a number: a float by the settings, else the words True and
// False as -1 and 0.
static bool TextToDouble(const QString &s, double &d)
{
    // The settings-based float parse goes first, so only text it rejects is compared against the
    // words.
    if (TryStrToFloat(s, d)) return true;
    const QString t = s.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) { d = -1; return true; }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) { d = 0; return true; }
    return false;
}

static int64_t DoubleToInt64Checked(double d)
{
    // nearbyint follows the current rounding mode, which is half to even by default: 2.5 becomes
    // 2.
    const double r = std::nearbyint(d);
    // The test is negated so that NaN also fails. The range is -2^63 inclusive to 2^63 exclusive,
    // the exact span of int64_t.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) RangeError();
    return int64_t(r);
}

int64_t Variant::ToInt64() const
{
    switch (m_vt) {
    case varEmpty: return 0;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varError:
        return m_u.i64;
    case varUInt64:
        if (m_u.u64 > uint64_t(std::numeric_limits<int64_t>::max())) RangeError();
        return int64_t(m_u.u64);
    // True is -1, not 1.
    case varBoolean: return m_u.b ? -1 : 0;
    case varSingle: return DoubleToInt64Checked(m_u.f);
    case varDouble: case varDate: return DoubleToInt64Checked(m_u.d);
    case varCurrency: {
        // Half to even at the unit.
        const int64_t q = m_u.i64 / Currency::Scale, r = m_u.i64 % Currency::Scale;
        const int64_t ar = r < 0 ? -r : r;
        if (ar > Currency::Scale / 2 || (ar == Currency::Scale / 2 && (q & 1))) return q + (r < 0 ? -1 : 1);
        return q;
    }
    case varUString: case varString: case varOleStr: {
        int64_t i;
        // Text is read as an integer first, then as a float rounded to the nearest integer ("12.5"
        // becomes 12) or as True/False (-1/0).
        if (TryStrToInt64(m_u.s, i)) return i;
        double d;
        if (TextToDouble(m_u.s, d)) return DoubleToInt64Checked(d);
        // VarCastError never returns, so control does not fall into the default case.
        VarCastError(m_vt, varInt64);
    }
    default:
        VarCastError(m_vt, varInt64);
    }
}

int32_t Variant::ToInt32() const
{
    // Fast path: an Integer payload already fits.
    if (m_vt == varInteger) return int32_t(m_u.i64);
    int64_t v;
    if (IsString()) {
        int32_t i;
        // Text is parsed straight as a 32-bit integer, so the error names varInteger rather than
        // varInt64.
        if (TryStrToInt(m_u.s, i)) return i;
        double d;
        if (!TextToDouble(m_u.s, d)) VarCastError(m_vt, varInteger);
        v = DoubleToInt64Checked(d);
    } else if (m_vt == varNull || m_vt == varDispatch || m_vt == varUnknown || IsArray()) {
        VarCastError(m_vt, varInteger);
    } else {
        v = ToInt64();
    }
    // Every path ends at this check; an Int64 of 3000000000 raises ERangeError.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) RangeError();
    return int32_t(v);
}

uint64_t Variant::ToUInt64() const
{
    if (m_vt == varUInt64) return m_u.u64;
    if (m_vt == varSingle || m_vt == varDouble || m_vt == varDate) {
        const double d = m_vt == varSingle ? double(m_u.f) : m_u.d;
        const double r = std::nearbyint(d);
        // Floats from 2^63 up to 2^64 convert directly here, since ToInt64 would reject them.
        if (r >= 0 && r < 18446744073709551616.0) return uint64_t(r);
    }
    // Signed values reach the unsigned class as their two's complement.
    return uint64_t(ToInt64());
}

double Variant::ToDouble() const
{
    switch (m_vt) {
    case varEmpty: return 0;
    case varDouble: case varDate: return m_u.d;
    case varSingle: return m_u.f;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varError:
        return double(m_u.i64);
    case varUInt64: return double(m_u.u64);
    case varBoolean: return m_u.b ? -1 : 0;
    // The scaled integer is divided back: 12345 gives 1.2345.
    case varCurrency: return double(m_u.i64) / double(Currency::Scale);
    case varUString: case varString: case varOleStr: {
        double d;
        if (TextToDouble(m_u.s, d)) return d;
        VarCastError(m_vt, varDouble);
    }
    default:
        VarCastError(m_vt, varDouble);
    }
}

Currency Variant::ToCurrency() const
{
    switch (m_vt) {
    case varCurrency: return Currency{m_u.i64};
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: {
        int64_t r;
        // Integers are scaled by 10000, and the overflow check turns a value beyond roughly
        // ±9.2e14 into ERangeError.
        if (__builtin_mul_overflow(m_u.i64, Currency::Scale, &r)) RangeError();
        return Currency{r};
    }
    case varUString: case varString: case varOleStr: {
        Currency c;
        // The currency parse goes first; the plain number reading, True/False included, comes
        // second.
        if (TryStrToCurr(m_u.s, c)) return c;
        double d;
        if (!TextToDouble(m_u.s, d)) VarCastError(m_vt, varCurrency);
        return Currency::FromDouble(d);
    }
    // VarCastError does not return, so the case never falls into default.
    case varNull: case varDispatch: case varUnknown:
        VarCastError(m_vt, varCurrency);
    default:
        if (IsArray()) VarCastError(m_vt, varCurrency);
        // The remaining kinds go through a double, which FromDouble rounds: Double 1.23456 gives
        // 12346.
        return Currency::FromDouble(ToDouble());
    }
}

TDateTime Variant::ToDateTime() const
{
    if (IsString()) {
        TDateTime d;
        if (TryStrToDateTime(m_u.s, d)) return d;
        double f;
        // Unlike TextToDouble, this plain float parse does not accept the words True and False.
        if (TryStrToFloat(m_u.s, f)) return f;
        VarCastError(m_vt, varDate);
    }
    if (m_vt == varNull || m_vt == varDispatch || m_vt == varUnknown || IsArray()) VarCastError(m_vt, varDate);
    // Numbers count as days since the epoch; Boolean True gives -1.
    return ToDouble();
}

bool Variant::ToBool() const
{
    switch (m_vt) {
    case varBoolean: return m_u.b;
    case varEmpty: return false;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64: case varCurrency: case varError:
        // The raw payload is tested, so for currency any nonzero scaled amount is true.
        return m_u.i64 != 0;
    case varSingle: return m_u.f != 0;
    case varDouble: case varDate: return m_u.d != 0;
    case varUString: case varString: case varOleStr: {
        bool b;
        // Text is accepted only if TryStrToBool can read it; no numeric fallback is tried.
        if (TryStrToBool(m_u.s, b)) return b;
        VarCastError(m_vt, varBoolean);
    }
    default:
        VarCastError(m_vt, varBoolean);
    }
}

QString Variant::ToString() const
{
    switch (m_vt) {
    case varUString: case varString: case varOleStr: return m_u.s;
    case varEmpty: return QString();
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varError:
        return IntToStr(m_u.i64);
    case varUInt64: return UIntToStr(m_u.u64);
    // Gives the words, whereas the numeric conversions give -1 and 0.
    case varBoolean: return m_u.b ? QStringLiteral("True") : QStringLiteral("False");
    case varSingle: return FloatToStr(m_u.f);
    case varDouble: return FloatToStr(m_u.d);
    case varCurrency: return CurrToStr(Currency{m_u.i64});
    case varDate: return DateTimeToStr(m_u.d);
    default:
        VarCastError(m_vt, varUString);
    }
}

std::shared_ptr<IDispatch> Variant::ToDispatch() const
{
    if (m_vt == varDispatch) return m_u.disp;
    // Empty converts to a null interface rather than raising.
    if (m_vt == varEmpty) return nullptr;
    VarCastError(m_vt, varDispatch);
}

Variant Variant::AsType(uint16_t kind) const
{
    // The same kind returns a plain copy; an array kind can only match here, because every case
    // below is a scalar kind.
    if (kind == m_vt) return *this;
    switch (kind) {
    case varEmpty: return Variant();
    case varNull: return Null();
    case varSmallint: {
        const int32_t v = ToInt32();
        // The narrow kinds pass through ToInt32 and then their own range: Integer 300 as varByte
        // raises ERangeError.
        if (v < INT16_MIN || v > INT16_MAX) RangeError();
        return Variant(int16_t(v));
    }
    case varShortInt: {
        const int32_t v = ToInt32();
        if (v < INT8_MIN || v > INT8_MAX) RangeError();
        return Variant(int8_t(v));
    }
    case varByte: {
        const int32_t v = ToInt32();
        if (v < 0 || v > UINT8_MAX) RangeError();
        return Variant(uint8_t(v));
    }
    case varWord: {
        const int32_t v = ToInt32();
        if (v < 0 || v > UINT16_MAX) RangeError();
        return Variant(uint16_t(v));
    }
    case varLongWord: {
        // LongWord goes through ToInt64 because its upper limit is beyond int32_t.
        const int64_t v = ToInt64();
        if (v < 0 || v > int64_t(UINT32_MAX)) RangeError();
        return Variant(uint32_t(v));
    }
    case varInteger: return Variant(ToInt32());
    case varInt64: return Variant(ToInt64());
    case varUInt64: return Variant(ToUInt64());
    case varSingle: return Variant(float(ToDouble()));
    case varDouble: return Variant(ToDouble());
    case varCurrency: return Variant(ToCurrency());
    case varDate: return FromDate(ToDateTime());
    case varBoolean: return Variant(ToBool());
    // FromString keeps the requested string tag.
    case varUString: case varString: case varOleStr: return FromString(ToString(), kind);
    case varDispatch: return Variant(ToDispatch());
    case varVariant: return *this;
    default:
        VarCastError(m_vt, kind);
    }
}

QString VarToStr(const Variant &v)
{
    // Only Null maps to the empty string; the other non-convertible kinds still raise.
    return v.IsNull() ? QString() : v.ToString();
}

QString VarToStrDef(const Variant &v, const QString &def)
{
    return v.IsNull() ? def : v.ToString();
}

// ---- arrays ----

size_t VarArrayData::Offset(const int32_t *indices, int count) const
{
    // The number of indices must equal the number of dimensions.
    if (count != int(Bounds.size()))
        throw EVariantBadIndexError(QStringLiteral("Índice de variante ou de matriz fora dos limites"));
    size_t offset = 0, stride = 1;
    for (int i = 0; i < count; ++i) {
        const VarArrayBound &b = Bounds[size_t(i)];
        if (indices[i] < b.Low || indices[i] > b.High)
            throw EVariantBadIndexError(QStringLiteral("Índice de variante ou de matriz fora dos limites"));
        // The first dimension varies fastest. For bounds [0..2] and [0..3], the indices (1,2) give
        // 1 + 2*3 = 7.
        offset += size_t(indices[i] - b.Low) * stride;
        stride *= size_t(b.High - b.Low + 1);
    }
    return offset;
}

static Variant ZeroOfKind(uint16_t kind)
{
    switch (kind) {
    case varVariant: case varEmpty: return Variant();
    case varUString: case varString: case varOleStr: return Variant::FromString(QString(), kind);
    case varDispatch: return Variant(std::shared_ptr<IDispatch>());
    // Numeric kinds convert an Integer 0 so that each element carries its element kind, such as
    // Currency 0 or a date of 0.
    default: return Variant(int32_t(0)).AsType(kind);
    }
}

static bool IsValidElementType(uint16_t t)
{
    // Empty, Null, Error and Unknown cannot be element types.
    switch (t) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varDate:
    case varOleStr: case varDispatch: case varBoolean: case varVariant: case varShortInt:
    case varByte: case varWord: case varLongWord: case varInt64: case varUInt64: case varString:
    case varUString:
        return true;
    default:
        return false;
    }
}

Variant VarArrayCreate(const std::vector<VarArrayBound> &bounds, uint16_t elementType)
{
    if (bounds.empty() || !IsValidElementType(elementType & varTypeMask))
        throw EVariantArrayCreateError(QStringLiteral("Não foi possível criar a variante ou a matriz"));
    auto data = std::make_shared<VarArrayData>();
    data->ElementType = elementType & varTypeMask;
    data->Bounds = bounds;
    size_t count = 1;
    for (const VarArrayBound &b : bounds) {
        // The values are widened to 64 bits so that High-Low cannot overflow int32_t. High = Low-1
        // is allowed and gives an empty dimension.
        if (int64_t(b.High) < int64_t(b.Low) - 1 || int64_t(b.High) - b.Low + 1 > int64_t(kMaxVarArrayElements))
            throw EVariantArrayCreateError(QStringLiteral("Não foi possível criar a variante ou a matriz"));
        count *= size_t(b.High - b.Low + 1);
        // The running product is tested after each dimension, so it is bounded before the next
        // multiplication.
        if (count > kMaxVarArrayElements)
            throw EVariantArrayCreateError(QStringLiteral("Não foi possível criar a variante ou a matriz"));
    }
    data->Elements.assign(count, ZeroOfKind(data->ElementType));
    Variant v;
    // Variant() leaves the union as a trivial payload, so the array pointer is built in place
    // after the kind is set.
    v.m_vt = uint16_t(varArray | data->ElementType);
    new (&v.m_u.arr) std::shared_ptr<VarArrayData>(std::move(data));
    return v;
}

Variant VarArrayOf(const std::vector<Variant> &values)
{
    // The array is zero-based and one-dimensional; an empty vector gives the bounds 0..-1 with no
    // elements.
    Variant v = VarArrayCreate({{0, int32_t(values.size()) - 1}}, varVariant);
    v.MutableArrayData()->Elements = values;
    return v;
}

VarArrayData *Variant::MutableArrayData()
{
    if (!IsArray()) return nullptr;
    // Copy on write: another Variant sharing the array keeps its own elements unchanged.
    if (m_u.arr.use_count() > 1) m_u.arr = std::make_shared<VarArrayData>(*m_u.arr);
    return m_u.arr.get();
}

static const VarArrayData &ArrayOf(const Variant &v)
{
    const VarArrayData *d = v.ArrayData();
    if (!d) throw EVariantInvalidArgError(QStringLiteral("A variante não é uma matriz"));
    return *d;
}

int VarArrayDimCount(const Variant &v)
{
    const VarArrayData *d = v.ArrayData();
    // A non-array gives 0 instead of raising.
    return d ? int(d->Bounds.size()) : 0;
}

static const VarArrayBound &BoundOf(const Variant &v, int dim)
{
    const VarArrayData &d = ArrayOf(v);
    // Dimensions are numbered from 1.
    if (dim < 1 || dim > int(d.Bounds.size()))
        throw EVariantBadIndexError(QStringLiteral("Índice de variante ou de matriz fora dos limites"));
    return d.Bounds[size_t(dim - 1)];
}

int32_t VarArrayLowBound(const Variant &v, int dim) { return BoundOf(v, dim).Low; }
int32_t VarArrayHighBound(const Variant &v, int dim) { return BoundOf(v, dim).High; }

Variant VarArrayGet(const Variant &v, const std::vector<int32_t> &indices)
{
    const VarArrayData &d = ArrayOf(v);
    return d.Elements[d.Offset(indices.data(), int(indices.size()))];
}

void VarArrayPut(Variant &v, const Variant &value, const std::vector<int32_t> &indices)
{
    // This raises on a non-array before MutableArrayData could return nullptr.
    ArrayOf(v);
    VarArrayData *d = v.MutableArrayData();
    Variant &slot = d->Elements[d->Offset(indices.data(), int(indices.size()))];
    // The value is converted to the element kind unless the elements are Variants. A failed
    // conversion leaves the slot unchanged, but the array may already have been unshared.
    slot = d->ElementType == varVariant ? value : value.AsType(d->ElementType);
}

void VarArrayRedim(Variant &v, int32_t highBound)
{
    ArrayOf(v);
    VarArrayData *d = v.MutableArrayData();
    VarArrayBound &last = d->Bounds.back();
    // Only the last dimension changes, and a high bound of Low-1 empties it.
    if (int64_t(highBound) < int64_t(last.Low) - 1)
        throw EVariantBadIndexError(QStringLiteral("Índice de variante ou de matriz fora dos limites"));
    // The last dimension varies slowest, so a resize keeps the prefix.
    size_t inner = 1;
    for (size_t i = 0; i + 1 < d->Bounds.size(); ++i) inner *= size_t(d->Bounds[i].High - d->Bounds[i].Low + 1);
    // For bounds [0..2] and [1..4], redimmed to 5: inner=3, count = 3*(5-1+1) = 15.
    const size_t count = inner * size_t(int64_t(highBound) - last.Low + 1);
    if (count > kMaxVarArrayElements)
        throw EVariantArrayCreateError(QStringLiteral("Não foi possível criar a variante ou a matriz"));
    last.High = highBound;
    d->Elements.resize(count, ZeroOfKind(d->ElementType));
}

Currency Currency::FromDouble(double value)
{
    // nearbyint in the default mode rounds halves to even, as the declaration promises: 0.00005
    // becomes 0 and 0.00015 becomes 2.
    const double r = std::nearbyint(value * double(Scale));
    // NaN and values beyond the int64_t range raise EOverflow.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw EOverflow(QStringLiteral("Estouro de ponto flutuante"));
    return Currency{int64_t(r)};
}
