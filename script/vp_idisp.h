#pragma once
// Late-bound members of automation objects: each member step on a value
// holding a dispatch interface is called by name at run time.
#include "script/vp_iinterpreter.h"

class TvpOLEHelper : public TvpCustomHelper {
public:
    explicit TvpOLEHelper(const QString &AName);
    // Method call or property get (a result is asked for only when the
    // caller uses it).
    Variant GetValue() override;
    // Property put (put-by-reference for a dispatch value).
    void SetValue(const Variant &AValue) override;

    // The most arguments one call passes, the assigned value included.
    static constexpr int MaxArgs = 64;

private:
    Variant Dispatch(uint16_t Flags, const Variant *PutValue);
};

// "OLE error XXXXXXXX: member: text", plus the exception information.
QString vpOleErrorText(int32_t Code, const QString &Member, const struct AutomationExceptionInfo &Info);
