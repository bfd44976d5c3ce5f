/*
 * Sends a report by mail. Start either runs the chosen export filter as a slave into scratch files
 * (RunSlave) or saves the prepared pages to a temporary file. Mail then hands that file list to
 * SMTP, MAPI or the desktop mail client, and ReportResult brings out any error text. The filter's
 * own file name, slave, dialog and progress settings are saved before the run and put back
 * afterwards by a scope guard, which also frees the scratch container and deletes the named
 * scratch entries. For SMTP each entry reads "path=name", so the receiver sees the report's name
 * rather than the scratch file's. Start answers false on every return.
 */
#include "report/export/lvxExportMail.h"
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxReport.h"

#include "report/export/lvxMapi.h"
#include "report/export/lvxNetUtils.h"
#include "report/export/lvxSMTP.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "platform/core/CodePages.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/Settings.h"
#include "platform/core/SysUtils.h"

QUIRAMOR_IMPLEMENT_CLASS(TlvxMailExport)

namespace {

// Settings store key that OpenSettings uses when the report is not a TlvxReport.
const QString kSettingsKey = QStringLiteral("\\Software\\Corvane");

// The attachment is named after the report; a name must not lead out of
// the scratch folder.
QString SafeFileName(QString Name)
{
    // Both separators become underscores, so "a/b\c" yields "a_b_c". A bare "." or ".." becomes
    // "_", so the name can never point at a directory.
    Name.replace(QLatin1Char('/'), QLatin1Char('_'));
    Name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (Name == QLatin1String("..") || Name == QLatin1String("."))
        Name = QStringLiteral("_");
    return Name;
}

// The path of a "path=name" entry; empty for a bare path.
QString NamedEntryPath(const QString &Entry)
{
    // Splits at the first '=': "C:/tmp/x.pdf=Sales.pdf" gives "C:/tmp/x.pdf". An entry without '='
    // gives an empty path.
    const qsizetype eq = Entry.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : Entry.left(eq);
}

// Deletes the file of each "path=name" entry. Bare paths, as built for MAPI and the mail client,
// are left in place.
void DeleteNamedEntries(TStrings *Files)
{
    for (int i = 0; i < Files->Count(); ++i)
        if (const QString path = NamedEntryPath(Files->Get(i)); !path.isEmpty())
            DeleteFile(path);
}

} // namespace

// Enum names in the order of TMailTransport, so index 0 is SMTP. Publish uses this table to stream
// UseMAPI by name.
const TEnumInfo &TMailTransportInfo()
{
    static const TEnumInfo info(QStringLiteral("TMailTransport"), {"SMTP", "MAPI", "MSOutlook"});
    return info;
}

// ---------------------------------------------------------------- the filter

TlvxMailExport::TlvxMailExport(TComponent *AOwner)
    : TlvxCustomExportFilter(AOwner), m_lines(std::make_unique<TStringList>()),
      m_signature(std::make_unique<TStringList>())
{
}

TlvxMailExport::~TlvxMailExport()
{
    // Removes the free notification registered on the attached filter, so that filter never
    // notifies a destroyed object.
    SetExportFilter(nullptr);
}

