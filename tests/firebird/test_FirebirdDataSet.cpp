// Datasets over a real Firebird server on loopback (started by
// tools/firebird-server.sh): field classes and values of the server's
// types, parameters, and posts written back by key.
#include "common/Missing.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"
#include "platform/data/Connection.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"

#include <gtest/gtest.h>

namespace {

// Returns an empty string when the variable is not set, which SetUp uses to detect that there is
// no server.
QString Env(const char *name) { return qEnvironmentVariable(name); }

// Each test gets its own connection, configured from the environment, and a newly recreated
// PRODUTOS table, so no rows carry over between tests.
class FirebirdDataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Env("QUIRAMOR_FB_HOST").isEmpty())
            SKIP_MISSING("no Firebird server: start one with tools/firebird-server.sh start "
                         "and source its env file (tools/test.sh does both)");
        conn.SetProtocol(QStringLiteral("firebird-2.5"));
        conn.SetHostName(Env("QUIRAMOR_FB_HOST"));
        // toInt gives 0 for an unset or non-numeric port.
        conn.SetPort(Env("QUIRAMOR_FB_PORT").toInt());
        conn.SetDatabase(Env("QUIRAMOR_FB_DATABASE"));
        conn.SetUser(Env("QUIRAMOR_FB_USER"));
        conn.SetPassword(Env("QUIRAMOR_FB_PASSWORD"));
        // RECREATE drops any existing table before creating it. The columns cover each server type
        // whose field class the first test checks.
        conn.ExecuteDirect(QStringLiteral("RECREATE TABLE PRODUTOS (CODIGO INTEGER NOT NULL PRIMARY KEY, "
                                          "NOME VARCHAR(40) NOT NULL, UF CHAR(2), PRECO NUMERIC(15,2), "
                                          "CADASTRO DATE, HORA TIME, MOMENTO TIMESTAMP, FOTO BLOB SUB_TYPE 0, "
                                          "OBS BLOB SUB_TYPE 1, ATIVO BOOLEAN)"));
    }
    // Tests never delete the queries they get here; each query is created with owner passed as its
    // parent.
    TQuery *Query(const QString &sql)
    {
        auto *q = new TQuery(&owner);
        q->SetConnection(&conn);
        q->SetSQL(sql);
        return q;
    }
    // Reads the table through a fresh query, so it shows what the server holds rather than what a
    // test's dataset caches. The rows come in key order as "code:name" joined by commas, for
    // example "2:X,3:Y". The query is deleted because this is called many times.
    QString Nomes()
    {
        TQuery *q = Query(QStringLiteral("SELECT CODIGO, NOME FROM PRODUTOS ORDER BY CODIGO"));
        q->Open();
        QStringList out;
        for (; !q->Eof(); q->Next())
            out << q->Fields(0)->AsString() + u':' + q->Fields(1)->AsString();
        delete q;
        return out.join(u',');
    }

    TComponent owner;
    // owner is declared first, so conn is destroyed before owner.
    TDBConnection conn{&owner};
};

