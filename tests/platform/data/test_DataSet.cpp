/*
 * Checks the connection, query, field and data-link layer against a real SQLite file made fresh
 * for each test. Tests seed rows through the fixture's Exec, drive TQuery objects created by
 * NewQuery on the shared connection, and then check the file with Scalar, which goes around the
 * layer, so each assertion sees what actually reached disk. Msg turns a thrown Exception into its
 * message so tests can compare the layer's Portuguese error texts, or get "<no error>" when the
 * call returns normally. Every object parented by the fixture's owner is freed with the fixture,
 * so tests never delete what they create, except where deletion is itself under test.
 */
#include "DataFixture.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Streams.h"
#include "platform/core/Variant.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"

namespace {

class DataSetTest : public DataFileTest {
protected:
    void SetUp() override
    {
        DataFileTest::SetUp();
        // The connection is only configured here, never connected; queries opened through it
        // connect on demand.
        conn = new TDBConnection(&owner);
        conn->SetProtocol(QStringLiteral("sqlite-3"));
        conn->SetDatabase(m_path);
    }
    TQuery *NewQuery(const QString &sql)
    {
        // Parented by owner, so the returned pointer needs no delete; its lifetime is the test's.
        auto *q = new TQuery(&owner);
        q->SetConnection(conn);
        q->SetSQL(sql);
        return q;
    }
    void AddClient(const char *name, const char *cep = "01310100")
    {
        // Values are pasted into the SQL text, so names and postal codes passed here must not
        // contain a single quote.
        Exec(QByteArray("INSERT INTO CLIENTES (CLI_NOME, CLI_CEP) VALUES ('") + name + "', '" + cep + "')");
    }

    TComponent owner;
    TDBConnection *conn = nullptr;
};

// Only Exception is caught, so any other exception still fails the test. A normal return yields
// "<no error>", which no expected message equals, so a call that should throw shows up as a
// mismatch.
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

TEST_F(DataSetTest, ConnectionProtocols)
{
    struct Case { const char *protocol; QString database; QString library; const char *error; };
    // A null error marks the one case expected to connect. The others expect a missing file, an
    // unknown protocol, and a client library that cannot be loaded, whose name must appear in the
    // message.
    const Case cases[] = {
        {"sqlite-3", m_dir.filePath(QStringLiteral("falta.db3")), {}, "o arquivo não existe ou não pode ser aberto"},
        {"oracle-9", m_path, {}, "Protocolo de banco de dados desconhecido \"oracle-9\""},
        {"firebird-2.5", QStringLiteral("/tmp/x.fdb"), QStringLiteral("libsem-cliente.so.2"), "libsem-cliente.so.2"},
        {"sqlite-3", m_path, {}, nullptr},
    };
    for (const Case &c : cases) {
        // A fresh stack connection per case, so a failure in one case leaves nothing behind for
        // the next.
        TDBConnection db;
        db.SetProtocol(QString::fromLatin1(c.protocol));
        db.SetDatabase(c.database);
        db.SetClientLibrary(c.library);
        const QString msg = Msg([&] { db.Connect(); });
        if (c.error)
            EXPECT_TRUE(msg.contains(QString::fromUtf8(c.error))) << c.protocol << ": " << msg.toStdString();
        else
            EXPECT_TRUE(db.Connected()) << msg.toStdString();
    }
    // The failed sqlite open must not have created the missing file as a side effect.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("falta.db3"))));
}

TEST_F(DataSetTest, ConnectionFromALocalSettingsFile)
{
    const QString iniPath = m_dir.filePath(QStringLiteral("config-local.ini"));
    QFile ini(iniPath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Every key of the section is written, even though only some of them matter to a sqlite file.
    ini.write("[Banco_Dados]\nDatabase=" + m_path.toUtf8() + "\nHostName=localhost\nPassword=x\nPort=0\n"
              "Protocol=sqlite-3\nUser=SYSDBA\n");
    ini.close();
    TIniFile settings(iniPath);
    const QString section = QStringLiteral("Banco_Dados");
    TDBConnection db;
    db.SetDatabase(settings.ReadString(section, QStringLiteral("Database"), QString()));
    db.SetHostName(settings.ReadString(section, QStringLiteral("HostName"), QString()));
    db.SetPassword(settings.ReadString(section, QStringLiteral("Password"), QString()));
    db.SetPort(settings.ReadInteger(section, QStringLiteral("Port"), 0));
    db.SetProtocol(settings.ReadString(section, QStringLiteral("Protocol"), QString()));
    db.SetUser(settings.ReadString(section, QStringLiteral("User"), QString()));
    EXPECT_FALSE(db.Connected());
    TQuery q;
    q.SetConnection(&db);
    q.SetSQL(QStringLiteral("SELECT * FROM EMPRESA"));
    q.Open(); // connects on demand
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(q.RecordCount(), 1);
    // Disconnecting closes the datasets that use the connection, so the query is no longer active.
    db.Disconnect();
    EXPECT_FALSE(q.Active());
}

TEST_F(DataSetTest, LockedDatabaseFailsThePostAndKeepsTheEdit)
{
    AddClient("Ana");
    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM CLIENTES"));
    q->Open();
    sqlite3 *other = nullptr;
    // A second raw handle takes an exclusive lock, so the layer's UPDATE cannot write until it is
    // released.
    ASSERT_EQ(sqlite3_open_v2(m_path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    q->Edit();
    q->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("Bia"));
    const QString msg = Msg([&] { q->Post(); });
    // The message names the failing statement as well as the lock, so the user can see which write
    // failed.
    EXPECT_TRUE(msg.contains(QStringLiteral("UPDATE \"CLIENTES\""))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("o arquivo está em uso por outro programa"))) << msg.toStdString();
    // A failed Post leaves the dataset in edit state with the typed value kept, which lets the
    // same Post be retried at 174 once the lock is gone.
    EXPECT_EQ(q->State(), dsEdit);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    q->Post();
    EXPECT_EQ(Scalar("SELECT CLI_NOME FROM CLIENTES"), QStringLiteral("Bia"));
}

TEST_F(DataSetTest, FieldsFollowTheDeclaredTypes)
{
    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM RECEBER"));
    q->Open();
    struct Want { const char *name; TClass cls; };
    // Each column must be given the field class that matches its declared type, for example the
    // code as a large integer and the dates and times as their own field classes.
    const Want want[] = {
        {"REC_CODIGO", TLargeintField::StaticClass()},
        {"REC_CONTA", TWideStringField::StaticClass()},
        {"REC_DT_EMISSAO", TDateField::StaticClass()},
        {"REC_HR_EMISSAO", TTimeField::StaticClass()},
        {"REC_VR_TOTAL", TFloatField::StaticClass()},
        {"REC_OBS", TWideStringField::StaticClass()},
    };
    for (const Want &w : want)
        EXPECT_EQ(q->FieldByName(QString::fromLatin1(w.name))->ClassType(), w.cls) << w.name;
    EXPECT_EQ(q->FieldCount(), 16);
    // The lower-case name still finds the field, so FieldByName ignores case.
    EXPECT_TRUE(q->FieldByName(QStringLiteral("rec_vr_total"))->Required());
    EXPECT_EQ(q->FieldByName(QStringLiteral("REC_PARCELA"))->Size(), 5);
    EXPECT_TRUE(static_cast<TStringField *>(q->FieldByName(QStringLiteral("REC_CONTA")))->FixedChar());
    // An unknown name throws with its name quoted rather than returning null.
    EXPECT_EQ(Msg([&] { q->FieldByName(QStringLiteral("NADA")); }), QStringLiteral("Campo 'NADA' não encontrado"));
    EXPECT_TRUE(Msg([&] { NewQuery(QStringLiteral("SELECT * FROM NADA"))->Open(); }).contains(QStringLiteral("no such table: NADA")));

    TQuery *cli = NewQuery(QStringLiteral("SELECT * FROM CLIENTES"));
    // Update reads the column definitions by itself; the check at 204 shows the query stays
    // closed.
    cli->FieldDefs().Update(); // without opening
    EXPECT_EQ(cli->FieldDefs().Count(), 36);
    EXPECT_EQ(cli->FieldDefs().Find(QStringLiteral("CLI_NOME"))->Size, 200);
    EXPECT_FALSE(cli->Active());
}

TEST_F(DataSetTest, EditOnEmptyInsertsAndPostReadsTheKeyBack)
{
    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM CLIENTES"));
    q->Open();
    ASSERT_TRUE(q->IsEmpty());
    EXPECT_TRUE(q->Eof());
    q->Edit();
    // Edit on an empty dataset starts an insert instead, so callers can use a single Edit for both
    // the first and the later writes.
    EXPECT_EQ(q->State(), dsInsert);
    q->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("Maria José"));
    // A leap day, checked at 222 to be stored as ISO text '1980-02-29'.
    q->FieldByName(QStringLiteral("CLI_NASCIMENTO"))->SetAsDateTime(EncodeDate(1980, 2, 29));
    q->FieldByName(QStringLiteral("CLI_SALARIO"))->SetAsFloat(1500.25);
    q->Post();
    EXPECT_EQ(q->State(), dsBrowse);
    // After the insert, Post reads the key the database generated back into the record.
    const int64_t code = q->FieldByName(QStringLiteral("CLI_CODIGO"))->AsLargeInt();
    EXPECT_GT(code, 0);
    EXPECT_EQ(Scalar("SELECT CLI_NASCIMENTO FROM CLIENTES"), QStringLiteral("1980-02-29"));
    EXPECT_EQ(Scalar("SELECT CLI_NOME FROM CLIENTES"), QStringLiteral("Maria José"));

    // Later documents overwrite the same row.
    q->Edit();
    EXPECT_EQ(q->State(), dsEdit);
    q->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("Outro"));
    q->Post();
    // Count and name in one value: "1/Outro" shows the second Post updated the row rather than
    // inserting another.
    EXPECT_EQ(Scalar("SELECT count(*) || '/' || CLI_NOME FROM CLIENTES"), QStringLiteral("1/Outro"));

