// Objects cross into scripts as handles all the time: lookup and the handle
// cost of creating an object must stay in the nanoseconds.
#include "platform/core/Object.h"
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

static void BM_HandleLookup(benchmark::State &state)
{
    std::vector<std::unique_ptr<TObject>> objects;
    std::vector<quint32> handles;
    for (int i = 0; i < 1000; ++i) {
        objects.push_back(std::make_unique<TObject>());
        handles.push_back(objects.back()->Handle());
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TObject::FromHandle(handles[i]));
        i = (i + 1) % handles.size();
    }
}
BENCHMARK(BM_HandleLookup);

static void BM_CreateAndFree(benchmark::State &state)
{
    for (auto _ : state) {
        TObject object;
        benchmark::DoNotOptimize(object.Handle());
    }
}
BENCHMARK(BM_CreateAndFree);
