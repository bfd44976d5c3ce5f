/*
 * Exercises the script engine's built-in system functions and its module registry through gtest
 * cases. The Sys fixture gives each test a script that already has its system functions, and Eval
 * runs one expression and flags any error it raised. Table-driven cases compare the text of each
 * result with expected text. Other cases compile and run whole Pascal programs and read their
 * variables back with GetVariables. The later tests register module factories, whose constructors
 * run while AddRTTI builds a script's table, and check the order modules are made in, removal from
 * the list, and name lookup both during and after registration.
 */
#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/forms/Dialogs.h"
#include "script/vp_iinterpreter.h"
#include <gtest/gtest.h>

namespace {
// Each test gets a fresh script whose constructor calls AddRTTI, so Evaluate and Compile already
// see names such as IntToStr.
struct Sys : ::testing::Test {
    TvpScript S;
    Sys() { S.AddRTTI(); }
    Variant Eval(const char *Expr)
    {
        const Variant v = S.Evaluate(QString::fromUtf8(Expr));
        // EXPECT rather than ASSERT lets a table loop go on past one bad expression. The message
        // carries the expression and the text of whatever it returned.
        EXPECT_FALSE(S.EvaluteRiseError()) << Expr << ": " << VarToStr(v).toStdString();
        return v;
    }
};
} // namespace

// The expected texts use a comma decimal separator, a dot thousands separator and dd/mm/yyyy
// dates. Round takes the even neighbour on a half: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
// BoolToStr writes True as -1. DayOfWeek counts Sunday as 1, so Saturday 2000-01-01 gives 7.
TEST_F(Sys, DocumentedResults)
{
    // Expr is script text, and Text is the VarToStr of its result.
    struct Case {
        const char *Expr;
        const char *Text;
    } cases[] = {
        {"BoolToStr(True)", "-1"},
        {"BoolToStr(False)", "0"},
        {"StrToBool('True')", "True"},
        {"StrToBool('-1')", "True"},
        {"Round(2.5)", "2"},
        {"Round(3.5)", "4"},
        {"Round(-2.5)", "-2"},
        {"Trunc(-2.7)", "-2"},
        {"Int(2.7)", "2"},
        {"Frac(2.5)", "0,5"},
        {"NameCase('jOHN  SMITH')", "John  Smith"},
        {"Copy('abc', 0, 2)", "ab"},
        {"Copy('abc', 2, 10)", "bc"},
        {"Pos('x', 'abc')", "0"},
        {"Pos('c', 'abc')", "3"},
        {"DaysInMonth(2000, 2)", "29"},
        {"DaysInMonth(1900, 2)", "28"},
        {"DayOfWeek(EncodeDate(2000, 1, 1))", "7"},
        {"Length(12345)", "5"},
        {"Length(VarArrayCreate([0, 4], varVariant))", "5"},
        {"ValidInt('12a')", "False"},
        {"ValidInt('12')", "True"},
        {"ValidFloat('1,5')", "True"},
        {"ValidDate('31/02/2020')", "False"},
        {"ValidDate('29/02/2020')", "True"},
        {"IntToStr(42) + FloatToStr(1.5)", "421,5"},
        {"Uppercase('ação')", "AÇÃO"},
        {"Trim('  a b  ')", "a b"},
        {"Chr(65) + IntToStr(Ord('a'))", "A97"},
        {"CompareText('abc', 'ABC')", "0"},
        {"Format('%d-%s', [7, 'x'])", "7-x"},
        {"FormatFloat('#,##0.00', 1234.5)", "1.234,50"},
        {"FormatDateTime('dd/mm/yyyy', EncodeDate(2024, 3, 9))", "09/03/2024"},
        {"DateToStr(EncodeDate(2024, 3, 9))", "09/03/2024"},
        {"ExtractFilePath('/a/b/c.txt')", "/a/b/"},
        {"VarType(1)", "3"},
        {"VarType('a')", "258"},
        {"Sqrt(16) + Abs(-1)", "5"},
        {"IsLeapYear(2024)", "True"},
        {"IsLeapYear(1900)", "False"},
        {"DayOfWeek(EncodeDate(2024, 3, 10))", "1"},
        {"TimeToStr(EncodeTime(13, 5, 7, 0))", "13:05:07"},
        {"DateTimeToStr(EncodeDate(2024, 3, 9) + EncodeTime(13, 5, 7, 0))", "09/03/2024 13:05:07"},
        {"VarType(StrToDate('09/03/2024'))", "7"},
        {"VarType(Int(2.7))", "5"},
        {"VarToStr(Null) + 'x'", "x"},
        {"Lowercase('ÇA')", "ça"},
        {"Trim(Chr(9) + 'a' + Chr(31))", "a"},
        {"Ord(Chr(8364))", "8364"},
        {"Pi", "3,14159265358979"},
        {"Tan(0) + ArcTan(0) + Sin(0)", "0"},
        {"Exp(0) + Ln(1) + Cos(0)", "2"},
        {"FloatToStr(1 / 3)", "0,333333333333333"},
        {"StrToInt('-12')", "-12"},
        {"StrToFloat('2,5')", "2,5"},
        {"FormatMaskText('(00) 0000-0000;0;_', '1133334444')", "(11) 3333-4444"},
        {"Format('%5.2f|%x', [3.14159, 255])", " 3,14|FF"},
    };
    // Streaming the expression into the failure names the row that broke, since every row shares
    // this one check.
    for (const Case &c : cases)
        EXPECT_EQ(VarToStr(Eval(c.Expr)), QString::fromUtf8(c.Text)) << c.Expr;
}

