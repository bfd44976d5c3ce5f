#pragma once
// The tree of report elements: every page, band and view is a
// TlvxComponent with a parent, ordered owned children, bounds in pixels at
// 96 per inch, and a name that is unique per report without regard to case.
// Also the child list that reports insertions and removals, the selection
// list and the path-tree node of the I/O transports.
#include <QPoint>
#include <QPointer>
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include <QList>
#include "platform/core/Variant.h"
#include "report/model/lvxCollections.h"
#include "platform/graphics/Graphics.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxPaper.h"
#include "platform/graphics/Regions.h"
#include "platform/forms/Forms.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Lists.h"
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>

class TStream;
class TlvxXMLItem;
class TlvxXMLSerializer;
class TlvxDataSet;
class TCanvas;
class TFont;
class TCustomIniFile;
class TlvxComponentEditorsManager;
struct TlvxInteractiveEventsParams;

QUIRAMOR_EXCEPTION(EDuplicateName, EComponentError)

struct TlvxRect {
    long double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TlvxPoint {
    long double X = 0, Y = 0;
};
inline TlvxRect lvxRect(long double Left, long double Top, long double Right, long double Bottom)
{
    return {Left, Top, Right, Bottom};
}
inline TlvxPoint lvxPoint(long double X, long double Y)
{
    return {X, Y};
}
enum TlvxHAlign { haLeft, haRight, haCenter, haBlock };
enum TlvxVAlign { vaTop, vaBottom, vaCenter };
// The font attributes of a difference text (Name, Size, Color, Style,
// Charset, in that order, each only when it differs), each written as
// Prefix, the name and the value.
QString FontDiff(const TFont *F, const TFont *G, const QString &Prefix);
// X rounded to 8 decimal places, half to even.
long double lvxRoundTo8(long double X);
// A position as a sort key ("1" and "%9.2f" of it, "0" and "%9.2f" of its
// magnitude when negative): the keys of ordinary coordinates sort as the
// positions do.
QString lvxPositionKey(long double Value);

enum TlvxComponentStyleFlag {
    csContainer,
    csPreviewVisible,
    csDefaultDiff,
    csHandlesNestedProperties,
    csContained,
    csAcceptsLvxComponents,
    csObjectsContainer,
};
using TlvxComponentStyle = TSet<TlvxComponentStyleFlag>;

enum TlvxDesignTool { dtSelect, dtHand, dtZoom, dtText, dtFormat, dtEditor };
enum TlvxDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TlvxRestriction { rfDontModify, rfDontSize, rfDontMove, rfDontDelete, rfDontEdit, rfDontEditInPreview, rfDontCopy };
using TlvxRestrictions = TSet<TlvxRestriction>;
const TEnumInfo &TlvxRestrictionInfo();

enum TlvxAnchor { lvaLeft, lvaTop, lvaRight, lvaBottom };
using TlvxAnchors = TSet<TlvxAnchor>;
const TEnumInfo &TlvxAnchorInfo();

enum class TlvxListAction { Added, Extracted, Deleted };
// What a report announces progress for (a build, an export, a print).
enum TlvxProgressType : int { ptRunning, ptExporting, ptPrinting };

// ---------------------------------------------------------------- lists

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
        Notify(Item, TlvxListAction::Added);
        return Count() - 1;
    }
    void Insert(int Index, T *Item)
    {
        m_items.insert(qBound(0, Index, Count()), Item);
        Notify(Item, TlvxListAction::Added);
    }
    void Delete(int Index)
    {
        T *item = Items(Index);
        m_items.removeAt(Index);
        Notify(item, TlvxListAction::Deleted);
    }
    int Remove(T *Item)
    {
        const int i = IndexOf(Item);
        if (i >= 0)
            Delete(i);
        return i;
    }
    T *Extract(T *Item)
    {
        const int i = IndexOf(Item);
        if (i < 0)
            return nullptr;
        m_items.removeAt(i);
        Notify(Item, TlvxListAction::Extracted);
        return Item;
    }
    void Move(int From, int To) { m_items.move(From, To); }
    void Clear()
    {
        while (!m_items.isEmpty())
            Delete(Count() - 1);
    }
    const QList<T *> &List() const { return m_items; }
    typename QList<T *>::const_iterator begin() const { return m_items.begin(); }
    typename QList<T *>::const_iterator end() const { return m_items.end(); }

protected:
    virtual void Notify(T *, TlvxListAction) {}

private:
    QList<T *> m_items;
};

class TlvxComponent;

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
    TFont *Font() const { return m_font.get(); }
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

    std::unique_ptr<TFont> m_font;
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

// ---------------------------------------------------------------- fills and frames

class TPen;

enum TlvxFillType { ftBrush, ftGradient, ftGlass };
enum TlvxGradientStyle { gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter };
enum TlvxGlassFillOrientation { foVertical, foHorizontal, foVerticalMirror, foHorizontalMirror };
enum TlvxFrameType { ftLeft, ftRight, ftTop, ftBottom };
using TlvxFrameTypes = TSet<TlvxFrameType>;
enum TlvxFrameStyle { fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble, fsAltDot, fsSquare };
const TEnumInfo &TlvxFillTypeInfo();
const TEnumInfo &TlvxGradientStyleInfo();
const TEnumInfo &TlvxGlassFillOrientationInfo();
const TEnumInfo &TlvxFrameTypeInfo();
const TEnumInfo &TlvxFrameStyleInfo();

// The background of a rectangle.
class TlvxCustomFill : public TPersistent {
    QUIRAMOR_CLASS(TlvxCustomFill, TPersistent)
public:
    // Paints the pixel rectangle (X, Y)-(X1, Y1); the scales are there for
    // fills that need them.
    virtual void Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double ScaleX, long double ScaleY) = 0;
    // The attributes Add.<property> by which this fill differs from Fill
    // (all of them when Fill is not of this class).
    virtual QString Diff(TlvxCustomFill *AFill, const QString &Add) = 0;
};

class TlvxBrushFill : public TlvxCustomFill {
    QUIRAMOR_CLASS(TlvxBrushFill, TlvxCustomFill)
public:
    void Assign(TPersistent *Source) override;
    void Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double ScaleX, long double ScaleY) override;
    QString Diff(TlvxCustomFill *AFill, const QString &Add) override;

    TColor BackColor() const { return m_backColor; }
    void SetBackColor(TColor Value) { m_backColor = Value; }
    TColor ForeColor() const { return m_foreColor; }
    void SetForeColor(TColor Value) { m_foreColor = Value; }
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle Value) { m_style = Value; }

private:
    static void Publish(TPublisher<TlvxBrushFill> &P);
    TColor m_backColor = clNone;
    TColor m_foreColor = clBlack;
    TBrushStyle m_style = bsSolid;
};

class TlvxGradientFill : public TlvxCustomFill {
    QUIRAMOR_CLASS(TlvxGradientFill, TlvxCustomFill)
public:
    void Assign(TPersistent *Source) override;
    void Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double ScaleX, long double ScaleY) override;
    QString Diff(TlvxCustomFill *AFill, const QString &Add) override;
    // The colour halfway from StartColor to EndColor.
    TColor GetColor() const;

    TColor StartColor() const { return m_startColor; }
    void SetStartColor(TColor Value) { m_startColor = Value; }
    TColor EndColor() const { return m_endColor; }
    void SetEndColor(TColor Value) { m_endColor = Value; }
    TlvxGradientStyle GradientStyle() const { return m_gradientStyle; }
    void SetGradientStyle(TlvxGradientStyle Value) { m_gradientStyle = Value; }

private:
    static void Publish(TPublisher<TlvxGradientFill> &P);
    TColor m_startColor = clWhite;
    TColor m_endColor = clBlack;
    TlvxGradientStyle m_gradientStyle = gsHorizontal;
};

class TlvxGlassFill : public TlvxCustomFill {
    QUIRAMOR_CLASS(TlvxGlassFill, TlvxCustomFill)
public:
    void Assign(TPersistent *Source) override;
    void Draw(TCanvas *ACanvas, int X, int Y, int X1, int Y1, long double ScaleX, long double ScaleY) override;
    QString Diff(TlvxCustomFill *AFill, const QString &Add) override;
    TColor GetColor() const { return m_color; }
    // Color lightened towards white by Blend.
    TColor BlendColor() const;
    TColor HatchColor() const { return BlendColor() - 0x060606; }

    TColor Color() const { return m_color; }
    void SetColor(TColor Value) { m_color = Value; }
    long double Blend() const { return m_blend; }
    void SetBlend(long double Value) { m_blend = Value; }
    bool Hatch() const { return m_hatch; }
    void SetHatch(bool Value) { m_hatch = Value; }
    TlvxGlassFillOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TlvxGlassFillOrientation Value) { m_orientation = Value; }

private:
    static void Publish(TPublisher<TlvxGlassFill> &P);
    TColor m_color = clGray;
    long double m_blend = 0.5L;
    bool m_hatch = false;
    TlvxGlassFillOrientation m_orientation = foHorizontal;
};

// A new fill of the kind with the kind's defaults; nullptr for no kind.
TlvxCustomFill *lvxCreateFill(TlvxFillType Value);
TlvxFillType lvxGetFillType(const TlvxCustomFill *Fill);

class TlvxFrame;

// One side of a frame; stored only where it differs from its frame.
class TlvxFrameLine : public TPersistent {
    QUIRAMOR_CLASS(TlvxFrameLine, TPersistent)
public:
    explicit TlvxFrameLine(TlvxFrame *AFrame = nullptr) : m_frame(AFrame) {}
    void Assign(TPersistent *Source) override;
    // LineName.Color/Style/Width against Line; a property the frame itself
    // changed is compared with the frame's instead.
    QString Diff(TlvxFrameLine *ALine, const QString &LineName, bool ColorChanged, bool StyleChanged,
                 bool WidthChanged);

    TlvxFrame *Frame() const { return m_frame; }
    TColor Color() const { return m_color; }
    void SetColor(TColor Value) { m_color = Value; }
    TlvxFrameStyle Style() const { return m_style; }
    void SetStyle(TlvxFrameStyle Value) { m_style = Value; }
    long double Width() const { return m_width; }
    void SetWidth(long double Value) { m_width = Value; }

private:
    static void Publish(TPublisher<TlvxFrameLine> &P);
    TlvxFrame *m_frame;
    TColor m_color = clBlack;
    TlvxFrameStyle m_style = fsSolid;
    long double m_width = 1;
};

class TlvxFrame : public TPersistent {
    QUIRAMOR_CLASS(TlvxFrame, TPersistent)
public:
    TlvxFrame();
    ~TlvxFrame() override;
    void Assign(TPersistent *Source) override;
    // Draws the shadow and the sides around the pixel rectangle of the
    // framed object (already reduced by the shadow).
    void Draw(TCanvas *ACanvas, int FX, int FY, int FX1, int FY1, long double ScaleX, long double ScaleY);
    QString Diff(TlvxFrame *AFrame);

    TlvxFrameLine *LeftLine() const { return m_leftLine.get(); }
    TlvxFrameLine *TopLine() const { return m_topLine.get(); }
    TlvxFrameLine *RightLine() const { return m_rightLine.get(); }
    TlvxFrameLine *BottomLine() const { return m_bottomLine.get(); }
    void SetLeftLine(TlvxFrameLine *Value) { m_leftLine->Assign(Value); }
    void SetTopLine(TlvxFrameLine *Value) { m_topLine->Assign(Value); }
    void SetRightLine(TlvxFrameLine *Value) { m_rightLine->Assign(Value); }
    void SetBottomLine(TlvxFrameLine *Value) { m_bottomLine->Assign(Value); }
    // Color, Style and Width set the frame's and all four lines' values.
    TColor Color() const { return m_color; }
    void SetColor(TColor Value);
    TlvxFrameStyle Style() const { return m_style; }
    void SetStyle(TlvxFrameStyle Value);
    long double Width() const { return m_width; }
    void SetWidth(long double Value);
    bool DropShadow() const { return m_dropShadow; }
    void SetDropShadow(bool Value) { m_dropShadow = Value; }
    long double ShadowWidth() const { return m_shadowWidth; }
    void SetShadowWidth(long double Value) { m_shadowWidth = Value; }
    TColor ShadowColor() const { return m_shadowColor; }
    void SetShadowColor(TColor Value) { m_shadowColor = Value; }
    TlvxFrameTypes Typ() const { return m_typ; }
    void SetTyp(TlvxFrameTypes Value) { m_typ = Value; }

private:
    static void Publish(TPublisher<TlvxFrame> &P);
    void DrawSide(TCanvas *ACanvas, TlvxFrameType Side, TlvxFrameLine *Line, int FX, int FY, int FX1, int FY1,
                  long double ScaleX);

    std::unique_ptr<TlvxFrameLine> m_leftLine, m_topLine, m_rightLine, m_bottomLine;
    TColor m_color = clBlack;
    bool m_dropShadow = false;
    long double m_shadowWidth = 4;
    TColor m_shadowColor = clBlack;
    TlvxFrameStyle m_style = fsSolid;
    TlvxFrameTypes m_typ;
    long double m_width = 1;
};

// Width one-pixel lines from (X1, Y1) to (X2, Y2) side by side, offset by
// -(Width div 2) .. Width - 1 - (Width div 2) across the line's main
// direction; a width of 0 counts as 1.
void lvxDrawWideLine(TCanvas *ACanvas, int X1, int Y1, int X2, int Y2, int Width);

// ---------------------------------------------------------------- views

class TMetafile;
class TVectorCanvas;

enum TlvxAlign { baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient, baHidden };
enum TlvxShiftMode { smDontShift, smAlways, smWhenOverlapped };
enum TlvxVisibilityType { vsPreview, vsExport, vsPrint };
using TlvxVisibilityTypes = TSet<TlvxVisibilityType>;
enum TlvxShapeKind { skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2 };
enum TlvxHyperlinkKind { hkURL, hkAnchor, hkPageNumber, hkDetailReport, hkDetailPage, hkCustom };
enum TlvxProcessAtMode {
    paDefault, paReportFinished, paReportPageFinished, paPageFinished, paColumnFinished, paDataFinished,
    paGroupFinished, paCustom
};
// Bits of the mirror modes a view answers to.
enum TlvxMirrorControlMode {
    mcmRTLBands, mcmRTLObjects, mcmRTLAppearance, mcmRTLContent, mcmRTLSpecial, mcmBTTBands, mcmBTTObjects,
    mcmBTTAppearance, mcmBTTContent, mcmBTTSpecial, mcmOnlySelected
};
using TlvxMirrorControlModes = TSet<TlvxMirrorControlMode>;
const TEnumInfo &TlvxAlignInfo();
const TEnumInfo &TlvxShiftModeInfo();
const TEnumInfo &TlvxVisibilityTypeInfo();
const TEnumInfo &TlvxShapeKindInfo();
const TEnumInfo &TlvxHyperlinkKindInfo();
const TEnumInfo &TlvxProcessAtModeInfo();

// What a click on a view in the preview does, and the value it carries.
class TlvxHyperlink : public TPersistent {
    QUIRAMOR_CLASS(TlvxHyperlink, TPersistent)
public:
    void Assign(TPersistent *Source) override;
    // Add.<property> for each property that differs from AHyperlink
    // (Expression excepted: its result is in Value by then).
    QString Diff(TlvxHyperlink *AHyperlink, const QString &Add) const;
    // The values go into the report's variables of the names in
    // ReportVariable; names the report does not have are skipped.
    void AssignVariables(TlvxComponent *AReport) const;

    TlvxHyperlinkKind Kind = hkURL;
    QString DetailReport, DetailPage, Expression, ReportVariable, Value;
    QString ValuesSeparator = QStringLiteral(";");
    QString TabCaption;

private:
    static void Publish(TPublisher<TlvxHyperlink> &P);
};

// When a view's deferred value is completed.
class TlvxObjectProcessing : public TPersistent {
    QUIRAMOR_CLASS(TlvxObjectProcessing, TPersistent)
public:
    void Assign(TPersistent *Source) override;
    TlvxProcessAtMode ProcessAt = paDefault;
    int GroupLevel = 0;

private:
    static void Publish(TPublisher<TlvxObjectProcessing> &P);
};

// The base of every object a report page shows: data binding, frame, fill,
// hyperlink, visibility per output, and drawing at a scale.
class TlvxView : public TlvxReportComponent {
    QUIRAMOR_CLASS(TlvxView, TlvxReportComponent)
public:
    explicit TlvxView(TComponent *AOwner = nullptr);
    ~TlvxView() override;

    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    void DrawHighlight(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                       long double OffsetY, quint32 hlColor) override;
    QString Diff(TlvxComponent *AComponent) override;
    void MirrorContent(int Modes) override;
    bool IsAcceptAsChild(const TlvxComponent *) const override { return true; }
    void BeforePrint() override;
    void GetData() override;
    void AfterPrint() override;

