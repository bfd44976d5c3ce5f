#include "report/model/lvxClass.h"
#include "platform/forms/EventGuard.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxChBoxRTTI.h"
#include "report/model/lvxClassRTTI.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxVariables.h"
#include "report/runtime/lvxPrinter.h"
#include "report/runtime/lvxGraphicUtils.h"
#include "report/runtime/lvxVectorCanvas.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxDialogPage.h"
#include "report/runtime/lvxIOTransportDialog.h"
#include "report/runtime/lvxEngine.h"
#include "report/runtime/lvxDMPClass.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/runtime/lvxInPlaceEditors.h"
#include "report/runtime/lvxPreviewForm.h"
#include "report/runtime/lvxPrinter.h"
#include "report/model/lvxInheritError.h"
#include "report/model/lvxProgress.h"
#include "report/model/lvxReportOptions.h"
#include "script/vp_iinterpreter.h"
#include "platform/core/Files.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Settings.h"
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QStringBuilder>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include "platform/core/Files.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Controls.h"
#include "platform/core/Lists.h"
#include "platform/core/TypInfo.h"
#include "platform/core/DateUtils.h"
#include <QtEndian>
#include "platform/core/Files.h"
#include "platform/os/Shell.h"
#include "report/model/lvxExportBaseDialog.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxReportOptions.h"
#include "report/runtime/lvxDsgnIntf.h"
#include "report/runtime/lvxIOTransportIntf.h"
#include "script/vp_iinterpreter.h"
#include <QCoreApplication>
#include <QFile>
#include <QStringBuilder>
#include <algorithm>
#include <cmath>
#include <mutex>

QUIRAMOR_IMPLEMENT_CLASS(TlvxComponent)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReportComponent)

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

// Classes of units not in this program yet (dialog and dot-matrix pages)
// are known here only by name. The lookup is cached once one registers; a
// failed one is not repeated until the registry changes, as positions ask
// this for every object they place.
struct TClassByName {
    TClass Class = nullptr;
    int Generation = -1;
};

bool isClass(const TObject *Object, TClassByName &Cache, const char *Name)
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

bool isPage(const TObject *o)
{
    return dynamic_cast<const TlvxPage *>(o) != nullptr;
}

bool isDialogPage(const TObject *o)
{
    static TClassByName c;
    return isClass(o, c, "TlvxDialogPage");
}

std::recursive_mutex &unitLock()
{
    return lvxReportUnitLock();
}

bool isReportPage(const TObject *o)
{
    return dynamic_cast<const TlvxReportPage *>(o) != nullptr;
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
    // An editor still working on this element must not touch it later.
    if (m_editorsManager)
        m_editorsManager->ComponentFreed(this);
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
        if (c->IsReport())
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

TlvxDataSet *TlvxComponent::FindDataSet(TlvxDataSet *DataSet, const QString &Name) const
{
    TlvxComponent *report = Report();
    if (!report || report->UsesGlobalDataSetList())
        return lvxFindGlobalDataSet(DataSet, Name, report);
    return report->ReportDataSet(Name);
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
    auto updating = ScopedValue(m_anchorsUpdating, true);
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
    serializer.SetTemplateClassesOnly(report == this);
    if (report)
        serializer.OnGetCustomDataEvent = report->GetCustomDataEvent();
    TScopeGuard lend([report] {
        if (report)
            report->SetCurrentSerializer(nullptr);
    });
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
    return dynamic_cast<const TlvxBand *>(o) != nullptr;
}

bool isNullBand(const TObject *o)
{
    return dynamic_cast<const TlvxNullBand *>(o) != nullptr;
}

bool isAutoWidthMemo(const TObject *o)
{
    auto *memo = dynamic_cast<const TlvxCustomMemoView *>(o);
    return memo && memo->AutoWidth();
}

QString diffAttr(const char *name, const QString &value)
{
    return QLatin1Char(' ') % QLatin1String(name) % QLatin1String("=\"") % value % QLatin1Char('"');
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
    const bool line = dynamic_cast<const TlvxCustomLineView *>(this) != nullptr;
    TPen *pen = Canvas->Pen();
    pen->SetStyle(psSolid);
    pen->SetWidth(1);
    pen->SetColor(clWhite);
    pen->SetMode(pmXor);
    const int n = Scale < 0.7L ? 3 : (Scale <= 1.7L ? 5 : 7);
    auto handle = [&](long double x, long double y) {
        const int cx = RoundPx(x * Scale) - n / 2;
        const int cy = RoundPx(y * Scale) - n / 2;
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

// ---------------------------------------------------------------- fills and frames

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomFill)
QUIRAMOR_IMPLEMENT_CLASS(TlvxBrushFill)
QUIRAMOR_IMPLEMENT_CLASS(TlvxGradientFill)
QUIRAMOR_IMPLEMENT_CLASS(TlvxGlassFill)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFrameLine)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFrame)

const TEnumInfo &TlvxFillTypeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxFillType"), {"ftBrush", "ftGradient", "ftGlass"});
    return info;
}

const TEnumInfo &TlvxGradientStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxGradientStyle"),
                                {"gsHorizontal", "gsVertical", "gsElliptic", "gsRectangle", "gsVertCenter",
                                 "gsHorizCenter"});
    return info;
}

const TEnumInfo &TlvxGlassFillOrientationInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxGlassFillOrientation"),
                                {"foVertical", "foHorizontal", "foVerticalMirror", "foHorizontalMirror"});
    return info;
}

const TEnumInfo &TlvxFrameTypeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxFrameType"), {"ftLeft", "ftRight", "ftTop", "ftBottom"},
                                QStringLiteral("TlvxFrameTypes"));
    return info;
}

const TEnumInfo &TlvxFrameStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxFrameStyle"),
                                {"fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot", "fsDouble", "fsAltDot",
                                 "fsSquare"});
    return info;
}

namespace {

QString colourText(TColor C)
{
    return QString::number(qint32(C));
}

QString boolText(bool B)
{
    return B ? QStringLiteral("1") : QStringLiteral("0");
}

// One attribute of a difference text: blank, name, equals, quoted value.
QString diffItem(const QString &Name, const QString &Value)
{
    return QLatin1Char(' ') % Name % QLatin1String("=\"") % Value % QLatin1Char('"');
}

bool isHatch(TBrushStyle S)
{
    return S >= bsHorizontal && S <= bsDiagCross;
}

// The colour at step I of N between two colours, per byte channel.
TColor gradientStep(TColor Start, TColor End, int I, int N)
{
    auto ch = [&](int Shift) {
        const int s = (Start >> Shift) & 0xFF, e = (End >> Shift) & 0xFF;
        // A single step (N = 0) is the start colour.
        const int v = N == 0 ? s : s + MulDiv(I, e - s, N);
        return (v & 0xFF) << Shift;
    };
    return TColor(ch(0) | ch(8) | ch(16));
}

void solidRect(TCanvas *C, TColor Colour, int L, int T, int R, int B)
{
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Colour);
    C->FillRect(TRect(L, T, R, B));
}

} // namespace

void lvxDrawWideLine(TCanvas *ACanvas, int X1, int Y1, int X2, int Y2, int Width)
{
    if (Width == 0)
        Width = 1;
    const bool horizontal = std::abs(Y2 - Y1) < std::abs(X2 - X1);
    for (int k = -(Width / 2); k <= Width - 1 - Width / 2; ++k) {
        if (horizontal) {
            ACanvas->MoveTo(X1, Y1 + k);
            ACanvas->LineTo(X2, Y2 + k);
        } else {
            ACanvas->MoveTo(X1 + k, Y1);
            ACanvas->LineTo(X2 + k, Y2);
        }
    }
}

TlvxCustomFill *lvxCreateFill(TlvxFillType Value)
{
    switch (Value) {
    case ftBrush:
        return new TlvxBrushFill;
    case ftGradient:
        return new TlvxGradientFill;
    case ftGlass:
        return new TlvxGlassFill;
    }
    return nullptr;
}

TlvxFillType lvxGetFillType(const TlvxCustomFill *Fill)
{
    if (dynamic_cast<const TlvxGradientFill *>(Fill))
        return ftGradient;
    if (dynamic_cast<const TlvxGlassFill *>(Fill))
        return ftGlass;
    return ftBrush;
}

// ----- brush fill

void TlvxBrushFill::Publish(TPublisher<TlvxBrushFill> &P)
{
    P.Integer("BackColor", &TlvxBrushFill::BackColor, &TlvxBrushFill::SetBackColor).Default(clNone);
    P.Integer("ForeColor", &TlvxBrushFill::ForeColor, &TlvxBrushFill::SetForeColor).Default(clBlack);
    P.Enum("Style", BrushStyleInfo(), &TlvxBrushFill::Style, &TlvxBrushFill::SetStyle).Default(bsSolid);
}

void TlvxBrushFill::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TlvxBrushFill *>(Source)) {
        m_backColor = s->m_backColor;
        m_foreColor = s->m_foreColor;
        m_style = s->m_style;
    }
}

void TlvxBrushFill::Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double, long double)
{
    ACanvas->Brush()->SetStyle(m_style);
    if (m_backColor != clNone)
        solidRect(ACanvas, m_backColor, X, Y, X1, Y1);
    if (isHatch(m_style)) {
        const TBrushStyle brushStyle = ACanvas->Brush()->Style();
        const TColor brushColour = ACanvas->Brush()->Color();
        const TPenStyle penStyle = ACanvas->Pen()->Style();
        ACanvas->Brush()->SetStyle(m_style);
        ACanvas->Brush()->SetColor(ColorToRGB(m_foreColor));
        ACanvas->SetBkMode(TRANSPARENT);
        ACanvas->Pen()->SetStyle(psClear);
        // The hatch lies over the background, so the rectangle's area is
        // filled right up to X1 and Y1 inclusive.
        ACanvas->Rectangle(X, Y, X1 + 1, Y1 + 1);
        ACanvas->Brush()->SetColor(brushColour);
        ACanvas->Brush()->SetStyle(brushStyle);
        ACanvas->Pen()->SetStyle(penStyle);
    }
}

QString TlvxBrushFill::Diff(TlvxCustomFill *AFill, const QString &Add)
{
    auto *g = dynamic_cast<TlvxBrushFill *>(AFill);
    if (g && g->ClassType() != ClassType())
        g = nullptr;
    QString out;
    if (!g || m_backColor != g->m_backColor)
        out += diffItem(Add + QStringLiteral(".BackColor"), colourText(m_backColor));
    if (!g || m_foreColor != g->m_foreColor)
        out += diffItem(Add + QStringLiteral(".ForeColor"), colourText(m_foreColor));
    if (!g || m_style != g->m_style)
        out += diffItem(Add + QStringLiteral(".Style"), QString::number(int(m_style)));
    return out;
}

// ----- gradient fill

void TlvxGradientFill::Publish(TPublisher<TlvxGradientFill> &P)
{
    P.Integer("StartColor", &TlvxGradientFill::StartColor, &TlvxGradientFill::SetStartColor).Default(clWhite);
    P.Integer("EndColor", &TlvxGradientFill::EndColor, &TlvxGradientFill::SetEndColor).Default(clBlack);
    P.Enum("GradientStyle", TlvxGradientStyleInfo(), &TlvxGradientFill::GradientStyle,
           &TlvxGradientFill::SetGradientStyle);
}

void TlvxGradientFill::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TlvxGradientFill *>(Source)) {
        m_startColor = s->m_startColor;
        m_endColor = s->m_endColor;
        m_gradientStyle = s->m_gradientStyle;
    }
}

TColor TlvxGradientFill::GetColor() const
{
    auto ch = [&](int Shift) {
        const int s = (m_startColor >> Shift) & 0xFF, e = (m_endColor >> Shift) & 0xFF;
        return ((s + MulDiv(127, e - s, 255)) & 0xFF) << Shift;
    };
    return TColor(ch(0) | ch(8) | ch(16));
}

void TlvxGradientFill::Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double, long double)
{
    const int W = X1 - X, H = Y1 - Y;
    auto colour = [&](int I, int N) { return gradientStep(m_startColor, m_endColor, I, N); };
    switch (m_gradientStyle) {
    case gsHorizontal:
        for (int i = 0; i <= 255; ++i)
            solidRect(ACanvas, colour(i, 255), X + MulDiv(i, W, 256), Y, X + MulDiv(i + 1, W, 256), Y1);
        break;
    case gsVertical:
        for (int i = 0; i <= 255; ++i)
            solidRect(ACanvas, colour(i, 255), X, Y + MulDiv(i, H, 256), X1, Y + MulDiv(i + 1, H, 256));
        break;
    case gsElliptic: {
        ACanvas->SaveDC();
        ACanvas->IntersectClipRect(TRect(X, Y, X1, Y1));
        const TPenStyle penStyle = ACanvas->Pen()->Style();
        ACanvas->Pen()->SetStyle(psClear);
        long double l = X - W / 4.0L, t = Y - H / 4.0L, r = X + W + W / 4.0L, b = Y + H + H / 4.0L;
        const long double dx = (3.0L * W / 4.0L) / 155.0L, dy = (3.0L * H / 4.0L) / 155.0L;
        for (int i = 0; i <= 155; ++i) {
            r -= dx;
            l += dx;
            b -= dy;
            t += dy;
            ACanvas->Brush()->SetStyle(bsSolid);
            ACanvas->Brush()->SetColor(colour(i, 155));
            ACanvas->Ellipse(int(std::trunc(l)), int(std::trunc(t)), int(std::trunc(r)), int(std::trunc(b)));
        }
        ACanvas->Pen()->SetStyle(penStyle);
        ACanvas->RestoreDC(-1);
        break;
    }
    case gsRectangle: {
        ACanvas->Pen()->SetStyle(psClear);
        ACanvas->Pen()->SetMode(pmCopy);
        long double l = X, t = Y, r = X + W, b = Y + H;
        const long double dx = W / 2.0L / 255.0L, dy = H / 2.0L / 255.0L;
        for (int i = 0; i <= 255; ++i) {
            l += dx;
            r -= dx;
            t += dy;
            b -= dy;
            solidRect(ACanvas, colour(i, 255), int(std::trunc(l)), int(std::trunc(t)), int(std::trunc(r)),
                      int(std::trunc(b)));
        }
        ACanvas->Pen()->SetStyle(psSolid);
        break;
    }
    case gsVertCenter: {
        const int n = H / 2;
        for (int i = 0; i <= n; ++i) {
            solidRect(ACanvas, colour(i, n), X, Y + i, X1, Y + i + 1);
            solidRect(ACanvas, colour(i, n), X, Y + H - i - 1, X1, Y + H - i);
        }
        break;
    }
    case gsHorizCenter: {
        const int n = W / 2;
        for (int i = 0; i <= n; ++i) {
            solidRect(ACanvas, colour(i, n), X + i, Y, X + i + 1, Y1);
            solidRect(ACanvas, colour(i, n), X + W - i - 1, Y, X + W - i, Y1);
        }
        break;
    }
    }
}

QString TlvxGradientFill::Diff(TlvxCustomFill *AFill, const QString &Add)
{
    auto *g = dynamic_cast<TlvxGradientFill *>(AFill);
    if (g && g->ClassType() != ClassType())
        g = nullptr;
    QString out;
    if (!g || m_startColor != g->m_startColor)
        out += diffItem(Add + QStringLiteral(".StartColor"), colourText(m_startColor));
    if (!g || m_endColor != g->m_endColor)
        out += diffItem(Add + QStringLiteral(".EndColor"), colourText(m_endColor));
    if (!g || m_gradientStyle != g->m_gradientStyle)
        out += diffItem(Add + QStringLiteral(".GradientStyle"), QString::number(int(m_gradientStyle)));
    return out;
}

// ----- glass fill

void TlvxGlassFill::Publish(TPublisher<TlvxGlassFill> &P)
{
    // The declared default is the colour a new fill has, so that every
    // other colour (white included) is written and read back as it was.
    P.Integer("Color", &TlvxGlassFill::Color, &TlvxGlassFill::SetColor).Default(clGray);
    P.Float("Blend", &TlvxGlassFill::Blend, &TlvxGlassFill::SetBlend);
    P.Bool("Hatch", &TlvxGlassFill::Hatch, &TlvxGlassFill::SetHatch).Default(false);
    P.Enum("Orientation", TlvxGlassFillOrientationInfo(), &TlvxGlassFill::Orientation,
           &TlvxGlassFill::SetOrientation)
        .Default(foHorizontal);
}

void TlvxGlassFill::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TlvxGlassFill *>(Source)) {
        m_color = s->m_color;
        m_blend = s->m_blend;
        m_hatch = s->m_hatch;
        m_orientation = s->m_orientation;
    }
}

TColor TlvxGlassFill::BlendColor() const
{
    const TColor rgb = ColorToRGB(m_color);
    auto ch = [&](int Shift) {
        const int c = (rgb >> Shift) & 0xFF;
        return std::min(255, c + RoundPx((255 - c) * m_blend)) << Shift;
    };
    return TColor(ch(0) | ch(8) | ch(16));
}

void TlvxGlassFill::Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double, long double)
{
    if (m_color == clNone)
        return;
    const TColor brushColour = ACanvas->Brush()->Color();
    const TBrushStyle brushStyle = ACanvas->Brush()->Style();
    solidRect(ACanvas, m_color, X, Y, X1, Y1);
    ACanvas->Brush()->SetColor(BlendColor());
    switch (m_orientation) {
    case foVertical:
        ACanvas->FillRect(TRect(X, Y, X1 - (X1 - X) / 2, Y1));
        break;
    case foHorizontal:
        ACanvas->FillRect(TRect(X, Y, X1, Y1 - (Y1 - Y) / 2));
        break;
    case foVerticalMirror:
        ACanvas->FillRect(TRect(X + (X1 - X) / 2, Y, X1, Y1));
        break;
    case foHorizontalMirror:
        ACanvas->FillRect(TRect(X, Y + (Y1 - Y) / 2, X1, Y1));
        break;
    }
    ACanvas->Brush()->SetColor(brushColour);
    ACanvas->Brush()->SetStyle(brushStyle);
    if (m_hatch) {
        const TPenStyle penStyle = ACanvas->Pen()->Style();
        ACanvas->Brush()->SetStyle(bsBDiagonal);
        ACanvas->Brush()->SetColor(HatchColor());
        ACanvas->SetBkMode(TRANSPARENT);
        ACanvas->Pen()->SetStyle(psClear);
        ACanvas->Rectangle(X, Y, X1 + 1, Y1 + 1);
        ACanvas->Pen()->SetStyle(penStyle);
        ACanvas->Brush()->SetColor(brushColour);
        ACanvas->Brush()->SetStyle(brushStyle);
    }
}

QString TlvxGlassFill::Diff(TlvxCustomFill *AFill, const QString &Add)
{
    auto *g = dynamic_cast<TlvxGlassFill *>(AFill);
    if (g && g->ClassType() != ClassType())
        g = nullptr;
    QString out;
    if (!g || m_color != g->m_color)
        out += diffItem(Add + QStringLiteral(".Color"), colourText(m_color));
    if (!g || m_blend != g->m_blend)
        out += diffItem(Add + QStringLiteral(".Blend"), lvxFloatToXML(m_blend));
    if (!g || m_hatch != g->m_hatch)
        out += diffItem(Add + QStringLiteral(".Hatch"), boolText(m_hatch));
    if (!g || m_orientation != g->m_orientation)
        out += diffItem(Add + QStringLiteral(".Orientation"), QString::number(int(m_orientation)));
    return out;
}

// ----- frame lines

void TlvxFrameLine::Publish(TPublisher<TlvxFrameLine> &P)
{
    // A line is stored only where it differs from its frame.
    P.Integer("Color", &TlvxFrameLine::Color, &TlvxFrameLine::SetColor)
        .Stored(std::function<bool(const TObject *)>([](const TObject *o) {
            auto *l = static_cast<const TlvxFrameLine *>(o);
            return !l->Frame() || l->Color() != l->Frame()->Color();
        }));
    P.Enum("Style", TlvxFrameStyleInfo(), &TlvxFrameLine::Style, &TlvxFrameLine::SetStyle)
        .Stored(std::function<bool(const TObject *)>([](const TObject *o) {
            auto *l = static_cast<const TlvxFrameLine *>(o);
            return !l->Frame() || l->Style() != l->Frame()->Style();
        }));
    P.Float("Width", &TlvxFrameLine::Width, &TlvxFrameLine::SetWidth)
        .Stored(std::function<bool(const TObject *)>([](const TObject *o) {
            auto *l = static_cast<const TlvxFrameLine *>(o);
            return !l->Frame() || l->Width() != l->Frame()->Width();
        }));
}

void TlvxFrameLine::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxFrameLine *>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    m_color = s->m_color;
    m_style = s->m_style;
    m_width = s->m_width;
}

QString TlvxFrameLine::Diff(TlvxFrameLine *ALine, const QString &LineName, bool ColorChanged, bool StyleChanged,
                            bool WidthChanged)
{
    QString out;
    const TlvxFrame *f = m_frame;
    if (ColorChanged ? (f && m_color != f->Color()) : m_color != ALine->m_color)
        out += diffItem(LineName + QStringLiteral(".Color"), colourText(m_color));
    if (StyleChanged ? (f && m_style != f->Style()) : m_style != ALine->m_style)
        out += diffItem(LineName + QStringLiteral(".Style"), QString::number(int(m_style)));
    if (WidthChanged ? (f && m_width != f->Width()) : std::fabs(m_width - ALine->m_width) > 0.0001L)
        out += diffItem(LineName + QStringLiteral(".Width"), lvxFloatToXML(m_width));
    return out;
}

// ----- frame

TlvxFrame::TlvxFrame()
    : m_leftLine(new TlvxFrameLine(this)), m_topLine(new TlvxFrameLine(this)), m_rightLine(new TlvxFrameLine(this)),
      m_bottomLine(new TlvxFrameLine(this))
{
}

TlvxFrame::~TlvxFrame() = default;

void TlvxFrame::Publish(TPublisher<TlvxFrame> &P)
{
    // The frame's own values come before the lines, so that a reader sets
    // all four lines first and then the lines' own differences.
    P.Integer("Color", &TlvxFrame::Color, &TlvxFrame::SetColor).Default(clBlack);
    P.Bool("DropShadow", &TlvxFrame::DropShadow, &TlvxFrame::SetDropShadow).Default(false);
    P.Float("ShadowWidth", &TlvxFrame::ShadowWidth, &TlvxFrame::SetShadowWidth)
        .Stored(std::function<bool(const TObject *)>(
            [](const TObject *o) { return static_cast<const TlvxFrame *>(o)->ShadowWidth() != 4; }));
    P.Integer("ShadowColor", &TlvxFrame::ShadowColor, &TlvxFrame::SetShadowColor).Default(clBlack);
    P.Enum("Style", TlvxFrameStyleInfo(), &TlvxFrame::Style, &TlvxFrame::SetStyle).Default(fsSolid);
    P.Set("Typ", TlvxFrameTypeInfo(), &TlvxFrame::Typ, &TlvxFrame::SetTyp);
    P.Float("Width", &TlvxFrame::Width, &TlvxFrame::SetWidth)
        .Stored(std::function<bool(const TObject *)>(
            [](const TObject *o) { return static_cast<const TlvxFrame *>(o)->Width() != 1; }));
    P.Object("LeftLine", &TlvxFrame::LeftLine, &TlvxFrame::SetLeftLine);
    P.Object("TopLine", &TlvxFrame::TopLine, &TlvxFrame::SetTopLine);
    P.Object("RightLine", &TlvxFrame::RightLine, &TlvxFrame::SetRightLine);
    P.Object("BottomLine", &TlvxFrame::BottomLine, &TlvxFrame::SetBottomLine);
}

void TlvxFrame::SetColor(TColor Value)
{
    m_color = Value;
    for (TlvxFrameLine *l : {LeftLine(), TopLine(), RightLine(), BottomLine()})
        l->SetColor(Value);
}

void TlvxFrame::SetStyle(TlvxFrameStyle Value)
{
    m_style = Value;
    for (TlvxFrameLine *l : {LeftLine(), TopLine(), RightLine(), BottomLine()})
        l->SetStyle(Value);
}

void TlvxFrame::SetWidth(long double Value)
{
    m_width = Value;
    for (TlvxFrameLine *l : {LeftLine(), TopLine(), RightLine(), BottomLine()})
        l->SetWidth(Value);
}

void TlvxFrame::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxFrame *>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    m_color = s->m_color;
    m_dropShadow = s->m_dropShadow;
    m_shadowWidth = s->m_shadowWidth;
    m_shadowColor = s->m_shadowColor;
    m_style = s->m_style;
    m_typ = s->m_typ;
    m_width = s->m_width;
    m_leftLine->Assign(s->LeftLine());
    m_topLine->Assign(s->TopLine());
    m_rightLine->Assign(s->RightLine());
    m_bottomLine->Assign(s->BottomLine());
}

QString TlvxFrame::Diff(TlvxFrame *AFrame)
{
    TlvxFrame *g = AFrame;
    QString out;
    if (m_color != g->m_color)
        out += diffItem(QStringLiteral("Frame.Color"), colourText(m_color));
    if (m_dropShadow != g->m_dropShadow)
        out += diffItem(QStringLiteral("Frame.DropShadow"), boolText(m_dropShadow));
    if (m_shadowColor != g->m_shadowColor)
        out += diffItem(QStringLiteral("Frame.ShadowColor"), colourText(m_shadowColor));
    if (lvxFloatsDiffer(m_shadowWidth, g->m_shadowWidth))
        out += diffItem(QStringLiteral("Frame.ShadowWidth"), lvxFloatToXML(m_shadowWidth));
    if (m_style != g->m_style)
        out += diffItem(QStringLiteral("Frame.Style"), QString::number(int(m_style)));
    if (m_typ != g->m_typ)
        out += diffItem(QStringLiteral("Frame.Typ"), QString::number(m_typ.Bits()));
    if (lvxFloatsDiffer(m_width, g->m_width))
        out += diffItem(QStringLiteral("Frame.Width"), lvxFloatToXML(m_width));
    const bool colorChanged = m_color != g->m_color;
    const bool styleChanged = m_style != g->m_style;
    const bool widthChanged = lvxFloatsDiffer(m_width, g->m_width);
    out += m_leftLine->Diff(g->LeftLine(), QStringLiteral("Frame.LeftLine"), colorChanged, styleChanged, widthChanged);
    out += m_topLine->Diff(g->TopLine(), QStringLiteral("Frame.TopLine"), colorChanged, styleChanged, widthChanged);
    out += m_rightLine->Diff(g->RightLine(), QStringLiteral("Frame.RightLine"), colorChanged, styleChanged,
                             widthChanged);
    out += m_bottomLine->Diff(g->BottomLine(), QStringLiteral("Frame.BottomLine"), colorChanged, styleChanged,
                              widthChanged);
    return out;
}

void TlvxFrame::Draw(TCanvas *ACanvas, int FX, int FY, int FX1, int FY1, long double ScaleX, long double ScaleY)
{
    if (m_dropShadow) {
        const TPenStyle penStyle = ACanvas->Pen()->Style();
        const int penWidth = ACanvas->Pen()->Width();
        ACanvas->Pen()->SetStyle(psSolid);
        ACanvas->Pen()->SetWidth(1);
        ACanvas->Pen()->SetColor(m_shadowColor);
        const int s = RoundPx(m_shadowWidth * ScaleX);
        lvxDrawWideLine(ACanvas, FX1 + s / 2, FY + s, FX1 + s / 2, FY1, s);
        const int s2 = RoundPx(m_shadowWidth * ScaleY);
        lvxDrawWideLine(ACanvas, FX + s2, FY1 + s2 / 2, FX1 + s2, FY1 + s2 / 2, s2);
        ACanvas->Pen()->SetStyle(penStyle);
        ACanvas->Pen()->SetWidth(penWidth);
    }
    if (m_typ.IsEmpty() || m_color == clNone || m_width == 0)
        return;
    ACanvas->Brush()->SetStyle(m_style == fsSolid ? bsSolid : bsClear);
    if (m_typ.Contains(ftLeft))
        DrawSide(ACanvas, ftLeft, LeftLine(), FX, FY, FX1, FY1, ScaleX);
    if (m_typ.Contains(ftRight))
        DrawSide(ACanvas, ftRight, RightLine(), FX, FY, FX1, FY1, ScaleX);
    if (m_typ.Contains(ftTop))
        DrawSide(ACanvas, ftTop, TopLine(), FX, FY, FX1, FY1, ScaleX);
    if (m_typ.Contains(ftBottom))
        DrawSide(ACanvas, ftBottom, BottomLine(), FX, FY, FX1, FY1, ScaleX);
}

void TlvxFrame::DrawSide(TCanvas *ACanvas, TlvxFrameType Side, TlvxFrameLine *Line, int FX, int FY, int FX1,
                         int FY1, long double ScaleX)
{
    const int w = RoundPx(Line->Width() * ScaleX);
    TPen *pen = ACanvas->Pen();
    pen->SetColor(Line->Color());
    if (Line->Style() == fsSolid || Line->Style() == fsDouble) {
        pen->SetStyle(psSolid);
        pen->SetWidth(w);
    } else {
        pen->SetStyle(TPenStyle(Line->Style()));
        pen->SetWidth(1);
    }
    const int penWidth = pen->Width();
    const bool vertical = Side == ftLeft || Side == ftRight;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    switch (Side) {
    case ftLeft: {
        const int e = penWidth == 2 && m_style != fsSolid ? 1 : 0;
        x1 = FX, y1 = FY - e, x2 = FX, y2 = FY1;
        break;
    }
    case ftRight:
        x1 = FX1, y1 = FY, x2 = FX1, y2 = FY1;
        break;
    case ftTop:
        x1 = FX, y1 = FY, x2 = FX1, y2 = FY;
        break;
    case ftBottom: {
        const int e = penWidth == 1 && m_style != fsSolid ? 1 : 0;
        x1 = FX, y1 = FY1, x2 = FX1 + e, y2 = FY1;
        break;
    }
    }
    const bool startNeighbour = m_typ.Contains(vertical ? ftTop : ftLeft);
    const bool endNeighbour = m_typ.Contains(vertical ? ftBottom : ftRight);
    // Ends without a neighbour move inwards by half the width, so that the
    // square caps end flush with the framed rectangle.
    auto adjustEnds = [&] {
        if (!startNeighbour)
            (vertical ? y1 : x1) += w / 2;
        if (!endNeighbour)
            (vertical ? y2 : x2) -= w / 2;
    };
    TPen saved;
    saved.Assign(pen);
    switch (Line->Style()) {
    case fsSolid:
        adjustEnds();
        pen->SetWidth(w);
        pen->SetStyle(psSolid);
        pen->SetEndCap(pecSquare);
        ACanvas->MoveTo(x1, y1);
        ACanvas->LineTo(x2, y2);
        break;
    case fsDash:
    case fsDot:
    case fsDashDot:
    case fsDashDotDot: {
        // The pen's dashes are counted in device pixels: on a printer (or a
        // zoomed preview) they shrink until the line looks solid, so they
        // grow with the scale and keep the proportions they have on screen.
        const int unit = RoundPx(ScaleX);
        if (unit > 1) {
            static const std::vector<int> patterns[] = {{4, 2}, {1, 2}, {4, 2, 1, 2}, {4, 2, 1, 2, 1, 2}};
            std::vector<int> dashes = patterns[int(Line->Style()) - int(fsDash)];
            for (int &d : dashes)
                d *= unit;
            pen->SetStyle(psUserStyle);
            pen->SetUserStyle(dashes);
            pen->SetEndCap(pecFlat);
            pen->SetWidth(1);
        }
        lvxDrawWideLine(ACanvas, x1, y1, x2, y2, w);
        break;
    }
    case fsDouble: {
        adjustEnds();
        const bool outerNegative = Side == ftLeft || Side == ftTop;
        for (int k : {-w, w}) {
            const bool outer = (k < 0) == outerNegative;
            const int d = outer ? -w : w; // lengthen the outer line, shorten the inner one
            int a1 = vertical ? y1 : x1, a2 = vertical ? y2 : x2;
            if (startNeighbour)
                a1 += d;
            if (endNeighbour)
                a2 -= d;
            pen->SetColor(Line->Color());
            if (vertical) {
                ACanvas->MoveTo(x1 + k, a1);
                ACanvas->LineTo(x2 + k, a2);
            } else {
                ACanvas->MoveTo(a1, y1 + k);
                ACanvas->LineTo(a2, y2 + k);
            }
        }
        break;
    }
    case fsAltDot:
    case fsSquare:
        pen->SetStyle(psUserStyle);
        pen->SetWidth(w);
        if (w <= 1) {
            pen->SetEndCap(pecFlat);
            pen->SetUserStyle({1, 1});
        } else if (Line->Style() == fsSquare) {
            pen->SetEndCap(pecFlat);
            pen->SetUserStyle({w, w});
        } else {
            pen->SetEndCap(pecRound);
            pen->SetUserStyle({0, 2 * w});
        }
        ACanvas->MoveTo(x1, y1);
        ACanvas->LineTo(x2, y2);
        break;
    }
    pen->Assign(&saved);
}

// ---------------------------------------------------------------- views

QUIRAMOR_IMPLEMENT_CLASS(TlvxHyperlink)
QUIRAMOR_IMPLEMENT_CLASS(TlvxObjectProcessing)
QUIRAMOR_IMPLEMENT_CLASS(TlvxView)
QUIRAMOR_IMPLEMENT_CLASS(TlvxShapeView)

const TEnumInfo &TlvxAlignInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxAlign"), {"baNone", "baLeft", "baRight", "baCenter", "baWidth",
                                                              "baBottom", "baClient", "baHidden"});
    return info;
}

const TEnumInfo &TlvxShiftModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxShiftMode"), {"smDontShift", "smAlways", "smWhenOverlapped"});
    return info;
}

const TEnumInfo &TlvxVisibilityTypeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxVisibilityType"), {"vsPreview", "vsExport", "vsPrint"},
                                QStringLiteral("TlvxVisibilityTypes"));
    return info;
}

const TEnumInfo &TlvxShapeKindInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxShapeKind"), {"skRectangle", "skRoundRectangle", "skEllipse",
                                                                  "skTriangle", "skDiamond", "skDiagonal1",
                                                                  "skDiagonal2"});
    return info;
}

const TEnumInfo &TlvxHyperlinkKindInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxHyperlinkKind"), {"hkURL", "hkAnchor", "hkPageNumber",
                                                                      "hkDetailReport", "hkDetailPage", "hkCustom"});
    return info;
}

const TEnumInfo &TlvxProcessAtModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxProcessAtMode"),
                                {"paDefault", "paReportFinished", "paReportPageFinished", "paPageFinished",
                                 "paColumnFinished", "paDataFinished", "paGroupFinished", "paCustom"});
    return info;
}

// ----- hyperlink and processing

void TlvxHyperlink::Publish(TPublisher<TlvxHyperlink> &P)
{
    P.Enum("Kind", TlvxHyperlinkKindInfo(), &TlvxHyperlink::Kind, &TlvxHyperlink::Kind).Default(hkURL);
    P.String("DetailReport", &TlvxHyperlink::DetailReport, &TlvxHyperlink::DetailReport);
    P.String("DetailPage", &TlvxHyperlink::DetailPage, &TlvxHyperlink::DetailPage);
    P.String("Expression", &TlvxHyperlink::Expression, &TlvxHyperlink::Expression);
    P.String("ReportVariable", &TlvxHyperlink::ReportVariable, &TlvxHyperlink::ReportVariable);
    P.String("Value", &TlvxHyperlink::Value, &TlvxHyperlink::Value);
    P.String("ValuesSeparator", &TlvxHyperlink::ValuesSeparator, &TlvxHyperlink::ValuesSeparator)
        .Stored(std::function<bool(const TObject *)>([](const TObject *o) {
            return static_cast<const TlvxHyperlink *>(o)->ValuesSeparator != QLatin1String(";");
        }));
    P.String("TabCaption", &TlvxHyperlink::TabCaption, &TlvxHyperlink::TabCaption);
}

void TlvxHyperlink::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TlvxHyperlink *>(Source)) {
        Kind = s->Kind;
        DetailReport = s->DetailReport;
        DetailPage = s->DetailPage;
        Expression = s->Expression;
        ReportVariable = s->ReportVariable;
        Value = s->Value;
        ValuesSeparator = s->ValuesSeparator;
        TabCaption = s->TabCaption;
    }
}

QString TlvxHyperlink::Diff(TlvxHyperlink *AHyperlink, const QString &Add) const
{
    QString out;
    auto item = [&](const char *Name, const QString &Mine, const QString &Other) {
        if (Mine != Other)
            out += diffItem(Add + QLatin1Char('.') + QLatin1String(Name), lvxXMLEscape(Mine));
    };
    if (Kind != AHyperlink->Kind)
        out += diffItem(Add + QStringLiteral(".Kind"), QString::number(int(Kind)));
    item("DetailReport", DetailReport, AHyperlink->DetailReport);
    item("DetailPage", DetailPage, AHyperlink->DetailPage);
    item("ReportVariable", ReportVariable, AHyperlink->ReportVariable);
    item("TabCaption", TabCaption, AHyperlink->TabCaption);
    item("Value", Value, AHyperlink->Value);
    item("ValuesSeparator", ValuesSeparator, AHyperlink->ValuesSeparator);
    return out;
}

void TlvxHyperlink::AssignVariables(TlvxComponent *AReport) const
{
    TlvxVariables *variables = AReport ? AReport->ReportVariables() : nullptr;
    if (!variables)
        return;
    auto assign = [variables](const QString &Name, const QString &Text) {
        const int i = variables->IndexOf(Name);
        if (i >= 0)
            variables->Items(i)->SetValue(Variant(Text));
    };
    // An empty separator would be found in any text: no list then.
    if (ValuesSeparator.isEmpty() || !ReportVariable.contains(ValuesSeparator)) {
        assign(ReportVariable, Value);
        return;
    }
    const QChar separator = ValuesSeparator.at(0);
    QStringList names, values;
    lvxSplitValues(names, ReportVariable, separator);
    lvxSplitValues(values, Value, separator);
    // Surplus names take the last value; without a list, the whole Value.
    QString current = values.isEmpty() ? Value : QString();
    for (int i = 0; i < names.size(); ++i) {
        if (i < values.size())
            current = values.at(i);
        assign(names.at(i), current);
    }
}

void TlvxObjectProcessing::Publish(TPublisher<TlvxObjectProcessing> &P)
{
    P.Enum("ProcessAt", TlvxProcessAtModeInfo(), &TlvxObjectProcessing::ProcessAt, &TlvxObjectProcessing::ProcessAt)
        .Default(paDefault);
    P.Integer("GroupLevel", &TlvxObjectProcessing::GroupLevel, &TlvxObjectProcessing::GroupLevel).Default(0);
}

void TlvxObjectProcessing::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxObjectProcessing *>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    ProcessAt = s->ProcessAt;
    GroupLevel = s->GroupLevel;
}

// ----- view

namespace {

bool isDataPage(const TObject *o)
{
    return dynamic_cast<const TlvxDataPage *>(o) != nullptr;
}

// The user name a dataset publishes, else its component name.
QString dataSetUserName(TComponent *DataSet)
{
    if (!DataSet)
        return QString();
    const TPropInfo *p = GetPropInfo(DataSet, QStringLiteral("UserName"));
    if (p && p->Kind() == tkString)
        return p->GetStr(DataSet);
    return DataSet->Name();
}

std::function<bool(const TObject *)> never()
{
    return [](const TObject *) { return false; };
}

} // namespace

