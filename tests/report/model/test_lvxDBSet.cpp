/*
 * Tests the report's dataset layer: the base dataset's counted navigation and events, values
 * supplied by handlers of the user dataset, field aliases, the process-wide dataset list and
 * lookup by user name, storage in templates, and TlvxDBDataset walking an application dataset over
 * SQLite. The DBSetTest fixture fills CLIENTES and RECEBER, binds a query to a TDataSource and
 * binds that to a link with the user name Receber. The link's report reference collects field
 * errors, each prefixed with the object that TRunReport names. A run is Initialize, First, Next
 * until Eof, then Finalize; during it the application's dataset handlers still fire, and
 * afterwards they are in place again with the cursor where the run left it. Msg turns the error of
 * one step into text for the checks.
 */
#include "ModelFixtures.h"
#include "platform/data/DataFixture.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxXMLSerializer.h"

#include <atomic>
#include <thread>

#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/core/Variant.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Colors.h"
#include "report/model/lvxClass.h"

#include <QImage>

namespace {

// Runs f and returns the message of the Exception it throws, or <no error> when nothing is thrown;
// exceptions of other types are not caught here.
QString Msg(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// A report that says which object it is evaluating.
class TRunReport : public TTestReport {
public:
    explicit TRunReport(TComponent *AOwner = nullptr) : TTestReport(AOwner) {}
    // Errors are prefixed with this name, and tests change Cur to make later errors carry another
    // prefix.
    QString CurObject() const override { return Cur; }
    QString Cur = QStringLiteral("Memo1");
};

// Copies the process-wide list in its current order, read by position.
QList<TlvxDataSet *> globalDataSets()
{
    QList<TlvxDataSet *> out;
    TlvxGlobalDataSetList *list = lvxGlobalDataSetList();
    for (int i = 0; i < list->Count(); ++i)
        out << static_cast<TlvxDataSet *>(list->Items(i));
    return out;
}

} // namespace

// ---------------------------------------------------------------- base dataset

TEST(lvxDataSet, UserNameFollowsTheFirstNameOnly)
{
    TlvxUserDataSet ds;
    EXPECT_TRUE(ds.UserName().isEmpty());
    // The first name given also becomes the user name while the user name is empty; later renames
    // leave it alone.
    ds.SetName(QStringLiteral("Receber"));
    EXPECT_EQ(ds.UserName(), QStringLiteral("Receber"));
    ds.SetName(QStringLiteral("Pagar"));
    EXPECT_EQ(ds.UserName(), QStringLiteral("Receber"));

    // Blank names fail with the string table's text and keep the old name;
    // blanks around a real name are kept.
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\r\n ")}) {
        // The string table has no text for "prInvProp": the key is the text.
        EXPECT_EQ(Msg([&] { ds.SetUserName(blank); }), QStringLiteral("prInvProp"));
        EXPECT_EQ(ds.UserName(), QStringLiteral("Receber"));
    }
    // Blanks around a real name are kept as they are.
    ds.SetUserName(QStringLiteral(" Clientes "));
    EXPECT_EQ(ds.UserName(), QStringLiteral(" Clientes "));
}

TEST(lvxDataSet, CountedRangeNavigation)
{
    TlvxUserDataSet ds;
    int nexts = 0, firsts = 0, priors = 0;
    ds.OnNext = [&](TObject *s) { EXPECT_EQ(s, &ds); ++nexts; };
    ds.OnFirst = [&](TObject *) { ++firsts; };
    ds.OnPrior = [&](TObject *) { ++priors; };
    ds.SetRangeEnd(reCount);
    ds.SetRangeEndCount(3);
    ds.First();
    QList<int> seen;
    while (!ds.Eof()) {
        seen << ds.RecNo();
        ds.Next();
    }
    // With a count of 3, First and two calls to Next visit records 0 to 2. The third Next reaches
    // Eof without firing OnNext or moving, so RecNo stays 2 and nexts is 2.
    EXPECT_EQ(seen, (QList<int>{0, 1, 2}));
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(nexts, 2);
    EXPECT_EQ(firsts, 1);
    ds.Prior();
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(priors, 1);
    // First starts over.
    ds.First();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 0);

    // A count of 0 is at Eof straight after First.
    ds.SetRangeEndCount(0);
    ds.First();
    EXPECT_TRUE(ds.Eof());

    // Without a counted range the base never ends by itself.
    ds.SetRangeEnd(reLast);
    ds.First();
    for (int i = 0; i < 5; ++i)
        ds.Next();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5);

    // The end check may be overridden either way.
    ds.SetRangeEnd(reCount);
    ds.SetRangeEndCount(2);
    int rows = 0;
    // The handler decides Eof on its own, here after 4 rows although the count is 2.
    ds.OnCheckEOF = [&](TObject *, bool &Eof) { Eof = rows >= 4; };
    for (ds.First(); !ds.Eof(); ds.Next())
        ++rows;
    EXPECT_EQ(rows, 4);
}

TEST(lvxDataSet, RecordCountOfTheBase)
{
    struct Case { TlvxRangeBegin b; TlvxRangeEnd e; int count; };
    // Only rbFirst with reCount reports the count; every other range makes the base answer 0.
    const Case cases[] = {{rbFirst, reCount, 7}, {rbCurrent, reCount, 0}, {rbFirst, reLast, 0}, {rbFirst, reCurrent, 0}};
    for (const Case &c : cases) {
        TlvxUserDataSet ds;
        ds.SetRangeBegin(c.b);
        ds.SetRangeEnd(c.e);
        ds.SetRangeEndCount(7);
        EXPECT_EQ(ds.RecordCount(), c.count) << c.b << "/" << c.e;
    }
}

TEST(lvxDataSet, UserDataSetValuesComeFromItsEvents)
{
    TlvxUserDataSet ds;
    // With no handlers, a field reads as Null, with empty text, width 10 and numeric type.
    EXPECT_TRUE(ds.GetValue(QStringLiteral("X")).IsNull());
    EXPECT_EQ(ds.DisplayText(QStringLiteral("X")), QString());
    EXPECT_EQ(ds.DisplayWidth(QStringLiteral("X")), 10);
    EXPECT_EQ(ds.FieldType(QStringLiteral("X")), fftNumeric);
    EXPECT_FALSE(ds.IsBlobField(QStringLiteral("X")));

    QStringList seenByNew;
    ds.OnGetValue = [](const QString &Name, Variant &Value) {
        if (Name == QLatin1String("Nome"))
            Value = Variant(QStringLiteral("Ana"));
    };
    // OnNewGetValue runs after OnGetValue and sees its result: Ana for Nome, Null for Valor.
    ds.OnNewGetValue = [&](TObject *Sender, const QString &Name, Variant &Value) {
        EXPECT_EQ(Sender, &ds);
        seenByNew << (Value.IsNull() ? QStringLiteral("null") : Value.ToString());
        if (Name == QLatin1String("Valor"))
            Value = Variant(int32_t(12));
    };
    EXPECT_EQ(ds.Value(QStringLiteral("Nome")).ToString(), QStringLiteral("Ana"));
    EXPECT_EQ(ds.Value(QStringLiteral("Valor")).ToInt32(), 12);
    EXPECT_EQ(seenByNew, (QStringList{QStringLiteral("Ana"), QStringLiteral("null")}));
    // Each handler gets a fresh Null for the text; the last one decides.
    seenByNew.clear();
    EXPECT_EQ(ds.DisplayText(QStringLiteral("Nome")), QString());
    EXPECT_EQ(ds.DisplayText(QStringLiteral("Valor")), QStringLiteral("12"));
    EXPECT_EQ(seenByNew, (QStringList{QStringLiteral("null"), QStringLiteral("null")}));

    // Field names come from the Fields lines, and HasField ignores letter case.
    ds.Fields()->SetText(QStringLiteral("Nome\nValor\nFoto"));
    EXPECT_EQ(ds.FieldsCount(), 3);
    EXPECT_TRUE(ds.HasField(QStringLiteral("VALOR")));
    EXPECT_FALSE(ds.HasField(QStringLiteral("Data")));
    TStringList list;
    list.Add(QStringLiteral("old"));
    // GetFieldList replaces whatever the list held before.
    ds.GetFieldList(&list);
    EXPECT_EQ(list.Text(), ds.Fields()->Text());

    TObject *target = nullptr;
    ds.OnIsBlobField = [](TObject *, const QString &Name) { return Name == QLatin1String("Foto"); };
    ds.OnGetBlobValue = [&](TObject *, const QString &, TObject *AssignTo) { target = AssignTo; };
    EXPECT_TRUE(ds.IsBlobField(QStringLiteral("Foto")));
    EXPECT_FALSE(ds.IsBlobField(QStringLiteral("Nome")));
    TMemoryStream stream;
    ds.AssignBlobTo(QStringLiteral("Foto"), &stream);
    EXPECT_EQ(target, &stream);
}