// Runs f and returns the message of the Exception it throws, or "<no error>" if nothing is thrown.
// Exceptions of other types pass through.
QString Msg(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST_F(FirebirdDataSetTest, FieldsAndValuesOfTheServerTypes)
{
    // Every column is filled through a named parameter, one setter per server type.
    TQuery *ins = Query(QStringLiteral("INSERT INTO PRODUTOS VALUES (:c, :n, :uf, :p, :d, :h, :m, :foto, :obs, :ativo)"));
    ins->ParamByName(QStringLiteral("c")).SetAsInteger(1);
    ins->ParamByName(QStringLiteral("n")).SetAsString(QStringLiteral("Pão de Açúcar"));
    ins->ParamByName(QStringLiteral("uf")).SetAsString(QStringLiteral("SP"));
    ins->ParamByName(QStringLiteral("p")).SetAsFloat(12.34);
    // A leap day, which the DATE column must keep exactly.
    ins->ParamByName(QStringLiteral("d")).SetAsDate(EncodeDate(2024, 2, 29));
    ins->ParamByName(QStringLiteral("h")).SetAsTime(EncodeTime(13, 45, 10, 0));
    ins->ParamByName(QStringLiteral("m")).SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0));
    // Four bytes with a zero among them, checked byte for byte when read back.
    ins->ParamByName(QStringLiteral("foto")).SetAsBlob(QByteArray("\xFF\xD8\x00\x01", 4));
    ins->ParamByName(QStringLiteral("obs")).SetAsString(QStringLiteral("memória"));
    ins->ParamByName(QStringLiteral("ativo")).SetAsBoolean(true);
    ins->ExecSQL();
    EXPECT_EQ(ins->RowsAffected(), 1);

    TQuery *q = Query(QStringLiteral("SELECT * FROM PRODUTOS"));
    q->Open();
    ASSERT_EQ(q->RecordCount(), 1);
    struct Want { const char *name; TClass cls; QString text; };
    // The expected texts assume a comma as decimal separator and day/month/year dates. FOTO is not
    // in this list; its bytes are compared separately below.
    const Want want[] = {
        {"CODIGO", TIntegerField::StaticClass(), QStringLiteral("1")},
        {"NOME", TWideStringField::StaticClass(), QStringLiteral("Pão de Açúcar")},
        {"UF", TWideStringField::StaticClass(), QStringLiteral("SP")},
        {"PRECO", TFMTBCDField::StaticClass(), QStringLiteral("12,34")},
        {"CADASTRO", TDateField::StaticClass(), QStringLiteral("29/02/2024")},
        {"HORA", TTimeField::StaticClass(), QStringLiteral("13:45:10")},
        {"MOMENTO", TSQLTimeStampField::StaticClass(), QStringLiteral("31/12/1999 23:59:58")},
        {"OBS", TWideMemoField::StaticClass(), QStringLiteral("memória")},
        {"ATIVO", TBooleanField::StaticClass(), QStringLiteral("True")},
    };
    for (const Want &w : want) {
        TField *f = q->FieldByName(QString::fromLatin1(w.name));
        EXPECT_EQ(f->ClassType(), w.cls) << w.name;
        EXPECT_EQ(f->AsString(), w.text) << w.name;
    }
    // CHAR(2) becomes a fixed-length string field of size 2.
    EXPECT_TRUE(static_cast<TStringField *>(q->FieldByName(QStringLiteral("UF")))->FixedChar());
    EXPECT_EQ(q->FieldByName(QStringLiteral("UF"))->Size(), 2);
    // The NOT NULL column gives a required field.
    EXPECT_TRUE(q->FieldByName(QStringLiteral("NOME"))->Required());
    EXPECT_EQ(static_cast<TBlobField *>(q->FieldByName(QStringLiteral("FOTO")))->AsBytes(), QByteArray("\xFF\xD8\x00\x01", 4));
    EXPECT_EQ(q->FieldByName(QStringLiteral("MOMENTO"))->AsDateTime(), EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0));
    // The search value is the stored name in capitals, so it matches only because the locate
    // ignores case.
    EXPECT_TRUE(q->Locate(QStringLiteral("NOME"), Variant(QStringLiteral("PÃO DE AÇÚCAR")), {loCaseInsensitive}));
}

TEST_F(FirebirdDataSetTest, PostsAreWrittenBackByKey)
{
    // The row is written directly, outside any dataset, so the edit below has to find it on the
    // server by its key.
    conn.ExecuteDirect(QStringLiteral("INSERT INTO PRODUTOS (CODIGO, NOME) VALUES (1, 'Ana')"));
    TQuery *q = Query(QStringLiteral("SELECT CODIGO, NOME, ATIVO, OBS FROM PRODUTOS ORDER BY CODIGO"));
    q->Open();
    q->Edit();
    q->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Ána Maria"));
    q->FieldByName(QStringLiteral("ATIVO"))->SetAsBoolean(false);
    q->FieldByName(QStringLiteral("OBS"))->SetAsString(QStringLiteral("observação"));
    // Writes the edited row back to the row with the same CODIGO. Nomes and the check query
    // confirm the write through separate queries.
    q->Post();
    q->Append();
    q->FieldByName(QStringLiteral("CODIGO"))->SetAsInteger(2);
    q->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Bia"));
    // Appending and posting sends an INSERT for the new key 2.
    q->Post();
    EXPECT_EQ(Nomes(), QStringLiteral("1:Ána Maria,2:Bia"));
    TQuery *check = Query(QStringLiteral("SELECT ATIVO, OBS FROM PRODUTOS WHERE CODIGO = 1"));
    check->Open();
    // The false value must be stored as a real boolean and not as NULL.
    EXPECT_FALSE(check->Fields(0)->IsNull());
    EXPECT_FALSE(check->Fields(0)->AsBoolean());
    EXPECT_EQ(check->Fields(1)->AsString(), QStringLiteral("observação"));

    // The server's own constraint: nothing is written and the insert stays.
    q->Append();
    // Key 1 already exists, so the server's primary-key constraint rejects this insert.
    q->FieldByName(QStringLiteral("CODIGO"))->SetAsInteger(1);
    q->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Repetido"));
    const QString msg = Msg([&] { q->Post(); });
    // The error message carries the failed INSERT statement and the name of the violated
    // constraint.
    EXPECT_TRUE(msg.contains(QStringLiteral("INSERT INTO \"PRODUTOS\""))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("PRIMARY"), Qt::CaseInsensitive)) << msg.toStdString();
    // The dataset stays in insert mode with its values, and Cancel then drops the rejected row.
    EXPECT_EQ(q->State(), dsInsert);
    q->Cancel();

    // Inside a transaction of the application's the failed post is undone
    // alone, and the rest waits for the commit.
    conn.StartTransaction();
    // Key 3 is posted inside the transaction, then the duplicate key 2 fails. Only the failed post
    // is undone, and the commit keeps key 3.
    q->Append();
    q->FieldByName(QStringLiteral("CODIGO"))->SetAsInteger(3);
    q->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Cid"));
    q->Post();
    q->Append();
    q->FieldByName(QStringLiteral("CODIGO"))->SetAsInteger(2);
    q->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Repetido"));
    EXPECT_TRUE(Msg([&] { q->Post(); }).contains(QStringLiteral("PRIMARY"), Qt::CaseInsensitive));
    q->Cancel();
    conn.Commit();
    EXPECT_EQ(Nomes(), QStringLiteral("1:Ána Maria,2:Bia,3:Cid"));

    q->First();
    // Deletes row 1 on the server, as the next Nomes call shows.
    q->Delete();
    EXPECT_EQ(Nomes(), QStringLiteral("2:Bia,3:Cid"));
    // Refresh re-reads the rows, leaving two rows with the cursor on the first, key 2.
    q->Refresh();
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("Bia"));
}

