// The building engine run the way the program runs it: small templates read
// by the report, built by the real engine into the real prepared pages, and
// the rebuilt pages dumped as "band@top+height" (with the texts of the memos
// whose names start with "T").
#include "report/runtime/lvxDMPClass.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxReport.h"
#include "report/runtime/lvxEngine.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxRes.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Streams.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Dialogs.h"
#include "script/vp_iinterpreter.h"
#include "script/vp_ipascal.h"
#include "report/runtime/lvxRuntimeStartup.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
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
struct TRowTable {
    TlvxUserDataSet DataSet;
    QList<QMap<QString, Variant>> Rows;
    std::function<void(int)> OnRow;

    explicit TRowTable(const QString &UserName)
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
        lvxRuntimeStartup();
        // Other suites of this program put stand-ins here.
        lvxRegisterRuntimeMakers();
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
    void Load(const QString &Pages, const QList<TRowTable *> &Tables = {}, const QString &ReportAttrs = {})
    {
        const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TlvxReport %1>%2</TlvxReport>")
                                .arg(ReportAttrs, Pages);
        TMemoryStream s;
        const QByteArray bytes = xml.toUtf8();
        s.Write(bytes.constData(), bytes.size());
        s.SetPosition(0);
        R.LoadFromStream(&s);
        ASSERT_TRUE(R.Errors().isEmpty()) << Errors();
        for (TRowTable *t : Tables)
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

// A chain of child bands breaks before each page's own footer: the footers
// found for one page are not taken for the next.
TEST_F(EngineTemplates, ChildChainsBreakBeforeTheFooterOfTheirOwnPage)
{
    const auto chain = [](const QString &Page, int Links) {
        QString bands = B(QStringLiteral("TlvxReportTitle"), Page + QStringLiteral("T"), 0, 30,
                          QStringLiteral("Child=\"%1C1\"").arg(Page));
        for (int i = 1; i <= Links; ++i)
            bands += B(QStringLiteral("TlvxChild"), Page + QStringLiteral("C%1").arg(i), 40 + 40 * i, 30,
                       i < Links ? QStringLiteral("Child=\"%1C%2\"").arg(Page).arg(i + 1) : QString());
        return bands;
    };
    Load(P(QStringLiteral("Pagina1"), 150,
           chain(QStringLiteral("A"), 5) + B(QStringLiteral("TlvxPageFooter"), QStringLiteral("AF"), 400, 30)) +
         P(QStringLiteral("Pagina2"), 150,
           chain(QStringLiteral("B"), 3) + B(QStringLiteral("TlvxPageFooter"), QStringLiteral("BF"), 400, 60)));
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "AT@0+30 AC1@30+30 AC2@60+30 AF@120+30\n"
                             "AC3@0+30 AC4@30+30 AC5@60+30 AF@120+30\n"
                             "BT@0+30 BC1@30+30 BF@90+60\n"
                             "BC2@0+30 BC3@30+30 BF@90+60");
}

// A band that keeps its children moves with them to the next page when the
// chain does not fit (a child that keeps its own changes nothing), and the
// page header's chain heads every page once.
TEST_F(EngineTemplates, KeptChildChainsMoveWholeAndTheHeaderChainRepeats)
{
    Load(P(QStringLiteral("Pagina1"), 150,
           B(QStringLiteral("TlvxPageHeader"), QStringLiteral("PH"), 0, 20, QStringLiteral("Child=\"PC\"")) +
               B(QStringLiteral("TlvxChild"), QStringLiteral("PC"), 30, 10) +
               B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 60, 30,
                 QStringLiteral("RowCount=\"3\" KeepChild=\"True\" Child=\"C1\"")) +
               B(QStringLiteral("TlvxChild"), QStringLiteral("C1"), 100, 20,
                 QStringLiteral("KeepChild=\"True\" Child=\"C2\"")) +
               B(QStringLiteral("TlvxChild"), QStringLiteral("C2"), 130, 20)));
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "PH@0+20 PC@20+10 MD@30+30 C1@60+20 C2@80+20\n"
                             "PH@0+20 PC@20+10 MD@30+30 C1@60+20 C2@80+20\n"
                             "PH@0+20 PC@20+10 MD@30+30 C1@60+20 C2@80+20");
}