// Procedures with var parameters must change the caller's variables. Delete('abcdef', 2, 3) drops
// 'bcd' and leaves 'aef'. Insert('bc', 'ad', 2) gives 'abcd', and SetLength(t, 6) then pads it
// with two blanks.
TEST_F(Sys, ProceduresWriteBack)
{
    // Lines takes one entry per source line, hence the split on line breaks.
    S.Lines = QStringLiteral("var s, t: String; y, m, d: Word; a, dt: Variant; n: Integer; ok: Boolean;\n"
                             "begin\n"
                             "  s := 'abcdef'; Delete(s, 2, 3);\n"
                             "  t := 'ad'; Insert('bc', t, 2);\n"
                             "  DecodeDate(EncodeDate(2021, 7, 4), y, m, d);\n"
                             "  a := VarArrayCreate([0, 9], varVariant); SetLength(a, 3); n := Length(a);\n"
                             "  SetLength(t, 6);\n"
                             "  dt := EncodeDate(2020, 2, 29); ok := ValidDate(dt);\n"
                             "end.")
                  .split(QLatin1Char('\n'));
    // ASSERT stops here on a compile error, because Execute and the reads below depend on a
    // compiled program.
    ASSERT_TRUE(S.Compile()) << S.ErrorMsg.toStdString();
    S.Execute();
    EXPECT_EQ(VarToStr(S.GetVariables(QStringLiteral("s"))), QStringLiteral("aef"));
    EXPECT_EQ(VarToStr(S.GetVariables(QStringLiteral("t"))), QStringLiteral("abcd  "));
    // Packs the written-back date into one number, 2021*10000 + 7*100 + 4 = 20210704, so a single
    // comparison checks year, month and day.
    EXPECT_EQ(S.GetVariables(QStringLiteral("y")).ToInt32() * 10000 + S.GetVariables(QStringLiteral("m")).ToInt32() * 100
                  + S.GetVariables(QStringLiteral("d")).ToInt32(),
              20210704);
    // SetLength shrinks the ten-element array made over [0, 9] to three elements.
    EXPECT_EQ(S.GetVariables(QStringLiteral("n")).ToInt32(), 3);
    EXPECT_TRUE(S.GetVariables(QStringLiteral("ok")).ToBool());
}

// Each expression compiles but must fail while running, so Compile has to succeed and Execute has
// to throw EConvertError.
TEST_F(Sys, ErrorsRaise)
{
    for (const char *e : {"StrToInt('x')", "DaysInMonth(2000, 13)", "Ord('')", "EncodeDate(2000, 2, 30)"}) {
        // The expression is wrapped in an assignment inside a full program so that the failure
        // comes from Execute, not from evaluation.
        S.Lines = QStringList{QStringLiteral("var v: Variant; begin v := ") + QString::fromLatin1(e) + QStringLiteral("; end.")};
        ASSERT_TRUE(S.Compile()) << e;
        EXPECT_THROW(S.Execute(), EConvertError) << e;
        S.Clear();
    }
}

