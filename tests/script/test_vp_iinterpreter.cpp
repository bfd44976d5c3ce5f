/*
 * Runs the script engine end to end through TvpScript. A small Runner picks the language,
 * registers the standard RTTI, compiles a text split into Lines and executes it, after which tests
 * read variables back by name. Most tests are tables of source texts with the value expected in a
 * variable r, compared through VarToStr, where floats print with a decimal comma. Other tests call
 * script routines from C++ with CallFunction, evaluate loose expressions with Evaluate, load
 * hand-written intermediate code with SetILCode, and watch the OnRunLine, OnGetVarValue and
 * OnGetUnit hooks.
 */
#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "script/vp_iinterpreter.h"
#include "script/vp_itools.h"
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// A script with the system functions, compiled from the text and run.
struct Runner {
    TvpScript S;
    // The language defaults to PascalScript; AddRTTI runs before any Compile so the compiler knows
    // the system functions and types.
    explicit Runner(const QString &Lang = QStringLiteral("PascalScript")) { S.SyntaxType = Lang; S.AddRTTI(); }
    bool Compile(const QString &Text)
    {
        // Each '\n' starts a new entry of Lines, and error positions are reported as line:column
        // over these entries.
        S.Lines = Text.split(QLatin1Char('\n'));
        return S.Compile();
    }
    void Run(const QString &Text)
    {
        // On a compile failure the message and position are printed and the ASSERT returns from
        // Run, so Execute is never reached for a program that did not build.
        ASSERT_TRUE(Compile(Text)) << S.ErrorMsg.toStdString() << " at " << S.ErrorPos.toStdString();
        S.Execute();
    }
    // GetVariables looks the name up in the script, so Var reads the main program's variables
    // after Execute.
    Variant Var(const QString &Name) { return S.GetVariables(Name); }
};
} // namespace

TEST(VpInterpreter, PascalSmoke)
{
    Runner r;
    r.Run(QStringLiteral("var a, i: Integer;\nbegin\n  a := 0;\n  for i := 1 to 10 do a := a + i;\nend."));
    // The loop adds 1 through 10, 55 in all.
    EXPECT_EQ(r.Var(QStringLiteral("a")).ToInt32(), 55);
    // After the loop the control variable holds 10, the last value it took, not one past it.
    EXPECT_EQ(r.Var(QStringLiteral("i")).ToInt32(), 10);
}

// Operators through Evaluate: priorities, association, kinds of results.
TEST(VpInterpreter, OperatorTable)
{
    // Text is the result rendered by VarToStr and Kind the variant type it must carry, so 7 / 2 is
    // checked to be a double and 7 div 2 an integer.
    struct Case {
        const char *Expr;
        const char *Text; // VarToStr of the result
        uint16_t Kind;
    } cases[] = {
        {"2 + 3 * 4", "14", varInteger},
        {"(2 + 3) * 4", "20", varInteger},
        {"10 - 4 - 3", "3", varInteger},
        {"-2 * 3", "-6", varInteger},
        {"7 / 2", "3,5", varDouble},
        {"7 div 2", "3", varInteger},
        {"7 mod 3", "1", varInteger},
        {"6 and 3", "2", varInteger},
        {"1 shl 4", "16", varInteger},
        {"not (1 = 2)", "True", varBoolean},
        {"not 1 = 2", "False", varBoolean},
        {"'x' + 'y'", "xy", varUString},
        {"4 in [1, 3..5]", "True", varBoolean},
        {"6 in [1, 3..5]", "False", varBoolean},
        {"3 in [3..5]", "True", varBoolean},
        {"(1 < 2) and (2 < 3)", "True", varBoolean},
        {"(1 > 2) or (2 < 3)", "True", varBoolean},
        {"'abc' < 'abd'", "True", varBoolean},
        {"2147483647 + 1", "2147483648", varDouble},
        {"True xor False", "True", varBoolean},
        {"7 shr 1", "3", varInteger},
        {"'abc' = 'ABC'", "False", varBoolean},
        // Null: orders before everything, equals only itself, spreads
        // through arithmetic, and follows three-valued logic.
        {"Null < 5", "True", varBoolean},
        {"Null = Null", "True", varBoolean},
        {"Null = 0", "False", varBoolean},
        {"Null + 1", "", varNull},
        {"Null and False", "False", varBoolean},
        {"Null or True", "True", varBoolean},
    };
    // One Runner serves every row; no program is compiled on it, and Evaluate builds and runs each
    // expression by itself.
    Runner r;
    for (const Case &c : cases) {
        // Rows show the priorities. 2 + 3 * 4 is 14, and 10 - 4 - 3 groups to the left as 3. not
        // binds tighter than =, so not 1 = 2 compares not 1 with 2 and is False, while not (1 = 2)
        // is True. 2147483647 + 1 leaves the Integer range and comes back as the double 2147483648
        // instead of wrapping.
        const Variant v = r.S.Evaluate(QString::fromLatin1(c.Expr));
        // A compile failure makes Evaluate return the message as the value with the flag set, so
        // the message is printed beside the expression.
        EXPECT_FALSE(r.S.EvaluteRiseError()) << c.Expr << ": " << VarToStr(v).toStdString();
        EXPECT_EQ(VarToStr(v), QString::fromLatin1(c.Text)) << c.Expr;
        // The Null rows give varBoolean for comparisons and logic but varNull for Null + 1, since
        // Null spreads only through arithmetic.
        EXPECT_EQ(v.VarType(), c.Kind) << c.Expr;
    }
}

// Concatenation appends the right value as text only when the left one is
// text; otherwise it adds.
TEST(VpInterpreter, ConcatenationOperator)
{
    // In BasicScript, "x" & 5 concatenates to x5 because the left side is text, while 5 & "7"
    // converts the text and adds, giving 12 as a double.
    Runner r(QStringLiteral("BasicScript"));
    r.Run(QStringLiteral("a = \"x\"\nb = 5\nr1 = a & b\nr2 = b & \"7\"\n"));
    EXPECT_EQ(VarToStr(r.Var(QStringLiteral("r1"))), QStringLiteral("x5"));
    const Variant sum = r.Var(QStringLiteral("r2"));
    EXPECT_EQ(sum.VarType(), varDouble);
    EXPECT_EQ(sum.ToInt32(), 12);
    // Clear drops the first program and its variables before the next text is compiled on the same
    // script.
    r.S.Clear();
    ASSERT_TRUE(r.Compile(QStringLiteral("a = \"x\"\nb = 5\nr = b + a\n"))) << r.S.ErrorMsg.toStdString();
    // The text compiles; adding the text x to 5 fails only when it runs, as EVariantError out of
    // Execute.
    EXPECT_THROW(r.S.Execute(), EVariantError);
}

