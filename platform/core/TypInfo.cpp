/*
 * Runtime type information for published properties: enumeration name tables with set-text
 * conversion, typed property accessors that check kind, instance and writability before calling
 * stored function objects, and per-class property lists built on first use. Properties() seeds a
 * list with the parent's entries in order, lets the class's publish callback add or redeclare
 * entries through TPropListBuilder, then Finish sorts a copy so Find can binary-search names
 * without regard to case. Building happens under one process-wide recursive lock with a
 * double-checked atomic pointer, so each class's list is built once and is never changed
 * afterwards.
 */
#include "platform/core/TypInfo.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include <algorithm>
#include <mutex>

// ---------------------------------------------------------------- enumerations

TEnumInfo::TEnumInfo(const QString &TypeName, const QStringList &Names, const QString &SetTypeName)
    : m_typeName(TypeName), m_setTypeName(SetTypeName), m_names(Names)
{
}

bool TEnumInfo::IsBoolean() const
{
    return m_typeName.compare(QLatin1String("Boolean"), Qt::CaseInsensitive) == 0
        || m_typeName.compare(QLatin1String("bool"), Qt::CaseInsensitive) == 0;
}

QString TEnumInfo::NameOf(qint64 Value) const
{
    // Values outside 0..Count-1, including negatives, give an empty string rather than raising.
    return Value >= 0 && Value < m_names.size() ? m_names.at(Value) : QString();
}

int TEnumInfo::ValueOf(const QString &Name) const
{
    // Linear and case-insensitive; if names repeat, the first one wins.
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TEnumInfo::SetToString(qint64 Bits, bool Brackets) const
{
    QString result;
    // Only bits 0..31 are read, the same limit StringToSet enforces; with names {a,b,c}, Bits 5
    // gives "[a,c]" when Brackets is true.
    for (int i = 0; i < m_names.size() && i < 32; ++i) {
        if (Bits & (qint64(1) << i)) {
            if (!result.isEmpty())
                result += QLatin1Char(',');
            result += m_names.at(i);
        }
    }
    return Brackets ? QLatin1Char('[') + result + QLatin1Char(']') : result;
}

qint64 TEnumInfo::StringToSet(const QString &Text) const
{
    // At most one bracket is stripped from each end, and empty parts, as in "[]" or "a,,b", are
    // skipped.
    QString body = Text.trimmed();
    if (body.startsWith(QLatin1Char('[')))
        body.remove(0, 1);
    if (body.endsWith(QLatin1Char(']')))
        body.chop(1);
    qint64 bits = 0;
    const QStringList parts = body.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        const int value = ValueOf(name);
        // A name that is unknown, or whose index is 32 or more, cannot be a set bit, so it raises.
        if (value < 0 || value >= 32)
            throw EPropertyError(QStringLiteral("Elemento de propriedade inválido: %1").arg(name));
        bits |= qint64(1) << value;
    }
    return bits;
}

const TEnumInfo &BooleanInfo()
{
    static const TEnumInfo info(QStringLiteral("Boolean"), {QStringLiteral("False"), QStringLiteral("True")});
    return info;
}

// ---------------------------------------------------------------- properties

void RaiseInvalidPropertyValue(const TPropInfo *Info)
{
    throw EPropertyError(QStringLiteral("Valor de propriedade inválido: %1").arg(Info->Name()));
}

bool TPropInfo::IsStored(const TObject *Instance) const
{
    // Check runs even when only the predicate is asked, so a null or wrong instance raises before
    // the predicate sees it.
    if (m_stored)
        return m_stored(Check(Instance, false, m_kind));
    return m_storedConst;
}

const TObject *TPropInfo::Check(const TObject *Instance, bool Ordinal, TTypeKind Kind) const
{
    // In ordinal mode any ordinal kind passes; otherwise the kind must match exactly. The
    // inheritance test is needed because the stored accessors cast to the declaring class.
    if (Ordinal ? !IsOrdinal() : m_kind != Kind)
        throw EPropertyError(QStringLiteral("Tipo de propriedade inválido: %1").arg(m_name));
    if (!Instance)
        throw EPropertyError(QStringLiteral("Propriedade %1 de um objeto nulo").arg(m_name));
    if (!Instance->InheritsFrom(m_declaringClass))
        RaiseInvalidCast();
    return Instance;
}

