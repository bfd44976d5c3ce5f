#include "script/vp_ijs.h"

#include "script/vp_itools.h"

// The grammar text, embedded from resources/grammars/jscript.xml.
extern const char vpText_jscript[];

QUIRAMOR_IMPLEMENT_CLASS(TvpJScript)

void vpRegisterJScript()
{
    vpAddLanguageGrammar(QStringLiteral("JScript"), QString::fromUtf8(vpText_jscript));
}
