// Compiles and runs a script for a bounded number of statements. The
// language runs alone: no host functions are bound, so that a generated
// script can neither open dialogs nor touch files.
#include "ScriptFuzz.h"
#include "platform/core/Exceptions.h"

QUIRAMOR_SCRIPT_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzStartInput();
    TvpScript script;
    if (!FuzzScriptSource(data, size, script))
        return 0;
    int steps = 0;
    script.OnRunLine = [&](TvpScript *, const QString &, const QString &) {
        if (++steps == 5000)
            script.Terminate();
    };
    try {
        if (script.Compile())
            script.Execute();
    } catch (const Exception &) {
    }
    return 0;
}
