#pragma once
// The driver layer under the datasets: a connection prepares statements,
// a statement binds positional parameters, runs and fetches rows of raw
// values. Each client library (SQLite, Firebird) implements it once; the
// dataset semantics above it are shared.
#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// The framework's field data types, in its order.
enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat,
    ftCurrency, ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes,
    ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
    ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT,
    ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
    ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar,
    ftWideMemo
};

// One stored value as the client library hands it over: null, integer,
// float, text or bytes. Dates and times travel as ISO text.
using TSqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;
using TSqlRow = std::vector<TSqlValue>;

inline bool SqlIsNull(const TSqlValue &v) { return v.index() == 0; }

// Rows packed one after another into large blocks (per row an offset
// table, then per column a tag and the value, texts as UTF-8), so a
// buffered result set costs one allocation per block, not one per value,
// and its memory is written once.
class TPackedRows {
public:
    // The smallest block taken; a few rows at a time want a small one.
    explicit TPackedRows(size_t minBlock = size_t(1) << 20) : m_minBlock(minBlock) {}
    int Count() const { return int(m_offsets.size()); }
    // Where row `index` starts; a start stays valid until Clear.
    quint64 Start(int index) const { return m_offsets[size_t(index)]; }
    bool IsNull(quint64 start, int column) const;
    TSqlValue Value(quint64 start, int column) const;
    TSqlRow Unpack(quint64 start, int columns) const;
    // Appends a row; returns its start.
    quint64 Append(const TSqlRow &row);
    // Forgets every row, keeping the last block for the next ones.
    void Clear();

    // Building a row value by value (drivers feed it straight from the
    // client library's buffers): Begin, one Add per column, End.
    void Begin(int columns);
    void AddNull();
    void AddInt(qint64 v);
    void AddDouble(double v);
    void AddText(const char16_t *text, int length);
    void AddUtf8(const char *text, int bytes);
    void AddBlob(const void *data, int size);
    void Add(const TSqlValue &v);
    quint64 End();

private:
    void Reserve(size_t n);
    char *Slot(char tag, size_t payload);
    void AddBytes(char tag, const void *data, int size);
    const char *Row(quint64 start) const { return m_blocks[size_t(start >> 32)].get() + (start & 0xFFFFFFFFu); }

    // Per column, the last text read and its bytes: a column repeating the
    // same text row after row hands out one shared string instead of
    // decoding and allocating it again for every read.
    struct TLastText {
        std::string Bytes;
        QString Text;
        bool Kept = false;
    };
    mutable std::vector<TLastText> m_lastTexts;

    // The row being built sits right after the used part of the last block.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_minBlock;
    size_t m_blockSize = 0, m_blockUsed = 0, m_rowLength = 0;
    std::vector<quint64> m_offsets;
    int m_columns = 0;
    int m_next = 0;
};

// What a result column is and where it comes from.
struct TSqlColumn {
    QString Name;        // the column's name in the result (its alias)
    QString TableName;   // origin table; empty for an expression
    QString OriginName;  // origin column in that table
    TFieldType DataType = ftUnknown;
    int Size = 0;        // characters of a string, scale of a BCD
    // A fixed-length text (CHAR(n)): still a wide string to its readers,
    // which tell strings from numbers by the data type alone.
    bool FixedChar = false;
    bool NotNull = false;
    bool PrimaryKey = false;
};

class TSqlStatement {
public:
    virtual ~TSqlStatement();
    virtual int ParamCount() const = 0;
    // Binds the values to the positional parameters, in order.
    virtual void Bind(const TSqlRow &params) = 0;
    // Runs the statement; a query is then ready to fetch its first row.
    virtual void Execute() = 0;
    // Reads the next row into `row`; false after the last one.
    virtual bool Fetch(TSqlRow &row) = 0;
    // The same, appended to `rows`.
    virtual bool FetchPacked(TPackedRows &rows);
    // Moves past the next row without reading it; false after the last one.
    virtual bool Skip();
    virtual const std::vector<TSqlColumn> &Columns() const = 0;
    // Rows changed by the last Execute of an INSERT, UPDATE or DELETE.
    virtual qint64 RowsAffected() const = 0;
};

class TSqlConnection {
public:
    virtual ~TSqlConnection();
    virtual std::unique_ptr<TSqlStatement> Prepare(const QString &sql) = 0;
    virtual void ExecuteDirect(const QString &sql);
    // The key the last INSERT generated, where the database has one (0 otherwise).
    virtual qint64 LastInsertId() const = 0;
    // False where generated keys are only known through INSERT ... RETURNING.
    virtual bool KnowsLastInsertId() const { return true; }
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
};

// Opens an existing SQLite file for reading and writing; a missing file is an
// error, never created.
std::unique_ptr<TSqlConnection> OpenSqliteConnection(const QString &fileName);
// A new data file made by running the script; fails when the file exists.
void CreateSqliteDatabase(const QString &fileName, const QString &script);

struct TFirebirdParams {
    QString ClientLibrary;   // file name given to the dynamic loader
    QString HostName;
    int Port = 0;
    QString Database;
    QString User;
    QString Password;
    int ConnectTimeout = 0; // milliseconds; 0 = the client library's own
};
// Attaches to a Firebird server through its client library, loaded now.
std::unique_ptr<TSqlConnection> OpenFirebirdConnection(const TFirebirdParams &params);
// Attaches that outlived their time-out and still wait for the server in
// the background (each detaches whatever it finally gets).
int PendingFirebirdAttaches();
// "host/port:database", "host:database" or the bare database name.
QString FirebirdConnectString(const QString &host, int port, const QString &database);
