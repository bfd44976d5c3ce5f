// The SQLite driver: UTF-16 text both ways (UTF-8 into packed rows), auto-commit unless a transaction
// was started, column metadata from the library for keys and NOT NULL.
#include "platform/data/SqlDriver.h"
#include "platform/core/Exceptions.h"
#include <sqlite3.h>
#include <cstdio>

namespace {

// What went wrong with the file itself, in the user's language; statement
// errors keep the library's own text, which names the table or column.
QString FileError(sqlite3 *db)
{
    // A null handle means the library could not even allocate a connection.
    if (!db)
        return QStringLiteral("memória insuficiente");
    // Masking with 0xFF turns an extended result code into its primary code. For example, every
    // IOERR variant lands on the disk-error text.
    switch (sqlite3_errcode(db) & 0xFF) {
    case SQLITE_CANTOPEN: return QStringLiteral("o arquivo não existe ou não pode ser aberto (pasta ou permissão)");
    case SQLITE_NOTADB: return QStringLiteral("o arquivo não é um banco de dados");
    case SQLITE_CORRUPT: return QStringLiteral("o arquivo de dados está danificado");
    case SQLITE_PERM:
    case SQLITE_AUTH: return QStringLiteral("sem permissão para usar o arquivo");
    case SQLITE_READONLY: return QStringLiteral("o arquivo só pode ser lido, não gravado");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("o arquivo está em uso por outro programa");
    case SQLITE_FULL: return QStringLiteral("o disco está cheio");
    case SQLITE_IOERR: return QStringLiteral("erro de leitura ou gravação no disco");
    case SQLITE_NOMEM: return QStringLiteral("memória insuficiente");
    default: return QString::fromUtf8(sqlite3_errmsg(db));
    }
}

[[noreturn]] void Fail(sqlite3 *db, const QString &operation)
{
    // With no handle the error counts as lack of memory, so FileError is used and the library is
    // never asked for a message from a null handle. PERM and AUTH are not in this list: statement
    // errors with those codes keep the library's text. FileError's entries for them serve the open
    // and create paths.
    const int code = db ? sqlite3_errcode(db) & 0xFF : SQLITE_NOMEM;
    const bool aboutFile = code == SQLITE_CANTOPEN || code == SQLITE_NOTADB || code == SQLITE_CORRUPT
                        || code == SQLITE_READONLY || code == SQLITE_BUSY || code == SQLITE_LOCKED
                        || code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_NOMEM;
    throw EDatabaseError(operation + QStringLiteral(": ") + (aboutFile ? FileError(db) : QString::fromUtf8(sqlite3_errmsg(db))));
}

// Returns the first number inside the parentheses, or 0. For example, "VARCHAR(40)" gives 40 and
// "NUMERIC(10,2)" gives 10. Without a closing parenthesis, the rest of the text is read.
int SizeIn(const QByteArray &decl)
{
    const int open = decl.indexOf('(');
    if (open < 0)
        return 0;
    const int close = decl.indexOf(')', open);
    bool ok = false;
    const int n = decl.mid(open + 1, (close < 0 ? decl.size() : close) - open - 1).split(',').value(0).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Declared column type to field type. Names follow what schemas commonly
// write; SQLite itself only knows storage classes.
void MapDeclType(const char *declType, TSqlColumn &col)
{
    // The text is upper-cased and trimmed, and base is the part before any parenthesis. An empty
    // declared type, as for an expression column, matches nothing, and the column keeps its
    // defaults.
    QByteArray d = QByteArray(declType ? declType : "").trimmed().toUpper();
    const int size = SizeIn(d);
    const QByteArray base = d.left(d.indexOf('(') < 0 ? d.size() : d.indexOf('(')).trimmed();
    auto is = [&](const char *n) { return base == n; };
    // Exact names are tested before the substring tests below, so "INT" and "INTEGER" map to
    // different field types.
    if (is("INTEGER") || is("BIGINT") || is("INT64") || is("UNSIGNED BIG INT") || is("INT8")) {
        col.DataType = ftLargeint;
    } else if (is("SMALLINT") || is("INT2") || is("TINYINT")) {
        col.DataType = ftSmallint;
    } else if (is("INT") || is("MEDIUMINT") || is("INT4") || is("LONGINT")) {
        col.DataType = ftInteger;
    } else if (is("BOOLEAN") || is("BOOL") || is("BIT")) {
        col.DataType = ftBoolean;
    } else if (is("DOUBLE") || is("DOUBLE PRECISION") || is("FLOAT") || is("REAL")) {
        col.DataType = ftFloat;
    } else if (is("MONEY") || is("CURRENCY")) {
        col.DataType = ftCurrency;
    } else if (is("NUMERIC") || is("DECIMAL")) {
        col.DataType = ftFMTBcd;
        const int comma = d.indexOf(',');
        // Here Size holds the digits after the comma, so "NUMERIC(10,2)" gives 2, and "DECIMAL"
        // with no comma gives 0.
        col.Size = comma < 0 ? 0 : d.mid(comma + 1, d.indexOf(')') - comma - 1).trimmed().toInt();
        return;
    } else if (is("DATE")) {
        col.DataType = ftDate;
    } else if (is("TIME")) {
        col.DataType = ftTime;
    } else if (is("DATETIME")) {
        col.DataType = ftDateTime;
    } else if (is("TIMESTAMP")) {
        col.DataType = ftTimeStamp;
    } else if (is("BLOB") || is("IMAGE") || is("GRAPHIC") || is("BINARY") || is("VARBINARY")) {
        col.DataType = ftBlob;
    } else if (is("CHAR") || is("NCHAR") || is("CHARACTER")) {
        // A bare CHAR without a length is one character wide.
        col.DataType = ftWideString;
        col.FixedChar = true;
        col.Size = size > 0 ? size : 1;
    } else if ((base.contains("CHAR") || base.contains("TEXT") || base.contains("STRING")) && size > 0) {
        col.DataType = ftWideString;
        col.Size = size;
    } else if (base.contains("CHAR") || base.contains("TEXT") || base.contains("CLOB") || is("MEMO")) {
        col.DataType = ftWideMemo;
    }
}

class TSqliteStatement final : public TSqlStatement {
public:
    TSqliteStatement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const char16_t *tail = nullptr;
        const char16_t *text = reinterpret_cast<const char16_t *>(sql.utf16());
        // The length is given in bytes, two per UTF-16 unit.
        if (sqlite3_prepare16_v2(db, text, int(sql.size() * sizeof(char16_t)), &m_stmt,
                                 reinterpret_cast<const void **>(&tail)) != SQLITE_OK)
            Fail(db, QStringLiteral("Não foi possível preparar \"") + sql.simplified() + QStringLiteral("\""));
        // Set only after a successful prepare, because the messages of Execute and Step quote it.
        m_sql = sql;
        if (!m_stmt)  // only blanks or a comment: a statement that does nothing
            return;
        // Columns are described once, at prepare time; Fetch and FetchPacked size each row from
        // this list.
        DescribeColumns();
    }
    ~TSqliteStatement() override { sqlite3_finalize(m_stmt); }

    int ParamCount() const override { return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0; }

    void Bind(const TSqlRow &params) override
    {
        if (!m_stmt)
            return;
        // A statement must be reset before it can be bound again. Clearing the bindings makes
        // every parameter beyond params null, and extra values in params are ignored.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        const int n = std::min<int>(int(params.size()), ParamCount());
        for (int i = 0; i < n; ++i) {
            const TSqlValue &v = params[size_t(i)];
            int rc = SQLITE_OK;
            switch (v.index()) {
            case 0: rc = sqlite3_bind_null(m_stmt, i + 1); break;
            case 1: rc = sqlite3_bind_int64(m_stmt, i + 1, std::get<qint64>(v)); break;
            case 2: rc = sqlite3_bind_double(m_stmt, i + 1, std::get<double>(v)); break;
            case 3: {
                const QString &s = std::get<QString>(v);
                // SQLITE_TRANSIENT makes the library copy the data, so the QString or QByteArray
                // may go away once the call returns.
                rc = sqlite3_bind_text16(m_stmt, i + 1, s.utf16(), int(s.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
                break;
            }
            case 4: {
                const QByteArray &b = std::get<QByteArray>(v);
                rc = sqlite3_bind_blob(m_stmt, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            }
            if (rc != SQLITE_OK)
                Fail(m_db, QStringLiteral("Não foi possível passar o parâmetro ") + QString::number(i + 1));
        }
    }

    // Runs the statement up to its first row. If there is a row, it is left pending for Fetch,
    // FetchPacked or Skip; otherwise the change count is taken from the connection.
    void Execute() override
    {
        m_pending = false;
        m_affected = 0;
        if (!m_stmt)
            return;
        // Resetting first lets the same statement be executed again after an earlier run left rows
        // unread.
        sqlite3_reset(m_stmt);
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            m_pending = true;
        } else if (rc == SQLITE_DONE) {
            m_affected = sqlite3_changes(m_db);
            sqlite3_reset(m_stmt);
        } else {
            // The reset comes before Fail, which throws, so the statement is not left mid-run.
            sqlite3_reset(m_stmt);
            Fail(m_db, QStringLiteral("Não foi possível executar \"") + m_sql.simplified() + QStringLiteral("\""));
        }
    }

    // Reads the current row and then steps to the next. So m_pending always means a row is ready,
    // and the call after the last row returns false.
    bool Fetch(TSqlRow &row) override
    {
        if (!m_pending)
            return false;
        const int n = int(m_columns.size());
        row.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            TSqlValue &v = row[size_t(i)];
            switch (sqlite3_column_type(m_stmt, i)) {
            case SQLITE_INTEGER: v = qint64(sqlite3_column_int64(m_stmt, i)); break;
            case SQLITE_FLOAT: v = sqlite3_column_double(m_stmt, i); break;
            case SQLITE_TEXT: {
                // The text pointer is taken before its byte count, since asking for the text can
                // convert it and change the count. Dividing by two gives UTF-16 units.
                const void *p = sqlite3_column_text16(m_stmt, i);
                const int bytes = sqlite3_column_bytes16(m_stmt, i);
                v = QString(reinterpret_cast<const QChar *>(p), bytes / int(sizeof(QChar)));
                break;
            }
            case SQLITE_BLOB: {
                const void *p = sqlite3_column_blob(m_stmt, i);
                v = QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, i));
                break;
            }
            default: v = std::monostate(); break;
            }
        }
        Step();
        return true;
    }

    bool FetchPacked(TPackedRows &packer) override
    {
        if (!m_pending)
            return false;
        const int n = int(m_columns.size());
        // Begin and End bracket one row of n values in the packer.
        packer.Begin(n);
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(m_stmt, i)) {
            case SQLITE_INTEGER: packer.AddInt(sqlite3_column_int64(m_stmt, i)); break;
            case SQLITE_FLOAT: packer.AddDouble(sqlite3_column_double(m_stmt, i)); break;
            case SQLITE_TEXT: {
                // The library's own encoding: no conversion on the way in.
                const unsigned char *p = sqlite3_column_text(m_stmt, i);
                packer.AddUtf8(reinterpret_cast<const char *>(p), sqlite3_column_bytes(m_stmt, i));
                break;
            }
            case SQLITE_BLOB: {
                const void *p = sqlite3_column_blob(m_stmt, i);
                packer.AddBlob(p, sqlite3_column_bytes(m_stmt, i));
                break;
            }
            default: packer.AddNull(); break;
            }
        }
        packer.End();
        Step();
        return true;
    }

    // Moves past the current row without reading it.
    bool Skip() override
    {
        if (!m_pending)
            return false;
        Step();
        return true;
    }

    const std::vector<TSqlColumn> &Columns() const override { return m_columns; }
    qint64 RowsAffected() const override { return m_affected; }

