/*
 * Holds the shared behaviour of report elements: a tree of elements linked through notifying child
 * lists, a case-insensitive name index kept on the tree's root, geometry with anchors and side
 * alignment, XML copies and difference strings, selection marks, and pointer events. Adding or
 * removing a child goes through the parent's notifying list, whose callback updates the root's
 * name index only when that index already exists. Look-ups build the index on demand from the
 * whole tree. Copies are written by a serializer set up in prepareWriter and read by readWith,
 * which registers the serializer on the report while it runs. A separate sorted node tree counts
 * files upward through its ancestors and reports name and object changes to callbacks on its root.
 */
#include "report/model/lvxClass.h"
#include "platform/core/ErrorTexts.h"
#include "report/model/lvxClassPrivate.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxVariables.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxDialogPage.h"
#include "report/model/lvxProgress.h"
#include "report/model/lvxReportOptions.h"
#include "script/vp_iinterpreter.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include <map>
#include <charconv>
#include <cmath>
#include <QVarLengthArray>
#include <QStringBuilder>

#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Controls.h"
#include "platform/core/Lists.h"
#include "platform/core/TypInfo.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxReportOptions.h"
#include "script/vp_iinterpreter.h"
#include <QStringBuilder>
#include <algorithm>
#include <cmath>
#include <mutex>

QUIRAMOR_IMPLEMENT_CLASS(TlvxComponent)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReportComponent)

long double lvxRoundTo8(long double X)
{
    // Scales by 10^8, rounds to a whole number in the current rounding mode and scales back, so
    // 1.234567891 gives 1.23456789.
    return std::nearbyint(X * 100000000.0L) / 100000000.0L;
}

const TEnumInfo &TlvxRestrictionInfo()
{
    // C++ builds the function-local static once, thread-safely, on the first call; every later
    // call returns the same object.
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
    // Any index outside 0..Count-1 throws EListError instead of reading the list; Index 3 on three
    // items throws.
    if (Index < 0 || Index >= m_items.size())
        throw EListError(ListIndexErrorText(Index));
    return m_items[Index];
}
// The template body lives in this file, so only these two instantiations are emitted here.
template class TlvxNotifyingList<TlvxComponent>;
template class TlvxNotifyingList<TObject>;

// ---------------------------------------------------------------- lists

void TlvxObjectsNotifyList::Notify(TlvxComponent *Item, TlvxListAction Action)
{
    // The callback is optional; with none set, notifications are dropped.
    if (OnNotifyList)
        OnNotifyList(Item, Action);
}

TlvxSelectedObjectsList::~TlvxSelectedObjectsList()
{
    Clear();
}

