#include "report/model/lvxClass.h"
#include "report/model/lvxClassPrivate.h"
#include "report/model/lvxInheritError.h"
#include "report/model/lvxDrawText.h"
#include "platform/core/CacheCheck.h"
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
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxDialogPage.h"
#include "report/model/lvxProgress.h"
#include "report/model/lvxReportOptions.h"
#include "script/vp_iinterpreter.h"
#include "platform/core/Files.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Settings.h"
#include <QCoreApplication>
#include <array>
#include <QCursor>
#include <QDir>
#include <QRadioButton>
#include <QFile>
#include <QStringBuilder>
#include <QFileInfo>
#include <QHash>
#include <QPixmap>
#include <QRegularExpression>
#include <QTimer>
#include <utility>
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Controls.h"
#include "platform/core/TypInfo.h"
#include <algorithm>
#include <mutex>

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

bool lvxHasRuntimeMakers()
{
    return unit().engineMaker && unit().pagesMaker;
}

bool lvxHasPreviewFormMaker()
{
    return bool(unit().previewFormMaker);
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

// Start-up, in the program's order (the runtime's start-up runs this after
// the property-editor registry and the dialog transport): the picture format
// older templates name, the lock, the transport classes, the dataset list and
// the global variables, the hidden parent form, the cursors, the template
// classes, the script messages and the compatibility hooks; the check box
// comes last. The class registry has no groups: every registered class is
// found by name, which is all templates need.
void lvxClassStartup()
{
    TlvxClassUnit &u = unit();
    if (u.started)
        return;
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
    u.started = true;
}

// Runs once every window, and with them every report and dataset, is gone;
// the runtime's shutdown then frees the registries its start-up filled.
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

// A line put into a list already in order and without repeats, where
// sorting it all again and dropping repeats would put it: after the lines
// equal to it in order, then the line after it dropped when the same as
// it, then the line itself when the same as the one before.
void insertError(QStringList &Errors, const QString &Line)
{
    const auto at = std::upper_bound(Errors.cbegin(), Errors.cend(), Line,
                                     [](const QString &a, const QString &b) { return AnsiCompareText(a, b) < 0; });
    const qsizetype i = at - Errors.cbegin();
    Errors.insert(i, Line);
    if (i + 1 < Errors.size() && AnsiSameText(Errors[i + 1], Errors[i]))
        Errors.removeAt(i + 1);
    if (i > 0 && AnsiSameText(Errors[i], Errors[i - 1]))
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

// Checked before anything of the report is made, so a refused report leaves
// nothing half built behind.
TComponent *requireRuntimeMakers(TComponent *AOwner)
{
    if (!lvxHasRuntimeMakers())
        throw Exception(QStringLiteral("O motor de relatórios não foi iniciado: chame lvxRuntimeStartup antes de "
                                       "criar um relatório."));
    return AOwner;
}

} // namespace

TlvxReport::TlvxReport(TComponent *AOwner) : TlvxComponent(requireRuntimeMakers(AOwner))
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
    m_engine.reset(unit().engineMaker(this));
    m_ownPreviewPages.reset(unit().pagesMaker(this));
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
    if (Value) {
        m_script->Terminate();
    } else {
        // The stop of an earlier run, kept by a script that did not run since,
        // must not reach this one's expressions.
        m_script->FExitCalled = false;
        m_script->FTerminated = false;
    }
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
    // A list as the last line left it takes the new one in its place: each
    // line sorting the whole list again cost the square of the lines.
    const bool sorted = !m_errors.isEmpty() && m_errors.size() == m_sortedErrors.size() &&
                        m_errors.constData() == m_sortedErrors.constData();
    m_sortedErrors = QStringList();
    if (sorted) {
        insertError(m_errors, Line);
    } else {
        m_errors.append(Line);
        normalizeErrors(m_errors);
    }
    m_sortedErrors = m_errors;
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

namespace {

// Where a text splits into a dataset's name and a field's name; -1 when the
// text is not one whole field reference.
int splitFieldReference(const QString &ComplexName)
{
    // The first '.' followed by a quote, found through the '.' alone: a
    // two-character search costs more.
    int i = -1;
    for (qsizetype at = ComplexName.indexOf(QLatin1Char('.')); at >= 0 && at + 1 < ComplexName.size();
         at = ComplexName.indexOf(QLatin1Char('.'), at + 1))
        if (ComplexName[at + 1] == QLatin1Char('"')) {
            i = int(at);
            break;
        }
    if (i < 0)
        return -1;
    // Only a whole reference names a field: its name runs to the quote that
    // ends the text. Anything after that quote makes an expression (which
    // must name the field in angle brackets), not a field of another name.
    if (ComplexName.indexOf(QLatin1Char('"'), i + 2) != ComplexName.size() - 1)
        return -1;
    return i;
}

// The same few expression texts are asked for on every row: their split is
// kept, keyed on the text's own buffer. An entry holds that buffer, so it
// can be neither freed nor changed in place while kept (a shared text is
// copied before any change): the same buffer is the same characters. Only
// short texts are kept, so that holding one never makes its owner copy a
// long text. Four entries share a set, so that a few texts whose buffers
// fall in one set do not push each other out on every row.
//
// The entries are per thread, and the script answers they keep name their
// script by a raw pointer, never followed, beside the script's version of
// its names. That rests on script versions being unique in the process
// (TvpScript takes each from one atomic counter): a script freed and
// another made at its address has a version no entry was made with, so a
// stale entry never matches. A pointer compared without its version, or
// versions counted per script, would break this.
struct TFieldSplit {
    QString Text;
    int NameLength = -1;
    QString Field;
    // For a text that is one field reference in angle brackets and nothing
    // else: the reference, which the script passes to Get as it is.
    QString Bracketed;
    // Script look-ups asked for this text on every row, kept with the
    // script and its version they were made in: that script found no name
    // like the text (NotNamed), and what it found as Get.
    const TvpScript *NotNamedIn = nullptr;
    quint64 NotNamedVersion = 0;
    const TvpScript *GetIn = nullptr;
    quint64 GetVersion = 0;
    const TvpCustomVariable *Get = nullptr;
};

// The text between the brackets of "<Dataset."Field">" when that is the
// whole text; empty otherwise. Such a text compiles to a call of Get with
// the reference as a string literal. Texts whose brackets, quotes or
// backslashes the script's reader would take apart are left to it.
QString bracketedReference(const QString &Text)
{
    if (Text.size() < 3 || Text.front() != QLatin1Char('<') || Text.back() != QLatin1Char('>'))
        return QString();
    const QStringView inner = QStringView(Text).sliced(1, Text.size() - 2);
    for (QChar c : inner) {
        const char16_t u = c.unicode();
        if (u < 32 || u == u'<' || u == u'>' || u == u'[' || u == u']' || u == u'\\' || u == u'\'')
            return QString();
    }
    QString reference = inner.toString();
    return splitFieldReference(reference) < 0 ? QString() : reference;
}

constexpr qsizetype kSplitMaxLength = 128;
constexpr size_t kSplitWays = 4;
constexpr size_t kSplitSets = 32;

struct TFieldSplitSet {
    std::array<TFieldSplit, kSplitWays> Ways;
    uint8_t Next = 0; // the way a new text takes, in turn
};

// A kept split against the one made afresh.
[[maybe_unused]] void checkFieldSplit(const TFieldSplit &Kept, const QString &ComplexName)
{
    const int length = splitFieldReference(ComplexName);
    const QString field = length < 0 ? QString() : ComplexName.mid(length + 2, ComplexName.size() - length - 3);
    if (Kept.NameLength != length || Kept.Field != field || Kept.Bracketed != bracketedReference(ComplexName))
        CacheMismatch("a divisão guardada de um nome de campo", ComplexName);
}

TFieldSplit *cachedFieldSplit(const QString &ComplexName)
{
    // Texts over raw data or literals have no buffer of their own to hold
    // (a text is shared with itself only when it has one).
    if (!ComplexName.isSharedWith(ComplexName) || ComplexName.size() > kSplitMaxLength)
        return nullptr;
    thread_local std::array<TFieldSplitSet, kSplitSets> kept;
    // The address's bits mixed: buffers made one after another lie a fixed
    // distance apart, which a plain modulo would crowd into a few sets.
    TFieldSplitSet &set = kept[size_t((quint64(quintptr(ComplexName.constData())) * 0x9E3779B97F4A7C15ull) >> 32) % kSplitSets];
    for (TFieldSplit &e : set.Ways)
        if (e.Text.isSharedWith(ComplexName) && e.Text.constData() == ComplexName.constData()
            && e.Text.size() == ComplexName.size()) {
            Q_ASSERT(e.Text == ComplexName);
            if constexpr (kCheckCaches)
                checkFieldSplit(e, ComplexName);
            return &e;
        }
    TFieldSplit &e = set.Ways[set.Next];
    set.Next = uint8_t((set.Next + 1) % kSplitWays);
    e.Text = ComplexName;
    e.NameLength = splitFieldReference(ComplexName);
    e.Field = e.NameLength < 0 ? QString() : ComplexName.mid(e.NameLength + 2, ComplexName.size() - e.NameLength - 3);
    e.Bracketed = bracketedReference(ComplexName);
    e.NotNamedIn = e.GetIn = nullptr;
    e.Get = nullptr;
    return &e;
}

// Script.Find(Name), the answer kept in Split while Script and its names
// stay as they were. Only a script without parents is kept: its own names
// are all a look-up sees.
const TvpCustomVariable *findGet(const TvpScript *Script, TFieldSplit *Split)
{
    if (!Split || Script->Parent)
        return Script->Find(QStringLiteral("Get"));
    if (Split->GetIn != Script || Split->GetVersion != Script->ItemsVersion()) {
        Split->Get = Script->Find(QStringLiteral("Get"));
        Split->GetIn = Script;
        Split->GetVersion = Script->ItemsVersion();
    } else if constexpr (kCheckCaches) {
        if (Script->Find(QStringLiteral("Get")) != Split->Get)
            CacheMismatch("o Get guardado do script", Split->Text);
    }
    return Split->Get;
}

} // namespace

void TlvxReport::GetDatasetAndField(const QString &ComplexName, TlvxDataSet *&Dataset, QString &Field) const
{
    Dataset = nullptr;
    Field.clear();
    const TFieldSplit *split = cachedFieldSplit(ComplexName);
    const int i = split ? split->NameLength : splitFieldReference(ComplexName);
    if (i < 0)
        return;
    // Taken before anything else may reuse the kept entry.
    QString field = split ? split->Field : ComplexName.mid(i + 2, ComplexName.size() - i - 3);
    // The dataset is looked up by name every time: the report's datasets
    // and their names may change between two reads.
    TlvxDataSetItem *item = m_dataSets->Find(QString::fromRawData(ComplexName.constData(), i));
    if (!item)
        return;
    Dataset = item->DataSet();
    Field = std::move(field);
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
    // Names of another length, or whose first characters are two ASCII
    // characters that differ in any case, never match: the case-blind
    // compare is skipped for most of the names asked per row.
    const char16_t first = Name.isEmpty() ? 0 : Name.front().unicode();
    auto asciiLower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c; };
    for (int i = 0; i < m_sysVariables.size(); ++i) {
        const QString &sys = m_sysVariables[i];
        if (sys.size() != Name.size())
            continue;
        const char16_t own = sys.isEmpty() ? 0 : sys.front().unicode();
        if (own < 0x80 && first < 0x80 && asciiLower(own) != asciiLower(first))
            continue;
        if (sys.compare(Name, Qt::CaseInsensitive) == 0) {
            Value = SysVariableValue(i);
            return true;
        }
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
    // Most names asked here per row are expressions, never a script's name:
    // once the script has answered no for one, it is not asked again until
    // its names change.
    TFieldSplit *split = m_script->Parent ? nullptr : cachedFieldSplit(Name);
    if (split && split->NotNamedIn == m_script.get() && split->NotNamedVersion == m_script->ItemsVersion()) {
        if constexpr (kCheckCaches)
            if (m_script->Find(Name))
                CacheMismatch("a ausência guardada de um nome no script", Name);
        return false;
    }
    if (TvpCustomVariable *item = m_script->Find(Name)) {
        if (!dynamic_cast<TvpProcVariable *>(item) && !dynamic_cast<TvpMethodHelper *>(item)) {
            Value = item->GetValue();
            return true;
        }
    } else if (split) {
        split->NotNamedIn = m_script.get();
        split->NotNamedVersion = m_script->ItemsVersion();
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
    // A field in angle brackets, alone, is asked for on every row by
    // aggregates: while Get is the report's own, its call is made here
    // rather than through the interpreter, with the same value or error.
    TFieldSplit *split = cachedFieldSplit(Expr);
    const QString *reference = split && !split->Bracketed.isEmpty() ? &split->Bracketed : nullptr;
    TlvxLV2Events *events = lvxLV2Events();
    if (reference && m_getMethod && !(events && events->OnGetValue) && findGet(script, split) == m_getMethod) {
        // Held: the kept split may be replaced while the value is read.
        const QString name = *reference;
        try {
            result = DoGet(name);
        } catch (const Exception &e) {
            result = Variant();
            error = e.Message();
        }
    } else {
        result = m_expressionCache->Calc(Expr, error, script);
    }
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
        m_timerWaitsForWindow = false;
        m_timer->start();
        ShowPreparedReport();
    } else if (PrepareReport(false)) {
        ShowPreparedReport();
    }
}

void TlvxReport::DoTimer()
{
    m_timer->stop();
    // A modeless window closed before the timer fired (hidden at once, freed
    // later) leaves nothing to build for.
    if (std::exchange(m_timerWaitsForWindow, false) && (!m_timerWindow || !m_timerWindow->isVisible()))
        return;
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
    const bool wasPreparing = m_preparing;
    m_preparing = true;
    TScopeGuard prepared([this, wasPreparing] { m_preparing = wasPreparing; });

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
    {
        // Every named object of the report becomes a script name.
        TvpScript::TBulkAdd bulk(*m_script);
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
    }
    if (TlvxLV2Events *events = lvxLV2Events())
        if (events->OnPrepareScript && ActiveReport)
            events->OnPrepareScript(ActiveReport);
    m_localValue = m_script->FindLocal(QStringLiteral("Value"));
    m_selfValue = m_script->FindLocal(QStringLiteral("Self"));
    m_getMethod = m_script->FindLocal(QStringLiteral("Get"));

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
        // A window closed before the preparation's timer fired leaves none
        // pending, to run later over whatever the datasets then hold.
        m_timer->stop();
        delete form;
        m_previewForm = nullptr;
    } else {
        m_timerWindow = form;
        m_timerWaitsForWindow = m_timer->isActive();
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
    lvxSelectPrinter(m_printOptions->Printer());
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
