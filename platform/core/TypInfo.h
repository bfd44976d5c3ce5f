#pragma once
// Published properties: one table per class, inherited properties first and
// each class's own in declaration order (what the template serializer walks),
// with a case-insensitive lookup by name over a sorted view (what scripts use).
//
// A class declares its properties in a static Publish function, one line each:
//
//     void TFoo::Publish(TPublisher<TFoo> &P)
//     {
//         P.Integer("Tag", &TFoo::Tag, &TFoo::SetTag).Default(0);
//         P.Bool("Visible", &TFoo::Visible, &TFoo::SetVisible).Default(true);
//         P.Enum("Alignment", AlignmentInfo(), &TFoo::Alignment, &TFoo::SetAlignment);
//         P.Set("Style", FontStyleInfo(), &TFoo::Style, &TFoo::SetStyle).Default(TFontStyles{});
//         P.Float("Left", &TFoo::Left, &TFoo::SetLeft).Stored(&TFoo::IsLeftStored);
//         P.String("Caption", &TFoo::Caption, &TFoo::SetCaption);
//         P.Object("Font", &TFoo::Font, &TFoo::SetFont);           // owned sub-object
//         P.Reference("DataSet", &TFoo::DataSet, &TFoo::SetDataSet); // component reference
//         P.Event("OnClick", "TNotifyEvent", &TFoo::OnClick, &TFoo::OnClick);
//     }
//
// Publish's parameter must name the class itself (TPublisher<TFoo>), or the
// declarations are not found. Getters are const member functions, data members, or callables taking
// const T*; setters are member functions, data members, or callables taking
// (T*, value); no setter makes the property read-only. Values cross the table
// typed per kind: qint64 for ordinals (integer, char, enumeration, set,
// int64), long double for floats, QString for strings, TObject* for classes,
// TMethod for events, Variant for variants.
#include "platform/core/Object.h"
#include <QStringList>
#include <any>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

class Variant;

enum TTypeKind {
    tkInteger,     // 32-bit integer
    tkChar,        // one character
    tkEnumeration, // enumeration, Boolean included
    tkSet,         // set of an enumeration, as a bit mask
    tkInt64,
    tkFloat,
    tkString,
    tkVariant,
    tkClass,  // object: owned sub-object or component reference
    tkMethod, // event
};

// A set of an enumeration as a bit mask: bit n stands for the n-th value.
template <class E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> Values)
    {
        for (E v : Values)
            m_bits |= Bit(v);
    }
    static constexpr TSet FromBits(quint32 Bits)
    {
        TSet s;
        s.m_bits = Bits;
        return s;
    }
    constexpr quint32 Bits() const { return m_bits; }
    constexpr bool Contains(E v) const { return (m_bits & Bit(v)) != 0; }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    constexpr TSet &Include(E v)
    {
        m_bits |= Bit(v);
        return *this;
    }
    constexpr TSet &Exclude(E v)
    {
        m_bits &= ~Bit(v);
        return *this;
    }
    constexpr TSet operator+(TSet o) const { return FromBits(m_bits | o.m_bits); }
    constexpr TSet operator-(TSet o) const { return FromBits(m_bits & ~o.m_bits); }
    constexpr TSet operator*(TSet o) const { return FromBits(m_bits & o.m_bits); }
    constexpr bool operator==(const TSet &) const = default;

private:
    static constexpr quint32 Bit(E v) { return quint32(1) << static_cast<unsigned>(v); }
    quint32 m_bits = 0;
};

// Names of an enumeration's values (value i is Names[i]); optionally the
// name of the set type built on it ("TFontStyle" / "TFontStyles").
class TEnumInfo {
public:
    TEnumInfo(const QString &TypeName, const QStringList &Names, const QString &SetTypeName = QString());

    const QString &TypeName() const { return m_typeName; }
    const QString &SetTypeName() const { return m_setTypeName; }
    int Count() const { return int(m_names.size()); }
    const QStringList &Names() const { return m_names; }
    // True for the enumeration named "Boolean" or "bool" (any case).
    bool IsBoolean() const;
    // The value's name; empty when out of range.
    QString NameOf(qint64 Value) const;
    // The value named Name (case-insensitive); -1 when none is.
    int ValueOf(const QString &Name) const;
    // "[fsBold,fsItalic]"; without the brackets when Brackets is false. Bits
    // beyond the enumeration are ignored.
    QString SetToString(qint64 Bits, bool Brackets = true) const;
    // Reads that text back (brackets optional, blanks ignored); an unknown
    // name raises EPropertyError ("Invalid property element: %s").
    qint64 StringToSet(const QString &Text) const;

private:
    QString m_typeName;
    QString m_setTypeName;
    QStringList m_names;
};