// Registers each property with a getter and a setter for streaming. The Default values equal the
// member initializers in the header.
void TlvxMailExport::Publish(TPublisher<TlvxMailExport> &P)
{
    using T = TlvxMailExport;
    P.String("Address", [](const T *o) { return o->Address; }, [](T *o, const QString &v) { o->Address = v; });
    P.String("Subject", [](const T *o) { return o->Subject; }, [](T *o, const QString &v) { o->Subject = v; });
    // Lines and Signature stream as objects. Their setters copy the contents into the owned lists
    // instead of keeping the pointer passed in.
    P.Object("Lines", &T::Lines, &T::SetLines);
    P.Bool("ShowExportDialog", [](const T *o) { return o->ShowExportDialog; },
           [](T *o, bool v) { o->ShowExportDialog = v; })
        .Default(true);
    P.String("FromMail", [](const T *o) { return o->FromMail; }, [](T *o, const QString &v) { o->FromMail = v; });
    P.String("FromName", [](const T *o) { return o->FromName; }, [](T *o, const QString &v) { o->FromName = v; });
    P.String("FromCompany", [](const T *o) { return o->FromCompany; },
             [](T *o, const QString &v) { o->FromCompany = v; });
    P.Object("Signature", &T::Signature, &T::SetSignature);
    P.String("SmtpHost", [](const T *o) { return o->SmtpHost; }, [](T *o, const QString &v) { o->SmtpHost = v; });
    P.Integer("SmtpPort", [](const T *o) { return o->SmtpPort; }, [](T *o, int v) { o->SmtpPort = v; }).Default(25);
    P.String("Login", [](const T *o) { return o->Login; }, [](T *o, const QString &v) { o->Login = v; });
    P.String("Password", [](const T *o) { return o->Password; }, [](T *o, const QString &v) { o->Password = v; });
    P.Bool("UseIniFile", [](const T *o) { return o->UseIniFile; }, [](T *o, bool v) { o->UseIniFile = v; })
        .Default(true);
    P.String("LogFile", [](const T *o) { return o->LogFile; }, [](T *o, const QString &v) { o->LogFile = v; });
    P.Integer("TimeOut", [](const T *o) { return o->TimeOut; }, [](T *o, int v) { o->TimeOut = v; }).Default(60);
    P.Bool("ConfurmReading", [](const T *o) { return o->ConfurmReading; },
           [](T *o, bool v) { o->ConfurmReading = v; })
        .Default(false);
    P.Enum("UseMAPI", TMailTransportInfo(), [](const T *o) { return o->UseMAPI; },
           [](T *o, TMailTransport v) { o->UseMAPI = v; })
        .Default(SMTP);
    P.String("MailCc", [](const T *o) { return o->MailCc; }, [](T *o, const QString &v) { o->MailCc = v; });
    P.String("MailBcc", [](const T *o) { return o->MailBcc; }, [](T *o, const QString &v) { o->MailBcc = v; });
    P.Integer("MAPISendFlag", [](const T *o) { return o->MAPISendFlag; }, [](T *o, int v) { o->MAPISendFlag = v; })
        .Default(0);
}

TStrings *TlvxMailExport::Lines() const { return m_lines.get(); }
void TlvxMailExport::SetLines(TStrings *Value) { m_lines->Assign(Value); }
TStrings *TlvxMailExport::Signature() const { return m_signature.get(); }
void TlvxMailExport::SetSignature(TStrings *Value) { m_signature->Assign(Value); }

// Keeps the free-notification link in step with the pointer. It unhooks the old filter and hooks
// the new one, so Notification can clear the pointer when that filter is destroyed. Setting the
// same filter again does nothing.
void TlvxMailExport::SetExportFilter(TlvxCustomExportFilter *Value)
{
    if (Value == m_exportFilter)
        return;
    if (m_exportFilter)
        m_exportFilter->RemoveFreeNotification(this);
    m_exportFilter = Value;
    if (m_exportFilter)
        m_exportFilter->FreeNotification(this);
}

void TlvxMailExport::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxCustomExportFilter::Notification(AComponent, Operation);
    // Only the attached filter's removal matters here. Later Start calls then send the prepared
    // report instead.
    if (Operation == opRemove && AComponent == m_exportFilter)
        m_exportFilter = nullptr;
}

QString TlvxMailExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("EmailExport"));
}

TlvxCustomIOTransport *TlvxMailExport::CreateDefaultIOTransport()
{
    return TlvxCustomIOTransport::CreateNoRegister(lvxDefaultIOTransportClass);
}

TCustomIniFile *TlvxMailExport::OpenSettings() const
{
    // A TlvxReport supplies its own settings store. In every other case a store under kSettingsKey
    // is created.
    if (auto *report = dynamic_cast<TlvxReport *>(Report()))
        return report->GetIniFile();
    return new TSettingsStore(kSettingsKey);
}

// Picks the attachment's display name in priority order: the filter's file name without its
// folder, then the report's Name option, then the report file's name without its extension. When a
// filter is set but has no file name, its DefaultExt is appended: a report named "Sales" and a
// filter extension of ".pdf" give "Sales.pdf".
QString TlvxMailExport::AttachmentName() const
{
    auto *report = dynamic_cast<TlvxReport *>(Report());
    QString name;
    if (m_exportFilter && !m_exportFilter->FileName().isEmpty()) {
        QString path = m_exportFilter->FileName();
        // Backslashes become slashes before ExtractFileName, so Windows-style paths also lose
        // their folder: "C:\out\sales.pdf" gives "sales.pdf".
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        name = ExtractFileName(path);
    } else if (report && !report->ReportOptions()->Name().isEmpty()) {
        name = report->ReportOptions()->Name();
    } else if (report) {
        QString path = report->ReportFileName();
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        name = ChangeFileExt(ExtractFileName(path), QString());
    }
    if (m_exportFilter && m_exportFilter->FileName().isEmpty())
        name += m_exportFilter->DefaultExt();
    return SafeFileName(name);
}

