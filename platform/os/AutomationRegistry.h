#pragma once
// Automation objects by programmatic identifier ("Excel.Application"): each
// provider registers a factory; an identifier no provider serves fails with
// a clear error instead of reaching for a system component.
#include <QString>
#include <functional>
#include <memory>

class IDispatch;

using TAutomationFactory = std::function<std::shared_ptr<IDispatch>()>;

// Registers (or replaces) the factory of an identifier, case-insensitive.
void RegisterAutomationProvider(const QString &ProgId, const TAutomationFactory &Factory);
void UnregisterAutomationProvider(const QString &ProgId);
// A new object; raises Exception "Identificador de classe inválido: <id>"
// when no provider serves the identifier, or when the provider returns none;
// a provider's own error (what the object needs and is missing) passes on.
std::shared_ptr<IDispatch> CreateOleObject(const QString &ProgId);
