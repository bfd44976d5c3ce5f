#pragma once
// Script sources for the script targets (ScriptInput.h).
#include "FuzzCommon.h"
#include "ScriptInput.h"
#include "script/vp_iinterpreter.h"
#include <QStringList>
#include <cstring>

inline bool FuzzScriptSource(const uint8_t *data, size_t size, TvpScript &script)
{
    if (size < 1)
        return false;
    script.SyntaxType = FuzzScriptLanguage(data[0]);
    script.Lines = FuzzScriptText(data, size).split(QLatin1Char('\n'));
    return true;
}

// What the engine sets up once for the whole process on first use (each
// language's grammar and tables) is made before the first input: made
// during one, it is memory that the input takes and never gives back, which
// libFuzzer reads as a possible leak and runs the input again to check.
// Run: how the target runs an input (by default compiled and run alone).
inline void FuzzScriptWarmUp(void (*Run)(const uint8_t *, size_t) = nullptr)
{
    static const char *const programs[] = {
        "\000var r: Integer;\nbegin r := 1 + 2; end.\n",
        "\001int r;\n{ r = 1 + 2; }\n",
        "\002dim r\nr = 1 + 2\n",
        "\003var r;\nr = 1 + 2;\n",
    };
    for (const char *program : programs) {
        const size_t size = 1 + strlen(program + 1);
        if (Run) {
            Run(reinterpret_cast<const uint8_t *>(program), size);
            continue;
        }
        TvpScript script;
        FuzzScriptSource(reinterpret_cast<const uint8_t *>(program), size, script);
        try {
            if (script.Compile())
                script.Execute();
        } catch (const Exception &) {
        }
    }
}

#define QUIRAMOR_SCRIPT_FUZZ_INIT                                   \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)            \
    {                                                               \
        FuzzInitApplication();                                      \
        FuzzScriptWarmUp();                                         \
        return 0;                                                   \
    }
