// The Firebird driver. The client library is loaded when a connection is
// made, so the program runs without it; a missing library fails the
// connection like an unreachable server. Only the few declarations of the
// client API that this driver uses are written here.
#include "platform/data/SqlDriver.h"
#include "platform/core/Exceptions.h"
#include <QLibrary>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstring>

namespace {

using ISC_STATUS = intptr_t;
using FbHandle = unsigned int;
// Blob id as the client library stores it; it is copied byte for byte to and from a column buffer
// or parameter, so its size must stay that of the library's own type.
struct IscQuad { int high; unsigned int low; };

// Column slot of a descriptor area. The library reads and writes these fields in place, so their
// order and sizes must match its layout. The low bit of sqltype marks a nullable column, which is
// why the code masks it with ~1 before comparing against the type codes below.
struct XSqlVar {
    short sqltype, sqlscale, sqlsubtype, sqllen;
    char *sqldata;
    short *sqlind;
    short sqlname_length; char sqlname[32];
    short relname_length; char relname[32];
    short ownname_length; char ownname[32];
    short aliasname_length; char aliasname[32];
};
// sqlvar is declared with one entry but used as a variable-length tail: SqlDa allocates room for
// sqln slots, and sqld is how many the library actually described.
struct XSqlDa {
    short version; char sqldaid[8]; int sqldabc; short sqln; short sqld;
    XSqlVar sqlvar[1];
};

enum : short {
    SQL_VARYING = 448, SQL_TEXT = 452, SQL_DOUBLE = 480, SQL_FLOAT = 482, SQL_LONG = 496,
    SQL_SHORT = 500, SQL_TIMESTAMP = 510, SQL_BLOB = 520, SQL_D_FLOAT = 530, SQL_ARRAY = 540,
    SQL_QUAD = 550, SQL_TYPE_TIME = 560, SQL_TYPE_DATE = 570, SQL_INT64 = 580,
    SQL_BOOLEAN = 32764, SQL_NULL = 32766
};
// Passed to every prepare, describe, execute and fetch call.
constexpr unsigned short kDialect = 3;
constexpr ISC_STATUS kSegment = 335544366, kSegstrEof = 335544367;
constexpr int kCharsetUtf8 = 4;

// Loading throws EDatabaseError, so an absent library or an old one lacking a symbol reaches the
// caller as a failed connection.
struct FbApi {
    QLibrary lib;
    ISC_STATUS (*attach)(ISC_STATUS *, short, const char *, FbHandle *, short, const char *) = nullptr;
    ISC_STATUS (*detach)(ISC_STATUS *, FbHandle *) = nullptr;
    ISC_STATUS (*startTransaction)(ISC_STATUS *, FbHandle *, short, ...) = nullptr;
    ISC_STATUS (*commit)(ISC_STATUS *, FbHandle *) = nullptr;
    ISC_STATUS (*commitRetaining)(ISC_STATUS *, FbHandle *) = nullptr;
    ISC_STATUS (*rollback)(ISC_STATUS *, FbHandle *) = nullptr;
    ISC_STATUS (*rollbackRetaining)(ISC_STATUS *, FbHandle *) = nullptr;
    ISC_STATUS (*allocateStatement)(ISC_STATUS *, FbHandle *, FbHandle *) = nullptr;
    ISC_STATUS (*prepare)(ISC_STATUS *, FbHandle *, FbHandle *, unsigned short, const char *, unsigned short, XSqlDa *) = nullptr;
    ISC_STATUS (*describe)(ISC_STATUS *, FbHandle *, unsigned short, XSqlDa *) = nullptr;
    ISC_STATUS (*describeBind)(ISC_STATUS *, FbHandle *, unsigned short, XSqlDa *) = nullptr;
    ISC_STATUS (*execute)(ISC_STATUS *, FbHandle *, FbHandle *, unsigned short, const XSqlDa *) = nullptr;
    ISC_STATUS (*execute2)(ISC_STATUS *, FbHandle *, FbHandle *, unsigned short, const XSqlDa *, const XSqlDa *) = nullptr;
    ISC_STATUS (*fetch)(ISC_STATUS *, FbHandle *, unsigned short, const XSqlDa *) = nullptr;
    ISC_STATUS (*freeStatement)(ISC_STATUS *, FbHandle *, unsigned short) = nullptr;
    ISC_STATUS (*sqlInfo)(ISC_STATUS *, FbHandle *, short, const char *, short, char *) = nullptr;
    ISC_STATUS (*openBlob)(ISC_STATUS *, FbHandle *, FbHandle *, FbHandle *, IscQuad *, unsigned short, const unsigned char *) = nullptr;
    ISC_STATUS (*createBlob)(ISC_STATUS *, FbHandle *, FbHandle *, FbHandle *, IscQuad *, short, const char *) = nullptr;
    ISC_STATUS (*getSegment)(ISC_STATUS *, FbHandle *, unsigned short *, unsigned short, char *) = nullptr;
    ISC_STATUS (*putSegment)(ISC_STATUS *, FbHandle *, unsigned short, const char *) = nullptr;
    ISC_STATUS (*closeBlob)(ISC_STATUS *, FbHandle *) = nullptr;
    ISC_STATUS (*interpret)(char *, unsigned int, const ISC_STATUS **) = nullptr;

