// A 100-page report of text-heavy pages (memos with accents in three fonts)
// exported to PDF, against the same pages drawn through Qt's PDF writer.
// Each run reports pages per second and the file size.
// Also the engine benchmark's 10,000-row report (about 700 pages), built
// once and then written as a PDF file; the aim is under 0.3 s per write.
#include "EngineBenchReport.h"
#include "platform/core/Streams.h"
#include "report/model/lvxClass.h"
#include "report/pdf/lvxExportPDF.h"
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// One application for every case: Qt's writer needs it for fonts and the
// report engine for its windows.
void StartApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv for as long as it lives, so both live in
    // statics rather than on this function's stack; argv ends with a null entry.
    static int argc = 1;
    static char name[] = "bench_lvxExportPDF";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit it would go after the statics it uses (the
    // run crashed there).
    static QApplication *application = new QApplication(argc, argv);
    // The function-local static makes the application on the first call only, so each benchmark
    // can call this without making a second one.
    Q_UNUSED(application);
}

constexpr int kPages = 100;
constexpr int kRowsPerPage = 36;
// Rows take these fonts in turn by r % 3, so a page mixes all three, 12 rows each.
const char *const kFonts[] = {"Arial", "Times New Roman", "Courier New"};

QString rowText(int Page, int Row)
{
    // The arguments fill %1, %2 and %3 in order: page 13, row 0 gives "1/36" and month 13 % 12 + 1
    // = 2.
    return QString::fromUtf8("Parcela %1/%2 — Cliente: João da Conceição Araújo, São Paulo; "
                             "vencimento 05/%3/2024, valor R$ 1.234,56 (mil duzentos e trinta e quatro reais)")
        .arg(Row + 1)
        .arg(kRowsPerPage)
        .arg(Page % 12 + 1);
}

// One page and its 36 memos are built once and reused for every page; Fill only swaps texts, so
// the timed loop measures export and not object creation.
struct TPageSet {
    TPageSet()
    {
        page.SetPaperWidth(210);
        page.SetPaperHeight(297);
        for (int r = 0; r < kRowsPerPage; ++r) {
            auto memo = std::make_unique<TlvxMemoView>();
            // Rows sit 28 apart and are 26 high, so row 35 starts at 40 + 35 * 28 = 1020.
            memo->SetBounds(40, 40 + r * 28, 700, 26);
            memo->Font()->SetName(QLatin1String(kFonts[r % 3]));
            memo->Font()->SetSize(9);
            memos.push_back(std::move(memo));
        }
    }
    void Fill(int Page)
    {
        for (int r = 0; r < kRowsPerPage; ++r)
            memos[size_t(r)]->SetText(rowText(Page, r));
    }
    TlvxReportPage page;
    std::vector<std::unique_ptr<TlvxMemoView>> memos;
};

// Each iteration makes a fresh stream and filter and writes all 100 pages, calling StartPage,
// ExportObject for each memo, then FinishPage per page, with Start before and Finish after.
void BM_PdfExport(benchmark::State &State)
{
    TPageSet pages;
    qint64 size = 0;
    for (auto _ : State) {
        TMemoryStream out;
        std::unique_ptr<TlvxPDFExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxPDFExport>());
        filter->SetStream(&out);
        filter->SetEmbeddedFonts(true);
        filter->Start();
        for (int p = 0; p < kPages; ++p) {
            pages.Fill(p);
            filter->StartPage(&pages.page, p);
            for (const auto &memo : pages.memos)
                filter->ExportObject(memo.get());
            filter->FinishPage(&pages.page, p);
        }
        filter->Finish();
        // Only the last iteration's size survives into the counter.
        size = out.Size();
    }
    // kIsRate divides the value by elapsed time: 3 iterations give 300 pages over the run's
    // seconds.
    State.counters["pages/s"] = benchmark::Counter(double(kPages) * State.iterations(), benchmark::Counter::kIsRate);
    State.counters["file_bytes"] = double(size);
}

void BM_QPdfWriter(benchmark::State &State)
{
    StartApplication();
    qint64 size = 0;
    for (auto _ : State) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 96 dots per inch the 210 mm page width is about 794 units, so the 700-wide text
        // rectangles fit across the page.
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (int p = 0; p < kPages; ++p) {
            // The writer already holds the first page, so newPage is needed only from the second
            // on.
            if (p > 0)
                writer.newPage();
            for (int r = 0; r < kRowsPerPage; ++r) {
                // A font is built for every row, matching the per-memo font of the engine case.
                QFont font(QLatin1String(kFonts[r % 3]));
                font.setPointSize(9);
                painter.setFont(font);
                painter.drawText(QRectF(40, 40 + r * 28, 700, 26), Qt::TextWordWrap, rowText(p, r));
            }
        }
        // Ending the painter finishes the PDF into the buffer; the size is read only after that.
        painter.end();
        size = buffer.size();
    }
    State.counters["pages/s"] = benchmark::Counter(double(kPages) * State.iterations(), benchmark::Counter::kIsRate);
    State.counters["file_bytes"] = double(size);
}

void BM_EngineReportPdf(benchmark::State &State)
{
    StartApplication();
    EngineBench::StartRuntime();
    const int rows = int(State.range(0));
    // The report is built once, outside the timed loop, so each iteration measures only the PDF
    // write.
    EngineBench::TEngineReport engine(rows, false, false);
    QElapsedTimer t;
    t.start();
    const bool built = engine.Report.PrepareReport();
    const double buildSeconds = double(t.nsecsElapsed()) / 1e9;
    QString detail;
    if (!built || !engine.Check(detail)) {
        // A failed build reports the engine's build failure; a built report that fails Check
        // reports Check's detail.
        State.SkipWithError((built ? detail : engine.BuildFailure()).toStdString().c_str());
        return;
    }
    // QUIRAMOR_BENCH_OUT=<dir> keeps the PDF and the prepared document
    // there, to compare outputs between builds.
    const QString keep = qEnvironmentVariable("QUIRAMOR_BENCH_OUT");
    // The temporary directory, and the PDF in it, is removed when the function returns.
    QTemporaryDir dir;
    const QString path = (keep.isEmpty() ? dir.path() : keep) + QStringLiteral("/relatorio.pdf");
    if (!keep.isEmpty())
        engine.Report.PreviewPages()->SaveToFile(keep + QStringLiteral("/relatorio.lp3"));
    double writeSeconds = 0;
    for (auto _ : State) {
        // Dialog and progress are off so the export runs unattended; a new filter per iteration
        // overwrites the same file.
        TlvxPDFExport filter;
        filter.SetShowDialog(false);
        filter.SetShowProgress(false);
        filter.SetEmbeddedFonts(true);
        filter.SetFileName(path);
        t.restart();
        const bool written = engine.Report.Export(&filter);
        writeSeconds += double(t.nsecsElapsed()) / 1e9;
        if (!written) {
            State.SkipWithError("export failed");
            return;
        }
    }
    const int pages = engine.Report.PreviewPages()->Count();
    State.counters["pages"] = pages;
    State.counters["build_s"] = buildSeconds;
    // The summed write time divided by the iteration count is the mean seconds per write.
    State.counters["pdf_s"] = writeSeconds / double(State.iterations());
    State.counters["pages/s"] = benchmark::Counter(double(pages) * State.iterations(), benchmark::Counter::kIsRate);
    // The size is read from the file left by the last write.
    State.counters["file_bytes"] = double(QFileInfo(path).size());
}

} // namespace

BENCHMARK(BM_PdfExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPdfWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineReportPdf)->ArgName("rows")->Arg(10000)->Unit(benchmark::kMillisecond);
