// Measuring a million characters goes through cached per-size advances:
// one font look-up per run, none per character.
#include "platform/graphics/FontService.h"
#include <QGuiApplication>
#include <benchmark/benchmark.h>

static void BM_TextWidthMillionChars(benchmark::State &state)
{
    const TFontFace &face = *TFontService::Instance().Resolve(QStringLiteral("Arial"), false, false).Face;
    QString text;
    const QString word = QStringLiteral("Pagamento em São Paulo, nº 123; ");
    while (text.size() < 1000000)
        text += word;
    text.truncate(1000000);
    std::vector<int> advances;
    for (auto _ : state) {
        face.TextAdvances(text, 83, advances);
        benchmark::DoNotOptimize(advances.data());
    }
    state.SetItemsProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_TextWidthMillionChars)->Unit(benchmark::kMillisecond);