    // The pixel rectangle of this drawing (FX .. FFrameWidth).
    virtual void BeginDraw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                           long double OffsetY);
    virtual void DrawBackground();
    virtual void DrawFrame();
    virtual bool IsEMFExportable() { return m_allowVectorExport; }
    // A new metafile of the view at its own origin (the caller owns it).
    virtual TMetafile *GetVectorGraphic(bool DrawFill = false);
    // The text calls the view makes while drawing itself at scale 1 (the
    // caller owns the recorder).
    virtual TVectorCanvas *GetVectorCanvas();
    // The recorder of the drawing under way, else nullptr.
    TVectorCanvas *VC() const { return m_vc; }
    virtual void DrawClipped(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                             long double OffsetY)
    {
        Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    }
    virtual void GetScaleFactor(long double &, long double &) {}
    virtual TlvxRect GetExportBounds() const;
    virtual void SaveContentToDictionary(TlvxComponent *, TObject *) {}
    virtual bool LoadContentFromDictionary(TlvxComponent *, TObject *) { return false; }
    virtual void ProcessDictionary(TObject *, TlvxComponent *, TObject *) {}
    virtual bool IsPostProcessAllowed() const { return m_processing->ProcessAt != paDefault; }

    bool IsDataField() const { return m_dataSet && !m_dataField.isEmpty(); }
    long double ShadowSize() const { return m_frame->DropShadow() ? m_frame->ShadowWidth() : 0; }
    // Each "[expression]" replaced by the text of its value, left to right;
    // inserted text is not expanded again.
    void ExpandVariables(QString &Expr);

    // ----- properties
    TlvxAlign Align() const { return m_align; }
    void SetAlign(TlvxAlign Value) { m_align = Value; }
    int Cursor() const { return m_cursor; }
    void SetCursor(int Value) { m_cursor = qint16(Value); }
    const QString &DataField() const { return m_dataField; }
    void SetDataField(const QString &Value) { m_dataField = Value; }
    // The bound dataset (not owned); its published UserName is the name.
    TComponent *DataSet() const { return m_dataSet; }
    void SetDataSet(TComponent *Value);
    QString DataSetName() const;
    void SetDataSetName(const QString &Value);
    TlvxFrame *Frame() const { return m_frame.get(); }
    void SetFrame(TlvxFrame *Value) { m_frame->Assign(Value); }
    TlvxShiftMode ShiftMode() const { return m_shiftMode; }
    void SetShiftMode(TlvxShiftMode Value) { m_shiftMode = Value; }
    const QString &TagStr() const { return m_tagStr; }
    void SetTagStr(const QString &Value) { m_tagStr = Value; }
    const QString &Hint() const { return m_hint; }
    void SetHint(const QString &Value) { m_hint = Value; }
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool Value) { m_showHint = Value; }
    const QString &URL() const { return m_url; }
    void SetURL(const QString &Value);
    bool PlainText() const { return m_plainText; }
    void SetPlainText(bool Value) { m_plainText = Value; }
    TlvxHyperlink *Hyperlink() const { return m_hyperlink.get(); }
    void SetHyperlink(TlvxHyperlink *Value) { m_hyperlink->Assign(Value); }
    TlvxCustomFill *Fill() const { return m_fill.get(); }
    void SetFill(TlvxCustomFill *Value);
    TlvxFillType FillType() const { return lvxGetFillType(m_fill.get()); }
    void SetFillType(TlvxFillType Value);
    TBrushStyle BrushStyle() const;
    void SetBrushStyle(TBrushStyle Value);
    TColor Color() const;
    void SetColor(TColor Value);
    TlvxVisibilityTypes Visibility() const { return m_visibility; }
    void SetVisibility(TlvxVisibilityTypes Value) { m_visibility = Value; }
    bool Printable() const { return m_visibility.Contains(vsPrint); }
    void SetPrintable(bool Value);
    bool DrawAsMask() const { return m_drawAsMask; }
    void SetDrawAsMask(bool Value) { m_drawAsMask = Value; }
    bool AllowVectorExport() const { return m_allowVectorExport; }
    void SetAllowVectorExport(bool Value) { m_allowVectorExport = Value; }
    TlvxObjectProcessing *Processing() const { return m_processing.get(); }
    void SetProcessing(TlvxObjectProcessing *Value) { m_processing->Assign(Value); }

    QString OnMouseEnter, OnMouseLeave, OnMouseDown, OnMouseMove, OnMouseUp;

    // The drawing of the moment (meaningful only while one runs).
    int FX = 0, FY = 0, FX1 = 0, FY1 = 0, FDX = 0, FDY = 0, FFrameWidth = 0;
    long double FScaleX = 1, FScaleY = 1, FOffsetX = 0, FOffsetY = 0;
    TCanvas *FCanvas = nullptr;
    // True while the view draws into its own metafile.
    bool ObjAsMetafile() const { return m_objAsMetafile; }

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;
    // Corner marks of a view without a whole frame, in design mode only.
    void DrawCornerMarks();
    // Width one-pixel lines from (x1, y1) to (x2, y2), side by side.
    void DrawLine(int X1, int Y1, int Width, int Y2, int X2);

private:
    static void Publish(TPublisher<TlvxView> &P);
    // Value and Expression of the hyperlink worked out for this print.
    void EvaluateHyperlink();
    QString HyperlinkResult(const QString &Expression, bool NullAsEmpty);

    TlvxAlign m_align = baNone;
    qint16 m_cursor = 0;
    QString m_dataField;
    TComponent *m_dataSet = nullptr;
    QString m_dataSetName;
    std::unique_ptr<TlvxFrame> m_frame;
    TlvxShiftMode m_shiftMode = smAlways;
    QString m_tagStr;
    QString m_tempTag, m_tempHyperlink;
    QString m_hint;
    bool m_showHint = false;
    QString m_url;
    bool m_plainText = false;
    std::unique_ptr<TlvxHyperlink> m_hyperlink;
    std::unique_ptr<TlvxCustomFill> m_fill;
    TlvxVisibilityTypes m_visibility = {vsPreview, vsExport, vsPrint};
    bool m_drawAsMask = false;
    bool m_allowVectorExport = true;
    std::unique_ptr<TlvxObjectProcessing> m_processing;
    bool m_objAsMetafile = false;
    bool m_drawFillOnMetaFile = false;
    TVectorCanvas *m_vc = nullptr;
};

// A rectangle, rounded rectangle, ellipse, triangle, diamond or diagonal
// drawn with the frame's pen and the fill.
class TlvxShapeView : public TlvxView {
    QUIRAMOR_CLASS(TlvxShapeView, TlvxView)
public:
    explicit TlvxShapeView(TComponent *AOwner = nullptr);
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    QString Diff(TlvxComponent *AComponent) override;
    QString GetDescription() const override;

    int Curve() const { return m_curve; }
    void SetCurve(int Value) { m_curve = Value; }
    TlvxShapeKind Shape() const { return m_shape; }
    void SetShape(TlvxShapeKind Value) { m_shape = Value; }

protected:
    void DesignCreated(int Flags) override { m_shape = TlvxShapeKind(Flags); }

private:
    static void Publish(TPublisher<TlvxShapeView> &P);
    void PreparePenAndBrush();
    void DrawFilledShape();
    void DrawShape();

    int m_curve = 0;
    TlvxShapeKind m_shape = skRectangle;
};

// ---------------------------------------------------------------------------
// Memo view, display formats, highlights and styles
// ---------------------------------------------------------------------------

class TlvxDrawText;
class TlvxWideStrings;
class TlvxStyles;

enum TlvxFormatKind { fkText, fkNumeric, fkDateTime, fkBoolean };
enum TlvxInteractiveHighlightEvent { ihNone, ihClick, ihEnter, ieLeave };
enum TlvxStretchMode { smDontStretch, smActualHeight, smMaxHeight };
enum TlvxDuplicateMerge { dmShow, dmHide, dmClear, dmMerge };
enum TlvxUnderlinesTextMode { ulmNone, ulmUnderlinesAll, ulmUnderlinesText, ulmUnderlinesTextAndEmptyLines };
const TEnumInfo &TlvxFormatKindInfo();
const TEnumInfo &TlvxInteractiveHighlightEventInfo();
const TEnumInfo &TlvxStretchModeInfo();
const TEnumInfo &TlvxDuplicateMergeInfo();
const TEnumInfo &TlvxUnderlinesTextModeInfo();
const TEnumInfo &TlvxHAlignInfo();
const TEnumInfo &TlvxVAlignInfo();

// How a value becomes text: one per expression of a memo.
class TlvxFormat : public TCollectionItem {
    QUIRAMOR_CLASS(TlvxFormat, TCollectionItem)
public:
    explicit TlvxFormat(TCollection *ACollection = nullptr) : TCollectionItem(ACollection) {}
    void Assign(TPersistent *Source) override;

    QString DecimalSeparator, ThousandSeparator, FormatStr;
    TlvxFormatKind Kind = fkText;

private:
    static void Publish(TPublisher<TlvxFormat> &P);
};

class TlvxFormatCollection : public TCollection {
    QUIRAMOR_CLASS(TlvxFormatCollection, TCollection)
public:
    explicit TlvxFormatCollection(TPersistent *AOwner = nullptr);
    TlvxFormat *Items(int Index) const { return static_cast<TlvxFormat *>(TCollection::Items(Index)); }
    TlvxFormat *Add() { return static_cast<TlvxFormat *>(TCollection::Add()); }
};

// A condition with the font, fill, frame and visibility a memo takes while
// it holds.
class TlvxHighlight : public TlvxCollectionItem {
    QUIRAMOR_CLASS(TlvxHighlight, TlvxCollectionItem)
public:
    explicit TlvxHighlight(TCollection *ACollection = nullptr);
    ~TlvxHighlight() override;
    // Everything but Active.
    void Assign(TPersistent *Source) override;
    bool IsUniqueNameStored() const override { return true; }

    bool Active() const { return m_active; }
    void SetActive(bool Value) { m_active = Value; }
    bool ApplyFont() const { return m_applyFont; }
    void SetApplyFont(bool Value) { m_applyFont = Value; }
    bool ApplyFill() const { return m_applyFill; }
    void SetApplyFill(bool Value) { m_applyFill = Value; }
    bool ApplyFrame() const { return m_applyFrame; }
    void SetApplyFrame(bool Value) { m_applyFrame = Value; }
    const QString &Condition() const { return m_condition; }
    void SetCondition(const QString &Value) { m_condition = Value; }
    TFont *Font() const { return m_font.get(); }
    void SetFont(TFont *Value);
    TlvxCustomFill *Fill() const { return m_fill.get(); }
    void SetFill(TlvxCustomFill *Value);
    TlvxFillType FillType() const { return lvxGetFillType(m_fill.get()); }
    void SetFillType(TlvxFillType Value);
    TlvxFrame *Frame() const { return m_frame.get(); }
    void SetFrame(TlvxFrame *Value) { m_frame->Assign(Value); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool Value) { m_visible = Value; }
    TlvxInteractiveHighlightEvent InteractiveType() const { return m_interactiveType; }
    void SetInteractiveType(TlvxInteractiveHighlightEvent Value) { m_interactiveType = Value; }
    // The brush fill's background; clNone for other fills.
    TColor Color() const;
    void SetColor(TColor Value);

private:
    static void Publish(TPublisher<TlvxHighlight> &P);
    bool m_active = false;
    bool m_applyFont = true;
    bool m_applyFill = true;
    bool m_applyFrame = false;
    QString m_condition;
    std::unique_ptr<TFont> m_font;
    std::unique_ptr<TlvxCustomFill> m_fill;
    std::unique_ptr<TlvxFrame> m_frame;
    bool m_visible = true;
    TlvxInteractiveHighlightEvent m_interactiveType = ihNone;
};

class TlvxHighlightCollection : public TlvxCollection {
    QUIRAMOR_CLASS(TlvxHighlightCollection, TlvxCollection)
public:
    explicit TlvxHighlightCollection(TPersistent *AOwner = nullptr);
    TlvxHighlight *Items(int Index) const { return static_cast<TlvxHighlight *>(TCollection::Items(Index)); }
    TlvxHighlight *Add() { return static_cast<TlvxHighlight *>(TCollection::Add()); }
};

// A named set of font, fill and frame that memos refer to by name.
class TlvxStyleItem : public TlvxCollectionItem {
    QUIRAMOR_CLASS(TlvxStyleItem, TlvxCollectionItem)
public:
    explicit TlvxStyleItem(TCollection *ACollection = nullptr);
    ~TlvxStyleItem() override;
    void Assign(TPersistent *Source) override;
    // "Style" and the smallest number no style of the sheet uses.
    void CreateUniqueName();
    QString InheritedName() const override;

    const QString &Name() const { return m_name; }
    // EDuplicateName ("clDupName") when another style has that name.
    void SetName(const QString &Value);
    TFont *Font() const { return m_font.get(); }
    void SetFont(TFont *Value) { m_font->Assign(Value); }
    TlvxFrame *Frame() const { return m_frame.get(); }
    void SetFrame(TlvxFrame *Value) { m_frame->Assign(Value); }
    TlvxCustomFill *Fill() const { return m_fill.get(); }
    void SetFill(TlvxCustomFill *Value);
    TlvxFillType FillType() const { return lvxGetFillType(m_fill.get()); }
    void SetFillType(TlvxFillType Value);
    TColor Color() const;
    void SetColor(TColor Value);
    bool ApplyFont() const { return m_applyFont; }
    void SetApplyFont(bool Value) { m_applyFont = Value; }
    bool ApplyFill() const { return m_applyFill; }
    void SetApplyFill(bool Value) { m_applyFill = Value; }
    bool ApplyFrame() const { return m_applyFrame; }
    void SetApplyFrame(bool Value) { m_applyFrame = Value; }

private:
    static void Publish(TPublisher<TlvxStyleItem> &P);
    QString m_name;
    std::unique_ptr<TFont> m_font;
    std::unique_ptr<TlvxFrame> m_frame;
    std::unique_ptr<TlvxCustomFill> m_fill;
    bool m_applyFont = true, m_applyFill = true, m_applyFrame = true;
};

// A report's style sheet; stored in templates and in files of its own
// (root element "style").
class TlvxStyles : public TlvxCollection {
    QUIRAMOR_CLASS(TlvxStyles, TlvxCollection)
public:
    explicit TlvxStyles(TlvxComponent *AReport = nullptr);

    TlvxStyleItem *Items(int Index) const { return static_cast<TlvxStyleItem *>(TCollection::Items(Index)); }
    TlvxStyleItem *Add() { return static_cast<TlvxStyleItem *>(TCollection::Add()); }
    // The first style of that name, any case; nullptr when none.
    TlvxStyleItem *Find(const QString &Name) const;
    void GetList(QStringList &List) const;
    // Every memo of the report takes its style again, or loses a style name
    // the sheet no longer has.
    void Apply();

    void SaveToXMLItem(TlvxXMLItem *Item);
    void LoadFromXMLItem(TlvxXMLItem *Item, bool OldXMLFormat);
    void SaveToStream(TStream *Stream);
    void LoadFromStream(TStream *Stream);
    void SaveToFile(const QString &FileName);
    void LoadFromFile(const QString &FileName);

    const QString &Name() const { return m_name; }
    void SetName(const QString &Value) { m_name = Value; }
    TlvxComponent *Report() const { return m_report; }

private:
    QString m_name;
    TlvxComponent *m_report;
};

// A view that can grow, shrink and be split across pages.
class TlvxStretcheable : public TlvxView {
    QUIRAMOR_CLASS(TlvxStretcheable, TlvxView)
public:
    explicit TlvxStretcheable(TComponent *AOwner = nullptr) : TlvxView(AOwner) {}

    // The height the content needs.
    virtual long double CalcHeight() { return Height(); }
    // Keeps the part that fits Height and returns the height left empty
    // below it (Height itself when nothing fits).
    virtual long double DrawPart() { return 0; }
    virtual void InitPart() {}
    virtual bool HasNextDataPart(long double aFreeSpace) { return aFreeSpace < Top() + FSaveHeight; }

    TlvxStretchMode StretchMode() const { return m_stretchMode; }
    void SetStretchMode(TlvxStretchMode Value) { m_stretchMode = Value; }
    bool CanShrink() const { return m_canShrink; }
    void SetCanShrink(bool Value) { m_canShrink = Value; }

    long double FSaveHeight = 0;
    long double FSavedTop = 0;

private:
    static void Publish(TPublisher<TlvxStretcheable> &P);
    TlvxStretchMode m_stretchMode = smDontStretch;
    bool m_canShrink = false;
};

// The text object: expressions between delimiters expanded and formatted,
// highlights, suppression of repeated values, layout through the report's
// text drawer, and splitting across pages.
class TlvxCustomMemoView : public TlvxStretcheable {
    QUIRAMOR_CLASS(TlvxCustomMemoView, TlvxStretcheable)
public:
    explicit TlvxCustomMemoView(TComponent *AOwner = nullptr);
    ~TlvxCustomMemoView() override;

    // ----- content
    void GetData() override;
    void BeforePrint() override;
    void AfterPrint() override;
    // Value as text in AFormat (DisplayFormat when nullptr).
    QString FormatData(const Variant &Value, TlvxFormat *AFormat = nullptr);
    // One expression (with an optional inline format) evaluated and formatted.
    QString CalcAndFormat(const QString &Expr, TlvxFormat *Format);
    void ResetSuppress() { FLastValue = Variant(QString()); }
    void ApplyStyle(TlvxStyleItem *Style);
    void ApplyHighlight(TlvxHighlight *AHighlight);
    void ApplyPreviewHighlight();
    // The page count and copy name put in at draw time.
    void ExtractMacros();
    // The total page count, copy number 1 and the page macros resolved; an
    // auto-width memo is laid out once, as drawing would.
    void PrepareForExport(int TotalPages) override;
    QString GetComponentText() override;
    bool IsPostProcessAllowed() const override;
    // Deferred values: the text is recorded with the post-processor and
    // replaced by its index; the final value is read back by that index
    // when the page is rebuilt (true: a hidden duplicate).
    void SaveContentToDictionary(TlvxComponent *AReport, TObject *PostProcessor) override;
    bool LoadContentFromDictionary(TlvxComponent *AReport, TObject *Item) override;
    void ProcessDictionary(TObject *Item, TlvxComponent *AReport, TObject *PostProcessor) override;
    void MirrorContent(int Modes) override;
    QString Diff(TlvxComponent *AComponent) override;
    TlvxWideStrings *SerializedLines() override { return m_memo.get(); }
    void WriteNestedProperties(TlvxXMLItem *Item, TlvxComponent *Ancestor) override;
    bool ReadNestedProperty(TlvxXMLItem *Item) override;
    // Form data keeps more than one format or highlight as "Formats" and
    // "Highlights".
    void DefineProperties(TFiler *Filer) override;

