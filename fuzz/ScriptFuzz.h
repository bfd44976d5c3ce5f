#pragma once
// Script sources for the script targets: the first byte chooses the
// language, the rest is the program text.
#include "FuzzCommon.h"
#include "script/vp_iinterpreter.h"
#include <QStringList>

inline bool FuzzScriptSource(const uint8_t *data, size_t size, TvpScript &script)
{
    static const char *const languages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};
    if (size < 1)
        return false;
    script.SyntaxType = QLatin1String(languages[data[0] % 4]);
    script.Lines = QString::fromUtf8(FuzzBytes(data + 1, size - 1)).split(QLatin1Char('\n'));
    return true;
}
