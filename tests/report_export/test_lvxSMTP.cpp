/*
 * Tests the SMTP client and its helpers. The first group covers the reply reader, which cuts
 * buffered bytes into complete replies, and the address and header encoders. The second group
 * covers full sessions against a helper SMTP server that records each received message as a JSON
 * object, and against small in-test QTcpServer fakes for silence, refusal and dropped connections.
 * Each session sets up a TlvxSMTPClient with Fill, calls Open, then checks the client's Errors
 * list and what the server recorded. Tests that need the helper server are skipped when it cannot
 * start.
 */
#include "common/Missing.h"
#include "report_export/SmtpServer.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "report/export/lvxSMTP.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Start returns an empty string on success or a reason otherwise. A non-empty reason skips the
// test through SKIP_MISSING.
#define START_SERVER(server, ...)                                                                                     \
    if (const QString why = (server).Start(__VA_ARGS__); !why.isEmpty())                                            \
    SKIP_MISSING("no SMTP server: " + why.toStdString())

// Writes the bytes under the given name inside the temporary directory and returns the full path.
// The file is closed when f goes out of scope, before the path is used.
QString WriteFile(const QTemporaryDir &Dir, const QString &Name, const QByteArray &Bytes)
{
    const QString path = Dir.filePath(Name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(Bytes);
    return path;
}

// Produces a fixed, repeatable byte pattern that covers many byte values, so attachment contents
// can be compared exactly after the round trip.
QByteArray SomeBytes(int Size)
{
    QByteArray b(Size, '\0');
    for (int i = 0; i < Size; ++i)
        b[i] = char((i * 7 + 13) ^ (i >> 3));
    return b;
}

// The shared settings for every session: loopback host, the test server's port, a time-out of 20,
// a sender with a display name, and a subject and text with non-ASCII characters to exercise
// encoding.
void Fill(TlvxSMTPClient &C, int Port)
{
    C.Host = QStringLiteral("127.0.0.1");
    C.Port = Port;
    C.TimeOut = 20;
    C.MailFrom = QStringLiteral("Loja Modelo <loja@example.com>");
    C.MailTo = QStringLiteral("ana@example.com");
    C.MailSubject = QStringLiteral("Relatório");
    C.MailText = QStringLiteral("Olá");
}

} // namespace

TEST(SMTPReplyReader, CutsReplies)
{
    struct Case {
        const char *Name;
        QList<QByteArray> Reads;
        // Codes are listed in the order replies become complete. LineCounts gives the number of
        // lines in each of those replies.
        QList<int> Codes;       // replies completed after all reads
        QList<int> LineCounts;
    };
    const Case cases[] = {
        {"one line", {"220 pronto\r\n"}, {220}, {1}},
        {"split over reads", {"22", "0 pro", "nto\r", "\n250 ok\r\n"}, {220, 250}, {1, 1}},
        {"multi-line waits for its last line", {"250-a\r\n250-STARTTLS\r\n", "250 AUTH LOGIN\r\n"}, {250}, {3}},
        {"incomplete multi-line stays pending", {"250-a\r\n250-b\r\n"}, {}, {}},
        {"bare LF and a code alone", {"354\n221 tchau\n"}, {354, 221}, {1, 1}},
    };
    // Next is called until it returns false after every Append, so replies split across reads are
    // only reported once their last line has arrived.
    for (const Case &c : cases) {
        TlvxSMTPReplyReader reader;
        QList<int> codes, counts;
        TlvxSMTPReply reply;
        for (const QByteArray &r : c.Reads) {
            reader.Append(r);
            while (reader.Next(reply)) {
                codes << reply.Code;
                counts << int(reply.Lines.size());
            }
        }
        EXPECT_EQ(codes, c.Codes) << c.Name;
        EXPECT_EQ(counts, c.LineCounts) << c.Name;
    }
}

// Reply text that is valid UTF-8 is decoded as UTF-8. The lone byte 0xED is not valid UTF-8, so
// the second case falls back to Latin-1 and must show the same word.
TEST(SMTPReplyReader, DecodesUtf8AndFallsBackToLatin1)
{
    const std::pair<QByteArray, QString> cases[] = {
        {"554 5.7.1 Mensagem recusada por pol\xC3\xADtica\r\n", QStringLiteral("554 5.7.1 Mensagem recusada por política")},
        {"554 5.7.1 Mensagem recusada por pol\xEDtica\r\n", QStringLiteral("554 5.7.1 Mensagem recusada por política")},
        {"250 ok\r\n", QStringLiteral("250 ok")},
    };
    for (const auto &[bytes, shown] : cases) {
        TlvxSMTPReplyReader reader;
        reader.Append(bytes);
        TlvxSMTPReply reply;
        ASSERT_TRUE(reader.Next(reply)) << bytes.toStdString();
        // Last() gives the final line of the reply without its line end.
        EXPECT_EQ(reply.Last().toStdString(), shown.toStdString());
    }
}