// Empty text means success and shows nothing. Otherwise the report's silent mode decides between a
// message box, an entry in the report's error list and an exception. Without a report, a message
// box is used.
void TlvxMailExport::ReportResult(const QString &Result)
{
    if (Result.isEmpty())
        return;
    switch (Report() ? TlvxSilentMode(Report()->NewSilentMode()) : simMessageBoxes) {
    case simMessageBoxes:
        lvxErrorBox(Result);
        break;
    case simSilent:
        if (QStringList *errors = Report() ? Report()->ReportErrors() : nullptr)
            errors->append(Result);
        break;
    case simReThrow:
        throw Exception(Result);
    }
}

// Precondition: m_exportFilter is not null, and Start only calls this method in that case. With a
// DefaultPath the filter writes DisplayName under that folder; without one a fresh temp container
// is created and the file goes there. Returns false when there is no TlvxReport or when its Export
// answers false.
bool TlvxMailExport::RunSlave(const QString &DisplayName, TStrings *Files)
{
    TlvxCustomExportFilter *f = m_exportFilter;
    auto *report = dynamic_cast<TlvxReport *>(Report());
    TlvxCustomIOTransport *transport = DefaultIOTransport();
    if (!f->DefaultPath().isEmpty()) {
        transport->SetBasePath(f->DefaultPath());
        f->SetFileName(DisplayName);
    } else {
        transport->CreateTempContainer();
        f->SetFileName(transport->BasePath() + QLatin1Char('/') + DisplayName);
    }
    // Slave mode plus this export's transport make the filter write into the scratch location. The
    // filter's dialog only shows when this export shows dialogs and ShowExportDialog is also set.
    f->SetSlaveExport(true);
    f->SetIOTransport(transport);
    f->SetShowDialog(ShowDialog() && ShowExportDialog);
    f->SetShowProgress(ShowProgress());
    if (!report || !report->Export(f))
        return false;
    // A filter that fills its own file list has that list attached as it stands, with no display
    // names added.
    if (f->Files() && f->Files()->Count() > 0) {
        Files->Assign(f->Files());
        return true;
    }
    // Otherwise the single output path is rebuilt. For SMTP it is tagged "=DisplayName", which
    // gives the attachment that name and lets the guard delete the file afterwards.
    const QString path =
        f->DefaultPath().isEmpty() ? f->FileName() : f->DefaultPath() + QLatin1Char('/') + f->FileName();
    Files->Add(UseMAPI == SMTP ? path + QLatin1Char('=') + DisplayName : path);
    return true;
}

bool TlvxMailExport::Start()
{
    auto *report = dynamic_cast<TlvxReport *>(Report());
    if (!report)
        return false;
    QString display = AttachmentName();
    TStringList files;
    QString result;
    TlvxCustomExportFilter *f = m_exportFilter;

    // Filter path. The guard below restores the filter's saved settings and cleans up the scratch
    // files on every exit from this block, including return false and exceptions.
    if (f) {
        const QString oldFileName = f->FileName();
        const bool oldSlave = f->SlaveExport(), oldShowDialog = f->ShowDialog(), oldShowProgress = f->ShowProgress();
        // Whatever happens, the filter gets its own settings back and the
        // scratch files go.
        struct Restore {
            TlvxMailExport *Mail;
            TlvxCustomExportFilter *Filter;
            QString FileName;
            bool Slave, ShowDialog, ShowProgress;
            TStrings *Files;
            ~Restore()
            {
                // The filter is only touched if it is still attached, because Notification clears
                // the pointer when the filter is destroyed during the send.
                if (Mail->ExportFilter() == Filter) {
                    Filter->SetIOTransport(nullptr);
                    Filter->SetSlaveExport(Slave);
                    Filter->SetShowDialog(ShowDialog);
                    Filter->SetShowProgress(ShowProgress);
                    Filter->SetFileName(FileName);
                }
                // The container is freed and the named entries are deleted whether or not the
                // filter was still attached.
                Mail->DefaultIOTransport()->FreeTempContainer();
                DeleteNamedEntries(Files);
            }
        } restore{this, f, oldFileName, oldSlave, oldShowDialog, oldShowProgress, &files};
        m_oldSlave = oldSlave;
        // A cancelled or failed export sends nothing and reports nothing.
        if (!RunSlave(display, &files))
            return false;
        try {
            // The message body is the message lines followed by the signature lines.
            result = Mail(SmtpHost, SmtpPort, Login, Password, FromMail, Address, Subject, FromCompany,
                          m_lines->Text() + m_signature->Text(), &files, TimeOut, ConfurmReading, MailCc, MailBcc);
        } catch (...) {
            if (OnAfterSendMail)
                OnAfterSendMail(result);
            throw;
        }
        // The transport is detached as soon as the send succeeds; the guard repeats this on every
        // path.
        f->SetIOTransport(nullptr);
        if (OnAfterSendMail)
            OnAfterSendMail(result);
    } else {
        // Without a filter, the prepared pages are sent in the report's own format under the
        // ".lp3" extension.
        display += QStringLiteral(".lp3");
        const QString temp = lvxGetTempFileName();
        // The copy the mail program needs is made before we return, so the
        // scratch file never outlives the send.
        struct Remove {
            QString Path;
            ~Remove() { DeleteFile(Path); }
        } remove{temp};
        try {
            // Prepared pages are required. A missing set becomes an exception, which the catch
            // below passes on after calling OnAfterSendMail.
            if (!report->PreviewPages())
                throw Exception(QStringLiteral("Nenhum relatório preparado para enviar"));
            report->PreviewPages()->SaveToFile(temp);
            files.Add(UseMAPI == SMTP ? temp + QLatin1Char('=') + display : temp);
            result = Mail(SmtpHost, SmtpPort, Login, Password, FromMail, Address, Subject, FromCompany,
                          m_lines->Text() + m_signature->Text(), &files, 60, false, QString(), QString());
        } catch (...) {
            if (OnAfterSendMail)
                OnAfterSendMail(result);
            throw;
        }
        if (OnAfterSendMail)
            OnAfterSendMail(result);
    }
    // Success and failure both end with false; only the error text reported differs.
    ReportResult(result);
    return false;
}

