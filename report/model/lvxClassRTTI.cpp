#include "report/model/lvxClassRTTI.h"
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
#include "report/runtime/lvxPreviewPages.h"
#include <cmath>

TvpRTTIModule *lvxCreateClassFunctions(TvpScript *AScript)
{
    return new TlvxClassFunctions(AScript);
}

namespace {
bool Is(const QString &Name, const char *What)
{
    return Name == QLatin1String(What);
}

Variant Int(int32_t V)
{
    return Variant(V);
}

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

template <class T> T *Arg(TvpMethodHelper *C, int I)
{
    return vpVariantToObjectAs<T>(C->GetVParam(I));
}

struct TConst {
    const char *Name;
    const char *Type;
    double Value;
};

constexpr TConst kConsts[] = {
    {"lv01cm", "Extended", 3.77953}, {"lv1cm", "Extended", 37.7953}, {"lv01in", "Extended", 9.6},
    {"lv1in", "Extended", 96},       {"lv1CharX", "Extended", 9.6},  {"lv1CharY", "Extended", 17},
    {"clTransparent", "Integer", 536870911}, {"crHand", "Integer", 150}, {"crZoom", "Integer", 151},
    {"crFormat", "Integer", 152},
};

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

// The classes in registration order with their ancestors. A class this
// program does not contain is looked up by name and left out; the fills
// come twice, the second time without effect.
struct TClassDecl {
    const char *Name;
    const char *Ancestor;
};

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
    {"TlvxDMPMemoView", "TlvxCustomMemoView"}, {"TlvxCustomLineView", "TlvxStretcheable"},
    {"TlvxLineView", "TlvxCustomLineView"}, {"TlvxDMPLineView", "TlvxCustomLineView"}, {"TlvxDMPCommand", "TlvxView"},
    {"TlvxPictureView", "TlvxView"}, {"TlvxSubreport", "TlvxView"}, {"TlvxBand", "TlvxReportComponent"},
    {"TlvxDataBand", "TlvxBand"}, {"TlvxHeader", "TlvxBand"}, {"TlvxFooter", "TlvxBand"},
    {"TlvxMasterData", "TlvxDataBand"}, {"TlvxDetailData", "TlvxDataBand"}, {"TlvxSubdetailData", "TlvxDataBand"},
    {"TlvxDataBand4", "TlvxDataBand"}, {"TlvxDataBand5", "TlvxDataBand"}, {"TlvxDataBand6", "TlvxDataBand"},
    {"TlvxPageHeader", "TlvxBand"}, {"TlvxPageFooter", "TlvxBand"}, {"TlvxColumnHeader", "TlvxBand"},
    {"TlvxColumnFooter", "TlvxBand"}, {"TlvxGroupHeader", "TlvxBand"}, {"TlvxGroupFooter", "TlvxBand"},
    {"TlvxReportTitle", "TlvxBand"}, {"TlvxReportSummary", "TlvxBand"}, {"TlvxChild", "TlvxBand"},
    {"TlvxOverlay", "TlvxBand"}, {"TlvxPage", "TlvxComponent"}, {"TlvxReportPage", "TlvxPage"},
    {"TlvxCustomPreview", "TCustomControl"}, {"TlvxCustomPreviewPages", "TObject"},
    {"TlvxPreviewPages", "TlvxCustomPreviewPages"}, {"TlvxDialogPage", "TlvxPage"}, {"TlvxDMPPage", "TlvxReportPage"},
    {"TlvxDataPage", "TlvxPage"}, {"TlvxEngineOptions", "TPersistent"}, {"TlvxPrintOptions", "TPersistent"},
    {"TlvxPreviewOptions", "TPersistent"}, {"TlvxReportOptions", "TPersistent"},
    {"TlvxVariable", "TCollectionItem"}, {"TlvxVariables", "TCollection"}, {"TlvxStyleItem", "TCollectionItem"},
    {"TlvxStyles", "TCollection"}, {"TlvxVariablesArray", "TCollection"}, {"TlvxReport", "TlvxComponent"},
    {"TlvxPostProcessor", "TPersistent"}, {"TlvxCustomEngine", "TPersistent"}, {"TlvxEngine", "TlvxCustomEngine"},
    {"TlvxCustomOutline", "TPersistent"}, {"TlvxOutline", "TlvxCustomOutline"},
};