    // Cancel drops the change; Delete removes the row.
    q->Edit();
    q->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("Descartado"));
    q->Cancel();
    EXPECT_EQ(q->FieldByName(QStringLiteral("CLI_NOME"))->AsString(), QStringLiteral("Outro"));
    q->Delete();
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_EQ(Scalar("SELECT count(*) FROM CLIENTES"), QStringLiteral("0"));
    // After the last row is deleted the dataset is in browse state, where setting a field throws.
    EXPECT_EQ(Msg([&] { q->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("x")); }),
              QStringLiteral("O conjunto de dados não está em edição nem em inclusão"));
}

TEST_F(DataSetTest, FailedPostLeavesTheTableUnchanged)
{
    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM RECEBER ORDER BY REC_CODIGO ASC"));
    // Fields created before Open fix the field list, so only these four exist, as checked at 258.
    auto *total = new TFloatField(&owner);
    total->SetFieldName(QStringLiteral("REC_VR_TOTAL"));
    total->SetDisplayLabel(QStringLiteral("Vr. Total"));
    total->SetRequired(true);
    total->SetDataSet(q);
    for (const char *name : {"REC_CODIGO", "REC_DT_EMISSAO", "REC_HR_EMISSAO"}) {
        // The other three are made with the class for ftWideString, even though their columns are
        // a number, a date and a time.
        TField *f = static_cast<TField *>(DefaultFieldClass(ftWideString)->Create(&owner));
        f->SetFieldName(QString::fromLatin1(name));
        f->SetDataSet(q);
    }
    q->Open();
    EXPECT_EQ(q->FieldCount(), 4);
    q->Append();
    q->FieldByName(QStringLiteral("REC_DT_EMISSAO"))->SetAsString(QStringLiteral("2024-01-01"));
    q->FieldByName(QStringLiteral("REC_HR_EMISSAO"))->SetAsString(QStringLiteral("10:00:00"));
    // The required check runs before any SQL and names the field by its display label, not its
    // column name.
    EXPECT_EQ(Msg([&] { q->Post(); }), QStringLiteral("O campo 'Vr. Total' precisa ter um valor"));
    EXPECT_EQ(q->State(), dsInsert);
    // Without the required flag the database's own constraint speaks.
    total->SetRequired(false);
    const QString msg = Msg([&] { q->Post(); });
    EXPECT_TRUE(msg.contains(QStringLiteral("INSERT INTO \"RECEBER\""))) << msg.toStdString();
    // The database's error carries the INSERT text along with its own constraint message.
    EXPECT_TRUE(msg.contains(QStringLiteral("NOT NULL constraint failed: RECEBER.REC_VR_TOTAL"))) << msg.toStdString();
    EXPECT_EQ(q->State(), dsInsert);
    // Both failed Posts left the table empty and the dataset still inserting, so the same record
    // can be posted once the value is set.
    EXPECT_EQ(Scalar("SELECT count(*) FROM RECEBER"), QStringLiteral("0"));
    total->SetAsFloat(10);
    q->Post();
    // The value 10 is stored as a real, so sqlite prints it back as "10.0".
    EXPECT_EQ(Scalar("SELECT REC_VR_TOTAL FROM RECEBER"), QStringLiteral("10.0"));
}

