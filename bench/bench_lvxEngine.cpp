// The building engine on a generated report: page header and footer with
// the page number and the page count, a master band of eight memos (one a
// 200-character wrapped memo), a group every 25 rows with SUM and COUNT in
// its footer and a summary, over an in-memory dataset. Each case runs in a
// child process so that its peak memory (maximum resident size) is its own.
// The counters give rows and pages per second of the build and the peak in
// MiB; every run checks its page count and its totals and fails otherwise.
// Aims: 10,000 rows single-pass in under 0.7 s; with the file cache on, the
// peak at 100,000 rows within 1.5 times the peak at 10,000.
#include "EngineBenchReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Result {
    double seconds = 0;
    int pages = 0;
    bool ok = false;
    long peakKiB = 0;
    char detail[200] = {};
};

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
    EngineBench::StartRuntime();
    EngineBench::TEngineReport engine(Rows, DoublePass, FileCache);
    QElapsedTimer t;
    t.start();
    const bool built = engine.Report.PrepareReport();
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    r.pages = engine.Report.PreviewPages()->Count();
    QString detail;
    r.ok = built && engine.Check(detail);
    if (!built)
        detail = engine.BuildFailure();
    qsnprintf(r.detail, sizeof r.detail, "%s", detail.left(190).toUtf8().constData());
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
    if (!r.ok) {
        state.SkipWithError(r.detail);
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
