#pragma once
// The contracts of the preview control, the designer form and the
// in-place editors the preview hosts.
#include "report/model/lvxComponent.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/Regions.h"
#include <QWidget>

class TlvxPage;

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