    explicit FbApi(const QString &name) : lib(name)
    {
        const QString what = QStringLiteral("Não foi possível conectar ao servidor de banco de dados: biblioteca cliente \"") + name + QStringLiteral("\"");
        if (!lib.load())
            throw EDatabaseError(what + QStringLiteral(" não carregada: ") + lib.errorString());
        // decltype(fn) is a reference to the pointer member; removing the reference gives the
        // function-pointer type to cast the resolved symbol to. Resolution stops at the first
        // missing symbol, whose name goes into the message.
        auto get = [&](auto &fn, const char *symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib.resolve(symbol));
            if (!fn)
                throw EDatabaseError(what + QStringLiteral(" não tem ") + QString::fromLatin1(symbol));
        };
        get(attach, "isc_attach_database");
        get(detach, "isc_detach_database");
        get(startTransaction, "isc_start_transaction");
        get(commit, "isc_commit_transaction");
        get(commitRetaining, "isc_commit_retaining");
        get(rollback, "isc_rollback_transaction");
        get(rollbackRetaining, "isc_rollback_retaining");
        get(allocateStatement, "isc_dsql_allocate_statement");
        get(prepare, "isc_dsql_prepare");
        get(describe, "isc_dsql_describe");
        get(describeBind, "isc_dsql_describe_bind");
        get(execute, "isc_dsql_execute");
        get(execute2, "isc_dsql_execute2");
        get(fetch, "isc_dsql_fetch");
        get(freeStatement, "isc_dsql_free_statement");
        get(sqlInfo, "isc_dsql_sql_info");
        get(openBlob, "isc_open_blob2");
        get(createBlob, "isc_create_blob2");
        get(getSegment, "isc_get_segment");
        get(putSegment, "isc_put_segment");
        get(closeBlob, "isc_close_blob");
        get(interpret, "fb_interpret");
    }
};

// A call failed when the vector starts with 1 followed by a non-zero error code; a zeroed vector
// reads as success.
struct Status {
    ISC_STATUS v[20] = {};
    bool failed() const { return v[0] == 1 && v[1] != 0; }
};

// interpret advances p through the vector and returns a positive length while messages remain;
// each message is appended with a space between them, and a vector with no messages gives an empty
// string.
QString ErrorText(FbApi &api, const Status &st)
{
    QString text;
    const ISC_STATUS *p = st.v;
    char buf[512];
    while (api.interpret(buf, sizeof buf, &p) > 0) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QString::fromUtf8(buf);
    }
    return text;
}

// Throws with the operation as prefix, so every failure message reads "operation: server text".
void Check(FbApi &api, const Status &st, const QString &operation)
{
    if (st.failed())
        throw EDatabaseError(operation + QStringLiteral(": ") + ErrorText(api, st));
}

// Row buffers of a descriptor area: one allocation per column.
class SqlDa {
public:
    explicit SqlDa(int n) { Resize(n); }
    // Keeps room for at least one slot even for n of 0: n = 3 gives the header plus two extra
    // XSqlVar. The buffer is zeroed, so anything described into it earlier is lost and has to be
    // described again.
    void Resize(int n)
    {
        const size_t bytes = sizeof(XSqlDa) + size_t(std::max(n, 1) - 1) * sizeof(XSqlVar);
        m_mem.assign(bytes, 0);
        da()->version = 1;
        da()->sqln = short(n);
    }
    XSqlDa *da() { return reinterpret_cast<XSqlDa *>(m_mem.data()); }
    // Must run after sqld is known. Nulls are sized before the loop so the sqlind pointers into
    // them stay valid; VARYING gets two more bytes for its length prefix, and every buffer has at
    // least 8 bytes so the 8-byte reads of ReadColumn stay inside it.
    void Allocate()
    {
        m_data.clear();
        m_nulls.assign(size_t(da()->sqld), 0);
        for (int i = 0; i < da()->sqld; ++i) {
            XSqlVar &v = da()->sqlvar[i];
            int len = v.sqllen;
            if ((v.sqltype & ~1) == SQL_VARYING)
                len += 2;
            m_data.emplace_back(size_t(std::max(len, 8)), '\0');
            v.sqldata = m_data.back().data();
            v.sqlind = &m_nulls[size_t(i)];
        }
    }
private:
    std::vector<char> m_mem;  // holds the XSqlDa; char storage is fine for its alignment via vector's allocator
    std::vector<std::vector<char>> m_data;
    std::vector<short> m_nulls;
};