// Statements and control flow: each text leaves its answer in r.
TEST(VpInterpreter, StatementTable)
{
    // Expected is VarToStr of r after the whole program ran; a Boolean passed through BoolToStr
    // shows as -1 or 0.
    struct Case {
        const char *Name;
        const char *Text;
        const char *Expected; // VarToStr of r after the run
    } cases[] = {
        {"for from 1 to 0 runs nothing", "var i, r: Integer; begin r := 0; for i := 1 to 0 do r := r + 1; end.", "0"},
        {"for downto keeps last value",
         "var i: Integer; r: String; begin for i := 3 downto 1 do r := r + IntToStr(i); r := r + '/' + IntToStr(i); end.",
         "321/1"},
        {"end value read once",
         "var i, n, r: Integer; begin n := 3; r := 0; for i := 1 to n do begin n := 10; r := r + 1; end; end.", "3"},
        {"break leaves only the inner loop",
         "var i, j, r: Integer; begin r := 0; for i := 1 to 3 do for j := 1 to 3 do begin if j = 2 then break; r := r + 1; end; end.",
         "3"},
        {"continue skips the rest",
         "var i, r: Integer; begin r := 0; for i := 1 to 5 do begin if i mod 2 = 0 then continue; r := r + i; end; end.",
         "9"},
        {"repeat runs once", "var r: Integer; begin r := 0; repeat r := r + 1; until True; end.", "1"},
        {"while", "var r: Integer; begin r := 1; while r < 100 do r := r * 2; end.", "128"},
        {"case first match only",
         "var r: String; begin case 3 of 1..3: r := 'a'; 3: r := 'b'; else r := 'c'; end; end.", "a"},
        {"case else", "var r: String; begin case 9 of 1: r := 'a'; 2, 3: r := 'b'; else r := 'c'; end; end.", "c"},
        {"exit in try finally runs finally",
         "var r: String; procedure P; begin try r := r + 'a'; exit; r := r + 'x'; finally r := r + 'f'; end; r := r + 'y'; end; "
         "begin r := ''; P; r := r + 'b'; end.",
         "afb"},
        {"break inside try finally",
         "var i: Integer; r: String; begin for i := 1 to 3 do try if i = 2 then break; r := r + IntToStr(i); finally r := r + 'f'; end; end.",
         "1ff"},
        {"break inside try finally runs the whole finally part",
         "var i: Integer; r: String; begin for i := 1 to 3 do try if i = 2 then break; r := r + IntToStr(i); "
         "finally r := r + 'f'; r := r + 'g'; end; r := r + '.'; end.",
         "1fgfg."},
        {"continue inside try finally runs the whole finally part",
         "var i: Integer; r: String; begin for i := 1 to 3 do try if i = 2 then continue; r := r + IntToStr(i); "
         "finally r := r + 'f'; r := r + ';'; end; end.",
         "1f;f;3f;"},
        {"exit inside a finally part of a nested try",
         "var r: String; procedure P; begin try try r := r + 'a'; exit; finally r := r + 'b'; r := r + 'c'; end; "
         "finally r := r + 'd'; end; r := r + 'x'; end; begin P; P; end.",
         "abcdabcd"},
        {"except sets the exception variables",
         "var r: String; begin try RaiseException('boom'); r := 'no'; except r := ExceptionClassName + ':' + ExceptionMessage; end; end.",
         "Exception:boom"},
        {"recursion keeps the caller's locals",
         "var r: Integer; function F(n: Integer): Integer; var k: Integer; begin k := n; if n <= 1 then Result := 1 "
         "else Result := n * F(n - 1); if k <> n then Result := -1; end; begin r := F(5); end.",
         "120"},
        // Run twice: a call takes its short path from its second run on.
        {"an error crossing recursive calls gives each caller its locals back",
         "var r: Integer; function F(n: Integer): Integer; var k: Integer; begin k := n * 10; if n = 0 then RaiseException('x'); "
         "if n = 2 then begin try F(n - 1); except end; Result := k + n; end else Result := F(n - 1); end; "
         "begin r := F(3); r := F(3); end.",
         "22"},
        {"the same with a text local",
         "var r: Integer; function F(n: Integer): Integer; var k: String; begin k := IntToStr(n * 10); "
         "if n = 0 then RaiseException('x'); "
         "if n = 2 then begin try F(n - 1); except end; Result := StrToInt(k) + n; end else Result := F(n - 1); end; "
         "begin r := F(3); r := F(3); end.",
         "22"},
        {"function without Result assignment",
         "var r: String; function F: Integer; begin end; function G: String; begin end; begin r := IntToStr(F) + '[' + G + ']'; end.",
         "0[]"},
        {"Variant function without Result is Unassigned",
         "var r: Integer; function F: Variant; begin end; begin r := VarType(F); end.", "0"},
        {"Float variable keeps a date", "var d: Double; r: Integer; begin d := EncodeDate(2000, 1, 1); r := VarType(d); end.", "7"},
        {"in-place forms", "var r: Integer; begin r := 5; r := r + 1; r := 2 * r; r := r - 2; end.", "10"},
        {"string index read and write",
         "var s: String; r: String; begin s := 'abc'; s[2] := 'Z'; r := s + s[1]; end.", "aZca"},
        {"array element", "var a: array[1..3] of Integer; r: Integer; begin a[1] := 5; a[3] := a[1] * 2; r := a[3] + a[1]; end.", "15"},
        {"var parameters",
         "var r, x: Integer; procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t; end; "
         "begin x := 1; r := 2; Swap(x, r); r := r * 10 + x; end.",
         "12"},
        {"var parameter bound to the callee's own local",
         "var r: Integer; procedure P(var x: Integer; depth: Integer); var loc: Integer; "
         "begin if depth = 0 then x := 7 else begin loc := 1; P(loc, 0); x := loc; end; end; begin P(r, 1); end.",
         "7"},
        {"two var parameters on one variable",
         "var r: Integer; procedure P(var a, b: Integer); begin a := 1; b := 2; end; begin P(r, r); end.", "2"},
        {"nested call in an argument list",
         "var r: Integer; function F(n: Integer): Integer; begin Result := n + 10; end; begin r := F(F(1)); end.", "21"},
        {"Inc and Dec defaults", "var r: Integer; begin r := 1; Inc(r); Inc(r, 10); Dec(r, 5); Dec(r); end.", "6"},
        {"short-circuit only on Booleans",
         "var r: Integer; function F: Boolean; begin r := r + 100; Result := True; end; begin r := 0; if False and F then r := -1; end.",
         "0"},
        {"in over an array value: elements and Null-marked ranges",
         "var v: Variant; r: String; begin v := VarArrayCreate([0, 3], varVariant); v[0] := 3; v[1] := Null; v[2] := 5; v[3] := 9; "
         "r := BoolToStr(4 in v) + BoolToStr(9 in v) + BoolToStr(6 in v) + BoolToStr(2 in v); end.",
         "-1-100"},
        {"Copy clips at the start", "var r: String; begin r := Copy('abcdef', 0, 2); end.", "ab"},
    };
    // Each row gets a fresh Runner so no variable or declaration carries over. In the nested break
    // row, each inner loop stops at j = 2 after one pass, 3 passes in all. Continue skips even i,
    // leaving 1 + 3 + 5 = 9, and while doubles 1 until 128. A break at i = 2 inside try still runs
    // the finally part, giving 1, f, f.
    for (const Case &c : cases) {
        Runner r;
        // In the row with an error crossing recursive calls, F(3) calls F(2), which sets k to 20
        // and calls F(1) inside try. F(1) calls F(0), which raises. F(2) catches it and must see
        // its own k again, so its Result is 20 + 2 = 22, which F(3) passes up unchanged.
        r.Run(QString::fromLatin1(c.Text));
        // The in row builds the array 3, Null, 5, 9, where Null joins 3 and 5 into a range. So 4
        // and 9 are in and print -1 twice, while 6 and 2 are not and print 0 twice.
        EXPECT_EQ(VarToStr(r.Var(QStringLiteral("r"))), QString::fromLatin1(c.Expected)) << c.Name;
    }
}

