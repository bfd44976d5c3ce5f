// Loading a template of many objects into a report and freeing it: one page
// whose title band holds N named memos, then a chain of N/4 child bands each
// naming the next. Every name is checked against the report's others as it
// is read, every Child reference is resolved by name after the read, and
// freeing the report lets go of every element and every reference. The cost
// per object should stay flat as N grows: run under callgrind with
// --benchmark_filter=BM_LoadAndFree/4000 and /16000 and compare the counts.
#include "EngineBenchReport.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QByteArray Template(int Objects)
{
    QString memos;
    for (int i = 0; i < Objects; ++i)
        memos += QStringLiteral("<TlvxMemoView Name=\"M%1\" Left=\"%2\" Top=\"0\" Width=\"5\" Height=\"5\" Text=\"%1\"/>")
                     .arg(i)
                     .arg(i % 700);
    const int chain = Objects / 4;
    QString bands;
    for (int i = 0; i < chain; ++i)
        bands += QStringLiteral("<TlvxChild Name=\"C%1\" Top=\"%2\" Width=\"718\" Height=\"1\"%3/>")
                     .arg(i)
                     .arg(10 + i)
                     .arg(i + 1 < chain ? QStringLiteral(" Child=\"C%1\"").arg(i + 1) : QString());
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TlvxReport><TlvxReportPage Name=\"Page1\">"
                          "<TlvxReportTitle Name=\"T\" Width=\"718\" Height=\"40\" Child=\"C0\">%1</TlvxReportTitle>"
                          "%2</TlvxReportPage></TlvxReport>")
        .arg(memos, bands)
        .toUtf8();
}

// The application and the runtime, once for every case of the process.
void Start()
{
    static int argc = 1;
    static char name[] = "bench_components";
    static char *argv[] = {name, nullptr};
    static const bool started = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv); // lives as long as the process
        EngineBench::StartRuntime();
        return true;
    }();
    (void)started;
}

void BM_LoadAndFree(benchmark::State &state)
{
    Start();
    const int objects = int(state.range(0));
    const QByteArray bytes = Template(objects);
    for (auto _ : state) {
        auto report = std::make_unique<TlvxReport>();
        TStringStream in(bytes);
        report->LoadFromStream(&in);
        if (report->ComponentCount() < objects + objects / 4) {
            state.SkipWithError("the template did not load whole");
            break;
        }
        report.reset();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (objects + objects / 4));
}
BENCHMARK(BM_LoadAndFree)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace
