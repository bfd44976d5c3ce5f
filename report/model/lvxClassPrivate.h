#pragma once

// Helpers the report model's own sources share; not part of its public face.

#include "report/model/lvxClass.h"

#include <QStringBuilder>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// Points Slot at Value and moves the free notification that clears it
// when the object it names is freed.
template <class T> void rebindNotified(TComponent *Holder, T *&Slot, T *Value)
{
    if (Slot == Value)
        return;
    if (Slot)
        Slot->RemoveFreeNotification(Holder);
    Slot = Value;
    if (Slot)
        Slot->FreeNotification(Holder);
}

// Classes of units not in this program yet (the dialog page)
// are known here only by name. The lookup is cached once one registers; a
// failed one is not repeated until the registry changes, as positions ask
// this for every object they place.
struct TClassByName {
    TClass Class = nullptr;
    int Generation = -1;
};

inline bool isClass(const TObject *Object, TClassByName &Cache, const char *Name)
{
    if (!Object)
        return false;
    if (!Cache.Class) {
        const int generation = ClassRegistryGeneration();
        if (Cache.Generation != generation) {
            Cache.Class = GetClass(QLatin1String(Name));
            Cache.Generation = generation;
        }
    }
    return Cache.Class && Object->InheritsFrom(Cache.Class);
}

inline bool isPage(const TObject *o)
{
    return dynamic_cast<const TlvxPage *>(o) != nullptr;
}

inline bool isDialogPage(const TObject *o)
{
    static TClassByName c;
    return isClass(o, c, "TlvxDialogPage");
}

inline std::recursive_mutex &unitLock()
{
    return lvxReportUnitLock();
}

inline bool isReportPage(const TObject *o)
{
    return dynamic_cast<const TlvxReportPage *>(o) != nullptr;
}

inline TComponent *frameworkOwnerFor(TComponent *AOwner)
{
    if (auto *element = dynamic_cast<TlvxComponent *>(AOwner))
        return element->Report();
    return AOwner;
}

inline QString colourText(TColor C)
{
    return QString::number(qint32(C));
}

inline QString boolText(bool B)
{
    return B ? QStringLiteral("1") : QStringLiteral("0");
}

// One attribute of a difference text: blank, name, equals, quoted value.
inline QString diffItem(const QString &Name, const QString &Value)
{
    return QLatin1Char(' ') % Name % QLatin1String("=\"") % Value % QLatin1Char('"');
}

inline bool isDataPage(const TObject *o)
{
    return dynamic_cast<const TlvxDataPage *>(o) != nullptr;
}

inline std::function<bool(const TObject *)> never()
{
    return [](const TObject *) { return false; };
}

// A copy of Fill of its own kind.
inline std::unique_ptr<TlvxCustomFill> copyFill(TlvxCustomFill *Fill)
{
    std::unique_ptr<TlvxCustomFill> copy(lvxCreateFill(lvxGetFillType(Fill)));
    copy->Assign(Fill);
    return copy;
}

} // namespace