// t counts ten-thousandths of a second since midnight, sub-second digits are dropped: t =
// 452310000 gives 45231 s, shown as 12:33:51.
QString TimeText(unsigned int t)
{
    const unsigned int secs = t / 10000;
    return QString::asprintf("%02u:%02u:%02u", secs / 3600, secs / 60 % 60, secs % 60);
}

// Traced with mjd 0: l = 2468570, n = 67, l = 21445, i = 58, l = 292, j = 9, day 17, month 11,
// year 1858, so "1858-11-17".
QString DateText(int mjd)
{
    // Civil date from the Modified Julian Day (Fliegel and Van Flandern).
    long l = long(mjd) + 2400001 + 68569;
    const long n = 4 * l / 146097;
    l -= (146097 * n + 3) / 4;
    const long i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const long j = 80 * l / 2447;
    const long day = l - 2447 * j / 80;
    l = j / 11;
    const long month = j + 2 - 12 * l;
    const long year = 100 * (n - 49) + i + l;
    return QString::asprintf("%04ld-%02ld-%02ld", year, month, day);
}

// Attaches given up on by the caller and not yet finished; raised by the waiting thread and
// lowered by the background one, both while holding the attempt's mutex.
std::atomic<int> g_pendingAttaches{0};

// Attaches to the database. With a time-out the attach runs on its own
// thread: a server that accepts the connection and then never answers must
// not hold the caller (the client library has no bound of its own for that).
// An attempt that outlives the bound goes on alone and detaches whatever it
// gets. Error texts are read on the attaching thread, since the status
// vector may point into that thread's own buffers.
FbHandle Attach(const std::shared_ptr<FbApi> &api, const QByteArray &target, const QByteArray &dpb, int timeoutMs)
{
    // Shared by the caller and the attaching thread; whichever side finishes last frees it, so the
    // thread never touches a dead stack frame.
    struct Attempt {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool abandoned = false;
        FbHandle db = 0;
        QString error;
    };
    auto attempt = std::make_shared<Attempt>();
    // Captures the library by shared pointer so a late-finishing attach still has the functions it
    // calls after the connection object is gone.
    auto run = [api, attempt, target, dpb] {
        Status st;
        FbHandle db = 0;
        api->attach(st.v, short(target.size()), target.constData(), &db, short(dpb.size()), dpb.constData());
        const QString error = st.failed() ? ErrorText(*api, st) : QString();
        std::lock_guard<std::mutex> lock(attempt->m);
        // The caller has already thrown; a handle that arrives now belongs to nobody, so it is
        // detached here and the pending count drops.
        if (attempt->abandoned) {
            if (db) {
                Status ignored;
                api->detach(ignored.v, &db);
            }
            --g_pendingAttaches;
            return;
        }
        attempt->db = db;
        attempt->error = error;
        attempt->done = true;
        attempt->cv.notify_one();
    };
    const QString what = QStringLiteral("Não foi possível conectar a \"") + QString::fromUtf8(target) + QStringLiteral("\"");
    // With no time-out the attach runs on the caller's thread and can wait as long as the library
    // does.
    if (timeoutMs <= 0) {
        run();
    } else {
        std::thread(run).detach();
        std::unique_lock<std::mutex> lock(attempt->m);
        // The predicate covers spurious wake-ups. Setting abandoned under the same lock the thread
        // takes before writing its result means exactly one side decides what happens to the
        // handle.
        if (!attempt->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return attempt->done; })) {
            attempt->abandoned = true;
            ++g_pendingAttaches;
            throw EDatabaseError(what + QStringLiteral(": o servidor não respondeu em ") + QString::number(timeoutMs)
                                 + QStringLiteral(" ms"));
        }
    }
    // An empty error means success, and db then holds the attached handle.
    if (!attempt->error.isEmpty())
        throw EDatabaseError(what + QStringLiteral(": ") + attempt->error);
    return attempt->db;
}

class TFirebirdConnection;

class TFirebirdStatement final : public TSqlStatement {
public:
    // DescribeKeys: mark the primary-key columns of the tables a query reads.
    TFirebirdStatement(TFirebirdConnection &conn, const QString &sql, bool DescribeKeys = true);
    ~TFirebirdStatement() override;
    int ParamCount() const override { return m_paramCount; }
    void Bind(const TSqlRow &params) override { m_params = params; }
    void Execute() override;
    bool Fetch(TSqlRow &row) override;
    const std::vector<TSqlColumn> &Columns() const override { return m_columns; }
    qint64 RowsAffected() const override { return m_affected; }

private:
    void MarkPrimaryKeys();
    TSqlValue ReadColumn(int i);
    QByteArray ReadBlob(IscQuad *id);
    void WriteParams(SqlDa &in, std::vector<QByteArray> &keep);

