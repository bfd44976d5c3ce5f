/*
 * Defines the four option objects a report owns (engine, preview, print and report options) and
 * the name tables of their enum and set properties. For each class, Publish declares the persisted
 * properties and their defaults, Clear resets a chosen subset of fields, and Assign copies fields
 * from another instance of the same class. The report options also do two extra jobs through the
 * report they are bound to. Setting a connection name looks up stored connection strings and hands
 * each one found to the report's OnSetConnection. CheckPassword asks a process-wide prompt hook,
 * set through lvxSetPasswordPrompt, for the template password.
 */
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxRes.h"
#include "platform/core/Settings.h"

#include "platform/core/DateUtils.h"
#include "platform/core/Lists.h"
#include "platform/graphics/Pictures.h"

QUIRAMOR_IMPLEMENT_CLASS(TlvxEngineOptions)
QUIRAMOR_IMPLEMENT_CLASS(TlvxPreviewOptions)
QUIRAMOR_IMPLEMENT_CLASS(TlvxPrintOptions)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReportOptions)

const TEnumInfo &TlvxSilentModeInfo()
{
    // Function-local static, so the table is built on the first call and the same object is
    // returned to every later caller.
    static const TEnumInfo info(QStringLiteral("TlvxSilentMode"), {"simMessageBoxes", "simSilent", "simReThrow"});
    return info;
}

const TEnumInfo &TlvxZoomModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxZoomMode"),
                                {"zmDefault", "zmWholePage", "zmPageWidth", "zmManyPages"});
    return info;
}

const TEnumInfo &TlvxPrintModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxPrintMode"), {"pmDefault", "pmSplit", "pmJoin", "pmScale"});
    return info;
}

const TEnumInfo &TlvxPrintPagesInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxPrintPages"), {"ppAll", "ppOdd", "ppEven"});
    return info;
}

const TEnumInfo &TlvxDuplexModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxDuplexMode"), {"dmNone", "dmVertical", "dmHorizontal", "dmSimplex"});
    return info;
}

const TEnumInfo &TlvxPreviewButtonInfo()
{
    // The third argument names the set type built on this enum, which the Buttons set property
    // declared in TlvxPreviewOptions::Publish uses.
    static const TEnumInfo info(QStringLiteral("TlvxPreviewButton"),
                                {"pbPrint", "pbLoad", "pbSave", "pbExport", "pbZoom", "pbFind", "pbOutline",
                                 "pbPageSetup", "pbTools", "pbEdit", "pbNavigator", "pbExportQuick", "pbNoClose",
                                 "pbNoFullScreen", "pbNoEmail", "pbCopy", "pbPaste", "pbSelection", "pbInplaceEdit"},
                                QStringLiteral("TlvxPreviewButtons"));
    return info;
}

TlvxPreviewButtons lvxDefaultPreviewButtons()
{
    // 14 of the 19 buttons. The ones left out are pbNoClose, pbNoFullScreen, pbNoEmail, pbPaste
    // and pbInplaceEdit. This set is also the declared default of Buttons in
    // TlvxPreviewOptions::Publish.
    return {pbPrint, pbLoad,    pbSave,      pbExport,      pbZoom, pbFind,     pbOutline, pbPageSetup,
            pbTools, pbEdit,    pbNavigator, pbExportQuick, pbCopy, pbSelection};
}

// ---------------------------------------------------------------------------
// TlvxEngineOptions

TlvxEngineOptions::TlvxEngineOptions()
{
    // The constructor relies on Clear for the starting values of the three fields Clear resets.
    Clear();
}

