// Laying out a long memo text at 600 dpi: wrapping measures each paragraph
// with one advance look-up per character from the face's cached per-size
// table; the font is resolved once, not per character.
#include "report/runtime/lvxGraphicUtils.h"
#include "report/model/lvxUnicodeUtils.h"
#include <benchmark/benchmark.h>

static TlvxWideStrings &LongText(bool tags)
{
    static TlvxWideStrings plain, tagged;
    TlvxWideStrings &t = tags ? tagged : plain;
    if (t.Count() == 0) {
        const QString sentence = tags
            ? QStringLiteral("Recebemos de <b>João da Silva</b> a importância de <i>R$ 1.234,56</i> referente à parcela. ")
            : QStringLiteral("Recebemos de João da Silva a importância de R$ 1.234,56 referente à parcela. ");
        for (int p = 0; p < 200; ++p) {
            QString para;
            for (int s = 0; s < 10; ++s)
                para += sentence;
            t.Add(para);
        }
    }
    return t;
}

static void Layout(benchmark::State &state, bool tags)
{
    TlvxDrawText d;
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(10);
    const TlvxWideStrings &text = LongText(tags);
    qint64 chars = 0;
    for (int i = 0; i < text.Count(); ++i)
        chars += text.Get(i).size();
    for (auto _ : state) {
        d.Lock();
        d.SetFont(&font);
        d.SetOptions(true, tags, false, false, false, true, 0);
        d.SetGaps(0, 0, 2);
        d.SetDimensions(1, 1, 1, TRect(0, 0, 300, 100000), TRect(0, 0, 300, 100000));
        d.SetText(&text, false);
        benchmark::DoNotOptimize(d.CalcHeight());
        d.Unlock();
    }
    state.SetItemsProcessed(state.iterations() * chars);
}

static void BM_LayoutLongText(benchmark::State &state) { Layout(state, false); }
static void BM_LayoutLongTaggedText(benchmark::State &state) { Layout(state, true); }
BENCHMARK(BM_LayoutLongText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutLongTaggedText)->Unit(benchmark::kMillisecond);

// One paragraph of the given length without a blank, wrapped into a narrow
// memo: each line takes its characters' tags once, so the cost grows with
// the text, not with its square.
static void BM_LayoutOneLongParagraph(benchmark::State &state)
{
    TlvxDrawText d;
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(10);
    TlvxWideStrings text;
    text.Add(QString(int(state.range(0)), QLatin1Char('x')));
    for (auto _ : state) {
        d.Lock();
        d.SetFont(&font);
        d.SetOptions(true, true, false, false, false, true, 0);
        d.SetGaps(0, 0, 2);
        d.SetDimensions(1, 1, 1, TRect(0, 0, 200, 100000), TRect(0, 0, 200, 100000));
        d.SetText(&text, false);
        benchmark::DoNotOptimize(d.Text().Count());
        d.Unlock();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutOneLongParagraph)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
