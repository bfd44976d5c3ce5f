// The building engine run the way the program runs it: small templates read
// by the report, built by the real engine into the real prepared pages, and
// the rebuilt pages dumped as "band@top+height" (with the texts of the memos
// whose names start with "T").
#include "report/runtime/lvxDMPClass.h"
#include "report/runtime/lvxEngine.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxXML.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Dialogs.h"
#include "script/vp_ipascal.h"
#include <QDir>
#include <gtest/gtest.h>
#include <cmath>

namespace {

QString Num(long double v) { return QString::number(double(v), 'f', 6); }

// A band (or any container) with its children.
QString B(const QString &Cls, const QString &Name, long double Top, long double Height, const QString &Attrs = {},
          const QString &Children = {})
{
    return QStringLiteral("<%1 Name=\"%2\" Left=\"0\" Top=\"%3\" Width=\"600\" Height=\"%4\" %5>%6</%1>")
        .arg(Cls, Name, Num(Top), Num(Height), Attrs, Children);
}

// A memo; Text is written as given (quotes as &quot;).
QString M(const QString &Name, long double Left, long double Top, long double Width, long double Height,
          const QString &Text, const QString &Attrs = {}, const QString &Cls = QStringLiteral("TlvxMemoView"))
{
    return QStringLiteral("<%1 Name=\"%2\" Left=\"%3\" Top=\"%4\" Width=\"%5\" Height=\"%6\" Text=\"%7\" %8/>")
        .arg(Cls, Name, Num(Left), Num(Top), Num(Width), Num(Height), Text, Attrs);
}

// A page whose printable area is 600 pixels wide and Height tall.
QString P(const QString &Name, long double Height, const QString &Body, const QString &Attrs = {},
          const QString &Cls = QStringLiteral("TlvxReportPage"))
{
    return QStringLiteral("<%1 Name=\"%2\" PaperWidth=\"%3\" PaperHeight=\"%4\" LeftMargin=\"0\" RightMargin=\"0\" "
                          "TopMargin=\"0\" BottomMargin=\"0\" %5>%6</%1>")
        .arg(Cls, Name, Num(600 / lvxMMToPixels), Num(Height / lvxMMToPixels), Attrs, Body);
}

QString Field(const QString &F) { return QStringLiteral("[Dados.&quot;%1&quot;]").arg(F); }

// Rows of named values behind a report dataset.
struct TTable {
    TlvxUserDataSet DataSet;
    QList<QMap<QString, Variant>> Rows;
    std::function<void(int)> OnRow;