TEST_F(DataSetTest, CursorEofBofAndBookmarks)
{
    // The totals are 1, 2, 3 in key order, so each row's total equals its RecNo, which 300 uses to
    // prove the cursor's record really changed.
    for (int i = 1; i <= 3; ++i)
        Exec(QByteArray("INSERT INTO RECEBER (REC_DT_EMISSAO, REC_HR_EMISSAO, REC_VR_TOTAL) VALUES ('2024-01-01', '10:00:00', ") + QByteArray::number(i) + ")");
    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM RECEBER ORDER BY REC_CODIGO ASC"));
    q->Open();
    TField *total = q->FieldByName(QStringLiteral("REC_VR_TOTAL"));
    struct Step { std::function<void()> move; int recNo; bool bof, eof; };
    // Each step applies its move and then expects RecNo, Bof and Eof. Next past the last row keeps
    // RecNo 3 and only sets Eof, and MoveBy(-5) from record 2 stops at record 1 with Bof set.
    const Step steps[] = {
        {[] {}, 1, true, false},
        {[&] { q->Next(); }, 2, false, false},
        {[&] { q->Last(); }, 3, false, false},
        {[&] { q->Next(); }, 3, false, true},  // past the last row
        {[&] { q->Next(); }, 3, false, true},
        {[&] { q->Prior(); }, 2, false, false},
        {[&] { q->MoveBy(-5); }, 1, true, false},
        {[&] { q->SetRecNo(3); }, 3, false, false},
    };
    int i = 0;
    for (const Step &s : steps) {
        s.move();
        EXPECT_EQ(q->RecNo(), s.recNo) << "step " << i;
        EXPECT_EQ(q->Bof(), s.bof) << "step " << i;
        EXPECT_EQ(q->Eof(), s.eof) << "step " << i;
        EXPECT_EQ(total->AsInteger(), s.recNo) << "step " << i;
        ++i;
    }
    // A bookmark survives moves and an insert before it.
    q->SetRecNo(2);
    // The bookmark marks the row whose total is 2.
    const TBookmark mark = q->GetBookmark();
    q->First();
    // Insert at the first record puts the new row in front, so the marked row moves from RecNo 2
    // to 3, as checked at 317.
    q->Insert();
    q->FieldByName(QStringLiteral("REC_DT_EMISSAO"))->SetAsString(QStringLiteral("2024-01-01"));
    q->FieldByName(QStringLiteral("REC_HR_EMISSAO"))->SetAsString(QStringLiteral("10:00:00"));
    total->SetAsFloat(9);
    q->Post();
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_TRUE(q->BookmarkValid(mark));
    // The new row, at RecNo 1, sorts before the mark, so the comparison gives -1.
    EXPECT_EQ(q->CompareBookmarks(q->GetBookmark(), mark), -1);
    q->GotoBookmark(mark);
    EXPECT_EQ(total->AsInteger(), 2);
    EXPECT_EQ(q->RecNo(), 3);
    EXPECT_EQ(q->RecordCount(), 4);
    // After GotoBookmark the cursor is on the marked row, so this deletes it and the mark becomes
    // invalid.
    q->Delete();
    EXPECT_FALSE(q->BookmarkValid(mark));
    EXPECT_EQ(Msg([&] { q->GotoBookmark(mark); }), QStringLiteral("Registro não encontrado"));
}

TEST_F(DataSetTest, LocateAndLookupFields)
{
    AddClient("Ana Souza", "01310100");
    AddClient("Bruno Lima", "20040002");
    // The first row's client 2 exists; the second points at 99, which has no client, to test the
    // unmatched case.
    Exec("INSERT INTO RECEBER (REC_CLIENTE, REC_DT_EMISSAO, REC_HR_EMISSAO, REC_VR_TOTAL) VALUES (2, '2024-01-01', '10:00:00', 1), (99, '2024-01-01', '10:00:00', 2)");
    TQuery *cli = NewQuery(QStringLiteral("SELECT * FROM CLIENTES"));
    TQuery *rec = NewQuery(QStringLiteral("SELECT * FROM RECEBER ORDER BY REC_CODIGO ASC"));
    struct LookupDef { const char *name, *result, *mask; };
    // Each lookup field maps REC_CLIENTE to CLI_CODIGO in cli. The second reuses a client column
    // name and adds an edit mask, so "20040002" displays as "20.040-002".
    for (const LookupDef &d : {LookupDef{"ClienteNome", "CLI_NOME", ""}, LookupDef{"CLI_CEP", "CLI_CEP", "99.999-999;0;_"}}) {
        auto *f = new TWideStringField(&owner);
        f->SetFieldName(QString::fromLatin1(d.name));
        f->SetFieldKind(fkLookup);
        f->SetLookupDataSet(cli);
        f->SetKeyFields(QStringLiteral("REC_CLIENTE"));
        f->SetLookupKeyFields(QStringLiteral("CLI_CODIGO"));
        f->SetLookupResultField(QString::fromLatin1(d.result));
        f->SetEditMask(QString::fromLatin1(d.mask));
        f->SetDataSet(rec);
    }
    // The lookup source is opened first; the receivables read their lookup values from it on open.
    cli->Open();
    rec->Open();
    // 16 table columns followed by the 2 lookup fields, so index 16 is the first lookup.
    EXPECT_EQ(rec->FieldCount(), 18); // the columns, then the lookup fields
    EXPECT_EQ(rec->Fields(16)->FieldName(), QStringLiteral("ClienteNome"));
    ASSERT_EQ(cli->RecNo(), 1);
    EXPECT_EQ(rec->FieldByName(QStringLiteral("ClienteNome"))->AsString(), QStringLiteral("Bruno Lima"));
    EXPECT_EQ(rec->FieldByName(QStringLiteral("CLI_CEP"))->DisplayText(), QStringLiteral("20.040-002"));
    // Resolving a lookup must not move the source dataset's cursor.
    EXPECT_EQ(cli->RecNo(), 1); // the clients' cursor did not move
    rec->Next();
    // Key 99 has no match: the lookup is null and its masked display is empty, not an empty mask.
    EXPECT_TRUE(rec->FieldByName(QStringLiteral("ClienteNome"))->IsNull());
    EXPECT_EQ(rec->FieldByName(QStringLiteral("CLI_CEP"))->DisplayText(), QString());

    struct Find { const char *key; TLocateOptions opts; int recNo; };
    // recNo 0 marks a search expected to fail. Only the case-insensitive search finds "bruno
    // lima", and "ANA" matches "Ana Souza" only as a case-insensitive prefix.
    const Find finds[] = {
        {"bruno lima", {loCaseInsensitive}, 2},
        {"bruno lima", {}, 0},
        {"ANA", {loCaseInsensitive, loPartialKey}, 1},
        {"Carla", {loCaseInsensitive}, 0},
    };
    for (const Find &f : finds) {
        // Each search starts from the first record, so RecNo afterwards reflects this search
        // alone.
        cli->First();
        const bool found = cli->Locate(QStringLiteral("CLI_NOME"), Variant(QString::fromUtf8(f.key)), f.opts);
        EXPECT_EQ(found, f.recNo != 0) << f.key;
        if (found) {
            EXPECT_EQ(cli->RecNo(), f.recNo) << f.key;
        }
    }
    EXPECT_EQ(VarToStr(cli->Lookup(QStringLiteral("CLI_CODIGO"), Variant(int32_t(1)), QStringLiteral("CLI_NOME"))), QStringLiteral("Ana Souza"));
    // A key with no match yields a null Variant rather than an exception.
    EXPECT_TRUE(cli->Lookup(QStringLiteral("CLI_CODIGO"), Variant(int32_t(7)), QStringLiteral("CLI_NOME")).IsNull());
}

