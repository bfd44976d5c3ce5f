#pragma once
// What the report targets share: the report unit started, so that every
// registered class can be named, and a report that keeps quiet. Thread-safe
// mode keeps the password prompt and the progress window away, the silent
// mode keeps errors off the screen (both are application settings a load
// leaves alone).
#include "FuzzCommon.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxReportOptions.h"
#include "report/runtime/lvxRuntimeStartup.h"

inline void FuzzInitReportUnit()
{
    FuzzInitApplication();
    lvxRuntimeStartup();
    FuzzEndBeforeStatics();
}

#define QUIRAMOR_FUZZ_REPORT_INIT                                   \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)            \
    {                                                               \
        FuzzInitReportUnit();                                       \
        return 0;                                                   \
    }

inline void FuzzQuietReport(TlvxReport &Report)
{
    Report.EngineOptions()->SetEnableThreadSafe(true);
    Report.EngineOptions()->SetNewSilentMode(simSilent);
}