TEST_F(EngineTemplates, GroupFootersSeeTheLastRowOfTheirGroupAndHideSingleRows)
{
    TRowTable t(QStringLiteral("Dados"));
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
    TRowTable t(QStringLiteral("Dados"));
    for (int i = 1; i <= 3; ++i)
        t.Add({{QStringLiteral("V"), Variant(i)}});
    Load(P(QStringLiteral("Pagina1"), 400,
           B(QStringLiteral("TlvxHeader"), QStringLiteral("H"), 20, 20) +
               B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 50, 20,
                 QStringLiteral("DataSetName=\"Dados\" Filter=\"&lt;Dados.&quot;V&quot;&gt; &gt; 5\"")) +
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
    TRowTable t(QStringLiteral("Dados"));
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

// A page that comes to print itself through its subreports would print
// without end, and a chain of thousands of nested subreports overflows the
// stack: the report is refused with the name of the subreport that closes the
// circle or opens the chain too deep, and nothing is left half destroyed.
TEST_F(EngineTemplates, ASubreportCycleIsRefusedBeforeAnythingPrints)
{
    auto sub = [](const QString &Name, const QString &Page, const QString &Attrs = {}) {
        return QStringLiteral("<TlvxSubreport Name=\"%1\" Width=\"100\" Height=\"10\" Page=\"%2\" %3/>")
            .arg(Name, Page, Attrs);
    };
    auto data = [](const QString &Name, const QString &Children) {
        return B(QStringLiteral("TlvxMasterData"), Name, 0, 20, QStringLiteral("RowCount=\"2\""), Children);
    };
    auto title = [](const QString &Name, const QString &Children) {
        return B(QStringLiteral("TlvxReportTitle"), Name, 0, 20, {}, Children);
    };
    // Pages P<From>..P<To>, each title holding a subreport of the next page.
    auto chain = [&](int From, int To) {
        QString pages;
        for (int i = From; i <= To; ++i)
            pages += P(QStringLiteral("P%1").arg(i), 400,
                       title(QStringLiteral("T%1").arg(i),
                             i < To ? sub(QStringLiteral("S%1").arg(i), QStringLiteral("P%1").arg(i + 1)) : QString()));
        return pages;
    };
    const struct {
        const char *Name;
        QString Pages;
        QString Closing; // the subreport named in the error; none builds
        bool Deep = false;
    } cases[] = {
        {"own page in a data band",
         P("P1", 400, title("T", sub("S", "P2"))) + P("P2", 400, data("B2", sub("S2", "P2"))), "S2"},
        {"own page in a title",
         P("P1", 400, title("T", sub("S", "P2"))) + P("P2", 400, title("T2", sub("S2", "P2"))), "S2"},
        {"on the parent",
         P("P1", 400, title("T", sub("S", "P2", "PrintOnParent=\"True\""))) +
             P("P2", 400, data("B2", sub("S2", "P2"))),
         "S2"},
        {"through another page",
         P("P1", 400, title("T", sub("S", "P2"))) + P("P2", 400, data("B2", sub("S2", "P3"))) +
             P("P3", 400, data("B3", sub("S3", "P2"))),
         "S3"},
        {"invisible, and so never reached",
         P("P1", 400, title("T", sub("S", "P2"))) +
             P("P2", 400, data("B2", sub("S2", "P2", "Visible=\"False\""))),
         "S2"},
        {"a page printed twice is no cycle",
         P("P1", 400, title("T", sub("S", "P3") + sub("S1", "P2", "Left=\"200\""))) +
             P("P2", 400, data("B2", sub("S2", "P3"))) + P("P3", 400, title("T3", {})),
         {}},
        {"100 nested subreports build", chain(1, 101), {}},
        {"101 nested subreports are too deep", chain(1, 102), "S1", true},
        {"too deep below a page reached before by a short way",
         P("P0", 400, title("T0", sub("S0a", "P60") + sub("S0b", "P1", "Left=\"200\""))) + chain(1, 102),
         "S1", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Load(c.Pages);
        const bool built = R.PrepareReport();
        if (c.Closing.isEmpty()) {
            EXPECT_TRUE(built) << Errors();
            continue;
        }
        EXPECT_FALSE(built);
        const QString message =
            c.Deep ? Format(lvxResources()->Get(QStringLiteral("clDeepSubRep")), {c.Closing, 100})
                   : Format(lvxResources()->Get(QStringLiteral("clCirSubRep")), {c.Closing});
        EXPECT_EQ(Errors(), message.toStdString());
        EXPECT_TRUE(Boxes.join(QLatin1Char('|')).contains(message));
        R.Errors().clear();
        Boxes.clear();
    }
}

TEST_F(EngineTemplates, DrillDownShowsTheRowsOfExpandedGroupsOnly)
{
    TRowTable t(QStringLiteral("Dados"));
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
    TRowTable rows(QStringLiteral("Dados"));
    for (int n = 1; n <= 2; ++n)
        rows.Add({{QStringLiteral("N"), Variant(n)}});
    TRowTable columns(QStringLiteral("Colunas"));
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
    TRowTable t(QStringLiteral("Dados"));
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

// A memo's expression runs a script function outside the main script's
// procedure bookkeeping; a stop of the report still ends a loop there, one
// that started after the stop (a band's event stopped the report) as well as
// one running when the stop comes (the report's cancel reaches it through
// the main script, as a stop from the progress window or a watchdog does).
TEST_F(EngineTemplates, AStopOfTheReportEndsALoopInAMemosExpression)
{
    struct Case { const char *what, *event, *loop; };
    const Case cases[] = {
        {"stopped before", "Engine.StopReport;", "while True do n := n + 1;"},
        {"stopped while it runs", "", "repeat n := n + 1; if n = 50 then Engine.StopReport; until False;"},
    };
    for (const Case &c : cases) {
        Load(P(QStringLiteral("Pagina1"), 400,
               B(QStringLiteral("TlvxReportTitle"), QStringLiteral("RT"), 0, 20,
                 QStringLiteral("OnBeforePrint=\"RTOnBeforePrint\""),
                 M(QStringLiteral("TF"), 0, 0, 100, 20, QStringLiteral("[F]"))) +
                   B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 40, 20, QStringLiteral("RowCount=\"5\""))));
        R.SetScriptLanguage(QStringLiteral("PascalScript"));
        R.ScriptText()->SetText(QStringLiteral("var n: Integer;\r\n"
                                               "function F: Integer;\r\nbegin\r\n  %1\r\n  Result := 7;\r\nend;\r\n"
                                               "procedure RTOnBeforePrint(Sender: TlvxComponent);\r\nbegin\r\n  %2\r\nend;\r\n"
                                               "begin\r\nend.")
                                    .arg(QLatin1String(c.loop), QLatin1String(c.event)));
        // A loop the stop does not reach would run on: the host's line hook
        // ends it after many lines, and the case fails.
        int lines = 0;
        bool ranOn = false;
        R.Script()->OnRunLine = [&](TvpScript *Sender, const QString &, const QString &) {
            if (++lines < 100000)
                return;
            ranOn = true;
            Sender->Terminate();
        };
        R.PrepareReport();
        R.Script()->OnRunLine = nullptr;
        EXPECT_FALSE(ranOn) << c.what;
        EXPECT_TRUE(R.Terminated()) << c.what;
        EXPECT_FALSE(R.Engine()->Running()) << c.what;
        EXPECT_LE(Pages()->Count(), 1) << c.what;
    }
    // The next build runs the function in full.
    R.ScriptText()->SetText(QStringLiteral("function F: Integer;\r\nbegin\r\n  Result := 0;\r\n"
                                           "  while Result < 3 do Result := Result + 1;\r\nend;\r\n"
                                           "procedure RTOnBeforePrint(Sender: TlvxComponent);\r\nbegin\r\nend;\r\n"
                                           "begin\r\nend."));
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_FALSE(R.Terminated());
    EXPECT_EQ(Texts(QStringLiteral("TF")), QStringList{QStringLiteral("3")});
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

// A parent template with a band, two memos and a script: its function names
// the rows and its band event fills the second memo.
static void WriteInheritanceParent(const QString &File)
{
    const QString script = QStringLiteral(
        "function Titulo: String;&#13;&#10;begin&#13;&#10;  Result := &#39;base&#39;;&#13;&#10;end;&#13;&#10;"
        "procedure MDOnBeforePrint(Sender: TlvxComponent);&#13;&#10;begin&#13;&#10;  TEvento.Text := &#39;evento&#39;;"
        "&#13;&#10;end;&#13;&#10;begin&#13;&#10;end.");
    const QString body = P(QStringLiteral("Pagina1"), 400,
                           B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 20, 30,
                             QStringLiteral("RowCount=\"2\" OnBeforePrint=\"MDOnBeforePrint\""),
                             M(QStringLiteral("TPai"), 0, 0, 100, 20, QStringLiteral("[Titulo][Line]")) +
                                 M(QStringLiteral("TEvento"), 300, 0, 100, 20, QString())));
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
                           "<TlvxReport ScriptLanguage=\"PascalScript\" ScriptText.Text=\"%1\">%2</TlvxReport>")
                .arg(script, body)
                .toUtf8());
}

// An inheriting template builds the parent's elements with its own: the
// parent's script is prepared first and the report's own is chained behind
// it, so the report's main block calls the parent's function and the
// parent's band event runs.
TEST_F(EngineTemplates, AReportInheritingThroughItsTemplateBuildsWithTheParentsObjectsAndScript)
{
    QTemporaryDir dir;
    WriteInheritanceParent(dir.filePath(QStringLiteral("base.lv3")));
    QFile f(dir.filePath(QStringLiteral("filho.lv3")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
                           "<TlvxReport ParentReport=\"base.lv3\" ScriptText.Text=\"begin&#13;&#10;  TFilho.Text := "
                           "Titulo + &#39;-filho&#39;;&#13;&#10;end.\"><TlvxReportPage Name=\"Pagina1\">"
                           "<TlvxMasterData Name=\"MD\">%1</TlvxMasterData></TlvxReportPage></TlvxReport>")
                .arg(M(QStringLiteral("TFilho"), 150, 0, 100, 20, QString()))
                .toUtf8());
    f.close();
    ASSERT_TRUE(R.LoadFromFile(f.fileName())) << Errors();
    ASSERT_NE(R.ParentReportObject(), nullptr);
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "MD@0+30 {base1} {evento} {base-filho} MD@30+30 {base2} {evento} {base-filho}");
}

