#pragma once
// The tree of report elements: every page, band and view is a
// TlvxComponent with a parent, ordered owned children, bounds in pixels at
// 96 per inch, and a name that is unique per report without regard to case.
// Also the child list that reports insertions and removals, the selection
// list and the path-tree node of the I/O transports.
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include <QList>
#include "platform/core/Variant.h"
#include "platform/graphics/Graphics.h"
#include "report/model/lvxCollections.h"
#include <QWidget>
#include <functional>
#include <memory>

class TStream;
class TlvxXMLItem;
class TlvxXMLSerializer;
class TlvxDataSet;
class TCanvas;
class TFont;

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

enum TlvxRestriction { rfDontModify, rfDontSize, rfDontMove, rfDontDelete, rfDontEdit, rfDontEditInPreview, rfDontCopy };
using TlvxRestrictions = TSet<TlvxRestriction>;
const TEnumInfo &TlvxRestrictionInfo();

enum TlvxAnchor { lvaLeft, lvaTop, lvaRight, lvaBottom };
using TlvxAnchors = TSet<TlvxAnchor>;
const TEnumInfo &TlvxAnchorInfo();

enum class TlvxListAction { Added, Extracted, Deleted };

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
    virtual void AlignChildren(bool, int) {}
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
    virtual void DoMouseMove() {}
    virtual void DoMouseUp() {}
    virtual bool DoMouseDown() { return false; }
    virtual void DoMouseEnter() {}
    virtual void DoMouseLeave() {}
    virtual void DoMouseClick() {}
    virtual bool DoMouseWheel() { return false; }
    virtual bool DoDragOver() { return false; }
    virtual bool DoDragDrop() { return false; }
    // How the report surfaces errors (its engine option NewSilentMode; 0
    // message boxes, 1 silent, 2 rethrow).
    virtual int NewSilentMode() const { return 0; }
    // True for the report component itself (the top of a report's tree).
    virtual bool IsReport() const { return false; }
    // The class's own description (the localized "ob..." text in subclasses).
    virtual QString GetDescription() const { return ClassName(); }
    // What the report does for its elements while it is built: calculate
    // an expression (Null when it cannot), and make an element the value
    // of its script's "Self".
    virtual Variant Calc(const QString &) { return Variant::Null(); }
    virtual void SetSelfValue(TlvxComponent *) {}

    // The dataset of that user name as this element's report sees it: the
    // process-wide dataset list without a report or when the report says so
    // (UsesGlobalDataSetList), else the report's own dataset list
    // (ReportDataSet).
    TlvxDataSet *FindDataSet(TlvxDataSet *DataSet, const QString &Name) const;
    // What a report answers for FindDataSet (the base: the global list, and
    // no dataset list of its own).
    virtual bool UsesGlobalDataSetList() const { return true; }
    virtual TlvxDataSet *ReportDataSet(const QString &) const { return nullptr; }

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


// ---------------------------------------------------------------------------
// Line and picture views, hyperlinks
// ---------------------------------------------------------------------------


// ---------------------------------------------------------------------------
// Report pages, bands, the subreport object and the report's dataset list
// ---------------------------------------------------------------------------



// ---------------------------------------------------------------------------
// Runtime service bases, export filter protocol, expression cache and
// post-processor
// ---------------------------------------------------------------------------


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

// ----- stand-ins: the runtime service bases and the expression cache come
// from their own section; until it is merged these carry only what the
// report calls.
class TlvxBand;
class TlvxPage;
class TList;
enum TlvxProgressType : int { ptRunning, ptExporting, ptPrinting };

class TlvxCustomEngine : public TPersistent {
    QUIRAMOR_CLASS(TlvxCustomEngine, TPersistent)
public:
    explicit TlvxCustomEngine(TlvxComponent *AReport = nullptr);
    ~TlvxCustomEngine() override;
    virtual Variant GetAggregateValue(const QString &, const QString &, TlvxBand *, int) { return Variant::Null(); }
    virtual bool Run(bool, bool = false, TlvxPage * = nullptr) { return false; }
    int CurLine() const { return FCurLine; }
    int CurLineThrough() const { return FCurLineThrough; }
    int CurTableRow() const { return FCurTableRow; }
    int CurTableColumn() const { return FCurTableColumn; }
    bool FinalPass() const { return FFinalPass; }
    double StartDate() const { return FStartDate; }
    double StartTime() const { return FStartTime; }
    int TotalPages() const { return FTotalPages; }
    TList *NotifyList() const { return m_notifyList.get(); }
    class TlvxCustomPreviewPages *PreviewPages() const { return m_previewPages; }
    void SetPreviewPages(class TlvxCustomPreviewPages *Value) { m_previewPages = Value; }
    TlvxComponent *Report() const { return m_report; }
    bool Running() const { return FRunning; }
    void SetRunning(bool Value) { FRunning = Value; }
    int FCurLine = 0, FCurLineThrough = 0, FCurTableRow = 0, FCurTableColumn = 0, FTotalPages = 0;
    bool FFinalPass = true, FRunning = false;
    double FStartDate = 0, FStartTime = 0;

private:
    TlvxComponent *m_report;
    std::unique_ptr<TList> m_notifyList;
    class TlvxCustomPreviewPages *m_previewPages = nullptr;
};

class TlvxCustomOutline : public TPersistent {
    QUIRAMOR_CLASS(TlvxCustomOutline, TPersistent)
};

class TlvxCustomPreviewPages : public TObject {
    QUIRAMOR_CLASS(TlvxCustomPreviewPages, TObject)
public:
    explicit TlvxCustomPreviewPages(TlvxComponent *AReport = nullptr) : m_report(AReport) {}
    virtual void Clear() {}
    virtual int GetLogicalPageNo() { return 0; }
    virtual int GetLogicalTotalPages() { return 0; }
    virtual bool Print() { return false; }
    virtual bool Export(TlvxCustomExportFilter *) { return false; }
    int CurPage() const { return FCurPage; }
    TlvxCustomOutline *Outline() const { return nullptr; }
    TlvxCustomEngine *Engine() const { return m_engine; }
    void SetEngine(TlvxCustomEngine *Value) { m_engine = Value; }
    int FCurPage = 0;

private:
    TlvxComponent *m_report;
    TlvxCustomEngine *m_engine = nullptr;
};

class TlvxCustomPreview : public QWidget {
public:
    virtual bool Init(TlvxComponent *, TlvxCustomPreviewPages *) { return true; }
    virtual void UnInit(TlvxCustomPreviewPages *) {}
    virtual void InternalOnProgressStart(TlvxComponent *, TlvxProgressType, int) {}
    virtual void InternalOnProgress(TlvxComponent *, TlvxProgressType, int) {}
    virtual void InternalOnProgressStop(TlvxComponent *, TlvxProgressType, int) {}
    void SetReport(TlvxComponent *Value) { m_report = Value; }
    void SetPreviewPages(TlvxCustomPreviewPages *Value) { m_pages = Value; }

private:
    TlvxComponent *m_report = nullptr;
    TlvxCustomPreviewPages *m_pages = nullptr;
};

class TlvxExpressionCache {
public:
    explicit TlvxExpressionCache(TvpScript *AScript) : m_main(AScript) {}
    void Clear() {}
    Variant Calc(const QString &Expression, QString &ErrorMsg, TvpScript *AScript);
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool Value) { m_caseSensitive = Value; }
    void SetScriptLanguage(const QString &Value) { m_language = Value; }

private:
    TvpScript *m_main;
    bool m_caseSensitive = true;
    QString m_language;
};

// ----- the report's dataset list and styles
// These follow the report elements' own declarations once those land; the
// report only needs what is declared here.