    TFirebirdConnection &m_conn;
    FbApi &m_api;
    FbHandle m_stmt = 0;
    QString m_sql;
    // Starts with one slot; the constructor grows it to the described column count.
    SqlDa m_out{1};
    int m_paramCount = 0;
    bool m_isSelect = false;   // a cursor to fetch from
    bool m_singleton = false;  // one row handed back by the execution itself
    bool m_rowPending = false; // that row, not fetched yet
    // A cursor is open on the server and must be closed before re-executing.
    bool m_open = false;
    TSqlRow m_params;
    std::vector<TSqlColumn> m_columns;
    qint64 m_affected = 0;
};

class TFirebirdConnection final : public TSqlConnection {
public:
    // m_library is declared before m_api, so it is built first and m_api can bind to it;
    // reordering those members would bind m_api to an unbuilt object. The default library name
    // applies when none is configured.
    explicit TFirebirdConnection(const TFirebirdParams &p)
        : m_library(std::make_shared<FbApi>(p.ClientLibrary.isEmpty() ? QStringLiteral("libfbclient.so.2") : p.ClientLibrary)),
          m_api(*m_library)
    {
        // Parameter block: a version byte, then tag, one length byte and value for each entry.
        QByteArray dpb;
        dpb.append(char(1));  // isc_dpb_version1
        auto add = [&](char tag, const QByteArray &value) {
            dpb.append(tag);
            // The length is a single byte, so each value is cut to 255 bytes and the length
            // written matches the bytes appended.
            dpb.append(char(std::min<qsizetype>(value.size(), 255)));
            dpb.append(value.left(255));
        };
        add(28, p.User.toUtf8());        // isc_dpb_user_name
        add(29, p.Password.toUtf8());    // isc_dpb_password
        add(48, QByteArrayLiteral("UTF8"));  // isc_dpb_lc_ctype
        const QByteArray target = FirebirdConnectString(p.HostName, p.Port, p.Database).toUtf8();
        // Throws on a refused or timed-out attach, so no object exists without a handle; one
        // transaction is then started and kept for the connection's whole life.
        m_db = Attach(m_library, target, dpb, p.ConnectTimeout);
        Begin();
    }
    // Anything not yet committed is rolled back before detaching; failures here are ignored, as a
    // destructor cannot throw them.
    ~TFirebirdConnection() override
    {
        Status st;
        if (m_tr)
            m_api.rollback(st.v, &m_tr);
        m_api.detach(st.v, &m_db);
    }

    std::unique_ptr<TSqlStatement> Prepare(const QString &sql) override
    {
        return std::make_unique<TFirebirdStatement>(*this, sql);
    }
    // Generated keys come back through INSERT ... RETURNING instead.
    qint64 LastInsertId() const override { return 0; }
    bool KnowsLastInsertId() const override { return false; }
    // No server call: the single long-lived transaction is already running, and the flag only
    // stops AfterStatement from committing until Commit or Rollback clears it.
    void StartTransaction() override { m_explicit = true; }
    // Retaining, as auto-commit does: a cursor still being read (a report
    // reading forward while a record is posted) stays open.
    void Commit() override
    {
        Status st;
        m_api.commitRetaining(st.v, &m_tr);
        Check(m_api, st, QStringLiteral("Não foi possível confirmar a transação"));
        m_explicit = false;
    }
    void Rollback() override
    {
        Status st;
        m_api.rollbackRetaining(st.v, &m_tr);
        Check(m_api, st, QStringLiteral("Não foi possível desfazer a transação"));
        m_explicit = false;
    }
    bool InTransaction() const override { return m_explicit; }

    // Auto-commit: each statement's work is committed, keeping open cursors.
    void AfterStatement()
    {
        // Inside an explicit transaction nothing is committed until Commit.
        if (m_explicit)
            return;
        Status st;
        m_api.commitRetaining(st.v, &m_tr);
        Check(m_api, st, QStringLiteral("Não foi possível confirmar a transação"));
    }

    // Shared with an attach still running in the background, which needs
    // the library after the connection is gone.
    std::shared_ptr<FbApi> m_library;
    // Refers into m_library, so it stays valid as long as the connection does.
    FbApi &m_api;
    FbHandle m_db = 0;
    FbHandle m_tr = 0;

private:
    void Begin()
    {
        // isc_tpb_version3, write, read_committed, rec_version, wait
        static const char tpb[] = {3, 9, 15, 17, 6};
        Status st;
        // One database handle is passed through the variadic tail: count 1, then the handle and
        // the block length and bytes.
        m_api.startTransaction(st.v, &m_tr, 1, &m_db, short(sizeof tpb), tpb);
        Check(m_api, st, QStringLiteral("Não foi possível iniciar uma transação"));
    }
    bool m_explicit = false;
};

