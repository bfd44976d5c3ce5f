#pragma once
// Shared helpers of the script tests.
#include "script/vp_iinterpreter.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"
#include <QString>
#include <QStringList>
#include <ostream>

// Compiles and runs Text in S and gives the text of its variable r, or
// "compile: <message>" / "error: <message>" when it fails.
inline QString RunForR(TvpScript &S, const QString &Text, const QString &Language = QStringLiteral("PascalScript"))
{
    S.Clear();
    S.SyntaxType = Language;
    S.Lines = Text.split(QLatin1Char('\n'));
    if (!S.Compile())
        return QStringLiteral("compile: ") + S.ErrorMsg;
    try {
        S.Execute();
    } catch (const Exception &e) {
        return QStringLiteral("error: ") + e.Message();
    }
    return VarToStr(S.GetVariables(QStringLiteral("r")));
}

// Readable failure output for Qt strings in the script tests.

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