// The preview control is a Qt widget, not an object of the framework, and
// no preview ever reaches a script: scripts know its class by name, as a
// window control that cannot be created.
TClass CustomPreviewClass()
{
    static const TClassInfo info("TlvxCustomPreview", TCustomControl::StaticClass(), nullptr, nullptr);
    return &info;
}

// Day, month or year through the date's text, as the formatted date is
// what a user reads.
Variant DatePart(const Variant &Date, const char *Format)
{
    return Int(StrToInt(FormatDateTime(QString::fromLatin1(Format), Date.ToDateTime())));
}
} // namespace

TlvxClassFunctions::~TlvxClassFunctions() = default;

TlvxClassFunctions::TlvxClassFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    TvpScript *s = AScript;
    auto call = [this](TObject *I, TClass C, const QString &N, TvpMethodHelper *H) { return CallMethod(I, C, N, H); };
    auto get = [this](TObject *I, TClass C, const QString &N) { return GetProp(I, C, N); };
    auto set = [this](TObject *I, TClass C, const QString &N, const Variant &V) { SetProp(I, C, N, V); };
    auto str = [](const char *t) { return QString::fromLatin1(t); };
    auto methods = [&](TvpClassVariable *c, std::initializer_list<const char *> decls) {
        for (const char *d : decls)
            c->AddMethod(str(d), call);
    };
    auto prop = [&](TvpClassVariable *c, const char *Name, const char *Type, bool ReadOnly = false) {
        if (ReadOnly)
            c->AddProperty(str(Name), str(Type), get);
        else
            c->AddProperty(str(Name), str(Type), get, set);
    };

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

    const bool knowsPersistent = s->FindClass(QStringLiteral("TPersistent")) != nullptr;
    for (const TClassDecl &d : kClasses) {
        const QString name = str(d.Name);
        if (name == QLatin1String("TWideStrings") && !knowsPersistent)
            continue;
        TClass cls = name == QLatin1String("TlvxCustomPreview") ? CustomPreviewClass() : GetClass(name);
        if (!cls)
            continue;
        TvpClassVariable *c = s->AddClass(cls, str(d.Ancestor));
        if (!c)
            continue;
        if (cls == TWideStrings::StaticClass()) {
            c->AddConstructor(QStringLiteral("constructor Create"), call);
            methods(c, {"function Add(const S: string): Integer", "function AddObject(const S: string; AObject: TObject): Integer",
                        "procedure Clear", "procedure Delete(Index: Integer)", "function IndexOf(const S: string): Integer",
                        "procedure Insert(Index: Integer; const S: string)", "procedure LoadFromFile(const FileName: string)",
                        "procedure LoadFromStream(Stream: TStream)", "procedure SaveToFile(const FileName: string)",
                        "procedure SaveToStream(Stream: TStream)"});
            prop(c, "Count", "Integer", true);
            c->AddIndexProperty(QStringLiteral("Objects"), QStringLiteral("Integer"), QStringLiteral("TObject"), call);
            c->AddDefaultProperty(QStringLiteral("Strings"), QStringLiteral("Integer"), QStringLiteral("string"), call);
            prop(c, "Text", "string");
        } else if (cls == TlvxComponent::StaticClass()) {
            methods(c, {"procedure Clear", "function FindObject(s: String): TlvxComponent",
                        "procedure LoadFromStream(Stream: TStream)",
                        "procedure SaveToStream(Stream: TStream; SaveChildren: Boolean = True)",
                        "procedure SetBounds(ALeft, ATop, AWidth, AHeight: Extended)"});
            prop(c, "Objects", "TList", true);
            prop(c, "AllObjects", "TList", true);
            prop(c, "Parent", "TlvxComponent");
            prop(c, "Page", "TlvxPage", true);
            prop(c, "AbsLeft", "Extended", true);
            prop(c, "AbsTop", "Extended", true);
        } else if (cls == TlvxDataSet::StaticClass()) {
            methods(c, {"procedure Open", "procedure Close", "procedure First", "procedure Next", "procedure Prior",
                        "function Eof: Boolean", "function FieldsCount: Integer",
                        "function HasField(const fName: String): Boolean",
                        "function IsBlobField(const fName: String): Boolean", "function RecordCount: Integer",
                        "procedure GetFieldList(List: TStrings)"});
            prop(c, "RecNo", "Integer", true);
            c->AddIndexProperty(QStringLiteral("DisplayText"), QStringLiteral("String"), QStringLiteral("String"), call, true);
            c->AddIndexProperty(QStringLiteral("DisplayWidth"), QStringLiteral("String"), QStringLiteral("Integer"), call, true);
            c->AddIndexProperty(QStringLiteral("FieldType"), QStringLiteral("String"), QStringLiteral("TlvxFieldType"), call, true);
            c->AddIndexProperty(QStringLiteral("Value"), QStringLiteral("String"), QStringLiteral("Variant"), call, true);
        } else if (cls == TlvxDialogControl::StaticClass()) {
            methods(c, {"procedure SetFocus"});
        } else if (cls == TlvxView::StaticClass()) {
            prop(c, "TagStr", "String");
        } else if (cls == TlvxStretcheable::StaticClass()) {
            methods(c, {"function CalcHeight: Extended"});
        } else if (cls == TlvxCustomMemoView::StaticClass()) {
            methods(c, {"function CalcWidth: Extended"});
            prop(c, "Text", "String");
            prop(c, "AnsiText", "String");
            prop(c, "Lines", "TWideStrings");
            prop(c, "Value", "Variant", true);
        } else if (cls == TlvxPictureView::StaticClass()) {
            methods(c, {"procedure LoadFromFile(filename: String)"});
        } else if (cls == TlvxBand::StaticClass()) {
            methods(c, {"procedure AlignChildren"});
            prop(c, "Overflow", "Boolean", true);
        } else if (cls == TlvxReportPage::StaticClass()) {
            methods(c, {"procedure AlignChildren"});
        } else if (cls == TlvxPreviewPages::StaticClass()) {
            methods(c, {"procedure ModifyObject(Component: TlvxComponent)"});
            prop(c, "Count", "Integer", true);
            prop(c, "CurPage", "Integer");
            c->AddIndexProperty(QStringLiteral("Page"), QStringLiteral("Integer"), QStringLiteral("TlvxReportPage"), call, true);
        } else if (cls == TlvxDialogPage::StaticClass()) {
            methods(c, {"function ShowModal: Integer"});
            prop(c, "ModalResult", "Integer");
        } else if (cls == TlvxEngineOptions::StaticClass()) {
            prop(c, "DestroyForms", "Boolean");
        } else if (cls == TlvxVariables::StaticClass()) {
            c->AddConstructor(QStringLiteral("constructor Create"), call);
            c->AddDefaultProperty(QStringLiteral("Variables"), QStringLiteral("String"), QStringLiteral("Variant"), call);
        } else if (cls == TlvxStyles::StaticClass()) {
            c->AddConstructor(QStringLiteral("constructor Create(AReport: TlvxReport)"), call);
            methods(c, {"function Add: TlvxStyleItem", "function Find(const Name: String): TlvxStyleItem", "procedure Apply",
                        "procedure GetList(List: TStrings)", "procedure LoadFromFile(const FileName: String)",
                        "procedure LoadFromStream(Stream: TStream)", "procedure SaveToFile(const FileName: String)",
                        "procedure SaveToStream(Stream: TStream)"});
            c->AddDefaultProperty(QStringLiteral("Items"), QStringLiteral("Integer"), QStringLiteral("TlvxStyleItem"), call);
        } else if (cls == TlvxVariablesArray::StaticClass()) {
            c->AddConstructor(QStringLiteral("constructor Create"), call);
            c->AddDefaultProperty(QStringLiteral("Variables"), QStringLiteral("Variant"), QStringLiteral("Variant"), call);
        } else if (cls == TlvxReport::StaticClass()) {
            methods(c, {"function Calc(const Expr: String): Variant", "function GetDataset(const Alias: String): TlvxDataset",
                        "function LoadFromFile(const FileName: String): Boolean",
                        "procedure SaveToFile(const FileName: String)", "procedure ShowReport"});
            prop(c, "Terminated", "Boolean");
            prop(c, "Variables", "TlvxVariables", true);
            prop(c, "Styles", "TlvxStyles", true);
        } else if (cls == TlvxPostProcessor::StaticClass()) {
            methods(c, {"function GetMacroList(const MacroName: String): TWideStrings"});
        } else if (cls == TlvxCustomEngine::StaticClass()) {
            methods(c, {"procedure AddAnchor(const Text: String)", "procedure NewPage", "procedure NewColumn",
                        "procedure ShowBand(Band: TlvxBand)", "procedure StopReport", "function FreeSpace: Extended",
                        "function GetAnchorPage(const Text: String): Integer",
                        "function GetPostProcessor: TlvxPostProcessor", "procedure ProcessObject(ReportObject: TlvxView)"});
        } else if (cls == TlvxCustomOutline::StaticClass()) {
            methods(c, {"procedure AddItem(const Text: String)", "procedure LevelRoot", "procedure LevelUp"});
        }
    }

    const struct {
        const char *Decl;
        const char *Category;
    } functions[] = {
        {"function DayOf(Date: TDateTime): Integer", "ctDate"},
        {"function MonthOf(Date: TDateTime): Integer", "ctDate"},
        {"function YearOf(Date: TDateTime): Integer", "ctDate"},
        {"function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", "ctOther"},
        {"function SUM(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
        {"function AVG(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
        {"function MIN(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
        {"function MAX(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
        {"function COUNT(Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
    };
    for (const auto &f : functions)
        s->AddMethod(str(f.Decl), call, str(f.Category));

    // The program's own dialog controls: every member they add is
    // published, so they need no handler.
    s->AddClass(TlvxButtonControl::StaticClass(), QStringLiteral("TlvxDialogControl"));
    s->AddClass(TlvxEditControl::StaticClass(), QStringLiteral("TlvxDialogControl"));

    s->AddObject(QStringLiteral("lvxGlobalVariables"), lvxGlobalVariables());
}

TList *TlvxClassFunctions::ObjectList(TObject *Component, bool AllLevels)
{
    auto *c = vpInstanceAs<TlvxComponent>(Component, QStringLiteral("OBJECTS"));
    std::shared_ptr<TList> &list = m_lists[qMakePair(static_cast<const TObject *>(c), AllLevels)];
    if (!list)
        list = std::make_shared<TList>();
    list->Clear();
    if (AllLevels) {
        for (TlvxComponent *o : c->AllObjects())
            list->Add(o);
    } else {
        for (int i = 0; i < c->Objects().Count(); ++i)
            list->Add(c->Objects().Items(i));
    }
    return list.get();
}

Variant TlvxClassFunctions::CallMethod(TObject *Instance, TClass ClassType, const QString &N, TvpMethodHelper *C)
{
    Variant result = Int(0);
    if (ClassType == nullptr) {
        if (Is(N, "DAYOF"))
            result = DatePart(C->GetVParam(0), "d");
        else if (Is(N, "MONTHOF"))
            result = DatePart(C->GetVParam(0), "m");
        else if (Is(N, "YEAROF"))
            result = DatePart(C->GetVParam(0), "yyyy");
    } else if (ClassType == TWideStrings::StaticClass()) {
        if (Is(N, "CREATE"))
            return Obj(new TlvxWideStrings());
        auto *o = vpInstanceAs<TlvxWideStrings>(Instance, C->Name());
        if (Is(N, "ADD"))
            result = Int(o->Add(ArgText(C, 0)));
        else if (Is(N, "ADDOBJECT"))
            result = Int(o->AddObject(ArgText(C, 0), vpVariantToObject(C->GetVParam(1))));
        else if (Is(N, "CLEAR"))
            o->Clear();
        else if (Is(N, "DELETE"))
            o->Delete(C->GetVParam(0).ToInt32());
        else if (Is(N, "INDEXOF"))
            result = Int(o->IndexOf(ArgText(C, 0)));
        else if (Is(N, "INSERT"))
            o->Insert(C->GetVParam(0).ToInt32(), ArgText(C, 1));
        else if (Is(N, "LOADFROMFILE"))
            o->LoadFromFile(ArgText(C, 0));
        else if (Is(N, "LOADFROMSTREAM"))
            o->LoadFromStream(Arg<TStream>(C, 0));
        else if (Is(N, "SAVETOFILE"))
            o->SaveToFile(ArgText(C, 0));
        else if (Is(N, "SAVETOSTREAM"))
            o->SaveToStream(Arg<TStream>(C, 0));
        else if (Is(N, "OBJECTS.GET"))
            result = Obj(o->GetObject(C->GetVParam(0).ToInt32()));
        else if (Is(N, "OBJECTS.SET"))
            o->PutObject(C->GetVParam(0).ToInt32(), vpVariantToObject(C->GetVParam(1)));
        else if (Is(N, "STRINGS.GET")) {
            const int i = C->GetVParam(0).ToInt32();
            if (i < 0 || i >= o->Count())
                throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
            result = Variant(o->Get(i));
        } else if (Is(N, "STRINGS.SET"))
            o->Put(C->GetVParam(0).ToInt32(), ArgText(C, 1));
    } else if (ClassType == TlvxDialogControl::StaticClass()) {
        if (Is(N, "SETFOCUS"))
            vpInstanceAs<TlvxDialogControl>(Instance, C->Name())->SetFocus();
    } else if (ClassType == TlvxDialogPage::StaticClass()) {
        if (Is(N, "SHOWMODAL"))
            result = Int(vpInstanceAs<TlvxDialogPage>(Instance, C->Name())->ShowModal());
    } else if (ClassType == TlvxComponent::StaticClass()) {
        auto *o = vpInstanceAs<TlvxComponent>(Instance, C->Name());
        if (Is(N, "CLEAR"))
            o->Clear();
        else if (Is(N, "FINDOBJECT"))
            result = Obj(o->FindObject(ArgText(C, 0)));
        else if (Is(N, "LOADFROMSTREAM"))
            o->LoadFromStream(Arg<TStream>(C, 0));
        else if (Is(N, "SAVETOSTREAM"))
            o->SaveToStream(Arg<TStream>(C, 0), C->GetVParam(1).ToBool(), false, false);
        else if (Is(N, "SETBOUNDS"))
            o->SetBounds(C->GetVParam(0).ToDouble(), C->GetVParam(1).ToDouble(), C->GetVParam(2).ToDouble(),
                         C->GetVParam(3).ToDouble());
    } else if (ClassType == TlvxDataSet::StaticClass()) {
        auto *o = vpInstanceAs<TlvxDataSet>(Instance, C->Name());
        if (Is(N, "OPEN"))
            o->Open();
        else if (Is(N, "CLOSE"))
            o->Close();
        else if (Is(N, "FIRST"))
            o->First();
        else if (Is(N, "NEXT"))
            o->Next();
        else if (Is(N, "PRIOR"))
            o->Prior();
        else if (Is(N, "EOF"))
            result = Variant(o->Eof());
        else if (Is(N, "FIELDSCOUNT"))
            result = Int(o->FieldsCount());
        else if (Is(N, "HASFIELD"))
            result = Variant(o->HasField(ArgText(C, 0)));
        else if (Is(N, "ISBLOBFIELD"))
            result = Variant(o->IsBlobField(ArgText(C, 0)));
        else if (Is(N, "RECORDCOUNT"))
            result = Int(o->RecordCount());
        else if (Is(N, "GETFIELDLIST"))
            o->GetFieldList(Arg<TStrings>(C, 0));
        else if (Is(N, "DISPLAYTEXT.GET"))
            result = Variant(o->DisplayText(ArgText(C, 0)));
        else if (Is(N, "DISPLAYWIDTH.GET"))
            result = Int(o->DisplayWidth(ArgText(C, 0)));
        else if (Is(N, "FIELDTYPE.GET"))
            result = Int(int32_t(o->FieldType(ArgText(C, 0))));
        else if (Is(N, "VALUE.GET"))
            result = o->Value(ArgText(C, 0));
    } else if (ClassType == TlvxStretcheable::StaticClass()) {
        if (Is(N, "CALCHEIGHT"))
            result = Float(vpInstanceAs<TlvxStretcheable>(Instance, C->Name())->CalcHeight());
    } else if (ClassType == TlvxCustomMemoView::StaticClass()) {
        if (Is(N, "CALCWIDTH"))
            result = Float(vpInstanceAs<TlvxCustomMemoView>(Instance, C->Name())->CalcWidth());
    } else if (ClassType == TlvxPictureView::StaticClass()) {
        if (Is(N, "LOADFROMFILE"))
            vpInstanceAs<TlvxPictureView>(Instance, C->Name())->Picture()->LoadFromFile(ArgText(C, 0));
    } else if (ClassType == TlvxBand::StaticClass() || ClassType == TlvxReportPage::StaticClass()) {
        if (Is(N, "ALIGNCHILDREN"))
            vpInstanceAs<TlvxComponent>(Instance, C->Name())->AlignChildren(true, 0);
    } else if (ClassType == TlvxPreviewPages::StaticClass()) {
        auto *o = vpInstanceAs<TlvxPreviewPages>(Instance, C->Name());
        if (Is(N, "MODIFYOBJECT"))
            o->ModifyObject(Arg<TlvxComponent>(C, 0));
        else if (Is(N, "PAGE.GET"))
            result = Obj(o->Page(C->GetVParam(0).ToInt32()));
    } else if (ClassType == TlvxVariables::StaticClass()) {
        if (Is(N, "CREATE"))
            return Obj(C->ConstructedClass()->Create(nullptr));
        auto *o = vpInstanceAs<TlvxVariables>(Instance, C->Name());
        if (Is(N, "VARIABLES.GET"))
            result = o->Variables(ArgText(C, 0));
        else if (Is(N, "VARIABLES.SET"))
            o->SetVariables(ArgText(C, 0), C->GetVParam(1));
    } else if (ClassType == TlvxVariablesArray::StaticClass()) {
        if (Is(N, "CREATE"))
            return Obj(C->ConstructedClass()->Create(nullptr));
        auto *o = vpInstanceAs<TlvxVariablesArray>(Instance, C->Name());
        if (Is(N, "VARIABLES.GET"))
            result = o->Variables(C->GetVParam(0));
        else if (Is(N, "VARIABLES.SET"))
            o->SetVariables(C->GetVParam(0), C->GetVParam(1));
    } else if (ClassType == TlvxStyles::StaticClass()) {
        if (Is(N, "CREATE"))
            return Obj(new TlvxStyles(Arg<TlvxReport>(C, 0)));
        auto *o = vpInstanceAs<TlvxStyles>(Instance, C->Name());
        if (Is(N, "ADD"))
            result = Obj(o->Add());
        else if (Is(N, "FIND"))
            result = Obj(o->Find(ArgText(C, 0)));
        else if (Is(N, "APPLY"))
            o->Apply();
        else if (Is(N, "GETLIST")) {
            QStringList names;
            o->GetList(names);
            if (auto *list = Arg<TStrings>(C, 0)) {
                list->Clear();
                for (const QString &n : names)
                    list->Add(n);
            }
        } else if (Is(N, "LOADFROMFILE"))
            o->LoadFromFile(ArgText(C, 0));
        else if (Is(N, "LOADFROMSTREAM"))
            o->LoadFromStream(Arg<TStream>(C, 0));
        else if (Is(N, "SAVETOFILE"))
            o->SaveToFile(ArgText(C, 0));
        else if (Is(N, "SAVETOSTREAM"))
            o->SaveToStream(Arg<TStream>(C, 0));
        else if (Is(N, "ITEMS.GET"))
            result = Obj(o->Items(C->GetVParam(0).ToInt32()));
    } else if (ClassType == TlvxReport::StaticClass()) {
        auto *o = vpInstanceAs<TlvxReport>(Instance, C->Name());
        if (Is(N, "CALC"))
            result = o->Calc(ArgText(C, 0), TlvxReport::CalcMarker());
        else if (Is(N, "GETDATASET"))
            result = Obj(o->GetDataset(ArgText(C, 0)));
        else if (Is(N, "LOADFROMFILE"))
            result = Variant(o->LoadFromFile(ArgText(C, 0), false));
        else if (Is(N, "SAVETOFILE"))
            o->SaveToFile(ArgText(C, 0));
        else if (Is(N, "SHOWREPORT"))
            o->ShowReport(true);
    } else if (ClassType == TlvxPostProcessor::StaticClass()) {
        if (Is(N, "GETMACROLIST"))
            result = Obj(vpInstanceAs<TlvxPostProcessor>(Instance, C->Name())->GetMacroList(ArgText(C, 0)));
    } else if (ClassType == TlvxCustomEngine::StaticClass()) {
        auto *o = vpInstanceAs<TlvxCustomEngine>(Instance, C->Name());
        auto *pages = dynamic_cast<TlvxPreviewPages *>(o->PreviewPages());
        if (Is(N, "ADDANCHOR")) {
            if (pages)
                pages->AddAnchor(ArgText(C, 0));
        } else if (Is(N, "GETANCHORPAGE")) {
            if (pages)
                result = Int(pages->GetAnchorPage(ArgText(C, 0)));
        } else if (Is(N, "GETPOSTPROCESSOR")) {
            result = Obj(o->PreviewPages() ? o->PreviewPages()->PostProcessor() : nullptr);
        } else if (Is(N, "NEWPAGE"))
            o->NewPage();
        else if (Is(N, "NEWCOLUMN"))
            o->NewColumn();
        else if (Is(N, "SHOWBAND"))
            o->ShowBand(Arg<TlvxBand>(C, 0));
        else if (Is(N, "STOPREPORT"))
            o->StopReport();
        else if (Is(N, "FREESPACE"))
            result = Float(o->FreeSpace());
        else if (Is(N, "PROCESSOBJECT"))
            o->ProcessObject(Arg<TlvxView>(C, 0));
    } else if (ClassType == TlvxCustomOutline::StaticClass()) {
        auto *o = vpInstanceAs<TlvxCustomOutline>(Instance, C->Name());
        if (Is(N, "ADDITEM")) {
            TlvxCustomEngine *engine = o->Engine();
            const long double y = engine ? engine->CurY() : 0;
            o->AddItem(ArgText(C, 0), int(std::nearbyint(double(y))));
        } else if (Is(N, "LEVELROOT"))
            o->LevelRoot();
        else if (Is(N, "LEVELUP"))
            o->LevelUp();
    }
    return result;
}

Variant TlvxClassFunctions::GetProp(TObject *Instance, TClass ClassType, const QString &N)
{
    if (ClassType == TWideStrings::StaticClass()) {
        auto *o = vpInstanceAs<TlvxWideStrings>(Instance, N);
        if (Is(N, "COUNT"))
            return Int(o->Count());
        if (Is(N, "TEXT"))
            return Variant(o->Text());
    } else if (ClassType == TlvxComponent::StaticClass()) {
        auto *o = vpInstanceAs<TlvxComponent>(Instance, N);
        if (Is(N, "OBJECTS"))
            return Obj(ObjectList(o, false));
        if (Is(N, "ALLOBJECTS"))
            return Obj(ObjectList(o, true));
        if (Is(N, "PARENT"))
            return Obj(o->Parent());
        if (Is(N, "PAGE"))
            return Obj(o->Page());
        if (Is(N, "ABSLEFT"))
            return Float(o->AbsLeft());
        if (Is(N, "ABSTOP"))
            return Float(o->AbsTop());
    } else if (ClassType == TlvxDataSet::StaticClass()) {
        if (Is(N, "RECNO"))
            return Int(vpInstanceAs<TlvxDataSet>(Instance, N)->RecNo());
    } else if (ClassType == TlvxView::StaticClass()) {
        if (Is(N, "TAGSTR"))
            return Variant(vpInstanceAs<TlvxView>(Instance, N)->TagStr());
    } else if (ClassType == TlvxCustomMemoView::StaticClass()) {
        auto *o = vpInstanceAs<TlvxCustomMemoView>(Instance, N);
        if (Is(N, "TEXT"))
            return Variant(o->Text());
        if (Is(N, "ANSITEXT"))
            return Variant::FromString(QString::fromLatin1(o->AnsiText()), varString);
        if (Is(N, "LINES"))
            return Obj(o->Lines());
        if (Is(N, "VALUE"))
            return o->Value();
    } else if (ClassType == TlvxBand::StaticClass()) {
        if (Is(N, "OVERFLOW"))
            return Variant(vpInstanceAs<TlvxBand>(Instance, N)->Overflow());
    } else if (ClassType == TlvxPreviewPages::StaticClass()) {
        auto *o = vpInstanceAs<TlvxPreviewPages>(Instance, N);
        if (Is(N, "COUNT"))
            return Int(o->Count());
        if (Is(N, "CURPAGE"))
            return Int(o->CurPage());
    } else if (ClassType == TlvxDialogPage::StaticClass()) {
        if (Is(N, "MODALRESULT"))
            return Int(vpInstanceAs<TlvxDialogPage>(Instance, N)->ModalResult());
    } else if (ClassType == TlvxEngineOptions::StaticClass()) {
        if (Is(N, "DESTROYFORMS"))
            return Variant(vpInstanceAs<TlvxEngineOptions>(Instance, N)->DestroyForms());
    } else if (ClassType == TlvxReport::StaticClass()) {
        auto *o = vpInstanceAs<TlvxReport>(Instance, N);
        if (Is(N, "TERMINATED"))
            return Variant(o->Terminated());
        if (Is(N, "VARIABLES"))
            return Obj(o->Variables());
        if (Is(N, "STYLES"))
            return Obj(o->Styles());
    }
    return Int(0);
}

void TlvxClassFunctions::SetProp(TObject *Instance, TClass ClassType, const QString &N, const Variant &Value)
{
    if (ClassType == TWideStrings::StaticClass()) {
        if (Is(N, "TEXT"))
            vpInstanceAs<TlvxWideStrings>(Instance, N)->SetText(Value.ToString());
    } else if (ClassType == TlvxComponent::StaticClass()) {
        if (Is(N, "PARENT"))
            vpInstanceAs<TlvxComponent>(Instance, N)->SetParent(vpVariantToObjectAs<TlvxComponent>(Value));
    } else if (ClassType == TlvxView::StaticClass()) {
        if (Is(N, "TAGSTR"))
            vpInstanceAs<TlvxView>(Instance, N)->SetTagStr(Value.ToString());
    } else if (ClassType == TlvxCustomMemoView::StaticClass()) {
        auto *o = vpInstanceAs<TlvxCustomMemoView>(Instance, N);
        if (Is(N, "TEXT")) {
            // An 8-bit text is in the code page of the memo's own charset.
            const int charset = o->Font()->Charset();
            if (charset != DEFAULT_CHARSET && Value.VarType() == varString)
                o->SetText(lvxAnsiToUnicode(Value.ToString().toLatin1(), charset));
            else
                o->SetText(Value.ToString());
        } else if (Is(N, "ANSITEXT"))
            o->SetAnsiText(Value.ToString().toLatin1());
        else if (Is(N, "LINES")) {
            if (auto *lines = vpVariantToObjectAs<TlvxWideStrings>(Value))
                o->Lines()->Assign(lines);
        }
    } else if (ClassType == TlvxPreviewPages::StaticClass()) {
        if (Is(N, "CURPAGE"))
            vpInstanceAs<TlvxPreviewPages>(Instance, N)->SetCurPage(Value.ToInt32());
    } else if (ClassType == TlvxDialogPage::StaticClass()) {
        if (Is(N, "MODALRESULT"))
            vpInstanceAs<TlvxDialogPage>(Instance, N)->SetModalResult(Value.ToInt32());
    } else if (ClassType == TlvxEngineOptions::StaticClass()) {
        if (Is(N, "DESTROYFORMS"))
            vpInstanceAs<TlvxEngineOptions>(Instance, N)->SetDestroyForms(Value.ToBool());
    } else if (ClassType == TlvxReport::StaticClass()) {
        if (Is(N, "TERMINATED"))
            vpInstanceAs<TlvxReport>(Instance, N)->SetTerminated(Value.ToBool());
    }
}
