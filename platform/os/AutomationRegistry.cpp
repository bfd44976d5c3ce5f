/*
 * Keeps a process-wide table from upper-cased programmatic identifiers to factories. Registering
 * overwrites an entry and unregistering erases it. CreateOleObject raises Exception when no entry
 * exists, the factory is empty, or the factory returns null.
 */
#include "platform/os/AutomationRegistry.h"
#include "platform/core/Exceptions.h"
#include "platform/os/Automation.h"
#include <map>

namespace {
std::map<QString, TAutomationFactory> &Providers()
{
    // Function-local, so the table exists before the first registration uses it.
    static std::map<QString, TAutomationFactory> providers;
    return providers;
}
} // namespace

void RegisterAutomationProvider(const QString &ProgId, const TAutomationFactory &Factory)
{
    Providers()[ProgId.toUpper()] = Factory;
}

void UnregisterAutomationProvider(const QString &ProgId)
{
    Providers().erase(ProgId.toUpper());
}

std::shared_ptr<IDispatch> CreateOleObject(const QString &ProgId)
{
    auto it = Providers().find(ProgId.toUpper());
    std::shared_ptr<IDispatch> obj = it != Providers().end() && it->second ? it->second() : nullptr;
    if (!obj)
        throw Exception(QStringLiteral("Identificador de classe inválido: ") + ProgId);
    return obj;
}