TlvxView::TlvxView(TComponent *AOwner)
    : TlvxReportComponent(AOwner), m_frame(new TlvxFrame), m_hyperlink(new TlvxHyperlink),
      m_fill(new TlvxBrushFill), m_processing(new TlvxObjectProcessing)
{
    SetLvComponentStyle(lvComponentStyle() + TlvxComponentStyle{csDefaultDiff});
}

TlvxView::~TlvxView()
{
    if (m_dataSet)
        m_dataSet->RemoveFreeNotification(this);
}

void TlvxView::Publish(TPublisher<TlvxView> &P)
{
    P.Enum("Align", TlvxAlignInfo(), &TlvxView::Align, &TlvxView::SetAlign).Default(baNone);
    P.Bool("AllowVectorExport", &TlvxView::AllowVectorExport, &TlvxView::SetAllowVectorExport);
    P.Set("Anchors", TlvxAnchorInfo(), &TlvxComponent::Anchors, &TlvxComponent::SetAnchors)
        .Default(TlvxAnchors{lvaLeft, lvaTop});
    P.Float("Left", &TlvxComponent::Left, &TlvxComponent::SetLeft).Stored(&TlvxComponent::IsLeftStored);
    P.Float("Top", &TlvxComponent::Top, &TlvxComponent::SetTop).Stored(&TlvxComponent::IsTopStored);
    P.Float("Width", &TlvxComponent::Width, &TlvxComponent::SetWidth).Stored(&TlvxComponent::IsWidthStored);
    P.Float("Height", &TlvxComponent::Height, &TlvxComponent::SetHeight).Stored(&TlvxComponent::IsHeightStored);
    P.Integer("GroupIndex", &TlvxComponent::GroupIndex, &TlvxComponent::SetGroupIndex).Default(0);
    P.Set("Restrictions", TlvxRestrictionInfo(), &TlvxComponent::Restrictions, &TlvxComponent::SetRestrictions)
        .Default(TlvxRestrictions{});
    P.Bool("Visible", &TlvxComponent::Visible, &TlvxComponent::SetVisible).Default(true);
    P.Enum("ShiftMode", TlvxShiftModeInfo(), &TlvxView::ShiftMode, &TlvxView::SetShiftMode).Default(smAlways);
    P.Object("Hyperlink", &TlvxView::Hyperlink, &TlvxView::SetHyperlink);
    P.String("Hint", &TlvxView::Hint, &TlvxView::SetHint);
    P.Bool("ShowHint", &TlvxView::ShowHint, &TlvxView::SetShowHint).Default(false);
    P.Set("Visibility", TlvxVisibilityTypeInfo(), &TlvxView::Visibility, &TlvxView::SetVisibility)
        .Default(TlvxVisibilityTypes{vsPreview, vsExport, vsPrint});
    P.Bool("Printable", &TlvxView::Printable, &TlvxView::SetPrintable).Default(true).Stored(never());
    // Events are the names of script procedures.
    P.String("OnAfterData", &TlvxView::OnAfterData, &TlvxView::OnAfterData);
    P.String("OnAfterPrint", &TlvxView::OnAfterPrint, &TlvxView::OnAfterPrint);
    P.String("OnBeforePrint", &TlvxView::OnBeforePrint, &TlvxView::OnBeforePrint);
    P.String("OnContentChanged", &TlvxView::OnContentChanged, &TlvxView::OnContentChanged);
    P.String("OnMouseEnter", &TlvxView::OnMouseEnter, &TlvxView::OnMouseEnter);
    P.String("OnMouseLeave", &TlvxView::OnMouseLeave, &TlvxView::OnMouseLeave);
    P.String("OnMouseDown", &TlvxView::OnMouseDown, &TlvxView::OnMouseDown);
    P.String("OnMouseMove", &TlvxView::OnMouseMove, &TlvxView::OnMouseMove);
    P.String("OnMouseUp", &TlvxView::OnMouseUp, &TlvxView::OnMouseUp);
    P.String("OnPreviewClick", &TlvxView::OnPreviewClick, &TlvxView::OnPreviewClick);
    P.String("OnPreviewDblClick", &TlvxView::OnPreviewDblClick, &TlvxView::OnPreviewDblClick);
}

void TlvxView::SetDataSet(TComponent *Value)
{
    if (m_dataSet == Value)
        return;
    rebindNotified<TComponent>(this, m_dataSet, Value);
    m_dataSetName = dataSetUserName(Value);
}

QString TlvxView::DataSetName() const
{
    return m_dataSet ? dataSetUserName(m_dataSet) : m_dataSetName;
}

void TlvxView::SetDataSetName(const QString &Value)
{
    SetDataSet(FindDataSet(dynamic_cast<TlvxDataSet *>(m_dataSet), Value));
    m_dataSetName = Value;
}

void TlvxView::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxReportComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_dataSet)
        m_dataSet = nullptr; // the name stays
}

void TlvxView::SetFillType(TlvxFillType Value)
{
    if (Value == FillType())
        return;
    TlvxCustomFill *fill = lvxCreateFill(Value);
    if (fill)
        m_fill.reset(fill);
}

void TlvxView::SetFill(TlvxCustomFill *Value)
{
    SetFillType(lvxGetFillType(Value));
    if (Value)
        m_fill->Assign(Value);
}

TBrushStyle TlvxView::BrushStyle() const
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        return b->Style();
    return bsClear;
}

void TlvxView::SetBrushStyle(TBrushStyle Value)
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        b->SetStyle(Value);
}

TColor TlvxView::Color() const
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        return b->BackColor();
    if (auto *g = dynamic_cast<TlvxGradientFill *>(m_fill.get()))
        return g->GetColor();
    if (auto *g = dynamic_cast<TlvxGlassFill *>(m_fill.get()))
        return g->GetColor();
    return clNone;
}

void TlvxView::SetColor(TColor Value)
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        b->SetBackColor(Value);
}

void TlvxView::SetPrintable(bool Value)
{
    if (Value)
        m_visibility = m_visibility + TlvxVisibilityTypes{vsPrint};
    else
        m_visibility = m_visibility - TlvxVisibilityTypes{vsPrint};
}

void TlvxView::SetURL(const QString &Value)
{
    if (Value.isEmpty())
        return;
    if (Value.startsWith(QLatin1Char('@'))) {
        m_hyperlink->Kind = hkPageNumber;
        m_hyperlink->Value = Value.mid(1, 255);
    } else if (Value.startsWith(QLatin1Char('#'))) {
        m_hyperlink->Kind = hkAnchor;
        m_hyperlink->Value = Value.mid(1, 255);
    } else {
        m_hyperlink->Kind = hkURL;
        m_hyperlink->Value = Value;
    }
}

TlvxRect TlvxView::GetExportBounds() const
{
    return lvxRect(AbsLeft(), AbsTop(), AbsLeft() + Width(), AbsTop() + Height());
}

void TlvxView::BeginDraw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                         long double OffsetY)
{
    FCanvas = Canvas;
    FScaleX = ScaleX;
    FScaleY = ScaleY;
    FOffsetX = OffsetX;
    FOffsetY = OffsetY;
    FX = RoundPx(OffsetX + ScaleX * AbsLeft());
    FY = RoundPx(OffsetY + ScaleY * AbsTop());
    FX1 = RoundPx(OffsetX + ScaleX * (AbsLeft() + Width()));
    FY1 = RoundPx(OffsetY + ScaleY * (AbsTop() + Height()));
    // The shadow lies inside the view's bounds, at its right and bottom.
    if (m_frame->DropShadow()) {
        FX1 -= RoundPx(ScaleX * m_frame->ShadowWidth());
        FY1 -= RoundPx(ScaleY * m_frame->ShadowWidth());
    }
    FDX = FX1 - FX;
    FDY = FY1 - FY;
    FFrameWidth = RoundPx(ScaleX * m_frame->Width());
}

void TlvxView::DrawBackground()
{
    if (m_objAsMetafile && !m_drawFillOnMetaFile)
        return;
    const long double w = m_frame->Width();
    const TlvxFrameTypes typ = m_frame->Typ();
    // The fill reaches under the middle of each frame line.
    int x = FX, y = FY, x1 = FX1, y1 = FY1;
    if (typ.Contains(ftLeft))
        x -= RoundPx(w * FScaleX / 2);
    if (typ.Contains(ftTop))
        y -= RoundPx(w * FScaleY / 2);
    if (typ.Contains(ftRight))
        x1 += RoundPx(w * FScaleX / 2) + RoundPx(w * FScaleX) % 2;
    if (typ.Contains(ftBottom))
        y1 += RoundPx(w * FScaleY / 2) + RoundPx(w * FScaleY) % 2;
    m_fill->Draw(FCanvas, x, y, x1, y1, FScaleX, FScaleY);
}

void TlvxView::DrawFrame()
{
    if (!m_objAsMetafile)
        m_frame->Draw(FCanvas, FX, FY, FX1, FY1, FScaleX, FScaleY);
    if (TlvxComponentEditorsManager *editors = EditorsManager())
        editors->DrawCustomEditor(FCanvas, TRect(FX, FY, FX1, FY1));
}

void TlvxView::DrawLine(int X1, int Y1, int Width, int Y2, int X2)
{
    lvxDrawWideLine(FCanvas, X1, Y1, X2, Y2, Width);
}

void TlvxView::DrawCornerMarks()
{
    if (!IsDesigning() || isDataPage(Page()) || m_frame->Typ() == TlvxFrameTypes{ftLeft, ftRight, ftTop, ftBottom})
        return;
    TPen *pen = FCanvas->Pen();
    pen->SetColor(clBlack);
    pen->SetStyle(psSolid);
    pen->SetWidth(1);
    DrawLine(FX, FY + 3, 1, FY, FX);
    DrawLine(FX, FY, 1, FY, FX + 4);
    DrawLine(FX, FY1 - 3, 1, FY1, FX);
    DrawLine(FX, FY1, 1, FY1, FX + 4);
    DrawLine(FX1 - 3, FY, 1, FY, FX1);
    DrawLine(FX1, FY, 1, FY + 4, FX1);
    DrawLine(FX1 - 3, FY1, 1, FY1, FX1);
    DrawLine(FX1, FY1, 1, FY1 - 4, FX1);
}

void TlvxView::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                    long double OffsetY)
{
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    DrawBackground();
    DrawFrame();
    DrawCornerMarks();
}

void TlvxView::DrawHighlight(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                             long double OffsetY, quint32)
{
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    TPen *pen = Canvas->Pen();
    pen->SetColor(clRed);
    pen->SetStyle(psDash);
    pen->SetWidth(1);
    Canvas->Brush()->SetStyle(bsClear);
    if (ComponentState().Contains(csDesigning))
        Canvas->Rectangle(FX, FY, FX1, FY1);
    else
        lvxDrawCheckerOverlay(Canvas, FX + 1, FY + 1, FX1 - 1, FY1 - 1, 0xF0CAA6);
    if (IsDesigning()) {
        const int side = std::min(RoundPx(Width() * ScaleX), RoundPx(Height() * ScaleY));
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(clWhite);
        pen->SetColor(clGray);
        pen->SetStyle(psDot);
        Canvas->Rectangle(FX1 - side, FY + 2, FX1 - 2, FY1 - 2);
        if (IndexTag() != 0) {
            Canvas->Font()->SetColor(clRed);
            Canvas->SetBkMode(TRANSPARENT);
            Canvas->TextOut(FX1 - side + 2, FY + 3, QString::number(IndexTag()));
        }
    }
}

TMetafile *TlvxView::GetVectorGraphic(bool DrawFill)
{
    // Pixels beyond 96 per inch add nothing to a vector recording; the
    // scale of the screen is taken at most 1, so 1 serves everywhere.
    const long double sx = 1, sy = 1;
    auto metafile = std::make_unique<TMetafile>();
    metafile->SetWidth(std::max(1, RoundPx(Width() * sx)));
    metafile->SetHeight(std::max(1, RoundPx(Height() * sy)));
    metafile->SetEnhanced(true);
    TScopeGuard flags([this] {
        m_objAsMetafile = false;
        m_drawFillOnMetaFile = false;
    });
    m_objAsMetafile = true;
    m_drawFillOnMetaFile = DrawFill;
    {
        TMetafileCanvas canvas(metafile.get());
        DrawClipped(&canvas, 1, 1, -AbsLeft(), -AbsTop());
        canvas.Close();
    }
    return metafile.release();
}

TVectorCanvas *TlvxView::GetVectorCanvas()
{
    auto recorder = std::make_unique<TVectorCanvas>();
    TScopeGuard clear([this] { m_vc = nullptr; });
    m_vc = recorder.get();
    // As for the metafile, the screen's scale is taken as 1.
    TBitmap bitmap;
    bitmap.SetSize(std::max(1, RoundPx(Width())), std::max(1, RoundPx(Height())));
    DrawClipped(bitmap.Canvas(), 1, 1, -AbsLeft(), -AbsTop());
    return recorder.release();
}

void TlvxView::ExpandVariables(QString &Expr)
{
    TlvxComponent *report = GetGlobalReport();
    if (!report)
        return;
    int from = 0;
    while (true) {
        const int open = Expr.indexOf(QLatin1Char('['), from);
        if (open < 0)
            break;
        int start = open + 1, end = 0;
        QString inner;
        lvxGetBracketedText(Expr, QStringLiteral("["), QStringLiteral("]"), start, end, inner);
        // An unclosed bracket ends the expansion; the rest stays as it is.
        if (end < start || end > Expr.size() || Expr[end - 1] != QLatin1Char(']'))
            break;
        const Variant value = report->Calc(inner);
        const QString text = value.IsNull() || value.IsEmpty() ? QString() : value.ToString();
        Expr.replace(start - 1, end - start + 1, text);
        from = start - 1 + int(text.size());
    }
}

void TlvxView::BeforePrint()
{
    TlvxReportComponent::BeforePrint();
    m_tempTag = m_tagStr;
    m_tempHyperlink = m_hyperlink->Value;
    if (TlvxComponent *report = GetGlobalReport())
        report->SetSelfValue(this);
}

void TlvxView::GetData()
{
    TlvxReportComponent::GetData();
    if (TlvxComponent *report = GetGlobalReport())
        report->SetSelfValue(this);
    if (m_tagStr.contains(QLatin1Char('[')))
        ExpandVariables(m_tagStr);
    EvaluateHyperlink();
}

namespace {

// A text as a string literal of the script language, so that a detail
// report can use the variable it lands in as a string.
QString scriptLiteral(QString Text, const QString &Language)
{
    if (Language.compare(QLatin1String("PascalScript"), Qt::CaseInsensitive) == 0)
        return QLatin1Char('\'') + Text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    // These grammars read a backslash as an escape: a backslash of the
    // value would otherwise swallow the character after it.
    if (Language.compare(QLatin1String("C++Script"), Qt::CaseInsensitive) == 0
        || Language.compare(QLatin1String("JScript"), Qt::CaseInsensitive) == 0)
        Text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1Char('"') + Text.replace(QLatin1Char('"'), QLatin1String("\\\"")) + QLatin1Char('"');
}

} // namespace

QString TlvxView::HyperlinkResult(const QString &Expression, bool NullAsEmpty)
{
    TlvxComponent *report = GetGlobalReport();
    Variant value = report->Calc(Expression);
    if (value.IsString() && m_hyperlink->Kind != hkURL)
        value = Variant(scriptLiteral(value.ToString(), report->ScriptLanguage()));
    if (NullAsEmpty)
        return VarToStr(value);
    return value.ToString(); // a null value cannot become text
}

void TlvxView::EvaluateHyperlink()
{
    TlvxHyperlink *h = m_hyperlink.get();
    if (!GetGlobalReport())
        return;
    const QChar separator = h->ValuesSeparator.isEmpty() ? QChar() : h->ValuesSeparator.at(0);
    const QString joint = h->ValuesSeparator.isEmpty() ? QString() : QString(separator);
    QStringList parts;
    if (h->Value.contains(QLatin1Char('['))) {
        lvxSplitValues(parts, h->Value, separator);
        if (parts.isEmpty()) {
            ExpandVariables(h->Value);
        } else {
            for (QString &part : parts)
                ExpandVariables(part);
            h->Value = parts.join(joint);
        }
    }
    if (h->Expression.isEmpty())
        return;
    lvxSplitValues(parts, h->Expression, separator);
    if (parts.isEmpty()) {
        h->Value = HyperlinkResult(h->Expression, false);
        return;
    }
    for (QString &part : parts)
        part = HyperlinkResult(part, true);
    h->Value = parts.join(joint);
}

void TlvxView::AfterPrint()
{
    TlvxReportComponent::AfterPrint();
    m_tagStr = m_tempTag;
    m_hyperlink->Value = m_tempHyperlink;
}

void TlvxView::MirrorContent(int Modes)
{
    TlvxReportComponent::MirrorContent(Modes);
    const TlvxMirrorControlModes modes = TlvxMirrorControlModes::FromBits(quint32(Modes));
    auto swap = [this](TlvxFrameType A, TlvxFrameType B, TlvxFrameLine *LA, TlvxFrameLine *LB) {
        TlvxFrameTypes typ = m_frame->Typ();
        if (typ.Contains(A) != typ.Contains(B)) {
            if (typ.Contains(A))
                typ = typ - TlvxFrameTypes{A} + TlvxFrameTypes{B};
            else
                typ = typ - TlvxFrameTypes{B} + TlvxFrameTypes{A};
            m_frame->SetTyp(typ);
        }
        TlvxFrameLine keep;
        keep.Assign(LA);
        LA->Assign(LB);
        LB->Assign(&keep);
    };
    if (modes.Contains(mcmRTLAppearance))
        swap(ftLeft, ftRight, m_frame->LeftLine(), m_frame->RightLine());
    if (modes.Contains(mcmBTTAppearance))
        swap(ftTop, ftBottom, m_frame->TopLine(), m_frame->BottomLine());
}

QString TlvxView::Diff(TlvxComponent *AComponent)
{
    QString out = TlvxReportComponent::Diff(AComponent);
    auto *w = dynamic_cast<TlvxView *>(AComponent);
    if (!w)
        return out;
    if (m_align != w->m_align)
        out += diffItem(QStringLiteral("Align"), QString::number(int(m_align)));
    out += m_frame->Diff(w->m_frame.get());
    if (m_cursor != w->m_cursor)
        out += diffItem(QStringLiteral("Cursor"), QString::number(m_cursor));
    if (m_visibility != w->m_visibility)
        out += diffItem(QStringLiteral("Visibility"), QString::number(m_visibility.Bits()));
    if (m_tagStr != w->m_tagStr)
        out += diffItem(QStringLiteral("TagStr"), lvxXMLEscape(m_tagStr));
    if (FillType() != w->FillType())
        out += diffItem(QStringLiteral("FillType"), QString::number(int(FillType())));
    out += m_fill->Diff(w->m_fill.get(), QStringLiteral("Fill"));
    out += m_hyperlink->Diff(w->m_hyperlink.get(), QStringLiteral("Hyperlink"));
    return out;
}

// ----- shape view

TlvxShapeView::TlvxShapeView(TComponent *AOwner) : TlvxView(AOwner)
{
    SetLvComponentStyle(lvComponentStyle() - TlvxComponentStyle{csDefaultDiff});
}

void TlvxShapeView::Publish(TPublisher<TlvxShapeView> &P)
{
    P.Integer("Color", &TlvxView::Color, &TlvxView::SetColor).Stored(never());
    P.Integer("Cursor", &TlvxView::Cursor, &TlvxView::SetCursor).Default(0);
    P.Integer("Curve", &TlvxShapeView::Curve, &TlvxShapeView::SetCurve).Default(0);
    // The kind of fill comes before the fill, so a reader has the right
    // kind of fill when the fill's own attributes arrive.
    P.Enum("FillType", TlvxFillTypeInfo(), &TlvxView::FillType, &TlvxView::SetFillType).Default(ftBrush);
    P.Object("Fill", &TlvxView::Fill, &TlvxView::SetFill);
    P.Object("Frame", &TlvxView::Frame, &TlvxView::SetFrame);
    P.Enum("Shape", TlvxShapeKindInfo(), &TlvxShapeView::Shape, &TlvxShapeView::SetShape).Default(skRectangle);
    P.String("TagStr", &TlvxView::TagStr, &TlvxView::SetTagStr);
    P.String("URL", &TlvxView::URL, &TlvxView::SetURL).Stored(never());
}

QString TlvxShapeView::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obShape"));
}

QString TlvxShapeView::Diff(TlvxComponent *AComponent)
{
    QString out = TlvxView::Diff(AComponent);
    auto *w = dynamic_cast<TlvxShapeView *>(AComponent);
    if (w && m_shape != w->m_shape)
        out += diffItem(QStringLiteral("Shape"), QString::number(int(m_shape)));
    return out;
}

void TlvxShapeView::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                         long double OffsetY)
{
    TlvxFrame *frame = Frame();
    if (frame->Style() != fsDouble) {
        BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
        PreparePenAndBrush();
        return;
    }
    // Two outlines: the outer one, then one inside it by multiples of the
    // frame width; the frame and the bounds are put back in any case.
    const long double l = Left(), t = Top(), w = Width(), h = Height();
    TScopeGuard restore([this, l, t, w, h] {
        Frame()->SetStyle(fsDouble);
        SetLeft(l);
        SetTop(t);
        SetWidth(w);
        SetHeight(h);
    });
    frame->SetStyle(fsSolid);
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    PreparePenAndBrush();
    const long double W = frame->Width();
    auto shrink = [&](long double dl, long double dt, long double dw, long double dh) {
        SetLeft(l + dl * W);
        SetTop(t + dt * W);
        SetWidth(w - dw * W);
        SetHeight(h - dh * W);
    };
    switch (m_shape) {
    case skRectangle:
    case skRoundRectangle:
    case skEllipse:
        shrink(2, 2, 4, 4);
        break;
    case skTriangle:
        shrink(4, 4, 8, 6);
        break;
    case skDiamond:
        shrink(3, 3, 6, 6);
        break;
    case skDiagonal1:
    case skDiagonal2:
        shrink(2, 0, 0, 0);
        break;
    }
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    PreparePenAndBrush();
}

void TlvxShapeView::PreparePenAndBrush()
{
    TlvxFrame *frame = Frame();
    TPen *pen = FCanvas->Pen();
    TBrush *brush = FCanvas->Brush();
    pen->SetColor(frame->Color());
    pen->SetWidth(FFrameWidth);
    brush->SetStyle(bsSolid);
    FCanvas->SetBkMode(OPAQUE);
    // Styles beyond dash-dot-dot have no pen of their own here.
    pen->SetStyle(frame->Style() <= fsDashDotDot ? TPenStyle(frame->Style()) : psSolid);
    if (frame->Color() == clNone)
        pen->SetStyle(psClear);
    if (BrushStyle() == bsSolid) {
        if (Color() == clNone)
            brush->SetStyle(bsClear);
        else
            brush->SetColor(Color());
        DrawFilledShape();
    } else {
        if (Color() != clNone) {
            brush->SetColor(Color());
            DrawFilledShape();
        }
        brush->SetStyle(BrushStyle());
        brush->SetColor(frame->Color());
        DrawFilledShape();
    }
}

void TlvxShapeView::DrawFilledShape()
{
    if (m_shape != skDiagonal1 && m_shape != skDiagonal2 && FillType() != ftBrush) {
        const bool hadClip = FCanvas->HasClip();
        const TRegion clip = FCanvas->ClipRegion();
        FCanvas->BeginPath();
        DrawShape();
        FCanvas->EndPath();
        // Within any clip already set (a band's, a page's).
        FCanvas->SelectClipPath(RGN_AND);
        DrawBackground();
        FCanvas->Brush()->SetStyle(bsClear);
        if (hadClip)
            FCanvas->SelectClipRegion(clip, RGN_COPY);
        else
            FCanvas->ClearClip();
    }
    DrawShape();
}

void TlvxShapeView::DrawShape()
{
    switch (m_shape) {
    case skRectangle:
        FCanvas->Rectangle(FX, FY, FX1 + 1, FY1 + 1);
        break;
    case skRoundRectangle: {
        const int c = m_curve != 0 ? RoundPx(m_curve * FScaleX * 10) : std::min(FDX, FDY) / 4;
        FCanvas->RoundRect(FX, FY, FX1 + 1, FY1 + 1, c, c);
        break;
    }
    case skEllipse:
        FCanvas->Ellipse(FX, FY, FX1 + 1, FY1 + 1);
        break;
    case skTriangle:
        FCanvas->Polygon({TPoint{FX1, FY1}, TPoint{FX, FY1}, TPoint{FX + FDX / 2, FY}, TPoint{FX1, FY1}});
        break;
    case skDiamond:
        FCanvas->Polygon({TPoint{FX + FDX / 2, FY}, TPoint{FX1, FY + FDY / 2}, TPoint{FX + FDX / 2, FY1},
                          TPoint{FX, FY + FDY / 2}});
        break;
    case skDiagonal1:
        DrawLine(FX, FY1, FFrameWidth, FY, FX1);
        break;
    case skDiagonal2:
        DrawLine(FX, FY, FFrameWidth, FY1, FX1);
        break;
    }
}

// ---------------------------------------------------------------------------
// Memo view, display formats, highlights and styles
// ---------------------------------------------------------------------------

QUIRAMOR_IMPLEMENT_CLASS(TlvxFormat)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFormatCollection)
QUIRAMOR_IMPLEMENT_CLASS(TlvxHighlight)
QUIRAMOR_IMPLEMENT_CLASS(TlvxHighlightCollection)
QUIRAMOR_IMPLEMENT_CLASS(TlvxStyleItem)
QUIRAMOR_IMPLEMENT_CLASS(TlvxStyles)
QUIRAMOR_IMPLEMENT_CLASS(TlvxStretcheable)
QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomMemoView)
QUIRAMOR_IMPLEMENT_CLASS(TlvxMemoView)
QUIRAMOR_IMPLEMENT_CLASS(TlvxSysMemoView)

const TEnumInfo &TlvxFormatKindInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxFormatKind"), {"fkText", "fkNumeric", "fkDateTime", "fkBoolean"});
    return info;
}

const TEnumInfo &TlvxInteractiveHighlightEventInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxInteractiveHighlightEvent"),
                                {"ihNone", "ihClick", "ihEnter", "ieLeave"});
    return info;
}

const TEnumInfo &TlvxStretchModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxStretchMode"), {"smDontStretch", "smActualHeight", "smMaxHeight"});
    return info;
}

const TEnumInfo &TlvxDuplicateMergeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxDuplicateMerge"), {"dmShow", "dmHide", "dmClear", "dmMerge"});
    return info;
}

const TEnumInfo &TlvxUnderlinesTextModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxUnderlinesTextMode"),
                                {"ulmNone", "ulmUnderlinesAll", "ulmUnderlinesText", "ulmUnderlinesTextAndEmptyLines"});
    return info;
}

const TEnumInfo &TlvxHAlignInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxHAlign"), {"haLeft", "haRight", "haCenter", "haBlock"});
    return info;
}

const TEnumInfo &TlvxVAlignInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxVAlign"), {"vaTop", "vaBottom", "vaCenter"});
    return info;
}

TlvxDrawText *TlvxComponent::GetDrawTextObject() const
{
    if (TlvxComponent *report = GetGlobalReport())
        if (TlvxDrawText *drawer = report->ReportDrawText())
            return drawer;
    return lvxGlobalDrawText();
}

namespace {

// A new font with the attributes a new highlight or style starts with.
std::unique_ptr<TFont> newArialFont(TColor Color)
{
    auto font = std::make_unique<TFont>();
    font->SetPixelsPerInch(96);
    font->SetName(QStringLiteral("Arial"));
    font->SetSize(10);
    font->SetColor(Color);
    font->SetCharset(DEFAULT_CHARSET);
    return font;
}

// A copy of Fill of its own kind.
std::unique_ptr<TlvxCustomFill> copyFill(TlvxCustomFill *Fill)
{
    std::unique_ptr<TlvxCustomFill> copy(lvxCreateFill(lvxGetFillType(Fill)));
    copy->Assign(Fill);
    return copy;
}

// Fill setters: the kind of the source first, then its values.
void replaceFill(std::unique_ptr<TlvxCustomFill> &Own, TlvxFillType Kind)
{
    if (Kind != lvxGetFillType(Own.get()))
        if (TlvxCustomFill *fill = lvxCreateFill(Kind))
            Own.reset(fill);
}

} // namespace

// ----- display formats

void TlvxFormat::Publish(TPublisher<TlvxFormat> &P)
{
    P.String("DecimalSeparator", &TlvxFormat::DecimalSeparator, &TlvxFormat::DecimalSeparator);
    P.String("ThousandSeparator", &TlvxFormat::ThousandSeparator, &TlvxFormat::ThousandSeparator);
    P.String("FormatStr", &TlvxFormat::FormatStr, &TlvxFormat::FormatStr);
    P.Enum("Kind", TlvxFormatKindInfo(), &TlvxFormat::Kind, &TlvxFormat::Kind).Default(fkText);
}

void TlvxFormat::Assign(TPersistent *Source)
{
    auto *f = dynamic_cast<TlvxFormat *>(Source);
    if (!f) {
        TCollectionItem::Assign(Source);
        return;
    }
    DecimalSeparator = f->DecimalSeparator;
    ThousandSeparator = f->ThousandSeparator;
    FormatStr = f->FormatStr;
    Kind = f->Kind;
}

TlvxFormatCollection::TlvxFormatCollection(TPersistent *AOwner) : TCollection(TlvxFormat::StaticClass(), AOwner) {}

// ----- highlights

TlvxHighlight::TlvxHighlight(TCollection *ACollection)
    : TlvxCollectionItem(nullptr), m_font(newArialFont(clRed)), m_fill(new TlvxBrushFill), m_frame(new TlvxFrame)
{
    JoinCollection(ACollection);
}

TlvxHighlight::~TlvxHighlight() = default;

void TlvxHighlight::Publish(TPublisher<TlvxHighlight> &P)
{
    P.Bool("Active", &TlvxHighlight::Active, &TlvxHighlight::SetActive).Stored(false);
    P.Bool("ApplyFont", &TlvxHighlight::ApplyFont, &TlvxHighlight::SetApplyFont).Default(true);
    P.Bool("ApplyFill", &TlvxHighlight::ApplyFill, &TlvxHighlight::SetApplyFill).Default(true);
    P.Bool("ApplyFrame", &TlvxHighlight::ApplyFrame, &TlvxHighlight::SetApplyFrame).Default(false);
    P.Integer("Color", &TlvxHighlight::Color, &TlvxHighlight::SetColor).Default(clNone).Stored(false);
    P.String("Condition", &TlvxHighlight::Condition, &TlvxHighlight::SetCondition);
    P.Enum("FillType", TlvxFillTypeInfo(), &TlvxHighlight::FillType, &TlvxHighlight::SetFillType).Default(ftBrush);
    P.Object("Fill", &TlvxHighlight::Fill, &TlvxHighlight::SetFill);
    P.Object("Font", &TlvxHighlight::Font, &TlvxHighlight::SetFont);
    P.Object("Frame", &TlvxHighlight::Frame, &TlvxHighlight::SetFrame);
    P.Enum("InteractiveType", TlvxInteractiveHighlightEventInfo(), &TlvxHighlight::InteractiveType,
           &TlvxHighlight::SetInteractiveType)
        .Default(ihNone);
    P.Bool("Visible", &TlvxHighlight::Visible, &TlvxHighlight::SetVisible).Default(true);
}

void TlvxHighlight::Assign(TPersistent *Source)
{
    auto *h = dynamic_cast<TlvxHighlight *>(Source);
    if (!h) {
        TlvxCollectionItem::Assign(Source);
        return;
    }
    m_applyFont = h->m_applyFont;
    m_applyFill = h->m_applyFill;
    m_applyFrame = h->m_applyFrame;
    m_font->Assign(h->m_font.get());
    SetFill(h->m_fill.get());
    m_frame->Assign(h->m_frame.get());
    m_condition = h->m_condition;
    m_visible = h->m_visible;
    m_interactiveType = h->m_interactiveType;
}

void TlvxHighlight::SetFont(TFont *Value)
{
    m_font->Assign(Value);
}

void TlvxHighlight::SetFillType(TlvxFillType Value)
{
    replaceFill(m_fill, Value);
}

void TlvxHighlight::SetFill(TlvxCustomFill *Value)
{
    if (!Value)
        return;
    SetFillType(lvxGetFillType(Value));
    m_fill->Assign(Value);
}

TColor TlvxHighlight::Color() const
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        return b->BackColor();
    return clNone;
}

void TlvxHighlight::SetColor(TColor Value)
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        b->SetBackColor(Value);
}

TlvxHighlightCollection::TlvxHighlightCollection(TPersistent *AOwner)
    : TlvxCollection(TlvxHighlight::StaticClass(), AOwner)
{
}

// ----- styles

TlvxStyleItem::TlvxStyleItem(TCollection *ACollection)
    : TlvxCollectionItem(nullptr), m_font(newArialFont(clBlack)), m_frame(new TlvxFrame), m_fill(new TlvxBrushFill)
{
    JoinCollection(ACollection);
}

TlvxStyleItem::~TlvxStyleItem() = default;

void TlvxStyleItem::Publish(TPublisher<TlvxStyleItem> &P)
{
    P.String("Name", &TlvxStyleItem::Name, &TlvxStyleItem::SetName);
    P.Bool("ApplyFont", &TlvxStyleItem::ApplyFont, &TlvxStyleItem::SetApplyFont).Default(true);
    P.Bool("ApplyFill", &TlvxStyleItem::ApplyFill, &TlvxStyleItem::SetApplyFill).Default(true);
    P.Bool("ApplyFrame", &TlvxStyleItem::ApplyFrame, &TlvxStyleItem::SetApplyFrame).Default(true);
    P.Integer("Color", &TlvxStyleItem::Color, &TlvxStyleItem::SetColor).Stored(false);
    P.Enum("FillType", TlvxFillTypeInfo(), &TlvxStyleItem::FillType, &TlvxStyleItem::SetFillType).Default(ftBrush);
    P.Object("Fill", &TlvxStyleItem::Fill, &TlvxStyleItem::SetFill);
    P.Object("Font", &TlvxStyleItem::Font, &TlvxStyleItem::SetFont);
    P.Object("Frame", &TlvxStyleItem::Frame, &TlvxStyleItem::SetFrame);
}

void TlvxStyleItem::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxStyleItem *>(Source);
    if (!s)
        return;
    m_name = s->m_name;
    SetFill(s->m_fill.get());
    m_font->Assign(s->m_font.get());
    m_frame->Assign(s->m_frame.get());
    m_applyFont = s->m_applyFont;
    m_applyFill = s->m_applyFill;
    m_applyFrame = s->m_applyFrame;
    SetIsInherited(s->IsInherited());
}

QString TlvxStyleItem::InheritedName() const
{
    return m_name.isEmpty() ? TlvxCollectionItem::InheritedName() : m_name;
}

void TlvxStyleItem::SetName(const QString &Value)
{
    if (auto *styles = dynamic_cast<TlvxStyles *>(Collection())) {
        TlvxStyleItem *other = styles->Find(Value);
        if (other && other != this)
            throw EDuplicateName(lvxResources()->Get(QStringLiteral("clDupName")));
    }
    m_name = Value;
}

void TlvxStyleItem::CreateUniqueName()
{
    auto *styles = dynamic_cast<TlvxStyles *>(Collection());
    for (int i = 1;; ++i) {
        const QString name = QStringLiteral("Style") + QString::number(i);
        if (!styles || !styles->Find(name)) {
            m_name = name;
            return;
        }
    }
}

void TlvxStyleItem::SetFillType(TlvxFillType Value)
{
    replaceFill(m_fill, Value);
}

void TlvxStyleItem::SetFill(TlvxCustomFill *Value)
{
    if (!Value)
        return;
    SetFillType(lvxGetFillType(Value));
    m_fill->Assign(Value);
}

TColor TlvxStyleItem::Color() const
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        return b->BackColor();
    if (auto *g = dynamic_cast<TlvxGradientFill *>(m_fill.get()))
        return g->GetColor();
    return clNone;
}

void TlvxStyleItem::SetColor(TColor Value)
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        b->SetBackColor(Value);
}

TlvxStyles::TlvxStyles(TlvxComponent *AReport) : TlvxCollection(TlvxStyleItem::StaticClass()), m_report(AReport) {}

TlvxStyleItem *TlvxStyles::Find(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (QString::localeAwareCompare(Items(i)->Name().toLower(), Name.toLower()) == 0)
            return Items(i);
    return nullptr;
}

void TlvxStyles::GetList(QStringList &List) const
{
    List.clear();
    for (int i = 0; i < Count(); ++i)
        List.append(Items(i)->Name());
}

void TlvxStyles::Apply()
{
    if (!m_report)
        return;
    const QList<TlvxComponent *> objects = m_report->AllObjects();
    for (TlvxComponent *c : objects) {
        auto *memo = dynamic_cast<TlvxCustomMemoView *>(c);
        if (!memo)
            continue;
        if (Find(memo->Style()))
            memo->SetStyle(memo->Style());
        else
            memo->SetStyle(QString());
    }
}

void TlvxStyles::SaveToXMLItem(TlvxXMLItem *Item)
{
    Item->SetName(QStringLiteral("style"));
    Item->SetProp(QStringLiteral("Name"), m_name);
    TlvxXMLSerializer serializer;
    for (int i = 0; i < Count(); ++i)
        Item->Add(QStringLiteral("item"))->SetText(serializer.ObjToXML(Items(i)));
}

void TlvxStyles::LoadFromXMLItem(TlvxXMLItem *Item, bool OldXMLFormat)
{
    Clear();
    m_name = Item->Prop(QStringLiteral("Name"));
    TlvxXMLSerializer serializer;
    serializer.SetOldFormat(OldXMLFormat);
    for (int i = 0; i < Item->Count(); ++i) {
        TlvxXMLItem *child = Item->Items(i);
        if (child->Name().compare(QLatin1String("item"), Qt::CaseInsensitive) != 0)
            continue;
        serializer.XMLToObj(child->Text(), Add());
    }
    Apply();
}

void TlvxStyles::SaveToStream(TStream *Stream)
{
    TlvxXMLDocument doc;
    doc.SetAutoIndent(true);
    SaveToXMLItem(doc.Root());
    doc.SaveToStream(Stream);
}

void TlvxStyles::LoadFromStream(TStream *Stream)
{
    Clear();
    TlvxXMLDocument doc;
    doc.LoadFromStream(Stream, false);
    if (doc.Root()->Name().compare(QLatin1String("style"), Qt::CaseInsensitive) == 0)
        LoadFromXMLItem(doc.Root(), doc.OldVersion());
}

