#pragma once
// The base of every export format and the protocol by which the prepared
// pages feed it.
#include "report/model/lvxComponent.h"
#include "platform/core/Lists.h"
#include "platform/core/DateUtils.h"

class TlvxCustomIOTransport;
class TlvxCustomPreviewPages;
class TlvxReportPage;
class TlvxView;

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
