// The program builder: which objects the intermediate program becomes, and
// the checks that stop a build.
#include "ScriptTestUtil.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "script/vp_iinterpreter.h"

#include <gtest/gtest.h>

namespace {

// A script with the system functions and TComponent as a host class with its
// published properties (Tag among them), a constructor, an indexed property
// Items and no default property; "Owner1" owns a component named "Child1".
struct Builder : ::testing::Test {
    TvpScript S;
    TComponent Owner;
    TComponent *Child;
    int Freed = 0;

    Builder() : Child(new TComponent(&Owner))
    {
        Owner.SetName(QStringLiteral("Owner1"));
        Child->SetName(QStringLiteral("Child1"));
        Child->SetTag(7);
        S.AddRTTI();
        // Registered like a binding module's entries, so that Clear keeps them.
        S.AddedBy = vpBindingTag;
        auto call = [this](TObject *, TClass, const QString &Name, TvpMethodHelper *) -> Variant {
            if (Name == QLatin1String("FREE"))
                ++Freed;
            if (Name == QLatin1String("ITEMS.GET"))
                return Variant(QStringLiteral("item"));
            return Variant(int32_t(0));
        };
        TvpClassVariable *obj = S.AddClass(TObject::StaticClass(), QString());
        obj->AddMethod(QStringLiteral("procedure Free"), call);
        TvpClassVariable *comp = S.AddClass(TComponent::StaticClass(), QStringLiteral("TObject"));
        comp->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"), call);
        comp->AddIndexProperty(QStringLiteral("Items"), QStringLiteral("Integer"), QStringLiteral("String"), call, true);
        S.AddObject(QStringLiteral("Owner1"), &Owner);
        S.AddVariable(QStringLiteral("VA"), QStringLiteral("Variant"),
                      VarArrayOf({Variant(int32_t(1)), Variant(int32_t(2))}));
        S.AddedBy = nullptr;
    }

    bool Compile(const QString &Lang, const QString &Text)
    {
        S.SyntaxType = Lang;
        S.Lines = Text.split(QLatin1Char('\n'));
        return S.Compile();
    }

};

} // namespace

// The designator and declaration checks, with the construct they name.
TEST_F(Builder, DesignatorAndDeclarationErrors)
{
    struct Case {
        const char *Lang;
        const char *Text;
        const char *Msg;
        const char *Pos;
    } cases[] = {
        // A failing step is named by the position just after its name.
        {"PascalScript", "var s: String;\nbegin\n  s.Foo := 1;\nend.", "Strings doesn't have properties or methods", "3:8"},
        {"PascalScript", "begin\n  Owner1[1] := 2;\nend.", "Class TComponent does not have a default property", "2:10"},
        {"PascalScript", "var i: Integer;\nbegin\n  i.x := 1;\nend.", "Array type required", "3:6"},
        {"PascalScript", "var i: Integer;\nbegin\n  i[0] := 1;\nend.", "Array type required", "3:5"},
        {"PascalScript", "var v: Variant;\nbegin\n  v := @Owner1.Tag;\nend.", "Variable required", "3:8"},
        {"PascalScript", "var i: Integer;\nbegin\n  with i do i := 1;\nend.", "Class type required", "3:9"},
        {"PascalScript", "var v: Variant;\nbegin\n  v := Owner1.Items.Count;\nend.", "Index required", "3:26"},
        {"PascalScript", "var v: Variant;\nbegin\n  v := VA.First;\nend.", "Index required", "3:16"},
        {"PascalScript", "var v: Variant;\nbegin\n  v := Owner1.NoSuch;\nend.", "Undeclared identifier: 'NoSuch'", "3:21"},
        {"PascalScript", "var v: Variant;\nbegin\n  v := Copy(1, 1, 1);\nend.", "Incompatible types: 'String', 'Integer'",
         "3:12"},
        {"PascalScript", "var c: TComponent = 1;\nbegin end.", "Incompatible types: 'TComponent', 'Integer'", "1:21"},
        {"PascalScript", "var v: Variant;\nprocedure P(a: Integer);\nvar a: String;\nbegin end;\nbegin end.",
         "Identifier redeclared: 'a'", "3:6"},
        {"C++Script", "int i;\n{\n  delete i;\n}", "Class type required", "3:11"},
        {"C++Script", "int i; Variant v;\n{\n  v = new i;\n}", "Class type required", "3:12"},
        {"C++Script", "Variant v;\n{\n  v = new TComponent(nil, 2);\n}", "Too many actual parameters", "3:21"},
    };
    for (const Case &c : cases) {
        S.Clear();
        EXPECT_FALSE(Compile(QLatin1String(c.Lang), QString::fromLatin1(c.Text))) << c.Text;
        EXPECT_EQ(S.ErrorMsg, QString::fromLatin1(c.Msg)) << c.Text;
        EXPECT_EQ(S.ErrorPos, QString::fromLatin1(c.Pos)) << c.Text;
    }
}

