/*
 * Tests the mail export: the mail form's checks, captions and signature builder, how
 * TlvxMailExport fills the form from stored settings and writes them back, the OnSendMail hook
 * that runs ahead of the transports, sending through a desktop mail program, and full sends to a
 * local SMTP server. Modal forms are driven by OnMailForm and CancelNextForm. Each queues a
 * zero-delay timer before ShowModal or Start, so its callback runs inside the modal event loop
 * once the form is up. FakeMailProgram changes PATH and XDG_CACHE_HOME for its lifetime and
 * restores them in its destructor, so each instance must be scoped to the sends it intercepts.
 */
#include "common/Missing.h"
#include "report_export/ExportFixture.h"
#include "report_export/SmtpServer.h"

#include "platform/core/Exceptions.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/Settings.h"
#include "report/export/lvxExportMail.h"
#include "report/export/lvxExportMailDialog.h"
#include "report/export/lvxMapi.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxReportOptions.h"
#include "report/pdf/lvxExportPDF.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

using exportfixture::BuiltReport;

namespace {

// Runs Fill on the mail form as soon as it is shown modally.
void OnMailForm(const std::function<void(TlvxMailExportDialog *)> &Fill)
{
    // The zero-delay timer fires only when an event loop runs, which here is inside the ShowModal
    // the caller starts next; this must therefore be called before ShowModal, and the active modal
    // widget is then the mail form.
    QTimer::singleShot(0, [Fill] {
        auto *d = dynamic_cast<TlvxMailExportDialog *>(QApplication::activeModalWidget());
        // An ASSERT inside a void lambda leaves only the lambda, so a missing form skips Fill
        // rather than ending the test.
        ASSERT_NE(d, nullptr);
        Fill(d);
    });
}

// Rejects whatever modal window is shown next (an options form).
void CancelNextForm()
{
    // Same timer trick; a modal window that is not a QDialog is left open.
    QTimer::singleShot(0, [] {
        if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            w->reject();
    });
}

// The form marks missing required fields by turning their labels bold, so the tests read the bold
// labels as the result of the check.
bool IsBold(QLabel *L)
{
    return L->font().bold();
}


// A recording xdg-email first on the PATH and a private cache folder.
class FakeMailProgram {
public:
    // Writes a shell script named xdg-email into a temporary folder. The script writes each
    // argument, followed by a NUL byte, to the file "args" and exits with ExitCode. The old PATH
    // and XDG_CACHE_HOME are kept for the destructor.
    explicit FakeMailProgram(int ExitCode = 0)
        : m_path(qgetenv("PATH")), m_cache(qgetenv("XDG_CACHE_HOME"))
    {
        const QString script = m_dir.filePath(QStringLiteral("xdg-email"));
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        // NUL separators keep arguments that hold spaces, commas or line breaks apart; the args
        // path is wrapped in single quotes, so it must not itself contain one.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1'\nexit %2\n")
                    .arg(m_dir.filePath(QStringLiteral("args")))
                    .arg(ExitCode)
                    .toUtf8());
        f.close();
        // Owner execute permission is enough, because the export runs the script as the same user.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // With this folder first on the PATH, this script is found before any other xdg-email.
        qputenv("PATH", (m_dir.path() + QLatin1Char(':')).toUtf8() + m_path);
        // Attachment copies kept for the mail program land under this folder and are removed with
        // m_dir.
        qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
    }
    ~FakeMailProgram()
    {
        qputenv("PATH", m_path);
        // A variable that was unset is captured as empty, so it is unset again rather than set to
        // an empty value.
        if (m_cache.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", m_cache);
    }
    // Hides every mail program.
    void RemoveFromPath() { qputenv("PATH", m_dir.filePath(QStringLiteral("vazio")).toUtf8()); }
    QStringList Args() const
    {
        // Example: "a\0b\0" splits into a, b and an empty last item, which is dropped below.
        QStringList args = QString::fromUtf8(ReadAll(m_dir.filePath(QStringLiteral("args")))).split(QChar(0));
        if (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
        return args;
    }

private:
    // Declared first, so it is destroyed after m_path and m_cache; by then the destructor body has
    // already restored the environment.
    QTemporaryDir m_dir;
    QByteArray m_path, m_cache;
};

} // namespace

// Each case fills the form and calls OkBClick directly. Its return tells whether the form may
// close. The bold labels name the missing fields, ReqLB shows only on failure, and the page
// switches to the one holding a missing field.
TEST(MailExportDialog, RequiredFieldsKeepTheFormOpen)
{
    struct Case {
        const char *Name;
        bool Smtp;
        QString Address, Subject, From, Host, Port;
        bool Ok;
        QStringList Bold;
        const char *Page;
    };
    // The second case is SMTP with an empty sender, host and port: it marks the three account
    // labels and moves to AccountSheet. The third case shows that the same empty fields pass once
    // MAPI is chosen.
    const Case cases[] = {
        {"empty address", true, "", "s", "a@b.c", "h", "25", false, {"AddressLB"}, "ExportSheet"},
        {"account fields for SMTP", true, "x@y.z", "s", "", "", "", false, {"FromAddrLB", "HostLB", "PortLB"},
         "AccountSheet"},
        {"MAPI needs no server", false, "x@y.z", "s", "", "", "", true, {}, "ExportSheet"},
        {"all filled", true, "x@y.z", "s", "a@b.c", "h", "25", true, {}, "ExportSheet"},
    };
    for (const Case &c : cases) {
        TlvxMailExportDialog d;
        d.Radio_SMTP->setChecked(c.Smtp);
        d.Radio_MAPI->setChecked(!c.Smtp);
        d.AddressE->setEditText(c.Address);
        d.SubjectE->setEditText(c.Subject);
        d.FromAddrE->setText(c.From);
        d.HostE->setText(c.Host);
        d.PortE->setText(c.Port);
        EXPECT_EQ(d.OkBClick(), c.Ok) << c.Name;
        QStringList bold;
        for (QLabel *l : d.findChildren<QLabel *>())
            if (IsBold(l))
                bold << l->objectName();
        // Sorted so the comparison does not depend on child order; the expected lists are written
        // in sorted order.
        bold.sort();
        EXPECT_EQ(bold, c.Bold) << c.Name;
        EXPECT_EQ(d.ReqLB->isVisibleTo(&d), !c.Ok) << c.Name;
        // The warning text is set even while the label is hidden.
        EXPECT_EQ(d.ReqLB->text(), QStringLiteral("Campos requeridos não estão preenchidos"));
        EXPECT_EQ(d.PageControl->currentWidget()->objectName(), QLatin1String(c.Page)) << c.Name;
    }
}

// Checks captions, a password field that hides its text, a port field that takes digits only, and
// the signature built from the name and organisation.
TEST(MailExportDialog, CaptionsNumberFieldsAndSignature)
{
    TlvxMailExportDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Exportar para E-mail"));
    EXPECT_EQ(d.AddressLB->text(), QStringLiteral("Destinatário"));
    EXPECT_EQ(d.RememberCB->text(), QStringLiteral("Lembrar propriedades"));
    // Labels with no text of their own would show their keys.
    EXPECT_EQ(d.TransportLB->text(), QStringLiteral("Enviar por"));
    EXPECT_EQ(d.TimeoutLB->text(), QStringLiteral("Tempo limite (s)"));
    EXPECT_EQ(d.PasswordE->echoMode(), QLineEdit::Password);
    d.PortE->setText(QString());
    // Typed input goes through the field's input check; "2a5" is refused whole rather than
    // filtered down to "25".
    d.PortE->insert(QStringLiteral("2a5"));
    EXPECT_EQ(d.PortE->text(), QString());
    d.PortE->insert(QStringLiteral("587"));
    EXPECT_EQ(d.PortE->text(), QStringLiteral("587"));

    d.FromNameE->setText(QStringLiteral("Maria"));
    d.OrgE->setText(QStringLiteral("Padaria"));
    d.SignBuildBtnClick();
    // The signature is "--", a greeting line, then the name and the organisation, each indented by
    // two spaces.
    EXPECT_EQ(d.SignatureM->toPlainText(), QStringLiteral("--\nAtenciosamente,\n  Maria\n  Padaria"));
}

// Opens the form twice on one report. The first run has no stored settings and "remember" on. The
// second reads those settings back with "remember" off. A third run is cancelled.
TEST(MailExport, FormatsSettingsAndRecentLists)
{
    BuiltReport b;
    TlvxPDFExport pdf;
    TlvxMailExport mail;
    mail.SetReport(&b.Report);

    // No stored settings: the entry of the chosen filter is selected; the
    // mail filter is never offered and the prepared report comes last.
    mail.SetExportFilter(&pdf);
    // Login set on the exporter shows in the form when nothing is stored yet.
    mail.Login = QStringLiteral("usuário");
    mail.Password = QStringLiteral("segredo");
    QStringList offered;
    int selected = -1;
    OnMailForm([&](TlvxMailExportDialog *d) {
        for (int i = 0; i < d->ExportsCombo->count(); ++i)
            offered << d->ExportsCombo->itemText(i);
        selected = d->ExportsCombo->currentIndex();
        EXPECT_EQ(d->LoginE->text(), QStringLiteral("usuário"));
        d->AddressE->setEditText(QStringLiteral("ana@example.com"));
        d->SubjectE->setEditText(QStringLiteral("Carnê"));
        d->Radio_MAPI->setChecked(true);
        // The last entry is the prepared-report format, so after OK the export has no filter.
        d->ExportsCombo->setCurrentIndex(d->ExportsCombo->count() - 1);
        d->RememberCB->setChecked(true);
        d->OkB->click();
    });
    // ShowModal returns once the queued callback has clicked OK.
    EXPECT_EQ(mail.ShowModal(), mrOk);
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_FALSE(offered.contains(QStringLiteral("E-mail")));
    EXPECT_EQ(offered.last(), QStringLiteral("Arquivo Lavrix"));
    // value() gives an empty string for an index of -1, so a missing selection fails this check
    // instead of reading out of range.
    EXPECT_EQ(offered.value(selected), pdf.GetDescription());
    EXPECT_EQ(mail.ExportFilter(), nullptr);
    EXPECT_EQ(mail.UseMAPI, MAPI);
    EXPECT_EQ(mail.Address, QStringLiteral("ana@example.com"));

    // A fresh store reads back what the export wrote.
    auto ini = CreateSettingsStore(b.Report.IniFile);
    // The login is stored as the encoded text below, not as typed.
    EXPECT_EQ(ini->ReadString(QStringLiteral("EmailExport.Properties"), QStringLiteral("Login"), QString()),
              QStringLiteral("dXN14XJpbw=="));
    // LastUsedExport holds the combo index; the last entry is offered.size() - 1.
    EXPECT_EQ(ini->ReadInteger(QStringLiteral("EmailExport.Properties"), QStringLiteral("LastUsedExport"), -1),
              int(offered.size()) - 1);
    // The recipient is stored as a key in the recent-addresses section.
    EXPECT_TRUE(ini->ValueExists(QStringLiteral("EmailExport.RecentAddresses"), QStringLiteral("ana@example.com")));

    // Stored settings come back; without "remember" only the format and the
    // recent lists are written.
    TlvxMailExport again;
    again.SetReport(&b.Report);
    QStringList addresses;
    OnMailForm([&](TlvxMailExportDialog *d) {
        EXPECT_EQ(d->LoginE->text(), QStringLiteral("usuário"));
        EXPECT_EQ(d->PasswordE->text(), QStringLiteral("segredo"));
        // The stored index restores the selection to the last entry.
        EXPECT_EQ(d->ExportsCombo->currentIndex(), d->ExportsCombo->count() - 1);
        for (int i = 0; i < d->AddressE->count(); ++i)
            addresses << d->AddressE->itemText(i);
        d->AddressE->setEditText(QStringLiteral("bob@example.com"));
        d->SubjectE->setEditText(QStringLiteral("Outro"));
        // This changed login must not be stored, because "remember" stays off.
        d->LoginE->setText(QStringLiteral("outro"));
        d->Radio_MAPI->setChecked(true);
        d->ExportsCombo->setCurrentIndex(0);
        d->OkB->click();
    });
    EXPECT_EQ(again.ShowModal(), mrOk);
    // The list holds only the earlier recipient while the form is open; bob is added on OK.
    EXPECT_EQ(addresses, QStringList{QStringLiteral("ana@example.com")});
    ini = CreateSettingsStore(b.Report.IniFile);
    // Still the first run's value, since "remember" was off.
    EXPECT_EQ(ini->ReadString(QStringLiteral("EmailExport.Properties"), QStringLiteral("Login"), QString()),
              QStringLiteral("dXN14XJpbw=="));
    // The format index is written even without "remember"; 0 is the first entry.
    EXPECT_EQ(ini->ReadInteger(QStringLiteral("EmailExport.Properties"), QStringLiteral("LastUsedExport"), -1), 0);
    EXPECT_TRUE(ini->ValueExists(QStringLiteral("EmailExport.RecentSubjects"), QStringLiteral("Outro")));

    // Cancel changes nothing.
    OnMailForm([](TlvxMailExportDialog *d) {
        d->AddressE->setEditText(QStringLiteral("nao@example.com"));
        // Cancel leaves Address as the previous OK set it.
        d->CancelB->click();
    });
    EXPECT_EQ(again.ShowModal(), mrCancel);
    EXPECT_EQ(again.Address, QStringLiteral("bob@example.com"));
}

// OnSendMail runs before the transport. An empty answer ends the send as a success. A non-empty
// answer lets the chosen transport run, and Mail returns the transport's result.
TEST(MailExport, OnSendMailAndTheTransports)
{
    TlvxMailExport mail;
    TStringList files;
    QString seenText;
    int calls = 0;
    QString answer;
    mail.OnSendMail = [&](const QString &, int, const QString &, const QString &, const QString &, const QString &,
                          const QString &, const QString &, const QString &Text, TStrings *, int, bool,
                          const QString &, const QString &) {
        ++calls;
        seenText = Text;
        return answer;
    };
    // This transport cannot be reached here, so its error text proves it ran.
    mail.UseMAPI = MSOutlook;
    const auto send = [&] {
        return mail.Mail(QStringLiteral("127.0.0.1"), 1, QString(), QString(), QStringLiteral("a@b.c"),
                         QStringLiteral("x@y.z"), QStringLiteral("s"), QString(), QStringLiteral("a\\nb"), &files, 5,
                         false, QString(), QString());
    };
    // An empty answer is the whole delivery; another lets the transport run
    // (and the unreachable mail client answers).
    EXPECT_EQ(send(), QString());
    // The body reaches the hook unchanged: the backslash and n are still two characters.
    EXPECT_EQ(seenText, QStringLiteral("a\\nb"));
    answer = QStringLiteral("feito");
    EXPECT_EQ(send(), QStringLiteral("Cannot access to Microsoft Outlook."));
    mail.OnSendMail = nullptr;
    // With no hook the transport runs directly; calls stays at 2 because only the first two sends
    // had a hook.
    EXPECT_EQ(send(), QStringLiteral("Cannot access to Microsoft Outlook."));
    EXPECT_EQ(calls, 2);
}

// With UseMAPI set to MAPI, the send runs the xdg-email found on PATH. It passes the subject, the
// body with CRLF line breaks, one kept copy of each attachment and the bare recipient addresses.
// It also reports failure when the program is missing or exits non-zero.
TEST(MailExport, MailProgramGetsTheMessageAndKeptCopies)
{
    QTemporaryDir dir;
    const QByteArray bytes("%PDF-1.7 conteudo");
    const QString file = dir.filePath(QStringLiteral("Carnê.pdf"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    TStringList files;
    files.Add(file);
    TlvxMailExport mail;
    mail.UseMAPI = MAPI;
    const auto send = [&] {
        // The recipient list mixes a named address, a plain one and one starting with '-'; only
        // the first two reach the program, as bare addresses.
        return mail.Mail(QString(), 0, QString(), QString(), QStringLiteral("loja@example.com"),
                         QStringLiteral("Ana <ana@example.com>,bob@example.com,-x@evil"), QStringLiteral("Relatório"),
                         QString(), QStringLiteral("Olá\\nTchau"), &files, 60, false, QString(), QString());
    };
    {
        FakeMailProgram program;
        EXPECT_EQ(send(), QString());
        const QStringList args = program.Args();
        // Eight arguments: the subject pair, the body pair, one attach pair and two recipients.
        ASSERT_EQ(args.size(), 8) << args.join(QLatin1Char('|')).toStdString();
        // The two-character sequence backslash-n in the body becomes CRLF for the mail program.
        EXPECT_EQ(args.mid(0, 4), (QStringList{"--subject", "Relatório", "--body", "Olá\r\nTchau"}));
        EXPECT_EQ(args[4], QStringLiteral("--attach"));
        // The attachment is passed as a copy under the cache folder, keeping its file name.
        EXPECT_TRUE(args[5].startsWith(TMapiControl::AttachmentCacheFolder() + QLatin1Char('/')));
        EXPECT_TRUE(args[5].endsWith(QStringLiteral("/Carnê.pdf")));
        // The copy is still there after the program returns.
        EXPECT_EQ(ReadAll(args[5]), bytes) << "the copy stays for the mail program";
        EXPECT_EQ(args.mid(6), (QStringList{"ana@example.com", "bob@example.com"}));
        program.RemoveFromPath();
        // When no program is found, the send reports the access-denied text.
        EXPECT_EQ(send(), QStringLiteral("MAPI access denied"));
    }
    struct Case {
        int Exit;
        const char *Result;
    };
    // Exit code 3 gives the same text as a missing program; exit code 4 is reported with its
    // number.
    for (const Case &c : {Case{3, "MAPI access denied"}, Case{4, "MAPI error: 4"}}) {
        FakeMailProgram program(c.Exit);
        EXPECT_EQ(send(), QString::fromUtf8(c.Result));
    }
}

// GetName returns the text before '<', including the trailing space, and is empty for a bare
// address. GetAddress returns what lies inside the angle brackets, or the whole text.
TEST(MailExport, NamesAndAddressesForTheMailProgram)
{
    struct Case {
        QString Text, Name, Address;
    };
    for (const Case &c : {Case{"ana@example.com", "", "ana@example.com"},
                          Case{"Ana Souza <ana@example.com>", "Ana Souza ", "ana@example.com"}}) {
        EXPECT_EQ(GetName(c.Text), c.Name);
        EXPECT_EQ(GetAddress(c.Text), c.Address);
    }
}

// Sends to a local test SMTP server twice: first through the PDF filter working as a slave, then
// as the prepared report file itself.
TEST(MailExport, SendsTheReportAsPdfAndAsPreparedReport)
{
    SmtpServer server;
    // The test is skipped, not failed, when the local server cannot start.
    if (const QString why = server.Start(SmtpServer::Plain); !why.isEmpty())
        SKIP_MISSING("no SMTP server: " + why.toStdString());
    BuiltReport b;
    ASSERT_TRUE(b.Report.PrepareReport());
    TlvxPDFExport pdf;
    TlvxMailExport mail;
    // No forms are shown, so Export needs no modal loop.
    mail.SetShowDialog(false);
    mail.SmtpHost = QStringLiteral("127.0.0.1");
    mail.SmtpPort = server.Port;
    mail.FromMail = QStringLiteral("loja@example.com");
    mail.Address = QStringLiteral("ana@example.com");
    mail.Subject = QStringLiteral("Relatório");
    mail.SetExportFilter(&pdf);
    QStringList results;
    QString container;
    mail.OnAfterSendMail = [&](const QString &R) {
        results << R;
        // The transport's base path is read inside the callback, while the transport still exists,
        // so the test can check afterwards that the folder was removed.
        container = mail.DefaultIOTransport()->BasePath();
    };

    // Export returns false even though the mail goes out.
    EXPECT_FALSE(b.Report.Export(&mail)) << "the export loop must not run over the mail filter";
    // One callback with an empty result means exactly one successful send.
    ASSERT_EQ(results, QStringList{QString()});
    QJsonObject m = server.Message(1);
    ASSERT_FALSE(m.isEmpty());
    QJsonArray att = m.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(att.size(), 1);
    // The attachment is named after the report, with the filter's extension.
    EXPECT_EQ(att[0].toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("Carnê.pdf"));
    const QByteArray sent = ReadAll(att[0].toObject().value(QStringLiteral("file")).toString());
    EXPECT_TRUE(sent.startsWith("%PDF-")) << sent.left(20).toStdString();
    EXPECT_TRUE(sent.trimmed().endsWith("%%EOF"));
    // The external PDF check runs only when that tool is installed.
    if (testtools::NeedTool("qpdf")) {
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), att[0].toObject().value(QStringLiteral("file")).toString()});
        qpdf.waitForFinished(60000);
        EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
    }
    // The slave filter is itself again, and no scratch file is left.
    EXPECT_EQ(pdf.IOTransport(), nullptr);
    EXPECT_FALSE(pdf.SlaveExport());
    EXPECT_TRUE(pdf.FileName().isEmpty());
    ASSERT_FALSE(container.isEmpty());
    EXPECT_FALSE(QDir(container).exists());

