#include "report/model/lvxChBoxRTTI.h"
#include "report/model/lvxChBox.h"

TvpRTTIModule *lvxCreateCheckBoxFunctions(TvpScript *AScript)
{
    return new TlvxCheckBoxFunctions(AScript);
}

// Every member of the check box is published: the class needs no handler.
TlvxCheckBoxFunctions::TlvxCheckBoxFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    AScript->AddEnum(QStringLiteral("TlvxCheckStyle"), QStringLiteral("csCross, csCheck, csLineCross, csPlus"));
    AScript->AddEnum(QStringLiteral("TlvxUncheckStyle"), QStringLiteral("usEmpty, usCross, usLineCross, usMinus"));
    AScript->AddClass(TlvxCheckBoxView::StaticClass(), QStringLiteral("TlvxView"));
}
