/*
 * Declares the four option groups a report carries: how it is built, how its preview behaves, how
 * it prints, and its descriptive and password data. Each group is a TPersistent made of getter and
 * setter pairs over fields that start with the defaults shown. Each group has Assign to copy from
 * another object, Clear to reset, and a static Publish that receives a TPublisher for the class.
 * The enumerations and their TEnumInfo accessors describe the option types that are enums.
 * TlvxReportOptions also owns a description list and a picture, points back to its report, and
 * checks passwords through the prompt installed with lvxSetPasswordPrompt.
 */
#pragma once
// The four option groups a report owns and stores in its templates as
// dotted attributes (EngineOptions.*, PreviewOptions.*, PrintOptions.*,
// ReportOptions.*).
#include "platform/core/Classes.h"
#include "platform/core/Types.h"
#include "platform/core/TypInfo.h"
#include "report/model/lvxUtils.h"
#include <functional>
#include <memory>

// Forward declarations are enough because this header only passes pointers to these types. The
// unique_ptr members of TStringList and TPicture still need complete types wherever
// TlvxReportOptions is destroyed, which is why its destructor is declared out of line.
class TStrings;
class TStringList;
class TPicture;
class TlvxReport;

enum TlvxZoomMode { zmDefault, zmWholePage, zmPageWidth, zmManyPages };
enum TlvxPrintMode { pmDefault, pmSplit, pmJoin, pmScale };
enum TlvxPrintPages { ppAll, ppOdd, ppEven };
enum TlvxDuplexMode { dmNone, dmVertical, dmHorizontal, dmSimplex };
// TlvxPreviewButtons is a TSet of these values, so reordering or inserting members changes the
// ordinal each one has as a set element, including the members in lvxDefaultPreviewButtons.
enum TlvxPreviewButton {
    pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFind, pbOutline, pbPageSetup, pbTools, pbEdit, pbNavigator,
    pbExportQuick, pbNoClose, pbNoFullScreen, pbNoEmail, pbCopy, pbPaste, pbSelection, pbInplaceEdit
};
using TlvxPreviewButtons = TSet<TlvxPreviewButton>;

// TlvxSilentMode is not declared in this header; it and its values simSilent and simMessageBoxes
// come from the includes.
const TEnumInfo &TlvxSilentModeInfo();
const TEnumInfo &TlvxZoomModeInfo();
const TEnumInfo &TlvxPrintModeInfo();
const TEnumInfo &TlvxPrintPagesInfo();
const TEnumInfo &TlvxDuplexModeInfo();
const TEnumInfo &TlvxPreviewButtonInfo();

// The tool bar a preview shows unless told otherwise (bits 167935).
TlvxPreviewButtons lvxDefaultPreviewButtons();

// How a report is built.
class TlvxEngineOptions : public TPersistent {
    QUIRAMOR_CLASS(TlvxEngineOptions, TPersistent)
public:
    TlvxEngineOptions();
    void Assign(TPersistent *Source) override;
    // What a report thread takes over from the report it runs for.
    void AssignThreadProps(TPersistent *Source);
    // Resets only the options a new template must not inherit.
    void Clear();

