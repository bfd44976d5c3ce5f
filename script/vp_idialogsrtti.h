#pragma once
// Scripts' view of the common dialogs (open, save, colour, font, print,
// printer set-up) and of the message and input boxes.
#include "script/vp_iinterpreter.h"

class TvpDialogsFunctions : public TvpRTTIModule {
public:
    explicit TvpDialogsFunctions(TvpScript *AScript);
};

TvpRTTIModule *vpCreateDialogsFunctions(TvpScript *AScript);