TEST_F(FirebirdDataSetTest, GeneratedKeysComeBackWithTheInsert)
{
    // The identity column numbers rows from 1, so the direct insert takes 1 and the appended row
    // must come back with 2.
    conn.ExecuteDirect(QStringLiteral("RECREATE TABLE CLIENTES (CLI_CODIGO BIGINT GENERATED BY DEFAULT AS IDENTITY "
                                      "PRIMARY KEY, CLI_NOME VARCHAR(200) NOT NULL)"));
    conn.ExecuteDirect(QStringLiteral("INSERT INTO CLIENTES (CLI_NOME) VALUES ('Ana')"));
    TQuery *q = Query(QStringLiteral("SELECT * FROM CLIENTES ORDER BY CLI_CODIGO"));
    q->Open();
    q->Append();
    q->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("Bia"));
    q->Post();
    // The generated key is already in the field after Post, without reopening the dataset.
    EXPECT_EQ(q->FieldByName(QStringLiteral("CLI_CODIGO"))->AsLargeInt(), 2);
    // Known, the key lets the new row be edited like any other.
    q->Edit();
    // This edit is written back by the key that the insert returned.
    q->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("Beatriz"));
    q->Post();

    // A cursor opened for update reads its rows like any query.
    TQuery *check = Query(QStringLiteral("SELECT CLI_CODIGO, CLI_NOME FROM CLIENTES ORDER BY CLI_CODIGO FOR UPDATE"));
    // The FOR UPDATE clause must not change how the rows are read.
    check->Open();
    QStringList rows;
    for (; !check->Eof(); check->Next())
        rows << check->Fields(0)->AsString() + u':' + check->Fields(1)->AsString();
    EXPECT_EQ(rows.join(u','), QStringLiteral("1:Ana,2:Beatriz"));

    // An INSERT ... RETURNING run as a query yields its one row.
    TQuery *ret = Query(QStringLiteral("INSERT INTO CLIENTES (CLI_NOME) VALUES ('Cid') RETURNING CLI_CODIGO"));
    ret->SetReadOnly(true);
    ret->Open();
    ASSERT_EQ(ret->RecordCount(), 1);
    // The third identity value, after 1 and 2 above.
    EXPECT_EQ(ret->Fields(0)->AsLargeInt(), 3);
}

// A report's forward reading keeps the server's cursor open between rows:
// a count, a post on the same connection and a second pass leave it whole.
TEST_F(FirebirdDataSetTest, ForwardReadingKeepsItsCursorAcrossWrites)
{
    for (int i = 1; i <= 4; ++i)
        conn.ExecuteDirect(QStringLiteral("INSERT INTO PRODUTOS (CODIGO, NOME) VALUES (%1, 'Nº %1')").arg(i));
    TQuery *q = Query(QStringLiteral("SELECT CODIGO, NOME FROM PRODUTOS ORDER BY CODIGO"));
    q->OpenForward();
    // The count is taken while the forward cursor stays open.
    EXPECT_EQ(q->RecordCount(), 4);
    // A second query edits a row on the same connection while q's cursor is still open.
    TQuery *w = Query(QStringLiteral("SELECT * FROM PRODUTOS WHERE CODIGO = 1"));
    w->Open();
    w->Edit();
    w->FieldByName(QStringLiteral("UF"))->SetAsString(QStringLiteral("SP"));
    w->Post();
    // Calls First before each pass, so a second call walks all four rows again rather than
    // resuming at the end.
    auto walk = [&] {
        QStringList out;
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0)->AsString() + u':' + q->Fields(1)->AsString();
        return out.join(u',');
    };
    EXPECT_EQ(walk(), QStringLiteral("1:Nº 1,2:Nº 2,3:Nº 3,4:Nº 4"));
    EXPECT_EQ(walk(), QStringLiteral("1:Nº 1,2:Nº 2,3:Nº 3,4:Nº 4"));
    // After the count, the write and both passes, the query is still in forward mode.
    EXPECT_TRUE(q->Forward());
}