    bool ConvertNulls() const { return m_convertNulls; }
    void SetConvertNulls(bool Value) { m_convertNulls = Value; }
    bool DestroyForms() const { return m_destroyForms; }
    void SetDestroyForms(bool Value) { m_destroyForms = Value; }
    bool DoublePass() const { return m_doublePass; }
    void SetDoublePass(bool Value) { m_doublePass = Value; }
    // MiB of prepared pages kept in memory when UseFileCache is on.
    int MaxMemSize() const { return m_maxMemSize; }
    // No range check is made; any int, including zero or negative, is stored as given.
    void SetMaxMemSize(int Value) { m_maxMemSize = Value; }
    bool PrintIfEmpty() const { return m_printIfEmpty; }
    void SetPrintIfEmpty(bool Value) { m_printIfEmpty = Value; }
    bool EnableThreadSafe() const { return m_enableThreadSafe; }
    void SetEnableThreadSafe(bool Value) { m_enableThreadSafe = Value; }
    TlvxSilentMode NewSilentMode() const { return m_newSilentMode; }
    void SetNewSilentMode(TlvxSilentMode Value) { m_newSilentMode = Value; }
    // The older yes/no view of NewSilentMode.
    bool SilentMode() const { return m_newSilentMode == simSilent; }
    // Setting false always stores simMessageBoxes, replacing whatever other mode was set, and the
    // getter reads every mode other than simSilent as false.
    void SetSilentMode(bool Value) { m_newSilentMode = Value ? simSilent : simMessageBoxes; }
    QString TempDir() const { return m_tempDir; }
    void SetTempDir(const QString &Value) { m_tempDir = Value; }
    bool UseFileCache() const { return m_useFileCache; }
    void SetUseFileCache(bool Value) { m_useFileCache = Value; }
    bool UseGlobalDataSetList() const { return m_useGlobalDataSetList; }
    void SetUseGlobalDataSetList(bool Value) { m_useGlobalDataSetList = Value; }
    bool IgnoreDevByZero() const { return m_ignoreDevByZero; }
    void SetIgnoreDevByZero(bool Value) { m_ignoreDevByZero = Value; }

private:
    static void Publish(TPublisher<TlvxEngineOptions> &P);
    bool m_convertNulls = true;
    bool m_destroyForms = true;
    bool m_doublePass = false;
    int m_maxMemSize = 10;
    bool m_printIfEmpty = true;
    bool m_enableThreadSafe = false;
    // Starts as message boxes, so SilentMode() reads false on a new object.
    TlvxSilentMode m_newSilentMode = simMessageBoxes;
    // Empty until set; the header gives no default directory.
    QString m_tempDir;
    bool m_useFileCache = false;
    bool m_useGlobalDataSetList = true;
    bool m_ignoreDevByZero = false;
};

// How the preview window behaves.
class TlvxPreviewOptions : public TPersistent {
    QUIRAMOR_CLASS(TlvxPreviewOptions, TPersistent)
public:
    TlvxPreviewOptions();
    void Assign(TPersistent *Source) override;
    void Clear();

    bool AllowEdit() const { return m_allowEdit; }
    void SetAllowEdit(bool Value) { m_allowEdit = Value; }
    bool AllowPreviewEdit() const { return m_allowPreviewEdit; }
    void SetAllowPreviewEdit(bool Value) { m_allowPreviewEdit = Value; }
    TlvxPreviewButtons Buttons() const { return m_buttons; }
    // Replaces the whole set at once, so to add one button, read Buttons(), add to it and set it
    // back.
    void SetButtons(TlvxPreviewButtons Value) { m_buttons = Value; }
    bool DoubleBuffered() const { return m_doubleBuffered; }
    void SetDoubleBuffered(bool Value) { m_doubleBuffered = Value; }
    bool Maximized() const { return m_maximized; }
    void SetMaximized(bool Value) { m_maximized = Value; }
    bool MDIChild() const { return m_mdiChild; }
    void SetMDIChild(bool Value) { m_mdiChild = Value; }
    bool Modal() const { return m_modal; }
    void SetModal(bool Value) { m_modal = Value; }
    bool OutlineExpand() const { return m_outlineExpand; }
    void SetOutlineExpand(bool Value) { m_outlineExpand = Value; }
    bool OutlineVisible() const { return m_outlineVisible; }
    void SetOutlineVisible(bool Value) { m_outlineVisible = Value; }
    int OutlineWidth() const { return m_outlineWidth; }
    void SetOutlineWidth(int Value) { m_outlineWidth = Value; }
    int PagesInCache() const { return m_pagesInCache; }
    void SetPagesInCache(int Value) { m_pagesInCache = Value; }
    bool ShowCaptions() const { return m_showCaptions; }
    void SetShowCaptions(bool Value) { m_showCaptions = Value; }
    bool ThumbnailVisible() const { return m_thumbnailVisible; }
    void SetThumbnailVisible(bool Value) { m_thumbnailVisible = Value; }
    long double Zoom() const { return m_zoom; }
    // Zoom and ZoomMode are stored independently; setting one never changes the other.
    void SetZoom(long double Value) { m_zoom = Value; }
    TlvxZoomMode ZoomMode() const { return m_zoomMode; }
    void SetZoomMode(TlvxZoomMode Value) { m_zoomMode = Value; }
    bool PictureCacheInFile() const { return m_pictureCacheInFile; }
    void SetPictureCacheInFile(bool Value) { m_pictureCacheInFile = Value; }
    bool RTLPreview() const { return m_rtlPreview; }
    void SetRTLPreview(bool Value) { m_rtlPreview = Value; }

private:
    static void Publish(TPublisher<TlvxPreviewOptions> &P);
    bool m_allowEdit = true;
    bool m_allowPreviewEdit = true;
    // Filled by calling lvxDefaultPreviewButtons for each new object, so changing that function
    // changes the default of every new TlvxPreviewOptions.
    TlvxPreviewButtons m_buttons = lvxDefaultPreviewButtons();
    bool m_doubleBuffered = true;
    bool m_maximized = true;
    bool m_mdiChild = false;
    bool m_modal = true;
    bool m_outlineExpand = true;
    bool m_outlineVisible = false;
    int m_outlineWidth = 120;
    int m_pagesInCache = 50;
    bool m_showCaptions = false;
    bool m_thumbnailVisible = false;
    long double m_zoom = 1;
    TlvxZoomMode m_zoomMode = zmDefault;
    bool m_pictureCacheInFile = false;
    bool m_rtlPreview = false;
};