void TlvxSelectedObjectsList::Notify(TObject *Item, TlvxListAction Action)
{
    // An added item that is not an element is taken back out of the list at once, yet a persistent
    // one is still appended to m_inspSelectedObjects.
    if (Action == TlvxListAction::Added) {
        auto *element = dynamic_cast<TlvxComponent *>(Item);
        if (!element)
            Extract(Item);
        if (dynamic_cast<TPersistent *>(Item))
            m_inspSelectedObjects.append(Item);
        // An element is marked selected only when it sits in a report, but it is given this list
        // as its selection list either way.
        if (element && !element->IsSelected()) {
            if (element->Report())
                element->SetIsSelected(true);
            element->SetSelectList(this);
        }
        m_updated = true;
    } else if (Action == TlvxListAction::Deleted) {
        if (auto *element = dynamic_cast<TlvxComponent *>(Item))
            element->SetIsSelected(false);
        // Once the list is empty the secondary list is cleared outright, so items that were never
        // elements leave with the last removal.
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
    // The member list is copied and emptied first; each child is detached before deletion, and its
    // destructor clears its own subtree the same way, depth first.
    const QList<TlvxNode *> nodes = m_nodes;
    m_nodes.clear();
    for (TlvxNode *n : nodes) {
        n->m_parent = nullptr;
        delete n;
    }
    // Object data is deleted only when the node owns it; otherwise the pointer is just dropped.
    if (m_ownObject)
        delete m_objectData;
    m_objectData = nullptr;
    m_name.clear();
}

int TlvxNode::InsertPosition(const QString &Name) const
{
    // Binary search by case-insensitive name over the children, which Add and SetName keep sorted;
    // children "alpha" and "Gamma" give position 1 for "beta".
    auto it = std::lower_bound(m_nodes.begin(), m_nodes.end(), Name, [](const TlvxNode *n, const QString &name) {
        return n->m_name.compare(name, Qt::CaseInsensitive) < 0;
    });
    return int(it - m_nodes.begin());
}

void TlvxNode::AddFiles(int Count)
{
    // Adds Count to this node and every ancestor; called on a node two levels below the root it
    // changes three counts.
    for (TlvxNode *n = this; n; n = n->m_parent)
        n->m_filesCount += Count;
}

TlvxNode *TlvxNode::Add(const QString &Name, TObject *AObject)
{
    // SetName runs while the node has no parent, so it reaches only the new node's own callbacks
    // and re-sorts no list; the node then goes to its sorted place.
    auto *node = new TlvxNode;
    node->SetName(Name);
    node->m_parent = this;
    node->m_objectData = AObject;
    m_nodes.insert(InsertPosition(Name), node);
    // Only a node carrying an object counts as a file, here and in every ancestor.
    if (AObject)
        AddFiles(1);
    TlvxNode *root = GetRoot();
    // The callbacks are read from the root only; nodes below reach it through their parent chain.
    if (root->OnAddItem)
        root->OnAddItem(Name, false, AObject);
    return node;
}

TlvxNode *TlvxNode::Find(const QString &Name, bool SearchInChilds) const
{
    // Direct children are checked by binary search before any subtree, so a direct child wins over
    // a deeper node of the same name; a deeper match comes from the first subtree, in sorted
    // order, that holds one.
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
    // Linear depth-first search by pointer: each child is checked, then its subtree, before the
    // next child.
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
    // A node that is not a direct child is left alone. The removed node is not deleted; the caller
    // keeps it.
    if (!m_nodes.removeOne(ANode))
        return;
    // The files below the node leave this node's count too, and the node
    // no longer reaches a root it is not part of.
    AddFiles(-ANode->m_filesCount);
    ANode->m_parent = nullptr;
}

void TlvxNode::SetName(const QString &Value)
{
    // Exact comparison: a change of case alone still renames, notifies and re-sorts.
    if (Value == m_name)
        return;
    TlvxNode *root = GetRoot();
    // Both callbacks must be set; the root hears a removal of the old name, then an addition of
    // the new one with the current object.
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
        // With both callbacks set: clearing reports a removal, a first object reports an addition
        // and counts one file, and replacing one object with another reports an addition only.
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
    // Only the first non-empty original name counts a file; later changes leave the counts as they
    // are.
    if (m_originalName.isEmpty() && !Value.isEmpty())
        AddFiles(1);
    m_originalName = Value;
}

// ---------------------------------------------------------------- name index

// Sorted names without regard to case; an entry may name no element (the
// markers CreateUniqueName leaves behind). A tree, not a sorted array: a
// report read from a file adds its names in no useful order, and each
// insertion into an array moved half of it.
struct TlvxComponent::NameIndex {
    // Case-insensitive order, so "Memo1" and "MEMO1" are one key.
    struct Less {
        bool operator()(const QString &a, const QString &b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
    };
    using Entries = std::map<QString, TlvxComponent *, Less>;
    Entries entries;

    bool contains(const QString &name) const { return entries.find(name) != entries.end(); }
    TlvxComponent *object(const QString &name) const
    {
        const auto it = entries.find(name);
        return it != entries.end() ? it->second : nullptr;
    }
    void add(const QString &name, TlvxComponent *object)
    {
        // An entry held by an element stays as it is. The marker's successor from erase is the
        // hint, so re-inserting the same key costs no second search.
        const auto [it, added] = entries.try_emplace(name, object);
        // A marker without element gives way, spelling included.
        if (!added && !it->second) {
            const auto next = entries.erase(it);
            entries.emplace_hint(next, name, object);
        }
    }
    // Drops the name's entry when it is Object's (or, with AlsoMarker, a
    // marker without element).
    void remove(const QString &name, const TlvxComponent *object, bool AlsoMarker)
    {
        const auto it = entries.find(name);
        // A name held by another element is kept, so dropping a stale name never removes another
        // element's entry.
        if (it != entries.end() && (it->second == object || (AlsoMarker && !it->second)))
            entries.erase(it);
    }
    // How many names sort strictly between two that are in the index.
    qsizetype between(const QString &first, const QString &last) const
    {
        // Both names must be in the index, since find returns end() for a missing one. With
        // "Memo0", "Memo1", "Memo2", "MemoA" the distance is 3 and the result 2.
        return qsizetype(std::distance(entries.find(first), entries.find(last))) - 1;
    }
};

// ---------------------------------------------------------------- component

// An element made inside a report is owned by the report with all the
// others, and keeps every reference to another as a free notification, so
// it need not hear of each of them coming and going.
TlvxComponent::TlvxComponent(TComponent *AOwner)
    : TComponent(frameworkOwnerFor(AOwner), !dynamic_cast<TlvxComponent *>(AOwner))
{
    // Font defaults come first. With no parent yet, SetParentFont only sets the flag; SetParent
    // below copies the parent's font.
    m_componentStyle = {csPreviewVisible};
    m_font.SetPixelsPerInch(96);
    m_font.SetName(QStringLiteral("Arial"));
    m_font.SetSize(10);
    m_font.SetColor(clBlack);
    m_font.SetCharset(DEFAULT_CHARSET);
    // Any change the font reports runs FontChanged, which clears m_parentFont and passes the font
    // to children that follow it.
    m_font.OnChange = [this](TObject *Sender) { FontChanged(Sender); };
    SetParentFont(true);
    // Every add and remove on the child list reaches ObjectListNotify, which keeps the root's name
    // index in step.
    m_objects.OnNotifyList = [this](TlvxComponent *Item, TlvxListAction Action) { ObjectListNotify(Item, Action); };
    m_anchors = {lvaLeft, lvaTop};
    // Joining the parent adds this element to the parent's list and, with ParentFont still true,
    // copies its font.
    if (auto *parent = dynamic_cast<TlvxComponent *>(AOwner))
        SetParent(parent);
}

TlvxComponent::~TlvxComponent()
{
    // Set first: SortedObjects builds no index for a root being destroyed, so look-ups made while
    // the children go return null instead of rebuilding.
    m_destroying = true;
    m_sortedObjects.reset();
    // Leaving the parent takes this subtree's names out of the root's index, if one exists,
    // through the parent's list notification.
    SetParent(nullptr);
    Clear();
    // Clear keeps the children that came from an ancestor report; they go
    // with their parent, or they would later try to leave a freed list.
    while (m_objects.Count() > 0)
        delete m_objects.Items(m_objects.Count() - 1);
    // The selection list holds a pointer to this element, so the element is taken out before its
    // memory goes.
    if (m_selectList)
        m_selectList->Remove(this);
    // An editor still working on this element must not touch it later.
    if (m_editorsManager)
        m_editorsManager->ComponentFreed(this);
    // Detached so that a change the font reports after this point does not run FontChanged on a
    // destroyed element.
    m_font.OnChange = nullptr;
}

TlvxComponent *TlvxComponent::DesignCreate(TClass AClass, TComponent *AOwner, int Flags)
{
    // A null class, or one not derived from TlvxComponent, raises an invalid cast before anything
    // is created.
    if (!AClass || !AClass->InheritsFrom(StaticClass()))
        RaiseInvalidCast();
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
    // Removing from the old list and adding to the new one both notify, so the name index drops
    // and regains the subtree's names.
    if (Value != m_parent) {
        if (m_parent)
            m_parent->m_objects.Remove(this);
        if (Value)
            Value->m_objects.Add(this);
    }
    // m_parent is set only after the new list's notification has run.
    m_parent = Value;
    // A child that follows its parent's font copies it now, as the constructor relies on.
    if (Value)
        SetParentFont(m_parentFont);
}

void TlvxComponent::SetFont(TFont *Value)
{
    // The flag ends false here whatever the font reports during Assign; SetParentFont writes its
    // own value after calling this, so following the parent survives the copy.
    m_font.Assign(Value);
    m_parentFont = false;
}

void TlvxComponent::SetParentFont(bool Value)
{
    // With no parent only the flag changes; the font is copied once a parent is set.
    if (Value && m_parent)
        SetFont(m_parent->Font());
    m_parentFont = Value;
}

void TlvxComponent::FontChanged(TObject *)
{
    // The element's own font changed, so it no longer follows its parent; children that do follow
    // it copy the new font.
    m_parentFont = false;
    for (TlvxComponent *c : m_objects)
        if (c->m_parentFont)
            c->SetParentFont(true);
}

const QList<TlvxComponent *> &TlvxComponent::AllObjects() const
{
    // A cached member rebuilt on every call: the returned reference holds until the next call, in
    // depth-first order with each child followed by its subtree.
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
    // Starts at this element, so a page is its own page.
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
    // Outside any report, falls back to the report of the nearest report-page ancestor.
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
    // Elements outside a report, or in one that uses the global list, search the global data sets;
    // otherwise only the report's own data sets are searched by name.
    if (!report || report->UsesGlobalDataSetList())
        return lvxFindGlobalDataSet(DataSet, Name, report);
    return report->ReportDataSet(Name);
}

void TlvxComponent::GetChildren(const std::function<void(TComponent *)> &Proc, TComponent *) const
{
    // Direct children only; each reports its own.
    for (TlvxComponent *c : m_objects)
        Proc(c);
}

TComponent *TlvxComponent::GetChildOwner() const
{
    return const_cast<TlvxComponent *>(this);
}

TlvxComponent *TlvxComponent::TopParent() const
{
    // Returns null, not this, for a root; callers write m_parent ? TopParent() : this to get the
    // root in both cases.
    if (!m_parent)
        return nullptr;
    TlvxComponent *c = m_parent;
    while (c->m_parent)
        c = c->m_parent;
    return c;
}

// The first in AllObjects' order, found without rebuilding that list: it is
// asked once per reference, e.g. for every entry of a prepared report's
// dictionary.
TlvxComponent *TlvxComponent::FindObject(const QString &AName) const
{
    for (TlvxComponent *c : m_objects) {
        if (c->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return c;
        // The qualified call bypasses any override in a child's class, so every subtree is
        // searched the same way.
        if (TlvxComponent *found = c->TlvxComponent::FindObject(AName))
            return found;
    }
    return nullptr;
}

TlvxComponent::NameIndex *TlvxComponent::SortedObjects() const
{
    // The index lives on the root only, so every element of a tree shares one.
    const TlvxComponent *top = m_parent ? TopParent() : this;
    if (!top->m_sortedObjects) {
        // No index is built for a root being destroyed; callers get null and skip their index
        // work.
        if (top->m_destroying || top->IsDestroying())
            return nullptr;
        top->m_sortedObjects = std::make_unique<NameIndex>();
        // Built from the whole tree in one pass; ObjectListNotify and SetName keep it in step
        // afterwards.
        const_cast<TlvxComponent *>(top)->AddNamesTo(*top->m_sortedObjects, const_cast<TlvxComponent *>(top));
    }
    return top->m_sortedObjects.get();
}

void TlvxComponent::AddNamesTo(NameIndex &Index, TlvxComponent *Item)
{
    // Unnamed elements are skipped, but their children are still visited.
    if (!Item->Name().isEmpty())
        Index.add(Item->Name(), Item);
    for (TlvxComponent *c : Item->m_objects)
        AddNamesTo(Index, c);
}

void TlvxComponent::RemoveNamesFrom(NameIndex &Index, TlvxComponent *Item)
{
    if (!Item->Name().isEmpty())
        Index.remove(Item->Name(), Item, true);
    for (TlvxComponent *c : Item->m_objects)
        RemoveNamesFrom(Index, c);
}

void TlvxComponent::ObjectListNotify(TlvxComponent *Item, TlvxListAction Action)
{
    if (Item->Name().isEmpty())
        return;
    // Only an index already made follows the tree: one not made yet is
    // made from the tree when first asked, with the same entries. Making it
    // here cost every rebuilt page of a preview or export an index nobody
    // asked for.
    const TlvxComponent *top = m_parent ? TopParent() : this;
    NameIndex *index = top->m_sortedObjects.get();
    if (Action == TlvxListAction::Deleted) {
        // An empty index has nothing to remove.
        if (index && !index->entries.empty())
            RemoveNamesFrom(*index, Item);
    } else if (Action == TlvxListAction::Added) {
        if (index)
            AddNamesTo(*index, Item);
        // The added item is no longer a root, so an index it kept would never be asked again; its
        // names now live in the root's index.
        Item->m_sortedObjects.reset();
    }
}

TlvxComponent *TlvxComponent::IndexedObject(const QString &AName) const
{
    NameIndex *index = SortedObjects();
    // Null when no index can be built, as while the root is destroyed.
    return index ? index->object(AName) : nullptr;
}

QStringList TlvxComponent::IndexedNames() const
{
    QStringList names;
    // Keys in case-insensitive order, marker names from CreateUniqueName included.
    if (NameIndex *index = SortedObjects())
        for (const auto &e : index->entries)
            names << e.first;
    return names;
}

QString TlvxComponent::BaseName() const
{
    if (!m_baseName.isEmpty())
        return m_baseName;
    // Computed on use: inside the constructor the class is not yet the final one.
    QString s = ClassName();
    // Removes the first "Tlvx" and the first "View"; a missing part gives length 0 and removes
    // nothing, so TlvxMemoView gives Memo.
    s.remove(s.indexOf(QLatin1String("Tlvx")), s.contains(QLatin1String("Tlvx")) ? 4 : 0);
    s.remove(s.indexOf(QLatin1String("View")), s.contains(QLatin1String("View")) ? 4 : 0);
    return s;
}

void TlvxComponent::SetName(const QString &NewName)
{
    // The comparison ignores case, so a rename that only changes case does nothing: renaming
    // "memo1" to "Memo1" keeps "memo1".
    if (NewName.compare(Name(), Qt::CaseInsensitive) == 0)
        return;
    // The index is made for the check a report's element needs; any other
    // tree keeps one only once asked (a rebuilt preview page is named too).
    const TlvxComponent *top = m_parent ? TopParent() : this;
    NameIndex *index = top->m_sortedObjects.get();
    // Only inside a report is the index built for the check, and are duplicates and ancestor
    // renames refused; elsewhere an existing index is only kept in step.
    if (!NewName.isEmpty() && Report()) {
        index = SortedObjects();
        if (index) {
            TlvxComponent *other = index->object(NewName);
            if (other && other != this)
                throw EDuplicateName(lvxResources()->Get(QStringLiteral("prDupl")));
        }
        // An element from an ancestor report cannot be renamed; the message carries its current
        // name.
        if (IsAncestor())
            throw EComponentError(Format(lvxResources()->Get(QStringLiteral("clCantRen")), {Name()}));
    }
    const QString oldName = Name();
    TComponent::SetName(NewName);
    if (index) {
        // Markers of the old name stay (AlsoMarker false), and add replaces a marker under the new
        // name with this element.
        if (!oldName.isEmpty())
            index->remove(oldName, this, false);
        if (!NewName.isEmpty())
            index->add(NewName, this);
    }
}

void TlvxComponent::CreateUniqueName(TlvxComponent *DefaultReport)
{
    // Names are made unique against DefaultReport's tree when given, else against this element's
    // own tree.
    NameIndex *index = DefaultReport ? DefaultReport->SortedObjects() : SortedObjects();
    if (!index)
        return;
    const QString base = BaseName();
    int n = 1;
    // With at least four names, the first guess is the count of names sorting between base0 and
    // baseA. Memo1, Memo2 and Memo3 give 3; Memo3 is taken, so the loop below yields Memo4 without
    // probing from 1. Smaller indexes start at 1.
    if (index->entries.size() >= 4) {
        index->add(base + QLatin1Char('0'), nullptr);
        index->add(base + QLatin1Char('A'), nullptr);
        n = int(index->between(base + QLatin1Char('0'), base + QLatin1Char('A')));
        // Stepping down lands on a taken number, so the upward search finds the next free one
        // after it; reaching 0 makes it start from the base0 marker.
        while (n > 0 && !index->contains(base + QString::number(n)))
            --n;
    }
    // Every entry counts as taken here, markers included: the "0" marker is
    // what keeps a base name that no element uses yet from ending in 0.
    while (index->contains(base + QString::number(n)))
        ++n;
    // SetName both checks the name and records it in the index.
    SetName(base + QString::number(n));
}

void TlvxComponent::SetLeft(long double Value)
{
    // Restrictions apply only in design mode; otherwise any position is taken.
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
    // Children are re-laid by their anchors only for a change above 0.01, using the old m_width
    // for the delta; an element without children skips the work.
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
    // Applied one by one through the setters, so restrictions and anchors act on each value.
    SetLeft(ALeft);
    SetTop(ATop);
    SetWidth(AWidth);
    SetHeight(AHeight);
}

void TlvxComponent::UpdateAnchors(long double DeltaX, long double DeltaY)
{
    // Each child's own resize runs its own UpdateAnchors for its children; the flag only stops a
    // call re-entering on this element.
    if (m_anchorsUpdating)
        return;
    auto updating = ScopedValue(m_anchorsUpdating, true);
    for (TlvxComponent *c : m_objects) {
        const TlvxAnchors a = c->Anchors();
        // Right and left anchors stretch the child by DeltaX; right alone moves it by DeltaX; left
        // alone leaves it. With neither, it moves by DeltaX divided by 1.18 and rounded, so 10
        // gives 8.
        if (a.Contains(lvaRight)) {
            if (a.Contains(lvaLeft))
                c->SetWidth(c->Width() + DeltaX);
            else
                c->SetLeft(c->Left() + DeltaX);
        } else if (!a.Contains(lvaLeft)) {
            c->SetLeft(c->Left() + std::nearbyint(DeltaX / 1.18L));
        }
        // Vertical anchors follow the same rules with DeltaY.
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
    // Offsets add up along the parents to the root, whose own Left counts; under a dialog page a
    // child's Left is returned as it is.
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
    // A null control is always accepted.
    if (!AControl)
        return true;
    // The control must not be this element, must accept this element as its parent, and must not
    // be marked csContained.
    return IsAcceptControls() && AControl != this && AControl->IsAcceptAsChild(this)
        && !AControl->lvComponentStyle().Contains(csContained);
}

void TlvxComponent::Clear()
{
    // The index is dropped rather than left empty: children kept from an
    // ancestor report (and this element's own name) must stay known, so
    // the next look-up rebuilds it from what is left of the tree.
    m_sortedObjects.reset();
    // Iterates a copy, because deleting a child takes it out of m_objects through its destructor.
    const QList<TlvxComponent *> children = m_objects.List();
    for (TlvxComponent *c : children) {
        // Ancestor children survive but are emptied the same way, depth first.
        if (c->ComponentState().Contains(csAncestor))
            c->Clear();
        else
            delete c;
    }
}

void TlvxComponent::WriteNestedProperties(TlvxXMLItem *, TlvxComponent *) {}

// The base element writes no nested properties and reports each nested property as not handled.
bool TlvxComponent::ReadNestedProperty(TlvxXMLItem *)
{
    return false;
}

namespace {

// What LoadFromStream sets up around the serializer that reads Root.
void readWith(TlvxComponent *Root, TStream *Stream, const std::function<void(TlvxXMLSerializer &)> &Read)
{
    // An ancestor-only stream reads on top of the existing children; any other read starts from an
    // emptied element.
    if (!Root->AncestorOnlyStream())
        Root->Clear();
    TlvxComponent *report = Root->Report();
    // Stream is null when copying from values or an in-memory document; the Read callback then
    // supplies the data.
    TlvxXMLSerializer serializer(Stream);
    serializer.SetHandleNestedProperties(true);
    serializer.SetOwner(report);
    if (report)
        serializer.OnGetCustomDataEvent = report->GetCustomDataEvent();
    // The guard clears the report's current serializer on every exit, throws included, because the
    // serializer is a local about to go.
    TScopeGuard lend([report] {
        if (report)
            report->SetCurrentSerializer(nullptr);
    });
    if (report)
        report->SetCurrentSerializer(&serializer);
    try {
        // Reads under the shared recursive lock when the report asks for thread safety; being
        // recursive, it can be taken again by a nested read on the same thread.
        if (report && report->EnableThreadSafe()) {
            std::lock_guard<std::recursive_mutex> guard(unitLock());
            Read(serializer);
        } else {
            Read(serializer);
        }
    } catch (...) {
        if (report && report->ReportErrors())
            report->ReportErrors()->append(serializer.Errors());
        throw;
    }
    if (report && report->ReportErrors())
        report->ReportErrors()->append(serializer.Errors());
}

// What SaveToStream sets up around the serializer that writes Root.
void prepareWriter(TlvxComponent *Root, TlvxXMLSerializer &Serializer, bool SaveDefaultValues)
{
    Serializer.SetHandleNestedProperties(true);
    Serializer.SetSaveAncestorOnly(Root->AncestorOnlyStream());
    Serializer.SetOwner(Root->Report());
    Serializer.SetSerializeDefaultValues(SaveDefaultValues);
    // A copy of an original element that is an objects container is written without its name.
    Serializer.SetIgnoreName(Root->OriginalComponent()
                             && Root->lvComponentStyle().Contains(csObjectsContainer));
    TlvxComponent *report = Root->Report();
    // Ancestor look-ups are wired only for a report or an ancestor-only write; custom data is
    // saved only for a full write.
    if (report && (Root->IsReport() || Root->AncestorOnlyStream())) {
        Serializer.OnGetAncestor = [report](const QString &Name, TPersistent *&Ancestor) {
            report->GetAncestor(Name, Ancestor);
        };
        if (!Root->AncestorOnlyStream())
            Serializer.OnSaveCustomDataEvent = report->SaveCustomDataEvent();
    }
}

// Source saved with default values (and its children when asked) and read
// into Dest: through values, or the document's elements, where their text
// would read back the same; through the text otherwise.
void copyElement(TlvxComponent *Dest, TlvxComponent *Source, bool SaveChildren, bool Streaming)
{
    // A report reads itself in its own way (passwords, kept options): it
    // is given the text.
    const bool readsItems = !Dest->IsReport();
    // Fastest path: same class, no children, not a report; values are copied without text. If
    // CopyRootComponent declines, the slower paths below run.
    if (readsItems && !SaveChildren && Dest->ClassType() == Source->ClassType()) {
        TlvxXMLSerializer writer;
        prepareWriter(Source, writer, true);
        TlvxCopiedProperties copy;
        if (writer.CopyRootComponent(Source, copy)) {
            readWith(Dest, nullptr, [Dest, &copy](TlvxXMLSerializer &Reader) { Reader.ReadRootCopy(Dest, copy); });
            return;
        }
    }
    TlvxXMLSerializer writer;
    prepareWriter(Source, writer, true);
    const std::unique_ptr<TlvxXMLDocument> doc = writer.WriteRootDocument(Source, SaveChildren, Streaming);
    // When lvxXMLItemKept accepts the written root, the document's items are read directly;
    // otherwise the document goes to memory as text and is reloaded through LoadFromStream.
    if (readsItems && lvxXMLItemKept(doc->Root())) {
        readWith(Dest, nullptr,
                 [Dest, &doc](TlvxXMLSerializer &Reader) { Reader.ReadRootComponent(Dest, doc->Root()); });
        return;
    }
    TMemoryStream buf;
    doc->SaveToStream(&buf);
    // Rewound so LoadFromStream reads from the start.
    buf.SetPosition(0);
    Dest->LoadFromStream(&buf);
}

} // namespace

void TlvxComponent::LoadFromStream(TStream *Stream)
{
    readWith(this, Stream, [this](TlvxXMLSerializer &Serializer) { Serializer.ReadRootComponent(this, nullptr); });
}

void TlvxComponent::SaveToStream(TStream *Stream, bool SaveChildren, bool SaveDefaultValues, bool Streaming)
{
    TlvxXMLSerializer serializer(Stream);
    prepareWriter(this, serializer, SaveDefaultValues);
    serializer.WriteRootComponent(this, SaveChildren, nullptr, Streaming);
}

void TlvxComponent::Assign(TPersistent *Source)
{
    // A non-element source goes to the framework's Assign; an element is copied without its
    // children.
    auto *source = dynamic_cast<TlvxComponent *>(Source);
    if (!source) {
        TComponent::Assign(Source);
        return;
    }
    copyElement(this, source, false, false);
}

void TlvxComponent::AssignAll(TlvxComponent *Source, bool Streaming)
{
    // Children included, written and read back with default values.
    copyElement(this, Source, true, Streaming);
}

void TlvxComponent::AssignAllWithOriginals(TlvxComponent *Source, bool Streaming)
{
    AssignAll(Source, Streaming);
    // Children are paired by position, down to the shorter list at each level, and their alias
    // name and original element are carried over; extra children on either side are left alone.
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

// Asked of every object written to a prepared page: the class chain answers
// faster than dynamic_cast.
bool isBand(const TObject *o)
{
    // A null object is no band.
    return o && o->Is<TlvxBand>();
}

bool isNullBand(const TObject *o)
{
    return o && o->Is<TlvxNullBand>();
}

bool isAutoWidthMemo(const TObject *o)
{
    // True only for memos whose AutoWidth is on; the class check comes before the static cast.
    return o && o->Is<TlvxCustomMemoView>() && static_cast<const TlvxCustomMemoView *>(o)->AutoWidth();
}

QString diffAttr(const char *name, const QString &value)
{
    // Builds ` name="value"` with the value inserted as given; the callers here pass formatted
    // numbers.
    return QLatin1Char(' ') % QLatin1String(name) % QLatin1String("=\"") % value % QLatin1Char('"');
}

} // namespace

// Each attribute is the prefix, the name and the value.
QString FontDiff(const TFont *f, const TFont *g, const QString &prefix)
{
    // Only the attributes that differ from g are written, each led by prefix; prefix " " with only
    // a colour change to 255 gives ` Font.Color="255"`.
    QString out;
    auto add = [&](const char *name, const QString &value) {
        out += prefix + QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"');
    };
    // Every element of every row passes here with its source's font: a
    // shared name and equal height and resolution tell the same before the
    // comparisons that cost a call.
    const QString &name = f->Name();
    // Equal data pointer and length mean the same text without comparing characters; otherwise a
    // full comparison decides.
    if (!(name.constData() == g->Name().constData() && name.size() == g->Name().size()) && name != g->Name())
        add("Font.Name", lvxXMLEscape(f->Name()));
    // Size is written only when height or resolution differ and the size differs too.
    if ((f->Height() != g->Height() || f->PixelsPerInch() != g->PixelsPerInch()) && f->Size() != g->Size())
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
    // Each object of each row passes here: the attributes go straight into a
    // buffer that keeps its room between calls, and only the exact result is
    // fresh memory.
    thread_local QString scratch;
    // thread_local gives each thread its own buffer, so concurrent calls never share it; resize(0)
    // keeps its capacity.
    QString &out = scratch;
    out.resize(0);
    auto attr = [&](const char *name) {
        out += QLatin1Char(' ');
        out += QLatin1String(name);
        out += QLatin1String("=\"");
    };
    auto number = [&](const char *name, long double value) {
        // Whole numbers, most places and sizes, skip the float formatting
        // and go in as one run: blank, name, equals, quotes and digits.
        const double v = double(value);
        // Zero, fractions and magnitudes of 1e15 or more take the general formatter below; 120 for
        // "l" appends ` l="120"` in one append.
        if (v != 0 && std::fabs(v) < 1e15 && v == std::trunc(v)) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, qint64(v)).ptr;
            // The run holds a blank, the name, equals, two quotes and at most 16 digit characters
            // with sign, so a name may have at most 28 characters; the names passed here have one.
            char16_t run[48];
            char16_t *r = run;
            *r++ = u' ';
            for (const char *c = name; *c; ++c)
                *r++ = char16_t(uchar(*c));
            *r++ = u'=';
            *r++ = u'"';
            for (const char *c = digits; c != end; ++c)
                *r++ = char16_t(*c);
            *r++ = u'"';
            out.append(reinterpret_cast<const QChar *>(run), r - run);
            return;
        }
        attr(name);
        out += lvxFloatToXML(value);
        out += QLatin1Char('"');
    };
    auto flag = [&](const char *name, bool value) {
        attr(name);
        out += value ? QLatin1String("1\"") : QLatin1String("0\"");
    };
    // The values first: mostly equal, they spare the questions to the class.
    if (lvxFloatsDiffer(m_left, o->m_left) && IsLeftStored())
        number("l", m_left);
    if (IsTopStored() && (isBand(this) || lvxFloatsDiffer(m_top, o->m_top)))
        number("t", m_top);
    if (lvxFloatsDiffer(m_width, o->m_width) && IsWidthStored() && !isAutoWidthMemo(this))
        number("w", m_width);
    if (lvxFloatsDiffer(m_height, o->m_height) && IsHeightStored())
        number("h", m_height);
    if (m_visible != o->m_visible)
        flag("Visible", m_visible);
    // An element following its parent's font writes no font attributes.
    if (!m_parentFont)
        out += FontDiff(&m_font, &o->m_font, QStringLiteral(" "));
    if (m_parentFont != o->m_parentFont)
        flag("ParentFont", m_parentFont);
    if (Tag() != o->Tag()) {
        attr("Tag");
        out += QString::number(Tag());
        out += QLatin1Char('"');
    }
    // No difference gives a null string rather than a copy of the empty buffer.
    if (out.isEmpty())
        return QString();
    // A fresh copy of exactly the result's length; the scratch buffer stays for the next call.
    return QString(out.constData(), out.size());
}

QString TlvxComponent::Diff(TlvxComponent *AComponent)
{
    return InternalDiff(AComponent);
}

QString TlvxComponent::AllDiff(TlvxComponent *AComponent)
{
    // The inner scope ends the serializer's life, destructor included, before the stream's text is
    // read.
    TStringStream stream;
    {
        TlvxXMLSerializer serializer(&stream);
        serializer.SetOwner(Report());
        serializer.WriteComponent(this, AComponent);
    }
    QString text = stream.DataString();
    // The text up to the first blank and the last two characters are cut, leaving the attribute
    // text; text without a blank gives an empty result.
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        text.clear();
    } else {
        text.remove(0, blank + 1);
        text.chop(2);
    }
    // The values InternalDiff compares follow the serializer's attributes.
    if (AComponent)
        text += QLatin1Char(' ') + InternalDiff(AComponent);
    // A null band always carries its position, even when unchanged.
    if (isNullBand(this))
        text += diffAttr("l", lvxFloatToXML(m_left)) + diffAttr("t", lvxFloatToXML(m_top));
    return text;
}

// ---------------------------------------------------------------- report component

TlvxReportComponent::TlvxReportComponent(TComponent *AOwner) : TlvxComponent(AOwner) {}

TlvxReportComponent::~TlvxReportComponent()
{
    // The link is cleared before it is told, so nothing it does during the dispatch finds it still
    // set on this element.
    if (ShiftObject) {
        TlvxShiftObjectLink *link = ShiftObject;
        ShiftObject = nullptr;
        link->Dispatch(LVX_MSG_COMPONENT_DESTROYED, this);
    }
}

void TlvxReportComponent::Publish(TPublisher<TlvxReportComponent> &P)
{
    P.String("Description", &TlvxComponent::Description, &TlvxComponent::SetDescription);
    // IndexTag is stored only when IsIndexTagStored says so.
    P.Integer("IndexTag", &TlvxComponent::IndexTag, &TlvxComponent::SetIndexTag)
        .Stored(std::function<bool(const TObject *)>(
            [](const TObject *o) { return static_cast<const TlvxComponent *>(o)->IsIndexTagStored(); }));
}

void TlvxReportComponent::DrawSelectionMarks(TCanvas *Canvas, long double Scale, bool Always)
{
    // Without Always, marks are drawn only for a selected element in design mode.
    if (!Always && !(IsDesigning() && IsSelected()))
        return;
    const bool line = dynamic_cast<const TlvxCustomLineView *>(this) != nullptr;
    TPen *pen = Canvas->Pen();
    pen->SetStyle(psSolid);
    pen->SetWidth(1);
    pen->SetColor(clWhite);
    // XOR drawing: drawing the same marks twice restores the pixels; the copy mode is put back at
    // the end.
    pen->SetMode(pmXor);
    // Handle size by scale: 3 pixels below 0.7, 5 up to 1.7, 7 above.
    const int n = Scale < 0.7L ? 3 : (Scale <= 1.7L ? 5 : 7);
    auto handle = [&](long double x, long double y) {
        // Each handle is n stacked lines forming a square centred on the point; at Scale 1 a point
        // at 40 gives a square 5 pixels wide starting at 38.
        const int cx = RoundPx(x * Scale) - n / 2;
        const int cy = RoundPx(y * Scale) - n / 2;
        for (int i = 0; i < n; ++i) {
            Canvas->MoveTo(cx, cy + i);
            Canvas->LineTo(cx + n, cy + i);
        }
    };
    const long double l = AbsLeft(), t = AbsTop(), r = l + Width(), b = t + Height();
    // Lines get only the start and end corners.
    handle(l, t);
    handle(r, b);
    if (!line) {
        handle(r, t);
        handle(l, b);
        // Mid-edge handles appear only with Always or a single selection.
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
    // Only report components, one level deep: their own children are not visited here.
    for (TlvxComponent *c : Objects()) {
        auto *child = dynamic_cast<TlvxReportComponent *>(c);
        if (!child)
            continue;
        // Each child takes the caller's design flag before it draws.
        child->SetIsDesigning(IsDesigning);
        if (!child->IsOwnerDraw())
            child->InteractiveDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY, Highlighted, 0x1FFFFFFF);
    }
}

void TlvxReportComponent::InteractiveDraw(TCanvas *Canvas, long double ScaleX, long double ScaleY,
                                          long double OffsetX, long double OffsetY, bool Highlighted,
                                          quint32 hlColor)
{
    // The highlighted state lasts only for Draw; a highlight is also drawn for a selected element
    // outside design mode.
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
    // OriginalRect holds width and height in Right and Bottom, so they go back as sizes.
    SetBounds(r.Left, r.Top, r.Right, r.Bottom);
}

TlvxRect TlvxReportComponent::GetRealBounds() const
{
    // Absolute edges: right and bottom are positions here, unlike OriginalRect.
    return lvxRect(AbsLeft(), AbsTop(), AbsLeft() + Width(), AbsTop() + Height());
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
    // No mode mirrors nothing; every object of every rebuilt page passes here.
    if (Modes == 0)
        return;
    // mcmOnlySelected limits mirroring to selected elements.
    const TlvxMirrorControlModes modes = TlvxMirrorControlModes::FromBits(quint32(Modes));
    if (modes.Contains(mcmOnlySelected) && !IsSelected())
        return;
    // Content is mirrored even for a root, whose position has no parent to mirror against.
    MirrorContent(Modes);
    if (!m_parent)
        return;
    const bool band = isBand(this);
    const bool leaf = m_objects.Count() == 0;
    // Leaves move under the Objects modes, bands under the Bands modes; parent width 200, Left 20
    // and Width 50 give Left 130.
    if ((modes.Contains(mcmRTLObjects) && leaf) || (modes.Contains(mcmRTLBands) && band))
        SetLeft(m_parent->Width() - m_left - m_width);
    if ((modes.Contains(mcmBTTObjects) && leaf) || (modes.Contains(mcmBTTBands) && band))
        SetTop(m_parent->Height() - m_top - m_height);
}

// ---------------------------------------------------------------- layout and pointer

QString lvxPositionKey(long double Value)
{
    // Non-negative values get prefix 1 and negatives 0, so every negative key sorts before every
    // non-negative one; "%9.2f" pads to nine characters, so 12.5 gives "1    12.50" and string
    // order matches number order for non-negative values below a million.
    if (Value >= 0)
        return QStringLiteral("1") + Format(QStringLiteral("%9.2f"), {Value});
    return QStringLiteral("0") + Format(QStringLiteral("%9.2f"), {-Value});
}

namespace {

bool overlapVertically(const TlvxComponent *A, const TlvxComponent *B)
{
    // Tolerance of 0.0001: boxes that only touch, one ending where the other starts, do not
    // overlap.
    return !(B->Top() >= A->Top() + A->Height() - 0.0001L) && !(A->Top() >= B->Top() + B->Height() - 0.0001L);
}

} // namespace

bool TlvxComponent::IsContain(long double X, long double Y) const
{
    // A zero-width element gets 4 units of slack on both sides; one with width but zero height
    // gets it vertically.
    const long double tx = m_width == 0 ? 4 : 0;
    const long double ty = m_width != 0 && m_height == 0 ? 4 : 0;
    const long double left = AbsLeft(), top = AbsTop();
    if (left - tx <= X && X <= left + m_width + tx && top - ty <= Y && Y <= top + m_height + ty)
        return true;
    // Outside the box, attached editors may still claim the point with their own areas.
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
        // The last children come first, as DrawChilds draws them last; the first hit that is not a
        // null band wins, and children are searched even when this element misses the point.
        for (qsizetype i = children.size() - 1; i >= 0; --i) {
            TlvxComponent *found = children[i]->GetContainedComponent(X, Y, IsCanContain);
            if (found && !isNullBand(found)) {
                result = found;
                break;
            }
        }
    }
    // When the result is this element, it is refused if it is IsCanContain itself or cannot take
    // IsCanContain as a child.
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
    // A leaf outside the rectangle ends the search; an element with children is still searched, as
    // they may lie outside its box.
    if (!touches && m_objects.Count() == 0)
        return;
    // Containers join the list only with SelectContainers, which is passed as false below, so
    // nested containers never do.
    if (touches && !List->contains(this) && (!AClass || InheritsFrom(AClass))
        && (SelectContainers || !m_componentStyle.Contains(csObjectsContainer)))
        List->append(this);
    for (TlvxComponent *c : m_objects.List())
        c->GetContainedComponents(R, AClass, List, false);
}

