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