// Compile errors: message and position of the construct that failed (a
// token's position is the one just after it).
TEST(VpInterpreter, CompileErrors)
{
    // Msg is the exact ErrorMsg and Pos the line:column left in ErrorPos, lines counted from 1.
    struct Case {
        const char *Text;
        const char *Msg;
        const char *Pos;
    } cases[] = {
        {"var s: String;\nbegin\n  s := 'a' - 1;\nend.", "Incompatible types", "3:13"},
        {"var i: Integer;\nbegin\n  i := 1.5;\nend.", "Incompatible types: 'Integer', 'Extended'", "3:3"},
        {"begin\n  x := 1;\nend.", "Undeclared identifier: 'x'", "2:4"},
        {"var a: Integer;\nvar a: String;\nbegin end.", "Identifier redeclared: 'a'", "2:6"},
        {"var a: TNoSuchType;\nbegin end.", "Unknown type: 'TNoSuchType'", "1:6"},
        {"const c = 1;\nbegin\n  c := 2;\nend.", "Left side cannot be assigned to", "3:3"},
        {"var s: String;\nbegin\n  for s := 1 to 2 do ;\nend.", "For loop variable must be numeric variable", "3:3"},
        {"begin\n  Copy('a');\nend.", "Not enough actual parameters", "2:7"},
        {"begin\n  Pi(1);\nend.", "Too many actual parameters", "2:5"},
    };
    // A new Runner per row keeps an earlier row's declarations from turning into a redeclaration
    // error.
    for (const Case &c : cases) {
        Runner r;
        EXPECT_FALSE(r.Compile(QString::fromLatin1(c.Text))) << c.Text;
        EXPECT_EQ(r.S.ErrorMsg, QString::fromLatin1(c.Msg)) << c.Text;
        // Pos lands just past the failing token: in "  x := 1;" x fills column 3, giving 2:4, and
        // in "  Pi(1);" Pi fills columns 3 and 4, giving 2:5.
        EXPECT_EQ(r.S.ErrorPos, QString::fromLatin1(c.Pos)) << c.Text;
    }
}

// Run-time errors name the innermost failing statement of each program.
TEST(VpInterpreter, ErrorPosAtInnermostStatement)
{
    Runner r;
    // P fails on its second statement while the main program is inside a begin block of an if
    // branch.
    ASSERT_TRUE(r.Compile(QStringLiteral("var i: Integer;\nprocedure P;\nbegin\n  i := 1;\n  i := StrToInt('x');\nend;\n"
                                         "begin\n  if True then\n  begin\n    i := 0;\n    P;\n  end;\nend.")));
    EXPECT_THROW(r.S.Execute(), EConvertError);
    // The script's own ErrorPos names the call of P in the main program, 11:5, not the statement
    // inside P.
    EXPECT_EQ(r.S.ErrorPos, QStringLiteral("11:5"));
    auto *p = dynamic_cast<TvpProcVariable *>(r.S.Find(QStringLiteral("P")));
    ASSERT_NE(p, nullptr);
    // The procedure's program keeps the position inside P, so each program records the innermost
    // statement it was running when the error passed through it.
    EXPECT_EQ(p->Prog()->ErrorPos, QStringLiteral("5:3"));
    // Once the exception has left Execute, the script no longer counts as running.
    EXPECT_FALSE(r.S.IsRunning());

    // A finally part that runs after the failure does not move the position.
    Runner f;
    ASSERT_TRUE(f.Compile(QStringLiteral("var i: Integer;\nbegin\n  try\n    i := 1;\n    i := StrToInt('x');\n"
                                         "  finally\n    i := 2;\n    i := 3;\n  end;\nend.")));
    EXPECT_THROW(f.S.Execute(), EConvertError);
    // The position still names the failing StrToInt, not a statement of the finally part.
    EXPECT_EQ(f.S.ErrorPos, QStringLiteral("5:5"));
    // i ending at 3 shows the finally part ran to its last statement before the error left
    // Execute.
    EXPECT_EQ(f.Var(QStringLiteral("i")).ToInt32(), 3);
}

TEST(VpInterpreter, ScriptComponent)
{
    Runner r;
    r.Run(QStringLiteral("var g: Integer;\n"
                         "procedure SetFive(var x: Integer); begin x := 5; end;\n"
                         "function Add(a, b: Integer): Integer; begin Result := a + b; end;\n"
                         "function Locals: String; var s: String; i: Integer; b: Boolean; begin Result := s + IntToStr(i); s := 'x'; i := 3; b := True; end;\n"
                         "begin g := 1; end."));
    TvpScript &s = r.S;
    // CallFunction takes the arguments as one variant array and returns the function's Result;
    // Add(2, 3) gives 5.
    EXPECT_EQ(s.CallFunction(QStringLiteral("Add"), VarArrayOf({Variant(int32_t(2)), Variant(int32_t(3))})).ToInt32(), 5);
    Variant params = VarArrayOf({Variant(int32_t(0))});
    // CallFunction1 takes params by reference and writes var parameters back into the array, so
    // element 0 holds the 5 that SetFive assigned.
    s.CallFunction1(QStringLiteral("SetFive"), params);
    EXPECT_EQ(params.ArrayData()->Elements[0].ToInt32(), 5);
    // An unknown name and a name that is a variable rather than a routine both return Null instead
    // of raising.
    EXPECT_TRUE(s.CallFunction(QStringLiteral("NoSuch"), Variant()).IsNull());
    EXPECT_TRUE(s.CallFunction(QStringLiteral("g"), Variant()).IsNull());
    // Three arguments for the two-parameter Add raise an Exception.
    EXPECT_THROW(s.CallFunction(QStringLiteral("Add"), VarArrayOf({Variant(int32_t(1)), Variant(int32_t(2)), Variant(int32_t(3))})),
                 Exception);

    // Locals keep their values between calls unless ClearLocalVars is set.
    EXPECT_EQ(VarToStr(s.CallFunction(QStringLiteral("Locals"), Variant())), QStringLiteral("0"));
    // The second call sees the values the first one left, giving x3.
    EXPECT_EQ(VarToStr(s.CallFunction(QStringLiteral("Locals"), Variant())), QStringLiteral("x3"));
    s.ClearLocalVars = true;
    // With ClearLocalVars set, the locals set by earlier calls no longer reach the call after this
    // one, which gives 0 again.
    s.CallFunction(QStringLiteral("Locals"), Variant());
    EXPECT_EQ(VarToStr(s.CallFunction(QStringLiteral("Locals"), Variant())), QStringLiteral("0"));

    // A child script sees its parent's names; the parent not the child's.
    TvpScript child;
    // Names are looked up in the child first and then in its Parent.
    child.Parent = &s;
    auto *own = new TvpVariable(QStringLiteral("g"), fvtInt, QStringLiteral("Integer"));
    own->SetValue(Variant(int32_t(9)));
    // The child's own g shadows the parent's g, but only for lookups through the child.
    child.Add(QStringLiteral("g"), own);
    EXPECT_EQ(child.GetVariables(QStringLiteral("g")).ToInt32(), 9);
    // The parent still reads its own g, set to 1 by the main program.
    EXPECT_EQ(s.GetVariables(QStringLiteral("g")).ToInt32(), 1);
    // Find through the child reaches the parent's Add.
    EXPECT_NE(child.Find(QStringLiteral("Add")), nullptr);
    // Called through the child with false as the third argument, Add yields Null instead of a sum.
    EXPECT_TRUE(child.CallFunction(QStringLiteral("Add"), Variant(), false).IsNull());

    // Writing an unknown name creates a Variant variable.
    s.SetVariables(QStringLiteral("NewOne"), Variant(int32_t(5)));
    // The new variable gets the Variant type, whatever the value written.
    EXPECT_EQ(s.Find(QStringLiteral("NewOne"))->Typ(), fvtVariant);

    // Evaluate: an error comes back as text with the flag set; the next success clears it.
    const Variant bad = s.Evaluate(QStringLiteral("nosuchname + 1"));
    EXPECT_TRUE(s.EvaluteRiseError());
    // The compiler's message itself comes back as the value of Evaluate.
    EXPECT_EQ(VarToStr(bad), QStringLiteral("Undeclared identifier: 'nosuchname'"));
    EXPECT_EQ(s.Evaluate(QStringLiteral("g + 1")).ToInt32(), 2);
    // A successful Evaluate clears the flag left by the failed one.
    EXPECT_FALSE(s.EvaluteRiseError());
}

// Evaluate wraps the expression in a small function of the script's language;
// one that does not compile comes back as the compiler's message.
TEST(VpInterpreter, EvaluateInEachLanguage)
{
    // Text is the expected VarToStr of the result and Error the expected state of EvaluteRiseError
    // after the call.
    struct Case {
        const char *Lang;
        const char *Expr;
        const char *Text; // VarToStr of the result
        bool Error;
    } cases[] = {
        {"PascalScript", "1 + 2", "3", false},
        {"C++Script", "1 + 2", "3", false},
        {"BasicScript", "1 + 2", "3", false},
        {"JScript", "1 + 2", "3", false},
        {"C++Script", "0x10 + 1", "17", false},
        {"BasicScript", "7 \\ 2", "3", false},
        {"JScript", "\"a\\\"b\"", "a\"b", false},
        // The script's own variables are in scope.
        {"PascalScript", "n * 2 + 1", "11", false},
        {"C++Script", "n * 2 + 1", "11", false},
        {"BasicScript", "n * 2 + 1", "11", false},
        {"JScript", "n * 2 + 1", "11", false},
        // Undeclared names: errors where declarations are required.
        {"PascalScript", "nosuch", "Undeclared identifier: 'nosuch'", true},
        {"C++Script", "nosuch", "Undeclared identifier: 'nosuch'", true},
        {"BasicScript", "nosuch", "", false},
        {"JScript", "nosuch", "", false},
        {"PascalScript", "(1", "')' expected", true},
        {"C++Script", "1 2", "';' expected", true},
        {"BasicScript", "1 2", "End of line expected", true},
        {"JScript", "1 2", "')' expected", true},
    };
    for (const Case &c : cases) {
        Runner r(QString::fromLatin1(c.Lang));
        // n is added before Evaluate so every language can name it; 5 * 2 + 1 gives 11.
        r.S.AddVariable(QStringLiteral("n"), QStringLiteral("Integer"), Variant(int32_t(5)));
        // Compile errors do not raise here: they come back as the message with the flag set, as in
        // the rows for "(1" and "1 2".
        const Variant v = r.S.Evaluate(QString::fromLatin1(c.Expr));
        EXPECT_EQ(VarToStr(v), QString::fromLatin1(c.Text)) << c.Lang << ": " << c.Expr;
        // BasicScript and JScript accept the undeclared nosuch, returning an empty value without
        // the flag, while PascalScript and C++Script refuse it.
        EXPECT_EQ(r.S.EvaluteRiseError(), c.Error) << c.Lang << ": " << c.Expr;
    }

    // A run-time error passes to the caller.
    Runner r;
    // A run-time error, unlike a compile error, is thrown out of Evaluate to the caller.
    EXPECT_THROW(r.S.Evaluate(QStringLiteral("StrToInt('x')")), EConvertError);

    // A registered language other than the four has no wrapper: empty, flagged.
    vpAddLanguageGrammar(QStringLiteral("NoWrapper"),
                         QStringLiteral("<?xml version=\"1.0\"?><language text=\"NoWrapper\"><parser/><types/><empty/>"
                                        "<program><optional/></program></language>"));
    // NoWrapper was just registered with a grammar, so the language exists, but Evaluate has no
    // wrapper for it.
    r.S.SyntaxType = QStringLiteral("NoWrapper");
    // Without a wrapper, Evaluate returns an empty value and sets the flag.
    EXPECT_TRUE(r.S.Evaluate(QStringLiteral("1")).IsEmpty());
    EXPECT_TRUE(r.S.EvaluteRiseError());

    // An unregistered language raises out of Compile and Evaluate.
    r.S.SyntaxType = QStringLiteral("Cobol");
    r.S.Lines = QStringList{QStringLiteral("x")};
    // Compile with a language that was never registered must raise an Exception naming the
    // language; ADD_FAILURE catches a Compile that returns instead.
    try {
        r.S.Compile();
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Language 'Cobol' not found"));
    }
    // Evaluate raises for the unregistered language as well, rather than returning with the flag
    // set.
    EXPECT_THROW(r.S.Evaluate(QStringLiteral("1")), Exception);
}

// CallFunction refuses arguments beyond the procedure's parameters before
// anything runs.
TEST(VpInterpreter, CallFunctionRefusesExtraArguments)
{
    Runner r;
    // P adds its argument to calls, so calls shows whether P ever ran.
    r.Run(QStringLiteral("var calls: Integer;\nprocedure P(a: Integer); begin calls := calls + a; end;\nbegin end."));
    const Variant two = VarArrayOf({Variant(int32_t(1)), Variant(int32_t(2))});
    // The three rounds reach P through CallFunction, CallFunction1, and CallFunction2 with the
    // procedure object found by name, each passing two arguments for one parameter.
    for (int variant = 0; variant < 3; ++variant) {
        // params is set from two at the start of each round, since CallFunction1 takes it by
        // reference.
        Variant params = two;
        try {
            if (variant == 0)
                r.S.CallFunction(QStringLiteral("P"), params);
            else if (variant == 1)
                r.S.CallFunction1(QStringLiteral("P"), params);
            else
                r.S.CallFunction2(dynamic_cast<TvpProcVariable *>(r.S.Find(QStringLiteral("P"))), params);
            // Reaching this point means the call returned instead of raising.
            ADD_FAILURE() << variant;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Too many actual parameters")) << variant;
        }
    }
    // calls is still 0, so no round ran any part of P before refusing.
    EXPECT_EQ(r.Var(QStringLiteral("calls")).ToInt32(), 0);
    r.S.CallFunction(QStringLiteral("P"), VarArrayOf({Variant(int32_t(4))}));
    // With one argument P runs and adds 4.
    EXPECT_EQ(r.Var(QStringLiteral("calls")).ToInt32(), 4);
}