TEST_F(DataSetTest, DisplayText)
{
    Exec("INSERT INTO CLIENTES (CLI_NOME, CLI_SALARIO, CLI_NASCIMENTO, CLI_TELEFONE, CLI_CEP, CLI_FOTO) "
         "VALUES ('X', 1234.5, '1975-12-03', '11987654321', '01310100', x'FF00')");
    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM CLIENTES"));
    q->Open();
    struct Case { const char *field, *displayFormat, *editMask, *display, *text; };
    // Each case gives the display format, the edit mask, the expected DisplayText, and the
    // expected Text used for editing. For example the salary 1234.5 displays as "1.234,50" and
    // edits as "1234,5". A mask with ";1" keeps its literals in Text, while the ";0" masks leave
    // only digits.
    const Case cases[] = {
        {"CLI_CODIGO", "0000", "", "0001", "1"},
        {"CLI_SALARIO", "#,##0.00", "", "1.234,50", "1234,5"},
        {"CLI_NASCIMENTO", "", "!99/99/0000;1;_", "03/12/1975", "03/12/1975"},
        {"CLI_NASCIMENTO", "dd 'de' mmmm 'de' yyyy", "", "03 de dezembro de 1975", "03/12/1975"},
        {"CLI_TELEFONE", "", "(99) 999999999;0;_", "(11) 987654321", "11987654321"},
        {"CLI_CEP", "", "99999-999;0;_", "01310-100", "01310100"},
        {"CLI_APELIDO", "", "99999-999;0;_", "", ""},
        {"CLI_FOTO", "", "", "(BLOB)", "(BLOB)"},
    };
    for (const Case &c : cases) {
        TField *f = q->FieldByName(QString::fromLatin1(c.field));
        // Both properties are set on every case, so the second CLI_NASCIMENTO case replaces the
        // first case's mask with its format.
        f->SetDisplayFormat(QString::fromUtf8(c.displayFormat));
        f->SetEditMask(QString::fromUtf8(c.editMask));
        EXPECT_EQ(f->DisplayText(), QString::fromUtf8(c.display)) << c.field;
        EXPECT_EQ(f->Text(), QString::fromUtf8(c.text)) << c.field;
    }
    auto *money = static_cast<TFloatField *>(q->FieldByName(QStringLiteral("CLI_SALARIO")));
    money->SetDisplayFormat(QString());
    // With no display format, the currency flag alone gives the "R$" form with two decimals.
    money->SetCurrency(true);
    EXPECT_EQ(money->DisplayText(), QStringLiteral("R$ 1.234,50"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("CLI_LIMITE"))->DisplayText(), QString());
    // AsString of a blob gives its raw bytes as Latin-1 characters; the length 2 keeps the zero
    // byte.
    EXPECT_EQ(q->FieldByName(QStringLiteral("CLI_FOTO"))->AsString(), QString::fromLatin1("\xFF\x00", 2));
}

