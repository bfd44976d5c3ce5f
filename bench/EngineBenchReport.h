#pragma once
// The engine benchmark's generated report, shared by the benchmarks that
// build it or export what it built: page header and footer with the page
// number and the page count, a master band of eight memos (one a
// 200-character wrapped memo), a group every 25 rows with SUM and COUNT in
// its footer and a summary, over an in-memory dataset.
#include "report/model/lvxMemoView.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxReport.h"
#include "report/runtime/lvxEngine.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/runtime/lvxRuntimeStartup.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxReportOptions.h"
#include "platform/core/Streams.h"
#include "script/vp_ipascal.h"

#include <QDir>
#include <QString>

namespace EngineBench {

constexpr int kGroupRows = 25;

inline QString Memo(const QString &Name, int Left, int Width, const QString &Text, const QString &Extra = {})
{
    return QStringLiteral("<TlvxMemoView Name=\"%1\" Left=\"%2\" Top=\"0\" Width=\"%3\" Height=\"18\" "
                          "Font.Name=\"Arial\" Font.Height=\"-11\" ParentFont=\"False\" Text=\"%4\" %5/>")
        .arg(Name)
        .arg(Left)
        .arg(Width)
        .arg(Text, Extra);
}

inline QString Band(const QString &Cls, const QString &Name, int Top, int Height, const QString &Attrs,
                    const QString &Children)
{
    return QStringLiteral("<%1 Name=\"%2\" Left=\"0\" Top=\"%3\" Width=\"718\" Height=\"%4\" %5>%6</%1>")
        .arg(Cls, Name)
        .arg(Top)
        .arg(Height)
        .arg(Attrs, Children);
}

inline QString Field(const char *F) { return QStringLiteral("[Dados.&quot;%1&quot;]").arg(QLatin1String(F)); }

inline QString Template(bool DoublePass)
{
    const QString sum = QStringLiteral("[SUM(&lt;Dados.&quot;V&quot;&gt;,MD)] [COUNT(MD)]");
    QString md;
    md += Memo(QStringLiteral("N"), 0, 50, Field("N"));
    md += Memo(QStringLiteral("G"), 50, 40, Field("G"));
    md += Memo(QStringLiteral("Nome"), 90, 120, Field("Nome"));
    md += Memo(QStringLiteral("Cidade"), 210, 90, Field("Cidade"));
    md += Memo(QStringLiteral("V"), 300, 60, Field("V"), QStringLiteral("HAlign=\"haRight\""));
    md += Memo(QStringLiteral("Data"), 360, 70, Field("Data"));
    md += Memo(QStringLiteral("Linha"), 430, 40, QStringLiteral("[Line#]"));
    md += Memo(QStringLiteral("Obs"), 470, 240, Field("Obs"), QStringLiteral("StretchMode=\"smActualHeight\""));
    QString page;
    page += Band(QStringLiteral("TlvxPageHeader"), QStringLiteral("PH"), 0, 20, {},
                 Memo(QStringLiteral("TPH"), 0, 300, QStringLiteral("Página [Page#] de [TotalPages#]")));
    page += Band(QStringLiteral("TlvxGroupHeader"), QStringLiteral("GH"), 40, 20,
                 QStringLiteral("Condition=\"Dados.&quot;G&quot;\""), Memo(QStringLiteral("TGH"), 0, 200, Field("G")));
    page += Band(QStringLiteral("TlvxMasterData"), QStringLiteral("MD"), 70, 18,
                 QStringLiteral("DataSetName=\"Dados\" Stretched=\"True\""), md);
    page += Band(QStringLiteral("TlvxGroupFooter"), QStringLiteral("GF"), 100, 20, {},
                 Memo(QStringLiteral("TGF"), 0, 300, sum));
    page += Band(QStringLiteral("TlvxReportSummary"), QStringLiteral("RS"), 130, 20, {},
                 Memo(QStringLiteral("TRS"), 0, 300, sum));
    page += Band(QStringLiteral("TlvxPageFooter"), QStringLiteral("PF"), 160, 20, {},
                 Memo(QStringLiteral("TPF"), 0, 300, QStringLiteral("[Page#]/[TotalPages#]")));
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TlvxReport EngineOptions.DoublePass=\"%1\">"
                          "<Datasets><item DataSetName=\"Dados\"/></Datasets>"
                          "<TlvxReportPage Name=\"Pagina1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" "
                          "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">%2"
                          "</TlvxReportPage></TlvxReport>")
        .arg(DoublePass ? QStringLiteral("True") : QStringLiteral("False"), page);
}

// The 200-character text of every row, a word every nine characters.
inline QString ObsText()
{
    QString obs = QStringLiteral("Observação: ") + QString(188, QLatin1Char('x'));
    for (int i = 12; i < obs.size(); i += 9)
        obs[i] = QLatin1Char(' ');
    return obs;
}