void TlvxComponent::AlignChildren(bool IgnoreInvisible, int MirrorModes)
{
    // Most objects of a page hold none: nothing to place or mirror.
    if (m_objects.Count() == 0)
        return;
    // Sorted by left position like a sorted string list that accepts
    // duplicates: an equal key goes before the ones already there.
    QList<std::pair<QString, TlvxView *>> sorted;
    QVarLengthArray<TlvxView *, 32> aligned;
    bool sideways = false;
    for (TlvxComponent *c : m_objects.List()) {
        // By the class table: this runs for every object of every rebuilt page.
        auto *view = c->ClassType()->InheritsFrom(TlvxView::StaticClass()) ? static_cast<TlvxView *>(c) : nullptr;
        // Views hidden by alignment, or invisible when asked, neither move, mirror nor lay out
        // their children.
        if (!view || view->Align() == baHidden || (IgnoreInvisible && !view->Visible()))
            continue;
        view->DoMirror(MirrorModes);
        aligned.append(view);
        const TlvxAlign align = view->Align();
        sideways = sideways || align == baLeft || align == baRight || align == baWidth;
    }
    // Only objects aligned to a side look for neighbours in left order: most
    // pages (every rebuilt page passes here) have none to sort.
    if (sideways)
        for (TlvxView *view : aligned) {
            const QString key = lvxPositionKey(view->Left());
            auto at = std::lower_bound(sorted.begin(), sorted.end(), key, [](const auto &Item, const QString &Key) {
                return QString::compare(Item.first, Key, Qt::CaseInsensitive) < 0;
            });
            sorted.insert(at, {key, view});
        }
    const TlvxRect area = GetClientArea();
    const qsizetype n = sorted.size();
    // Left pass in ascending Left order: each left- or width-aligned view starts where the nearest
    // earlier view overlapping it vertically ends, else at the area's left; A at 0 with width 50
    // and B aligned left at 100 beside it give B a Left of 50.
    for (qsizetype i = 0; i < n; ++i) {
        TlvxView *c = sorted[i].second;
        if (c->Align() != baLeft && c->Align() != baWidth)
            continue;
        TlvxView *neighbour = nullptr;
        for (qsizetype j = i - 1; j >= 0 && !neighbour; --j) {
            TlvxView *o = sorted[j].second;
            // A width-aligned view ignores earlier views whose Left is greater than its own.
            if (c->Align() == baWidth && o->Left() > c->Left())
                continue;
            if (overlapVertically(c, o))
                neighbour = o;
        }
        c->SetLeft(neighbour ? neighbour->Left() + neighbour->Width() : area.Left);
    }
    // Right pass in descending order: a right-aligned view ends at the next overlapping view's
    // Left or the area's right; a width-aligned one keeps its Left and stretches to that edge.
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
    // Centre, bottom and client alignments follow the side passes in list order; then each aligned
    // view lays out its own children with the same settings.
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
        // Deselecting drops the selection list pointer only; the element is not removed from that
        // list here.
        m_selectList = nullptr;
        return;
    }
    // No designer exists in this system: the preview's selection it is.
    TlvxComponent *report = GetGlobalReport();
    // Without a report or preview the selection list is left unchanged.
    if (TlvxCustomPreview *preview = report ? report->Preview() : nullptr)
        m_selectList = preview->SelectionList();
}

