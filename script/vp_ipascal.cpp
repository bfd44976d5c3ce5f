// The "PascalScript" language: its grammar (resources/grammars/pascal.xml) joins the
// language registry when the registry is first used.
#include "script/vp_itools.h"

extern const char vpText_pascal[];

void vpRegisterPascalScript()
{
    vpAddLanguageGrammar(QStringLiteral("PascalScript"), QString::fromUtf8(vpText_pascal));
}
