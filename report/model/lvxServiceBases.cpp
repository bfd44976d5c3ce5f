/*
 * Implements the runtime base classes of the report engine. The engine, prepared-pages, outline,
 * preview and designer bases carry shared state, and their virtual methods only call AbstractError
 * until a subclass overrides them. Editor classes registered per component class in a global
 * registry become a TlvxComponentEditorsList, which shares one editor instance per editor class
 * across all its managers; the preview looks up a manager by the selected object's class name and
 * routes copy, paste and input events through it. TlvxExpressionCache compiles each expression
 * once into a numbered function of its own script. TlvxPostProcessor keeps macro values by name
 * and completes the deferred ones when their object, group or data level finishes.
 */
#include "report/model/lvxClass.h"
#include "report/model/lvxClassPrivate.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxClassRTTI.h"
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
#include "report/model/lvxPreviewLock.h"
#include "report/model/lvxProgress.h"
#include "report/model/lvxReportOptions.h"
#include "script/vp_iinterpreter.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include <QFile>
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Controls.h"
#include "platform/core/TypInfo.h"
#include <algorithm>

// ---------------------------------------------------------------------------
// Runtime service bases, export filter protocol, expression cache and
// post-processor
// ---------------------------------------------------------------------------

// ----------------------------------------------------------------- engine base

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomEngine)

TClass lvxCompressorClass = nullptr;
// Both class pointers are process-wide. A compressor's constructor installs its class and its
// destructor puts back the one it replaced; a crypter's constructor installs its class, and its
// destructor here leaves it in place.
TClass lvxCrypterClass = nullptr;

// The report may be null; DoublePass, ShowBandByName and StopReport each check it before use.
TlvxCustomEngine::TlvxCustomEngine(TlvxComponent *AReport)
    : m_notifyList(std::make_unique<TList>()), m_report(AReport)
{
}

TlvxCustomEngine::~TlvxCustomEngine() = default;

// Registers the engine's properties under the names scripts use; DoublePass gets no setter, so it
// is read-only there.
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

// False when there is no report or the report has no engine options.
bool TlvxCustomEngine::DoublePass() const
{
    const TlvxEngineOptions *options = m_report ? m_report->EngineOptions() : nullptr;
    return options && options->DoublePass();
}

// These bodies only call AbstractError(), so a working engine must override every one that it
// uses.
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
    // With no report the lookup yields null, just as it does for a name that matches no object.
    TlvxComponent *band = m_report ? m_report->FindObject(BandName) : nullptr;
    // Anything but a band of that name outputs nothing.
    ShowBand(dynamic_cast<TlvxBand *>(band));
}

// Only sets the report's terminated flag; stopping depends on whatever reads that flag.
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
    // Called from the constructor, so CreateOutline resolves to this class's version; a subclass
    // that wants its own outline type must call InitOutline again once it is fully constructed.
    InitOutline();
}

// Released explicitly, outline first and then the post-processor, before the other members go in
// reverse declaration order.
TlvxCustomPreviewPages::~TlvxCustomPreviewPages()
{
    m_outline.reset();
    FPostProcessor.reset();
}

TlvxCustomOutline *TlvxCustomPreviewPages::CreateOutline()
{
    // The outline gets these pages, which is how its Engine() finds the engine.
    return new TlvxCustomOutline(this);
}

void TlvxCustomPreviewPages::InitOutline()
{
    m_outline.reset(CreateOutline());
}

// Abstract stubs: each only calls AbstractError().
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
void TlvxCustomPreviewPages::PasteObjectsMoved(long double, long double) { AbstractError(); }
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

// Null when the outline was given no preview pages.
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

// Detaches the edited component from its editors manager, so it does not keep pointing at an
// editor that is going away.
TlvxInPlaceEditor::~TlvxInPlaceEditor()
{
    if (FComponent)
        FComponent->SetEditorsManager(nullptr);
}

// An empty rectangle: IsContain skips empty rectangles, so a base editor never claims a point.
TRect TlvxInPlaceEditor::GetActiveRect() { return TRect(); }

void TlvxInPlaceEditor::DoFinishInPlace(TObject *, bool Refresh, bool Modified)
{
    if (!FOnFinishInPlace)
        return;
    // Taken out first: the callback may start another edit.
    TlvxOnFinishInPlaceEdit finish = std::move(FOnFinishInPlace);
    FOnFinishInPlace = nullptr;
    // The callback receives the edited component, not the Sender parameter, which is ignored.
    finish(FComponent, Refresh, Modified);
}

