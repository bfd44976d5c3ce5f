// Prepared report documents (lp3) read by the prepared pages of a report,
// with the unit started so that every registered class can be named: the
// sections are read, the source pages built, the dictionary resolved and the
// pictures decoded; then every page is rebuilt, measured and drawn, and the
// document is written again. The silent mode keeps errors off the screen.
#include "ReportFuzz.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Pictures.h"

namespace {
void RunInput(const uint8_t *data, size_t size)
{
    TlvxReport report;
    FuzzQuietReport(report);
    TlvxCustomPreviewPages *pages = report.PreviewPages();
    try {
        TStringStream in(FuzzBytes(data, size));
        pages->LoadFromStream(&in, false);
        TBitmap canvas;
        canvas.SetSize(64, 64);
        // A few pages are enough to reach every path; thousands of empty
        // page elements would only make the input slow.
        for (int i = 0; i < pages->Count() && i < 8; ++i) {
            pages->GetPage(i);
            pages->GetPageSize(i);
            pages->DrawPage(i, canvas.Canvas(), 0.1L, 0.1L, 0, 0, false);
        }
        TMemoryStream out;
        pages->SaveToStream(&out);
    } catch (const Exception &) {
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInitReportUnit();
    FuzzReportWarmUp(RunInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzReportInput(RunInput, data, size);
}