// Any failing step throws; the destructor then does not run, so a handle allocated before the
// failure is not freed here.
TFirebirdStatement::TFirebirdStatement(TFirebirdConnection &conn, const QString &sql, bool DescribeKeys)
    : m_conn(conn), m_api(conn.m_api), m_sql(sql)
{
    const QString what = QStringLiteral("Não foi possível preparar \"") + sql.simplified() + QStringLiteral("\"");
    Status st;
    m_api.allocateStatement(st.v, &m_conn.m_db, &m_stmt);
    Check(m_api, st, what);
    const QByteArray text = sql.toUtf8();
    // Prepare describes output into the one-slot area; sqld then tells how many columns exist even
    // when they did not fit.
    m_api.prepare(st.v, &m_conn.m_tr, &m_stmt, 0, text.constData(), kDialect, m_out.da());
    Check(m_api, st, what);
    // More columns than slots: grow the area, which zeroes it, and describe again before buffers
    // are allocated.
    if (m_out.da()->sqld > m_out.da()->sqln) {
        m_out.Resize(m_out.da()->sqld);
        m_api.describe(st.v, &m_stmt, kDialect, m_out.da());
        Check(m_api, st, what);
    }
    m_out.Allocate();

    // Only the parameter count is wanted here; Execute describes the parameters again into an area
    // large enough for all of them.
    SqlDa in(1);
    m_api.describeBind(st.v, &m_stmt, kDialect, in.da());
    Check(m_api, st, what);
    m_paramCount = in.da()->sqld;

    static const char items[] = {21};  // isc_info_sql_stmt_type
    char info[16] = {};
    m_api.sqlInfo(st.v, &m_stmt, short(sizeof items), items, short(sizeof info), info);
    Check(m_api, st, what);
    // Reply is item byte, 2-byte little-endian length, then the value in little-endian order:
    // bytes 21, 4, 0, 1, 0, 0, 0 give len 4 and type 1, a select.
    if (info[0] == 21) {
        const int len = (unsigned char)info[1] | ((unsigned char)info[2] << 8);
        int type = 0;
        for (int i = 0; i < len && i < 4; ++i)
            type |= (unsigned char)info[3 + i] << (8 * i);
        // select and select for update open a cursor; an executed procedure
        // or INSERT ... RETURNING hands its one row back at once.
        m_isSelect = type == 1 || type == 12;
        // An executed procedure with no outputs is treated like any other non-select statement.
        m_singleton = type == 8 && m_out.da()->sqld > 0;
    }

    for (int i = 0; i < m_out.da()->sqld; ++i) {
        const XSqlVar &v = m_out.da()->sqlvar[i];
        TSqlColumn c;
        c.Name = QString::fromUtf8(v.aliasname, v.aliasname_length);
        c.TableName = QString::fromUtf8(v.relname, v.relname_length);
        c.OriginName = QString::fromUtf8(v.sqlname, v.sqlname_length);
        c.NotNull = (v.sqltype & 1) == 0;
        // UTF-8 columns report their length in bytes at four per character, so VARCHAR(10) with
        // sqllen 40 gets Size 10.
        const int charBytes = (v.sqlsubtype & 0xFF) == kCharsetUtf8 ? 4 : 1;
        switch (v.sqltype & ~1) {
        case SQL_VARYING: c.DataType = ftWideString; c.Size = v.sqllen / charBytes; break;
        case SQL_TEXT: c.DataType = ftWideString; c.FixedChar = true; c.Size = v.sqllen / charBytes; break;
        case SQL_SHORT: c.DataType = v.sqlscale ? ftFMTBcd : ftSmallint; break;
        case SQL_LONG: c.DataType = v.sqlscale ? ftFMTBcd : ftInteger; break;
        case SQL_INT64: c.DataType = v.sqlscale ? ftFMTBcd : ftLargeint; break;
        case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: c.DataType = ftFloat; break;
        case SQL_TIMESTAMP: c.DataType = ftTimeStamp; break;
        case SQL_TYPE_DATE: c.DataType = ftDate; break;
        case SQL_TYPE_TIME: c.DataType = ftTime; break;
        case SQL_BOOLEAN: c.DataType = ftBoolean; break;
        case SQL_BLOB: c.DataType = v.sqlsubtype == 1 ? ftWideMemo : ftBlob; break;
        default: c.DataType = ftUnknown; break;
        }
        // Scaled integers carry their decimal count as Size: NUMERIC(9,2) has sqlscale -2, so Size
        // 2.
        if (c.DataType == ftFMTBcd)
            c.Size = -v.sqlscale;
        m_columns.push_back(c);
    }
    if (DescribeKeys && m_isSelect)
        MarkPrimaryKeys();
}