// By default, a group copy or paste is the same as a single one; editors that treat groups
// differently override these.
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

// Order: same value returns at once; a locked editor refuses a new component and clears that
// component's manager; otherwise the old edit is finished and detached before the new component
// gets the manager found for its class (null without an editors list).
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

// Null and other components are ignored. FComponent is cleared before ComponentGone, so that hook
// already sees no component.
void TlvxInPlaceEditor::ComponentFreed(TlvxComponent *AComponent)
{
    if (FComponent != AComponent || !AComponent)
        return;
    FComponent = nullptr;
    ComponentGone();
}

// The registry owns each registration item stored as a list object.
TlvxComponentEditorsClasses::~TlvxComponentEditorsClasses()
{
    for (int i = 0; i < Count(); ++i)
        delete GetObject(i);
}

// Does nothing for a null class or an empty editor list. A class name already registered gets the
// editors appended, so registering the same editor twice lists it twice. Missing visibilities
// default to both states: with three editors and one visibility, the second and third get
// {evPreview, evDesigner}.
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

// An unknown or null class is ignored; a known one has its item freed and its entry removed.
void TlvxComponentEditorsClasses::UnRegister(TClass ComponentClass)
{
    const int i = ComponentClass ? IndexOf(ComponentClass->ClassName()) : -1;
    if (i < 0)
        return;
    delete GetObject(i);
    Delete(i);
}

// Walks each list backwards so removeAt does not skip the next entry, and removes from both lists
// at the same index to keep editors and visibilities parallel.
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

// The caller owns the returned list; the unique_ptr frees it if creating an instance throws
// midway.
TlvxComponentEditorsList *TlvxComponentEditorsClasses::CreateEditorsInstances(
    TlvxComponentEditorVisibilityState aVisibility, QWidget *aOwner)
{
    auto list = std::make_unique<TlvxComponentEditorsList>();
    for (int i = 0; i < Count(); ++i)
        list->CreateInstanceFromItem(EditorsClasses(i), aOwner, aVisibility);
    return list.release();
}

// One ini section per component class name, one key per editor class name, the visibility bits as
// the value.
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
            // The current bits are the default, so a missing key keeps its visibility; a stored 6
            // becomes 2 after the mask below.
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
// A function-local static: created on first use by lvxComponentEditors and destroyed at program
// exit or by lvxFreeComponentEditors, after which the next call creates a fresh, empty registry.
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

// Detaches every editor of this manager from its component; the editor instances themselves belong
// to the list and are not freed here.
TlvxComponentEditorsManager::~TlvxComponentEditorsManager()
{
    SetComponent(nullptr);
}