// The enumeration Boolean: False, True.
const TEnumInfo &BooleanInfo();

// The value of an event property: the handler, held as the std::function of
// the event's own signature (std::function<void(TObject *)> for a
// TNotifyEvent). Empty when no handler is assigned.
struct TMethod {
    std::any Code;
    bool IsAssigned() const { return Code.has_value(); }
};

// How ordinal values of each C++ type become qint64 and back. Specialise for
// other set-like types.
template <class V, class = void> struct TOrdinalTraits;
template <class V> struct TOrdinalTraits<V, std::enable_if_t<std::is_integral_v<V> || std::is_enum_v<V>>> {
    static qint64 ToOrd(V v) { return static_cast<qint64>(v); }
    static V FromOrd(qint64 v) { return static_cast<V>(v); }
};
template <> struct TOrdinalTraits<bool> {
    static qint64 ToOrd(bool v) { return v ? 1 : 0; }
    static bool FromOrd(qint64 v) { return v != 0; }
};
template <> struct TOrdinalTraits<QChar> {
    static qint64 ToOrd(QChar v) { return v.unicode(); }
    static QChar FromOrd(qint64 v) { return QChar(char16_t(v)); }
};
template <class E> struct TOrdinalTraits<TSet<E>> {
    static qint64 ToOrd(TSet<E> v) { return v.Bits(); }
    static TSet<E> FromOrd(qint64 v) { return TSet<E>::FromBits(quint32(v)); }
};

class TPropInfo {
public:
    const QString &Name() const { return m_name; }
    TTypeKind Kind() const { return m_kind; }
    // The type's name: the enumeration's, the set's, the class's, the event's.
    const QString &TypeName() const { return m_typeName; }
    // The class that declared the property.
    TClass DeclaringClass() const { return m_declaringClass; }
    // The enumeration of an enumeration property, the element type of a set.
    const TEnumInfo *EnumInfo() const { return m_enumInfo; }
    // The declared class of a tkClass property.
    TClass PropClass() const { return m_propClass; }
    // A tkClass property that refers to a component it does not own (written
    // as a name, resolved after loading), as opposed to an owned sub-object.
    bool IsReference() const { return m_isReference; }
    bool IsOrdinal() const { return m_kind <= tkInt64; }
    bool IsReadOnly() const { return !m_hasSetter; }
    // The declared default (ordinals only); a property without one is always
    // written.
    bool HasDefault() const { return m_hasDefault; }
    qint64 Default() const { return m_default; }
    // The stored predicate: constant, or asked of the instance.
    bool IsStored(const TObject *Instance) const;

    // Typed access. Each raises EPropertyError for a property of another
    // kind ("Invalid property type: %s"), for a write to a read-only property
    // ("Property %s is read-only") and for a nil instance; an instance of a
    // class without the property raises EInvalidCast.
    qint64 GetOrd(const TObject *Instance) const;
    // An enumeration value outside the enumeration raises EPropertyError
    // ("Invalid property value: %s").
    void SetOrd(TObject *Instance, qint64 Value) const;
    long double GetFloat(const TObject *Instance) const;
    void SetFloat(TObject *Instance, long double Value) const;
    QString GetStr(const TObject *Instance) const;
    void SetStr(TObject *Instance, const QString &Value) const;
    TObject *GetObject(const TObject *Instance) const;
    // An object not of PropClass raises EPropertyError ("Invalid property value").
    void SetObject(TObject *Instance, TObject *Value) const;
    TMethod GetMethod(const TObject *Instance) const;
    // A handler of another signature raises EPropertyError.
    void SetMethod(TObject *Instance, const TMethod &Value) const;
    void GetVariant(const TObject *Instance, Variant &Result) const;
    void SetVariant(TObject *Instance, const Variant &Value) const;

private:
    friend class TPropListBuilder;
    friend class TPropDecl;
    template <class T> friend class TPublisher;
    TPropInfo() = default;
    const TObject *Check(const TObject *Instance, bool Ordinal, TTypeKind Kind) const;
    TObject *CheckWrite(TObject *Instance, bool Ordinal, TTypeKind Kind) const;