// Made to inherit after the fact, the report keeps its own band beside the
// parent's (renamed, as its name clashes) and builds both.
TEST_F(EngineTemplates, AReportMadeToInheritBuildsBothBands)
{
    QTemporaryDir dir;
    WriteInheritanceParent(dir.filePath(QStringLiteral("base.lv3")));
    R.FileName = dir.filePath(QStringLiteral("outro.lv3"));
    auto *page = new TlvxReportPage(&R);
    page->SetName(QStringLiteral("Pagina1"));
    auto *md = new TlvxMasterData(page);
    md->SetName(QStringLiteral("MD"));
    md->SetBounds(0, 100, 600, 30);
    md->SetRowCount(1);
    auto *memo = new TlvxMemoView(md);
    memo->SetName(QStringLiteral("TFilho"));
    memo->SetBounds(150, 0, 100, 20);
    R.ScriptText()->SetText(QStringLiteral("begin\r\n  TFilho.Text := Titulo + '-filho';\r\nend."));
    ASSERT_TRUE(R.InheritFromTemplate(dir.filePath(QStringLiteral("base.lv3")), imRename));
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Texts().join(QLatin1Char(' ')).toStdString(), "base1 evento base2 evento base-filho");
}

// Kept groups on a page of two columns: a group that does not fit in the
// second column moves whole to the next page and lands in its first column,
// where the engine goes on; no two bands ever share a place and each group
// stays in one column.
TEST_F(EngineTemplates, KeptGroupsOnAPageWithColumnsNeverOverprint)
{
    TRowTable t(QStringLiteral("Dados"));
    int n = 0;
    for (auto [g, count] : {std::pair{"A", 4}, {"B", 6}, {"C", 3}, {"D", 7}, {"E", 5}, {"F", 8}, {"G", 6}})
        for (int i = 0; i < count; ++i)
            t.Add({{QStringLiteral("G"), Variant(QString::fromLatin1(g))}, {QStringLiteral("N"), Variant(++n)}});
    Load(P(QStringLiteral("Pagina1"), 230,
           B(QStringLiteral("TlvxGroupHeader"), QStringLiteral("GH"), 30, 20,
             QStringLiteral("Condition=\"Dados.&quot;G&quot;\" KeepTogether=\"True\""),
             M(QStringLiteral("TG"), 0, 0, 100, 20, Field("G"))) +
               B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 60, 20, QStringLiteral("DataSetName=\"Dados\""),
                 M(QStringLiteral("TN"), 0, 0, 100, 20, Field("N"))),
           QStringLiteral("Columns=\"2\" ColumnWidth=\"%1\"").arg(Num(300 / lvxMMToPixels))),
         {&t});
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    struct Placed {
        QString Text;
        long double Left, Top, Height;
    };
    QStringList rows;
    for (int i = 0; i < Pages()->Count(); ++i) {
        std::vector<Placed> placed;
        for (TlvxComponent *c : Pages()->GetPage(i)->Objects().List()) {
            if (c->Name() == QLatin1String("_pagebackground"))
                continue;
            QString text;
            for (TlvxComponent *o : c->AllObjects())
                if (auto *m = dynamic_cast<TlvxCustomMemoView *>(o))
                    text = m->Text().trimmed();
            placed.push_back({text, c->Left(), c->Top(), c->Height()});
        }
        for (size_t a = 0; a < placed.size(); ++a)
            for (size_t b = a + 1; b < placed.size(); ++b)
                EXPECT_FALSE(std::fabs(double(placed[a].Left - placed[b].Left)) < 1 &&
                             placed[a].Top < placed[b].Top + placed[b].Height - 0.001L &&
                             placed[b].Top < placed[a].Top + placed[a].Height - 0.001L)
                    << "page " << i + 1 << ": " << placed[a].Text.toStdString() << " and "
                    << placed[b].Text.toStdString() << " at " << double(placed[b].Left) << ","
                    << double(placed[b].Top);
        // Each group lies in one column, its header on top.
        QString column;
        long double left = -1;
        for (const Placed &p : placed) {
            if (std::fabs(double(p.Left - left)) > 0.001 && !column.isEmpty()) {
                rows << column;
                column.clear();
            }
            left = p.Left;
            column += (column.isEmpty() ? QString() : QStringLiteral(" ")) + p.Text;
        }
        rows << column;
    }
    EXPECT_EQ(Lines(rows), "A 1 2 3 4\nB 5 6 7 8 9 10 C 11 12 13\nD 14 15 16 17 18 19 20\n"
                           "E 21 22 23 24 25\nF 26 27 28 29 30 31 32 33\nG 34 35 36 37 38 39")
        << Lines(Dump());
}

