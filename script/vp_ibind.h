#pragma once
// Binding tables. Each member a binding module adds is one row: the
// declaration scripts see and the code that serves it, registered in one
// call. A declared member therefore always has its own handler; nothing
// dispatches by comparing names, so no call can fall through to a silent 0.
#include "script/vp_iinterpreter.h"
#include <type_traits>
#include <utility>

// Raised when a script writes an indexed property that has no writer.
[[noreturn]] void vpRaiseReadOnlyMember(const QString &MemberName);

namespace vpbind {
// A handler gives a Variant; one that gives nothing (a procedure) answers
// the number 0, as host procedures always have.
template <class F, class... A> Variant Answer(F &Fn, A &&...Args)
{
    using R = std::invoke_result_t<F &, A...>;
    static_assert(std::is_void_v<R> || std::is_same_v<R, Variant>, "a binding handler returns Variant or nothing");
    if constexpr (std::is_void_v<R>) {
        Fn(std::forward<A>(Args)...);
        return Variant(int32_t(0));
    } else {
        return Fn(std::forward<A>(Args)...);
    }
}

// Index properties reach their handler as "NAME.GET" and "NAME.SET".
inline bool IsSetCall(const QString &CallName)
{
    return CallName.endsWith(QLatin1String(".SET"));
}
} // namespace vpbind

// A global function: Fn(TvpMethodHelper *Caller).
template <class F>
void vpAddFunction(TvpScript *Script, const char *Decl, F Fn, const QString &Category = QString())
{
    Script->AddMethod(
        QString::fromLatin1(Decl),
        [Fn](TObject *, TClass, const QString &, TvpMethodHelper *C) mutable { return vpbind::Answer(Fn, C); },
        Category);
}

// The rows of one host class. T is the host type the handlers work on; the
// class registered may be another name for it (Class). When the script
// already knows the class nothing is added and every row is skipped.
template <class T> class TvpClassBinder {
public:
    TvpClassBinder(TvpScript *Script, const QString &Ancestor, TClass Class = T::StaticClass())
        : FClass(Script->AddClass(Class, Ancestor))
    {
    }
    explicit TvpClassBinder(TvpClassVariable *Class) : FClass(Class) {}
    TvpClassVariable *Class() const { return FClass; }

    // Fn(TvpMethodHelper *Caller) gives the new object.
    template <class F> TvpClassBinder &Constructor(const char *Decl, F Fn)
    {
        if (FClass)
            FClass->AddConstructor(QString::fromLatin1(Decl),
                                   [Fn](TObject *, TClass, const QString &, TvpMethodHelper *C) mutable {
                                       return vpbind::Answer(Fn, C);
                                   });
        return *this;
    }

    // Fn(T *Self, TvpMethodHelper *Caller); a call through nil names the
    // method instead of reaching the handler.
    template <class F> TvpClassBinder &Method(const char *Decl, F Fn)
    {
        if (FClass)
            FClass->AddMethod(QString::fromLatin1(Decl),
                              [Fn](TObject *I, TClass, const QString &, TvpMethodHelper *C) mutable {
                                  return vpbind::Answer(Fn, vpInstanceAs<T>(I, C->Name()), C);
                              });
        return *this;
    }

    // Fn(TObject *Instance, TvpMethodHelper *Caller), nil included: for the
    // few methods that mean something on nil.
    template <class F> TvpClassBinder &MethodOnAny(const char *Decl, F Fn)
    {
        if (FClass)
            FClass->AddMethod(QString::fromLatin1(Decl),
                              [Fn](TObject *I, TClass, const QString &, TvpMethodHelper *C) mutable {
                                  return vpbind::Answer(Fn, I, C);
                              });
        return *this;
    }

    // Get(T *Self) gives the value; read-only.
    template <class G> TvpClassBinder &Property(const char *Name, const char *Type, G Get)
    {
        if (FClass) {
            const QString name = QString::fromLatin1(Name);
            FClass->AddProperty(name, QString::fromLatin1(Type), Getter(name, Get));
        }
        return *this;
    }

    // Set(T *Self, const Variant &Value) writes it.
    template <class G, class S> TvpClassBinder &Property(const char *Name, const char *Type, G Get, S Set)
    {
        if (FClass) {
            const QString name = QString::fromLatin1(Name);
            FClass->AddProperty(name, QString::fromLatin1(Type), Getter(name, Get),
                                [name, Set](TObject *I, TClass, const QString &, const Variant &V) mutable {
                                    Set(vpInstanceAs<T>(I, name), V);
                                });
        }
        return *this;
    }

    // An indexed property, read-only: Get(T *Self, TvpMethodHelper *Caller)
    // with the index as the caller's arguments.
    template <class G> TvpClassBinder &Indexed(const char *Name, const char *Params, const char *Type, G Get)
    {
        return AddIndexed(Name, Params, Type, Get, nullptr, false);
    }
    // Set(T *Self, TvpMethodHelper *Caller) finds the value one past the
    // index arguments.
    template <class G, class S>
    TvpClassBinder &Indexed(const char *Name, const char *Params, const char *Type, G Get, S Set)
    {
        return AddIndexed(Name, Params, Type, Get, Set, false);
    }
    // The indexed property scripts reach by indexing the object itself.
    template <class G> TvpClassBinder &Default(const char *Name, const char *Params, const char *Type, G Get)
    {
        return AddIndexed(Name, Params, Type, Get, nullptr, true);
    }
    template <class G, class S>
    TvpClassBinder &Default(const char *Name, const char *Params, const char *Type, G Get, S Set)
    {
        return AddIndexed(Name, Params, Type, Get, Set, true);
    }

private:
    template <class G> static TvpGetValueEvent Getter(const QString &Name, G Get)
    {
        return [Name, Get](TObject *I, TClass, const QString &) mutable {
            return vpbind::Answer(Get, vpInstanceAs<T>(I, Name));
        };
    }

    template <class G, class S>
    TvpClassBinder &AddIndexed(const char *Name, const char *Params, const char *Type, G Get, S Set, bool IsDefault)
    {
        if (!FClass)
            return *this;
        constexpr bool readOnly = std::is_same_v<S, std::nullptr_t>;
        TvpCallMethodNewEvent call = [=](TObject *I, TClass, const QString &N, TvpMethodHelper *C) mutable {
            T *self = vpInstanceAs<T>(I, C->Name());
            if (vpbind::IsSetCall(N)) {
                if constexpr (readOnly)
                    vpRaiseReadOnlyMember(C->Name());
                else
                    return vpbind::Answer(Set, self, C);
            }
            return vpbind::Answer(Get, self, C);
        };
        const QString name = QString::fromLatin1(Name), params = QString::fromLatin1(Params),
                      type = QString::fromLatin1(Type);
        if (IsDefault)
            FClass->AddDefaultProperty(name, params, type, call, readOnly);
        else
            FClass->AddIndexProperty(name, params, type, call, readOnly);
        return *this;
    }

    TvpClassVariable *FClass;
};