void TlvxEngineOptions::Publish(TPublisher<TlvxEngineOptions> &P)
{
    P.Bool("ConvertNulls", &TlvxEngineOptions::ConvertNulls, &TlvxEngineOptions::SetConvertNulls).Default(true);
    P.Bool("DoublePass", &TlvxEngineOptions::DoublePass, &TlvxEngineOptions::SetDoublePass).Default(false);
    P.Integer("MaxMemSize", &TlvxEngineOptions::MaxMemSize, &TlvxEngineOptions::SetMaxMemSize).Default(10);
    P.Bool("PrintIfEmpty", &TlvxEngineOptions::PrintIfEmpty, &TlvxEngineOptions::SetPrintIfEmpty).Default(true);
    P.Enum("NewSilentMode", TlvxSilentModeInfo(), &TlvxEngineOptions::NewSilentMode,
           &TlvxEngineOptions::SetNewSilentMode)
        .Default(simMessageBoxes);
    // Older templates carry the yes/no form; NewSilentMode is what is written.
    P.Bool("SilentMode", &TlvxEngineOptions::SilentMode, &TlvxEngineOptions::SetSilentMode).Stored(false);
    P.String("TempDir", &TlvxEngineOptions::TempDir, &TlvxEngineOptions::SetTempDir);
    P.Bool("UseFileCache", &TlvxEngineOptions::UseFileCache, &TlvxEngineOptions::SetUseFileCache).Default(false);
    P.Bool("IgnoreDevByZero", &TlvxEngineOptions::IgnoreDevByZero, &TlvxEngineOptions::SetIgnoreDevByZero)
        .Default(false);
}

// Only these three fields are reset. MaxMemSize, PrintIfEmpty, NewSilentMode, TempDir,
// UseFileCache and the thread fields keep whatever values they had.
void TlvxEngineOptions::Clear()
{
    m_convertNulls = true;
    m_ignoreDevByZero = false;
    m_doublePass = false;
}

// Copies the eight persisted fields but none of the thread-only fields (destroy forms,
// thread-safe, global dataset list). A source of any other class is ignored without error.
void TlvxEngineOptions::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxEngineOptions *>(Source);
    if (!s)
        return;
    m_convertNulls = s->m_convertNulls;
    m_doublePass = s->m_doublePass;
    m_maxMemSize = s->m_maxMemSize;
    m_printIfEmpty = s->m_printIfEmpty;
    m_newSilentMode = s->m_newSilentMode;
    m_tempDir = s->m_tempDir;
    m_useFileCache = s->m_useFileCache;
    m_ignoreDevByZero = s->m_ignoreDevByZero;
}

// Copies the five thread-related fields. NewSilentMode and UseFileCache are also copied by Assign,
// so running both calls with the same source gives the same result in either order.
void TlvxEngineOptions::AssignThreadProps(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxEngineOptions *>(Source);
    if (!s)
        return;
    m_destroyForms = s->m_destroyForms;
    m_enableThreadSafe = s->m_enableThreadSafe;
    m_newSilentMode = s->m_newSilentMode;
    m_useFileCache = s->m_useFileCache;
    m_useGlobalDataSetList = s->m_useGlobalDataSetList;
}

// ---------------------------------------------------------------------------
// TlvxPreviewOptions

TlvxPreviewOptions::TlvxPreviewOptions()
{
    Clear();
}