TEST(lvxDataSet, FieldAliases)
{
    TlvxDBDataset ds;
    struct Case { const char *arg, *alias, *field; };
    // Without aliases, GetAlias gives back its argument.
    for (const Case &c : {Case{"rec_documento", "rec_documento", "rec_documento"}, Case{"Documento", "Documento", "Documento"}})
        EXPECT_EQ(ds.GetAlias(QString::fromLatin1(c.arg)), QString::fromLatin1(c.alias));
    // Each line maps a field to an alias at its first equals sign, so the alias of REC_VALOR is
    // Valor=Total.
    ds.FieldAliases()->SetText(QStringLiteral("REC_DOCUMENTO=Documento\nREC_VALOR=Valor=Total"));
    const Case cases[] = {
        {"rec_documento", "Documento", "rec_documento"},
        {"DOCUMENTO", "DOCUMENTO", "REC_DOCUMENTO"},
        {"REC_VALOR", "Valor=Total", "REC_VALOR"},
        {"valor=total", "valor=total", "REC_VALOR"},
        {"Outro", "Outro", "Outro"},
    };
    // GetAlias maps a field to its alias and ConvertAlias maps an alias to its field, both
    // ignoring letter case. A name that is not on the matching side passes through unchanged, as
    // DOCUMENTO does for GetAlias.
    for (const Case &c : cases) {
        EXPECT_EQ(ds.GetAlias(QString::fromLatin1(c.arg)), QString::fromLatin1(c.alias)) << c.arg;
        EXPECT_EQ(ds.ConvertAlias(QString::fromLatin1(c.arg)), QString::fromLatin1(c.field)) << c.arg;
    }
}

// ---------------------------------------------------------------- process-wide list

TEST(lvxGlobalDataSetList, DatasetsJoinInCreationOrderAndLeave)
{
    // Other tests may have left datasets in the list, so counts here are taken relative to before.
    const int before = lvxGlobalDataSetList()->Count();
    auto *a = new TlvxUserDataSet;
    auto *b = new TlvxDBDataset;
    QList<TlvxDataSet *> all = globalDataSets();
    ASSERT_EQ(all.size(), before + 2);
    EXPECT_EQ(all[before], a);
    EXPECT_EQ(all[before + 1], b);
    delete a;
    all = globalDataSets();
    EXPECT_EQ(all.size(), before + 1);
    EXPECT_FALSE(all.contains(a));
    delete b;
    EXPECT_EQ(lvxGlobalDataSetList()->Count(), before);

    // Owned datasets leave with their owner.
    {
        TTestReport report;
        // The report owns this dataset, so leaving the scope frees it and removes it from the
        // list.
        new TlvxUserDataSet(&report);
        EXPECT_EQ(lvxGlobalDataSetList()->Count(), before + 1);
    }
    EXPECT_EQ(lvxGlobalDataSetList()->Count(), before);
}

// Datasets leave in any order, as the templates that own them are freed
// (the newer first, or the older, or one by one in between), and the list
// read by position in between is always the ones left, in creation order.
TEST(lvxGlobalDataSetList, DatasetsLeaveInAnyOrderAndTheRestKeepTheirOrder)
{
    // As vectors: two empty lists of this Qt do not compare cleanly.
    const auto listed = [] {
        const QList<TlvxDataSet *> all = globalDataSets();
        return std::vector<TlvxDataSet *>(all.begin(), all.end());
    };
    const std::vector<TlvxDataSet *> before = listed();
    std::vector<TlvxDataSet *> older, newer;
    for (int i = 0; i < 50; ++i)
        older.push_back(new TlvxUserDataSet);
    for (int i = 0; i < 50; ++i)
        newer.push_back(new TlvxUserDataSet);
    std::vector<TlvxDataSet *> left = before;
    left.insert(left.end(), older.begin(), older.end());
    left.insert(left.end(), newer.begin(), newer.end());
    ASSERT_EQ(listed(), left);
    const auto indexIn = [](const std::vector<TlvxDataSet *> &List, TlvxDataSet *d) {
        const auto it = std::find(List.begin(), List.end(), d);
        return it == List.end() ? -1 : int(it - List.begin());
    };
    const auto leave = [&](TlvxDataSet *d) {
        left.erase(std::find(left.begin(), left.end(), d));
        delete d;
    };
    // Every other one of the newer, then the rest of them from the last;
    // the older from the first, reading the list after some.
    for (size_t i = 0; i < newer.size(); i += 2)
        leave(newer[i]);
    EXPECT_EQ(listed(), left);
    for (size_t i = newer.size(); i-- > 0;)
        if (i % 2)
            leave(newer[i]);
    EXPECT_EQ(listed(), left);
    for (size_t i = 0; i < older.size(); ++i) {
        leave(older[i]);
        if (i % 7 == 0) {
            EXPECT_EQ(listed(), left);
            // IndexOf of the last older dataset equals its position among those left, so positions
            // shift down as earlier datasets leave.
            EXPECT_EQ(lvxGlobalDataSetList()->IndexOf(older.back()), indexIn(left, older.back()));
        }
    }
    EXPECT_EQ(listed(), before);
    EXPECT_EQ(lvxGlobalDataSetList()->IndexOf(older[0]), -1);
    // Reading one position past the remaining datasets throws EListError.
    EXPECT_THROW(lvxGlobalDataSetList()->Items(int(before.size())), EListError);
}

TEST(lvxGlobalDataSetList, LookupByUserName)
{
    TTestReport other, mine;
    TComponent form;
    auto *foreign = new TlvxUserDataSet(&other);
    foreign->SetUserName(QStringLiteral("Clientes"));
    auto *own = new TlvxUserDataSet(&mine);
    own->SetUserName(QStringLiteral("Clientes"));
    auto *app1 = new TlvxUserDataSet(&form);
    app1->SetUserName(QStringLiteral("Receber"));
    auto *app2 = new TlvxUserDataSet(&form);
    app2->SetUserName(QStringLiteral("receber"));
    TlvxUserDataSet fallback;

    struct Case { const char *name; TlvxComponent *report; TlvxDataSet *expected; };
    const Case cases[] = {
        {"Clientes", &mine, own},        // the other report's dataset is skipped
        {"CLIENTES", &other, foreign},
        {"RECEBER", &mine, app1},        // the first created wins
        {"Recibos", &mine, &fallback},   // no match: the default
        {"Clientes", nullptr, &fallback}, // no report: the default, unsearched
        {"", &mine, nullptr},            // no name: nothing, default or not
    };
    for (const Case &c : cases)
        EXPECT_EQ(lvxFindGlobalDataSet(&fallback, QString::fromLatin1(c.name), c.report), c.expected) << c.name;
    // A report element that is not the report itself does not filter.
    TTestView view(&mine);
    // The view is not the report, so no filtering happens and foreign, created first, is returned.
    EXPECT_EQ(lvxFindGlobalDataSet(nullptr, QStringLiteral("Clientes"), &view), foreign);
}

