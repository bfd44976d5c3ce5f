/*
 * Checks how script values convert: literal text into variants, declaration text into parsed
 * variables that resolve names against a script, and variant arrays to the platform's format
 * arguments and back. Expected texts use a comma decimal separator.
 */
#include "script/vp_itypes.h"

#include "ScriptTestUtil.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"
#include "script/vp_iinterpreter.h"

#include <gtest/gtest.h>
#include <memory>

TEST(VpTypes, LiteralToVariant)
{
    // An empty literal gives Null. A decimal integer stays varInteger up to 2147483647 and becomes
    // varInt64 from 2147483648. $FFFFFFFF likewise comes out as the Int64 4294967295 rather than a
    // negative 32-bit value.
    struct Case { const char *text; const char *value; uint16_t kind; } cases[] = {
        {"", "", varNull},
        {"'abc'", "abc", varUString},
        {"''", "", varUString},
        {"0", "0", varInteger},
        {"2147483647", "2147483647", varInteger},
        {"2147483648", "2147483648", varInt64},
        {"$10", "16", varInteger},
        {"$FFFFFFFF", "4294967295", varInt64},
        {"1.5", "1,5", varDouble},
        {"2e3", "2000", varDouble},
    };
    for (const Case &c : cases) {
        const Variant v = vpLiteralToVariant(QLatin1String(c.text));
        EXPECT_EQ(v.VarType(), c.kind) << c.text;
        EXPECT_EQ(VarToStr(v), QString::fromLatin1(c.value)) << c.text;
    }
}

// Declarations against a script's names: value types, by-reference and
// optional parameters, and default values (a name's current value).
TEST(VpTypes, ParseDeclarationAgainstAScript)
{
    TvpScript s;
    s.AddRTTI();
    // Limit's value 9 becomes the default of m below, showing that a named default takes the
    // name's current value.
    s.AddConst(QStringLiteral("Limit"), QStringLiteral("Integer"), Variant(int32_t(9)));

    std::unique_ptr<TvpCustomVariable> p(vpParseDeclaration(QStringLiteral("procedure P(A, B: Integer = 5)"), &s));
    ASSERT_EQ(p->Count(), 2);
    // Only A is required, because B has a default.
    EXPECT_EQ(p->GetNumberOfRequiredParams(), 1);
    EXPECT_FALSE(p->Params(0)->IsOptional());
    EXPECT_TRUE(p->Params(1)->IsOptional());
    EXPECT_EQ(p->Params(1)->FDefValue.ToInt32(), 5);
    EXPECT_EQ(p->Params(1)->Typ(), fvtInt);

    std::unique_ptr<TvpCustomVariable> f(vpParseDeclaration(
        QStringLiteral("function F(var D: TDateTime; n: Integer = -3; m: Integer = Limit; u: Variant = Nothing): String"),
        &s));
    EXPECT_EQ(f->Name(), QStringLiteral("F"));
    EXPECT_EQ(f->Typ(), fvtString);
    ASSERT_EQ(f->Count(), 4);
    EXPECT_TRUE(f->Params(0)->IsVarParam());
    // A TDateTime parameter is typed as a float.
    EXPECT_EQ(f->Params(0)->Typ(), fvtFloat);
    EXPECT_EQ(f->Params(1)->FDefValue.ToInt32(), -3);
    EXPECT_EQ(f->Params(2)->FDefValue.ToInt32(), 9);
    // The name Nothing gives a Null default.
    EXPECT_TRUE(f->Params(3)->FDefValue.IsNull());
    // Only D is required, because every later parameter has a default.
    EXPECT_EQ(f->GetNumberOfRequiredParams(), 1);

    std::unique_ptr<TvpCustomVariable> m(
        vpParseDeclaration(QStringLiteral("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant"), &s));
    EXPECT_TRUE(m->FIsMacro);
    EXPECT_EQ(m->Count(), 3);
    // A type name nothing is registered under counts as a class.
    std::unique_ptr<TvpCustomVariable> c(vpParseDeclaration(QStringLiteral("function G: TNoSuchClass"), &s));
    EXPECT_EQ(c->Typ(), fvtClass);
}

// Values to the platform's typed arguments and back.
TEST(VpTypes, ArgumentConversions)
{
    const Variant args = VarArrayOf({Variant(int32_t(7)), Variant(int64_t(1) << 40), Variant(2.5), Variant(true),
                                     Variant(QStringLiteral("txt")), Variant::Null()});
    // Each array element becomes one typed argument. A 64-bit integer stays Int64, and a double
    // becomes Extended.
    const std::vector<TFormatArg> list = vpVariantsToVarRecs(args);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].kind(), TFormatArg::Integer);
    EXPECT_EQ(list[1].kind(), TFormatArg::Int64);
    EXPECT_EQ(list[2].kind(), TFormatArg::Extended);
    EXPECT_EQ(list[3].kind(), TFormatArg::Boolean);
    EXPECT_EQ(list[4].kind(), TFormatArg::String);
    EXPECT_EQ(list[5].kind(), TFormatArg::Integer); // any other kind: the integer 0
    // A scalar that is not an array gives an empty list.
    EXPECT_TRUE(vpVariantsToVarRecs(Variant(int32_t(1))).empty());

    // Currency::FromScaled(12345) reads back as 1,2345, that is, 12345 / 10000. A QChar comes back
    // as a one-character string.
    struct Case { TFormatArg arg; const char *value; uint16_t kind; } cases[] = {
        {TFormatArg(7), "7", varInteger},
        {TFormatArg(static_cast<long long>(1) << 40), "1099511627776", varInt64},
        {TFormatArg(2.5), "2,5", varDouble},
        {TFormatArg(Currency::FromScaled(12345)), "1,2345", varCurrency},
        {TFormatArg(true), "True", varBoolean},
        {TFormatArg(QChar(u'x')), "x", varUString},
        {TFormatArg(QStringLiteral("txt")), "txt", varUString},
    };
    for (const Case &c : cases) {
        const Variant v = vpVarRecToVariant(c.arg);
        EXPECT_EQ(v.VarType(), c.kind) << c.value;
        EXPECT_EQ(VarToStr(v), QString::fromLatin1(c.value)) << c.value;
    }
}