void TlvxStyles::SaveToFile(const QString &FileName)
{
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

void TlvxStyles::LoadFromFile(const QString &FileName)
{
    TFileStream stream(FileName, fmOpenRead);
    LoadFromStream(&stream);
}

// ----- stretchable views

void TlvxStretcheable::Publish(TPublisher<TlvxStretcheable> &P)
{
    P.Enum("StretchMode", TlvxStretchModeInfo(), &TlvxStretcheable::StretchMode, &TlvxStretcheable::SetStretchMode)
        .Default(smDontStretch);
    P.Bool("CanShrink", &TlvxStretcheable::CanShrink, &TlvxStretcheable::SetCanShrink).Default(false);
}

// ----- memo view: content

namespace {

// A rectangle of any size for measuring without a width limit.
constexpr TRect kUnboundedRect{0, 0, 10000, 10000};

// Takes the drawers' lock for one sequence of drawer calls.
struct DrawerLock {
    TlvxDrawText *d;
    explicit DrawerLock(TlvxDrawText *D) : d(D) { d->Lock(); }
    ~DrawerLock() { d->Unlock(); }
    DrawerLock(const DrawerLock &) = delete;
    DrawerLock &operator=(const DrawerLock &) = delete;
};

bool isQuarterTurn(int Angle)
{
    return Angle == 90 || Angle == 270;
}

// Text through an 8-bit code page and back: what the font's character set
// can show.
QString throughCodePage(const QString &Text, int ToCharset, int BackCharset)
{
    return lvxAnsiToUnicode(lvxUnicodeToAnsi(Text, ToCharset), BackCharset);
}

} // namespace

TlvxCustomMemoView::TlvxCustomMemoView(TComponent *AOwner)
    : TlvxStretcheable(AOwner), m_memo(new TlvxWideStrings), m_formats(new TlvxFormatCollection(this)),
      m_highlights(new TlvxHighlightCollection(this))
{
    SetLvComponentStyle(lvComponentStyle() - TlvxComponentStyle{csDefaultDiff}
                        + TlvxComponentStyle{csHandlesNestedProperties});
}

TlvxCustomMemoView::~TlvxCustomMemoView()
{
    if (m_flowTo)
        m_flowTo->RemoveFreeNotification(this);
}

void TlvxCustomMemoView::Publish(TPublisher<TlvxCustomMemoView> &P)
{
    P.Bool("FirstParaBreak", &TlvxCustomMemoView::FirstParaBreak, &TlvxCustomMemoView::SetFirstParaBreak)
        .Default(false);
    P.Bool("LastParaBreak", &TlvxCustomMemoView::LastParaBreak, &TlvxCustomMemoView::SetLastParaBreak)
        .Default(false);
    P.Integer("Cursor", &TlvxView::Cursor, &TlvxView::SetCursor).Default(0);
    P.String("TagStr", &TlvxView::TagStr, &TlvxView::SetTagStr);
    P.String("URL", &TlvxView::URL, &TlvxView::SetURL).Stored(never());
}

QString TlvxCustomMemoView::Text() const
{
    return m_memo->Text();
}

void TlvxCustomMemoView::SetText(const QString &Value)
{
    m_memo->SetText(Value);
}

void TlvxCustomMemoView::SetMemo(TlvxWideStrings *Value)
{
    m_memo->Assign(Value);
}

QByteArray TlvxCustomMemoView::AnsiText() const
{
    return lvxUnicodeToAnsi(Text(), Font()->Charset());
}

void TlvxCustomMemoView::SetAnsiText(const QByteArray &Value)
{
    SetText(lvxAnsiToUnicode(Value, Font()->Charset()));
}

void TlvxCustomMemoView::SetFlowTo(TlvxCustomMemoView *Value)
{
    if (m_flowTo == Value)
        return;
    if (m_flowTo)
        m_flowTo->RemoveFreeNotification(this);
    m_flowTo = Value;
    if (m_flowTo)
        m_flowTo->FreeNotification(this);
}

void TlvxCustomMemoView::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxStretcheable::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_flowTo)
        m_flowTo = nullptr;
}

TlvxHighlight *TlvxCustomMemoView::Highlight() const
{
    if (m_highlights->Count() == 0)
        m_highlights->Add();
    return m_highlights->Items(0);
}

TlvxFormat *TlvxCustomMemoView::DisplayFormat() const
{
    if (m_formats->Count() == 0)
        m_formats->Add();
    return m_formats->Items(0);
}

bool TlvxCustomMemoView::IsHighlightStored() const
{
    return m_highlights->Count() == 1 && !m_highlights->Items(0)->Condition().trimmed().isEmpty();
}

void TlvxCustomMemoView::SetUnderlines(bool Value)
{
    if (!Value)
        m_underlinesTextMode = ulmNone;
    else if (m_underlinesTextMode == ulmNone)
        m_underlinesTextMode = ulmUnderlinesAll;
}

void TlvxCustomMemoView::SetStyle(const QString &Value)
{
    m_style = Value;
    // An unnamed style is never looked up: clearing the name keeps the look.
    if (Value.isEmpty())
        return;
    if (TlvxComponent *report = Report())
        if (TlvxStyles *styles = report->ReportStyles())
            ApplyStyle(styles->Find(Value));
}

void TlvxCustomMemoView::ApplyStyle(TlvxStyleItem *Style)
{
    if (!Style)
        return;
    if (Style->ApplyFill())
        SetFill(Style->Fill());
    if (Style->ApplyFont())
        SetFont(Style->Font());
    if (Style->ApplyFrame())
        SetFrame(Style->Frame());
}

void TlvxCustomMemoView::ApplyHighlight(TlvxHighlight *AHighlight)
{
    if (!AHighlight)
        return;
    if (AHighlight->ApplyFont())
        SetFont(AHighlight->Font());
    if (AHighlight->ApplyFill())
        SetFill(AHighlight->Fill());
    if (AHighlight->ApplyFrame())
        SetFrame(AHighlight->Frame());
    SetVisible(AHighlight->Visible());
}

void TlvxCustomMemoView::ApplyPreviewHighlight()
{
    if (m_highlights->Count() > 0 && m_highlights->Items(0)->Active())
        ApplyHighlight(m_highlights->Items(0));
}

void TlvxCustomMemoView::SaveAppearance()
{
    m_savedFill = copyFill(Fill());
    m_savedFont = std::make_unique<TFont>();
    m_savedFont->Assign(Font());
    m_savedParentFont = ParentFont();
    m_savedFrame = std::make_unique<TlvxFrame>();
    m_savedFrame->Assign(Frame());
    m_savedVisible = Visible();
    m_highlightActivated = true;
}

void TlvxCustomMemoView::RestoreAppearance()
{
    SetFill(m_savedFill.get());
    SetFont(m_savedFont.get());
    SetParentFont(m_savedParentFont);
    SetFrame(m_savedFrame.get());
    SetVisible(m_savedVisible);
    m_highlightActivated = false;
}

void TlvxCustomMemoView::BeforePrint()
{
    TlvxStretcheable::BeforePrint();
    if (!IsDataField())
        m_tempMemo = Text();
}

void TlvxCustomMemoView::AfterPrint()
{
    if (!IsDataField())
        SetText(m_tempMemo);
    if (m_highlightActivated)
        RestoreAppearance();
    TlvxStretcheable::AfterPrint();
}

bool TlvxCustomMemoView::CharsetConversion() const
{
    return Font()->Charset() != DEFAULT_CHARSET && !m_useDefaultCharset;
}

bool TlvxCustomMemoView::IsZero(const Variant &V) const
{
    if (!m_hideZeros || V.IsNull() || V.IsString())
        return false;
    try {
        return std::fabs(float(V.ToDouble())) <= 0.0001f;
    } catch (const Exception &) {
        return false; // a value without a number is never hidden
    }
}

void TlvxCustomMemoView::GetData()
{
    TlvxStretcheable::GetData();
    if (m_formats->Count() == 0)
        m_formats->Add();
    TlvxComponent *report = GetGlobalReport();
    if (IsDataField()) {
        auto *ds = dynamic_cast<TlvxDataSet *>(DataSet());
        if (ds && ds->IsBlobField(DataField())) {
            ds->AssignBlobTo(DataField(), m_memo.get());
        } else if (ds) {
            m_value = ds->Value(DataField());
            if (DisplayFormat()->Kind != fkText)
                SetText(FormatData(m_value, DisplayFormat()));
            else if (CharsetConversion())
                SetText(throughCodePage(ds->DisplayText(DataField()), Font()->Charset(), Font()->Charset()));
            else
                SetText(ds->DisplayText(DataField()));
            if (IsZero(m_value))
                SetText(QString());
        }
    } else if (m_allowExpressions) {
        ExpandExpressions();
    }
    if (report)
        report->SetValueVariable(m_value);

    for (int i = 0; report && i < m_highlights->Count(); ++i) {
        TlvxHighlight *h = m_highlights->Items(i);
        if (h->Condition().isEmpty())
            continue;
        if (VarEquals(report->Calc(h->Condition()), Variant(true))) {
            SaveAppearance();
            ApplyHighlight(h);
            break;
        }
    }

    if (m_suppressRepeated) {
        const Variant text(Text());
        if (VarEquals(text, FLastValue))
            SetText(QString());
        else
            FLastValue = text;
    }

    if (m_flowTo) {
        InitPart();
        DrawPart();
        m_flowTo->SetText(m_partText);
        m_flowTo->SetAllowExpressions(false);
    }
}

void TlvxCustomMemoView::ExpandExpressions()
{
    QString s = Text();
    const int comma = m_expressionDelimiters.indexOf(QLatin1Char(','));
    if (comma < 0)
        return;
    const QString d1 = m_expressionDelimiters.left(comma);
    const QString d2 = m_expressionDelimiters.mid(comma + 1, 255);
    if (d1.isEmpty() || !s.contains(d1))
        return;
    int i = 1; // 1-based, as the bracket scan counts
    int f = 0;
    while (true) {
        while (i < s.size() && !QStringView(s).mid(i - 1).startsWith(d1))
            ++i;
        int start = i, end = 0;
        QString inner;
        const bool closed = lvxGetBracketedText(s, d1, d2, start, end, inner);
        // An opening delimiter without its closing one leaves the rest of
        // the text as written rather than evaluating a cut fragment.
        if (end == start || !closed)
            break;
        s.remove(start - 1, end - start + 1);
        const QString value = CalcAndFormat(inner, f < m_formats->Count() ? m_formats->Items(f) : nullptr);
        s.insert(start - 1, value);
        i = start + int(value.size());
        if (f < m_formats->Count() - 1)
            ++f;
    }
    SetText(s);
}

QString TlvxCustomMemoView::CalcAndFormat(const QString &Expr, TlvxFormat *Format)
{
    QString expr = Expr;
    std::unique_ptr<TlvxFormat> inlineFormat;
    const int mark = int(Expr.indexOf(QStringLiteral(" #")));
    if (mark >= 0 && !Expr.mid(mark + 2).contains(QLatin1Char(')'))) {
        QString f = Expr.mid(mark + 2);
        expr = Expr.left(mark);
        inlineFormat = std::make_unique<TlvxFormat>();
        const QChar kind = f.isEmpty() ? QChar() : f[0].toLower();
        if (kind == QLatin1Char('n')) {
            inlineFormat->Kind = fkNumeric;
            for (QChar &c : f)
                if (c == QLatin1Char(',') || c == QLatin1Char('-') || c == QLatin1Char('.')) {
                    inlineFormat->DecimalSeparator = QString(c);
                    c = QLatin1Char('.');
                }
        } else if (kind == QLatin1Char('d') || kind == QLatin1Char('t')) {
            inlineFormat->Kind = fkDateTime;
        } else if (kind == QLatin1Char('b')) {
            inlineFormat->Kind = fkBoolean;
        }
        inlineFormat->FormatStr = f.mid(1, 255);
        Format = inlineFormat.get();
    }

    if (expr.compare(QLatin1String("TOTALPAGES#"), Qt::CaseInsensitive) == 0) {
        m_value = Variant(QStringLiteral("[TotalPages#]"));
    } else if (expr.compare(QLatin1String("COPYNAME#"), Qt::CaseInsensitive) == 0) {
        m_value = Variant(QStringLiteral("[CopyName#]"));
    } else {
        if (CharsetConversion())
            expr = throughCodePage(expr, Font()->Charset(), DEFAULT_CHARSET);
        TlvxComponent *report = GetGlobalReport();
        m_value = report ? report->Calc(expr) : Variant::Null();
    }
    if (IsZero(m_value))
        return QString();
    return FormatData(m_value, Format);
}

QString TlvxCustomMemoView::FormatData(const Variant &Value, TlvxFormat *AFormat)
{
    if (!AFormat)
        AFormat = DisplayFormat();
    if (Value.IsNull())
        return QString();
    auto plain = [&] {
        const QString text = VarToStr(Value);
        return CharsetConversion() ? throughCodePage(text, DEFAULT_CHARSET, Font()->Charset()) : text;
    };
    const QString &fs = AFormat->FormatStr;
    try {
        switch (AFormat->Kind) {
        case fkText:
            return plain();
        case fkNumeric: {
            QString r;
            if (fs.contains(QLatin1Char('#')) || fs.startsWith(QLatin1Char('0')))
                r = FormatFloat(fs, Value.ToDouble());
            else if (fs.contains(QLatin1Char('d')) || fs.contains(QLatin1Char('u')))
                r = ::Format(fs, {TFormatArg(Value.ToInt64())});
            else
                r = ::Format(fs, {TFormatArg(Value.ToDouble())});
            const TFormatSettings &locale = FormatSettings();
            int decimalAt = -1;
            if (AFormat->DecimalSeparator.size() == 1 && AFormat->DecimalSeparator[0] != locale.DecimalSeparator)
                decimalAt = int(r.lastIndexOf(locale.DecimalSeparator));
            if (AFormat->ThousandSeparator.size() == 1 && AFormat->ThousandSeparator[0] != locale.ThousandSeparator)
                r.replace(locale.ThousandSeparator, AFormat->ThousandSeparator[0]);
            if (decimalAt >= 0)
                r[decimalAt] = AFormat->DecimalSeparator[0];
            return r;
        }
        case fkDateTime:
            return FormatDateTime(fs, Value.ToDateTime());
        case fkBoolean: {
            const int comma = int(fs.indexOf(QLatin1Char(',')));
            const QString yes = comma < 0 ? fs : fs.left(comma);
            const QString no = comma < 0 ? QString() : fs.mid(comma + 1, 255);
            return VarEquals(Value, Variant(true)) ? yes : no;
        }
        }
    } catch (const Exception &) {
        // A value the format cannot take prints as plain text.
    }
    return plain();
}

void TlvxCustomMemoView::ExtractMacros()
{
    if (!m_allowExpressions)
        return;
    QString s = Text();
    bool changed = false;
    auto replaceAll = [&](const QString &Macro, const QString &With) {
        for (qsizetype at = s.indexOf(Macro, 0, Qt::CaseInsensitive); at >= 0;
             at = s.indexOf(Macro, at + With.size(), Qt::CaseInsensitive)) {
            s.replace(at, Macro.size(), With);
            changed = true;
        }
    };
    replaceAll(QStringLiteral("[TOTALPAGES#]"), QString::number(FTotalPages));
    QString copyName;
    Variant value;
    if (TlvxComponent *report = GetGlobalReport())
        if (report->FindGlobalVariable(QStringLiteral("CopyName") + QString::number(FCopyNo), value))
            copyName = VarToStr(value);
    replaceAll(QStringLiteral("[COPYNAME#]"), copyName);
    if (changed)
        SetText(s);
}

QString TlvxCustomMemoView::GetComponentText()
{
    QString s = Text();
    if (m_allowExpressions) {
        const qsizetype at = s.indexOf(QStringLiteral("[TOTALPAGES]"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            s.replace(at, 12, QString::number(FTotalPages));
    }
    return s;
}

bool TlvxCustomMemoView::IsPostProcessAllowed() const
{
    return TlvxStretcheable::IsPostProcessAllowed() || m_duplicates != dmShow;
}

void TlvxCustomMemoView::SaveContentToDictionary(TlvxComponent *AReport, TObject *PostProcessor)
{
    auto *post = dynamic_cast<TlvxPostProcessor *>(PostProcessor);
    if (!post)
        return;
    QString content;
    if (IsDataField() && AReport)
        content = AReport->Calc(DataSetName() + QStringLiteral(".\"") + DataField() + QLatin1Char('"')).ToString();
    else
        content = Text();
    if (content.endsWith(QLatin1String("\r\n")))
        content.chop(2);
    const QString bandName = Parent() ? Parent()->Name() : QString();
    const bool suppressed =
        (Processing()->ProcessAt != paDefault || m_duplicates != dmShow) && !bandName.isEmpty();
    const int index = post->Add(bandName, Name(), content, Processing()->ProcessAt, this, suppressed, false);
    if (index != -1)
        SetText(QString::number(index));
}

bool TlvxCustomMemoView::LoadContentFromDictionary(TlvxComponent *, TObject *Item)
{
    auto *item = dynamic_cast<TlvxMacrosItem *>(Item);
    if (!item || FMacroLoaded)
        return false;
    bool ok = false;
    const int n = m_memo->Count() > 0 ? m_memo->Get(0).trimmed().toInt(&ok) : 0;
    if (!ok)
        return false;
    FMacroLoaded = true;
    // A damaged or foreign document may name an entry that does not exist.
    if (n < 0 || n >= item->Count())
        return false;
    if (m_duplicates == dmClear && n == item->FLastIndex)
        SetText(QString());
    else
        SetText(item->Item(n));
    bool hidden = false;
    if (n == item->FLastIndex && (m_duplicates == dmHide || m_duplicates == dmClear || m_duplicates == dmMerge)) {
        if (m_duplicates == dmMerge)
            if (auto *first = dynamic_cast<TlvxComponent *>(item->FComponent))
                first->SetHeight(AbsTop() - first->AbsTop() + Height());
        hidden = m_duplicates != dmClear;
    } else if (n != item->FLastIndex) {
        item->FComponent = this;
    }
    item->FLastIndex = n;
    return hidden;
}

void TlvxCustomMemoView::ProcessDictionary(TObject *Item, TlvxComponent *AReport, TObject *)
{
    auto *item = dynamic_cast<TlvxMacrosItem *>(Item);
    if (!item || item->Count() == 0)
        return;
    const QString savedText = Text();
    const QString savedObject = AReport ? AReport->CurObject() : QString();
    TScopeGuard restore([this, AReport, savedText, savedObject] {
        if (AReport)
            AReport->SetCurObject(savedObject);
        SetText(savedText);
    });
    if (AReport)
        AReport->SetCurObject(Name());
    GetData();
    if (AReport)
        AReport->DoNotifyEvent(this, OnAfterData);
    item->SetItem(item->Count() - 1, Text());
}

void TlvxCustomMemoView::MirrorContent(int Modes)
{
    TlvxStretcheable::MirrorContent(Modes);
    const TlvxMirrorControlModes modes = TlvxMirrorControlModes::FromBits(quint32(Modes));
    if (modes.Contains(mcmRTLContent)) {
        if (m_hAlign == haLeft)
            m_hAlign = haRight;
        else if (m_hAlign == haRight)
            m_hAlign = haLeft;
    }
    if (modes.Contains(mcmBTTContent)) {
        if (m_vAlign == vaTop)
            m_vAlign = vaBottom;
        else if (m_vAlign == vaBottom)
            m_vAlign = vaTop;
    }
    if (modes.Contains(mcmRTLSpecial))
        m_rtlReading = true;
}

QString TlvxCustomMemoView::Diff(TlvxComponent *AComponent)
{
    QString out = TlvxStretcheable::Diff(AComponent);
    auto *m = dynamic_cast<TlvxCustomMemoView *>(AComponent);
    if (!m)
        return out;
    auto floatItem = [&](const char *Name, long double A, long double B) {
        if (lvxFloatsDiffer(A, B))
            out += diffItem(QLatin1String(Name), lvxFloatToXML(A));
    };
    auto ordItem = [&](const char *Name, int A, int B) {
        if (A != B)
            out += diffItem(QLatin1String(Name), QString::number(A));
    };
    auto boolItem = [&](const char *Name, bool A, bool B) {
        if (A != B)
            out += diffItem(QLatin1String(Name), boolText(A));
    };
    boolItem("AutoWidth", m_autoWidth, m->m_autoWidth);
    floatItem("CharSpacing", m_charSpacing, m->m_charSpacing);
    floatItem("GapX", m_gapX, m->m_gapX);
    floatItem("GapY", m_gapY, m->m_gapY);
    ordItem("HAlign", m_hAlign, m->m_hAlign);
    floatItem("LineSpacing", m_lineSpacing, m->m_lineSpacing);
    boolItem("UseDefaultCharset", m_useDefaultCharset, m->m_useDefaultCharset);
    QString text = Text();
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    out += diffItem(QStringLiteral("u"), lvxXMLEscape(text));
    if (!Hint().isEmpty())
        out += diffItem(QStringLiteral("Hint"), lvxXMLEscape(Hint()));
    floatItem("ParagraphGap", m_paragraphGap, m->m_paragraphGap);
    ordItem("Rotation", m_rotation, m->m_rotation);
    boolItem("RTLReading", m_rtlReading, m->m_rtlReading);
    ordItem("UnderlinesTextMode", m_underlinesTextMode, m->m_underlinesTextMode);
    ordItem("VAlign", m_vAlign, m->m_vAlign);
    boolItem("WordWrap", m_wordWrap, m->m_wordWrap);
    if (m_formats->Count() == 1) {
        const TlvxFormat none;
        const TlvxFormat *f = m_formats->Items(0);
        const TlvxFormat *g = m->m_formats->Count() > 0 ? m->m_formats->Items(0) : &none;
        ordItem("DisplayFormat.Kind", f->Kind, g->Kind);
        if (f->DecimalSeparator != g->DecimalSeparator)
            out += diffItem(QStringLiteral("DisplayFormat.DecimalSeparator"), lvxXMLEscape(f->DecimalSeparator));
        if (f->ThousandSeparator != g->ThousandSeparator)
            out += diffItem(QStringLiteral("DisplayFormat.ThousandSeparator"), lvxXMLEscape(f->ThousandSeparator));
        if (f->FormatStr != g->FormatStr)
            out += diffItem(QStringLiteral("DisplayFormat.FormatStr"), lvxXMLEscape(f->FormatStr));
    }
    if (m_firstParaBreak)
        out += diffItem(QStringLiteral("FirstParaBreak"), QStringLiteral("1"));
    if (m_lastParaBreak)
        out += diffItem(QStringLiteral("LastParaBreak"), QStringLiteral("1"));
    // The next part written continues the paragraph this one cut.
    m_firstParaBreak = m_lastParaBreak;
    m_lastParaBreak = false;
    return out;
}

void TlvxCustomMemoView::WriteNestedProperties(TlvxXMLItem *Item, TlvxComponent *Ancestor)
{
    auto *ancestor = dynamic_cast<TlvxCustomMemoView *>(Ancestor);
    if (m_formats->Count() > 1)
        lvxWriteCollectionXML(m_formats.get(), QStringLiteral("Formats"), Item,
                              ancestor ? ancestor->m_formats.get() : nullptr, this);
    if (m_highlights->Count() > 1)
        lvxWriteCollectionXML(m_highlights.get(), QStringLiteral("Highlights"), Item,
                              ancestor ? ancestor->m_highlights.get() : nullptr, this);
}

bool TlvxCustomMemoView::ReadNestedProperty(TlvxXMLItem *Item)
{
    if (Item->Name().compare(QLatin1String("Formats"), Qt::CaseInsensitive) == 0) {
        m_formats->Clear();
        lvxReadCollectionXML(m_formats.get(), Item, this);
        return true;
    }
    if (Item->Name().compare(QLatin1String("Highlights"), Qt::CaseInsensitive) == 0) {
        if (!IsAncestor())
            m_highlights->Clear();
        lvxReadCollectionXML(m_highlights.get(), Item, this);
        return true;
    }
    return false;
}

void TlvxCustomMemoView::DefineProperties(TFiler *Filer)
{
    TlvxStretcheable::DefineProperties(Filer);
    Filer->DefineProperty(
        QStringLiteral("Formats"), [this](TReader *R) { lvxReadCollection(m_formats.get(), R, this); },
        [this](TWriter *W) { lvxWriteCollection(m_formats.get(), W, this); }, m_formats->Count() > 1);
    Filer->DefineProperty(
        QStringLiteral("Highlights"), [this](TReader *R) { lvxReadCollection(m_highlights.get(), R, this); },
        [this](TWriter *W) { lvxWriteCollection(m_highlights.get(), W, this); }, m_highlights->Count() > 1);
}

// ----- memo view: layout

int TlvxCustomMemoView::ReducedAngle() const
{
    const int a = m_rotation % 360;
    return a < 0 ? a + 360 : a;
}

long double TlvxCustomMemoView::CalcVerticalExtra() const
{
    const TlvxFrame *frame = Frame();
    const long double w = frame->Width();
    long double extra = 2 * m_gapY + ShadowSize();
    if (frame->Typ().Contains(ftTop))
        extra += (w - 1) / 2;
    if (frame->Typ().Contains(ftBottom))
        extra += w / 2;
    return extra;
}

long double TlvxCustomMemoView::CalcHorizontalExtra() const
{
    const TlvxFrame *frame = Frame();
    const long double w = frame->Width();
    long double extra = 2 * m_gapX + ShadowSize();
    if (frame->Typ().Contains(ftLeft))
        extra += (w - 1) / 2;
    if (frame->Typ().Contains(ftRight))
        extra += w / 2;
    return extra;
}

TRect TlvxCustomMemoView::GetTextRect(long double ScaleX, long double ScaleY, long double OffsetX,
                                      long double OffsetY) const
{
    const long double w = Frame()->Width();
    const long double s = ShadowSize();
    const TlvxFrameTypes typ = Frame()->Typ();
    const int x0 = RoundPx(OffsetX + ScaleX * AbsLeft());
    const int y0 = RoundPx(OffsetY + ScaleY * AbsTop());
    const int x1 = x0 + RoundPx(ScaleX * (Width() - s));
    const int y1 = y0 + RoundPx(ScaleY * (Height() - s));
    const int gx = RoundPx(ScaleX * m_gapX);
    const int gy = RoundPx(ScaleY * m_gapY);
    TRect r(x0 + gx, y0 + gy, x1 - gx + 1, y1 - gy + 1);
    if (typ.Contains(ftLeft))
        r.Left += RoundPx((ScaleX * w - 1) / 2);
    if (typ.Contains(ftTop))
        r.Top += RoundPx((ScaleY * w - 1) / 2);
    if (typ.Contains(ftRight))
        r.Right -= RoundPx(ScaleX * w / 2);
    if (typ.Contains(ftBottom))
        r.Bottom -= RoundPx(ScaleY * w / 2);
    return r;
}

void TlvxCustomMemoView::SetFontOptionsGaps(TlvxDrawText *D)
{
    D->SetFont(Font());
    D->SetOptions(m_wordWrap, m_allowHTMLTags, m_rtlReading, m_wordBreak, m_clipped, m_wysiwyg, m_rotation);
    D->SetGaps(m_paragraphGap, m_charSpacing, m_lineSpacing);
}

void TlvxCustomMemoView::SetDrawParams(TlvxDrawText *D, TCanvas *, long double ScaleX, long double ScaleY,
                                       long double OffsetX, long double OffsetY)
{
    D->SetUseDefaultCharset(m_useDefaultCharset);
    D->SetUseMonoFont(DrawAsMask());
    SetFontOptionsGaps(D);
    if (!IsPrinting())
        FPrintScale = 1;
    const bool scaled = ScaleX != 1 || ScaleY != 1 || OffsetX != 0 || OffsetY != 0;
    D->SetDimensions(ScaleX, ScaleY, FPrintScale, m_unscaledTextRect, scaled ? m_textRect : m_unscaledTextRect);
    D->SetText(m_memo.get(), m_firstParaBreak);
    D->SetParaBreaks(m_firstParaBreak, m_lastParaBreak);
}

void TlvxCustomMemoView::BeginDraw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                                   long double OffsetY)
{
    TlvxDrawText *d = GetDrawTextObject();
    {
        DrawerLock lock(d);
        d->SetUseDefaultCharset(m_useDefaultCharset);
        d->SetUseMonoFont(DrawAsMask());
        SetFontOptionsGaps(d);
        if (!IsDesigning() && m_autoWidth) {
            d->SetDimensions(1, 1, 1, kUnboundedRect, kUnboundedRect);
            d->SetText(m_memo.get(), false);
            const long double measured = isQuarterTurn(ReducedAngle()) ? d->CalcHeight() : d->CalcWidth();
            const long double newWidth = measured + CalcHorizontalExtra();
            const long double oldWidth = Width();
            if (m_hAlign == haRight)
                SetLeft(Left() + oldWidth - newWidth);
            else if (m_hAlign == haCenter)
                SetLeft(Left() + (oldWidth - newWidth) / 2);
            SetWidth(newWidth);
            if (Parent())
                Parent()->AlignChildren(false, 0);
        }
    }
    TlvxStretcheable::BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    m_textRect = GetTextRect(ScaleX, ScaleY, OffsetX, OffsetY);
    m_unscaledTextRect = GetTextRect(1, 1, 0, 0);
}

long double TlvxCustomMemoView::CalcHeight()
{
    TlvxDrawText *d = GetDrawTextObject();
    DrawerLock lock(d);
    SetFontOptionsGaps(d);
    const bool quarter = isQuarterTurn(ReducedAngle());
    if (quarter || m_autoWidth) {
        d->SetDimensions(1, 1, 1, kUnboundedRect, kUnboundedRect);
    } else {
        BeginDraw(nullptr, 1, 1, 0, 0);
        d->SetDimensions(1, 1, 1, m_unscaledTextRect, m_unscaledTextRect);
    }
    d->SetText(m_memo.get(), false);
    const long double h = (quarter ? d->CalcWidth() : d->CalcHeight()) + CalcVerticalExtra();
    return std::nearbyint(h);
}

void TlvxCustomMemoView::PrepareForExport(int TotalPages)
{
    FTotalPages = TotalPages;
    FCopyNo = 1;
    ExtractMacros();
    if (m_autoWidth)
        BeginDraw(nullptr, 1, 1, 0, 0);
}

long double TlvxCustomMemoView::CalcWidth()
{
    TlvxDrawText *d = GetDrawTextObject();
    DrawerLock lock(d);
    SetFontOptionsGaps(d);
    const bool quarter = isQuarterTurn(ReducedAngle());
    if (quarter) {
        m_unscaledTextRect = GetTextRect(1, 1, 0, 0);
        d->SetDimensions(1, 1, 1, m_unscaledTextRect, m_unscaledTextRect);
    } else {
        d->SetDimensions(1, 1, 1, kUnboundedRect, kUnboundedRect);
    }
    d->SetText(m_memo.get(), false);
    const long double w = (quarter ? d->CalcHeight() : d->CalcWidth()) + CalcHorizontalExtra();
    return std::nearbyint(w);
}

void TlvxCustomMemoView::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                              long double OffsetY)
{
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    if (!VC()) {
        DrawBackground();
        DrawFrame();
        DrawCornerMarks();
    }
    DrawMemoText();
}

void TlvxCustomMemoView::DrawMemoText()
{
    TlvxDrawText *d = GetDrawTextObject();
    d->SetUseDefaultCharset(m_useDefaultCharset);
    // In design mode a data-field memo shows its field reference for the
    // drawing only.
    QString keptText;
    bool keep = false;
    TScopeGuard restoreText([&] {
        if (keep)
            SetText(keptText);
    });
    if (!IsDesigning()) {
        ExtractMacros();
    } else if (IsDataField()) {
        keptText = Text();
        keep = true;
        SetText(QStringLiteral("[") + DataSetName() + QStringLiteral(".\"") + DataField() + QStringLiteral("\"]"));
    }
    DrawerLock lock(d);
    SetDrawParams(d, FCanvas, FScaleX, FScaleY, FOffsetX, FOffsetY);
    if (m_underlinesTextMode != ulmNone && m_rotation == 0 && FCanvas) {
        TPen *pen = FCanvas->Pen();
        pen->SetColor(Frame()->Color());
        pen->SetWidth(FFrameWidth);
        pen->SetStyle(psSolid);
        pen->SetMode(pmCopy);
    }
    TScopeGuard clearVC([d] { d->SetVC(nullptr); });
    d->SetVC(VC());
    d->DrawText(FCanvas, m_hAlign, m_vAlign, m_underlinesTextMode);
}

void TlvxCustomMemoView::InitPart()
{
    m_partText = Text();
    m_firstParaBreak = false;
    m_lastParaBreak = false;
}

long double TlvxCustomMemoView::DrawPart()
{
    TlvxDrawText *d = GetDrawTextObject();
    DrawerLock lock(d);
    SetText(m_partText);
    BeginDraw(nullptr, 1, 1, 0, 0);
    SetDrawParams(d, nullptr, 1, 1, 0, 0);
    bool paraBreak = false;
    m_partText = d->GetOutBoundsText(paraBreak);
    SetText(d->GetInBoundsText());
    m_lastParaBreak = paraBreak;
    // Whether a line fits is decided by the lines the height holds: the
    // unused space is also 0 when the text fills the height exactly.
    const long double lineHeight = d->LineHeight();
    const long double room = m_unscaledTextRect.Bottom - m_unscaledTextRect.Top + 1;
    const bool noLineFits = lineHeight <= 0 || std::trunc(room / lineHeight) < 1;
    if (noLineFits)
        return Height();
    return d->UnusedSpace() + 2 * m_gapY;
}

QString TlvxCustomMemoView::WrapText(bool WrapWords, TlvxWideStrings *aParaText)
{
    TlvxDrawText *d = GetDrawTextObject();
    QString result;
    // The lines and their paragraph marks reach aParaText on every way out.
    d->Lock();
    TScopeGuard finish([d, aParaText, &result] {
        if (aParaText) {
            aParaText->SetText(result);
            if (aParaText->Count() == d->Text().Count())
                for (int i = 0; i < aParaText->Count(); ++i)
                    aParaText->PutObject(i, reinterpret_cast<TObject *>(quintptr(d->LineFlag(i))));
        }
        d->Unlock();
    });
    BeginDraw(nullptr, 1, 1, 0, 0);
    SetDrawParams(d, nullptr, 1, 1, 0, 0);
    result = WrapWords ? d->WrappedText() : d->DeleteTags(Text());
    return result;
}

// ----- memo classes of templates

namespace {

// The properties a concrete memo class publishes beyond the five common
// ones; the system-value memo takes only a part of them.
template <class T> void publishMemo(TPublisher<T> &P, bool System)
{
    using M = TlvxCustomMemoView;
    const bool all = !System;
    if (all)
        P.Bool("AllowExpressions", &M::AllowExpressions, &M::SetAllowExpressions).Default(true);
    if (all)
        P.Bool("AllowHTMLTags", &M::AllowHTMLTags, &M::SetAllowHTMLTags).Default(false);
    P.Bool("AutoWidth", &M::AutoWidth, &M::SetAutoWidth).Default(false);
    if (all)
        P.Integer("BrushStyle", &TlvxView::BrushStyle, &TlvxView::SetBrushStyle).Stored(never());
    P.Float("CharSpacing", &M::CharSpacing, &M::SetCharSpacing).Stored(std::function<bool(const TObject *)>(
        [](const TObject *o) { return static_cast<const M *>(o)->CharSpacing() != 0; }));
    if (all)
        P.Bool("Clipped", &M::Clipped, &M::SetClipped).Default(true);
    P.Integer("Color", &TlvxView::Color, &TlvxView::SetColor).Stored(never());
    if (all) {
        P.String("DataField", &TlvxView::DataField, &TlvxView::SetDataField);
        P.Reference("DataSet", &TlvxView::DataSet, &TlvxView::SetDataSet);
        P.String("DataSetName", &TlvxView::DataSetName, &TlvxView::SetDataSetName);
    }
    P.Object("DisplayFormat", &M::DisplayFormat, &M::SetDisplayFormat)
        .Stored(std::function<bool(const TObject *)>(
            [](const TObject *o) { return static_cast<const M *>(o)->Formats()->Count() == 1; }));
    P.Enum("Duplicates", TlvxDuplicateMergeInfo(), &M::Duplicates, &M::SetDuplicates).Default(dmShow);
    if (all) {
        P.String("ExpressionDelimiters", &M::ExpressionDelimiters, &M::SetExpressionDelimiters)
            .Stored(std::function<bool(const TObject *)>([](const TObject *o) {
                return static_cast<const M *>(o)->ExpressionDelimiters() != QLatin1String("[,]");
            }));
        P.Reference("FlowTo", &M::FlowTo, &M::SetFlowTo);
    }
    // The kind of fill precedes the fill, so a reader has the right kind
    // when the fill's attributes arrive.
    P.Enum("FillType", TlvxFillTypeInfo(), &TlvxView::FillType, &TlvxView::SetFillType).Default(ftBrush);
    P.Object("Fill", &TlvxView::Fill, &TlvxView::SetFill);
    P.Object("Font", &TlvxComponent::Font, &TlvxComponent::SetFont).Stored(&TlvxComponent::IsFontStored);
    P.Object("Frame", &TlvxView::Frame, &TlvxView::SetFrame);
    P.Float("GapX", &M::GapX, &M::SetGapX).Stored(std::function<bool(const TObject *)>(
        [](const TObject *o) { return static_cast<const M *>(o)->GapX() != 2; }));
    P.Float("GapY", &M::GapY, &M::SetGapY).Stored(std::function<bool(const TObject *)>(
        [](const TObject *o) { return static_cast<const M *>(o)->GapY() != 1; }));
    P.Enum("HAlign", TlvxHAlignInfo(), &M::HAlign, &M::SetHAlign).Default(haLeft);
    P.Bool("HideZeros", &M::HideZeros, &M::SetHideZeros).Default(false);
    P.Object("Highlight", &M::Highlight, &M::SetHighlight)
        .Stored(std::function<bool(const TObject *)>([](const TObject *o) {
            const TlvxHighlightCollection *h = static_cast<const M *>(o)->Highlights();
            return h->Count() == 1 && !h->Items(0)->Condition().trimmed().isEmpty();
        }));
    if (all)
        P.Float("LineSpacing", &M::LineSpacing, &M::SetLineSpacing).Stored(std::function<bool(const TObject *)>(
            [](const TObject *o) { return static_cast<const M *>(o)->LineSpacing() != 2; }));
    P.Object("Memo", &M::Memo, &M::SetMemo);
    if (all)
        P.Float("ParagraphGap", &M::ParagraphGap, &M::SetParagraphGap)
            .Stored(std::function<bool(const TObject *)>(
                [](const TObject *o) { return static_cast<const M *>(o)->ParagraphGap() != 0; }));
    P.Bool("ParentFont", &TlvxComponent::ParentFont, &TlvxComponent::SetParentFont).Default(true);
    if (all)
        P.Object("Processing", &TlvxView::Processing, &TlvxView::SetProcessing);
    P.Integer("Rotation", &M::Rotation, &M::SetRotation).Default(0);
    P.Bool("RTLReading", &M::RTLReading, &M::SetRTLReading).Default(false);
    P.String("Style", &M::Style, &M::SetStyle);
    P.Bool("SuppressRepeated", &M::SuppressRepeated, &M::SetSuppressRepeated).Default(false);
    if (all) {
        P.Bool("Underlines", &M::Underlines, &M::SetUnderlines).Default(false);
        P.Enum("UnderlinesTextMode", TlvxUnderlinesTextModeInfo(), &M::UnderlinesTextMode, &M::SetUnderlinesTextMode)
            .Default(ulmNone);
        P.Bool("UseDefaultCharset", &M::UseDefaultCharset, &M::SetUseDefaultCharset).Default(false);
    }
    P.Enum("VAlign", TlvxVAlignInfo(), &M::VAlign, &M::SetVAlign).Default(vaTop);
    if (all)
        P.Bool("WordBreak", &M::WordBreak, &M::SetWordBreak).Default(false);
    P.Bool("WordWrap", &M::WordWrap, &M::SetWordWrap).Default(true);
    if (all)
        P.Bool("Wysiwyg", &M::Wysiwyg, &M::SetWysiwyg).Default(true);
}

} // namespace

TlvxMemoView::TlvxMemoView(TComponent *AOwner) : TlvxCustomMemoView(AOwner)
{
    SetParentFont(true);
}

void TlvxMemoView::Publish(TPublisher<TlvxMemoView> &P)
{
    publishMemo(P, false);
}

QString TlvxMemoView::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obText"));
}

