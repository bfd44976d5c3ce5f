#include "report/export/lvxExportMail.h"
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxReport.h"

#include "platform/forms/EventGuard.h"
#include "report/export/lvxMapi.h"
#include "report/export/lvxNetUtils.h"
#include "report/export/lvxSMTP.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/runtime/lvxDsgnIntf.h"
#include "platform/core/CodePages.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/Settings.h"
#include "platform/core/SysUtils.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>

QUIRAMOR_IMPLEMENT_CLASS(TlvxMailExport)

namespace {

const QString kProperties = QStringLiteral("EmailExport.Properties");
const QString kRecentAddresses = QStringLiteral("EmailExport.RecentAddresses");
const QString kRecentSubjects = QStringLiteral("EmailExport.RecentSubjects");
const QString kSettingsKey = QStringLiteral("\\Software\\Corvane");

// Credentials are kept as Base64 of their ANSI bytes.
QString EncodeCredential(const QString &Text)
{
    return QString::fromLatin1(Base64Encode(UnicodeToCodePage(Text, CP_ACP)));
}

QString DecodeCredential(const QString &Text)
{
    return CodePageToUnicode(Base64Decode(Text.toLatin1()), CP_ACP);
}

// The attachment is named after the report; a name must not lead out of
// the scratch folder.
QString SafeFileName(QString Name)
{
    Name.replace(QLatin1Char('/'), QLatin1Char('_'));
    Name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (Name == QLatin1String("..") || Name == QLatin1String("."))
        Name = QStringLiteral("_");
    return Name;
}

// The path of a "path=name" entry; empty for a bare path.
QString NamedEntryPath(const QString &Entry)
{
    const qsizetype eq = Entry.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : Entry.left(eq);
}

void DeleteNamedEntries(TStrings *Files)
{
    for (int i = 0; i < Files->Count(); ++i)
        if (const QString path = NamedEntryPath(Files->Get(i)); !path.isEmpty())
            DeleteFile(path);
}

template <class W> W *make(QWidget *Parent, const char *Name, int X, int Y, int Width, int Height)
{
    auto *w = new W(Parent);
    w->setObjectName(QLatin1String(Name));
    w->setGeometry(X, Y, Width, Height);
    return w;
}

QLabel *label(QWidget *Parent, const char *Name, int Id, int X, int Y, int Width = 100)
{
    auto *l = make<QLabel>(Parent, Name, X, Y, Width, 16);
    l->setText(lvxGet(Id));
    return l;
}

void setBold(QLabel *Label, bool Bold)
{
    QFont f = Label->font();
    f.setBold(Bold);
    Label->setFont(f);
}

} // namespace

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
    SetExportFilter(nullptr);
}

void TlvxMailExport::Publish(TPublisher<TlvxMailExport> &P)
{
    using T = TlvxMailExport;
    P.String("Address", [](const T *o) { return o->Address; }, [](T *o, const QString &v) { o->Address = v; });
    P.String("Subject", [](const T *o) { return o->Subject; }, [](T *o, const QString &v) { o->Subject = v; });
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
    if (auto *report = dynamic_cast<TlvxReport *>(Report()))
        return report->GetIniFile();
    return new TSettingsStore(kSettingsKey);
}

