#pragma once
// The root of the object model: class information (name, parent, factory,
// published properties), one process-wide registry of classes by name, and the
// handle table through which objects cross into scripts and variants as
// 32-bit integers.
//
// A class joins the model with one line in its declaration and one in its .cpp:
//
//     class TFoo : public TComponent {
//         QUIRAMOR_CLASS(TFoo, TComponent)
//     public:
//         explicit TFoo(TComponent *AOwner = nullptr);
//         ...
//     private:
//         static void Publish(TPublisher<TFoo> &P);   // optional, see TypInfo.h
//     };
//
//     QUIRAMOR_IMPLEMENT_CLASS(TFoo)                   // in TFoo.cpp
//
// QUIRAMOR_IMPLEMENT_CLASS also registers the class by name. A class that is
// only ever created by name (from a template) lives in a .cpp that nothing else
// references, and a static library would drop it: register such classes
// explicitly at start-up with RegisterClass (it is idempotent).
#include <QString>
#include <atomic>
#include <type_traits>

class TObject;
class TComponent;
class TCollection;
class TClassInfo;
class TPropList;
class TPropListBuilder;
template <class T> class TPublisher;

// A class reference: what the framework calls a metaclass.
using TClass = const TClassInfo *;

// Creates an instance; AOwner is handed to a constructor taking a TComponent*
// (components) or a TCollection* (collection items), and ignored otherwise.
using TClassFactory = TObject *(*)(TObject *AOwner);
using TPublishFunction = void (*)(TPropListBuilder &Builder);

class TClassInfo {
public:
    TClassInfo(const char *Name, TClass Parent, TClassFactory Factory, TPublishFunction Publish);
    ~TClassInfo();
    TClassInfo(const TClassInfo &) = delete;
    TClassInfo &operator=(const TClassInfo &) = delete;

    const QString &ClassName() const { return m_name; }
    TClass ClassParent() const { return m_parent; }
    // True for this class and every class derived from it; false for nullptr.
    bool InheritsFrom(TClass Ancestor) const
    {
        if (Ancestor && Ancestor->m_depth < kChainDepth)
            return Ancestor->m_depth <= m_depth && m_chain[Ancestor->m_depth] == Ancestor;
        return InheritsFromDeep(Ancestor);
    }
    // False for abstract classes and classes without a constructor the
    // factory can call.
    bool CanCreate() const { return m_factory != nullptr; }
    // A new instance of this very class. Raises EAbstractError when the class
    // cannot be created, EInvalidCast when AOwner is of the wrong kind.
    TObject *Create(TObject *AOwner = nullptr) const;
    // Published properties, inherited first, each class in declaration order
    // (built on first use).
    const TPropList &Properties() const;

private:
    bool InheritsFromDeep(TClass Ancestor) const;

    QString m_name;
    TClass m_parent;
    TClassFactory m_factory;
    TPublishFunction m_publish;
    mutable std::atomic<const TPropList *> m_props{nullptr};
    // The class's ancestors by depth below the root, itself last: a type
    // test asked for every object of every page is then one look-up
    // instead of a walk up the chain.
    static constexpr int kChainDepth = 16;
    int m_depth = 0;
    TClass m_chain[kChainDepth] = {};
};

// The class registry. Lookups ignore case, as templates name classes.
// Registering a second, different class under a name already taken raises
// EFilerError; registering the same class again does nothing.
void RegisterClass(TClass Class);
void UnRegisterClass(TClass Class);
// nullptr when no class of that name is registered.
TClass GetClass(const QString &ClassName);
// Changes whenever the registry does, so a caller may keep a failed look-up
// until then.
int ClassRegistryGeneration();
// Raises EClassNotFound ("Class %s not found") when none is registered.
TClass FindClass(const QString &ClassName);

// Found by argument-dependent look-up from a class and its bases, the one of
// these that takes the nearest base which declares its class information
// (other than the class itself) is chosen: QUIRAMOR_IMPLEMENT_CLASS checks
// that it is the base the class names, since ClassCast trusts that chain.
#define QUIRAMOR_NEAREST_CLASS_(Name)                                         \
    template <class Self_>                                                    \
        requires(!std::is_same_v<Self_, Name>)                                \
    friend Name *QuiramorNearestClass_(Name *, Self_ *)                       \
    {                                                                         \
        return nullptr;                                                       \
    }

class TObject {
public:
    TObject();
    virtual ~TObject();
    TObject(const TObject &) = delete;
    TObject &operator=(const TObject &) = delete;

    using ClassSelf_ = TObject;
    QUIRAMOR_NEAREST_CLASS_(TObject)
    static TClass StaticClass();
    // The actual class of the object.
    virtual TClass ClassType() const;
    const QString &ClassName() const { return ClassType()->ClassName(); }
    bool InheritsFrom(TClass Class) const { return ClassType()->InheritsFrom(Class); }
    template <class T> bool Is() const { return InheritsFrom(T::StaticClass()); }
    // The object as T, or EInvalidCast ("Invalid class typecast").
    template <class T> T *As();
    template <class T> const T *As() const { return const_cast<TObject *>(this)->As<T>(); }

