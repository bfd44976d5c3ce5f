/*
 * Turns SQL text with ":name" parameters into driver text with "?" marks, binds the parameter
 * values by position, and runs the text through the connection's driver. SetSQL parses the text
 * once and rebuilds the parameter list; InternalExecute keeps the executed statement as the cursor
 * that InternalFetch drains. Edits are written only when every table-bound result column comes
 * from one table. InternalPost and InternalDelete then build INSERT, UPDATE or DELETE over that
 * table's columns and run them inside a TWriteScope, and Run checks that exactly one row was hit.
 */
#include "platform/data/Query.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"
#include "platform/data/Connection.h"
#include "platform/data/Fields.h"
#include "platform/data/SqlValues.h"

QUIRAMOR_IMPLEMENT_CLASS(TQuery)
QUIRAMOR_IMPLEMENT_CLASS(TReadOnlyQuery)
QUIRAMOR_IMPLEMENT_CLASS(TTable)

namespace {
// Doubles each embedded double quote and wraps the result, so my"col becomes "my""col" and can
// never end the identifier early.
QString Quoted(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}
// Letters, digits and underscore: the characters a parameter name may hold after its colon.
bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// A posted record lands whole or not at all: the statements of one post or
// delete run in a transaction of their own (auto-commit), or under a
// savepoint when a transaction is already running.
class TWriteScope {
public:
    // Whether a transaction is already open is read before anything starts, and it fixes for the
    // scope's whole life whether a savepoint or a transaction of its own is used.
    explicit TWriteScope(TSqlConnection &Driver) : m_driver(Driver), m_nested(Driver.InTransaction())
    {
        if (m_nested)
            m_driver.ExecuteDirect(QStringLiteral("SAVEPOINT QUIRAMOR_POST"));
        else
            m_driver.StartTransaction();
    }
    TWriteScope(const TWriteScope &) = delete;
    TWriteScope &operator=(const TWriteScope &) = delete;
    // Reached with m_done still false only when Commit was never called or threw, so leaving the
    // scope early always undoes the write.
    ~TWriteScope()
    {
        if (m_done)
            return;
        // Unwinding from the write's own error, which is the one reported;
        // a failing rollback cannot add to it.
        try {
            // Rolling back to a savepoint keeps the savepoint, so it is released too, leaving the
            // outer transaction as it was before the write.
            if (m_nested) {
                m_driver.ExecuteDirect(QStringLiteral("ROLLBACK TO SAVEPOINT QUIRAMOR_POST"));
                m_driver.ExecuteDirect(QStringLiteral("RELEASE SAVEPOINT QUIRAMOR_POST"));
            } else {
                m_driver.Rollback();
            }
        } catch (const Exception &) {
        }
    }
    // Must be the last step of a write; if it throws, m_done stays false and the destructor rolls
    // back.
    void Commit()
    {
        if (m_nested)
            m_driver.ExecuteDirect(QStringLiteral("RELEASE SAVEPOINT QUIRAMOR_POST"));
        else
            m_driver.Commit();
        m_done = true;
    }

private:
    TSqlConnection &m_driver;
    const bool m_nested;
    bool m_done = false;
};
} // namespace