    QString m_name;
    QString m_typeName;
    TTypeKind m_kind = tkInteger;
    TClass m_declaringClass = nullptr;
    const TEnumInfo *m_enumInfo = nullptr;
    TClass m_propClass = nullptr;
    bool m_isReference = false;
    bool m_hasSetter = false;
    bool m_hasDefault = false;
    qint64 m_default = 0;
    bool m_storedConst = true;
    std::function<bool(const TObject *)> m_stored;

    std::function<qint64(const TObject *)> m_getOrd;
    std::function<void(TObject *, qint64)> m_setOrd;
    std::function<long double(const TObject *)> m_getFloat;
    std::function<void(TObject *, long double)> m_setFloat;
    std::function<QString(const TObject *)> m_getStr;
    std::function<void(TObject *, const QString &)> m_setStr;
    std::function<TObject *(const TObject *)> m_getObject;
    std::function<void(TObject *, TObject *)> m_setObject;
    std::function<TMethod(const TObject *)> m_getMethod;
    std::function<void(TObject *, const TMethod &)> m_setMethod;
    std::function<void(const TObject *, Variant &)> m_getVariant;
    std::function<void(TObject *, const Variant &)> m_setVariant;
};

// A class's published properties.
class TPropList {
public:
    using const_iterator = std::vector<const TPropInfo *>::const_iterator;
    // Declaration order, inherited first.
    int Count() const { return int(m_ordered.size()); }
    const TPropInfo *Items(int Index) const { return m_ordered.at(size_t(Index)); }
    const_iterator begin() const { return m_ordered.begin(); }
    const_iterator end() const { return m_ordered.end(); }
    // Sorted by name, case-insensitive.
    const std::vector<const TPropInfo *> &Sorted() const { return m_sorted; }
    // The property of that name, any case; nullptr when there is none.
    const TPropInfo *Find(QStringView Name) const;
    const TPropInfo *Find(const QString &Name) const { return Find(QStringView(Name)); }

private:
    friend class TPropListBuilder;
    friend class TClassInfo;
    std::vector<const TPropInfo *> m_ordered;
    std::vector<const TPropInfo *> m_sorted;
    std::vector<std::unique_ptr<TPropInfo>> m_own;
    const TPropList *m_parent = nullptr;
};

// The table of a class, and lookups by name (nullptr when absent).
const TPropList &GetPropList(TClass Class);
const TPropInfo *GetPropInfo(TClass Class, const QString &Name);
const TPropInfo *GetPropInfo(const TObject *Instance, const QString &Name);

// Fine tuning of one declared property.
class TPropDecl {
public:
    explicit TPropDecl(TPropInfo *Info) : m_info(Info) {}
    // The declared default of an ordinal property.
    template <class V> TPropDecl &Default(V Value)
    {
        SetDefault(TOrdinalTraits<V>::ToOrd(Value));
        return *this;
    }
    TPropDecl &NoDefault();
    // A constant (only a real bool, so that a lambda picks the predicate).
    template <class B>
        requires std::is_same_v<B, bool>
    TPropDecl &Stored(B Value)
    {
        SetStored(Value);
        return *this;
    }
    template <class C> TPropDecl &Stored(bool (C::*Predicate)() const)
    {
        return Stored(std::function<bool(const TObject *)>(
            [Predicate](const TObject *o) { return (static_cast<const C *>(o)->*Predicate)(); }));
    }
    TPropDecl &Stored(std::function<bool(const TObject *)> Predicate);

private:
    void SetDefault(qint64 Value);
    void SetStored(bool Value);
    TPropInfo *m_info;
};

// Builds the table of one class from its parent's and its own declarations.
class TPropListBuilder {
public:
    TPropListBuilder(TPropList &List, TClass Class);
    // A new property at the end, or, when the name is inherited, the
    // redeclared one in the inherited property's place.
    TPropInfo *Add(const QString &Name, TTypeKind Kind);
    // A redeclaration changing only default or stored: starts from a copy of
    // the inherited property. EPropertyError when there is none.
    TPropInfo *Redeclare(const QString &Name);
    TClass Class() const { return m_class; }
    void Finish();

private:
    TPropInfo *Place(std::unique_ptr<TPropInfo> Info);
    TPropList &m_list;
    TClass m_class;
};