    explicit TTable(const QString &UserName)
    {
        DataSet.SetUserName(UserName);
        DataSet.SetRangeEnd(reCount);
        DataSet.OnGetValue = [this](const QString &Name, Variant &V) {
            const int i = DataSet.RecNo();
            V = i >= 0 && i < Rows.size() ? Rows[i].value(Name, Variant::Null()) : Variant::Null();
            if (OnRow)
                OnRow(i);
        };
    }
    void Add(const QMap<QString, Variant> &Row)
    {
        Rows.append(Row);
        DataSet.SetRangeEndCount(int(Rows.size()));
    }
};

class EngineTemplates : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        vpRegisterPascalScript();
        lvxClassStartup();
        // Other suites of this program put stand-ins here.
        lvxSetRuntimeMakers(nullptr, nullptr);
    }
    // A message box would wait for a click: its text is kept instead.
    void SetUp() override
    {
        SetMessageBoxHook([this](const QString &Text, const QString &, unsigned) {
            Boxes << Text;
            return 1;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    }

    // Reads the template, then lends it the tables (reading starts the
    // report afresh, datasets included).
    void Load(const QString &Pages, const QList<TTable *> &Tables = {}, const QString &ReportAttrs = {})
    {
        const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TlvxReport %1>%2</TlvxReport>")
                                .arg(ReportAttrs, Pages);
        TMemoryStream s;
        const QByteArray bytes = xml.toUtf8();
        s.Write(bytes.constData(), bytes.size());
        s.SetPosition(0);
        R.LoadFromStream(&s);
        ASSERT_TRUE(R.Errors().isEmpty()) << Errors();
        for (TTable *t : Tables)
            R.DataSets()->Add(&t->DataSet);
    }

    TlvxPreviewPages *Pages() { return static_cast<TlvxPreviewPages *>(R.PreviewPages()); }

    static void DumpObject(TlvxComponent *O, QStringList &Line)
    {
        if (auto *m = dynamic_cast<TlvxCustomMemoView *>(O)) {
            if (m->Name().startsWith(QLatin1Char('T')))
                Line << QStringLiteral("{%1}").arg(m->Text().trimmed());
            return;
        }
        const QString at = O->Left() != 0 ? QStringLiteral("%1:").arg(double(O->Left())) : QString();
        Line << QStringLiteral("%1@%2%3+%4").arg(O->Name(), at).arg(double(O->Top())).arg(double(O->Height()));
        for (TlvxComponent *c : O->Objects().List())
            DumpObject(c, Line);
    }
    // One entry per page, bands in output order.
    QStringList Dump()
    {
        QStringList out;
        for (int i = 0; i < Pages()->Count(); ++i) {
            QStringList line;
            if (TlvxReportPage *p = Pages()->GetPage(i))
                for (TlvxComponent *c : p->Objects().List())
                    if (c->Name() != QLatin1String("_pagebackground"))
                        DumpObject(c, line);
            out << line.join(QLatin1Char(' '));
        }
        return out;
    }
    // The memo texts of one band on every page, in order.
    QStringList Texts(const QString &Prefix = QStringLiteral("T"))
    {
        QStringList out;
        for (int i = 0; i < Pages()->Count(); ++i)
            if (TlvxReportPage *p = Pages()->GetPage(i))
                for (TlvxComponent *c : p->AllObjects())
                    if (auto *m = dynamic_cast<TlvxCustomMemoView *>(c); m && m->Name().startsWith(Prefix))
                        out << m->Text().trimmed();
        return out;
    }
    QStringList Boxes;
    std::string Errors() { return R.Errors().join(QLatin1Char('|')).toStdString(); }

    TlvxReport R;
};

std::string Lines(const QStringList &L) { return L.join(QStringLiteral("\n")).toStdString(); }

} // namespace

TEST_F(EngineTemplates, PageBreaksWithHeaderFooterAndRowCount)
{
    Load(P(QStringLiteral("Pagina1"), 200,
           B(QStringLiteral("TlvxPageHeader"), QStringLiteral("PH"), 0, 20) +
               B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 40, 30, QStringLiteral("RowCount=\"7\""),
                 M(QStringLiteral("TLine"), 0, 0, 100, 20, QStringLiteral("[Line]"))) +
               B(QStringLiteral("TlvxPageFooter"), QStringLiteral("PF"), 100, 20)));
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "PH@0+20 MD@20+30 {1} MD@50+30 {2} MD@80+30 {3} MD@110+30 {4} MD@140+30 {5} PF@180+20\n"
                             "PH@0+20 MD@20+30 {6} MD@50+30 {7} PF@180+20");
}

