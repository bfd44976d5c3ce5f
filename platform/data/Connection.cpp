/*
 * Manages one driver connection, chosen by protocol name, created lazily and held in a unique
 * pointer whose presence means connected. Datasets register through AttachDataSet and
 * DetachDataSet, so Disconnect can close them and the destructor can unlink them. With AutoCommit
 * off, Connect, Commit, Rollback and SetAutoCommit(false) each open a new transaction right away,
 * so work always runs inside one.
 */
#include "platform/data/Connection.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Query.h"
#include "platform/data/SqlDriver.h"

QUIRAMOR_IMPLEMENT_CLASS(TDBConnection)

TDBConnection::TDBConnection(TComponent *AOwner) : TComponent(AOwner) {}

TDBConnection::~TDBConnection()
{
    // Datasets outliving their connection just lose it.
    const std::vector<TQuery *> sets = m_dataSets;
    for (TQuery *q : sets)
        q->SetConnection(nullptr);
}

void TDBConnection::AttachDataSet(TQuery *DataSet) { m_dataSets.push_back(DataSet); }

void TDBConnection::DetachDataSet(TQuery *DataSet)
{
    m_dataSets.erase(std::remove(m_dataSets.begin(), m_dataSets.end(), DataSet), m_dataSets.end());
}

void TDBConnection::SetConnected(bool Value)
{
    if (Value)
        Connect();
    else
        Disconnect();
}

void TDBConnection::Connect()
{
    if (m_driver)
        return;
    // Matching ignores case and surrounding spaces: " Firebird-2.5 " selects Firebird, and both
    // "sqlite" and "sqlite-3" select SQLite.
    const QString protocol = m_protocol.trimmed().toLower();
    std::unique_ptr<TSqlConnection> driver;
    if (protocol == QLatin1String("sqlite-3") || protocol == QLatin1String("sqlite")) {
        driver = OpenSqliteConnection(m_database);
    } else if (protocol == QLatin1String("firebird") || protocol.startsWith(QLatin1String("firebird-"))) {
        TFirebirdParams p;
        p.ClientLibrary = m_clientLibrary;
        p.HostName = m_hostName;
        p.Port = m_port;
        p.Database = m_database;
        p.User = m_user;
        p.Password = m_password;
        p.ConnectTimeout = m_connectTimeout;
        driver = OpenFirebirdConnection(p);
    } else {
        throw EDatabaseError(QStringLiteral("Protocolo de banco de dados desconhecido \"") + m_protocol + QStringLiteral("\""));
    }
    // The driver is stored only after the first transaction starts, so a failure there leaves the
    // connection closed and the half-open driver is released.
    if (!m_autoCommit)
        driver->StartTransaction();
    m_driver = std::move(driver);
}

void TDBConnection::Disconnect()
{
    if (!m_driver)
        return;
    // Each attached dataset is closed, through a copy of the list, while the driver still exists.
    const std::vector<TQuery *> sets = m_dataSets;
    for (TQuery *q : sets)
        q->Close();
    // Work not committed by hand is lost, as with any disconnect.
    m_driver.reset();
}

void TDBConnection::SetAutoCommit(bool Value)
{
    if (Value == m_autoCommit)
        return;
    m_autoCommit = Value;
    if (!m_driver)
        return;
    // Switching off opens the transaction that manual mode expects; switching on commits any open
    // one, including one started explicitly.
    if (!Value && !m_driver->InTransaction())
        m_driver->StartTransaction();
    else if (Value && m_driver->InTransaction())
        m_driver->Commit();
}

TSqlConnection &TDBConnection::Driver()
{
    // Connect returns at once when already connected and throws when the connection cannot be
    // made, so the dereference below has a driver.
    Connect();
    return *m_driver;
}

void TDBConnection::ExecuteDirect(const QString &SQL) { Driver().ExecuteDirect(SQL); }

void TDBConnection::StartTransaction()
{
    // Driver() connects first. With AutoCommit off, Connect and Commit already leave a transaction
    // open, so this call then raises the error.
    if (Driver().InTransaction())
        throw EDatabaseError(QStringLiteral("Já existe uma transação ativa"));
    m_driver->StartTransaction();
}

void TDBConnection::Commit()
{
    // Unlike StartTransaction, this does not connect: with no driver there is nothing to commit.
    if (!m_driver || !m_driver->InTransaction())
        throw EDatabaseError(QStringLiteral("Nenhuma transação ativa"));
    m_driver->Commit();
    // In manual mode the next transaction starts as soon as this one ends.
    if (!m_autoCommit)
        m_driver->StartTransaction();
}

void TDBConnection::Rollback()
{
    if (!m_driver || !m_driver->InTransaction())
        throw EDatabaseError(QStringLiteral("Nenhuma transação ativa"));
    m_driver->Rollback();
    if (!m_autoCommit)
        m_driver->StartTransaction();
}

bool TDBConnection::InTransaction() const { return m_driver && m_driver->InTransaction(); }
