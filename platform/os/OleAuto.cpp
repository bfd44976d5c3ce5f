#include "platform/os/OleAuto.h"
#include "platform/core/Exceptions.h"
#include "platform/os/Automation.h"
#include <vector>

namespace {
Variant Invoke(const Variant &Obj, const QString &Member, uint16_t Flags, const Variant *PutValue,
               std::initializer_list<Variant> Args)
{
    const std::shared_ptr<IDispatch> disp = Obj.ToDispatch();
    if (!disp)
        throw EVariantError(QStringLiteral("Operação inválida com variantes"));
    int32_t id = DISPID_UNKNOWN;
    int32_t rc = disp->GetIDsOfNames(Member, id);
    // Reverse order, a put's value first, as servers expect them.
    std::vector<Variant> args;
    if (PutValue)
        args.push_back(*PutValue);
    for (auto it = std::rbegin(Args); it != std::rend(Args); ++it)
        args.push_back(*it);
    AutomationExceptionInfo info;
    Variant result;
    const bool wantResult = !PutValue && (Flags & DISPATCH_PROPERTYGET);
    if (rc == S_OK_CODE)
        rc = disp->Invoke(id, Flags, args.data(), int(args.size()), wantResult ? &result : nullptr, info);
    if (rc != S_OK_CODE) {
        QString msg = QStringLiteral("OLE error ") + QString::number(quint32(rc), 16).toUpper().rightJustified(8, QLatin1Char('0'))
            + QStringLiteral(": ") + Member;
        if (!info.Description.isEmpty())
            msg += QStringLiteral(": ") + info.Description;
        throw Exception(msg);
    }
    return result;
}
} // namespace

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

void OlePut(const Variant &Obj, const QString &Member, const Variant &Value, std::initializer_list<Variant> Args)
{
    Invoke(Obj, Member, DISPATCH_PROPERTYPUT, &Value, Args);
}
