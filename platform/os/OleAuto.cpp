/*
 * Carries out late-bound automation calls. Each public helper passes its dispatch flags to one
 * Invoke, which looks the member up by name, orders the arguments and turns any failing status
 * into an Exception. AutomationStatusText gives a fixed message for each listed status code and a
 * generic one for any other.
 */
#include "platform/os/OleAuto.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/os/Automation.h"
#include <vector>

namespace {
Variant Invoke(const Variant &Obj, const QString &Member, uint16_t Flags, const Variant *PutValue,
               std::initializer_list<Variant> Args)
{
    const std::shared_ptr<IDispatch> disp = Obj.ToDispatch();
    // A variant that holds no dispatch object is rejected before any name lookup.
    if (!disp)
        throw EVariantError(InvalidVariantOperationText());
    int32_t id = DISPID_UNKNOWN;
    int32_t rc = disp->GetIDsOfNames(Member, id);
    // Reverse order, a put's value first, as servers expect them.
    std::vector<Variant> args;
    // Example: OlePut(obj, "Cells", v, {row, col}) sends v, col, row.
    if (PutValue)
        args.push_back(*PutValue);
    for (auto it = std::rbegin(Args); it != std::rend(Args); ++it)
        args.push_back(*it);
    AutomationExceptionInfo info;
    Variant result;
    // OleCall and OlePut pass no result slot, so they get back an empty variant; OleGet always
    // asks for one.
    const bool wantResult = !PutValue && (Flags & DISPATCH_PROPERTYGET);
    // A failed name lookup skips the call, and its status is reported the same way as a failed
    // call.
    if (rc == S_OK_CODE)
        rc = disp->Invoke(id, Flags, args.data(), int(args.size()), wantResult ? &result : nullptr, info);
    // The server's own reason is what the user needs; without one, what
    // failed and the status in words.
    if (rc != S_OK_CODE)
        throw Exception(!info.Description.isEmpty()
                            ? info.Description
                            : QStringLiteral("A chamada de automação \"%1\" falhou: %2").arg(Member, AutomationStatusText(rc)));
    return result;
}
} // namespace

QString AutomationStatusText(int32_t Code)
{
    switch (quint32(Code)) {
    case 0x80020003u: return QStringLiteral("Membro não encontrado.");
    case 0x80020005u: return QStringLiteral("Tipo incompatível.");
    case 0x80020006u: return QStringLiteral("Nome desconhecido.");
    case 0x80020009u: return QStringLiteral("Ocorreu uma exceção.");
    case 0x8002000Eu: return QStringLiteral("Número de parâmetros inválido.");
    case 0x80004001u: return QStringLiteral("Não implementado.");
    case 0x80004005u: return QStringLiteral("Erro não especificado.");
    case 0x80070057u: return QStringLiteral("O parâmetro está incorreto.");
    // Any code not listed gets this generic text.
    default: return QStringLiteral("Erro desconhecido.");
    }
}

Variant OleInvoke(const Variant &Obj, const QString &Member, uint16_t Flags, std::initializer_list<Variant> Args)
{
    return Invoke(Obj, Member, Flags, nullptr, Args);
}

Variant OleGet(const Variant &Obj, const QString &Member, std::initializer_list<Variant> Args)
{
    return Invoke(Obj, Member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, Args);
}

void OleCall(const Variant &Obj, const QString &Member, std::initializer_list<Variant> Args)
{
    Invoke(Obj, Member, DISPATCH_METHOD, nullptr, Args);
}

// The value travels apart from Args so that Invoke can place it ahead of the index arguments.
void OlePut(const Variant &Obj, const QString &Member, const Variant &Value, std::initializer_list<Variant> Args)
{
    Invoke(Obj, Member, DISPATCH_PROPERTYPUT, &Value, Args);
}