    // ----- layout
    long double CalcHeight() override;
    virtual long double CalcWidth();
    void InitPart() override;
    long double DrawPart() override;
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    void BeginDraw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                   long double OffsetY) override;
    TRect GetTextRect(long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY) const;
    long double CalcVerticalExtra() const;
    long double CalcHorizontalExtra() const;
    // The text as the drawer wraps it (WrapWords) or without its tags;
    // aParaText receives the lines with their paragraph marks as objects.
    QString WrapText(bool WrapWords, TlvxWideStrings *aParaText = nullptr);
    int ReducedAngle() const;

    // ----- properties
    TlvxWideStrings *Memo() const { return m_memo.get(); }
    void SetMemo(TlvxWideStrings *Value);
    TlvxWideStrings *Lines() const { return m_memo.get(); }
    QString Text() const;
    void SetText(const QString &Value);
    QByteArray AnsiText() const;
    void SetAnsiText(const QByteArray &Value);
    const Variant &Value() const { return m_value; }
    void SetValue(const Variant &V) { m_value = V; }
    bool AllowExpressions() const { return m_allowExpressions; }
    void SetAllowExpressions(bool Value) { m_allowExpressions = Value; }
    bool AllowHTMLTags() const { return m_allowHTMLTags; }
    void SetAllowHTMLTags(bool Value) { m_allowHTMLTags = Value; }
    bool AutoWidth() const { return m_autoWidth; }
    void SetAutoWidth(bool Value) { m_autoWidth = Value; }
    long double CharSpacing() const { return m_charSpacing; }
    void SetCharSpacing(long double Value) { m_charSpacing = Value; }
    bool Clipped() const { return m_clipped; }
    void SetClipped(bool Value) { m_clipped = Value; }
    TlvxDuplicateMerge Duplicates() const { return m_duplicates; }
    void SetDuplicates(TlvxDuplicateMerge Value) { m_duplicates = Value; }
    const QString &ExpressionDelimiters() const { return m_expressionDelimiters; }
    void SetExpressionDelimiters(const QString &Value) { m_expressionDelimiters = Value; }
    bool FirstParaBreak() const { return m_firstParaBreak; }
    void SetFirstParaBreak(bool Value) { m_firstParaBreak = Value; }
    bool LastParaBreak() const { return m_lastParaBreak; }
    void SetLastParaBreak(bool Value) { m_lastParaBreak = Value; }
    TlvxCustomMemoView *FlowTo() const { return m_flowTo; }
    void SetFlowTo(TlvxCustomMemoView *Value);
    long double GapX() const { return m_gapX; }
    void SetGapX(long double Value) { m_gapX = Value; }
    long double GapY() const { return m_gapY; }
    void SetGapY(long double Value) { m_gapY = Value; }
    TlvxHAlign HAlign() const { return m_hAlign; }
    void SetHAlign(TlvxHAlign Value) { m_hAlign = Value; }
    bool HideZeros() const { return m_hideZeros; }
    void SetHideZeros(bool Value) { m_hideZeros = Value; }
    // The first highlight / format, made when there is none.
    TlvxHighlight *Highlight() const;
    void SetHighlight(TlvxHighlight *Value) { Highlight()->Assign(Value); }
    TlvxHighlightCollection *Highlights() const { return m_highlights.get(); }
    TlvxFormat *DisplayFormat() const;
    void SetDisplayFormat(TlvxFormat *Value) { DisplayFormat()->Assign(Value); }
    TlvxFormatCollection *Formats() const { return m_formats.get(); }
    long double LineSpacing() const { return m_lineSpacing; }
    void SetLineSpacing(long double Value) { m_lineSpacing = Value; }
    long double ParagraphGap() const { return m_paragraphGap; }
    void SetParagraphGap(long double Value) { m_paragraphGap = Value; }
    int Rotation() const { return m_rotation; }
    void SetRotation(int Value) { m_rotation = Value % 360; }
    bool RTLReading() const { return m_rtlReading; }
    void SetRTLReading(bool Value) { m_rtlReading = Value; }
    const QString &Style() const { return m_style; }
    // Keeps the name and, inside a report, takes that style of its sheet.
    void SetStyle(const QString &Value);
    bool SuppressRepeated() const { return m_suppressRepeated; }
    void SetSuppressRepeated(bool Value) { m_suppressRepeated = Value; }
    TlvxUnderlinesTextMode UnderlinesTextMode() const { return m_underlinesTextMode; }
    void SetUnderlinesTextMode(TlvxUnderlinesTextMode Value) { m_underlinesTextMode = Value; }
    bool Underlines() const { return m_underlinesTextMode != ulmNone; }
    void SetUnderlines(bool Value);
    bool UseDefaultCharset() const { return m_useDefaultCharset; }
    void SetUseDefaultCharset(bool Value) { m_useDefaultCharset = Value; }
    bool WordBreak() const { return m_wordBreak; }
    void SetWordBreak(bool Value) { m_wordBreak = Value; }
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool Value) { m_wordWrap = Value; }
    bool Wysiwyg() const { return m_wysiwyg; }
    void SetWysiwyg(bool Value) { m_wysiwyg = Value; }
    const Variant &LastValue() const { return FLastValue; }

    // Set by the prepared pages before drawing.
    int FTotalPages = 0;
    int FCopyNo = 0;
    long double FPrintScale = 1;
    Variant FLastValue = Variant::Null();
    // The deferred value was read back into this object.
    bool FMacroLoaded = false;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    static void Publish(TPublisher<TlvxCustomMemoView> &P);
    bool IsGapXStored() const { return m_gapX != 2; }
    bool IsGapYStored() const { return m_gapY != 1; }
    bool IsLineSpacingStored() const { return m_lineSpacing != 2; }
    bool IsParagraphGapStored() const { return m_paragraphGap != 0; }
    bool IsCharSpacingStored() const { return m_charSpacing != 0; }
    bool IsDelimitersStored() const { return m_expressionDelimiters != QLatin1String("[,]"); }
    bool IsDisplayFormatStored() const { return m_formats->Count() == 1; }
    bool IsHighlightStored() const;
    bool CharsetConversion() const;
    void ExpandExpressions();
    // An expression split from its inline format, as CalcAndFormat reads it.
    struct TParsedExpression;
    // The bracket scan of the last text expanded, kept while that text,
    // its delimiters and its form stay the same.
    struct TExpansion;
    static void ParseExpression(const QString &Expr, TParsedExpression &Parsed);
    QString CalcAndFormatParsed(const TParsedExpression &Parsed, TlvxFormat *Format);
    void SaveAppearance();
    void RestoreAppearance();
    void SetDrawParams(TlvxDrawText *D, TCanvas *Canvas, long double ScaleX, long double ScaleY,
                       long double OffsetX, long double OffsetY);
    void SetFontOptionsGaps(TlvxDrawText *D);
    void DrawMemoText();
    bool IsZero(const Variant &V) const;

    std::unique_ptr<TlvxWideStrings> m_memo;
    Variant m_value;
    bool m_allowExpressions = true;
    bool m_allowHTMLTags = false;
    bool m_autoWidth = false;
    long double m_charSpacing = 0;
    bool m_clipped = true;
    TlvxDuplicateMerge m_duplicates = dmShow;
    QString m_expressionDelimiters = QStringLiteral("[,]");
    bool m_firstParaBreak = false, m_lastParaBreak = false;
    TlvxCustomMemoView *m_flowTo = nullptr;
    std::unique_ptr<TlvxFormatCollection> m_formats;
    long double m_gapX = 2, m_gapY = 1;
    TlvxHAlign m_hAlign = haLeft;
    bool m_hideZeros = false;
    std::unique_ptr<TlvxHighlightCollection> m_highlights;
    long double m_lineSpacing = 2, m_paragraphGap = 0;
    int m_rotation = 0;
    bool m_rtlReading = false;
    QString m_style;
    bool m_suppressRepeated = false;
    TlvxUnderlinesTextMode m_underlinesTextMode = ulmNone;
    bool m_useDefaultCharset = false;
    TlvxVAlign m_vAlign = vaTop;
    bool m_wordBreak = false, m_wordWrap = true, m_wysiwyg = true;

    // Run time.
    QString m_partText;
    QString m_tempMemo;
    std::unique_ptr<TExpansion> m_expansion;
    std::unique_ptr<TlvxCustomFill> m_savedFill;
    std::unique_ptr<TFont> m_savedFont;
    std::unique_ptr<TlvxFrame> m_savedFrame;
    bool m_savedParentFont = true;
    bool m_savedVisible = true;
    bool m_highlightActivated = false;
    TRect m_textRect, m_unscaledTextRect;

public:
    TlvxVAlign VAlign() const { return m_vAlign; }
    void SetVAlign(TlvxVAlign Value) { m_vAlign = Value; }
};

class TlvxMemoView : public TlvxCustomMemoView {
    QUIRAMOR_CLASS(TlvxMemoView, TlvxCustomMemoView)
public:
    explicit TlvxMemoView(TComponent *AOwner = nullptr);
    QString GetDescription() const override;

private:
    static void Publish(TPublisher<TlvxMemoView> &P);
};

// The text object of system values and aggregates.
class TlvxSysMemoView : public TlvxCustomMemoView {
    QUIRAMOR_CLASS(TlvxSysMemoView, TlvxCustomMemoView)
public:
    explicit TlvxSysMemoView(TComponent *AOwner = nullptr) : TlvxCustomMemoView(AOwner) {}
    QString GetDescription() const override;

private:
    static void Publish(TPublisher<TlvxSysMemoView> &P);
};


// ---------------------------------------------------------------------------
// Line and picture views, hyperlinks
// ---------------------------------------------------------------------------

class TPicture;
class TGraphic;
struct TRect;

// A horizontal, vertical or diagonal line with optional arrow heads; its
// colour, width and style are those of its frame. Color (the view's fill
// colour) becomes the brush of a diagonal line.
class TlvxCustomLineView : public TlvxStretcheable {
    QUIRAMOR_CLASS(TlvxCustomLineView, TlvxStretcheable)
public:
    explicit TlvxCustomLineView(TComponent *AOwner = nullptr);
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    TMetafile *GetVectorGraphic(bool DrawFill = false) override;
    // Hit tests in page pixels: diagonal lines by their distance.
    bool IsContain(long double X, long double Y) const override;
    bool IsInRect(const TlvxRect &R) const override;

    // The wings of an arrow head whose tip is (xt, yt) on the line coming
    // from (xs, ys), device pixels (before rounding).
    static void ArrowWings(long double xt, long double yt, long double xs, long double ys, long double Length,
                           long double HalfWidth, long double &X1, long double &Y1, long double &X2,
                           long double &Y2);

    bool Diagonal() const { return m_diagonal; }
    void SetDiagonal(bool Value) { m_diagonal = Value; }
    bool ArrowEnd() const { return m_arrowEnd; }
    void SetArrowEnd(bool Value) { m_arrowEnd = Value; }
    bool ArrowStart() const { return m_arrowStart; }
    void SetArrowStart(bool Value) { m_arrowStart = Value; }
    int ArrowLength() const { return m_arrowLength; }
    void SetArrowLength(int Value) { m_arrowLength = Value; }
    bool ArrowSolid() const { return m_arrowSolid; }
    void SetArrowSolid(bool Value) { m_arrowSolid = Value; }
    int ArrowWidth() const { return m_arrowWidth; }
    void SetArrowWidth(int Value) { m_arrowWidth = Value; }

protected:
    void DesignCreated(int Flags) override;

private:
    static void Publish(TPublisher<TlvxCustomLineView> &P);
    void DrawArrow(int xt, int yt, int xs, int ys);

    bool m_diagonal = false;
    bool m_arrowEnd = false, m_arrowStart = false;
    int m_arrowLength = 20;
    bool m_arrowSolid = false;
    int m_arrowWidth = 5;
};

class TlvxLineView : public TlvxCustomLineView {
    QUIRAMOR_CLASS(TlvxLineView, TlvxCustomLineView)
public:
    explicit TlvxLineView(TComponent *AOwner = nullptr) : TlvxCustomLineView(AOwner) {}
    QString GetDescription() const override;

private:
    static void Publish(TPublisher<TlvxLineView> &P);
};

// A picture from the template, from a file named by FileLink (which may
// hold expressions) or from a blob field, scaled into the view's rectangle.
class TlvxPictureView : public TlvxView {
    QUIRAMOR_CLASS(TlvxPictureView, TlvxView)
public:
    explicit TlvxPictureView(TComponent *AOwner = nullptr);
    ~TlvxPictureView() override;
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    void GetData() override;
    QString Diff(TlvxComponent *AComponent) override;
    bool IsEMFExportable() override;
    QString GetDescription() const override;

    // Reads a picture of the kind its signature names; E_INVALIDARG with an
    // empty picture for data of no known kind or data that does not decode.
    quint32 LoadPictureFromStream(TStream *s, bool ResetStreamPos = true);

    TPicture *Picture() const { return m_picture.get(); }
    void SetPicture(TPicture *Value);
    const QString &FileLink() const { return m_fileLink; }
    void SetFileLink(const QString &Value) { m_fileLink = Value; }
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool Value);
    bool Center() const { return m_center; }
    void SetCenter(bool Value) { m_center = Value; }
    bool KeepAspectRatio() const { return m_keepAspectRatio; }
    void SetKeepAspectRatio(bool Value) { m_keepAspectRatio = Value; }
    bool Stretched() const { return m_stretched; }
    void SetStretched(bool Value) { m_stretched = Value; }
    bool HightQuality() const { return m_hightQuality; }
    void SetHightQuality(bool Value) { m_hightQuality = Value; }
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool Value) { m_transparent = Value; }
    TColor TransparentColor() const { return m_transparentColor; }
    void SetTransparentColor(TColor Value) { m_transparentColor = Value; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int Value) { m_imageIndex = Value; }
    bool IsImageIndexStored() const { return m_isImageIndexStored; }
    void SetIsImageIndexStored(bool Value) { m_isImageIndexStored = Value; }
    bool IsPictureStored() const { return m_isPictureStored; }
    void SetIsPictureStored(bool Value) { m_isPictureStored = Value; }
    // The picture changed since the view was last written into prepared pages.
    bool PictureChanged() const { return m_pictureChanged; }
    // A run marks every picture changed, so its first output is written whole.
    void SetPictureChanged(bool Value) { m_pictureChanged = Value; }

private:
    static void Publish(TPublisher<TlvxPictureView> &P);
    void PictureChangedNotify();
    TRect PictureRect(const TRect &Device, int PictureWidth, int PictureHeight) const;

    std::unique_ptr<TPicture> m_picture;
    QString m_fileLink;
    bool m_autoSize = false;
    bool m_center = false;
    bool m_keepAspectRatio = true;
    bool m_stretched = true;
    bool m_hightQuality = false;
    bool m_transparent = false;
    TColor m_transparentColor = clWhite;
    int m_imageIndex = 0;
    bool m_isImageIndexStored = false;
    bool m_isPictureStored = true;
    bool m_pictureChanged = false;
};


// ---------------------------------------------------------------------------
// Report pages, bands, the subreport object and the report's dataset list
// ---------------------------------------------------------------------------

class TlvxPictureView;
class TlvxMemoView;
class TlvxChild;
class TlvxSubreport;
class TlvxUserDataSet;
class TPicture;
class TStrings;
class TStringList;

enum TlvxShiftEngineKind { seLinear, seTree, seDontShift };
enum TlvxToNRowsMode { rmCount, rmAddToCount, rmTillPageEnds };
const TEnumInfo &TlvxShiftEngineKindInfo();
const TEnumInfo &TlvxToNRowsModeInfo();
const TEnumInfo &TlvxMirrorControlModeInfo();

// Pixels per millimetre at 96 per inch.
constexpr long double lvxMMToPixels = 3.77953L;

// ----- pages

// The base of every page of a report.
class TlvxPage : public TlvxComponent {
    QUIRAMOR_CLASS(TlvxPage, TlvxComponent)
public:
    explicit TlvxPage(TComponent *AOwner = nullptr);
    // Only the attached component editors draw over a page; the page
    // itself paints nothing.
    virtual void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                      long double OffsetY);

private:
    static void Publish(TPublisher<TlvxPage> &P);
};

// A printable page: paper in millimetres, bounds in pixels, columns, bins,
// the back picture and the flags the building engine reads.
class TlvxReportPage : public TlvxPage {
    QUIRAMOR_CLASS(TlvxReportPage, TlvxPage)
public:
    explicit TlvxReportPage(TComponent *AOwner = nullptr);
    ~TlvxReportPage() override;
    // A page the preview builds for itself, recording its report.
    static TlvxReportPage *CreateInPreview(TComponent *AOwner, TlvxComponent *AReport);

    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    void AlignChildren(bool IgnoreInvisible, int MirrorModes) override;
    QString GetDescription() const override;
    TlvxComponent *PageReport() const override { return m_parentReport; }

    virtual void SetPaperHeight(long double Value);
    virtual void SetPaperWidth(long double Value);
    virtual void SetPaperSize(int Value);
    // Margins of 10 mm and the current printer's default paper.
    virtual void SetDefaults();
    // The id as given (no table look-up) and the size.
    void SetSizeAndDimensions(int ASize, long double AWidth, long double AHeight);
    // Width and Height from the paper size, to whole pixels.
    void UpdateDimensions();
    // The first child of that band class or of a descendant of it.
    TlvxComponent *FindBand(TClass BandClass) const;
    bool IsSubReport() const { return m_subReport != nullptr; }
    void ClearGuides();

