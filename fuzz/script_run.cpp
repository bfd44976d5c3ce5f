// Compiles and runs a script as a report runs its main script
// (ReportScriptFuzz.h), within the bounds the templates run in
// (PrepareFuzz.h): a statement budget, a watchdog for loops the budget does
// not see, modal windows closed at once, files and settings written in a
// directory of the run's own.
#include "PrepareFuzz.h"
#include "ReportScriptFuzz.h"
#include "ScriptFuzz.h"

namespace {
void RunInput(const uint8_t *data, size_t size)
{
    FuzzRunReport([&](TlvxReport &report) { FuzzRunReportScript(report, data, size); });
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzPrepareInitialize();
    FuzzScriptWarmUp(RunInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    RunInput(data, size);
    return 0;
}