// An intermediate program that lacks what the builder reads fails the
// compilation instead of building a broken tree.
TEST(VpInterpreter, BrokenILFailsTheCompilation)
{
    // IL is the content placed inside the program element; Msg is the exact ErrorMsg SetILCode
    // must leave.
    struct Case {
        const char *IL; // inside <program>
        const char *Msg;
    } cases[] = {
        {"<assignstmt pos=\"1:1\"><dsgn><node text=\"a\"/></dsgn></assignstmt>",
         "Programa intermediário inválido: 'assignstmt' incompleto"},
        {"<ifstmt/>", "Programa intermediário inválido: 'ifstmt' incompleto"},
        {"<repeatstmt><inverse/></repeatstmt>", "Programa intermediário inválido: 'repeatstmt' incompleto"},
        {"<forstmt><ident text=\"a\"/></forstmt>", "Programa intermediário inválido: laço incompleto"},
        {"<assignstmt><dsgn><node text=\"a\"/></dsgn><expr pos=\"2:5\"/></assignstmt>", "Expression expected"},
        {"<assignstmt><dsgn><node text=\"a\"/></dsgn><expr><op text=\"(\"/></expr></assignstmt>", "Expression expected"},
        {"<assignstmt><dsgn><node text=\"a\"/></dsgn><expr><number text=\"1\"/><op text=\")\"/></expr></assignstmt>",
         "Programa intermediário inválido: parênteses sem par"},
        {"<assignstmt><dsgn><node text=\"a\"/></dsgn><expr><number text=\"1\"/><number text=\"2\"/></expr></assignstmt>",
         "Programa intermediário inválido: operador esperado antes de 'number'"},
        {"<assignstmt><dsgn><node text=\"a\"/></dsgn><expr><number text=\"1\"/><op text=\"@\"/><number text=\"2\"/></expr>"
         "</assignstmt>",
         "Programa intermediário inválido: operador desconhecido '@'"},
    };
    for (const Case &c : cases) {
        Runner r;
        // The variable a is registered so the designator in the rows resolves and each row fails
        // only on the part it leaves out or breaks.
        r.S.AddVariable(QStringLiteral("a"), QStringLiteral("Integer"), Variant(int32_t(0)));
        // SetILCode reports the failure through its result and ErrorMsg rather than by raising.
        EXPECT_FALSE(r.S.SetILCode(QByteArray("<?xml version=\"1.0\"?><program>") + c.IL + "</program>")) << c.IL;
        EXPECT_EQ(r.S.ErrorMsg, QString::fromUtf8(c.Msg)) << c.IL;
    }
    Runner r;
    r.S.AddVariable(QStringLiteral("a"), QStringLiteral("Integer"), Variant(int32_t(0)));
    // Text that is not XML at all fails as a file format error.
    EXPECT_FALSE(r.S.SetILCode("not an intermediate program"));
    EXPECT_EQ(r.S.ErrorMsg, QStringLiteral("Invalid file format"));

    // Nesting deeper than the document reader accepts is a malformed file;
    // nesting within it is built or fails the build, never the stack.
    for (const int depth : {50000, 1000}) {
        const QByteArray blocks = "<?xml version=\"1.0\"?><program>" + QByteArray("<compoundstmt>").repeated(depth)
            + QByteArray("</compoundstmt>").repeated(depth) + "</program>";
        const QByteArray brackets = "<?xml version=\"1.0\"?><program><assignstmt><dsgn><node text=\"a\"/></dsgn>"
            + QByteArray("<expr><op text=\"(\"/>").repeated(depth / 2) + "<number text=\"1\"/>"
            + QByteArray("<op text=\")\"/></expr>").repeated(depth / 2) + "</assignstmt></program>";
        for (const QByteArray &il : {blocks, brackets}) {
            // The same Runner, with a registered, takes every document in turn.
            const bool built = r.S.SetILCode(il);
            // Only the 50000 round is beyond what the reader accepts and must fail as Invalid file
            // format; at 1000 a build may succeed, and a failure must carry Nesting too deep.
            if (depth > 1000) {
                EXPECT_EQ(r.S.ErrorMsg, QStringLiteral("Invalid file format"));
            } else if (!built) {
                EXPECT_EQ(r.S.ErrorMsg, QStringLiteral("Nesting too deep"));
            }
        }
    }
}

// Expressions record their source text, which macro functions receive, even
// when one entry of Lines holds several lines.
TEST(VpInterpreter, ExpressionSourcesAcrossLines)
{
    Runner m;
    QString seen;
    // Src is a macro function, so its parameter A receives the source text of the argument rather
    // than its value.
    m.S.AddMethod(QStringLiteral("macrofunction Src(A: Variant): Variant"),
                  [&](TObject *, TClass, const QString &, TvpMethodHelper *C) {
                      seen = C->GetVParam(0).ToString();
                      return Variant(int32_t(1));
                  });
    // The whole program sits in one entry of Lines, so the line breaks come from inside that
    // entry.
    m.S.Lines = QStringList{QStringLiteral("var v: Variant;\nbegin\n  v := Src(1 +\n    2);\nend.")};
    ASSERT_TRUE(m.S.Compile()) << m.S.ErrorMsg.toStdString();
    m.S.Execute();
    // The argument spans two source lines and reaches Src with the break as CR LF and the
    // indentation kept: "1 +\n    2" becomes "1 +\r\n    2".
    EXPECT_EQ(seen, QStringLiteral("1 +\r\n    2"));
}