int TlvxMailExport::ShowModal()
{
    auto dialog = std::make_unique<TlvxMailExportDialog>();
    TlvxMailExportDialog *d = dialog.get();
    d->Radio_SMTP->setChecked(UseMAPI == SMTP);
    d->Radio_MAPI->setChecked(UseMAPI == MAPI);
    d->Radio_Outlook->setChecked(UseMAPI == MSOutlook);
    d->AttachGroup->setVisible(!SlaveExport());
    d->RememberCB->setVisible(UseIniFile);

    TlvxExportFilterCollection *filters = lvxRegisteredExportFilters();
    for (int i = 0; i < filters->Count(); ++i) {
        TlvxCustomExportFilter *f = filters->Items(i)->Filter;
        if (!f)
            continue;
        const QString name = f->ClassType()->ClassName();
        if (name == QLatin1String("TlvxDotMatrixExport") || name == QLatin1String("TlvxMailExport"))
            continue;
        d->ExportsCombo->addItem(f->GetDescription(), QVariant::fromValue<void *>(f));
    }
    d->ExportsCombo->addItem(lvxResources()->Get(QStringLiteral("LavrixFile")), QVariant::fromValue<void *>(nullptr));
    d->SettingCB->setChecked(ShowExportDialog);

    std::unique_ptr<TCustomIniFile> ini(OpenSettings());
    if (UseIniFile && ini->SectionExists(kProperties)) {
        d->FromNameE->setText(ini->ReadString(kProperties, QStringLiteral("FromName"), QString()));
        d->FromAddrE->setText(ini->ReadString(kProperties, QStringLiteral("FromAddress"), QString()));
        d->OrgE->setText(ini->ReadString(kProperties, QStringLiteral("Organization"), QString()));
        d->SignatureM->setPlainText(ini->ReadString(kProperties, QStringLiteral("Signature"), QString()));
        d->HostE->setText(ini->ReadString(kProperties, QStringLiteral("SmtpHost"), QString()));
        d->PortE->setText(ini->ReadString(kProperties, QStringLiteral("SmtpPort"), QStringLiteral("25")));
        d->LoginE->setText(DecodeCredential(ini->ReadString(kProperties, QStringLiteral("Login"), QString())));
        d->PasswordE->setText(DecodeCredential(ini->ReadString(kProperties, QStringLiteral("Password"), QString())));
        d->TimeoutE->setText(ini->ReadString(kProperties, QStringLiteral("Timeout"), QStringLiteral("60")));
        // A stored index from another set of formats may point past the list.
        const int last = ini->ReadInteger(kProperties, QStringLiteral("LastUsedExport"), 0);
        d->ExportsCombo->setCurrentIndex(last >= 0 && last < d->ExportsCombo->count() ? last : 0);
        TStringList keys;
        ini->ReadSection(kRecentAddresses, &keys);
        for (int i = 0; i < keys.Count(); ++i)
            d->AddressE->addItem(keys.Get(i));
        keys.Clear();
        ini->ReadSection(kRecentSubjects, &keys);
        for (int i = 0; i < keys.Count(); ++i)
            d->SubjectE->addItem(keys.Get(i));
    } else {
        d->FromNameE->setText(FromName);
        d->FromAddrE->setText(FromMail);
        d->OrgE->setText(FromCompany);
        d->SignatureM->setPlainText(m_signature->Text());
        d->HostE->setText(SmtpHost);
        d->PortE->setText(IntToStr(SmtpPort));
        d->LoginE->setText(Login);
        d->PasswordE->setText(Password);
        d->TimeoutE->setText(IntToStr(TimeOut));
        const int index = d->ExportsCombo->findData(QVariant::fromValue<void *>(m_exportFilter));
        d->ExportsCombo->setCurrentIndex(m_exportFilter && index >= 0 ? index : 0);
    }
    d->AddressE->setEditText(Address);
    d->SubjectE->setEditText(Subject);
    d->MessageM->setPlainText(m_lines->Text());
    d->ReadingCB->setChecked(ConfurmReading);

    const int result = d->ShowModal();
    if (result != mrOk)
        return result;

    Address = d->AddressE->currentText();
    FromName = d->FromNameE->text();
    FromMail = d->FromAddrE->text();
    FromCompany = d->OrgE->text();
    m_signature->SetText(d->SignatureM->toPlainText());
    SmtpHost = d->HostE->text();
    SmtpPort = StrToInt(d->PortE->text());
    TimeOut = StrToInt(d->TimeoutE->text());
    Login = d->LoginE->text();
    Password = d->PasswordE->text();
    Subject = d->SubjectE->currentText();
    m_lines->SetText(d->MessageM->toPlainText());
    ConfurmReading = d->ReadingCB->isChecked();
    UseMAPI = d->Radio_MAPI->isChecked() ? MAPI : d->Radio_Outlook->isChecked() ? MSOutlook : SMTP;

    if (UseIniFile) {
        if (d->RememberCB->isChecked()) {
            ini->WriteString(kProperties, QStringLiteral("FromName"), FromName);
            ini->WriteString(kProperties, QStringLiteral("FromAddress"), FromMail);
            ini->WriteString(kProperties, QStringLiteral("Organization"), FromCompany);
            ini->WriteString(kProperties, QStringLiteral("Signature"), d->SignatureM->toPlainText());
            ini->WriteString(kProperties, QStringLiteral("SmtpHost"), SmtpHost);
            ini->WriteString(kProperties, QStringLiteral("SmtpPort"), d->PortE->text());
            ini->WriteString(kProperties, QStringLiteral("Login"), EncodeCredential(Login));
            ini->WriteString(kProperties, QStringLiteral("Password"), EncodeCredential(Password));
            ini->WriteString(kProperties, QStringLiteral("Timeout"), d->TimeoutE->text());
        }
        ini->WriteInteger(kProperties, QStringLiteral("LastUsedExport"), d->ExportsCombo->currentIndex());
        ini->WriteString(kRecentAddresses, Address, QString());
        ini->WriteString(kRecentSubjects, Subject, QString());
        ini->UpdateFile();
    }
    ShowExportDialog = d->SettingCB->isChecked();
    SetExportFilter(static_cast<TlvxCustomExportFilter *>(d->ExportsCombo->currentData().value<void *>()));
    return result;
}

