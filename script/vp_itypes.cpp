/*
 * Turns declaration texts into the script's variable items. Each type name is mapped to a value
 * kind by looking it up in the script, and each parameter becomes a TvpParamItem with its default
 * converted to a Variant. Assignability between script types defers class ancestry to the script's
 * class table. Literal texts convert to the narrowest suitable Variant, and format arguments
 * convert to and from script arrays.
 */
#include "script/vp_itypes.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"
#include "script/vp_iinterpreter.h"
#include <QLocale>

// A name the script does not know is taken as a class name.
TvpVarType vpVarTypeOfName(const QString &Name, const TvpScript *Script)
{
    if (TvpCustomVariable *v = Script->Find(Name))
        return v->Typ();
    return fvtClass;
}

// This is true only when both classes are known and B's class reference inherits from A's.
bool vpClassDescendsFrom(const QString &A, const QString &B, const TvpScript *Script)
{
    TvpClassVariable *a = Script->FindClass(A);
    TvpClassVariable *b = Script->FindClass(B);
    return a && b && b->ClassRef() && b->ClassRef()->InheritsFrom(a->ClassRef());
}

bool vpScriptTypesAssignable(const TvpTypeRec &T, const TvpTypeRec &S, const TvpScript *Script)
{
    return vpTypesAssignable(T, S, [Script](const QString &A, const QString &B) { return vpClassDescendsFrom(A, B, Script); });
}

// This check is stricter than vpTypesAssignable: an Integer variable never takes a Float variable
// here.
bool vpVariablesAssignable(const TvpCustomVariable *Target, const TvpCustomVariable *Source, const TvpScript *Script)
{
    if (Target->Typ() == fvtInt && Source->Typ() == fvtFloat)
        return false;
    return vpScriptTypesAssignable({Target->Typ(), Target->TypeName()}, {Source->Typ(), Source->TypeName()}, Script);
}

// A leading quote marks a string, and its first and last characters are removed, so 'abc' gives
// abc.
Variant vpLiteralToVariant(const QString &Text)
{
    if (Text.isEmpty())
        return Variant::Null();
    if (Text.at(0) == QLatin1Char('\''))
        return Variant(Text.mid(1, Text.size() - 2));
    bool ok = false;
    qint64 v;
    // Hex is read unsigned, so "$FFFFFFFF" is 4294967295 and becomes an Int64. Only 0 to
    // 2147483647 become an int32, so "-5" gives an Int64. A text that is not an integer is tried
    // as a double, and if that also fails it raises EConvertError.
    if (Text.at(0) == QLatin1Char('$'))
        v = qint64(Text.mid(1).toULongLong(&ok, 16));
    else
        v = Text.toLongLong(&ok, 10);
    if (ok) {
        if (v >= 0 && v <= 2147483647)
            return Variant(int32_t(v));
        return Variant(int64_t(v));
    }
    const double d = Text.toDouble(&ok);
    if (!ok)
        throw EConvertError(InvalidFloatText(Text));
    return Variant(d);
}

namespace {
// A named default is read from the script once, at parse time, and is null when the name is
// unknown.
Variant DefaultValue(const TvpDeclParam &P, const TvpScript *Script)
{
    if (P.Default == TvpDeclParam::DefaultName) {
        TvpCustomVariable *v = Script->Find(P.DefaultText);
        return v ? v->GetValue() : Variant::Null();
    }
    // The minus is stripped and applied afterwards with VarNeg, so "-1" gives the negated int32 1.
    if (P.DefaultText.startsWith(QLatin1Char('-')))
        return VarNeg(vpLiteralToVariant(P.DefaultText.mid(1).trimmed()));
    return vpLiteralToVariant(P.DefaultText);
}
} // namespace

// The item stays in the unique_ptr until every parameter is done, so an exception from a default
// conversion frees it. The caller receives ownership on return.
TvpCustomVariable *vpParseDeclaration(const QString &Text, const TvpScript *Script)
{
    const TvpDeclaration d = vpParseDeclarationText(Text, Script->ExtendedCharset);
    // A declaration without a result type gets fvtVariant, whatever the lookup gave.
    auto item = std::make_unique<TvpCustomVariable>(d.Name, vpVarTypeOfName(d.ResultType, Script), d.ResultType);
    if (d.ResultType.isEmpty())
        item->SetTyp(fvtVariant);
    item->FIsMacro = d.IsMacro;
    for (const TvpDeclParam &p : d.Params) {
        auto *param = new TvpParamItem(p.Name, vpVarTypeOfName(p.TypeName, Script), p.TypeName, p.Optional(), p.ByRef);
        item->Add(param);
        if (p.Optional())
            param->FDefValue = DefaultValue(p, Script);
    }
    return item.release();
}

std::vector<TFormatArg> vpVariantsToVarRecs(const Variant &Args)
{
    std::vector<TFormatArg> list;
    if (const VarArrayData *d = Args.ArrayData()) {
        list.reserve(d->Elements.size());
        for (const Variant &e : d->Elements)
            list.push_back(TFormatArg::FromVariant(e));
    }
    return list;
}

// Int64 and Pointer both become int64 variants. Currency is rebuilt from its scaled integer so no
// digits are lost. An unlisted kind gives Null.
Variant vpVarRecToVariant(const TFormatArg &Arg)
{
    switch (Arg.kind()) {
    case TFormatArg::Integer: return Variant(int32_t(Arg.integer()));
    case TFormatArg::Int64:
    case TFormatArg::Pointer: return Variant(int64_t(Arg.integer()));
    case TFormatArg::Extended: return Variant(double(Arg.extended()));
    case TFormatArg::Currency_: return Variant(Currency::FromScaled(Arg.integer())); // kept exact
    case TFormatArg::Boolean: return Variant(Arg.integer() != 0);
    case TFormatArg::String:
    case TFormatArg::Char: return Variant(Arg.string());
    }
    return Variant::Null();
}