void TlvxPreviewOptions::Publish(TPublisher<TlvxPreviewOptions> &P)
{
    using O = TlvxPreviewOptions;
    P.Bool("AllowEdit", &O::AllowEdit, &O::SetAllowEdit).Default(true);
    P.Bool("AllowPreviewEdit", &O::AllowPreviewEdit, &O::SetAllowPreviewEdit).Default(true);
    P.Set("Buttons", TlvxPreviewButtonInfo(), &O::Buttons, &O::SetButtons).Default(lvxDefaultPreviewButtons());
    P.Bool("DoubleBuffered", &O::DoubleBuffered, &O::SetDoubleBuffered).Default(true);
    P.Bool("Maximized", &O::Maximized, &O::SetMaximized).Default(true);
    P.Bool("MDIChild", &O::MDIChild, &O::SetMDIChild).Default(false);
    P.Bool("Modal", &O::Modal, &O::SetModal).Default(true);
    P.Bool("OutlineExpand", &O::OutlineExpand, &O::SetOutlineExpand).Default(true);
    P.Bool("OutlineVisible", &O::OutlineVisible, &O::SetOutlineVisible).Default(false);
    // The defaults of OutlineWidth (120) and PagesInCache (50) match the values Clear assigns.
    // Zoom is declared without any default.
    P.Integer("OutlineWidth", &O::OutlineWidth, &O::SetOutlineWidth).Default(120);
    P.Integer("PagesInCache", &O::PagesInCache, &O::SetPagesInCache).Default(50);
    P.Bool("ShowCaptions", &O::ShowCaptions, &O::SetShowCaptions).Default(false);
    P.Bool("ThumbnailVisible", &O::ThumbnailVisible, &O::SetThumbnailVisible).Default(false);
    P.Float("Zoom", &O::Zoom, &O::SetZoom);
    P.Enum("ZoomMode", TlvxZoomModeInfo(), &O::ZoomMode, &O::SetZoomMode).Default(zmDefault);
    P.Bool("PictureCacheInFile", &O::PictureCacheInFile, &O::SetPictureCacheInFile).Default(false);
}

// Resets only the outline, thumbnail and page-cache settings. The buttons, window flags and zoom
// are left unchanged.
void TlvxPreviewOptions::Clear()
{
    m_outlineExpand = true;
    m_outlineVisible = false;
    m_outlineWidth = 120;
    m_pagesInCache = 50;
    m_thumbnailVisible = false;
}

// Also copies the right-to-left preview flag, which Publish does not declare.
void TlvxPreviewOptions::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxPreviewOptions *>(Source);
    if (!s)
        return;
    m_allowEdit = s->m_allowEdit;
    m_allowPreviewEdit = s->m_allowPreviewEdit;
    m_buttons = s->m_buttons;
    m_doubleBuffered = s->m_doubleBuffered;
    m_maximized = s->m_maximized;
    m_mdiChild = s->m_mdiChild;
    m_modal = s->m_modal;
    m_outlineExpand = s->m_outlineExpand;
    m_outlineVisible = s->m_outlineVisible;
    m_outlineWidth = s->m_outlineWidth;
    m_pagesInCache = s->m_pagesInCache;
    m_showCaptions = s->m_showCaptions;
    m_thumbnailVisible = s->m_thumbnailVisible;
    m_zoom = s->m_zoom;
    m_zoomMode = s->m_zoomMode;
    m_pictureCacheInFile = s->m_pictureCacheInFile;
    m_rtlPreview = s->m_rtlPreview;
}

// ---------------------------------------------------------------------------
// TlvxPrintOptions

TlvxPrintOptions::TlvxPrintOptions()
{
    Clear();
}

void TlvxPrintOptions::Publish(TPublisher<TlvxPrintOptions> &P)
{
    using O = TlvxPrintOptions;
    P.Integer("Copies", &O::Copies, &O::SetCopies).Default(1);
    P.Bool("Collate", &O::Collate, &O::SetCollate).Default(true);
    P.String("PageNumbers", &O::PageNumbers, &O::SetPageNumbers);
    P.String("Printer", &O::Printer, &O::SetPrinter);
    P.Enum("PrintMode", TlvxPrintModeInfo(), &O::PrintMode, &O::SetPrintMode).Default(pmDefault);
    P.Integer("PrintOnSheet", &O::PrintOnSheet, &O::SetPrintOnSheet).Default(0);
    P.Enum("PrintPages", TlvxPrintPagesInfo(), &O::PrintPages, &O::SetPrintPages).Default(ppAll);
    P.Bool("Reverse", &O::Reverse, &O::SetReverse).Default(false);
    P.Bool("ShowDialog", &O::ShowDialog, &O::SetShowDialog).Default(true);
}