TObject *TPropInfo::CheckWrite(TObject *Instance, bool Ordinal, TTypeKind Kind) const
{
    // The read checks run first, so a wrong kind or null instance is reported before read-only.
    Check(Instance, Ordinal, Kind);
    if (!m_hasSetter)
        throw EPropertyError(QStringLiteral("A propriedade %1 é somente leitura").arg(m_name));
    return Instance;
}

qint64 TPropInfo::GetOrd(const TObject *Instance) const
{
    return m_getOrd(Check(Instance, true, m_kind));
}

void TPropInfo::SetOrd(TObject *Instance, qint64 Value) const
{
    CheckWrite(Instance, true, m_kind);
    // A number from a template or a script must not become an enumeration
    // value that does not exist.
    if (m_kind == tkEnumeration && m_enumInfo && (Value < 0 || Value >= m_enumInfo->Count()))
        RaiseInvalidPropertyValue(this);
    m_setOrd(Instance, Value);
}

long double TPropInfo::GetFloat(const TObject *Instance) const
{
    return m_getFloat(Check(Instance, false, tkFloat));
}

void TPropInfo::SetFloat(TObject *Instance, long double Value) const
{
    m_setFloat(CheckWrite(Instance, false, tkFloat), Value);
}

QString TPropInfo::GetStr(const TObject *Instance) const
{
    return m_getStr(Check(Instance, false, tkString));
}

void TPropInfo::SetStr(TObject *Instance, const QString &Value) const
{
    m_setStr(CheckWrite(Instance, false, tkString), Value);
}

TObject *TPropInfo::GetObject(const TObject *Instance) const
{
    return m_getObject(Check(Instance, false, tkClass));
}

void TPropInfo::SetObject(TObject *Instance, TObject *Value) const
{
    m_setObject(CheckWrite(Instance, false, tkClass), Value);
}

TMethod TPropInfo::GetMethod(const TObject *Instance) const
{
    return m_getMethod(Check(Instance, false, tkMethod));
}

void TPropInfo::SetMethod(TObject *Instance, const TMethod &Value) const
{
    m_setMethod(CheckWrite(Instance, false, tkMethod), Value);
}

void TPropInfo::GetVariant(const TObject *Instance, Variant &Result) const
{
    m_getVariant(Check(Instance, false, tkVariant), Result);
}

void TPropInfo::SetVariant(TObject *Instance, const Variant &Value) const
{
    m_setVariant(CheckWrite(Instance, false, tkVariant), Value);
}

// ---------------------------------------------------------------- declaration

TPropDecl &TPropDecl::NoDefault()
{
    m_info->m_hasDefault = false;
    // The stored default is zeroed together with the flag.
    m_info->m_default = 0;
    return *this;
}

void TPropDecl::SetDefault(qint64 Value)
{
    // Defaults are kept as a 64-bit integer, so only ordinal properties can have one.
    if (!m_info->IsOrdinal())
        throw EPropertyError(QStringLiteral("Tipo de propriedade inválido: %1").arg(m_info->Name()));
    m_info->m_hasDefault = true;
    m_info->m_default = Value;
}

void TPropDecl::SetStored(bool Value)
{
    // Clearing the predicate makes IsStored return the constant.
    m_info->m_stored = nullptr;
    m_info->m_storedConst = Value;
}

TPropDecl &TPropDecl::Stored(std::function<bool(const TObject *)> Predicate)
{
    m_info->m_stored = std::move(Predicate);
    return *this;
}

namespace {
bool NameLess(const TPropInfo *a, const TPropInfo *b)
{
    return a->Name().compare(b->Name(), Qt::CaseInsensitive) < 0;
}
} // namespace

TPropListBuilder::TPropListBuilder(TPropList &List, TClass Class) : m_list(List), m_class(Class) {}

