// The script compiler in each of its four languages.
#include "ScriptFuzz.h"
#include "platform/core/Exceptions.h"

QUIRAMOR_SCRIPT_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    TvpScript script;
    if (!FuzzScriptSource(data, size, script))
        return 0;
    try {
        script.Compile();
    } catch (const Exception &) {
    }
    return 0;
}