TEST_F(DataSetTest, ValuesBlobsAndParameters)
{
    TQuery *ins = NewQuery(QStringLiteral("INSERT INTO RECIBOS (RECIBO_NUMERO, RECIBO_VALOR, RECIBO_CLIENTE, RECIBO_EXTENSO, RECIBO_DATA, RECIBO_REFERENTE) "
                                          "VALUES (:num, :valor, :cli, :ext, :data, :ref)"));
    // The six parameters are found when the SQL is set, before anything runs.
    ASSERT_EQ(ins->Params().Count(), 6);
    // ":num" in the SQL is reached as "NUM", so parameter names ignore case.
    ins->ParamByName(QStringLiteral("NUM")).SetAsInteger(7);
    ins->ParamByName(QStringLiteral("valor")).SetAsFloat(33.35);
    ins->ParamByName(QStringLiteral("cli")).SetAsInteger(1);
    ins->ParamByName(QStringLiteral("ext")).SetAsString(QStringLiteral("trinta e três reais"));
    ins->ParamByName(QStringLiteral("data")).SetAsDate(EncodeDate(2024, 5, 6));
    // The value holds a quote and a colon, but as a bound parameter it is stored verbatim, as 419
    // checks.
    ins->ParamByName(QStringLiteral("ref")).SetAsString(QStringLiteral("a: ':x' fica"));
    ins->ExecSQL();
    EXPECT_EQ(ins->RowsAffected(), 1);
    EXPECT_EQ(Scalar("SELECT RECIBO_DATA || '|' || RECIBO_REFERENTE FROM RECIBOS"), QStringLiteral("2024-05-06|a: ':x' fica"));

    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM RECIBOS WHERE RECIBO_NUMERO = :n"));
    q->ParamByName(QStringLiteral("n")).SetAsInteger(7);
    q->Open();
    ASSERT_EQ(q->RecordCount(), 1);
    const Variant v = q->FieldByName(QStringLiteral("RECIBO_DATA"))->Value();
    // A date column reads back as a varDate Variant whose raw double equals what EncodeDate made.
    EXPECT_EQ(v.VarType(), varDate);
    EXPECT_EQ(v.RawDouble(), EncodeDate(2024, 5, 6));
    EXPECT_EQ(q->FieldByName(QStringLiteral("RECIBO_NUMERO"))->Value().VarType(), varInt64);
    EXPECT_EQ(q->FieldByName(QStringLiteral("RECIBO_VALOR"))->AsCurrency(), Currency::FromScaled(333500));

    TQuery *e = NewQuery(QStringLiteral("SELECT * FROM EMPRESA"));
    e->Open();
    auto *logo = dynamic_cast<TBlobField *>(e->FieldByName(QStringLiteral("EMP_IMAGEM")));
    ASSERT_NE(logo, nullptr);
    // The explicit length keeps the embedded zero byte, which the C-string constructor would cut
    // off.
    const QByteArray jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
    TMemoryStream in;
    in.WriteBuffer(jpeg);
    e->Edit();
    logo->LoadFromStream(&in);
    e->Post();
    // Close and reopen forces the blob to be read back from the file, and reopening makes new
    // field objects, so the pointer is fetched again.
    e->Close();
    e->Open();
    logo = static_cast<TBlobField *>(e->FieldByName(QStringLiteral("EMP_IMAGEM")));
    TMemoryStream out;
    logo->SaveToStream(&out);
    // Writing left the position at the end; it must be rewound before ReadRest.
    out.SetPosition(0);
    EXPECT_EQ(out.ReadRest(), jpeg);
}

TEST_F(DataSetTest, ReplaceableHandlersChainAndRestore)
{
    AddClient("Ana");
    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM CLIENTES"));
    QStringList log;
    q->SetAfterOpen([&](TDataSet *) { log << QStringLiteral("app-open"); });
    q->SetBeforeClose([&](TDataSet *) { log << QStringLiteral("app-close"); });

    // A reader chains itself in front of the application's handlers...
    const TDataSetNotifyEvent savedOpen = q->AfterOpen();
    const TDataSetNotifyEvent savedClose = q->BeforeClose();
    const TDataSetNotifyEvent savedRefresh = q->AfterRefresh();
    // The link logs before calling the saved AfterOpen, but after calling the saved BeforeClose.
    q->SetAfterOpen([&, savedOpen](TDataSet *ds) { log << QStringLiteral("link-open"); if (savedOpen) savedOpen(ds); });
    q->SetBeforeClose([&, savedClose](TDataSet *ds) { if (savedClose) savedClose(ds); log << QStringLiteral("link-close"); });
    // The application set no AfterRefresh, so savedRefresh is empty and the null check is what
    // keeps this from failing.
    q->SetAfterRefresh([&, savedRefresh](TDataSet *ds) { log << QStringLiteral("link-refresh"); if (savedRefresh) savedRefresh(ds); });
    q->Open();
    q->Refresh();
    q->Close();
    // The expected order shows each link running around the application's handler, with no app
    // entry for refresh.
    EXPECT_EQ(log.join(QLatin1Char(',')), QStringLiteral("link-open,app-open,link-refresh,app-close,link-close"));

    // ...and puts them back afterwards.
    q->SetAfterOpen(savedOpen);
    q->SetBeforeClose(savedClose);
    q->SetAfterRefresh(savedRefresh);
    log.clear();
    q->Open();
    q->Refresh();
    q->Close();
    // Once the saved handlers are restored, only the application's entries remain and the refresh
    // leaves no trace.
    EXPECT_EQ(log.join(QLatin1Char(',')), QStringLiteral("app-open,app-close"));
}

TEST_F(DataSetTest, EventsCalcFieldsAndRefresh)
{
    AddClient("Ana");
    AddClient("Bia");
    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM CLIENTES"));
    auto *calc = new TWideStringField(&owner);
    calc->SetFieldName(QStringLiteral("Rotulo"));
    // A calculated field, filled by OnCalcFields whenever the record changes and refused any
    // direct write, as 512 checks.
    calc->SetFieldKind(fkCalculated);
    calc->SetDataSet(q);
    q->SetOnCalcFields([](TDataSet *ds) {
        ds->FieldByName(QStringLiteral("Rotulo"))->SetAsString(QStringLiteral("#") + ds->FieldByName(QStringLiteral("CLI_NOME"))->AsString());
    });
    QStringList log;
    // The factory captures the log by reference and the name pointer by value, so each handler
    // logs its own name.
    auto logger = [&](const char *name) { return [&log, name](TDataSet *) { log << QString::fromLatin1(name); }; };
    q->SetBeforePost(logger("BeforePost"));
    q->SetAfterPost(logger("AfterPost"));
    q->SetBeforeInsert(logger("BeforeInsert"));
    q->SetAfterInsert(logger("AfterInsert"));
    q->SetAfterScroll(logger("AfterScroll"));
    // OnNewRecord is where defaults go: the status set here is already visible right after Append,
    // as 507 checks.
    q->SetOnNewRecord([&](TDataSet *ds) { log << QStringLiteral("OnNewRecord"); ds->FieldByName(QStringLiteral("CLI_STATUS"))->SetAsInteger(1); });
    q->Open();
    EXPECT_EQ(calc->AsString(), QStringLiteral("#Ana"));
    q->Next();
    EXPECT_EQ(calc->AsString(), QStringLiteral("#Bia"));
    log.clear();
    q->Append();
    EXPECT_EQ(q->FieldByName(QStringLiteral("CLI_STATUS"))->AsInteger(), 1);
    q->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("Cid"));
    EXPECT_EQ(calc->AsString(), QStringLiteral("#Cid")); // recalculated on change
    q->Post();
    // Append runs the insert events, then the scroll to the new row, then the post events, in this
    // order.
    EXPECT_EQ(log.join(QLatin1Char(',')), QStringLiteral("BeforeInsert,OnNewRecord,AfterInsert,AfterScroll,BeforePost,AfterPost"));
    EXPECT_EQ(Msg([&] { calc->SetAsString(QStringLiteral("x")); }), QStringLiteral("O campo 'Rotulo' não pode ser alterado"));

    // Refresh sees rows written elsewhere and stays on the same record.
    q->SetRecNo(2);
    Exec("UPDATE CLIENTES SET CLI_NOME = 'Beatriz' WHERE CLI_CODIGO = 2");
    Exec("DELETE FROM CLIENTES WHERE CLI_CODIGO = 1");
    q->Refresh();
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->FieldByName(QStringLiteral("CLI_NOME"))->AsString(), QStringLiteral("Beatriz"));
    EXPECT_EQ(calc->AsString(), QStringLiteral("#Beatriz"));

    // A row deleted by someone else cannot be updated silently.
    Exec("DELETE FROM CLIENTES");
    q->Edit();
    q->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("Fantasma"));
    // The UPDATE changes no row because the table is now empty, and that is reported rather than
    // ignored.
    EXPECT_TRUE(Msg([&] { q->Post(); }).contains(QStringLiteral("O registro não foi encontrado para alteração")));
    // Cancel leaves the failed edit so the dataset ends in browse state.
    q->Cancel();
}