// A member the declared class lacks: late-bound while the variable holds no
// object and late binding is on, an error otherwise.
TEST_F(Builder, ClassLateBinding)
{
    const QString text = QStringLiteral("var c: TComponent; v: Variant;\nbegin\n  v := c.NoSuch;\nend.");
    EXPECT_FALSE(Compile(QStringLiteral("PascalScript"), text));
    EXPECT_EQ(S.ErrorMsg, QStringLiteral("Undeclared identifier: 'NoSuch'"));
    S.Clear();
    S.UseClassLateBinding = true;
    EXPECT_TRUE(Compile(QStringLiteral("PascalScript"), text)) << S.ErrorMsg.toStdString();
    // Resolved at the first run, where the member is still missing.
    try {
        S.Execute();
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Undeclared identifier: 'NoSuch'"));
    }
}

// What the builder makes of statements and designators that compile.
TEST_F(Builder, BuiltPrograms)
{
    // Components owned by an object reached through its value; addresses of
    // routines as their names; variant array elements; a call of a routine
    // declared further down.
    ASSERT_TRUE(Compile(QStringLiteral("PascalScript"),
                        QStringLiteral("var t, a, e, n: Variant;\n"
                                       "procedure First; begin n := 1; Second; end;\n"
                                       "procedure Second; begin n := n + 1; end;\n"
                                       "begin\n"
                                       "  t := Owner1.Child1.Tag; a := @Second; e := VA[1]; First;\n"
                                       "  with Owner1 do Tag := 3;\n"
                                       "  with Owner1 do Tag := Tag + 1;\n"
                                       "end.")))
        << S.ErrorMsg.toStdString() << " at " << S.ErrorPos.toStdString();
    S.Execute();
    EXPECT_EQ(S.GetVariables(QStringLiteral("t")).ToInt32(), 7);
    EXPECT_EQ(VarToStr(S.GetVariables(QStringLiteral("a"))), QStringLiteral("Second"));
    EXPECT_EQ(S.GetVariables(QStringLiteral("e")).ToInt32(), 2);
    EXPECT_EQ(S.GetVariables(QStringLiteral("n")).ToInt32(), 2);
    EXPECT_EQ(Owner.Tag(), 4);
    // Two with statements in a row get variables of their own.
    EXPECT_NE(S.FindLocal(QStringLiteral("_WithList_0")), nullptr);
    EXPECT_NE(S.FindLocal(QStringLiteral("_WithList_1")), nullptr);

    // x := x + e becomes an add-assignment of e.
    S.Clear();
    ASSERT_TRUE(Compile(QStringLiteral("PascalScript"), QStringLiteral("var i: Integer; begin i := i + 2; end.")));
    ASSERT_EQ(S.Statement()->Count(), 1);
    EXPECT_NE(dynamic_cast<TvpAssignPlusStmt *>(S.Statement()->Item(0)), nullptr);

    // delete calls Free of TObject on the object.
    S.Clear();
    ASSERT_TRUE(Compile(QStringLiteral("C++Script"), QStringLiteral("{ delete Owner1; }"))) << S.ErrorMsg.toStdString();
    S.Execute();
    EXPECT_EQ(Freed, 1);

    // A block IF without THEN statements still has its ELSE part.
    S.Clear();
    ASSERT_TRUE(Compile(QStringLiteral("BasicScript"), QStringLiteral("a = 0\nif a = 1 then\nelse\n  b = 2\nend if\n")))
        << S.ErrorMsg.toStdString();
    S.Execute();
    EXPECT_EQ(S.GetVariables(QStringLiteral("b")).ToInt32(), 2);
}

