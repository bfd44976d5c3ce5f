#pragma once
// Scripts' view of the framework's basic classes: objects, persistent
// objects, collections, pointer lists, string lists, streams, components and
// the script engine's own XML elements and documents.
#include "script/vp_iinterpreter.h"

class TvpClassesFunctions : public TvpRTTIModule {
public:
    explicit TvpClassesFunctions(TvpScript *AScript);
};

TvpRTTIModule *vpCreateClassesFunctions(TvpScript *AScript);