TEST(lvxGlobalDataSetList, ListFillerOffersEnabledNamedDatasets)
{
    TComponent form;
    auto *named = new TlvxUserDataSet(&form);
    named->SetUserName(QStringLiteral("Empresa"));
    auto *unnamed = new TlvxUserDataSet(&form);
    auto *disabled = new TlvxUserDataSet(&form);
    disabled->SetUserName(QStringLiteral("Recibos"));
    disabled->SetEnabled(false);
    TStringList list;
    list.Add(QStringLiteral("stale"));
    // The list is cleared first, then filled with each enabled dataset that has a user name, with
    // the dataset stored as the line's object.
    lvxGetGlobalDataSetList(&list);
    const int i = list.IndexOf(QStringLiteral("Empresa"));
    ASSERT_GE(i, 0);
    EXPECT_EQ(list.Objects(i), named);
    EXPECT_LT(list.IndexOf(QStringLiteral("Recibos")), 0);
    EXPECT_LT(list.IndexOf(QStringLiteral("stale")), 0);
    EXPECT_LT(list.IndexOfObject(unnamed), 0);
}

// ---------------------------------------------------------------- templates

TEST(lvxDataSet, TemplateRoundTrip)
{
    TTestReport report;
    auto *link = new TlvxDBDataset(&report);
    link->SetName(QStringLiteral("lvxReceber"));
    link->SetUserName(QStringLiteral("Receber"));
    link->SetRangeBegin(rbCurrent);
    link->SetRangeEnd(reCount);
    link->SetRangeEndCount(4);
    link->SetBCDToCurrency(true);
    link->FieldAliases()->SetText(QStringLiteral("REC_VALOR=Valor\n-REC_CODIGO=Codigo"));
    TDataSource source;
    link->SetDataSource(&source);

    TlvxXMLSerializer writer;
    const QString text = writer.WriteComponentStr(link);
    // The text begins with the class name.
    EXPECT_TRUE(text.startsWith(QLatin1String("TlvxDBDataset ")));
    // Declared defaults stay out, and so does the binding inside a report.
    for (const char *absent : {" Enabled=", " OpenDataSource=", " DataSource=", " DataSet="})
        EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent << " in " << text.toStdString();
    // CloseDataSource declares no default, so its False value is written anyway.
    EXPECT_TRUE(text.contains(QLatin1String("CloseDataSource=\"False\""))) << text.toStdString();

    TTestReport copy;
    TlvxXMLSerializer reader;
    // Read into another report; dynamic_cast checks that the same class came back.
    auto *read = dynamic_cast<TlvxDBDataset *>(reader.ReadComponentStr(&copy, text));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->UserName(), QStringLiteral("Receber"));
    EXPECT_EQ(read->RangeBegin(), rbCurrent);
    EXPECT_EQ(read->RangeEnd(), reCount);
    EXPECT_EQ(read->RangeEndCount(), 4);
    EXPECT_TRUE(read->BCDToCurrency());
    EXPECT_TRUE(read->Enabled());
    EXPECT_TRUE(read->OpenDataSource());
    EXPECT_EQ(read->FieldAliases()->Text(), link->FieldAliases()->Text());

    // Outside a report the binding is stored.
    TComponent form;
    auto *appLink = new TlvxDBDataset(&form);
    // DataSource is stored only when the link's owner is not a report: appLink lives on a form,
    // while link lives in report.
    const TPropInfo *prop = GetPropInfo(appLink, QStringLiteral("DataSource"));
    ASSERT_NE(prop, nullptr);
    EXPECT_TRUE(prop->IsStored(appLink));
    EXPECT_FALSE(prop->IsStored(link));

    // The user dataset's field lines travel too.
    auto *user = new TlvxUserDataSet(&report);
    user->SetName(QStringLiteral("Parcelas"));
    user->Fields()->SetText(QStringLiteral("Numero\nValor"));
    // Disabled so that the round trip shows Enabled being written when it is not the default.
    user->SetEnabled(false);
    TlvxXMLSerializer userWriter;
    const QString userText = userWriter.WriteComponentStr(user);
    TlvxXMLSerializer userReader;
    auto *userRead = dynamic_cast<TlvxUserDataSet *>(userReader.ReadComponentStr(&copy, userText));
    ASSERT_NE(userRead, nullptr);
    EXPECT_EQ(userRead->Fields()->Text(), user->Fields()->Text());
    EXPECT_FALSE(userRead->Enabled());
    EXPECT_EQ(userRead->UserName(), QStringLiteral("Parcelas"));
}

TEST(lvxDataSet, ClassesArePublished)
{
    for (const char *name : {"TlvxDialogComponent", "TlvxDataSet", "TlvxUserDataSet", "TlvxCustomDBDataSet",
                             "TlvxDBDataset", "TlvxCustomDatabase", "TlvxDBComponents"})
        EXPECT_NE(GetClass(QString::fromLatin1(name)), nullptr) << name;
    struct Case { const char *prop; qint64 def; };
    for (const Case &c : {Case{"Enabled", 1}, Case{"RangeBegin", rbFirst}, Case{"RangeEnd", reLast},
                          Case{"RangeEndCount", 0}, Case{"OpenDataSource", 1}}) {
        // Each of these properties declares the default listed next to it in the case.
        const TPropInfo *p = GetPropInfo(TlvxDBDataset::StaticClass(), QString::fromLatin1(c.prop));
        ASSERT_NE(p, nullptr) << c.prop;
        EXPECT_TRUE(p->HasDefault()) << c.prop;
        EXPECT_EQ(p->Default(), c.def) << c.prop;
    }
    for (const char *name : {"UserName", "OnCheckEOF", "OnFirst", "OnNext", "OnPrior", "CloseDataSource",
                             "FieldAliases", "OnOpen", "OnClose", "DataSet", "DataSource", "BCDToCurrency"})
        EXPECT_NE(GetPropInfo(TlvxDBDataset::StaticClass(), QString::fromLatin1(name)), nullptr) << name;
    EXPECT_FALSE(GetPropInfo(TlvxDBDataset::StaticClass(), QStringLiteral("CloseDataSource"))->HasDefault());
    // The host events can be set by name.
    TlvxUserDataSet ds;
    ds.SetRangeEnd(reCount);
    ds.SetRangeEndCount(1);
    TMethod m;
    // Sets OnCheckEOF through its property info. With a count of 1, First and Next would reach
    // Eof, but the handler keeps Eof false.
    m.Code = TlvxCheckEOFEvent([](TObject *, bool &Eof) { Eof = false; });
    GetPropInfo(&ds, QStringLiteral("OnCheckEOF"))->SetMethod(&ds, m);
    ds.First();
    ds.Next();
    EXPECT_FALSE(ds.Eof());

    TlvxUserDataSet dialog;
    // Dialog components are 28 by 28 and lack csPreviewVisible.
    EXPECT_FALSE(dialog.lvComponentStyle().Contains(csPreviewVisible));
    EXPECT_EQ(dialog.Width(), 28);
    EXPECT_EQ(dialog.Height(), 28);
}

