// The script interpreter's hot paths: a numeric loop and recursive calls
// (each beside the same code in Lua 5.4 when the lua5.4 interpreter is
// installed, with the ratio as a counter; without it the Lua side is
// skipped), a string concatenation loop, a report-style expression
// called as a compiled function, and the set-up every new script (and so
// every new report) pays: registering the binding modules' names.
#include "report/model/lvxChBoxRTTI.h"
#include "report/model/lvxClassRTTI.h"
#include "script/vp_iinterpreter.h"
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>

// Every allocation of the process is counted, so that the numeric paths can
// show that they allocate nothing.
static std::atomic<long> gAllocations{0};
void *operator new(std::size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {
constexpr int kLoop = 10000000;
constexpr int kCalls = 1000000;

bool Prepare(TvpScript &S, const QString &Text)
{
    S.AddRTTI();
    S.Lines = QStringList{Text};
    return S.Compile();
}

// Processor time of this thread, comparable with Lua's os.clock.
double CpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double PascalLoopSeconds(TvpScript &S)
{
    const double t0 = CpuSeconds();
    S.Execute();
    return CpuSeconds() - t0;
}

// Seconds Lua takes for Code, measured inside Lua around it; negative when
// Lua is missing. Setup runs before the clock starts.
double LuaSeconds(const QString &Setup, const QString &Code)
{
    const QString lua = QStandardPaths::findExecutable(QStringLiteral("lua5.4"));
    if (lua.isEmpty())
        return -1;
    QProcess p;
    p.start(lua, {QStringLiteral("-e"), Setup + QStringLiteral(" local t = os.clock() ") + Code + QStringLiteral(" io.write(os.clock() - t)")});
    if (!p.waitForFinished(60000))
        return -1;
    bool ok = false;
    const double secs = QString::fromLatin1(p.readAllStandardOutput()).toDouble(&ok);
    return ok ? secs : -1;
}

double LuaLoopSeconds()
{
    return LuaSeconds(QString(), QStringLiteral("local s = 0 for i = 1, %1 do s = s + i % 7 end").arg(kLoop));
}

void BM_PascalModLoop(benchmark::State &State)
{
    TvpScript s;
    if (!Prepare(s, QStringLiteral("var i, s: Integer; begin s := 0; for i := 1 to %1 do s := s + i mod 7; end.")
                        .replace(QStringLiteral("%1"), QString::number(kLoop)))) {
        State.SkipWithError("compile failed");
        return;
    }
    // The ratio compares the best run of each side, the two sides taking
    // turns, so that a busy machine slows both alike.
    double pascal = 1e9, lua = 1e9;
    long allocs = 0;
    for (auto _ : State) {
        const long allocs0 = gAllocations.load();
        const double t = PascalLoopSeconds(s);
        allocs += gAllocations.load() - allocs0;
        pascal = std::min(pascal, t);
        State.SetIterationTime(t);
        const double l = LuaLoopSeconds();
        if (l > 0)
            lua = std::min(lua, l);
    }
    State.counters["allocs_per_loop_step"] = double(allocs) / double(State.iterations()) / double(kLoop);
    State.SetItemsProcessed(State.iterations() * kLoop);
    if (lua < 1e9)
        State.counters["lua_ratio"] = pascal / lua;
}
BENCHMARK(BM_PascalModLoop)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LuaModLoop(benchmark::State &State)
{
    for (auto _ : State) {
        const double t = LuaLoopSeconds();
        if (t < 0) {
            State.SkipWithError("lua5.4 not installed");
            return;
        }
        State.SetIterationTime(t);
    }
    State.SetItemsProcessed(State.iterations() * kLoop);
}
BENCHMARK(BM_LuaModLoop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Script calls: a recursive Fibonacci of 25 (242,785 calls), beside the same
// function in Lua.
constexpr int kFib = 25;
constexpr int kFibCalls = 242785;

void BM_PascalRecursiveCalls(benchmark::State &State)
{
    TvpScript s;
    if (!Prepare(s, QStringLiteral("var r: Integer; function Fib(n: Integer): Integer; begin if n < 2 then Result := n "
                                   "else Result := Fib(n - 1) + Fib(n - 2); end; begin r := Fib(%1); end.")
                        .arg(kFib))) {
        State.SkipWithError("compile failed");
        return;
    }
    double pascal = 1e9, lua = 1e9;
    long allocs = 0;
    for (auto _ : State) {
        const long allocs0 = gAllocations.load();
        const double t = PascalLoopSeconds(s);
        allocs += gAllocations.load() - allocs0;
        pascal = std::min(pascal, t);
        State.SetIterationTime(t);
        const double l = LuaSeconds(QStringLiteral("local function fib(n) if n < 2 then return n end "
                                                   "return fib(n - 1) + fib(n - 2) end"),
                                    QStringLiteral("local r = fib(%1)").arg(kFib));
        if (l > 0)
            lua = std::min(lua, l);
    }
    State.counters["allocs_per_call"] = double(allocs) / double(State.iterations()) / double(kFibCalls);
    if (lua < 1e9)
        State.counters["lua_ratio"] = pascal / lua;
}
BENCHMARK(BM_PascalRecursiveCalls)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_PascalStringConcat(benchmark::State &State)
{
    TvpScript s;
    if (!Prepare(s, QStringLiteral("var i: Integer; s: String; begin s := ''; for i := 1 to 10000 do s := s + 'x'; end."))) {
        State.SkipWithError("compile failed");
        return;
    }
    for (auto _ : State)
        s.Execute();
    State.SetItemsProcessed(State.iterations() * 10000);
}
BENCHMARK(BM_PascalStringConcat)->Unit(benchmark::kMillisecond);

void BM_ReportExpressionCall(benchmark::State &State)
{
    TvpScript s;
    s.AddRTTI();
    s.AddMethod(QStringLiteral("function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant"),
                [](TObject *, TClass, const QString &, TvpMethodHelper *C) {
                    return C->GetVParam(0).ToBool() ? C->GetVParam(1) : C->GetVParam(2);
                });
    s.Lines = QStringList{QStringLiteral("var x: Integer; function E: Variant; begin Result := IIF(x > 10, 'a', 'b'); end; "
                                         "begin x := 12; end.")};
    if (!s.Compile()) {
        State.SkipWithError("compile failed");
        return;
    }
    s.Execute();
    auto *f = dynamic_cast<TvpProcVariable *>(s.Find(QStringLiteral("E")));
    const long allocs0 = gAllocations.load();
    for (auto _ : State)
        benchmark::DoNotOptimize(f->GetValue());
    State.counters["allocs_per_call"] = double(gAllocations.load() - allocs0) / double(State.iterations());
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ReportExpressionCall)->Iterations(kCalls);

// A report's main script takes every module, the report classes included.
void BM_ScriptAddRTTI(benchmark::State &State)
{
    vpRegisterBindingModules(&lvxCreateClassFunctions, &lvxCreateCheckBoxFunctions);
    int names = 0;
    for (auto _ : State) {
        TvpScript s;
        s.AddRTTI();
        names = s.Count();
        benchmark::DoNotOptimize(names);
    }
    State.counters["names"] = names;
}
BENCHMARK(BM_ScriptAddRTTI)->Unit(benchmark::kMillisecond);
} // namespace