    // ----- paper
    TPrinterOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TPrinterOrientation Value);
    long double PaperWidth() const { return m_paperWidth; }
    long double PaperHeight() const { return m_paperHeight; }
    int PaperSize() const { return m_paperSize; }
    long double LeftMargin() const { return m_leftMargin; }
    void SetLeftMargin(long double Value) { m_leftMargin = Value; }
    long double RightMargin() const { return m_rightMargin; }
    void SetRightMargin(long double Value) { m_rightMargin = Value; }
    long double TopMargin() const { return m_topMargin; }
    void SetTopMargin(long double Value) { m_topMargin = Value; }
    long double BottomMargin() const { return m_bottomMargin; }
    void SetBottomMargin(long double Value) { m_bottomMargin = Value; }
    bool MirrorMargins() const { return m_mirrorMargins; }
    void SetMirrorMargins(bool Value) { m_mirrorMargins = Value; }

    // ----- columns (millimetres)
    int Columns() const { return m_columns; }
    void SetColumns(int Value);
    long double ColumnWidth() const { return m_columnWidth; }
    void SetColumnWidth(long double Value) { m_columnWidth = Value; }
    TStrings *ColumnPositions() const;
    void SetColumnPositions(TStrings *Value);

    // ----- bins and the back picture
    int Bin() const { return m_bin; }
    void SetBin(int Value) { m_bin = Value; }
    int BinOtherPages() const { return m_binOtherPages; }
    void SetBinOtherPages(int Value) { m_binOtherPages = Value; }
    // The object that shows the back picture (a picture view, not owned by
    // any element).
    TlvxPictureView *BackPictureObject() const { return m_backPicture.get(); }
    TPicture *BackPicture() const;
    void SetBackPicture(TPicture *Value);
    bool BackPictureVisible() const { return m_backPictureVisible; }
    void SetBackPictureVisible(bool Value) { m_backPictureVisible = Value; }
    bool BackPicturePrintable() const { return m_backPicturePrintable; }
    void SetBackPicturePrintable(bool Value) { m_backPicturePrintable = Value; }
    bool BackPictureStretched() const { return m_backPictureStretched; }
    void SetBackPictureStretched(bool Value) { m_backPictureStretched = Value; }
    TColor Color() const;
    void SetColor(TColor Value);
    TlvxFrame *Frame() const { return m_backPicture->Frame(); }
    void SetFrame(TlvxFrame *Value) { m_backPicture->SetFrame(Value); }

    // ----- flags the engine reads
    int PageCount() const { return m_pageCount; }
    void SetPageCount(int Value)
    {
        if (Value >= 1)
            m_pageCount = Value;
    }
    TlvxDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TlvxDataSet *Value);
    QString DataSetName() const;
    void SetDataSetName(const QString &Value);
    TlvxDuplexMode Duplex() const { return m_duplex; }
    void SetDuplex(TlvxDuplexMode Value) { m_duplex = Value; }
    bool EndlessHeight() const { return m_endlessHeight; }
    void SetEndlessHeight(bool Value) { m_endlessHeight = Value; }
    bool EndlessWidth() const { return m_endlessWidth; }
    void SetEndlessWidth(bool Value) { m_endlessWidth = Value; }
    bool LargeDesignHeight() const { return m_largeDesignHeight; }
    void SetLargeDesignHeight(bool Value) { m_largeDesignHeight = Value; }
    TlvxMirrorControlModes MirrorMode() const { return m_mirrorMode; }
    void SetMirrorMode(TlvxMirrorControlModes Value) { m_mirrorMode = Value; }
    const QString &OutlineText() const { return m_outlineText; }
    void SetOutlineText(const QString &Value) { m_outlineText = Value; }
    bool PrintIfEmpty() const { return m_printIfEmpty; }
    void SetPrintIfEmpty(bool Value) { m_printIfEmpty = Value; }
    bool PrintOnPreviousPage() const { return m_printOnPreviousPage; }
    void SetPrintOnPreviousPage(bool Value) { m_printOnPreviousPage = Value; }
    bool ShowTitleOnPreviousPage() const { return m_showTitleOnPreviousPage; }
    void SetShowTitleOnPreviousPage(bool Value) { m_showTitleOnPreviousPage = Value; }
    bool ResetPageNumbers() const { return m_resetPageNumbers; }
    void SetResetPageNumbers(bool Value) { m_resetPageNumbers = Value; }
    bool TitleBeforeHeader() const { return m_titleBeforeHeader; }
    void SetTitleBeforeHeader(bool Value) { m_titleBeforeHeader = Value; }
    TStrings *HGuides() const;
    void SetHGuides(TStrings *Value);
    TStrings *VGuides() const;
    void SetVGuides(TStrings *Value);
    QString OnBeforePrint, OnAfterPrint, OnManualBuild;

    TlvxSubreport *SubReport() const { return m_subReport; }
    void SetSubReport(TlvxSubreport *Value) { m_subReport = Value; }
    TlvxComponent *ParentReport() const { return m_parentReport; }
    void SetParentReport(TlvxComponent *Value) { m_parentReport = Value; }
    // Horizontal and vertical sub-bands, filled by the building engine.
    QList<TlvxComponent *> FSubBands, FVSubBands;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    static void Publish(TPublisher<TlvxReportPage> &P);

    TPrinterOrientation m_orientation = poPortrait;
    long double m_paperWidth = 0, m_paperHeight = 0;
    int m_paperSize = 0;
    long double m_leftMargin = 0, m_rightMargin = 0, m_topMargin = 0, m_bottomMargin = 0;
    bool m_mirrorMargins = false;
    int m_columns = 0;
    long double m_columnWidth = 0;
    std::unique_ptr<TStringList> m_columnPositions;
    int m_bin = 7, m_binOtherPages = 7;
    std::unique_ptr<TlvxPictureView> m_backPicture;
    bool m_backPictureVisible = true, m_backPicturePrintable = true, m_backPictureStretched = true;
    int m_pageCount = 1;
    TlvxDataSet *m_dataSet = nullptr;
    QString m_dataSetName;
    TlvxDuplexMode m_duplex = dmNone;
    bool m_endlessHeight = false, m_endlessWidth = false, m_largeDesignHeight = false;
    TlvxMirrorControlModes m_mirrorMode;
    QString m_outlineText;
    bool m_printIfEmpty = true, m_printOnPreviousPage = false, m_showTitleOnPreviousPage = true;
    bool m_resetPageNumbers = false, m_titleBeforeHeader = true;
    std::unique_ptr<TStringList> m_hGuides, m_vGuides;
    TlvxSubreport *m_subReport = nullptr;
    TlvxComponent *m_parentReport = nullptr;
};

// The page that holds a report's non-visual data components.
class TlvxDataPage : public TlvxPage {
    QUIRAMOR_CLASS(TlvxDataPage, TlvxPage)
public:
    explicit TlvxDataPage(TComponent *AOwner = nullptr);
    QString GetDescription() const override;

private:
    static void Publish(TPublisher<TlvxDataPage> &P);
};

// ----- bands

// The gaps between a band's edges and its background object (pixels).
class TlvxFillGaps : public TPersistent {
    QUIRAMOR_CLASS(TlvxFillGaps, TPersistent)
public:
    void Assign(TPersistent *Source) override;
    int Top = 0, Left = 0, Bottom = 0, Right = 0;

private:
    static void Publish(TPublisher<TlvxFillGaps> &P);
};

// A horizontal (or vertical) strip of a page that the building engine
// prints once, per data row, per group or per page.
class TlvxBand : public TlvxReportComponent {
    QUIRAMOR_CLASS(TlvxBand, TlvxReportComponent)
public:
    explicit TlvxBand(TComponent *AOwner = nullptr);
    ~TlvxBand() override;

    // Outside design mode a band paints nothing itself: its fill and frame
    // reach the output through its background object.
    void Draw(TCanvas *, long double, long double, long double, long double) override {}
    QString GetDescription() const override;
    // The colour of the band's design strip.
    virtual TColor GetBandTitleColor() const { return clBtnFace; }

    // The index of the band's class in the table of the eighteen kinds (the
    // last kind the band is an instance of); 0 for any other band.
    int BandNumber() const;
    // The class name without "Tlvx" and "Band".
    QString BandName() const;

    // The background object: a memo view carrying the band's fill and frame
    // during building, first among the children; none while there is
    // nothing to paint.
    void CreateFillMemo();
    void DisposeFillMemo();
    TlvxMemoView *FillMemo() const { return m_fillMemo; }

    void SetLeft(long double Value) override;
    void SetTop(long double Value) override;
    void SetHeight(long double Value) override;

    // ----- properties
    bool AllowSplit() const { return m_allowSplit; }
    void SetAllowSplit(bool Value) { m_allowSplit = Value; }
    TlvxChild *Child() const { return m_child; }
    // Raises the text of "clCirRefNotAllow" for a chain that comes back to
    // this band.
    void SetChild(TlvxChild *Value);
    bool KeepChild() const { return m_keepChild; }
    void SetKeepChild(bool Value) { m_keepChild = Value; }
    QString OnAfterCalcHeight;
    const QString &OutlineText() const { return m_outlineText; }
    void SetOutlineText(const QString &Value) { m_outlineText = Value; }
    bool Overflow() const { return m_overflow; }
    void SetOverflow(bool Value) { m_overflow = Value; }
    bool StartNewPage() const { return m_startNewPage; }
    void SetStartNewPage(bool Value) { m_startNewPage = Value; }
    bool Stretched() const { return m_stretched; }
    void SetStretched(bool Value) { m_stretched = Value; }
    bool PrintChildIfInvisible() const { return m_printChildIfInvisible; }
    void SetPrintChildIfInvisible(bool Value) { m_printChildIfInvisible = Value; }
    bool Vertical() const { return m_vertical; }
    void SetVertical(bool Value) { m_vertical = Value; }
    TlvxCustomFill *Fill() const { return m_fill.get(); }
    void SetFill(TlvxCustomFill *Value);
    TlvxFillType FillType() const { return lvxGetFillType(m_fill.get()); }
    void SetFillType(TlvxFillType Value);
    TlvxFillGaps *FillGap() const { return m_fillGap.get(); }
    void SetFillGap(TlvxFillGaps *Value) { m_fillGap->Assign(Value); }
    TlvxFrame *Frame() const { return m_frame.get(); }
    void SetFrame(TlvxFrame *Value) { m_frame->Assign(Value); }
    long double BandDesignHeader() const { return m_bandDesignHeader; }
    void SetBandDesignHeader(long double Value) { m_bandDesignHeader = Value; }
    TlvxShiftEngineKind ShiftEngine() const { return m_shiftEngine; }
    void SetShiftEngine(TlvxShiftEngineKind Value) { m_shiftEngine = Value; }

    // ----- run-time state of the building engine
    QList<TlvxComponent *> FSubBands;
    TlvxBand *FHeader = nullptr, *FFooter = nullptr, *FGroup = nullptr;
    int FLineN = 0, FLineThrough = 0;
    bool FHasVBands = false;
    long double FStretchedHeight = 0;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void ObjectListNotify(TlvxComponent *Item, TlvxListAction Action) override;

private:
    static void Publish(TPublisher<TlvxBand> &P);
    bool HasNothingToPaint() const;

    bool m_allowSplit = false;
    TlvxChild *m_child = nullptr;
    bool m_keepChild = false;
    QString m_outlineText;
    bool m_overflow = false, m_startNewPage = false, m_stretched = false, m_printChildIfInvisible = false;
    bool m_vertical = false;
    std::unique_ptr<TlvxCustomFill> m_fill;
    TlvxMemoView *m_fillMemo = nullptr;
    std::unique_ptr<TlvxFillGaps> m_fillGap;
    std::unique_ptr<TlvxFrame> m_frame;
    long double m_bandDesignHeader = 0;
    TlvxShiftEngineKind m_shiftEngine = seTree;
};

// A band that runs once per row of its dataset, or over RowCount virtual
// rows when it has none.
class TlvxDataBand : public TlvxBand {
    QUIRAMOR_CLASS(TlvxDataBand, TlvxBand)
public:
    explicit TlvxDataBand(TComponent *AOwner = nullptr);
    ~TlvxDataBand() override;
    QString GetDescription() const override;
    TColor GetBandTitleColor() const override { return Vertical() ? 15645440 : 3188704; }

    long double ColumnGap() const { return m_columnGap; }
    void SetColumnGap(long double Value) { m_columnGap = Value; }
    long double ColumnWidth() const { return m_columnWidth; }
    void SetColumnWidth(long double Value) { m_columnWidth = Value; }
    int Columns() const { return m_columns; }
    void SetColumns(int Value) { m_columns = Value; }
    int CurColumn() const { return m_curColumn; }
    // Moves the band into that column (a column beyond Columns is column 1).
    void SetCurColumn(int Value);
    TlvxDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TlvxDataSet *Value);
    QString DataSetName() const;
    void SetDataSetName(const QString &Value);
    const QString &Filter() const { return m_filter; }
    void SetFilter(const QString &Value) { m_filter = Value; }
    bool FooterAfterEach() const { return m_footerAfterEach; }
    void SetFooterAfterEach(bool Value) { m_footerAfterEach = Value; }
    bool KeepFooter() const { return m_keepFooter; }
    void SetKeepFooter(bool Value) { m_keepFooter = Value; }
    bool KeepHeader() const { return m_keepHeader; }
    void SetKeepHeader(bool Value) { m_keepHeader = Value; }
    bool KeepTogether() const { return m_keepTogether; }
    void SetKeepTogether(bool Value) { m_keepTogether = Value; }
    bool PrintIfDetailEmpty() const { return m_printIfDetailEmpty; }
    void SetPrintIfDetailEmpty(bool Value) { m_printIfDetailEmpty = Value; }
    int RowCount() const { return m_rowCount; }
    void SetRowCount(int Value);
    QString OnMasterDetail;
    TlvxUserDataSet *VirtualDataSet() const { return m_virtualDataSet.get(); }

    // The lowest point reached in the current row of columns.
    long double FMaxY = 0;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    static void Publish(TPublisher<TlvxDataBand> &P);

    long double m_columnGap = 0, m_columnWidth = 0;
    int m_columns = 0, m_curColumn = 0;
    TlvxDataSet *m_dataSet = nullptr;
    QString m_dataSetName;
    QString m_filter;
    bool m_footerAfterEach = false, m_keepFooter = false, m_keepHeader = false, m_keepTogether = false;
    bool m_printIfDetailEmpty = false;
    int m_rowCount = 0;
    std::unique_ptr<TlvxUserDataSet> m_virtualDataSet;
};

class TlvxReportTitle : public TlvxBand {
    QUIRAMOR_CLASS(TlvxReportTitle, TlvxBand)
public:
    using TlvxBand::TlvxBand;

private:
    static void Publish(TPublisher<TlvxReportTitle> &P);
};

class TlvxReportSummary : public TlvxBand {
    QUIRAMOR_CLASS(TlvxReportSummary, TlvxBand)
public:
    using TlvxBand::TlvxBand;

private:
    static void Publish(TPublisher<TlvxReportSummary> &P);
};

class TlvxPageHeader : public TlvxBand {
    QUIRAMOR_CLASS(TlvxPageHeader, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    bool PrintOnFirstPage = true;

private:
    static void Publish(TPublisher<TlvxPageHeader> &P);
};

class TlvxPageFooter : public TlvxBand {
    QUIRAMOR_CLASS(TlvxPageFooter, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    bool PrintOnFirstPage = true;
    bool PrintOnLastPage = true;

private:
    static void Publish(TPublisher<TlvxPageFooter> &P);
};

class TlvxHeader : public TlvxBand {
    QUIRAMOR_CLASS(TlvxHeader, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    bool ReprintOnNewPage = false;

private:
    static void Publish(TPublisher<TlvxHeader> &P);
};

class TlvxFooter : public TlvxBand {
    QUIRAMOR_CLASS(TlvxFooter, TlvxBand)
public:
    using TlvxBand::TlvxBand;

private:
    static void Publish(TPublisher<TlvxFooter> &P);
};

// The six data-band levels; the engine chains a level to the next one.
class TlvxMasterData : public TlvxDataBand {
    QUIRAMOR_CLASS(TlvxMasterData, TlvxDataBand)
public:
    using TlvxDataBand::TlvxDataBand;
};

class TlvxDetailData : public TlvxDataBand {
    QUIRAMOR_CLASS(TlvxDetailData, TlvxDataBand)
public:
    using TlvxDataBand::TlvxDataBand;
};

class TlvxSubdetailData : public TlvxDataBand {
    QUIRAMOR_CLASS(TlvxSubdetailData, TlvxDataBand)
public:
    using TlvxDataBand::TlvxDataBand;
};

class TlvxDataBand4 : public TlvxDataBand {
    QUIRAMOR_CLASS(TlvxDataBand4, TlvxDataBand)
public:
    using TlvxDataBand::TlvxDataBand;
};

class TlvxDataBand5 : public TlvxDataBand {
    QUIRAMOR_CLASS(TlvxDataBand5, TlvxDataBand)
public:
    using TlvxDataBand::TlvxDataBand;
};

class TlvxDataBand6 : public TlvxDataBand {
    QUIRAMOR_CLASS(TlvxDataBand6, TlvxDataBand)
public:
    using TlvxDataBand::TlvxDataBand;
};

class TlvxGroupHeader : public TlvxBand {
    QUIRAMOR_CLASS(TlvxGroupHeader, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    // Appends the drill name while the group is drilled down.
    QString Diff(TlvxComponent *AComponent) override;

    QString Condition;
    bool DrillDown = false, ExpandDrillDown = false, KeepTogether = false, ReprintOnNewPage = false;
    bool ResetPageNumbers = false, ShowFooterIfDrillDown = false, ShowChildIfDrillDown = false;
    QString DrillName;
    // The last group value the engine saw.
    Variant FLastValue;

private:
    static void Publish(TPublisher<TlvxGroupHeader> &P);
};

class TlvxGroupFooter : public TlvxBand {
    QUIRAMOR_CLASS(TlvxGroupFooter, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    bool HideIfSingleDataRecord = false;

private:
    static void Publish(TPublisher<TlvxGroupFooter> &P);
};

class TlvxChild : public TlvxBand {
    QUIRAMOR_CLASS(TlvxChild, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    int ToNRows = 0;
    TlvxToNRowsMode ToNRowsMode = rmCount;

private:
    static void Publish(TPublisher<TlvxChild> &P);
};

class TlvxColumnHeader : public TlvxBand {
    QUIRAMOR_CLASS(TlvxColumnHeader, TlvxBand)
public:
    using TlvxBand::TlvxBand;

private:
    static void Publish(TPublisher<TlvxColumnHeader> &P);
};

class TlvxColumnFooter : public TlvxBand {
    QUIRAMOR_CLASS(TlvxColumnFooter, TlvxBand)
public:
    using TlvxBand::TlvxBand;
};

class TlvxOverlay : public TlvxBand {
    QUIRAMOR_CLASS(TlvxOverlay, TlvxBand)
public:
    using TlvxBand::TlvxBand;
    bool PrintOnTop = false;

private:
    static void Publish(TPublisher<TlvxOverlay> &P);
};

// The band that holds the objects placed directly on a page.
class TlvxNullBand : public TlvxBand {
    QUIRAMOR_CLASS(TlvxNullBand, TlvxBand)
public:
    using TlvxBand::TlvxBand;
};

// ----- subreport

// Prints another report page in its place.
class TlvxSubreport : public TlvxView {
    QUIRAMOR_CLASS(TlvxSubreport, TlvxView)
public:
    explicit TlvxSubreport(TComponent *AOwner = nullptr);
    ~TlvxSubreport() override;
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    QString GetDescription() const override;

