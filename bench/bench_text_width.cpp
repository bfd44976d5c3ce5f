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

// A memo line through the font service, as the layout measures it: a Latin
// line keeps the face's own advances (one pass to tell it needs no shaper);
// an Arabic line in a face that holds it is shaped.
static void ServiceLine(benchmark::State &state, const QString &family, const QString &line, bool rightToLeft)
{
    TFontService &fonts = TFontService::Instance();
    const TFontFace &face = *fonts.Resolve(family, false, false).Face;
    std::vector<int> advances;
    for (auto _ : state) {
        fonts.TextAdvances(face, line, 83, false, false, rightToLeft, advances);
        benchmark::DoNotOptimize(advances.data());
    }
    state.SetItemsProcessed(state.iterations() * line.size());
}
static void BM_ServiceLatinLine(benchmark::State &state)
{
    ServiceLine(state, QStringLiteral("Arial"),
                QStringLiteral("Recebemos de João da Silva a importância de R$ 1.234,56 referente à parcela 12."), false);
}
static void BM_ServiceArabicLine(benchmark::State &state)
{
    ServiceLine(state, QStringLiteral("DejaVu Sans"),
                QString::fromUtf8("\u0627\u0644\u0639\u0645\u064A\u0644 \u0645\u062D\u0645\u062F \u062F\u0641\u0639 "
                                  "\u0627\u0644\u0642\u0633\u0637 \u0631\u0642\u0645 \u0661\u0662 \u0645\u0646 "
                                  "\u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629 \u0628\u0646 \u0639\u0628\u062F "
                                  "\u0627\u0644\u0644\u0647"),
                true);
}
BENCHMARK(BM_ServiceLatinLine);
BENCHMARK(BM_ServiceArabicLine);