TPropInfo *TPropListBuilder::Place(std::unique_ptr<TPropInfo> Info)
{
    // The raw pointer is taken before ownership moves into m_own.
    TPropInfo *info = Info.get();
    info->m_declaringClass = m_class;
    // A property with the same name, case aside, whether inherited or added earlier, is replaced
    // where it stands, keeping its position; otherwise the new one is appended. The replaced
    // object stays owned by its own list, so older pointers remain valid.
    auto same = std::find_if(m_list.m_ordered.begin(), m_list.m_ordered.end(), [info](const TPropInfo *p) {
        return p->Name().compare(info->Name(), Qt::CaseInsensitive) == 0;
    });
    if (same != m_list.m_ordered.end())
        *same = info;
    else
        m_list.m_ordered.push_back(info);
    m_list.m_own.push_back(std::move(Info));
    return info;
}

TPropInfo *TPropListBuilder::Add(const QString &Name, TTypeKind Kind)
{
    std::unique_ptr<TPropInfo> info(new TPropInfo);
    info->m_name = Name;
    info->m_kind = Kind;
    return Place(std::move(info));
}

TPropInfo *TPropListBuilder::Redeclare(const QString &Name)
{
    // Only the parent's list is searched: a redeclared property must already exist there. The copy
    // carries over its accessors, kind and default.
    const TPropInfo *inherited = m_list.m_parent ? m_list.m_parent->Find(Name) : nullptr;
    if (!inherited)
        throw EPropertyError(PropertyMissingText(Name));
    // Place sets the builder's class as declaring class, so the inherited one is saved and
    // restored.
    TClass declaring = inherited->m_declaringClass;
    TPropInfo *info = Place(std::unique_ptr<TPropInfo>(new TPropInfo(*inherited)));
    // Accessors still cast to the declaring class; checks use it too.
    info->m_declaringClass = declaring;
    return info;
}

void TPropListBuilder::Finish()
{
    // m_ordered keeps declaration order; Finish must come after every Add and Redeclare, or Find
    // misses the later ones.
    m_list.m_sorted = m_list.m_ordered;
    std::stable_sort(m_list.m_sorted.begin(), m_list.m_sorted.end(), NameLess);
}

const TPropInfo *TPropList::Find(QStringView Name) const
{
    // lower_bound gives the first name not below the one sought, which may be a different name,
    // hence the equality test.
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), Name, [](const TPropInfo *p, QStringView n) {
        return p->Name().compare(n, Qt::CaseInsensitive) < 0;
    });
    if (it != m_sorted.end() && (*it)->Name().compare(Name, Qt::CaseInsensitive) == 0)
        return *it;
    return nullptr;
}

// ---------------------------------------------------------------- class tables

namespace {
std::recursive_mutex &TableLock()
{
    // Allocated and never freed so it outlives static destruction; recursive because building a
    // class's list calls the parent's Properties() while holding it.
    static std::recursive_mutex *lock = new std::recursive_mutex;
    return *lock;
}
} // namespace

TClassInfo::~TClassInfo()
{
    delete m_props.load();
}

const TPropList &TClassInfo::Properties() const
{
    // The acquire load pairs with the release store below, so a list seen here is fully built and
    // needs no lock.
    if (const TPropList *props = m_props.load(std::memory_order_acquire))
        return *props;
    std::lock_guard guard(TableLock());
    // Rechecked under the lock in case another thread built it meanwhile; the lock already orders
    // this load.
    if (const TPropList *props = m_props.load(std::memory_order_relaxed))
        return *props;
    auto list = std::make_unique<TPropList>();
    if (m_parent) {
        list->m_parent = &m_parent->Properties();
        // Inherited entries are shared pointers into the parent's list, not copies.
        list->m_ordered = list->m_parent->m_ordered;
    }
    TPropListBuilder builder(*list, this);
    if (m_publish)
        m_publish(builder);
    builder.Finish();
    m_props.store(list.get(), std::memory_order_release);
    // Ownership passes to m_props, which the destructor deletes.
    return *list.release();
}

const TPropList &GetPropList(TClass Class)
{
    return Class->Properties();
}

const TPropInfo *GetPropInfo(TClass Class, const QString &Name)
{
    return Class->Properties().Find(Name);
}

const TPropInfo *GetPropInfo(const TObject *Instance, const QString &Name)
{
    return Instance->ClassType()->Properties().Find(Name);
}