void TlvxSysMemoView::Publish(TPublisher<TlvxSysMemoView> &P)
{
    publishMemo(P, true);
}

QString TlvxSysMemoView::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obSysText"));
}


// ---------------------------------------------------------------------------
// Line and picture views, hyperlinks
// ---------------------------------------------------------------------------

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomLineView)
QUIRAMOR_IMPLEMENT_CLASS(TlvxLineView)
QUIRAMOR_IMPLEMENT_CLASS(TlvxPictureView)

// ----- line view

TlvxCustomLineView::TlvxCustomLineView(TComponent *AOwner) : TlvxStretcheable(AOwner)
{
    SetLvComponentStyle(lvComponentStyle() - TlvxComponentStyle{csDefaultDiff});
}

void TlvxCustomLineView::Publish(TPublisher<TlvxCustomLineView> &P)
{
    P.Integer("Color", &TlvxView::Color, &TlvxView::SetColor).Default(qint32(clNone));
    P.String("TagStr", &TlvxView::TagStr, &TlvxView::SetTagStr);
}

void TlvxLineView::Publish(TPublisher<TlvxLineView> &P)
{
    P.Bool("ArrowEnd", &TlvxCustomLineView::ArrowEnd, &TlvxCustomLineView::SetArrowEnd).Default(false);
    P.Integer("ArrowLength", &TlvxCustomLineView::ArrowLength, &TlvxCustomLineView::SetArrowLength).Default(20);
    P.Bool("ArrowSolid", &TlvxCustomLineView::ArrowSolid, &TlvxCustomLineView::SetArrowSolid).Default(false);
    P.Bool("ArrowStart", &TlvxCustomLineView::ArrowStart, &TlvxCustomLineView::SetArrowStart).Default(false);
    P.Integer("ArrowWidth", &TlvxCustomLineView::ArrowWidth, &TlvxCustomLineView::SetArrowWidth).Default(5);
    P.Bool("Diagonal", &TlvxCustomLineView::Diagonal, &TlvxCustomLineView::SetDiagonal).Default(false);
    P.Object("Frame", &TlvxView::Frame, &TlvxView::SetFrame);
}

QString TlvxLineView::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obLine"));
}

void TlvxCustomLineView::DesignCreated(int Flags)
{
    m_diagonal = Flags != 0;
    m_arrowEnd = Flags == 2 || Flags == 4;
    m_arrowStart = Flags == 3 || Flags == 4;
}

void TlvxCustomLineView::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                              long double OffsetY)
{
    TlvxFrame *frame = Frame();
    if (!m_diagonal) {
        // A straight line is the one frame side along its longer extent.
        if (Width() <= Height()) {
            SetWidth(0);
            frame->SetTyp({ftLeft});
        } else {
            SetHeight(0);
            frame->SetTyp({ftTop});
        }
    }
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    if (m_diagonal) {
        if (frame->Color() == clNone || frame->Width() == 0)
            return;
        TBrush *brush = Canvas->Brush();
        brush->SetStyle(Color() == clNone ? bsClear : bsSolid);
        if (Color() != clNone)
            brush->SetColor(Color());
        TPen *pen = Canvas->Pen();
        pen->SetColor(frame->Color());
        pen->SetWidth(1);
        pen->SetStyle(frame->Style() == fsDouble ? psSolid : TPenStyle(frame->Style()));
        DrawLine(FX, FY, FFrameWidth, FY1, FX1);
    } else {
        DrawFrame();
    }
    if (m_arrowStart)
        DrawArrow(FX, FY, FX1, FY1);
    if (m_arrowEnd)
        DrawArrow(FX1, FY1, FX, FY);
}

void TlvxCustomLineView::ArrowWings(long double xt, long double yt, long double xs, long double ys,
                                    long double Length, long double HalfWidth, long double &X1, long double &Y1,
                                    long double &X2, long double &Y2)
{
    const long double l = Length, w = HalfWidth;
    if (std::fabs(xt - xs) <= 8) {
        const long double by = ys > yt - l ? yt + l : yt - l;
        X1 = xt - w;
        X2 = xt + w;
        Y1 = Y2 = by;
        return;
    }
    // The base is the point of the line y = k x + c at distance l from the
    // tip, on the side of the line's other end.
    const long double k = (yt - ys) / (xt - xs);
    const long double c = (xt * ys - yt * xs) / (xt - xs);
    const long double a = k * k + 1;
    const long double b = 2 * (k * (c - yt) - xt);
    const long double cc = c * c + xt * xt + yt * yt - l * l - 2 * yt * c;
    const long double root = std::sqrt(std::max(0.0L, b * b - 4 * a * cc));
    long double x = (-b + root) / (2 * a);
    if (x < std::min(xs, xt) || x > std::max(xs, xt))
        x = (-b - root) / (2 * a);
    const long double y = k * x + c;
    const long double theta = std::atan(k);
    X1 = x + w * std::sin(theta);
    Y1 = y - w * std::cos(theta);
    X2 = x - w * std::sin(theta);
    Y2 = y + w * std::cos(theta);
}

void TlvxCustomLineView::DrawArrow(int xt, int yt, int xs, int ys)
{
    long double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ArrowWings(xt, yt, xs, ys, m_arrowLength * FScaleX, m_arrowWidth * FScaleX, x1, y1, x2, y2);
    const TPoint tip{xt, yt}, wing1{RoundPx(x1), RoundPx(y1)}, wing2{RoundPx(x2), RoundPx(y2)};
    if (m_arrowSolid) {
        FCanvas->Brush()->SetColor(Frame()->Color());
        FCanvas->Polygon({tip, wing1, wing2});
    } else {
        FCanvas->Pen()->SetWidth(RoundPx(Frame()->Width() * FScaleX));
        FCanvas->Polyline({wing1, tip, wing2});
    }
}

TMetafile *TlvxCustomLineView::GetVectorGraphic(bool DrawFill)
{
    // The recording needs a positive size: a line drawn leftwards or
    // upwards is recorded from its other end.
    const long double l = Left(), t = Top(), w = Width(), h = Height();
    TScopeGuard restore([this, l, t, w, h] {
        SetLeft(l);
        SetTop(t);
        SetWidth(w);
        SetHeight(h);
    });
    if (w < 0) {
        SetLeft(l + w);
        SetWidth(-w);
    }
    if (h < 0) {
        SetTop(t + h);
        SetHeight(-h);
    }
    return TlvxView::GetVectorGraphic(DrawFill);
}

namespace {

// Which side of the line through (x1, y1)-(x2, y2) the point lies on.
int sideOf(long double x1, long double y1, long double x2, long double y2, long double x, long double y)
{
    const long double cross = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
    return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

} // namespace

bool TlvxCustomLineView::IsContain(long double X, long double Y) const
{
    const long double x1 = AbsLeft(), y1 = AbsTop(), x2 = x1 + Width(), y2 = y1 + Height();
    long double left = std::min(x1, x2), right = std::max(x1, x2);
    long double top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (!m_diagonal) {
        // A line without extent on an axis is hard to hit: 4 pixels of slack.
        if (Width() == 0) {
            left -= 4;
            right += 4;
        }
        if (Height() == 0) {
            top -= 4;
            bottom += 4;
        }
        return X >= left && X <= right && Y >= top && Y <= bottom;
    }
    if (X < left - 5 || X > right + 5 || Y < top - 5 || Y > bottom + 5)
        return false;
    const long double length = std::hypot(x2 - x1, y2 - y1);
    if (length == 0)
        return std::hypot(X - x1, Y - y1) <= 5;
    const long double distance = std::fabs((x2 - x1) * (y1 - Y) - (x1 - X) * (y2 - y1)) / length;
    return distance <= 5;
}

bool TlvxCustomLineView::IsInRect(const TlvxRect &R) const
{
    const long double x1 = AbsLeft(), y1 = AbsTop(), x2 = x1 + Width(), y2 = y1 + Height();
    long double left = std::min(x1, x2), right = std::max(x1, x2);
    long double top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (!m_diagonal) {
        if (Width() == 0) {
            left -= 4;
            right += 4;
        }
        if (Height() == 0) {
            top -= 4;
            bottom += 4;
        }
    }
    if (right < R.Left || left > R.Right || bottom < R.Top || top > R.Bottom)
        return false;
    if (!m_diagonal)
        return true;
    const int s1 = sideOf(x1, y1, x2, y2, R.Left, R.Top), s2 = sideOf(x1, y1, x2, y2, R.Right, R.Top);
    const int s3 = sideOf(x1, y1, x2, y2, R.Left, R.Bottom), s4 = sideOf(x1, y1, x2, y2, R.Right, R.Bottom);
    return !(s1 == s2 && s2 == s3 && s3 == s4 && s1 != 0);
}

// ----- picture view

TlvxPictureView::TlvxPictureView(TComponent *AOwner) : TlvxView(AOwner), m_picture(new TPicture)
{
    SetLvComponentStyle(lvComponentStyle() - TlvxComponentStyle{csDefaultDiff});
    m_picture->OnChange = [this](TObject *) { PictureChangedNotify(); };
}

TlvxPictureView::~TlvxPictureView()
{
    m_picture->OnChange = nullptr;
}

void TlvxPictureView::Publish(TPublisher<TlvxPictureView> &P)
{
    P.Bool("AutoSize", &TlvxPictureView::AutoSize, &TlvxPictureView::SetAutoSize).Default(false);
    P.Bool("Center", &TlvxPictureView::Center, &TlvxPictureView::SetCenter).Default(false);
    P.Integer("Cursor", &TlvxView::Cursor, &TlvxView::SetCursor).Default(0);
    P.String("DataField", &TlvxView::DataField, &TlvxView::SetDataField);
    P.Reference("DataSet", &TlvxView::DataSet, &TlvxView::SetDataSet);
    P.String("DataSetName", &TlvxView::DataSetName, &TlvxView::SetDataSetName);
    P.String("FileLink", &TlvxPictureView::FileLink, &TlvxPictureView::SetFileLink);
    P.Enum("FillType", TlvxFillTypeInfo(), &TlvxView::FillType, &TlvxView::SetFillType).Default(ftBrush);
    P.Object("Fill", &TlvxView::Fill, &TlvxView::SetFill);
    P.Object("Frame", &TlvxView::Frame, &TlvxView::SetFrame);
    P.Bool("HightQuality", &TlvxPictureView::HightQuality, &TlvxPictureView::SetHightQuality).Default(false);
    P.Integer("ImageIndex", &TlvxPictureView::ImageIndex, &TlvxPictureView::SetImageIndex)
        .Stored(&TlvxPictureView::IsImageIndexStored);
    P.Bool("KeepAspectRatio", &TlvxPictureView::KeepAspectRatio, &TlvxPictureView::SetKeepAspectRatio)
        .Default(true);
    P.Object("Picture", &TlvxPictureView::Picture, &TlvxPictureView::SetPicture)
        .Stored(&TlvxPictureView::IsPictureStored);
    P.Bool("Stretched", &TlvxPictureView::Stretched, &TlvxPictureView::SetStretched).Default(true);
    P.String("TagStr", &TlvxView::TagStr, &TlvxView::SetTagStr);
    P.Bool("Transparent", &TlvxPictureView::Transparent, &TlvxPictureView::SetTransparent).Default(false);
    P.Integer("TransparentColor", &TlvxPictureView::TransparentColor, &TlvxPictureView::SetTransparentColor)
        .Default(qint32(clWhite));
    P.String("URL", &TlvxView::URL, &TlvxView::SetURL).Stored(never());
}

QString TlvxPictureView::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obPicture"));
}

void TlvxPictureView::SetPicture(TPicture *Value)
{
    m_picture->Assign(Value);
}

void TlvxPictureView::SetAutoSize(bool Value)
{
    m_autoSize = Value;
    // Straight to the bounds: a picture's size is no user's resizing.
    if (m_autoSize && m_picture->Graphic()) {
        TlvxComponent::SetWidth(m_picture->Width());
        TlvxComponent::SetHeight(m_picture->Height());
    }
}

void TlvxPictureView::PictureChangedNotify()
{
    SetAutoSize(m_autoSize);
    m_pictureChanged = true;
}

bool TlvxPictureView::IsEMFExportable()
{
    return TlvxView::IsEMFExportable() && dynamic_cast<TMetafile *>(m_picture->Graphic()) != nullptr;
}

namespace {

constexpr quint32 E_INVALIDARG = 0x80070057u;

// The picture class named by the signature at the stream's position, or
// nullptr; the position is left where it was.
TClass pictureClassAt(TStream *s)
{
    const qint64 at = s->Position();
    const qint64 left = s->Size() - at;
    auto peek = [&](qint64 Count) {
        QByteArray bytes(qsizetype(Count), '\0');
        s->ReadBuffer(bytes.data(), Count);
        s->SetPosition(at);
        return bytes;
    };
    auto u32 = [](const QByteArray &b, int Offset) { return qFromLittleEndian<quint32>(b.constData() + Offset); };
    if (left >= 14 && peek(2) == "BM")
        return TBitmap::StaticClass();
    if (left >= 2 && peek(2) == QByteArray("\xFF\xD8", 2))
        return TJPEGImage::StaticClass();
    if (left >= 8 && peek(8) == QByteArray("\x89PNG\r\n\x1A\n", 8))
        return TPngImage::StaticClass();
    if (left >= 22 && u32(peek(4), 0) == 0x9AC6CDD7u)
        return TMetafile::StaticClass();
    if (left >= 108 && u32(peek(44), 40) == 0x464D4520u) // " EMF"
        return TMetafile::StaticClass();
    if (left >= 6 && qFromLittleEndian<quint16>(peek(4).constData() + 2) < 2)
        return TIcon::StaticClass();
    return nullptr;
}

} // namespace

quint32 TlvxPictureView::LoadPictureFromStream(TStream *s, bool ResetStreamPos)
{
    const qint64 start = ResetStreamPos ? 0 : s->Position();
    s->SetPosition(start);
    const qint64 size = s->Size();
    // The framework's graphic-field header of blob fields: count 1, type
    // 256 and the size of what follows.
    if (size - start >= 8) {
        char header[8];
        s->ReadBuffer(header, 8);
        const bool isHeader = qFromLittleEndian<quint16>(header) == 1 && qFromLittleEndian<quint16>(header + 2) == 256
                              && qint64(qFromLittleEndian<quint32>(header + 4)) == size - 8;
        if (!isHeader)
            s->SetPosition(start);
    }
    TClass kind = pictureClassAt(s);
    if (!kind) {
        m_picture->SetGraphic(nullptr);
        return E_INVALIDARG;
    }
    std::unique_ptr<TGraphic> graphic(static_cast<TGraphic *>(kind->Create()));
    try {
        graphic->LoadFromStream(s);
    } catch (const EInvalidGraphic &) {
        // The signature promised a picture the data does not hold.
        m_picture->SetGraphic(nullptr);
        return E_INVALIDARG;
    }
    m_picture->SetGraphic(graphic.get());
    return 0;
}

void TlvxPictureView::GetData()
{
    TlvxView::GetData();
    if (!m_fileLink.isEmpty()) {
        QString fileName = m_fileLink;
        if (fileName.contains(QLatin1Char('[')))
            ExpandVariables(fileName);
        if (FileExists(fileName))
            m_picture->LoadFromFile(fileName);
        else
            m_picture->SetGraphic(nullptr);
        return;
    }
    auto *dataSet = dynamic_cast<TlvxDataSet *>(DataSet());
    if (IsDataField() && dataSet && dataSet->IsBlobField(DataField())) {
        TMemoryStream stream;
        dataSet->AssignBlobTo(DataField(), &stream);
        LoadPictureFromStream(&stream, true);
    }
}

QString TlvxPictureView::Diff(TlvxComponent *AComponent)
{
    if (m_pictureChanged) {
        if (TlvxComponent *report = GetGlobalReport())
            report->AddPicture(this);
        m_pictureChanged = false;
    }
    QString out = TlvxView::Diff(AComponent);
    out += diffItem(QStringLiteral("ImageIndex"), QString::number(m_imageIndex));
    if (m_transparent)
        out += diffItem(QStringLiteral("Transparent"), QStringLiteral("1"));
    if (m_transparentColor != clWhite)
        out += diffItem(QStringLiteral("TransparentColor"), colourText(m_transparentColor));
    return out;
}

TRect TlvxPictureView::PictureRect(const TRect &Device, int PictureWidth, int PictureHeight) const
{
    TRect r = Device;
    const int dx = Device.Right - Device.Left, dy = Device.Bottom - Device.Top;
    if (m_stretched) {
        if (m_keepAspectRatio) {
            const long double kx = PictureWidth ? (long double)dx / PictureWidth : 0;
            const long double ky = PictureHeight ? (long double)dy / PictureHeight : 0;
            if (kx < ky)
                r.Bottom = r.Top + RoundPx(PictureHeight * kx);
            else
                r.Right = r.Left + RoundPx(PictureWidth * ky);
            if (m_center) {
                const int mx = (dx - (r.Right - r.Left)) / 2, my = (dy - (r.Bottom - r.Top)) / 2;
                r = TRect(r.Left + mx, r.Top + my, r.Right + mx, r.Bottom + my);
            }
        }
        return r;
    }
    const int w = RoundPx(FScaleX * PictureWidth), h = RoundPx(FScaleY * PictureHeight);
    if (m_center) {
        r.Left += (dx - w) / 2;
        r.Top += (dy - h) / 2;
    }
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
    return r;
}

void TlvxPictureView::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                           long double OffsetY)
{
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    if (!DrawAsMask())
        DrawBackground();
    const TRect device(FX, FY, FX1, FY1);
    TGraphic *graphic = m_picture->Graphic();
    if (graphic && !graphic->Empty()) {
        const TRect r = PictureRect(device, graphic->Width(), graphic->Height());
        const bool transparent = m_transparent && m_transparentColor != clNone;
        if (m_stretched) {
            lvxDrawGraphic(Canvas, r, graphic, m_transparentColor, transparent, m_hightQuality, IsPrinting());
        } else {
            const bool hadClip = Canvas->HasClip();
            const TRegion clip = Canvas->ClipRegion();
            Canvas->IntersectClipRect(device);
            lvxDrawGraphic(Canvas, r, graphic, m_transparentColor, transparent, m_hightQuality, IsPrinting());
            if (hadClip)
                Canvas->SelectClipRegion(clip, RGN_COPY);
            else
                Canvas->ClearClip();
        }
    }
    DrawFrame();
    DrawCornerMarks();
}


// ---------------------------------------------------------------------------
// Report pages, bands, the subreport object and the report's dataset list
// ---------------------------------------------------------------------------


QUIRAMOR_IMPLEMENT_CLASS(TlvxPage)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReportPage)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataPage)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFillGaps)
QUIRAMOR_IMPLEMENT_CLASS(TlvxBand)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataBand)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReportTitle)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReportSummary)
QUIRAMOR_IMPLEMENT_CLASS(TlvxPageHeader)
QUIRAMOR_IMPLEMENT_CLASS(TlvxPageFooter)
QUIRAMOR_IMPLEMENT_CLASS(TlvxHeader)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFooter)
QUIRAMOR_IMPLEMENT_CLASS(TlvxMasterData)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDetailData)
QUIRAMOR_IMPLEMENT_CLASS(TlvxSubdetailData)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataBand4)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataBand5)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataBand6)
QUIRAMOR_IMPLEMENT_CLASS(TlvxGroupHeader)
QUIRAMOR_IMPLEMENT_CLASS(TlvxGroupFooter)
QUIRAMOR_IMPLEMENT_CLASS(TlvxChild)
QUIRAMOR_IMPLEMENT_CLASS(TlvxColumnHeader)
QUIRAMOR_IMPLEMENT_CLASS(TlvxColumnFooter)
QUIRAMOR_IMPLEMENT_CLASS(TlvxOverlay)
QUIRAMOR_IMPLEMENT_CLASS(TlvxNullBand)
QUIRAMOR_IMPLEMENT_CLASS(TlvxSubreport)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataSetItem)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReportDataSets)

const TEnumInfo &TlvxShiftEngineKindInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxShiftEngineKind"), {"seLinear", "seTree", "seDontShift"});
    return info;
}

const TEnumInfo &TlvxToNRowsModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxToNRowsMode"), {"rmCount", "rmAddToCount", "rmTillPageEnds"});
    return info;
}

const TEnumInfo &TlvxMirrorControlModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxMirrorControlMode"),
                                {"mcmRTLBands", "mcmRTLObjects", "mcmRTLAppearance", "mcmRTLContent",
                                 "mcmRTLSpecial", "mcmBTTBands", "mcmBTTObjects", "mcmBTTAppearance",
                                 "mcmBTTContent", "mcmBTTSpecial", "mcmOnlySelected"},
                                QStringLiteral("TlvxMirrorControlModes"));
    return info;
}

void TlvxComponent::DoMirror(int Modes)
{
    const TlvxMirrorControlModes modes = TlvxMirrorControlModes::FromBits(quint32(Modes));
    if (modes.Contains(mcmOnlySelected) && !IsSelected())
        return;
    MirrorContent(Modes);
    if (!m_parent)
        return;
    const bool band = isBand(this);
    const bool leaf = m_objects.Count() == 0;
    if ((modes.Contains(mcmRTLObjects) && leaf) || (modes.Contains(mcmRTLBands) && band))
        SetLeft(m_parent->Width() - m_left - m_width);
    if ((modes.Contains(mcmBTTObjects) && leaf) || (modes.Contains(mcmBTTBands) && band))
        SetTop(m_parent->Height() - m_top - m_height);
}

// ---------------------------------------------------------------- layout and pointer

QString lvxPositionKey(long double Value)
{
    if (Value >= 0)
        return QStringLiteral("1") + Format(QStringLiteral("%9.2f"), {Value});
    return QStringLiteral("0") + Format(QStringLiteral("%9.2f"), {-Value});
}

namespace {

bool overlapVertically(const TlvxComponent *A, const TlvxComponent *B)
{
    return !(B->Top() >= A->Top() + A->Height() - 0.0001L) && !(A->Top() >= B->Top() + B->Height() - 0.0001L);
}

} // namespace

bool TlvxComponent::IsContain(long double X, long double Y) const
{
    const long double tx = m_width == 0 ? 4 : 0;
    const long double ty = m_width != 0 && m_height == 0 ? 4 : 0;
    const long double left = AbsLeft(), top = AbsTop();
    if (left - tx <= X && X <= left + m_width + tx && top - ty <= Y && Y <= top + m_height + ty)
        return true;
    if (!m_editorsManager)
        return false;
    return m_editorsManager->IsContain(
        TRect(RoundPx(left), RoundPx(top), RoundPx(left + m_width), RoundPx(top + m_height)), X, Y);
}

bool TlvxComponent::IsInRect(const TlvxRect &R) const
{
    const long double x1 = AbsLeft(), y1 = AbsTop(), x2 = x1 + m_width, y2 = y1 + m_height;
    const long double left = std::min(x1, x2), right = std::max(x1, x2);
    const long double top = std::min(y1, y2), bottom = std::max(y1, y2);
    return left <= R.Right && right >= R.Left && top <= R.Bottom && bottom >= R.Top;
}

TlvxComponent *TlvxComponent::GetContainedComponent(long double X, long double Y, TlvxComponent *IsCanContain)
{
    TlvxComponent *result = nullptr;
    const QList<TlvxComponent *> &children = m_objects.List();
    const bool contains = IsContain(X, Y);
    if (contains || !children.isEmpty()) {
        if (children.isEmpty() || contains)
            result = this;
        for (qsizetype i = children.size() - 1; i >= 0; --i) {
            TlvxComponent *found = children[i]->GetContainedComponent(X, Y, IsCanContain);
            if (found && !isNullBand(found)) {
                result = found;
                break;
            }
        }
    }
    if (result == this && (IsCanContain == this || !IsAcceptControl(IsCanContain)))
        return nullptr;
    return result;
}

void TlvxComponent::GetContainedComponents(const TlvxRect &R, TClass AClass, QList<TlvxComponent *> *List,
                                           bool SelectContainers)
{
    if (!List)
        return;
    const bool touches = IsInRect(R);
    if (!touches && m_objects.Count() == 0)
        return;
    if (touches && !List->contains(this) && (!AClass || InheritsFrom(AClass))
        && (SelectContainers || !m_componentStyle.Contains(csObjectsContainer)))
        List->append(this);
    for (TlvxComponent *c : m_objects.List())
        c->GetContainedComponents(R, AClass, List, false);
}

void TlvxComponent::AlignChildren(bool IgnoreInvisible, int MirrorModes)
{
    // Sorted by left position like a sorted string list that accepts
    // duplicates: an equal key goes before the ones already there.
    QList<std::pair<QString, TlvxView *>> sorted;
    QList<TlvxView *> aligned;
    for (TlvxComponent *c : m_objects.List()) {
        auto *view = dynamic_cast<TlvxView *>(c);
        if (!view || view->Align() == baHidden || (IgnoreInvisible && !view->Visible()))
            continue;
        view->DoMirror(MirrorModes);
        aligned.append(view);
        const QString key = lvxPositionKey(view->Left());
        auto at = std::lower_bound(sorted.begin(), sorted.end(), key, [](const auto &Item, const QString &Key) {
            return QString::compare(Item.first, Key, Qt::CaseInsensitive) < 0;
        });
        sorted.insert(at, {key, view});
    }
    const TlvxRect area = GetClientArea();
    const qsizetype n = sorted.size();
    for (qsizetype i = 0; i < n; ++i) {
        TlvxView *c = sorted[i].second;
        if (c->Align() != baLeft && c->Align() != baWidth)
            continue;
        TlvxView *neighbour = nullptr;
        for (qsizetype j = i - 1; j >= 0 && !neighbour; --j) {
            TlvxView *o = sorted[j].second;
            if (c->Align() == baWidth && o->Left() > c->Left())
                continue;
            if (overlapVertically(c, o))
                neighbour = o;
        }
        c->SetLeft(neighbour ? neighbour->Left() + neighbour->Width() : area.Left);
    }
    for (qsizetype i = n - 1; i >= 0; --i) {
        TlvxView *c = sorted[i].second;
        if (c->Align() != baRight && c->Align() != baWidth)
            continue;
        TlvxView *neighbour = nullptr;
        for (qsizetype j = i + 1; j < n && !neighbour; ++j) {
            TlvxView *o = sorted[j].second;
            if (c->Align() == baWidth && o->Left() + o->Width() < c->Left() + c->Width())
                continue;
            if (overlapVertically(c, o))
                neighbour = o;
        }
        const long double edge = neighbour ? neighbour->Left() : area.Right;
        if (c->Align() == baRight)
            c->SetLeft(edge - c->Width());
        else
            c->SetWidth(edge - c->Left());
    }
    for (TlvxView *c : aligned) {
        switch (c->Align()) {
        case baCenter: c->SetLeft((area.Right - c->Width()) / 2); break;
        case baBottom: c->SetTop(area.Bottom - c->Height()); break;
        case baClient:
            c->SetLeft(area.Left);
            c->SetTop(area.Top);
            c->SetWidth(area.Right);
            c->SetHeight(area.Bottom);
            break;
        default: break;
        }
        c->AlignChildren(IgnoreInvisible, MirrorModes);
    }
}

void TlvxComponent::SetIsSelected(bool Value)
{
    if (!Value) {
        m_selectList = nullptr;
        return;
    }
    // No designer exists in this system: the preview's selection it is.
    TlvxComponent *report = GetGlobalReport();
    if (TlvxCustomPreview *preview = report ? report->Preview() : nullptr)
        m_selectList = preview->SelectionList();
}

bool TlvxComponent::EventRefused(const TlvxInteractiveEventsParams &EventParams, bool CheckEditRestricted) const
{
    if (EventParams.EventSender == esPreview && Restrictions().Contains(rfDontEditInPreview))
        return true;
    return CheckEditRestricted && EventParams.EditRestricted;
}

void TlvxComponent::AttachEditors(const TlvxInteractiveEventsParams &EventParams)
{
    if (EventParams.EditorsList && !m_editorsManager)
        m_editorsManager = EventParams.EditorsList->FindEditors(this);
    if (TlvxComponentEditorsManager *editors = m_editorsManager) {
        editors->SetComponent(this);
        editors->SetOffset(EventParams.OffsetX, EventParams.OffsetY, EventParams.Scale);
    }
}

bool TlvxComponent::MouseDown(int X, int Y, int Button, quint32 Shift, TlvxInteractiveEventsParams &EventParams)
{
    if (EventRefused(EventParams, false))
        return false;
    AttachEditors(EventParams);
    if (m_editorsManager && m_editorsManager->DoMouseDown(X, Y, Button, Shift, EventParams))
        return true;
    bool result = DoMouseDown(X, Y, Button, Shift, EventParams);
    if (EventParams.FireParentEvent && m_parent && m_parent->IsContain(X, Y)) {
        result = m_parent->MouseDown(X, Y, Button, Shift, EventParams);
        EventParams.FireParentEvent = false;
    }
    return result;
}

void TlvxComponent::MouseMove(int X, int Y, quint32 Shift, TlvxInteractiveEventsParams &EventParams)
{
    if (EventRefused(EventParams, true))
        return;
    AttachEditors(EventParams);
    if (m_editorsManager && m_editorsManager->DoMouseMove(X, Y, Shift, EventParams))
        return;
    DoMouseMove(X, Y, Shift, EventParams);
    if (EventParams.FireParentEvent && m_parent && m_parent->IsContain(X, Y)) {
        m_parent->MouseMove(X, Y, Shift, EventParams);
        EventParams.FireParentEvent = false;
    }
}

void TlvxComponent::MouseUp(int X, int Y, int Button, quint32 Shift, TlvxInteractiveEventsParams &EventParams)
{
    if (EventRefused(EventParams, true))
        return;
    AttachEditors(EventParams);
    if (m_editorsManager && m_editorsManager->DoMouseUp(X, Y, Button, Shift, EventParams))
        return;
    DoMouseUp(X, Y, Button, Shift, EventParams);
    if (EventParams.FireParentEvent && m_parent && m_parent->IsContain(X, Y)) {
        m_parent->MouseUp(X, Y, Button, Shift, EventParams);
        EventParams.FireParentEvent = false;
    }
}

void TlvxComponent::MouseEnter(TlvxComponent *PreviousObject, TlvxInteractiveEventsParams &EventParams)
{
    m_mouseInView = true;
    if (m_parent && !m_parent->m_mouseInView)
        m_parent->MouseEnter(PreviousObject, EventParams);
    if (EventRefused(EventParams, true))
        return;
    AttachEditors(EventParams);
    DoMouseEnter(PreviousObject, EventParams);
    if (m_editorsManager)
        m_editorsManager->InitializeUI(EventParams);
}

void TlvxComponent::MouseLeave(int X, int Y, TlvxComponent *NextObject, TlvxInteractiveEventsParams &EventParams)
{
    m_mouseInView = false;
    if (m_parent && m_parent->m_mouseInView && !m_parent->IsContain(X, Y))
        m_parent->MouseLeave(X, Y, NextObject, EventParams);
    if (EventRefused(EventParams, true))
        return;
    AttachEditors(EventParams);
    DoMouseLeave(X, Y, NextObject, EventParams);
    if (m_editorsManager)
        m_editorsManager->FinalizeUI(EventParams);
}

void TlvxComponent::MouseClick(bool Double, TlvxInteractiveEventsParams &EventParams)
{
    if (EventRefused(EventParams, true))
        return;
    AttachEditors(EventParams);
    DoMouseClick(Double, EventParams);
}

bool TlvxComponent::MouseWheel(quint32 Shift, int WheelDelta, const QPoint &MousePos,
                               TlvxInteractiveEventsParams &EventParams)
{
    if (EventRefused(EventParams, true))
        return false;
    AttachEditors(EventParams);
    if (m_editorsManager && m_editorsManager->DoMouseWheel(Shift, WheelDelta, MousePos, EventParams))
        return true;
    bool result = DoMouseWheel(Shift, WheelDelta, MousePos, EventParams);
    if (EventParams.FireParentEvent && m_parent && m_parent->IsContain(MousePos.x(), MousePos.y())) {
        result = m_parent->MouseWheel(Shift, WheelDelta, MousePos, EventParams);
        EventParams.FireParentEvent = false;
    }
    return result;
}

bool TlvxComponent::DragOver(TObject *Source, int X, int Y, TlvxDragState State, bool &Accept,
                             TlvxInteractiveEventsParams &EventParams)
{
    AttachEditors(EventParams);
    if (m_editorsManager && m_editorsManager->DoCustomDragOver(Source, X, Y, State, Accept, EventParams))
        return true;
    return DoDragOver(Source, X, Y, State, Accept, EventParams);
}

bool TlvxComponent::DragDrop(TObject *Source, int X, int Y, TlvxInteractiveEventsParams &EventParams)
{
    AttachEditors(EventParams);
    if (m_editorsManager && m_editorsManager->DoCustomDragDrop(Source, X, Y, EventParams))
        return true;
    return DoDragDrop(Source, X, Y, EventParams);
}

void TlvxPage::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY)
{
    if (TlvxComponentEditorsManager *editors = EditorsManager())
        editors->DrawCustomEditor(Canvas, TRect(RoundPx(OffsetX * ScaleX), RoundPx(OffsetY * ScaleY),
                                                RoundPx(ScaleX * (OffsetX + Width())),
                                                RoundPx(ScaleY * (OffsetY + Height()))));
}

namespace {

bool isDMPPage(const TObject *o)
{
    static TClassByName c;
    return isClass(o, c, "TlvxDMPPage");
}

// The nearest multiple of Step, halves to even.
long double snapTo(long double Value, long double Step)
{
    return std::nearbyint(Value / Step) * Step;
}

void copyLines(TStringList *To, TStrings *From)
{
    if (From)
        To->Assign(From);
    else
        To->Clear();
}

} // namespace

// ----- pages

TlvxPage::TlvxPage(TComponent *AOwner) : TlvxComponent(AOwner)
{
    SetLvComponentStyle(lvComponentStyle() + TlvxComponentStyle{csAcceptsLvxComponents});
}

void TlvxPage::Publish(TPublisher<TlvxPage> &P)
{
    P.Object("Font", &TlvxComponent::Font, &TlvxComponent::SetFont).Stored(&TlvxComponent::IsFontStored);
    P.Bool("Visible", &TlvxComponent::Visible, &TlvxComponent::SetVisible).Default(true);
}

TlvxReportPage::TlvxReportPage(TComponent *AOwner)
    : TlvxPage(AOwner), m_columnPositions(new TStringList), m_hGuides(new TStringList),
      m_vGuides(new TStringList)
{
    SetBaseName(QStringLiteral("Page"));
    m_backPicture = std::make_unique<TlvxPictureView>();
    m_backPicture->SetName(QStringLiteral("_pagebackground"));
    m_backPicture->SetColor(clNone);
    m_backPicture->SetKeepAspectRatio(false);
    SetPaperSize(DMPAPER_A4);
}

TlvxReportPage::~TlvxReportPage()
{
    if (m_subReport)
        m_subReport->SetPage(nullptr);
    if (m_dataSet)
        m_dataSet->RemoveFreeNotification(this);
}

TlvxReportPage *TlvxReportPage::CreateInPreview(TComponent *AOwner, TlvxComponent *AReport)
{
    auto *page = new TlvxReportPage(AOwner);
    page->SetParentReport(AReport);
    return page;
}

void TlvxReportPage::Publish(TPublisher<TlvxReportPage> &P)
{
    using T = TlvxReportPage;
    P.Enum("Orientation", TPrinterOrientationInfo(), &T::Orientation, &T::SetOrientation).Default(poPortrait);
    P.Float("PaperWidth", &T::PaperWidth, &T::SetPaperWidth);
    P.Float("PaperHeight", &T::PaperHeight, &T::SetPaperHeight);
    P.Integer("PaperSize", &T::PaperSize, &T::SetPaperSize);
    P.Float("LeftMargin", &T::LeftMargin, &T::SetLeftMargin);
    P.Float("RightMargin", &T::RightMargin, &T::SetRightMargin);
    P.Float("TopMargin", &T::TopMargin, &T::SetTopMargin);
    P.Float("BottomMargin", &T::BottomMargin, &T::SetBottomMargin);
    P.Bool("MirrorMargins", &T::MirrorMargins, &T::SetMirrorMargins).Default(false);
    P.Integer("Columns", &T::Columns, &T::SetColumns).Default(0);
    P.Float("ColumnWidth", &T::ColumnWidth, &T::SetColumnWidth);
    P.Object("ColumnPositions", &T::ColumnPositions, &T::SetColumnPositions);
    P.Integer("Bin", &T::Bin, &T::SetBin).Default(7);
    P.Integer("BinOtherPages", &T::BinOtherPages, &T::SetBinOtherPages).Default(7);
    P.Object("BackPicture", &T::BackPicture, &T::SetBackPicture);
    P.Bool("BackPictureVisible", &T::BackPictureVisible, &T::SetBackPictureVisible).Default(true);
    P.Bool("BackPicturePrintable", &T::BackPicturePrintable, &T::SetBackPicturePrintable).Default(true);
    P.Bool("BackPictureStretched", &T::BackPictureStretched, &T::SetBackPictureStretched).Default(true);
    P.Integer("Color", &T::Color, &T::SetColor).Default(clNone);
    P.Object("Frame", &T::Frame, &T::SetFrame);
    P.Integer("PageCount", &T::PageCount, &T::SetPageCount).Default(1);
    P.Reference("DataSet", &T::DataSet, &T::SetDataSet);
    P.String("DataSetName", &T::DataSetName, &T::SetDataSetName);
    P.Enum("Duplex", TlvxDuplexModeInfo(), &T::Duplex, &T::SetDuplex).Default(dmNone);
    P.Bool("EndlessHeight", &T::EndlessHeight, &T::SetEndlessHeight).Default(false);
    P.Bool("EndlessWidth", &T::EndlessWidth, &T::SetEndlessWidth).Default(false);
    P.Bool("LargeDesignHeight", &T::LargeDesignHeight, &T::SetLargeDesignHeight).Default(false);
    P.Set("MirrorMode", TlvxMirrorControlModeInfo(), &T::MirrorMode, &T::SetMirrorMode)
        .Default(TlvxMirrorControlModes{});
    P.String("OutlineText", &T::OutlineText, &T::SetOutlineText);
    P.Bool("PrintIfEmpty", &T::PrintIfEmpty, &T::SetPrintIfEmpty).Default(true);
    P.Bool("PrintOnPreviousPage", &T::PrintOnPreviousPage, &T::SetPrintOnPreviousPage).Default(false);
    P.Bool("ShowTitleOnPreviousPage", &T::ShowTitleOnPreviousPage, &T::SetShowTitleOnPreviousPage)
        .Default(true);
    P.Bool("ResetPageNumbers", &T::ResetPageNumbers, &T::SetResetPageNumbers).Default(false);
    P.Bool("TitleBeforeHeader", &T::TitleBeforeHeader, &T::SetTitleBeforeHeader).Default(true);
    P.Object("HGuides", &T::HGuides, &T::SetHGuides);
    P.Object("VGuides", &T::VGuides, &T::SetVGuides);
    P.String("OnBeforePrint", &T::OnBeforePrint, &T::OnBeforePrint);
    P.String("OnAfterPrint", &T::OnAfterPrint, &T::OnAfterPrint);
    P.String("OnManualBuild", &T::OnManualBuild, &T::OnManualBuild);
}

QString TlvxReportPage::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obRepPage"));
}

void TlvxReportPage::UpdateDimensions()
{
    SetWidth(std::nearbyint(m_paperWidth * lvxMMToPixels));
    SetHeight(std::nearbyint(m_paperHeight * lvxMMToPixels));
}