    TlvxReportPage *Page() const { return m_page; }
    // Also makes this object the page's SubReport.
    void SetPage(TlvxReportPage *Value);
    bool PrintOnParent() const { return m_printOnParent; }
    void SetPrintOnParent(bool Value) { m_printOnParent = Value; }

private:
    static void Publish(TPublisher<TlvxSubreport> &P);
    TlvxReportPage *m_page = nullptr;
    bool m_printOnParent = false;
};

// ----- the report's dataset list

class TlvxReportDataSets;

// One dataset a report may use, bound by reference or by user name.
class TlvxDataSetItem : public TCollectionItem {
    QUIRAMOR_CLASS(TlvxDataSetItem, TCollectionItem)
public:
    explicit TlvxDataSetItem(TCollection *ACollection = nullptr) : TCollectionItem(ACollection) {}
    void Assign(TPersistent *Source) override;

    TlvxDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TlvxDataSet *Value);
    QString DataSetName() const;
    // Empty clears the reference; otherwise the report's dataset look-up.
    void SetDataSetName(const QString &Value);

private:
    static void Publish(TPublisher<TlvxDataSetItem> &P);
    TlvxDataSet *m_dataSet = nullptr;
    QString m_dataSetName;
};

// The datasets a report names; the report initializes and finalizes
// exactly these around a run.
class TlvxReportDataSets : public TCollection {
    QUIRAMOR_CLASS(TlvxReportDataSets, TCollection)
public:
    explicit TlvxReportDataSets(TlvxComponent *AReport = nullptr);
    TlvxComponent *Report() const { return m_report; }

    TlvxDataSetItem *Items(int Index) const;
    TlvxDataSetItem *operator[](int Index) const { return Items(Index); }
    void Add(TlvxDataSet *ds);
    TlvxDataSetItem *Find(TlvxDataSet *ds) const;
    // By user name or component name, any case; entries without a dataset
    // are skipped.
    TlvxDataSetItem *Find(const QString &Name) const;
    // Frees the first entry whose dataset has that user name, any case.
    void Delete(const QString &Name);
    void Initialize();
    void Finalize();

private:
    TlvxComponent *m_report;
};


// ---------------------------------------------------------------------------
// Runtime service bases, export filter protocol, expression cache and
// post-processor
// ---------------------------------------------------------------------------

class TlvxBand;
class TlvxPage;
class TlvxReportPage;
class TlvxDialogPage;
class TlvxPictureView;
class TlvxCustomIOTransport;
class TlvxSaveToCompressedFilter;
class TlvxCustomExportFilter;
class TlvxCustomOutline;
class TlvxPostProcessor;
class TlvxCustomPreviewPages;
class TList;
class TvpScript;
class TvpCustomVariable;

// ----------------------------------------------------------------- engine

using TlvxRunDialogEvent = std::function<void(TlvxDialogPage *Page)>;

// The building engine as the report drives it; the runtime's engine
// implements every operation the base leaves abstract (those raise the
// abstract-call error here).
class TlvxCustomEngine : public TPersistent {
    QUIRAMOR_CLASS(TlvxCustomEngine, TPersistent)
public:
    // Stores the report (not owned) and creates NotifyList.
    explicit TlvxCustomEngine(TlvxComponent *AReport = nullptr);
    ~TlvxCustomEngine() override;

    virtual long double GetPageHeight() const { return m_pageHeight; }
    // Finishes the current page (column footer, summary, page footer, overlay).
    virtual void EndPage();
    // Drops every open keep-together state (nothing in the base).
    virtual void BreakAllKeep() {}
    virtual void NewColumn();
    virtual void NewPage();
    virtual void PrepareShiftTree(TlvxReportComponent *Container);
    // Outputs a band and its child band; the band itself when its child
    // repeats over rows, else nullptr. A nil band outputs nothing.
    virtual TlvxBand *ShowBand(TlvxBand *Band);
    // Outputs the current page's band of that class.
    virtual void ShowBand(TClass BandClass);
    virtual void Stretch(TlvxReportComponent *Band);
    virtual void UnStretch(TlvxReportComponent *Band);
    virtual long double HeaderHeight();
    virtual long double FooterHeight();
    virtual long double FreeSpace();
    virtual Variant GetAggregateValue(const QString &Name, const QString &Expression, TlvxBand *Band, int Flags);
    virtual void ProcessObject(TlvxView *ReportObject);
    // Builds the prepared pages of the whole report (or of APage); false
    // when the build did not start or a dialog page cancelled it.
    virtual bool Run(bool ARunDialogs, bool AClearLast = false, TlvxPage *APage = nullptr);

    // ShowBand with whatever the report's FindObject(BandName) yields.
    void ShowBandByName(const QString &BandName);
    // Sets the report's Terminated.
    void StopReport();

    int CurColumn() const { return FCurColumn; }
    void SetCurColumn(int Value) { FCurColumn = Value; }
    int CurVColumn() const { return FCurVColumn; }
    void SetCurVColumn(int Value) { FCurVColumn = Value; }
    int CurLine() const { return FCurLine; }
    void SetCurLine(int Value) { FCurLine = Value; }
    int CurLineThrough() const { return FCurLineThrough; }
    void SetCurLineThrough(int Value) { FCurLineThrough = Value; }
    int CurTableRow() const { return FCurTableRow; }
    void SetCurTableRow(int Value) { FCurTableRow = Value; }
    int CurTableColumn() const { return FCurTableColumn; }
    void SetCurTableColumn(int Value) { FCurTableColumn = Value; }
    long double CurX() const { return FCurX; }
    void SetCurX(long double Value) { FCurX = Value; }
    long double CurY() const { return FCurY; }
    void SetCurY(long double Value) { FCurY = Value; }
    // The report's engine option DoublePass (false without a report).
    bool DoublePass() const;
    bool FinalPass() const { return FFinalPass; }
    void SetFinalPass(bool Value) { FFinalPass = Value; }
    long double PageHeight() const { return GetPageHeight(); }
    void SetPageHeight(long double Value) { m_pageHeight = Value; }
    long double PageWidth() const { return FPageWidth; }
    void SetPageWidth(long double Value) { FPageWidth = Value; }
    TDateTime StartDate() const { return FStartDate; }
    void SetStartDate(TDateTime Value) { FStartDate = Value; }
    TDateTime StartTime() const { return FStartTime; }
    void SetStartTime(TDateTime Value) { FStartTime = Value; }
    int TotalPages() const { return FTotalPages; }
    void SetTotalPages(int Value) { FTotalPages = Value; }
    bool SecondScriptCall() const { return FSecondScriptCall; }
    void SetSecondScriptCall(bool Value) { FSecondScriptCall = Value; }
    // The objects told of engine events; the report clears it before a run.
    TList *NotifyList() const { return m_notifyList.get(); }
    TlvxCustomPreviewPages *PreviewPages() const { return m_previewPages; }
    void SetPreviewPages(TlvxCustomPreviewPages *Value) { m_previewPages = Value; }
    TlvxComponent *Report() const { return m_report; }
    bool Running() const { return FRunning; }
    void SetRunning(bool Value) { FRunning = Value; }
    TlvxRunDialogEvent OnRunDialog;

protected:
    int FCurColumn = 0, FCurVColumn = 0, FCurLine = 0, FCurLineThrough = 0;
    bool FFinalPass = false;
    long double FPageWidth = 0;
    bool FRunning = false;
    TDateTime FStartDate = 0, FStartTime = 0;
    int FTotalPages = 0;
    bool FSecondScriptCall = false;
    int FCurTableRow = 0, FCurTableColumn = 0;
    long double FCurX = 0, FCurY = 0;

private:
    static void Publish(TPublisher<TlvxCustomEngine> &P);
    std::unique_ptr<TList> m_notifyList;
    long double m_pageHeight = 0;
    TlvxCustomPreviewPages *m_previewPages = nullptr;
    TlvxComponent *m_report;
};

// ----------------------------------------------------------------- prepared pages

enum TlvxAddPageAction { apWriteOver, apAdd };

enum TlvxMouseEventType { meClick, meDbClick, meMouseMove, meMouseUp, meMouseDown, meDragOver, meDragDrop, meMouseWheel };

// What ObjectOver passes about a mouse event over a prepared page.
struct TlvxPreviewIntEventParams {
    TlvxMouseEventType MouseEventType = meClick;
    TObject *Sender = nullptr;
    qint16 Cursor = 0;
    TlvxDesignTool EditMode = dtSelect;
    TlvxDragState State = dsDragEnter;
    bool Accept = false;
    int WheelDelta = 0;
    QPoint MousePos;
    bool RetResult = false;
};

// The built pages as the report and the engine see them; every operation
// but the constructor is the runtime's (abstract here).
class TlvxCustomPreviewPages : public TObject {
    QUIRAMOR_CLASS(TlvxCustomPreviewPages, TObject)
public:
    // Stores the report (not owned), creates the outline through
    // CreateOutline and the post-processor.
    explicit TlvxCustomPreviewPages(TlvxComponent *AReport = nullptr);
    // Frees the outline, then the post-processor.
    ~TlvxCustomPreviewPages() override;

    virtual int GetCount();
    virtual TlvxReportPage *GetPage(int Index);
    virtual TlvxPoint GetPageSize(int Index);
    virtual void Clear();
    virtual void Initialize();
    virtual void AddObject(TlvxComponent *Obj);
    virtual void AddPage(TlvxReportPage *Page);
    virtual void AddSourcePage(TlvxReportPage *Page);
    virtual void AddToSourcePage(TlvxComponent *Obj);
    virtual void BeginPass();
    virtual void ClearFirstPassPages();
    virtual void CutObjects(int APosition);
    virtual void DeleteObjects(int APosition);
    virtual void DeleteAnchors(int From);
    virtual void Finish();
    virtual void IncLogicalPageNumber();
    virtual void ResetLogicalPageNumber();
    virtual void PasteObjects(long double X, long double Y);
    // Pastes what CutObjects took moved across by exactly DX, the first
    // object at Y (the engine's kept blocks, which land in the column the
    // engine goes on in).
    virtual void PasteObjectsMoved(long double DX, long double Y);
    virtual void ShiftAnchors(int From, int NewTop);
    // Named places of the prepared pages, for scripts (none in the base:
    // nothing is kept and every name is on page 0).
    virtual void AddAnchor(const QString &) {}
    virtual int GetAnchorPage(const QString &) { return 0; }
    virtual void AddPicture(TlvxPictureView *Picture);
    virtual bool BandExists(TlvxBand *Band);
    virtual int GetCurPosition();
    virtual int GetAnchorCurPosition();
    virtual long double GetLastY(long double ColumnPosition = 0);
    virtual int GetLogicalPageNo();
    virtual int GetLogicalTotalPages();
    virtual void AddEmptyPage(int Index);
    virtual void DeletePage(int Index);
    virtual void ModifyPage(int Index, TlvxReportPage *Page);
    virtual void ModifyObject(TlvxComponent *Component);
    virtual void DrawPage(int Index, TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                          long double OffsetY, bool bHighlightEditable = false);
    virtual void ObjectOver(int Index, int X, int Y, int Button, quint32 Shift, long double Scale,
                            long double OffsetX, long double OffsetY, TlvxPreviewIntEventParams &EventParams);
    virtual void AddFrom(TlvxComponent *Report);
    virtual void LoadFromStream(TStream *Stream, bool AllowPartialLoading = false);
    virtual void SaveToStream(TStream *Stream);
    virtual bool SaveToFilter(TlvxCustomIOTransport *Filter, const QString &FileName);
    virtual bool LoadFromFile(const QString &FileName, bool ExceptionIfNotFound = false);
    virtual void SaveToFile(const QString &FileName);
    virtual bool Print();
    // Runs an export filter over the pages (the runtime calls
    // lvxExportPages).
    virtual bool Export(TlvxCustomExportFilter *Filter);
    // Drops the rebuilt pages kept for reuse (the export run calls it after
    // each page when no preview shows them; nothing in the base).
    virtual void ClearPageCache();
    // What the engine sets on pages it has built: a page's size (pixels for
    // UpdatePageDimensions, millimetres for UpdatePageDimension) and the last
    // column of the last page (nothing in the base).
    virtual void UpdatePageDimension(int, long double, long double, int = 0) {}
    virtual void UpdatePageDimensions(TlvxComponent *, long double, long double) {}
    virtual void UpdatePageLastColumn(int, long double, bool) {}
    virtual void GetLastColumnPos(int &aColumn, long double &ColumnPos)
    {
        aColumn = 0;
        ColumnPos = 0;
    }

    int Count() { return GetCount(); }
    TlvxReportPage *Page(int Index) { return GetPage(Index); }
    TlvxPoint PageSize(int Index) { return GetPageSize(Index); }
    TlvxAddPageAction AddPageAction() const { return FAddPageAction; }
    void SetAddPageAction(TlvxAddPageAction Value) { FAddPageAction = Value; }
    int CurPage() const { return FCurPage; }
    void SetCurPage(int Value) { FCurPage = Value; }
    // The page shown in the preview (the export of the current page uses it).
    int CurPreviewPage() const { return FCurPreviewPage; }
    void SetCurPreviewPage(int Value) { FCurPreviewPage = Value; }
    int FirstPage() const { return FFirstPage; }
    void SetFirstPage(int Value) { FFirstPage = Value; }
    TlvxCustomEngine *Engine() const { return m_engine; }
    void SetEngine(TlvxCustomEngine *Value) { m_engine = Value; }
    TlvxCustomOutline *Outline() const { return m_outline.get(); }
    TlvxComponent *Report() const { return m_report; }
    TlvxPostProcessor *PostProcessor() const { return FPostProcessor.get(); }

protected:
    // The outline over these pages (the runtime's outline class); the
    // base makes the abstract outline.
    virtual TlvxCustomOutline *CreateOutline();
    // Creates the outline; the runtime's constructor calls it again after
    // its own setup to replace the base's outline with its own.
    void InitOutline();

    TlvxAddPageAction FAddPageAction = apWriteOver;
    int FCurPage = 0, FCurPreviewPage = 0, FFirstPage = 0;
    std::unique_ptr<TlvxPostProcessor> FPostProcessor;

private:
    std::unique_ptr<TlvxCustomOutline> m_outline;
    TlvxComponent *m_report;
    TlvxCustomEngine *m_engine = nullptr;
};

// ----------------------------------------------------------------- outline

// The outline of prepared pages: XML items of the prepared document.
class TlvxCustomOutline : public TPersistent {
    QUIRAMOR_CLASS(TlvxCustomOutline, TPersistent)
public:
    explicit TlvxCustomOutline(TlvxCustomPreviewPages *APreviewPages = nullptr) : m_previewPages(APreviewPages) {}

    virtual int GetCount();
    // Adds a child of the current item on the current page, made current.
    virtual void AddItem(const QString &Text, int Top);
    virtual void DeleteItems(TlvxXMLItem *From);
    virtual void LevelDown(int Index);
    virtual void LevelRoot();
    virtual void LevelUp();
    virtual void GetItem(int Index, QString &Text, int &Page, int &Top);
    virtual void ShiftItems(TlvxXMLItem *From, int NewTop);
    // The deepest last child of the current item, else of the root; the
    // item itself when it has no children. Never null.
    virtual TlvxXMLItem *GetCurPosition();

    int Count() { return GetCount(); }
    TlvxXMLItem *CurItem() const { return FCurItem; }
    void SetCurItem(TlvxXMLItem *Value) { FCurItem = Value; }
    TlvxCustomPreviewPages *PreviewPages() const { return m_previewPages; }
    // The engine of the outline's prepared pages.
    TlvxCustomEngine *Engine() const;

protected:
    TlvxXMLItem *FCurItem = nullptr;

private:
    TlvxCustomPreviewPages *m_previewPages;
};

// ----------------------------------------------------------------- preview

enum TlvxInteractiveEventSender { esDesigner, esPreview };
enum TlvxGridType { gt1pt, gt1cm, gt1in, gtDialog, gtChar, gtNone };
using TlvxOnFinishInPlaceEdit = std::function<void(TObject *Sender, bool Refresh, bool Modified)>;

enum TlvxCopyPasteType { cptDefault, cptText, cptImage, cptNative };
enum TlvxComponentEditorVisibilityState { evPreview, evDesigner };
// As an integer: evPreview 1, evDesigner 2.
using TlvxComponentEditorVisibility = TSet<TlvxComponentEditorVisibilityState>;

class TlvxInPlaceEditor;
class TlvxComponentEditorsList;

// An editor class as the registry keeps it: its class information and how
// to make an instance.
struct TlvxInPlaceEditorClassRec {
    TClass Class;
    TlvxInPlaceEditor *(*Create)(TClass aClassRef, QWidget *aOwner);
};
using TlvxInPlaceEditorClass = const TlvxInPlaceEditorClassRec *;
template <class T> TlvxInPlaceEditorClass lvxInPlaceEditorClass()
{
    static const TlvxInPlaceEditorClassRec rec{
        T::StaticClass(), [](TClass aClassRef, QWidget *aOwner) -> TlvxInPlaceEditor * {
            return new T(aClassRef, aOwner);
        }};
    return &rec;
}

// A small object that acts on one report element at a time for a host
// (the preview): mouse handling, in-place editing, copy and paste. The
// element reaches it through its class's editors manager.
class TlvxInPlaceEditor : public TObject {
    QUIRAMOR_CLASS(TlvxInPlaceEditor, TObject)
public:
    // aOwner is the control that hosts the editor's own controls.
    TlvxInPlaceEditor(TClass aClassRef, QWidget *aOwner);
    ~TlvxInPlaceEditor() override;