// A length computed from anything (a field, a loop, a typo) must not ask
// for gigabytes: past the limit SetLength fails and the value is kept.
TEST_F(Sys, SetLengthBeyondTheLimitFails)
{
    // Declared is the type of v, and First is a starting value of length 3. Length is a requested
    // length past the limit.
    struct Case {
        const char *Declared;
        const char *First;
        const char *Length;
    } cases[] = {
        {"String", "'abc'", "2000000000"},
        {"String", "'abc'", "16777217"},
        {"array of Integer", "VarArrayCreate([0, 2], varInteger)", "2000000000"},
        {"Variant", "VarArrayCreate([0, 2], varVariant)", "16777217"},
    };
    for (const Case &c : cases) {
        // The try/except catches the failing SetLength so that Length(v) still runs. n then shows
        // whether v kept its old length.
        S.Lines = QStringList{QStringLiteral("var v: %1; n: Variant; begin v := %2; try SetLength(v, %3); "
                                             "except end; n := Length(v); end.")
                                  .arg(QLatin1String(c.Declared), QLatin1String(c.First), QLatin1String(c.Length))};
        ASSERT_TRUE(S.Compile()) << c.Declared << ' ' << c.Length << ": " << S.ErrorMsg.toStdString();
        S.Execute();
        // Every starting value has length 3: 'abc' and the arrays made over [0, 2].
        EXPECT_EQ(S.GetVariables(QStringLiteral("n")).ToInt32(), 3) << c.Declared << ' ' << c.Length;
        S.Clear();
    }
}

TEST_F(Sys, RandomAndShowMessage)
{
    // A hundred draws check that Random stays within the half-open range [0, 1).
    for (int i = 0; i < 100; ++i) {
        const double r = Eval("Random").ToDouble();
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
    }
    QString shown;
    // The hook records the text passed to the message box and answers IDOK.
    SetMessageBoxHook([&](const QString &Text, const QString &, unsigned) {
        shown = Text;
        return IDOK;
    });
    // ShowMessage gets the integer 12, and the hook must receive the text '12'.
    S.Lines = QStringList{QStringLiteral("begin Randomize; ShowMessage(12); end.")};
    ASSERT_TRUE(S.Compile());
    S.Execute();
    // Removing the hook keeps it from catching message boxes in later tests.
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(shown, QStringLiteral("12"));
}

// Module classes: scripts create one module of each listed class, in list
// order after the system functions; a class taken off the list, or listed
// after a script made its modules, never reaches that script.
namespace {
// For each TOrderModule built, records whether IntToStr could already be found in its script, that
// is, whether the system functions were in place first.
QStringList gMade;
struct TOrderModule : TvpRTTIModule {
    explicit TOrderModule(TvpScript *AScript) : TvpRTTIModule(AScript)
    {
        gMade << (AScript->Find(QStringLiteral("IntToStr")) ? QStringLiteral("after-sys") : QStringLiteral("before-sys"));
    }
};
// The same function address is passed to vpRegisterRTTIModule and vpUnregisterRTTIModule.
TvpRTTIModule *MakeOrderModule(TvpScript *S) { return new TOrderModule(S); }
} // namespace

TEST(SysModules, ListOrderAndRemoval)
{
    gMade.clear();
    vpRegisterRTTIModule(&MakeOrderModule);
    vpRegisterRTTIModule(&MakeOrderModule); // listed once
    {
        TvpScript a;
        a.AddRTTI();
        a.AddRTTI(); // once per script
    }
    // A single entry shows that both the second registration and the second AddRTTI added nothing.
    // Its value shows that the module ran after the system functions.
    EXPECT_EQ(gMade, QStringList{QStringLiteral("after-sys")});
    vpUnregisterRTTIModule(&MakeOrderModule);
    TvpScript b;
    b.AddRTTI();
    // Still one entry: b was built after unregistering, so no TOrderModule was made, yet its
    // system functions are present.
    EXPECT_EQ(gMade.size(), 1);
    EXPECT_NE(b.Find(QStringLiteral("IntToStr")), nullptr);
}