template <class T> class TPublisher {
    template <class G> using ValueOf = std::remove_cvref_t<std::invoke_result_t<G, const T *>>;

    template <class S, class V> static void Assign(T *o, const S &set, V &&value)
    {
        if constexpr (std::is_member_object_pointer_v<S>)
            o->*set = std::forward<V>(value);
        else
            std::invoke(set, o, std::forward<V>(value));
    }
    template <class S> static constexpr bool kHasSetter = !std::is_same_v<S, std::nullptr_t>;

public:
    explicit TPublisher(TPropListBuilder &Builder) : m_builder(Builder) {}

    template <class G, class S = std::nullptr_t> TPropDecl Integer(const QString &Name, G Get, S Set = nullptr)
    {
        return Ordinal(Name, tkInteger, QStringLiteral("Integer"), nullptr, Get, Set);
    }
    template <class G, class S = std::nullptr_t> TPropDecl Int64(const QString &Name, G Get, S Set = nullptr)
    {
        return Ordinal(Name, tkInt64, QStringLiteral("Int64"), nullptr, Get, Set);
    }
    template <class G, class S = std::nullptr_t> TPropDecl Char(const QString &Name, G Get, S Set = nullptr)
    {
        return Ordinal(Name, tkChar, QStringLiteral("Char"), nullptr, Get, Set);
    }
    template <class G, class S = std::nullptr_t> TPropDecl Bool(const QString &Name, G Get, S Set = nullptr)
    {
        return Ordinal(Name, tkEnumeration, BooleanInfo().TypeName(), &BooleanInfo(), Get, Set);
    }
    template <class G, class S = std::nullptr_t>
    TPropDecl Enum(const QString &Name, const TEnumInfo &Info, G Get, S Set = nullptr)
    {
        return Ordinal(Name, tkEnumeration, Info.TypeName(), &Info, Get, Set);
    }
    template <class G, class S = std::nullptr_t>
    TPropDecl Set(const QString &Name, const TEnumInfo &Elements, G Get, S Set_ = nullptr)
    {
        const QString type = Elements.SetTypeName().isEmpty() ? QStringLiteral("set of ") + Elements.TypeName()
                                                              : Elements.SetTypeName();
        return Ordinal(Name, tkSet, type, &Elements, Get, Set_);
    }
    template <class G, class S = std::nullptr_t> TPropDecl Float(const QString &Name, G Get, S Set = nullptr)
    {
        TPropInfo *p = m_builder.Add(Name, tkFloat);
        p->m_typeName = QStringLiteral("Extended");
        p->m_getFloat = [Get](const TObject *o) {
            return static_cast<long double>(std::invoke(Get, static_cast<const T *>(o)));
        };
        if constexpr (kHasSetter<S>) {
            using V = ValueOf<G>;
            p->m_setFloat = [Set](TObject *o, long double v) { Assign(static_cast<T *>(o), Set, static_cast<V>(v)); };
            p->m_hasSetter = true;
        }
        return TPropDecl(p);
    }
    template <class G, class S = std::nullptr_t> TPropDecl String(const QString &Name, G Get, S Set = nullptr)
    {
        TPropInfo *p = m_builder.Add(Name, tkString);
        p->m_typeName = QStringLiteral("String");
        p->m_getStr = [Get](const TObject *o) { return QString(std::invoke(Get, static_cast<const T *>(o))); };
        if constexpr (kHasSetter<S>) {
            p->m_setStr = [Set](TObject *o, const QString &v) { Assign(static_cast<T *>(o), Set, v); };
            p->m_hasSetter = true;
        }
        return TPropDecl(p);
    }
    // Needs Variant.h where it is used.
    template <class G, class S = std::nullptr_t> TPropDecl Variant(const QString &Name, G Get, S Set = nullptr)
    {
        TPropInfo *p = m_builder.Add(Name, tkVariant);
        p->m_typeName = QStringLiteral("Variant");
        p->m_getVariant = [Get](const TObject *o, auto &result) { result = std::invoke(Get, static_cast<const T *>(o)); };
        if constexpr (kHasSetter<S>) {
            p->m_setVariant = [Set](TObject *o, const auto &v) { Assign(static_cast<T *>(o), Set, v); };
            p->m_hasSetter = true;
        }
        return TPropDecl(p);
    }
    // An owned sub-object (Font, Frame, Lines): written as its own properties.
    template <class G, class S = std::nullptr_t> TPropDecl Object(const QString &Name, G Get, S Set = nullptr)
    {
        return ClassProp(Name, false, Get, Set);
    }
    // A reference to a component owned elsewhere: written as its name.
    template <class G, class S = std::nullptr_t> TPropDecl Reference(const QString &Name, G Get, S Set = nullptr)
    {
        return ClassProp(Name, true, Get, Set);
    }
    // An event held as a std::function; TypeName names its signature
    // ("TNotifyEvent").
    template <class G, class S = std::nullptr_t>
    TPropDecl Event(const QString &Name, const QString &TypeName, G Get, S Set = nullptr)
    {
        using Fn = ValueOf<G>;
        TPropInfo *p = m_builder.Add(Name, tkMethod);
        p->m_typeName = TypeName;
        p->m_getMethod = [Get](const TObject *o) {
            Fn fn = std::invoke(Get, static_cast<const T *>(o));
            TMethod m;
            if (fn)
                m.Code = std::move(fn);
            return m;
        };
        if constexpr (kHasSetter<S>) {
            p->m_setMethod = [Set, p](TObject *o, const TMethod &m) {
                if (!m.Code.has_value()) {
                    Assign(static_cast<T *>(o), Set, Fn());
                } else if (const Fn *fn = std::any_cast<Fn>(&m.Code)) {
                    Assign(static_cast<T *>(o), Set, *fn);
                } else {
                    RaiseInvalidValue(p);
                }
            };
            p->m_hasSetter = true;
        }
        return TPropDecl(p);
    }
    // Redeclares an inherited property with another default or stored rule.
    TPropDecl Redeclare(const QString &Name) { return TPropDecl(m_builder.Redeclare(Name)); }

private:
    [[noreturn]] static void RaiseInvalidValue(const TPropInfo *Info);

    template <class G, class S>
    TPropDecl Ordinal(const QString &Name, TTypeKind Kind, const QString &TypeName, const TEnumInfo *Info, G Get, S Set)
    {
        using V = ValueOf<G>;
        TPropInfo *p = m_builder.Add(Name, Kind);
        p->m_typeName = TypeName;
        p->m_enumInfo = Info;
        p->m_getOrd = [Get](const TObject *o) {
            return TOrdinalTraits<V>::ToOrd(std::invoke(Get, static_cast<const T *>(o)));
        };
        if constexpr (kHasSetter<S>) {
            p->m_setOrd = [Set](TObject *o, qint64 v) { Assign(static_cast<T *>(o), Set, TOrdinalTraits<V>::FromOrd(v)); };
            p->m_hasSetter = true;
        }
        return TPropDecl(p);
    }

    template <class G, class S> TPropDecl ClassProp(const QString &Name, bool Reference, G Get, S Set)
    {
        using P = std::remove_pointer_t<ValueOf<G>>;
        TPropInfo *p = m_builder.Add(Name, tkClass);
        p->m_propClass = P::StaticClass();
        p->m_typeName = p->m_propClass->ClassName();
        p->m_isReference = Reference;
        p->m_getObject = [Get](const TObject *o) -> TObject * { return std::invoke(Get, static_cast<const T *>(o)); };
        if constexpr (kHasSetter<S>) {
            p->m_setObject = [Set, p](TObject *o, TObject *v) {
                P *value = ClassCast<P>(v);
                if (v && !value)
                    RaiseInvalidValue(p);
                Assign(static_cast<T *>(o), Set, value);
            };
            p->m_hasSetter = true;
        }
        return TPropDecl(p);
    }

    TPropListBuilder &m_builder;
};

[[noreturn]] void RaiseInvalidPropertyValue(const TPropInfo *Info);

template <class T> void TPublisher<T>::RaiseInvalidValue(const TPropInfo *Info)
{
    RaiseInvalidPropertyValue(Info);
}