TEST_F(DataSetTest, DataSourceLinksFollowCursorAndState)
{
    AddClient("Ana");
    AddClient("Bia");
    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM CLIENTES"));
    TDataSource ds;
    ds.SetDataSet(q);

    // An edit control: shows the field, pushes its text back before a post.
    struct Edit {
        TFieldDataLink link;
        QString text;
        int changes = 0, states = 0;
    } edit;
    edit.link.SetFieldName(QStringLiteral("CLI_NOME"));
    // The field is null while the link is inactive, so the text falls back to empty then.
    edit.link.OnDataChange = [&] { ++edit.changes; edit.text = edit.link.Field() ? edit.link.Field()->AsString() : QString(); };
    // Runs when the link must write its pending text into the field before a post.
    edit.link.OnUpdateData = [&] { edit.link.Field()->SetAsString(edit.text); };
    edit.link.OnEditingChange = [&] { ++edit.states; };
    edit.link.SetDataSource(&ds);
    EXPECT_FALSE(edit.link.Active());

    int stateChanges = 0;
    ds.SetOnStateChange([&](TObject *) { ++stateChanges; });
    q->Open();
    EXPECT_TRUE(edit.link.Active());
    EXPECT_EQ(edit.text, QStringLiteral("Ana"));
    q->Next();
    EXPECT_EQ(edit.text, QStringLiteral("Bia"));

    // Typing: the control asks for edit state, then the navigator moves on,
    // which posts the pending text.
    ASSERT_TRUE(edit.link.Edit());
    EXPECT_EQ(q->State(), dsEdit);
    edit.text = QStringLiteral("Bianca");
    // Marks the text as changed; without it the post caused by the scroll would not fetch the new
    // text.
    edit.link.Modified();
    // Moving the cursor posts the pending edit first, which writes "Bianca" to row 2, and then
    // shows row 1.
    q->First();
    EXPECT_EQ(q->State(), dsBrowse);
    EXPECT_EQ(Scalar("SELECT CLI_NOME FROM CLIENTES WHERE CLI_CODIGO = 2"), QStringLiteral("Bianca"));
    EXPECT_EQ(edit.text, QStringLiteral("Ana"));
    // Two editing changes: into edit state and back out after the post.
    EXPECT_EQ(edit.states, 2);
    // At least open, edit and the return to browse reach the data source.
    EXPECT_GE(stateChanges, 3);

    // While controls are disabled nothing reaches them; enabling catches up.
    const int before = edit.changes;
    q->DisableControls();
    q->Next();
    // While controls are disabled the move sends nothing to the link.
    EXPECT_EQ(edit.changes, before);
    q->EnableControls();
    // Enabling sends one change for the current record, row 2, now holding the posted "Bianca".
    EXPECT_EQ(edit.text, QStringLiteral("Bianca"));

    q->Close();
    EXPECT_FALSE(edit.link.Active());
    EXPECT_EQ(edit.link.Field(), nullptr);
    delete q; // the source lets go of a freed dataset
    // Deleting the dataset clears the data source's pointer to it.
    EXPECT_EQ(ds.DataSet(), nullptr);
}

TEST_F(DataSetTest, DestroyingAnOpenDataSetCallsNoHandlers)
{
    int calls = 0;
    auto *form = new TComponent;
    auto *q = new TQuery(form);
    auto *db = new TDBConnection(form); // freed first: it lets go of the query
    db->SetProtocol(QStringLiteral("sqlite-3"));
    db->SetDatabase(m_path);
    q->SetConnection(db);
    q->SetSQL(QStringLiteral("SELECT * FROM EMPRESA"));
    q->SetBeforeClose([&](TDataSet *) { ++calls; });
    q->SetAfterClose([&](TDataSet *) { ++calls; });
    q->Open();
    // Deleting the form frees the connection and the query while the query is open; neither close
    // handler may run during destruction.
    delete form;
    EXPECT_EQ(calls, 0);
}

