// The "C++Script" language: its grammar (resources/grammars/cpp.xml) joins the
// language registry when the registry is first used.
#include "script/vp_itools.h"

extern const char vpText_cpp[];

void vpRegisterCppScript()
{
    vpAddLanguageGrammar(QStringLiteral("C++Script"), QString::fromUtf8(vpText_cpp));
}
