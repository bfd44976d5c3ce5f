// The prepared pages store: pages of 50 objects added, saved as lp3,
// reloaded and walked page by page, with the file cache off and on. Each
// run happens in a child process so that its peak memory (maximum resident
// size) is its own; the counters give pages per second for each step and
// the peak in MiB. With the file cache on, the peak at 20,000 pages should
// stay within 1.5 times the peak at 2,000.
#include "report/runtime/lvxPreviewPages.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxServiceBases.h"
#include "platform/core/Files.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxXML.h"

#include <QDir>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The report as the store sees it: only its option groups.
namespace benchdoubles {

class TBenchReport : public TlvxComponent {
    QUIRAMOR_CLASS(TBenchReport, TlvxComponent)
public:
    explicit TBenchReport(TComponent *AOwner = nullptr) : TlvxComponent(AOwner) {}
    TlvxEngineOptions *EngineOptions() const override { return m_engine.get(); }
    TlvxPreviewOptions *PreviewOptions() const override { return m_preview.get(); }

private:
    std::unique_ptr<TlvxEngineOptions> m_engine{new TlvxEngineOptions};
    std::unique_ptr<TlvxPreviewOptions> m_preview{new TlvxPreviewOptions};
};

QUIRAMOR_IMPLEMENT_CLASS(TBenchReport)

} // namespace benchdoubles

namespace {

using namespace benchdoubles;

struct Result {
    double addRate = 0, saveRate = 0, loadRate = 0, walkRate = 0;
    long peakKiB = 0;
};

double Rate(int Pages, QElapsedTimer &t)
{
    return Pages / qMax(1e-9, double(t.nsecsElapsed()) / 1e9);
}

// The whole scenario, in the calling (child) process.
Result Scenario(int Pages, bool FileCache)
{
    Result r;
    const QString dir = QDir::tempPath();
    TBenchReport report;
    report.EngineOptions()->SetUseFileCache(FileCache);
    report.EngineOptions()->SetTempDir(dir);
    TlvxCustomEngine engine(&report);
    engine.SetRunning(true);
    TlvxReportPage page;
    page.SetName(QStringLiteral("Page1"));
    // A band and nine shapes, output five times: 50 objects per page.
    auto *band = new TlvxMasterData(&page);
    band->SetName(QStringLiteral("Band1"));
    band->SetBounds(0, 0, 700, 20);
    for (int i = 0; i < 9; ++i) {
        auto *s = new TlvxShapeView(band);
        s->SetName(QStringLiteral("Shape%1").arg(i + 1));
        s->SetBounds(i * 70, 2, 60, 16);
    }
    const QString file = GetTempFileName(dir, QStringLiteral("bench"));
    {
        TlvxPreviewPages pages(&report);
        pages.SetEngine(&engine);
        pages.Initialize();
        pages.AddSourcePage(&page);
        pages.BeginPass();
        QElapsedTimer t;
        t.start();
        for (int p = 0; p < Pages; ++p) {
            pages.AddPage(&page);
            for (int b = 0; b < 5; ++b) {
                band->SetTop(b * 20);
                for (int i = 0; i < 9; ++i)
                    band->Objects()[i]->SetLeft(i * 70 + (p + b) % 7);
                pages.AddObject(band);
            }
        }
        engine.SetRunning(false);
        pages.Finish();
        r.addRate = Rate(Pages, t);
        t.restart();
        pages.SaveToFile(file);
        r.saveRate = Rate(Pages, t);
    }
    {
        TlvxPreviewPages pages(&report);
        pages.SetEngine(&engine);
        QElapsedTimer t;
        t.start();
        if (FileCache) {
            // The pages stay in the file and are read on demand.
            pages.LoadFromStream(new TFileStream(file, fmOpenRead | fmShareDenyWrite), true);
        } else {
            pages.LoadFromFile(file, true);
        }
        r.loadRate = Rate(Pages, t);
        t.restart();
        int objects = 0;
        for (int p = 0; p < pages.Count(); ++p)
            objects += pages.GetPage(p)->AllObjects().size();
        benchmark::DoNotOptimize(objects);
        r.walkRate = Rate(Pages, t);
    }
    DeleteFile(file);
    return r;
}

void BM_PreviewPagesStore(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const bool fileCache = state.range(1) != 0;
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
            Result mine = Scenario(pages, fileCache);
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
    state.counters["add_pages_per_s"] = r.addRate;
    state.counters["save_pages_per_s"] = r.saveRate;
    state.counters["load_pages_per_s"] = r.loadRate;
    state.counters["walk_pages_per_s"] = r.walkRate;
    state.counters["peak_MiB"] = double(r.peakKiB) / 1024.0;
}

} // namespace

BENCHMARK(BM_PreviewPagesStore)
    ->ArgNames({"pages", "filecache"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