// The outline as "text page:top", children in braces (pages from 1).
static QString OutlineDump(TlvxCustomOutline *O)
{
    QStringList items;
    for (int i = 0; i < O->Count(); ++i) {
        QString text;
        int page = -1, top = -1;
        O->GetItem(i, text, page, top);
        O->LevelDown(i);
        const QString children = O->Count() > 0 ? QStringLiteral(" {%1}").arg(OutlineDump(O)) : QString();
        O->LevelUp();
        items << QStringLiteral("%1 %2:%3%4").arg(text).arg(page + 1).arg(top).arg(children);
    }
    return items.join(QStringLiteral(", "));
}

// A kept inner group that moves to the next page takes its outline item
// along, also when it is the first item of its outer group.
TEST_F(EngineTemplates, AKeptGroupThatMovesTakesItsOutlineItemAlong)
{
    TRowTable t(QStringLiteral("Dados"));
    int n = 0;
    for (auto [g, h, count] : {std::tuple{"X", "a", 3}, {"X", "b", 3}, {"Y", "d", 2}, {"Y", "e", 1}})
        for (int i = 0; i < count; ++i)
            t.Add({{QStringLiteral("G"), Variant(QString::fromLatin1(g))},
                   {QStringLiteral("H"), Variant(QString::fromLatin1(h))}, {QStringLiteral("N"), Variant(++n)}});
    Load(P(QStringLiteral("Pagina1"), 230,
           B(QStringLiteral("TlvxGroupHeader"), QStringLiteral("GO"), 30, 20,
             QStringLiteral("Condition=\"Dados.&quot;G&quot;\" OutlineText=\"Dados.&quot;G&quot;\""),
             M(QStringLiteral("TG"), 0, 0, 100, 20, Field("G"))) +
               B(QStringLiteral("TlvxGroupHeader"), QStringLiteral("GI"), 60, 20,
                 QStringLiteral("Condition=\"Dados.&quot;H&quot;\" OutlineText=\"Dados.&quot;H&quot;\" "
                                "KeepTogether=\"True\""),
                 M(QStringLiteral("TH"), 0, 0, 100, 20, Field("H"))) +
               B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 90, 20, QStringLiteral("DataSetName=\"Dados\""),
                 M(QStringLiteral("TN"), 0, 0, 100, 20, Field("N")))),
         {&t});
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    ASSERT_EQ(Lines(Dump()), "GO@0+20 {X} GI@20+20 {a} MD@40+20 {1} MD@60+20 {2} MD@80+20 {3} GI@100+20 {b} "
                             "MD@120+20 {4} MD@140+20 {5} MD@160+20 {6} GO@180+20 {Y}\n"
                             "GI@0+20 {d} MD@20+20 {7} MD@40+20 {8} GI@60+20 {e} MD@80+20 {9}");
    TlvxCustomOutline *outline = Pages()->Outline();
    outline->LevelRoot();
    EXPECT_EQ(OutlineDump(outline).toStdString(), "X 1:0 {a 1:20, b 1:100}, Y 1:180 {d 2:0, e 2:60}");
}