// A used unit is built from the intermediate program the host hands out
// when it has one, else from the one compiled into the program; an error
// inside it names the unit.
TEST_F(Builder, UnitsFromTheirIntermediatePrograms)
{
    const QString unitSource = QStringLiteral("function F(a: Integer): Integer; begin Result := a + 1; end; begin end.");
    QByteArray storedIL;
    {
        TvpScript other;
        other.AddRTTI();
        other.Lines = QStringList{QStringLiteral("function F(a: Integer): Integer; begin Result := a + 100; end; begin end.")};
        ASSERT_TRUE(other.GetILCode(storedIL));
    }
    QString unitText = unitSource;
    QString unitIL;
    S.OnGetUnit = [&](TvpScript *, const QString &, QString &Text) { Text = unitText; };
    S.OnGetILUnit = [&](TvpScript *, const QString &, QString &Text) { Text = unitIL; };
    const QString program = QStringLiteral("uses 'u.pas';\nvar x: Integer;\nbegin\n  x := F(1);\nend.");

    ASSERT_TRUE(Compile(QStringLiteral("PascalScript"), program)) << S.ErrorMsg.toStdString();
    S.Execute();
    EXPECT_EQ(S.GetVariables(QStringLiteral("x")).ToInt32(), 2);

    // The program's intermediate program carries the unit: no source needed.
    QByteArray withUnit;
    ASSERT_TRUE(S.GetILCode(withUnit));
    {
        TvpScript again;
        again.AddRTTI();
        ASSERT_TRUE(again.SetILCode(withUnit)) << again.ErrorMsg.toStdString();
        again.Execute();
        EXPECT_EQ(again.GetVariables(QStringLiteral("x")).ToInt32(), 2);
    }

    S.Clear();
    unitIL = QString::fromUtf8(storedIL);
    ASSERT_TRUE(Compile(QStringLiteral("PascalScript"), program)) << S.ErrorMsg.toStdString();
    S.Execute();
    EXPECT_EQ(S.GetVariables(QStringLiteral("x")).ToInt32(), 101);
    EXPECT_EQ(S.Find(QStringLiteral("F"))->FSourceUnit, QStringLiteral("u.pas"));

    S.Clear();
    unitIL.clear();
    unitText = QStringLiteral("var a: TNoSuchType;\nbegin end.");
    EXPECT_FALSE(Compile(QStringLiteral("PascalScript"), program));
    EXPECT_EQ(S.ErrorMsg, QStringLiteral("Unknown type: 'TNoSuchType'"));
    EXPECT_EQ(S.ErrorPos, QStringLiteral("1:6"));
    EXPECT_EQ(S.ErrorUnit, QStringLiteral("u.pas"));

    S.Clear();
    unitText = QStringLiteral("begin\n  a := ;\nend.");
    EXPECT_FALSE(Compile(QStringLiteral("PascalScript"), program));
    EXPECT_EQ(S.ErrorMsg, QStringLiteral("Expression expected"));
    EXPECT_EQ(S.ErrorPos, QStringLiteral("2:8"));
    EXPECT_EQ(S.ErrorUnit, QStringLiteral("u.pas"));
    // The next successful compilation clears the unit.
    S.Clear();
    unitText = unitSource;
    EXPECT_TRUE(Compile(QStringLiteral("PascalScript"), program));
    EXPECT_TRUE(S.ErrorUnit.isEmpty());
}

// Thousands of declarations are sorted into the name table once, at the end
// of the program: meanwhile every name is found, the newest of a name
// first, and one declared twice is still an error at its place.
TEST_F(Builder, ThousandsOfDeclarationsResolveAsOneByOne)
{
    constexpr int kVars = 3000;
    QString decl = QStringLiteral("var ");
    for (int i = kVars - 1; i >= 0; --i)
        decl += QStringLiteral("v%1%2").arg(i).arg(i ? QStringLiteral(", ") : QStringLiteral(": Integer;\n"));
    QString procs;
    for (int i = 0; i < 200; ++i)
        procs += QStringLiteral("function F%1(v0: Integer): Integer; begin Result := v0 + %1; end;\n").arg(i);
    const QString body = QStringLiteral("begin\n  v0 := F199(1);\n  v1500 := F0(v0);\n  v%1 := v1500 + 1;\nend.")
                             .arg(kVars - 1);
    ASSERT_TRUE(Compile(QStringLiteral("PascalScript"), decl + procs + body)) << S.ErrorMsg.toStdString();
    S.Execute();
    EXPECT_EQ(S.GetVariables(QStringLiteral("v0")).ToInt32(), 200);
    EXPECT_EQ(S.GetVariables(QStringLiteral("V1500")).ToInt32(), 200);
    EXPECT_EQ(S.GetVariables(QStringLiteral("v2999")).ToInt32(), 201);
    // Sorted by name once the program is built, as inserting gave.
    for (int i = 1; i < S.Count(); ++i)
        if (S.Items(i - 1) && S.Items(i))
            ASSERT_LE(S.Items(i - 1)->UppercaseName(), S.Items(i)->UppercaseName()) << i;

    S.Clear();
    EXPECT_FALSE(Compile(QStringLiteral("PascalScript"), decl + QStringLiteral("var v1234: String;\nbegin end.")));
    EXPECT_EQ(S.ErrorMsg, QStringLiteral("Identifier redeclared: 'v1234'"));
    EXPECT_EQ(S.ErrorPos, QStringLiteral("2:10"));
}
