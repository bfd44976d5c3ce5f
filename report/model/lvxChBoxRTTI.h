#pragma once
// Scripts' view of the check box view: its class and its two styles.
#include "script/vp_iinterpreter.h"

class TlvxCheckBoxFunctions : public TvpRTTIModule {
public:
    explicit TlvxCheckBoxFunctions(TvpScript *AScript);
};

TvpRTTIModule *lvxCreateCheckBoxFunctions(TvpScript *AScript);