// The columns of a vertical band start at the band's own place: a label left
// of it keeps its room.
TEST_F(EngineTemplates, VerticalColumnsStartWhereTheBandIs)
{
    TRowTable rows(QStringLiteral("Dados"));
    rows.Add({{QStringLiteral("N"), Variant(1)}});
    TRowTable columns(QStringLiteral("Colunas"));
    for (const char *c : {"a", "b", "c"})
        columns.Add({{QStringLiteral("C"), Variant(QString::fromLatin1(c))}});
    Load(P(QStringLiteral("Pagina1"), 400,
           B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 30, 20, QStringLiteral("DataSetName=\"Dados\""),
             M(QStringLiteral("TRow"), 0, 0, 90, 20, QStringLiteral("r") + Field("N")) +
                 M(QStringLiteral("TCell"), 100, 0, 80, 20, QStringLiteral("[Colunas.&quot;C&quot;]"))) +
               QStringLiteral("<TlvxMasterData Name=\"VD\" Left=\"100\" Top=\"0\" Width=\"100\" Height=\"400\" "
                              "Vertical=\"True\" DataSetName=\"Colunas\"/>")),
         {&rows, &columns});
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    QStringList placed;
    for (TlvxComponent *band : Pages()->GetPage(0)->Objects().List())
        for (TlvxComponent *c : band->Objects().List())
            if (auto *m = dynamic_cast<TlvxCustomMemoView *>(c))
                placed << QStringLiteral("%1@%2").arg(m->Text().trimmed()).arg(double(m->Left()));
    EXPECT_EQ(placed.join(QLatin1Char(' ')).toStdString(), "r1@0 a@100 b@200 c@300");
}

// A row that breaks the page is evaluated again on its new page: the page
// number it prints is that page's, and a suppressed repeat shows again at
// the top.
TEST_F(EngineTemplates, TheRowThatBreaksThePagePrintsTheNewPagesNumber)
{
    Load(P(QStringLiteral("Pagina1"), 200,
           B(QStringLiteral("TlvxPageHeader"), QStringLiteral("PH"), 0, 20) +
               B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 40, 30, QStringLiteral("RowCount=\"7\""),
                 M(QStringLiteral("TLine"), 0, 0, 100, 20, QStringLiteral("[Page#]-[Line]")) +
                     M(QStringLiteral("TSame"), 200, 0, 100, 20, QStringLiteral("x"),
                       QStringLiteral("SuppressRepeated=\"True\""))) +
               B(QStringLiteral("TlvxPageFooter"), QStringLiteral("PF"), 100, 20)));
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "PH@0+20 MD@20+30 {1-1} {x} MD@50+30 {1-2} {} MD@80+30 {1-3} {} MD@110+30 {1-4} {} "
                             "MD@140+30 {1-5} {} PF@180+20\n"
                             "PH@0+20 MD@20+30 {2-6} {x} MD@50+30 {2-7} {} PF@180+20");
}