    // With no filter, the prepared report itself is attached, with the .lp3 extension.
    mail.SetExportFilter(nullptr);
    EXPECT_FALSE(b.Report.Export(&mail));
    m = server.Message(2);
    ASSERT_FALSE(m.isEmpty());
    att = m.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(att.size(), 1);
    EXPECT_EQ(att[0].toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("Carnê.lp3"));
    EXPECT_FALSE(ReadAll(att[0].toObject().value(QStringLiteral("file")).toString()).isEmpty());
}

// Connects to a port that nothing listens on, so the connection is refused. OnSendMail returns a
// non-empty answer, so the SMTP transport still runs.
TEST(MailExport, CancelledExportSendsNothingAndFailuresFollowTheSilentMode)
{
    BuiltReport b;
    ASSERT_TRUE(b.Report.PrepareReport());
    // Listening and then closing yields a free port number with no listener on it.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();

    TlvxPDFExport pdf;
    TlvxMailExport mail;
    mail.SetShowDialog(false);
    mail.SmtpHost = QStringLiteral("127.0.0.1");
    mail.SmtpPort = port;
    mail.FromMail = QStringLiteral("loja@example.com");
    mail.Address = QStringLiteral("ana@example.com");
    mail.SetExportFilter(&pdf);
    int sends = 0;
    mail.OnSendMail = [&](const QString &, int, const QString &, const QString &, const QString &, const QString &,
                          const QString &, const QString &, const QString &, TStrings *, int, bool, const QString &,
                          const QString &) {
        ++sends;
        return QStringLiteral("prosseguir");
    };

    // The slave's own options form is cancelled: nothing goes out.
    mail.SetShowDialog(true);
    mail.SetReport(&b.Report);
    CancelNextForm();
    // Start fails without calling the hook; the filter is released and keeps its own ShowDialog
    // setting.
    EXPECT_FALSE(mail.Start());
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(pdf.IOTransport(), nullptr);
    EXPECT_TRUE(pdf.ShowDialog());

    mail.SetShowDialog(false);
    // In silent mode the refused connection is recorded in ReportErrors instead of thrown.
    b.Report.EngineOptions()->SetNewSilentMode(simSilent);
    EXPECT_FALSE(b.Report.Export(&mail));
    EXPECT_EQ(sends, 1);
    EXPECT_TRUE(b.Report.ReportErrors()->contains(QStringLiteral("Connection refused.(10061)")))
        << b.Report.ReportErrors()->join(QLatin1Char('|')).toStdString();

    // In ReThrow mode the same failure comes out of Export as an Exception.
    b.Report.EngineOptions()->SetNewSilentMode(simReThrow);
    EXPECT_THROW(b.Report.Export(&mail), Exception);
}