TEST(SMTPReplyReader, RefusesWhatIsNoReply)
{
    // The rejected inputs are a non-numeric code, a two-digit code, a code followed by neither a
    // space nor a dash, a multi-line reply whose code changes, and a line longer than kMaxLine
    // with no end.
    const QByteArray bad[] = {"abc hello\r\n", "25\r\n", "250xok\r\n", "250-a\r\n354 b\r\n",
                              QByteArray(TlvxSMTPReplyReader::kMaxLine + 10, 'x')};
    for (const QByteArray &b : bad) {
        TlvxSMTPReplyReader reader;
        reader.Append(b);
        TlvxSMTPReply reply;
        // Append only buffers; the refusal is raised by Next, when it parses.
        EXPECT_THROW(reader.Next(reply), Exception) << b.left(20).toStdString();
    }
}

TEST(SMTPAddresses, BareAndHeaderForms)
{
    struct Case {
        QString Text, Bare;
        QByteArray Header;
    };
    // The bare address is taken from angle brackets or otherwise from the token holding '@'. In
    // the header form any text before the address becomes a UTF-8 Base64 encoded word, and the
    // rest is wrapped in angle brackets with its leading space kept. Text without '@' gives an
    // empty bare address and is encoded whole, with no brackets.
    const Case cases[] = {
        {QStringLiteral("ana@example.com"), QStringLiteral("ana@example.com"), "<ana@example.com>"},
        {QStringLiteral("Ana <ana@example.com>"), QStringLiteral("ana@example.com"), "=?UTF-8?B?QW5hIA==?=<ana@example.com>"},
        {QStringLiteral("José ana@example.com"), QStringLiteral("ana@example.com"),
         "=?UTF-8?B?Sm9zw6k=?=< ana@example.com>"},
        {QStringLiteral("sem arroba"), QString(), "=?UTF-8?B?c2VtIGFycm9iYQ==?="},
        // A line break cannot carry a second command or header.
        {QStringLiteral("a@b.c\r\nRCPT TO: <x@y.z>"), QStringLiteral("a@b.c"), "<a@b.c  RCPT TO: <x@y.z>>"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ExtractMailAddress(c.Text), c.Bare) << c.Text.toStdString();
        EXPECT_EQ(EncodeHeaderAddress(c.Text), c.Header) << c.Text.toStdString();
    }
    EXPECT_EQ(EncodeHeaderText(QStringLiteral("Relatório")), "=?UTF-8?B?UmVsYXTDs3Jpbw==?=");
    EXPECT_EQ(EncodeHeaderText(QString()), "");
}

