#pragma once
// Scripts' view of the framework's basic classes: objects, persistent
// objects, collections, pointer lists, string lists, streams, components and
// the script engine's own XML elements and documents.
#include "script/vp_iinterpreter.h"

class TvpClassesFunctions : public TvpRTTIModule {
public:
    explicit TvpClassesFunctions(TvpScript *AScript);

private:
    Variant CallMethod(TObject *Instance, TClass ClassType, const QString &MethodName, TvpMethodHelper *Caller);
    Variant GetProp(TObject *Instance, TClass ClassType, const QString &PropName);
    void SetProp(TObject *Instance, TClass ClassType, const QString &PropName, const Variant &Value);
};

TvpRTTIModule *vpCreateClassesFunctions(TvpScript *AScript);
