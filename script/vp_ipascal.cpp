#include "script/vp_ipascal.h"

#include "script/vp_itools.h"

// The grammar text, embedded from resources/grammars/pascal.xml.
extern const char vpText_pascal[];

QUIRAMOR_IMPLEMENT_CLASS(TvpPascal)

void vpRegisterPascalScript()
{
    vpAddLanguageGrammar(QStringLiteral("PascalScript"), QString::fromUtf8(vpText_pascal));
}
