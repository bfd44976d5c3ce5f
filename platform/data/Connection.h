#pragma once
// The database connection: a protocol ("sqlite-3" or "firebird-2.5"), where
// the database is, and the credentials. Datasets on it connect it when they
// open; disconnecting closes them.
#include "platform/core/Classes.h"
#include <memory>

class TSqlConnection;
class TQuery;

class TDBConnection : public TComponent {
    QUIRAMOR_CLASS(TDBConnection, TComponent)
public:
    explicit TDBConnection(TComponent *AOwner = nullptr);
    ~TDBConnection() override;

    const QString &Protocol() const { return m_protocol; }
    void SetProtocol(const QString &Value) { m_protocol = Value; }
    const QString &HostName() const { return m_hostName; }
    void SetHostName(const QString &Value) { m_hostName = Value; }
    int Port() const { return m_port; }
    void SetPort(int Value) { m_port = Value; }
    const QString &Database() const { return m_database; }
    void SetDatabase(const QString &Value) { m_database = Value; }
    const QString &User() const { return m_user; }
    void SetUser(const QString &Value) { m_user = Value; }
    const QString &Password() const { return m_password; }
    void SetPassword(const QString &Value) { m_password = Value; }
    // The client library of server protocols; empty for the usual one.
    const QString &ClientLibrary() const { return m_clientLibrary; }
    void SetClientLibrary(const QString &Value) { m_clientLibrary = Value; }
    // On (the default), every statement commits on its own; off, the work
    // since the last Commit or Rollback is one transaction.
    bool AutoCommit() const { return m_autoCommit; }
    void SetAutoCommit(bool Value);
    // The longest wait, in milliseconds, for a server to accept the
    // connection; 0 (the default) waits as long as the client library does.
    int ConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(int Value) { m_connectTimeout = Value; }

    bool Connected() const { return m_driver != nullptr; }
    void SetConnected(bool Value);
    // Unknown protocols, missing files, missing client libraries and
    // unreachable servers all raise EDatabaseError with the reason.
    void Connect();
    void Disconnect();

    // Runs a statement that returns no rows; connects first when needed.
    void ExecuteDirect(const QString &SQL);
    // An explicit transaction, also with AutoCommit on.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // The open driver connection (connects first).
    TSqlConnection &Driver();

private:
    friend class TQuery;
    void AttachDataSet(TQuery *DataSet);
    void DetachDataSet(TQuery *DataSet);

    QString m_protocol, m_hostName, m_database, m_user, m_password, m_clientLibrary;
    int m_connectTimeout = 0;
    int m_port = 0;
    bool m_autoCommit = true;
    std::unique_ptr<TSqlConnection> m_driver;
    std::vector<TQuery *> m_dataSets;
};