// ---------------------------------------------------------------- link over SQLite

namespace {

class DBSetTest : public DataFileTest {
protected:
    void SetUp() override
    {
        DataFileTest::SetUp();
        conn = new TDBConnection(&form);
        conn->SetProtocol(QStringLiteral("sqlite-3"));
        conn->SetDatabase(m_path);
        // Two clients, whose codes 1 and 2 are what REC_CLIENTE refers to.
        Exec("INSERT INTO CLIENTES (CLI_CODIGO, CLI_NOME) VALUES (1, 'Ana Souza'), (2, 'Bruno Lima')");
        for (int i = 1; i <= 10; ++i) {
            // Ten rows with client i % 2 + 1, document DOC-i, total i * 10 + 0.5 and due day 10 +
            // i; row 2 is therefore client 1, total 20.5, due 2024-02-12.
            const QByteArray sql = "INSERT INTO RECEBER (REC_CLIENTE, REC_DOCUMENTO, REC_DT_EMISSAO, REC_HR_EMISSAO, "
                                   "REC_VR_TOTAL, REC_DT_VENCIMENTO) VALUES ("
                                   + QByteArray::number(i % 2 + 1) + ", 'DOC-" + QByteArray::number(i)
                                   + "', '2024-01-01', '10:00:00', " + QByteArray::number(i * 10) + ".5, '2024-02-"
                                   + QByteArray::number(10 + i) + "')";
            Exec(sql.constData());
        }
        // Not opened here, because the link opens it on its first run.
        receber = NewQuery(QStringLiteral("SELECT * FROM RECEBER ORDER BY REC_CODIGO"));
        source = new TDataSource(&form);
        source->SetName(QStringLiteral("dsReceber"));
        source->SetDataSet(receber);
        link = new TlvxDBDataset(&form);
        link->SetName(QStringLiteral("lvxReceber"));
        link->SetUserName(QStringLiteral("Receber"));
        link->SetDataSource(source);
        // Field errors from the link go to report, which prefixes them with Cur.
        link->SetReportRef(&report);
    }
    TQuery *NewQuery(const QString &sql)
    {
        auto *q = new TQuery(&form);
        q->SetConnection(conn);
        q->SetSQL(sql);
        return q;
    }
    // The documents of one run, leaving the cursor where the run left it.
    QStringList Walk(TlvxDBDataset *ds)
    {
        QStringList docs;
        // Capped at 50 rows so that a run that never reaches Eof still ends.
        ds->Initialize();
        for (ds->First(); !ds->Eof() && docs.size() < 50; ds->Next())
            docs << ds->Value(QStringLiteral("REC_DOCUMENTO")).ToString();
        return docs;
    }
    static QStringList Docs(std::initializer_list<int> Numbers)
    {
        QStringList out;
        for (int n : Numbers)
            out << QStringLiteral("DOC-") + QString::number(n);
        return out;
    }

    TComponent form;
    TRunReport report;
    TDBConnection *conn = nullptr;
    TQuery *receber = nullptr;
    TDataSource *source = nullptr;
    TlvxDBDataset *link = nullptr;
};

} // namespace

