/*
 * Builds the mail export form and implements TlvxMailExport::ShowModal, which fills the form, runs
 * it and copies the accepted values back into the export's properties. The account fields, the
 * chosen format and the recent address and subject lists are loaded from the settings store when
 * UseIniFile is on and the store has the properties section. Otherwise they come from the
 * properties. OkBClick must accept the required fields before the form closes with OK. ShowModal
 * then writes the values back, saves them to the store when UseIniFile is on, and makes the
 * selected combo entry the filter whose output is attached.
 */
#include "report/export/lvxExportMailDialog.h"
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

namespace {

// Section names in the settings store. The two recent lists keep each entry as a key with an empty
// value, so reading a section's keys gives the list back.
const QString kProperties = QStringLiteral("EmailExport.Properties");
const QString kRecentAddresses = QStringLiteral("EmailExport.RecentAddresses");
const QString kRecentSubjects = QStringLiteral("EmailExport.RecentSubjects");

// Credentials are kept as Base64 of their ANSI bytes.
QString EncodeCredential(const QString &Text)
{
    // The text is converted to ANSI code page bytes, and those bytes are stored as Base64 read as
    // Latin-1 text. DecodeCredential runs the same steps backwards.
    return QString::fromLatin1(Base64Encode(UnicodeToCodePage(Text, CP_ACP)));
}

QString DecodeCredential(const QString &Text)
{
    return CodePageToUnicode(Base64Decode(Text.toLatin1()), CP_ACP);
}

// Creates a child widget owned by Parent through Qt's parent chain, with an object name and fixed
// geometry.
template <class W> W *make(QWidget *Parent, const char *Name, int X, int Y, int Width, int Height)
{
    auto *w = new W(Parent);
    w->setObjectName(QLatin1String(Name));
    w->setGeometry(X, Y, Width, Height);
    return w;
}

// A label 16 pixels high whose caption is resource string Id.
QLabel *label(QWidget *Parent, const char *Name, int Id, int X, int Y, int Width = 100)
{
    auto *l = make<QLabel>(Parent, Name, X, Y, Width, 16);
    l->setText(lvxGet(Id));
    return l;
}

// OkBClick uses bolding to mark the labels of required fields that were left empty.
void setBold(QLabel *Label, bool Bold)
{
    QFont f = Label->font();
    f.setBold(Bold);
    Label->setFont(f);
}

} // namespace