TEST(VpInterpreter, RegistrationAndHooks)
{
    TvpScript s;
    s.AddRTTI();
    // The listed names become constants of the enumeration; c, the third, reads as 4.
    s.AddEnumSet(QStringLiteral("TMyStyles"), QStringLiteral("a, b, c"));
    EXPECT_EQ(s.GetVariables(QStringLiteral("c")).ToInt32(), 4);
    EXPECT_EQ(s.Find(QStringLiteral("TMyStyles"))->Typ(), fvtEnum);
    s.AddConst(QStringLiteral("K"), QStringLiteral("Integer"), Variant(int32_t(3)));
    s.SetVariables(QStringLiteral("K"), Variant(int32_t(4)));
    // SetVariables on a constant changes nothing: K still reads 3.
    EXPECT_EQ(s.GetVariables(QStringLiteral("K")).ToInt32(), 3);

    // The value hook: Null keeps the stored value, anything else replaces it.
    s.OnGetVarValue = [](const QString &Name, TvpVarType, const Variant &) {
        return Name == QLatin1String("Hooked") ? Variant(int32_t(7)) : Variant::Null();
    };
    s.AddVariable(QStringLiteral("Hooked"), QStringLiteral("Integer"), Variant(int32_t(1)));
    s.AddVariable(QStringLiteral("Plain"), QStringLiteral("Integer"), Variant(int32_t(1)));
    // Hooked is stored as 1 but reads 7 from the hook; Plain is left to its stored 1.
    EXPECT_EQ(s.GetVariables(QStringLiteral("Hooked")).ToInt32(), 7);
    EXPECT_EQ(s.GetVariables(QStringLiteral("Plain")).ToInt32(), 1);

    // Typed assignment: text to Integer converts, a bad text raises and keeps the value.
    s.SetVariables(QStringLiteral("Plain"), Variant(QStringLiteral("12")));
    // The text "12" is converted to the variable's Integer type on assignment.
    EXPECT_EQ(s.GetVariables(QStringLiteral("Plain")).VarType(), varInteger);
    EXPECT_THROW(s.SetVariables(QStringLiteral("Plain"), Variant(QStringLiteral("abc"))), Exception);
    // The assignment of "abc" raised and left 12 in place.
    EXPECT_EQ(s.GetVariables(QStringLiteral("Plain")).ToInt32(), 12);

    // An operator asks the hook too, beside a constant and a parameter.
    s.Lines = QStringList{QStringLiteral("var r: Integer; function F(p: Integer): Integer; begin Result := Hooked * 100 + p * 10 + 1; end; "
                                         "begin r := F(2); end.")};
    ASSERT_TRUE(s.Compile()) << s.ErrorMsg.toStdString();
    s.Execute();
    // Inside F, Hooked reads 7 from the hook, so 7 * 100 + 2 * 10 + 1 gives 721.
    EXPECT_EQ(s.GetVariables(QStringLiteral("r")).ToInt32(), 721);
    // Clear removes the program just run, so the next text does not meet its declarations.
    s.Clear();
    s.AddRTTI();

    // Compiling twice without clearing meets its own declarations again.
    s.Lines = QStringList{QStringLiteral("var z: Integer; begin end.")};
    EXPECT_TRUE(s.Compile());
    // The second Compile finds z still declared by the first and fails with the redeclaration
    // message.
    EXPECT_FALSE(s.Compile());
    EXPECT_EQ(s.ErrorMsg, QStringLiteral("Identifier redeclared: 'z'"));
}

TEST(VpInterpreter, TerminateStopsProceduresAndMain)
{
    Runner r;
    int lines = 0;
    // The hook counts every statement heard and asks the script to stop at the 50th, which falls
    // inside the endless loop of Spin.
    r.S.OnRunLine = [&](TvpScript *, const QString &, const QString &) {
        if (++lines == 50)
            r.S.Terminate();
    };
    r.Run(QStringLiteral("var n, m: Integer;\n"
                         "procedure Spin; begin while True do n := n + 1; end;\n"
                         "function Ok: Integer; begin n := -1; Result := 1; end;\n"
                         "begin Spin; m := 1; end."));
    // m := 1, after the call of Spin, never ran, so Terminate stops the main program as well as
    // the procedure.
    EXPECT_EQ(r.Var(QStringLiteral("m")).ToInt32(), 0);
    // n grew, so Spin did run before the stop.
    EXPECT_GT(r.Var(QStringLiteral("n")).ToInt32(), 0);
    EXPECT_FALSE(r.S.IsRunning());
    // A later call runs normally.
    r.S.OnRunLine = nullptr;
    // The stop does not outlast the run it ended: a later call of Ok runs to its end and returns
    // 1.
    EXPECT_EQ(r.S.CallFunction(QStringLiteral("Ok"), Variant()).ToInt32(), 1);
    EXPECT_EQ(r.Var(QStringLiteral("n")).ToInt32(), -1);
}

// The same small program in each language: a function, a loop, a string.
TEST(VpInterpreter, FourLanguagesEndToEnd)
{
    // Each row computes 2 * (1 + ... + 10) = 110 through the function Twice and builds s from n=
    // followed by that number.
    struct Case {
        const char *Lang;
        const char *Text;
    } cases[] = {
        {"PascalScript",
         "var total, i: Integer; s: String;\n"
         "function Twice(x: Integer): Integer; begin Result := x * 2; end;\n"
         "begin\n  total := 0;\n  for i := 1 to 10 do total := total + Twice(i);\n  s := 'n=' + IntToStr(total);\nend."},
        {"C++Script",
         "int total, i; string s;\n"
         "int Twice(int x) { return x * 2; }\n"
         "{\n  total = 0;\n  for (i = 1; i <= 10; i++) total += Twice(i);\n  s = \"n=\" + IntToStr(total);\n}"},
        {"BasicScript",
         "function Twice(x)\n  return x * 2\nend function\n"
         "total = 0\nfor i = 1 to 10\n  total = total + Twice(i)\nnext\ns = \"n=\" & total\n"},
        {"JScript",
         "var total = 0, s;\n"
         "function Twice(x) { return x * 2; }\n"
         "for (var i = 1; i <= 10; i++) total = total + Twice(i);\n"
         "s = \"n=\" + IntToStr(total);\n"},
    };
    for (const Case &c : cases) {
        Runner r(QString::fromLatin1(c.Lang));
        r.Run(QString::fromLatin1(c.Text));
        EXPECT_EQ(VarToStr(r.Var(QStringLiteral("total"))), QStringLiteral("110")) << c.Lang;
        EXPECT_EQ(VarToStr(r.Var(QStringLiteral("s"))), QStringLiteral("n=110")) << c.Lang;
    }
}

TEST(VpInterpreter, LanguageSpecifics)
{
    // Expected is VarToStr of r after the run.
    struct Case {
        const char *Lang;
        const char *Text;
        const char *Expected;
    } cases[] = {
        // Concatenation appends any value as text, also in the in-place form.
        {"BasicScript", "r = \"a\"\nr = r & 5\n", "a5"},
        {"BasicScript", "r = 0\nfor i = 1 to 2 step 0.5\n  r = r + i\nnext\n", "4,5"},
        {"BasicScript", "r = \"\"\nfor i = 3 to 1 step -1\n  r = r & i\nnext\n", "321"},
        {"BasicScript", "r = 7 \\ 2\n", "3"},
        {"C++Script", "int r, i; { r = 0; for (i = 0; i < 5; i++) { if (i == 2) continue; r = r + i; } }", "8"},
        {"C++Script", "int r; { r = 0x10 + 1; r++; r--; r--; }", "16"},
        {"JScript", "var r = 1; do { r = r * 3; } while (r < 50);", "81"},
        {"JScript", "r = 1; switch (r) { case 1: r = 10; default: r = 20; }", "10"},
        // A break outside any loop ends the procedure's run but does not
        // linger into its next call.
        {"JScript",
         "function f(x) { switch (x) { case 1: { r = r + \"a\"; break; } } r = r + \".\"; }\n"
         "r = \"\"; f(1); f(2); f(2);",
         "a.."},
    };
    // With step 0.5, the BasicScript loop visits 1, 1,5 and 2, summing 4,5. The C++Script loop
    // skips 2 and adds 0 + 1 + 3 + 4 = 8. 0x10 + 1 is 17, and one ++ and two -- leave 16. The
    // JScript do loop triples 1 to 3, 9, 27 and 81 before its condition fails.
    for (const Case &c : cases) {
        Runner r(QString::fromLatin1(c.Lang));
        r.Run(QString::fromLatin1(c.Text));
        // In the switch row the matched case sets 10 and default does not run after it. In the
        // last row, f(1) adds a and its break ends f before the dot, while each f(2) adds a dot,
        // giving a and two dots.
        EXPECT_EQ(VarToStr(r.Var(QStringLiteral("r"))), QString::fromLatin1(c.Expected)) << c.Text;
    }
}