// A double pass counts the pages first only for what reads the count while
// the pages are built; "[TotalPages#]" alone waits for the drawing, so one
// pass gives the same pages (the engine then knows no total).
TEST_F(EngineTemplates, TheFirstOfTwoPassesRunsOnlyForWhatReadsThePageCount)
{
    struct Case {
        QString Text, Script;
        int EngineTotal;
        QStringList Texts;
    };
    const Case cases[] = {
        {QStringLiteral("[Page#] de [TotalPages#]"), QString(), 0, {"1 de [TotalPages#]", "2 de [TotalPages#]"}},
        {QStringLiteral("[Page#] de [totalpages#]"), QStringLiteral("begin\r\nend."), 0,
         {"1 de [TotalPages#]", "2 de [TotalPages#]"}},
        // The logical total is read while building: it needs the count.
        {QStringLiteral("[Page] de [TotalPages]"), QString(), 2, {"1 de 2", "2 de 2"}},
        // A script runs in both passes and may read anything.
        {QStringLiteral("[Page#] de [TotalPages#]"), QStringLiteral("var n: Integer;\r\nbegin\r\n  n := 1;\r\nend."), 2,
         {"1 de [TotalPages#]", "2 de [TotalPages#]"}},
    };
    for (const Case &c : cases) {
        Load(P(QStringLiteral("Pagina1"), 200,
               B(QStringLiteral("TlvxPageHeader"), QStringLiteral("PH"), 0, 20, {},
                 M(QStringLiteral("TPage"), 0, 0, 200, 20, c.Text)) +
                   B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 40, 30, QStringLiteral("RowCount=\"7\""))),
             {}, QStringLiteral("EngineOptions.DoublePass=\"True\""));
        if (!c.Script.isEmpty())
            R.ScriptText()->SetText(c.Script);
        ASSERT_TRUE(R.PrepareReport()) << Errors();
        EXPECT_EQ(R.Engine()->TotalPages(), c.EngineTotal) << c.Text.toStdString();
        EXPECT_EQ(Texts(), c.Texts) << c.Text.toStdString();
        // The option stays as the template set it.
        EXPECT_TRUE(R.EngineOptions()->DoublePass());
    }
}

// A template quoting its attributes with apostrophes reads its values.
TEST_F(EngineTemplates, ATemplateQuotedWithApostrophesReadsItsValues)
{
    TRowTable t(QStringLiteral("Dados"));
    for (int i = 1; i <= 2; ++i)
        t.Add({{QStringLiteral("N"), Variant(i)}});
    Load(QStringLiteral("<TlvxReportPage Name='Pagina1' PaperWidth='%1' PaperHeight='%2' LeftMargin='0' "
                        "RightMargin='0' TopMargin='0' BottomMargin='0'><TlvxMasterData Name='MD' Left='0' Top='20' "
                        "Width='600' Height='20' DataSetName='Dados'><TlvxMemoView Name='TN' Left='0' Top='0' "
                        "Width='100' Height='20' Text='n[Dados.\"N\"]'/></TlvxMasterData></TlvxReportPage>")
             .arg(Num(600 / lvxMMToPixels), Num(400 / lvxMMToPixels)),
         {&t});
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "MD@0+20 {n1} MD@20+20 {n2}");
}

