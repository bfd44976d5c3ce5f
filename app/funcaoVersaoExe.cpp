#include "app/funcaoVersaoExe.h"
#include "platform/os/VersionInfo.h"

QString VersaoExe()
{
    TFileVersion v;
    if (!GetFileVersion(ExecutablePath(), v))
        return QString();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(v.ms >> 16).arg(v.ms & 0xFFFF).arg(v.ls >> 16).arg(v.ls & 0xFFFF);
}