// The default printer name comes from the resource string "prDefault". Pages-on-sheet and duplex
// are reset here, but Assign does not copy them.
void TlvxPrintOptions::Clear()
{
    m_copies = 1;
    m_collate = true;
    m_pageNumbers.clear();
    m_pagesOnSheet = 0;
    m_printer = lvxResources()->Get(QStringLiteral("prDefault"));
    m_printMode = pmDefault;
    m_printOnSheet = 0;
    m_printPages = ppAll;
    m_reverse = false;
    m_showDialog = true;
    m_duplex = dmNone;
    m_splicingLine = 3;
}

// Copies ten fields. The pages-on-sheet count and the duplex mode stay as they were on the target.
void TlvxPrintOptions::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxPrintOptions *>(Source);
    if (!s)
        return;
    m_copies = s->m_copies;
    m_collate = s->m_collate;
    m_pageNumbers = s->m_pageNumbers;
    m_printer = s->m_printer;
    m_printMode = s->m_printMode;
    m_printOnSheet = s->m_printOnSheet;
    m_printPages = s->m_printPages;
    m_reverse = s->m_reverse;
    m_showDialog = s->m_showDialog;
    m_splicingLine = s->m_splicingLine;
}

// ---------------------------------------------------------------------------
// TlvxReportOptions

TlvxReportOptions::TlvxReportOptions() : m_description(new TStringList), m_picture(new TPicture)
{
    // Clear dereferences both the description list and the picture, so the initializer list has to
    // create them before this call.
    Clear();
}

// The owned description list and picture are released by their smart pointers when the options are
// destroyed.
TlvxReportOptions::~TlvxReportOptions() = default;

void TlvxReportOptions::Publish(TPublisher<TlvxReportOptions> &P)
{
    using O = TlvxReportOptions;
    P.String("Author", &O::Author, &O::SetAuthor);
    P.Bool("Compressed", &O::Compressed, &O::SetCompressed).Default(false);
    P.String("ConnectionName", &O::ConnectionName, &O::SetConnectionName);
    P.Float("CreateDate", &O::CreateDate, &O::SetCreateDate);
    // Description and Picture are object properties. Their setters copy the content into the
    // options' own instances, so a loaded or assigned value never replaces those instances.
    P.Object("Description", &O::Description, &O::SetDescription);
    P.String("InitString", &O::InitString, &O::SetInitString);
    P.String("Name", &O::Name, &O::SetName);
    P.Float("LastChange", &O::LastChange, &O::SetLastChange);
    P.String("Password", &O::Password, &O::SetPassword);
    P.Object("Picture", &O::Picture, &O::SetPicture);
    P.String("VersionBuild", &O::VersionBuild, &O::SetVersionBuild);
    P.String("VersionMajor", &O::VersionMajor, &O::SetVersionMajor);
    P.String("VersionMinor", &O::VersionMinor, &O::SetVersionMinor);
    P.String("VersionRelease", &O::VersionRelease, &O::SetVersionRelease);
}

TStrings *TlvxReportOptions::Description() const
{
    return m_description.get();
}

void TlvxReportOptions::SetDescription(TStrings *Value)
{
    // Copies the lines from Value; the caller keeps ownership of Value.
    m_description->Assign(Value);
}

void TlvxReportOptions::SetPicture(TPicture *Value)
{
    m_picture->Assign(Value);
}

