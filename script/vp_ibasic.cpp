#include "script/vp_ibasic.h"

#include "script/vp_itools.h"

// The grammar text, embedded from resources/grammars/basic.xml.
extern const char vpText_basic[];

QUIRAMOR_IMPLEMENT_CLASS(TvpBasic)

void vpRegisterBasicScript()
{
    vpAddLanguageGrammar(QStringLiteral("BasicScript"), QString::fromUtf8(vpText_basic));
}
