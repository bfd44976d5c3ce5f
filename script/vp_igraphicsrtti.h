#pragma once
// Scripts' view of the framework's graphics: colour names, fonts, pens,
// brushes, the drawing canvas and pictures.
#include "script/vp_iinterpreter.h"

class TvpGraphicsFunctions : public TvpRTTIModule {
public:
    explicit TvpGraphicsFunctions(TvpScript *AScript);
};

TvpRTTIModule *vpCreateGraphicsFunctions(TvpScript *AScript);
