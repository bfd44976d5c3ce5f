#pragma once
// Calls every member the binding modules declared in a script, straight
// through the registered rows, and lists those whose call reached no
// handler. Each member runs on an object of its class with arguments of the
// declared types (zero, false, empty text, nil), so a handler may well
// raise: that still shows the handler was reached.
#include "platform/core/Exceptions.h"
#include "script/vp_iinterpreter.h"
#include <QSet>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

namespace bindingsweep {

// The rows that block on a window, open one, or end the object they run on:
// they are only checked for a handler, not called.
inline bool CallIsUnsafe(const QString &Member)
{
    static const QSet<QString> unsafe = {
        QStringLiteral("SHOWMODAL"),      QStringLiteral("SHOWMESSAGE"), QStringLiteral("MESSAGEDLG"),
        QStringLiteral("INPUTBOX"),       QStringLiteral("INPUTQUERY"),  QStringLiteral("EXECUTE"),
        QStringLiteral("SHOWREPORT"),     QStringLiteral("FREE"),        QStringLiteral("PROCESSMESSAGES"),
        QStringLiteral("CREATEOLEOBJECT"),
    };
    return unsafe.contains(Member);
}

inline Variant DummyOf(const TvpCustomVariable *P)
{
    switch (P->Typ()) {
    case fvtBool: return Variant(false);
    case fvtFloat: return Variant(0.0);
    case fvtChar:
    case fvtString: return Variant(QString());
    case fvtArray: return VarArrayOf({});
    default: return Variant(int32_t(0)); // numbers, enumerations, nil objects
    }
}

inline bool IsNoHandler(const QString &Message)
{
    return Message.endsWith(QLatin1String(" não tem tratador"));
}

// Supplies the object a member of class Class runs on: an object of that
// class or a descendant, or nullptr for none. Objects it makes are its own.
using TInstanceFor = std::function<TObject *(TClass Class)>;

struct TSweep {
    QStringList Faults;   // members whose call reached no handler
    QStringList Missing;  // classes with rows but no object to run them on
    int Rows = 0;         // members checked
};

// Runs one call; a no-handler error is a fault, any other outcome (a value
// or another error) shows that a handler ran.
inline void Try(TSweep &R, const QString &Where, const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const Exception &e) {
        if (IsNoHandler(e.Message()))
            R.Faults << Where + QStringLiteral(": ") + e.Message();
    } catch (...) {
    }
}

inline void SetDummyArguments(TvpCustomVariable *M)
{
    for (int i = 0; i < M->Count(); ++i)
        M->Params(i)->SetValue(DummyOf(M->Params(i)));
}

inline void SweepMember(TSweep &R, TvpClassVariable *Cls, TvpCustomHelper *M, const TInstanceFor &InstanceFor)
{
    const QString where = (Cls ? Cls->Name() + QLatin1Char('.') : QString()) + M->Name();
    if (auto *p = dynamic_cast<TvpPropertyHelper *>(M)) {
        if (p->IsPublished())
            return;
        ++R.Rows;
        if (!p->OnGetValue && !p->OnGetValueNew)
            R.Faults << where + QStringLiteral(": no reader");
        if (!p->FIsReadOnly && !p->OnSetValue && !p->OnSetValueNew)
            R.Faults << where + QStringLiteral(": no writer");
        TObject *self = InstanceFor(Cls->ClassRef());
        if (!self) {
            R.Missing << where;
            return;
        }
        p->FParentValue = vpObjectToVariant(self);
        Variant value;
        Try(R, where, [&] { value = p->GetValue(); });
        if (!p->FIsReadOnly) {
            // Writing back what was read keeps the object as it was.
            p->FParentValue = vpObjectToVariant(self);
            Try(R, where + QStringLiteral(" (write)"), [&] { p->SetValue(value); });
        }
        return;
    }
    auto *m = dynamic_cast<TvpMethodHelper *>(M);
    if (!m)
        return; // events are published properties of the host
    ++R.Rows;
    if (!m->OnCall && !m->OnCallNew)
        R.Faults << where + QStringLiteral(": no handler");
    if (CallIsUnsafe(m->UppercaseName()))
        return;
    const bool isConstructor = m->Typ() == fvtConstructor;
    TObject *self = nullptr;
    if (Cls && !isConstructor) {
        self = InstanceFor(Cls->ClassRef());
        if (!self) {
            R.Missing << where;
            return;
        }
    }
    m->FParentRef = isConstructor ? Cls : nullptr;
    m->FParentValue = self ? vpObjectToVariant(self) : Variant::Null();
    SetDummyArguments(m);
    Try(R, where, [&] {
        const Variant made = m->GetValue();
        if (isConstructor)
            delete vpVariantToObject(made);
    });
    if (m->IndexMethod()) {
        m->FParentValue = vpObjectToVariant(self);
        SetDummyArguments(m);
        try {
            m->SetValue(DummyOf(m));
            if (m->FIsReadOnly)
                R.Faults << where + QStringLiteral(": a read-only index took a value silently");
        } catch (const Exception &e) {
            if (IsNoHandler(e.Message()))
                R.Faults << where + QStringLiteral(" (write): ") + e.Message();
        } catch (...) {
        }
    }
    m->FParentRef = nullptr;
}

// Every class and global function of S whose name is not in Skip.
inline TSweep SweepScript(TvpScript &S, const TInstanceFor &InstanceFor, const QSet<QString> &Skip = {})
{
    TSweep r;
    for (int i = 0; i < S.Count(); ++i) {
        TvpCustomVariable *item = S.Items(i); // nil for a module's own row
        if (!item || Skip.contains(item->Name()))
            continue;
        if (auto *cls = dynamic_cast<TvpClassVariable *>(item)) {
            for (int j = 0; j < cls->MembersCount(); ++j)
                SweepMember(r, cls, cls->Members(j), InstanceFor);
        } else if (auto *f = dynamic_cast<TvpMethodHelper *>(item)) {
            SweepMember(r, nullptr, f, InstanceFor);
        }
    }
    return r;
}

// Makes the objects members run on: the first class of the script that is
// Class or descends from it and can be made, unless Make gives one first.
// Keeps what it makes and frees it last-made first.
class TInstancePool {
public:
    TInstancePool(TvpScript &S, std::function<TObject *(TClass)> Make = nullptr) : FScript(S), FMake(std::move(Make)) {}
    ~TInstancePool()
    {
        while (!FOwned.empty()) {
            FOwned.pop_back();
        }
    }
    TObject *operator()(TClass Class)
    {
        auto it = FByClass.find(Class);
        if (it != FByClass.end())
            return it->second;
        TObject *o = FMake ? FMake(Class) : nullptr;
        if (!o)
            o = MakeFromScript(Class);
        FByClass[Class] = o;
        return o;
    }

private:
    TObject *MakeFromScript(TClass Class)
    {
        std::vector<TClass> candidates{Class};
        for (int i = 0; i < FScript.Count(); ++i)
            if (auto *c = dynamic_cast<TvpClassVariable *>(FScript.Items(i)))
                if (c->ClassRef() != Class && c->ClassRef()->InheritsFrom(Class))
                    candidates.push_back(c->ClassRef());
        for (TClass c : candidates) {
            if (!c->CanCreate())
                continue;
            try {
                FOwned.emplace_back(c->Create(nullptr));
                return FOwned.back().get();
            } catch (const Exception &) {
            }
        }
        return nullptr;
    }

    TvpScript &FScript;
    std::function<TObject *(TClass)> FMake;
    std::map<TClass, TObject *> FByClass;
    std::vector<std::unique_ptr<TObject>> FOwned;
};

} // namespace bindingsweep
