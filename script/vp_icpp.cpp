#include "script/vp_icpp.h"

#include "script/vp_itools.h"

// The grammar text, embedded from resources/grammars/cpp.xml.
extern const char vpText_cpp[];

QUIRAMOR_IMPLEMENT_CLASS(TvpCPP)

void vpRegisterCppScript()
{
    vpAddLanguageGrammar(QStringLiteral("C++Script"), QString::fromUtf8(vpText_cpp));
}