bool TlvxComponent::EventRefused(const TlvxInteractiveEventsParams &EventParams, bool CheckEditRestricted) const
{
    // Preview events are refused for elements restricted from editing in preview; the general edit
    // restriction counts only when asked.
    if (EventParams.EventSender == esPreview && Restrictions().Contains(rfDontEditInPreview))
        return true;
    return CheckEditRestricted && EventParams.EditRestricted;
}

void TlvxComponent::AttachEditors(const TlvxInteractiveEventsParams &EventParams)
{
    // Editors are looked up once and kept; each event then points them at this element and the
    // current offset and scale.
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
    // An editor that handles the press ends it here; otherwise the element's own handler runs.
    // MouseDown ignores EditRestricted, unlike the other events.
    if (m_editorsManager && m_editorsManager->DoMouseDown(X, Y, Button, Shift, EventParams))
        return true;
    bool result = DoMouseDown(X, Y, Button, Shift, EventParams);
    // With FireParentEvent set and the point inside the parent, the parent handles it too and its
    // result replaces this one; the flag is cleared after the parent's call returns.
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
    // Parents are entered first, up the chain, so an outer element sees the pointer before an
    // inner one; m_mouseInView stops a second entry.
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
    // A parent is left only when the point is also outside it.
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
    // Drag events are not checked against restrictions; editors handle them first.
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

