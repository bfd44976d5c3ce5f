/*
 * Tests the script tools' helpers. Declaration text is split into kind, name, result type and
 * parameters. Pairs of types are checked for assignability, languages are looked up by name, and
 * message texts are replaced and reset by key. Params flattens a parsed declaration into one
 * string, so each table row needs only one comparison.
 */
#include "script/vp_itools.h"

#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "script/vp_iconst.h"
#include "platform/core/Object.h"

#include <gtest/gtest.h>

namespace {

// "name:type" per parameter, "var " for by-reference, "=default" (with "@"
// for a name) for an optional one.
QString Params(const TvpDeclaration &d)
{
    QStringList out;
    for (const TvpDeclParam &p : d.Params) {
        QString s = (p.ByRef ? QStringLiteral("var ") : QString()) + p.Name + QLatin1Char(':') + p.TypeName;
        // The '@' tells a named default from a literal one, so the table shows that Null was read
        // as a name.
        if (p.Default == TvpDeclParam::DefaultLiteral)
            s += QLatin1Char('=') + p.DefaultText;
        else if (p.Default == TvpDeclParam::DefaultName)
            s += QLatin1String("=@") + p.DefaultText;
        out << s;
    }
    return out.join(QLatin1String(", "));
}

} // namespace

// A group such as 'Year, Month, Day: Word' shares its type and var flag. A default after a group
// goes only to its last name, so in 'A, B: Integer = 5' only B has one. macrofunction gives kind
// 'function' with IsMacro set. A trailing ';' and const are accepted, and const does not make a
// parameter var. In F, the untyped z is absent from the list, and the result type is Variant.
TEST(VpTools, ParseDeclaration)
{
    struct Case { const char *text; const char *kind; const char *name; bool macro; const char *result; const char *params; } cases[] = {
        {"procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", "procedure", "DecodeDate", false, "",
         "Date:TDateTime, var Year:Word, var Month:Word, var Day:Word"},
        {"procedure P(A, B: Integer = 5)", "procedure", "P", false, "", "A:Integer, B:Integer=5"},
        {"function Now: TDateTime", "function", "Now", false, "TDateTime", ""},
        {"macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", "function", "IIF", true, "Variant",
         "Expr:Boolean, TrueValue:Variant, FalseValue:Variant"},
        {"procedure Inc(var i: Integer; incr: Integer = 1)", "procedure", "Inc", false, "", "var i:Integer, incr:Integer=1"},
        {"function Copy(S: String; Index, Count: Integer): String", "function", "Copy", false, "String",
         "S:String, Index:Integer, Count:Integer"},
        {"function BoolToStr(B: Boolean): string;", "function", "BoolToStr", false, "string", "B:Boolean"},
        {"function ExtractFilePath(const FileName: string): string;", "function", "ExtractFilePath", false, "string",
         "FileName:string"},
        {"function F(a: Integer = -3; s: String = 'x'; h: Integer = $10; v: Variant = Null; z)", "function", "F", false,
         "Variant", "a:Integer=-3, s:String='x', h:Integer=$10, v:Variant=@Null"},
        {"constructor Create(AOwner: TComponent)", "constructor", "Create", false, "", "AOwner:TComponent"},
    };
    for (const Case &c : cases) {
        const TvpDeclaration d = vpParseDeclarationText(QString::fromLatin1(c.text));
        EXPECT_EQ(d.Kind, QLatin1String(c.kind)) << c.text;
        EXPECT_EQ(d.Name, QLatin1String(c.name)) << c.text;
        EXPECT_EQ(d.IsMacro, c.macro) << c.text;
        EXPECT_EQ(d.ResultType, QLatin1String(c.result)) << c.text;
        EXPECT_EQ(Params(d), QLatin1String(c.params)) << c.text;
    }
    // An unclosed parameter list must throw.
    EXPECT_THROW(vpParseDeclarationText(QStringLiteral("procedure P(a: Integer")), Exception);
}

