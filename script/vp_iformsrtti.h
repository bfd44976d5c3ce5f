#pragma once
// Scripts' view of the framework's controls and forms, their events, the
// application object and the key, cursor, modal-result and alignment
// constants.
#include "script/vp_iinterpreter.h"

class TvpFormsFunctions : public TvpRTTIModule {
public:
    explicit TvpFormsFunctions(TvpScript *AScript);

private:
    Variant CallMethod(TObject *Instance, TClass ClassType, const QString &MethodName, TvpMethodHelper *Caller);
    Variant GetProp(TObject *Instance, TClass ClassType, const QString &PropName);
    void SetProp(TObject *Instance, TClass ClassType, const QString &PropName, const Variant &Value);
};

TvpRTTIModule *vpCreateFormsFunctions(TvpScript *AScript);
