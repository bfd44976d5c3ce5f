/*
 * Registers the report model with a script: constants, enumerations and sets, the model's classes
 * with their script ancestors, extra methods and properties for some classes, and a few global
 * functions. All of it happens in the TlvxClassFunctions constructor, in a fixed order: constants
 * and enumerations, then each entry of kClasses followed by any runtime classes anchored after it,
 * then the date and report-only functions, the two dialog controls and the global variables
 * object. Runtime classes come from a list that lvxSetRuntimeScriptClasses stores under a mutex;
 * the constructor works on a copy of it. ObjectList keeps one refillable list per component and
 * level flag for the Objects and AllObjects properties.
 */
#include "report/model/lvxClassRTTI.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/forms/Controls.h"
#include "platform/graphics/Pictures.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxDialogPage.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxVariables.h"
#include <cmath>
#include <functional>
#include <mutex>

// All registration runs in the module's constructor, so AScript already holds every constant,
// class and function when this returns.
TvpRTTIModule *lvxCreateClassFunctions(TvpScript *AScript)
{
    return new TlvxClassFunctions(AScript);
}

namespace {

// Taken by both lvxSetRuntimeScriptClasses and RuntimeScriptClasses, so a reader never sees the
// list while it is being replaced.
std::mutex g_runtimeClassesLock;
QList<TlvxRuntimeScriptClass> g_runtimeClasses;

// Returns a copy made under the lock, so the constructor can walk it and recurse without holding
// the mutex, and a later replacement cannot change the list mid-walk.
QList<TlvxRuntimeScriptClass> RuntimeScriptClasses()
{
    std::lock_guard guard(g_runtimeClassesLock);
    return g_runtimeClasses;
}
Variant Int(int32_t V)
{
    return Variant(V);
}

// Variant holds a double, so any precision a long double has beyond double is dropped here.
Variant Float(long double V)
{
    return Variant(double(V));
}

Variant Obj(const TObject *O)
{
    return vpObjectToVariant(O);
}

QString ArgText(TvpMethodHelper *C, int I)
{
    return C->GetVParam(I).ToString();
}

// Gives whatever vpVariantToObjectAs yields for a nil or mismatched argument; callers that cannot
// take that use Need instead, or test the result as GetList does.
template <class T> T *Arg(TvpMethodHelper *C, int I)
{
    return vpVariantToObjectAs<T>(C->GetVParam(I));
}

// An object argument the operation cannot do without: nil names the member
// instead of reaching the host.
template <class T> T *Need(TvpMethodHelper *C, int I)
{
    return vpRequiredObjectAs<T>(C->GetVParam(I), C->Name());
}

// Type decides the stored value: for "Integer" the constructor truncates Value to int32, while
// every other type keeps it as a double.
struct TConst {
    const char *Name;
    const char *Type;
    double Value;
};

// lv1in is 96 and lv1cm is 96/2.54, about 37.7953, so the lengths are in units of 96 per inch.
// lv01cm and lv01in are a tenth of those, and lv1CharX equals lv01in.
constexpr TConst kConsts[] = {
    {"lv01cm", "Extended", 3.77953}, {"lv1cm", "Extended", 37.7953}, {"lv01in", "Extended", 9.6},
    {"lv1in", "Extended", 96},       {"lv1CharX", "Extended", 9.6},  {"lv1CharY", "Extended", 17},
    {"clTransparent", "Integer", 536870911}, {"crHand", "Integer", 150}, {"crZoom", "Integer", 151},
    {"crFormat", "Integer", 152},
};

// IsSet picks AddEnumSet over AddEnum. Members is a single comma-separated text, handed to the
// script as it stands.
struct TEnumDecl {
    bool IsSet;
    const char *Type;
    const char *Members;
};

// Frame styles fsAltDot and fsSquare and the field type fftDateTime have no
// script names: scripts see them only as their numbers.
constexpr TEnumDecl kEnums[] = {
    {false, "TlvxStretchMode", "smDontStretch, smActualHeight, smMaxHeight"},
    {false, "TlvxShiftMode", "smDontShift, smAlways, smWhenOverlapped"},
    {false, "TlvxDuplexMode", "dmNone, dmVertical, dmHorizontal, dmSimplex"},
    {false, "TlvxAlign", "baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient, baHidden"},
    {false, "TlvxFrameStyle", "fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble"},
    {true, "TlvxFrameTypes", "ftLeft, ftRight, ftTop, ftBottom"},
    {true, "TlvxAnchors", "lvaLeft, lvaTop, lvaRight, lvaBottom"},
    {false, "TlvxHAlign", "haLeft, haRight, haCenter, haBlock"},
    {false, "TlvxVAlign", "vaTop, vaBottom, vaCenter"},
    {true, "TlvxRestrictions", "rfDontModify, rfDontSize, rfDontMove, rfDontDelete, rfDontEdit, rfDontEditInPreview, rfDontCopy"},
    {false, "TlvxShapeKind", "skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2"},
    {true, "TlvxPreviewButtons",
     "pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFind, pbOutline, pbPageSetup, pbTools, pbEdit, pbNavigator, "
     "pbExportQuick, pbNoClose, pbNoFullScreen, pbNoEmail, pbCopy, pbPaste, pbSelection, pbInplaceEdit"},
    {false, "TlvxZoomMode", "zmDefault, zmWholePage, zmPageWidth, zmManyPages"},
    {false, "TlvxPrintPages", "ppAll, ppOdd, ppEven"},
    {true, "TlvxDMPFontStyles", "fsxBold, fsxItalic, fsxUnderline, fsxSuperScript, fsxSubScript, fsxCondensed, fsxWide, fsx12cpi, fsx15cpi"},
    {false, "TlvxRangeBegin", "rbFirst, rbCurrent"},
    {false, "TlvxRangeEnd", "reLast, reCurrent, reCount"},
    {false, "TlvxFieldType", "fftNumeric, fftString, fftBoolean"},
    {false, "TlvxFormatKind", "fkText, fkNumeric, fkDateTime, fkBoolean"},
    {false, "TlvxFillType", "ftBrush, ftGradient, ftGlass"},
    {false, "TlvxPrintMode", "pmDefault, pmSplit, pmJoin, pmScale"},
    {true, "TlvxVisibilityTypes", "vsPreview, vsExport, vsPrint"},
    {false, "TlvxUnderlinesTextMode", "ulmNone, ulmUnderlinesAll, ulmUnderlinesText, ulmUnderlinesTextAndEmptyLines"},
};

// The model's classes in registration order with their ancestors; the
// runtime's come in after the class each names (lvxSetRuntimeScriptClasses).
// A class this program does not contain is looked up by name and left out;
// the fills come twice, the second time without effect.
struct TClassDecl {
    // Name is resolved through GetClass, except for TlvxCustomPreview. Ancestor is only the name
    // passed on to AddClass.
    const char *Name;
    const char *Ancestor;
};

// Besides naming classes, each entry is an anchor: after it is handled, runtime classes whose
// After equals its name are added, whether or not the class itself was found.
constexpr TClassDecl kClasses[] = {
    {"TJPEGImage", "TGraphic"}, {"TPngImage", "TGraphic"}, {"TlvxHyperlink", "TPersistent"},
    {"TlvxCustomFill", "TPersistent"}, {"TlvxBrushFill", "TlvxCustomFill"}, {"TlvxGradientFill", "TlvxCustomFill"},
    {"TlvxGlassFill", "TlvxCustomFill"}, {"TlvxFillGaps", "TPersistent"}, {"TWideStrings", "TPersistent"},
    {"TlvxCustomFill", "TPersistent"}, {"TlvxBrushFill", "TlvxCustomFill"}, {"TlvxGradientFill", "TlvxCustomFill"},
    {"TlvxGlassFill", "TlvxCustomFill"},
    {"TlvxComponent", "TComponent"}, {"TlvxReportComponent", "TlvxComponent"},
    {"TlvxDialogComponent", "TlvxReportComponent"}, {"TlvxDataSet", "TlvxDialogComponent"},
    {"TlvxUserDataSet", "TlvxDataSet"}, {"TlvxCustomDBDataSet", "TlvxDataSet"},
    {"TlvxDialogControl", "TlvxReportComponent"}, {"TlvxFrameLine", "TPersistent"}, {"TlvxFrame", "TPersistent"},
    {"TlvxView", "TlvxReportComponent"}, {"TlvxShapeView", "TlvxView"}, {"TlvxStretcheable", "TlvxView"},
    {"TlvxHighlight", "TPersistent"}, {"TlvxFormat", "TPersistent"}, {"TlvxCustomMemoView", "TlvxStretcheable"},
    {"TlvxMemoView", "TlvxCustomMemoView"}, {"TlvxSysMemoView", "TlvxCustomMemoView"},
    {"TlvxCustomLineView", "TlvxStretcheable"},
    {"TlvxLineView", "TlvxCustomLineView"}, 
    {"TlvxPictureView", "TlvxView"}, {"TlvxSubreport", "TlvxView"}, {"TlvxBand", "TlvxReportComponent"},
    {"TlvxDataBand", "TlvxBand"}, {"TlvxHeader", "TlvxBand"}, {"TlvxFooter", "TlvxBand"},
    {"TlvxMasterData", "TlvxDataBand"}, {"TlvxDetailData", "TlvxDataBand"}, {"TlvxSubdetailData", "TlvxDataBand"},
    {"TlvxDataBand4", "TlvxDataBand"}, {"TlvxDataBand5", "TlvxDataBand"}, {"TlvxDataBand6", "TlvxDataBand"},
    {"TlvxPageHeader", "TlvxBand"}, {"TlvxPageFooter", "TlvxBand"}, {"TlvxColumnHeader", "TlvxBand"},
    {"TlvxColumnFooter", "TlvxBand"}, {"TlvxGroupHeader", "TlvxBand"}, {"TlvxGroupFooter", "TlvxBand"},
    {"TlvxReportTitle", "TlvxBand"}, {"TlvxReportSummary", "TlvxBand"}, {"TlvxChild", "TlvxBand"},
    {"TlvxOverlay", "TlvxBand"}, {"TlvxPage", "TlvxComponent"}, {"TlvxReportPage", "TlvxPage"},
    {"TlvxCustomPreview", "TCustomControl"}, {"TlvxCustomPreviewPages", "TObject"},
    {"TlvxDialogPage", "TlvxPage"}, 
    {"TlvxDataPage", "TlvxPage"}, {"TlvxEngineOptions", "TPersistent"}, {"TlvxPrintOptions", "TPersistent"},
    {"TlvxPreviewOptions", "TPersistent"}, {"TlvxReportOptions", "TPersistent"},
    {"TlvxVariable", "TCollectionItem"}, {"TlvxVariables", "TCollection"}, {"TlvxStyleItem", "TCollectionItem"},
    {"TlvxStyles", "TCollection"}, {"TlvxVariablesArray", "TCollection"}, {"TlvxReport", "TlvxComponent"},
    {"TlvxPostProcessor", "TPersistent"}, {"TlvxCustomEngine", "TPersistent"}, 
    {"TlvxCustomOutline", "TPersistent"}, 
};

// The preview control is a Qt widget, not an object of the framework, and
// no preview ever reaches a script: scripts know its class by name, as a
// window control that cannot be created.
TClass CustomPreviewClass()
{
    // A function-local static is built once, and its address stays valid for the whole run, so the
    // script can keep pointing at it.
    static const TClassInfo info("TlvxCustomPreview", TCustomControl::StaticClass(), nullptr, nullptr);
    return &info;
}

// Day, month or year through the date's text, as the formatted date is
// what a user reads.
Variant DatePart(const Variant &Date, const char *Format)
{
    // With "d", a date on the seventh of a month formats as "7", which StrToInt turns into 7. "m"
    // and "yyyy" yield the month and year the same way.
    return Int(StrToInt(FormatDateTime(QString::fromLatin1(Format), Date.ToDateTime())));
}

using C_ = TvpMethodHelper;

// Adds the constructor, the list methods, and the Objects, Strings and Text accessors to the wide
// string list. Stream arguments go through Need, so a nil stream is reported under the member's
// name.
void BindWideStrings(TvpClassVariable *c)
{
    using W = TlvxWideStrings;
    TvpClassBinder<W>(c)
        .Constructor("constructor Create", [](C_ *) { return Obj(new TlvxWideStrings()); })
        .Method("function Add(const S: string): Integer", [](W *o, C_ *C) { return Int(o->Add(ArgText(C, 0))); })
        .Method("function AddObject(const S: string; AObject: TObject): Integer",
                [](W *o, C_ *C) { return Int(o->AddObject(ArgText(C, 0), vpVariantToObject(C->GetVParam(1)))); })
        .Method("procedure Clear", [](W *o, C_ *) { o->Clear(); })
        .Method("procedure Delete(Index: Integer)", [](W *o, C_ *C) { o->Delete(C->GetVParam(0).ToInt32()); })
        .Method("function IndexOf(const S: string): Integer", [](W *o, C_ *C) { return Int(o->IndexOf(ArgText(C, 0))); })
        .Method("procedure Insert(Index: Integer; const S: string)",
                [](W *o, C_ *C) { o->Insert(C->GetVParam(0).ToInt32(), ArgText(C, 1)); })
        .Method("procedure LoadFromFile(const FileName: string)", [](W *o, C_ *C) { o->LoadFromFile(ArgText(C, 0)); })
        .Method("procedure LoadFromStream(Stream: TStream)", [](W *o, C_ *C) { o->LoadFromStream(Need<TStream>(C, 0)); })
        .Method("procedure SaveToFile(const FileName: string)", [](W *o, C_ *C) { o->SaveToFile(ArgText(C, 0)); })
        .Method("procedure SaveToStream(Stream: TStream)", [](W *o, C_ *C) { o->SaveToStream(Need<TStream>(C, 0)); })
        .Property("Count", "Integer", [](W *o) { return Int(o->Count()); })
        .Indexed(
            "Objects", "Integer", "TObject", [](W *o, C_ *C) { return Obj(o->GetObject(C->GetVParam(0).ToInt32())); },
            [](W *o, C_ *C) { o->PutObject(C->GetVParam(0).ToInt32(), vpVariantToObject(C->GetVParam(1))); })
        .Default(
            "Strings", "Integer", "string",
            [](W *o, C_ *C) {
                // With Count 3, the indexes 0 to 2 read normally and 3 raises the list index error
                // before Get runs. The setter below leaves its index check to Put.
                const int i = C->GetVParam(0).ToInt32();
                if (i < 0 || i >= o->Count())
                    throw EListError(ListIndexErrorText(i));
                return Variant(o->Get(i));
            },
            [](W *o, C_ *C) { o->Put(C->GetVParam(0).ToInt32(), ArgText(C, 1)); })
        .Property(
            "Text", "string", [](W *o) { return Variant(o->Text()); },
            [](W *o, const Variant &V) { o->SetText(V.ToString()); });
}

// Every member forwards straight to the data set. The indexed properties take a field name, and
// FieldType returns the enum's ordinal, which follows the TlvxFieldType order declared in kEnums.
void BindDataSet(TvpClassVariable *c)
{
    using D = TlvxDataSet;
    TvpClassBinder<D>(c)
        .Method("procedure Open", [](D *o, C_ *) { o->Open(); })
        .Method("procedure Close", [](D *o, C_ *) { o->Close(); })
        .Method("procedure First", [](D *o, C_ *) { o->First(); })
        .Method("procedure Next", [](D *o, C_ *) { o->Next(); })
        .Method("procedure Prior", [](D *o, C_ *) { o->Prior(); })
        .Method("function Eof: Boolean", [](D *o, C_ *) { return Variant(o->Eof()); })
        .Method("function FieldsCount: Integer", [](D *o, C_ *) { return Int(o->FieldsCount()); })
        .Method("function HasField(const fName: String): Boolean",
                [](D *o, C_ *C) { return Variant(o->HasField(ArgText(C, 0))); })
        .Method("function IsBlobField(const fName: String): Boolean",
                [](D *o, C_ *C) { return Variant(o->IsBlobField(ArgText(C, 0))); })
        .Method("function RecordCount: Integer", [](D *o, C_ *) { return Int(o->RecordCount()); })
        .Method("procedure GetFieldList(List: TStrings)", [](D *o, C_ *C) { o->GetFieldList(Need<TStrings>(C, 0)); })
        .Property("RecNo", "Integer", [](D *o) { return Int(o->RecNo()); })
        .Indexed("DisplayText", "String", "String", [](D *o, C_ *C) { return Variant(o->DisplayText(ArgText(C, 0))); })
        .Indexed("DisplayWidth", "String", "Integer", [](D *o, C_ *C) { return Int(o->DisplayWidth(ArgText(C, 0))); })
        .Indexed("FieldType", "String", "TlvxFieldType",
                 [](D *o, C_ *C) { return Int(int32_t(o->FieldType(ArgText(C, 0)))); })
        .Indexed("Value", "String", "Variant", [](D *o, C_ *C) { return o->Value(ArgText(C, 0)); });
}

// Text and AnsiText give two views of one memo text. AnsiText hands out its bytes as a Latin-1
// string tagged varString, which is the case the Text setter treats as 8-bit.
void BindMemoView(TvpClassVariable *c)
{
    using M = TlvxCustomMemoView;
    TvpClassBinder<M>(c)
        .Method("function CalcWidth: Extended", [](M *o, C_ *) { return Float(o->CalcWidth()); })
        .Property(
            "Text", "String", [](M *o) { return Variant(o->Text()); },
            [](M *o, const Variant &V) {
                // An 8-bit text is in the code page of the memo's own charset.
                const int charset = o->Font()->Charset();
                // toLatin1 gets back the raw bytes, one per character, from a varString, and
                // lvxAnsiToUnicode decodes them in the memo font's charset. A wide string, or a
                // memo on DEFAULT_CHARSET, is stored unchanged.
                if (charset != DEFAULT_CHARSET && V.VarType() == varString)
                    o->SetText(lvxAnsiToUnicode(V.ToString().toLatin1(), charset));
                else
                    o->SetText(V.ToString());
            })
        .Property(
            "AnsiText", "String",
            [](M *o) { return Variant::FromString(QString::fromLatin1(o->AnsiText()), varString); },
            [](M *o, const Variant &V) { o->SetAnsiText(V.ToString().toLatin1()); })
        .Property(
            "Lines", "TWideStrings", [](M *o) { return Obj(o->Lines()); },
            [](M *o, const Variant &V) {
                // Copies the contents into the memo's own list, which stays in place. A nil value
                // or an object that is not a TlvxWideStrings is ignored without error.
                if (auto *lines = vpVariantToObjectAs<TlvxWideStrings>(V))
                    o->Lines()->Assign(lines);
            })
        .Property("Value", "Variant", [](M *o) { return o->Value(); });
}

// The constructor uses Arg, so a script may create styles with a nil report.
void BindStyles(TvpClassVariable *c)
{
    using S = TlvxStyles;
    TvpClassBinder<S>(c)
        .Constructor("constructor Create(AReport: TlvxReport)",
                     [](C_ *C) { return Obj(new TlvxStyles(Arg<TlvxReport>(C, 0))); })
        .Method("function Add: TlvxStyleItem", [](S *o, C_ *) { return Obj(o->Add()); })
        .Method("function Find(const Name: String): TlvxStyleItem",
                [](S *o, C_ *C) { return Obj(o->Find(ArgText(C, 0))); })
        .Method("procedure Apply", [](S *o, C_ *) { o->Apply(); })
        .Method("procedure GetList(List: TStrings)",
                [](S *o, C_ *C) {
                    // GetList fills a Qt list first. The script's TStrings is then cleared and
                    // refilled in that order, and with a nil list the names are simply dropped.
                    QStringList names;
                    o->GetList(names);
                    if (auto *list = Arg<TStrings>(C, 0)) {
                        list->Clear();
                        for (const QString &n : names)
                            list->Add(n);
                    }
                })
        .Method("procedure LoadFromFile(const FileName: String)", [](S *o, C_ *C) { o->LoadFromFile(ArgText(C, 0)); })
        .Method("procedure LoadFromStream(Stream: TStream)", [](S *o, C_ *C) { o->LoadFromStream(Need<TStream>(C, 0)); })
        .Method("procedure SaveToFile(const FileName: String)", [](S *o, C_ *C) { o->SaveToFile(ArgText(C, 0)); })
        .Method("procedure SaveToStream(Stream: TStream)", [](S *o, C_ *C) { o->SaveToStream(Need<TStream>(C, 0)); })
        // Scripts have always been able to write here; a style is not
        // replaced through its index, so the assignment changes nothing.
        .Default(
            "Items", "Integer", "TlvxStyleItem", [](S *o, C_ *C) { return Obj(o->Items(C->GetVParam(0).ToInt32())); },
            [](S *, C_ *) {});
}

// Variables and Styles are read-only properties: scripts get the report's own objects and change
// them in place, never replace them.
void BindReport(TvpClassVariable *c)
{
    using R = TlvxReport;
    TvpClassBinder<R>(c)
        .Method("function Calc(const Expr: String): Variant",
                [](R *o, C_ *C) { return o->Calc(ArgText(C, 0), TlvxReport::CalcMarker()); })
        .Method("function GetDataset(const Alias: String): TlvxDataset",
                [](R *o, C_ *C) { return Obj(o->GetDataset(ArgText(C, 0))); })
        .Method("function LoadFromFile(const FileName: String): Boolean",
                [](R *o, C_ *C) { return Variant(o->LoadFromFile(ArgText(C, 0), false)); })
        .Method("procedure SaveToFile(const FileName: String)", [](R *o, C_ *C) { o->SaveToFile(ArgText(C, 0)); })
        .Method("procedure ShowReport", [](R *o, C_ *) { o->ShowReport(true); })
        .Property(
            "Terminated", "Boolean", [](R *o) { return Variant(o->Terminated()); },
            [](R *o, const Variant &V) { o->SetTerminated(V.ToBool()); })
        .Property("Variables", "TlvxVariables", [](R *o) { return Obj(o->Variables()); })
        .Property("Styles", "TlvxStyles", [](R *o) { return Obj(o->Styles()); });
}

// Wherever the engine has no preview pages, AddAnchor does nothing, GetAnchorPage answers 0 and
// GetPostProcessor answers nil, so none of them reaches a null pointer.
void BindEngine(TvpClassVariable *c)
{
    using E = TlvxCustomEngine;
    TvpClassBinder<E>(c)
        .Method("procedure AddAnchor(const Text: String)",
                [](E *o, C_ *C) {
                    if (TlvxCustomPreviewPages *p = o->PreviewPages())
                        p->AddAnchor(ArgText(C, 0));
                })
        .Method("procedure NewPage", [](E *o, C_ *) { o->NewPage(); })
        .Method("procedure NewColumn", [](E *o, C_ *) { o->NewColumn(); })
        .Method("procedure ShowBand(Band: TlvxBand)", [](E *o, C_ *C) { o->ShowBand(Arg<TlvxBand>(C, 0)); })
        .Method("procedure StopReport", [](E *o, C_ *) { o->StopReport(); })
        .Method("function FreeSpace: Extended", [](E *o, C_ *) { return Float(o->FreeSpace()); })
        .Method("function GetAnchorPage(const Text: String): Integer",
                [](E *o, C_ *C) {
                    TlvxCustomPreviewPages *p = o->PreviewPages();
                    return p ? Int(p->GetAnchorPage(ArgText(C, 0))) : Int(0);
                })
        .Method("function GetPostProcessor: TlvxPostProcessor",
                [](E *o, C_ *) { return Obj(o->PreviewPages() ? o->PreviewPages()->PostProcessor() : nullptr); })
        .Method("procedure ProcessObject(ReportObject: TlvxView)",
                [](E *o, C_ *C) { o->ProcessObject(Need<TlvxView>(C, 0)); });
}

// The aggregates and IIF need a report: the report registers working ones
// of the same names in its own script, which scripts find first. Here they
// only answer 0, as they always have outside a report.
const char *const kReportOnlyFunctions[][2] = {
    {"function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", "ctOther"},
    {"function SUM(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
    {"function AVG(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
    {"function MIN(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
    {"function MAX(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
    {"function COUNT(Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
};
} // namespace

// Replaces the whole list. Only modules constructed after this call see the new classes, since
// each constructor reads its copy once.
void lvxSetRuntimeScriptClasses(QList<TlvxRuntimeScriptClass> Classes)
{
    std::lock_guard guard(g_runtimeClassesLock);
    g_runtimeClasses = std::move(Classes);
}

TlvxClassFunctions::~TlvxClassFunctions() = default;

// Every step registers into s. The members and runtimeMembers tables live only for this
// constructor, but the lambdas they hold are handed to the binders while it runs.
TlvxClassFunctions::TlvxClassFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    TvpScript *s = AScript;
    auto str = [](const char *t) { return QString::fromLatin1(t); };
    // The members each class adds besides its published properties.
    const std::pair<TClass, std::function<void(TvpClassVariable *)>> members[] = {
        {TWideStrings::StaticClass(), BindWideStrings},
        {TlvxComponent::StaticClass(), [this](TvpClassVariable *c) { BindComponent(c); }},
        {TlvxDataSet::StaticClass(), BindDataSet},
        {TlvxDialogControl::StaticClass(),
         [](TvpClassVariable *c) {
             TvpClassBinder<TlvxDialogControl>(c).Method("procedure SetFocus",
                                                         [](TlvxDialogControl *o, C_ *) { o->SetFocus(); });
         }},
        {TlvxView::StaticClass(),
         [](TvpClassVariable *c) {
             TvpClassBinder<TlvxView>(c).Property(
                 "TagStr", "String", [](TlvxView *o) { return Variant(o->TagStr()); },
                 [](TlvxView *o, const Variant &V) { o->SetTagStr(V.ToString()); });
         }},
        {TlvxStretcheable::StaticClass(),
         [](TvpClassVariable *c) {
             TvpClassBinder<TlvxStretcheable>(c).Method("function CalcHeight: Extended",
                                                        [](TlvxStretcheable *o, C_ *) { return Float(o->CalcHeight()); });
         }},
        {TlvxCustomMemoView::StaticClass(), BindMemoView},
        {TlvxPictureView::StaticClass(),
         [](TvpClassVariable *c) {
             TvpClassBinder<TlvxPictureView>(c).Method(
                 "procedure LoadFromFile(filename: String)",
                 [](TlvxPictureView *o, C_ *C) { o->Picture()->LoadFromFile(ArgText(C, 0)); });
         }},
        {TlvxBand::StaticClass(),
         [](TvpClassVariable *c) {
             TvpClassBinder<TlvxBand>(c)
                 .Method("procedure AlignChildren", [](TlvxBand *o, C_ *) { o->AlignChildren(true, 0); })
                 .Property("Overflow", "Boolean", [](TlvxBand *o) { return Variant(o->Overflow()); });
         }},
        {TlvxReportPage::StaticClass(),
         [](TvpClassVariable *c) {
             TvpClassBinder<TlvxReportPage>(c).Method("procedure AlignChildren",
                                                      [](TlvxReportPage *o, C_ *) { o->AlignChildren(true, 0); });
         }},
        {TlvxDialogPage::StaticClass(),
         [](TvpClassVariable *c) {
             TvpClassBinder<TlvxDialogPage>(c)
                 .Method("function ShowModal: Integer", [](TlvxDialogPage *o, C_ *) { return Int(o->ShowModal()); })
                 .Property(
                     "ModalResult", "Integer", [](TlvxDialogPage *o) { return Int(o->ModalResult()); },
                     [](TlvxDialogPage *o, const Variant &V) { o->SetModalResult(V.ToInt32()); });
         }},
        {TlvxEngineOptions::StaticClass(),
         [](TvpClassVariable *c) {
             TvpClassBinder<TlvxEngineOptions>(c).Property(
                 "DestroyForms", "Boolean", [](TlvxEngineOptions *o) { return Variant(o->DestroyForms()); },
                 [](TlvxEngineOptions *o, const Variant &V) { o->SetDestroyForms(V.ToBool()); });
         }},
        {TlvxVariables::StaticClass(),
         [](TvpClassVariable *c) {
             TvpClassBinder<TlvxVariables>(c)
                 .Constructor("constructor Create",
                              [](C_ *C) { return Obj(C->ConstructedClass()->Create(nullptr)); })
                 .Default(
                     "Variables", "String", "Variant",
                     [](TlvxVariables *o, C_ *C) { return o->Variables(ArgText(C, 0)); },
                     [](TlvxVariables *o, C_ *C) { o->SetVariables(ArgText(C, 0), C->GetVParam(1)); });
         }},
        {TlvxStyles::StaticClass(), BindStyles},
        {TlvxVariablesArray::StaticClass(),
         [](TvpClassVariable *c) {
             TvpClassBinder<TlvxVariablesArray>(c)
                 .Constructor("constructor Create",
                              [](C_ *C) { return Obj(C->ConstructedClass()->Create(nullptr)); })
                 .Default(
                     "Variables", "Variant", "Variant",
                     [](TlvxVariablesArray *o, C_ *C) { return o->Variables(C->GetVParam(0)); },
                     [](TlvxVariablesArray *o, C_ *C) { o->SetVariables(C->GetVParam(0), C->GetVParam(1)); });
         }},
        {TlvxReport::StaticClass(), BindReport},
        {TlvxPostProcessor::StaticClass(),
         [](TvpClassVariable *c) {
             TvpClassBinder<TlvxPostProcessor>(c).Method(
                 "function GetMacroList(const MacroName: String): TWideStrings",
                 [](TlvxPostProcessor *o, C_ *C) { return Obj(o->GetMacroList(ArgText(C, 0))); });
         }},
        {TlvxCustomEngine::StaticClass(), BindEngine},
        {TlvxCustomOutline::StaticClass(),
         [](TvpClassVariable *c) {
             using O = TlvxCustomOutline;
             TvpClassBinder<O>(c)
                 .Method("procedure AddItem(const Text: String)",
                         [](O *o, C_ *C) {
                             TlvxCustomEngine *engine = o->Engine();
                             const long double y = engine ? engine->CurY() : 0;
                             o->AddItem(ArgText(C, 0), int(std::nearbyint(double(y))));
                         })
                 .Method("procedure LevelRoot", [](O *o, C_ *) { o->LevelRoot(); })
                 .Method("procedure LevelUp", [](O *o, C_ *) { o->LevelUp(); });
         }},
    };
    // Members a runtime class gets by the model class it names (TlvxRuntimeScriptClass::Members).
    const std::pair<TClass, std::function<void(TvpClassVariable *)>> runtimeMembers[] = {
        // The runtime's prepared pages get their base's members.
        {TlvxCustomPreviewPages::StaticClass(),
         [](TvpClassVariable *c) {
             using P = TlvxCustomPreviewPages;
             TvpClassBinder<P>(c)
                 .Method("procedure ModifyObject(Component: TlvxComponent)",
                         [](P *o, C_ *C) { o->ModifyObject(Arg<TlvxComponent>(C, 0)); })
                 .Property("Count", "Integer", [](P *o) { return Int(o->Count()); })
                 .Property(
                     "CurPage", "Integer", [](P *o) { return Int(o->CurPage()); },
                     [](P *o, const Variant &V) { o->SetCurPage(V.ToInt32()); })
                 .Indexed("Page", "Integer", "TlvxReportPage",
                          [](P *o, C_ *C) { return Obj(o->Page(C->GetVParam(0).ToInt32())); });
         }},
    };

    // crHand's 150 becomes int32 150, while an Extended entry such as lv1cm keeps 37.7953 as a
    // double.
    for (const TConst &c : kConsts) {
        const QString type = str(c.Type);
        s->AddConst(str(c.Name), type, type == QLatin1String("Integer") ? Variant(int32_t(c.Value)) : Variant(c.Value));
    }
    for (const TEnumDecl &e : kEnums) {
        if (e.IsSet)
            s->AddEnumSet(str(e.Type), str(e.Members));
        else
            s->AddEnum(str(e.Type), str(e.Members));
    }

    // Gives nullptr and binds nothing when the class is not registered or AddClass refuses it.
    // Extra members bind only on exact class equality, so a descendant gets none of them through
    // this table.
    auto addClass = [&](TClass cls, const char *Ancestor) -> TvpClassVariable * {
        if (!cls)
            return nullptr;
        TvpClassVariable *c = s->AddClass(cls, str(Ancestor));
        if (!c)
            return nullptr;
        for (const auto &[bound, bind] : members)
            if (cls == bound)
                bind(c);
        return c;
    };
    // A runtime class is left out while it is unregistered, as a model one.
    const QList<TlvxRuntimeScriptClass> runtime = RuntimeScriptClasses();
    // Depth-first: once a runtime class has been handled, the ones anchored after it are added
    // straight away, which lets a runtime class anchor on another runtime class.
    std::function<void(const QString &)> addRuntimeAfter = [&](const QString &Anchor) {
        for (const TlvxRuntimeScriptClass &r : runtime) {
            if (Anchor != QLatin1String(r.After))
                continue;
            // Looks the class up by its name instead of using r.Class directly, so an unregistered
            // runtime class gives null and is left out. runtimeMembers binds only when r.Members
            // is set and equals the table's class exactly.
            if (TvpClassVariable *c = addClass(GetClass(r.Class->ClassName()), r.Ancestor))
                for (const auto &[bound, bind] : runtimeMembers)
                    if (r.Members && r.Members == bound)
                        bind(c);
            // Runs even when addClass failed, so classes anchored after a left-out runtime class
            // are still tried.
            addRuntimeAfter(r.Class->ClassName());
        }
    };
    // Checked once, before any model class is added, so the TPersistent the loop itself registers
    // does not count here.
    const bool knowsPersistent = s->FindClass(QStringLiteral("TPersistent")) != nullptr;
    for (const TClassDecl &d : kClasses) {
        const QString name = str(d.Name);
        // TWideStrings is left out when the script has no TPersistent of its own.
        if (name == QLatin1String("TWideStrings") && !knowsPersistent)
            continue;
        // The preview gets its stand-alone class info, since the registry is not searched for it.
        addClass(name == QLatin1String("TlvxCustomPreview") ? CustomPreviewClass() : GetClass(name), d.Ancestor);
        // Runs for every entry, so runtime classes anchored on a class that was left out are still
        // added.
        addRuntimeAfter(name);
    }

    vpAddFunction(
        s, "function DayOf(Date: TDateTime): Integer", [](C_ *C) { return DatePart(C->GetVParam(0), "d"); },
        str("ctDate"));
    vpAddFunction(
        s, "function MonthOf(Date: TDateTime): Integer", [](C_ *C) { return DatePart(C->GetVParam(0), "m"); },
        str("ctDate"));
    vpAddFunction(
        s, "function YearOf(Date: TDateTime): Integer", [](C_ *C) { return DatePart(C->GetVParam(0), "yyyy"); },
        str("ctDate"));
    // Each stub answers 0 whatever its arguments. The second text of each row is the category
    // handed to vpAddFunction.
    for (const auto &f : kReportOnlyFunctions)
        vpAddFunction(s, f[0], [](C_ *) { return Int(0); }, str(f[1]));

    // The program's own dialog controls: every member they add is
    // published, so they need no handler.
    s->AddClass(TlvxButtonControl::StaticClass(), QStringLiteral("TlvxDialogControl"));
    // Both controls name TlvxDialogControl as their ancestor, which kClasses registered earlier,
    // so they also get its SetFocus method.
    s->AddClass(TlvxEditControl::StaticClass(), QStringLiteral("TlvxDialogControl"));

    // Comes last, after every class, so the script already knows the variables' class when it gets
    // this object.
    s->AddObject(QStringLiteral("lvxGlobalVariables"), lvxGlobalVariables());
}

// vpInstanceAs checks that Component is a TlvxComponent, using "OBJECTS" as the name. One list is
// kept for each component and flag in m_lists and refilled on every read, so a script holding a
// list from an earlier read sees it change. Entries are never removed here.
TList *TlvxClassFunctions::ObjectList(TObject *Component, bool AllLevels)
{
    auto *c = vpInstanceAs<TlvxComponent>(Component, QStringLiteral("OBJECTS"));
    std::shared_ptr<TList> &list = m_lists[qMakePair(static_cast<const TObject *>(c), AllLevels)];
    if (!list)
        list = std::make_shared<TList>();
    // Emptying the list before it is refilled keeps it from holding objects from an earlier read
    // alongside the current ones.
    list->Clear();
    if (AllLevels) {
        // AllLevels collects every descendant through AllObjects. Otherwise only the direct
        // children of Objects are copied, one by one.
        for (TlvxComponent *o : c->AllObjects())
            list->Add(o);
    } else {
        for (int i = 0; i < c->Objects().Count(); ++i)
            list->Add(c->Objects().Items(i));
    }
    return list.get();
}

// A member function rather than a free one, since Objects and AllObjects capture this to reach
// ObjectList and its cache.
void TlvxClassFunctions::BindComponent(TvpClassVariable *Class)
{
    using T = TlvxComponent;
    TvpClassBinder<T>(Class)
        .Method("procedure Clear", [](T *o, C_ *) { o->Clear(); })
        .Method("function FindObject(s: String): TlvxComponent", [](T *o, C_ *C) { return Obj(o->FindObject(ArgText(C, 0))); })
        .Method("procedure LoadFromStream(Stream: TStream)", [](T *o, C_ *C) { o->LoadFromStream(Need<TStream>(C, 0)); })
        .Method("procedure SaveToStream(Stream: TStream; SaveChildren: Boolean = True)",
                [](T *o, C_ *C) { o->SaveToStream(Need<TStream>(C, 0), C->GetVParam(1).ToBool(), false, false); })
        .Method("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Extended)",
                [](T *o, C_ *C) {
                    // All four bounds are converted to double before SetBounds, so integer script
                    // arguments are accepted as well.
                    o->SetBounds(C->GetVParam(0).ToDouble(), C->GetVParam(1).ToDouble(), C->GetVParam(2).ToDouble(),
                                 C->GetVParam(3).ToDouble());
                })
        .Property("Objects", "TList", [this](T *o) { return Obj(ObjectList(o, false)); })
        .Property("AllObjects", "TList", [this](T *o) { return Obj(ObjectList(o, true)); })
        .Property(
            "Parent", "TlvxComponent", [](T *o) { return Obj(o->Parent()); },
            [](T *o, const Variant &V) { o->SetParent(vpVariantToObjectAs<TlvxComponent>(V)); })
        .Property("Page", "TlvxPage", [](T *o) { return Obj(o->Page()); })
        .Property("AbsLeft", "Extended", [](T *o) { return Float(o->AbsLeft()); })
        .Property("AbsTop", "Extended", [](T *o) { return Float(o->AbsTop()); });
}