TEST(VpTools, TypesAssignable)
{
    // Class relation of the fixture: TB descends from TA.
    auto descends = [](const QString &a, const QString &b) {
        return a == b || (a == QLatin1String("TA") && b == QLatin1String("TB"));
    };
    // The target type comes first and the source second; the names are used for class and enum
    // types.
    auto ok = [&](TvpVarType t, TvpVarType s, const char *tn = "", const char *sn = "") {
        return vpTypesAssignable(TvpTypeRec{t, QLatin1String(tn)}, TvpTypeRec{s, QLatin1String(sn)}, descends);
    };
    EXPECT_TRUE(ok(fvtInt, fvtFloat));
    EXPECT_FALSE(ok(fvtInt, fvtString));
    EXPECT_TRUE(ok(fvtFloat, fvtInt));
    // A float target takes Int but refuses Int64.
    EXPECT_FALSE(ok(fvtFloat, fvtInt64));
    EXPECT_FALSE(ok(fvtBool, fvtInt));
    EXPECT_TRUE(ok(fvtString, fvtChar));
    // TB descends from TA, so a TA target takes TB but not the reverse.
    EXPECT_TRUE(ok(fvtClass, fvtClass, "TA", "TB"));
    EXPECT_FALSE(ok(fvtClass, fvtClass, "TB", "TA"));
    // Enum type names match without regard to case.
    EXPECT_TRUE(ok(fvtEnum, fvtEnum, "TX", "tx"));
    EXPECT_FALSE(ok(fvtEnum, fvtEnum, "TX", "TY"));
    EXPECT_TRUE(ok(fvtVariant, fvtConstructor));
    EXPECT_FALSE(ok(fvtInt64, fvtInt64));
}

TEST(VpTools, LanguageRegistry)
{
    const QStringList builtIn = vpLanguageNames();
    EXPECT_TRUE(builtIn.contains(QStringLiteral("PascalScript")));
    EXPECT_TRUE(builtIn.contains(QStringLiteral("C++Script")));
    EXPECT_TRUE(builtIn.contains(QStringLiteral("BasicScript")));
    EXPECT_TRUE(builtIn.contains(QStringLiteral("JScript")));
    // Language names are looked up without regard to case.
    EXPECT_EQ(vpLanguageGrammar(QStringLiteral("pascalscript")), vpLanguageGrammar(QStringLiteral("PascalScript")));
    // Each language unit brings its component class along.
    for (const char *cls : {"TvpPascal", "TvpCPP", "TvpBasic", "TvpJScript"})
        EXPECT_NE(GetClass(QLatin1String(cls)), nullptr) << cls;

    vpAddLanguageGrammar(QStringLiteral("TestLang"), QStringLiteral("one"));
    const qsizetype count = vpLanguageNames().size();
    // A name differing only in case replaces the grammar instead of adding an entry: the count
    // stays the same and the lookup gives 'two'.
    vpAddLanguageGrammar(QStringLiteral("TESTLANG"), QStringLiteral("two"));
    EXPECT_EQ(vpLanguageNames().size(), count);
    EXPECT_EQ(vpLanguageGrammar(QStringLiteral("testlang")), QStringLiteral("two"));

    // An unknown language throws. ADD_FAILURE runs only if no exception came.
    try {
        vpLanguageGrammar(QStringLiteral("Cobol"));
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Language 'Cobol' not found"));
    }
}

// Texts are read by enum value, replaced by key name and restored by vpResetMsgs. The key list
// runs from SLangNotFound to SEventError.
TEST(VpConst, MessagesReplaceableByKey)
{
    EXPECT_EQ(vpMsgKeys().size(), vpMsgCount);
    EXPECT_EQ(vpMsgKeys().first(), QStringLiteral("SLangNotFound"));
    EXPECT_EQ(vpMsgKeys().last(), QStringLiteral("SEventError"));
    EXPECT_EQ(vpMsg(TvpMsg::SIdUndeclared), QStringLiteral("Undeclared identifier: "));
    EXPECT_EQ(vpMsg(TvpMsg::SEventError), QStringLiteral("Event handler must be a procedure"));

    EXPECT_TRUE(vpSetMsg(QStringLiteral("SIdUndeclared"), QStringLiteral("Identificador n\u00e3o declarado: ")));
    // An unknown key is refused with false, and nothing changes.
    EXPECT_FALSE(vpSetMsg(QStringLiteral("SNoSuchKey"), QStringLiteral("x")));
    EXPECT_EQ(vpMsg(TvpMsg::SIdUndeclared), QStringLiteral("Identificador n\u00e3o declarado: "));
    // Resetting brings back the built-in text, so later tests see the English message.
    vpResetMsgs();
    EXPECT_EQ(vpMsg(TvpMsg::SIdUndeclared), QStringLiteral("Undeclared identifier: "));
}
