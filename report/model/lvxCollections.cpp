/*
 * Gives collection items a unique index and an inherited name built from it, and lets a collection
 * find an item by that name. An item that stores unique names picks its index in JoinCollection
 * from the indices of the items already there, and FindByName later pairs items through those
 * "lvxUIN" names.
 */
#include "report/model/lvxCollections.h"
#include "report/model/lvxComponent.h"

#include <QList>
#include <algorithm>
#include <limits>

QUIRAMOR_IMPLEMENT_CLASS(TlvxCollectionItem)
QUIRAMOR_IMPLEMENT_CLASS(TlvxCollection)

TlvxCollectionItem::TlvxCollectionItem(TCollection *ACollection) : TCollectionItem(nullptr)
{
    // The base class never stores unique names, so joining at once is right
    // here; subclasses that do call JoinCollection themselves.
    if (ACollection)
        SetCollection(ACollection);
}

void TlvxCollectionItem::JoinCollection(TCollection *ACollection)
{
    if (!ACollection)
        return;
    // The index is chosen before SetCollection, while the item is not yet among the collection's
    // items.
    if (IsUniqueNameStored())
        CreateUniqueIName(ACollection);
    SetCollection(ACollection);
}

QString TlvxCollectionItem::InheritedName() const
{
    // Index 7 gives "lvxUIN7"; an item never given an index gives "lvxUIN0".
    return QStringLiteral("lvxUIN") + QString::number(m_uniqueIndex);
}

void TlvxCollectionItem::SetInheritedName(const QString &) {}

bool TlvxCollectionItem::IsUniqueNameStored() const
{
    return false;
}

// A template may carry "uin" values up to the largest integer; counting on
// past it would overflow, so the lowest index not in use is taken instead.
static int lowestFreeIndex(const TCollection *ACollection, const TlvxCollectionItem *Self)
{
    QList<int> used;
    used.reserve(ACollection->Count());
    for (int i = 0; i < ACollection->Count(); ++i) {
        auto *item = dynamic_cast<TlvxCollectionItem *>(ACollection->Items(i));
        if (item && item != Self && item->UniqueIndex() > 0)
            used.append(item->UniqueIndex());
    }
    std::sort(used.begin(), used.end());
    // Sorted used indices {1, 2, 4} raise the candidate to 3 and stop at 4; duplicates such as {1,
    // 1, 2} still end at 3, because the second 1 is below the candidate and is passed over.
    int candidate = 1;
    for (const int index : used) {
        if (index > candidate)
            break;
        if (index == candidate)
            ++candidate;
    }
    return candidate;
}

void TlvxCollectionItem::CreateUniqueIName(TCollection *ACollection)
{
    int low = std::numeric_limits<int>::max();
    int high = 1;
    for (int i = 0; i < ACollection->Count(); ++i) {
        auto *item = dynamic_cast<TlvxCollectionItem *>(ACollection->Items(i));
        if (!item || item == this)
            continue;
        low = std::min(low, item->m_uniqueIndex);
        high = std::max(high, item->m_uniqueIndex);
    }
    // With no other items, low stays at the largest integer, so the first item gets 1. Indices {3,
    // 5} give 1, and {1, 4} give 5; a largest index equal to the largest integer falls back to the
    // lowest free one.
    if (low > 1)
        m_uniqueIndex = 1;
    else if (high < std::numeric_limits<int>::max())
        m_uniqueIndex = high + 1;
    else
        m_uniqueIndex = lowestFreeIndex(ACollection, this);
}

TlvxCollection::TlvxCollection(TClass ItemClass, TPersistent *AOwner) : TCollection(ItemClass, AOwner) {}

void TlvxCollection::SerializeProperties(TlvxXMLSerializer *, TlvxCollection *, TlvxComponent *) {}

void TlvxCollection::DeserializeProperties(const QString &, TlvxXMLSerializer *, TlvxCollection *) {}

TlvxCollectionItem *TlvxCollection::FindByName(const QString &Name) const
{
    // A linear scan; the names are compared with case.
    for (int i = 0; i < Count(); ++i) {
        auto *item = dynamic_cast<TlvxCollectionItem *>(Items(i));
        if (item && item->InheritedName() == Name)
            return item;
    }
    return nullptr;
}
