/*
 * Reads the executable's file version and prints its four 16-bit parts: the high and low halves of
 * ms, then of ls.
 */
#include "app/funcaoVersaoExe.h"
#include "platform/core/SysUtils.h"
#include "platform/os/VersionInfo.h"

QString VersaoExe()
{
    TFileVersion v;
    if (!GetFileVersion(ExecutablePath(), v))
        return QString();
    return Format(QStringLiteral("%d.%d.%d.%d"),
                  {int(v.ms >> 16), int(v.ms & 0xFFFF), int(v.ls >> 16), int(v.ls & 0xFFFF)});
}
