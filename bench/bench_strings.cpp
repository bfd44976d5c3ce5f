// String list costs on a list of the size the report engine's name lists
// reach: appending, unsorted lookup and sorted lookup.
#include "platform/core/Lists.h"
#include <benchmark/benchmark.h>

namespace {

constexpr int kItems = 1000;

QString Item(int i)
{
    // The index is scrambled so names arrive out of order: i = 1 gives Objeto7919, and i = 2 gives
    // 15838 % 10007 = 5831, so Objeto5831.
    return QStringLiteral("Objeto%1").arg(i * 7919 % 10007);
}

void BM_StringListAdd(benchmark::State &state)
{
    for (auto _ : state) {
        TStringList list;
        for (int i = 0; i < kItems; ++i)
            list.Add(Item(i));
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(BM_StringListAdd);

void BM_StringListIndexOf(benchmark::State &state)
{
    TStringList list;
    for (int i = 0; i < kItems; ++i)
        list.Add(Item(i));
    // This is the item added last, which sits at the end of the unsorted list.
    const QString last = Item(kItems - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(list.IndexOf(last));
}
BENCHMARK(BM_StringListIndexOf);

void BM_StringListSortedFind(benchmark::State &state)
{
    TStringList list;
    // Sorting is set before any item is added, so each Add places its item in order.
    list.SetSorted(true);
    for (int i = 0; i < kItems; ++i)
        list.Add(Item(i));
    const QString wanted = Item(kItems / 2);
    int index = 0;
    for (auto _ : state) {
        // Find's result and the position it writes to `index` are both kept live so the lookup is
        // not optimized away.
        benchmark::DoNotOptimize(list.Find(wanted, index));
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_StringListSortedFind);

} // namespace
