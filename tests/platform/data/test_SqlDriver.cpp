/*
 * Tests the SQL driver layer against an SQLite test file, a Firebird client that cannot connect,
 * and the packed row store that holds fetched rows. The SQLite tests open a connection, prepare
 * statements, bind positional values and fetch rows or column descriptions, and they check that
 * failures surface as EDatabaseError naming the file or statement. The Firebird tests cover only
 * failed attaches, the timeout path and the connect-string format. The packed-row tests add rows
 * through Append or through Begin, AddUtf8 and End, keep the returned start offsets, and read
 * values back by offset and column.
 */
#include "DataFixture.h"
#include "common/SilentServer.h"
#include "platform/core/Exceptions.h"
#include "platform/data/SqlDriver.h"

#include <QElapsedTimer>
#include <cstring>
#include <QThread>

using SqlDriverTest = DataFileTest;

TEST_F(SqlDriverTest, OpeningNeverCreatesAFile)
{
    // The path is in the fixture's directory but is never created, so the check after the catch
    // shows that opening did not create it.
    const QString missing = m_dir.filePath(QStringLiteral("nada.db3"));
    try {
        OpenSqliteConnection(missing);
        FAIL() << "opened a missing file";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nada.db3")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("o arquivo não existe ou não pode ser aberto")));
    }
    EXPECT_FALSE(QFile::exists(missing));

    // This file exists and can be opened, but its 4096 'x' bytes are not a database, so opening
    // must still throw rather than treat it as empty.
    const QString junk = m_dir.filePath(QStringLiteral("junk.db3"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_THROW(OpenSqliteConnection(junk), EDatabaseError);
}

TEST_F(SqlDriverTest, RoundTripsValuesThroughParameters)
{
    auto conn = OpenSqliteConnection(m_path);
    auto ins = conn->Prepare(QStringLiteral("INSERT INTO CLIENTES (CLI_NOME, CLI_SALARIO, CLI_GRUPO, CLI_FOTO, CLI_OBS) VALUES (?, ?, ?, ?, ?)"));
    // Five placeholders, so the five-value Bind below matches one to one.
    ASSERT_EQ(ins->ParamCount(), 5);
    const QString name = QStringLiteral("João Ação ü 日本");
    // One value of each kind: non-ASCII text, a double, an integer beyond 32 bits (2^40 =
    // 1099511627776), a blob with an embedded zero byte, and a default TSqlValue stored as NULL.
    ins->Bind({name, 1234.5, qint64(1) << 40, QByteArray("\0\1\2", 3), TSqlValue()});
    ins->Execute();
    EXPECT_EQ(ins->RowsAffected(), 1);
    const qint64 id = conn->LastInsertId();
    EXPECT_GT(id, 0);

    auto sel = conn->Prepare(QStringLiteral("SELECT CLI_CODIGO, CLI_NOME, CLI_SALARIO, CLI_GRUPO, CLI_FOTO, CLI_OBS FROM CLIENTES WHERE CLI_CODIGO = ?"));
    sel->Bind({id});
    sel->Execute();
    TSqlRow row;
    // Fetch fills row and returns true while rows remain; the WHERE on the new id matches one row,
    // so the second call returns false.
    ASSERT_TRUE(sel->Fetch(row));
    // std::get checks the variant alternative the driver chose for each column as well as its
    // value.
    EXPECT_EQ(std::get<qint64>(row[0]), id);
    EXPECT_EQ(std::get<QString>(row[1]), name);
    EXPECT_EQ(std::get<double>(row[2]), 1234.5);
    EXPECT_EQ(std::get<qint64>(row[3]), qint64(1) << 40);
    EXPECT_EQ(std::get<QByteArray>(row[4]), QByteArray("\0\1\2", 3));
    EXPECT_TRUE(SqlIsNull(row[5]));
    EXPECT_FALSE(sel->Fetch(row));
}

TEST_F(SqlDriverTest, DescribesColumnsFromTheSchema)
{
    auto conn = OpenSqliteConnection(m_path);
    auto sel = conn->Prepare(QStringLiteral("SELECT * FROM RECEBER"));
    const auto &cols = sel->Columns();
    // Only eight of the 16 columns are checked by name; the count covers the rest.
    ASSERT_EQ(cols.size(), 16u);
    struct Want { const char *name; TFieldType type; int size; bool notNull, pk, fixed = false; };
    const Want want[] = {
        {"REC_CODIGO", ftLargeint, 0, false, true},
        {"REC_CLIENTE", ftLargeint, 0, false, false},
        // Fixed length, yet a string type: readers tell strings by type.
        {"REC_CONTA", ftWideString, 30, false, false, true},
        {"REC_PARCELA", ftWideString, 5, false, false},
        {"REC_DT_EMISSAO", ftDate, 0, true, false},
        {"REC_HR_EMISSAO", ftTime, 0, true, false},
        {"REC_VR_TOTAL", ftFloat, 0, true, false},
        {"REC_OBS", ftWideString, 510, false, false},
    };
    for (const Want &w : want) {
        // Columns are found by name, so the test does not depend on their order in the table.
        auto it = std::find_if(cols.begin(), cols.end(), [&](const TSqlColumn &c) { return c.Name == QLatin1String(w.name); });
        ASSERT_NE(it, cols.end()) << w.name;
        EXPECT_EQ(it->DataType, w.type) << w.name;
        EXPECT_EQ(it->Size, w.size) << w.name;
        EXPECT_EQ(it->NotNull, w.notNull) << w.name;
        EXPECT_EQ(it->PrimaryKey, w.pk) << w.name;
        EXPECT_EQ(it->FixedChar, w.fixed) << w.name;
        EXPECT_EQ(it->TableName, QStringLiteral("RECEBER"));
    }
    // An unknown table makes Prepare itself throw, before any Execute.
    EXPECT_THROW(conn->Prepare(QStringLiteral("SELECT * FROM NADA")), EDatabaseError);
}

TEST_F(SqlDriverTest, ConstraintViolationNamesTheStatement)
{
    auto conn = OpenSqliteConnection(m_path);
    try {
        // CLI_NOME is left out, so the insert breaks a NOT NULL rule; the message must name both
        // the statement and that rule.
        conn->ExecuteDirect(QStringLiteral("INSERT INTO CLIENTES (CLI_APELIDO) VALUES ('x')"));
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("INSERT INTO CLIENTES")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NOT NULL")));
    }
    // The failed insert leaves the table empty.
    EXPECT_EQ(Scalar("SELECT count(*) FROM CLIENTES"), QStringLiteral("0"));
}

TEST(FirebirdDriverTest, FailsCleanlyWithoutLibraryOrServer)
{
    TFirebirdParams p;
    // A client library that cannot be loaded fails the attach, and the message names the library.
    p.ClientLibrary = QStringLiteral("libnao-existe-cliente.so.2");
    p.HostName = QStringLiteral("127.0.0.1");
    p.Database = QStringLiteral("/tmp/x.fdb");
    try {
        OpenFirebirdConnection(p);
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("libnao-existe-cliente.so.2")));
    }
    // Port 1 on the loopback host: nothing listens there.
    p.ClientLibrary.clear();
    p.Port = 1;
    p.User = QStringLiteral("SYSDBA");
    p.Password = QStringLiteral("quartzfog");
    try {
        OpenFirebirdConnection(p);
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Não foi possível conectar a \"127.0.0.1/1:/tmp/x.fdb\""))) << e.what();
    }
}

