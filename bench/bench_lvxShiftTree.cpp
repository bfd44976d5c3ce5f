// The shift tree of one band, built as the engine builds it at the band's
// first print: N memos laid out as a template lays them out.
// - Rows: fields of 5 x 5 pixels every 7 pixels across a 700-pixel band,
//   a new row every 100 fields, rows 1 pixel apart (so each field overlaps
//   the four rows below it);
// - Columns: the same fields all at the band's top, 100 side by side;
// - Copies: the rows wrapped after 40 rows, so that every place holds
//   N / 4000 copies of one field, each overlapping those of the four rows
//   below (a hostile template's stacked copies);
// - Form: rows of 10 fields of different widths under a full-width line,
//   as a booklet or a receipt has them.
// The tree's cost should grow with the objects, not their square: N times
// ten should cost about ten times as much.
#include "report/runtime/lvxEngine.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxMemoView.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

enum TLayout { lyRows, lyColumns, lyForm, lyCopies };

void Fill(TlvxBand *Band, TLayout Layout, int N)
{
    for (int i = 0; i < N; ++i) {
        auto *m = new TlvxMemoView(Band);
        switch (Layout) {
        case lyRows:
            m->SetBounds((7 * i) % 700, i / 100, 5, 5);
            break;
        case lyColumns:
            m->SetBounds((7 * i) % 700, 0, 5, 5);
            break;
        case lyCopies:
            m->SetBounds((7 * i) % 700, (i / 100) % 40, 5, 5);
            break;
        case lyForm: {
            const int row = i / 11, col = i % 11;
            if (col == 10)
                m->SetBounds(0, row * 20 + 18, 700, 0);
            else
                m->SetBounds(col * 70, row * 20, 40 + 5 * col, 18);
            break;
        }
        }
    }
}

void BM_ShiftTree(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_lvxShiftTree";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    const auto layout = TLayout(state.range(0));
    const int n = int(state.range(1));
    TlvxMasterData band;
    band.SetBounds(0, 0, 718, 60);
    Fill(&band, layout, n);
    TlvxShiftEngine engine;
    for (auto _ : state) {
        engine.PrepareShiftTree(&band);
        engine.ClearContainer(&band);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_ShiftTree)
    ->ArgNames({"layout", "objects"})
    ->ArgsProduct({{lyRows, lyColumns, lyForm, lyCopies}, {1000, 10000}})
    ->Args({lyCopies, 100000})
    ->Unit(benchmark::kMillisecond);
