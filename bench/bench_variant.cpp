// Variant operations on the script interpreter's hot path: 10^7 of each,
// time per operation.
#include "platform/core/Variant.h"
#include <benchmark/benchmark.h>

namespace {

constexpr int64_t kOps = 10'000'000;

void BM_AddInt32(benchmark::State &state)
{
    Variant acc(0), one(1);
    for (auto _ : state) {
        acc = acc + one;
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_AddInt32)->Iterations(kOps);

void BM_AddDouble(benchmark::State &state)
{
    Variant acc(0.0), step(0.5);
    for (auto _ : state) {
        acc = acc + step;
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_AddDouble)->Iterations(kOps);

// Mixed kinds take the class-table path.
void BM_AddIntDouble(benchmark::State &state)
{
    Variant a(3), b(0.5), r;
    for (auto _ : state) {
        r = VarAdd(a, b);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AddIntDouble)->Iterations(kOps);

void BM_CompareInt32(benchmark::State &state)
{
    Variant a(3), b(4);
    for (auto _ : state) benchmark::DoNotOptimize(VarCompare(a, b));
}
BENCHMARK(BM_CompareInt32)->Iterations(kOps);

void BM_CompareDouble(benchmark::State &state)
{
    Variant a(3.5), b(4);
    for (auto _ : state) benchmark::DoNotOptimize(VarCompare(a, b));
}
BENCHMARK(BM_CompareDouble)->Iterations(kOps);

void BM_CompareText(benchmark::State &state)
{
    Variant a(QStringLiteral("Receber")), b(QStringLiteral("Recibos"));
    for (auto _ : state) benchmark::DoNotOptimize(VarCompare(a, b));
}
BENCHMARK(BM_CompareText)->Iterations(kOps);

void BM_ConcatText(benchmark::State &state)
{
    Variant a(QStringLiteral("Parcela ")), b(QStringLiteral("12/24")), r;
    for (auto _ : state) {
        r = a + b;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ConcatText)->Iterations(kOps);

} // namespace
