// The building engine on a generated report: page header and footer with
// the page number and the page count, a master band of eight memos (one a
// 200-character wrapped memo), a group every 25 rows with SUM and COUNT in
// its footer and a summary, over an in-memory dataset. Each case runs in a
// child process so that its peak memory (maximum resident size) is its own.
// The counters give rows and pages per second of the build and the peak in
// MiB; every run checks its page count and its totals and fails otherwise.
// Aims: 10,000 rows single-pass in under 0.7 s; with the file cache on, the
// peak at 100,000 rows within 1.5 times the peak at 10,000.
#include "report/runtime/lvxEngine.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxReportOptions.h"
#include "platform/core/Streams.h"
#include "script/vp_ipascal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kGroupRows = 25;

struct Result {
    double seconds = 0;
    int pages = 0, expectedPages = 0;
    bool totalsOk = false;
    long peakKiB = 0;
    char detail[160] = {};
};

QString Memo(const QString &Name, int Left, int Width, const QString &Text, const QString &Extra = {})
{
    return QStringLiteral("<TlvxMemoView Name=\"%1\" Left=\"%2\" Top=\"0\" Width=\"%3\" Height=\"18\" "
                          "Font.Name=\"Arial\" Font.Height=\"-11\" ParentFont=\"False\" Text=\"%4\" %5/>")
        .arg(Name)
        .arg(Left)
        .arg(Width)
        .arg(Text, Extra);
}

QString Band(const QString &Cls, const QString &Name, int Top, int Height, const QString &Attrs,
             const QString &Children)
{
    return QStringLiteral("<%1 Name=\"%2\" Left=\"0\" Top=\"%3\" Width=\"718\" Height=\"%4\" %5>%6</%1>")
        .arg(Cls, Name)
        .arg(Top)
        .arg(Height)
        .arg(Attrs, Children);
}

QString Field(const char *F) { return QStringLiteral("[Dados.&quot;%1&quot;]").arg(QLatin1String(F)); }

QString Template(bool DoublePass)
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

// The page count the layout must give: bands placed top-down, a band that
// does not fit above the footer starting a new page below the header.
int ExpectedPages(int Rows, long double RowHeight, long double PageHeight)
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

QString MemoText(TlvxComponent *Page, const QString &Name)
{
    for (TlvxComponent *c : Page->AllObjects())
        if (auto *m = dynamic_cast<TlvxCustomMemoView *>(c); m && m->Name() == Name)
            return m->Text().trimmed();
    return QString();
}

Result Scenario(int Rows, bool DoublePass, bool FileCache)
{
    Result r;
    // The report makes windows (its progress, its preview's parent).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_lvxEngine";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    vpRegisterPascalScript();
    lvxClassStartup();
    const QString obs = QStringLiteral("Observação: ") + QString(188, QLatin1Char('x'));
    QString obsText = obs;
    for (int i = 12; i < obsText.size(); i += 9)
        obsText[i] = QLatin1Char(' ');
    TlvxUserDataSet data;
    data.SetUserName(QStringLiteral("Dados"));
    data.SetRangeEnd(reCount);
    data.SetRangeEndCount(Rows);
    data.OnGetValue = [&data, &obsText](const QString &Name, Variant &V) {
        const int i = data.RecNo();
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
            V = Variant(obsText);
        else
            V = Variant::Null();
    };
    TlvxReport report;
    report.DataSets()->Add(&data);
    {
        TMemoryStream s;
        const QByteArray bytes = Template(DoublePass).toUtf8();
        s.Write(bytes.constData(), bytes.size());
        s.SetPosition(0);
        report.LoadFromStream(&s);
    }
    // The file cache and its limits are the application's options: a
    // template load puts them back, so they are set after it.
    report.EngineOptions()->SetUseFileCache(FileCache);
    report.EngineOptions()->SetMaxMemSize(2);
    report.EngineOptions()->SetTempDir(QDir::tempPath());
    QElapsedTimer t;
    t.start();
    const bool ok = report.PrepareReport();
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    auto *pages = report.PreviewPages();
    r.pages = pages->Count();
    if (!ok || r.pages == 0) {
        qsnprintf(r.detail, sizeof r.detail, "build failed: %s",
                  report.Errors().join(QLatin1Char('|')).left(120).toUtf8().constData());
        return r;
    }
    // The row height the layout gave: the first data band of page 1.
    long double rowHeight = 0;
    for (TlvxComponent *c : pages->GetPage(0)->Objects().List())
        if (c->Name() == QLatin1String("MD")) {
            rowHeight = c->Height();
            break;
        }
    r.expectedPages = ExpectedPages(Rows, rowHeight, 277 * lvxMMToPixels);
    long long sum = 0;
    for (int i = 0; i < Rows; ++i)
        sum += i % 100;
    const QString expected = QStringLiteral("%1 %2").arg(sum).arg(Rows);
    const QString summary = MemoText(pages->GetPage(r.pages - 1), QStringLiteral("TRS"));
    const QString lastFooter = MemoText(pages->GetPage(r.pages - 1), QStringLiteral("TPF"));
    // The page count is put into the footer when the page is drawn.
    r.totalsOk = summary == expected && lastFooter.startsWith(QStringLiteral("%1/").arg(r.pages));
    qsnprintf(r.detail, sizeof r.detail, "summary '%s' want '%s'; footer '%s'", summary.toUtf8().constData(),
              expected.toUtf8().constData(), lastFooter.toUtf8().constData());
    return r;
}

void BM_EngineBuild(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const bool doublePass = state.range(1) != 0;
    const bool fileCache = state.range(2) != 0;
    Result r;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            Result mine = Scenario(rows, doublePass, fileCache);
            const ssize_t written = write(fds[1], &mine, sizeof mine);
            _exit(written == ssize_t(sizeof mine) ? 0 : 1);
        }
        close(fds[1]);
        const ssize_t got = read(fds[0], &r, sizeof r);
        close(fds[0]);
        int status = 0;
        struct rusage usage {};
        wait4(child, &status, 0, &usage);
        if (got != ssize_t(sizeof r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("scenario failed");
            return;
        }
        r.peakKiB = usage.ru_maxrss;
    }
    if (r.pages != r.expectedPages || !r.totalsOk) {
        const std::string why = "pages " + std::to_string(r.pages) + " want " + std::to_string(r.expectedPages) +
                                "; " + r.detail;
        state.SkipWithError(why.c_str());
        return;
    }
    state.counters["build_s"] = r.seconds;
    state.counters["rows_per_s"] = rows / std::max(1e-9, r.seconds);
    state.counters["pages_per_s"] = r.pages / std::max(1e-9, r.seconds);
    state.counters["pages"] = r.pages;
    state.counters["peak_MiB"] = double(r.peakKiB) / 1024.0;
}

} // namespace

BENCHMARK(BM_EngineBuild)
    ->ArgNames({"rows", "doublepass", "filecache"})
    ->ArgsProduct({{10000, 100000}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
