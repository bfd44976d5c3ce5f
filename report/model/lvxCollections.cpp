#include "report/model/lvxCollections.h"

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
    if (IsUniqueNameStored())
        CreateUniqueIName(ACollection);
    SetCollection(ACollection);
}

QString TlvxCollectionItem::InheritedName() const
{
    return QStringLiteral("lvxUIN") + QString::number(m_uniqueIndex);
}

void TlvxCollectionItem::SetInheritedName(const QString &) {}

bool TlvxCollectionItem::IsUniqueNameStored() const
{
    return false;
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
    m_uniqueIndex = low <= 1 ? high + 1 : 1;
}

TlvxCollection::TlvxCollection(TClass ItemClass, TPersistent *AOwner) : TCollection(ItemClass, AOwner) {}

TlvxCollectionItem *TlvxCollection::FindByName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        auto *item = dynamic_cast<TlvxCollectionItem *>(Items(i));
        if (item && item->InheritedName() == Name)
            return item;
    }
    return nullptr;
}
