#pragma once
// The automation object interface: members reached by name at run time
// (name -> dispatch id, then invoke with flags and arguments). Providers
// implement it; variants hold it by shared pointer.
#include <QString>
#include <cstdint>

class Variant;

enum : uint16_t {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
    DISPATCH_PROPERTYPUTREF = 8,
};
constexpr int32_t DISPID_UNKNOWN = -1;
constexpr int32_t DISPID_PROPERTYPUT = -3;
constexpr int32_t S_OK_CODE = 0;

// The system's text for a status code automation servers return.
QString AutomationStatusText(int32_t Code);

// Filled by a failing Invoke; empty fields are left out of error texts.
struct AutomationExceptionInfo {
    QString Source;
    QString Description;
    QString HelpFile;
};

class IDispatch {
public:
    virtual ~IDispatch() = default;
    // Status code (0 = success); dispId receives the member's id.
    virtual int32_t GetIDsOfNames(const QString &name, int32_t &dispId) = 0;
    // args holds argCount values in reverse order (the last argument
    // first), as callers of automation servers pass them; for a put the
    // first of them is the assigned value (named DISPID_PROPERTYPUT).
    // result is null when no result is wanted.
    virtual int32_t Invoke(int32_t dispId, uint16_t flags, const Variant *args, int argCount,
                           Variant *result, AutomationExceptionInfo &info) = 0;
};
