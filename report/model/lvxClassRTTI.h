#pragma once
// Scripts' view of the report engine's own classes: the unit constants and
// enumerations, the report, its pages, bands, views, datasets, variables,
// styles and the run-time engine, the date functions and the process-wide
// variables.
#include "script/vp_ibind.h"
#include "script/vp_iinterpreter.h"
#include <QHash>
#include <memory>

class TList;

class TlvxClassFunctions : public TvpRTTIModule {
public:
    explicit TlvxClassFunctions(TvpScript *AScript);
    ~TlvxClassFunctions() override;

private:
    // The component's members; its object lists are kept by the module.
    void BindComponent(TvpClassVariable *Class);
    // The component's children (AllLevels false) or all its descendants as
    // a pointer list the module keeps, refreshed on every read.
    TList *ObjectList(TObject *Component, bool AllLevels);

    QHash<QPair<const TObject *, bool>, std::shared_ptr<TList>> m_lists;
};

TvpRTTIModule *lvxCreateClassFunctions(TvpScript *AScript);

// A runtime class the scripts know: it joins the class list right after the
// class named After (a model class or one registered here), with Ancestor
// as its script ancestor, and the script members the model binds for the
// class Members (nullptr: none). The model names no runtime class itself.
struct TlvxRuntimeScriptClass {
    TClass Class;
    const char *Ancestor;
    const char *After;
    TClass Members = nullptr;
};
// The runtime's start-up sets the list (replacing the one before); an empty
// list leaves the runtime's classes out of later scripts.
void lvxSetRuntimeScriptClasses(QList<TlvxRuntimeScriptClass> Classes);