// Sends FileNames through the transport chosen by UseMAPI and answers the error text, which is
// empty on success. An OnSendMail handler, if set, runs first with the same values, and an empty
// answer from it ends the call with that empty answer.
QString TlvxMailExport::Mail(const QString &Server, int Port, const QString &UserField, const QString &PasswordField,
                             const QString &FromField, const QString &ToField, const QString &SubjectField,
                             const QString &CompanyField, const QString &TextField, TStrings *FileNames, int Timeout,
                             bool AConfurmReading, const QString &AMailCc, const QString &AMailBcc)
{
    QString result;
    if (OnSendMail) {
        result = OnSendMail(Server, Port, UserField, PasswordField, FromField, ToField, SubjectField, CompanyField,
                            TextField, FileNames, Timeout, AConfurmReading, AMailCc, AMailBcc);
        if (result.isEmpty())
            return result;
    }
    QString text = TextField;
    // A literal backslash followed by n becomes CRLF. Typed text "Hi\nBye" turns into "Hi", CRLF,
    // "Bye".
    text.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    switch (UseMAPI) {
    case SMTP: {
        TlvxSMTPClient client;
        client.Host = Server;
        client.Port = Port;
        client.User = UserField;
        client.Password = PasswordField;
        client.MailFrom = FromField;
        client.MailTo = ToField;
        client.MailSubject = SubjectField;
        client.Organization = CompanyField;
        client.MailText = text;
        client.SetMailFiles(FileNames);
        client.ShowProgress = ShowProgress();
        client.TimeOut = Timeout;
        client.ConfirmReading = ConfurmReading;
        client.MailCc = AMailCc;
        client.MailBcc = AMailBcc;
        // SMTPStartCommand picks the greeting command; the header initializes it to HELO.
        client.StartCommand = SMTPStartCommand == HELO ? QStringLiteral("HELO") : QStringLiteral("EHLO");
        client.LogFile = LogFile;
        client.Open();
        // The client's error lines are joined by newlines. No errors gives empty text, which means
        // success.
        result = client.Errors.join(QLatin1Char('\n'));
        break;
    }
    case MAPI: {
        TMapiControl mapi;
        mapi.FromName = FromField;
        TStringList recipients;
        // The address field is split on commas, so "a,b" yields two recipients, each passed
        // exactly as written.
        for (const QString &r : ToField.split(QLatin1Char(',')))
            recipients.Add(r);
        mapi.SetRecipients(&recipients);
        mapi.Subject = SubjectField;
        mapi.Body = text;
        mapi.SetAttachedFiles(FileNames);
        mapi.ShowDialog = false;
        mapi.MAPISendFlag = MAPISendFlag;
        result = mapi.Sendmail(UserField, PasswordField);
        break;
    }
    case MSOutlook:
        // Only a non-empty failure text replaces the result.
        if (const QString failure = lvxSendThroughMailClient(SubjectField, ToField, text, FileNames);
            !failure.isEmpty())
            result = failure;
        break;
    }
    return result;
}
