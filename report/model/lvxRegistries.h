#pragma once
// Two process-wide registries the report model fills and reads: report
// object classes (which also makes them known to templates) and export
// filters (what the preview's export menu offers).
#include "platform/core/Classes.h"
#include <memory>

class TPicture;
class TlvxCustomExportFilter;

// ----------------------------------------------------------------- report object classes

enum TlvxObjectCategory { ctData, ctReport, ctDialog, ctDMP, ctNone };
using TlvxObjectCategories = TSet<TlvxObjectCategory>;

class TlvxObjectItem : public TCollectionItem {
    QUIRAMOR_CLASS(TlvxObjectItem, TCollectionItem)
public:
    explicit TlvxObjectItem(TCollection *Collection = nullptr);
    ~TlvxObjectItem() override;

    // A report component class; nullptr for a category entry.
    TClass ClassRef = nullptr;
    std::unique_ptr<TPicture> ButtonBmp;
    int ButtonImageIndex = -1;
    QString ButtonHint;
    QString CategoryName;
    quint16 Flags = 0;
    TlvxObjectCategories Category;
};

class TlvxObjectCollection : public TCollection {
    QUIRAMOR_CLASS(TlvxObjectCollection, TCollection)
public:
    TlvxObjectCollection();
    TlvxObjectItem *Items(int Index) const { return GetObjectItem(Index); }
    TlvxObjectItem *GetObjectItem(int Index) const;
    // Ignored when the class is registered with the same Flags; otherwise
    // the class joins the class registry and an item is appended (an empty
    // Category becomes ctData for datasets and databases, ctDialog for
    // dialog controls and components, ctReport else). The picture is copied.
    void RegisterObject1(TClass ClassRef, TPicture *ButtonBmp, const QString &ButtonHint = QString(),
                         const QString &CategoryName = QString(), int Flags = 0, int ImageIndex = -1,
                         TlvxObjectCategories Category = {});
    void RegisterObject(TClass ClassRef, TPicture *ButtonBmp, const QString &CategoryName = QString());
    void RegisterCategory(const QString &CategoryName, TPicture *ButtonBmp, const QString &ButtonHint,
                          int ImageIndex = -1);
    // Frees every item of that class.
    void Unregister(TClass ClassRef);
};

// ----------------------------------------------------------------- export filters

class TlvxExportFilterItem : public TCollectionItem {
    QUIRAMOR_CLASS(TlvxExportFilterItem, TCollectionItem)
public:
    explicit TlvxExportFilterItem(TCollection *Collection = nullptr) : TCollectionItem(Collection) {}
    // Not owned.
    TlvxCustomExportFilter *Filter = nullptr;
};

class TlvxExportFilterCollection : public TCollection {
    QUIRAMOR_CLASS(TlvxExportFilterCollection, TCollection)
public:
    TlvxExportFilterCollection();
    TlvxExportFilterItem *Items(int Index) const { return GetExportFilterItem(Index); }
    TlvxExportFilterItem *GetExportFilterItem(int Index) const;
    // nil and a filter already listed are ignored.
    void Register(TlvxCustomExportFilter *Filter);
    // Frees every item of that filter.
    void Unregister(TlvxCustomExportFilter *Filter);
};

// Each made on first use; freed by the runtime's shutdown (the next call
// makes a new, empty one).
TlvxObjectCollection *lvxRegisteredObjects();
TlvxExportFilterCollection *lvxRegisteredExportFilters();
void lvxFreeRegisteredObjects();
void lvxFreeRegisteredExportFilters();