TEST_F(EngineTemplates, GroupFootersSeeTheLastRowOfTheirGroupAndHideSingleRows)
{
    TTable t(QStringLiteral("Dados"));
    for (auto [g, n, v] : std::initializer_list<std::tuple<const char *, int, Variant>>{
             {"A", 1, Variant(10)}, {"A", 2, Variant::Null()}, {"A", 3, Variant(20)},
             {"B", 4, Variant(5)},  {"C", 5, Variant(1)},       {"C", 6, Variant(2)}})
        t.Add({{QStringLiteral("G"), Variant(QString::fromLatin1(g))}, {QStringLiteral("N"), Variant(n)},
               {QStringLiteral("V"), v}});
    Load(P(QStringLiteral("Pagina1"), 400,
           B(QStringLiteral("TlvxGroupHeader"), QStringLiteral("GH"), 30, 20,
             QStringLiteral("Condition=\"Dados.&quot;G&quot;\""), M(QStringLiteral("TG"), 0, 0, 100, 20, Field("G"))) +
               B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 60, 20, QStringLiteral("DataSetName=\"Dados\""),
                 M(QStringLiteral("TN"), 0, 0, 100, 20, Field("N"))) +
               B(QStringLiteral("TlvxGroupFooter"), QStringLiteral("GF"), 90, 20,
                 QStringLiteral("HideIfSingleDataRecord=\"True\""),
                 M(QStringLiteral("TF"), 0, 0, 300, 20,
                   Field("G") + QStringLiteral("-") + Field("N") +
                       QStringLiteral(" [AVG(&lt;Dados.&quot;V&quot;&gt;,MD)] [COUNT(MD)]"))) +
               B(QStringLiteral("TlvxReportSummary"), QStringLiteral("RS"), 150, 20, {},
                 M(QStringLiteral("TS"), 0, 0, 300, 20, QStringLiteral("[SUM(&lt;Dados.&quot;V&quot;&gt;,MD)] [COUNT(MD)]")))),
         {&t}, QStringLiteral("EngineOptions.ConvertNulls=\"False\""));
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    // B had one row: no footer, and its values do not leak into C's.
    EXPECT_EQ(Lines(Dump()), "GH@0+20 {A} MD@20+20 {1} MD@40+20 {2} MD@60+20 {3} GF@80+20 {A-3 15 3} "
                             "GH@100+20 {B} MD@120+20 {4} "
                             "GH@140+20 {C} MD@160+20 {5} MD@180+20 {6} GF@200+20 {C-6 1,5 2} RS@220+20 {38 6}");
}

TEST_F(EngineTemplates, FilterThatRejectsEveryRowPrintsNoHeaderOrFooterAndAggregatesGiveZero)
{
    TTable t(QStringLiteral("Dados"));
    for (int i = 1; i <= 3; ++i)
        t.Add({{QStringLiteral("V"), Variant(i)}});
    Load(P(QStringLiteral("Pagina1"), 400,
           B(QStringLiteral("TlvxHeader"), QStringLiteral("H"), 20, 20) +
               B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 50, 20,
                 QStringLiteral("DataSetName=\"Dados\" Filter=\"Dados.&quot;V&quot; &gt; 5\"")) +
               B(QStringLiteral("TlvxFooter"), QStringLiteral("F"), 80, 20) +
               B(QStringLiteral("TlvxReportSummary"), QStringLiteral("RS"), 150, 20, {},
                 M(QStringLiteral("TS"), 0, 0, 300, 20,
                   QStringLiteral("[SUM(&lt;Dados.&quot;V&quot;&gt;,MD)] [AVG(&lt;Dados.&quot;V&quot;&gt;,MD)] [COUNT(MD)]")))),
         {&t});
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "RS@0+20 {0 0 0}");
}

TEST_F(EngineTemplates, HeadersReprintOnNewPagesAndColumns)
{
    Load(P(QStringLiteral("Pagina1"), 210,
           B(QStringLiteral("TlvxHeader"), QStringLiteral("H"), 20, 20, QStringLiteral("ReprintOnNewPage=\"True\"")) +
               B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 50, 40, QStringLiteral("RowCount=\"9\""),
                 M(QStringLiteral("TL"), 0, 0, 100, 20, QStringLiteral("[Line]"))),
           QStringLiteral("Columns=\"2\" ColumnWidth=\"%1\"").arg(Num(300 / lvxMMToPixels))));
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "H@0+20 MD@20+40 {1} MD@60+40 {2} MD@100+40 {3} MD@140+40 {4} "
                             "H@300:0+20 MD@300:20+40 {5} MD@300:60+40 {6} MD@300:100+40 {7} MD@300:140+40 {8}\n"
                             "H@0+20 MD@20+40 {9}");
}

