// The building engine run the way the program runs it: small templates read
// by the report, built by the real engine into the real prepared pages, and
// the rebuilt pages dumped as "band@top+height" (with the texts of the memos
// whose names start with "T").
#include "report/runtime/lvxDMPClass.h"
#include "report/runtime/lvxEngine.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxReportOptions.h"
#include "platform/core/Streams.h"
#include "script/vp_ipascal.h"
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

    void Load(const QString &Pages, const QStringList &DataSets = {QStringLiteral("Dados")},
              const QString &ReportAttrs = {})
    {
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TlvxReport %1><Datasets>").arg(ReportAttrs);
        for (const QString &d : DataSets)
            xml += QStringLiteral("<item DataSetName=\"%1\"/>").arg(d);
        xml += QStringLiteral("</Datasets>") + Pages + QStringLiteral("</TlvxReport>");
        TMemoryStream s;
        const QByteArray bytes = xml.toUtf8();
        s.Write(bytes.constData(), bytes.size());
        s.SetPosition(0);
        R.LoadFromStream(&s);
        ASSERT_TRUE(R.Errors().isEmpty()) << Errors();
    }
    void Use(TTable &T) { R.DataSets()->Add(&T.DataSet); }

    TlvxPreviewPages *Pages() { return static_cast<TlvxPreviewPages *>(R.PreviewPages()); }

    static void DumpObject(TlvxComponent *O, QStringList &Line)
    {
        if (auto *m = dynamic_cast<TlvxCustomMemoView *>(O)) {
            if (m->Name().startsWith(QLatin1Char('T')))
                Line << QStringLiteral("{%1}").arg(m->Text().trimmed());
            return;
        }
        Line << QStringLiteral("%1@%2+%3").arg(O->Name()).arg(double(O->Top())).arg(double(O->Height()));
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
               B(QStringLiteral("TlvxPageFooter"), QStringLiteral("PF"), 100, 20)),
         {});
    ASSERT_TRUE(R.PrepareReport()) << Errors();
    EXPECT_EQ(Lines(Dump()), "PH@0+20 MD@20+30 {1} MD@50+30 {2} MD@80+30 {3} MD@110+30 {4} MD@140+30 {5} PF@180+20\n"
                             "PH@0+20 MD@20+30 {6} MD@50+30 {7} PF@180+20");
}