void TlvxReportPage::SetPaperSize(int Value)
{
    m_paperSize = Value;
    if (Value >= DMPAPER_USER)
        return;
    long double w = 0, h = 0;
    if (lvxLookupPaperSize(Value, w, h)) {
        if (m_orientation == poLandscape)
            std::swap(w, h);
        m_paperWidth = w;
        m_paperHeight = h;
    }
    UpdateDimensions();
}

void TlvxReportPage::SetPaperWidth(long double Value)
{
    m_paperWidth = lvxRoundTo8(Value);
    m_paperSize = DMPAPER_USER;
    UpdateDimensions();
}

void TlvxReportPage::SetPaperHeight(long double Value)
{
    m_paperHeight = lvxRoundTo8(Value);
    m_paperSize = DMPAPER_USER;
    UpdateDimensions();
}

void TlvxReportPage::SetSizeAndDimensions(int ASize, long double AWidth, long double AHeight)
{
    m_paperSize = ASize;
    m_paperWidth = lvxRoundTo8(AWidth);
    m_paperHeight = lvxRoundTo8(AHeight);
    UpdateDimensions();
}

void TlvxReportPage::SetOrientation(TPrinterOrientation Value)
{
    if (Value != m_orientation) {
        std::swap(m_paperWidth, m_paperHeight);
        const long double l = m_leftMargin, r = m_rightMargin, t = m_topMargin, b = m_bottomMargin;
        if (Value == poLandscape) {
            m_leftMargin = t;
            m_rightMargin = b;
            m_topMargin = r;
            m_bottomMargin = l;
        } else {
            m_leftMargin = b;
            m_rightMargin = t;
            m_topMargin = l;
            m_bottomMargin = r;
        }
    }
    m_orientation = Value;
    UpdateDimensions();
}

void TlvxReportPage::SetDefaults()
{
    m_leftMargin = m_rightMargin = m_topMargin = m_bottomMargin = 10;
    const TlvxPrinterDefaults printer = lvxCurrentPrinterDefaults();
    m_paperSize = printer.DefPaper;
    m_paperWidth = printer.DefPaperWidth;
    m_paperHeight = printer.DefPaperHeight;
    m_orientation = printer.DefOrientation;
    UpdateDimensions();
}

void TlvxReportPage::SetColumns(int Value)
{
    m_columns = Value;
    m_columnPositions->Clear();
    if (Value < 1)
        return;
    m_columnWidth = (m_paperWidth - m_leftMargin - m_rightMargin) / Value;
    for (int i = 0; i < Value; ++i)
        m_columnPositions->Add(FloatToStr(double(i * m_columnWidth)));
}

TStrings *TlvxReportPage::ColumnPositions() const
{
    return m_columnPositions.get();
}

void TlvxReportPage::SetColumnPositions(TStrings *Value)
{
    copyLines(m_columnPositions.get(), Value);
}

TStrings *TlvxReportPage::HGuides() const
{
    return m_hGuides.get();
}

void TlvxReportPage::SetHGuides(TStrings *Value)
{
    copyLines(m_hGuides.get(), Value);
}

TStrings *TlvxReportPage::VGuides() const
{
    return m_vGuides.get();
}

void TlvxReportPage::SetVGuides(TStrings *Value)
{
    copyLines(m_vGuides.get(), Value);
}

void TlvxReportPage::ClearGuides()
{
    m_hGuides->Clear();
    m_vGuides->Clear();
}

TPicture *TlvxReportPage::BackPicture() const
{
    return m_backPicture->Picture();
}

void TlvxReportPage::SetBackPicture(TPicture *Value)
{
    if (TPicture *picture = BackPicture())
        picture->Assign(Value);
}

TColor TlvxReportPage::Color() const
{
    return m_backPicture->Color();
}

void TlvxReportPage::SetColor(TColor Value)
{
    m_backPicture->SetColor(Value);
}

void TlvxReportPage::SetDataSet(TlvxDataSet *Value)
{
    rebindNotified(this, m_dataSet, Value);
    m_dataSetName = m_dataSet ? m_dataSet->UserName() : QString();
}

QString TlvxReportPage::DataSetName() const
{
    return m_dataSet ? m_dataSet->UserName() : m_dataSetName;
}

void TlvxReportPage::SetDataSetName(const QString &Value)
{
    m_dataSetName = Value;
    rebindNotified(this, m_dataSet, FindDataSet(m_dataSet, Value));
}

void TlvxReportPage::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxPage::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent && AComponent == m_dataSet)
        m_dataSet = nullptr;
}

TlvxComponent *TlvxReportPage::FindBand(TClass BandClass) const
{
    for (TlvxComponent *c : Objects())
        if (c->InheritsFrom(BandClass))
            return c;
    return nullptr;
}

void TlvxReportPage::AlignChildren(bool IgnoreInvisible, int MirrorModes)
{
    const long double printableWidth = (m_paperWidth - m_leftMargin - m_rightMargin) * lvxMMToPixels;
    const long double printableHeight = (m_paperHeight - m_topMargin - m_bottomMargin) * lvxMMToPixels;
    SetWidth(printableWidth);
    SetHeight(printableHeight);
    TlvxPage::AlignChildren(IgnoreInvisible, MirrorModes);
    for (TlvxComponent *c : Objects()) {
        auto *band = dynamic_cast<TlvxBand *>(c);
        if (!band)
            continue;
        // Bands that belong to the whole page span it; the others take one
        // column when the page has several.
        const bool pageWide = dynamic_cast<TlvxNullBand *>(band) || dynamic_cast<TlvxReportSummary *>(band)
            || dynamic_cast<TlvxPageHeader *>(band) || dynamic_cast<TlvxPageFooter *>(band)
            || dynamic_cast<TlvxReportTitle *>(band) || dynamic_cast<TlvxOverlay *>(band);
        if (band->Vertical())
            band->SetHeight(printableHeight - band->Top());
        else if (m_columns > 1 && !pageWide)
            band->SetWidth(m_columnWidth * lvxMMToPixels);
        else
            band->SetWidth(Width() - band->Left());
        band->DoMirror(MirrorModes);
        band->AlignChildren(IgnoreInvisible, MirrorModes);
    }
    UpdateDimensions();
}

void TlvxReportPage::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                          long double OffsetY)
{
    TlvxPage::Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    TlvxPictureView *back = m_backPicture.get();
    if (m_backPictureStretched) {
        back->SetWidth((m_paperWidth - m_leftMargin - m_rightMargin) * lvxMMToPixels);
        back->SetHeight((m_paperHeight - m_topMargin - m_bottomMargin) * lvxMMToPixels);
    } else if (TPicture *picture = BackPicture()) {
        back->SetWidth(picture->Width());
        back->SetHeight(picture->Height());
    }
    if (!m_backPictureVisible || (IsPrinting() && !m_backPicturePrintable))
        return;
    // The picture fills the area it is given.
    back->SetKeepAspectRatio(false);
    back->SetStretched(true);
    back->Draw(Canvas, ScaleX, ScaleY, OffsetX + ScaleX * m_leftMargin * lvxMMToPixels,
               OffsetY + ScaleY * m_topMargin * lvxMMToPixels);
}

TlvxDataPage::TlvxDataPage(TComponent *AOwner) : TlvxPage(AOwner)
{
    SetWidth(1000);
    SetHeight(1000);
}

void TlvxDataPage::Publish(TPublisher<TlvxDataPage> &P)
{
    P.Float("Left", &TlvxComponent::Left, &TlvxComponent::SetLeft);
    P.Float("Top", &TlvxComponent::Top, &TlvxComponent::SetTop);
    P.Float("Width", &TlvxComponent::Width, &TlvxComponent::SetWidth);
    P.Float("Height", &TlvxComponent::Height, &TlvxComponent::SetHeight);
}

QString TlvxDataPage::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obDataPage"));
}

// ----- bands

void TlvxFillGaps::Publish(TPublisher<TlvxFillGaps> &P)
{
    P.Integer("Top", &TlvxFillGaps::Top, &TlvxFillGaps::Top).Default(0);
    P.Integer("Left", &TlvxFillGaps::Left, &TlvxFillGaps::Left).Default(0);
    P.Integer("Bottom", &TlvxFillGaps::Bottom, &TlvxFillGaps::Bottom).Default(0);
    P.Integer("Right", &TlvxFillGaps::Right, &TlvxFillGaps::Right).Default(0);
}

void TlvxFillGaps::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxFillGaps *>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    Top = s->Top;
    Left = s->Left;
    Bottom = s->Bottom;
    Right = s->Right;
}

TlvxBand::TlvxBand(TComponent *AOwner)
    : TlvxReportComponent(AOwner), m_fill(new TlvxBrushFill), m_fillGap(new TlvxFillGaps), m_frame(new TlvxFrame)
{
    SetLvComponentStyle(lvComponentStyle() + TlvxComponentStyle{csAcceptsLvxComponents});
}

TlvxBand::~TlvxBand()
{
    if (m_child)
        m_child->RemoveFreeNotification(this);
}

void TlvxBand::Publish(TPublisher<TlvxBand> &P)
{
    using T = TlvxBand;
    P.Object("Font", &TlvxComponent::Font, &TlvxComponent::SetFont).Stored(&TlvxComponent::IsFontStored);
    P.Bool("ParentFont", &TlvxComponent::ParentFont, &TlvxComponent::SetParentFont).Default(true);
    P.Float("Left", &TlvxComponent::Left, &TlvxComponent::SetLeft);
    P.Float("Top", &TlvxComponent::Top, &TlvxComponent::SetTop);
    P.Float("Width", &TlvxComponent::Width, &TlvxComponent::SetWidth);
    P.Float("Height", &TlvxComponent::Height, &TlvxComponent::SetHeight);
    P.Set("Restrictions", TlvxRestrictionInfo(), &TlvxComponent::Restrictions, &TlvxComponent::SetRestrictions)
        .Default(TlvxRestrictions{});
    P.Bool("Visible", &TlvxComponent::Visible, &TlvxComponent::SetVisible).Default(true);
    P.String("OnBeforePrint", &T::OnBeforePrint, &T::OnBeforePrint);
    P.String("OnAfterPrint", &T::OnAfterPrint, &T::OnAfterPrint);
    P.String("OnAfterCalcHeight", &T::OnAfterCalcHeight, &T::OnAfterCalcHeight);
    P.Bool("Vertical", &T::Vertical, &T::SetVertical).Default(false);
    // The kind of fill comes before the fill, so a reader has the right
    // kind of fill when the fill's own attributes arrive.
    P.Enum("FillType", TlvxFillTypeInfo(), &T::FillType, &T::SetFillType).Default(ftBrush);
    P.Object("Fill", &T::Fill, &T::SetFill);
    P.Object("FillGap", &T::FillGap, &T::SetFillGap);
    P.Object("Frame", &T::Frame, &T::SetFrame);
}

// The properties a band kind publishes beyond the base's, one line each.
namespace {

template <class T> void publishAllowSplit(TPublisher<T> &P)
{
    P.Bool("AllowSplit", &TlvxBand::AllowSplit, &TlvxBand::SetAllowSplit).Default(false);
}
template <class T> void publishChild(TPublisher<T> &P)
{
    P.Reference("Child", &TlvxBand::Child, &TlvxBand::SetChild);
}
template <class T> void publishKeepChild(TPublisher<T> &P)
{
    P.Bool("KeepChild", &TlvxBand::KeepChild, &TlvxBand::SetKeepChild).Default(false);
}
template <class T> void publishOutlineText(TPublisher<T> &P)
{
    P.String("OutlineText", &TlvxBand::OutlineText, &TlvxBand::SetOutlineText);
}
template <class T> void publishPrintChildIfInvisible(TPublisher<T> &P)
{
    P.Bool("PrintChildIfInvisible", &TlvxBand::PrintChildIfInvisible, &TlvxBand::SetPrintChildIfInvisible)
        .Default(false);
}
template <class T> void publishStartNewPage(TPublisher<T> &P)
{
    P.Bool("StartNewPage", &TlvxBand::StartNewPage, &TlvxBand::SetStartNewPage).Default(false);
}
template <class T> void publishStretched(TPublisher<T> &P)
{
    P.Bool("Stretched", &TlvxBand::Stretched, &TlvxBand::SetStretched).Default(false);
}
template <class T> void publishShiftEngine(TPublisher<T> &P)
{
    P.Enum("ShiftEngine", TlvxShiftEngineKindInfo(), &TlvxBand::ShiftEngine, &TlvxBand::SetShiftEngine)
        .Default(seTree);
}

// The set of the report title, the summary, the child band and others.
template <class T> void publishTitleSet(TPublisher<T> &P)
{
    publishAllowSplit(P);
    publishChild(P);
    publishKeepChild(P);
    publishPrintChildIfInvisible(P);
    publishStartNewPage(P);
    publishStretched(P);
    publishShiftEngine(P);
}

const TClass *bandNumberTable()
{
    static const TClass table[18] = {
        TlvxReportTitle::StaticClass(),   TlvxReportSummary::StaticClass(), TlvxPageHeader::StaticClass(),
        TlvxPageFooter::StaticClass(),    TlvxHeader::StaticClass(),        TlvxFooter::StaticClass(),
        TlvxMasterData::StaticClass(),    TlvxDetailData::StaticClass(),    TlvxSubdetailData::StaticClass(),
        TlvxDataBand4::StaticClass(),     TlvxDataBand5::StaticClass(),     TlvxDataBand6::StaticClass(),
        TlvxGroupHeader::StaticClass(),   TlvxGroupFooter::StaticClass(),   TlvxChild::StaticClass(),
        TlvxColumnHeader::StaticClass(),  TlvxColumnFooter::StaticClass(),  TlvxOverlay::StaticClass(),
    };
    return table;
}

} // namespace

void TlvxReportTitle::Publish(TPublisher<TlvxReportTitle> &P)
{
    publishTitleSet(P);
}

void TlvxReportSummary::Publish(TPublisher<TlvxReportSummary> &P)
{
    publishTitleSet(P);
}

void TlvxPageHeader::Publish(TPublisher<TlvxPageHeader> &P)
{
    publishChild(P);
    publishPrintChildIfInvisible(P);
    P.Bool("PrintOnFirstPage", &TlvxPageHeader::PrintOnFirstPage, &TlvxPageHeader::PrintOnFirstPage).Default(true);
    publishStretched(P);
    publishShiftEngine(P);
}

void TlvxPageFooter::Publish(TPublisher<TlvxPageFooter> &P)
{
    P.Bool("PrintOnFirstPage", &TlvxPageFooter::PrintOnFirstPage, &TlvxPageFooter::PrintOnFirstPage).Default(true);
    P.Bool("PrintOnLastPage", &TlvxPageFooter::PrintOnLastPage, &TlvxPageFooter::PrintOnLastPage).Default(true);
}

void TlvxHeader::Publish(TPublisher<TlvxHeader> &P)
{
    publishAllowSplit(P);
    publishChild(P);
    publishKeepChild(P);
    publishPrintChildIfInvisible(P);
    P.Bool("ReprintOnNewPage", &TlvxHeader::ReprintOnNewPage, &TlvxHeader::ReprintOnNewPage).Default(false);
    publishStartNewPage(P);
    publishStretched(P);
    publishShiftEngine(P);
}

void TlvxFooter::Publish(TPublisher<TlvxFooter> &P)
{
    publishAllowSplit(P);
    publishChild(P);
    publishKeepChild(P);
    publishPrintChildIfInvisible(P);
    publishStretched(P);
    publishShiftEngine(P);
}

void TlvxGroupHeader::Publish(TPublisher<TlvxGroupHeader> &P)
{
    using T = TlvxGroupHeader;
    publishAllowSplit(P);
    publishChild(P);
    P.String("Condition", &T::Condition, &T::Condition);
    P.Bool("DrillDown", &T::DrillDown, &T::DrillDown).Default(false);
    P.Bool("ExpandDrillDown", &T::ExpandDrillDown, &T::ExpandDrillDown).Default(false);
    publishKeepChild(P);
    P.Bool("KeepTogether", &T::KeepTogether, &T::KeepTogether).Default(false);
    P.Bool("ReprintOnNewPage", &T::ReprintOnNewPage, &T::ReprintOnNewPage).Default(false);
    publishOutlineText(P);
    publishPrintChildIfInvisible(P);
    P.Bool("ResetPageNumbers", &T::ResetPageNumbers, &T::ResetPageNumbers).Default(false);
    P.Bool("ShowFooterIfDrillDown", &T::ShowFooterIfDrillDown, &T::ShowFooterIfDrillDown).Default(false);
    P.Bool("ShowChildIfDrillDown", &T::ShowChildIfDrillDown, &T::ShowChildIfDrillDown).Default(false);
    publishStartNewPage(P);
    publishStretched(P);
    publishShiftEngine(P);
    P.String("DrillName", &T::DrillName, &T::DrillName);
}

void TlvxGroupFooter::Publish(TPublisher<TlvxGroupFooter> &P)
{
    publishAllowSplit(P);
    publishChild(P);
    P.Bool("HideIfSingleDataRecord", &TlvxGroupFooter::HideIfSingleDataRecord,
           &TlvxGroupFooter::HideIfSingleDataRecord)
        .Default(false);
    publishKeepChild(P);
    publishPrintChildIfInvisible(P);
    publishStretched(P);
    publishShiftEngine(P);
}

void TlvxChild::Publish(TPublisher<TlvxChild> &P)
{
    publishTitleSet(P);
    P.Integer("ToNRows", &TlvxChild::ToNRows, &TlvxChild::ToNRows).Default(0);
    P.Enum("ToNRowsMode", TlvxToNRowsModeInfo(), &TlvxChild::ToNRowsMode, &TlvxChild::ToNRowsMode).Default(rmCount);
}

void TlvxColumnHeader::Publish(TPublisher<TlvxColumnHeader> &P)
{
    publishChild(P);
    publishStretched(P);
    publishShiftEngine(P);
}

void TlvxOverlay::Publish(TPublisher<TlvxOverlay> &P)
{
    P.Bool("PrintOnTop", &TlvxOverlay::PrintOnTop, &TlvxOverlay::PrintOnTop).Default(false);
}

QString TlvxBand::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obBand"));
}

int TlvxBand::BandNumber() const
{
    const TClass *table = bandNumberTable();
    int number = 0;
    for (int i = 0; i < 18; ++i)
        if (InheritsFrom(table[i]))
            number = i;
    return number;
}

QString TlvxBand::BandName() const
{
    QString s = ClassName();
    if (s.startsWith(QLatin1String("Tlvx")))
        s.remove(0, 4);
    s.remove(QLatin1String("Band"));
    return s;
}

void TlvxBand::SetChild(TlvxChild *Value)
{
    for (const TlvxBand *b = Value; b; b = b->m_child)
        if (b == this)
            throw Exception(lvxResources()->Get(QStringLiteral("clCirRefNotAllow")));
    if (m_child == Value)
        return;
    if (m_child)
        m_child->RemoveFreeNotification(this);
    m_child = Value;
    if (m_child)
        m_child->FreeNotification(this);
}

void TlvxBand::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxReportComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent && AComponent == m_child)
        m_child = nullptr;
}

void TlvxBand::SetFillType(TlvxFillType Value)
{
    if (Value == FillType())
        return;
    if (TlvxCustomFill *fill = lvxCreateFill(Value))
        m_fill.reset(fill);
}

void TlvxBand::SetFill(TlvxCustomFill *Value)
{
    SetFillType(lvxGetFillType(Value));
    if (Value)
        m_fill->Assign(Value);
}

void TlvxBand::SetLeft(long double Value)
{
    TlvxReportComponent::SetLeft(isDMPPage(Parent()) ? snapTo(Value, 9.6L) : Value);
}

void TlvxBand::SetTop(long double Value)
{
    TlvxReportComponent::SetTop(isDMPPage(Parent()) ? snapTo(Value, 17) : Value);
}

void TlvxBand::SetHeight(long double Value)
{
    TlvxReportComponent::SetHeight(isDMPPage(Parent()) ? snapTo(Value, 17) : Value);
}

bool TlvxBand::HasNothingToPaint() const
{
    auto *brush = dynamic_cast<const TlvxBrushFill *>(m_fill.get());
    return brush && brush->BackColor() == clNone && brush->ForeColor() == clBlack && brush->Style() == bsSolid
        && m_frame->Typ().IsEmpty();
}

void TlvxBand::CreateFillMemo()
{
    if (dynamic_cast<TlvxNullBand *>(this) || HasNothingToPaint())
        return;
    if (!m_fillMemo)
        m_fillMemo = new TlvxMemoView(this);
    m_fillMemo->SetAlign(baHidden);
    m_fillMemo->SetParent(this);
    m_fillMemo->SetFillType(FillType());
    m_fillMemo->SetFill(m_fill.get());
    m_fillMemo->SetFrame(m_frame.get());
    // Each gap narrows the side it names.
    m_fillMemo->SetTop(m_fillGap->Top);
    m_fillMemo->SetLeft(m_fillGap->Left);
    m_fillMemo->SetWidth(Width() - m_fillGap->Left - m_fillGap->Right);
    m_fillMemo->SetHeight(Height() - m_fillGap->Top - m_fillGap->Bottom);
    Objects().Move(Objects().IndexOf(m_fillMemo), 0);
}

void TlvxBand::DisposeFillMemo()
{
    delete m_fillMemo;
    m_fillMemo = nullptr;
}

void TlvxBand::ObjectListNotify(TlvxComponent *Item, TlvxListAction Action)
{
    if (Item == m_fillMemo && Action != TlvxListAction::Added)
        m_fillMemo = nullptr;
    TlvxReportComponent::ObjectListNotify(Item, Action);
}

// ----- data band

TlvxDataBand::TlvxDataBand(TComponent *AOwner) : TlvxBand(AOwner), m_virtualDataSet(new TlvxUserDataSet)
{
    m_virtualDataSet->SetRangeEnd(reCount);
}

TlvxDataBand::~TlvxDataBand()
{
    if (m_dataSet)
        m_dataSet->RemoveFreeNotification(this);
}

void TlvxDataBand::Publish(TPublisher<TlvxDataBand> &P)
{
    using T = TlvxDataBand;
    publishAllowSplit(P);
    publishChild(P);
    P.Float("ColumnGap", &T::ColumnGap, &T::SetColumnGap);
    P.Float("ColumnWidth", &T::ColumnWidth, &T::SetColumnWidth);
    P.Integer("Columns", &T::Columns, &T::SetColumns).Default(0);
    P.Reference("DataSet", &T::DataSet, &T::SetDataSet);
    P.String("DataSetName", &T::DataSetName, &T::SetDataSetName);
    P.String("Filter", &T::Filter, &T::SetFilter);
    P.Bool("FooterAfterEach", &T::FooterAfterEach, &T::SetFooterAfterEach).Default(false);
    publishKeepChild(P);
    P.Bool("KeepFooter", &T::KeepFooter, &T::SetKeepFooter).Default(false);
    P.Bool("KeepHeader", &T::KeepHeader, &T::SetKeepHeader).Default(false);
    P.Bool("KeepTogether", &T::KeepTogether, &T::SetKeepTogether).Default(false);
    publishOutlineText(P);
    publishPrintChildIfInvisible(P);
    P.Bool("PrintIfDetailEmpty", &T::PrintIfDetailEmpty, &T::SetPrintIfDetailEmpty).Default(false);
    P.Integer("RowCount", &T::RowCount, &T::SetRowCount).Default(0);
    publishStartNewPage(P);
    publishStretched(P);
    publishShiftEngine(P);
    P.String("OnMasterDetail", &T::OnMasterDetail, &T::OnMasterDetail);
}

QString TlvxDataBand::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obDataBand"));
}

void TlvxDataBand::SetCurColumn(int Value)
{
    if (Value > m_columns)
        Value = 1;
    m_curColumn = Value;
    if (m_curColumn == 1)
        FMaxY = 0;
    // Straight into the bounds: a column position is never snapped.
    TlvxComponent::SetLeft((m_columnWidth + m_columnGap) * (m_curColumn - 1));
}

void TlvxDataBand::SetRowCount(int Value)
{
    m_rowCount = Value;
    m_virtualDataSet->SetRangeEndCount(Value);
}

void TlvxDataBand::SetDataSet(TlvxDataSet *Value)
{
    rebindNotified(this, m_dataSet, Value);
    m_dataSetName = m_dataSet ? m_dataSet->UserName() : QString();
}

QString TlvxDataBand::DataSetName() const
{
    return m_dataSet ? m_dataSet->UserName() : m_dataSetName;
}

void TlvxDataBand::SetDataSetName(const QString &Value)
{
    m_dataSetName = Value;
    rebindNotified(this, m_dataSet, FindDataSet(m_dataSet, Value));
}

void TlvxDataBand::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxBand::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent && AComponent == m_dataSet)
        m_dataSet = nullptr;
}

QString TlvxGroupHeader::Diff(TlvxComponent *AComponent)
{
    QString out = TlvxBand::Diff(AComponent);
    if (DrillDown)
        out += diffItem(QStringLiteral("DrillName"), DrillName);
    return out;
}

// ----- subreport

TlvxSubreport::TlvxSubreport(TComponent *AOwner) : TlvxView(AOwner)
{
    SetLvComponentStyle(lvComponentStyle() - TlvxComponentStyle{csPreviewVisible});
    Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    Font()->SetName(QStringLiteral("Tahoma"));
    Font()->SetSize(8);
    SetColor(12632256);
}

TlvxSubreport::~TlvxSubreport()
{
    if (m_page)
        m_page->SetSubReport(nullptr);
}

void TlvxSubreport::Publish(TPublisher<TlvxSubreport> &P)
{
    P.Reference("Page", &TlvxSubreport::Page, &TlvxSubreport::SetPage);
    P.Bool("PrintOnParent", &TlvxSubreport::PrintOnParent, &TlvxSubreport::SetPrintOnParent).Default(false);
}

QString TlvxSubreport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obSubRep"));
}

void TlvxSubreport::SetPage(TlvxReportPage *Value)
{
    // A page is printed by one subreport at a time.
    if (m_page && m_page != Value && m_page->SubReport() == this)
        m_page->SetSubReport(nullptr);
    m_page = Value;
    if (m_page)
        m_page->SetSubReport(this);
}

void TlvxSubreport::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                         long double OffsetY)
{
    TlvxView::Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    Canvas->Font()->Assign(Font());
    Canvas->SetBkMode(TRANSPARENT);
    Canvas->TextOut(FX + 2, FY + 2, Name());
}

// ----- the report's dataset list

void TlvxDataSetItem::Publish(TPublisher<TlvxDataSetItem> &P)
{
    P.Reference("DataSet", &TlvxDataSetItem::DataSet, &TlvxDataSetItem::SetDataSet);
    P.String("DataSetName", &TlvxDataSetItem::DataSetName, &TlvxDataSetItem::SetDataSetName);
}

void TlvxDataSetItem::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxDataSetItem *>(Source);
    if (!s) {
        TCollectionItem::Assign(Source);
        return;
    }
    m_dataSet = s->m_dataSet;
    m_dataSetName = s->m_dataSetName;
}

void TlvxDataSetItem::SetDataSet(TlvxDataSet *Value)
{
    m_dataSet = Value;
    m_dataSetName = Value ? Value->UserName() : QString();
}

QString TlvxDataSetItem::DataSetName() const
{
    return m_dataSet ? m_dataSet->UserName() : m_dataSetName;
}

void TlvxDataSetItem::SetDataSetName(const QString &Value)
{
    m_dataSetName = Value;
    if (Value.isEmpty()) {
        m_dataSet = nullptr;
        return;
    }
    auto *list = dynamic_cast<TlvxReportDataSets *>(Collection());
    if (list && list->Report())
        m_dataSet = list->Report()->FindDataSet(nullptr, Value);
}

TlvxReportDataSets::TlvxReportDataSets(TlvxComponent *AReport)
    : TCollection(TlvxDataSetItem::StaticClass(), AReport), m_report(AReport)
{
}

TlvxDataSetItem *TlvxReportDataSets::Items(int Index) const
{
    return static_cast<TlvxDataSetItem *>(TCollection::Items(Index));
}

void TlvxReportDataSets::Add(TlvxDataSet *ds)
{
    static_cast<TlvxDataSetItem *>(TCollection::Add())->SetDataSet(ds);
}

TlvxDataSetItem *TlvxReportDataSets::Find(TlvxDataSet *ds) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->DataSet() == ds)
            return Items(i);
    return nullptr;
}

TlvxDataSetItem *TlvxReportDataSets::Find(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        TlvxDataSet *ds = Items(i)->DataSet();
        if (ds && (ds->UserName().compare(Name, Qt::CaseInsensitive) == 0
                   || ds->Name().compare(Name, Qt::CaseInsensitive) == 0))
            return Items(i);
    }
    return nullptr;
}

void TlvxReportDataSets::Delete(const QString &Name)
{
    for (int i = 0; i < Count(); ++i) {
        TlvxDataSet *ds = Items(i)->DataSet();
        if (ds && ds->UserName().compare(Name, Qt::CaseInsensitive) == 0) {
            delete Items(i);
            return;
        }
    }
}

void TlvxReportDataSets::Initialize()
{
    for (int i = 0; i < Count(); ++i)
        if (TlvxDataSet *ds = Items(i)->DataSet()) {
            ds->SetReportRef(m_report);
            ds->Initialize();
        }
}

void TlvxReportDataSets::Finalize()
{
    for (int i = 0; i < Count(); ++i)
        if (TlvxDataSet *ds = Items(i)->DataSet())
            ds->Finalize();
}

// ---------------------------------------------------------------------------
// Runtime service bases, export filter protocol, expression cache and
// post-processor
// ---------------------------------------------------------------------------

// ----------------------------------------------------------------- engine base

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomEngine)

TClass lvxCompressorClass = nullptr;
TClass lvxCrypterClass = nullptr;

TlvxCustomEngine::TlvxCustomEngine(TlvxComponent *AReport)
    : m_notifyList(std::make_unique<TList>()), m_report(AReport)
{
}

TlvxCustomEngine::~TlvxCustomEngine() = default;

void TlvxCustomEngine::Publish(TPublisher<TlvxCustomEngine> &P)
{
    using E = TlvxCustomEngine;
    P.Integer("CurColumn", &E::CurColumn, &E::SetCurColumn);
    P.Integer("CurVColumn", &E::CurVColumn, &E::SetCurVColumn);
    P.Float("CurX", &E::CurX, &E::SetCurX);
    P.Float("CurY", &E::CurY, &E::SetCurY);
    P.Bool("DoublePass", &E::DoublePass);
    P.Bool("FinalPass", &E::FinalPass, &E::SetFinalPass);
    P.Float("PageHeight", &E::PageHeight, &E::SetPageHeight);
    P.Float("PageWidth", &E::PageWidth, &E::SetPageWidth);
    P.Float("StartDate", &E::StartDate, &E::SetStartDate);
    P.Float("StartTime", &E::StartTime, &E::SetStartTime);
    P.Integer("TotalPages", &E::TotalPages, &E::SetTotalPages);
    P.Bool("SecondScriptCall", &E::SecondScriptCall, &E::SetSecondScriptCall);
}

bool TlvxCustomEngine::DoublePass() const
{
    const TlvxEngineOptions *options = m_report ? m_report->EngineOptions() : nullptr;
    return options && options->DoublePass();
}

void TlvxCustomEngine::EndPage() { AbstractError(); }
void TlvxCustomEngine::NewColumn() { AbstractError(); }
void TlvxCustomEngine::NewPage() { AbstractError(); }
void TlvxCustomEngine::PrepareShiftTree(TlvxReportComponent *) { AbstractError(); }
TlvxBand *TlvxCustomEngine::ShowBand(TlvxBand *) { AbstractError(); }
void TlvxCustomEngine::ShowBand(TClass) { AbstractError(); }
void TlvxCustomEngine::Stretch(TlvxReportComponent *) { AbstractError(); }
void TlvxCustomEngine::UnStretch(TlvxReportComponent *) { AbstractError(); }
long double TlvxCustomEngine::HeaderHeight() { AbstractError(); }
long double TlvxCustomEngine::FooterHeight() { AbstractError(); }
long double TlvxCustomEngine::FreeSpace() { AbstractError(); }
Variant TlvxCustomEngine::GetAggregateValue(const QString &, const QString &, TlvxBand *, int) { AbstractError(); }
void TlvxCustomEngine::ProcessObject(TlvxView *) { AbstractError(); }
bool TlvxCustomEngine::Run(bool, bool, TlvxPage *) { AbstractError(); }

void TlvxCustomEngine::ShowBandByName(const QString &BandName)
{
    TlvxComponent *band = m_report ? m_report->FindObject(BandName) : nullptr;
    // Anything but a band of that name outputs nothing.
    ShowBand(dynamic_cast<TlvxBand *>(band));
}

void TlvxCustomEngine::StopReport()
{
    if (m_report)
        m_report->SetTerminated(true);
}

// ----------------------------------------------------------------- prepared pages base

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomPreviewPages)

TlvxCustomPreviewPages::TlvxCustomPreviewPages(TlvxComponent *AReport)
    : FPostProcessor(std::make_unique<TlvxPostProcessor>()), m_report(AReport)
{
    InitOutline();
}

TlvxCustomPreviewPages::~TlvxCustomPreviewPages()
{
    m_outline.reset();
    FPostProcessor.reset();
}

TlvxCustomOutline *TlvxCustomPreviewPages::CreateOutline()
{
    return new TlvxCustomOutline(this);
}

void TlvxCustomPreviewPages::InitOutline()
{
    m_outline.reset(CreateOutline());
}

int TlvxCustomPreviewPages::GetCount() { AbstractError(); }
TlvxReportPage *TlvxCustomPreviewPages::GetPage(int) { AbstractError(); }
TlvxPoint TlvxCustomPreviewPages::GetPageSize(int) { AbstractError(); }
void TlvxCustomPreviewPages::Clear() { AbstractError(); }
void TlvxCustomPreviewPages::Initialize() { AbstractError(); }
void TlvxCustomPreviewPages::AddObject(TlvxComponent *) { AbstractError(); }
void TlvxCustomPreviewPages::AddPage(TlvxReportPage *) { AbstractError(); }
void TlvxCustomPreviewPages::AddSourcePage(TlvxReportPage *) { AbstractError(); }
void TlvxCustomPreviewPages::AddToSourcePage(TlvxComponent *) { AbstractError(); }
void TlvxCustomPreviewPages::BeginPass() { AbstractError(); }
void TlvxCustomPreviewPages::ClearFirstPassPages() { AbstractError(); }
void TlvxCustomPreviewPages::CutObjects(int) { AbstractError(); }
void TlvxCustomPreviewPages::DeleteObjects(int) { AbstractError(); }
void TlvxCustomPreviewPages::DeleteAnchors(int) { AbstractError(); }
void TlvxCustomPreviewPages::Finish() { AbstractError(); }
void TlvxCustomPreviewPages::IncLogicalPageNumber() { AbstractError(); }
void TlvxCustomPreviewPages::ResetLogicalPageNumber() { AbstractError(); }
void TlvxCustomPreviewPages::PasteObjects(long double, long double) { AbstractError(); }
void TlvxCustomPreviewPages::ShiftAnchors(int, int) { AbstractError(); }
void TlvxCustomPreviewPages::AddPicture(TlvxPictureView *) { AbstractError(); }
bool TlvxCustomPreviewPages::BandExists(TlvxBand *) { AbstractError(); }
int TlvxCustomPreviewPages::GetCurPosition() { AbstractError(); }
int TlvxCustomPreviewPages::GetAnchorCurPosition() { AbstractError(); }
long double TlvxCustomPreviewPages::GetLastY(long double) { AbstractError(); }
int TlvxCustomPreviewPages::GetLogicalPageNo() { AbstractError(); }
int TlvxCustomPreviewPages::GetLogicalTotalPages() { AbstractError(); }
void TlvxCustomPreviewPages::AddEmptyPage(int) { AbstractError(); }
void TlvxCustomPreviewPages::DeletePage(int) { AbstractError(); }
void TlvxCustomPreviewPages::ModifyPage(int, TlvxReportPage *) { AbstractError(); }
void TlvxCustomPreviewPages::ModifyObject(TlvxComponent *) { AbstractError(); }
void TlvxCustomPreviewPages::DrawPage(int, TCanvas *, long double, long double, long double, long double, bool)
{
    AbstractError();
}
void TlvxCustomPreviewPages::ObjectOver(int, int, int, int, quint32, long double, long double, long double,
                                        TlvxPreviewIntEventParams &)
{
    AbstractError();
}
void TlvxCustomPreviewPages::AddFrom(TlvxComponent *) { AbstractError(); }
void TlvxCustomPreviewPages::LoadFromStream(TStream *, bool) { AbstractError(); }
void TlvxCustomPreviewPages::SaveToStream(TStream *) { AbstractError(); }
bool TlvxCustomPreviewPages::SaveToFilter(TlvxCustomIOTransport *, const QString &) { AbstractError(); }
bool TlvxCustomPreviewPages::LoadFromFile(const QString &, bool) { AbstractError(); }
void TlvxCustomPreviewPages::SaveToFile(const QString &) { AbstractError(); }
bool TlvxCustomPreviewPages::Print() { AbstractError(); }
bool TlvxCustomPreviewPages::Export(TlvxCustomExportFilter *) { AbstractError(); }

// ----------------------------------------------------------------- outline base

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomOutline)

int TlvxCustomOutline::GetCount() { AbstractError(); }
void TlvxCustomOutline::AddItem(const QString &, int) { AbstractError(); }
void TlvxCustomOutline::DeleteItems(TlvxXMLItem *) { AbstractError(); }
void TlvxCustomOutline::LevelDown(int) { AbstractError(); }
void TlvxCustomOutline::LevelRoot() { AbstractError(); }
void TlvxCustomOutline::LevelUp() { AbstractError(); }
void TlvxCustomOutline::GetItem(int, QString &, int &, int &) { AbstractError(); }
void TlvxCustomOutline::ShiftItems(TlvxXMLItem *, int) { AbstractError(); }
TlvxXMLItem *TlvxCustomOutline::GetCurPosition() { AbstractError(); }

TlvxCustomEngine *TlvxCustomOutline::Engine() const
{
    return m_previewPages ? m_previewPages->Engine() : nullptr;
}

// ----------------------------------------------------------------- in-place editors

QUIRAMOR_IMPLEMENT_CLASS(TlvxInPlaceEditor)
QUIRAMOR_IMPLEMENT_CLASS(TlvxComponentEditorsRegItem)
QUIRAMOR_IMPLEMENT_CLASS(TlvxComponentEditorsClasses)
QUIRAMOR_IMPLEMENT_CLASS(TlvxComponentEditorsManager)

TlvxInPlaceEditor::TlvxInPlaceEditor(TClass aClassRef, QWidget *aOwner) : FOwner(aOwner), FClassRef(aClassRef) {}

TlvxInPlaceEditor::~TlvxInPlaceEditor()
{
    if (FComponent)
        FComponent->SetEditorsManager(nullptr);
}

TRect TlvxInPlaceEditor::GetActiveRect() { return TRect(); }

void TlvxInPlaceEditor::DoFinishInPlace(TObject *, bool Refresh, bool Modified)
{
    if (!FOnFinishInPlace)
        return;
    // Taken out first: the callback may start another edit.
    TlvxOnFinishInPlaceEdit finish = std::move(FOnFinishInPlace);
    FOnFinishInPlace = nullptr;
    finish(FComponent, Refresh, Modified);
}