TEST_F(EngineTemplates, KeepTogetherMovesAGroupThatFitsAndGivesUpOnOneTallerThanAPage)
{
    TTable t(QStringLiteral("Dados"));
    int n = 0;
    for (auto [g, count] : {std::pair{"A", 3}, {"B", 3}, {"C", 4}, {"D", 12}})
        for (int i = 0; i < count; ++i)
            t.Add({{QStringLiteral("G"), Variant(QString::fromLatin1(g))}, {QStringLiteral("N"), Variant(++n)}});
    Load(P(QStringLiteral("Pagina1"), 230,
           B(QStringLiteral("TlvxGroupHeader"), QStringLiteral("GH"), 30, 20,
             QStringLiteral("Condition=\"Dados.&quot;G&quot;\" KeepTogether=\"True\""),
             M(QStringLiteral("TG"), 0, 0, 100, 20, Field("G"))) +
               B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 60, 20, QStringLiteral("DataSetName=\"Dados\""),
                 M(QStringLiteral("TN"), 0, 0, 100, 20, Field("N"))) +
               B(QStringLiteral("TlvxPageFooter"), QStringLiteral("PF"), 200, 20, {},
                 M(QStringLiteral("TP"), 0, 0, 100, 20, QStringLiteral("[SUM(&lt;Dados.&quot;N&quot;&gt;,MD)]")))),
         {&t});
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    // C goes whole to page 2; D fits an empty page when it first breaks and
    // moves to page 3, where it no longer fits and flows on. Each page
    // footer sums the rows that stayed on its page.
    EXPECT_EQ(Lines(Dump()), "GH@0+20 {A} MD@20+20 {1} MD@40+20 {2} MD@60+20 {3} GH@80+20 {B} MD@100+20 {4} "
                             "MD@120+20 {5} MD@140+20 {6} PF@210+20 {21}\n"
                             "GH@0+20 {C} MD@20+20 {7} MD@40+20 {8} MD@60+20 {9} MD@80+20 {10} PF@210+20 {34}\n"
                             "GH@0+20 {D} MD@20+20 {11} MD@40+20 {12} MD@60+20 {13} MD@80+20 {14} MD@100+20 {15} "
                             "MD@120+20 {16} MD@140+20 {17} MD@160+20 {18} MD@180+20 {19} PF@210+20 {135}\n"
                             "MD@0+20 {20} MD@20+20 {21} MD@40+20 {22} PF@210+20 {63}");
}

TEST_F(EngineTemplates, TwoColumnDataBand)
{
    Load(P(QStringLiteral("Pagina1"), 400,
           B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 50, 30,
             QStringLiteral("RowCount=\"5\" Columns=\"2\" ColumnWidth=\"150\" ColumnGap=\"10\""),
             M(QStringLiteral("TL"), 0, 0, 100, 20, QStringLiteral("[Line]"))) +
               B(QStringLiteral("TlvxReportSummary"), QStringLiteral("RS"), 150, 20)));
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "MD@0+30 {1} MD@160:0+30 {2} MD@30+30 {3} MD@160:30+30 {4} MD@60+30 {5} RS@90+20");
}

