/*
 * Sends one mail message over SMTP through a QSslSocket, either plain or upgraded by STARTTLS,
 * with optional AUTH LOGIN. Connect runs the whole dialogue: it wires the socket's signals to the
 * handlers, then waits in short local event loops until the dialogue ends, the user breaks it or
 * the server stays silent longer than TimeOut. Each read goes through TlvxSMTPReplyReader into
 * HandleReply, which acts on m_step and sends the next command. At DATA, ComposeMessage builds the
 * headers, the text part and the Base64 attachments. Failures collect in Errors, and the
 * dialogue's log is saved to LogFile when one is set.
 */
#include "report/export/lvxSMTP.h"

#include "platform/forms/EventGuard.h"
#include "report/export/lvxNetUtils.h"
#include "report/model/lvxProgressHandle.h"
#include "report/model/lvxRes.h"
#include "report/pdf/lvxmd5.h"
#include "platform/core/CodePages.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "platform/core/Lists.h"
#include "platform/core/SysUtils.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <time.h>

QUIRAMOR_IMPLEMENT_CLASS(TlvxSMTPClient)

namespace {

const QByteArray kCrLf("\r\n");
// The longest line a message may carry, without its CR LF.
constexpr qsizetype kMaxLineBytes = 998;

// Text in the system's ANSI code page; commands, addresses and credentials go out in it, while
// header display texts go out as UTF-8 encoded words.
QByteArray Ansi(const QString &Text)
{
    return UnicodeToCodePage(Text, CP_ACP);
}

bool IsAddressStop(QChar c)
{
    // Line breaks and tabs end an address too, so that no text can smuggle
    // a second command into "RCPT TO".
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Header values never carry line breaks of their own.
QString OneLine(QString Text)
{
    Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Text;
}

// A monotonic clock, so a change of the wall clock neither fires nor delays the time-out; the same
// value also numbers the Message-ID.
qint64 MonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Every line break as CR LF: servers refuse bare LF in the data.
QByteArray CrLfLines(const QByteArray &Text)
{
    QByteArray out;
    out.reserve(Text.size() + Text.size() / 32);
    // CR, LF and CR LF each become one CR LF: "a\rb\nc\r\nd" gives three CR LF breaks.
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\r') {
            out += kCrLf;
            if (i + 1 < Text.size() && Text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += kCrLf;
        } else {
            out += c;
        }
    }
    return out;
}

// A line of the data that starts with "." gets one more, so the server
// never reads the end of the message too early.
QByteArray DotStuff(const QByteArray &Data)
{
    QByteArray out;
    out.reserve(Data.size() + 16);
    // True at the data's start and after each LF, so ".x" in either place becomes "..x".
    bool lineStart = true;
    for (char c : Data) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

// Qt's socket errors as the socket error codes the texts are kept for.
int SocketErrorCode(QAbstractSocket::SocketError Error)
{
    switch (Error) {
    case QAbstractSocket::ConnectionRefusedError:
        return 10061;
    case QAbstractSocket::RemoteHostClosedError:
        return 10054;
    case QAbstractSocket::HostNotFoundError:
        return 11001;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::NetworkError:
        return 10050;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    // Any other error maps to -1, for which OnError shows the socket's own error string.
    default:
        return -1;
    }
}

// The authorities the system trusts as OpenSSL finds them: Qt reads only
// its fixed folders, so a store named through OpenSSL's environment
// (SSL_CERT_FILE, SSL_CERT_DIR) is added here.
QList<QSslCertificate> EnvironmentAuthorities()
{
    QList<QSslCertificate> certificates;
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (!file.isEmpty())
        certificates += QSslCertificate::fromPath(file, QSsl::Pem);
    // SSL_CERT_DIR may name several folders separated by ':'; each folder's files are read as PEM,
    // and an unset variable adds nothing.
    for (const QString &dir : qEnvironmentVariable("SSL_CERT_DIR").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        certificates += QSslCertificate::fromPath(dir + QStringLiteral("/*"), QSsl::Pem,
                                                  QSslCertificate::PatternSyntax::Wildcard);
    return certificates;
}

// What was wrong with the server's certificate, in the user's words.
QString CertificateProblem(const QList<QSslError> &Errors)
{
    QString key = QStringLiteral("expCertOther");
    // The first error of a known kind decides. The default's continue skips the break after the
    // switch, so unknown errors are passed over, and if every error is unknown the generic text
    // stays.
    for (const QSslError &e : Errors) {
        switch (e.error()) {
        case QSslError::SelfSignedCertificate:
            key = QStringLiteral("expCertSelfSigned");
            break;
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            key = QStringLiteral("expCertIssuer");
            break;
        case QSslError::CertificateExpired:
            key = QStringLiteral("expCertExpired");
            break;
        case QSslError::CertificateNotYetValid:
            key = QStringLiteral("expCertNotYet");
            break;
        case QSslError::HostNameMismatch:
            key = QStringLiteral("expCertHost");
            break;
        default:
            continue;
        }
        break;
    }
    return Format(lvxResources()->Get(QStringLiteral("expMailCert")), {lvxResources()->Get(key)});
}

} // namespace

// ---------------------------------------------------------------- replies

bool TlvxSMTPReplyReader::Next(TlvxSMTPReply &Reply)
{
    // Takes whole lines from the buffer until one ends a reply; it returns false when no whole
    // line is left, keeping the partial line and reply for the next call. It throws on a line, or
    // an unfinished rest, longer than kMaxLine, on a reply of more than kMaxLines lines, on a line
    // without three digits followed by a blank or '-', and on a code that differs from the reply's
    // earlier lines.
    for (;;) {
        const qsizetype eol = m_buffer.indexOf('\n');
        if (eol < 0) {
            if (m_buffer.size() > kMaxLine)
                throw Exception(QStringLiteral("Linha de resposta longa demais"));
            return false;
        }
        if (eol > kMaxLine)
            throw Exception(QStringLiteral("Linha de resposta longa demais"));
        QByteArray raw = m_buffer.left(eol);
        m_buffer.remove(0, eol + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        // Servers answer in UTF-8 these days; an old one may still send
        // Latin-1, which is never valid UTF-8 once it has an accent.
        const QString line = DecodeTextFile(raw);
        // The line is kept for the log before it is checked, so a line that throws is still
        // logged.
        m_lines << line;
        bool ok = raw.size() >= 3;
        int code = 0;
        for (int i = 0; ok && i < 3; ++i) {
            ok = raw[i] >= '0' && raw[i] <= '9';
            code = code * 10 + (raw[i] - '0');
        }
        if (!ok || (raw.size() > 3 && raw[3] != ' ' && raw[3] != '-'))
            throw Exception(QStringLiteral("'%1' não é uma resposta válida").arg(line));
        if (!m_partial.Lines.isEmpty() && code != m_partial.Code)
            throw Exception(QStringLiteral("'%1' não é uma resposta válida").arg(line));
        if (m_partial.Lines.size() >= kMaxLines)
            throw Exception(QStringLiteral("Resposta longa demais"));
        m_partial.Code = code;
        m_partial.Lines << line;
        // A line of just the code, or one with a blank after the code, ends the reply: "250-SIZE"
        // then "250 HELP" make one reply with code 250 and two lines.
        if (raw.size() == 3 || raw[3] == ' ') {
            Reply = std::move(m_partial);
            m_partial = TlvxSMTPReply();
            return true;
        }
    }
}

QStringList TlvxSMTPReplyReader::TakeLines()
{
    QStringList lines;
    // Swapping leaves the store empty, so each line is handed out only once.
    lines.swap(m_lines);
    return lines;
}

// ---------------------------------------------------------------- addresses and headers

QString ExtractMailAddress(const QString &Text)
{
    // Returns the address around the first '@', bounded by '<' and '>' or by a stop character:
    // "Ann <a@b>" gives "a@b", and text without '@' gives an empty string.
    const qsizetype at = Text.indexOf(QLatin1Char('@'));
    if (at < 0)
        return QString();
    qsizetype from = at;
    while (from > 0 && Text[from - 1] != QLatin1Char('<') && !IsAddressStop(Text[from - 1]))
        --from;
    qsizetype to = at;
    while (to + 1 < Text.size() && Text[to + 1] != QLatin1Char('>') && !IsAddressStop(Text[to + 1]))
        ++to;
    return Text.mid(from, to - from + 1);
}

QByteArrayList EncodeHeaderWords(const QString &Text)
{
    // 45 bytes make 60 Base64 characters, 72 with the word's frame.
    constexpr qsizetype kWordBytes = 45;
    const QByteArray utf8 = Text.toUtf8();
    QByteArrayList words;
    qsizetype i = 0;
    // Each word holds at most 45 bytes; an empty text gives no words.
    while (i < utf8.size()) {
        qsizetype end = std::min(i + kWordBytes, utf8.size());
        // If byte 45 continues a character that began at byte 44, the word stops at byte 44 and
        // the next word starts with that character.
        while (end < utf8.size() && (uchar(utf8[end]) & 0xC0) == 0x80)
            --end; // a character's continuation bytes stay with it
        words << "=?UTF-8?B?" + Base64Encode(utf8.mid(i, end - i)) + "?=";
        i = end;
    }
    return words;
}

QByteArray EncodeHeaderText(const QString &Text)
{
    // Joining the words with CR LF and a blank folds the header over several lines.
    return EncodeHeaderWords(Text).join("\r\n ");
}

QByteArray EncodeHeaderAddress(const QString &Value)
{
    const QString Text = OneLine(Value);
    QString display;
    QString address;
    const qsizetype lt = Text.indexOf(QLatin1Char('<'));
    const qsizetype at = Text.indexOf(QLatin1Char('@'));
    const qsizetype gt = Text.indexOf(QLatin1Char('>'), at < 0 ? 0 : at);
    // An address in angle brackets: what precedes '<' is the display name and the rest is sent as
    // it stands, so "Ann <a@b>" gives the name "Ann " and "<a@b>".
    if (lt >= 0 && at > lt && gt > at) {
        display = Text.left(lt);
        address = Text.mid(lt);
    } else if (at < 0) {
        display = Text;
    } else {
        // Otherwise the text from the last blank before '@' onward is bracketed as the address and
        // what precedes it is the name; without such a blank, the whole text becomes the address.
        const qsizetype blank = Text.lastIndexOf(QLatin1Char(' '), at);
        if (blank >= 0) {
            display = Text.left(blank);
            address = QLatin1Char('<') + Text.mid(blank) + QLatin1Char('>');
        } else {
            address = QLatin1Char('<') + Text + QLatin1Char('>');
        }
    }
    // Only the display name is encoded; the address follows it in the ANSI code page.
    return EncodeHeaderText(display) + Ansi(address);
}

// ---------------------------------------------------------------- the client

TlvxSMTPClient::TlvxSMTPClient(TComponent *AOwner)
    : TComponent(AOwner), m_files(std::make_unique<TStringList>()), m_log(std::make_unique<TStringList>())
{
}

// Close ends a dialogue that is still running before the members are destroyed.
TlvxSMTPClient::~TlvxSMTPClient()
{
    Close();
}

TStrings *TlvxSMTPClient::MailFiles() const
{
    return m_files.get();
}

void TlvxSMTPClient::SetMailFiles(TStrings *Value)
{
    m_files->Assign(Value);
}

void TlvxSMTPClient::Close()
{
    // Breaked also stops Connect's wait loop, which checks it on each pass.
    Breaked = true;
    SetActive(false);
}

void TlvxSMTPClient::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    // Turning active on runs the whole dialogue before returning; turning it off only drops the
    // connection.
    if (Value)
        Connect();
    else
        Disconnect();
}

void TlvxSMTPClient::Log(const QString &Line)
{
    m_log->Add(Line);
}

void TlvxSMTPClient::Connect()
{
    m_log->Clear();
    // An existing log file is read first, so each run's lines are added after those of earlier
    // runs.
    if (!LogFile.isEmpty() && FileExists(LogFile))
        m_log->LoadFromFile(LogFile);
    Log(DateTimeToStr(Now()));

    Errors.clear();
    FActive = true;
    FSending = false;
    Breaked = false;
    // Every per-dialogue flag and the reply reader start afresh, so one client can send several
    // messages.
    m_failed = m_accepted = m_extended = m_tlsOffered = false;
    m_step = Step::Greeting;
    FAnswer.clear();
    m_certificateProblem.clear();
    FCode = 0;
    m_reader = TlvxSMTPReplyReader();

    std::unique_ptr<TlvxProgressHandle> progress;
    if (ShowProgress) {
        progress = std::make_unique<TlvxProgressHandle>();
        progress->Execute(100, lvxGet(8924) + QLatin1Char(' ') + MailTo, true, true);
    }

    m_socket = std::make_unique<QSslSocket>();
    QSslSocket *socket = m_socket.get();
    // Each signal reaches its handler through GuardSlot; the socket is the context object, so the
    // connections end when the socket is freed.
    QObject::connect(socket, &QSslSocket::connected, socket, GuardSlot([this] { OnConnect(); }));
    QObject::connect(socket, &QSslSocket::readyRead, socket, GuardSlot([this] { OnRead(); }));
    QObject::connect(socket, &QSslSocket::disconnected, socket, GuardSlot([this] { OnDisconnect(); }));
    QObject::connect(socket, &QSslSocket::errorOccurred, socket,
                     GuardSlot([this](QAbstractSocket::SocketError e) { OnError(int(e)); }));
    QObject::connect(socket, &QSslSocket::encrypted, socket, GuardSlot([this] { OnEncrypted(); }));
    QObject::connect(socket, &QSslSocket::sslErrors, socket,
                     GuardSlot([this](const QList<QSslError> &E) { m_certificateProblem = CertificateProblem(E); }));
    QSslConfiguration tls = socket->sslConfiguration();
    // The authorities named by SSL_CERT_FILE and SSL_CERT_DIR are added to Qt's defaults before
    // any handshake.
    tls.addCaCertificates(EnvironmentAuthorities());
    socket->setSslConfiguration(tls);
    // Every write that goes out counts as a sign of life, as does every read.
    QObject::connect(socket, &QSslSocket::bytesWritten, socket, GuardSlot([this] { m_lastActivity = MonotonicMs(); }));
    socket->connectToHost(Host, quint16(Port));

    // The time-out counts from the last sign of life, so a large message
    // that is still going out is not cut off.
    m_lastActivity = MonotonicMs();
    while (FActive && !Breaked) {
        if (progress) {
            progress->Tick();
            if (progress->Terminated())
                Breaked = true;
        }
        // TimeOut is in seconds and counts from the last connect, read, write or encryption.
        if (MonotonicMs() - m_lastActivity > qint64(TimeOut) * 1000) {
            // A server that took the message (or already refused) and then
            // keeps silent has said all that matters.
            if (m_step == Step::Done || m_failed)
                break;
            Errors << lvxResources()->Get(QStringLiteral("expMtm")) + QStringLiteral(" (") + IntToStr(TimeOut)
                          + QLatin1Char(')');
            break;
        }
        // A fresh loop on each pass ends after 100 ms or at the socket's next read, disconnect or
        // error, so progress, Breaked and the time-out are checked at least that often.
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QSslSocket::readyRead, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
        loop.exec();
    }
    progress.reset();
    // Disconnect cuts the handlers before aborting, so no signal from the closing socket reaches
    // them.
    Disconnect();
    // Freed here, never inside one of its own signals.
    m_socket.reset();
    Log(QStringLiteral("---") + DateTimeToStr(Now()));
    for (const QString &e : Errors)
        Log(e);
    // The log, including the earlier runs it was loaded with, replaces the file.
    if (!LogFile.isEmpty())
        m_log->SaveToFile(LogFile);
}

void TlvxSMTPClient::Disconnect()
{
    FActive = false;
    FSending = false;
    if (!m_socket)
        return;
    // disconnect() drops every connection of the socket's signals; abort() then closes at once and
    // discards unsent data.
    m_socket->disconnect();
    m_socket->abort();
}

QStringList TlvxSMTPClient::BuildRecipientList() const
{
    QString all = MailTo;
    if (!MailCc.isEmpty())
        all += QLatin1Char(',') + MailCc;
    if (!MailBcc.isEmpty())
        all += QLatin1Char(',') + MailBcc;
    // Cc and Bcc join To in one comma-separated list for the envelope; each entry may still carry
    // a display name, which SendNextRecipient strips.
    return all.split(QLatin1Char(','));
}

void TlvxSMTPClient::OnConnect()
{
    // The recipients are fixed once the connection is up; the dialogue itself starts with the
    // server's greeting in HandleReply.
    m_recipients = BuildRecipientList();
    m_lastActivity = MonotonicMs();
}

void TlvxSMTPClient::Send(const QByteArray &Command, const QString &LogText)
{
    // LogText stands in the log instead of the command, as "****" does for credentials; nothing is
    // written once the client is inactive.
    Log(QLatin1Char('>') + (LogText.isEmpty() ? QString::fromLatin1(Command) + QLatin1String("\r\n") : LogText));
    if (FActive)
        m_socket->write(Command + kCrLf);
}

void TlvxSMTPClient::OnRead()
{
    if (!FActive)
        return;
    m_lastActivity = MonotonicMs();
    // All arrived bytes are queued, then every whole reply is handled in turn while the client
    // stays active.
    m_reader.Append(m_socket->readAll());
    try {
        TlvxSMTPReply reply;
        while (FActive && m_reader.Next(reply)) {
            for (const QString &line : m_reader.TakeLines())
                Log(QLatin1Char('<') + line);
            FAnswer = reply.Last();
            FCode = reply.Code;
            HandleReply(reply);
        }
    } catch (const Exception &e) {
        for (const QString &line : m_reader.TakeLines())
            Log(QLatin1Char('<') + line);
        Errors << QStringLiteral("Data receive error: ") + e.Message();
        m_failed = true;
        Disconnect();
    }
}

void TlvxSMTPClient::Fail(const QString &Line)
{
    // A refused step ends the dialogue at once: nothing more is sent but
    // the farewell.
    Errors << Line;
    m_failed = true;
    m_step = Step::Quit;
    Send("QUIT");
}

void TlvxSMTPClient::SendHello(bool Extended)
{
    m_extended = Extended;
    const QString ip = m_socket ? m_socket->localAddress().toString() : QString();
    // EHLO, or the configured StartCommand when not extended, followed by the local address in
    // brackets.
    const QByteArray command = (Extended ? QByteArray("EHLO") : Ansi(StartCommand)) + " [" + ip.toLatin1() + "]";
    m_step = Step::Hello;
    Send(command);
}

void TlvxSMTPClient::AfterHello()
{
    // The order after each greeting is STARTTLS while the server offers it and the link is plain,
    // then AUTH LOGIN once when a user is set, then MAIL FROM.
    if (m_tlsOffered && !m_socket->isEncrypted()) {
        m_step = Step::StartTls;
        Send("STARTTLS");
    } else if (!User.isEmpty() && !m_accepted) {
        m_step = Step::Auth;
        Send("AUTH LOGIN");
    } else {
        SendMailFrom();
    }
}

void TlvxSMTPClient::SendMailFrom()
{
    m_step = Step::MailFrom;
    Send("MAIL FROM: <" + Ansi(ExtractMailAddress(MailFrom)) + ">");
}

void TlvxSMTPClient::SendNextRecipient()
{
    if (m_nextRecipient >= m_recipients.size()) {
        m_step = Step::Data;
        Send("DATA");
        return;
    }
    m_step = Step::Rcpt;
    // Each entry gets one RCPT TO; a reply below 400 moves on to the next entry, and DATA follows
    // the last one.
    Send("RCPT TO: <" + Ansi(ExtractMailAddress(m_recipients[m_nextRecipient++])) + ">");
}

void TlvxSMTPClient::HandleReply(const TlvxSMTPReply &Reply)
{
    const int code = Reply.Code;
    // Whatever answers the farewell ends the dialogue.
    if (m_step == Step::Quit || m_step == Step::Done) {
        Disconnect();
        return;
    }
    // Any code of 400 or more ends the dialogue through Fail, except for the fallback below.
    if (code >= 400) {
        // A HELO-only server refuses EHLO: greet it the old way.
        if (m_step == Step::Hello && m_extended && (code == 500 || code == 502)
            && StartCommand.compare(QLatin1String("EHLO"), Qt::CaseInsensitive) != 0 && !m_socket->isEncrypted()) {
            // Only an EHLO the client chose on its own falls back: with EHLO as StartCommand, or
            // once the link is encrypted, a refusal fails.
            SendHello(false);
            return;
        }
        Fail(Reply.Last());
        return;
    }
    switch (m_step) {
    case Step::Greeting:
        if (code != 220)
            return Fail(Reply.Last());
        // With credentials to send, the extended greeting tells whether the
        // server can take them encrypted.
        SendHello(!User.isEmpty() || StartCommand.compare(QLatin1String("EHLO"), Qt::CaseInsensitive) == 0);
        break;
    case Step::Hello:
        m_tlsOffered = false;
        // Capability lines look like "250-STARTTLS"; the keyword is compared from the fifth
        // character on.
        if (m_extended)
            for (const QString &line : Reply.Lines)
                if (line.mid(4).trimmed().compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0)
                    m_tlsOffered = true;
        AfterHello();
        break;
    case Step::StartTls:
        if (code != 220)
            return Fail(Reply.Last());
        // No command follows here: the handshake's encrypted signal leads to OnEncrypted, which
        // greets again.
        m_socket->startClientEncryption();
        break;
    case Step::Auth:
    case Step::AuthUser:
        if (code != 334)
            return Fail(Reply.Last());
        // AUTH LOGIN takes two 334 prompts, answered with the user name and then the password,
        // each in Base64.
        if (m_step == Step::Auth) {
            m_step = Step::AuthUser;
            Send(Base64Encode(Ansi(User)), QStringLiteral("****"));
        } else {
            m_step = Step::AuthPassword;
            Send(Base64Encode(Ansi(Password)), QStringLiteral("****"));
        }
        break;
    case Step::AuthPassword:
        if (code != 235)
            return Fail(Reply.Last());
        // m_accepted keeps AfterHello from authenticating again after a later greeting.
        m_accepted = true;
        SendMailFrom();
        break;
    case Step::MailFrom:
        // Any MAIL FROM reply below 400 moves on, and the recipient index restarts at the first
        // entry.
        m_nextRecipient = 0;
        SendNextRecipient();
        break;
    case Step::Rcpt:
        SendNextRecipient();
        break;
    case Step::Data: {
        if (code != 354)
            return Fail(Reply.Last());
        FSending = true;
        // On the 354 prompt, the whole message, already dot-stuffed and closed by its end line,
        // goes out in one write; its reply arrives in Step::Message.
        const QByteArray message = ComposeMessage();
        Log(QStringLiteral(">message(skipped)"));
        m_step = Step::Message;
        m_socket->write(message);
        FSending = false;
        break;
    }
    case Step::Message:
        // The message is accepted: a server that hangs up before its
        // farewell has still taken it.
        m_step = Step::Done;
        Send("QUIT");
        break;
    case Step::Quit:
    case Step::Done:
        break;
    }
}

void TlvxSMTPClient::OnEncrypted()
{
    m_lastActivity = MonotonicMs();
    // The capabilities before the upgrade are void (RFC 3207).
    SendHello(true);
}

void TlvxSMTPClient::OnDisconnect()
{
    // The server's last reply asked for more ("354 End data with ..."), so
    // it says nothing of why the dialogue ended: the connection was lost.
    if (m_step != Step::Done && !m_failed && !FAnswer.contains(QLatin1String("221")))
        Errors << lvxResources()->Get(QStringLiteral("expMailLost"));
    FActive = false;
    FSending = false;
}

void TlvxSMTPClient::OnError(int SocketError)
{
    const auto error = QAbstractSocket::SocketError(SocketError);
    // A server hanging up is the end of the dialogue, handled on disconnect.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    if (m_step == Step::Done)
        return;
    if (error == QAbstractSocket::SslHandshakeFailedError && !m_certificateProblem.isEmpty()) {
        // The server's "220 Ready to start TLS" says nothing to the user.
        Errors << m_certificateProblem;
        m_failed = true;
        FActive = false;
        FSending = false;
        return;
    }
    // The server's last reply comes first, so the user sees what it said before the socket failed.
    if (!FAnswer.isEmpty())
        Errors << FAnswer;
    const int code = SocketErrorCode(error);
    // A mapped code gives the table's text, such as "Connection refused.(10061)" for a refused
    // connection; an unmapped one gives the socket's own error string.
    Errors << (code < 0 && m_socket ? m_socket->errorString() : GetSocketErrorText(code));
    m_failed = true;
    FActive = false;
    FSending = false;
}

QByteArray TlvxSMTPClient::ComposeMessage()
{
    QByteArray head;
    auto line = [&head](const QByteArray &Text) { head += Text + kCrLf; };
    const QDateTime now = QDateTime::currentDateTime();
    // The current local time, written as GMT by FormatRfc822DateUtc.
    line("Date: " + FormatRfc822DateUtc(Now()).toLatin1());
    const QByteArray from = EncodeHeaderAddress(MailFrom);
    line("From: " + from);
    // The sender's address also receives replies and, when asked for, reading receipts.
    line("Reply-To: " + from);
    if (!Organization.isEmpty())
        line("Organization: " + EncodeHeaderText(OneLine(Organization)));
    line("X-Priority: 3 (Normal)");
    if (ConfirmReading) {
        line("X-Confirm-Reading-To: " + from);
        line("Return-Receipt-To: " + from);
        line("Disposition-Notification-To: " + from);
    }
    QString domain;
    if (const qsizetype at = MailFrom.indexOf(QLatin1Char('@')); at >= 0) {
        const qsizetype gt = MailFrom.indexOf(QLatin1Char('>'), at);
        // The domain keeps its '@' and stops before any '>', so the ID reads "<ms.stamp@domain>".
        domain = OneLine(MailFrom.mid(at, gt < 0 ? -1 : gt - at));
    }
    line("Message-ID: <" + QByteArray::number(MonotonicMs()) + "." + now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()
         + Ansi(domain) + ">");
    // Blind copies travel only in the envelope.
    QStringList shown = MailTo.split(QLatin1Char(','));
    if (!MailCc.isEmpty())
        shown += MailCc.split(QLatin1Char(','));
    QByteArrayList to;
    for (const QString &r : shown)
        to << EncodeHeaderAddress(r);
    // Each To and Cc entry is encoded on its own, and the entries are joined with commas.
    line("To: " + to.join(','));
    if (!MailCc.isEmpty())
        line("CC: " + EncodeHeaderAddress(MailCc));
    line("Subject: " + EncodeHeaderText(OneLine(MailSubject)));
    // Ten dashes followed by the first 14 hex digits, uppercased, of the MD5 of the current time
    // as text.
    const QByteArray boundary = "----------" + MD5HexDigest(Ansi(DateTimeToStr(Now()))).left(14).toUpper();
    line("MIME-Version: 1.0");
    line("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"");

    QByteArray body;
    auto bline = [&body](const QByteArray &Text) { body += Text + kCrLf; };
    bline(QByteArray());
    bline("--" + boundary);
    bline("Content-Type: text/plain; charset=utf-8");
    // A line may hold at most 998 bytes on the way (RFC 5321): a text with
    // longer lines (a paragraph typed as one) goes quoted-printable.
    const QByteArray text = CrLfLines(MailText.toUtf8());
    bool longLines = false;
    // Checks every line separated by CR LF, the last one too, since from may equal the size after
    // a final break; a single line over 998 bytes switches the whole text to quoted-printable.
    for (qsizetype from = 0; from <= text.size() && !longLines;) {
        qsizetype end = text.indexOf(kCrLf, from);
        if (end < 0)
            end = text.size();
        longLines = end - from > kMaxLineBytes;
        from = end + 2;
    }
    bline(longLines ? "Content-Transfer-Encoding: quoted-printable" : "Content-Transfer-Encoding: 8bit");
    bline(QByteArray());
    bline(longLines ? QuotedPrintableEncode(text) : text);
    for (int i = 0; i < m_files->Count(); ++i) {
        const QString entry = m_files->Get(i);
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // An entry "path=name" sends the file at path under name; without '=', the file's own name
        // is used. A file that is missing or cannot be opened is skipped.
        const QString path = eq >= 0 ? entry.left(eq) : entry;
        QFile file(path);
        if (!FileExists(path) || !file.open(QIODevice::ReadOnly))
            continue;
        const QString name = OneLine(eq >= 0 ? entry.mid(eq + 1) : ExtractFileName(path));
        // Inside the quotes the words stay on the parameter's line.
        const QByteArray encoded = EncodeHeaderWords(name).join(' ');
        bline("--" + boundary);
        // The type follows the name the receiver sees: scratch files carry
        // another extension.
        bline("Content-Type: " + GetFileMimeType(name).toLatin1() + "; name=\"" + encoded + "\"");
        bline("Content-Transfer-Encoding: base64");
        bline("Content-Disposition: attachment; filename=\"" + encoded + "\"");
        bline(QByteArray());
        for (;;) {
            // 57 bytes give 76 Base64 characters per line, and a short chunk ends the file, so an
            // empty file, or one whose size is a multiple of 57, ends with an empty line.
            const QByteArray chunk = file.read(57);
            bline(Base64Encode(chunk));
            if (chunk.size() < 57)
                break;
        }
    }
    // The line break before a boundary belongs to the boundary: the text
    // ends as written.
    bline("--" + boundary + "--");
    // Dot-stuffing covers the headers and the body; the lone "." line is appended after it, so
    // that line is not doubled.
    return DotStuff(head + body) + "." + kCrLf;
}
