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
#include <QSslConfiguration>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class SmtpServer {
public:
    enum Mode { Plain, Auth, StartTls };

    // Empty when the server runs, else why it cannot.
    QString Start(Mode M, const QString &User = QString(), const QString &Password = QString())
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            return QStringLiteral("python3 is not installed");
        QStringList args{QStringLiteral(QUIRAMOR_TEST_DATA "/../../tools/smtp-server.py"),
                         M == Plain ? QStringLiteral("plain") : M == Auth ? QStringLiteral("auth") : QStringLiteral("starttls"),
                         m_dir.path(), User, Password};
        if (M == StartTls) {
            const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
            const QString key = m_dir.filePath(QStringLiteral("key.pem"));
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                           QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                           QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                           QStringLiteral("subjectAltName=IP:127.0.0.1")});
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0 || !QFile::exists(cert))
                return QStringLiteral("openssl could not make a test certificate");
            args << cert << key;
            CertificateFile = cert;
        }
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("the SMTP server did not start");
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(15000))
                return QStringLiteral("the SMTP server did not start (python3-aiosmtpd missing?): ")
                       + QString::fromUtf8(m_process.readAllStandardError());
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("PORT "))
            return QStringLiteral("the SMTP server said: ") + QString::fromUtf8(line);
        Port = line.mid(5).toInt();
        return QString();
    }

    ~SmtpServer()
    {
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
        QFile f(m_dir.filePath(QStringLiteral("msg-%1.json").arg(N)));
        if (!f.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    int Port = 0;
    QString CertificateFile;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// Trusts a certificate for the SSL sockets of the process while it lives.
class TrustCertificate {
public:
    explicit TrustCertificate(const QString &File) : m_saved(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration c = m_saved;
        c.addCaCertificates(File);
        QSslConfiguration::setDefaultConfiguration(c);
    }
    ~TrustCertificate() { QSslConfiguration::setDefaultConfiguration(m_saved); }

private:
    QSslConfiguration m_saved;
};

// The value of a header of a received message ("" when absent).
inline QString HeaderOf(const QJsonObject &Message, const QString &Name)
{
    for (const QJsonValue &h : Message.value(QStringLiteral("headers")).toArray())
        if (h.toArray().at(0).toString().compare(Name, Qt::CaseInsensitive) == 0)
            return h.toArray().at(1).toString();
    return QString();
}

inline QByteArray ReadAll(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
