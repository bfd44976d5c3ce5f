#pragma once
// The report: its pages, datasets, script, variables, options, events and
// the unit's process-wide objects.
#include "report/model/lvxView.h"
#include "report/model/lvxServiceBases.h"
#include "report/model/lvxReportDataSets.h"
#include "report/model/lvxReportOptions.h"
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>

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
    bool Preparing() const override { return m_preparing; }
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
    // The list as AddError last left it, sharing its items: while the two
    // are the same, the list is in order and without repeats.
    QStringList m_sortedErrors;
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
    // The modeless preview window the pending build is for.
    QPointer<QWidget> m_timerWindow;
    bool m_timerWaitsForWindow = false;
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
    bool m_preparing = false;
    bool m_streamLoaded = true;
    bool m_loadingParent = false;
};
