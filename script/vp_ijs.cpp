// The "JScript" language: its grammar (resources/grammars/jscript.xml) joins the
// language registry when the registry is first used.
#include "script/vp_itools.h"

extern const char vpText_jscript[];

void vpRegisterJScript()
{
    vpAddLanguageGrammar(QStringLiteral("JScript"), QString::fromUtf8(vpText_jscript));
}
