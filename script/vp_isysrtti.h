#pragma once
// The system function library: base types, constants, element accessors,
// the exception variables of try...except, conversion, format, date,
// string, math and other functions, and the variant kind constants.
#include "script/vp_iinterpreter.h"

class TvpSysFunctions : public TvpRTTIModule {
public:
    explicit TvpSysFunctions(TvpScript *AScript);

private:
    QString FCatConv = QStringLiteral("ctConv");
    QString FCatDate = QStringLiteral("ctDate");
    QString FCatFormat = QStringLiteral("ctFormat");
    QString FCatMath = QStringLiteral("ctMath");
    QString FCatOther = QStringLiteral("ctOther");
    QString FCatStr = QStringLiteral("ctString");
};