    // The object's handle: never 0, unique among live objects, and never
    // handed out again while a stale copy could still be mistaken for it.
    // Taken from the table when first asked for: most objects never cross
    // into a script, and a document of many thousands of items then costs
    // the table nothing.
    quint32 Handle() const
    {
        const quint32 handle = m_handle.load(std::memory_order_acquire);
        return handle ? handle : TakeHandle();
    }
    // The live object with that handle; nullptr for 0. A handle that names no
    // live object raises EInvalidHandle.
    static TObject *FromHandle(quint32 Handle);
    static bool IsValidHandle(quint32 Handle);
    // FromHandle, then a check of the class (EInvalidCast when it does not fit).
    template <class T> static T *FromHandleAs(quint32 Handle);

    // Used by the class macros; TObject publishes nothing.
    static void PublishAll_(TPropListBuilder &) {}

private:
    quint32 TakeHandle() const;

    mutable std::atomic<quint32> m_handle{0};
};

[[noreturn]] void RaiseInvalidCast();

// Whether T declares its own class information (QUIRAMOR_CLASS), so that
// T::StaticClass() is T's and not an ancestor's.
template <class T>
concept DeclaresClass = requires { typename T::ClassSelf_; } && std::is_same_v<typename T::ClassSelf_, T>;

// The object as T when it is one, else nullptr. For a class of the model the
// class information's ancestor chain answers in one look-up, where
// dynamic_cast walks the C++ hierarchy comparing type names: readers and
// writers of templates ask this for every property of every object.
template <class T> T *ClassCast(TObject *Object)
{
    if constexpr (DeclaresClass<T>)
        return Object && Object->InheritsFrom(T::StaticClass()) ? static_cast<T *>(Object) : nullptr;
    else
        return dynamic_cast<T *>(Object);
}
template <class T> const T *ClassCast(const TObject *Object)
{
    return ClassCast<T>(const_cast<TObject *>(Object));
}

template <class T> T *TObject::As()
{
    T *result = ClassCast<T>(this);
    if (!result)
        RaiseInvalidCast();
    return result;
}

template <class T> T *TObject::FromHandleAs(quint32 Handle)
{
    TObject *object = FromHandle(Handle);
    return object ? object->As<T>() : nullptr;
}

namespace quiramor_detail {
template <class Owner> Owner *OwnerAs(TObject *AOwner)
{
    if (!AOwner)
        return nullptr;
    Owner *owner = ClassCast<Owner>(AOwner);
    if (!owner)
        RaiseInvalidCast();
    return owner;
}

template <class T, class Component = TComponent, class Collection = TCollection>
TObject *NewInstance([[maybe_unused]] TObject *AOwner)
{
    if constexpr (std::is_abstract_v<T>)
        return nullptr;
    else if constexpr (std::is_constructible_v<T, Component *>)
        return new T(OwnerAs<Component>(AOwner));
    else if constexpr (std::is_constructible_v<T, Collection *>)
        return new T(OwnerAs<Collection>(AOwner));
    else if constexpr (std::is_default_constructible_v<T>)
        return new T();
    else
        return nullptr;
}

template <class T> constexpr TClassFactory FactoryOf()
{
    if constexpr (std::is_abstract_v<T>)
        return nullptr;
    else if constexpr (std::is_constructible_v<T, TComponent *> || std::is_constructible_v<T, TCollection *>
                       || std::is_default_constructible_v<T>)
        return &NewInstance<T>;
    else
        return nullptr;
}
} // namespace quiramor_detail

// In the class body: class information of Name, derived from Base.
#define QUIRAMOR_CLASS(Name, Base)                                            \
public:                                                                       \
    using inherited = Base;                                                   \
    using ClassSelf_ = Name;                                                  \
    QUIRAMOR_NEAREST_CLASS_(Name)                                             \
    static TClass StaticClass();                                              \
    TClass ClassType() const override { return StaticClass(); }               \
    static void PublishAll_(TPropListBuilder &Builder);                       \
                                                                              \
private:

// In the class's .cpp: defines the class information and registers the class.
// Needs TypInfo.h when the class has a static Publish(TPublisher<Name> &).
#define QUIRAMOR_IMPLEMENT_CLASS(Name)                                        \
    static_assert(std::is_same_v<std::remove_pointer_t<decltype(QuiramorNearestClass_( \
                                     static_cast<Name *>(nullptr), static_cast<Name *>(nullptr)))>, \
                                 Name::inherited>,                            \
                  #Name ": the base named must be the nearest with class information"); \
    void Name::PublishAll_([[maybe_unused]] TPropListBuilder &Builder)        \
    {                                                                         \
        []<class C>(C *, TPropListBuilder &B) {                               \
            if constexpr (requires(TPublisher<C> &P) { C::Publish(P); }) {    \
                TPublisher<C> P(B);                                           \
                C::Publish(P);                                                \
            }                                                                 \
        }(static_cast<Name *>(nullptr), Builder);                             \
    }                                                                         \
    TClass Name::StaticClass()                                                \
    {                                                                         \
        static const TClassInfo info(#Name, inherited::StaticClass(),         \
                                     quiramor_detail::FactoryOf<Name>(),      \
                                     &Name::PublishAll_);                     \
        return &info;                                                         \
    }                                                                         \
    [[maybe_unused]] static const bool quiramor_registered_##Name =           \
        (RegisterClass(Name::StaticClass()), true);
