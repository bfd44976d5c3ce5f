#include "report/model/lvxClass.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"

#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/core/TypInfo.h"
#include <algorithm>
#include <cmath>
#include <mutex>

QUIRAMOR_IMPLEMENT_CLASS(TlvxComponent)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReportComponent)

namespace {

// Classes of later units are known here only by name; the lookup is cached
// once the class has registered.
bool isClass(const TObject *Object, TClass &Cache, const char *Name)
{
    if (!Object)
        return false;
    if (!Cache)
        Cache = GetClass(QLatin1String(Name));
    return Cache && Object->InheritsFrom(Cache);
}

bool isReport(const TObject *o)
{
    auto *c = dynamic_cast<const TlvxComponent *>(o);
    return c && c->IsReport();
}

bool isPage(const TObject *o)
{
    static TClass c = nullptr;
    return isClass(o, c, "TlvxPage");
}

bool isDialogPage(const TObject *o)
{
    static TClass c = nullptr;
    return isClass(o, c, "TlvxDialogPage");
}

// Taken around reading a template when the report asks for thread safety.
std::recursive_mutex &unitLock()
{
    static std::recursive_mutex lock;
    return lock;
}

bool isReportPage(const TObject *o)
{
    static TClass c = nullptr;
    return isClass(o, c, "TlvxReportPage");
}

TComponent *frameworkOwnerFor(TComponent *AOwner)
{
    if (auto *element = dynamic_cast<TlvxComponent *>(AOwner))
        return element->Report();
    return AOwner;
}

} // namespace

long double lvxRoundTo8(long double X)
{
    return std::nearbyint(X * 100000000.0L) / 100000000.0L;
}

const TEnumInfo &TlvxRestrictionInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxRestriction"),
                                {"rfDontModify", "rfDontSize", "rfDontMove", "rfDontDelete", "rfDontEdit",
                                 "rfDontEditInPreview", "rfDontCopy"},
                                QStringLiteral("TlvxRestrictions"));
    return info;
}

const TEnumInfo &TlvxAnchorInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxAnchor"), {"lvaLeft", "lvaTop", "lvaRight", "lvaBottom"},
                                QStringLiteral("TlvxAnchors"));
    return info;
}