    virtual TRect GetActiveRect();
    virtual bool HasInPlaceEditor() { return false; }
    virtual bool HasCustomEditor() { return false; }
    virtual void DrawCustomEditor(TCanvas *, const TRect &) {}
    virtual bool FillData() { return false; }
    virtual void EditInPlace(TObject * /*aParent*/, const TRect & /*aRect*/) {}
    virtual bool EditInPlaceDone() { return false; }
    // Fires OnFinishInPlace once with the editor's component, then forgets it.
    virtual void DoFinishInPlace(TObject *Sender, bool Refresh, bool Modified);
    virtual bool DoCustomDragOver(TObject * /*Source*/, int /*X*/, int /*Y*/, TlvxDragState, bool & /*Accept*/,
                                  TlvxInteractiveEventsParams &)
    {
        return false;
    }
    virtual bool DoCustomDragDrop(TObject * /*Source*/, int /*X*/, int /*Y*/, TlvxInteractiveEventsParams &)
    {
        return false;
    }
    virtual bool DoMouseMove(int, int, quint32, TlvxInteractiveEventsParams &) { return false; }
    virtual bool DoMouseUp(int, int, int, quint32, TlvxInteractiveEventsParams &) { return false; }
    virtual bool DoMouseDown(int, int, int, quint32, TlvxInteractiveEventsParams &) { return false; }
    virtual bool DoMouseWheel(quint32, int, const QPoint &, TlvxInteractiveEventsParams &) { return false; }
    virtual void InitializeUI(TlvxInteractiveEventsParams &) {}
    virtual void FinalizeUI(TlvxInteractiveEventsParams &) {}
    // Several selected objects at once; the base copies / pastes the one.
    virtual void CopyGoupContent(TlvxComponent *CopyFrom, TlvxInteractiveEventsParams &EventParams, TStream *Buffer,
                                 TlvxCopyPasteType CopyAs);
    virtual void PasteGoupContent(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams, TStream *Buffer,
                                  TlvxCopyPasteType PasteAs);
    virtual void CopyContent(TlvxComponent *, TlvxInteractiveEventsParams &, TStream *, TlvxCopyPasteType) {}
    virtual void PasteContent(TlvxComponent *, TlvxInteractiveEventsParams &, TStream *, TlvxCopyPasteType) {}
    virtual bool IsPasteAvailable(TlvxComponent *, TlvxInteractiveEventsParams &, TlvxCopyPasteType) { return false; }
    virtual TlvxCopyPasteType DefaultContentType() { return cptDefault; }

    void SetOffset(long double aOffsetX, long double aOffsetY, long double aScale);
    TlvxComponent *Component() const { return FComponent; }
    // A locked editor stays on its component; a new one only loses its
    // manager reference.
    void SetComponent(TlvxComponent *Value);
    TlvxComponent *ParentComponent() const { return FParentComponent; }
    void SetParentComponent(TlvxComponent *Value) { FParentComponent = Value; }
    TlvxOnFinishInPlaceEdit OnFinishInPlace() const { return FOnFinishInPlace; }
    void SetOnFinishInPlace(TlvxOnFinishInPlaceEdit Value) { FOnFinishInPlace = std::move(Value); }
    bool Locked() const { return FLocked; }
    TlvxComponentEditorsList *Editors() const { return FEditors; }
    void SetEditors(TlvxComponentEditorsList *Value) { FEditors = Value; }
    TPersistent *ClipboardObject() const { return FClipboardObject; }
    void SetClipboardObject(TPersistent *Value) { FClipboardObject = Value; }
    TlvxSelectedObjectsList *Components() const { return FComponents; }
    void SetComponents(TlvxSelectedObjectsList *Value) { FComponents = Value; }
    QWidget *Owner() const { return FOwner; }
    TClass ClassRef() const { return FClassRef; }
    long double OffsetX() const { return FOffsetX; }
    long double OffsetY() const { return FOffsetY; }
    long double Scale() const { return FScale; }
    // The element being handled is being freed: the editor lets go of it
    // without touching it.
    void ComponentFreed(TlvxComponent *AComponent);

protected:
    // What a descendant drops when its element goes away (nothing here).
    virtual void ComponentGone() {}

    TlvxComponent *FComponent = nullptr;
    TlvxComponent *FParentComponent = nullptr;
    QWidget *FOwner;
    TlvxOnFinishInPlaceEdit FOnFinishInPlace;
    TClass FClassRef;
    long double FOffsetX = 0, FOffsetY = 0, FScale = 0;
    bool FLocked = false;
    TlvxComponentEditorsList *FEditors = nullptr;
    TlvxSelectedObjectsList *FComponents = nullptr;
    TPersistent *FClipboardObject = nullptr;
};

// One registered report class: its editor classes with their visibility.
class TlvxComponentEditorsRegItem : public TObject {
    QUIRAMOR_CLASS(TlvxComponentEditorsRegItem, TObject)
public:
    explicit TlvxComponentEditorsRegItem(TClass AComponentClass = nullptr) : FComponentClass(AComponentClass) {}
    TClass ComponentClass() const { return FComponentClass; }
    QList<TlvxInPlaceEditorClass> FEditorsGlasses;
    // Index-aligned with FEditorsGlasses.
    QList<TlvxComponentEditorVisibility> FEditorsVisibility;

private:
    TClass FComponentClass;
};

// The process-wide registry of editor classes: one line per report class
// name, carrying its item (owned).
class TlvxComponentEditorsClasses : public TStringList {
    QUIRAMOR_CLASS(TlvxComponentEditorsClasses, TStringList)
public:
    TlvxComponentEditorsClasses() = default;
    ~TlvxComponentEditorsClasses() override;
    // Appends the editors to the class's item (made on first use); an
    // editor without a visibility of its own gets both.
    void Register(TClass ComponentClass, const QList<TlvxInPlaceEditorClass> &ComponentEditors,
                  const QList<TlvxComponentEditorVisibility> &EditorsVisibility = {});
    void UnRegister(TClass ComponentClass);
    // Removes the editor class from every item.
    void UnRegisterEditor(TlvxInPlaceEditorClass EditorClass);
    // A new list (the caller owns it) with the editors visible there.
    TlvxComponentEditorsList *CreateEditorsInstances(TlvxComponentEditorVisibilityState aVisibility,
                                                     QWidget *aOwner);
    void SaveToIni(TCustomIniFile *IniFile);
    void LoadFromIni(TCustomIniFile *IniFile);
    TlvxComponentEditorsRegItem *EditorsClasses(int Index) const;
};

// The registry, made on first use; lvxFreeComponentEditors frees it (the
// next use makes a new, empty one).
TlvxComponentEditorsClasses *lvxComponentEditors();
void lvxFreeComponentEditors();

// The editors of one report class in a host: calls each in turn.
class TlvxComponentEditorsManager : public TObject {
    QUIRAMOR_CLASS(TlvxComponentEditorsManager, TObject)
public:
    explicit TlvxComponentEditorsManager(TClass AComponentClass = nullptr) : FComponentClass(AComponentClass) {}
    ~TlvxComponentEditorsManager() override;

    TlvxComponent *Component() const;
    void SetComponent(TlvxComponent *Value);
    void SetOffset(long double aOffsetX, long double aOffsetY, long double aScale);
    bool DoCustomDragOver(TObject *Source, int X, int Y, TlvxDragState State, bool &Accept,
                          TlvxInteractiveEventsParams &EventParams);
    bool DoCustomDragDrop(TObject *Source, int X, int Y, TlvxInteractiveEventsParams &EventParams);
    bool DoMouseMove(int X, int Y, quint32 Shift, TlvxInteractiveEventsParams &EventParams);
    bool DoMouseUp(int X, int Y, int Button, quint32 Shift, TlvxInteractiveEventsParams &EventParams);
    bool DoMouseDown(int X, int Y, int Button, quint32 Shift, TlvxInteractiveEventsParams &EventParams);
    bool DoMouseWheel(quint32 Shift, int WheelDelta, const QPoint &MousePos, TlvxInteractiveEventsParams &EventParams);
    void DrawCustomEditor(TCanvas *aCanvas, const TRect &aRect);
    void InitializeUI(TlvxInteractiveEventsParams &EventParams);
    void FinalizeUI(TlvxInteractiveEventsParams &EventParams);
    // Each editor's active rectangle moved to the component's position.
    QList<TRect> EditorsActiveRects(TlvxComponent *aComponent);
    // Some editor's non-empty active rectangle, moved by ObjectRect's
    // origin, holds the point (edges included).
    bool IsContain(const TRect &ObjectRect, long double X, long double Y);
    void CopyContent(TlvxComponent *CopyFrom, TlvxInteractiveEventsParams &EventParams, TStream *Buffer,
                     TlvxCopyPasteType CopyAs);
    void PasteContent(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams, TStream *Buffer,
                      TlvxCopyPasteType PasteAs);
    bool IsPasteAvailable(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams,
                          TlvxCopyPasteType PasteAs);
    void SetClipboardObject(TPersistent *aObject);

    TClass ComponentClass() const { return FComponentClass; }
    // The editors, in registration order (not owned).
    QList<TlvxInPlaceEditor *> FEditorsGlasses;
    // The element being freed lets go of every editor.
    void ComponentFreed(TlvxComponent *AComponent);

private:
    // Offers an event to each editor in turn, placed at the offset and
    // scale, until Handles answers true for one; true when one did.
    template <class Call> bool Offer(Call Handles);

    long double FOffsetX = 0, FOffsetY = 0, FScale = 0;
    TClass FComponentClass;
};

// The in-place editors a host holds: one line per report class name,
// carrying that class's editors manager (owned), and the editor
// instances (owned, one per editor class, shared by the managers).
class TlvxComponentEditorsList : public TStringList {
    QUIRAMOR_CLASS(TlvxComponentEditorsList, TStringList)
public:
    TlvxComponentEditorsList();
    ~TlvxComponentEditorsList() override;
    void CreateInstanceFromItem(TlvxComponentEditorsRegItem *aItem, QWidget *aOwner,
                                TlvxComponentEditorVisibilityState aVisibility);
    // The manager of the component's exact class name; nullptr when there
    // is none or it holds no editor.
    TlvxComponentEditorsManager *FindEditors(const TlvxComponent *Component) const;
    TlvxComponentEditorsManager *Editors(int Index) const;
    const QList<TlvxInPlaceEditor *> &EditorsInstances() const { return FEditorsInstances; }

private:
    QList<TlvxInPlaceEditor *> FEditorsInstances;
};

// The record every interactive operation of report elements, in-place
// editors and the preview passes by reference.
struct TlvxInteractiveEventsParams {
    TObject *Sender = nullptr;
    // The Qt control the event came from, when it is one.
    QObject *SenderControl = nullptr;
    bool Refresh = false;
    bool Modified = false;
    bool FireParentEvent = false;
    TlvxInteractiveEventSender EventSender = esPreview;
    TlvxOnFinishInPlaceEdit OnFinish;
    TlvxDesignTool EditMode = dtSelect;
    bool PopupVisible = false;
    bool EditRestricted = false;
    TlvxComponentEditorsList *EditorsList = nullptr;
    TlvxSelectedObjectsList *SelectionList = nullptr;
    long double OffsetX = 0, OffsetY = 0, Scale = 1;
    bool GridAlign = false;
    TlvxGridType GridType = gtNone;
    long double GridX = 0, GridY = 0;
};

// The preview control the report attaches its prepared pages to; the
// runtime's preview implements the abstract operations.
class TlvxCustomPreview : public QWidget {
public:
    // No editors list; a new selection list.
    explicit TlvxCustomPreview(QWidget *Parent = nullptr);
    ~TlvxCustomPreview() override;

    // The object-edited notice: the prepared pages store a modified object.
    virtual void ObjectModified(TObject *Sender, bool Refresh, bool Modified);
    virtual void SetDefaultEventParams(TlvxInteractiveEventsParams &EventParams);
    virtual bool Init(TlvxComponent *aReport, TlvxCustomPreviewPages *aPrevPages);
    virtual void UnInit(TlvxCustomPreviewPages *aPreviewPages);
    virtual void Lock();
    virtual void Unlock();
    virtual void RefreshReport();
    // Copy from / paste into the first selected object through its editors.
    virtual void InternalCopy();
    virtual void InternalPaste();
    virtual bool InternalIsPasteAvailable();
    virtual void InternalOnProgressStart(TlvxComponent *Sender, TlvxProgressType ProgressType, int Progress);
    virtual void InternalOnProgress(TlvxComponent *Sender, TlvxProgressType ProgressType, int Progress);
    virtual void InternalOnProgressStop(TlvxComponent *Sender, TlvxProgressType ProgressType, int Progress);
    // What the prepared pages ask of the preview while the mouse works on a
    // page (nothing in the base): go to a page or a position on it, the
    // detail tabs, the hint of an object, and a repaint of the pages.
    virtual void SetPageNo(int) {}
    virtual void SetPosition(int /*PageN*/, int /*Top*/) {}
    // Switches to the tab of that name; false when there is none.
    virtual bool SwitchToTab(const QString &) { return false; }
    virtual void AddPreviewTab(TlvxComponent * /*AReport*/, const QString & /*AName*/, const QString & /*ACaption*/,
                               bool /*AFreeObjects*/, const QString & /*ADetailPage*/) {}
    virtual bool TabsVisible() const { return false; }
    // Shows Hint at once at Pos (client pixels); an empty hint hides it.
    virtual void ShowObjectHint(const QString &, const QPoint &) {}
    virtual void RepaintWorkspace() {}
    // A progress text or an object's hint for the window the preview sits
    // in (its status bar).
    virtual void ShowStatusText(const QString & /*Text*/, bool /*IsHint*/) {}

    TlvxCustomPreviewPages *PreviewPages() const { return FPreviewPages; }
    void SetPreviewPages(TlvxCustomPreviewPages *Value) { FPreviewPages = Value; }
    TlvxComponent *Report() const { return FReport; }
    void SetReport(TlvxComponent *Value) { FReport = Value; }
    bool UseReportHints() const { return FUseReportHints; }
    void SetUseReportHints(bool Value) { FUseReportHints = Value; }
    TlvxComponentEditorsList *InPlaceditorsList() const { return FInPlaceditorsList; }
    TlvxSelectedObjectsList *SelectionList() const { return FSelectionList.get(); }

protected:
    // Whether the report's preview buttons include that button (pbCopy,
    // pbPaste), as its number.
    bool HasPreviewButton(int Button) const;
    // The editors manager of the object's exact class; nullptr for none.
    TlvxComponentEditorsManager *EditorsFor(TlvxComponent *Obj) const;

    TlvxCustomPreviewPages *FPreviewPages = nullptr;
    TlvxComponent *FReport = nullptr;
    bool FUseReportHints = false;
    QWidget *FPreviewForm = nullptr;
    // Owned; the runtime creates it (nil in the base).
    TlvxComponentEditorsList *FInPlaceditorsList = nullptr;
    std::unique_ptr<TlvxSelectedObjectsList> FSelectionList;
};

// ----------------------------------------------------------------- designer

// The contract of a designer form; the system has no designer.
class TlvxCustomDesigner : public TForm {
public:
    // Stores the report and the flag, creates Objects and SelectedObjects.
    TlvxCustomDesigner(QWidget *AOwner, TlvxComponent *AReport, bool APreviewDesigner = false);
    ~TlvxCustomDesigner() override;

    // True also sets the report's Modified.
    virtual void SetModified(bool Value);
    virtual void SetPage(TlvxPage *Value) { FPage = Value; }
    virtual TStrings *GetCode();
    virtual QString InsertExpression(const QString &Expr);
    virtual bool IsChangedExpression(const QString &InExpr, QString &OutExpr);
    virtual void Lock();
    virtual void ReloadPages(int Index);
    virtual void ReloadReport();
    virtual void ReloadObjects(bool ResetSelection = true);
    virtual void UpdateDataTree();
    virtual void UpdatePage();
    virtual void UpdateInspector();
    virtual void DisableInspectorUpdate();
    virtual void EnableInspectorUpdate();
    virtual void InternalCopy();
    virtual void InternalPaste();
    virtual bool InternalIsPasteAvailable();

    bool IsPreviewDesigner() const { return m_isPreviewDesigner; }
    bool Modified() const { return FModified; }
    TList *Objects() const { return FObjects.get(); }
    TlvxComponent *Report() const { return m_report; }
    TlvxSelectedObjectsList *SelectedObjects() const { return FSelectedObjects.get(); }
    TlvxPage *Page() const { return FPage; }
    TStrings *Code() { return GetCode(); }
    bool UseObjectFont() const { return m_useObjectFont; }
    void SetUseObjectFont(bool Value) { m_useObjectFont = Value; }
    const QString &MemoFontName() const { return m_memoFontName; }
    void SetMemoFontName(const QString &Value) { m_memoFontName = Value; }
    int MemoFontSize() const { return m_memoFontSize; }
    void SetMemoFontSize(int Value) { m_memoFontSize = Value; }
    QWidget *ParentForm() const { return m_parentForm; }
    void SetParentForm(QWidget *Value) { m_parentForm = Value; }

protected:
    bool FModified = false;
    bool FInspectorLock = false;
    std::unique_ptr<TList> FObjects;
    TlvxPage *FPage = nullptr;
    std::unique_ptr<TlvxSelectedObjectsList> FSelectedObjects;

private:
    TlvxComponent *m_report;
    bool m_isPreviewDesigner;
    QString m_memoFontName;
    int m_memoFontSize = 0;
    bool m_useObjectFont = false;
    QWidget *m_parentForm = nullptr;
};

// ----------------------------------------------------------------- compressor, crypter

// A stream compressor. Creating one makes its class the registered
// compressor class; destroying it puts the class registered before back.
class TlvxCustomCompressor : public TComponent {
    QUIRAMOR_CLASS(TlvxCustomCompressor, TComponent)
public:
    explicit TlvxCustomCompressor(TComponent *AOwner = nullptr)
        : TlvxCustomCompressor(AOwner, StaticClass())
    {
    }
    ~TlvxCustomCompressor() override;

