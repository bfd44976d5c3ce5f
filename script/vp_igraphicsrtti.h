#pragma once
// Scripts' view of the framework's graphics: colour names, fonts, pens,
// brushes, the drawing canvas and pictures.
#include "script/vp_iinterpreter.h"

class TvpGraphicsFunctions : public TvpRTTIModule {
public:
    explicit TvpGraphicsFunctions(TvpScript *AScript);

private:
    Variant CallMethod(TObject *Instance, TClass ClassType, const QString &MethodName, TvpMethodHelper *Caller);
    Variant GetProp(TObject *Instance, TClass ClassType, const QString &PropName);
    void SetProp(TObject *Instance, TClass ClassType, const QString &PropName, const Variant &Value);
};

TvpRTTIModule *vpCreateGraphicsFunctions(TvpScript *AScript);