template <class T> T *TlvxNotifyingList<T>::Items(int Index) const
{
    if (Index < 0 || Index >= m_items.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return m_items[Index];
}
template class TlvxNotifyingList<TlvxComponent>;
template class TlvxNotifyingList<TObject>;

// ---------------------------------------------------------------- lists

void TlvxObjectsNotifyList::Notify(TlvxComponent *Item, TlvxListAction Action)
{
    if (OnNotifyList)
        OnNotifyList(Item, Action);
}

TlvxSelectedObjectsList::~TlvxSelectedObjectsList()
{
    Clear();
}

void TlvxSelectedObjectsList::Notify(TObject *Item, TlvxListAction Action)
{
    if (Action == TlvxListAction::Added) {
        auto *element = dynamic_cast<TlvxComponent *>(Item);
        if (!element)
            Extract(Item);
        if (dynamic_cast<TPersistent *>(Item))
            m_inspSelectedObjects.append(Item);
        if (element && !element->IsSelected()) {
            if (element->Report())
                element->SetIsSelected(true);
            element->SetSelectList(this);
        }
        m_updated = true;
    } else if (Action == TlvxListAction::Deleted) {
        if (auto *element = dynamic_cast<TlvxComponent *>(Item))
            element->SetIsSelected(false);
        if (Count() > 0)
            m_inspSelectedObjects.removeOne(Item);
        else
            m_inspSelectedObjects.clear();
        m_updated = true;
    }
}

// ---------------------------------------------------------------- node

TlvxNode::TlvxNode() = default;

TlvxNode::~TlvxNode()
{
    m_parent = nullptr;
    Clear();
}

void TlvxNode::Clear()
{
    const QList<TlvxNode *> nodes = m_nodes;
    m_nodes.clear();
    for (TlvxNode *n : nodes) {
        n->m_parent = nullptr;
        delete n;
    }
    if (m_ownObject)
        delete m_objectData;
    m_objectData = nullptr;
    m_name.clear();
}

int TlvxNode::InsertPosition(const QString &Name) const
{
    auto it = std::lower_bound(m_nodes.begin(), m_nodes.end(), Name, [](const TlvxNode *n, const QString &name) {
        return n->m_name.compare(name, Qt::CaseInsensitive) < 0;
    });
    return int(it - m_nodes.begin());
}

void TlvxNode::AddFiles(int Count)
{
    for (TlvxNode *n = this; n; n = n->m_parent)
        n->m_filesCount += Count;
}

TlvxNode *TlvxNode::Add(const QString &Name, TObject *AObject)
{
    auto *node = new TlvxNode;
    node->SetName(Name);
    node->m_parent = this;
    node->m_objectData = AObject;
    m_nodes.insert(InsertPosition(Name), node);
    if (AObject)
        AddFiles(1);
    TlvxNode *root = GetRoot();
    if (root->OnAddItem)
        root->OnAddItem(Name, false, AObject);
    return node;
}

TlvxNode *TlvxNode::Find(const QString &Name, bool SearchInChilds) const
{
    const int i = InsertPosition(Name);
    if (i < m_nodes.size() && m_nodes[i]->m_name.compare(Name, Qt::CaseInsensitive) == 0)
        return m_nodes[i];
    if (SearchInChilds)
        for (TlvxNode *n : m_nodes)
            if (TlvxNode *found = n->Find(Name, true))
                return found;
    return nullptr;
}

TlvxNode *TlvxNode::Find(const TObject *AObject, bool SearchInChilds) const
{
    for (TlvxNode *n : m_nodes) {
        if (n->m_objectData == AObject)
            return n;
        if (SearchInChilds)
            if (TlvxNode *found = n->Find(AObject, true))
                return found;
    }
    return nullptr;
}

TlvxNode *TlvxNode::GetRoot()
{
    TlvxNode *n = this;
    while (n->m_parent)
        n = n->m_parent;
    return n;
}

void TlvxNode::RemoveNode(TlvxNode *ANode)
{
    if (!m_nodes.removeOne(ANode))
        return;
    // The files below the node leave this node's count too, and the node
    // no longer reaches a root it is not part of.
    AddFiles(-ANode->m_filesCount);
    ANode->m_parent = nullptr;
}

void TlvxNode::SetName(const QString &Value)
{
    if (Value == m_name)
        return;
    TlvxNode *root = GetRoot();
    if (root->OnAddItem && root->OnRemoveItem) {
        root->OnRemoveItem(m_name, false, nullptr);
        root->OnAddItem(Value, false, m_objectData);
    }
    m_name = Value;
    if (m_parent) {
        // Keep the parent's children sorted, so that the new name is found.
        m_parent->m_nodes.removeOne(this);
        m_parent->m_nodes.insert(m_parent->InsertPosition(Value), this);
    }
}

void TlvxNode::SetObjectData(TObject *Value)
{
    if (Value == m_objectData)
        return;
    TlvxNode *root = GetRoot();
    if (root->OnAddItem && root->OnRemoveItem) {
        if (!Value) {
            root->OnRemoveItem(m_name, true, nullptr);
        } else if (!m_objectData) {
            root->OnAddItem(m_name, true, Value);
            AddFiles(1);
        } else {
            root->OnAddItem(m_name, false, Value);
        }
    }
    m_objectData = Value;
}

void TlvxNode::SetOriginalName(const QString &Value)
{
    if (m_originalName.isEmpty() && !Value.isEmpty())
        AddFiles(1);
    m_originalName = Value;
}

// ---------------------------------------------------------------- name index

// Sorted names without regard to case; an entry may name no element (the
// markers CreateUniqueName leaves behind).
struct TlvxComponent::NameIndex {
    struct Entry {
        QString name;
        TlvxComponent *object;
    };
    QList<Entry> entries;

    int lowerBound(const QString &name) const
    {
        auto it = std::lower_bound(entries.begin(), entries.end(), name, [](const Entry &e, const QString &n) {
            return e.name.compare(n, Qt::CaseInsensitive) < 0;
        });
        return int(it - entries.begin());
    }
    int find(const QString &name) const
    {
        const int i = lowerBound(name);
        return i < entries.size() && entries[i].name.compare(name, Qt::CaseInsensitive) == 0 ? i : -1;
    }
    TlvxComponent *object(const QString &name) const
    {
        const int i = find(name);
        return i >= 0 ? entries[i].object : nullptr;
    }
    void add(const QString &name, TlvxComponent *object)
    {
        const int i = lowerBound(name);
        if (i < entries.size() && entries[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            // A marker without element gives way to a real element.
            if (!entries[i].object)
                entries[i] = {name, object};
            return;
        }
        entries.insert(i, {name, object});
    }
    void remove(const QString &name)
    {
        const int i = find(name);
        if (i >= 0)
            entries.removeAt(i);
    }
};

// ---------------------------------------------------------------- component

TlvxComponent::TlvxComponent(TComponent *AOwner) : TComponent(frameworkOwnerFor(AOwner)), m_font(new TFont)
{
    m_componentStyle = {csPreviewVisible};
    m_font->SetPixelsPerInch(96);
    m_font->SetName(QStringLiteral("Arial"));
    m_font->SetSize(10);
    m_font->SetColor(clBlack);
    m_font->SetCharset(DEFAULT_CHARSET);
    m_font->OnChange = [this](TObject *Sender) { FontChanged(Sender); };
    SetParentFont(true);
    m_objects.OnNotifyList = [this](TlvxComponent *Item, TlvxListAction Action) { ObjectListNotify(Item, Action); };
    m_anchors = {lvaLeft, lvaTop};
    if (auto *parent = dynamic_cast<TlvxComponent *>(AOwner))
        SetParent(parent);
}

TlvxComponent::~TlvxComponent()
{
    m_destroying = true;
    m_sortedObjects.reset();
    SetParent(nullptr);
    Clear();
    // Clear keeps the children that came from an ancestor report; they go
    // with their parent, or they would later try to leave a freed list.
    while (m_objects.Count() > 0)
        delete m_objects.Items(m_objects.Count() - 1);
    if (m_selectList)
        m_selectList->Remove(this);
    m_font->OnChange = nullptr;
}

TlvxComponent *TlvxComponent::DesignCreate(TClass AClass, TComponent *AOwner, int Flags)
{
    if (!AClass || !AClass->InheritsFrom(StaticClass()))
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    // A new element carries no restrictions, so its constructor's setters
    // behave alike in and out of design mode; the mode is set right after.
    auto *element = static_cast<TlvxComponent *>(AClass->Create(AOwner));
    element->SetIsDesigning(true);
    element->DesignCreated(Flags);
    return element;
}

void TlvxComponent::Publish(TPublisher<TlvxComponent> &) {}

void TlvxComponent::SetParent(TlvxComponent *Value)
{
    if (Value != m_parent) {
        if (m_parent)
            m_parent->m_objects.Remove(this);
        if (Value)
            Value->m_objects.Add(this);
    }
    m_parent = Value;
    if (Value)
        SetParentFont(m_parentFont);
}

void TlvxComponent::SetFont(TFont *Value)
{
    m_font->Assign(Value);
    m_parentFont = false;
}

void TlvxComponent::SetParentFont(bool Value)
{
    if (Value && m_parent)
        SetFont(m_parent->Font());
    m_parentFont = Value;
}

void TlvxComponent::FontChanged(TObject *)
{
    m_parentFont = false;
    for (TlvxComponent *c : m_objects)
        if (c->m_parentFont)
            c->SetParentFont(true);
}

const QList<TlvxComponent *> &TlvxComponent::AllObjects() const
{
    m_allObjects.clear();
    CollectAll(m_allObjects);
    return m_allObjects;
}

void TlvxComponent::CollectAll(QList<TlvxComponent *> &List) const
{
    for (TlvxComponent *c : m_objects) {
        List.append(c);
        c->CollectAll(List);
    }
}

TlvxComponent *TlvxComponent::Page() const
{
    for (const TlvxComponent *c = this; c; c = c->m_parent)
        if (isPage(c))
            return const_cast<TlvxComponent *>(c);
    return nullptr;
}

TlvxComponent *TlvxComponent::Report() const
{
    for (const TlvxComponent *c = this; c; c = c->m_parent)
        if (isReport(c))
            return const_cast<TlvxComponent *>(c);
    return nullptr;
}

TlvxComponent *TlvxComponent::GetGlobalReport() const
{
    if (TlvxComponent *report = Report())
        return report;
    for (const TlvxComponent *c = m_parent; c; c = c->m_parent)
        if (isReportPage(c))
            return c->PageReport();
    return nullptr;
}

void TlvxComponent::GetChildren(const std::function<void(TComponent *)> &Proc, TComponent *) const
{
    for (TlvxComponent *c : m_objects)
        Proc(c);
}

TComponent *TlvxComponent::GetChildOwner() const
{
    return const_cast<TlvxComponent *>(this);
}

TlvxComponent *TlvxComponent::TopParent() const
{
    if (!m_parent)
        return nullptr;
    TlvxComponent *c = m_parent;
    while (c->m_parent)
        c = c->m_parent;
    return c;
}

TlvxComponent *TlvxComponent::FindObject(const QString &AName) const
{
    for (TlvxComponent *c : AllObjects())
        if (c->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

TlvxComponent::NameIndex *TlvxComponent::SortedObjects() const
{
    const TlvxComponent *top = m_parent ? TopParent() : this;
    if (!top->m_sortedObjects) {
        if (top->m_destroying || top->IsDestroying())
            return nullptr;
        top->m_sortedObjects = std::make_unique<NameIndex>();
        const_cast<TlvxComponent *>(top)->AddNamesTo(*top->m_sortedObjects, const_cast<TlvxComponent *>(top));
    }
    return top->m_sortedObjects.get();
}

void TlvxComponent::AddNamesTo(NameIndex &Index, TlvxComponent *Item)
{
    if (!Item->Name().isEmpty())
        Index.add(Item->Name(), Item);
    for (TlvxComponent *c : Item->m_objects)
        AddNamesTo(Index, c);
}

void TlvxComponent::RemoveNamesFrom(NameIndex &Index, TlvxComponent *Item)
{
    if (!Item->Name().isEmpty()) {
        const int i = Index.find(Item->Name());
        if (i >= 0 && (Index.entries[i].object == Item || !Index.entries[i].object))
            Index.entries.removeAt(i);
    }
    for (TlvxComponent *c : Item->m_objects)
        RemoveNamesFrom(Index, c);
}

void TlvxComponent::ObjectListNotify(TlvxComponent *Item, TlvxListAction Action)
{
    if (Item->Name().isEmpty())
        return;
    if (Action == TlvxListAction::Deleted) {
        if (m_parent || m_sortedObjects) {
            NameIndex *index = SortedObjects();
            if (index && !index->entries.isEmpty())
                RemoveNamesFrom(*index, Item);
        }
    } else if (Action == TlvxListAction::Added) {
        if (NameIndex *index = SortedObjects())
            AddNamesTo(*index, Item);
        Item->m_sortedObjects.reset();
    }
}

TlvxComponent *TlvxComponent::IndexedObject(const QString &AName) const
{
    NameIndex *index = SortedObjects();
    return index ? index->object(AName) : nullptr;
}

QStringList TlvxComponent::IndexedNames() const
{
    QStringList names;
    if (NameIndex *index = SortedObjects())
        for (const auto &e : index->entries)
            names << e.name;
    return names;
}

QString TlvxComponent::BaseName() const
{
    if (!m_baseName.isEmpty())
        return m_baseName;
    // Computed on use: inside the constructor the class is not yet the final one.
    QString s = ClassName();
    s.remove(s.indexOf(QLatin1String("Tlvx")), s.contains(QLatin1String("Tlvx")) ? 4 : 0);
    s.remove(s.indexOf(QLatin1String("View")), s.contains(QLatin1String("View")) ? 4 : 0);
    return s;
}

void TlvxComponent::SetName(const QString &NewName)
{
    if (NewName.compare(Name(), Qt::CaseInsensitive) == 0)
        return;
    NameIndex *index = SortedObjects();
    if (!NewName.isEmpty() && Report()) {
        if (index) {
            TlvxComponent *other = index->object(NewName);
            if (other && other != this)
                throw EDuplicateName(lvxResources()->Get(QStringLiteral("prDupl")));
        }
        if (IsAncestor())
            throw EComponentError(Format(lvxResources()->Get(QStringLiteral("clCantRen")), {Name()}));
    }
    const QString oldName = Name();
    TComponent::SetName(NewName);
    if (index) {
        if (!oldName.isEmpty()) {
            const int i = index->find(oldName);
            if (i >= 0 && index->entries[i].object == this)
                index->entries.removeAt(i);
        }
        if (!NewName.isEmpty())
            index->add(NewName, this);
    }
}

void TlvxComponent::CreateUniqueName(TlvxComponent *DefaultReport)
{
    NameIndex *index = DefaultReport ? DefaultReport->SortedObjects() : SortedObjects();
    if (!index)
        return;
    const QString base = BaseName();
    int n = 1;
    if (index->entries.size() >= 4) {
        index->add(base + QLatin1Char('0'), nullptr);
        index->add(base + QLatin1Char('A'), nullptr);
        const int k = index->find(base + QLatin1Char('A')) - index->find(base + QLatin1Char('0')) - 1;
        n = k;
        while (n > 0 && index->find(base + QString::number(n)) < 0)
            --n;
    }
    // Every entry counts as taken here, markers included: the "0" marker is
    // what keeps a base name that no element uses yet from ending in 0.
    while (index->find(base + QString::number(n)) >= 0)
        ++n;
    SetName(base + QString::number(n));
}

void TlvxComponent::SetLeft(long double Value)
{
    if (m_isDesigning && Restrictions().Contains(rfDontMove))
        return;
    m_left = Value;
}

void TlvxComponent::SetTop(long double Value)
{
    if (m_isDesigning && Restrictions().Contains(rfDontMove))
        return;
    m_top = Value;
}

void TlvxComponent::SetWidth(long double Value)
{
    if (m_isDesigning && Restrictions().Contains(rfDontSize))
        return;
    if (m_objects.Count() > 0 && std::fabs(Value - m_width) > 0.01L)
        UpdateAnchors(Value - m_width, 0);
    m_width = Value;
}

void TlvxComponent::SetHeight(long double Value)
{
    if (m_isDesigning && Restrictions().Contains(rfDontSize))
        return;
    if (m_objects.Count() > 0 && std::fabs(Value - m_height) > 0.01L)
        UpdateAnchors(0, Value - m_height);
    m_height = Value;
}

void TlvxComponent::SetBounds(long double ALeft, long double ATop, long double AWidth, long double AHeight)
{
    SetLeft(ALeft);
    SetTop(ATop);
    SetWidth(AWidth);
    SetHeight(AHeight);
}

void TlvxComponent::UpdateAnchors(long double DeltaX, long double DeltaY)
{
    if (m_anchorsUpdating)
        return;
    m_anchorsUpdating = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_anchorsUpdating};
    for (TlvxComponent *c : m_objects) {
        const TlvxAnchors a = c->Anchors();
        if (a.Contains(lvaRight)) {
            if (a.Contains(lvaLeft))
                c->SetWidth(c->Width() + DeltaX);
            else
                c->SetLeft(c->Left() + DeltaX);
        } else if (!a.Contains(lvaLeft)) {
            c->SetLeft(c->Left() + std::nearbyint(DeltaX / 1.18L));
        }
        if (a.Contains(lvaBottom)) {
            if (a.Contains(lvaTop))
                c->SetHeight(c->Height() + DeltaY);
            else
                c->SetTop(c->Top() + DeltaY);
        } else if (!a.Contains(lvaTop)) {
            c->SetTop(c->Top() + std::nearbyint(DeltaY / 1.18L));
        }
    }
}

long double TlvxComponent::AbsLeft() const
{
    if (!m_parent || isDialogPage(m_parent))
        return m_left;
    return m_parent->AbsLeft() + m_left;
}

long double TlvxComponent::AbsTop() const
{
    if (!m_parent || isDialogPage(m_parent))
        return m_top;
    return m_parent->AbsTop() + m_top;
}

void TlvxComponent::SetIsSelected(bool Value)
{
    if (!Value)
        m_selectList = nullptr;
}

bool TlvxComponent::IsAcceptControl(TlvxComponent *AControl) const
{
    if (!AControl)
        return true;
    return IsAcceptControls() && AControl != this && AControl->IsAcceptAsChild(this)
        && !AControl->lvComponentStyle().Contains(csContained);
}

void TlvxComponent::Clear()
{
    // The index is dropped rather than left empty: children kept from an
    // ancestor report (and this element's own name) must stay known, so
    // the next look-up rebuilds it from what is left of the tree.
    m_sortedObjects.reset();
    const QList<TlvxComponent *> children = m_objects.List();
    for (TlvxComponent *c : children) {
        if (c->ComponentState().Contains(csAncestor))
            c->Clear();
        else
            delete c;
    }
}

void TlvxComponent::WriteNestedProperties(TlvxXMLItem *, TlvxComponent *) {}

bool TlvxComponent::ReadNestedProperty(TlvxXMLItem *)
{
    return false;
}

void TlvxComponent::LoadFromStream(TStream *Stream)
{
    if (!m_ancestorOnlyStream)
        Clear();
    TlvxComponent *report = Report();
    TlvxXMLSerializer serializer(Stream);
    serializer.SetHandleNestedProperties(true);
    serializer.SetOwner(report);
    if (report)
        serializer.OnGetCustomDataEvent = report->GetCustomDataEvent();
    struct Lend {
        TlvxComponent *report;
        ~Lend()
        {
            if (report)
                report->SetCurrentSerializer(nullptr);
        }
    } lend{report};
    if (report)
        report->SetCurrentSerializer(&serializer);
    try {
        if (report && report->EnableThreadSafe()) {
            std::lock_guard<std::recursive_mutex> guard(unitLock());
            serializer.ReadRootComponent(this, nullptr);
        } else {
            serializer.ReadRootComponent(this, nullptr);
        }
    } catch (...) {
        if (report && report->ReportErrors())
            report->ReportErrors()->append(serializer.Errors());
        throw;
    }
    if (report && report->ReportErrors())
        report->ReportErrors()->append(serializer.Errors());
}

void TlvxComponent::SaveToStream(TStream *Stream, bool SaveChildren, bool SaveDefaultValues, bool Streaming)
{
    TlvxXMLSerializer serializer(Stream);
    serializer.SetHandleNestedProperties(true);
    serializer.SetSaveAncestorOnly(m_ancestorOnlyStream);
    serializer.SetOwner(Report());
    serializer.SetSerializeDefaultValues(SaveDefaultValues);
    serializer.SetIgnoreName(m_originalComponent && m_componentStyle.Contains(csObjectsContainer));
    TlvxComponent *report = Report();
    if (report && (IsReport() || m_ancestorOnlyStream)) {
        serializer.OnGetAncestor = [report](const QString &Name, TPersistent *&Ancestor) {
            report->GetAncestor(Name, Ancestor);
        };
        if (!m_ancestorOnlyStream)
            serializer.OnSaveCustomDataEvent = report->SaveCustomDataEvent();
    }
    serializer.WriteRootComponent(this, SaveChildren, nullptr, Streaming);
}

void TlvxComponent::Assign(TPersistent *Source)
{
    auto *source = dynamic_cast<TlvxComponent *>(Source);
    if (!source) {
        TComponent::Assign(Source);
        return;
    }
    TMemoryStream buf;
    source->SaveToStream(&buf, false, true, false);
    buf.SetPosition(0);
    LoadFromStream(&buf);
}

void TlvxComponent::AssignAll(TlvxComponent *Source, bool Streaming)
{
    TMemoryStream buf;
    Source->SaveToStream(&buf, true, true, Streaming);
    buf.SetPosition(0);
    LoadFromStream(&buf);
}

void TlvxComponent::AssignAllWithOriginals(TlvxComponent *Source, bool Streaming)
{
    AssignAll(Source, Streaming);
    std::function<void(TlvxComponent *, TlvxComponent *)> link = [&](TlvxComponent *to, TlvxComponent *from) {
        const int n = std::min(to->m_objects.Count(), from->m_objects.Count());
        for (int i = 0; i < n; ++i) {
            TlvxComponent *t = to->m_objects[i];
            TlvxComponent *f = from->m_objects[i];
            t->m_aliasName = f->m_aliasName;
            t->m_originalComponent = f->m_originalComponent;
            link(t, f);
        }
    };
    link(this, Source);
}

// ---------------------------------------------------------------- differences

namespace {

bool isBand(const TObject *o)
{
    static TClass c = nullptr;
    return isClass(o, c, "TlvxBand");
}

bool isNullBand(const TObject *o)
{
    static TClass c = nullptr;
    return isClass(o, c, "TlvxNullBand");
}

bool isAutoWidthMemo(const TObject *o)
{
    static TClass c = nullptr;
    if (!isClass(o, c, "TlvxCustomMemoView"))
        return false;
    const TPropInfo *p = GetPropInfo(o, QStringLiteral("AutoWidth"));
    return p && p->IsOrdinal() && p->GetOrd(o) != 0;
}

QString diffAttr(const char *name, const QString &value)
{
    return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"');
}

} // namespace

// Each attribute is the prefix, the name and the value.
QString FontDiff(const TFont *f, const TFont *g, const QString &prefix)
{
    QString out;
    auto add = [&](const char *name, const QString &value) {
        out += prefix + QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"');
    };
    if (f->Name() != g->Name())
        add("Font.Name", lvxXMLEscape(f->Name()));
    if (f->Size() != g->Size())
        add("Font.Size", QString::number(f->Size()));
    if (f->Color() != g->Color())
        add("Font.Color", QString::number(f->Color()));
    if (f->Style() != g->Style())
        add("Font.Style", QString::number(f->Style().Bits()));
    if (f->Charset() != g->Charset())
        add("Font.Charset", QString::number(f->Charset()));
    return out;
}

QString TlvxComponent::InternalDiff(TlvxComponent *AComponent)
{
    TlvxComponent *o = AComponent;
    QString out;
    if (IsLeftStored() && lvxFloatsDiffer(m_left, o->m_left))
        out += diffAttr("l", lvxFloatToXML(m_left));
    if (IsTopStored() && (isBand(this) || lvxFloatsDiffer(m_top, o->m_top)))
        out += diffAttr("t", lvxFloatToXML(m_top));
    if (!isAutoWidthMemo(this) && IsWidthStored() && lvxFloatsDiffer(m_width, o->m_width))
        out += diffAttr("w", lvxFloatToXML(m_width));
    if (lvxFloatsDiffer(m_height, o->m_height) && IsHeightStored())
        out += diffAttr("h", lvxFloatToXML(m_height));
    if (m_visible != o->m_visible)
        out += diffAttr("Visible", m_visible ? QStringLiteral("1") : QStringLiteral("0"));
    if (!m_parentFont)
        out += FontDiff(m_font.get(), o->m_font.get(), QStringLiteral(" "));
    if (m_parentFont != o->m_parentFont)
        out += diffAttr("ParentFont", m_parentFont ? QStringLiteral("1") : QStringLiteral("0"));
    if (Tag() != o->Tag())
        out += diffAttr("Tag", QString::number(Tag()));
    return out;
}

QString TlvxComponent::Diff(TlvxComponent *AComponent)
{
    return InternalDiff(AComponent);
}

QString TlvxComponent::AllDiff(TlvxComponent *AComponent)
{
    TStringStream stream;
    {
        TlvxXMLSerializer serializer(&stream);
        serializer.SetOwner(Report());
        serializer.WriteComponent(this, AComponent);
    }
    QString text = stream.DataString();
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        text.clear();
    } else {
        text.remove(0, blank + 1);
        text.chop(2);
    }
    if (AComponent)
        text += QLatin1Char(' ') + InternalDiff(AComponent);
    if (isNullBand(this))
        text += diffAttr("l", lvxFloatToXML(m_left)) + diffAttr("t", lvxFloatToXML(m_top));
    return text;
}

// ---------------------------------------------------------------- report component

TlvxReportComponent::TlvxReportComponent(TComponent *AOwner) : TlvxComponent(AOwner) {}

TlvxReportComponent::~TlvxReportComponent()
{
    if (ShiftObject) {
        TlvxShiftObjectLink *link = ShiftObject;
        ShiftObject = nullptr;
        link->Dispatch(LVX_MSG_COMPONENT_DESTROYED, this);
    }
}

void TlvxReportComponent::Publish(TPublisher<TlvxReportComponent> &P)
{
    P.String("Description", &TlvxComponent::Description, &TlvxComponent::SetDescription);
    P.Integer("IndexTag", &TlvxComponent::IndexTag, &TlvxComponent::SetIndexTag)
        .Stored(std::function<bool(const TObject *)>(
            [](const TObject *o) { return static_cast<const TlvxComponent *>(o)->IsIndexTagStored(); }));
}

void TlvxReportComponent::DrawSelectionMarks(TCanvas *Canvas, long double Scale, bool Always)
{
    if (!Always && !(IsDesigning() && IsSelected()))
        return;
    static TClass lineClass = nullptr;
    const bool line = isClass(this, lineClass, "TlvxCustomLineView");
    TPen *pen = Canvas->Pen();
    pen->SetStyle(psSolid);
    pen->SetWidth(1);
    pen->SetColor(clWhite);
    pen->SetMode(pmXor);
    const int n = Scale < 0.7L ? 3 : (Scale <= 1.7L ? 5 : 7);
    auto handle = [&](long double x, long double y) {
        const int cx = int(std::nearbyint(x * Scale)) - n / 2;
        const int cy = int(std::nearbyint(y * Scale)) - n / 2;
        for (int i = 0; i < n; ++i) {
            Canvas->MoveTo(cx, cy + i);
            Canvas->LineTo(cx + n, cy + i);
        }
    };
    const long double l = AbsLeft(), t = AbsTop(), r = l + Width(), b = t + Height();
    handle(l, t);
    handle(r, b);
    if (!line) {
        handle(r, t);
        handle(l, b);
        if (Always || (SelectList() && SelectList()->Count() == 1)) {
            handle((l + r) / 2, t);
            handle((l + r) / 2, b);
            handle(l, (t + b) / 2);
            handle(r, (t + b) / 2);
        }
    }
    pen->SetMode(pmCopy);
}

void TlvxReportComponent::DrawChilds(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                                     long double OffsetY, bool Highlighted, bool IsDesigning)
{
    for (TlvxComponent *c : Objects()) {
        auto *child = dynamic_cast<TlvxReportComponent *>(c);
        if (!child)
            continue;
        child->SetIsDesigning(IsDesigning);
        if (!child->IsOwnerDraw())
            child->InteractiveDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY, Highlighted, 0x1FFFFFFF);
    }
}

void TlvxReportComponent::InteractiveDraw(TCanvas *Canvas, long double ScaleX, long double ScaleY,
                                          long double OffsetX, long double OffsetY, bool Highlighted,
                                          quint32 hlColor)
{
    SetHighlighted(Highlighted);
    Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    SetHighlighted(false);
    if (Highlighted || (!IsDesigning() && IsSelected()))
        DrawHighlight(Canvas, ScaleX, ScaleY, OffsetX, OffsetY, hlColor);
}

void TlvxReportComponent::DrawWithChilds(TCanvas *Canvas, long double ScaleX, long double ScaleY,
                                         long double OffsetX, long double OffsetY, bool Highlighted,
                                         bool IsDesigning)
{
    InteractiveDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY, Highlighted, 0x1FFFFFFF);
    DrawChilds(Canvas, ScaleX, ScaleY, OffsetX, OffsetY, Highlighted, IsDesigning);
}

void TlvxReportComponent::BeforePrint()
{
    // Width and height, not the right and bottom edges.
    SetOriginalRect(lvxRect(Left(), Top(), Width(), Height()));
}

void TlvxReportComponent::AfterPrint()
{
    const TlvxRect r = OriginalRect();
    SetBounds(r.Left, r.Top, r.Right, r.Bottom);
}

TlvxRect TlvxReportComponent::GetRealBounds() const
{
    return lvxRect(AbsLeft(), AbsTop(), AbsLeft() + Width(), AbsTop() + Height());
}
