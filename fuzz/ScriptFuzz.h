#pragma once
// Script sources for the script targets: the first byte chooses the
// language, the rest is the program text.
#include "FuzzCommon.h"
#include "script/vp_iinterpreter.h"
#include <QStringList>
#include <cstring>

inline bool FuzzScriptSource(const uint8_t *data, size_t size, TvpScript &script)
{
    static const char *const languages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};
    if (size < 1)
        return false;
    script.SyntaxType = QLatin1String(languages[data[0] % 4]);
    script.Lines = QString::fromUtf8(FuzzBytes(data + 1, size - 1)).split(QLatin1Char('\n'));
    return true;
}

// What the engine sets up once for the whole process on first use (each
// language's grammar and tables) is made before the first input: made
// during one, it is memory that the input takes and never gives back, which
// libFuzzer reads as a possible leak and runs the input again to check.
inline void FuzzScriptWarmUp()
{
    static const char *const programs[] = {
        "\000var r: Integer;\nbegin r := 1 + 2; end.\n",
        "\001int r;\n{ r = 1 + 2; }\n",
        "\002dim r\nr = 1 + 2\n",
        "\003var r;\nr = 1 + 2;\n",
    };
    for (const char *program : programs) {
        const size_t size = 1 + strlen(program + 1);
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