// Names the modules register are looked up while they register (a class
// names its ancestor, a declaration its types) and afterwards: both must
// answer as if each name had been put in its place on arrival, whatever the
// table does meanwhile. The same steps run inside a module and on a script
// whose modules are done, and must agree with the expected answers.
namespace {
// One scripted action on the name table, run in order by RunNameSteps.
struct NameStep {
    // 'a' add a variable holding Id, 'o' add it for another owner, 'x' remove
    // all of that owner's at once, 'r' remove it, 'f' find (Id: expected)
    char Op;
    const char *Name;
    int Id; // for 'f': the variable's Id, -1 another entry, 0 none
};
// Lookups ignore case and return the latest entry under a name. After Alpha(1) and ALPHA(2), alpha
// finds 2. Removing alpha(5) shows 2 again, and removing ALPHA(2) shows 1. Adding IntToStr(6)
// hides the system function, which the first find saw as -1. Removing the other owner's entries at
// once brings alpha back to 1 and drops delta.
const NameStep kNameSteps[] = {
    {'f', "IntToStr", -1}, {'a', "Alpha", 1},   {'a', "ALPHA", 2},    {'f', "alpha", 2},    {'a', "beta", 3},
    {'f', "BETA", 3},      {'a', "Ação", 4},    {'f', "AÇÃO", 4},     {'f', "ação", 4},     {'a', "alpha", 5},
    {'f', "Alpha", 5},     {'r', "alpha", 5},   {'f', "alpha", 2},    {'r', "ALPHA", 2},    {'f', "ALPHA", 1},
    {'a', "IntToStr", 6},  {'f', "inttostr", 6}, {'a', "gamma", 7},  {'r', "gamma", 7},    {'f', "gamma", 0},
    {'f', "nowhere", 0},   {'a', "Beta", 8},    {'f', "beta", 8},     {'o', "delta", 9},    {'o', "Alpha", 10},
    {'a', "zeta", 11},     {'f', "alpha", 10},  {'x', "", 0},         {'f', "alpha", 1},    {'f', "delta", 0},
    {'f', "zeta", 11},     {'o', "Beta", 12},   {'f', "beta", 12},
};
// Only its address is used, as the AddedBy tag of 'o' entries and as the owner passed to
// RemoveItems.
int gOtherOwner;

// RunNameSteps reports mismatches here, so the calling test can check the list after the run,
// whether the steps ran inside a module or on a finished script.
QStringList gNameFailures;

// Turns a Find result into a step Id. It gives 0 when nothing was found, the Id when the entry is
// one of the steps' variables, and -1 for any other entry, such as a system function.
int IdOf(TvpCustomVariable *V, const std::map<int, TvpVariable *> &Mine)
{
    if (!V)
        return 0;
    for (const auto &[id, v] : Mine)
        if (v == V)
            return id;
    return -1;
}

void RunNameSteps(TvpScript *S)
{
    // Holds the steps' variables by Id. others lists the Ids added under gOtherOwner, which
    // RemoveItems frees.
    std::map<int, TvpVariable *> mine;
    std::vector<int> others;
    for (const NameStep &step : kNameSteps) {
        const QString name = QString::fromUtf8(step.Name);
        if (step.Op == 'a' || step.Op == 'o') {
            mine[step.Id] = new TvpVariable(name, fvtInt, QStringLiteral("Integer"));
            // For 'o', the entry is tagged with gOtherOwner's address. For 'a', AddedBy keeps its
            // current value.
            auto owner = ScopedValue(S->AddedBy, step.Op == 'o' ? static_cast<void *>(&gOtherOwner) : S->AddedBy);
            S->Add(name, mine[step.Id]);
            if (step.Op == 'o')
                others.push_back(step.Id);
        } else if (step.Op == 'x') {
            S->RemoveItems(&gOtherOwner); // frees them
            // These Ids are only dropped from mine, not deleted, because RemoveItems has already
            // freed them.
            for (int id : others)
                mine.erase(id);
            others.clear();
        } else if (step.Op == 'r') {
            // The variable leaves the table before it is deleted.
            S->Remove(mine[step.Id]);
            delete mine[step.Id];
            mine.erase(step.Id);
        } else if (const int got = IdOf(S->Find(name), mine); got != step.Id) {
            gNameFailures << QStringLiteral("%1: %2 instead of %3").arg(name).arg(got).arg(step.Id);
        }
    }
}

// Runs the steps from its constructor, that is, while AddRTTI is still making the script's
// modules.
struct TNameStepsModule : TvpRTTIModule {
    explicit TNameStepsModule(TvpScript *AScript) : TvpRTTIModule(AScript) { RunNameSteps(AScript); }
};
TvpRTTIModule *MakeNameStepsModule(TvpScript *S) { return new TNameStepsModule(S); }

// A bulk of its own inside the modules' bulk must not end theirs.
struct TNestedNameStepsModule : TvpRTTIModule {
    explicit TNestedNameStepsModule(TvpScript *AScript) : TvpRTTIModule(AScript)
    {
        // inner lives until the constructor ends, so every step runs inside this nested bulk.
        TvpScript::TBulkAdd inner(*AScript);
        RunNameSteps(AScript);
    }
};
TvpRTTIModule *MakeNestedNameStepsModule(TvpScript *S) { return new TNestedNameStepsModule(S); }

// The names of the steps' variables in the order the table lists them.
QStringList MineInTableOrder(TvpScript &S)
{
    // The steps' names in upper case, matched against UppercaseName so that case does not matter.
    // delta is left out because the 'x' step removes it.
    const QStringList upper{QStringLiteral("ALPHA"), QStringLiteral("BETA"), QStringLiteral("AÇÃO"),
                            QStringLiteral("INTTOSTR"), QStringLiteral("GAMMA"), QStringLiteral("ZETA")};
    QStringList names;
    // Walks the table by index so that the result keeps the table's order.
    for (int i = 0; i < S.Count(); ++i)
        if (auto *v = dynamic_cast<TvpVariable *>(S.Items(i)); v && upper.contains(v->UppercaseName()))
            names << v->Name();
    return names;
}
} // namespace