void TlvxInPlaceEditor::CopyGoupContent(TlvxComponent *CopyFrom, TlvxInteractiveEventsParams &EventParams,
                                        TStream *Buffer, TlvxCopyPasteType CopyAs)
{
    CopyContent(CopyFrom, EventParams, Buffer, CopyAs);
}

void TlvxInPlaceEditor::PasteGoupContent(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams,
                                         TStream *Buffer, TlvxCopyPasteType PasteAs)
{
    PasteContent(PasteTo, EventParams, Buffer, PasteAs);
}

void TlvxInPlaceEditor::SetOffset(long double aOffsetX, long double aOffsetY, long double aScale)
{
    FOffsetX = aOffsetX;
    FOffsetY = aOffsetY;
    FScale = aScale;
}

void TlvxInPlaceEditor::SetComponent(TlvxComponent *Value)
{
    if (Value == FComponent)
        return;
    if (Value && FLocked) {
        Value->SetEditorsManager(nullptr);
        return;
    }
    if (FComponent) {
        EditInPlaceDone();
        FComponent->SetEditorsManager(nullptr);
    }
    FComponent = Value;
    if (Value)
        Value->SetEditorsManager(FEditors ? FEditors->FindEditors(Value) : nullptr);
}

void TlvxInPlaceEditor::ComponentFreed(TlvxComponent *AComponent)
{
    if (FComponent != AComponent || !AComponent)
        return;
    FComponent = nullptr;
    ComponentGone();
}

TlvxComponentEditorsClasses::~TlvxComponentEditorsClasses()
{
    for (int i = 0; i < Count(); ++i)
        delete GetObject(i);
}

void TlvxComponentEditorsClasses::Register(TClass ComponentClass,
                                           const QList<TlvxInPlaceEditorClass> &ComponentEditors,
                                           const QList<TlvxComponentEditorVisibility> &EditorsVisibility)
{
    if (ComponentEditors.isEmpty() || !ComponentClass)
        return;
    const QString name = ComponentClass->ClassName();
    const int i = IndexOf(name);
    TlvxComponentEditorsRegItem *item = nullptr;
    if (i >= 0) {
        item = EditorsClasses(i);
    } else {
        item = new TlvxComponentEditorsRegItem(ComponentClass);
        AddObject(name, item);
    }
    for (qsizetype k = 0; k < ComponentEditors.size(); ++k) {
        item->FEditorsGlasses.append(ComponentEditors[k]);
        item->FEditorsVisibility.append(k < EditorsVisibility.size()
                                            ? EditorsVisibility[k]
                                            : TlvxComponentEditorVisibility{evPreview, evDesigner});
    }
}

void TlvxComponentEditorsClasses::UnRegister(TClass ComponentClass)
{
    const int i = ComponentClass ? IndexOf(ComponentClass->ClassName()) : -1;
    if (i < 0)
        return;
    delete GetObject(i);
    Delete(i);
}

void TlvxComponentEditorsClasses::UnRegisterEditor(TlvxInPlaceEditorClass EditorClass)
{
    for (int i = 0; i < Count(); ++i) {
        TlvxComponentEditorsRegItem *item = EditorsClasses(i);
        for (qsizetype k = item->FEditorsGlasses.size() - 1; k >= 0; --k)
            if (item->FEditorsGlasses[k] == EditorClass) {
                item->FEditorsGlasses.removeAt(k);
                item->FEditorsVisibility.removeAt(k);
            }
    }
}

TlvxComponentEditorsList *TlvxComponentEditorsClasses::CreateEditorsInstances(
    TlvxComponentEditorVisibilityState aVisibility, QWidget *aOwner)
{
    auto list = std::make_unique<TlvxComponentEditorsList>();
    for (int i = 0; i < Count(); ++i)
        list->CreateInstanceFromItem(EditorsClasses(i), aOwner, aVisibility);
    return list.release();
}

void TlvxComponentEditorsClasses::SaveToIni(TCustomIniFile *IniFile)
{
    for (int i = 0; i < Count(); ++i) {
        TlvxComponentEditorsRegItem *item = EditorsClasses(i);
        for (qsizetype k = 0; k < item->FEditorsGlasses.size(); ++k)
            IniFile->WriteInteger(Strings(i), item->FEditorsGlasses[k]->Class->ClassName(),
                                  int(item->FEditorsVisibility[k].Bits()));
    }
}

void TlvxComponentEditorsClasses::LoadFromIni(TCustomIniFile *IniFile)
{
    for (int i = 0; i < Count(); ++i) {
        TlvxComponentEditorsRegItem *item = EditorsClasses(i);
        for (qsizetype k = 0; k < item->FEditorsGlasses.size(); ++k) {
            const int value = IniFile->ReadInteger(Strings(i), item->FEditorsGlasses[k]->Class->ClassName(),
                                                   int(item->FEditorsVisibility[k].Bits()));
            // Only the two known states are a visibility.
            item->FEditorsVisibility[k] = TlvxComponentEditorVisibility::FromBits(quint32(value) & 3u);
        }
    }
}

TlvxComponentEditorsRegItem *TlvxComponentEditorsClasses::EditorsClasses(int Index) const
{
    return static_cast<TlvxComponentEditorsRegItem *>(GetObject(Index));
}

namespace {
std::unique_ptr<TlvxComponentEditorsClasses> &componentEditorsRegistry()
{
    static std::unique_ptr<TlvxComponentEditorsClasses> registry;
    return registry;
}
} // namespace

TlvxComponentEditorsClasses *lvxComponentEditors()
{
    auto &registry = componentEditorsRegistry();
    if (!registry)
        registry = std::make_unique<TlvxComponentEditorsClasses>();
    return registry.get();
}

void lvxFreeComponentEditors()
{
    componentEditorsRegistry().reset();
}

TlvxComponentEditorsManager::~TlvxComponentEditorsManager()
{
    SetComponent(nullptr);
}

TlvxComponent *TlvxComponentEditorsManager::Component() const
{
    return FEditorsGlasses.isEmpty() ? nullptr : FEditorsGlasses.first()->Component();
}

void TlvxComponentEditorsManager::SetComponent(TlvxComponent *Value)
{
    for (TlvxInPlaceEditor *e : FEditorsGlasses)
        e->SetComponent(Value);
}

void TlvxComponentEditorsManager::ComponentFreed(TlvxComponent *AComponent)
{
    for (TlvxInPlaceEditor *e : FEditorsGlasses)
        e->ComponentFreed(AComponent);
}

void TlvxComponentEditorsManager::SetOffset(long double aOffsetX, long double aOffsetY, long double aScale)
{
    FOffsetX = aOffsetX;
    FOffsetY = aOffsetY;
    FScale = aScale;
}

bool TlvxComponentEditorsManager::DoCustomDragOver(TObject *Source, int X, int Y, TlvxDragState State, bool &Accept,
                                                   TlvxInteractiveEventsParams &EventParams)
{
    bool result = false;
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        e->SetOffset(FOffsetX, FOffsetY, FScale);
        if ((result = e->DoCustomDragOver(Source, X, Y, State, Accept, EventParams)))
            break;
    }
    return result;
}

bool TlvxComponentEditorsManager::DoCustomDragDrop(TObject *Source, int X, int Y,
                                                   TlvxInteractiveEventsParams &EventParams)
{
    bool result = false;
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        e->SetOffset(FOffsetX, FOffsetY, FScale);
        if ((result = e->DoCustomDragDrop(Source, X, Y, EventParams)))
            break;
    }
    return result;
}

bool TlvxComponentEditorsManager::DoMouseMove(int X, int Y, quint32 Shift, TlvxInteractiveEventsParams &EventParams)
{
    bool result = false;
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        e->SetOffset(FOffsetX, FOffsetY, FScale);
        if ((result = e->DoMouseMove(X, Y, Shift, EventParams)))
            break;
    }
    return result;
}

bool TlvxComponentEditorsManager::DoMouseUp(int X, int Y, int Button, quint32 Shift,
                                            TlvxInteractiveEventsParams &EventParams)
{
    bool result = false;
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        e->SetOffset(FOffsetX, FOffsetY, FScale);
        if ((result = e->DoMouseUp(X, Y, Button, Shift, EventParams)))
            break;
    }
    return result;
}

bool TlvxComponentEditorsManager::DoMouseDown(int X, int Y, int Button, quint32 Shift,
                                              TlvxInteractiveEventsParams &EventParams)
{
    bool result = false;
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        e->SetOffset(FOffsetX, FOffsetY, FScale);
        if ((result = e->DoMouseDown(X, Y, Button, Shift, EventParams)))
            break;
    }
    return result;
}

bool TlvxComponentEditorsManager::DoMouseWheel(quint32 Shift, int WheelDelta, const QPoint &MousePos,
                                               TlvxInteractiveEventsParams &EventParams)
{
    bool result = false;
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        e->SetOffset(FOffsetX, FOffsetY, FScale);
        if ((result = e->DoMouseWheel(Shift, WheelDelta, MousePos, EventParams)))
            break;
    }
    return result;
}

void TlvxComponentEditorsManager::DrawCustomEditor(TCanvas *aCanvas, const TRect &aRect)
{
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        e->SetOffset(FOffsetX, FOffsetY, FScale);
        e->DrawCustomEditor(aCanvas, aRect);
    }
}

void TlvxComponentEditorsManager::InitializeUI(TlvxInteractiveEventsParams &EventParams)
{
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        e->SetOffset(FOffsetX, FOffsetY, FScale);
        e->SetComponents(EventParams.SelectionList);
        e->InitializeUI(EventParams);
    }
}

void TlvxComponentEditorsManager::FinalizeUI(TlvxInteractiveEventsParams &EventParams)
{
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        e->SetOffset(FOffsetX, FOffsetY, FScale);
        e->FinalizeUI(EventParams);
    }
}

QList<TRect> TlvxComponentEditorsManager::EditorsActiveRects(TlvxComponent *aComponent)
{
    QList<TRect> rects;
    const int dx = aComponent ? RoundPx(aComponent->AbsLeft()) : 0;
    const int dy = aComponent ? RoundPx(aComponent->AbsTop()) : 0;
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        const TRect r = e->GetActiveRect();
        rects.append(TRect(ClampCoord(qint64(r.Left) + dx), ClampCoord(qint64(r.Top) + dy),
                           ClampCoord(qint64(r.Right) + dx), ClampCoord(qint64(r.Bottom) + dy)));
    }
    return rects;
}

bool TlvxComponentEditorsManager::IsContain(const TRect &ObjectRect, long double X, long double Y)
{
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        const TRect r = e->GetActiveRect();
        if (r.Right == r.Left || r.Bottom == r.Top)
            continue;
        const long double left = qint64(r.Left) + ObjectRect.Left, right = qint64(r.Right) + ObjectRect.Left;
        const long double top = qint64(r.Top) + ObjectRect.Top, bottom = qint64(r.Bottom) + ObjectRect.Top;
        if (X >= left && X <= right && Y >= top && Y <= bottom)
            return true;
    }
    return false;
}

void TlvxComponentEditorsManager::CopyContent(TlvxComponent *CopyFrom, TlvxInteractiveEventsParams &EventParams,
                                              TStream *Buffer, TlvxCopyPasteType CopyAs)
{
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        if (EventParams.SelectionList && EventParams.SelectionList->Count() > 1) {
            e->CopyGoupContent(CopyFrom, EventParams, Buffer, CopyAs);
            continue;
        }
        if ((CopyFrom && CopyFrom->Restrictions().Contains(rfDontEditInPreview)) || EventParams.EditRestricted)
            return;
        if (CopyAs == cptDefault)
            CopyAs = e->DefaultContentType();
        e->CopyContent(CopyFrom, EventParams, Buffer, CopyAs);
    }
}

void TlvxComponentEditorsManager::PasteContent(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams,
                                               TStream *Buffer, TlvxCopyPasteType PasteAs)
{
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        if (EventParams.SelectionList && EventParams.SelectionList->Count() > 1) {
            e->PasteGoupContent(PasteTo, EventParams, Buffer, PasteAs);
            continue;
        }
        if ((PasteTo && PasteTo->Restrictions().Contains(rfDontEditInPreview)) || EventParams.EditRestricted)
            return;
        e->PasteContent(PasteTo, EventParams, Buffer, PasteAs);
    }
}

bool TlvxComponentEditorsManager::IsPasteAvailable(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams,
                                                   TlvxCopyPasteType PasteAs)
{
    if ((PasteTo && PasteTo->Restrictions().Contains(rfDontEditInPreview)) || EventParams.EditRestricted)
        return false;
    for (TlvxInPlaceEditor *e : FEditorsGlasses)
        if (e->IsPasteAvailable(PasteTo, EventParams, PasteAs))
            return true;
    return false;
}

void TlvxComponentEditorsManager::SetClipboardObject(TPersistent *aObject)
{
    for (TlvxInPlaceEditor *e : FEditorsGlasses)
        e->SetClipboardObject(aObject);
}

// ----------------------------------------------------------------- preview base

QUIRAMOR_IMPLEMENT_CLASS(TlvxComponentEditorsList)

TlvxComponentEditorsList::TlvxComponentEditorsList() = default;

TlvxComponentEditorsList::~TlvxComponentEditorsList()
{
    for (int i = 0; i < Count(); ++i)
        delete GetObject(i);
    qDeleteAll(FEditorsInstances);
}

void TlvxComponentEditorsList::CreateInstanceFromItem(TlvxComponentEditorsRegItem *aItem, QWidget *aOwner,
                                                      TlvxComponentEditorVisibilityState aVisibility)
{
    if (!aItem)
        return;
    auto manager = std::make_unique<TlvxComponentEditorsManager>(aItem->ComponentClass());
    for (qsizetype k = 0; k < aItem->FEditorsGlasses.size(); ++k) {
        if (!aItem->FEditorsVisibility[k].Contains(aVisibility))
            continue;
        TlvxInPlaceEditorClass cls = aItem->FEditorsGlasses[k];
        TlvxInPlaceEditor *instance = nullptr;
        for (TlvxInPlaceEditor *e : FEditorsInstances)
            if (e->ClassType() == cls->Class) {
                instance = e;
                break;
            }
        if (!instance) {
            instance = cls->Create(cls->Class, aOwner);
            FEditorsInstances.append(instance);
            instance->SetEditors(this);
        }
        manager->FEditorsGlasses.append(instance);
    }
    AddObject(aItem->ComponentClass()->ClassName(), manager.release());
}

TlvxComponentEditorsManager *TlvxComponentEditorsList::FindEditors(const TlvxComponent *Component) const
{
    const int i = Component ? IndexOf(Component->ClassName()) : -1;
    if (i < 0)
        return nullptr;
    TlvxComponentEditorsManager *manager = Editors(i);
    return manager->FEditorsGlasses.isEmpty() ? nullptr : manager;
}

TlvxComponentEditorsManager *TlvxComponentEditorsList::Editors(int Index) const
{
    return static_cast<TlvxComponentEditorsManager *>(GetObject(Index));
}

TlvxCustomPreview::TlvxCustomPreview(QWidget *Parent)
    : QWidget(Parent), FSelectionList(std::make_unique<TlvxSelectedObjectsList>())
{
}

TlvxCustomPreview::~TlvxCustomPreview()
{
    delete FInPlaceditorsList;
}

void TlvxCustomPreview::ObjectModified(TObject *Sender, bool, bool Modified)
{
    if (Modified && FPreviewPages)
        FPreviewPages->ModifyObject(dynamic_cast<TlvxComponent *>(Sender));
}

void TlvxCustomPreview::SetDefaultEventParams(TlvxInteractiveEventsParams &EventParams)
{
    EventParams.EventSender = esPreview;
    EventParams.Refresh = false;
    EventParams.PopupVisible = false;
    EventParams.FireParentEvent = false;
    EventParams.Modified = false;
    EventParams.GridAlign = false;
    EventParams.EditorsList = FInPlaceditorsList;
    EventParams.SelectionList = FSelectionList.get();
    EventParams.OnFinish = [this](TObject *Sender, bool Refresh, bool Modified) {
        ObjectModified(Sender, Refresh, Modified);
    };
    EventParams.OffsetX = 0;
    EventParams.OffsetY = 0;
    EventParams.GridX = 0;
    EventParams.GridY = 0;
    EventParams.Scale = 1;
    EventParams.Sender = nullptr;
    EventParams.SenderControl = this;
    EventParams.GridType = gtNone;
    const TlvxPreviewOptions *options = FReport ? FReport->PreviewOptions() : nullptr;
    EventParams.EditRestricted = options ? !options->AllowPreviewEdit() : false;
}

bool TlvxCustomPreview::Init(TlvxComponent *, TlvxCustomPreviewPages *) { AbstractError(); }
void TlvxCustomPreview::UnInit(TlvxCustomPreviewPages *) { AbstractError(); }
void TlvxCustomPreview::Lock() { AbstractError(); }
void TlvxCustomPreview::Unlock() { AbstractError(); }
void TlvxCustomPreview::RefreshReport() { AbstractError(); }
void TlvxCustomPreview::InternalOnProgressStart(TlvxComponent *, TlvxProgressType, int) { AbstractError(); }
void TlvxCustomPreview::InternalOnProgress(TlvxComponent *, TlvxProgressType, int) { AbstractError(); }
void TlvxCustomPreview::InternalOnProgressStop(TlvxComponent *, TlvxProgressType, int) { AbstractError(); }

bool TlvxCustomPreview::HasPreviewButton(int Button) const
{
    const TlvxPreviewOptions *options = FReport ? FReport->PreviewOptions() : nullptr;
    return options && options->Buttons().Contains(TlvxPreviewButton(Button));
}

void TlvxCustomPreview::InternalCopy()
{
    if (FSelectionList->Count() == 0 || !HasPreviewButton(pbCopy))
        return;
    auto *obj = dynamic_cast<TlvxComponent *>(FSelectionList->Items(0));
    TlvxComponentEditorsManager *editors = EditorsFor(obj);
    if (!editors)
        return;
    TlvxInteractiveEventsParams params;
    SetDefaultEventParams(params);
    editors->CopyContent(obj, params, nullptr, cptDefault);
}

void TlvxCustomPreview::InternalPaste()
{
    if (FSelectionList->Count() == 0 || !HasPreviewButton(pbPaste))
        return;
    auto *obj = dynamic_cast<TlvxComponent *>(FSelectionList->Items(0));
    TlvxComponentEditorsManager *editors = EditorsFor(obj);
    if (!editors)
        return;
    TlvxInteractiveEventsParams params;
    SetDefaultEventParams(params);
    editors->PasteContent(obj, params, nullptr, cptDefault);
    // A paste changes objects of the prepared page: they are written back,
    // or the page cache would drop the change with the page.
    if (params.Modified)
        for (int i = 0; i < FSelectionList->Count(); ++i)
            ObjectModified(FSelectionList->Items(i), params.Refresh, true);
    if (params.Refresh)
        update();
}

bool TlvxCustomPreview::InternalIsPasteAvailable()
{
    if (FSelectionList->Count() == 0 || !HasPreviewButton(pbPaste))
        return false;
    auto *obj = dynamic_cast<TlvxComponent *>(FSelectionList->Items(0));
    TlvxComponentEditorsManager *editors = EditorsFor(obj);
    if (!editors)
        return false;
    TlvxInteractiveEventsParams params;
    SetDefaultEventParams(params);
    return editors->IsPasteAvailable(obj, params, cptDefault);
}

TlvxComponentEditorsManager *TlvxCustomPreview::EditorsFor(TlvxComponent *Obj) const
{
    return FInPlaceditorsList ? FInPlaceditorsList->FindEditors(Obj) : nullptr;
}

// ----------------------------------------------------------------- designer base

TlvxCustomDesigner::TlvxCustomDesigner(QWidget *AOwner, TlvxComponent *AReport, bool APreviewDesigner)
    : TForm(AOwner),
      FObjects(std::make_unique<TList>()),
      FSelectedObjects(std::make_unique<TlvxSelectedObjectsList>()),
      m_report(AReport),
      m_isPreviewDesigner(APreviewDesigner)
{
}

TlvxCustomDesigner::~TlvxCustomDesigner() = default;

void TlvxCustomDesigner::SetModified(bool Value)
{
    FModified = Value;
    if (Value && m_report)
        m_report->SetModified(true);
}

TStrings *TlvxCustomDesigner::GetCode() { AbstractError(); }
QString TlvxCustomDesigner::InsertExpression(const QString &) { AbstractError(); }
bool TlvxCustomDesigner::IsChangedExpression(const QString &, QString &) { AbstractError(); }
void TlvxCustomDesigner::Lock() { AbstractError(); }
void TlvxCustomDesigner::ReloadPages(int) { AbstractError(); }
void TlvxCustomDesigner::ReloadReport() { AbstractError(); }
void TlvxCustomDesigner::ReloadObjects(bool) { AbstractError(); }
void TlvxCustomDesigner::UpdateDataTree() { AbstractError(); }
void TlvxCustomDesigner::UpdatePage() { AbstractError(); }
void TlvxCustomDesigner::UpdateInspector() { AbstractError(); }
void TlvxCustomDesigner::DisableInspectorUpdate() { AbstractError(); }
void TlvxCustomDesigner::EnableInspectorUpdate() { AbstractError(); }
void TlvxCustomDesigner::InternalCopy() { AbstractError(); }
void TlvxCustomDesigner::InternalPaste() { AbstractError(); }
bool TlvxCustomDesigner::InternalIsPasteAvailable() { AbstractError(); }

// ----------------------------------------------------------------- compressor, crypter

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomCompressor)
QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomCrypter)

TlvxCustomCompressor::TlvxCustomCompressor(TComponent *AOwner, TClass AClass)
    : TComponent(AOwner), m_oldCompressor(lvxCompressorClass)
{
    lvxCompressorClass = AClass;
    m_filter.reset(TlvxCustomIOTransport::CreateNoRegister<TlvxSaveToCompressedFilter>());
}

TlvxCustomCompressor::~TlvxCustomCompressor()
{
    m_filter.reset();
    lvxCompressorClass = m_oldCompressor;
    m_stream.reset();
    if (!m_tempFile.isEmpty())
        QFile::remove(m_tempFile);
}

void TlvxCustomCompressor::SetIsLV3File(bool Value)
{
    m_isLV3File = Value;
    m_filter->SetIsLV3File(Value);
}

bool TlvxCustomCompressor::Decompress(TStream *) { AbstractError(); }
void TlvxCustomCompressor::Compress(TStream *) { AbstractError(); }

void TlvxCustomCompressor::CreateStream()
{
    const TlvxEngineOptions *options = m_report ? m_report->EngineOptions() : nullptr;
    if (m_isLV3File || !options || !options->UseFileCache()) {
        m_stream = std::make_unique<TMemoryStream>();
        return;
    }
    m_tempFile = lvxGetTempFileNameIn(options->TempDir());
    m_stream = std::make_unique<TFileStream>(m_tempFile, fmCreate);
}

TlvxCustomCrypter::TlvxCustomCrypter(TComponent *AOwner, TClass AClass) : TComponent(AOwner)
{
    lvxCrypterClass = AClass;
}

TlvxCustomCrypter::~TlvxCustomCrypter() = default;

bool TlvxCustomCrypter::Decrypt(TStream *, const QByteArray &) { AbstractError(); }
void TlvxCustomCrypter::Crypt(TStream *, const QByteArray &) { AbstractError(); }

void TlvxCustomCrypter::CreateStream()
{
    m_stream = std::make_unique<TMemoryStream>();
}

// ----------------------------------------------------------------- expression cache

TlvxExpressionCache::TlvxExpressionCache(TvpScript *AScript)
    : FMainScript(AScript), FScript(std::make_unique<TvpScript>())
{
    FScript->ExtendedCharset = true;
}

TlvxExpressionCache::~TlvxExpressionCache() = default;

void TlvxExpressionCache::Clear()
{
    m_keys.clear();
    FScript->Clear();
}

int TlvxExpressionCache::Compare(const QString &A, const QString &B) const
{
    return QString::compare(A, B, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void TlvxExpressionCache::SetCaseSensitive(bool Value)
{
    if (m_caseSensitive == Value)
        return;
    m_caseSensitive = Value;
    std::stable_sort(m_keys.begin(), m_keys.end(),
                     [this](const Key &a, const Key &b) { return Compare(a.Text, b.Text) < 0; });
}

int TlvxExpressionCache::Search(const QString &Text, bool &Found) const
{
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), Text,
                                     [this](const Key &k, const QString &t) { return Compare(k.Text, t) < 0; });
    Found = it != m_keys.end() && Compare(it->Text, Text) == 0;
    return int(it - m_keys.begin());
}

QString TlvxExpressionCache::FunctionText(int N, const QString &Expression) const
{
    const QString name = QStringLiteral("lv3f") + QString::number(N);
    const auto is = [this](const char *Language) {
        return FScriptLanguage.compare(QLatin1String(Language), Qt::CaseInsensitive) == 0;
    };
    if (is("PascalScript"))
        return QStringLiteral("function ") + name + QStringLiteral(": Variant; begin ") + QStringLiteral("Result := ")
               + Expression + QStringLiteral(" end; begin end.");
    if (is("C++Script"))
        return QStringLiteral("Variant ") + name + QStringLiteral("() { ") + QStringLiteral("return ") + Expression
               + QStringLiteral("; } {}");
    if (is("BasicScript"))
        return QStringLiteral("function ") + name + QStringLiteral("\r\n") + QStringLiteral("return ") + Expression
               + QStringLiteral("\r\n") + QStringLiteral("end function");
    if (is("JScript"))
        return QStringLiteral("function ") + name + QStringLiteral("() { ") + QStringLiteral("return ") + Expression
               + QStringLiteral("; }");
    return QString();
}

Variant TlvxExpressionCache::Calc(const QString &Expression, QString &ErrorMsg, TvpScript *AScript)
{
    ErrorMsg.clear();
    FScript->Parent = AScript;
    // Inside a running procedure the key names it, so one expression met in
    // two event handlers is compiled once for each.
    QString key = Expression;
    if (FMainScript->ProgRunning() && !FMainScript->ProgName().isEmpty())
        key = FMainScript->ProgName() + QLatin1Char('.') + Expression;

    bool found = false;
    const int at = Search(key, found);
    TvpCustomVariable *entry = nullptr;
    if (found) {
        entry = m_keys[size_t(at)].Entry;
    } else {
        const int n = Count();
        FScript->SyntaxType = FScriptLanguage;
        const QString text = FunctionText(n, Expression);
        if (!text.isEmpty())
            FScript->Lines = QStringList{text};
        const bool compiled = FScript->Compile();
        // The generated function lives in the cache's own script.
        entry = FScript->FindLocal(QStringLiteral("lv3f") + QString::number(n));
        if (!compiled || !entry) {
            if (entry) {
                FScript->Remove(entry);
                delete entry;
            }
            ErrorMsg = lvxResources()->Get(QStringLiteral("clExprError")) + QStringLiteral(" '") + Expression
                       + QStringLiteral("': ") + FScript->ErrorMsg;
            return Variant::Null();
        }
        m_keys.insert(m_keys.begin() + at, Key{key, entry});
    }

    // The function runs outside the main script's procedure bookkeeping,
    // so an expression inside an event handler does not replace it as the
    // running procedure.
    TScopeGuard mainProg([this] { FMainScript->MainProg = true; });
    FMainScript->MainProg = false;
    Variant result;
    try {
        result = entry->GetValue();
    } catch (const Exception &e) {
        ErrorMsg = e.Message();
    }
    return result;
}

// ----------------------------------------------------------------- post-processor

QUIRAMOR_IMPLEMENT_CLASS(TlvxPostProcessor)

QUIRAMOR_IMPLEMENT_CLASS(TlvxMacrosItem)

TlvxMacrosItem::TlvxMacrosItem() : FItems(std::make_unique<TlvxWideStrings>()) {}

TlvxMacrosItem::~TlvxMacrosItem() = default;

int TlvxMacrosItem::Count() const
{
    return FItems->Count();
}

int TlvxMacrosItem::AddObject(const QString &S, bool Final, bool bSupressed)
{
    if (bSupressed && FItems->Count() > 0 && !FNeedReset && FItems->Get(FItems->Count() - 1) == S)
        return FItems->Count() - 1;
    FNeedReset = false;
    return FItems->AddObject(S, Final ? FinalFlag() : nullptr);
}

bool TlvxMacrosItem::IsFinal(int Index) const
{
    return FItems->GetObject(Index) != nullptr;
}

QString TlvxMacrosItem::Item(int Index) const
{
    if (IsFinal(Index) || (FParent && FParent->FProcessing))
        return FItems->Get(Index);
    return QString();
}

void TlvxMacrosItem::SetItem(int Index, const QString &Value)
{
    FItems->Put(Index, Value);
    if (FParent && FParent->FProcessing)
        FItems->PutObject(Index, FinalFlag());
}

TlvxPostProcessor::TlvxPostProcessor() : FMacroses(std::make_unique<TStringList>())
{
    FMacroses->SetSorted(true);
    FMacroses->SetCaseSensitive(false);
}

TlvxPostProcessor::~TlvxPostProcessor()
{
    Clear();
}

TlvxMacrosItem *TlvxPostProcessor::ItemAt(int Index) const
{
    return static_cast<TlvxMacrosItem *>(FMacroses->GetObject(Index));
}

void TlvxPostProcessor::Clear()
{
    for (int i = 0; i < FMacroses->Count(); ++i)
        delete ItemAt(i);
    FMacroses->Clear();
    FProcessList.clear();
    FGroupLevel = 0;
    FDataLevel = 0;
}

void TlvxPostProcessor::LeaveGroup()
{
    if (FGroupLevel > 0)
        --FGroupLevel;
}

void TlvxPostProcessor::LeaveData()
{
    if (FDataLevel > 0)
        --FDataLevel;
}

TlvxMacrosItem *TlvxPostProcessor::GetItem(const QString &MacroName) const
{
    int i = -1;
    return FMacroses->Find(MacroName, i) ? ItemAt(i) : nullptr;
}

TlvxWideStrings *TlvxPostProcessor::GetMacroList(const QString &MacroName) const
{
    TlvxMacrosItem *item = GetItem(MacroName);
    return item ? item->FItems.get() : nullptr;
}

QString TlvxPostProcessor::GetValue(int, int) const
{
    return QString();
}

int TlvxPostProcessor::Add(const QString &BandName, const QString &Name, const QString &Content,
                           TlvxProcessAtMode ProcessMode, TComponent *aComponent, bool bSupressed, bool bEmpty)
{
    TlvxMacrosItem *item = GetItem(Name);
    if (!item) {
        auto created = std::make_unique<TlvxMacrosItem>();
        created->FProcessAt = ProcessMode;
        created->FBaseComponent = aComponent;
        created->FGroupLevel = FGroupLevel;
        created->FDataLevel = FDataLevel;
        created->FParent = this;
        item = created.release();
        FMacroses->AddObject(Name, item);
    }
    if (!BandName.isEmpty() && item->FBandName.isEmpty())
        item->FBandName = BandName;
    const int before = item->Count();
    const int index = item->AddObject(Content, item->FProcessAt == paDefault, bSupressed);
    const bool appended = item->Count() > before;
    if (appended && bEmpty)
        item->FItems->Put(index, QString());
    if (item->FProcessAt != paDefault && appended && (FProcessList.isEmpty() || FProcessList.last() != item))
        FProcessList.append(item);
    return index;
}

void TlvxPostProcessor::ResetSuppressed()
{
    for (int i = 0; i < FMacroses->Count(); ++i) {
        ItemAt(i)->FLastIndex = -1;
        ItemAt(i)->FComponent = nullptr;
    }
}

void TlvxPostProcessor::ResetDuplicates(const QString &BandName)
{
    for (int i = 0; i < FMacroses->Count(); ++i)
        if (BandName.isEmpty() || ItemAt(i)->FBandName == BandName)
            ItemAt(i)->FNeedReset = true;
}

namespace {
int processingGroupLevel(const TlvxMacrosItem *Item)
{
    const auto *view = dynamic_cast<const TlvxView *>(Item->FBaseComponent);
    return view ? view->Processing()->GroupLevel : 0;
}
} // namespace

void TlvxPostProcessor::Complete(TlvxMacrosItem *Item, TlvxComponent *AReport)
{
    if (auto *view = dynamic_cast<TlvxView *>(Item->FBaseComponent))
        view->ProcessDictionary(Item, AReport, this);
}

void TlvxPostProcessor::ProcessExpressions(TlvxComponent *AReport, TlvxBand *, TlvxProcessAtMode ProcessMode)
{
    // Cleared on every way out: a failed completion must not leave values
    // readable before they are final.
    FProcessing = true;
    TScopeGuard processing([this] { FProcessing = false; });
    int i = 0;
    while (i < FProcessList.size()) {
        TlvxMacrosItem *item = FProcessList[i];
        const int gl = processingGroupLevel(item);
        bool matches = true;
        if (ProcessMode == paDataFinished)
            matches = item->FDataLevel == FDataLevel;
        else if (ProcessMode == paGroupFinished)
            matches = gl == FGroupLevel || (gl == 0 && item->FGroupLevel == FGroupLevel);
        if (item->FProcessAt != paDefault && item->FProcessAt == ProcessMode && matches) {
            Complete(item, AReport);
            FProcessList.removeAt(i);
        } else {
            ++i;
        }
    }
    if (ProcessMode == paGroupFinished)
        LeaveGroup();
}

void TlvxPostProcessor::ProcessObject(TlvxComponent *AReport, TComponent *aComponent)
{
    for (int i = 0; i < FProcessList.size(); ++i) {
        TlvxMacrosItem *item = FProcessList[i];
        if (item->FProcessAt == paDefault || item->FBaseComponent != aComponent)
            continue;
        {
            FProcessing = true;
            TScopeGuard processing([this] { FProcessing = false; });
            Complete(item, AReport);
        }
        FProcessList.removeAt(i);
        return;
    }
}

bool TlvxPostProcessor::LoadValue(TlvxComponent *aComponent)
{
    if (aComponent->Name().isEmpty())
        return false;
    TlvxMacrosItem *item = GetItem(aComponent->Name());
    auto *view = dynamic_cast<TlvxView *>(aComponent);
    if (!item || !view)
        return false;
    // A hidden duplicate is the caller's to free: it still holds the view.
    return view->LoadContentFromDictionary(nullptr, item);
}

void TlvxPostProcessor::SaveToXML(TlvxXMLItem *Item) const
{
    for (int i = 0; i < FMacroses->Count(); ++i) {
        TlvxXMLItem *object = Item->Add(FMacroses->Get(i));
        const TlvxMacrosItem *macros = ItemAt(i);
        for (int j = 0; j < macros->Count(); ++j)
            object->Add(QStringLiteral("i"))->SetText(QStringLiteral(" cnt=\"") + lvxXMLEscape(macros->FItems->Get(j))
                                                      + QLatin1Char('"'));
    }
}

void TlvxPostProcessor::LoadFromXML(TlvxXMLItem *Item)
{
    if (!Item)
        return;
    for (int i = 0; i < Item->Count(); ++i) {
        const TlvxXMLItem *object = Item->Items(i);
        auto item = std::make_unique<TlvxMacrosItem>();
        for (int j = 0; j < object->Count(); ++j)
            if (object->Items(j)->Name() == QLatin1String("i"))
                item->FItems->AddObject(object->Items(j)->Prop(QStringLiteral("cnt")), item->FinalFlag());
        int existing = -1;
        if (FMacroses->Find(object->Name(), existing)) {
            delete ItemAt(existing);
            FMacroses->PutObject(existing, item.release());
        } else {
            FMacroses->AddObject(object->Name(), item.release());
        }
    }
    Item->Clear();
}

// ----------------------------------------------------------------- export filters

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomExportFilter)
QUIRAMOR_IMPLEMENT_CLASS(TlvxBaseDialogExportFilter)

namespace {
// Set while CreateNoRegister runs the virtual constructor.
thread_local bool g_noRegisterFilter = false;
} // namespace

TlvxCustomExportFilter::TlvxCustomExportFilter(TComponent *AOwner)
    : TComponent(AOwner), FNoRegister(g_noRegisterFilter)
{
    g_noRegisterFilter = false;
    if (!FNoRegister)
        lvxRegisteredExportFilters()->Register(this);
}

TlvxCustomExportFilter *TlvxCustomExportFilter::CreateNoRegister(TClass AClass)
{
    if (!AClass || !AClass->InheritsFrom(StaticClass()))
        RaiseInvalidCast();
    g_noRegisterFilter = true;
    std::unique_ptr<TObject> made;
    try {
        made.reset(AClass->Create(nullptr));
    } catch (...) {
        g_noRegisterFilter = false;
        throw;
    }
    g_noRegisterFilter = false;
    return static_cast<TlvxCustomExportFilter *>(made.release());
}

TlvxCustomExportFilter::~TlvxCustomExportFilter()
{
    if (!FNoRegister)
        lvxRegisteredExportFilters()->Unregister(this);
    FFIles.reset();
    delete FDefaultIOTransport;
    if (!m_slaveFolder.isEmpty())
        DeleteFolderTree(m_slaveFolder);
}

void TlvxCustomExportFilter::Publish(TPublisher<TlvxCustomExportFilter> &P)
{
    using F = TlvxCustomExportFilter;
    P.Bool("ExportNotPrintable", &F::ExportNotPrintable, &F::SetExportNotPrintable).Default(false);
    P.String("FileName", &F::FileName, &F::SetFileName);
    P.Bool("ShowDialog", &F::ShowDialog, &F::SetShowDialog).Default(true);
    P.Bool("UseFileCache", &F::UseFileCache, &F::SetUseFileCache);
    P.String("DefaultPath", &F::DefaultPath, &F::SetDefaultPath);
    P.Bool("ShowProgress", &F::ShowProgress, &F::SetShowProgress);
    P.Bool("OverwritePrompt", &F::OverwritePrompt, &F::SetOverwritePrompt);
    P.Event("OnBeforeExport", QStringLiteral("TNotifyEvent"), &F::OnBeforeExport, &F::OnBeforeExport);
    P.Event("OnBeginExport", QStringLiteral("TNotifyEvent"), &F::OnBeginExport, &F::OnBeginExport);
    P.Float("CreationTime", &F::CreationTime, &F::SetCreationTime);
    P.Bool("DataOnly", &F::DataOnly, &F::SetDataOnly);
}

void TlvxCustomExportFilter::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FIOTransport)
        FIOTransport = nullptr;
}

void TlvxCustomExportFilter::SetFileName(const QString &Value)
{
    FName = Value;
    if (FIOTransport) {
        FIOTransport->SetBasePath(ExtractFilePath(Value));
        FIOTransport->SetFileName(Value);
    }
}

void TlvxCustomExportFilter::SetShowDialog(bool Value)
{
    FShowDialog = Value;
    SetDefaultIOTransport(nullptr);
}

void TlvxCustomExportFilter::SetFiles(std::unique_ptr<TStrings> Value)
{
    FFIles = std::move(Value);
}

TlvxCustomIOTransport *TlvxCustomExportFilter::DefaultIOTransport()
{
    if (!FDefaultIOTransport)
        FDefaultIOTransport = CreateDefaultIOTransport();
    return FDefaultIOTransport;
}

void TlvxCustomExportFilter::SetDefaultIOTransport(TlvxCustomIOTransport *Value)
{
    if (Value == FDefaultIOTransport)
        return;
    if (FIOTransport == FDefaultIOTransport)
        FIOTransport = nullptr;
    delete FDefaultIOTransport;
    FDefaultIOTransport = Value;
}

TlvxCustomIOTransport *TlvxCustomExportFilter::CreateDefaultIOTransport()
{
    TClass transportClass = lvxDefaultIOTransportClass;
    if (FShowDialog && lvxDialogIOTransportClass && !FSlaveExport && !FStream)
        transportClass = lvxDialogIOTransportClass;
    // Made like any transport, so it joins the transport registry.
    return static_cast<TlvxCustomIOTransport *>(transportClass->Create(nullptr));
}