// What printing does.
class TlvxPrintOptions : public TPersistent {
    QUIRAMOR_CLASS(TlvxPrintOptions, TPersistent)
public:
    TlvxPrintOptions();
    void Assign(TPersistent *Source) override;
    void Clear();

    int Copies() const { return m_copies; }
    // Like every setter in this class, this stores the value unchecked; the count, sheet numbers
    // and splicing line are not clamped here.
    void SetCopies(int Value) { m_copies = Value; }
    bool Collate() const { return m_collate; }
    void SetCollate(bool Value) { m_collate = Value; }
    // Page ranges ("1,3-5").
    QString PageNumbers() const { return m_pageNumbers; }
    void SetPageNumbers(const QString &Value) { m_pageNumbers = Value; }
    int PagesOnSheet() const { return m_pagesOnSheet; }
    void SetPagesOnSheet(int Value) { m_pagesOnSheet = Value; }
    QString Printer() const { return m_printer; }
    void SetPrinter(const QString &Value) { m_printer = Value; }
    TlvxPrintMode PrintMode() const { return m_printMode; }
    void SetPrintMode(TlvxPrintMode Value) { m_printMode = Value; }
    int PrintOnSheet() const { return m_printOnSheet; }
    void SetPrintOnSheet(int Value) { m_printOnSheet = Value; }
    TlvxPrintPages PrintPages() const { return m_printPages; }
    void SetPrintPages(TlvxPrintPages Value) { m_printPages = Value; }
    bool Reverse() const { return m_reverse; }
    void SetReverse(bool Value) { m_reverse = Value; }
    bool ShowDialog() const { return m_showDialog; }
    void SetShowDialog(bool Value) { m_showDialog = Value; }
    QString PrnOutFileName() const { return m_prnOutFileName; }
    void SetPrnOutFileName(const QString &Value) { m_prnOutFileName = Value; }
    TlvxDuplexMode Duplex() const { return m_duplex; }
    void SetDuplex(TlvxDuplexMode Value) { m_duplex = Value; }
    int SplicingLine() const { return m_splicingLine; }
    void SetSplicingLine(int Value) { m_splicingLine = Value; }

private:
    static void Publish(TPublisher<TlvxPrintOptions> &P);
    int m_copies = 1;
    bool m_collate = true;
    QString m_pageNumbers;
    // PagesOnSheet and PrintOnSheet both start at zero, while SplicingLine starts at 3.
    int m_pagesOnSheet = 0;
    QString m_printer;
    TlvxPrintMode m_printMode = pmDefault;
    int m_printOnSheet = 0;
    TlvxPrintPages m_printPages = ppAll;
    bool m_reverse = false;
    bool m_showDialog = true;
    QString m_prnOutFileName;
    TlvxDuplexMode m_duplex = dmNone;
    int m_splicingLine = 3;
};

// Descriptive data of a template, its password and its connection name.
class TlvxReportOptions : public TPersistent {
    QUIRAMOR_CLASS(TlvxReportOptions, TPersistent)
public:
    TlvxReportOptions();
    // Defined out of line so that the unique_ptr members are destroyed where TStringList and
    // TPicture are complete.
    ~TlvxReportOptions() override;
    void Assign(TPersistent *Source) override;
    // With Info on, the descriptive data (author, dates, description,
    // picture, version) survives.
    void Clear();

