/*
 * Runs an SMTP server script as a child process over a temporary directory and reads back what it
 * stored there as JSON files. Start passes the mode, the directory and the credentials to the
 * script, waits for its first output line "PORT n", and for StartTls first builds a certificate
 * chain with openssl. Port and AuthorityFile hold meaning only after Start returns an empty
 * string. Message(N) reads the file the script wrote for the N-th message. TrustedAuthorities
 * points SSL_CERT_FILE at a file for its own lifetime, HeaderOf looks a header up in a stored
 * message and ReadAll reads a whole file.
 */
#pragma once
// A real SMTP server (tools/smtp-server.py, over python3-aiosmtpd) on
// 127.0.0.1 for the mail tests, and what it received, as Python's email
// package read it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class SmtpServer {
public:
    // The mode only chooses the script's second argument: "plain", "auth" or "starttls".
    enum Mode { Plain, Auth, StartTls };

    // Empty when the server runs, else why it cannot.
    QString Start(Mode M, const QString &User = QString(), const QString &Password = QString())
    {
        // A missing interpreter is returned as a reason rather than failing, so the caller decides
        // what to do with it.
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            return QStringLiteral("python3 is not installed");
        // The order is script, mode, directory, user, password; the empty User and Password of
        // Plain mode are still passed, so the positions never shift.
        QStringList args{QStringLiteral(QUIRAMOR_TEST_DATA "/../../tools/smtp-server.py"),
                         M == Plain ? QStringLiteral("plain") : M == Auth ? QStringLiteral("auth") : QStringLiteral("starttls"),
                         m_dir.path(), User, Password};
        if (M == StartTls) {
            // A test authority and a server certificate it issued, as a
            // real server has.
            const QString ca = m_dir.filePath(QStringLiteral("ca.pem"));
            const QString caKey = m_dir.filePath(QStringLiteral("ca-key.pem"));
            const QString request = m_dir.filePath(QStringLiteral("server.csr"));
            const QString extensions = m_dir.filePath(QStringLiteral("server.ext"));
            const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
            const QString key = m_dir.filePath(QStringLiteral("key.pem"));
            {
                QFile ext(extensions);
                if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1\n") < 0)
                    return QStringLiteral("cannot write the certificate extensions");
            }
            const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
            // The steps must run in this order because each one reads the files of the one before:
            // a self-signed authority with a P-256 key, then the server key and signing request,
            // then the authority signing that request for 2 days.
            const QList<QStringList> steps{
                QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                    + QStringList{QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), ca, QStringLiteral("-days"),
                                  QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Quiramor Test CA")},
                QStringList{QStringLiteral("req")} + ec
                    + QStringList{QStringLiteral("-keyout"), key, QStringLiteral("-out"), request, QStringLiteral("-subj"),
                                  QStringLiteral("/CN=127.0.0.1")},
                QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                            QStringLiteral("-CA"), ca, QStringLiteral("-CAkey"), caKey, QStringLiteral("-CAcreateserial"),
                            QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                            QStringLiteral("-extfile"), extensions}};
            for (const QStringList &step : steps) {
                QProcess openssl;
                openssl.setProcessChannelMode(QProcess::MergedChannels);
                openssl.start(QStringLiteral("openssl"), step);
                // Output is merged so the returned reason carries openssl's own error text; the
                // first step that times out after 60 s or exits non-zero ends Start.
                if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
                    return QStringLiteral("openssl could not make a test certificate: ")
                           + QString::fromUtf8(openssl.readAll());
            }
            // Certificate and key become the sixth and seventh arguments, and only in StartTls
            // mode.
            args << cert << key;
            // Set only once the whole chain exists; it stays empty in the other modes.
            AuthorityFile = ca;
        }
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("the SMTP server did not start");
        // Waits until a whole line is available, up to 15 s per wait; if none comes, the script's
        // standard error is returned as the reason.
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(15000))
                return QStringLiteral("the SMTP server did not start (python3-aiosmtpd missing?): ")
                       + QString::fromUtf8(m_process.readAllStandardError());
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("PORT "))
            return QStringLiteral("the SMTP server said: ") + QString::fromUtf8(line);
        // For "PORT 2525" mid(5) leaves "2525", so Port becomes 2525.
        Port = line.mid(5).toInt();
        return QString();
    }

    ~SmtpServer()
    {
        // Closing standard input comes first; the process is killed only if it has not finished
        // within 10 s.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The n-th message received (1-based); empty when there is none.
    QJsonObject Message(int N) const
    {
        // The file is looked up in the same directory the script was given; a missing file, or
        // JSON that is not an object, gives an empty object.
        QFile f(m_dir.filePath(QStringLiteral("msg-%1.json").arg(N)));
        if (!f.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // Stays 0 until Start succeeds.
    int Port = 0;
    // The authority that issued the server's certificate (StartTls).
    QString AuthorityFile;

private:
    // Declared before m_process, so the directory is removed only after the process object is
    // destroyed.
    QTemporaryDir m_dir;
    QProcess m_process;
};

// Gives the program a store of trusted authorities the way the system's
// store is named to OpenSSL (SSL_CERT_FILE) while it lives.
class TrustedAuthorities {
public:
    // Both the old value and whether the variable was set at all are kept, so an unset variable is
    // unset again afterwards rather than left empty.
    explicit TrustedAuthorities(const QString &File) : m_saved(qgetenv("SSL_CERT_FILE")), m_had(qEnvironmentVariableIsSet("SSL_CERT_FILE"))
    {
        qputenv("SSL_CERT_FILE", QFile::encodeName(File));
    }
    ~TrustedAuthorities()
    {
        if (m_had)
            qputenv("SSL_CERT_FILE", m_saved);
        else
            qunsetenv("SSL_CERT_FILE");
    }

private:
    QByteArray m_saved;
    bool m_had;
};

// The value of a header of a received message ("" when absent).
inline QString HeaderOf(const QJsonObject &Message, const QString &Name)
{
    // Each header is a [name, value] pair; the name is compared without regard to case and the
    // first match wins, so a repeated header yields only its first value.
    for (const QJsonValue &h : Message.value(QStringLiteral("headers")).toArray())
        if (h.toArray().at(0).toString().compare(Name, Qt::CaseInsensitive) == 0)
            return h.toArray().at(1).toString();
    return QString();
}

inline QByteArray ReadAll(const QString &Path)
{
    QFile f(Path);
    // An unreadable file gives an empty array, just like an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
