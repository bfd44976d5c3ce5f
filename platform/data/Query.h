#pragma once
// Datasets over SQL: a query with its text and named parameters (":name"),
// a read-only query, and a table. Edits of a query over one table are
// written back with generated INSERT, UPDATE and DELETE statements keyed by
// the primary key (or by every original value when the result has none).
#include "platform/core/Types.h"
#include "platform/data/DataSet.h"

class TDBConnection;

class TParam {
public:
    explicit TParam(const QString &Name = QString());
    ~TParam();
    TParam(const TParam &);
    TParam &operator=(const TParam &);
    const QString &Name() const { return m_name; }
    const Variant &Value() const;
    void SetValue(const Variant &Value);
    void SetAsString(const QString &Value);
    void SetAsInteger(int32_t Value);
    void SetAsLargeInt(int64_t Value);
    void SetAsFloat(double Value);
    void SetAsCurrency(Currency Value);
    // Dates and times are sent as ISO text, as the fields store them.
    void SetAsDate(TDateTime Value);
    void SetAsTime(TDateTime Value);
    void SetAsDateTime(TDateTime Value);
    void SetAsBoolean(bool Value);
    void SetAsBlob(const QByteArray &Value);
    void Clear();
    bool IsNull() const;
    TSqlValue SqlValue() const;

private:
    QString m_name;
    std::unique_ptr<Variant> m_value;
    QByteArray m_blob;
    bool m_isBlob = false;
    TFieldType m_dataType = ftUnknown;
};

class TParams {
public:
    int Count() const { return int(m_items.size()); }
    TParam &Items(int Index);
    TParam *FindParam(const QString &Name);
    // "Parameter '%s' not found" when absent.
    TParam &ParamByName(const QString &Name);
    // Rebuilds the list from names, keeping the values of names kept.
    void Assign(const QStringList &Names);

private:
    std::vector<TParam> m_items;
};

class TQuery : public TDataSet {
    QUIRAMOR_CLASS(TQuery, TDataSet)
public:
    explicit TQuery(TComponent *AOwner = nullptr);
    ~TQuery() override;

    TDBConnection *Connection() const { return m_connection; }
    void SetConnection(TDBConnection *Value);
    const QString &SQL() const { return m_sql; }
    // Closes the dataset and reads the parameter names of the new text.
    void SetSQL(const QString &Value);
    TParams &Params() { return m_params; }
    TParam &ParamByName(const QString &Name) { return m_params.ParamByName(Name); }
    // Runs the text as a statement without result rows.
    void ExecSQL();
    qint64 RowsAffected() const { return m_rowsAffected; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool Value) { m_readOnly = Value; }
    // Not read-only, and the open result's columns come from one table.
    bool CanModify() const override;

protected:
    void InternalExecute(std::vector<TSqlColumn> &Columns) override;
    bool InternalFetch(TPackedRows &Rows) override;
    int InternalCountRows() override;
    void InternalClose() override { m_cursor.reset(); }
    std::vector<TSqlColumn> InternalDescribe() override;
    void InternalPost(bool Inserting, const TSqlRow *OldRow, TSqlRow &Row) override;
    void InternalDelete(const TSqlRow &Row) override;

private:
    friend class TDBConnection;
    TSqlConnection &Driver();
    TSqlRow ParamValues();
    QString UpdateTable() const;
    std::vector<int> TableColumns(const QString &Table) const;
    QString KeyCondition(const std::vector<int> &Columns, const TSqlRow &Row, TSqlRow &Params) const;
    void Run(const QString &Sql, const TSqlRow &Params, const char *Operation);
    void ReadBack(const QString &Table, const std::vector<int> &Columns, int KeyColumn, TSqlRow &Row);

    TDBConnection *m_connection = nullptr;
    // The run whose rows are being fetched.
    std::unique_ptr<TSqlStatement> m_cursor;
    QString m_sql;
    QString m_driverSql;      // the text with "?" in place of each ":name"
    QStringList m_paramOrder; // the name of each "?", in order
    TParams m_params;
    qint64 m_rowsAffected = 0;
    bool m_readOnly = false;
};

// A query that never writes.
class TReadOnlyQuery : public TQuery {
    QUIRAMOR_CLASS(TReadOnlyQuery, TQuery)
public:
    explicit TReadOnlyQuery(TComponent *AOwner = nullptr);
    bool CanModify() const override { return false; }
};

// Every row and column of one table.
class TTable : public TQuery {
    QUIRAMOR_CLASS(TTable, TQuery)
public:
    explicit TTable(TComponent *AOwner = nullptr);
    const QString &TableName() const { return m_tableName; }
    void SetTableName(const QString &Value);

private:
    QString m_tableName;
};

// The SQL text with each ":name" parameter replaced by "?", and the names in
// order; quoted texts, quoted names and comments are left alone.
QString ParseSqlParams(const QString &SQL, QStringList &Names);