TEST(SMTPClient, DeliversAMimeMessageToARealServer)
{
    SmtpServer server;
    START_SERVER(server, SmtpServer::Plain);
    QTemporaryDir dir;
    // 171 bytes: a multiple of 57, the line length of the Base64 body.
    const QByteArray pdf = SomeBytes(171);
    const QByteArray other = SomeBytes(1000);
    const QString pdfPath = WriteFile(dir, QStringLiteral("lv123.tmp"), pdf);
    const QString otherPath = WriteFile(dir, QStringLiteral("dados.bin"), other);

    TlvxSMTPClient c;
    Fill(c, server.Port);
    c.MailTo = QStringLiteral("Ana <ana@example.com>,bob@example.com");
    c.MailCc = QStringLiteral("cc@example.com");
    c.MailBcc = QStringLiteral("oculto@example.com");
    c.Organization = QStringLiteral("Padaria São João");
    c.ConfirmReading = true;
    c.MailText = QStringLiteral("Linha 1\r\n.\r\n.começa com ponto\nfim");
    TStringList files;
    // A path followed by "=" and a name sends the file under that name. The third entry names a
    // file that does not exist, and it is skipped without adding an error, so exactly two
    // attachments arrive.
    files.Add(pdfPath + QStringLiteral("=Relatório março.pdf"));
    files.Add(otherPath);
    files.Add(dir.filePath(QStringLiteral("nao-existe.pdf")));
    c.SetMailFiles(&files);
    c.Open();
    EXPECT_TRUE(c.Errors.isEmpty()) << c.Errors.join(QLatin1Char('|')).toStdString();

    // The first message the server recorded. "defects" holds whatever the server's parser found
    // wrong with the MIME structure.
    const QJsonObject m = server.Message(1);
    ASSERT_FALSE(m.isEmpty());
    EXPECT_TRUE(m.value(QStringLiteral("defects")).toArray().isEmpty());
    EXPECT_EQ(m.value(QStringLiteral("mail_from")).toString(), QStringLiteral("loja@example.com"));
    QStringList rcpt;
    for (const QJsonValue &v : m.value(QStringLiteral("rcpt_tos")).toArray())
        rcpt << v.toString();
    // Recipients go out in the order To, Cc, Bcc, each as a bare address, with the display name
    // dropped.
    EXPECT_EQ(rcpt, (QStringList{"ana@example.com", "bob@example.com", "cc@example.com", "oculto@example.com"}));
    EXPECT_EQ(HeaderOf(m, QStringLiteral("Subject")), QStringLiteral("=?UTF-8?B?UmVsYXTDs3Jpbw==?="));
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(), QStringLiteral("Relatório"));
    // The To header lists the To and Cc addresses, each in the header form. The blind copy appears
    // in no header at all, which the loop below checks against every header value.
    EXPECT_EQ(HeaderOf(m, QStringLiteral("To")),
              QStringLiteral("=?UTF-8?B?QW5hIA==?=<ana@example.com>,<bob@example.com>,<cc@example.com>"));
    EXPECT_EQ(HeaderOf(m, QStringLiteral("CC")), QStringLiteral("<cc@example.com>"));
    // ConfirmReading requests a read receipt to the sender's address exactly as it appears in
    // From.
    EXPECT_EQ(HeaderOf(m, QStringLiteral("Disposition-Notification-To")), HeaderOf(m, QStringLiteral("From")));
    EXPECT_TRUE(HeaderOf(m, QStringLiteral("Message-ID")).endsWith(QStringLiteral("@example.com>")));
    for (const QJsonValue &h : m.value(QStringLiteral("headers")).toArray())
        EXPECT_FALSE(h.toArray().at(1).toString().contains(QStringLiteral("oculto"))) << "blind copy in a header";
    // Dots restored by the server, every line break CR LF.
    EXPECT_EQ(m.value(QStringLiteral("text")).toString().toStdString(),
              std::string("Linha 1\r\n.\r\n.começa com ponto\r\nfim"));

    const QJsonArray att = m.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(att.size(), 2);
    EXPECT_EQ(att[0].toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("Relatório março.pdf"));
    EXPECT_EQ(att[0].toObject().value(QStringLiteral("content_type")).toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(ReadAll(att[0].toObject().value(QStringLiteral("file")).toString()), pdf);
    EXPECT_EQ(att[1].toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("dados.bin"));
    EXPECT_EQ(ReadAll(att[1].toObject().value(QStringLiteral("file")).toString()), other);
}

TEST(SMTPClient, LongParagraphAndLongSubjectArriveWhole)
{
    SmtpServer server;
    START_SERVER(server, SmtpServer::Plain);
    // A paragraph typed as one line, longer than the 998 bytes a line may
    // hold, and a subject far beyond one encoded word.
    QString paragraph;
    // The filler sentence is repeated and then cut to exactly 1500 characters, so the text
    // includes one line well past 998 bytes.
    while (paragraph.size() < 1500)
        paragraph += QStringLiteral("Prezado cliente, segue o carnê de pagamento com as parcelas de março. ");
    paragraph.truncate(1500);
    const QString subject = QStringLiteral("Carnê de pagamento da Padaria São João: parcelas de março a dezembro, "
                                           "com vencimento no dia 10 de cada mês, referente à compra nº 123 "
                                           "(confira os valores e as datas)");
    TlvxSMTPClient c;
    Fill(c, server.Port);
    c.MailSubject = subject;
    c.MailText = QStringLiteral("Olá,\r\n") + paragraph + QStringLiteral("\r\n.\r\n= fim =");
    c.Open();
    EXPECT_TRUE(c.Errors.isEmpty()) << c.Errors.join(QLatin1Char('|')).toStdString();
    const QJsonObject m = server.Message(1);
    ASSERT_FALSE(m.isEmpty());
    EXPECT_TRUE(m.value(QStringLiteral("defects")).toArray().isEmpty());
    // Without attachments the text still ends as written.
    const QString text = m.value(QStringLiteral("text")).toString();
    // The long line must be carried by an encoding that keeps it whole, and "= fim =" must arrive
    // with no line end added after it.
    EXPECT_EQ(text.toStdString(), (QStringLiteral("Olá,\r\n") + paragraph + QStringLiteral("\r\n.\r\n= fim =")).toStdString());
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(), subject);
    // The subject header is unfolded and split at whitespace. Each piece must be one complete
    // encoded word of at most 75 characters, and there must be more than one.
    const QStringList words = HeaderOf(m, QStringLiteral("Subject")).split(QRegularExpression(QStringLiteral("\\s+")));
    EXPECT_GT(words.size(), 1);
    for (const QString &w : words) {
        EXPECT_LE(w.size(), 75) << w.toStdString();
        EXPECT_TRUE(w.startsWith(QStringLiteral("=?UTF-8?B?")) && w.endsWith(QStringLiteral("?="))) << w.toStdString();
    }
    // Short lines still go as they are.
    EXPECT_EQ(EncodeHeaderWords(QStringLiteral("Relatório")), QByteArrayList{"=?UTF-8?B?UmVsYXTDs3Jpbw==?="});
}