TEST_F(DBSetTest, WalksTheApplicationDatasetThroughItsDataSource)
{
    ASSERT_FALSE(receber->Active());
    EXPECT_EQ(link->GetDataSet(), receber);
    EXPECT_EQ(Walk(link), Docs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(receber->Active());
    EXPECT_EQ(link->RecordCount(), 10);
    // After the ten rows, the link's RecNo reads 10.
    EXPECT_EQ(link->RecNo(), 10);
    // Names are found in any case, and values keep their kinds.
    link->First();
    link->Next();
    EXPECT_EQ(link->Value(QStringLiteral("rec_vr_total")).ToDouble(), 20.5);
    EXPECT_EQ(link->Value(QStringLiteral("REC_CODIGO")).VarType(), varInt64);
    EXPECT_EQ(link->Value(QStringLiteral("REC_CODIGO")).ToInt64(), 2);
    EXPECT_TRUE(link->Value(QStringLiteral("REC_DT_RECEBIMENTO")).IsNull());
    EXPECT_EQ(link->DisplayText(QStringLiteral("REC_DOCUMENTO")), QStringLiteral("DOC-2"));
    EXPECT_EQ(link->DisplayText(QStringLiteral("REC_DT_VENCIMENTO")), QStringLiteral("12/02/2024"));
    link->Next();
    link->Prior();
    // The link counts from 0 and the dataset from 1; both are on the second row.
    EXPECT_EQ(link->RecNo(), 1);
    EXPECT_EQ(receber->RecNo(), 2);
    EXPECT_EQ(link->FieldsCount(), receber->FieldCount());
    EXPECT_TRUE(link->HasField(QStringLiteral("rec_obs")));
    EXPECT_TRUE(report.Errors.isEmpty());

    // The dataset stays open where the run left it unless asked to close.
    link->Finalize();
    EXPECT_TRUE(receber->Active());
    EXPECT_EQ(receber->RecNo(), 2);
    // With CloseDataSource on, Finalize closes the dataset.
    link->SetCloseDataSource(true);
    Walk(link);
    link->Finalize();
    EXPECT_FALSE(receber->Active());
}

// A run that stops early (a page limit, a cancel) holds no read lock on the
// data file once it ends, and the dataset it leaves open reads on.
TEST_F(DBSetTest, ARunStoppedEarlyKeepsNoQueryRunning)
{
    link->Initialize();
    link->First();
    link->Next();
    link->Finalize();
    ASSERT_TRUE(receber->Active());
    // This write runs while receber is still open midway through its rows.
    Exec("UPDATE RECEBER SET REC_OBS = 'pago' WHERE REC_CODIGO = 10");
    EXPECT_EQ(receber->RecNo(), 2);
    QStringList docs;
    for (; !receber->Eof(); receber->Next())
        docs << receber->FieldByName(QStringLiteral("REC_DOCUMENTO"))->AsString();
    EXPECT_EQ(docs, Docs({2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// A run stopped early leaves its dataset with the rows the run saw: rows
// changed after it ended move neither its record nor its bookmarks, wherever
// it is read next. A row the run cannot read fails the end of the run, and
// nothing is read again behind it.
TEST_F(DBSetTest, ARunStoppedEarlyKeepsTheRowsItSaw)
{
    const auto doc = [](TDataSet *q) { return q->FieldByName(QStringLiteral("REC_DOCUMENTO"))->AsString(); };
    link->Initialize();
    link->First();
    link->Next();
    const TBookmark second = receber->GetBookmark();
    link->Finalize();
    // Deleting row 1 after Finalize changes nothing the dataset shows: Last still reaches RecNo
    // 10, the bookmark finds row 2 and First still shows DOC-1.
    Exec("DELETE FROM RECEBER WHERE REC_CODIGO = 1");
    EXPECT_EQ(doc(receber), QStringLiteral("DOC-2"));
    receber->Last();
    EXPECT_EQ(receber->RecNo(), 10);
    EXPECT_EQ(doc(receber), QStringLiteral("DOC-10"));
    receber->GotoBookmark(second);
    EXPECT_EQ(receber->RecNo(), 2);
    EXPECT_EQ(doc(receber), QStringLiteral("DOC-2"));
    receber->First();
    EXPECT_EQ(doc(receber), QStringLiteral("DOC-1"));

    // For row 10 only, X is abs of REC_CODIGO - 10 - 9223372036854775807 - 1, which is the
    // smallest 64-bit integer; SQLite's abs raises an integer overflow for it, so reading that row
    // fails.
    TQuery *q = NewQuery(QStringLiteral("SELECT REC_DOCUMENTO, CASE WHEN REC_CODIGO = 10 THEN "
                                        "abs(REC_CODIGO - 10 - 9223372036854775807 - 1) END AS X "
                                        "FROM RECEBER ORDER BY REC_CODIGO"));
    source->SetDataSet(q);
    link->Initialize();
    link->First();
    link->Next();
    // Finalize fails on that row, while the query stays open on a row it read earlier.
    EXPECT_NE(Msg([&] { link->Finalize(); }), QStringLiteral("<no error>"));
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(doc(q), QStringLiteral("DOC-3"));
    Exec("UPDATE RECEBER SET REC_CODIGO = 11 WHERE REC_CODIGO = 10");
    q->Next();
    // Next ends at Eof and the current document stays DOC-3.
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(doc(q), QStringLiteral("DOC-3"));
}

TEST_F(DBSetTest, Ranges)
{
    // startAt is the record made current before the run, and after is the record current once
    // Finalize has run.
    struct Case { TlvxRangeBegin b; TlvxRangeEnd e; int count; int startAt; QStringList docs; int after; };
    const Case cases[] = {
        {rbFirst, reLast, 0, 4, Docs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 10},
        {rbCurrent, reCurrent, 0, 5, Docs({5}), 5},
        {rbFirst, reCurrent, 0, 3, Docs({1, 2, 3}), 3},
        {rbCurrent, reLast, 0, 7, Docs({7, 8, 9, 10}), 7},
        {rbFirst, reCount, 4, 6, Docs({1, 2, 3, 4}), 4},
        {rbFirst, reCount, 0, 6, Docs({}), 1},
        {rbFirst, reCount, 20, 6, Docs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 10},
    };
    // After Finalize the cursor is on the last row walked in most cases; with rbCurrent and reLast
    // it is back at 7, and with a count of 0 it is on row 1. A count of 20 walks all ten rows.
    for (const Case &c : cases) {
        // Opened and closed in each case so that every case starts from its own record.
        receber->Open();
        receber->SetRecNo(c.startAt);
        link->SetRangeBegin(c.b);
        link->SetRangeEnd(c.e);
        link->SetRangeEndCount(c.count);
        EXPECT_EQ(Walk(link), c.docs) << c.b << "/" << c.e << "/" << c.count;
        link->Finalize();
        EXPECT_EQ(receber->RecNo(), c.after) << c.b << "/" << c.e << "/" << c.count;
        receber->Close();
    }
}

TEST_F(DBSetTest, CurrentRangeOnAnEmptyDataset)
{
    // With no rows, a current range still starts and ends with nothing read and no error.
    Exec("DELETE FROM RECEBER");
    link->SetRangeBegin(rbCurrent);
    EXPECT_EQ(Walk(link), QStringList());
    link->Finalize();
}

TEST_F(DBSetTest, ChainsAndRestoresTheApplicationHandlers)
{
    QStringList log;
    receber->SetAfterOpen([&](TDataSet *ds) { log << QStringLiteral("open ") + QString::number(ds->FieldCount()); });
    receber->SetBeforeClose([&](TDataSet *) { log << QStringLiteral("close"); });
    receber->SetAfterRefresh([&](TDataSet *) { log << QStringLiteral("refresh"); });
    link->SetRangeBegin(rbCurrent);
    link->Initialize();
    link->First();
    // The first reading opens the dataset, and the application's AfterOpen runs with the field
    // count.
    EXPECT_EQ(log, QStringList{QStringLiteral("open 16")});
    // A close during the run reaches the application, and the next reading
    // reopens the link.
    receber->Close();
    link->Next();
    receber->Refresh();
    EXPECT_EQ(log, (QStringList{QStringLiteral("open 16"), QStringLiteral("close"), QStringLiteral("open 16"),
                                QStringLiteral("refresh")}));
    // The link's own close runs the handler once, through the dataset.
    log.clear();
    int closes = 0;
    link->OnClose = [&](TObject *) { ++closes; };
    link->Close();
    EXPECT_EQ(log, QStringList{QStringLiteral("close")});
    EXPECT_EQ(closes, 1);
    link->Finalize();

    // After the run the application's own handlers are in place again.
    log.clear();
    receber->Open();
    receber->Close();
    // Both application handlers run again on their own after Finalize.
    EXPECT_EQ(log, (QStringList{QStringLiteral("open 16"), QStringLiteral("close")}));

    // Starting twice without an end keeps the application's handlers.
    link->Initialize();
    link->Initialize();
    link->First();
    link->Finalize();
    log.clear();
    receber->Close();
    receber->Open();
    EXPECT_EQ(log, (QStringList{QStringLiteral("close"), QStringLiteral("open 16")}));

    // A link freed during a run gives the handlers back.
    auto *temp = new TlvxDBDataset(&form);
    temp->SetDataSet(receber);
    temp->Initialize();
    temp->First();
    delete temp;
    log.clear();
    receber->Close();
    EXPECT_EQ(log, QStringList{QStringLiteral("close")});
}

TEST_F(DBSetTest, FinalizeGivesTheHandlersBackWhenTheRecordIsGone)
{
    link->SetRangeBegin(rbCurrent);
    link->SetRangeEnd(reCurrent);
    bool appHandler = false;
    receber->SetBeforeClose([&](TDataSet *) { appHandler = true; });
    receber->Open();
    receber->SetRecNo(3);
    link->Initialize();
    link->First();
    // The row the current range stands on is gone, so Finalize fails with the record-not-found
    // text; the application's BeforeClose is still in place afterwards.
    receber->Delete();
    EXPECT_EQ(Msg([&] { link->Finalize(); }), QStringLiteral("Registro não encontrado"));
    receber->Close();
    EXPECT_TRUE(appHandler);
}

TEST_F(DBSetTest, AliasesAndFieldErrors)
{
    // A leading minus hides a field, so GetFieldList lists only the aliases Valor and Documento.
    link->FieldAliases()->SetText(QStringLiteral("REC_VALOR=Valor\n-REC_CODIGO=Codigo\nREC_DOCUMENTO=Documento"));
    TStringList names;
    link->GetFieldList(&names);
    EXPECT_EQ(names.Text(), QStringLiteral("Valor\r\nDocumento\r\n"));
    EXPECT_EQ(link->FieldsCount(), 2);
    link->Initialize();
    link->First();
    // REC_VALOR is not a column: the alias yields Null and names the field.
    EXPECT_TRUE(link->Value(QStringLiteral("Valor")).IsNull());
    EXPECT_EQ(link->Value(QStringLiteral("documento")).ToString(), QStringLiteral("DOC-1"));
    // Reading REC_DOCUMENTO by its column name yields Null and is logged.
    EXPECT_TRUE(link->Value(QStringLiteral("REC_DOCUMENTO")).IsNull());
    // Later errors carry Memo2 as their prefix. DisplayText returns the error text itself and also
    // logs it.
    report.Cur = QStringLiteral("Memo2");
    // For the hidden field, the error names the alias text Codigo.
    EXPECT_EQ(link->DisplayText(QStringLiteral("Codigo")),
              QStringLiteral("Campo não encontrado: Receber.\"Codigo\""));
    EXPECT_EQ(link->DisplayText(QStringLiteral("Valor")),
              QStringLiteral("Campo não encontrado: Receber.\"REC_VALOR\""));
    EXPECT_EQ(report.Errors, (QStringList{
                                 QStringLiteral("Memo1: Campo não encontrado: Receber.\"REC_VALOR\""),
                                 QStringLiteral("Memo1: Campo não encontrado: Receber.\"REC_DOCUMENTO\""),
                                 QStringLiteral("Memo2: Campo não encontrado: Receber.\"Codigo\""),
                                 QStringLiteral("Memo2: Campo não encontrado: Receber.\"REC_VALOR\""),
                             }));
    EXPECT_EQ(link->FieldType(QStringLiteral("Documento")), fftString);
    EXPECT_EQ(link->DisplayWidth(QStringLiteral("Documento")), 25);
    link->Finalize();

    // Every field hidden: the dataset's own fields answer for the text.
    link->FieldAliases()->SetText(QStringLiteral("-REC_CODIGO=Codigo"));
    receber->Close();
    link->Initialize();
    link->First();
    EXPECT_EQ(link->FieldsCount(), 0);
    EXPECT_EQ(link->DisplayText(QStringLiteral("rec_documento")), QStringLiteral("DOC-1"));
    EXPECT_EQ(Msg([&] { link->DisplayText(QStringLiteral("NADA")); }), QStringLiteral("Campo 'NADA' não encontrado"));
    link->Finalize();
    link->FieldAliases()->Clear();

    // Without a report nothing is collected, and nothing fails.
    link->SetReportRef(nullptr);
    link->Initialize();
    EXPECT_TRUE(link->Value(QStringLiteral("Nada")).IsNull());
    link->Finalize();
    // A freed report is forgotten.
    auto *gone = new TRunReport;
    link->SetReportRef(gone);
    delete gone;
    EXPECT_EQ(link->ReportRef(), nullptr);
}

TEST_F(DBSetTest, ReadingAClosedDataset)
{
    receber->Open();
    link->Initialize();
    link->First();
    EXPECT_EQ(link->Value(QStringLiteral("REC_DOCUMENTO")).ToString(), QStringLiteral("DOC-1"));
    // A dataset that cannot open again fails every reading, each time.
    receber->SetBeforeOpen([](TDataSet *) { throw Exception(QStringLiteral("offline")); });
    receber->Close();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Msg([&] { link->Value(QStringLiteral("REC_DOCUMENTO")); }), QStringLiteral("offline"));
        EXPECT_EQ(Msg([&] { link->DisplayText(QStringLiteral("REC_DOCUMENTO")); }), QStringLiteral("offline"));
    }
    receber->SetBeforeOpen(nullptr);
    link->Finalize();

    // A dataset closed again while opening: the text is the reference.
    receber->SetAfterOpen([](TDataSet *ds) { ds->Close(); });
    link->Initialize();
    // No error is logged for this, which the empty report.Errors below confirms.
    EXPECT_EQ(link->DisplayText(QStringLiteral("REC_DOCUMENTO")), QStringLiteral("Receber.\"REC_DOCUMENTO\""));
    link->Finalize();
    EXPECT_TRUE(report.Errors.isEmpty());
}

// A template reads its references through the same texts on every row: what
// a text names is found anew once the dataset reopens with other fields or
// another dataset takes its name.
TEST_F(DBSetTest, AReferenceFollowsWhatItNamesNow)
{
    TlvxReport r;
    r.EngineOptions()->SetConvertNulls(false);
    TlvxUserDataSet other;
    other.OnGetValue = [](const QString &Name, Variant &V) { V = QStringLiteral("outro:") + Name; };
    // Both datasets are reachable from r's Calc by their user names.
    r.DataSets()->Add(link);
    r.DataSets()->Add(&other);
    // Texts of their own, as a loaded template holds them (not literals).
    const QString ref = QString::fromUtf8("Receber.\"REC_DOCUMENTO\"");
    const QString field = QString::fromUtf8("REC_DOCUMENTO");
    const QString all = QStringLiteral("SELECT * FROM RECEBER ORDER BY REC_CODIGO");
    struct Step { QString sql, linkName, otherName, expected; };
    const Step steps[] = {
        {all, QStringLiteral("Receber"), QStringLiteral("Outro"), QStringLiteral("DOC-1")},
        // The name now stands at another place, for another column.
        {QStringLiteral("SELECT REC_DOCUMENTO AS DOC, REC_CODIGO AS REC_DOCUMENTO FROM RECEBER ORDER BY REC_CODIGO"),
         QStringLiteral("Receber"), QStringLiteral("Outro"), QStringLiteral("1")},
        // Gone from the fields: Null, and the field is reported missing.
        {QStringLiteral("SELECT REC_CODIGO FROM RECEBER ORDER BY REC_CODIGO"), QStringLiteral("Receber"),
         QStringLiteral("Outro"), QString()},
        {all, QStringLiteral("Receber"), QStringLiteral("Outro"), QStringLiteral("DOC-1")},
        // Another dataset answers to the name.
        {all, QStringLiteral("Antigo"), QStringLiteral("Receber"), QStringLiteral("outro:REC_DOCUMENTO")},
        {all, QStringLiteral("Receber"), QStringLiteral("Outro"), QStringLiteral("DOC-1")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE((step.sql + QLatin1Char(' ') + step.linkName).toStdString());
        // Each step ends the previous run and reopens the query with new SQL before the renames.
        link->Finalize();
        receber->Close();
        receber->SetSQL(step.sql);
        link->SetUserName(step.linkName);
        other.SetUserName(step.otherName);
        link->Initialize();
        link->First();
        // In step 2, REC_DOCUMENTO is REC_CODIGO under another name, so row 1 gives 1; in step 5,
        // other answers to Receber and its handler supplies the value.
        const Variant v = r.Calc(ref);
        EXPECT_EQ(v.IsNull() ? QString() : v.ToString(), step.expected);
        // The dataset's own reading by the same field text agrees.
        if (step.linkName == QLatin1String("Receber")) {
            const Variant direct = link->Value(field);
            EXPECT_EQ(direct.IsNull() ? QString() : direct.ToString(), step.expected);
        }
    }
    link->Finalize();
    // The two errors come from step 3, one from Calc and one from the direct read, and both go to
    // the link's report, not to r.
    EXPECT_EQ(report.Errors, (QStringList{QStringLiteral("Memo1: Campo não encontrado: Receber.\"REC_DOCUMENTO\""),
                                          QStringLiteral("Memo1: Campo não encontrado: Receber.\"REC_DOCUMENTO\"")}));
}

TEST_F(DBSetTest, NoBoundDatasetFailsTheRun)
{
    TlvxDBDataset loose(&form);
    loose.SetName(QStringLiteral("lvxSolto"));
    loose.SetUserName(QStringLiteral("Solto"));
    const QString expected = QStringLiteral("DataSet lvxSolto não está conectado a dados");
    EXPECT_EQ(Msg([&] { loose.Initialize(); }), expected);
    EXPECT_EQ(Msg([&] { loose.First(); }), expected);
    // Type questions do not fail: an unbound link answers numeric.
    EXPECT_EQ(loose.FieldType(QStringLiteral("X")), fftNumeric);
    EXPECT_FALSE(loose.IsHasMaster());
    // Finalize on a link that never started does not throw.
    loose.Finalize();

    // A detail dataset tells that it has a master.
    struct TDetail : TQuery {
        using TQuery::TQuery;
        TDataSource *Master = nullptr;
        TDataSource *MasterSource() const override { return Master; }
    };
    auto *detail = new TDetail(&form);
    loose.SetDataSet(detail);
    EXPECT_FALSE(loose.IsHasMaster());
    detail->Master = source;
    EXPECT_TRUE(loose.IsHasMaster());

    // Removing the data source unbinds the link.
    delete source;
    EXPECT_EQ(link->DataSource(), nullptr);
    EXPECT_EQ(link->GetDataSet(), nullptr);
    EXPECT_EQ(Msg([&] { link->Initialize(); }), QStringLiteral("DataSet lvxReceber não está conectado a dados"));

    // Setting one binding clears the other; freeing the dataset unbinds it.
    TDataSource other;
    link->SetDataSource(&other);
    link->SetDataSet(receber);
    EXPECT_EQ(link->DataSource(), nullptr);
    EXPECT_EQ(link->GetDataSet(), receber);
    link->SetDataSource(&other);
    EXPECT_EQ(link->DataSet(), nullptr);
    EXPECT_EQ(link->GetDataSet(), nullptr);
    link->SetDataSet(receber);
    // Freeing the dataset clears the link's binding, as freeing the data source did.
    delete receber;
    EXPECT_EQ(link->DataSet(), nullptr);
    EXPECT_EQ(link->GetDataSet(), nullptr);
}

TEST_F(DBSetTest, FieldTypesWidthsAndKinds)
{
    Exec("CREATE TABLE EXTRA (ID INTEGER PRIMARY KEY, VALOR NUMERIC(15,2), MOMENTO TIMESTAMP, NOTA TEXT, "
         "FOTO BLOB, ATIVO BOOLEAN, NOME VARCHAR(40), SIGLA CHAR(2), QUANDO DATETIME)");
    Exec("INSERT INTO EXTRA VALUES (1, 12.5, '2024-03-05 10:20:30', 'linha 1\nlinha 2', X'00FF41', 1, 'Ana', 'SP', "
         "'2024-03-05 08:00:00')");
    Exec("INSERT INTO EXTRA (ID) VALUES (2)");
    TQuery *extra = NewQuery(QStringLiteral("SELECT * FROM EXTRA ORDER BY ID"));
    TlvxDBDataset ds(&form);
    ds.SetUserName(QStringLiteral("Extra"));
    ds.SetDataSet(extra);
    ds.SetReportRef(&report);

    // Types and widths come from the definitions while the dataset is closed.
    struct Type { const char *name; TlvxFieldType type; int width; };
    // NOTA (TEXT) and VALOR (NUMERIC) count as numeric with width 10, while the string columns
    // take their declared lengths of 40 and 2.
    const Type types[] = {
        {"NOME", fftString, 40}, {"ATIVO", fftBoolean, 10}, {"QUANDO", fftDateTime, 20}, {"ID", fftNumeric, 15},
        {"NOTA", fftNumeric, 10}, {"SIGLA", fftString, 2}, {"VALOR", fftNumeric, 10},
    };
    for (const Type &t : types) {
        EXPECT_EQ(ds.FieldType(QString::fromLatin1(t.name)), t.type) << t.name;
        EXPECT_EQ(ds.DisplayWidth(QString::fromLatin1(t.name)), t.width) << t.name;
    }
    // Asking about types and widths did not open the query.
    EXPECT_FALSE(extra->Active());
    EXPECT_EQ(ds.FieldType(QStringLiteral("NADA")), fftNumeric);
    EXPECT_EQ(Msg([&] { ds.DisplayWidth(QStringLiteral("NADA")); }), QStringLiteral("Campo 'NADA' não encontrado"));

    ds.Initialize();
    ds.First();
    // Open fields give their own widths.
    EXPECT_EQ(ds.DisplayWidth(QStringLiteral("QUANDO")), 18);
    EXPECT_EQ(ds.Value(QStringLiteral("VALOR")).VarType(), varDouble);
    EXPECT_EQ(ds.Value(QStringLiteral("VALOR")).ToDouble(), 12.5);
    ds.SetBCDToCurrency(true);
    EXPECT_EQ(ds.Value(QStringLiteral("VALOR")).VarType(), varCurrency);
    // 12.5 is held as 125000 in the currency's scaled units.
    EXPECT_EQ(ds.Value(QStringLiteral("VALOR")).ToCurrency(), Currency::FromScaled(125000));
    EXPECT_EQ(ds.Value(QStringLiteral("MOMENTO")).VarType(), varDate);
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), ds.Value(QStringLiteral("MOMENTO")).ToDateTime()),
              QStringLiteral("05/03/2024 10:20:30"));
    EXPECT_EQ(ds.Value(QStringLiteral("NOTA")).ToString(), QStringLiteral("linha 1\nlinha 2"));
    // FOTO's three bytes come back one character per byte.
    EXPECT_EQ(ds.Value(QStringLiteral("FOTO")).ToString(), QString::fromLatin1("\x00\xff\x41", 3));
    EXPECT_TRUE(ds.IsBlobField(QStringLiteral("NOTA")));
    EXPECT_TRUE(ds.IsBlobField(QStringLiteral("foto")));
    EXPECT_FALSE(ds.IsBlobField(QStringLiteral("NOME")));
    EXPECT_FALSE(ds.IsBlobField(QStringLiteral("NADA")));
    EXPECT_TRUE(ds.IsWideMemoBlobField(QStringLiteral("NOTA")));
    EXPECT_FALSE(ds.IsWideMemoBlobField(QStringLiteral("FOTO")));
    EXPECT_EQ(ds.DisplayText(QStringLiteral("NOME")), QStringLiteral("Ana"));
    EXPECT_EQ(ds.DisplayText(QStringLiteral("FOTO")), QStringLiteral("(BLOB)"));

    // Blobs into wide lines and streams.
    TlvxWideStrings lines;
    ds.AssignBlobTo(QStringLiteral("NOTA"), &lines);
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("linha 2"));
    TStringStream text;
    ds.AssignBlobTo(QStringLiteral("NOTA"), &text);
    EXPECT_EQ(text.Position(), 0);
    EXPECT_EQ(text.DataString(), QStringLiteral("linha 1\nlinha 2"));
    TMemoryStream bytes;
    ds.AssignBlobTo(QStringLiteral("FOTO"), &bytes);
    EXPECT_EQ(bytes.Position(), 0);
    EXPECT_EQ(bytes.Bytes(), QByteArray("\x00\xff\x41", 3));
    TMemoryStream wide;
    ds.AssignBlobTo(QStringLiteral("NOTA"), &wide);
    // 15 characters at two bytes each.
    EXPECT_EQ(wide.Size(), 30); // UTF-16
    TStringList untouched;
    // A field that is not a blob, or a target the blob cannot go to, leaves the target as it was:
    // bytes keeps its 3 bytes and the list stays empty.
    ds.AssignBlobTo(QStringLiteral("NOME"), &bytes);
    ds.AssignBlobTo(QStringLiteral("FOTO"), &untouched);
    EXPECT_EQ(bytes.Size(), 3);
    EXPECT_EQ(untouched.Count(), 0);
    EXPECT_NE(Msg([&] { ds.AssignBlobTo(QStringLiteral("NADA"), &bytes); }), QStringLiteral("<no error>"));

    // Nulls of the second row.
    ds.Next();
    // Row 2 has only ID set, so VALOR and MOMENTO read Null.
    for (const char *name : {"VALOR", "MOMENTO", "ID"})
        EXPECT_EQ(ds.Value(QString::fromLatin1(name)).IsNull(), QLatin1String(name) != QLatin1String("ID")) << name;
    ds.SetBCDToCurrency(false);
    EXPECT_TRUE(ds.Value(QStringLiteral("VALOR")).IsNull());
    // Blob columns read as an empty string, not Null, on a row that has no blob data.
    for (const char *blob : {"NOTA", "FOTO"}) {
        EXPECT_FALSE(ds.Value(QString::fromLatin1(blob)).IsNull()) << blob;
        EXPECT_EQ(ds.Value(QString::fromLatin1(blob)).ToString(), QString()) << blob;
    }
    ds.Finalize();
    // A closed dataset's fields are gone; the check that does not open
    // the link does not trust what it kept.
    extra->Close();
    EXPECT_FALSE(ds.IsWideMemoBlobField(QStringLiteral("NOTA")));
    EXPECT_TRUE(report.Errors.isEmpty()) << report.Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DBSetTest, CalculatedAndLookupFieldsAreOffered)
{
    TQuery *clientes = NewQuery(QStringLiteral("SELECT * FROM CLIENTES"));
    auto *nome = new TWideStringField(&form);
    nome->SetFieldName(QStringLiteral("ClienteNome"));
    // A lookup field matches REC_CLIENTE against CLIENTES.CLI_CODIGO and gives CLI_NOME.
    nome->SetFieldKind(fkLookup);
    nome->SetLookupDataSet(clientes);
    nome->SetKeyFields(QStringLiteral("REC_CLIENTE"));
    nome->SetLookupKeyFields(QStringLiteral("CLI_CODIGO"));
    nome->SetLookupResultField(QStringLiteral("CLI_NOME"));
    nome->SetDataSet(receber);
    auto *rotulo = new TWideStringField(&form);
    rotulo->SetFieldName(QStringLiteral("Rotulo"));
    rotulo->SetFieldKind(fkCalculated);
    rotulo->SetDataSet(receber);
    // Fills the calculated field with the document prefixed by #.
    receber->SetOnCalcFields([](TDataSet *ds) {
        ds->FieldByName(QStringLiteral("Rotulo"))
            ->SetAsString(QStringLiteral("#") + ds->FieldByName(QStringLiteral("REC_DOCUMENTO"))->AsString());
    });
    clientes->Open();
    link->Initialize();
    link->First();
    EXPECT_TRUE(link->HasField(QStringLiteral("ClienteNome")));
    EXPECT_TRUE(link->HasField(QStringLiteral("rotulo")));
    // Row 1 has client 1 % 2 + 1 = 2, which is Bruno Lima; row 2 has client 1, which is Ana Souza.
    EXPECT_EQ(link->Value(QStringLiteral("ClienteNome")).ToString(), QStringLiteral("Bruno Lima"));
    EXPECT_EQ(link->DisplayText(QStringLiteral("Rotulo")), QStringLiteral("#DOC-1"));
    link->Next();
    EXPECT_EQ(link->Value(QStringLiteral("clientenome")).ToString(), QStringLiteral("Ana Souza"));
    EXPECT_EQ(link->FieldType(QStringLiteral("ClienteNome")), fftString);
    link->Finalize();
    EXPECT_TRUE(report.Errors.isEmpty());
}