// One pass copies the text while swapping each parameter for "?". For example, "WHERE a = :id AND
// b = ':x'" gives "WHERE a = ? AND b = ':x'" with Names ["id"]. A name used twice adds two marks
// and two entries: ":a OR :a" gives "? OR ?" and ["a", "a"].
QString ParseSqlParams(const QString &SQL, QStringList &Names)
{
    Names.clear();
    QString out;
    out.reserve(SQL.size());
    const int n = int(SQL.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = SQL[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            // A quote with no closing character runs to the end of the text. A doubled quote ('')
            // closes and reopens at once, so its text is still copied unchanged.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            while (j < n && SQL[j] != close)
                ++j;
            out += SQL.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && SQL[i + 1] == QLatin1Char('-')) {
            // A line comment is copied through its newline, or to the end when there is none.
            int j = int(SQL.indexOf(QLatin1Char('\n'), i));
            if (j < 0)
                j = n - 1;
            out += SQL.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && SQL[i + 1] == QLatin1Char('*')) {
            int j = int(SQL.indexOf(QStringLiteral("*/"), i + 2));
            j = j < 0 ? n - 1 : j + 1;
            out += SQL.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && SQL[i + 1] == QLatin1Char(':')) {
            out += QStringLiteral("::");
            ++i;
        } else if (c == QLatin1Char(':') && i + 1 < n && IsIdentChar(SQL[i + 1])) {
            int j = i + 1;
            while (j < n && IsIdentChar(SQL[j]))
                ++j;
            Names << SQL.mid(i + 1, j - i - 1);
            out += QLatin1Char('?');
            // Leaves i on the name's last character; the loop's ++i then moves on to the first
            // character after it.
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// ---------------------------------------------------------------- TParam

TParam::TParam(const QString &Name) : m_name(Name), m_value(std::make_unique<Variant>()) {}
TParam::~TParam() = default;
// The copy gets a Variant of its own, so changing one parameter's value never touches the other's.
TParam::TParam(const TParam &o)
    : m_name(o.m_name), m_value(std::make_unique<Variant>(*o.m_value)), m_blob(o.m_blob), m_isBlob(o.m_isBlob), m_dataType(o.m_dataType) {}
TParam &TParam::operator=(const TParam &o)
{
    if (this != &o) {
        m_name = o.m_name;
        *m_value = *o.m_value;
        m_blob = o.m_blob;
        m_isBlob = o.m_isBlob;
        m_dataType = o.m_dataType;
    }
    return *this;
}

const Variant &TParam::Value() const { return *m_value; }
// Resets the blob flag and the date kind, so a plain value set after SetAsBlob or SetAsDate drops
// them. This is why the date setters record their kind only after calling this.
void TParam::SetValue(const Variant &Value)
{
    *m_value = Value;
    m_isBlob = false;
    m_dataType = ftUnknown;
}
void TParam::SetAsString(const QString &Value) { SetValue(Variant(Value)); }
void TParam::SetAsInteger(int32_t Value) { SetValue(Variant(Value)); }
void TParam::SetAsLargeInt(int64_t Value) { SetValue(Variant(Value)); }
void TParam::SetAsFloat(double Value) { SetValue(Variant(Value)); }
void TParam::SetAsCurrency(Currency Value) { SetValue(Variant(Value)); }
void TParam::SetAsBoolean(bool Value) { SetValue(Variant(Value)); }
void TParam::SetAsDate(TDateTime Value)
{
    SetValue(Variant::FromDate(Value));
    m_dataType = ftDate;
}
void TParam::SetAsTime(TDateTime Value)
{
    SetValue(Variant::FromDate(Value));
    m_dataType = ftTime;
}
// Leaves the kind as ftUnknown, which SqlValue sends as a full date and time.
void TParam::SetAsDateTime(TDateTime Value) { SetValue(Variant::FromDate(Value)); }
void TParam::SetAsBlob(const QByteArray &Value)
{
    // The bytes are kept apart from the Variant, and the flag makes IsNull false even for an empty
    // array.
    SetValue(Variant());
    m_blob = Value;
    m_isBlob = true;
}
void TParam::Clear() { SetValue(Variant::Null()); }
bool TParam::IsNull() const { return !m_isBlob && (m_value->IsNull() || m_value->IsEmpty()); }

// Blob bytes come first. A date Variant becomes ISO text of the recorded kind, with ftUnknown
// treated as ftDateTime. Any other value goes through VariantToSql.
TSqlValue TParam::SqlValue() const
{
    if (m_isBlob)
        return m_blob;
    if (m_value->VarType() == varDate)
        return IsoDateTimeText(m_value->RawDouble(), m_dataType == ftUnknown ? ftDateTime : m_dataType);
    return VariantToSql(*m_value);
}

TParam &TParams::Items(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EListError(ListIndexErrorText(Index));
    return m_items[size_t(Index)];
}

// Matches case-insensitively and returns the first match; the list holds no duplicates after
// Assign.
TParam *TParams::FindParam(const QString &Name)
{
    for (TParam &p : m_items)
        if (p.Name().compare(Name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TParam &TParams::ParamByName(const QString &Name)
{
    TParam *p = FindParam(Name);
    if (!p)
        throw EDatabaseError(QStringLiteral("Parâmetro '") + Name + QStringLiteral("' não encontrado"));
    return *p;
}

// Keeps the first spelling of each name, case-insensitively, in text order. A name already present
// brings its old parameter along, old name and value included; names no longer used are dropped.
// Old {id=5} with names ["ID", "x", "id"] gives [id=5, x=empty].
void TParams::Assign(const QStringList &Names)
{
    std::vector<TParam> items;
    for (const QString &n : Names) {
        if (std::any_of(items.begin(), items.end(), [&](const TParam &p) { return p.Name().compare(n, Qt::CaseInsensitive) == 0; }))
            continue;
        TParam *old = FindParam(n);
        items.push_back(old ? *old : TParam(n));
    }
    m_items = std::move(items);
}

// ---------------------------------------------------------------- TQuery

TQuery::TQuery(TComponent *AOwner) : TDataSet(AOwner) {}

TQuery::~TQuery()
{
    // The run ends while its connection is surely there.
    m_cursor.reset();
    if (m_connection)
        m_connection->DetachDataSet(this);
}

// Closes first so that an open cursor never outlives its own connection, then moves the dataset's
// registration from the old connection to the new one.
void TQuery::SetConnection(TDBConnection *Value)
{
    if (Value == m_connection)
        return;
    Close();
    if (m_connection)
        m_connection->DetachDataSet(this);
    m_connection = Value;
    if (m_connection)
        m_connection->AttachDataSet(this);
}

// Parameters whose names survive the new text keep their values. Field defs are cleared so that
// the next open describes the new columns.
void TQuery::SetSQL(const QString &Value)
{
    Close();
    m_sql = Value;
    m_driverSql = ParseSqlParams(Value, m_paramOrder);
    m_params.Assign(m_paramOrder);
    FieldDefs().Clear();
}

// Every statement path comes through here, so a missing connection or blank text is reported
// before anything is prepared.
TSqlConnection &TQuery::Driver()
{
    if (!m_connection)
        DatabaseError(QStringLiteral("Nenhuma conexão com o banco de dados foi atribuída"), this);
    if (m_driverSql.trimmed().isEmpty())
        DatabaseError(QStringLiteral("Nenhum comando SQL disponível"), this);
    return m_connection->Driver();
}

// One value per "?", in text order; a name used twice sends its value twice, and ParamByName
// reports a name with no parameter.
TSqlRow TQuery::ParamValues()
{
    TSqlRow values;
    values.reserve(size_t(m_paramOrder.size()));
    for (const QString &n : m_paramOrder)
        values.push_back(m_params.ParamByName(n).SqlValue());
    return values;
}

// The statement is local and freed on return; only its affected-row count is kept.
void TQuery::ExecSQL()
{
    TSqlConnection &driver = Driver();
    auto st = driver.Prepare(m_driverSql);
    st->Bind(ParamValues());
    st->Execute();
    m_rowsAffected = st->RowsAffected();
}

void TQuery::InternalExecute(std::vector<TSqlColumn> &Columns)
{
    TSqlConnection &driver = Driver();
    auto st = driver.Prepare(m_driverSql);
    st->Bind(ParamValues());
    st->Execute();
    Columns = st->Columns();
    // Repeated column names (joins) get a suffix so each field has its own.
    for (size_t i = 0; i < Columns.size(); ++i) {
        int n = 0;
        for (size_t j = 0; j < i; ++j)
            if (Columns[j].Name.compare(Columns[i].Name, Qt::CaseInsensitive) == 0)
                ++n;
        if (n > 0)
            Columns[i].Name += QLatin1Char('_') + QString::number(n);
    }
    // The statement stays open as the cursor that InternalFetch reads from.
    m_cursor = std::move(st);
}

bool TQuery::InternalFetch(TPackedRows &Rows)
{
    if (!m_cursor)
        return false;
    // Once the rows run out, the cursor is dropped, and later calls return false without reaching
    // the driver.
    if (m_cursor->FetchPacked(Rows))
        return true;
    m_cursor.reset();
    return false;
}

// Runs the text again as a separate statement and skips every row, leaving the open cursor
// untouched.
int TQuery::InternalCountRows()
{
    auto st = Driver().Prepare(m_driverSql);
    st->Bind(ParamValues());
    st->Execute();
    int n = 0;
    while (st->Skip())
        ++n;
    return n;
}

// Only prepares the text: the columns come from the prepared statement, with nothing bound or run.
std::vector<TSqlColumn> TQuery::InternalDescribe()
{
    return Driver().Prepare(m_driverSql)->Columns();
}

// Expression columns, which have no table, are ignored. "SELECT a.x, a.y, 1+1" gives "a", a join
// over a and b gives empty, and so do results where no column has a table.
QString TQuery::UpdateTable() const
{
    QString table;
    for (const TSqlColumn &c : Columns()) {
        if (c.TableName.isEmpty())
            continue;
        if (table.isEmpty())
            table = c.TableName;
        else if (table.compare(c.TableName, Qt::CaseInsensitive) != 0)
            return QString();
    }
    return table;
}

bool TQuery::CanModify() const
{
    if (m_readOnly)
        return false;
    // A closed dataset counts as modifiable unless it is read-only, since its columns are not
    // known yet.
    return !Active() || !UpdateTable().isEmpty();
}

// Indices of the result columns taken from Table that have an origin name, so aliased columns are
// written under their real names.
std::vector<int> TQuery::TableColumns(const QString &Table) const
{
    std::vector<int> out;
    for (size_t i = 0; i < Columns().size(); ++i)
        if (Columns()[i].TableName.compare(Table, Qt::CaseInsensitive) == 0 && !Columns()[i].OriginName.isEmpty())
            out.push_back(int(i));
    return out;
}

// Appends the bound values to Params in the order of their marks; callers add the SET values
// first, so the order matches the SQL. With key id=7 this gives "\"id\" = ?" and [7]; with no key,
// name='a' and note null give "\"name\" = ? AND \"note\" IS NULL".
QString TQuery::KeyCondition(const std::vector<int> &Cols, const TSqlRow &Row, TSqlRow &Params) const
{
    QStringList parts;
    for (int i : Cols) {
        if (Columns()[size_t(i)].PrimaryKey) {
            parts << Quoted(Columns()[size_t(i)].OriginName) + QStringLiteral(" = ?");
            Params.push_back(Row[size_t(i)]);
        }
    }
    if (parts.isEmpty()) {
        // No key in the result: the record is the one holding every
        // original value (blobs aside).
        for (int i : Cols) {
            const TSqlColumn &c = Columns()[size_t(i)];
            if (c.DataType == ftBlob || c.DataType == ftGraphic || c.DataType == ftMemo || c.DataType == ftWideMemo
                || c.DataType == ftFmtMemo)
                continue;
            if (SqlIsNull(Row[size_t(i)])) {
                parts << Quoted(c.OriginName) + QStringLiteral(" IS NULL");
            } else {
                parts << Quoted(c.OriginName) + QStringLiteral(" = ?");
                Params.push_back(Row[size_t(i)]);
            }
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

// A null Operation (insert) skips the count check. Zero rows means the row was changed or deleted
// since it was read.
void TQuery::Run(const QString &Sql, const TSqlRow &Params, const char *Operation)
{
    auto st = Driver().Prepare(Sql);
    st->Bind(Params);
    st->Execute();
    if (!Operation)
        return;
    const qint64 rows = st->RowsAffected();
    if (rows == 0)
        DatabaseError(QStringLiteral("O registro não foi encontrado para ") + QString::fromUtf8(Operation)
                      + QStringLiteral(". Alguns valores podem ter sido alterados desde a última leitura."), this);
    // Without a key, identical rows all match; none of them may change.
    if (rows > 1)
        DatabaseError(QString::number(rows) + QStringLiteral(" registros correspondem ao registro; a ") + QString::fromUtf8(Operation)
                      + QStringLiteral(" mudaria todos eles, por isso nada foi gravado."), this);
}

// Selects the table's columns by the single key and copies them into Row by position; when no row
// comes back, Row stays as posted.
void TQuery::ReadBack(const QString &Table, const std::vector<int> &Cols, int KeyColumn, TSqlRow &Row)
{
    QStringList names;
    for (int i : Cols)
        names << Quoted(Columns()[size_t(i)].OriginName);
    auto st = Driver().Prepare(QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                               + Quoted(Table) + QStringLiteral(" WHERE ") + Quoted(Columns()[size_t(KeyColumn)].OriginName)
                               + QStringLiteral(" = ?"));
    st->Bind({Row[size_t(KeyColumn)]});
    st->Execute();
    TSqlRow fresh;
    if (st->Fetch(fresh))
        for (size_t k = 0; k < Cols.size(); ++k)
            Row[size_t(Cols[k])] = std::move(fresh[k]);
}

void TQuery::InternalPost(bool Inserting, const TSqlRow *OldRow, TSqlRow &Row)
{
    const QString table = UpdateTable();
    if (table.isEmpty() || m_readOnly)
        DatabaseError(QStringLiteral("Não é possível modificar um conjunto de dados somente leitura"), this);
    const std::vector<int> cols = TableColumns(table);
    // A key column is used only when there is exactly one; composite keys get neither a generated
    // key nor a read-back.
    int keyColumn = -1, keys = 0;
    for (int i : cols)
        if (Columns()[size_t(i)].PrimaryKey) {
            keyColumn = i;
            ++keys;
        }
    if (keys != 1)
        keyColumn = -1;

    // Opened after the checks; an error from any statement below leaves the scope uncommitted and
    // is rolled back.
    TWriteScope scope(Driver());
    TSqlRow params;
    if (Inserting) {
        QStringList names, marks;
        for (int i : cols) {
            // Null columns are left out so the database defaults apply; when every column is null,
            // DEFAULT VALUES is used.
            if (SqlIsNull(Row[size_t(i)]))
                continue;
            names << Quoted(Columns()[size_t(i)].OriginName);
            marks << QStringLiteral("?");
            params.push_back(Row[size_t(i)]);
        }
        QString sql = QStringLiteral("INSERT INTO ") + Quoted(table)
                      + (names.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                                         : QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                                               + marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
        // A single key left null is taken to be generated by the database.
        const bool generated = keyColumn >= 0 && SqlIsNull(Row[size_t(keyColumn)]);
        if (generated && !Driver().KnowsLastInsertId()) {
            // The database hands the generated key back with the insert.
            auto st = Driver().Prepare(sql + QStringLiteral(" RETURNING ") + Quoted(Columns()[size_t(keyColumn)].OriginName));
            st->Bind(params);
            st->Execute();
            TSqlRow key;
            if (st->Fetch(key) && !key.empty())
                Row[size_t(keyColumn)] = key[0];
        } else {
            Run(sql, params, nullptr);
            if (generated) {
                const qint64 id = Driver().LastInsertId();
                // Zero means the driver knows no generated key, so the key stays null.
                if (id != 0)
                    Row[size_t(keyColumn)] = id;
            }
        }
        // Read the row back: the database fills the key and the defaults.
        if (keyColumn >= 0) {
            if (!SqlIsNull(Row[size_t(keyColumn)]))
                ReadBack(table, cols, keyColumn, Row);
        }
        scope.Commit();
        return;
    }

    QStringList sets;
    for (int i : cols) {
        // Only columns whose values differ from the row as read go into SET.
        if (Row[size_t(i)] == (*OldRow)[size_t(i)])
            continue;
        sets << Quoted(Columns()[size_t(i)].OriginName) + QStringLiteral(" = ?");
        params.push_back(Row[size_t(i)]);
    }
    if (sets.isEmpty()) {
        // With nothing changed, nothing is sent and the empty scope is committed.
        scope.Commit();
        return;
    }
    // Matching is done on the old values, so a row changed by someone else since it was read
    // matches nothing and Run reports it.
    const QString where = KeyCondition(cols, *OldRow, params);
    Run(QStringLiteral("UPDATE ") + Quoted(table) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE ") + where,
        params, "alteração");
    scope.Commit();
}

void TQuery::InternalDelete(const TSqlRow &Row)
{
    const QString table = UpdateTable();
    if (table.isEmpty() || m_readOnly)
        DatabaseError(QStringLiteral("Não é possível modificar um conjunto de dados somente leitura"), this);
    TSqlRow params;
    // The WHERE clause and its values are built before the write scope opens.
    const QString where = KeyCondition(TableColumns(table), Row, params);
    TWriteScope scope(Driver());
    Run(QStringLiteral("DELETE FROM ") + Quoted(table) + QStringLiteral(" WHERE ") + where, params, "exclusão");
    scope.Commit();
}

// ---------------------------------------------------------------- others

TReadOnlyQuery::TReadOnlyQuery(TComponent *AOwner) : TQuery(AOwner) { SetReadOnly(true); }

TTable::TTable(TComponent *AOwner) : TQuery(AOwner) {}

// The name is quoted into a full-table SELECT; an empty name leaves the SQL blank.
void TTable::SetTableName(const QString &Value)
{
    m_tableName = Value;
    SetSQL(Value.isEmpty() ? QString() : QStringLiteral("SELECT * FROM ") + Quoted(Value));
}