QString TlvxMailExport::AttachmentName() const
{
    auto *report = dynamic_cast<TlvxReport *>(Report());
    QString name;
    if (m_exportFilter && !m_exportFilter->FileName().isEmpty()) {
        QString path = m_exportFilter->FileName();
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
    f->SetSlaveExport(true);
    f->SetIOTransport(transport);
    f->SetShowDialog(ShowDialog() && ShowExportDialog);
    f->SetShowProgress(ShowProgress());
    if (!report || !report->Export(f))
        return false;
    if (f->Files() && f->Files()->Count() > 0) {
        Files->Assign(f->Files());
        return true;
    }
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
                if (Mail->ExportFilter() == Filter) {
                    Filter->SetIOTransport(nullptr);
                    Filter->SetSlaveExport(Slave);
                    Filter->SetShowDialog(ShowDialog);
                    Filter->SetShowProgress(ShowProgress);
                    Filter->SetFileName(FileName);
                }
                Mail->DefaultIOTransport()->FreeTempContainer();
                DeleteNamedEntries(Files);
            }
        } restore{this, f, oldFileName, oldSlave, oldShowDialog, oldShowProgress, &files};
        m_oldSlave = oldSlave;
        // A cancelled or failed export sends nothing and reports nothing.
        if (!RunSlave(display, &files))
            return false;
        try {
            result = Mail(SmtpHost, SmtpPort, Login, Password, FromMail, Address, Subject, FromCompany,
                          m_lines->Text() + m_signature->Text(), &files, TimeOut, ConfurmReading, MailCc, MailBcc);
        } catch (...) {
            if (OnAfterSendMail)
                OnAfterSendMail(result);
            throw;
        }
        f->SetIOTransport(nullptr);
        if (OnAfterSendMail)
            OnAfterSendMail(result);
    } else {
        display += QStringLiteral(".lp3");
        const QString temp = lvxGetTempFileName();
        // The copy the mail program needs is made before we return, so the
        // scratch file never outlives the send.
        struct Remove {
            QString Path;
            ~Remove() { DeleteFile(Path); }
        } remove{temp};
        try {
            if (!report->PreviewPages())
                throw Exception(QStringLiteral("No prepared report to send"));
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
    ReportResult(result);
    return false;
}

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
        client.StartCommand = SMTPStartCommand == HELO ? QStringLiteral("HELO") : QStringLiteral("EHLO");
        client.LogFile = LogFile;
        client.Open();
        result = client.Errors.join(QLatin1Char('\n'));
        break;
    }
    case MAPI: {
        TMapiControl mapi;
        mapi.FromName = FromField;
        TStringList recipients;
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
        if (const QString failure = lvxSendThroughMailClient(SubjectField, ToField, text, FileNames);
            !failure.isEmpty())
            result = failure;
        break;
    }
    return result;
}

// ---------------------------------------------------------------- the form