TlvxComponent *TlvxComponentEditorsManager::Component() const
{
    // Taken from the first editor, as SetComponent hands every editor the same value; null with no
    // editors.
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

// Each editor gets the manager's offset and scale before it is asked. The first editor returning
// true ends the walk and makes the result true; later editors are not asked.
template <class Call> bool TlvxComponentEditorsManager::Offer(Call Handles)
{
    for (TlvxInPlaceEditor *e : FEditorsGlasses) {
        e->SetOffset(FOffsetX, FOffsetY, FScale);
        if (Handles(e))
            return true;
    }
    return false;
}

// Input events go to the editors in order until one of them handles the event.
bool TlvxComponentEditorsManager::DoCustomDragOver(TObject *Source, int X, int Y, TlvxDragState State, bool &Accept,
                                                   TlvxInteractiveEventsParams &EventParams)
{
    return Offer([&](TlvxInPlaceEditor *e) { return e->DoCustomDragOver(Source, X, Y, State, Accept, EventParams); });
}

bool TlvxComponentEditorsManager::DoCustomDragDrop(TObject *Source, int X, int Y,
                                                   TlvxInteractiveEventsParams &EventParams)
{
    return Offer([&](TlvxInPlaceEditor *e) { return e->DoCustomDragDrop(Source, X, Y, EventParams); });
}

bool TlvxComponentEditorsManager::DoMouseMove(int X, int Y, quint32 Shift, TlvxInteractiveEventsParams &EventParams)
{
    return Offer([&](TlvxInPlaceEditor *e) { return e->DoMouseMove(X, Y, Shift, EventParams); });
}

bool TlvxComponentEditorsManager::DoMouseUp(int X, int Y, int Button, quint32 Shift,
                                            TlvxInteractiveEventsParams &EventParams)
{
    return Offer([&](TlvxInPlaceEditor *e) { return e->DoMouseUp(X, Y, Button, Shift, EventParams); });
}

bool TlvxComponentEditorsManager::DoMouseDown(int X, int Y, int Button, quint32 Shift,
                                              TlvxInteractiveEventsParams &EventParams)
{
    return Offer([&](TlvxInPlaceEditor *e) { return e->DoMouseDown(X, Y, Button, Shift, EventParams); });
}

bool TlvxComponentEditorsManager::DoMouseWheel(quint32 Shift, int WheelDelta, const QPoint &MousePos,
                                               TlvxInteractiveEventsParams &EventParams)
{
    return Offer([&](TlvxInPlaceEditor *e) { return e->DoMouseWheel(Shift, WheelDelta, MousePos, EventParams); });
}

// Every editor takes these: none "handles" them.
void TlvxComponentEditorsManager::DrawCustomEditor(TCanvas *aCanvas, const TRect &aRect)
{
    // Returning false keeps Offer going, so every editor draws and the result is always false.
    Offer([&](TlvxInPlaceEditor *e) {
        e->DrawCustomEditor(aCanvas, aRect);
        return false;
    });
}

void TlvxComponentEditorsManager::InitializeUI(TlvxInteractiveEventsParams &EventParams)
{
    Offer([&](TlvxInPlaceEditor *e) {
        // Each editor receives the selection before its InitializeUI runs, so it can set up for
        // all selected objects.
        e->SetComponents(EventParams.SelectionList);
        e->InitializeUI(EventParams);
        return false;
    });
}

void TlvxComponentEditorsManager::FinalizeUI(TlvxInteractiveEventsParams &EventParams)
{
    Offer([&](TlvxInPlaceEditor *e) {
        e->FinalizeUI(EventParams);
        return false;
    });
}

// Each editor's rectangle is relative to the component and is shifted by its rounded absolute
// position, summed in 64 bits and then clamped: left 10 with AbsLeft 100 gives 110. A null
// component means no shift.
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

// Empty rectangles are skipped and edges count as inside. Active rect (2, 3, 12, 8) on an object
// at left 100, top 50 accepts X from 102 to 112 and Y from 53 to 58.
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
        // With more than one object selected, every editor takes the group path and no restriction
        // is checked here.
        if (EventParams.SelectionList && EventParams.SelectionList->Count() > 1) {
            e->CopyGoupContent(CopyFrom, EventParams, Buffer, CopyAs);
            continue;
        }
        // A restricted object or edit ends the whole copy, including for the editors after this
        // one.
        if ((CopyFrom && CopyFrom->Restrictions().Contains(rfDontEditInPreview)) || EventParams.EditRestricted)
            return;
        // Once replaced, CopyAs keeps the first editor's default type for the editors after it.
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
        // Same restriction rule as the copy; the paste type is passed on unchanged, cptDefault
        // included.
        if ((PasteTo && PasteTo->Restrictions().Contains(rfDontEditInPreview)) || EventParams.EditRestricted)
            return;
        e->PasteContent(PasteTo, EventParams, Buffer, PasteAs);
    }
}