void TFirebirdStatement::MarkPrimaryKeys()
{
    // Edits are written back by key; the catalogue says which columns form it.
    QStringList done;
    for (const TSqlColumn &c : m_columns) {
        // Computed columns have no table, and each table is queried once even when several of its
        // columns appear.
        if (c.TableName.isEmpty() || done.contains(c.TableName))
            continue;
        done << c.TableName;
        // Keys are off for the catalogue query itself: it is a select over catalogue tables, and
        // describing its keys would prepare the same query again without end.
        TFirebirdStatement keys(m_conn,
                                QStringLiteral("SELECT s.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS rc "
                                               "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
                                               "WHERE rc.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND rc.RDB$RELATION_NAME = ?"),
                                false);
        keys.Bind({c.TableName});
        keys.Execute();
        TSqlRow row;
        QStringList key;
        while (keys.Fetch(row))
            key << (SqlIsNull(row[0]) ? QString() : std::get<QString>(row[0]).trimmed());
        for (TSqlColumn &k : m_columns) {
            if (k.TableName != c.TableName || !key.contains(k.OriginName))
                continue;
            k.PrimaryKey = true;
            // A lone integer key is what an identity or a trigger fills in
            // on insert: a new record may leave it empty, and the server
            // still refuses a row that ends up without one.
            if (key.size() == 1 && (k.DataType == ftSmallint || k.DataType == ftInteger || k.DataType == ftLargeint))
                k.NotNull = false;
        }
    }
}

// Drop releases the handle on the server, closing any cursor still open on it.
TFirebirdStatement::~TFirebirdStatement()
{
    Status st;
    m_api.freeStatement(st.v, &m_stmt, 2);  // DSQL_drop
}

void TFirebirdStatement::WriteParams(SqlDa &in, std::vector<QByteArray> &keep)
{
    // Every parameter is sent in a type the server converts from: integers
    // as 64-bit, floats as double, text as UTF-8, bytes as a new blob. The
    // server converts neither numbers to Booleans nor text to blobs, so
    // those two follow the type it expects.
    for (int i = 0; i < m_paramCount; ++i) {
        // Execute has just described this slot, so sqltype holds the type the server expects
        // before it is overwritten below.
        XSqlVar &v = in.da()->sqlvar[i];
        // Index 0 is null, 1 integer, 2 double, 3 text, 4 bytes, as the std::get calls below show;
        // a missing value counts as null.
        TSqlValue value = size_t(i) < m_params.size() ? m_params[size_t(i)] : TSqlValue();
        const short expected = short(v.sqltype & ~1);
        // Text bound for a blob becomes its UTF-8 bytes and goes through the blob branch.
        if (expected == SQL_BLOB && value.index() == 3)
            value = std::get<QString>(value).toUtf8();
        if (expected == SQL_BOOLEAN && value.index() == 1) {
            // Every parameter adds exactly two entries to keep, data then indicator, which is what
            // the reserve in Execute counts on: the references taken into keep must survive the
            // next emplace_back.
            keep.emplace_back(1, std::get<qint64>(value) != 0 ? '\1' : '\0');
            keep.emplace_back(QByteArray(2, '\0'));
            v.sqlind = reinterpret_cast<short *>(keep.back().data());
            v.sqltype = short(SQL_BOOLEAN | 1);
            v.sqllen = 1;
            v.sqlscale = 0;
            v.sqldata = keep[keep.size() - 2].data();
            continue;
        }
        keep.emplace_back();
        QByteArray &buf = keep.back();
        keep.emplace_back(QByteArray(2, '\0'));
        short *ind = reinterpret_cast<short *>(keep.back().data());
        v.sqlind = ind;
        v.sqlscale = 0;
        switch (value.index()) {
        // A null still gets a one-byte buffer so sqldata is never null; the -1 indicator is what
        // tells the server the value is absent.
        case 0:
            *ind = -1;
            v.sqltype = short(SQL_TEXT | 1);
            v.sqllen = 0;
            buf = QByteArray(1, '\0');
            break;
        case 1: {
            const qint64 n = std::get<qint64>(value);
            buf = QByteArray(reinterpret_cast<const char *>(&n), sizeof n);
            v.sqltype = short(SQL_INT64 | 1);
            v.sqllen = sizeof n;
            break;
        }
        case 2: {
            const double d = std::get<double>(value);
            buf = QByteArray(reinterpret_cast<const char *>(&d), sizeof d);
            v.sqltype = short(SQL_DOUBLE | 1);
            v.sqllen = sizeof d;
            break;
        }
        case 3:
            buf = std::get<QString>(value).toUtf8();
            // The length has to fit the short sqllen.
            if (buf.size() > 32765)
                buf.truncate(32765);
            v.sqltype = short(SQL_TEXT | 1);
            v.sqllen = short(buf.size());
            v.sqlsubtype = kCharsetUtf8;
            break;
        case 4: {
            const QByteArray &bytes = std::get<QByteArray>(value);
            IscQuad id{};
            FbHandle blob = 0;
            Status st;
            // Created in the connection's transaction; the blob id written into the parameter is
            // only usable inside that transaction.
            m_api.createBlob(st.v, &m_conn.m_db, &m_conn.m_tr, &blob, &id, 0, nullptr);
            Check(m_api, st, QStringLiteral("Não foi possível gravar um blob"));
            // Segments are at most 32768 bytes so each length fits the unsigned short argument;
            // the first failure stops writing.
            for (qsizetype pos = 0; pos < bytes.size(); pos += 32768) {
                const qsizetype n = std::min<qsizetype>(32768, bytes.size() - pos);
                m_api.putSegment(st.v, &blob, (unsigned short)n, bytes.constData() + pos);
                if (st.failed())
                    break;
            }
            // The blob is closed even after a failed write, and the write error is reported before
            // the close error.
            Status closeSt;
            m_api.closeBlob(closeSt.v, &blob);
            Check(m_api, st, QStringLiteral("Não foi possível gravar um blob"));
            Check(m_api, closeSt, QStringLiteral("Não foi possível gravar um blob"));
            buf = QByteArray(reinterpret_cast<const char *>(&id), sizeof id);
            v.sqltype = short(SQL_BLOB | 1);
            v.sqllen = sizeof id;
            break;
        }
        }
        if (value.index() != 0)
            *ind = 0;
        v.sqldata = buf.data();
    }
}