TEST_F(DataSetTest, AWriteMatchingSeveralRowsChangesNone)
{
    // Without a key a record is found by all its values; twins match both.
    Exec("CREATE TABLE SEM_CHAVE (NOME VARCHAR(20), VALOR DOUBLE); "
         "INSERT INTO SEM_CHAVE VALUES ('Ana', 1), ('Ana', 1), ('Bia', 2)");
    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM SEM_CHAVE"));
    q->Open();
    struct Case { bool autoCommit; std::function<void()> write; const char *error; };
    // Each case writes to one of the two identical 'Ana' rows: an update and a delete under
    // auto-commit, then an update inside a transaction.
    const Case cases[] = {
        {true, [&] { q->Edit(); q->FieldByName(QStringLiteral("VALOR"))->SetAsFloat(5); q->Post(); }, "2 registros correspondem ao registro; a alteração"},
        {true, [&] { q->Delete(); }, "2 registros correspondem ao registro; a exclusão"},
        // Inside a running transaction the failed write is undone alone.
        {false, [&] { q->Edit(); q->FieldByName(QStringLiteral("VALOR"))->SetAsFloat(5); q->Post(); }, "2 registros correspondem ao registro; a alteração"},
    };
    for (const Case &c : cases) {
        conn->SetAutoCommit(c.autoCommit);
        // The first record is one of the twin 'Ana' rows, which both match its values.
        q->First();
        const QString msg = Msg(c.write);
        EXPECT_TRUE(msg.contains(QString::fromUtf8(c.error))) << msg.toStdString();
        // Cancel clears any edit left by the failed Post before the next case.
        q->Cancel();
        conn->SetAutoCommit(true);
        // After every case all three rows are unchanged, so a write matching several rows changed
        // none of them.
        EXPECT_EQ(Scalar("SELECT group_concat(NOME || VALOR, ',') FROM SEM_CHAVE"), QStringLiteral("Ana1.0,Ana1.0,Bia2.0")) << c.error;
    }
    // A unique row is still written, and within a transaction it waits for the commit.
    conn->SetAutoCommit(false);
    // The last record is the single 'Bia' row, which its values match exactly once.
    q->Last();
    q->Edit();
    q->FieldByName(QStringLiteral("VALOR"))->SetAsFloat(3);
    q->Post();
    // With auto-commit off the post is not committed yet, so the separate connection still sees
    // 2.0 until Commit.
    EXPECT_EQ(Scalar("SELECT VALOR FROM SEM_CHAVE WHERE NOME = 'Bia'"), QStringLiteral("2.0"));
    conn->Commit();
    EXPECT_EQ(Scalar("SELECT VALOR FROM SEM_CHAVE WHERE NOME = 'Bia'"), QStringLiteral("3.0"));
}

TEST(SqlParamsTest, ColonsInQuotesAndCommentsAreNoParameters)
{
    // Each case gives the input SQL, the text expected to reach the driver, and the parameter
    // names joined by commas. Colons inside quotes, brackets, backticks and comments stay as they
    // are, '::' is no parameter, and unterminated quotes or comments leave the rest untouched.
    const struct { const char *sql, *driverSql, *names; } cases[] = {
        {"SELECT ':a', \":b\", `:c`, [:d] FROM T WHERE X = :e", "SELECT ':a', \":b\", `:c`, [:d] FROM T WHERE X = ?", "e"},
        {"SELECT 'it''s :x' || :y", "SELECT 'it''s :x' || ?", "y"},
        {"SELECT 1 -- :a here\nFROM T WHERE X = :b", "SELECT 1 -- :a here\nFROM T WHERE X = ?", "b"},
        {"SELECT /* :a\n:b */ 1 WHERE X = :c AND Y = :c", "SELECT /* :a\n:b */ 1 WHERE X = ? AND Y = ?", "c,c"},
        {"SELECT x::text, :p_1 FROM T", "SELECT x::text, ? FROM T", "p_1"},
        {"SELECT 'a:b' -- :x", "SELECT 'a:b' -- :x", ""},
        {"SELECT 1 /* :x unterminated", "SELECT 1 /* :x unterminated", ""},
        {"SELECT ':x unterminated", "SELECT ':x unterminated", ""},
        {"SELECT x, :", "SELECT x, :", ""},
    };
    for (const auto &c : cases) {
        QStringList names;
        EXPECT_EQ(ParseSqlParams(QString::fromLatin1(c.sql), names), QString::fromLatin1(c.driverSql)) << c.sql;
        EXPECT_EQ(names.join(u','), QString::fromLatin1(c.names)) << c.sql;
    }
}

TEST_F(DataSetTest, TransactionsCommitOrRollBack)
{
    TQuery *ins = NewQuery(QStringLiteral("INSERT INTO CLIENTES (CLI_NOME) VALUES (:nome)"));
    auto insere = [&](const char *nome) {
        ins->ParamByName(QStringLiteral("nome")).SetAsString(QString::fromLatin1(nome));
        ins->ExecSQL();
    };
    conn->StartTransaction();
    insere("DESFEITO");
    // Only one transaction may be active, so a second start throws while the first is still open.
    EXPECT_EQ(Msg([&] { conn->StartTransaction(); }), QStringLiteral("Já existe uma transação ativa"));
    conn->Rollback();
    // Rollback removed the insert made inside the transaction.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CLIENTES"), QStringLiteral("0"));
    conn->StartTransaction();
    insere("MANTIDO");
    conn->Commit();
    EXPECT_EQ(Scalar("SELECT group_concat(CLI_NOME) FROM CLIENTES"), QStringLiteral("MANTIDO"));
    // Without a transaction there is nothing to end.
    EXPECT_EQ(Msg([&] { conn->Rollback(); }), QStringLiteral("Nenhuma transação ativa"));
    EXPECT_EQ(Msg([&] { conn->Commit(); }), QStringLiteral("Nenhuma transação ativa"));
    // With auto-commit off, a rollback drops the work since the last commit
    // and a new transaction begins at once.
    conn->SetAutoCommit(false);
    insere("SEM AUTO");
    conn->Rollback();
    // The rollback above began a new transaction, so this insert waits for the Commit below.
    insere("SEGUNDO");
    conn->Commit();
    conn->SetAutoCommit(true);
    // Only the committed inserts remain, in key order.
    EXPECT_EQ(Scalar("SELECT group_concat(CLI_NOME, '|') FROM (SELECT CLI_NOME FROM CLIENTES ORDER BY CLI_CODIGO)"),
              QStringLiteral("MANTIDO|SEGUNDO"));
}