bool TlvxComponentEditorsManager::IsPasteAvailable(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams,
                                                   TlvxCopyPasteType PasteAs)
{
    // The restriction is checked once, before any editor; afterwards one editor able to paste is
    // enough.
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

// Managers are freed before the editor instances, because each manager's destructor still calls
// SetComponent on its editors.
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
    // The manager is added even when no editor passes the visibility filter; FindEditors then
    // treats it as absent.
    auto manager = std::make_unique<TlvxComponentEditorsManager>(aItem->ComponentClass());
    for (qsizetype k = 0; k < aItem->FEditorsGlasses.size(); ++k) {
        if (!aItem->FEditorsVisibility[k].Contains(aVisibility))
            continue;
        TlvxInPlaceEditorClass cls = aItem->FEditorsGlasses[k];
        TlvxInPlaceEditor *instance = nullptr;
        // One instance per editor class is shared by every manager in this list; a new one is told
        // the list through SetEditors, which is what the editor's SetComponent searches.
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
    // Matched by the component's exact class name, so a subclass without its own registration
    // finds no editors.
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

// The preview owns its in-place editors list.
TlvxCustomPreview::~TlvxCustomPreview()
{
    delete FInPlaceditorsList;
}

// Only a modification reaches the prepared pages; a sender that is not a component is passed on as
// null.
void TlvxCustomPreview::ObjectModified(TObject *Sender, bool, bool Modified)
{
    if (Modified && FPreviewPages)
        FPreviewPages->ModifyObject(dynamic_cast<TlvxComponent *>(Sender));
}

// OnFinish routes an editor's finish back to ObjectModified. Editing counts as allowed when there
// is no report or no preview options.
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

// Both forward to the preview, which must not be null.
void lvxLockPreview(TlvxCustomPreview *Preview)
{
    Preview->Lock();
}

void lvxUnlockPreview(TlvxCustomPreview *Preview)
{
    Preview->Unlock();
}

// False when there is no report or no preview options.
bool TlvxCustomPreview::HasPreviewButton(int Button) const
{
    const TlvxPreviewOptions *options = FReport ? FReport->PreviewOptions() : nullptr;
    return options && options->Buttons().Contains(TlvxPreviewButton(Button));
}

void TlvxCustomPreview::InternalCopy()
{
    // Needs a selection and the copy button; only the first selected object is copied, with no
    // buffer.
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
    // The first selected object decides which editors run and what is pasted into.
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
    // Applies the same checks as InternalPaste, so the answer matches what a paste would try.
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

// Only setting the flag reaches the report; clearing it leaves the report's own flag as it was.
void TlvxCustomDesigner::SetModified(bool Value)
{
    FModified = Value;
    if (Value && m_report)
        m_report->SetModified(true);
}

// Abstract stubs: each only calls AbstractError().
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
    // The previous class is kept and restored by the destructor, so nested compressors must be
    // destroyed in reverse order of creation.
    lvxCompressorClass = AClass;
    m_filter.reset(TlvxCustomIOTransport::CreateNoRegister<TlvxSaveToCompressedFilter>());
}

// The stream is closed before its temporary file is removed.
TlvxCustomCompressor::~TlvxCustomCompressor()
{
    m_filter.reset();
    lvxCompressorClass = m_oldCompressor;
    m_stream.reset();
    if (!m_tempFile.isEmpty())
        QFile::remove(m_tempFile);
}

// Kept both here and in the filter; CreateStream reads this copy.
void TlvxCustomCompressor::SetIsLV3File(bool Value)
{
    m_isLV3File = Value;
    m_filter->SetIsLV3File(Value);
}

bool TlvxCustomCompressor::Decompress(TStream *) { AbstractError(); }
void TlvxCustomCompressor::Compress(TStream *) { AbstractError(); }

// A memory stream serves LV3 files and reports without options or file cache; otherwise a
// temporary file in TempDir is used and its name kept so the destructor deletes it.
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

// Always an in-memory stream.
void TlvxCustomCrypter::CreateStream()
{
    m_stream = std::make_unique<TMemoryStream>();
}

// ----------------------------------------------------------------- expression cache

struct TlvxExpressionCache::TBulk {
    // Holds a bulk-add on the cache's own script for the cache's lifetime; it is built from
    // *FScript, so FScript has to be initialised before it.
    explicit TBulk(TvpScript &Script) : Add(Script) {}
    TvpScript::TBulkAdd Add;
};

TlvxExpressionCache::TlvxExpressionCache(TvpScript *AScript)
    : FMainScript(AScript), FScript(std::make_unique<TvpScript>()), m_bulk(std::make_unique<TBulk>(*FScript))
{
    // Set on the cache's own script, the one that compiles the expressions.
    FScript->ExtendedCharset = true;
}

TlvxExpressionCache::~TlvxExpressionCache() = default;

// Drops every cached key together with the compiled script code.
void TlvxExpressionCache::Clear()
{
    m_keys.clear();
    FScript->Clear();
}

void TlvxExpressionCache::SetCaseSensitive(bool Value)
{
    // Returns early when nothing changes; otherwise it copies every entry into a container ordered
    // by the new comparator, inserting them in the old order at the end.
    if (CaseSensitive() == Value)
        return;
    // In the old order, each after its equals: a stable sort.
    Keys keys(KeyOrder{Value});
    for (auto &k : m_keys)
        keys.emplace_hint(keys.end(), k.first, k.second);
    m_keys = std::move(keys);
}

// The function is named lv3f followed by N, and the language name is matched in any case. For N =
// 3 in PascalScript, "a+1" gives "function lv3f3: Variant; begin Result := a+1 end; begin end.".
// An unknown language gives an empty text, and Calc then leaves the script's lines unchanged.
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
    // Makes the caller's script the parent of the cache's script for this compile and run.
    FScript->Parent = AScript;
    // Inside a running procedure the key names it, so one expression met in
    // two event handlers is compiled once for each.
    QString key = Expression;
    if (FMainScript->ProgRunning() && !FMainScript->ProgName().isEmpty())
        key = FMainScript->ProgName() + QLatin1Char('.') + Expression;

    // lower_bound with no "key before found" test under the same comparator means an equal key
    // under the current case rule.
    const auto at = m_keys.lower_bound(key);
    TvpCustomVariable *entry = nullptr;
    if (at != m_keys.end() && !m_keys.key_comp()(key, at->first)) {
        entry = at->second;
    } else {
        // The function number comes from Count(), which is passed both to FunctionText and to the
        // FindLocal lookup below.
        const int n = Count();
        FScript->SyntaxType = FScriptLanguage;
        const QString text = FunctionText(n, Expression);
        if (!text.isEmpty())
            FScript->Lines = QStringList{text};
        const bool compiled = FScript->Compile();
        // The generated function lives in the cache's own script.
        entry = FScript->FindLocal(QStringLiteral("lv3f") + QString::number(n));
        // On failure nothing is cached, any half-built function is removed and freed, and the
        // error text joins the clExprError message, the expression and the compiler's error, so a
        // failing expression is compiled again on every call.
        if (!compiled || !entry) {
            if (entry) {
                FScript->Remove(entry);
                delete entry;
            }
            ErrorMsg = lvxResources()->Get(QStringLiteral("clExprError")) + QStringLiteral(" '") + Expression
                       + QStringLiteral("': ") + FScript->ErrorMsg;
            return Variant::Null();
        }
        m_keys.emplace(key, entry);
    }

    // The function runs outside the main script's procedure bookkeeping,
    // so an expression inside an event handler does not replace it as the
    // running procedure.
    TScopeGuard mainProg([this] { FMainScript->MainProg = true; });
    FMainScript->MainProg = false;
    Variant result;
    // Only Exception is caught; its message goes to ErrorMsg, and the result stays a default
    // Variant.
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
    // Suppression: the same text as the last value, with no reset pending, returns the last index
    // instead of adding. With suppression on, "A" then "A" both give 0; after ResetDuplicates, the
    // next "A" gets index 1.
    if (bSupressed && FItems->Count() > 0 && !FNeedReset && FItems->Get(FItems->Count() - 1) == S)
        return FItems->Count() - 1;
    FNeedReset = false;
    // A non-null object marks a value as final; Item relies on that.
    return FItems->AddObject(S, Final ? FinalFlag() : nullptr);
}

bool TlvxMacrosItem::IsFinal(int Index) const
{
    return FItems->GetObject(Index) != nullptr;
}

// Values not yet final read as empty, except while the parent is processing, when completion code
// needs them.
QString TlvxMacrosItem::Item(int Index) const
{
    if (IsFinal(Index) || (FParent && FParent->FProcessing))
        return FItems->Get(Index);
    return QString();
}

void TlvxMacrosItem::SetItem(int Index, const QString &Value)
{
    FItems->Put(Index, Value);
    // A value written during processing becomes final.
    if (FParent && FParent->FProcessing)
        FItems->PutObject(Index, FinalFlag());
}

TlvxPostProcessor::TlvxPostProcessor() : FMacroses(std::make_unique<TStringList>())
{
    // Sorted and case-insensitive, so GetItem finds a macro name in any case by binary search.
    FMacroses->SetSorted(true);
    FMacroses->SetCaseSensitive(false);
}

TlvxPostProcessor::~TlvxPostProcessor()
{
    // Clear also frees every macro item.
    Clear();
}

TlvxMacrosItem *TlvxPostProcessor::ItemAt(int Index) const
{
    return static_cast<TlvxMacrosItem *>(FMacroses->GetObject(Index));
}

// The list owns its items: each one is freed before the entries are dropped, and the nesting
// levels restart at zero.
void TlvxPostProcessor::Clear()
{
    for (int i = 0; i < FMacroses->Count(); ++i)
        delete ItemAt(i);
    FMacroses->Clear();
    FProcessList.clear();
    FGroupLevel = 0;
    FDataLevel = 0;
}

// Both levels never go below zero, however many leaves come.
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

// Always empty here.
QString TlvxPostProcessor::GetValue(int, int) const
{
    return QString();
}

int TlvxPostProcessor::Add(const QString &BandName, const QString &Name, const QString &Content,
                           TlvxProcessAtMode ProcessMode, TComponent *aComponent, bool bSupressed, bool bEmpty)
{
    // A new item records the current mode, component and nesting levels; an existing item keeps
    // the ones from its first Add.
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
    // The first non-empty band name sticks.
    if (!BandName.isEmpty() && item->FBandName.isEmpty())
        item->FBandName = BandName;
    const int before = item->Count();
    // Only items processed by default are final as soon as they are added.
    const int index = item->AddObject(Content, item->FProcessAt == paDefault, bSupressed);
    // A suppressed duplicate leaves the count unchanged, so it is neither emptied nor queued
    // again.
    const bool appended = item->Count() > before;
    // bEmpty keeps the slot but stores an empty text.
    if (appended && bEmpty)
        item->FItems->Put(index, QString());
    // Deferred items are queued, but never twice in a row; an item can still appear again after
    // others.
    if (item->FProcessAt != paDefault && appended && (FProcessList.isEmpty() || FProcessList.last() != item))
        FProcessList.append(item);
    return index;
}

// Clears every item's last index and component link.
void TlvxPostProcessor::ResetSuppressed()
{
    for (int i = 0; i < FMacroses->Count(); ++i) {
        ItemAt(i)->FLastIndex = -1;
        ItemAt(i)->FComponent = nullptr;
    }
}

// An empty band name resets every macro; otherwise only those recorded for that band.
void TlvxPostProcessor::ResetDuplicates(const QString &BandName)
{
    for (int i = 0; i < FMacroses->Count(); ++i)
        if (BandName.isEmpty() || ItemAt(i)->FBandName == BandName)
            ItemAt(i)->FNeedReset = true;
}

namespace {
// The group level of the view behind an item, or 0 when the base component is not a view.
int processingGroupLevel(const TlvxMacrosItem *Item)
{
    const auto *view = dynamic_cast<const TlvxView *>(Item->FBaseComponent);
    return view ? view->Processing()->GroupLevel : 0;
}
} // namespace

// Only views complete an item; any other base component makes this a no-op, although callers still
// remove the item.
void TlvxPostProcessor::Complete(TlvxMacrosItem *Item, TlvxComponent *AReport)
{
    if (auto *view = dynamic_cast<TlvxView *>(Item->FBaseComponent))
        view->ProcessDictionary(Item, AReport, this);
}

// paDataFinished matches on data level; paGroupFinished matches a view at the current group level,
// or a group level 0 whose recorded level equals it: with FGroupLevel 2, a view at 0 recorded at 2
// matches. Any other mode matches every item of that mode.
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
            // Removing without incrementing i keeps the next item from being skipped.
            FProcessList.removeAt(i);
        } else {
            ++i;
        }
    }
    // Finishing a group also leaves it, once the matching items are done.
    if (ProcessMode == paGroupFinished)
        LeaveGroup();
}

// Completes at most one item, the first deferred one based on that component, then returns.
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
    // Needs a named component, a macro of that name and a view.
    if (aComponent->Name().isEmpty())
        return false;
    TlvxMacrosItem *item = GetItem(aComponent->Name());
    auto *view = dynamic_cast<TlvxView *>(aComponent);
    if (!item || !view)
        return false;
    // A hidden duplicate is the caller's to free: it still holds the view.
    return view->LoadContentFromDictionary(nullptr, item);
}

// Each macro becomes a child named after it, with one "i" child per value in stored order, whose
// text is the escaped cnt attribute.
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

// Only "i" children are read, and every loaded value is final. A macro name already present has
// its item freed and replaced; the new item carries only the values, with parent, mode and levels
// left at their defaults.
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
    // The XML source is emptied once its macros are loaded.
    Item->Clear();
}
