#pragma once
// Sends one message with attachments to an SMTP server. The dialogue runs
// on the interface thread, driven by the server's replies: each command goes
// out only after the reply to the previous one, and the loop that waits for
// the end pumps events so the windows stay alive. Credentials are sent only
// after the connection was upgraded to TLS when the server offers STARTTLS.
#include "platform/core/Classes.h"
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <memory>

class QSslSocket;
class TStrings;
class TStringList;

// One complete server reply: its code and every line of it, CR LF removed.
struct TlvxSMTPReply {
    int Code = 0;
    QStringList Lines;
    // The reply's last line (what logs and errors show).
    QString Last() const { return Lines.isEmpty() ? QString() : Lines.last(); }
};

// Cuts the bytes a server sends into replies. Lines may arrive split over
// several reads; a multi-line reply ("250-...", ..., "250 ...") is complete
// only with its last line.
class TlvxSMTPReplyReader {
public:
    // The longest line and the most lines of one reply we accept; a server
    // beyond them is broken or hostile.
    static constexpr int kMaxLine = 4096;
    static constexpr int kMaxLines = 256;

    void Append(const QByteArray &Bytes) { m_buffer += Bytes; }
    // The next complete reply into Reply; false when more bytes are needed.
    // Raises Exception for a line that is not a reply line.
    bool Next(TlvxSMTPReply &Reply);
    // Every line taken so far, in order ("<" lines of the log).
    QStringList TakeLines();
    bool HasPending() const { return !m_buffer.isEmpty() || !m_lines.isEmpty(); }

private:
    QByteArray m_buffer;
    TlvxSMTPReply m_partial;
    QStringList m_lines;
};

// The bare address of a text: around its first "@", back to a "<" or blank
// and on to a ">" or blank; empty without "@".
QString ExtractMailAddress(const QString &Text);
// The text as encoded words "=?UTF-8?B?...?=" of at most 75 characters each
// (RFC 2047), never cutting a character; none for an empty text.
QByteArrayList EncodeHeaderWords(const QString &Text);
// The encoded words folded onto lines of their own ("\r\n " between them).
QByteArray EncodeHeaderText(const QString &Text);
// A display part (encoded) followed by the address part in angle brackets.
QByteArray EncodeHeaderAddress(const QString &Text);

class TlvxSMTPClient : public TComponent {
    QUIRAMOR_CLASS(TlvxSMTPClient, TComponent)
public:
    explicit TlvxSMTPClient(TComponent *AOwner = nullptr);
    ~TlvxSMTPClient() override;

    // Runs the whole dialogue; Errors tells how it went.
    void Open() { SetActive(true); }
    void Close();

    bool Active() const { return FActive; }
    void SetActive(bool Value);

    QString Host = QStringLiteral("127.0.0.1");
    int Port = 25;
    int TimeOut = 60;
    QString User, Password;
    QString MailFrom, MailTo, MailCc, MailBcc, MailSubject, MailText;
    bool ShowProgress = false;
    QString Organization;
    bool ConfirmReading = false;
    QString StartCommand = QStringLiteral("HELO");
    // Each entry a path, or path=display name.
    TStrings *MailFiles() const;
    void SetMailFiles(TStrings *Value);

    bool Breaked = false;
    QString LogFile;
    // Failures of the last Open; empty after a delivery.
    QStringList Errors;

    // The whole DATA text (headers, parts, the closing "."), dot-stuffed.
    QByteArray ComposeMessage();
    // MailTo, MailCc and MailBcc split at commas (blanks kept).
    QStringList BuildRecipientList() const;

private:
    enum class Step { Greeting, Hello, StartTls, Auth, AuthUser, AuthPassword, MailFrom, Rcpt, Data, Message, Quit, Done };

    void Connect();
    void Disconnect();
    void OnConnect();
    void OnRead();
    void OnDisconnect();
    void OnError(int SocketError);
    void OnEncrypted();
    void HandleReply(const TlvxSMTPReply &Reply);
    void SendHello(bool Extended);
    void AfterHello();
    void SendMailFrom();
    void SendNextRecipient();
    void Fail(const QString &Line);
    void Send(const QByteArray &Command, const QString &LogText = QString());
    void Log(const QString &Line);

    bool FActive = false;
    bool FSending = false;
    Step m_step = Step::Greeting;
    bool m_extended = false;
    bool m_tlsOffered = false;
    bool m_accepted = false;
    bool m_failed = false;
    QString FAnswer;
    // Why the server's certificate was refused, for the user; empty when it
    // was not.
    QString m_certificateProblem;
    int FCode = 0;
    int m_nextRecipient = 0;
    QStringList m_recipients;
    std::unique_ptr<TStringList> m_files;
    std::unique_ptr<TStringList> m_log;
    std::unique_ptr<QSslSocket> m_socket;
    TlvxSMTPReplyReader m_reader;
    qint64 m_lastActivity = 0;
};
