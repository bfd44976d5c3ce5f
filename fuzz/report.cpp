// Templates read by the report component itself, with the unit started so
// that every registered class can be named: the serializer creates what a
// template names, the report checks its data page, rebinds its datasets,
// applies its styles and restores the options a load keeps. A template read
// is saved again. Thread-safe mode keeps the password prompt away, and the
// silent mode keeps errors off the screen (both are application settings a
// load leaves alone).
#include "FuzzCommon.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxReportOptions.h"
#include "report/runtime/lvxRuntimeStartup.h"
#include "platform/core/Streams.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInitApplication();
    lvxRuntimeStartup();
    FuzzEndBeforeStatics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TlvxReport report;
    report.EngineOptions()->SetEnableThreadSafe(true);
    report.EngineOptions()->SetNewSilentMode(simSilent);
    try {
        TStringStream in(FuzzBytes(data, size));
        report.LoadFromStream(&in);
        TMemoryStream out;
        report.SaveToStream(&out);
    } catch (const Exception &) {
    }
    return 0;
}