TEST_F(EngineTemplates, SubreportsBelowTheBandAndOnTheParent)
{
    const QString sub = P(QStringLiteral("Pagina2"), 400,
                          B(QStringLiteral("TlvxMasterData"), QStringLiteral("SD"), 20, 20, QStringLiteral("RowCount=\"3\""),
                            M(QStringLiteral("TS"), 0, 0, 100, 20, QStringLiteral("s[Line]"))));
    for (const bool onParent : {false, true}) {
        SCOPED_TRACE(onParent);
        Load(P(QStringLiteral("Pagina1"), 400,
               B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 20, 30, QStringLiteral("RowCount=\"2\""),
                 M(QStringLiteral("TM"), 0, 0, 100, 20, QStringLiteral("m[Line]")) +
                     QStringLiteral("<TlvxSubreport Name=\"Sub1\" Left=\"300\" Top=\"10\" Width=\"200\" Height=\"20\" "
                                    "Page=\"Pagina2\" PrintOnParent=\"%1\"/>")
                         .arg(onParent ? QStringLiteral("True") : QStringLiteral("False")))) +
                 sub);
        ASSERT_TRUE(R.PrepareReport()) << Errors();
        // Below the band the subreport's rows start at its place in the band
        // and the next row goes below them; on the parent they are the band's
        // own objects.
        EXPECT_EQ(Lines(Dump()), onParent ? "MD@0+30 {m1} {s1} {s2} {s3} MD@30+30 {m2} {s1} {s2} {s3}"
                                          : "MD@0+30 {m1} SD@300:10+20 {s1} SD@300:30+20 {s2} SD@300:50+20 {s3} "
                                            "MD@70+30 {m2} SD@300:80+20 {s1} SD@300:100+20 {s2} SD@300:120+20 {s3}");
    }
}

TEST_F(EngineTemplates, DrillDownShowsTheRowsOfExpandedGroupsOnly)
{
    TTable t(QStringLiteral("Dados"));
    for (auto [g, n] : {std::pair{"A", 1}, {"A", 2}, {"B", 3}})
        t.Add({{QStringLiteral("G"), Variant(QString::fromLatin1(g))}, {QStringLiteral("N"), Variant(n)}});
    const auto page = [](bool Expand) {
        return P(QStringLiteral("Pagina1"), 400,
                 B(QStringLiteral("TlvxGroupHeader"), QStringLiteral("GH"), 30, 20,
                   QStringLiteral("Condition=\"Dados.&quot;G&quot;\" DrillDown=\"True\" ExpandDrillDown=\"%1\"")
                       .arg(Expand ? QStringLiteral("True") : QStringLiteral("False")),
                   M(QStringLiteral("TG"), 0, 0, 100, 20, Field("G"))) +
                     B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 60, 20,
                       QStringLiteral("DataSetName=\"Dados\""), M(QStringLiteral("TN"), 0, 0, 100, 20, Field("N"))) +
                     B(QStringLiteral("TlvxGroupFooter"), QStringLiteral("GF"), 90, 20));
    };
    Load(page(false), {&t});
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    // Collapsed groups keep their header only; hidden bands take no room.
    EXPECT_EQ(Lines(Dump()), "GH@0+20 {A} GH@20+20 {B}");
    // A group named in the drill state turns the other way.
    R.DrillState()->Add(QStringLiteral("GH.2"));
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "GH@0+20 {A} GH@20+20 {B} MD@40+20 {3} GF@60+20");

    R.DrillState()->Clear();
    Load(page(true), {&t});
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "GH@0+20 {A} MD@20+20 {1} MD@40+20 {2} GF@60+20 GH@80+20 {B} MD@100+20 {3} GF@120+20");
}

