// Templates read by the report component itself, with the unit started so
// that every registered class can be named: the serializer creates what a
// template names, the report checks its data page, rebinds its datasets,
// applies its styles and restores the options a load keeps. A template read
// is saved again.
#include "ReportFuzz.h"
#include "platform/core/Streams.h"

namespace {
void RunInput(const uint8_t *data, size_t size)
{
    TlvxReport report;
    FuzzQuietReport(report);
    try {
        TStringStream in(FuzzBytes(data, size));
        report.LoadFromStream(&in);
        TMemoryStream out;
        report.SaveToStream(&out);
    } catch (const Exception &) {
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInitReportUnit();
    FuzzReportWarmUp(RunInput, FuzzWarmUpTemplate());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzReportInput(RunInput, data, size);
}