    TlvxReport *Report() const { return m_report; }
    // A raw back pointer that is null until SetReport is called; CheckPassword reports through
    // this report's error list.
    void SetReport(TlvxReport *Value) { m_report = Value; }

    QString Author() const { return m_author; }
    void SetAuthor(const QString &Value) { m_author = Value; }
    bool Compressed() const { return m_compressed; }
    void SetCompressed(bool Value) { m_compressed = Value; }
    QString ConnectionName() const { return m_connectionName; }
    // Unlike the other string setters here, this one is defined out of line rather than only
    // storing the value inline.
    void SetConnectionName(const QString &Value);
    TDateTime CreateDate() const { return m_createDate; }
    // Both dates start at 0 and are stored unchecked.
    void SetCreateDate(TDateTime Value) { m_createDate = Value; }
    TDateTime LastChange() const { return m_lastChange; }
    void SetLastChange(TDateTime Value) { m_lastChange = Value; }
    // Gives the list held by m_description through its TStrings base; the object keeps ownership,
    // so callers must not delete it.
    TStrings *Description() const;
    // Takes a copy.
    void SetDescription(TStrings *Value);
    QString InitString() const { return m_initString; }
    void SetInitString(const QString &Value) { m_initString = Value; }
    QString Name() const { return m_name; }
    void SetName(const QString &Value) { m_name = Value; }
    QString Password() const { return m_password; }
    void SetPassword(const QString &Value) { m_password = Value; }
    // Returns the pointer held by m_picture without passing ownership.
    TPicture *Picture() const { return m_picture.get(); }
    // Takes a copy.
    void SetPicture(TPicture *Value);
    QString VersionBuild() const { return m_versionBuild; }
    void SetVersionBuild(const QString &Value) { m_versionBuild = Value; }
    QString VersionMajor() const { return m_versionMajor; }
    void SetVersionMajor(const QString &Value) { m_versionMajor = Value; }
    QString VersionMinor() const { return m_versionMinor; }
    void SetVersionMinor(const QString &Value) { m_versionMinor = Value; }
    QString VersionRelease() const { return m_versionRelease; }
    void SetVersionRelease(const QString &Value) { m_versionRelease = Value; }
    // The password entered before; write-only for everyone but the check.
    void SetPrevPassword(const QString &Value) { m_prevPassword = Value; }
    // A password supplied by the host, accepted without asking.
    QString HiddenPassword() const { return m_hiddenPassword; }
    void SetHiddenPassword(const QString &Value) { m_hiddenPassword = Value; }
    bool Info() const { return m_info; }
    // Passes for no password, a password entered before or supplied by the
    // host; otherwise asks for it (a wrong or cancelled answer is reported
    // through the report's error list and fails).
    bool CheckPassword();
    // Info decides what Clear keeps, so set it before calling Clear.
    void SetInfo(bool Value) { m_info = Value; }

private:
    static void Publish(TPublisher<TlvxReportOptions> &P);
    TlvxReport *m_report = nullptr;
    QString m_author;
    bool m_compressed = false;
    QString m_connectionName;
    // TDateTime values start at 0.
    TDateTime m_createDate = 0;
    TDateTime m_lastChange = 0;
    std::unique_ptr<TStringList> m_description;
    QString m_initString;
    QString m_name;
    QString m_password;
    std::unique_ptr<TPicture> m_picture;
    QString m_versionBuild;
    QString m_versionMajor;
    QString m_versionMinor;
    QString m_versionRelease;
    QString m_prevPassword;
    QString m_hiddenPassword;
    // Starts false, so Clear on a new object resets the descriptive data as well.
    bool m_info = false;
};

// How CheckPassword asks the user for a template's password: true with the
// typed text, false when cancelled. The runtime installs its password
// window at start-up; without a prompt the check fails as if cancelled.
using TlvxPasswordPrompt = std::function<bool(QString &Password)>;
// Takes the prompt by value and stores it for every later CheckPassword call.
void lvxSetPasswordPrompt(TlvxPasswordPrompt Prompt);