// A template names only classes an element can be made of: the abstract
// bases, and a report anywhere but at the root, are unknown classes,
// reported as such, and what else it holds loads.
TEST_F(EngineTemplates, AbstractBasesAreNotMadeFromATemplate)
{
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><TlvxReport>%1"
                                       "</TlvxReport>")
                            .arg(P(QStringLiteral("Pagina1"), 400,
                                   QStringLiteral("<TlvxBand Name=\"B1\"/><TlvxView Name=\"V1\"/>"
                                                  "<TlvxDataBand Name=\"B2\"/><TlvxReport Name=\"R2\"/>") +
                                       B(QStringLiteral("TlvxDataBand4"), QStringLiteral("D4"), 0, 20)));
    TStringStream s(xml);
    R.LoadFromStream(&s);
    EXPECT_EQ(R.Errors(), QStringList({QStringLiteral("Classe não encontrada TlvxBand"),
                                       QStringLiteral("Classe não encontrada TlvxDataBand"),
                                       QStringLiteral("Classe não encontrada TlvxReport"),
                                       QStringLiteral("Classe não encontrada TlvxView")}));
    EXPECT_EQ(R.FindObject(QStringLiteral("R2")), nullptr);
    EXPECT_EQ(R.FindObject(QStringLiteral("B1")), nullptr);
    EXPECT_EQ(R.FindObject(QStringLiteral("V1")), nullptr);
    EXPECT_NE(R.FindObject(QStringLiteral("D4")), nullptr);

    // A page read on its own, as a script may do, refuses them as well.
    auto *page = dynamic_cast<TlvxReportPage *>(R.FindObject(QStringLiteral("Pagina1")));
    ASSERT_NE(page, nullptr);
    TStringStream pageText(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TlvxReportPage Name=\"Pagina1\">"
                                          "<TlvxBand Name=\"B3\"/><TlvxDataBand4 Name=\"D5\"/></TlvxReportPage>"));
    R.ReportErrors()->clear();
    page->LoadFromStream(&pageText);
    EXPECT_EQ(*R.ReportErrors(), QStringList({QStringLiteral("Classe não encontrada TlvxBand")}));
    EXPECT_EQ(R.FindObject(QStringLiteral("B3")), nullptr);
    EXPECT_NE(R.FindObject(QStringLiteral("D5")), nullptr);
    Boxes.clear(); // the load's error box
}

// A field written without angle brackets inside a larger expression is not
// a field reference: the expression goes to the script, which names the
// fault in the report's error list, and no silent 0 is printed. Written
// with the brackets it evaluates.
TEST_F(EngineTemplates, AnExpressionAroundABareFieldIsAnErrorNotASilentZero)
{
    TRowTable t(QStringLiteral("Dados"));
    for (int i = 1; i <= 2; ++i)
        t.Add({{QStringLiteral("N"), Variant(i)}});
    const auto page = [](const QString &Text) {
        return P(QStringLiteral("Pagina1"), 400,
                 B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 20, 20, QStringLiteral("DataSetName=\"Dados\""),
                   M(QStringLiteral("TN"), 0, 0, 100, 20, Text)));
    };
    Load(page(QStringLiteral("[Dados.&quot;N&quot; * 2]")), {&t});
    EXPECT_FALSE(R.PrepareReport());
    EXPECT_TRUE(R.Errors().join(QLatin1Char('|')).contains(
        QStringLiteral("TN: Erro na expressão 'Dados.\"N\" * 2': Identifier expected")))
        << Errors();
    EXPECT_FALSE(Texts().contains(QStringLiteral("0"))) << Lines(Texts());
    Boxes.clear();

    Load(page(QStringLiteral("[&lt;Dados.&quot;N&quot;&gt; * 2]")), {&t});
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Texts()), "2\n4");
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

// A run reading queries it opens itself holds two rows of each at a time,
// and prints what it prints from a query read whole beforehand: group
// footers step back a row, a detail band reads its query again for every
// master row, and the report makes two passes.
TEST_F(EngineTemplates, QueriesTheRunOpensAreReadForwardAndPrintAsWhenReadWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dados.db3"));
    CreateSqliteDatabase(file, QStringLiteral(
        "CREATE TABLE GRUPOS (G VARCHAR(5) PRIMARY KEY);"
        "CREATE TABLE DADOS (ID INTEGER PRIMARY KEY, G VARCHAR(5), N INTEGER, V NUMERIC(10,2));"
        "INSERT INTO GRUPOS VALUES ('A'), ('B'), ('C');"
        "INSERT INTO DADOS VALUES (1, 'A', 1, 10), (2, 'A', 2, NULL), (3, 'A', 3, 20), (4, 'B', 4, 5),"
        " (5, 'C', 5, 1), (6, 'C', 6, 2);"));
    TDBConnection conn;
    conn.SetProtocol(QStringLiteral("sqlite-3"));
    conn.SetDatabase(file);
    TQuery dados, grupos;
    dados.SetConnection(&conn);
    dados.SetSQL(QStringLiteral("SELECT * FROM DADOS ORDER BY ID"));
    grupos.SetConnection(&conn);
    grupos.SetSQL(QStringLiteral("SELECT * FROM GRUPOS ORDER BY G"));
    TlvxDBDataset linkDados, linkGrupos;
    linkDados.SetUserName(QStringLiteral("Dados"));
    linkDados.SetDataSet(&dados);
    linkGrupos.SetUserName(QStringLiteral("Grupos"));
    linkGrupos.SetDataSet(&grupos);
    const QString pages = P(
        QStringLiteral("Pagina1"), 600,
        B(QStringLiteral("TlvxGroupHeader"), QStringLiteral("GH"), 30, 20, QStringLiteral("Condition=\"Dados.&quot;G&quot;\""),
          M(QStringLiteral("TG"), 0, 0, 100, 20, Field("G"))) +
            B(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 60, 20, QStringLiteral("DataSetName=\"Dados\""),
              M(QStringLiteral("TN"), 0, 0, 100, 20, Field("N"))) +
            B(QStringLiteral("TlvxGroupFooter"), QStringLiteral("GF"), 90, 20, {},
              M(QStringLiteral("TF"), 0, 0, 300, 20,
                Field("G") + QStringLiteral("-") + Field("N") + QStringLiteral(" [SUM(&lt;Dados.&quot;V&quot;&gt;,MD)] [COUNT(MD)]"))) +
            B(QStringLiteral("TlvxMasterData"), QStringLiteral("MG"), 150, 20, QStringLiteral("DataSetName=\"Grupos\""),
              M(QStringLiteral("TM"), 0, 0, 100, 20, QStringLiteral("[Grupos.&quot;G&quot;]"))) +
            B(QStringLiteral("TlvxDetailData"), QStringLiteral("DD"), 180, 20,
              QStringLiteral("DataSetName=\"Dados\" Filter=\"&lt;Dados.&quot;G&quot;&gt; = &lt;Grupos.&quot;G&quot;&gt;\""),
              M(QStringLiteral("TD"), 0, 0, 100, 20, Field("N"))));
    auto run = [&](bool readWhole) {
        Load(pages, {}, QStringLiteral("EngineOptions.DoublePass=\"True\""));
        R.DataSets()->Add(&linkDados);
        R.DataSets()->Add(&linkGrupos);
        dados.Close();
        grupos.Close();
        if (readWhole) {
            dados.Open();
            grupos.Open();
        }
        EXPECT_TRUE(R.PrepareReport()) << Errors();
        EXPECT_EQ(dados.Forward(), !readWhole);
        EXPECT_EQ(grupos.Forward(), !readWhole);
        return Lines(Dump());
    };
    const std::string whole = run(true);
    EXPECT_EQ(whole, "GH@0+20 {A} MD@20+20 {1} MD@40+20 {2} MD@60+20 {3} GF@80+20 {A-3 30 3} "
                     "GH@100+20 {B} MD@120+20 {4} GF@140+20 {B-4 5 1} "
                     "GH@160+20 {C} MD@180+20 {5} MD@200+20 {6} GF@220+20 {C-6 3 2} "
                     "MG@240+20 {A} DD@260+20 {1} DD@280+20 {2} DD@300+20 {3} MG@320+20 {B} DD@340+20 {4} "
                     "MG@360+20 {C} DD@380+20 {5} DD@400+20 {6}");
    EXPECT_EQ(run(false), whole);
}