void TFirebirdStatement::Execute()
{
    const QString what = QStringLiteral("Não foi possível executar \"") + m_sql.simplified() + QStringLiteral("\"");
    Status st;
    // Re-executing a select first closes the previous cursor, discarding rows not yet fetched.
    if (m_open) {
        m_api.freeStatement(st.v, &m_stmt, 1);  // DSQL_close
        m_open = false;
    }
    // At least one slot, as SqlDa needs; the area is rebuilt on every call because WriteParams
    // overwrites the described types.
    SqlDa in(std::max(m_paramCount, 1));
    std::vector<QByteArray> keep;
    keep.reserve(size_t(m_paramCount) * 2);
    if (m_paramCount > 0) {
        m_api.describeBind(st.v, &m_stmt, kDialect, in.da());
        Check(m_api, st, what);
        WriteParams(in, keep);
    }
    m_rowPending = false;
    // For a singleton the output row lands straight in m_out and is marked pending only after the
    // check passes, so a failed call leaves no row to fetch.
    if (m_singleton)
        m_api.execute2(st.v, &m_conn.m_tr, &m_stmt, kDialect, m_paramCount > 0 ? in.da() : nullptr, m_out.da());
    else
        m_api.execute(st.v, &m_conn.m_tr, &m_stmt, kDialect, m_paramCount > 0 ? in.da() : nullptr);
    Check(m_api, st, what);
    m_rowPending = m_singleton;
    m_affected = 0;
    // A select commits nothing here; auto-commit happens in Fetch once the cursor is exhausted.
    if (m_isSelect) {
        m_open = true;
        return;
    }
    static const char items[] = {23};  // isc_info_sql_records
    char info[128] = {};
    m_api.sqlInfo(st.v, &m_stmt, short(sizeof items), items, short(sizeof info), info);
    // A failed count query is not an error: m_affected simply stays 0.
    if (!st.failed() && info[0] == 23) {
        // Counters follow as (item, 2-byte length, 4-byte value) until isc_info_end.
        for (int pos = 3; pos + 6 < int(sizeof info) && info[pos] != 1; pos += 7) {
            const char item = info[pos];
            int count = 0;
            std::memcpy(&count, info + pos + 3, 4);
            if (item == 14 || item == 15 || item == 16)  // insert, update, delete counts
                m_affected += count;
        }
    }
    // Runs only after a successful execute; a throw above leaves the work uncommitted.
    m_conn.AfterStatement();
}

bool TFirebirdStatement::Fetch(TSqlRow &row)
{
    // The singleton row is already in m_out from execute2, so it is returned without a fetch call,
    // exactly once.
    if (m_rowPending) {
        m_rowPending = false;
        row.resize(size_t(m_out.da()->sqld));
        for (int i = 0; i < m_out.da()->sqld; ++i)
            row[size_t(i)] = ReadColumn(i);
        return true;
    }
    if (!m_open)
        return false;
    Status st;
    const ISC_STATUS rc = m_api.fetch(st.v, &m_stmt, kDialect, m_out.da());
    // 100 means the cursor is exhausted: it is closed and auto-commit runs; later calls return
    // false without touching the server.
    if (rc == 100) {
        m_api.freeStatement(st.v, &m_stmt, 1);
        m_open = false;
        m_conn.AfterStatement();
        return false;
    }
    Check(m_api, st, QStringLiteral("Não foi possível ler de \"") + m_sql.simplified() + QStringLiteral("\""));
    const int n = m_out.da()->sqld;
    row.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        row[size_t(i)] = ReadColumn(i);
    return true;
}