// A cross table: each row of Dados prints a column per row of Colunas; the
// fourth column does not fit and continues on the next page at the same
// height, the vertical header repeated at its left.
TEST_F(EngineTemplates, VerticalBandsOverTwoPages)
{
    TTable rows(QStringLiteral("Dados"));
    for (int n = 1; n <= 2; ++n)
        rows.Add({{QStringLiteral("N"), Variant(n)}});
    TTable columns(QStringLiteral("Colunas"));
    for (const char *c : {"a", "b", "c", "d", "e"})
        columns.Add({{QStringLiteral("C"), Variant(QString::fromLatin1(c))}});
    const QString vertical = QStringLiteral("Vertical=\"True\"");
    Load(P(QStringLiteral("Pagina1"), 400,
           B(QStringLiteral("TlvxPageHeader"), QStringLiteral("PH"), 0, 20) +
               B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 30, 20, QStringLiteral("DataSetName=\"Dados\""),
                 M(QStringLiteral("TRow"), 0, 0, 100, 20, QStringLiteral("r") + Field("N")) +
                     M(QStringLiteral("TCell"), 110, 0, 80, 20,
                       Field("N") + QStringLiteral("[Colunas.&quot;C&quot;]"))) +
               QStringLiteral("<TlvxHeader Name=\"VH\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"400\" %1 "
                              "ReprintOnNewPage=\"True\"/>"
                              "<TlvxMasterData Name=\"VD\" Left=\"100\" Top=\"0\" Width=\"150\" Height=\"400\" %1 "
                              "DataSetName=\"Colunas\"/>")
                   .arg(vertical)),
         {&rows, &columns});
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "PH@0+20 MD@20+20 {r1} {1a} {1b} {1c} MD@40+20 {r2} {2a} {2b} {2c}\n"
                             "PH@0+20 MD@20+20 {r1} {1d} {1e} MD@40+20 {r2} {2d} {2e}");
    // Side by side from the left of each page: the header's copy, then one
    // cell per column at the column's X plus the cell's place in it.
    QStringList lefts;
    for (int i = 0; i < 2; ++i)
        for (TlvxComponent *c : Pages()->GetPage(i)->Objects()[1]->Objects().List())
            lefts << QString::number(double(c->Left()));
    EXPECT_EQ(lefts.join(QLatin1Char(' ')).toStdString(), "0 110 260 410 0 110 260");
    // The template is as it was: the crossing objects are back in their band.
    auto *md = dynamic_cast<TlvxComponent *>(R.FindObject(QStringLiteral("MD")));
    ASSERT_TRUE(md);
    EXPECT_EQ(md->Objects().Count(), 2);
    EXPECT_EQ(double(R.FindObject(QStringLiteral("TCell"))->Left()), 110);
}

TEST_F(EngineTemplates, DotMatrixObjectsSnapAndTheFrameLineKeepsACell)
{
    Load(P(QStringLiteral("Pagina1"), 400,
           B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 20, 40, QStringLiteral("RowCount=\"2\" Stretched=\"True\""),
             M(QStringLiteral("TD"), 20, 30, 50, 20, QStringLiteral("x[Line]"), QStringLiteral("Frame.Typ=\"8\""),
               QStringLiteral("TlvxDMPMemoView"))),
           {}, QStringLiteral("TlvxDMPPage")));
    auto *memo = dynamic_cast<TlvxDMPMemoView *>(R.FindObject(QStringLiteral("TD")));
    ASSERT_TRUE(memo);
    EXPECT_NEAR(double(memo->Left()), 19.2, 1e-9);
    EXPECT_EQ(double(memo->Top()), 34);
    EXPECT_NEAR(double(memo->Width()), 48, 1e-9);
    EXPECT_EQ(double(memo->Height()), 17);
    EXPECT_EQ(memo->Font()->Name(), QStringLiteral("Courier New"));
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    // The band reaches one cell below the text for its frame line.
    EXPECT_EQ(Lines(Dump()), "MD@0+68 {x1} MD@68+68 {x2}");
}

