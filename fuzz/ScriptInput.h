#pragma once
// How the script targets read an input: the first byte chooses the
// language, the rest is the program text.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

inline QString FuzzScriptLanguage(uint8_t First)
{
    static const char *const languages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};
    return QLatin1String(languages[First % 4]);
}

inline QString FuzzScriptText(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
}