TlvxMailExportDialog::TlvxMailExportDialog(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("lvxMailExportDialog"));
    setWindowTitle(lvxGet(8900));
    setFixedSize(360, 430);
    SetKeyPreview(true);

    PageControl = make<QTabWidget>(this, "PageControl", 4, 4, 352, 360);
    ExportSheet = new QWidget;
    ExportSheet->setObjectName(QStringLiteral("ExportSheet"));
    AccountSheet = new QWidget;
    AccountSheet->setObjectName(QStringLiteral("AccountSheet"));
    PageControl->addTab(ExportSheet, lvxGet(8901));
    PageControl->addTab(AccountSheet, lvxGet(8902));

    MessageGroup = make<QGroupBox>(ExportSheet, "MessageGroup", 4, 4, 336, 200);
    MessageGroup->setTitle(lvxGet(8911));
    AddressLB = label(MessageGroup, "AddressLB", 8904, 8, 20, 80);
    AddressE = make<QComboBox>(MessageGroup, "AddressE", 92, 18, 236, 21);
    AddressE->setEditable(true);
    AddressE->setToolTip(lvxResources()->Get(QStringLiteral("expMailAddr")));
    SubjectLB = label(MessageGroup, "SubjectLB", 8917, 8, 46, 80);
    SubjectE = make<QComboBox>(MessageGroup, "SubjectE", 92, 44, 236, 21);
    SubjectE->setEditable(true);
    MessageLB = label(MessageGroup, "MessageLB", 8912, 8, 72, 80);
    MessageM = make<QPlainTextEdit>(MessageGroup, "MessageM", 92, 70, 236, 100);
    ReadingCB = make<QCheckBox>(MessageGroup, "ReadingCB", 92, 176, 236, 17);
    ReadingCB->setText(lvxGet(8922));

    AttachGroup = make<QGroupBox>(ExportSheet, "AttachGroup", 4, 208, 336, 120);
    AttachGroup->setTitle(lvxGet(8905));
    ExportsLB = label(AttachGroup, "ExportsLB", 8906, 8, 20, 80);
    ExportsCombo = make<QComboBox>(AttachGroup, "ExportsCombo", 92, 18, 236, 21);
    SettingCB = make<QCheckBox>(AttachGroup, "SettingCB", 92, 44, 236, 17);
    SettingCB->setText(lvxGet(8989));
    TransportLB = label(AttachGroup, "TransportLB", 8925, 8, 70, 80);
    Radio_SMTP = make<QRadioButton>(AttachGroup, "Radio_SMTP", 92, 68, 70, 17);
    Radio_SMTP->setText(QStringLiteral("SMTP"));
    Radio_SMTP->setChecked(true);
    Radio_MAPI = make<QRadioButton>(AttachGroup, "Radio_MAPI", 166, 68, 70, 17);
    Radio_MAPI->setText(QStringLiteral("MAPI"));
    Radio_Outlook = make<QRadioButton>(AttachGroup, "Radio_Outlook", 240, 68, 90, 17);
    Radio_Outlook->setText(QStringLiteral("MS Outlook"));

    AccountGroup = make<QGroupBox>(AccountSheet, "AccountGroup", 4, 4, 336, 180);
    AccountGroup->setTitle(lvxGet(8919));
    FromNameLB = label(AccountGroup, "FromNameLB", 8914, 8, 20);
    FromNameE = make<QLineEdit>(AccountGroup, "FromNameE", 112, 18, 216, 21);
    FromAddrLB = label(AccountGroup, "FromAddrLB", 8921, 8, 46);
    FromAddrE = make<QLineEdit>(AccountGroup, "FromAddrE", 112, 44, 216, 21);
    OrgLB = label(AccountGroup, "OrgLB", 8913, 8, 72);
    OrgE = make<QLineEdit>(AccountGroup, "OrgE", 112, 70, 216, 21);
    SignatureLB = label(AccountGroup, "SignatureLB", 8915, 8, 98);
    SignatureM = make<QPlainTextEdit>(AccountGroup, "SignatureM", 112, 96, 216, 50);
    SignBuildBtn = make<QPushButton>(AccountGroup, "SignBuildBtn", 112, 150, 75, 23);
    SignBuildBtn->setText(lvxGet(8916));

    ConnectionGroup = make<QGroupBox>(AccountSheet, "ConnectionGroup", 4, 188, 336, 120);
    ConnectionGroup->setTitle(lvxGet(8903));
    HostLB = label(ConnectionGroup, "HostLB", 8907, 8, 20);
    HostE = make<QLineEdit>(ConnectionGroup, "HostE", 112, 18, 140, 21);
    PortLB = label(ConnectionGroup, "PortLB", 8908, 256, 20, 36);
    PortE = make<QLineEdit>(ConnectionGroup, "PortE", 292, 18, 36, 21);
    PortE->setText(QStringLiteral("25"));
    LoginLB = label(ConnectionGroup, "LoginLB", 8909, 8, 46);
    LoginE = make<QLineEdit>(ConnectionGroup, "LoginE", 112, 44, 216, 21);
    PasswordLB = label(ConnectionGroup, "PasswordLB", 8910, 8, 72);
    PasswordE = make<QLineEdit>(ConnectionGroup, "PasswordE", 112, 70, 216, 21);
    PasswordE->setEchoMode(QLineEdit::Password);
    TimeoutLB = label(ConnectionGroup, "TimeoutLB", 8926, 8, 98);
    TimeoutE = make<QLineEdit>(ConnectionGroup, "TimeoutE", 112, 96, 36, 21);
    TimeoutE->setText(QStringLiteral("60"));
    // Only digits (and deleting them) go into the number fields.
    for (QLineEdit *e : {PortE, TimeoutE})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    RememberCB = make<QCheckBox>(AccountSheet, "RememberCB", 8, 312, 300, 17);
    RememberCB->setText(lvxGet(8920));

    ReqLB = make<QLabel>(this, "ReqLB", 8, 370, 344, 16);
    ReqLB->setText(lvxGet(8918));
    ReqLB->setStyleSheet(QStringLiteral("color: red"));
    ReqLB->hide();
    OkB = make<QPushButton>(this, "OkB", 196, 396, 75, 25);
    OkB->setText(lvxGet(1));
    OkB->setDefault(true);
    CancelB = make<QPushButton>(this, "CancelB", 277, 396, 75, 25);
    CancelB->setText(lvxGet(2));

    connect(OkB, &QPushButton::clicked, this, GuardSlot([this] {
        if (OkBClick())
            SetModalResult(mrOk);
    }));
    connect(CancelB, &QPushButton::clicked, this, GuardSlot([this] { SetModalResult(mrCancel); }));
    connect(SignBuildBtn, &QPushButton::clicked, this, GuardSlot([this] { SignBuildBtnClick(); }));
}

