#pragma once
// Scripts' view of INI files, on disk and in memory, with a few operations
// of its own for string lists and streams.
#include "script/vp_iinterpreter.h"

class TvpIniFunctions : public TvpRTTIModule {
public:
    explicit TvpIniFunctions(TvpScript *AScript);
};

TvpRTTIModule *vpCreateIniFunctions(TvpScript *AScript);
