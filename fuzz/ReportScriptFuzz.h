#pragma once
// A script input run as a report runs its main script: the report's own
// script, which has every binding module the report unit registers, the
// report's objects and its functions. Shared by the script-running target
// and the test that its seeds run.
#include "ScriptInput.h"
#include "report/model/lvxReport.h"
#include "script/vp_iinterpreter.h"

// Whether the program compiled and ran (an error it raised while running
// passes on to the caller).
inline bool FuzzRunReportScript(TlvxReport &Report, const uint8_t *data, size_t size)
{
    if (size < 1)
        return false;
    Report.SetScriptLanguage(FuzzScriptLanguage(data[0]));
    Report.ScriptText()->SetText(FuzzScriptText(data, size));
    if (!Report.PrepareScript())
        return false;
    Report.Script()->Execute();
    return true;
}
