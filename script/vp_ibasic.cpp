// The "BasicScript" language: its grammar (resources/grammars/basic.xml) joins the
// language registry when the registry is first used.
#include "script/vp_itools.h"

extern const char vpText_basic[];

void vpRegisterBasicScript()
{
    vpAddLanguageGrammar(QStringLiteral("BasicScript"), QString::fromUtf8(vpText_basic));
}
