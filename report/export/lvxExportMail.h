#pragma once
// The mail export: asks for the message, the attachment format and the
// account, runs another export filter (or saves the prepared report) into
// scratch files and hands them to SMTP, the desktop's mail program or the
// running mail client. It writes no pages itself: Start does the whole job
// and answers false, so the export loop sends it none.
#include "report/model/lvxExportFilter.h"
#include "platform/core/TypInfo.h"
#include <functional>
#include <memory>

class TStrings;
class TStringList;
class TCustomIniFile;

enum TMailTransport { SMTP, MAPI, MSOutlook };
enum TSMTPStartCommand { EHLO, HELO };
const TEnumInfo &TMailTransportInfo();

// The fourteen values of a mail, in their order; answers the result text.
using TlvxOnSendMailEvent = std::function<QString(
    const QString &Server, int Port, const QString &UserField, const QString &PasswordField,
    const QString &FromField, const QString &ToField, const QString &SubjectField, const QString &CompanyField,
    const QString &TextField, TStrings *FileNames, int Timeout, bool ConfurmReading, const QString &MailCc,
    const QString &MailBcc)>;
using TlvxOnAfterSendMailEvent = std::function<void(const QString &MailResult)>;

class TlvxMailExport : public TlvxCustomExportFilter {
    QUIRAMOR_CLASS(TlvxMailExport, TlvxCustomExportFilter)
public:
    explicit TlvxMailExport(TComponent *AOwner = nullptr);
    ~TlvxMailExport() override;

    QString GetDescription() const override;
    int ShowModal() override;
    bool Start() override;
    void ExportObject(TlvxComponent *) override {}
    TlvxCustomIOTransport *CreateDefaultIOTransport() override;

    QString Mail(const QString &Server, int Port, const QString &UserField, const QString &PasswordField,
                 const QString &FromField, const QString &ToField, const QString &SubjectField,
                 const QString &CompanyField, const QString &TextField, TStrings *FileNames, int Timeout,
                 bool ConfurmReading, const QString &MailCc, const QString &MailBcc);

    // ----- properties
    QString Address, Subject;
    TStrings *Lines() const;
    void SetLines(TStrings *Value);
    bool ShowExportDialog = true;
    QString FromMail, FromName, FromCompany;
    TStrings *Signature() const;
    void SetSignature(TStrings *Value);
    QString SmtpHost;
    int SmtpPort = 25;
    QString Login, Password;
    bool UseIniFile = true;
    QString LogFile;
    int TimeOut = 60;
    bool ConfurmReading = false;
    TMailTransport UseMAPI = SMTP;
    QString MailCc, MailBcc;
    int MAPISendFlag = 0;
    TlvxOnSendMailEvent OnSendMail;
    TlvxOnAfterSendMailEvent OnAfterSendMail;
    TSMTPStartCommand SMTPStartCommand = HELO;

    // The filter whose output is attached; nullptr attaches the prepared
    // report itself. Cleared when that filter goes.
    TlvxCustomExportFilter *ExportFilter() const { return m_exportFilter; }
    void SetExportFilter(TlvxCustomExportFilter *Value);

    // The settings store of the report (or the program's own without one);
    // the caller frees it.
    TCustomIniFile *OpenSettings() const;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    static void Publish(TPublisher<TlvxMailExport> &P);
    QString AttachmentName() const;
    // Runs the chosen filter into the mail transport; false when it wrote
    // nothing.
    bool RunSlave(const QString &DisplayName, TStrings *Files);
    void ReportResult(const QString &Result);

    std::unique_ptr<TStringList> m_lines, m_signature;
    TlvxCustomExportFilter *m_exportFilter = nullptr;
    bool m_oldSlave = false;
};
