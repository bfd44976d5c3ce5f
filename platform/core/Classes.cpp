#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include <algorithm>

namespace {
[[noreturn]] void ListIndexError(int Index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}
} // namespace

// ---------------------------------------------------------------- TPersistent

QUIRAMOR_IMPLEMENT_CLASS(TPersistent)

void TPersistent::Assign(TPersistent *Source)
{
    if (Source)
        Source->AssignTo(this);
    else
        AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent *Dest)
{
    Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent *Source) const
{
    const QString source = Source ? Source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(source, ClassName()));
}

QString TPersistent::GetNamePath() const
{
    QString result = ClassName();
    if (const TPersistent *owner = GetOwner()) {
        const QString path = owner->GetNamePath();
        if (!path.isEmpty())
            result = path + QLatin1Char('.') + result;
    }
    return result;
}

TPersistent *TPersistent::GetOwner() const
{
    return nullptr;
}

void TPersistent::DefineProperties(TFiler *) {}

TFiler::~TFiler() = default;

// ---------------------------------------------------------------- TComponent

QUIRAMOR_IMPLEMENT_CLASS(TComponent)

void TComponent::Publish(TPublisher<TComponent> &P)
{
    // Writers put the name first on their own, so it is not stored here.
    P.String("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
    P.Integer("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

bool IsValidIdent(const QString &Ident)
{
    if (Ident.isEmpty())
        return false;
    auto letter = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || c == QLatin1Char('_');
    };
    if (!letter(Ident.at(0)))
        return false;
    for (QChar c : Ident)
        if (!letter(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    return true;
}

TComponent::TComponent(TComponent *AOwner)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    Destroying();
    while (!m_freeNotifies.isEmpty()) {
        TComponent *other = m_freeNotifies.takeLast();
        other->m_freeNotifies.removeAll(this);
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    if (m_owner)
        m_owner->RemoveComponent(this);
}

TComponent *TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= m_components.size())
        ListIndexError(Index);
    return m_components.at(Index);
}

int TComponent::ComponentIndex() const
{
    return m_owner ? int(m_owner->m_components.indexOf(const_cast<TComponent *>(this))) : -1;
}

void TComponent::SetComponentIndex(int Value)
{
    if (!m_owner)
        return;
    QList<TComponent *> &list = m_owner->m_components;
    const int current = int(list.indexOf(this));
    if (current < 0)
        return;
    Value = std::clamp(Value, 0, int(list.size()) - 1);
    if (Value != current)
        list.move(current, Value);
}

TComponent *TComponent::FindComponent(const QString &AName) const
{
    if (AName.isEmpty())
        return nullptr;
    for (TComponent *c : m_components)
        if (c->m_name.compare(AName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent *AComponent)
{
    if (AComponent->m_owner == this)
        return;
    ValidateRename(AComponent, QString(), AComponent->m_name);
    if (AComponent->m_owner)
        AComponent->m_owner->RemoveComponent(AComponent);
    Insert(AComponent);
    if (IsDesigning())
        AComponent->SetDesigning(true);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent *AComponent)
{
    if (AComponent->m_owner != this)
        return;
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::Insert(TComponent *AComponent)
{
    m_components.append(AComponent);
    AComponent->m_owner = this;
}

void TComponent::Remove(TComponent *AComponent)
{
    m_components.removeOne(AComponent);
    AComponent->m_owner = nullptr;
}

void TComponent::DestroyComponents()
{
    while (!m_components.isEmpty()) {
        TComponent *last = m_components.last();
        Remove(last);
        delete last;
    }
}

void TComponent::Destroying()
{
    if (m_state.Contains(csDestroying))
        return;
    m_state.Include(csDestroying);
    for (TComponent *c : m_components)
        c->Destroying();
}

void TComponent::SetName(const QString &NewName)
{
    if (m_name == NewName)
        return;
    if (!NewName.isEmpty() && !IsValidIdent(NewName))
        throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(NewName));
    if (m_owner)
        m_owner->ValidateRename(this, m_name, NewName);
    else
        ValidateRename(nullptr, m_name, NewName);
    ChangeName(NewName);
}

void TComponent::ChangeName(const QString &NewName)
{
    m_name = NewName;
}

void TComponent::ValidateRename(TComponent *AComponent, const QString &CurName, const QString &NewName)
{
    if (!AComponent || NewName.isEmpty() || CurName.compare(NewName, Qt::CaseInsensitive) == 0)
        return;
    TComponent *found = FindComponent(NewName);
    if (found && found != AComponent)
        throw EComponentError(QStringLiteral("A component named %1 already exists").arg(NewName));
}

void TComponent::SetState(TComponentStateFlag Flag, bool On)
{
    if (On)
        m_state.Include(Flag);
    else
        m_state.Exclude(Flag);
}

void TComponent::SetDesigning(bool Value, bool SetChildren)
{
    SetState(csDesigning, Value);
    if (SetChildren)
        for (TComponent *c : m_components)
            c->SetDesigning(Value, true);
}

void TComponent::SetAncestor(bool Value)
{
    SetState(csAncestor, Value);
    for (TComponent *c : m_components)
        c->SetAncestor(Value);
}

void TComponent::SetInline(bool Value)
{
    SetState(csInline, Value);
}

void TComponent::SetSubComponent(bool Value)
{
    if (Value)
        m_style.Include(csSubComponent);
    else
        m_style.Exclude(csSubComponent);
}

void TComponent::AddFreeNotify(TComponent *AComponent)
{
    if (!m_freeNotifies.contains(AComponent))
        m_freeNotifies.append(AComponent);
    m_state.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotify(TComponent *AComponent)
{
    m_freeNotifies.removeAll(AComponent);
}

void TComponent::FreeNotification(TComponent *AComponent)
{
    // Always both ways, owner or not: siblings freed by their owner in
    // reverse order must still hear of each other.
    if (!AComponent || AComponent == this)
        return;
    AddFreeNotify(AComponent);
    AComponent->AddFreeNotify(this);
}

void TComponent::RemoveFreeNotification(TComponent *AComponent)
{
    if (!AComponent)
        return;
    RemoveFreeNotify(AComponent);
    AComponent->RemoveFreeNotify(this);
}

void TComponent::Notification(TComponent *AComponent, TOperation Operation)
{
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // Handlers may add or remove components while we walk.
    for (int i = int(m_components.size()) - 1; i >= 0; --i) {
        if (i >= m_components.size()) {
            i = int(m_components.size());
            continue;
        }
        m_components.at(i)->Notification(AComponent, Operation);
    }
}

void TComponent::GetChildren(const std::function<void(TComponent *)> &, TComponent *) const {}

TComponent *TComponent::GetChildOwner() const
{
    return nullptr;
}

void TComponent::Loaded()
{
    m_state.Exclude(csLoading);
}

QString TComponent::GetNamePath() const
{
    return m_name;
}

TPersistent *TComponent::GetOwner() const
{
    return m_owner;
}

// ---------------------------------------------------------------- collections

QUIRAMOR_IMPLEMENT_CLASS(TCollectionItem)

TCollectionItem::TCollectionItem(TCollection *Collection)
{
    SetCollection(Collection);
}

TCollectionItem::~TCollectionItem()
{
    SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection *Value)
{
    if (m_collection == Value)
        return;
    if (m_collection)
        m_collection->RemoveItem(this);
    if (Value)
        Value->InsertItem(this);
}

int TCollectionItem::Index() const
{
    return m_collection ? int(m_collection->m_items.indexOf(const_cast<TCollectionItem *>(this))) : -1;
}

void TCollectionItem::SetIndex(int Value)
{
    const int current = Index();
    if (current < 0 || current == Value)
        return;
    if (Value < 0 || Value >= m_collection->Count())
        ListIndexError(Value);
    m_collection->m_items.move(current, Value);
    Changed(true);
}

QString TCollectionItem::DisplayName() const
{
    return ClassName();
}

void TCollectionItem::SetDisplayName(const QString &)
{
    Changed(false);
}

QString TCollectionItem::GetNamePath() const
{
    if (!m_collection)
        return ClassName();
    return QStringLiteral("%1[%2]").arg(m_collection->GetNamePath()).arg(Index());
}

TPersistent *TCollectionItem::GetOwner() const
{
    return m_collection;
}

void TCollectionItem::Changed(bool AllItems)
{
    if (m_collection && m_collection->m_updateCount == 0)
        m_collection->Update(AllItems ? nullptr : this);
}

QUIRAMOR_IMPLEMENT_CLASS(TCollection)

TCollection::TCollection(TClass ItemClass, TPersistent *AOwner) : m_itemClass(ItemClass), m_owner(AOwner)
{
    if (!ItemClass || !ItemClass->InheritsFrom(TCollectionItem::StaticClass()))
        RaiseInvalidCast();
}

TCollection::~TCollection()
{
    // No Update while the collection dies.
    m_updateCount = 1;
    while (!m_items.isEmpty())
        delete m_items.last();
}

TCollectionItem *TCollection::Items(int Index) const
{
    if (Index < 0 || Index >= m_items.size())
        ListIndexError(Index);
    return m_items.at(Index);
}

void TCollection::SetItem(int Index, TCollectionItem *Value)
{
    Items(Index)->Assign(Value);
}

TCollectionItem *TCollection::Add()
{
    TObject *created = m_itemClass->Create(this);
    return static_cast<TCollectionItem *>(created);
}

TCollectionItem *TCollection::Insert(int Index)
{
    if (Index < 0 || Index > m_items.size())
        ListIndexError(Index);
    TCollectionItem *item = Add();
    item->SetIndex(Index);
    return item;
}

void TCollection::Delete(int Index)
{
    TCollectionItem *item = Items(Index);
    Notify(item, cnDeleting);
    delete item;
}

void TCollection::Clear()
{
    if (m_items.isEmpty())
        return;
    BeginUpdate();
    try {
        while (!m_items.isEmpty())
            delete m_items.last();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TCollectionItem *TCollection::FindItemID(int ID) const
{
    for (TCollectionItem *item : m_items)
        if (item->m_id == ID)
            return item;
    return nullptr;
}

void TCollection::BeginUpdate()
{
    ++m_updateCount;
}

void TCollection::EndUpdate()
{
    --m_updateCount;
    Changed();
}

void TCollection::Changed()
{
    if (m_updateCount == 0)
        Update(nullptr);
}

void TCollection::Update(TCollectionItem *) {}

void TCollection::Notify(TCollectionItem *, TCollectionNotification) {}

void TCollection::InsertItem(TCollectionItem *Item)
{
    m_items.append(Item);
    Item->m_collection = this;
    Item->m_id = m_nextID++;
    Notify(Item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem *Item)
{
    Notify(Item, cnExtracting);
    m_items.removeOne(Item);
    Item->m_collection = nullptr;
    Changed();
}

void TCollection::Assign(TPersistent *Source)
{
    auto *source = dynamic_cast<TCollection *>(Source);
    if (!source) {
        inherited::Assign(Source);
        return;
    }
    BeginUpdate();
    try {
        Clear();
        for (TCollectionItem *item : source->m_items)
            Add()->Assign(item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

QString TCollection::GetNamePath() const
{
    const TPersistent *owner = GetOwner();
    if (!owner)
        return ClassName();
    const QString path = owner->GetNamePath();
    if (path.isEmpty())
        return ClassName();
    for (const TPropInfo *p : GetPropList(owner->ClassType()))
        if (p->Kind() == tkClass && p->GetObject(owner) == this)
            return path + QLatin1Char('.') + p->Name();
    return ClassName();
}