TlvxMailExportDialog::~TlvxMailExportDialog() = default;

bool TlvxMailExportDialog::OkBClick()
{
    for (QLabel *l : findChildren<QLabel *>())
        setBold(l, false);
    bool ok = true;
    auto require = [&ok, this](bool Filled, QLabel *Label, QWidget *Sheet) {
        if (Filled)
            return;
        setBold(Label, true);
        PageControl->setCurrentWidget(Sheet);
        ok = false;
    };
    require(!AddressE->currentText().isEmpty(), AddressLB, ExportSheet);
    require(!SubjectE->currentText().isEmpty(), SubjectLB, ExportSheet);
    if (Radio_SMTP->isChecked()) {
        require(!FromAddrE->text().isEmpty(), FromAddrLB, AccountSheet);
        require(!HostE->text().isEmpty(), HostLB, AccountSheet);
        require(!PortE->text().isEmpty(), PortLB, AccountSheet);
    }
    ReqLB->setVisible(!ok);
    return ok;
}

void TlvxMailExportDialog::SignBuildBtnClick()
{
    QStringList lines{QStringLiteral("--"), lvxGet(8923) + QLatin1Char(',')};
    if (!FromNameE->text().isEmpty())
        lines << QStringLiteral("  ") + FromNameE->text();
    if (!FromAddrE->text().isEmpty())
        lines << QStringLiteral("  mailto: ") + FromAddrE->text();
    if (!OrgE->text().isEmpty())
        lines << QStringLiteral("  ") + OrgE->text();
    SignatureM->setPlainText(lines.join(QLatin1Char('\n')));
}

bool TlvxMailExportDialog::FormKeyPress(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F1) {
        lvxResources()->Help(this);
        return true;
    }
    return false;
}