// One dataset a report may use, bound by reference or by user name.
class TlvxDataSetItem : public TCollectionItem {
    QUIRAMOR_CLASS(TlvxDataSetItem, TCollectionItem)
public:
    explicit TlvxDataSetItem(TCollection *ACollection = nullptr) : TCollectionItem(ACollection) {}
    void Assign(TPersistent *Source) override;
    TlvxDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TlvxDataSet *Value);
    QString DataSetName() const;
    void SetDataSetName(const QString &Value);

private:
    static void Publish(TPublisher<TlvxDataSetItem> &P);
    TlvxDataSet *m_dataSet = nullptr;
    QString m_dataSetName;
};

class TlvxReportDataSets : public TCollection {
    QUIRAMOR_CLASS(TlvxReportDataSets, TCollection)
public:
    explicit TlvxReportDataSets(TlvxReport *AReport = nullptr);
    TlvxReport *Report() const { return m_report; }
    TlvxDataSetItem *Items(int Index) const { return static_cast<TlvxDataSetItem *>(TCollection::Items(Index)); }
    void Add(TlvxDataSet *ds);
    TlvxDataSetItem *Find(TlvxDataSet *ds) const;
    TlvxDataSetItem *Find(const QString &Name) const;
    void Delete(const QString &Name);
    void Initialize();
    void Finalize();

private:
    TlvxReport *m_report;
};

// A named style of the report's style sheet.
class TlvxStyleItem : public TlvxCollectionItem {
    QUIRAMOR_CLASS(TlvxStyleItem, TlvxCollectionItem)
public:
    explicit TlvxStyleItem(TCollection *ACollection = nullptr);
    void Assign(TPersistent *Source) override;
    QString InheritedName() const override;
    const QString &Name() const { return m_name; }
    void SetName(const QString &Value);

private:
    static void Publish(TPublisher<TlvxStyleItem> &P);
    QString m_name;
};

class TlvxStyles : public TlvxCollection {
    QUIRAMOR_CLASS(TlvxStyles, TlvxCollection)
public:
    explicit TlvxStyles(TlvxReport *AReport = nullptr);
    TlvxStyleItem *Add() { return static_cast<TlvxStyleItem *>(TCollection::Add()); }
    TlvxStyleItem *Items(int Index) const { return static_cast<TlvxStyleItem *>(TCollection::Items(Index)); }
    TlvxStyleItem *Find(const QString &Name) const;
    // Gives every memo of the report the styles it names.
    void Apply();
    QString Name;

private:
    TlvxReport *m_report;
};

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

// The unit's start-up and shutdown (see the .cpp for their order).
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