TSqlValue TFirebirdStatement::ReadColumn(int i)
{
    XSqlVar &v = m_out.da()->sqlvar[i];
    // Only nullable columns have an indicator to check; the indicator is filled by the library on
    // fetch.
    if ((v.sqltype & 1) && *v.sqlind < 0)
        return TSqlValue();
    const char *d = v.sqldata;
    // Scale is a negative power of ten: 12345 with scale -2 returns the double 123.45, and an
    // unscaled value stays an integer.
    auto scaled = [&](qint64 n) -> TSqlValue {
        if (v.sqlscale == 0)
            return n;
        double f = double(n);
        for (int s = v.sqlscale; s < 0; ++s)
            f /= 10.0;
        return f;
    };
    switch (v.sqltype & ~1) {
    case SQL_VARYING: {
        short len;
        std::memcpy(&len, d, 2);
        return QString::fromUtf8(d + 2, len);
    }
    case SQL_TEXT: {
        // UTF-8 CHAR(n) arrives padded to 4n bytes; the value is n characters.
        QString text = QString::fromUtf8(d, v.sqllen);
        // Trailing spaces are chopped only down to the declared length: CHAR(3) holding "ab"
        // arrives as 12 bytes, decodes to 12 characters, and ends as "ab ".
        const int chars = (v.sqlsubtype & 0xFF) == kCharsetUtf8 ? v.sqllen / 4 : v.sqllen;
        while (text.size() > chars && text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text;
    }
    case SQL_SHORT: { short n; std::memcpy(&n, d, 2); return scaled(n); }
    case SQL_LONG: { int n; std::memcpy(&n, d, 4); return scaled(n); }
    case SQL_INT64: { qint64 n; std::memcpy(&n, d, 8); return scaled(n); }
    case SQL_FLOAT: { float f; std::memcpy(&f, d, 4); return double(f); }
    case SQL_DOUBLE: case SQL_D_FLOAT: { double f; std::memcpy(&f, d, 8); return f; }
    case SQL_BOOLEAN: return qint64(d[0] != 0);
    case SQL_TYPE_DATE: { int n; std::memcpy(&n, d, 4); return DateText(n); }
    case SQL_TYPE_TIME: { unsigned int t; std::memcpy(&t, d, 4); return TimeText(t); }
    // Date in the first four bytes, time of day in the next four.
    case SQL_TIMESTAMP: {
        int date; unsigned int time;
        std::memcpy(&date, d, 4);
        std::memcpy(&time, d + 4, 4);
        return DateText(date) + QLatin1Char(' ') + TimeText(time);
    }
    case SQL_BLOB: {
        IscQuad id;
        std::memcpy(&id, d, sizeof id);
        const QByteArray bytes = ReadBlob(&id);
        // Subtype 1 is text, decoded as UTF-8; any other blob comes back as raw bytes.
        if (v.sqlsubtype == 1)
            return QString::fromUtf8(bytes);
        return bytes;
    }
    default: return TSqlValue();
    }
}

// Opened in the connection's transaction, as the id was read in it.
QByteArray TFirebirdStatement::ReadBlob(IscQuad *id)
{
    Status st;
    FbHandle blob = 0;
    m_api.openBlob(st.v, &m_conn.m_db, &m_conn.m_tr, &blob, id, 0, nullptr);
    Check(m_api, st, QStringLiteral("Não foi possível ler um blob"));
    QByteArray out;
    char buf[32768];
    ISC_STATUS rc = 0;
    do {
        unsigned short got = 0;
        rc = m_api.getSegment(st.v, &blob, &got, sizeof buf, buf);
        // kSegment reports a segment larger than the buffer whose first part was delivered; its
        // bytes are kept and reading goes on until another code, normally kSegstrEof.
        if (rc == 0 || rc == kSegment)
            out.append(buf, got);
    } while (rc == 0 || rc == kSegment);
    // The read status is copied before closing, and only an end other than kSegstrEof is raised;
    // the blob is closed either way.
    const Status readSt = st;
    Status closeSt;
    m_api.closeBlob(closeSt.v, &blob);
    if (rc != kSegstrEof)
        Check(m_api, readSt, QStringLiteral("Não foi possível ler um blob"));
    return out;
}

} // namespace

// "db", 3050, "/data/x.fdb" gives "db/3050:/data/x.fdb"; with port 0 it gives "db:/data/x.fdb"; an
// empty host leaves the database string as it is.
QString FirebirdConnectString(const QString &host, int port, const QString &database)
{
    if (host.isEmpty())
        return database;
    if (port > 0)
        return host + QLatin1Char('/') + QString::number(port) + QLatin1Char(':') + database;
    return host + QLatin1Char(':') + database;
}

// Counts attaches that timed out for their caller but are still running in the background, each
// holding the client library loaded.
int PendingFirebirdAttaches()
{
    return g_pendingAttaches;
}

// Throws EDatabaseError when the library cannot load, the attach fails or times out, or the first
// transaction cannot start.
std::unique_ptr<TSqlConnection> OpenFirebirdConnection(const TFirebirdParams &params)
{
    return std::make_unique<TFirebirdConnection>(params);
}
