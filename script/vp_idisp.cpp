/*
 * Turns a member step on an automation object into an IDispatch call made by name. GetValue issues
 * a method call or a property get, and SetValue issues a property put. Both go through Dispatch,
 * which takes the object left in FParentValue and looks up the member's dispatch id. It then packs
 * the arguments, invokes the member, and throws on a failed call with a text built by
 * vpOleErrorText.
 */
#include "script/vp_idisp.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Automation.h"

TvpOLEHelper::TvpOLEHelper(const QString &AName) : TvpCustomHelper(AName, fvtVariant, QString()) {}

QString vpOleErrorText(int32_t Code, const QString &Member, const AutomationExceptionInfo &Info)
{
    // The status code is printed as eight hex digits of its unsigned value, so a code of -1 shows
    // as FFFFFFFF.
    QString msg = QStringLiteral("OLE error ") + IntToHex(int64_t(quint32(Code)), 8) + QStringLiteral(": ") + Member
        + QStringLiteral(": ") + AutomationStatusText(Code);
    if (!Info.Source.isEmpty())
        msg += QStringLiteral("\r\nSource        ::  ") + Info.Source;
    if (!Info.Description.isEmpty())
        msg += QStringLiteral("\r\nDescription ::  ") + Info.Description;
    if (!Info.HelpFile.isEmpty())
        msg += QStringLiteral("\r\nHelp File     ::  ") + Info.HelpFile;
    return msg;
}

Variant TvpOLEHelper::Dispatch(uint16_t Flags, const Variant *PutValue)
{
    // n counts the assigned value as well as the parameters, and this check keeps it within the
    // fixed args array below.
    const int n = Count() + (PutValue ? 1 : 0);
    if (n > MaxArgs)
        throw Exception(QStringLiteral("Argumentos demais para o membro de automação %1: %2 (no máximo %3)")
                            .arg(FName, IntToStr(n), IntToStr(MaxArgs)));
    // The parent value is dropped on the way out, so the entry holds no
    // reference to the object between uses.
    const Variant parent = std::move(FParentValue);
    FParentValue = Variant::Null();
    const std::shared_ptr<IDispatch> disp = parent.ToDispatch();
    if (!disp)
        throw EVariantError(InvalidVariantOperationText());
    int32_t id = DISPID_UNKNOWN;
    disp->GetIDsOfNames(FName, id);
    // Arguments go in reverse order, the last first; a put's value leads.
    Variant args[MaxArgs];
    int k = 0;
    if (PutValue)
        args[k++] = *PutValue;
    for (int i = Count() - 1; i >= 0; --i)
        args[k++] = Params(i)->GetValue();
    AutomationExceptionInfo info;
    Variant result;
    // A result slot is passed only for a get that is not a put; puts and plain method calls return
    // Null.
    const bool wantResult = !PutValue && (Flags & DISPATCH_PROPERTYGET);
    const int32_t rc = disp->Invoke(id, Flags, args, n, wantResult ? &result : nullptr, info);
    if (rc != S_OK_CODE)
        throw Exception(vpOleErrorText(rc, FName, info));
    return wantResult ? result : Variant::Null();
}

Variant TvpOLEHelper::GetValue()
{
    // FNeedResult adds the property-get flag, so a member the caller reads may be either a
    // property or a method.
    return Dispatch(FNeedResult ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_METHOD, nullptr);
}

void TvpOLEHelper::SetValue(const Variant &AValue)
{
    Dispatch(AValue.IsDispatch() ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, &AValue);
}
