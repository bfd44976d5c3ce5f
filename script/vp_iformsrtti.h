#pragma once
// Scripts' view of the framework's controls and forms, their events, the
// application object and the key, cursor, modal-result and alignment
// constants.
#include "script/vp_iinterpreter.h"

class TvpFormsFunctions : public TvpRTTIModule {
public:
    explicit TvpFormsFunctions(TvpScript *AScript);
};

TvpRTTIModule *vpCreateFormsFunctions(TvpScript *AScript);
