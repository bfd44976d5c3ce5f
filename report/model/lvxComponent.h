#pragma once
// The tree of report elements: every page, band and view is a
// TlvxComponent with a parent, ordered owned children, bounds in pixels at
// 96 per inch, and a name that is unique per report without regard to case.
// Also the child list that reports insertions and removals, the selection
// list and the path-tree node of the I/O transports.
#include "report/model/lvxTypes.h"
#include "platform/core/Variant.h"
#include "platform/core/Lists.h"
#include "platform/graphics/Graphics.h"
#include <QList>
#include <QPoint>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

// ---------------------------------------------------------------- lists

// The next number of a list change. Numbers are shared by every list, so a
// number read from one list is never seen on a list made later in its place.
inline quint64 lvxNextListChange()
{
    static std::atomic<quint64> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// An ordered pointer list that reports every insertion and removal.
template <class T> class TlvxNotifyingList {
public:
    virtual ~TlvxNotifyingList() = default;
    int Count() const { return int(m_items.size()); }
    T *Items(int Index) const;
    T *operator[](int Index) const { return Items(Index); }
    int IndexOf(const T *Item) const { return int(m_items.indexOf(const_cast<T *>(Item))); }
    int Add(T *Item)
    {
        m_items.append(Item);
        m_changes = lvxNextListChange();
        Notify(Item, TlvxListAction::Added);
        return Count() - 1;
    }
    void Insert(int Index, T *Item)
    {
        m_items.insert(qBound(0, Index, Count()), Item);
        m_changes = lvxNextListChange();
        Notify(Item, TlvxListAction::Added);
    }
    void Delete(int Index)
    {
        T *item = Items(Index);
        m_items.removeAt(Index);
        m_changes = lvxNextListChange();
        Notify(item, TlvxListAction::Deleted);
    }
    int Remove(T *Item)
    {
        const int i = Find(Item);
        if (i >= 0)
            Delete(i);
        return i;
    }
    T *Extract(T *Item)
    {
        const int i = Find(Item);
        if (i < 0)
            return nullptr;
        m_items.removeAt(i);
        m_changes = lvxNextListChange();
        Notify(Item, TlvxListAction::Extracted);
        return Item;
    }
    void Move(int From, int To)
    {
        m_items.move(From, To);
        m_changes = lvxNextListChange();
    }
    void Clear()
    {
        while (!m_items.isEmpty())
            Delete(Count() - 1);
    }
    const QList<T *> &List() const { return m_items; }
    // Moves on every insertion, removal and move, to a value no list had
    // before, so that what was worked out from the list can tell that it no
    // longer holds.
    quint64 Changes() const { return m_changes; }
    typename QList<T *>::const_iterator begin() const { return m_items.begin(); }
    typename QList<T *>::const_iterator end() const { return m_items.end(); }

protected:
    virtual void Notify(T *, TlvxListAction) {}

private:
    // An item appears once. Items are mostly taken out in order (a parent
    // letting go of its children, passing over those it keeps), so the
    // search starts where the last one was found.
    int Find(const T *Item) const
    {
        const qsizetype start = std::min(m_lastFound, m_items.size());
        qsizetype i = m_items.indexOf(const_cast<T *>(Item), start);
        if (i < 0) {
            const auto end = m_items.begin() + start;
            const auto at = std::find(m_items.begin(), end, Item);
            if (at == end)
                return -1;
            i = at - m_items.begin();
        }
        m_lastFound = i;
        return int(i);
    }

    QList<T *> m_items;
    quint64 m_changes = 0;
    mutable qsizetype m_lastFound = 0;
};

class TlvxComponent;
class TlvxPrintOptions;

// The child list of every report element.
class TlvxObjectsNotifyList : public TlvxNotifyingList<TlvxComponent> {
public:
    std::function<void(TlvxComponent *, TlvxListAction)> OnNotifyList;

protected:
    void Notify(TlvxComponent *Item, TlvxListAction Action) override;
};

// The objects selected in a preview or designer.
class TlvxSelectedObjectsList : public TlvxNotifyingList<TObject> {
public:
    TlvxSelectedObjectsList() = default;
    ~TlvxSelectedObjectsList() override;
    void ClearInspectorList() { m_inspSelectedObjects.clear(); }
    const QList<TObject *> &InspSelectedObjects() const { return m_inspSelectedObjects; }
    bool Updated() const { return m_updated; }
    void SetUpdated(bool Value) { m_updated = Value; }

protected:
    void Notify(TObject *Item, TlvxListAction Action) override;

private:
    QList<TObject *> m_inspSelectedObjects;
    bool m_updated = false;
};

enum TlvxFilterAccess { faRead, faWrite };

// A node of an I/O transport's path tree.
class TlvxNode {
public:
    using TlvxNodeChanging = std::function<void(const QString &Name, bool UseRemoveList, TObject *AObject)>;

    TlvxNode();
    ~TlvxNode();
    TlvxNode(const TlvxNode &) = delete;
    TlvxNode &operator=(const TlvxNode &) = delete;

    void Clear();
    TlvxNode *Add(const QString &Name, TObject *AObject = nullptr);
    TlvxNode *Find(const QString &Name, bool SearchInChilds = false) const;
    TlvxNode *Find(const TObject *AObject, bool SearchInChilds = false) const;
    TlvxNode *GetRoot();
    void RemoveNode(TlvxNode *ANode);

    TlvxNode *Parent() const { return m_parent; }
    int Count() const { return int(m_nodes.size()); }
    TlvxNode *Items(int Index) const { return m_nodes.at(Index); }
    const Variant &Data() const { return m_data; }
    void SetData(const Variant &Value) { m_data = Value; }
    TObject *ObjectData() const { return m_objectData; }
    void SetObjectData(TObject *Value);
    const QString &Name() const { return m_name; }
    void SetName(const QString &Value);
    const QString &OriginalName() const { return m_originalName; }
    void SetOriginalName(const QString &Value);
    bool OwnObject() const { return m_ownObject; }
    void SetOwnObject(bool Value) { m_ownObject = Value; }
    TlvxFilterAccess FilterAccess() const { return m_filterAccess; }
    void SetFilterAccess(TlvxFilterAccess Value) { m_filterAccess = Value; }
    int FilesCount() const { return m_filesCount; }

    TlvxNodeChanging OnAddItem;
    TlvxNodeChanging OnRemoveItem;

private:
    void AddFiles(int Count);
    int InsertPosition(const QString &Name) const;

    TlvxNode *m_parent = nullptr;
    QList<TlvxNode *> m_nodes; // sorted by name, any case
    Variant m_data;
    TObject *m_objectData = nullptr;
    QString m_name;
    QString m_originalName;
    bool m_ownObject = true;
    TlvxFilterAccess m_filterAccess = faWrite;
    int m_filesCount = 0;
};

// ---------------------------------------------------------------- component

class TlvxComponent : public TComponent {
    QUIRAMOR_CLASS(TlvxComponent, TComponent)
public:
    // A report element as owner makes this element its last child; the
    // framework owner is then that element's report.
    explicit TlvxComponent(TComponent *AOwner = nullptr);
    ~TlvxComponent() override;
    // A new element of AClass made as an object palette makes it: in design
    // mode, then told the palette's Flags (DesignCreated). EInvalidCast for
    // a class that is no report element.
    static TlvxComponent *DesignCreate(TClass AClass, TComponent *AOwner, int Flags = 0);

    // ----- tree
    TlvxComponent *Parent() const { return m_parent; }
    virtual void SetParent(TlvxComponent *Value);
    const TlvxObjectsNotifyList &Objects() const { return m_objects; }
    TlvxObjectsNotifyList &Objects() { return m_objects; }
    // All descendants, depth first, parent before children.
    const QList<TlvxComponent *> &AllObjects() const;
    virtual const TlvxObjectsNotifyList &ContainerObjects() const { return m_objects; }
    // The nearest page / report among this element and its parents.
    TlvxComponent *Page() const;
    TlvxComponent *Report() const;
    TlvxComponent *TopParent() const;
    // The element's report; without one, the report recorded by the first
    // report page among its parents.
    TlvxComponent *GetGlobalReport() const;
    // The report a report page records (report pages override it).
    virtual TlvxComponent *PageReport() const { return nullptr; }
    // The first element of AllObjects with that name, any case.
    virtual TlvxComponent *FindObject(const QString &AName) const;

    // ----- naming
    void SetName(const QString &NewName) override;
    // BaseName + the first free number of the report.
    void CreateUniqueName(TlvxComponent *DefaultReport = nullptr);
    // The class name without "Tlvx" and "View" unless set otherwise.
    QString BaseName() const;
    void SetBaseName(const QString &Value) { m_baseName = Value; }
    // The element registered under the name in this tree's index (the
    // entries without element that CreateUniqueName leaves give nullptr).
    TlvxComponent *IndexedObject(const QString &AName) const;
    // The index's names, in its order (for tests and diagnostics).
    QStringList IndexedNames() const;

    // ----- bounds (pixels at 96 per inch)
    long double Left() const { return m_left; }
    long double Top() const { return m_top; }
    long double Width() const { return m_width; }
    long double Height() const { return m_height; }
    virtual void SetLeft(long double Value);
    virtual void SetTop(long double Value);
    virtual void SetWidth(long double Value);
    virtual void SetHeight(long double Value);
    void SetBounds(long double ALeft, long double ATop, long double AWidth, long double AHeight);
    virtual bool IsLeftStored() const { return true; }
    virtual bool IsTopStored() const { return true; }
    virtual bool IsWidthStored() const { return true; }
    virtual bool IsHeightStored() const { return true; }
    long double AbsLeft() const;
    long double AbsTop() const;
    virtual TlvxRect GetClientArea() const { return lvxRect(0, 0, m_width, m_height); }

    TlvxAnchors Anchors() const { return m_anchors; }
    virtual void SetAnchors(TlvxAnchors Value) { m_anchors = Value; }
    virtual void UpdateAnchors(long double DeltaX, long double DeltaY);
    void LockAnchorsUpdate() { m_anchorsUpdating = true; }
    void UnlockAnchorsUpdate() { m_anchorsUpdating = false; }

    // ----- font (children follow their parent's unless told otherwise)
    TFont *Font() const { return &m_font; }
    // Copies the font and clears ParentFont.
    virtual void SetFont(TFont *Value);
    bool ParentFont() const { return m_parentFont; }
    virtual void SetParentFont(bool Value);
    // Written only while the element does not follow its parent's font.
    bool IsFontStored() const { return !m_parentFont; }

    // ----- flags
    bool Visible() const { return m_visible; }
    virtual void SetVisible(bool Value) { m_visible = Value; }
    virtual TlvxRestrictions Restrictions() const { return m_restrictions; }
    void SetRestrictions(TlvxRestrictions Value) { m_restrictions = Value; }
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int Value) { m_groupIndex = Value; }
    qintptr IndexTag() const { return m_indexTag; }
    void SetIndexTag(qintptr Value) { m_indexTag = Value; }
    bool IsIndexTagStored() const { return m_indexTag > 0; }
    const QString &Description() const { return m_description; }
    void SetDescription(const QString &Value) { m_description = Value; }
    bool AncestorOnlyStream() const { return m_ancestorOnlyStream; }
    void SetAncestorOnlyStream(bool Value) { m_ancestorOnlyStream = Value; }
    TlvxComponentStyle lvComponentStyle() const { return m_componentStyle; }
    void SetLvComponentStyle(TlvxComponentStyle Value) { m_componentStyle = Value; }

    bool IsDesigning() const { return m_isDesigning; }
    void SetIsDesigning(bool Value) { m_isDesigning = Value; }
    bool IsLoading() const { return m_isLoading || TComponent::IsLoading(); }
    void SetIsLoading(bool Value) { m_isLoading = Value; }
    bool IsPrinting() const { return m_isPrinting; }
    void SetIsPrinting(bool Value) { m_isPrinting = Value; }
    bool IsWriting() const { return m_isWriting; }
    void SetIsWriting(bool Value) { m_isWriting = Value; }
    bool IsAncestor() const { return m_ancestor || ComponentState().Contains(csAncestor); }
    void SetIsAncestor(bool Value) { m_ancestor = Value; }
    bool IsSelected() const { return m_selectList != nullptr; }
    virtual void SetIsSelected(bool Value);
    TlvxSelectedObjectsList *SelectList() const { return m_selectList; }
    void SetSelectList(TlvxSelectedObjectsList *Value) { m_selectList = Value; }

    // ----- links kept for prepared pages and the engine
    const QString &AliasName() const { return m_aliasName; }
    void SetAliasName(const QString &Value) { m_aliasName = Value; }
    TlvxComponent *OriginalComponent() const { return m_originalComponent; }
    void SetOriginalComponent(TlvxComponent *Value) { m_originalComponent = Value; }
    TlvxComponent *OriginalBand() const { return m_originalBand; }
    void SetOriginalBand(TlvxComponent *Value) { m_originalBand = Value; }
    TlvxXMLItem *SerializedItem() const { return m_serializedItem; }
    void SetSerializedItem(TlvxXMLItem *Value) { m_serializedItem = Value; }
    TlvxRect OriginalRect() const { return m_originalRect; }
    void SetOriginalRect(const TlvxRect &Value) { m_originalRect = Value; }
    bool Highlighted() const { return m_highlighted; }
    void SetHighlighted(bool Value) { m_highlighted = Value; }

    // ----- streaming
    // Clears (unless AncestorOnlyStream) and reads this element and its
    // subtree; problems met while reading go to the report's error list
    // when the report provides one (see ReportErrors).
    virtual void LoadFromStream(TStream *Stream);
    virtual void SaveToStream(TStream *Stream, bool SaveChildren = true, bool SaveDefaultValues = false,
                              bool Streaming = false);
    void Assign(TPersistent *Source) override;
    void AssignAll(TlvxComponent *Source, bool Streaming = false);
    void AssignAllWithOriginals(TlvxComponent *Source, bool Streaming = false);
    virtual void WriteNestedProperties(TlvxXMLItem *Item, TlvxComponent *Ancestor);
    virtual bool ReadNestedProperty(TlvxXMLItem *Item);
    // The element's multi-line text written as the attribute "Text" (memo
    // views); nullptr when the element has none.
    virtual class TlvxWideStrings *SerializedLines() { return nullptr; }
    // Where problems met while loading are collected (the report's error
    // list); nullptr drops them.
    virtual QStringList *ReportErrors() { return nullptr; }
    // A report building its pages: the errors in its list are the run's,
    // reported when it ends.
    virtual bool Preparing() const { return false; }
    // The name of the object a report is evaluating (prefixes its errors).
    virtual QString CurObject() const { return QString(); }
    // The serializer a report runs while it loads (lent to nested readers).
    virtual TlvxXMLSerializer *CurrentSerializer() const { return nullptr; }
    virtual void SetCurrentSerializer(TlvxXMLSerializer *) {}
    // What a report lends the serializers of its elements: the ancestor of
    // an element of an inherited report (by name; none in the base), the
    // handlers of its custom-data element, and whether templates are read
    // under the unit's lock (its engine option EnableThreadSafe).
    virtual void GetAncestor(const QString &, TPersistent *&) {}
    virtual std::function<void(TlvxXMLItem *)> GetCustomDataEvent() const { return {}; }
    virtual std::function<void(TlvxXMLItem *)> SaveCustomDataEvent() const { return {}; }
    virtual bool EnableThreadSafe() const { return false; }
    // What the runtime service bases and the export run ask of their
    // report (the report component answers; other elements have nothing).
    virtual bool Terminated() const { return false; }
    virtual void SetTerminated(bool) {}
    virtual void SetModified(bool) {}
    virtual QString ReportFileName() const { return QString(); }
    virtual class TlvxEngineOptions *EngineOptions() const { return nullptr; }
    // What the building engine asks of its report: the dataset list and
    // the report's own dataset, the script procedure one of its events
    // names, script events, the print notifications of its objects, the
    // object being evaluated, the drill-down state, the host's manual build
    // (true when the host built the page) and a field reference's parts.
    virtual class TlvxReportDataSets *DataSets() const { return nullptr; }
    virtual TlvxDataSet *MainDataSet() const { return nullptr; }
    virtual QString EventHandlerName(const QString &) const { return QString(); }
    virtual void DoNotifyEvent(TObject *, const QString &, bool = false) {}
    virtual void DoParamEvent(const QString &, Variant &, bool = false) {}
    virtual void DoBeforePrint(class TlvxReportComponent *) {}
    virtual void DoAfterPrint(class TlvxReportComponent *) {}
    virtual void SetCurObject(const QString &) {}
    virtual class TStringList *DrillState() const { return nullptr; }
    virtual bool DoManualBuild(TlvxComponent *) { return false; }
    virtual void GetDatasetAndField(const QString &, TlvxDataSet *&Dataset, QString &Field) const
    {
        Dataset = nullptr;
        Field.clear();
    }
    virtual class TlvxPreviewOptions *PreviewOptions() const { return nullptr; }
    virtual class TlvxCustomPreview *Preview() const { return nullptr; }
    virtual void InternalOnProgressStart(TlvxProgressType, int) {}
    virtual void InternalOnProgress(TlvxProgressType, int) {}
    virtual void InternalOnProgressStop(TlvxProgressType, int) {}
    // What the prepared pages ask of their report (the report component
    // answers; other elements have nothing): its prepared pages, engine and
    // preview, progress messages and one-page builds (the object being
    // evaluated, script events and drill-down state are asked for above).
    virtual class TlvxCustomPreviewPages *PreviewPages() const { return nullptr; }
    virtual void SetPreviewPages(TlvxCustomPreviewPages *) {}
    virtual class TlvxCustomEngine *Engine() const { return nullptr; }
    virtual void SetPreview(TlvxCustomPreview *) {}
    virtual void SetProgressMessage(const QString &, bool = false, bool = true) {}
    virtual bool PreparePage(TlvxComponent *) { return false; }
    // The report's handling of mouse events over a prepared page's view
    // (its own handling, script events and host events).
    virtual void DoPreviewClick(class TlvxView *, int /*Button*/, quint32 /*Shift*/, bool & /*Modified*/,
                                struct TlvxInteractiveEventsParams &, bool /*DblClick*/) {}
    virtual void DoPreviewMouseEnter(TlvxView *, TlvxView * /*Previous*/, TlvxInteractiveEventsParams &) {}
    virtual void DoPreviewMouseLeave(TlvxView *, int /*X*/, int /*Y*/, TlvxView * /*Next*/,
                                     TlvxInteractiveEventsParams &) {}
    virtual void DoPreviewMouseUp(TlvxView *, int /*X*/, int /*Y*/, int /*Button*/, quint32 /*Shift*/,
                                  TlvxInteractiveEventsParams &) {}
    // The host event OnMouseOverObject.
    virtual void DoMouseOverObject(TlvxView *) {}
    // The report a detail-report hyperlink opens: a new report owned by
    // Owner with this report's preview and engine options and template
    // handler, its template loaded (host event or DetailReport file), the
    // hyperlink's variables assigned and prepared; nullptr when no template
    // could be loaded.
    virtual TlvxComponent *CreateDetailReport(TComponent * /*Owner*/, class TlvxHyperlink *) { return nullptr; }
    // What the print run asks of its report: its print options (nullptr
    // for other elements), the printer named in them made current, and its
    // print events (the host's OnPrintReport and the script's OnReportPrint;
    // OnAfterPrintReport; OnPrintPage).
    virtual TlvxPrintOptions *PrintOptions() const { return nullptr; }
    // The name of the report's options (titles its print jobs).
    virtual QString ReportName() const { return QString(); }
    virtual void SelectPrinter() {}
    virtual void DoPrintReport() {}
    virtual void DoAfterPrintReport() {}
    virtual void DoPrintPage(TlvxComponent * /*Page*/, int /*CopyNo*/) {}
    // Before an export hands a view to a filter: a memo view takes the total
    // page count and copy number 1, resolves its page-total macros and, when
    // auto-width, is laid out once (nothing for other elements).
    virtual void PrepareForExport(int /*TotalPages*/) {}
    // Stored forms: the children in order, owned by this element.
    void GetChildren(const std::function<void(TComponent *)> &Proc, TComponent *Root) const override;
    TComponent *GetChildOwner() const override;

    // ----- overridable behaviour (base behaviour in brackets)
    virtual void Clear();
    // Difference texts of prepared pages: the attributes by which this
    // element differs from AComponent, each with its leading blank.
    virtual QString Diff(TlvxComponent *AComponent);
    // Position, size ("l", "t", "w", "h"), visibility, font, parent font, tag.
    QString InternalDiff(TlvxComponent *AComponent);
    QString CompactDiff(TlvxComponent *AComponent) { return InternalDiff(AComponent); }
    // Every stored property that differs from AComponent (all when nil),
    // followed by the compact attributes when AComponent is given.
    QString AllDiff(TlvxComponent *AComponent);
    // Places the child views by their Align (mirroring each first), then
    // lets each align its own children.
    virtual void AlignChildren(bool IgnoreInvisible, int MirrorModes);
    virtual void AddSourceObjects() {}
    virtual void BeforeStartReport() {}
    virtual void OnNotify(TObject *) {}
    virtual void OnPaste() {}
    virtual bool ExportInternal(TObject *) { return false; }
    virtual bool IsAcceptControl(TlvxComponent *AControl) const;
    virtual bool IsAcceptAsChild(const TlvxComponent *) const { return false; }
    virtual bool IsAcceptControls() const { return m_componentStyle.Contains(csAcceptsLvxComponents); }
    virtual void UpdateBounds() {}
    virtual bool ContainerAdd(TlvxComponent *) { return false; }
    virtual void MirrorContent(int) {}
    // The element's own answers to the pointer (nothing in the base); the
    // entry points below call them after the in-place editors.
    virtual void DoMouseMove(int /*X*/, int /*Y*/, quint32 /*Shift*/, TlvxInteractiveEventsParams &) {}
    virtual void DoMouseUp(int /*X*/, int /*Y*/, int /*Button*/, quint32 /*Shift*/, TlvxInteractiveEventsParams &) {}
    virtual bool DoMouseDown(int /*X*/, int /*Y*/, int /*Button*/, quint32 /*Shift*/, TlvxInteractiveEventsParams &)
    {
        return false;
    }
    virtual void DoMouseEnter(TlvxComponent * /*Previous*/, TlvxInteractiveEventsParams &) {}
    virtual void DoMouseLeave(int /*X*/, int /*Y*/, TlvxComponent * /*Next*/, TlvxInteractiveEventsParams &) {}
    virtual void DoMouseClick(bool /*Double*/, TlvxInteractiveEventsParams &) {}
    virtual bool DoMouseWheel(quint32 /*Shift*/, int /*WheelDelta*/, const QPoint & /*MousePos*/,
                              TlvxInteractiveEventsParams &)
    {
        return false;
    }
    virtual bool DoDragOver(TObject * /*Source*/, int /*X*/, int /*Y*/, TlvxDragState, bool & /*Accept*/,
                            TlvxInteractiveEventsParams &)
    {
        return false;
    }
    virtual bool DoDragDrop(TObject * /*Source*/, int /*X*/, int /*Y*/, TlvxInteractiveEventsParams &)
    {
        return false;
    }

    // ----- pointer entry points (absolute pixels at 96 per inch): the
    // element's in-place editors first, then its own handler, then the
    // parent when the record asks for it.
    bool MouseDown(int X, int Y, int Button, quint32 Shift, TlvxInteractiveEventsParams &EventParams);
    void MouseMove(int X, int Y, quint32 Shift, TlvxInteractiveEventsParams &EventParams);
    void MouseUp(int X, int Y, int Button, quint32 Shift, TlvxInteractiveEventsParams &EventParams);
    void MouseEnter(TlvxComponent *PreviousObject, TlvxInteractiveEventsParams &EventParams);
    void MouseLeave(int X, int Y, TlvxComponent *NextObject, TlvxInteractiveEventsParams &EventParams);
    void MouseClick(bool Double, TlvxInteractiveEventsParams &EventParams);
    bool MouseWheel(quint32 Shift, int WheelDelta, const QPoint &MousePos, TlvxInteractiveEventsParams &EventParams);
    bool DragOver(TObject *Source, int X, int Y, TlvxDragState State, bool &Accept,
                  TlvxInteractiveEventsParams &EventParams);
    bool DragDrop(TObject *Source, int X, int Y, TlvxInteractiveEventsParams &EventParams);
    bool MouseInView() const { return m_mouseInView; }

    // ----- hit tests (absolute pixels)
    // Inside the bounds (lines without extent get 4 pixels of slack), or
    // inside an active area of the attached editors.
    virtual bool IsContain(long double X, long double Y) const;
    // The normalized bounds touch R.
    virtual bool IsInRect(const TlvxRect &R) const;
    // The innermost element under the point, the later of overlapping
    // children first; IsCanContain is an element about to be dropped.
    virtual TlvxComponent *GetContainedComponent(long double X, long double Y, TlvxComponent *IsCanContain = nullptr);
    // Appends to List every element of the subtree (this one included)
    // that touches R and inherits from AClass; containers only when asked.
    virtual void GetContainedComponents(const TlvxRect &R, TClass AClass, QList<TlvxComponent *> *List,
                                        bool SelectContainers = true);
    // How the report surfaces errors (its engine option NewSilentMode; 0
    // message boxes, 1 silent, 2 rethrow).
    virtual int NewSilentMode() const { return 0; }
    // True for the report component itself (the top of a report's tree).
    virtual bool IsReport() const { return false; }
    // Mirroring of the element itself for a page's right-to-left or
    // bottom-to-top layout: its content, then its position in its parent.
    virtual void DoMirror(int Modes);
    // The class's own description (the localized "ob..." text in subclasses).
    virtual QString GetDescription() const { return ClassName(); }
    // What the report does for its elements while it is built: calculate
    // an expression (Null when it cannot), and make an element the value
    // of its script's "Self".
    virtual Variant Calc(const QString &) { return Variant::Null(); }
    virtual void SetSelfValue(TlvxComponent *) {}
    // What the report lends its memos: its variable "Value" set to the
    // value a memo printed, its style sheet, its text drawer, and a global
    // variable by name (false when there is none).
    virtual void SetValueVariable(const Variant &) {}
    virtual class TlvxStyles *ReportStyles() const { return nullptr; }
    virtual class TlvxDrawText *ReportDrawText() const { return nullptr; }
    virtual bool FindGlobalVariable(const QString &, Variant &) const { return false; }
    // The report's text drawer, else the process-wide one.
    class TlvxDrawText *GetDrawTextObject() const;

    // The dataset of that user name as this element's report sees it: the
    // process-wide dataset list without a report or when the report says so
    // (UsesGlobalDataSetList), else the report's own dataset list
    // (ReportDataSet).
    TlvxDataSet *FindDataSet(TlvxDataSet *DataSet, const QString &Name) const;
    // What a report answers for FindDataSet (the base: the global list, and
    // no dataset list of its own).
    virtual bool UsesGlobalDataSetList() const { return true; }
    virtual TlvxDataSet *ReportDataSet(const QString &) const { return nullptr; }
    // What a report lends its views while it is built: its script
    // language (hyperlink values become literals of it), its variable list
    // (a hyperlink fills it before a detail report or page is built), and
    // its prepared pages' picture cache, which sets the ImageIndex of the
    // picture view it is given.
    virtual QString ScriptLanguage() const { return QString(); }
    virtual class TlvxVariables *ReportVariables() const { return nullptr; }
    virtual void AddPicture(class TlvxPictureView *) {}
    // The in-place editors' manager attached to this element in a preview
    // (not owned; nullptr when none is attached).
    class TlvxComponentEditorsManager *EditorsManager() const { return m_editorsManager; }
    void SetEditorsManager(TlvxComponentEditorsManager *Value) { m_editorsManager = Value; }

protected:
    // The palette's flags of a DesignCreate (nothing in the base).
    virtual void DesignCreated(int) {}
    virtual void ObjectListNotify(TlvxComponent *Item, TlvxListAction Action);
    // The font's change handler: the element no longer follows its parent,
    // and every child that follows this element takes the new font.
    virtual void FontChanged(TObject *Sender);

private:
    static void Publish(TPublisher<TlvxComponent> &P);
    struct NameIndex;
    NameIndex *SortedObjects() const;
    NameIndex *OwnIndex() const { return m_sortedObjects.get(); }
    void AddNamesTo(NameIndex &Index, TlvxComponent *Item);
    void RemoveNamesFrom(NameIndex &Index, TlvxComponent *Item);
    void CollectAll(QList<TlvxComponent *> &List) const;

    mutable TFont m_font;
    bool m_parentFont = true;
    TlvxObjectsNotifyList m_objects;
    mutable QList<TlvxComponent *> m_allObjects;
    mutable std::unique_ptr<NameIndex> m_sortedObjects;
    long double m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    int m_groupIndex = 0;
    bool m_isDesigning = false, m_isLoading = false, m_isPrinting = false, m_isWriting = false;
    bool m_mouseInView = false;
    TlvxSelectedObjectsList *m_selectList = nullptr;
    TlvxRestrictions m_restrictions;
    bool m_visible = true;
    QString m_description;
    TlvxComponentStyle m_componentStyle;
    bool m_ancestorOnlyStream = false;
    qintptr m_indexTag = 0;
    TlvxAnchors m_anchors;
    bool m_anchorsUpdating = false;
    TlvxComponent *m_parent = nullptr;
    QString m_aliasName;
    QString m_baseName;
    bool m_ancestor = false;
    TlvxComponent *m_originalComponent = nullptr;
    TlvxRect m_originalRect;
    TlvxComponent *m_originalBand = nullptr;
    TlvxXMLItem *m_serializedItem = nullptr;
    bool m_highlighted = false;
    bool m_destroying = false;
    TlvxComponentEditorsManager *m_editorsManager = nullptr;

    // Entry points stop here for a restricted element or host.
    bool EventRefused(const TlvxInteractiveEventsParams &EventParams, bool CheckEditRestricted) const;
    // The record's editors for this class, pointed at this element.
    void AttachEditors(const TlvxInteractiveEventsParams &EventParams);
};