int TlvxCustomExportFilter::ShowModal()
{
    return mrOk;
}

void TlvxCustomExportFilter::ExportObject(TlvxComponent *)
{
    AbstractError();
}

void TlvxCustomExportFilter::PrepareFileName()
{
    if (FSlaveExport && FName.isEmpty()) {
        // A private folder of its own: a name guessed in the shared
        // temporary folder could be taken between choosing and creating it.
        if (!m_slaveFolder.isEmpty())
            DeleteFolderTree(m_slaveFolder);
        m_slaveFolder = lvxCreateTempFolder();
        const QString reportFile = FReport ? FReport->ReportFileName() : QString();
        const QString base = reportFile.isEmpty() ? QStringLiteral("lv") : ExtractFileName(reportFile);
        FName = ChangeFileExt(IncludeTrailingPathDelimiter(m_slaveFolder) + base, FDefaultExt);
        if (FIOTransport)
            FIOTransport->SetBasePath(ExtractFilePath(FName));
    }
    if (!FName.isEmpty() && ExtractFilePath(FName).isEmpty() && !FDefaultPath.isEmpty())
        FName = IncludeTrailingPathDelimiter(FDefaultPath) + FName;
}

bool TlvxCustomExportFilter::DoStart()
{
    PrepareFileName();
    return Start();
}

void TlvxCustomExportFilter::DoFinish()
{
    Finish();
    OpenResult();
}

void TlvxBaseDialogExportFilter::OpenResult()
{
    if (FOpenAfterExport && !FStream)
        ShellOpen(FName);
}

TlvxBaseExportDialog *TlvxBaseDialogExportFilter::CreateExportDialog()
{
    return new TlvxBaseExportDialog();
}

int TlvxBaseDialogExportFilter::ShowModal()
{
    if (FStream)
        return mrOk;
    std::unique_ptr<TlvxBaseExportDialog> dialog(CreateExportDialog());
    dialog->ReadFilterOptions(this);
    const int result = dialog->ShowModal();
    if (result == mrOk)
        dialog->WriteFilterOptions(this);
    return result;
}

// ----------------------------------------------------------------- the export run

namespace {
constexpr long double kPixelsPerMM = 3.77953L;

// Absolute object positions include the page's margins.
void placePage(TlvxReportPage *Page, int Index)
{
    const bool mirrored = Page->MirrorMargins() && Index % 2 == 1;
    Page->SetLeft((mirrored ? Page->RightMargin() : Page->LeftMargin()) * kPixelsPerMM);
    Page->SetTop(Page->TopMargin() * kPixelsPerMM);
}

// The page's colour, frame and back picture as a picture view covering
// the page inside its margins.
std::unique_ptr<TlvxPictureView> pageBackground(TlvxReportPage *Page)
{
    auto view = std::make_unique<TlvxPictureView>();
    view->SetName(QStringLiteral("_pagebackground"));
    view->SetColor(Page->Color());
    view->SetFrame(Page->Frame());
    if (TPicture *picture = Page->BackPicture())
        view->SetPicture(picture);
    view->SetStretched(true);
    view->SetKeepAspectRatio(false);
    const long double width = (Page->PaperWidth() - Page->LeftMargin() - Page->RightMargin()) * kPixelsPerMM;
    const long double height = (Page->PaperHeight() - Page->TopMargin() - Page->BottomMargin()) * kPixelsPerMM;
    view->SetBounds(0, 0, width, height);
    view->SetParent(Page);
    return view;
}

class ExportPageRun {
public:
    ExportPageRun(TlvxCustomExportFilter *Filter, TlvxComponent *Report, int PageCount)
        : m_filter(Filter), m_report(Report), m_pageCount(PageCount)
    {
    }

    void ExportPage(TlvxReportPage *Page, int Index)
    {
        ExportOne(pageBackground(Page).get());
        const QList<TlvxComponent *> bands = Page->Objects().List();
        for (TlvxComponent *band : bands) {
            if (m_filter->SuppressPageHeadersFooters()
                && ((Index != 0 && dynamic_cast<TlvxPageHeader *>(band))
                    || (Index != m_pageCount - 1 && dynamic_cast<TlvxPageFooter *>(band))))
                continue;
            ExportOne(band);
            const QList<TlvxComponent *> objects = band->Objects().List();
            for (TlvxComponent *obj : objects)
                ExportOne(obj);
        }
    }

private:
    void ExportOne(TlvxComponent *Obj)
    {
        if (m_filter->DataOnly() && !dynamic_cast<TlvxDataBand *>(Obj->Parent()))
            return;
        if (auto *view = dynamic_cast<TlvxView *>(Obj); view && !view->Visibility().Contains(vsExport))
            return;
        Obj->PrepareForExport(m_pageCount);
        if (!Obj->ExportInternal(m_filter))
            m_filter->ExportObject(Obj);
        if (m_report && m_report->Terminated())
            throw EExportTerminated(QString());
    }

    TlvxCustomExportFilter *m_filter;
    TlvxComponent *m_report;
    int m_pageCount;
};

void addReportError(TlvxComponent *Report, const QString &Message)
{
    QStringList *errors = Report ? Report->ReportErrors() : nullptr;
    if (!errors) {
        lvxReportError(Report, lvxResources()->Get(QStringLiteral("clErrors")) + QLatin1Char('\n') + Message);
        return;
    }
    if (!errors->contains(Message)) {
        errors->append(Message);
        errors->sort();
    }
    lvxReportError(Report, lvxResources()->Get(QStringLiteral("clErrors")) + QLatin1Char('\n')
                               + errors->join(QLatin1Char('\n')));
}

// The pages of the list (every page when it is empty), each between its
// StartPage and FinishPage, with the preview locked and progress shown.
void exportPages(TlvxCustomPreviewPages *Pages, TlvxCustomExportFilter *Filter, const QStringList &PageList)
{
    TlvxComponent *report = Pages->Report();
    TlvxCustomPreview *preview = report ? report->Preview() : nullptr;
    if (preview)
        preview->Lock();
    const bool showProgress = Filter->ShowProgress() && report;
    if (showProgress)
        report->InternalOnProgressStart(ptExporting, 0);
    TScopeGuard endProgress([&] {
        if (preview)
            preview->Unlock();
        if (showProgress)
            report->InternalOnProgressStop(ptExporting, 0);
    });
    const int pageCount = Pages->Count();
    ExportPageRun run(Filter, report, pageCount);
    for (int i = 0; i < pageCount; ++i) {
        if (!PageList.isEmpty() && !PageList.contains(QString::number(i + 1)))
            continue;
        TlvxReportPage *page = Pages->GetPage(i);
        if (!page)
            continue;
        if (showProgress)
            report->InternalOnProgress(ptExporting, i + 1);
        Filter->StartPage(page, i);
        {
            TScopeGuard finishPage([&] { Filter->FinishPage(page, i); });
            placePage(page, i);
            run.ExportPage(page, i);
        }
        if (preview) {
            page->SetLeft(0);
            page->SetTop(0);
        } else {
            Pages->ClearPageCache();
        }
        if (!report || !report->EnableThreadSafe())
            QCoreApplication::processEvents();
    }
}
} // namespace

void TlvxCustomPreviewPages::ClearPageCache() {}

bool lvxExportPages(TlvxCustomPreviewPages *Pages, TlvxCustomExportFilter *Filter)
{
    TlvxComponent *report = Pages->Report();
    Filter->SetCreationTime(Now());
    Filter->SetReport(report);
    if (Filter->OnBeforeExport)
        Filter->OnBeforeExport(Filter);
    if (Filter->ShowDialog() && Filter->ShowModal() != mrOk)
        return false;

    if (!Filter->IOTransport())
        Filter->SetIOTransport(Filter->DefaultIOTransport());
    TlvxCustomIOTransport *transport = Filter->IOTransport();
    transport->InitFromExport(Filter);
    const QString savedFileName = Filter->FileName();
    // However the run ends: the file name back, the transport closed, the
    // default transport detached again.
    TScopeGuard endOfRun([Filter, transport, savedFileName] {
        Filter->SetFileName(savedFileName);
        transport->CloseFilter();
        if (Filter->HasDefaultIOTransport() && Filter->IOTransport() == Filter->DefaultIOTransport())
            Filter->SetIOTransport(nullptr);
    });

    // From here on every failure, the transport's and the format's start and
    // finish included, is reported in the report's error box and the run
    // answers false.
    bool started = false;
    bool finishing = false;
    try {
        // A stopped or failed run leaves a partial file: finished, never opened.
        TScopeGuard finishPartial([&] {
            if (started && !finishing)
                Filter->Finish();
        });
        if (!transport->OpenFilter())
            return false;
        Filter->SetFileName(transport->FileName());
        TlvxCustomPreview *preview = report ? report->Preview() : nullptr;
        if (Filter->CurPage())
            Filter->SetPageNumbers(preview ? QString::number(Pages->CurPreviewPage()) : QStringLiteral("1"));
        if (report)
            report->SetTerminated(false);
        const int pageCount = Pages->Count();
        QStringList pageList;
        lvxParsePageList(Filter->PageNumbers(), pageList, pageCount);

        if (Filter->OnBeginExport)
            Filter->OnBeginExport(Filter);
        // A format that could not start wrote nothing: the run failed.
        if (!Filter->DoStart())
            return false;
        started = true;
        exportPages(Pages, Filter, pageList);
        finishing = true;
        Filter->DoFinish();
        return true;
    } catch (const EExportTerminated &) {
        return false;
    } catch (const Exception &e) {
        addReportError(report, e.Message());
        return false;
    }
}


// ---------------------------------------------------------------------------
// The report component
// ---------------------------------------------------------------------------

QUIRAMOR_IMPLEMENT_CLASS(TlvxLV2Events)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReport)

// ---------------------------------------------------------------- the unit's process-wide objects

namespace {

struct TlvxClassUnit {
    bool started = false;
    std::unique_ptr<TParentForm> parentForm;
    std::unique_ptr<TlvxVariables> globalVariables;
    std::unique_ptr<TlvxLV2Events> lv2Events;
    QHash<int, QCursor> cursors;
    QList<TClass> templateClasses;
    QString connectionsKey;
    TlvxEngineMaker engineMaker;
    TlvxPreviewPagesMaker pagesMaker;
    TlvxPreviewFormMaker previewFormMaker;
};

TlvxClassUnit &unit()
{
    static TlvxClassUnit u;
    return u;
}

// The preview's cursors, from the program's own cursor pictures; the
// hot spot of each belongs to its picture.
QCursor makeCursor(int Id)
{
    static const struct {
        int id;
        const char *resource;
        int hotX, hotY;
    } kCursorResources[] = {{crHand, "lvxHAND", 6, 1}, {crZoom, "lvxZOOM", 7, 7}, {crFormat, "lvxFORMAT", 2, 1}};
    for (const auto &c : kCursorResources)
        if (c.id == Id) {
            const QImage picture = lvxResourceImage(QLatin1String(c.resource));
            const TColor transparent = QColorToColor(QColor(picture.pixel(0, picture.height() - 1)));
            return QCursor(QPixmap::fromImage(TBitmap::MaskColor(picture, transparent)), c.hotX, c.hotY);
        }
    return QCursor(Qt::ArrowCursor);
}

} // namespace

std::recursive_mutex &lvxReportUnitLock()
{
    static std::recursive_mutex lock;
    return lock;
}

TParentForm *lvxParentForm()
{
    TlvxClassUnit &u = unit();
    if (!u.parentForm) {
        u.parentForm = std::make_unique<TParentForm>();
        u.parentForm->winId();
    }
    return u.parentForm.get();
}

void lvxDetachParentFormControls()
{
    TParentForm *form = unit().parentForm.get();
    if (!form)
        return;
    // Through the control, so the form no longer counts it among the
    // controls it frees.
    while (form->ControlCount() > 0)
        form->Controls(0)->SetParent(nullptr);
    for (QWidget *w : form->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        w->setParent(nullptr);
}

void lvxFreeParentForm()
{
    lvxDetachParentFormControls();
    unit().parentForm.reset();
}

const QList<TClass> &lvxTemplateClasses()
{
    return unit().templateClasses;
}

QCursor lvxScreenCursor(int Id)
{
    const auto found = unit().cursors.constFind(Id);
    if (found != unit().cursors.constEnd())
        return *found;
    Qt::CursorShape shape;
    return StockCursorShape(Id, shape) ? QCursor(shape) : QCursor(Qt::ArrowCursor);
}

TlvxLV2Events *lvxLV2Events()
{
    return unit().lv2Events.get();
}

TlvxVariables *lvxGlobalVariables()
{
    return unit().globalVariables.get();
}

QString lvxConnectionsKey()
{
    return unit().connectionsKey;
}

void lvxSetPreviewFormMaker(TlvxPreviewFormMaker Maker)
{
    unit().previewFormMaker = std::move(Maker);
}

bool lvxClassStarted()
{
    return unit().started;
}

void lvxSetRuntimeMakers(TlvxEngineMaker Engine, TlvxPreviewPagesMaker Pages)
{
    unit().engineMaker = std::move(Engine);
    unit().pagesMaker = std::move(Pages);
}

// The element classes a template may name, in registration order.
static const QList<TClass (*)()> &templateClassTable()
{
    static const QList<TClass (*)()> table{
        &TlvxChild::StaticClass,          &TlvxColumnFooter::StaticClass,   &TlvxColumnHeader::StaticClass,
        &TlvxCustomMemoView::StaticClass, &TlvxMasterData::StaticClass,     &TlvxDetailData::StaticClass,
        &TlvxSubdetailData::StaticClass,  &TlvxDataBand4::StaticClass,      &TlvxDataBand5::StaticClass,
        &TlvxDataBand6::StaticClass,      &TlvxDialogPage::StaticClass,     &TlvxFooter::StaticClass,         &TlvxFrame::StaticClass,
        &TlvxGroupFooter::StaticClass,    &TlvxGroupHeader::StaticClass,    &TlvxHeader::StaticClass,
        &TlvxHighlight::StaticClass,      &TlvxLineView::StaticClass,       &TlvxMemoView::StaticClass,
        &TlvxOverlay::StaticClass,        &TlvxPageFooter::StaticClass,     &TlvxPageHeader::StaticClass,
        &TlvxPictureView::StaticClass,    &TlvxReport::StaticClass,         &TlvxReportPage::StaticClass,
        &TlvxReportSummary::StaticClass,  &TlvxReportTitle::StaticClass,    &TlvxShapeView::StaticClass,
        &TlvxSubreport::StaticClass,      &TlvxSysMemoView::StaticClass,    &TlvxStyleItem::StaticClass,
        &TlvxNullBand::StaticClass,       &TlvxCustomLineView::StaticClass, &TlvxDataPage::StaticClass,
    };
    return table;
}

// Start-up, in the program's order: the property-editor registry and the
// dialog transport come before this unit; then the picture format older
// templates name, the lock, the transport classes, the dataset list and the
// global variables, the hidden parent form, the cursors, the template
// classes, the script messages and the compatibility hooks; the check box
// comes last. The class registry has no groups: every registered class is
// found by name, which is all templates need.
void lvxClassStartup()
{
    TlvxClassUnit &u = unit();
    if (u.started)
        return;
    lvxRegisterPropertyEditors();
    lvxRegisterInPlaceEditors();
    lvxInitDialogIOTransport();
    TPicture::RegisterFileFormat(QStringLiteral("PNG_OLD"), QStringLiteral("Portable Network Graphics"),
                                 TPngImage::StaticClass());
    unitLock();
    if (!lvxDefaultIOTransportClass)
        lvxDefaultIOTransportClass = TlvxIOTransportFile::StaticClass();
    lvxTempIOTransportClass = TlvxIOTransportFile::StaticClass();
    lvxGlobalDataSetList();
    u.globalVariables = std::make_unique<TlvxVariables>();
    lvxParentForm();
    for (int id : {crHand, crZoom, crFormat})
        u.cursors.insert(id, makeCursor(id));
    u.templateClasses.clear();
    for (TClass (*cls)() : templateClassTable()) {
        RegisterClass(cls());
        u.templateClasses.append(cls());
    }
    lvxResources()->UpdateFSResources();
    u.lv2Events = std::make_unique<TlvxLV2Events>();
    // Before any report makes its main script, which takes the modules.
    vpRegisterBindingModules(&lvxCreateClassFunctions, &lvxCreateCheckBoxFunctions);
    u.connectionsKey = QStringLiteral("\\Software\\Corvane\\Connections");
    // Templates name the check box and the dialog controls only by class
    // name: the references also keep their units in the program.
    RegisterClass(TlvxCheckBoxView::StaticClass());
    RegisterClass(TlvxButtonControl::StaticClass());
    RegisterClass(TlvxEditControl::StaticClass());
    if (!u.previewFormMaker)
        lvxRegisterPreviewForm();
    lvxDMPClassStartup();
    u.started = true;
}

// Runs once every window, and with them every report and dataset, is gone;
// the dialog transport and the registries go after this unit.
void lvxClassShutdown()
{
    TlvxClassUnit &u = unit();
    if (!u.started)
        return;
    TPicture::UnregisterGraphicClass(TPngImage::StaticClass());
    u.globalVariables.reset();
    lvxFreeGlobalDataSetList();
    lvxFreeParentForm();
    u.lv2Events.reset();
    u.cursors.clear();
    u.connectionsKey.clear();
    lvxFreeDialogIOTransport();
    lvxDMPClassShutdown();
    lvxFreeDsgnIntfRegistries();
    lvxFreeComponentEditors();
    u.started = false;
}

// ---------------------------------------------------------------- the report

namespace {

const char *const kSysVariables[] = {"Date",       "Time",        "Page",  "Page#",     "TotalPages", "TotalPages#",
                                     "Line",       "Line#",       "CopyName#", "TableRow", "TableColumn"};

// Items the application adds with AddFunction carry this as their adder.
int kApplicationFunction = 0;

QString crlf()
{
    return QStringLiteral("\r\n");
}

// The errors as one text: each line followed by a line break.
QString errorsText(const QStringList &Errors)
{
    QString s;
    for (const QString &line : Errors)
        s += line + crlf();
    return s;
}

// Puts the list in order and drops repeated lines (any case).
void normalizeErrors(QStringList &Errors)
{
    std::stable_sort(Errors.begin(), Errors.end(),
                     [](const QString &a, const QString &b) { return AnsiCompareText(a, b) < 0; });
    for (int i = Errors.size() - 1; i > 0; --i)
        if (AnsiSameText(Errors[i], Errors[i - 1]))
            Errors.removeAt(i);
}

QString shiftChars(const QString &s, int delta)
{
    QString r = s;
    for (QChar &c : r)
        c = QChar(ushort(c.unicode() + delta));
    return r;
}

QStringList stringsToList(const TStrings *Strings)
{
    QStringList list;
    for (int i = 0; i < Strings->Count(); ++i)
        list.append(Strings->Get(i));
    return list;
}

bool isDialogComponent(const TObject *o)
{
    return o && o->Is<TlvxDialogComponent>();
}

} // namespace

TlvxReport::TlvxReport(TComponent *AOwner) : TlvxComponent(AOwner)
{
    SetLvComponentStyle(lvComponentStyle() + TlvxComponentStyle{csHandlesNestedProperties});
    m_dataSets = std::make_unique<TlvxReportDataSets>(this);
    m_variables = std::make_unique<TlvxVariables>();
    m_script = std::make_unique<TvpScript>();
    m_script->ExtendedCharset = true;
    m_script->AddRTTI();
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    m_timer->setInterval(50);
    QObject::connect(m_timer.get(), &QTimer::timeout, GuardSlot([this] { DoTimer(); }));
    m_engineOptions = std::make_unique<TlvxEngineOptions>();
    m_previewOptions = std::make_unique<TlvxPreviewOptions>();
    m_printOptions = std::make_unique<TlvxPrintOptions>();
    m_reportOptions = std::make_unique<TlvxReportOptions>();
    m_reportOptions->SetReport(this);
    m_scriptText = std::make_unique<TStringList>();
    m_fakeScriptText = std::make_unique<TStringList>();
    m_expressionCache = std::make_unique<TlvxExpressionCache>(m_script.get());
    m_styles = std::make_unique<TlvxStyles>(this);
    m_enabledDataSets = std::make_unique<TlvxReportDataSets>(this);
    m_engine.reset(unit().engineMaker ? unit().engineMaker(this) : new TlvxEngine(this));
    m_ownPreviewPages.reset(unit().pagesMaker ? unit().pagesMaker(this) : new TlvxPreviewPages(this));
    SetPreviewPages(m_ownPreviewPages.get());
    m_drawText = std::make_unique<TlvxDrawText>();
    m_drillState = std::make_unique<TStringList>();
    Clear();
}

TlvxReport::~TlvxReport()
{
    m_timer->stop();
    // A preview window of this report (a modeless one, still open) goes
    // first: it detaches itself from the report while closing.
    delete m_madePreviewForm.data();
    TlvxComponent::Clear();
    if (m_preview && m_previewPages)
        m_preview->UnInit(m_previewPages);
    m_preview = nullptr;
    m_parentReportObject.reset();
    m_previewPages = nullptr;
    if (m_engine)
        m_engine->SetPreviewPages(nullptr);
    m_ownPreviewPages.reset();
    m_dataSets.reset();
    m_expressionCache.reset();
    m_script.reset();
    m_engine.reset();
    m_enabledDataSets.reset();
}

void TlvxReport::Publish(TPublisher<TlvxReport> &P)
{
    using R = TlvxReport;
    P.String("Version", &R::Version, &R::SetVersion);
    P.String("ParentReport", &R::ParentReport, &R::SetParentReport);
    P.Reference("DataSet", &R::DataSet, &R::SetDataSet);
    P.String("DataSetName", &R::DataSetName, &R::SetDataSetName);
    P.Bool("DotMatrixReport", &R::DotMatrixReport, &R::DotMatrixReport).Default(false);
    P.Object("EngineOptions", &R::EngineOptions, &R::SetEngineOptions);
    P.String("IniFile", &R::IniFile, &R::IniFile);
    P.Bool("OldStyleProgress", &R::OldStyleProgress, &R::OldStyleProgress).Default(false);
    P.Object("PreviewOptions", &R::PreviewOptions, &R::SetPreviewOptions);
    P.Object("PrintOptions", &R::PrintOptions, &R::SetPrintOptions);
    P.Object("ReportOptions", &R::ReportOptions, &R::SetReportOptions);
    P.String("ScriptLanguage", &R::ScriptLanguage, &R::SetScriptLanguage);
    P.Object("ScriptText", &R::ScriptText, &R::SetScriptText);
    P.Bool("ShowProgress", &R::ShowProgress, &R::ShowProgress).Default(true);
    P.Bool("StoreInDFM", &R::StoreInDFM, &R::StoreInDFM).Default(true);
    // Script events are the names of script procedures.
    P.String("OnReportPrint", &R::OnReportPrint, &R::OnReportPrint);
    P.String("OnRunDialogs", &R::OnRunDialogs, &R::OnRunDialogs);
    P.String("OnStartReport", &R::OnStartReport, &R::OnStartReport);
    P.String("OnStopReport", &R::OnStopReport, &R::OnStopReport);
}

QString TlvxReport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obReport"));
}

void TlvxReport::Clear()
{
    TlvxComponent::Clear();
    m_dataSets->Clear();
    m_variables->Clear();
    m_engineOptions->Clear();
    m_previewOptions->Clear();
    m_printOptions->Clear();
    m_reportOptions->Clear();
    m_styles->Clear();
    m_dataSet = nullptr;
    m_dataSetName.clear();
    DotMatrixReport = false;
    SetParentReport(QString());
    m_scriptLanguage = QStringLiteral("PascalScript");
    m_scriptText->Clear();
    m_scriptText->Add(QStringLiteral("begin"));
    m_scriptText->Add(QString());
    m_scriptText->Add(QStringLiteral("end."));
    m_sysVariables.clear();
    for (const char *name : kSysVariables)
        m_sysVariables.append(QLatin1String(name));
    OnRunDialogs.clear();
    OnStartReport.clear();
    OnStopReport.clear();
}

// ----- options and parts

void TlvxReport::SetEngineOptions(TlvxEngineOptions *Value)
{
    m_engineOptions->Assign(Value);
}

void TlvxReport::SetPreviewOptions(TlvxPreviewOptions *Value)
{
    m_previewOptions->Assign(Value);
}

void TlvxReport::SetPrintOptions(TlvxPrintOptions *Value)
{
    m_printOptions->Assign(Value);
}

void TlvxReport::SetReportOptions(TlvxReportOptions *Value)
{
    m_reportOptions->Assign(Value);
}

TStrings *TlvxReport::ScriptText() const
{
    return m_scriptText.get();
}

void TlvxReport::SetScriptText(TStrings *Value)
{
    m_scriptText->Assign(Value);
}

void TlvxReport::SetStyles(TlvxStyles *Value)
{
    if (!Value) {
        m_styles->Clear();
        return;
    }
    m_styles->Assign(Value);
    m_styles->Apply();
}

bool TlvxReport::CaseSensitiveExpressions() const
{
    return m_expressionCache->CaseSensitive();
}

void TlvxReport::SetCaseSensitiveExpressions(bool Value)
{
    m_expressionCache->SetCaseSensitive(Value);
}

QList<TlvxComponent *> TlvxReport::Pages() const
{
    return Objects().List();
}

int TlvxReport::NewSilentMode() const
{
    return int(m_engineOptions->NewSilentMode());
}

bool TlvxReport::EnableThreadSafe() const
{
    return m_engineOptions->EnableThreadSafe();
}

bool TlvxReport::UsesGlobalDataSetList() const
{
    return m_engineOptions->UseGlobalDataSetList();
}

TlvxDataSet *TlvxReport::ReportDataSet(const QString &Name) const
{
    TlvxDataSetItem *item = m_dataSets->Find(Name);
    return item ? item->DataSet() : nullptr;
}

void TlvxReport::SetTerminated(bool Value)
{
    m_terminated = Value;
    if (Value)
        m_script->Terminate();
}

QString TlvxReport::EventHandlerName(const QString &Event) const
{
    if (AnsiSameText(Event, QStringLiteral("OnStartReport")))
        return OnStartReport;
    if (AnsiSameText(Event, QStringLiteral("OnStopReport")))
        return OnStopReport;
    if (AnsiSameText(Event, QStringLiteral("OnRunDialogs")))
        return OnRunDialogs;
    if (AnsiSameText(Event, QStringLiteral("OnReportPrint")))
        return OnReportPrint;
    return QString();
}

bool TlvxReport::DoManualBuild(TlvxComponent *Page)
{
    if (!OnManualBuild)
        return false;
    OnManualBuild(Page);
    return true;
}

void TlvxReport::AddPicture(TlvxPictureView *Picture)
{
    if (m_previewPages)
        m_previewPages->AddPicture(Picture);
}

bool TlvxReport::FindGlobalVariable(const QString &Name, Variant &Value) const
{
    TlvxVariables *globals = lvxGlobalVariables();
    const int i = globals ? globals->IndexOf(Name) : -1;
    if (i < 0)
        return false;
    Value = globals->Items(i)->Value();
    return true;
}

// ----- datasets

void TlvxReport::SetDataSet(TlvxDataSet *Value)
{
    m_dataSet = Value;
    m_dataSetName = Value ? Value->UserName() : QString();
}

QString TlvxReport::DataSetName() const
{
    return m_dataSet ? m_dataSet->UserName() : m_dataSetName;
}

void TlvxReport::SetDataSetName(const QString &Value)
{
    m_dataSetName = Value;
    m_dataSet = FindDataSet(m_dataSet, Value);
}

TlvxDataSet *TlvxReport::GetDataset(const QString &Alias) const
{
    return ReportDataSet(Alias);
}

QString TlvxReport::GetAlias(TlvxDataSet *DataSet) const
{
    if (!DataSet)
        return QString();
    TlvxDataSetItem *item = m_dataSets->Find(DataSet);
    return item ? DataSet->UserName() : lvxResources()->Get(QStringLiteral("clDSNotIncl"));
}

void TlvxReport::GetDataSetList(TStrings *List, bool OnlyDB) const
{
    List->Clear();
    for (int i = 0; i < m_dataSets->Count(); ++i) {
        TlvxDataSet *ds = m_dataSets->Items(i)->DataSet();
        if (!ds || (OnlyDB && ds->Is<TlvxUserDataSet>()))
            continue;
        List->AddObject(ds->UserName(), ds);
    }
}

void TlvxReport::GetActiveDataSetList(TStrings *List) const
{
    if (m_engineOptions->UseGlobalDataSetList()) {
        lvxGetGlobalDataSetList(List);
        return;
    }
    List->Clear();
    for (int i = 0; i < m_enabledDataSets->Count(); ++i)
        if (TlvxDataSet *ds = m_enabledDataSets->Items(i)->DataSet())
            List->AddObject(ds->UserName(), ds);
}

QString TlvxReport::GetApplicationFolder() const
{
    return lvxGetAppPath();
}

void TlvxReport::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxComponent::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (auto *ds = dynamic_cast<TlvxDataSet *>(AComponent)) {
        for (TlvxReportDataSets *list : {m_dataSets.get(), m_enabledDataSets.get()})
            if (list)
                while (TlvxDataSetItem *item = list->Find(ds))
                    delete item;
        if (m_dataSet == ds)
            m_dataSet = nullptr;
    }
}

TlvxComponent *TlvxReport::FindObject(const QString &AName) const
{
    TlvxComponent *found = TlvxComponent::FindObject(AName);
    if (found || !IsLoading() || m_engineOptions->UseGlobalDataSetList() || m_enabledDataSets->Count() == 0)
        return found;
    const QString name = AName.mid(AName.lastIndexOf(QLatin1Char('.')) + 1);
    for (int i = 0; i < m_enabledDataSets->Count(); ++i) {
        TlvxDataSet *ds = m_enabledDataSets->Items(i)->DataSet();
        if (ds && AnsiSameText(ds->UserName(), name))
            return ds;
    }
    return nullptr;
}

// ----- errors

void TlvxReport::AddError(const QString &Line)
{
    m_errors.append(Line);
    normalizeErrors(m_errors);
}

void TlvxReport::ReportErrorList()
{
    normalizeErrors(m_errors);
    lvxReportError(this, lvxResources()->Get(QStringLiteral("clErrors")) + crlf() + errorsText(m_errors));
}

// ----- loading and saving

bool TlvxReport::LoadFromFile(const QString &FileName, bool ExceptionIfNotFound)
{
    Clear();
    this->FileName.clear();
    const bool exists = FileExists(FileName);
    if (exists || ExceptionIfNotFound) {
        std::unique_ptr<TlvxCustomIOTransport> filter(
            TlvxCustomIOTransport::CreateNoRegister(TlvxIOTransportFile::StaticClass()));
        this->FileName = FileName;
        filter->SetBasePath(ExtractFilePath(FileName));
        ProcessIOTransport(filter.get(), FileName, faRead);
    }
    return exists;
}

bool TlvxReport::LoadFromFilter(TlvxCustomIOTransport *Filter, const QString &FileName)
{
    return ProcessIOTransport(Filter, FileName, faRead);
}

bool TlvxReport::SaveToFilter(TlvxCustomIOTransport *Filter, const QString &FileName)
{
    return ProcessIOTransport(Filter, FileName, faWrite);
}

bool TlvxReport::ProcessIOTransport(TlvxCustomIOTransport *Filter, const QString &FileName,
                                    TlvxFilterAccess fAccess)
{
    if (!Filter)
        return false;
    Filter->SetFilterAccess(fAccess);
    if (FileName.isEmpty() && Filter->FileName().isEmpty())
        Filter->SetFileName(ExtractFileName(this->FileName));
    struct Close {
        TlvxCustomIOTransport *f;
        ~Close() { f->CloseFilter(); }
    } close{Filter};
    if (Filter->OpenFilter()) {
        TStream *stream = Filter->GetStream(FileName);
        if (stream && !Filter->DoFilterSave(stream)) {
            if (fAccess == faWrite)
                SaveToStream(stream, true);
            else
                LoadFromStream(stream);
        }
        if (!Filter->FileName().isEmpty())
            this->FileName = Filter->FileName();
        if (stream)
            Filter->FreeStream(stream);
    }
    return m_streamLoaded;
}

void TlvxReport::LoadFromStream(TStream *Stream)
{
    m_errors.clear();
    // No compressor or crypter component exists in this program, so the
    // stream is read as it is and the load is never a decrypted one.
    const bool decrypted = false;
    m_reportOptions->SetPassword(m_reportOptions->HiddenPassword());

    TlvxEngineOptions savedEngine;
    savedEngine.Assign(m_engineOptions.get());
    TlvxPreviewOptions savedPreview;
    savedPreview.Assign(m_previewOptions.get());
    const QString savedIniFile = IniFile;
    TlvxCustomPreview *savedPreviewControl = m_preview;
    const bool savedOldStyleProgress = OldStyleProgress;
    const bool savedShowProgress = ShowProgress;
    const bool savedStoreInDFM = StoreInDFM;

    m_streamLoaded = true;
    try {
        TlvxLV2Events *events = lvxLV2Events();
        if (!(events && events->OnLoad && events->OnLoad(this, Stream)))
            TlvxComponent::LoadFromStream(Stream);
    } catch (const TlvxInvalidXMLException &e) {
        m_streamLoaded = false;
        m_errors.append(decrypted ? QStringLiteral("Invalid password") : e.Message());
    } catch (const Exception &e) {
        m_streamLoaded = false;
        m_errors.append(e.Message());
    }
    normalizeErrors(m_errors);

    CheckDataPage();
    if (!m_engineOptions->UseGlobalDataSetList())
        RebindDataSets();
    RestoreLoadedOptions(&savedEngine, &savedPreview);
    IniFile = savedIniFile;
    m_preview = savedPreviewControl;
    OldStyleProgress = savedOldStyleProgress;
    ShowProgress = savedShowProgress;
    StoreInDFM = savedStoreInDFM;

    if (!decrypted)
        m_reportOptions->SetPassword(shiftChars(m_reportOptions->Password(), 10));

    if (!m_reportOptions->Info()
        && (Reloading || m_engineOptions->EnableThreadSafe() || decrypted || m_reportOptions->CheckPassword())) {
        if (!m_errors.isEmpty())
            ReportErrorList();
    } else {
        Clear();
    }
}

// The template keeps ConvertNulls, IgnoreDevByZero, DoublePass and
// PrintIfEmpty, and the five outline and cache options of the preview; the
// rest of both groups returns to the application's values.
void TlvxReport::RestoreLoadedOptions(TlvxEngineOptions *SavedEngine, TlvxPreviewOptions *SavedPreview)
{
    const bool convertNulls = m_engineOptions->ConvertNulls();
    const bool ignoreDevByZero = m_engineOptions->IgnoreDevByZero();
    const bool doublePass = m_engineOptions->DoublePass();
    const bool printIfEmpty = m_engineOptions->PrintIfEmpty();
    m_engineOptions->Assign(SavedEngine);
    m_engineOptions->SetConvertNulls(convertNulls);
    m_engineOptions->SetIgnoreDevByZero(ignoreDevByZero);
    m_engineOptions->SetDoublePass(doublePass);
    m_engineOptions->SetPrintIfEmpty(printIfEmpty);

    const bool outlineVisible = m_previewOptions->OutlineVisible();
    const int outlineWidth = m_previewOptions->OutlineWidth();
    const bool outlineExpand = m_previewOptions->OutlineExpand();
    const int pagesInCache = m_previewOptions->PagesInCache();
    const bool thumbnailVisible = m_previewOptions->ThumbnailVisible();
    m_previewOptions->Assign(SavedPreview);
    m_previewOptions->SetOutlineVisible(outlineVisible);
    m_previewOptions->SetOutlineWidth(outlineWidth);
    m_previewOptions->SetOutlineExpand(outlineExpand);
    m_previewOptions->SetPagesInCache(pagesInCache);
    m_previewOptions->SetThumbnailVisible(thumbnailVisible);
}

// Entries keep their dataset only when it belongs to no one or to a report
// element; each entry also takes the enabled dataset of its name.
void TlvxReport::RebindDataSets()
{
    QList<TlvxDataSet *> kept;
    for (int i = 0; i < m_dataSets->Count(); ++i) {
        TlvxDataSetItem *item = m_dataSets->Items(i);
        TlvxDataSet *ds = item->DataSet();
        if (ds && (!ds->Owner() || dynamic_cast<TlvxComponent *>(ds->Owner())))
            kept.append(ds);
        if (TlvxDataSetItem *enabled = m_enabledDataSets->Find(item->DataSetName()))
            kept.append(enabled->DataSet());
    }
    m_dataSets->Clear();
    for (TlvxDataSet *ds : kept)
        if (!m_dataSets->Find(ds))
            m_dataSets->Add(ds);
}

void TlvxReport::SaveToStream(TStream *Stream, bool SaveChildren, bool SaveDefaultValues, bool)
{
    // No compressor or crypter component exists: the template is written
    // as plain XML with the password scrambled.
    const QString password = m_reportOptions->Password();
    m_reportOptions->SetPrevPassword(password);
    m_reportOptions->SetPassword(shiftChars(password, -10));
    TlvxCustomPreview *preview = m_preview;
    m_preview = nullptr;
    TScopeGuard restore([this, preview, password] {
        m_preview = preview;
        m_reportOptions->SetPassword(password);
    });
    TlvxComponent::SaveToStream(Stream, SaveChildren, SaveDefaultValues, false);
}

void TlvxReport::SaveToFile(const QString &FileName)
{
    const QString folder = ExtractFilePath(FileName);
    if (m_parentReport.size() > 1 && m_parentReport.at(1) == QLatin1Char(':'))
        m_parentReport = QDir(folder).relativeFilePath(m_parentReport);
    else if (m_parentReport.startsWith(QLatin1Char('/')))
        m_parentReport = QDir(folder).relativeFilePath(m_parentReport);
    std::unique_ptr<TlvxCustomIOTransport> filter(
        TlvxCustomIOTransport::CreateNoRegister(TlvxIOTransportFile::StaticClass()));
    filter->SetBasePath(folder);
    ProcessIOTransport(filter.get(), FileName, faWrite);
}

void TlvxReport::CheckDataPage()
{
    for (TlvxComponent *c : AllObjects())
        if (isDataPage(c))
            return;
    auto *page = new TlvxDataPage(this);
    if (FindObject(QStringLiteral("Data")))
        page->CreateUniqueName();
    else
        page->SetName(QStringLiteral("Data"));
    Objects().Move(Objects().IndexOf(page), 0);
    // Dialog components found elsewhere in the report move onto the new
    // page, in a row.
    long double left = 60;
    for (TlvxComponent *c : AllObjects()) {
        if (!isDialogComponent(c) || c->Parent() == page)
            continue;
        c->SetParent(page);
        c->SetLeft(left);
        c->SetTop(20);
        left += 64;
    }
}

void TlvxReport::WriteNestedProperties(TlvxXMLItem *Item, TlvxComponent *Ancestor)
{
    auto *parent = dynamic_cast<TlvxReport *>(Ancestor);
    if (m_dataSets->Count() > 0)
        lvxWriteCollectionXML(m_dataSets.get(), QStringLiteral("Datasets"), Item, nullptr, this);
    if (m_variables->Count() > 0)
        lvxWriteCollectionXML(m_variables.get(), QStringLiteral("Variables"), Item,
                              parent ? parent->m_variables.get() : nullptr, this);
    if (m_styles->Count() > 0)
        lvxWriteCollectionXML(m_styles.get(), QStringLiteral("Styles"), Item,
                              parent ? parent->m_styles.get() : nullptr, this);
}

