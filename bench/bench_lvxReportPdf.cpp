// A grouped report from an SQLite file to a PDF file, end to end: the
// engine benchmark's template (page header "Página N de M" in two passes,
// eight columns with a wrapped 200-character text, a group every 25 rows
// with SUM and COUNT, a summary, A4) over a query read through the data
// layer, exported with embedded fonts. Beside it the same rows from the
// same file through the peer script report_pdf_peer.py (ReportLab), run as
// a child process in the same benchmark run.
//
// Every case runs in a child process so that its peak memory (maximum
// resident size) and its CPU time are its own. Counters: build_s, pdf_s,
// total_s (wall), cpu_s (user + system), pages, peak_MiB, faults (first
// touches of fresh memory in build and export); the peer case
// gives peer_s, peer_cpu_s, peer_pages and ratio (peer wall / ours); the
// 100,000-row file-cache case (the median of three runs) gives its time and
// peak against the median of three 10,000-row file-cache runs, each run
// just before one of its own.
// Aims: 3 times faster than the peer and under 1 s for 10,000 rows; at
// 100,000 rows with the file cache, peak within 1.5 times and time within
// 11 times the 10,000-row figures.
//
// QUIRAMOR_BENCH_OUT=<dir> keeps the PDF and the prepared document (lp3) of
// each case there, to compare outputs between builds;
// QUIRAMOR_BENCH_EMBEDDED=0 leaves the fonts out of the PDF.
#include "EngineBenchReport.h"
#include "report/model/lvxReport.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "report/pdf/lvxExportPDF.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <map>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef QUIRAMOR_BENCH_DIR
#error "QUIRAMOR_BENCH_DIR names the directory of the peer script"
#endif