// ---------------------------------------------------------------- report component

enum TlvxPrintOnType { ptFirstPage, ptLastPage, ptOddPages, ptEvenPages, ptRepeatedBand };
using TlvxPrintOnTypes = TSet<TlvxPrintOnType>;

// The destruction notice sent to the engine's shift-tree node.
constexpr int LVX_MSG_COMPONENT_DESTROYED = 0xD001;

// What an element's shift-tree node must understand.
class TlvxShiftObjectLink {
public:
    virtual ~TlvxShiftObjectLink() = default;
    virtual void Dispatch(int Message, TlvxComponent *Sender) = 0;
};

class TlvxReportComponent : public TlvxComponent {
    QUIRAMOR_CLASS(TlvxReportComponent, TlvxComponent)
public:
    explicit TlvxReportComponent(TComponent *AOwner = nullptr);
    ~TlvxReportComponent() override;

    // Selection handles in XOR mode (drawing twice erases them), when the
    // element is selected in design mode or Always is set.
    virtual void DrawSelectionMarks(TCanvas *Canvas, long double Scale, bool Always);
    virtual void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                      long double OffsetY) = 0;
    virtual void DrawChilds(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                            long double OffsetY, bool Highlighted, bool IsDesigning);
    virtual void DrawHighlight(TCanvas *, long double, long double, long double, long double, quint32) {}
    void InteractiveDraw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                         long double OffsetY, bool Highlighted, quint32 hlColor);
    void DrawWithChilds(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                        long double OffsetY, bool Highlighted, bool IsDesigning);

    // Saves the bounds; AfterPrint restores them.
    virtual void BeforePrint();
    virtual void GetData() {}
    virtual void AfterPrint();
    virtual QString GetComponentText() { return QString(); }
    virtual TlvxRect GetRealBounds() const;
    virtual TlvxComponent *GetSaveToComponent() { return this; }
    virtual bool IsOwnerDraw() const { return false; }

    // Script procedures named by the events.
    QString OnAfterData, OnAfterPrint, OnBeforePrint, OnPreviewClick, OnPreviewDblClick, OnContentChanged;
    TlvxPrintOnTypes PrintOn;
    TlvxShiftObjectLink *ShiftObject = nullptr;
    int OriginalObjectsCount = -1;

private:
    static void Publish(TPublisher<TlvxReportComponent> &P);
};

// The low eight flags of a shift state as a number.
inline int lvxShiftToByte(quint32 ShiftState)
{
    return int(ShiftState & 0xFF);
}