// The page's objects are copied when the build starts; a copy that fails
// half-way ends the build with the error and is freed with all it made.
// The fixture, found by the fuzzer, is a damaged receipt template holding
// itself inside a memo: the copy of the inner report reads itself and
// names a data page as one that exists. The address checker reports what
// stays.
TEST_F(EngineTemplates, APageWhoseCopyFailsEndsTheBuildAndFreesTheCopy)
{
    QFile file(QStringLiteral(QUIRAMOR_TEST_DATA "/fuzz-findings/prepare-leak-nested-report-copy.lv3"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Without the program's datasets, which the build would miss first.
    const QByteArray bytes =
        QString::fromUtf8(file.readAll()).remove(QRegularExpression(QStringLiteral("<item DataSetName=\"\\w+\"/>"))).toUtf8();
    TMemoryStream s;
    s.Write(bytes.constData(), bytes.size());
    s.SetPosition(0);
    R.LoadFromStream(&s);
    for (int run = 0; run < 2; ++run) {
        EXPECT_FALSE(R.PrepareReport());
        EXPECT_FALSE(R.Errors().isEmpty());
        Boxes.clear();
    }
}

// An object on the page itself, outside every band, is shown through a band
// that only lends it a place. When showing it fails (its expression does
// not compile) the build stops with the error, and the page keeps its
// objects: the report builds again and goes without freeing any twice.
TEST_F(EngineTemplates, AFailingObjectOutsideTheBandsStaysThePagesAfterTheError)
{
    const auto page = [](const QString &Text) {
        return P(QStringLiteral("Pagina1"), 400,
                 M(QStringLiteral("Solto"), 0, 300, 100, 20, Text)
                     + B(QStringLiteral("TlvxReportTitle"), QStringLiteral("RT"), 0, 20, {},
                         M(QStringLiteral("TT"), 0, 0, 100, 20, QStringLiteral("título"))));
    };
    Load(page(QStringLiteral("[1 +]")));
    for (int run = 0; run < 2; ++run) {
        EXPECT_FALSE(R.PrepareReport());
        EXPECT_TRUE(R.Errors().join(QLatin1Char('|')).contains(QStringLiteral("Solto: Erro na expressão '1 +'")))
            << Errors();
        Boxes.clear();
    }
    auto *solto = dynamic_cast<TlvxMemoView *>(R.FindObject(QStringLiteral("Solto")));
    ASSERT_TRUE(solto);
    EXPECT_EQ(solto->Parent(), R.FindObject(QStringLiteral("Pagina1")));

    Load(page(QStringLiteral("[2 + 3]")));
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Texts(QStringLiteral("Solto")), QStringList{QStringLiteral("5")});
}
