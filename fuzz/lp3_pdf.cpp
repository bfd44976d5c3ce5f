// Prepared report documents (lp3) read by the prepared pages of a report and
// exported to PDF through the report's export loop, once with the standard
// fonts and once with the fonts embedded, into the target's own directory.
#include "ReportFuzz.h"
#include "platform/core/Streams.h"
#include "report/pdf/lvxExportPDF.h"

namespace {
void RunInput(const uint8_t *data, size_t size)
{
    TlvxReport report;
    FuzzQuietReport(report);
    try {
        TStringStream in(FuzzBytes(data, size));
        report.PreviewPages()->LoadFromStream(&in, false);
    } catch (const Exception &) {
        return;
    }
    for (const bool embedded : {false, true}) {
        TlvxPDFExport filter;
        filter.SetShowDialog(false);
        filter.SetShowProgress(false);
        filter.SetOpenAfterExport(false);
        filter.SetEmbeddedFonts(embedded);
        filter.SetFileName(QStringLiteral("out.pdf"));
        // A few pages reach every path; thousands of empty page elements
        // would only make the input slow.
        filter.SetPageNumbers(QStringLiteral("1-8"));
        try {
            report.Export(&filter);
        } catch (const Exception &) {
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzWorkInOwnDirectory();
    FuzzInitReportUnit();
    FuzzReportWarmUp(RunInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzReportInput(RunInput, data, size);
}
