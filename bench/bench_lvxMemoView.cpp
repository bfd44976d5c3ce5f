// Memos as the engine prints them: 10,000 memos of mixed expressions and
// display formats, each expanded (GetData) and laid out (CalcHeight) with
// the process-wide text drawer. The report stands in as a table of values,
// so the figure is the memo's own work, not the script engine's.
//
// And a long text split into parts, as a band that may split prints a
// contract of 20,000 lines a page at a time.
//
// And memos as a page draws them: 10,000 memos of prepared text (expanded, as a
// rebuilt page holds them) drawn on a page-sized picture, as the preview,
// the thumbnails and the picture exports draw every object of a page.
#include "report/model/lvxClass.h"
#include "report/model/lvxUnicodeUtils.h"
#include "platform/core/DateUtils.h"
#include "platform/graphics/Pictures.h"
#include <QApplication>
#include <QHash>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

class TTableReport : public TlvxComponent {
public:
    TTableReport()
    {
        Values[QStringLiteral("Receber.\"REC_DOCUMENTO\"")] = Variant(QStringLiteral("NF 000123/A"));
        Values[QStringLiteral("Receber.\"REC_VR_TOTAL\"")] = Variant(1234.56);
        Values[QStringLiteral("Receber.\"REC_DT_VENCIMENTO\"")] = Variant::FromDate(EncodeDate(2024, 3, 5));
        Values[QStringLiteral("Receber.\"REC_PARCELA\"")] = Variant(3);
        Values[QStringLiteral("Clientes.\"CLI_NOME\"")] = Variant(QStringLiteral("Maria Aparecida dos Santos"));
        Values[QStringLiteral("Pago")] = Variant(true);
        Values[QStringLiteral("Page#")] = Variant(1);
    }
    bool IsReport() const override { return true; }
    Variant Calc(const QString &Expr) override { return Values.value(Expr, Variant::Null()); }
    QHash<QString, Variant> Values;
};

// Five kinds of memo, as a booklet template mixes them.
void fill(TlvxMemoView *m, int Kind)
{
    m->SetBounds(0, 0, 260, 40);
    m->SetWordWrap(true);
    switch (Kind) {
    case 0:
        m->SetText(QStringLiteral("Documento: [Receber.\"REC_DOCUMENTO\"] parcela [Receber.\"REC_PARCELA\"]"));
        break;
    case 1: {
        m->SetText(QStringLiteral("Valor: R$ [Receber.\"REC_VR_TOTAL\"]"));
        TlvxFormat *f = m->DisplayFormat();
        f->Kind = fkNumeric;
        f->FormatStr = QStringLiteral("#,##0.00");
        break;
    }
    case 2:
        m->SetText(QStringLiteral("Vencimento [Receber.\"REC_DT_VENCIMENTO\" #ddd/mm/yyyy] - "
                                  "[Receber.\"REC_VR_TOTAL\" #n%2,2f] ([Pago #bPago,Em aberto])"));
        break;
    case 3:
        m->SetText(QStringLiteral("Recebemos de [Clientes.\"CLI_NOME\"] a importância referente à parcela "
                                  "[Receber.\"REC_PARCELA\"] do documento [Receber.\"REC_DOCUMENTO\"], "
                                  "dando plena quitação."));
        m->SetHeight(80);
        break;
    default:
        m->SetText(QStringLiteral("Página [Page#] de [TotalPages#]"));
        m->SetHAlign(haRight);
        break;
    }
}

void BM_MemoExpandAndLayout(benchmark::State &state)
{
    constexpr int kMemos = 10000;
    TTableReport report;
    std::vector<TlvxMemoView *> memos;
    memos.reserve(kMemos);
    for (int i = 0; i < kMemos; ++i) {
        auto *m = new TlvxMemoView(&report);
        fill(m, i % 5);
        memos.push_back(m);
    }
    for (auto _ : state) {
        for (TlvxMemoView *m : memos) {
            m->BeforePrint();
            m->GetData();
            benchmark::DoNotOptimize(m->CalcHeight());
            m->AfterPrint();
        }
    }
    state.counters["memos/s"] = benchmark::Counter(double(state.iterations()) * kMemos, benchmark::Counter::kIsRate);
}