TEST(VpInterpreter, LateBindingAndMacros)
{
    // One BasicScript Runner serves both rows and is cleared before each compile.
    Runner r(QStringLiteral("BasicScript"));
    // The member of a value unknown at compile time is looked up at its first use.
    struct Case {
        const char *Text;
        const char *Msg;
    } cases[] = {
        {"x = Null\nx.Foo = 2\n", "Undeclared identifier: 'Foo'"},
        // An integer that names no live object is refused, never dereferenced.
        {"x = 12345\nx.Foo = 2\n", "Class type required"},
    };
    for (const Case &c : cases) {
        r.S.Clear();
        // Both texts compile, since the member Foo of x is looked up only when the statement runs.
        ASSERT_TRUE(r.Compile(QString::fromLatin1(c.Text)));
        try {
            // Execute must raise; ADD_FAILURE marks a run that finished.
            r.S.Execute();
            ADD_FAILURE() << c.Text;
        } catch (const Exception &e) {
            // Null has no member Foo, hence the undeclared identifier; 12345 is no live object,
            // hence Class type required.
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Msg));
        }
    }
    // A macro function receives the source text of its arguments.
    Runner m;
    QString seen;
    m.S.AddMethod(QStringLiteral("macrofunction Src(Expr: Boolean; Other: Variant): Variant"),
                  [&](TObject *, TClass, const QString &, TvpMethodHelper *C) {
                      // Both parameters arrive as source text: the Boolean argument as x > 1 and
                      // the second as 'a' + 'b', not as their values.
                      seen = C->GetVParam(0).ToString() + QLatin1Char('|') + C->GetVParam(1).ToString();
                      return Variant(int32_t(1));
                  });
    // x is 3 when Src runs, yet Src sees the expression text rather than True.
    m.Run(QStringLiteral("var x: Integer; v: Variant; begin x := 3; v := Src(x > 1, 'a' + 'b'); end."));
    EXPECT_EQ(seen, QStringLiteral("x > 1|'a' + 'b'"));
}

TEST(VpInterpreter, ILExchangeLinesAndRunningScope)
{
    Runner r;
    // The fourth entry of Lines is blank, between the two assignments.
    r.S.Lines = QStringLiteral("var a: Integer;\nbegin\n  a := 1;\n\n  a := a + 1;\nend.").split(QLatin1Char('\n'));
    QByteArray il;
    // GetILCode turns Lines into intermediate code in il.
    ASSERT_TRUE(r.S.GetILCode(il));
    // The script holds no more items than a fresh Runner, so GetILCode produced the code without
    // registering the program's declarations.
    EXPECT_EQ(r.S.Count(), Runner().S.Count()); // GetILCode builds nothing
    Runner other;
    // Another script built from the same il runs it, and a ends at 2.
    ASSERT_TRUE(other.S.SetILCode(il)) << other.S.ErrorMsg.toStdString();
    other.S.Execute();
    EXPECT_EQ(other.Var(QStringLiteral("a")).ToInt32(), 2);
    // The entries of the two assignments are executable and the blank one between them is not, so
    // the positions carried in il survive the exchange.
    EXPECT_TRUE(other.S.IsExecutableLine(3));
    EXPECT_FALSE(other.S.IsExecutableLine(4));
    EXPECT_TRUE(other.S.IsExecutableLine(5));

    // Evaluate inside a running procedure sees its locals; OnRunLine hears
    // each statement with the program that runs it.
    Runner p;
    Variant seen;
    QStringList lines;
    // A star marks each position whose Sender is not p.S, telling statements run by a procedure's
    // program from those of the main program.
    p.S.OnRunLine = [&](TvpScript *Sender, const QString &, const QString &Pos) {
        lines << Pos + (Sender == &p.S ? QString() : QStringLiteral("*"));
    };
    p.S.AddMethod(QStringLiteral("procedure Peek"), [&](TObject *, TClass, const QString &, TvpMethodHelper *) {
        // Evaluate runs while Proc is on the stack and reads its local loc: 21 * 2 = 42.
        seen = p.S.Evaluate(QStringLiteral("loc * 2"));
        // ProgName names the routine running at that moment, Proc.
        EXPECT_EQ(p.S.ProgName(), QStringLiteral("Proc"));
        return Variant(int32_t(0));
    });
    p.Run(QStringLiteral("procedure Proc;\nvar loc: Integer;\nbegin\n  loc := 21;\n  Peek;\nend;\nbegin\n  Proc;\nend."));
    EXPECT_EQ(seen.ToInt32(), 42);
    // The call of Proc at 8:3 comes with p.S as Sender; Proc's two statements at 4:3 and 5:3 come
    // with another Sender, hence the stars.
    EXPECT_EQ(lines, QStringList({QStringLiteral("8:3"), QStringLiteral("4:3*"), QStringLiteral("5:3*")}));
    // After the run no program is running and ProgName is empty.
    EXPECT_EQ(p.S.ProgRunning(), nullptr);
    EXPECT_TRUE(p.S.ProgName().isEmpty());
}

// Statements skip the line hook while no script of the process has one,
// so setting, clearing and destroying other scripts' hooks must leave this
// one heard.
TEST(VpInterpreter, LineHookAmongOtherScripts)
{
    Runner a;
    int heard = 0;
    a.S.OnRunLine = [&](TvpScript *, const QString &, const QString &) { ++heard; };
    {
        // b sets a hook and c clears one it never had, twice; both scripts are destroyed at the
        // end of the block.
        Runner b, c;
        b.S.OnRunLine = [](TvpScript *, const QString &, const QString &) {};
        c.S.OnRunLine = nullptr;
        c.S.OnRunLine = nullptr;
    }
    a.Run(QStringLiteral("var n: Integer; begin n := 1; n := 2; end."));
    // a heard both assignments, so the other scripts' changes did not silence a's hook.
    EXPECT_EQ(heard, 2);
    a.S.OnRunLine = nullptr;
    // With a's own hook cleared, the program runs again without touching heard.
    a.S.Execute();
    EXPECT_EQ(heard, 2);
}

