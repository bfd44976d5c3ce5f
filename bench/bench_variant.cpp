// Variant operations on the script interpreter's hot path: 10^7 of each,
// time per operation, and heap allocations per operation (numbers must
// stay at zero).
#include "platform/core/Variant.h"
#include <benchmark/benchmark.h>
#include <atomic>
#include <cstddef>

// Every heap block of the process, Qt's texts included, comes through
// these (the C library's own entry points do the work).
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
}

namespace {
std::atomic<int64_t> g_allocations{0};
}

extern "C" void *malloc(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void *calloc(std::size_t count, std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void *realloc(void *p, std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}

namespace {

constexpr int64_t kOps = 10'000'000;

// Reports the allocations made during the timed loop.
class AllocationCount {
public:
    explicit AllocationCount(benchmark::State &state) : m_state(state), m_start(g_allocations.load()) {}
    ~AllocationCount()
    {
        m_state.counters["allocs/op"] = benchmark::Counter(double(g_allocations.load() - m_start) / double(m_state.iterations()));
    }

private:
    benchmark::State &m_state;
    int64_t m_start;
};

void BM_AddInt32(benchmark::State &state)
{
    Variant acc(0), one(1);
    AllocationCount count(state);
    for (auto _ : state) {
        acc = acc + one;
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_AddInt32)->Iterations(kOps);

void BM_AddDouble(benchmark::State &state)
{
    Variant acc(0.0), step(0.5);
    AllocationCount count(state);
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
    AllocationCount count(state);
    for (auto _ : state) {
        r = VarAdd(a, b);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AddIntDouble)->Iterations(kOps);

void BM_CompareInt32(benchmark::State &state)
{
    Variant a(3), b(4);
    AllocationCount count(state);
    for (auto _ : state) benchmark::DoNotOptimize(VarCompare(a, b));
}
BENCHMARK(BM_CompareInt32)->Iterations(kOps);

void BM_CompareDouble(benchmark::State &state)
{
    Variant a(3.5), b(4.0);
    AllocationCount count(state);
    for (auto _ : state) benchmark::DoNotOptimize(VarCompare(a, b));
}
BENCHMARK(BM_CompareDouble)->Iterations(kOps);

// Mixed kinds take the class-table path.
void BM_CompareIntDouble(benchmark::State &state)
{
    Variant a(3.5), b(4);
    AllocationCount count(state);
    for (auto _ : state) benchmark::DoNotOptimize(VarCompare(a, b));
}
BENCHMARK(BM_CompareIntDouble)->Iterations(kOps);

void BM_CompareText(benchmark::State &state)
{
    Variant a(QStringLiteral("Receber")), b(QStringLiteral("Recibos"));
    AllocationCount count(state);
    for (auto _ : state) benchmark::DoNotOptimize(VarCompare(a, b));
}
BENCHMARK(BM_CompareText)->Iterations(kOps);

void BM_ConcatText(benchmark::State &state)
{
    Variant a(QStringLiteral("Parcela ")), b(QStringLiteral("12/24")), r;
    AllocationCount count(state);
    for (auto _ : state) {
        r = a + b;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ConcatText)->Iterations(kOps);

} // namespace