private:
    // Advances to the next row. At the end, the statement is reset so it can run again; on error,
    // it is reset and an exception is thrown.
    void Step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE) {
            m_pending = false;
            sqlite3_reset(m_stmt);
        } else if (rc != SQLITE_ROW) {
            m_pending = false;
            sqlite3_reset(m_stmt);
            Fail(m_db, QStringLiteral("Não foi possível ler de \"") + m_sql.simplified() + QStringLiteral("\""));
        }
    }

    void DescribeColumns()
    {
        const int n = sqlite3_column_count(m_stmt);
        m_columns.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            TSqlColumn &c = m_columns[size_t(i)];
            c.Name = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(m_stmt, i)));
            // Table and origin names are null for expressions and computed columns. Those columns
            // get no table name, and NotNull and PrimaryKey keep their defaults.
            const char *table = sqlite3_column_table_name(m_stmt, i);
            const char *origin = sqlite3_column_origin_name(m_stmt, i);
            const char *dbName = sqlite3_column_database_name(m_stmt, i);
            MapDeclType(sqlite3_column_decltype(m_stmt, i), c);
            if (table && origin) {
                c.TableName = QString::fromUtf8(table);
                c.OriginName = QString::fromUtf8(origin);
                int notNull = 0, pk = 0, autoInc = 0;
                if (sqlite3_table_column_metadata(m_db, dbName, table, origin, nullptr, nullptr,
                                                  &notNull, &pk, &autoInc) == SQLITE_OK) {
                    c.NotNull = notNull != 0;
                    c.PrimaryKey = pk != 0;
                }
            }
        }
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
    std::vector<TSqlColumn> m_columns;
    qint64 m_affected = 0;
    bool m_pending = false;
};