TEST(SysModules, NamesFoundAlikeDuringAndAfterRegistration)
{
    gNameFailures.clear();
    TvpScript after;
    after.AddRTTI();
    // after is the reference: the steps run on a script whose modules are finished, and each way
    // below must match its answers and its final table.
    after.AddedBy = vpBindingTag;
    RunNameSteps(&after);
    EXPECT_EQ(gNameFailures, QStringList()) << "after the modules";

    struct Way {
        const char *Name;
        std::function<void(TvpScript &)> Run;
    };
    const Way ways[] = {
        {"inside a module",
         [](TvpScript &S) {
             // Registering only around this AddRTTI keeps the module out of scripts built later.
             vpRegisterRTTIModule(&MakeNameStepsModule);
             S.AddRTTI();
             vpUnregisterRTTIModule(&MakeNameStepsModule);
         }},
        {"inside a module, in a bulk of its own",
         [](TvpScript &S) {
             vpRegisterRTTIModule(&MakeNestedNameStepsModule);
             S.AddRTTI();
             vpUnregisterRTTIModule(&MakeNestedNameStepsModule);
         }},
        {"after the modules, in a bulk",
         [](TvpScript &S) {
             S.AddRTTI();
             S.AddedBy = vpBindingTag;
             // bulk stays open until the lambda returns, so every step runs while it is active.
             TvpScript::TBulkAdd bulk(S);
             RunNameSteps(&S);
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.Name);
        gNameFailures.clear();
        TvpScript during;
        way.Run(during);
        EXPECT_EQ(gNameFailures, QStringList());
        // The final answers and the table's order agree too.
        for (const char *name : {"alpha", "beta", "ação", "inttostr", "gamma", "delta", "zeta"}) {
            TvpCustomVariable *a = during.Find(QString::fromUtf8(name)), *b = after.Find(QString::fromUtf8(name));
            // Compares the names found rather than the objects, since the two scripts hold
            // different variables. A miss on either side compares as a default QString.
            EXPECT_EQ(a ? a->Name() : QString(), b ? b->Name() : QString()) << name;
        }
        EXPECT_EQ(MineInTableOrder(during), MineInTableOrder(after));
        // Guards against an empty match, since two empty lists would pass the check above.
        EXPECT_FALSE(MineInTableOrder(during).isEmpty());
    }
}