TEST(lvxGlobalDataSetList, DatasetsMadeOnSeveralThreads)
{
    const int before = lvxGlobalDataSetList()->Count();
    TTestReport report;
    std::atomic<bool> stop{false};
    // Fills and searches the list while three threads keep adding and freeing datasets.
    std::thread reader([&] {
        TStringList list;
        while (!stop) {
            lvxGetGlobalDataSetList(&list);
            lvxFindGlobalDataSet(nullptr, QStringLiteral("T0"), &report);
        }
    });
    std::vector<std::thread> makers;
    for (int t = 0; t < 3; ++t)
        makers.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                auto *ds = new TlvxUserDataSet;
                ds->SetUserName(QStringLiteral("T") + QString::number(t));
                delete ds;
            }
        });
    for (std::thread &m : makers)
        m.join();
    stop = true;
    reader.join();
    // Every dataset made by the threads has left the list again.
    EXPECT_EQ(lvxGlobalDataSetList()->Count(), before);
}

namespace {

QRgb rgbOf(TColor C)
{
    // Resolves the colour to RGB, then takes red from the lowest byte, green from the next and
    // blue from the third.
    const TColor c = ColorToRGB(C);
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

// A dialog component draws a raised box of 28 pixels at its own place, its
// name centred under it; scale and offset play no part.
TEST(lvxDialogComponent, DrawsItsBoxAndNameAtItsPlace)
{
    TlvxUserDataSet ds;
    ds.SetName(QStringLiteral("Dados"));
    ds.SetLeft(100.4L);
    ds.SetTop(50.6L);
    // Width 90 is overridden, and the component stays 28 wide.
    ds.SetWidth(90);
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 255));
    {
        TPainterCanvas canvas(&img);
        // Scale 3 and offsets of 40 are passed, yet the box lands at the component's own rounded
        // position.
        ds.Draw(&canvas, 3, 3, 40, 40);
    }
    EXPECT_EQ(ds.Width(), 28);
    // The box's centre column is 100 + 14 = 114.
    EXPECT_EQ(img.pixel(114, 65), rgbOf(clBtnFace));              // inside the box
    EXPECT_EQ(img.pixel(100, 60), rgbOf(clBtnHighlight));         // its left edge
    EXPECT_EQ(img.pixel(127, 60), rgbOf(clBtnShadow));            // its right edge
    EXPECT_EQ(img.pixel(99, 60), qRgb(0, 0, 255));                // outside: (100, 51) to (128, 79)
    EXPECT_EQ(img.pixel(114, 50), qRgb(0, 0, 255));
    // The name: black text on the window colour, under the box and centred.
    int dark = 0, left = 300, right = 0;
    // Scans the rows below the box for dark pixels that are not background and measures their
    // horizontal span.
    for (int y = 79; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            if (img.pixel(x, y) != qRgb(0, 0, 255) && qGray(img.pixel(x, y)) < 80) {
                ++dark;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(dark, 20);
    // The text's midpoint must lie within 3 pixels of column 114.
    EXPECT_LE(std::abs((left + right) / 2 - 114), 3) << left << ".." << right;
}

// Inside a report the stored form carries the position in whole pixels as
// "pLeft" and "pTop"; reading them places the component.
TEST(lvxDialogComponent, StoredFormCarriesTheWholePixelPosition)
{
    TlvxReport report;
    auto *page = new TlvxDataPage(&report);
    page->SetParent(&report);
    auto *ds = new TlvxUserDataSet(page);
    ds->SetParent(page);
    ds->SetLeft(100.4L);
    ds->SetTop(50.6L);
    TMemoryStream stream;
    {
        TWriter w(&stream);
        w.WriteProperties(ds);
    }
    const QByteArray bytes = stream.Bytes();
    EXPECT_TRUE(bytes.contains("pLeft"));
    EXPECT_TRUE(bytes.contains("pTop"));

    auto *copy = new TlvxUserDataSet(page);
    copy->SetParent(page);
    stream.SetPosition(0);
    TReader r(&stream);
    r.ReadProperties(copy);
    // Read back, 100.4 rounds to 100 and 50.6 to 51.
    EXPECT_EQ(copy->Left(), 100);
    EXPECT_EQ(copy->Top(), 51);

    // Outside a report nothing is carried.
    TlvxUserDataSet alone;
    TMemoryStream none;
    TWriter w(&none);
    w.WriteProperties(&alone);
    // For a dataset outside any report, nothing at all is written.
    EXPECT_EQ(none.Size(), 0);
}