TEST(SMTPClient, LogsInWithoutShowingTheCredentials)
{
    SmtpServer server;
    START_SERVER(server, SmtpServer::Auth, QStringLiteral("ana"), QStringLiteral("s3nha"));
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("smtp.log"));
    {
        QFile f(log);
        f.open(QIODevice::WriteOnly);
        f.write("antes\r\n");
    }
    TlvxSMTPClient c;
    Fill(c, server.Port);
    c.User = QStringLiteral("ana");
    c.Password = QStringLiteral("s3nha");
    c.LogFile = log;
    c.Open();
    EXPECT_TRUE(c.Errors.isEmpty()) << c.Errors.join(QLatin1Char('|')).toStdString();
    const QJsonObject m = server.Message(1);
    ASSERT_FALSE(m.isEmpty());
    EXPECT_TRUE(m.value(QStringLiteral("authenticated")).toBool());

    const QString text = QString::fromUtf8(ReadAll(log));
    EXPECT_TRUE(text.startsWith(QStringLiteral("antes"))) << "the log grows from run to run";
    // Lines starting with '>' are what the client sent and lines starting with '<' are server
    // replies. The credentials are masked as "****" and the message body is logged only as
    // "message(skipped)".
    EXPECT_TRUE(text.contains(QStringLiteral(">AUTH LOGIN")));
    EXPECT_TRUE(text.contains(QStringLiteral(">****")));
    EXPECT_TRUE(text.contains(QStringLiteral(">message(skipped)")));
    EXPECT_TRUE(text.contains(QStringLiteral("<221")));
    // Neither credential may appear in its Base64 form, the form AUTH LOGIN would send.
    EXPECT_FALSE(text.contains(QStringLiteral("YW5h"))) << "Base64 of the login in the log";
    EXPECT_FALSE(text.contains(QStringLiteral("czNuaGE="))) << "Base64 of the password in the log";
}

TEST(SMTPClient, RefusedStepEndsAtOnceAndSendsNothing)
{
    SmtpServer server;
    START_SERVER(server, SmtpServer::Auth, QStringLiteral("ana"), QStringLiteral("s3nha"));
    struct Case {
        const char *Name;
        QString User, Password;
    };
    // One server serves both cases. Neither may leave a stored message, which is checked once
    // after the loop.
    for (const Case &k : {Case{"wrong password", QStringLiteral("ana"), QStringLiteral("errada")},
                          Case{"no login where one is required", QString(), QString()}}) {
        TlvxSMTPClient c;
        Fill(c, server.Port);
        c.User = k.User;
        c.Password = k.Password;
        QElapsedTimer t;
        t.start();
        c.Open();
        // With TimeOut set to 20, finishing under ten seconds shows the client stopped at the
        // refusal instead of waiting for the time-out.
        EXPECT_LT(t.elapsed(), 10000) << k.Name << ": waited for the time-out";
        ASSERT_EQ(c.Errors.size(), 1) << k.Name;
        // Exactly one error, carrying the server's permanent-failure reply, which begins with 5.
        EXPECT_TRUE(c.Errors[0].startsWith(QStringLiteral("5"))) << k.Name << ": " << c.Errors[0].toStdString();
    }
    EXPECT_TRUE(server.Message(1).isEmpty());
}