TEST(FirebirdDriverTest, SilentServerIsGivenUpWithinTheTimeOut)
{
    SilentServer servidor;
    // A port of 0 would mean the server could not listen.
    ASSERT_NE(servidor.Port(), 0);
    TFirebirdParams p;
    p.HostName = QStringLiteral("127.0.0.1");
    p.Port = servidor.Port();
    p.Database = QStringLiteral("/tmp/x.fdb");
    p.User = QStringLiteral("SYSDBA");
    p.Password = QStringLiteral("quartzfog");
    // Milliseconds, as the expected "300 ms" in the message shows.
    p.ConnectTimeout = 300;
    // Well past the 300 ms, so that a loaded machine under the address
    // checker keeps within it; an attempt that waits on the server for good
    // (the client library does not give up on its own) meets the server
    // closing at the bound and fails.
    constexpr qint64 limite = 10000;
    servidor.CloseAfter(limite);
    QElapsedTimer relogio;
    relogio.start();
    try {
        OpenFirebirdConnection(p);
        ADD_FAILURE() << "attached to a silent server";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Não foi possível conectar a \"127.0.0.1/%1:/tmp/x.fdb\": o servidor não "
                                              "respondeu em 300 ms").arg(p.Port));
    }
    // The driver's own timeout must end the attempt, well before the server closes at limite.
    EXPECT_LT(relogio.elapsed(), limite);
    servidor.StopWatch();
    // Closing the server resets the waiting connection; the abandoned
    // attempt then ends by itself.
    servidor.Close();
    // Up to 200 waits of 50 ms, about 10 s, for attaches left running after the timeout to end by
    // themselves.
    for (int i = 0; i < 200 && PendingFirebirdAttaches() > 0; ++i)
        QThread::msleep(50);
    EXPECT_EQ(PendingFirebirdAttaches(), 0);
}