// A stored connection string is looked up under the connections key and
// the same key followed by "FIB"; the machine-wide and the user's registry
// are one settings store here, so each key is read once.
void TlvxReportOptions::SetConnectionName(const QString &Value)
{
    // The name is stored even when no look-up follows: an empty name, no bound report, or a report
    // without a handler all return here.
    m_connectionName = Value;
    if (Value.isEmpty() || !m_report || !m_report->OnSetConnection)
        return;
    // A hard-coded key path is used only when lvxConnectionsKey returns an empty string.
    const QString key = lvxConnectionsKey().isEmpty() ? QStringLiteral("\\Software\\Corvane\\Connections")
                                                       : lvxConnectionsKey();
    // Both keys are read. With a value stored under each, the handler is called twice: first with
    // the base key's string, then with the "FIB" key's string.
    for (const QString &path : {key, key + QStringLiteral("FIB")}) {
        TSettingsStore store(path);
        // Empty section, with the connection name as the value's key and an empty default. An
        // empty result counts as "not stored", and nothing is passed on.
        const QString connection = store.ReadString(QString(), Value, QString());
        if (!connection.isEmpty())
            m_report->OnSetConnection(connection);
    }
}

namespace {
TlvxPasswordPrompt &passwordPrompt()
{
    // Empty until lvxSetPasswordPrompt installs a prompt. While it is empty, every check of a
    // non-empty password fails.
    static TlvxPasswordPrompt prompt;
    return prompt;
}
} // namespace

void lvxSetPasswordPrompt(TlvxPasswordPrompt Prompt)
{
    passwordPrompt() = std::move(Prompt);
}

bool TlvxReportOptions::CheckPassword()
{
    // Passes without prompting when there is no password, when the password was already accepted
    // once (m_prevPassword), or when it equals m_hiddenPassword.
    if (m_password.isEmpty() || m_password == m_prevPassword || m_password == m_hiddenPassword)
        return true;
    QString typed;
    // The prompt writes the typed text into typed and returns false when the user gives up.
    // Example: a template password "abc" with "abc" typed stores "abc" as accepted, so later
    // checks return at the first test without asking again.
    if (passwordPrompt() && passwordPrompt()(typed) && typed == m_password) {
        m_prevPassword = m_password;
        return true;
    }
    // A failed check reports the invalid-password error only when the options are bound to a
    // report, through its error list and NewSilentMode handling. An unbound instance just returns
    // false.
    if (m_report) {
        m_report->AddError(lvxResources()->Get(QStringLiteral("Invalid password")));
        m_report->ReportErrorList();
    }
    return false;
}

void TlvxReportOptions::Clear()
{
    // With m_info set, the descriptive fields (author, compression, dates, description, picture,
    // version parts) survive a Clear. The identity fields below are cleared in every case.
    if (!m_info) {
        m_author.clear();
        m_compressed = false;
        // Creation and last-change times get the same timestamp, so a freshly cleared template
        // shows no change since creation.
        m_createDate = Now();
        m_lastChange = m_createDate;
        m_description->Clear();
        m_picture->Assign(nullptr);
        m_versionBuild.clear();
        m_versionMajor.clear();
        m_versionMinor.clear();
        m_versionRelease.clear();
    }
    m_connectionName.clear();
    m_initString.clear();
    m_name.clear();
    m_password.clear();
    // Forgetting the accepted password makes the next CheckPassword prompt again; m_hiddenPassword
    // is not touched by Clear.
    m_prevPassword.clear();
}

void TlvxReportOptions::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxReportOptions *>(Source);
    if (!s)
        return;
    m_author = s->m_author;
    m_compressed = s->m_compressed;
    // Goes through the setter, so assigning into options bound to a report with a handler also
    // runs the stored-connection look-up.
    SetConnectionName(s->m_connectionName);
    m_createDate = s->m_createDate;
    m_lastChange = s->m_lastChange;
    m_description->Assign(s->m_description.get());
    m_initString = s->m_initString;
    m_name = s->m_name;
    // The accepted password is not copied, so the target prompts again for the same password
    // unless it matches the target's hidden password.
    m_password = s->m_password;
    m_picture->Assign(s->m_picture.get());
    m_versionBuild = s->m_versionBuild;
    m_versionMajor = s->m_versionMajor;
    m_versionMinor = s->m_versionMinor;
    m_versionRelease = s->m_versionRelease;
}