int TlvxMailExport::ShowModal()
{
    // The dialog is destroyed when this function returns on any path.
    auto dialog = std::make_unique<TlvxMailExportDialog>();
    TlvxMailExportDialog *d = dialog.get();
    d->Radio_SMTP->setChecked(UseMAPI == SMTP);
    d->Radio_MAPI->setChecked(UseMAPI == MAPI);
    d->Radio_Outlook->setChecked(UseMAPI == MSOutlook);
    // The attachment choices are hidden when this export itself runs as a slave of another export.
    d->AttachGroup->setVisible(!SlaveExport());
    d->RememberCB->setVisible(UseIniFile);

    // The format list holds each registered filter that exists, except the dot-matrix export and
    // this mail export, with the filter pointer as item data. A final entry holding nullptr stands
    // for attaching the prepared report file.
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

    // The store is opened even when UseIniFile is off, and the unique_ptr frees it on return.
    std::unique_ptr<TCustomIniFile> ini(OpenSettings());
    // Stored values replace the properties only when the store already has the properties section.
    // The login and password are decoded from their stored form.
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
        // A stored 7 with five formats listed selects index 0.
        d->ExportsCombo->setCurrentIndex(last >= 0 && last < d->ExportsCombo->count() ? last : 0);
        TStringList keys;
        // Each key of the two recent sections becomes a drop-down entry.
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
        // An unset filter, or one that is not in the list, selects the first entry.
        const int index = d->ExportsCombo->findData(QVariant::fromValue<void *>(m_exportFilter));
        d->ExportsCombo->setCurrentIndex(m_exportFilter && index >= 0 ? index : 0);
    }
    // Address, subject, message and read receipt come from the properties on both paths.
    d->AddressE->setEditText(Address);
    d->SubjectE->setEditText(Subject);
    d->MessageM->setPlainText(m_lines->Text());
    d->ReadingCB->setChecked(ConfurmReading);

    // Any result but OK returns without touching the properties or the store.
    const int result = d->ShowModal();
    if (result != mrOk)
        return result;

    Address = d->AddressE->currentText();
    FromName = d->FromNameE->text();
    FromMail = d->FromAddrE->text();
    FromCompany = d->OrgE->text();
    m_signature->SetText(d->SignatureM->toPlainText());
    SmtpHost = d->HostE->text();
    // The validators admit only digits; the texts are parsed as integers here.
    SmtpPort = StrToInt(d->PortE->text());
    TimeOut = StrToInt(d->TimeoutE->text());
    Login = d->LoginE->text();
    Password = d->PasswordE->text();
    Subject = d->SubjectE->currentText();
    m_lines->SetText(d->MessageM->toPlainText());
    ConfurmReading = d->ReadingCB->isChecked();
    // If neither MAPI nor Outlook is checked, the transport is SMTP.
    UseMAPI = d->Radio_MAPI->isChecked() ? MAPI : d->Radio_Outlook->isChecked() ? MSOutlook : SMTP;

    // RememberCB governs only the account fields. The chosen format index and the recent address
    // and subject are stored whenever UseIniFile is on. Writing an address that is already listed
    // rewrites the same key, so the list holds each entry once.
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
        // Commits the writes above to the store.
        ini->UpdateFile();
    }
    ShowExportDialog = d->SettingCB->isChecked();
    // The chosen entry's pointer becomes the attached filter. The last entry gives nullptr, so the
    // prepared report is attached.
    SetExportFilter(static_cast<TlvxCustomExportFilter *>(d->ExportsCombo->currentData().value<void *>()));
    return result;
}

// Lays the form out with fixed coordinates on two tabs: message and attachment on the first,
// account and connection on the second. Key preview lets FormKeyPress see F1 before the focused
// widget does.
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
    // RememberCB sits on the account sheet, outside the groups; ShowModal hides it when UseIniFile
    // is off.
    RememberCB = make<QCheckBox>(AccountSheet, "RememberCB", 8, 312, 300, 17);
    RememberCB->setText(lvxGet(8920));

    // Stays hidden until OkBClick finds a required field empty.
    ReqLB = make<QLabel>(this, "ReqLB", 8, 370, 344, 16);
    ReqLB->setText(lvxGet(8918));
    ReqLB->setStyleSheet(QStringLiteral("color: red"));
    ReqLB->hide();
    OkB = make<QPushButton>(this, "OkB", 196, 396, 75, 25);
    OkB->setText(lvxGet(1));
    OkB->setDefault(true);
    CancelB = make<QPushButton>(this, "CancelB", 277, 396, 75, 25);
    CancelB->setText(lvxGet(2));

    // OK only closes the form when OkBClick accepts the fields. Otherwise the form stays open with
    // the missing fields' labels in bold.
    connect(OkB, &QPushButton::clicked, this, GuardSlot([this] {
        if (OkBClick())
            SetModalResult(mrOk);
    }));
    connect(CancelB, &QPushButton::clicked, this, GuardSlot([this] { SetModalResult(mrCancel); }));
    connect(SignBuildBtn, &QPushButton::clicked, this, GuardSlot([this] { SignBuildBtnClick(); }));
}

TlvxMailExportDialog::~TlvxMailExportDialog() = default;

// Clears the bolding on every label first, so only this round's failures stay marked. Each empty
// required field bolds its label and switches to its sheet, so the last failing check decides the
// sheet shown. With both Address and Host empty under SMTP, the account sheet ends up visible.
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
    // Sender address, host and port are required only when SMTP is selected.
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
    // Builds "--" and the greeting with a comma, then one indented line for each non-empty field
    // (name, "mailto: " plus the address, organization). The lines are joined by newlines and
    // replace any existing signature.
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
    // Returns true to mark F1 as handled; every other key passes on.
    if (Event->key() == Qt::Key_F1) {
        lvxResources()->Help(this);
        return true;
    }
    return false;
}