TEST(FirebirdDriverTest, ConnectString)
{
    // With a port the form is host/port:database; port 0 drops the port (srv:x), and an empty host
    // leaves the database path alone.
    EXPECT_EQ(FirebirdConnectString(QStringLiteral("srv"), 3050, QStringLiteral("/d/x.fdb")), QStringLiteral("srv/3050:/d/x.fdb"));
    EXPECT_EQ(FirebirdConnectString(QStringLiteral("srv"), 0, QStringLiteral("x")), QStringLiteral("srv:x"));
    EXPECT_EQ(FirebirdConnectString(QString(), 0, QStringLiteral("/d/x.fdb")), QStringLiteral("/d/x.fdb"));
}

TEST(PackedRowsTest, ValuesSurviveBlockBoundaries)
{
    // Rows big enough to spill over into new blocks, mid-row included.
    const QByteArray big(700 * 1024, 'b');
    // Three five-column rows mixing every value kind; the 700 KiB blobs and the 300000-character
    // string push rows across block boundaries.
    const TSqlRow rows[] = {
        {qint64(-5), 2.5, QStringLiteral("ação"), TSqlValue(), big},
        {TSqlValue(), QString(), QByteArray("\0x", 2), qint64(1) << 62, -0.0},
        {QString(300000, QLatin1Char('t')), big, qint64(7), TSqlValue(), QStringLiteral("fim")},
    };
    TPackedRows packed;
    std::vector<quint64> starts;
    // Three rounds of three rows give nine; Append returns each row's start offset, kept in starts
    // for reading back.
    for (int round = 0; round < 3; ++round)
        for (const TSqlRow &r : rows)
            starts.push_back(packed.Append(r));
    ASSERT_EQ(packed.Count(), 9);
    for (size_t i = 0; i < starts.size(); ++i) {
        const TSqlRow &want = rows[i % 3];
        // Start(i) must give the same offset that Append returned for row i.
        EXPECT_EQ(packed.Start(int(i)), starts[i]);
        EXPECT_EQ(packed.Unpack(starts[i], 5), want) << i;
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(packed.IsNull(starts[i], c), SqlIsNull(want[size_t(c)])) << i << "/" << c;
    }
}

TEST(PackedRowsTest, RepeatedTextsReadAsTheirOwnBytes)
{
    // A column repeating its text is served from the last one read: what is
    // handed out must still be that row's text, empty and non-ASCII included.
    const char *texts[] = {"ação", "ação", "", "", "b", "ação", "açã", "açãx", "", "b"};
    TPackedRows packed;
    std::vector<quint64> starts;
    for (const char *t : texts) {
        // Begin(2) opens a two-column row, each AddUtf8 adds one column's UTF-8 bytes, and End
        // closes the row and returns its start.
        packed.Begin(2);
        packed.AddUtf8(t, int(std::strlen(t)));
        packed.AddUtf8("fixo", 4);
        starts.push_back(packed.End());
    }
    // Forward, then in an order that jumps back and forth.
    std::vector<size_t> order;
    for (size_t i = 0; i < starts.size(); ++i)
        order.push_back(i);
    // The second pass jumps around, for example 9 then 0, so a text cached from the last read must
    // not be handed out for a row with a different but similar text, such as "açã" after "açãx".
    for (size_t i : {9, 0, 2, 1, 3, 6, 7, 5, 4, 8})
        order.push_back(i);
    for (size_t i : order) {
        const QString want = QString::fromUtf8(texts[i], qsizetype(std::strlen(texts[i])));
        const TSqlValue got = packed.Value(starts[i], 0);
        // Index 3 is the QString alternative of TSqlValue, the one read by std::get below.
        ASSERT_EQ(got.index(), 3u) << i;
        EXPECT_EQ(std::get<QString>(got), want) << i;
        // Empty texts must match, in null-ness too, what QString::fromUtf8 makes from the same
        // zero bytes.
        EXPECT_EQ(std::get<QString>(got).isNull(), want.isNull()) << i;
        // Reading the second column each time puts a read of another column between reads of
        // column 0.
        EXPECT_EQ(std::get<QString>(packed.Value(starts[i], 1)), QStringLiteral("fixo")) << i;
    }
}