    virtual bool Decompress(TStream *Source);
    virtual void Compress(TStream *Dest);
    // A memory stream for templates or without the report's file cache;
    // otherwise a new "lv" file in the report's TempDir.
    void CreateStream();

    bool IsLV3File() const { return m_isLV3File; }
    void SetIsLV3File(bool Value);
    TlvxComponent *Report() const { return m_report; }
    void SetReport(TlvxComponent *Value) { m_report = Value; }
    TStream *Stream() const { return m_stream.get(); }
    TlvxSaveToCompressedFilter *Filter() const { return m_filter.get(); }
    const QString &TempFile() const { return m_tempFile; }

private:
    bool m_isLV3File = false;
    TClass m_oldCompressor;
    TlvxComponent *m_report = nullptr;
    std::unique_ptr<TStream> m_stream;
    QString m_tempFile;
    std::unique_ptr<TlvxSaveToCompressedFilter> m_filter;

protected:
    // A constructor cannot see the class being built: a descendant names
    // its own class, which becomes the registered one.
    TlvxCustomCompressor(TComponent *AOwner, TClass AClass);
};

// A stream crypter. Creating one makes its class the registered crypter
// class (for good).
class TlvxCustomCrypter : public TComponent {
    QUIRAMOR_CLASS(TlvxCustomCrypter, TComponent)
public:
    explicit TlvxCustomCrypter(TComponent *AOwner = nullptr) : TlvxCustomCrypter(AOwner, StaticClass()) {}
    ~TlvxCustomCrypter() override;

    virtual bool Decrypt(TStream *Source, const QByteArray &Key);
    virtual void Crypt(TStream *Dest, const QByteArray &Key);
    // A memory stream.
    void CreateStream();
    TStream *Stream() const { return m_stream.get(); }

protected:
    // A descendant names its own class (see the compressor).
    TlvxCustomCrypter(TComponent *AOwner, TClass AClass);

private:
    std::unique_ptr<TStream> m_stream;
};

// The registered compressor and crypter classes (none at start-up).
extern TClass lvxCompressorClass;
extern TClass lvxCrypterClass;

// ----------------------------------------------------------------- expression cache

// Every distinct expression a report cannot answer directly becomes a
// generated function "lv3fN" of a script of its own (whose parent is the
// report's main script), compiled once per run and then called.
class TlvxExpressionCache {
public:
    explicit TlvxExpressionCache(TvpScript *AScript);
    ~TlvxExpressionCache();
    TlvxExpressionCache(const TlvxExpressionCache &) = delete;
    TlvxExpressionCache &operator=(const TlvxExpressionCache &) = delete;

    // Forgets every key and generated function.
    void Clear();
    // The expression's value in the scope of AScript. ErrorMsg is set when
    // it did not compile (the result is then Null) or its evaluation
    // failed with a framework exception; other errors pass on.
    Variant Calc(const QString &Expression, QString &ErrorMsg, TvpScript *AScript);

    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool Value);
    const QString &ScriptLanguage() const { return FScriptLanguage; }
    void SetScriptLanguage(const QString &Value) { FScriptLanguage = Value; }
    // The cache's own script (for tests and the report's bookkeeping).
    TvpScript *Script() const { return FScript.get(); }
    int Count() const { return int(m_keys.size()); }

    QString FScriptLanguage;

private:
    struct Key {
        QString Text;
        TvpCustomVariable *Entry;
    };
    int Compare(const QString &A, const QString &B) const;
    // The position of Text, or where it would go (Found tells which).
    int Search(const QString &Text, bool &Found) const;
    QString FunctionText(int N, const QString &Expression) const;

    std::vector<Key> m_keys; // sorted with the list's case sensitivity
    bool m_caseSensitive = true;
    TvpScript *FMainScript;
    std::unique_ptr<TvpScript> FScript;
};

// ----------------------------------------------------------------- post-processor

// The recorded values of one object, completed later.
class TlvxMacrosItem : public TObject {
    QUIRAMOR_CLASS(TlvxMacrosItem, TObject)
public:
    TlvxMacrosItem();
    ~TlvxMacrosItem() override;
    // The object a final value carries (any non-null one marks it).
    TObject *FinalFlag() { return this; }

    // Appends S with its final flag (the last index again for a suppressed
    // repeat of the last value).
    int AddObject(const QString &S, bool Final, bool bSupressed);
    int Count() const;
    // A value reads empty until it is final, except while its
    // post-processor completes values.
    QString Item(int Index) const;
    // While completing, the value also becomes final.
    void SetItem(int Index, const QString &Value);
    bool IsFinal(int Index) const;

    std::unique_ptr<TlvxWideStrings> FItems;
    int FLastIndex = -1;
    TComponent *FComponent = nullptr;
    TComponent *FBaseComponent = nullptr;
    QString FBandName;
    bool FNeedReset = false;
    TlvxProcessAtMode FProcessAt = paDefault;
    int FGroupLevel = 0;
    int FDataLevel = 0;
    TlvxPostProcessor *FParent = nullptr;
};

// Values of objects completed after their page was built (group totals in
// headers, page totals, hidden repeats); travels in the prepared document
// under "postprocessing".
class TlvxPostProcessor : public TPersistent {
    QUIRAMOR_CLASS(TlvxPostProcessor, TPersistent)
public:
    TlvxPostProcessor();
    ~TlvxPostProcessor() override;

    void Clear();
    // Records Content under Name; the index of the value.
    int Add(const QString &BandName, const QString &Name, const QString &Content, TlvxProcessAtMode ProcessMode,
            TComponent *aComponent, bool bSupressed = false, bool bEmpty = false);
    void EnterGroup() { ++FGroupLevel; }
    void EnterData() { ++FDataLevel; }
    void LeaveGroup();
    void LeaveData();
    // The values of that name; nullptr when none were recorded.
    TlvxWideStrings *GetMacroList(const QString &MacroName) const;
    TlvxMacrosItem *GetItem(const QString &MacroName) const;
    // Always empty (kept for callers of the old interface).
    QString GetValue(int MacroIndex, int MacroLine) const;
    // Gives a view of a rebuilt page its value back. True: the view is a
    // hidden duplicate that must not appear; its caller, which owns it,
    // frees it.
    bool LoadValue(TlvxComponent *aComponent);
    void SaveToXML(TlvxXMLItem *Item) const;
    void LoadFromXML(TlvxXMLItem *Item);
    void ResetSuppressed();
    void ResetDuplicates(const QString &BandName = QString());
    // Completes every waiting item of that moment (ABand is not consulted).
    void ProcessExpressions(TlvxComponent *AReport, TlvxBand *ABand, TlvxProcessAtMode ProcessMode);
    // Completes the first waiting item of aComponent.
    void ProcessObject(TlvxComponent *AReport, TComponent *aComponent);

    // Name -> item, sorted, names any case.
    const TStringList *Macroses() const { return FMacroses.get(); }
    int GroupLevel() const { return FGroupLevel; }
    int DataLevel() const { return FDataLevel; }
    bool Processing() const { return FProcessing; }
    int WaitingCount() const { return int(FProcessList.size()); }

private:
    friend class TlvxMacrosItem;
    TlvxMacrosItem *ItemAt(int Index) const;
    void Complete(TlvxMacrosItem *Item, TlvxComponent *AReport);

    std::unique_ptr<TStringList> FMacroses; // objects: TlvxMacrosItem, owned here
    QList<TlvxMacrosItem *> FProcessList;
    int FGroupLevel = 0;
    int FDataLevel = 0;
    bool FProcessing = false;
};

// ----------------------------------------------------------------- export filters

// The silent end of an export the user stopped.
QUIRAMOR_EXCEPTION(EExportTerminated, Exception)

// The base of every export format: the protocol by which the prepared
// pages feed it (options dialog, transport, Start, pages and objects,
// Finish, OpenResult). Creating one registers it in the export-filter
// registry, which alone puts it into the preview's export menu.
class TlvxCustomExportFilter : public TComponent {
    QUIRAMOR_CLASS(TlvxCustomExportFilter, TComponent)
public:
    explicit TlvxCustomExportFilter(TComponent *AOwner = nullptr);
    // A filter of AClass outside the registry, with no owner.
    static TlvxCustomExportFilter *CreateNoRegister(TClass AClass);
    template <class T> static T *CreateNoRegister() { return static_cast<T *>(CreateNoRegister(T::StaticClass())); }
    ~TlvxCustomExportFilter() override;

    virtual void Finish() {}
    virtual void OpenResult() {}
    virtual void PrepareFileName();
    virtual bool Start() { return true; }
    virtual QString GetDescription() const { return QString(); }
    // mrOk in the base.
    virtual int ShowModal();
    virtual TlvxCustomIOTransport *CreateDefaultIOTransport();
    virtual void ExportObject(TlvxComponent *Obj);
    virtual void FinishPage(TlvxReportPage *, int) {}
    virtual void StartPage(TlvxReportPage *, int) {}
    virtual void BeginClip(TlvxView *) {}
    virtual void EndClip() {}
    virtual bool IsProcessInternal() { return true; }

    // PrepareFileName, then Start.
    bool DoStart();
    // Finish, then OpenResult.
    void DoFinish();

    bool CurPage() const { return FCurPage; }
    void SetCurPage(bool Value) { FCurPage = Value; }
    bool ExportNotPrintable() const { return FExportNotPrintable; }
    void SetExportNotPrintable(bool Value) { FExportNotPrintable = Value; }
    const QString &FileName() const { return FName; }
    // Also the assigned transport's BasePath (the name's folder) and FileName.
    void SetFileName(const QString &Value);
    const QString &PageNumbers() const { return FPageNumbers; }
    void SetPageNumbers(const QString &Value) { FPageNumbers = Value; }
    TlvxComponent *Report() const { return FReport; }
    void SetReport(TlvxComponent *Value) { FReport = Value; }
    bool ShowDialog() const { return FShowDialog; }
    // Drops the default transport, so the next one fits the setting.
    void SetShowDialog(bool Value);
    TStream *Stream() const { return FStream; }
    void SetStream(TStream *Value) { FStream = Value; }
    bool UseFileCache() const { return FUseFileCache; }
    void SetUseFileCache(bool Value) { FUseFileCache = Value; }
    const QString &DefaultPath() const { return FDefaultPath; }
    void SetDefaultPath(const QString &Value) { FDefaultPath = Value; }
    bool SlaveExport() const { return FSlaveExport; }
    void SetSlaveExport(bool Value) { FSlaveExport = Value; }
    bool ShowProgress() const { return FShowProgress; }
    void SetShowProgress(bool Value) { FShowProgress = Value; }
    const QString &DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const QString &Value) { FDefaultExt = Value; }
    const QString &FilterDesc() const { return FFilterDesc; }
    void SetFilterDesc(const QString &Value) { FFilterDesc = Value; }
    bool SuppressPageHeadersFooters() const { return FSuppressPageHeadersFooters; }
    void SetSuppressPageHeadersFooters(bool Value) { FSuppressPageHeadersFooters = Value; }
    const QString &ExportTitle() const { return FTitle; }
    void SetExportTitle(const QString &Value) { FTitle = Value; }
    bool OverwritePrompt() const { return FOverwritePrompt; }
    void SetOverwritePrompt(bool Value) { FOverwritePrompt = Value; }
    // A list a format may create; the filter frees it.
    TStrings *Files() const { return FFIles.get(); }
    void SetFiles(std::unique_ptr<TStrings> Value);
    TDateTime CreationTime() const { return FCreationTime; }
    void SetCreationTime(TDateTime Value) { FCreationTime = Value; }
    bool DataOnly() const { return FDataOnly; }
    void SetDataOnly(bool Value) { FDataOnly = Value; }
    TlvxCustomIOTransport *IOTransport() const { return FIOTransport; }
    void SetIOTransport(TlvxCustomIOTransport *Value) { FIOTransport = Value; }
    bool OpenAfterExport() const { return FOpenAfterExport; }
    void SetOpenAfterExport(bool Value) { FOpenAfterExport = Value; }
    // Made through CreateDefaultIOTransport on first use.
    TlvxCustomIOTransport *DefaultIOTransport();
    // Frees the previous default transport and takes this one.
    void SetDefaultIOTransport(TlvxCustomIOTransport *Value);
    bool HasDefaultIOTransport() const { return FDefaultIOTransport != nullptr; }

    TNotifyEvent OnBeforeExport;
    TNotifyEvent OnBeginExport;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

    bool FCurPage = false;
    bool FExportNotPrintable = false;
    QString FName;
    bool FNoRegister = false;
    QString FPageNumbers;
    TlvxComponent *FReport = nullptr;
    bool FShowDialog = true;
    TStream *FStream = nullptr;
    bool FUseFileCache = true;
    QString FDefaultPath;
    bool FSlaveExport = false;
    bool FShowProgress = true;
    QString FDefaultExt;
    QString FFilterDesc;
    bool FSuppressPageHeadersFooters = false;
    QString FTitle;
    bool FOverwritePrompt = false;
    std::unique_ptr<TStrings> FFIles;
    TDateTime FCreationTime = 0;
    bool FDataOnly = false;
    TlvxCustomIOTransport *FIOTransport = nullptr;
    bool FOpenAfterExport = false;
    TlvxCustomIOTransport *FDefaultIOTransport = nullptr; // owned

private:
    static void Publish(TPublisher<TlvxCustomExportFilter> &P);
    // The private temporary folder of a slave export's file, removed with
    // the filter or before the next one.
    QString m_slaveFolder;
};

class TlvxBaseExportDialog;

// A filter with an options form derived from the export dialog base.
class TlvxBaseDialogExportFilter : public TlvxCustomExportFilter {
    QUIRAMOR_CLASS(TlvxBaseDialogExportFilter, TlvxCustomExportFilter)
public:
    explicit TlvxBaseDialogExportFilter(TComponent *AOwner = nullptr) : TlvxCustomExportFilter(AOwner) {}
    // The shell opens FileName when OpenAfterExport is set (no caller stream).
    void OpenResult() override;
    // The options form, modally; mrOk at once with a caller stream.
    int ShowModal() override;
    // A new, unshown options form of this format (the base's form).
    virtual TlvxBaseExportDialog *CreateExportDialog();
};

// The export run every prepared pages' Export performs: dialog,
// transport, Start, pages and objects, Finish, OpenResult. True when
// the output was written; false when a dialog was cancelled, the start
// failed, the user stopped the run or an error ended it.
bool lvxExportPages(TlvxCustomPreviewPages *Pages, TlvxCustomExportFilter *Filter);


// ---------------------------------------------------------------------------
// The report component
// ---------------------------------------------------------------------------

class TvpScript;
class TvpCustomVariable;
class TStrings;
class TStringList;
class QTimer;
class TlvxVariables;
class TlvxEngineOptions;
class TlvxPreviewOptions;
class TlvxPrintOptions;
class TlvxReportOptions;
class TlvxReport;
class TlvxCustomExportFilter;
class TlvxCustomIOTransport;
class TlvxProgress;
class TCustomIniFile;
class QWidget;
class QCursor;
class TFiler;
class TlvxCustomExportFilter;
struct TlvxFixupItem;

// ----- the hidden parent form of dialog controls

// Hosts the controls of dialog controls that have no dialog page form or
// enclosing control; made at start-up, never shown.
class TParentForm : public TForm {
public:
    TParentForm() : TForm(static_cast<TComponent *>(nullptr)) {}
};

// The hidden form, made with its window on first use.
TParentForm *lvxParentForm();
// Takes every control off the hidden form, so none is freed with it.
void lvxDetachParentFormControls();
// Detaches the controls and frees the form (shutdown).
void lvxFreeParentForm();
// The report unit's lock: taken around reading a template in thread-safe
// mode and while a dialog page is destroyed.
std::recursive_mutex &lvxReportUnitLock();

// ----- compatibility hooks and the unit's process-wide objects

using TlvxLoadEvent = std::function<bool(TlvxReport *Sender, TStream *Stream)>;
using TlvxGetScriptValueEvent = std::function<Variant(Variant &Params)>;

// Optional hooks of older template formats; the program sets none.
class TlvxLV2Events : public TObject {
    QUIRAMOR_CLASS(TlvxLV2Events, TObject)
public:
    std::function<void(const QString &VarName, Variant &Value)> OnGetValue;
    std::function<void(TlvxReport *Sender)> OnPrepareScript;
    TlvxLoadEvent OnLoad;
    TlvxGetScriptValueEvent OnGetScriptValue;
    QString Filter;
};

// The unit's start-up and shutdown (see the .cpp for their order); the
// runtime's start-up and shutdown run them, between its own steps.
void lvxClassStartup();
void lvxClassShutdown();
bool lvxClassStarted();
// nullptr before start-up and after shutdown.
TlvxLV2Events *lvxLV2Events();
TlvxVariables *lvxGlobalVariables();
// The registry key of stored connection strings.
QString lvxConnectionsKey();
// The 34 element classes a template may name, in registration order.
const QList<TClass> &lvxTemplateClasses();
// The preview's cursors (150 hand, 151 zoom, 152 format); the arrow for
// an id that was never installed.
constexpr int crHand = 150, crZoom = 151, crFormat = 152;
QCursor lvxScreenCursor(int Id);

// How the report makes its engine and prepared pages: the runtime's start-up
// installs its own (tests install doubles). Making a report while either is
// missing raises an error.
using TlvxEngineMaker = std::function<TlvxCustomEngine *(TlvxReport *)>;
using TlvxPreviewPagesMaker = std::function<TlvxCustomPreviewPages *(TlvxReport *)>;
using TlvxPreviewFormMaker = std::function<QWidget *(TlvxReport *)>;
void lvxSetRuntimeMakers(TlvxEngineMaker Engine, TlvxPreviewPagesMaker Pages);
bool lvxHasRuntimeMakers();
// How ShowPreparedReport makes the preview window (the runtime's preview).
void lvxSetPreviewFormMaker(TlvxPreviewFormMaker Maker);
bool lvxHasPreviewFormMaker();

// ----- the report

enum TlvxInheriteMode { imDefault, imDelete, imRename };

using TlvxReportEvent = std::function<void(TlvxReport *Sender)>;
using TlvxViewEvent = std::function<void(TlvxComponent *View)>;
using TlvxPrintPageEvent = std::function<void(TlvxComponent *Page, int CopyNo)>;
using TlvxPreviewClickEvent =
    std::function<void(TlvxComponent *View, int Button, int Shift, bool &Modified)>;
using TlvxMouseOverEvent = std::function<void(TlvxComponent *View)>;
using TlvxGetValueHook = std::function<void(const QString &VarName, Variant &Value)>;
using TlvxNewGetValueHook = std::function<void(TObject *Sender, const QString &VarName, Variant &Value)>;
using TlvxUserFunctionEvent = std::function<Variant(const QString &MethodName, Variant &Params)>;
using TlvxLoadTemplateEvent = std::function<void(TlvxReport *Report, const QString &TemplateName)>;
// Loads a detail report's template itself; true when it did.
using TlvxLoadDetailTemplateEvent =
    std::function<bool(TlvxReport *Report, const QString &TemplateName, TlvxHyperlink *Hyperlink)>;
using TlvxProgressEvent = std::function<void(TlvxReport *Sender, TlvxProgressType ProgressType, int Progress)>;
using TlvxCustomDataHook = std::function<void(TlvxXMLItem *Item)>;

// The root of every report document and the one object through which the
// application uses the engine: it owns the pages, datasets, variables,
// styles, options, scripts, engine and prepared pages.
class TlvxReport : public TlvxComponent {
    QUIRAMOR_CLASS(TlvxReport, TlvxComponent)
public:
    explicit TlvxReport(TComponent *AOwner = nullptr);
    ~TlvxReport() override;