// The page count the layout must give: bands placed top-down, a band that
// does not fit above the footer starting a new page below the header.
inline int ExpectedPages(int Rows, long double RowHeight, long double PageHeight)
{
    const long double header = 20, footer = 20;
    int pages = 1;
    long double y = header;
    auto place = [&](long double h) {
        if (PageHeight - footer - y < h) {
            ++pages;
            y = header;
        }
        y += h;
    };
    for (int r = 0; r < Rows; ++r) {
        if (r % kGroupRows == 0)
            place(20);
        place(RowHeight);
        if (r % kGroupRows == kGroupRows - 1 || r == Rows - 1)
            place(20);
    }
    place(20);
    return pages;
}

inline QString MemoText(TlvxComponent *Page, const QString &Name)
{
    for (TlvxComponent *c : Page->AllObjects())
        if (auto *m = dynamic_cast<TlvxCustomMemoView *>(c); m && m->Name() == Name)
            return m->Text().trimmed();
    return QString();
}

// After a build of the template over Rows rows: the page count the layout
// must give and the totals of the summary and the last footer. Detail says
// what was found.
inline bool CheckBuilt(TlvxReport &Report, int Rows, QString &Detail)
{
    auto *pages = Report.PreviewPages();
    const int count = pages->Count();
    if (count == 0) {
        Detail = QStringLiteral("build failed: ") + Report.Errors().join(QLatin1Char('|')).left(120);
        return false;
    }
    // The row height the layout gave: the first data band of page 1.
    long double rowHeight = 0;
    for (TlvxComponent *c : pages->GetPage(0)->Objects().List())
        if (c->Name() == QLatin1String("MD")) {
            rowHeight = c->Height();
            break;
        }
    const int expectedPages = ExpectedPages(Rows, rowHeight, 277 * lvxMMToPixels);
    long long sum = 0;
    for (int i = 0; i < Rows; ++i)
        sum += i % 100;
    const QString expected = QStringLiteral("%1 %2").arg(sum).arg(Rows);
    const QString summary = MemoText(pages->GetPage(count - 1), QStringLiteral("TRS"));
    const QString lastFooter = MemoText(pages->GetPage(count - 1), QStringLiteral("TPF"));
    Detail = QStringLiteral("pages %1 want %2; summary '%3' want '%4'; footer '%5'")
                 .arg(count)
                 .arg(expectedPages)
                 .arg(summary, expected, lastFooter);
    // The page count is put into the footer when the page is drawn.
    return count == expectedPages && summary == expected && lastFooter.startsWith(QStringLiteral("%1/").arg(count));
}

// What the engine needs once per process; the caller owns the application.
inline void StartRuntime()
{
    vpRegisterPascalScript();
    lvxRuntimeStartup();
}

// The dataset and the report loaded from the template, ready to build. The
// report is declared after the dataset it reads, so it goes first.
class TEngineReport {
    int FRows;
    QString FObs;

public:
    TEngineReport(int Rows, bool DoublePass, bool FileCache) : FRows(Rows)
    {
        FObs = ObsText();
        Data.SetUserName(QStringLiteral("Dados"));
        Data.SetRangeEnd(reCount);
        Data.SetRangeEndCount(Rows);
        Data.OnGetValue = [this](const QString &Name, Variant &V) { GetValue(Name, V); };
        Report.DataSets()->Add(&Data);
        {
            TMemoryStream s;
            const QByteArray bytes = Template(DoublePass).toUtf8();
            s.Write(bytes.constData(), bytes.size());
            s.SetPosition(0);
            Report.LoadFromStream(&s);
        }
        // The file cache and its limits are the application's options: a
        // template load puts them back, so they are set after it.
        Report.EngineOptions()->SetUseFileCache(FileCache);
        Report.EngineOptions()->SetMaxMemSize(2);
        Report.EngineOptions()->SetTempDir(QDir::tempPath());
    }

    // After a build: the page count the layout must give and the totals of
    // the summary and the last footer. Detail says what was found.
    bool Check(QString &Detail) { return CheckBuilt(Report, FRows, Detail); }

    QString BuildFailure()
    {
        return QStringLiteral("build failed: ") + Report.Errors().join(QLatin1Char('|')).left(120);
    }

    TlvxUserDataSet Data;
    TlvxReport Report;

private:
    void GetValue(const QString &Name, Variant &V)
    {
        const int i = Data.RecNo();
        if (Name == QLatin1String("N"))
            V = Variant(i + 1);
        else if (Name == QLatin1String("G"))
            V = Variant(i / kGroupRows);
        else if (Name == QLatin1String("V"))
            V = Variant(i % 100);
        else if (Name == QLatin1String("Nome"))
            V = Variant(QStringLiteral("Cliente %1").arg(i + 1));
        else if (Name == QLatin1String("Cidade"))
            V = Variant(QStringLiteral("Belo Horizonte"));
        else if (Name == QLatin1String("Data"))
            V = Variant(double(45000 + i % 365));
        else if (Name == QLatin1String("Obs"))
            V = Variant(FObs);
        else
            V = Variant::Null();
    }
};

} // namespace EngineBench
