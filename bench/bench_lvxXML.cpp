// Loading and saving a 20 MB prepared-report-like document with the report
// engine's XML model, and parsing the same bytes with QDomDocument.
#include "report/model/lvxXML.h"
#include "platform/core/Streams.h"

#include <QDomDocument>
#include <benchmark/benchmark.h>

namespace {

const QByteArray &document()
{
    // The document is built once, on the first call from either benchmark, before that benchmark's
    // timed loop, and both benchmarks then share the same bytes.
    static const QByteArray bytes = [] {
        TlvxXMLDocument doc;
        doc.SetAutoIndent(true);
        doc.Root()->SetName(QStringLiteral("preparedreport"));
        TlvxXMLItem *pages = doc.Root()->Add(QStringLiteral("previewpages"));
        TMemoryStream out;
        // Pages are added until the last save reaches 20 MB. The document is saved only after
        // every 50th page, so the loop can only stop right after a save, and `out` then holds the
        // whole document.
        for (int p = 0; out.Size() < 20 * 1024 * 1024; ++p) {
            TlvxXMLItem *page = pages->Add(QStringLiteral("page0"));
            page->SetText(QStringLiteral("c=\"%1\" cp=\"1\"").arg(p));
            for (int i = 0; i < 200; ++i) {
                TlvxXMLItem *o = page->Add(QStringLiteral("m%1").arg(i % 7));
                o->SetText(QStringLiteral("l=\"%1,5\" t=\"%2\" w=\"120\" h=\"18\" x=\"Cliente %3 &#38; Filhos Ltda.\"")
                               .arg(i % 50).arg(i * 18).arg(p * 200 + i));
            }
            if (p % 50 == 49) {
                // The size and position are reset so that each save overwrites the previous one
                // rather than appending to it.
                out.SetSize(0);
                out.SetPosition(0);
                doc.SaveToStream(&out);
            }
        }
        return out.Bytes();
    }();
    return bytes;
}

void BM_LvxXMLLoadSave(benchmark::State &state)
{
    const QByteArray &bytes = document();
    for (auto _ : state) {
        // A fresh stream is made on every iteration, so copying the 20 MB into it is part of the
        // measured time.
        TMemoryStream in;
        in.WriteBuffer(bytes);
        in.SetPosition(0);
        TlvxXMLDocument doc;
        doc.LoadFromStream(&in);
        TMemoryStream out;
        doc.SaveToStream(&out);
        benchmark::DoNotOptimize(out.Size());
    }
    // Only the input size counts as processed bytes, although each iteration both loads and saves.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_LvxXMLLoadSave)->Unit(benchmark::kMillisecond);

void BM_QDomDocumentParse(benchmark::State &state)
{
    const QByteArray &bytes = document();
    for (auto _ : state) {
        QDomDocument dom;
        benchmark::DoNotOptimize(dom.setContent(bytes));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_QDomDocumentParse)->Unit(benchmark::kMillisecond);

} // namespace