class TSqliteConnection final : public TSqlConnection {
public:
    explicit TSqliteConnection(const QString &fileName)
    {
        const QByteArray name = fileName.toUtf8();
        // No SQLITE_OPEN_CREATE: a missing file must stay missing. A
        // connection serves one thread, so the library's per-call lock goes.
        if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            // The library may return a handle even when opening fails. The message is read from it
            // before it is closed.
            const QString msg = FileError(m_db);
            sqlite3_close(m_db);
            m_db = nullptr;
            throw EDatabaseError(QStringLiteral("Não foi possível abrir o banco de dados \"") + fileName + QStringLiteral("\": ") + msg);
        }
        // Turns on extended result codes. FileError and Fail mask them back to the primary code.
        sqlite3_extended_result_codes(m_db, 1);
        // A file that is not a database opens fine; reading its schema tells.
        const int rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = FileError(m_db);
            sqlite3_close(m_db);
            m_db = nullptr;
            throw EDatabaseError(QStringLiteral("Não foi possível abrir o banco de dados \"") + fileName + QStringLiteral("\": ") + msg);
        }
    }
    // sqlite3_close_v2 defers the close while prepared statements remain, so statements that
    // outlive the connection are finalized before the handle goes.
    ~TSqliteConnection() override { sqlite3_close_v2(m_db); }

    std::unique_ptr<TSqlStatement> Prepare(const QString &sql) override
    {
        return std::make_unique<TSqliteStatement>(m_db, sql);
    }
    qint64 LastInsertId() const override { return sqlite3_last_insert_rowid(m_db); }
    void StartTransaction() override { ExecuteDirect(QStringLiteral("BEGIN")); }
    void Commit() override { ExecuteDirect(QStringLiteral("COMMIT")); }
    void Rollback() override { ExecuteDirect(QStringLiteral("ROLLBACK")); }
    // The library reports auto-commit as off only between BEGIN and COMMIT or ROLLBACK.
    bool InTransaction() const override { return sqlite3_get_autocommit(m_db) == 0; }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace

std::unique_ptr<TSqlConnection> OpenSqliteConnection(const QString &fileName)
{
    return std::make_unique<TSqliteConnection>(fileName);
}

// Creates the file, then runs script, which may hold several statements, since sqlite3_exec runs
// them all in order.
void CreateSqliteDatabase(const QString &fileName, const QString &script)
{
    const QByteArray name = fileName.toUtf8();
    sqlite3 *db = nullptr;
    // FileError is read before the close, because closing discards the handle's error. When the
    // open itself failed for lack of memory, db is null, and FileError handles that case.
    const auto fail = [&] {
        const QString msg = FileError(db);
        sqlite3_close(db);
        std::remove(name.constData()); // no half-made file left to open later
        throw EDatabaseError(QStringLiteral("Não foi possível criar o banco de dados \"") + fileName
                             + QStringLiteral("\": ") + msg);
    };
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        fail();
    if (sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
    sqlite3_close(db);
}