TEST(SMTPClient, UpgradesToTlsBeforeTheCredentials)
{
    SmtpServer server;
    // This server offers STARTTLS and requires login with the given credentials.
    START_SERVER(server, SmtpServer::StartTls, QStringLiteral("ana"), QStringLiteral("s3nha"));
    {
        // An authority the system does not trust: the credentials are not
        // sent at all, and the user reads what to do about it.
        TlvxSMTPClient c;
        Fill(c, server.Port);
        c.User = QStringLiteral("ana");
        c.Password = QStringLiteral("s3nha");
        c.Open();
        // A certificate from an unknown authority produces one error in Portuguese explaining the
        // cause and the fix. No message is stored.
        ASSERT_EQ(c.Errors.size(), 1) << c.Errors.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(c.Errors[0].startsWith(QStringLiteral("O servidor de e-mail apresentou um certificado")))
            << c.Errors[0].toStdString();
        EXPECT_TRUE(c.Errors[0].contains(QStringLiteral("autoridade desconhecida"))) << c.Errors[0].toStdString();
        EXPECT_TRUE(c.Errors[0].contains(QStringLiteral("instale entre os certificados confiáveis do sistema")));
        EXPECT_TRUE(server.Message(1).isEmpty());
    }
    // The system's store, as OpenSSL is told where it is, trusts the
    // authority: the mail goes.
    TrustedAuthorities trust(server.AuthorityFile);
    TlvxSMTPClient c;
    Fill(c, server.Port);
    c.User = QStringLiteral("ana");
    c.Password = QStringLiteral("s3nha");
    c.Open();
    EXPECT_TRUE(c.Errors.isEmpty()) << c.Errors.join(QLatin1Char('|')).toStdString();
    const QJsonObject m = server.Message(1);
    ASSERT_FALSE(m.isEmpty());
    // The recorded message shows that it came over TLS and after a successful login.
    EXPECT_TRUE(m.value(QStringLiteral("tls")).toBool());
    EXPECT_TRUE(m.value(QStringLiteral("authenticated")).toBool());
}

TEST(SMTPClient, SilentServerAndNoServer)
{
    // The server listens and accepts the connection but never sends a greeting.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TlvxSMTPClient c;
    Fill(c, silent.serverPort());
    c.TimeOut = 1;
    c.Open();
    // With a time-out of 1 the only error is the time-out text with the setting in parentheses,
    // with two spaces before it.
    EXPECT_EQ(c.Errors, QStringList{QStringLiteral("Tempo limite esgotado  (1)")});

    // Once the listener closes, nothing answers on its port, so the second client's connection is
    // refused. The error text matches GetSocketErrorText(10061).
    const quint16 closedPort = silent.serverPort();
    silent.close();
    TlvxSMTPClient refused;
    Fill(refused, closedPort);
    refused.Open();
    EXPECT_EQ(refused.Errors, QStringList{QStringLiteral("Connection refused.(10061)")});
}

TEST(SMTPClient, ConnectionLostWhileSendingSaysSo)
{
    // The server takes every command, asks for the message and drops the
    // line halfway through it.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The fake judges each read only by its first bytes. It answers 354 to DATA, 250 to HELO, MAIL
    // and RCPT, and aborts on anything else, such as the first chunk of message data.
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket *s = server.nextPendingConnection();
        s->write("220 oi\r\n");
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            const QByteArray got = s->readAll();
            if (got.startsWith("DATA"))
                s->write("354 End data with <CR><LF>.<CR><LF>\r\n");
            else if (got.startsWith("HELO") || got.startsWith("MAIL") || got.startsWith("RCPT"))
                s->write("250 ok\r\n");
            else
                s->abort();
        });
    });
    TlvxSMTPClient c;
    Fill(c, server.serverPort());
    c.Open();
    // The abort must yield exactly one error telling the user the connection was lost, not a
    // time-out or a protocol error.
    ASSERT_EQ(c.Errors.size(), 1) << c.Errors.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(c.Errors[0].startsWith(QStringLiteral("A conexão com o servidor de e-mail foi perdida")))
        << c.Errors[0].toStdString();
}

TEST(SMTPClient, ServerHangingUpMidwayIsAnError)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket *s = server.nextPendingConnection();
        s->write("220 oi\r\n");
        // Whatever the client sends first is answered with a 421 and a hang-up.
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            s->write("421 indo embora\r\n");
            s->disconnectFromHost();
        });
    });
    TlvxSMTPClient c;
    Fill(c, server.serverPort());
    c.Open();
    // The server's reply text is the only error; the hang-up that follows adds no second error.
    EXPECT_EQ(c.Errors, QStringList{QStringLiteral("421 indo embora")});
}
