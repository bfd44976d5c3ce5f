// Small programs in the four languages and what each gives: the result in r
// with its variant type, or the compiler's or the run's message with the
// position the script names.
#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "script/vp_iclassesrtti.h"
#include "script/vp_iinterpreter.h"
#include "script/vp_isysrtti.h"
#include <gtest/gtest.h>

namespace {
QString Outcome(const QString &Language, const QString &Text)
{
    TvpScript s;
    s.AddedBy = vpBindingTag;
    s.AddModule(new TvpSysFunctions(&s));
    s.AddModule(new TvpClassesFunctions(&s));
    s.AddedBy = nullptr;
    s.SyntaxType = Language;
    s.Lines = Text.split(QLatin1Char('\n'));
    if (!s.Compile())
        return QStringLiteral("compile: ") + s.ErrorMsg + QStringLiteral(" @ ") + s.ErrorPos;
    try {
        s.Execute();
    } catch (const Exception &e) {
        return QStringLiteral("error: ") + e.Message() + QStringLiteral(" @ ") + s.ErrorPos;
    }
    const Variant r = s.GetVariables(QStringLiteral("r"));
    return VarToStr(r) + QStringLiteral(" (") + QString::number(r.VarType()) + QLatin1Char(')');
}
} // namespace

TEST(VpPrograms, ResultsInEachLanguage)
{
    const QString pascalVars = QStringLiteral("var r: Variant; s: String; v: Variant; i, y, m, d: Integer;\n");
    struct Case {
        const char *Language;
        const char *Text; // "V " in front: the Pascal variables above come first
        const char *Expected;
    } cases[] = {
        // Ord gives the code as an unsigned 16-bit integer (varWord).
        {"PascalScript", "V begin\nr := Ord('A');\nend.", "65 (18)"},
        // "[]" is an empty array, so Format can go without arguments.
        {"PascalScript", "V begin\nr := Format('100%%', []);\nend.", "100% (258)"},
        {"PascalScript", "V begin\nr := 3 in [];\nend.", "False (11)"},
        // One default serves every name of its group.
        {"PascalScript", "var r: Variant;\nprocedure P(a, b: Integer = 5); begin r := a + b; end;\nbegin P; end.", "10 (3)"},
        // Recursion keeps each call's locals: F(2) = '2;' + F(1) = '2;' + '1;' + F(0).
        {"PascalScript",
         "var r: Variant;\nfunction F(n: Integer): String; var loc: String; begin loc := IntToStr(n); if n > 0 then F(n - 1); "
         "Result := loc + ';'; if n > 0 then Result := Result + F(n - 1); end;\nbegin r := F(2); end.",
         "2;1;0; (258)"},
        // & appends only to text on its left; two numbers are added.
        {"BasicScript", "dim r\nfunction F(a, b)\n  return a & b\nend function\nr = F(1, 2)", "3 (3)"},
        {"BasicScript", "dim r\nsub P(byref x, byval y)\n  x = x + y\n  y = 0\nend sub\ndim k, m\nk = 1 : m = 2\nP(k, m)\nr = k & \"|\" & m",
         "error: Não foi possível converter a variante do tipo (UnicodeString) para o tipo (Double) @ 9:1"},
        {"BasicScript", "dim r\nsub P(byref x, byval y)\n  x = x + y\n  y = 0\nend sub\ndim k, m\nk = 1 : m = 2\nP(k, m)\nr = \"\" & k & \"|\" & m",
         "3|2 (258)"},
        {"BasicScript", "dim r\nfunction F(a as integer) as string\n  return \"n\" & a\nend function\nr = F(5)",
         "compile: Incompatible types @ 3:15"},
        // The function's name is the function, which needs its argument.
        {"BasicScript", "dim r\nfunction F(a)\n  F = a\nend function\nr = F(5)", "compile: Not enough actual parameters @ 3:4"},
        {"BasicScript", "dim r\nr = 1\nr = r / 0\nr = \"x\" + 1", "compile: Incompatible types @ 4:10"},
        {"PascalScript", "var r: Variant;\nbegin\nr := True > False;\nend.", "compile: Incompatible types @ 3:12"},
        // Boolean with Integer computes as integers (True is -1).
        {"PascalScript", "var r: Variant;\nvar v, w: Variant;\nbegin\nv := True;\nr := v * 2;\nend.", "-2 (3)"},
        // array[n] holds n elements, 0 to n - 1.
        {"PascalScript", "var r: Variant; a: array[3] of Integer;\nbegin a[0] := 3; r := a[0]; end.", "3 (3)"},
        {"PascalScript", "var r: Variant; a: array[3] of Integer;\nbegin a[1] := 3; r := a[1]; end.", "3 (3)"},
        {"PascalScript", "var r: Variant; a: array[3] of Integer;\nbegin a[2] := 3; r := a[2]; end.", "3 (3)"},
        {"PascalScript", "var r: Variant; a: array[3] of Integer;\nbegin r := Length(a); end.", "3 (3)"},
        {"PascalScript", "var r: Variant; a: array[2, 3] of Integer;\nbegin a[1, 2] := 7; r := IntToStr(Length(a)) + IntToStr(a[1, 2]); end.",
         "27 (258)"},
        {"PascalScript", "var r: Variant; a: array[3] of Integer;\nbegin a[3] := 1; end.", "error: Índice de matriz fora dos limites: 3 @ 2:7"},
        // A parameter holds what it is given.
        {"PascalScript", "var r: Variant;\nprocedure P(f: Double); begin r := f; end;\nbegin P(5); end.", "5 (3)"},
        {"C++Script", "Variant r;\n{ r = IntToStr(7 % 3) + IntToStr(1 << 4) + IntToStr(256 >> 4) + IntToStr(5 ^ 3); }", "116166 (258)"},
        // The text of the lines ends with a line break: what is missing at
        // the end is missing at the start of the line after the last.
        {"PascalScript", "begin end", "compile: '.' expected @ 2:1"},
        {"PascalScript", "var r: Integer;\nbegin\n  r := 1;\nend", "compile: '.' expected @ 5:1"},
        // An operator's position is the one just after it.
        {"PascalScript", "var r: String;\nbegin r := 'a' + 1; end.", "compile: Incompatible types @ 2:17"},
        {"PascalScript", "var r: Integer;\nbegin r := 1 + ; end.", "compile: ';' expected @ 2:14"},
        {"PascalScript", "var r: Integer;\nbegin case r of 1: r := 2; end.", "compile: ';' expected @ 2:31"},
        // Escapes are \n, \r and \x only; any other character stands for itself.
        {"JScript", "var r;\nr = \"tab\\there\";", "tabthere (258)"},
        {"JScript", "var r;\nr = \"a\\x9-\\nc\";", "a\t-\nc (258)"},
        // A first attribute stands after a blank, as the writer puts it.
        {"PascalScript",
         "var r: Variant; x: TvpXMLItem;\nbegin x := TvpXMLItem.Create; x.Prop['a'] := '<\">'; r := x.Prop['a'] + '|' + x.Text; x.Free; end.",
         "<\">| a=\"&#60;&#34;&#62;\" (258)"},
    };
    for (const Case &c : cases) {
        QString text = QString::fromUtf8(c.Text);
        if (text.startsWith(QLatin1String("V ")))
            text = pascalVars + text.mid(2);
        EXPECT_EQ(Outcome(QString::fromLatin1(c.Language), text), QString::fromUtf8(c.Expected)) << c.Language << ": " << c.Text;
    }
}