// The texts a booklet's memos show once expanded; some framed, some
// wrapped, some right-aligned, a row of them every 20 pixels.
void BM_MemoDraw(benchmark::State &state)
{
    constexpr int kMemos = 10000;
    static const QString texts[] = {
        QStringLiteral("Documento: NF 000123/A parcela 3"),
        QStringLiteral("Valor: R$ 1.234,56"),
        QStringLiteral("Vencimento ter/05/03/2024 - 1234,56 (Pago)"),
        QStringLiteral("Recebemos de Maria Aparecida dos Santos a importância referente à parcela 3 do "
                       "documento NF 000123/A, dando plena quitação."),
        QStringLiteral("Página 1 de 1"),
    };
    TTableReport report;
    std::vector<TlvxMemoView *> memos;
    memos.reserve(kMemos);
    for (int i = 0; i < kMemos; ++i) {
        auto *m = new TlvxMemoView(&report);
        const int kind = i % 5;
        m->SetBounds(10 + (i % 3) * 260, 10 + (i / 3 % 50) * 20, 250, kind == 3 ? 60 : 18);
        m->SetWordWrap(true);
        m->SetText(texts[kind]);
        if (kind == 1)
            m->Frame()->SetTyp(TlvxFrameTypes{ftLeft, ftRight, ftTop, ftBottom});
        if (kind == 4)
            m->SetHAlign(haRight);
        memos.push_back(m);
    }
    TBitmap page;
    page.SetSize(794, 1123);
    for (auto _ : state) {
        for (TlvxMemoView *m : memos)
            m->Draw(page.Canvas(), 1, 1, 0, 0);
    }
    state.counters["memos/s"] = benchmark::Counter(double(state.iterations()) * kMemos, benchmark::Counter::kIsRate);
}

// Each part takes what a page holds from the front of what is left.
void BM_MemoSplitLongText(benchmark::State &state)
{
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("Cláusula %1: o comprador pagará as parcelas nas datas combinadas.").arg(i);
    const QString text = lines.join(QStringLiteral("\r\n"));
    TlvxMemoView m;
    m.SetBounds(0, 0, 700, 1000);
    int parts = 0;
    for (auto _ : state) {
        m.SetText(text);
        m.InitPart();
        do {
            m.SetHeight(1000);
            m.DrawPart();
            ++parts;
        } while (!m.Memo()->Text().isEmpty());
    }
    state.counters["parts/s"] = benchmark::Counter(parts, benchmark::Counter::kIsRate);
}

// Each memo of a long flow keeps a few lines and hands on the rest: one
// paragraph (0) or a word a line (1).
void BM_MemoFlowChain(benchmark::State &state)
{
    QStringList words;
    for (int i = 0; i < 6000; ++i)
        words << QStringLiteral("palavra%1").arg(i);
    const QString text = words.join(state.range(0) ? QStringLiteral("\r\n") : QStringLiteral(" "));
    TlvxComponent owner;
    std::vector<TlvxMemoView *> memos;
    for (int i = 0; i < 2000; ++i) {
        memos.push_back(new TlvxMemoView(&owner));
        memos.back()->SetBounds(0, 0, 300, 40);
        memos.back()->SetAllowExpressions(false);
        if (i > 0)
            memos[size_t(i - 1)]->SetFlowTo(memos.back());
    }
    for (auto _ : state) {
        memos.front()->SetText(text);
        for (TlvxMemoView *m : memos)
            m->GetData();
    }
    state.counters["memos/s"] = benchmark::Counter(double(memos.size()), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_MemoExpandAndLayout)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MemoDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoSplitLongText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoFlowChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Drawing needs the application, made first and gone before the exit
// handlers, as in the program: the font service's fonts are let go there.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