namespace {

QTemporaryDir &WorkDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The rows of the engine benchmark's dataset, as a table of an SQLite file;
// one file per row count for the whole run.
QString DataFile(int Rows)
{
    static std::map<int, QString> made;
    if (auto it = made.find(Rows); it != made.end())
        return it->second;
    const QString file = WorkDir().filePath(QStringLiteral("dados%1.db3").arg(Rows));
    QFile::remove(file);
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        std::abort();
    sqlite3_exec(db,
                 "CREATE TABLE DADOS (N INTEGER PRIMARY KEY, G INTEGER, NOME VARCHAR(40), CIDADE VARCHAR(40), "
                 "V INTEGER, DATA DATE, OBS VARCHAR(250)); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO DADOS VALUES (?1, ?2, ?3, 'Belo Horizonte', ?4, ?5, ?6)", -1, &st, nullptr);
    const QByteArray obs = EngineBench::ObsText().toUtf8();
    const QDate base(1899, 12, 30);
    for (int i = 0; i < Rows; ++i) {
        const QByteArray nome = "Cliente " + QByteArray::number(i + 1);
        const QByteArray data = base.addDays(45000 + i % 365).toString(Qt::ISODate).toLatin1();
        sqlite3_bind_int(st, 1, i + 1);
        sqlite3_bind_int(st, 2, i / EngineBench::kGroupRows);
        sqlite3_bind_text(st, 3, nome.constData(), int(nome.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, i % 100);
        sqlite3_bind_text(st, 5, data.constData(), int(data.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, obs.constData(), int(obs.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    made[Rows] = file;
    return file;
}

QString KeepDir() { return qEnvironmentVariable("QUIRAMOR_BENCH_OUT"); }

double CpuSeconds(const rusage &U)
{
    return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

struct Result {
    double build = 0, pdf = 0, cpu = 0;
    int pages = 0;
    long peakKiB = 0;
    // Fresh memory is the dearest thing a run touches on a virtual machine:
    // each page's first touch is a fault the host serves.
    long faults = 0;
    bool ok = false;
    char detail[200] = {};
};

// One run in this (child) process: open the query, build, write the PDF.
Result Scenario(int Rows, bool FileCache, const QString &Db, const QString &Name)
{
    Result r;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_lvxReportPdf";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    EngineBench::StartRuntime();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer t;
    t.start();

    TDBConnection conn;
    conn.SetProtocol(QStringLiteral("sqlite-3"));
    conn.SetDatabase(Db);
    TQuery query;
    query.SetConnection(&conn);
    query.SetSQL(QStringLiteral("SELECT N, G, NOME AS Nome, CIDADE AS Cidade, V, DATA AS Data, OBS AS Obs "
                                "FROM DADOS ORDER BY N"));
    TlvxDBDataset link;
    link.SetUserName(QStringLiteral("Dados"));
    link.SetDataSet(&query);
    TlvxReport report;
    report.DataSets()->Add(&link);
    {
        TMemoryStream s;
        const QByteArray bytes = EngineBench::Template(true).toUtf8();
        s.Write(bytes.constData(), bytes.size());
        s.SetPosition(0);
        report.LoadFromStream(&s);
    }
    report.EngineOptions()->SetUseFileCache(FileCache);
    report.EngineOptions()->SetMaxMemSize(2);
    report.EngineOptions()->SetTempDir(QDir::tempPath());
    const bool built = report.PrepareReport();
    r.build = double(t.nsecsElapsed()) / 1e9;

    const QString keep = KeepDir();
    const QString pdf = keep.isEmpty() ? WorkDir().filePath(Name + QStringLiteral(".pdf"))
                                       : QDir(keep).filePath(Name + QStringLiteral(".pdf"));
    bool written = false;
    if (built) {
        t.restart();
        TlvxPDFExport filter;
        filter.SetShowDialog(false);
        filter.SetShowProgress(false);
        // QUIRAMOR_BENCH_EMBEDDED=0 writes the fonts by name instead.
        filter.SetEmbeddedFonts(qEnvironmentVariable("QUIRAMOR_BENCH_EMBEDDED") != QStringLiteral("0"));
        filter.SetFileName(pdf);
        written = report.Export(&filter);
        r.pdf = double(t.nsecsElapsed()) / 1e9;
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    r.cpu = CpuSeconds(after) - CpuSeconds(before);
    r.faults = after.ru_minflt - before.ru_minflt;
    r.pages = report.PreviewPages()->Count();
    QString detail;
    r.ok = built && written && EngineBench::CheckBuilt(report, Rows, detail);
    if (!written && built)
        detail = QStringLiteral("export failed");
    if (!keep.isEmpty() && built)
        report.PreviewPages()->SaveToFile(QDir(keep).filePath(Name + QStringLiteral(".lp3")));
    if (keep.isEmpty())
        QFile::remove(pdf);
    qsnprintf(r.detail, sizeof r.detail, "%s", detail.left(190).toUtf8().constData());
    return r;
}

// Runs Scenario in a child process; the peak is the child's own.
bool RunChild(int Rows, bool FileCache, Result &R, std::string &Error)
{
    const QString db = DataFile(Rows);
    const QString name = QStringLiteral("relatorio%1%2").arg(Rows).arg(FileCache ? "_cache" : "");
    int fds[2];
    if (pipe(fds) != 0) {
        Error = "pipe";
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Result mine = Scenario(Rows, FileCache, db, name);
        const ssize_t written = write(fds[1], &mine, sizeof mine);
        _exit(written == ssize_t(sizeof mine) ? 0 : 1);
    }
    close(fds[1]);
    const ssize_t got = read(fds[0], &R, sizeof R);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (got != ssize_t(sizeof R) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Error = "scenario failed";
        return false;
    }
    if (!R.ok) {
        Error = R.detail;
        return false;
    }
    R.peakKiB = usage.ru_maxrss;
    return true;
}

// The interpreter that has ReportLab: Debian's first, then the one on PATH.
QString PeerPython()
{
    for (const QString &py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(py, {QStringLiteral("-c"), QStringLiteral("import reportlab")});
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return py;
    }
    return QString();
}

struct PeerResult {
    double wall = 0, cpu = 0;
    int pages = 0;
    long peakKiB = 0;
};

// The peer script on the same file, timed from outside (start-up included).
bool RunPeer(const QString &Python, int Rows, PeerResult &R, std::string &Error)
{
    const QString db = DataFile(Rows);
    const QString keep = KeepDir();
    const QString out = (keep.isEmpty() ? WorkDir().path() : keep) + QStringLiteral("/peer%1.pdf").arg(Rows);
    const QByteArray py = Python.toLocal8Bit();
    const QByteArray script = QByteArrayLiteral(QUIRAMOR_BENCH_DIR "/report_pdf_peer.py");
    const QByteArray dbPath = db.toLocal8Bit(), outPath = out.toLocal8Bit();
    const QByteArray pagesPath = (out + QStringLiteral(".pages")).toLocal8Bit();
    QElapsedTimer t;
    t.start();
    const pid_t child = fork();
    if (child == 0) {
        execlp(py.constData(), py.constData(), script.constData(), dbPath.constData(), outPath.constData(),
               pagesPath.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    R.wall = double(t.nsecsElapsed()) / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Error = "peer script failed";
        return false;
    }
    R.cpu = CpuSeconds(usage);
    R.peakKiB = usage.ru_maxrss;
    QFile pages(QString::fromLocal8Bit(pagesPath));
    if (pages.open(QIODevice::ReadOnly))
        R.pages = pages.readAll().trimmed().toInt();
    pages.remove();
    if (keep.isEmpty())
        QFile::remove(out);
    return true;
}

void SetCounters(benchmark::State &State, const Result &R, int Rows)
{
    const double total = R.build + R.pdf;
    State.counters["build_s"] = R.build;
    State.counters["pdf_s"] = R.pdf;
    State.counters["total_s"] = total;
    State.counters["cpu_s"] = R.cpu;
    State.counters["rows_per_s"] = Rows / std::max(1e-9, total);
    State.counters["pages"] = R.pages;
    State.counters["peak_MiB"] = double(R.peakKiB) / 1024.0;
    State.counters["faults"] = double(R.faults);
}

// The run of median time: one run of a second swings too much on a shared
// machine to carry a ratio.
Result MedianRun(std::vector<Result> Runs)
{
    std::sort(Runs.begin(), Runs.end(),
              [](const Result &A, const Result &B) { return A.build + A.pdf < B.build + B.pdf; });
    return Runs[Runs.size() / 2];
}

void BM_ReportPdf(benchmark::State &State)
{
    const int rows = int(State.range(0));
    const bool fileCache = State.range(1) != 0;
    // A larger case runs the 10,000-row case with the same cache setting
    // before each of its runs, so that both see the machine as it is then:
    // the state of a shared machine drifts over the seconds a large run
    // takes, and the growth is their ratio.
    const bool withBase = rows != 10000;
    std::vector<Result> runs, base;
    for (auto _ : State) {
        Result r, b;
        std::string error;
        if ((withBase && !RunChild(10000, fileCache, b, error)) || !RunChild(rows, fileCache, r, error)) {
            State.SkipWithError(error.c_str());
            return;
        }
        runs.push_back(r);
        if (withBase)
            base.push_back(b);
    }
    const Result r = MedianRun(runs);
    SetCounters(State, r, rows);
    if (withBase) {
        const Result small = MedianRun(base);
        State.counters["time_x_10k"] = (r.build + r.pdf) / std::max(1e-9, small.build + small.pdf);
        State.counters["peak_x_10k"] = double(r.peakKiB) / double(std::max(1L, small.peakKiB));
    }
}

// Ours and the peer, alternating, on the same file; the medians give the
// ratio.
void BM_ReportPdfVsPeer(benchmark::State &State)
{
    const int rows = int(State.range(0));
    const QString python = PeerPython();
    if (python.isEmpty()) {
        State.SkipWithError("python3-reportlab is not installed: no peer to compare with");
        return;
    }
    std::vector<Result> ours;
    std::vector<PeerResult> theirs;
    for (auto _ : State) {
        Result r;
        PeerResult p;
        std::string error;
        if (!RunChild(rows, false, r, error) || !RunPeer(python, rows, p, error)) {
            State.SkipWithError(error.c_str());
            return;
        }
        ours.push_back(r);
        theirs.push_back(p);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> ourWall, ourCpu, peerWall, peerCpu;
    for (const Result &r : ours) {
        ourWall.push_back(r.build + r.pdf);
        ourCpu.push_back(r.cpu);
    }
    for (const PeerResult &p : theirs) {
        peerWall.push_back(p.wall);
        peerCpu.push_back(p.cpu);
    }
    SetCounters(State, ours.back(), rows);
    State.counters["total_s"] = median(ourWall);
    State.counters["cpu_s"] = median(ourCpu);
    State.counters["peer_s"] = median(peerWall);
    State.counters["peer_cpu_s"] = median(peerCpu);
    State.counters["peer_pages"] = theirs.back().pages;
    State.counters["peer_peak_MiB"] = double(theirs.back().peakKiB) / 1024.0;
    State.counters["ratio"] = median(peerWall) / std::max(1e-9, median(ourWall));
    State.counters["cpu_ratio"] = median(peerCpu) / std::max(1e-9, median(ourCpu));
}

} // namespace

BENCHMARK(BM_ReportPdfVsPeer)->ArgName("rows")->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPdf)
    ->ArgNames({"rows", "filecache"})
    ->Args({10000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPdf)
    ->ArgNames({"rows", "filecache"})
    ->Args({100000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