// Reading forward holds two rows, yet every move a report makes (and the
// ones it never makes) lands where a buffered dataset would.
TEST_F(DataSetTest, ForwardReadingMovesLikeTheBuffer)
{
    // Row i has total i and an observation ending in i, so 723 and 724 can check both the value
    // and the text of each row.
    for (int i = 1; i <= 5; ++i)
        Exec(QByteArray("INSERT INTO RECEBER (REC_DT_EMISSAO, REC_HR_EMISSAO, REC_VR_TOTAL, REC_OBS) VALUES "
                        "('2024-01-01', '10:00:00', ") + QByteArray::number(i) + ", 'observação nº " + QByteArray::number(i) + "')");
    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM RECEBER ORDER BY REC_CODIGO ASC"));
    q->OpenForward();
    TField *total = q->FieldByName(QStringLiteral("REC_VR_TOTAL"));
    TField *obs = q->FieldByName(QStringLiteral("REC_OBS"));
    TBookmark second;
    // Besides position and ends, each step checks whether the query is still reading forward. One
    // Prior stays forward, since the previous row is still held, but two Priors need rows already
    // passed and switch it to buffered.
    struct Step { const char *what; std::function<void()> move; int recNo; bool bof, eof, forward; };
    const Step steps[] = {
        {"open", [] {}, 1, true, false, true},
        {"next", [&] { q->Next(); second = q->GetBookmark(); }, 2, false, false, true},
        {"next", [&] { q->Next(); }, 3, false, false, true},
        {"back one", [&] { q->Prior(); }, 2, false, false, true},
        {"forward again", [&] { q->Next(); }, 3, false, false, true},
        {"skip", [&] { q->MoveBy(2); }, 5, false, false, true},
        {"past the end", [&] { q->Next(); }, 5, false, true, true},
        {"second pass", [&] { q->First(); }, 1, true, false, true},
        {"bookmark behind", [&] { q->Last(); q->GotoBookmark(second); }, 2, false, false, true},
        {"last", [&] { q->Last(); }, 5, false, false, true},
        {"back two", [&] { q->Prior(); q->Prior(); }, 3, false, false, false},
        {"buffered now", [&] { q->Next(); }, 4, false, false, false},
    };
    for (const Step &s : steps) {
        s.move();
        EXPECT_EQ(q->RecNo(), s.recNo) << s.what;
        EXPECT_EQ(q->Bof(), s.bof) << s.what;
        EXPECT_EQ(q->Eof(), s.eof) << s.what;
        EXPECT_EQ(q->Forward(), s.forward) << s.what;
        EXPECT_EQ(total->AsInteger(), s.recNo) << s.what;
        EXPECT_EQ(obs->AsString(), QStringLiteral("observação nº %1").arg(s.recNo)) << s.what;
    }
    EXPECT_EQ(q->RecordCount(), 5);
    // The bookmark of row 2 sorts before the current row 4.
    EXPECT_EQ(q->CompareBookmarks(second, q->GetBookmark()), -1);
    q->Close();

    // Whatever needs rows already passed reads the whole result first and
    // keeps the cursor on its record. (Each open makes new fields.)
    auto field = [&](const char *name) { return q->FieldByName(QString::fromLatin1(name)); };
    struct Reader { const char *what; std::function<void()> act; int recNo; };
    const Reader readers[] = {
        {"recno backwards", [&] { q->SetRecNo(1); }, 1},
        {"locate", [&] { EXPECT_TRUE(q->Locate(QStringLiteral("REC_VR_TOTAL"), Variant(2))); }, 2},
        {"lookup", [&] { EXPECT_EQ(q->Lookup(QStringLiteral("REC_VR_TOTAL"), Variant(1), QStringLiteral("REC_OBS")).ToString(),
                                   QStringLiteral("observação nº 1")); }, 4},
        {"edit", [&] { q->Edit(); field("REC_OBS")->SetAsString(QStringLiteral("mudada")); q->Post(); }, 4},
        {"refresh", [&] { q->Refresh(); }, 4},
    };
    for (const Reader &r : readers) {
        q->OpenForward();
        q->MoveBy(3);
        r.act();
        EXPECT_FALSE(q->Forward()) << r.what;
        EXPECT_EQ(q->RecNo(), r.recNo) << r.what;
        EXPECT_EQ(field("REC_VR_TOTAL")->AsInteger(), r.recNo) << r.what;
        EXPECT_EQ(q->RecordCount(), 5) << r.what;
        q->Close();
    }
    // The edit made while reading forward reached the file on row 4.
    EXPECT_EQ(Scalar("SELECT REC_OBS FROM RECEBER WHERE REC_VR_TOTAL = 4"), QStringLiteral("mudada"));
}

TEST_F(DataSetTest, ForwardReadingCountsPassesAndWrites)
{
    for (int i = 1; i <= 3; ++i)
        Exec(QByteArray("INSERT INTO RECEBER (REC_DT_EMISSAO, REC_HR_EMISSAO, REC_VR_TOTAL) VALUES ('2024-01-01', '10:00:00', ")
             + QByteArray::number(i) + ")");
    // With a minimum of 2, only the rows with totals 2 and 3 qualify.
    TQuery *q = NewQuery(QStringLiteral("SELECT * FROM RECEBER WHERE REC_VR_TOTAL >= :minimo ORDER BY REC_CODIGO"));
    q->ParamByName(QStringLiteral("minimo")).SetAsInteger(2);
    auto walk = [&] {
        QStringList seen;
        // A walk starts with First, so each walk is a full new pass over the result.
        for (q->First(); !q->Eof(); q->Next())
            seen << q->FieldByName(QStringLiteral("REC_VR_TOTAL"))->AsString();
        return seen.join(QLatin1Char(','));
    };
    q->OpenForward();
    // A write on the same connection while the query's run is under way
    // lands, and the walk goes on.
    TQuery *w = NewQuery(QStringLiteral("SELECT * FROM CLIENTES"));
    w->Open();
    w->Append();
    w->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("Durante"));
    w->Post();
    // The other query's post, on the same connection, landed while the forward run was still open.
    EXPECT_EQ(Scalar("SELECT CLI_NOME FROM CLIENTES"), QStringLiteral("Durante"));
    // Before the end the count is another run of the query, which leaves
    // the walk alone.
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_EQ(walk(), QStringLiteral("2,3"));
    // A second full walk gives the same rows, so First restarts the forward pass.
    EXPECT_EQ(walk(), QStringLiteral("2,3"));
    EXPECT_EQ(q->RecordCount(), 2);
    q->Close();

    // No rows: at both ends at once, and every move stays there.
    q->ParamByName(QStringLiteral("minimo")).SetAsInteger(100);
    q->OpenForward();
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_EQ(q->RecordCount(), 0);
    // On an empty result each of these moves leaves both Bof and Eof set and RecNo at 0.
    for (const auto &move : std::initializer_list<std::function<void()>>{[&] { q->Next(); }, [&] { q->Last(); },
                                                                          [&] { q->First(); }, [&] { q->Prior(); }}) {
        move();
        EXPECT_TRUE(q->Eof() && q->Bof());
        EXPECT_EQ(q->RecNo(), 0);
    }
    q->Close();
    // A query that fails leaves the dataset closed.
    q->SetSQL(QStringLiteral("SELECT * FROM NAO_EXISTE"));
    // Opening a missing table throws, and the check at 801 shows the dataset was left closed.
    EXPECT_NE(Msg([&] { q->OpenForward(); }), QStringLiteral("<no error>"));
    EXPECT_FALSE(q->Active());
}