    // ----- document
    void Clear() override;
    QString GetDescription() const override;
    bool IsReport() const override { return true; }
    TlvxComponent *FindObject(const QString &AName) const override;
    // False (and an empty report, nothing reported) for a missing file.
    bool LoadFromFile(const QString &FileName, bool ExceptionIfNotFound = false);
    void LoadFromStream(TStream *Stream) override;
    void SaveToStream(TStream *Stream, bool SaveChildren = true, bool SaveDefaultValues = false,
                      bool UseGetAncestor = false) override;
    void SaveToFile(const QString &FileName);
    bool LoadFromFilter(TlvxCustomIOTransport *Filter, const QString &FileName);
    bool SaveToFilter(TlvxCustomIOTransport *Filter, const QString &FileName);
    bool ProcessIOTransport(TlvxCustomIOTransport *Filter, const QString &FileName, TlvxFilterAccess fAccess);
    void CheckDataPage();
    void WriteNestedProperties(TlvxXMLItem *Item, TlvxComponent *Ancestor) override;
    bool ReadNestedProperty(TlvxXMLItem *Item) override;
    // The password check of a protected template (the report options').
    bool CheckPassword();

    // ----- inheritance
    const QString &ParentReport() const { return m_parentReport; }
    void SetParentReport(const QString &Value);
    TlvxReport *ParentReportObject() const { return m_parentReportObject.get(); }
    bool InheritFromTemplate(const QString &templName, TlvxInheriteMode InheriteMode = imDefault);

    // ----- datasets
    TlvxReportDataSets *DataSets() const override { return m_dataSets.get(); }
    TlvxReportDataSets *EnabledDataSets() const { return m_enabledDataSets.get(); }
    TlvxDataSet *GetDataset(const QString &Alias) const;
    QString GetAlias(TlvxDataSet *DataSet) const;
    void GetDataSetList(TStrings *List, bool OnlyDB = false) const;
    void GetActiveDataSetList(TStrings *List) const;
    TlvxDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TlvxDataSet *Value);
    QString DataSetName() const;
    void SetDataSetName(const QString &Value);
    QString GetApplicationFolder() const;
    TlvxDataSet *MainDataSet() const override { return m_dataSet; }
    // The script procedure a report event names (OnStartReport,
    // OnStopReport, OnRunDialogs, OnReportPrint); empty for another name.
    QString EventHandlerName(const QString &Event) const override;
    // The host's OnManualBuild builds the page; false without one.
    bool DoManualBuild(TlvxComponent *Page) override;
    void DoMouseOverObject(TlvxView *View) override
    {
        if (OnMouseOverObject)
            OnMouseOverObject(View);
    }
    // The preview's mouse over a view: the view's own handling, its script
    // event (which may change Modified / Refresh), then the host's event.
    void DoPreviewClick(TlvxView *v, int Button, quint32 Shift, bool &Modified,
                        TlvxInteractiveEventsParams &EventParams, bool DblClick) override;
    void DoPreviewMouseEnter(TlvxView *Sender, TlvxView *aPreviousObject,
                             TlvxInteractiveEventsParams &EventParams) override;
    void DoPreviewMouseLeave(TlvxView *Sender, int X, int Y, TlvxView *aNextObject,
                             TlvxInteractiveEventsParams &EventParams) override;
    void DoPreviewMouseUp(TlvxView *Sender, int X, int Y, int Button, quint32 Shift,
                          TlvxInteractiveEventsParams &EventParams) override;

    // ----- preparing and showing
    void ShowReport(bool ClearLastReport = true);
    bool PrepareReport(bool ClearLastReport = true);
    bool PrepareScript(TlvxReport *ActiveReport = nullptr);
    void ShowPreparedReport();
    bool PreparePage(TlvxComponent *APage) override;
    bool Print();
    bool Export(TlvxCustomExportFilter *Filter);
    // The printer named by the print options becomes current when the
    // printer list has it.
    void SelectPrinter() override;
    QString ReportName() const override;
    // The host's OnPrintReport, then the script's OnReportPrint (also after
    // the run when the run's snapshot is not reloaded).
    void DoPrintReport() override;
    void DoAfterPrintReport() override;
    void DoPrintPage(TlvxComponent *Page, int CopyNo) override;
    TlvxComponent *CreateDetailReport(TComponent *Owner, TlvxHyperlink *Link) override;
    void DesignReport() {}
    void DesignReportInPanel() {}
    bool DesignPreviewPage() { return false; }
    void InternalOnProgressStart(TlvxProgressType ProgressType, int Progress = 0) override;
    void InternalOnProgress(TlvxProgressType ProgressType, int Progress) override;
    void InternalOnProgressStop(TlvxProgressType ProgressType, int Progress = 0) override;
    void SetProgressMessage(const QString &Value, bool Ishint = false, bool bHandleMessage = true) override;
    // The 50 ms one-shot timer's tick (the deferred preparation).
    void DoTimer();
    QTimer *Timer() const { return m_timer.get(); }

    // ----- evaluation
    Variant Calc(const QString &Expr) override { return Calc(Expr, nullptr); }
    // AScript nil: the main script; CalcMarker: the main script, errors raised
    // with the "clErrorInExp" prefix instead of being collected.
    Variant Calc(const QString &Expr, TvpScript *AScript);
    static TvpScript *CalcMarker() { return reinterpret_cast<TvpScript *>(quintptr(1)); }
    void GetDatasetAndField(const QString &ComplexName, TlvxDataSet *&Dataset, QString &Field) const override;
    void AddFunction(const QString &FuncName, const QString &Category = QString(),
                     const QString &Description = QString());
    void DoNotifyEvent(TObject *Obj, const QString &EventName, bool RunAlways = false) override;
    void DoParamEvent(const QString &EventName, Variant &Params, bool RunAlways = false) override;
    void DoBeforePrint(TlvxReportComponent *c) override;
    void DoAfterPrint(TlvxReportComponent *c) override;
    // A new settings store the caller frees.
    TCustomIniFile *GetIniFile() const;
    Variant LocalValue() const;
    void SetLocalValue(const Variant &Value);
    TObject *SelfValue() const;
    void SetSelfValue(TlvxComponent *Value) override;
    const QStringList &SysVariables() const { return m_sysVariables; }

    // ----- errors
    QStringList &Errors() { return m_errors; }
    // Adds a line (sorted, each once, any case).
    void AddError(const QString &Line);
    // "clErrors", a line break and the list, once, as NewSilentMode says.
    void ReportErrorList();
    QStringList *ReportErrors() override { return &m_errors; }
    QString CurObject() const override { return m_curObject; }
    void SetCurObject(const QString &Value) override { m_curObject = Value; }
    int NewSilentMode() const override;
    bool EnableThreadSafe() const override;
    bool UsesGlobalDataSetList() const override;
    TlvxDataSet *ReportDataSet(const QString &Name) const override;
    TlvxXMLSerializer *CurrentSerializer() const override { return m_xmlSerializer; }
    void SetCurrentSerializer(TlvxXMLSerializer *Value) override { m_xmlSerializer = Value; }
    void GetAncestor(const QString &Name, TPersistent *&Ancestor) override;
    std::function<void(TlvxXMLItem *)> GetCustomDataEvent() const override { return OnGetCustomData; }
    std::function<void(TlvxXMLItem *)> SaveCustomDataEvent() const override { return OnSaveCustomData; }

    // ----- owned parts
    TlvxVariables *Variables() const { return m_variables.get(); }
    TlvxStyles *Styles() const { return m_styles.get(); }
    TlvxStyles *ReportStyles() const override { return m_styles.get(); }
    TlvxVariables *ReportVariables() const override { return m_variables.get(); }
    // The report's own text drawer (its memos draw through it).
    TlvxDrawText *DrawText() const { return m_drawText.get(); }
    TlvxDrawText *ReportDrawText() const override { return m_drawText.get(); }
    // The prepared pages' picture cache takes the picture view.
    void AddPicture(TlvxPictureView *Picture) override;
    // A global variable of the process-wide list, its value unchanged.
    bool FindGlobalVariable(const QString &Name, Variant &Value) const override;
    // The script variable "Value" takes the value a memo printed.
    void SetValueVariable(const Variant &Value) override { SetLocalValue(Value); }
    void SetStyles(TlvxStyles *Value);
    TvpScript *Script() const { return m_script.get(); }
    TlvxExpressionCache *ExpressionCache() const { return m_expressionCache.get(); }
    TlvxCustomEngine *Engine() const override { return m_engine.get(); }
    TlvxCustomPreviewPages *PreviewPages() const override { return m_previewPages; }
    void SetPreviewPages(TlvxCustomPreviewPages *Value) override;
    TlvxCustomPreview *Preview() const override { return m_preview; }
    void SetPreview(TlvxCustomPreview *Value) override;
    QWidget *PreviewForm() const { return m_previewForm; }
    TlvxEngineOptions *EngineOptions() const override { return m_engineOptions.get(); }
    void SetEngineOptions(TlvxEngineOptions *Value);
    TlvxPreviewOptions *PreviewOptions() const override { return m_previewOptions.get(); }
    void SetPreviewOptions(TlvxPreviewOptions *Value);
    TlvxPrintOptions *PrintOptions() const override { return m_printOptions.get(); }
    void SetPrintOptions(TlvxPrintOptions *Value);
    TlvxReportOptions *ReportOptions() const { return m_reportOptions.get(); }
    void SetReportOptions(TlvxReportOptions *Value);
    TStrings *ScriptText() const;
    void SetScriptText(TStrings *Value);
    bool CaseSensitiveExpressions() const;
    void SetCaseSensitiveExpressions(bool Value);
    QList<TlvxComponent *> Pages() const;
    int PagesCount() const { return Objects().Count(); }

    // ----- published values
    QString Version() const { return QStringLiteral("6.3.1"); }
    void SetVersion(const QString &) {}
    bool DotMatrixReport = false;
    QString IniFile = QStringLiteral("\\Software\\Corvane");
    bool OldStyleProgress = false;
    bool ShowProgress = true;
    bool StoreInDFM = true;
    QString ScriptLanguage() const override { return m_scriptLanguage; }
    void SetScriptLanguage(const QString &Value) { m_scriptLanguage = Value; }
    QString OnRunDialogs, OnStartReport, OnStopReport, OnReportPrint;

    // ----- public state
    QString FileName;
    bool Modified = false;
    void SetModified(bool Value) override { Modified = Value; }
    QString ReportFileName() const override { return FileName; }
    bool Reloading = false;
    bool Terminated() const override { return m_terminated; }
    void SetTerminated(bool Value) override;
    TStringList *DrillState() const override { return m_drillState.get(); }
    // True unless the last load failed.
    bool StreamLoaded() const { return m_streamLoaded; }

    // ----- application events
    TlvxViewEvent OnAfterPrint, OnBeforePrint;
    TNotifyEvent OnBeforeConnect, OnAfterDisconnect;
    TNotifyEvent OnBeginDoc, OnEndDoc, OnPreview, OnManualBuild, OnPrintReport, OnAfterPrintReport,
        OnClosePreview, OnAfterScriptCompile;
    TlvxPreviewClickEvent OnClickObject, OnDblClickObject;
    TlvxMouseOverEvent OnMouseOverObject, OnMouseEnter, OnMouseLeave;
    TlvxGetValueHook OnGetValue;
    TlvxNewGetValueHook OnNewGetValue;
    TlvxPrintPageEvent OnPrintPage;
    TlvxProgressEvent OnProgressStart, OnProgress, OnProgressStop;
    TlvxUserFunctionEvent OnUserFunction;
    TlvxLoadTemplateEvent OnLoadTemplate;
    TlvxLoadDetailTemplateEvent OnLoadDetailTemplate;
    TlvxCustomDataHook OnGetCustomData, OnSaveCustomData;
    // Passed on to the main script (unit look-ups of an inheriting report).
    std::function<void(TvpScript *, const QString &, QString &)> OnGetScriptUnit;

    // The host's connection handler: receives a stored connection string.
    std::function<void(const QString &ConnectionString)> OnSetConnection;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void DefineProperties(TFiler *Filer) override;

private:
    static void Publish(TPublisher<TlvxReport> &P);
    bool ResolveValue(const QString &Name, Variant &Value);
    Variant DoGet(const QString &Name);
    Variant DoIIF(const QString &Cond, const QString &TrueValue, const QString &FalseValue);
    Variant DoAggregate(const QString &Func, const QString &Expr, const QString &Band, const QString &Flags);
    Variant SysVariableValue(int Index) const;
    void RegisterReportItems(TlvxReport *ActiveReport);
    void RestoreLoadedOptions(TlvxEngineOptions *SavedEngine, TlvxPreviewOptions *SavedPreview);
    void RebindDataSets();
    void ClearAncestorFlags(bool Value);
    void CreateParentReportObject();
    // Done: the subreport pages already re-created with their subreport.
    void CopyContent(TlvxComponent *Source, TlvxComponent *Target, bool Delete, QList<TlvxFixupItem> &Fixups,
                     QList<TlvxComponent *> &Done);
    void CopySubreportPage(TlvxComponent *Source, TlvxComponent *Target, bool Delete, QList<TlvxFixupItem> &Fixups,
                           QList<TlvxComponent *> &Done);

    std::unique_ptr<TlvxReportDataSets> m_dataSets;
    std::unique_ptr<TlvxVariables> m_variables;
    std::unique_ptr<TvpScript> m_script;
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<TlvxEngineOptions> m_engineOptions;
    std::unique_ptr<TlvxPreviewOptions> m_previewOptions;
    std::unique_ptr<TlvxPrintOptions> m_printOptions;
    std::unique_ptr<TlvxReportOptions> m_reportOptions;
    std::unique_ptr<TStringList> m_scriptText;
    std::unique_ptr<TStringList> m_fakeScriptText;
    std::unique_ptr<TlvxExpressionCache> m_expressionCache;
    QStringList m_errors;
    std::unique_ptr<TlvxStyles> m_styles;
    QStringList m_sysVariables;
    std::unique_ptr<TlvxReportDataSets> m_enabledDataSets;
    std::unique_ptr<TlvxCustomEngine> m_engine;
    std::unique_ptr<TlvxCustomPreviewPages> m_ownPreviewPages;
    TlvxCustomPreviewPages *m_previewPages = nullptr;
    std::unique_ptr<TlvxDrawText> m_drawText;
    std::unique_ptr<TStringList> m_drillState;
    std::unique_ptr<TlvxReport> m_parentReportObject;
    std::unique_ptr<TlvxProgress> m_progress;
    TvpScript *m_savedParentScript = nullptr;
    bool m_parentScriptSaved = false;
    TlvxCustomPreview *m_preview = nullptr;
    // The preview window ShowPreparedReport made, while it lives.
    QPointer<QWidget> m_madePreviewForm;
    QWidget *m_previewForm = nullptr;
    TlvxDataSet *m_dataSet = nullptr;
    QString m_dataSetName;
    QString m_parentReport;
    QString m_curObject;
    QString m_scriptLanguage = QStringLiteral("PascalScript");
    TlvxXMLSerializer *m_xmlSerializer = nullptr;
    TvpCustomVariable *m_localValue = nullptr;
    TvpCustomVariable *m_selfValue = nullptr;
    // The report's own Get, for telling whether a script has replaced it.
    TvpCustomVariable *m_getMethod = nullptr;
    bool m_terminated = false;
    bool m_streamLoaded = true;
    bool m_loadingParent = false;
};
