/*
 * Keeps two process-wide registries, each made on first access and freed by its free function; the
 * next access after that makes a new, empty one. The object registry holds report component
 * classes and category entries with a button picture, a hint, flags and categories. The export
 * filter registry holds filter pointers it does not own, each at most once.
 */
#include "report/model/lvxRegistries.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxDBSet.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pictures.h"

QUIRAMOR_IMPLEMENT_CLASS(TlvxObjectItem)
QUIRAMOR_IMPLEMENT_CLASS(TlvxObjectCollection)
QUIRAMOR_IMPLEMENT_CLASS(TlvxExportFilterItem)
QUIRAMOR_IMPLEMENT_CLASS(TlvxExportFilterCollection)

namespace {
std::unique_ptr<TlvxObjectCollection> g_objects;
std::unique_ptr<TlvxExportFilterCollection> g_exportFilters;
} // namespace

TlvxObjectCollection *lvxRegisteredObjects()
{
    if (!g_objects)
        g_objects = std::make_unique<TlvxObjectCollection>();
    return g_objects.get();
}

TlvxExportFilterCollection *lvxRegisteredExportFilters()
{
    if (!g_exportFilters)
        g_exportFilters = std::make_unique<TlvxExportFilterCollection>();
    return g_exportFilters.get();
}

void lvxFreeRegisteredObjects()
{
    g_objects.reset();
}

void lvxFreeRegisteredExportFilters()
{
    g_exportFilters.reset();
}

TlvxObjectItem::TlvxObjectItem(TCollection *Collection) : TCollectionItem(Collection) {}

TlvxObjectItem::~TlvxObjectItem() = default;

TlvxObjectCollection::TlvxObjectCollection() : TCollection(TlvxObjectItem::StaticClass()) {}

TlvxObjectItem *TlvxObjectCollection::GetObjectItem(int Index) const
{
    return static_cast<TlvxObjectItem *>(TCollection::Items(Index));
}

namespace {
// Walks from the class itself up its parent chain, comparing class names.
bool inheritsFromNamed(TClass Class, const char *Name)
{
    for (TClass c = Class; c; c = c->ClassParent())
        if (c->ClassName() == QLatin1String(Name))
            return true;
    return false;
}

// The data test comes first, so a class that matches both data and dialog gets ctData.
TlvxObjectCategories defaultCategory(TClass ClassRef)
{
    if (ClassRef->InheritsFrom(TlvxDataSet::StaticClass())
        || ClassRef->InheritsFrom(TlvxCustomDatabase::StaticClass()))
        return {ctData};
    // Dialog controls belong to a unit not in this program: known by name.
    if (inheritsFromNamed(ClassRef, "TlvxDialogControl")
        || ClassRef->InheritsFrom(TlvxDialogComponent::StaticClass()))
        return {ctDialog};
    return {ctReport};
}
} // namespace

void TlvxObjectCollection::RegisterObject1(TClass ClassRef, TPicture *ButtonBmp, const QString &ButtonHint,
                                           const QString &CategoryName, int Flags, int ImageIndex,
                                           TlvxObjectCategories Category)
{
    // A class counts as already registered only with equal Flags, compared after Flags is cut to
    // 16 bits: 0x10001 matches 1. The same class with other Flags gets a further item.
    for (int i = 0; i < Count(); ++i)
        if (GetObjectItem(i)->ClassRef == ClassRef && GetObjectItem(i)->Flags == quint16(Flags))
            return;
    // A category entry has no class to register.
    if (ClassRef)
        RegisterClass(ClassRef);
    auto *item = static_cast<TlvxObjectItem *>(Add());
    item->ClassRef = ClassRef;
    if (ButtonBmp) {
        // The registry keeps its own copy of the picture's data.
        item->ButtonBmp = std::make_unique<TPicture>();
        item->ButtonBmp->Assign(ButtonBmp);
    }
    item->ButtonImageIndex = ImageIndex;
    item->ButtonHint = ButtonHint;
    item->CategoryName = CategoryName;
    item->Flags = quint16(Flags);
    // An explicit Category is kept as given; a category entry with none stays empty.
    item->Category = Category.IsEmpty() && ClassRef ? defaultCategory(ClassRef) : Category;
}

void TlvxObjectCollection::RegisterObject(TClass ClassRef, TPicture *ButtonBmp, const QString &CategoryName)
{
    RegisterObject1(ClassRef, ButtonBmp, QString(), CategoryName, 0, -1, {});
}

void TlvxObjectCollection::RegisterCategory(const QString &CategoryName, TPicture *ButtonBmp,
                                            const QString &ButtonHint, int ImageIndex)
{
    RegisterObject1(nullptr, ButtonBmp, ButtonHint, CategoryName, 0, ImageIndex, {});
}

void TlvxObjectCollection::Unregister(TClass ClassRef)
{
    // Going backwards keeps the items not yet visited at their indexes while items are deleted;
    // every item of the class goes, whatever its Flags.
    for (int i = Count() - 1; i >= 0; --i)
        if (GetObjectItem(i)->ClassRef == ClassRef)
            Delete(i);
}

TlvxExportFilterCollection::TlvxExportFilterCollection() : TCollection(TlvxExportFilterItem::StaticClass()) {}

TlvxExportFilterItem *TlvxExportFilterCollection::GetExportFilterItem(int Index) const
{
    return static_cast<TlvxExportFilterItem *>(TCollection::Items(Index));
}

void TlvxExportFilterCollection::Register(TlvxCustomExportFilter *Filter)
{
    if (!Filter)
        return;
    // A linear scan, so each registration costs as much as the entries already listed.
    for (int i = 0; i < Count(); ++i)
        if (GetExportFilterItem(i)->Filter == Filter)
            return;
    // Add makes an item of the class the collection was built with, so the cast holds.
    static_cast<TlvxExportFilterItem *>(Add())->Filter = Filter;
}

void TlvxExportFilterCollection::Unregister(TlvxCustomExportFilter *Filter)
{
    // Backwards for the same reason as in the object registry.
    for (int i = Count() - 1; i >= 0; --i)
        if (GetExportFilterItem(i)->Filter == Filter)
            Delete(i);
}