bool TlvxReport::ReadNestedProperty(TlvxXMLItem *Item)
{
    const QString &name = Item->Name();
    if (name.compare(QLatin1String("Datasets"), Qt::CaseInsensitive) == 0) {
        if (m_parentReportObject)
            m_dataSets->Clear();
        lvxReadCollectionXML(m_dataSets.get(), Item, this);
        return true;
    }
    if (name.compare(QLatin1String("Variables"), Qt::CaseInsensitive) == 0) {
        lvxReadCollectionXML(m_variables.get(), Item, this);
        return true;
    }
    if (name.compare(QLatin1String("Styles"), Qt::CaseInsensitive) == 0) {
        lvxReadCollectionXML(m_styles.get(), Item, this);
        return true;
    }
    return false;
}

void TlvxReport::DefineProperties(TFiler *Filer)
{
    TlvxComponent::DefineProperties(Filer);
    Filer->DefineProperty(
        QStringLiteral("Datasets"), [this](TReader *R) { lvxReadCollection(m_dataSets.get(), R, this); },
        [this](TWriter *W) { lvxWriteCollection(m_dataSets.get(), W, this); }, StoreInDFM);
    Filer->DefineProperty(
        QStringLiteral("Variables"), [this](TReader *R) { lvxReadCollection(m_variables.get(), R, this); },
        [this](TWriter *W) { lvxWriteCollection(m_variables.get(), W, this); }, StoreInDFM);
    Filer->DefineProperty(
        QStringLiteral("Style"), [this](TReader *R) { lvxReadCollection(m_styles.get(), R, this); },
        [this](TWriter *W) { lvxWriteCollection(m_styles.get(), W, this); }, StoreInDFM);
}

void TlvxReport::GetAncestor(const QString &Name, TPersistent *&Ancestor)
{
    if (!m_parentReportObject)
        return;
    if (AnsiSameText(Name, this->Name()))
        Ancestor = m_parentReportObject.get();
    else
        Ancestor = m_parentReportObject->FindObject(Name);
}

// ----- inheritance

void TlvxReport::ClearAncestorFlags(bool Value)
{
    SetIsAncestor(Value);
    for (TlvxComponent *c : AllObjects())
        c->SetIsAncestor(Value);
}

void TlvxReport::SetParentReport(const QString &Value)
{
    m_parentReport = Value;
    if (m_parentReportObject) {
        m_parentReportObject.reset();
        if (m_parentScriptSaved)
            m_script->Parent = m_savedParentScript;
    }
    if (Value.isEmpty()) {
        ClearAncestorFlags(false);
        return;
    }
    const QString savedFileName = FileName;
    TlvxXMLSerializer *savedSerializer = m_xmlSerializer;
    if (OnLoadTemplate) {
        OnLoadTemplate(this, Value);
    } else {
        QString name = Value;
        if (name.size() >= 2 && name.at(1) != QLatin1Char(':') && !name.startsWith(QLatin1String("\\\\"))
            && !QDir::isAbsolutePath(name)) {
            const QString relative = ExtractFilePath(FileName) + name;
            name = FileExists(relative) ? relative : GetApplicationFolder() + name;
        }
        const bool loading = m_loadingParent;
        m_loadingParent = true;
        LoadFromFile(name);
        m_loadingParent = loading;
    }
    // A parent object left by a nested load gives way to this one.
    if (m_parentReportObject) {
        m_parentReportObject.reset();
        if (m_parentScriptSaved)
            m_script->Parent = m_savedParentScript;
    }
    CreateParentReportObject();
    FileName = savedFileName;
    for (TlvxComponent *c : m_parentReportObject->AllObjects())
        if (auto *page = dynamic_cast<TlvxReportPage *>(c))
            page->SetPaperSize(DMPAPER_USER);
    for (int i = 0; i < m_variables->Count(); ++i)
        m_variables->Items(i)->SetIsInherited(true);
    for (int i = 0; i < m_styles->Count(); ++i)
        m_styles->Items(i)->SetIsInherited(true);
    ClearAncestorFlags(true);
    m_parentReport = Value;
    m_xmlSerializer = savedSerializer;
}

void TlvxReport::CreateParentReportObject()
{
    auto parent = std::make_unique<TlvxReport>();
    parent->m_engineOptions->AssignThreadProps(m_engineOptions.get());
    parent->FileName = FileName;
    parent->OnLoadTemplate = OnLoadTemplate;
    parent->m_script->OnGetUnit = m_script->OnGetUnit;
    parent->AssignAll(this);
    parent->m_scriptText->Assign(m_scriptText.get());
    m_parentReportObject = std::move(parent);
}

bool TlvxReport::InheritFromTemplate(const QString &templName, TlvxInheriteMode InheriteMode)
{
    auto expand = [](const QString &n) {
        return n.size() >= 2 && (n.startsWith(QLatin1Char('.')) || n.startsWith(QLatin1Char('\\'))
                                 || n.startsWith(QLatin1Char('/')))
            ? QFileInfo(n).absoluteFilePath()
            : n;
    };
    if (expand(FileName) == expand(templName))
        return false;

    auto copy = std::make_unique<TlvxReport>();
    copy->AssignAll(this);
    copy->m_scriptText->Assign(m_scriptText.get());
    copy->m_scriptLanguage = m_scriptLanguage;
    const QString copyFileName = FileName;

    SetParentReport(QDir(ExtractFilePath(FileName)).relativeFilePath(QFileInfo(templName).absoluteFilePath()));
    FileName = copyFileName;

    bool clash = false;
    for (TlvxComponent *c : copy->AllObjects())
        if (!isPage(c) && TlvxComponent::FindObject(c->Name())) {
            clash = true;
            break;
        }
    // Without a clash to ask about, only imDelete deletes: variables and
    // styles of the same name are renamed otherwise.
    bool deleting = InheriteMode == imDelete;
    if (clash && InheriteMode == imDefault) {
        TlvxInheritErrorForm form;
        if (form.ShowModal() == 1)
            deleting = form.DeleteRB()->isChecked();
        else {
            SetParentReport(QString());
            AssignAll(copy.get());
            m_scriptText->Assign(copy->m_scriptText.get());
            return false;
        }
    }

    const QStringList parentScript = stringsToList(m_scriptText.get());
    QList<TlvxFixupItem> fixups;
    QList<TlvxComponent *> done;
    CopyContent(copy.get(), this, deleting, fixups, done);

    for (int i = 0; i < copy->m_dataSets->Count(); ++i) {
        const QString name = copy->m_dataSets->Items(i)->DataSetName();
        if (!m_dataSets->Find(name))
            if (TlvxDataSet *ds = FindDataSet(nullptr, name))
                m_dataSets->Add(ds);
    }
    for (int i = 0; i < copy->m_variables->Count(); ++i) {
        TlvxVariable *v = copy->m_variables->Items(i);
        QString name = v->Name();
        if (m_variables->IndexOf(name) >= 0) {
            if (deleting)
                continue;
            name += QStringLiteral("_renamed");
        }
        TlvxVariable *n = m_variables->Add();
        n->Assign(v);
        n->SetName(name);
        n->SetIsInherited(false);
    }
    for (int i = 0; i < copy->m_styles->Count(); ++i) {
        TlvxStyleItem *s = copy->m_styles->Items(i);
        QString name = s->Name();
        if (m_styles->Find(name)) {
            if (deleting)
                continue;
            name += QStringLiteral("_renamed");
        }
        TlvxStyleItem *n = m_styles->Add();
        n->Assign(s);
        n->SetName(name);
        n->SetIsInherited(false);
    }

    QString open, close;
    if (AnsiSameText(m_scriptLanguage, QStringLiteral("PascalScript"))) {
        open = QStringLiteral("{");
        close = QStringLiteral("}");
    } else if (AnsiSameText(m_scriptLanguage, QStringLiteral("C++Script"))
               || AnsiSameText(m_scriptLanguage, QStringLiteral("JScript"))) {
        open = QStringLiteral("/*");
        close = QStringLiteral("*/");
    } else if (AnsiSameText(m_scriptLanguage, QStringLiteral("BasicScript"))) {
        open = close = QStringLiteral("/\\");
    }
    m_scriptText->Assign(copy->m_scriptText.get());
    m_scriptText->Add(open);
    m_scriptText->Add(QStringLiteral("**********Script from parent report**********"));
    for (const QString &line : parentScript)
        m_scriptText->Add(line);
    m_scriptText->Add(close);

    for (int i = 0; i < m_dataSets->Count(); ++i)
        m_dataSets->Items(i)->SetDataSetName(m_dataSets->Items(i)->DataSetName());
    for (const TlvxFixupItem &f : fixups) {
        TComponent *found = FindObject(f.Value);
        if (!found)
            found = lvxFindComponent(this, f.Value);
        if (found)
            f.PropInfo->SetObject(f.Obj, found);
    }
    return true;
}

// Re-creates Source's children under Target, merging into inherited pages
// and resolving name clashes by skipping (Delete) or renaming.
void TlvxReport::CopyContent(TlvxComponent *Source, TlvxComponent *Target, bool Delete,
                             QList<TlvxFixupItem> &Fixups, QList<TlvxComponent *> &Done)
{
    TlvxXMLSerializer serializer(nullptr);
    serializer.SetOwner(this);
    if (Source != Source->Report() || !Source->IsReport()) {
        serializer.SetSerializeDefaultValues(true);
        // The target keeps its own name; a clash was settled above.
        static const QRegularExpression name(QStringLiteral(" Name=\"[^\"]*\""));
        serializer.XMLToObj(serializer.ObjToXML(Source).remove(name), Target);
        serializer.CopyFixupList(Fixups);
    }
    const QList<TlvxComponent *> children = Source->Objects().List();
    for (TlvxComponent *child : children) {
        if (Done.contains(child))
            continue;
        TlvxComponent *existing = child->Name().isEmpty() ? nullptr : TlvxComponent::FindObject(child->Name());
        TlvxComponent *target = nullptr;
        QString newName = child->Name();
        if (existing && isPage(existing)) {
            target = existing;
        } else if (existing) {
            if (Delete)
                continue;
            newName.clear();
        }
        if (!target) {
            target = dynamic_cast<TlvxComponent *>(child->ClassType()->Create(Target));
            if (!target)
                continue;
            if (!newName.isEmpty()) {
                target->SetName(newName);
            } else {
                target->CreateUniqueName(this);
                const QString oldName = child->Name();
                for (TlvxFixupItem &f : Fixups)
                    if (AnsiSameText(f.Value, oldName))
                        f.Value = target->Name();
                if (auto *ds = dynamic_cast<TlvxDataSet *>(target)) {
                    ds->SetUserName(target->Name());
                    m_dataSets->Add(ds);
                }
            }
            target->SetIsAncestor(false);
        }
        const QString name = target->Name();
        CopyContent(child, target, Delete, Fixups, Done);
        if (target->Name() != name)
            target->SetName(name);
        CopySubreportPage(child, target, Delete, Fixups, Done);
    }
}

// A re-created subreport gets a new report page of its own holding a copy
// of its source's page; that page is then not re-created again.
void TlvxReport::CopySubreportPage(TlvxComponent *Source, TlvxComponent *Target, bool Delete,
                                   QList<TlvxFixupItem> &Fixups, QList<TlvxComponent *> &Done)
{
    auto *source = dynamic_cast<TlvxSubreport *>(Source);
    auto *target = dynamic_cast<TlvxSubreport *>(Target);
    if (!source || !target || !source->Page())
        return;
    // The copied page reference would name the source's page.
    Fixups.erase(std::remove_if(Fixups.begin(), Fixups.end(),
                                [target](const TlvxFixupItem &f) {
                                    return f.Obj == target && f.PropInfo->Name() == QLatin1String("Page");
                                }),
                 Fixups.end());
    Done.append(source->Page());
    auto *page = new TlvxReportPage(this);
    page->CreateUniqueName(this);
    const QString name = page->Name();
    CopyContent(source->Page(), page, Delete, Fixups, Done);
    if (page->Name() != name)
        page->SetName(name);
    target->SetPage(page);
}

// ----- evaluation

void TlvxReport::GetDatasetAndField(const QString &ComplexName, TlvxDataSet *&Dataset, QString &Field) const
{
    Dataset = nullptr;
    Field.clear();
    const int i = ComplexName.indexOf(QLatin1String(".\""));
    if (i < 0)
        return;
    // Only a whole reference names a field: its name runs to the quote that
    // ends the text. Anything after that quote makes an expression (which
    // must name the field in angle brackets), not a field of another name.
    if (ComplexName.indexOf(QLatin1Char('"'), i + 2) != ComplexName.size() - 1)
        return;
    TlvxDataSetItem *item = m_dataSets->Find(ComplexName.left(i));
    if (!item)
        return;
    Dataset = item->DataSet();
    Field = ComplexName.mid(i + 2);
    Field.chop(1);
}

Variant TlvxReport::SysVariableValue(int Index) const
{
    TlvxCustomEngine *e = m_engine.get();
    TlvxCustomPreviewPages *pages = m_previewPages;
    switch (Index) {
    case 0:
        return e ? Variant::FromDate(e->StartDate()) : Variant::Null();
    case 1:
        return e ? Variant::FromDate(e->StartTime()) : Variant::Null();
    case 2:
        return pages ? Variant(int32_t(pages->GetLogicalPageNo())) : Variant::Null();
    case 3:
        return pages ? Variant(int32_t(pages->CurPage() + 1)) : Variant::Null();
    case 4:
        return pages ? Variant(int32_t(pages->GetLogicalTotalPages())) : Variant::Null();
    case 5:
        return e ? Variant(int32_t(e->TotalPages())) : Variant::Null();
    case 6:
        return e ? Variant(int32_t(e->CurLine())) : Variant::Null();
    case 7:
        return e ? Variant(int32_t(e->CurLineThrough())) : Variant::Null();
    case 8:
        return lvxGlobalVariables() ? lvxGlobalVariables()->Variables(QStringLiteral("CopyName0")) : Variant::Null();
    case 9:
        return e ? Variant(int32_t(e->CurTableRow())) : Variant::Null();
    case 10:
        return e ? Variant(int32_t(e->CurTableColumn())) : Variant::Null();
    }
    return Variant::Null();
}

// The look-up shared by Calc and Get; false when nothing answers.
bool TlvxReport::ResolveValue(const QString &Name, Variant &Value)
{
    TlvxLV2Events *events = lvxLV2Events();
    if (events && events->OnGetValue) {
        Variant v;
        events->OnGetValue(Name, v);
        if (!v.IsEmpty()) {
            Value = v;
            return true;
        }
    }
    TlvxDataSet *ds = nullptr;
    QString field;
    GetDatasetAndField(Name, ds, field);
    if (ds && !field.isEmpty()) {
        Value = ds->Value(field);
        if (Value.IsNull() && m_engineOptions->ConvertNulls()) {
            switch (ds->FieldType(field)) {
            case fftString:
                Value = QString();
                break;
            case fftBoolean:
                Value = false;
                break;
            case fftNumeric:
            case fftDateTime:
                Value = int32_t(0);
                break;
            }
        }
        return true;
    }
    for (int i = 0; i < m_sysVariables.size(); ++i)
        if (m_sysVariables[i].compare(Name, Qt::CaseInsensitive) == 0) {
            Value = SysVariableValue(i);
            return true;
        }
    {
        Variant v;
        if (OnGetValue)
            OnGetValue(Name, v);
        if (v.IsEmpty() && OnNewGetValue)
            OnNewGetValue(this, Name, v);
        if (!v.IsEmpty()) {
            Value = v;
            return true;
        }
    }
    const int vi = m_variables->IndexOf(Name);
    if (vi >= 0) {
        const Variant &v = m_variables->Items(vi)->Value();
        const bool expression = v.IsString() && !v.ToString().contains(QLatin1Char('\r'))
            && !v.ToString().contains(QLatin1Char('\n'));
        Value = expression ? Calc(v.ToString(), nullptr) : v;
        return true;
    }
    if (TlvxVariables *globals = lvxGlobalVariables()) {
        const int gi = globals->IndexOf(Name);
        if (gi >= 0) {
            Value = globals->Items(gi)->Value();
            return true;
        }
    }
    if (events && events->OnGetScriptValue)
        return false;
    if (TvpCustomVariable *item = m_script->Find(Name)) {
        if (!dynamic_cast<TvpProcVariable *>(item) && !dynamic_cast<TvpMethodHelper *>(item)) {
            Value = item->GetValue();
            return true;
        }
    }
    return false;
}

Variant TlvxReport::Calc(const QString &Expr, TvpScript *AScript)
{
    Variant result;
    if (ResolveValue(Expr, result))
        return result;
    const bool marker = AScript == CalcMarker();
    TvpScript *script = (!AScript || marker) ? m_script.get() : AScript;
    QString error;
    result = m_expressionCache->Calc(Expr, error, script);
    if (error.isEmpty())
        return result;
    // The variant operators' text for a float division by zero.
    if (error == QStringLiteral("Divisão de ponto flutuante por zero") && m_engineOptions->IgnoreDevByZero())
        return result;
    if (marker) {
        error = lvxResources()->Get(QStringLiteral("clErrorInExp")) + QLatin1Char(' ') + error;
    } else {
        if (!m_curObject.isEmpty())
            error = m_curObject + QStringLiteral(": ") + error;
        AddError(error);
    }
    throw Exception(error);
}

Variant TlvxReport::DoGet(const QString &Name)
{
    Variant result;
    if (ResolveValue(Name, result))
        return result;
    const int paren = Name.indexOf(QLatin1Char('('));
    if (paren >= 0) {
        const QString func = Name.left(paren).trimmed().toUpper();
        for (const char *aggregate : {"SUM", "MIN", "MAX", "AVG", "COUNT"})
            if (func == QLatin1String(aggregate))
                return Calc(Name, nullptr);
    }
    TlvxLV2Events *events = lvxLV2Events();
    if (events && events->OnGetScriptValue) {
        Variant params = VarArrayOf({Variant(Name)});
        return events->OnGetScriptValue(params);
    }
    AddError(lvxResources()->Get(QStringLiteral("clUnknownVar")) + QLatin1Char(' ') + Name);
    return Variant::Null();
}

namespace {
// What the macro functions pass to Calc: the marker while a script program
// runs, else the main script.
TvpScript *runningMarker(TvpScript *Main)
{
    return Main->IsRunning() ? TlvxReport::CalcMarker() : nullptr;
}
} // namespace

Variant TlvxReport::DoIIF(const QString &Cond, const QString &TrueValue, const QString &FalseValue)
{
    try {
        TvpScript *marker = runningMarker(m_script.get());
        if (VarEquals(Calc(Cond, marker), Variant(true)))
            return Calc(TrueValue, marker);
        return Calc(FalseValue, marker);
    } catch (const Exception &) {
        // A failed argument makes the whole IIF Null; running out of memory
        // or a fault that is not the program's goes on to the caller.
        return Variant::Null();
    }
}

Variant TlvxReport::DoAggregate(const QString &Func, const QString &Expr, const QString &Band, const QString &Flags)
{
    if (!m_script->ProgName().isEmpty())
        m_script->SetProgName(QString());
    TvpScript *marker = runningMarker(m_script.get());
    TlvxBand *band = nullptr;
    int flags = 0;
    if (!Band.trimmed().isEmpty())
        band = dynamic_cast<TlvxBand *>(vpVariantToObject(Calc(Band.trimmed(), marker)));
    if (!Flags.trimmed().isEmpty())
        flags = Calc(Flags.trimmed(), marker).ToInt32();
    if (!m_engine)
        return Variant::Null();
    return m_engine->GetAggregateValue(Func, Expr, band, flags);
}

void TlvxReport::AddFunction(const QString &FuncName, const QString &Category, const QString &Description)
{
    void *saved = m_script->AddedBy;
    m_script->AddedBy = &kApplicationFunction;
    m_script->AddMethodClassic(
        FuncName,
        [this](TObject *, TClass, const QString &MethodName, Variant &Params) {
            return OnUserFunction ? OnUserFunction(MethodName, Params) : Variant::Null();
        },
        Category, Description);
    m_script->AddedBy = saved;
}

void TlvxReport::DoNotifyEvent(TObject *Obj, const QString &EventName, bool RunAlways)
{
    // An inheriting report's events may name procedures of its parent's
    // script, which its own script is chained behind.
    if ((RunAlways || (m_engine && m_engine->Running())) && !EventName.isEmpty())
        m_script->CallFunction(EventName, VarArrayOf({vpObjectToVariant(Obj)}), true);
}

void TlvxReport::DoParamEvent(const QString &EventName, Variant &Params, bool RunAlways)
{
    if ((RunAlways || (m_engine && m_engine->Running())) && !EventName.isEmpty())
        m_script->CallFunction1(EventName, Params, true);
}

void TlvxReport::DoPreviewClick(TlvxView *v, int Button, quint32 Shift, bool &Modified,
                                TlvxInteractiveEventsParams &EventParams, bool DblClick)
{
    v->MouseClick(DblClick, EventParams);
    const QString &event = DblClick ? v->OnPreviewDblClick : v->OnPreviewClick;
    if (!event.isEmpty()) {
        Variant args = VarArrayOf({vpObjectToVariant(v), Variant(Button), Variant(int(Shift)), Variant(Modified)});
        DoParamEvent(event, args, true);
        Modified = VarArrayGet(args, {3}).ToBool();
    }
    if (const TlvxPreviewClickEvent &host = DblClick ? OnDblClickObject : OnClickObject)
        host(v, Button, int(Shift), Modified);
}

void TlvxReport::DoPreviewMouseEnter(TlvxView *Sender, TlvxView *aPreviousObject,
                                     TlvxInteractiveEventsParams &EventParams)
{
    Sender->MouseEnter(aPreviousObject, EventParams);
    if (OnMouseEnter)
        OnMouseEnter(Sender);
    if (!Sender->OnMouseEnter.isEmpty()) {
        Variant args = VarArrayOf({vpObjectToVariant(Sender), Variant(EventParams.Refresh)});
        DoParamEvent(Sender->OnMouseEnter, args, true);
        EventParams.Refresh = VarArrayGet(args, {1}).ToBool();
    }
}

void TlvxReport::DoPreviewMouseLeave(TlvxView *Sender, int X, int Y, TlvxView *aNextObject,
                                     TlvxInteractiveEventsParams &EventParams)
{
    Sender->MouseLeave(X, Y, aNextObject, EventParams);
    if (OnMouseLeave)
        OnMouseLeave(Sender);
    if (!Sender->OnMouseLeave.isEmpty()) {
        Variant args = VarArrayOf({vpObjectToVariant(Sender), Variant(EventParams.Refresh)});
        DoParamEvent(Sender->OnMouseLeave, args, true);
        EventParams.Refresh = VarArrayGet(args, {1}).ToBool();
    }
}

void TlvxReport::DoPreviewMouseUp(TlvxView *Sender, int X, int Y, int Button, quint32 Shift,
                                  TlvxInteractiveEventsParams &EventParams)
{
    Sender->MouseUp(X, Y, Button, Shift, EventParams);
    if (Sender->OnMouseUp.isEmpty())
        return;
    Variant args = VarArrayOf({vpObjectToVariant(Sender), Variant(X), Variant(Y), Variant(Button), Variant(int(Shift)),
                               Variant(Modified)});
    DoParamEvent(Sender->OnMouseUp, args, true);
    // The last argument is the report's Modified flag; a script that sets it
    // asks for a repaint, as the enter and leave events do with theirs.
    if (VarArrayGet(args, {5}).ToBool())
        EventParams.Refresh = true;
}

void TlvxReport::DoBeforePrint(TlvxReportComponent *c)
{
    if (OnBeforePrint)
        OnBeforePrint(c);
    DoNotifyEvent(c, c->OnBeforePrint);
}

void TlvxReport::DoAfterPrint(TlvxReportComponent *c)
{
    if (OnAfterPrint)
        OnAfterPrint(c);
    DoNotifyEvent(c, c->OnAfterPrint);
}

TCustomIniFile *TlvxReport::GetIniFile() const
{
    return CreateSettingsStore(IniFile).release();
}

Variant TlvxReport::LocalValue() const
{
    return m_localValue ? m_localValue->GetValue() : Variant::Null();
}

void TlvxReport::SetLocalValue(const Variant &Value)
{
    if (m_localValue)
        m_localValue->SetValue(Value);
}

TObject *TlvxReport::SelfValue() const
{
    return m_selfValue ? vpVariantToObject(m_selfValue->GetValue()) : nullptr;
}

void TlvxReport::SetSelfValue(TlvxComponent *Value)
{
    if (m_selfValue)
        m_selfValue->SetValue(vpObjectToVariant(Value));
}

// ----- preparing

void TlvxReport::SetPreviewPages(TlvxCustomPreviewPages *Value)
{
    m_previewPages = Value;
    if (m_engine)
        m_engine->SetPreviewPages(Value);
    if (Value)
        Value->SetEngine(m_engine.get());
}

void TlvxReport::SetPreview(TlvxCustomPreview *Value)
{
    if (m_preview && m_preview != Value) {
        m_preview->SetReport(nullptr);
        m_preview->SetPreviewPages(nullptr);
        m_previewForm = nullptr;
    }
    m_preview = Value;
    if (Value) {
        Value->Init(this, m_previewPages);
        Value->SetReport(this);
        Value->SetPreviewPages(m_previewPages);
        m_previewForm = Value->window();
    }
}

void TlvxReport::ShowReport(bool ClearLastReport)
{
    if (m_engine && m_engine->Running())
        return;
    if (ClearLastReport && m_previewPages)
        m_previewPages->Clear();
    if (!OldStyleProgress) {
        m_timer->start();
        ShowPreparedReport();
    } else if (PrepareReport(false)) {
        ShowPreparedReport();
    }
}

void TlvxReport::DoTimer()
{
    m_timer->stop();
    PrepareReport(false);
}

bool TlvxReport::PrepareReport(bool ClearLastReport)
{
    if (ClearLastReport && m_previewPages)
        m_previewPages->Clear();
    if (m_preview)
        m_preview->Init(this, m_previewPages);
    m_errors.clear();
    SetTerminated(false);
    bool result = false;

    for (int i = 0; i < m_dataSets->Count(); ++i)
        if (!m_dataSets->Items(i)->DataSet())
            AddError(Format(lvxResources()->Get(QStringLiteral("clDSNotExist")),
                            {m_dataSets->Items(i)->DataSetName()}));

    if (m_errors.isEmpty()) {
        const QString password = m_reportOptions->Password();
        const int splicingLine = m_printOptions->SplicingLine();
        std::unique_ptr<TStream> snapshot;
        QString snapshotFile;
        if (m_engineOptions->DestroyForms()) {
            if (m_engineOptions->UseFileCache()) {
                snapshotFile = lvxGetTempFileNameIn(m_engineOptions->TempDir());
                snapshot = std::make_unique<TFileStream>(snapshotFile, fmCreate);
            } else {
                snapshot = std::make_unique<TMemoryStream>();
            }
            m_reportOptions->SetPassword(QString());
            SaveToStream(snapshot.get(), true);
        }

        try {
            if (OnBeginDoc)
                OnBeginDoc(this);
            if (PrepareScript(nullptr)) {
                if (OnAfterScriptCompile)
                    OnAfterScriptCompile(this);
                if (m_script->Statement() && m_script->Statement()->Count() > 0)
                    m_script->Execute();
                bool built = false;
                if (!m_terminated && m_engine)
                    built = m_engine->Run(true, false, nullptr);
                if (built) {
                    if (OnEndDoc)
                        OnEndDoc(this);
                    result = true;
                } else if (m_previewForm && !m_preview) {
                    m_previewForm->close();
                }
            }
        } catch (const Exception &e) {
            QString line = e.Message();
            if (!m_script->ErrorPos.isEmpty())
                line += QLatin1Char(' ') + m_script->ErrorPos;
            AddError(line);
        }

        if (snapshot) {
            const QStringList kept = m_errors;
            const TlvxDuplexMode duplex = m_printOptions->Duplex();
            snapshot->SetPosition(0);
            Reloading = true;
            {
                TScopeGuard restore([this, password, splicingLine, duplex] {
                    Reloading = false;
                    m_reportOptions->SetPassword(password);
                    m_printOptions->SetSplicingLine(splicingLine);
                    m_printOptions->SetDuplex(duplex);
                });
                LoadFromStream(snapshot.get());
            }
            snapshot.reset();
            if (!snapshotFile.isEmpty())
                QFile::remove(snapshotFile);
            m_errors = kept;
        } else {
            m_reportOptions->SetPassword(password);
        }
    }

    if (!m_errors.isEmpty()) {
        result = false;
        ReportErrorList();
    }
    return result;
}

bool TlvxReport::PrepareScript(TlvxReport *ActiveReport)
{
    if (!m_parentScriptSaved) {
        m_savedParentScript = m_script->Parent;
        m_parentScriptSaved = true;
    }
    TlvxReport *active = ActiveReport ? ActiveReport : this;
    if (m_parentReportObject) {
        TlvxReport *parent = m_parentReportObject.get();
        for (int i = 0; i < m_script->Count(); ++i) {
            // Binding modules and event bridges sit in the name table
            // without a variable.
            TvpCustomVariable *item = m_script->Items(i);
            if (item && item->FAddedBy == &kApplicationFunction && !parent->m_script->FindLocal(item->Name()))
                parent->AddFunction(item->FSourcePos.isEmpty() ? item->GetFullTypeName() : item->Name());
        }
        if (!parent->PrepareScript(active)) {
            AddError(Format(lvxResources()->Get(QStringLiteral("clScrError")),
                            {QStringLiteral("Parent report: ") + parent->FileName + QStringLiteral(" Line: ")
                                 + parent->m_script->ErrorPos,
                             parent->m_script->ErrorMsg}));
            return false;
        }
    }

    m_expressionCache->Clear();
    m_expressionCache->SetScriptLanguage(m_scriptLanguage);
    if (m_engine && m_engine->NotifyList())
        m_engine->NotifyList()->Clear();
    m_script->ClearItems(active);

    auto restoreAdder = ScopedValue(m_script->AddedBy, static_cast<void *>(active));
    m_script->MainProg = true;
    m_script->Parent = m_parentReportObject ? m_parentReportObject->m_script.get() : m_savedParentScript;

    const bool preparingParent = active != this;
    for (TlvxComponent *c : AllObjects()) {
        TlvxComponent *obj = c;
        if (preparingParent)
            if (TlvxComponent *own = active->TlvxComponent::FindObject(c->Name()))
                obj = own;
        obj->SetIsDesigning(false);
        obj->BeforeStartReport();
        if (auto *picture = dynamic_cast<TlvxPictureView *>(obj))
            picture->SetPictureChanged(true);
        if (!c->IsAncestor() && !c->Name().isEmpty())
            m_script->AddObject(c->Name(), obj);
    }
    RegisterReportItems(active);
    if (TlvxLV2Events *events = lvxLV2Events())
        if (events->OnPrepareScript && ActiveReport)
            events->OnPrepareScript(ActiveReport);
    m_localValue = m_script->FindLocal(QStringLiteral("Value"));
    m_selfValue = m_script->FindLocal(QStringLiteral("Self"));

    m_script->Lines = stringsToList(m_scriptText.get());
    m_script->SyntaxType = m_scriptLanguage;
    const bool ok = m_script->Compile();
    if (!ok)
        AddError(Format(lvxResources()->Get(QStringLiteral("clScrError")),
                        {m_script->ErrorPos, m_script->ErrorMsg}));
    return ok;
}

// The objects, variables and functions every report script sees.
void TlvxReport::RegisterReportItems(TlvxReport *ActiveReport)
{
    TvpScript *s = m_script.get();
    s->AddObject(QStringLiteral("Report"), ActiveReport);
    s->AddObject(QStringLiteral("PreviewPages"), ActiveReport->m_previewPages);
    s->AddObject(QStringLiteral("Engine"), ActiveReport->m_engine.get());
    s->AddObject(QStringLiteral("Outline"),
                 ActiveReport->m_previewPages ? ActiveReport->m_previewPages->Outline() : nullptr);
    s->AddVariable(QStringLiteral("Value"), QStringLiteral("Variant"), Variant::Null());
    s->AddVariable(QStringLiteral("Self"), QStringLiteral("TlvxView"), Variant::Null());
    s->AddMethod(QStringLiteral("function Get(Name: String): Variant"),
                 [this](TObject *, TClass, const QString &, TvpMethodHelper *m) {
                     return DoGet(m->GetVParam(0).ToString());
                 });
    s->AddMethod(QStringLiteral("procedure Set(Name: String; Value: Variant)"),
                 [this](TObject *, TClass, const QString &, TvpMethodHelper *m) {
                     m_variables->SetVariables(m->GetVParam(0).ToString(), m->GetVParam(1));
                     return Variant();
                 });
    s->AddMethod(QStringLiteral("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant"),
                 [this](TObject *, TClass, const QString &, TvpMethodHelper *m) {
                     return DoIIF(m->GetVParam(0).ToString(), m->GetVParam(1).ToString(),
                                  m->GetVParam(2).ToString());
                 });
    for (const char *func : {"SUM", "AVG", "MIN", "MAX"}) {
        const QString name = QLatin1String(func);
        s->AddMethod(QStringLiteral("macrofunction ") + name
                         + QStringLiteral("(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant"),
                     [this, name](TObject *, TClass, const QString &, TvpMethodHelper *m) {
                         return DoAggregate(name, m->GetVParam(0).ToString(), VarToStr(m->GetVParam(1)),
                                            VarToStr(m->GetVParam(2)));
                     });
    }
    s->AddMethod(QStringLiteral("macrofunction COUNT(Band: Variant = 0; Flags: Integer = 0): Variant"),
                 [this](TObject *, TClass, const QString &, TvpMethodHelper *m) {
                     return DoAggregate(QStringLiteral("COUNT"), QString(), VarToStr(m->GetVParam(0)),
                                        VarToStr(m->GetVParam(1)));
                 });
}

void TlvxReport::ShowPreparedReport()
{
    m_previewForm = nullptr;
    if (m_preview) {
        m_preview->Init(this, m_previewPages);
        return;
    }
    if (!unit().previewFormMaker)
        return;
    QWidget *form = unit().previewFormMaker(this);
    if (!form)
        return;
    m_previewForm = form;
    m_madePreviewForm = form;
    if (OnPreview)
        OnPreview(this);
    // A window placed inside the main window's MDI area cannot be modal: it
    // is shown like a modeless one.
    if (m_previewOptions->Modal() && form->isWindow()) {
        if (auto *dialog = qobject_cast<QDialog *>(form)) {
            if (m_previewOptions->Maximized())
                dialog->setWindowState(dialog->windowState() | Qt::WindowMaximized);
            dialog->exec();
        }
        delete form;
        m_previewForm = nullptr;
    } else {
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
    }
}

bool TlvxReport::PreparePage(TlvxComponent *APage)
{
    if (m_engine && m_engine->NotifyList())
        m_engine->NotifyList()->Clear();
    return m_engine && m_engine->Run(false, false, dynamic_cast<TlvxPage *>(APage));
}

bool TlvxReport::Print()
{
    return m_previewPages && m_previewPages->Print();
}

bool TlvxReport::Export(TlvxCustomExportFilter *Filter)
{
    return m_previewPages && m_previewPages->Export(Filter);
}

void TlvxReport::SelectPrinter()
{
    TlvxPrinters *printers = lvxInstalledPrinters();
    const int i = printers->IndexOf(m_printOptions->Printer());
    if (i >= 0)
        printers->SetPrinterIndex(i);
}

QString TlvxReport::ReportName() const
{
    return m_reportOptions->Name();
}

void TlvxReport::DoPrintReport()
{
    if (OnPrintReport)
        OnPrintReport(this);
    // Without the run's reload the compiled script is still the run's.
    DoNotifyEvent(this, OnReportPrint, !m_engineOptions->DestroyForms());
}

void TlvxReport::DoAfterPrintReport()
{
    if (OnAfterPrintReport)
        OnAfterPrintReport(this);
}

void TlvxReport::DoPrintPage(TlvxComponent *Page, int CopyNo)
{
    if (OnPrintPage)
        OnPrintPage(Page, CopyNo);
}

TlvxComponent *TlvxReport::CreateDetailReport(TComponent *Owner, TlvxHyperlink *Link)
{
    auto detail = std::make_unique<TlvxReport>(Owner);
    detail->SetPreviewOptions(m_previewOptions.get());
    detail->SetEngineOptions(m_engineOptions.get());
    detail->OnLoadTemplate = OnLoadTemplate;
    // The host may load the template itself; otherwise it is a file.
    bool loaded = OnLoadDetailTemplate && OnLoadDetailTemplate(detail.get(), Link->DetailReport, Link);
    if (!loaded)
        loaded = detail->LoadFromFile(Link->DetailReport);
    if (!loaded)
        return nullptr;
    Link->AssignVariables(detail.get());
    detail->PrepareReport();
    return detail.release();
}

// ----- progress

namespace {
bool progressShown(const TlvxReport *r, TlvxProgressType Type)
{
    return (r->OldStyleProgress || Type != ptRunning) && r->ShowProgress;
}
} // namespace

void TlvxReport::InternalOnProgressStart(TlvxProgressType ProgressType, int)
{
    if (m_engineOptions->EnableThreadSafe())
        return;
    if (OnProgressStart)
        OnProgressStart(this, ProgressType, 0);
    if (progressShown(this, ProgressType)) {
        m_progress = std::make_unique<TlvxProgress>();
        m_progress->Execute(0, QString(), true, true);
    }
    if (ProgressType == ptRunning && m_preview)
        m_preview->InternalOnProgressStart(this, ProgressType, 0);
    QCoreApplication::processEvents();
}

void TlvxReport::InternalOnProgress(TlvxProgressType ProgressType, int Progress)
{
    if (m_engineOptions->EnableThreadSafe())
        return;
    if (OnProgress)
        OnProgress(this, ProgressType, Progress);
    if (progressShown(this, ProgressType) && m_progress) {
        QString key;
        switch (ProgressType) {
        case ptRunning:
            key = m_engine && !m_engine->FinalPass() ? QStringLiteral("prRunningFirst") : QStringLiteral("prRunning");
            break;
        case ptExporting:
            key = QStringLiteral("prExporting");
            break;
        case ptPrinting:
            key = QStringLiteral("prPrinting");
            break;
        }
        m_progress->SetMessage(Format(lvxResources()->Get(key), {Progress}));
        if (m_progress->Terminated())
            SetTerminated(true);
    }
    if (ProgressType == ptRunning && m_preview)
        m_preview->InternalOnProgress(this, ProgressType, Progress - 1);
    QCoreApplication::processEvents();
}

void TlvxReport::InternalOnProgressStop(TlvxProgressType ProgressType, int)
{
    if (m_engineOptions->EnableThreadSafe())
        return;
    if (OnProgressStop)
        OnProgressStop(this, ProgressType, 0);
    if (progressShown(this, ProgressType))
        m_progress.reset();
    if (ProgressType == ptRunning && m_preview)
        m_preview->InternalOnProgressStop(this, ProgressType, 0);
    QCoreApplication::processEvents();
}

void TlvxReport::SetProgressMessage(const QString &Value, bool Ishint, bool bHandleMessage)
{
    if (m_preview)
        m_preview->ShowStatusText(Value, Ishint);
    if (OldStyleProgress && m_engine && m_engine->Running() && ShowProgress && m_progress)
        m_progress->SetMessage(Value);
    if (bHandleMessage)
        QCoreApplication::processEvents();
}