// "with" is run against host objects in HostFixture.WithStatements.
TEST(VpInterpreter, CaseBranches)
{
    // The rows cover a branch with no statement, text selectors, and BasicScript's case else.
    struct Case {
        const char *Lang;
        const char *Text;
        const char *Expected;
    } cases[] = {
        // A branch without a statement matches and does nothing.
        {"PascalScript", "var r: String; begin r := 'x'; case 2 of 1: r := 'a'; 2: ; else r := 'e'; end; end.", "x"},
        {"PascalScript", "var r: String; begin r := 'x'; case 'b' of 'a': r := 'A'; 'b', 'c': r := 'B'; end; end.", "B"},
        {"BasicScript", "r = \"\"\nselect case 5\ncase 1, 2: r = \"low\"\ncase else: r = \"other\"\nend select\n", "other"},
    };
    for (const Case &c : cases) {
        Runner r(QString::fromLatin1(c.Lang));
        r.Run(QString::fromLatin1(c.Text));
        // With case 2, the empty branch matches and r stays x instead of falling through to else.
        EXPECT_EQ(VarToStr(r.Var(QStringLiteral("r"))), QString::fromLatin1(c.Expected)) << c.Text;
    }
}

TEST(VpInterpreter, AddComponentOfAPlainComponentRegistersNothing)
{
    TvpScript s;
    TComponent plain;
    plain.SetName(QStringLiteral("Plain"));
    const int before = s.Count();
    // A plain TComponent adds no entry to the script.
    s.AddComponent(&plain);
    EXPECT_EQ(s.Count(), before);
}

TEST(VpInterpreter, UsedUnitsAreBuiltOnce)
{
    Runner r;
    QStringList asked;
    // The hook records each unit it is asked for and supplies its text; lib.pas itself uses
    // base.pas.
    r.S.OnGetUnit = [&](TvpScript *, const QString &Name, QString &Text) {
        asked << Name;
        if (Name == QLatin1String("lib.pas"))
            Text = QStringLiteral("uses 'base.pas'; function Twice(x: Integer): Integer; begin Result := Base(x) * 2; end; begin end.");
        else
            Text = QStringLiteral("function Base(x: Integer): Integer; begin Result := x + 1; end; begin end.");
    };
    r.Run(QStringLiteral("uses 'lib.pas', 'base.pas';\nvar v: Integer;\nbegin\n  v := Twice(4);\nend."));
    // Twice(4) is Base(4) * 2 = (4 + 1) * 2 = 10.
    EXPECT_EQ(r.Var(QStringLiteral("v")).ToInt32(), 10);
    auto *twice = r.S.Find(QStringLiteral("Twice"));
    ASSERT_NE(twice, nullptr);
    // Twice remembers the unit it came from.
    EXPECT_EQ(twice->FSourceUnit, QStringLiteral("lib.pas"));
    // "base.pas" is used by the program and by "lib.pas", and read once.
    asked.sort();
    // Sorted, the requests hold each name once, though base.pas is named by both the program and
    // lib.pas.
    EXPECT_EQ(asked, QStringList({QStringLiteral("base.pas"), QStringLiteral("lib.pas")}));
}

// Indexes outside a text or an array are refused with the index named.
TEST(VpInterpreter, IndexChecks)
{
    // Each text indexes past the end or before the start: s[4] of a three-letter text, s[0], a[4]
    // of array[1..3], and v[9] of a text held in a Variant.
    const char *texts[] = {
        "var s: String; c: String; begin s := 'abc'; c := s[4]; end.",
        "var s: String; begin s := 'abc'; s[0] := 'x'; end.",
        "var a: array[1..3] of Integer; v: Integer; begin v := a[4]; end.",
        "var v: Variant; c: String; begin v := 'abc'; c := v[9]; end.",
    };
    for (const char *t : texts) {
        Runner r;
        // The texts compile; the bounds are checked only when they run.
        ASSERT_TRUE(r.Compile(QString::fromLatin1(t))) << t << r.S.ErrorMsg.toStdString();
        try {
            r.S.Execute();
            ADD_FAILURE() << t;
        } catch (const ERangeError &e) {
            // The ERangeError message must end in a digit, the index that was refused.
            EXPECT_TRUE(e.Message().contains(QRegularExpression(QStringLiteral("[0-9]$")))) << e.Message().toStdString();
        }
    }
}

// Finite recursion runs as deep as a script needs, in every language; an
// endless one stops with a script error that try/except catches, and the
// script runs on afterwards. The stack left decides, not a count of calls.
TEST(VpInterpreter, DeepAndEndlessRecursion)
{
    // Each text holds %1 for the depth and leaves F(depth) in r, which equals the depth when every
    // level returns.
    struct Case {
        const char *Language;
        const char *Text;
    } cases[] = {
        {"PascalScript", "var r: Integer;\nfunction F(n: Integer): Integer; begin if n = 0 then Result := 0 else Result := 1 + F(n - 1); end;\n"
                         "begin r := F(%1); end."},
        {"C++Script", "int r;\nint F(int n) { if (n == 0) return 0; return 1 + F(n - 1); }\n{ r = F(%1); }"},
        {"BasicScript", "dim r\nfunction F(n)\n  if n = 0 then\n    return 0\n  end if\n  return 1 + F(n - 1)\nend function\nr = F(%1)"},
        {"JScript", "var r;\nfunction F(n) { if (n == 0) return 0; return 1 + F(n - 1); }\nr = F(%1);"},
    };
    for (const Case &c : cases) {
        TvpScript s;
        s.AddRTTI();
        // One script per language runs both depths, 1000 and then 10000 calls deep, with the
        // language passed to RunForR.
        for (int depth : {1000, 10000})
            EXPECT_EQ(RunForR(s, QString::fromLatin1(c.Text).arg(depth), QLatin1String(c.Language)), QString::number(depth))
                << c.Language << " " << depth;
    }

    TvpScript s;
    s.AddRTTI();
    const QString error = RunForR(s, QStringLiteral("var r: Integer;\n"
                                                    "function D(n: Integer): Integer; begin Result := 1 + D(n - 1); end;\n"
                                                    "begin r := D(5); end."));
    // D has no base case and recurses until the engine stops it; RunForR returns the message after
    // error:, and ErrorPos names the main program's statement at 3:7.
    EXPECT_EQ(error, QStringLiteral("error: Chamadas aninhadas demais: recursão sem fim?"));
    EXPECT_EQ(s.ErrorPos, QStringLiteral("3:7"));
    // Each P calls itself inside try, so the error is caught by the P whose own call failed. The
    // outer levels then return normally, and the main program puts the count before the message.
    const QString caught = RunForR(s, QStringLiteral("var r: String; n: Integer;\n"
                                                     "procedure P; begin n := n + 1; try P; except r := ExceptionMessage; end; end;\n"
                                                     "begin n := 0; P; r := IntToStr(n) + ' ' + r; end."));
    const qsizetype blank = caught.indexOf(QLatin1Char(' '));
    // More than 10000 nested calls ran before the stop, beyond the deepest finite row above.
    EXPECT_GT(caught.left(blank).toInt(), 10000) << caught.toStdString();
    EXPECT_EQ(caught.mid(blank + 1), QStringLiteral("Chamadas aninhadas demais: recursão sem fim?"));
    // The script's state is whole again: the same function runs as before.
    EXPECT_EQ(RunForR(s, QString::fromLatin1(cases[0].Text).arg(10000)), QStringLiteral("10000"));
}