TEST_F(EngineTemplates, CancelStopsTheBuildAndStillFinalizes)
{
    TTable t(QStringLiteral("Dados"));
    for (int n = 1; n <= 100; ++n)
        t.Add({{QStringLiteral("N"), Variant(n)}});
    Load(P(QStringLiteral("Pagina1"), 400,
           B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 20, 20, QStringLiteral("DataSetName=\"Dados\""),
             M(QStringLiteral("TN"), 0, 0, 100, 20, Field("N"))) +
               B(QStringLiteral("TlvxReportSummary"), QStringLiteral("RS"), 60, 20)),
         {&t});
    t.OnRow = [this](int Row) {
        if (Row == 29)
            R.SetTerminated(true);
    };
    R.PrepareReport();
    EXPECT_FALSE(R.Engine()->Running());
    EXPECT_EQ(Pages()->Count(), 2);
    const QStringList texts = Texts(QStringLiteral("TN"));
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), QStringLiteral("30"));
}

// The file cache and its limit are the application's options (a template
// load puts them back), so they are set after the load. With the cache on,
// a long run parks its earlier pages on disk as it goes, and a parked page
// reads back whole.
TEST_F(EngineTemplates, WithTheFileCacheOnALongRunParksEarlierPagesAndReadsThemBack)
{
    const QString filler(2000, QLatin1Char('x'));
    Load(P(QStringLiteral("Pagina1"), 1000,
           B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 20, 10, QStringLiteral("RowCount=\"1000\""),
             M(QStringLiteral("TLine"), 0, 0, 100, 10, QStringLiteral("[Line] ") + filler,
               QStringLiteral("WordWrap=\"False\"")))));
    R.EngineOptions()->SetUseFileCache(true);
    R.EngineOptions()->SetMaxMemSize(1);
    R.EngineOptions()->SetTempDir(QDir::tempPath());
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    ASSERT_GE(Pages()->Count(), 10);

    TlvxXMLItem *pages = Pages()->XMLDoc()->Root()->FindItem(QStringLiteral("previewpages"));
    QList<int> loaded;
    for (int i = 0; i < pages->Count(); ++i)
        if (pages->Items(i)->Loaded())
            loaded << i;
    // About 1 MiB of rows is some five pages: the first two pages always
    // stay, and of the rest no more than the limit's worth.
    EXPECT_LE(loaded.size(), 2 + 5) << loaded.size();
    EXPECT_TRUE(loaded.contains(0) && loaded.contains(1));
    ASSERT_FALSE(pages->Items(3)->Loaded());

    TlvxReportPage *page = Pages()->GetPage(3);
    ASSERT_NE(page, nullptr);
    QStringList lines;
    for (TlvxComponent *c : page->AllObjects())
        if (auto *m = dynamic_cast<TlvxCustomMemoView *>(c); m && m->Name() == QLatin1String("TLine"))
            lines << m->Text().trimmed();
    // A page holds some hundred rows: the fourth starts near row 300 and
    // runs on one row at a time.
    ASSERT_GE(lines.size(), 90);
    const int first = lines.first().section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_GT(first, 270);
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], QString::number(first + i) + QLatin1Char(' ') + filler) << i;
}

// Margins and positions far beyond any page (found by fuzzing): the report
// builds, and its pages draw with their pixels kept in range.
TEST_F(EngineTemplates, HugeMarginsBuildAndDrawThroughTemplateAndPreparedReport)
{
    const QString findings = QStringLiteral(QUIRAMOR_TEST_DATA "/fuzz-findings/");
    auto drawAll = [this] {
        TBitmap bmp;
        bmp.SetSize(200, 200);
        for (int i = 0; i < Pages()->Count(); ++i)
            Pages()->DrawPage(i, bmp.Canvas(), 1, 1, 0, 0, false);
    };
    TFileStream xml(findings + QStringLiteral("template-ubsan-huge-topmargin.xml"), fmOpenRead);
    R.LoadFromStream(&xml);
    R.PrepareReport();
    EXPECT_GE(Pages()->Count(), 1);
    drawAll();
    R.Errors().clear();
    Boxes.clear();

    Pages()->LoadFromFile(findings + QStringLiteral("lp3-ubsan-huge-topmargin.lp3"), true);
    EXPECT_EQ(Pages()->Count(), 2);
    drawAll();
    Boxes.clear();
}