// How the report makes its engine and prepared pages: the runtime installs
// its classes' makers at its start-up (tests install doubles).
using TlvxEngineMaker = std::function<TlvxCustomEngine *(TlvxReport *)>;
using TlvxPreviewPagesMaker = std::function<TlvxCustomPreviewPages *(TlvxReport *)>;
using TlvxPreviewFormMaker = std::function<QWidget *(TlvxReport *)>;
void lvxSetRuntimeMakers(TlvxEngineMaker Engine, TlvxPreviewPagesMaker Pages);
// How ShowPreparedReport makes the preview window (the runtime's preview).
void lvxSetPreviewFormMaker(TlvxPreviewFormMaker Maker);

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
    TlvxReportDataSets *DataSets() const { return m_dataSets.get(); }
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

    // ----- preparing and showing
    void ShowReport(bool ClearLastReport = true);
    bool PrepareReport(bool ClearLastReport = true);
    bool PrepareScript(TlvxReport *ActiveReport = nullptr);
    void ShowPreparedReport();
    bool PreparePage(TlvxComponent *APage);
    bool Print();
    bool Export(TlvxCustomExportFilter *Filter);
    void SelectPrinter();
    void DesignReport() {}
    void DesignReportInPanel() {}
    bool DesignPreviewPage() { return false; }
    virtual void InternalOnProgressStart(TlvxProgressType ProgressType, int Progress = 0);
    virtual void InternalOnProgress(TlvxProgressType ProgressType, int Progress);
    virtual void InternalOnProgressStop(TlvxProgressType ProgressType, int Progress = 0);
    void SetProgressMessage(const QString &Value, bool Ishint = false, bool bHandleMessage = true);
    // The 50 ms one-shot timer's tick (the deferred preparation).
    void DoTimer();
    QTimer *Timer() const { return m_timer.get(); }

    // ----- evaluation
    Variant Calc(const QString &Expr) override { return Calc(Expr, nullptr); }
    // AScript nil: the main script; CalcMarker: the main script, errors raised
    // with the "clErrorInExp" prefix instead of being collected.
    Variant Calc(const QString &Expr, TvpScript *AScript);
    static TvpScript *CalcMarker() { return reinterpret_cast<TvpScript *>(quintptr(1)); }
    void GetDatasetAndField(const QString &ComplexName, TlvxDataSet *&Dataset, QString &Field) const;
    void AddFunction(const QString &FuncName, const QString &Category = QString(),
                     const QString &Description = QString());
    void DoNotifyEvent(TObject *Obj, const QString &EventName, bool RunAlways = false);
    void DoParamEvent(const QString &EventName, Variant &Params, bool RunAlways = false);
    void DoBeforePrint(TlvxReportComponent *c);
    void DoAfterPrint(TlvxReportComponent *c);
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
    void SetCurObject(const QString &Value) { m_curObject = Value; }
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
    void SetStyles(TlvxStyles *Value);
    TvpScript *Script() const { return m_script.get(); }
    TlvxExpressionCache *ExpressionCache() const { return m_expressionCache.get(); }
    TlvxCustomEngine *Engine() const { return m_engine.get(); }
    TlvxCustomPreviewPages *PreviewPages() const { return m_previewPages; }
    void SetPreviewPages(TlvxCustomPreviewPages *Value);
    TlvxCustomPreview *Preview() const { return m_preview; }
    void SetPreview(TlvxCustomPreview *Value);
    QWidget *PreviewForm() const { return m_previewForm; }
    TlvxEngineOptions *EngineOptions() const { return m_engineOptions.get(); }
    void SetEngineOptions(TlvxEngineOptions *Value);
    TlvxPreviewOptions *PreviewOptions() const { return m_previewOptions.get(); }
    void SetPreviewOptions(TlvxPreviewOptions *Value);
    TlvxPrintOptions *PrintOptions() const { return m_printOptions.get(); }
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
    QString ScriptLanguage = QStringLiteral("PascalScript");
    QString OnRunDialogs, OnStartReport, OnStopReport, OnReportPrint;

    // ----- public state
    QString FileName;
    bool Modified = false;
    bool Reloading = false;
    bool Terminated() const { return m_terminated; }
    void SetTerminated(bool Value);
    TStringList *DrillState() const { return m_drillState.get(); }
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
    TlvxLoadTemplateEvent OnLoadTemplate, OnLoadDetailTemplate;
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
    void CopyContent(TlvxComponent *Source, TlvxComponent *Target, bool Delete, QList<TlvxFixupItem> &Fixups);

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
    std::unique_ptr<TStringList> m_drillState;
    std::unique_ptr<TlvxReport> m_parentReportObject;
    std::unique_ptr<TlvxProgress> m_progress;
    TvpScript *m_savedParentScript = nullptr;
    bool m_parentScriptSaved = false;
    TlvxCustomPreview *m_preview = nullptr;
    QWidget *m_previewForm = nullptr;
    TlvxDataSet *m_dataSet = nullptr;
    QString m_dataSetName;
    QString m_parentReport;
    QString m_curObject;
    TlvxXMLSerializer *m_xmlSerializer = nullptr;
    TvpCustomVariable *m_localValue = nullptr;
    TvpCustomVariable *m_selfValue = nullptr;
    bool m_terminated = false;
    bool m_streamLoaded = true;
    bool m_loadingParent = false;
};
