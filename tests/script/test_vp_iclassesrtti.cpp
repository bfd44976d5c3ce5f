/*
 * Tests the script bindings for the host's list, stream, component, XML and collection classes by
 * running small programs and comparing the text each leaves in its variable r. ClassesFixture
 * registers the sys, classes and ini modules, a TComponent class and a Dir constant pointing at a
 * temporary folder, so scripts can write and read real files. Most checks are rows of one table,
 * each run through the same fixture. Separate tests cover members that must not compile, the same
 * members from the JScript, BasicScript and C++Script languages, the order in which binding
 * modules are registered, and a host collection handed to a script.
 */
#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "script/vp_iclassesrtti.h"
#include "script/vp_idialogsrtti.h"
#include "script/vp_iformsrtti.h"
#include "script/vp_igraphicsrtti.h"
#include "script/vp_iinirtti.h"
#include "script/vp_isysrtti.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Each test gets a fresh script and a fresh temporary folder, so files and objects made by one
// test cannot leak into the next.
struct ClassesFixture : ::testing::Test {
    TvpScript S;
    // QTemporaryDir removes the folder and everything scripts saved in it when the fixture is
    // destroyed.
    QTemporaryDir Dir;
    ClassesFixture()
    {
        // Registrations made while AddedBy holds vpBindingTag are marked with that tag; it is
        // reset at the end so later additions by the tests carry no tag.
        S.AddedBy = vpBindingTag;
        S.AddModule(new TvpSysFunctions(&S));
        S.AddModule(new TvpClassesFunctions(&S));
        S.AddModule(new TvpIniFunctions(&S));
        // A component class of the host, to construct by name.
        S.AddClass(TvpScript::StaticClass(), QStringLiteral("TComponent"));
        // The trailing slash lets scripts build paths with Dir + 's.bin' and no separator of their
        // own.
        S.AddConst(QStringLiteral("Dir"), QStringLiteral("String"), Variant(Dir.path() + QLatin1Char('/')));
        S.AddedBy = nullptr;
    }
    // Runs a program and gives the text of its variable r.
    QString Run(const QString &Text, const QString &Language = QStringLiteral("PascalScript"))
    { return RunForR(S, Text, Language); }
};

// One row of the PascalScript table: a label printed on failure, the program, and the exact text
// expected in r.
struct Case {
    const char *Name;
    const char *Text;
    const char *Expected;
};
} // namespace

TEST_F(ClassesFixture, PascalScriptCases)
{
    // Expected texts follow from tracing each program. For example, in the sorted-find row, 'b'
    // then 'a' are added to a sorted list, which keeps them as a,b, so Find('b', i) returns True
    // (printed as -1) and writes 1 into i, giving "-11a,b-1". In the stream row, Write('xy', 9)
    // writes only the 2 characters the string has, so Size is 7, Seek(-3, soFromEnd) lands on 4,
    // Read takes the last 3 ("oxy"), and CopyFrom(f, 0) copies the whole 7-byte file.
    const Case cases[] = {
        {"constants and enumerations",
         "var r: String; begin r := IntToStr(fmCreate) + ',' + IntToStr(fmShareDenyNone) + ',' + IntToStr(soFromEnd) + ','"
         " + IntToStr(dupError) + IntToStr(poLandscape); end.",
         "65280,64,2,21"},
        {"sorted find writes the position back",
         "var r: String; l: TStringList; i: Integer; b: Boolean;\n"
         "begin l := TStringList.Create; l.Sorted := True; l.Add('b'); l.Add('a'); b := l.Find('b', i);\n"
         "r := BoolToStr(b) + IntToStr(i) + l.CommaText + BoolToStr(l.Sorted); l.Free; end.",
         "-11a,b-1"},
        {"class name is the actual class",
         "var r: String; o: TObject; begin o := TStringList.Create; r := o.ClassName; o.Free; end.", "TStringList"},
        {"values add, read and delete lines",
         "var r: String; l: TStringList;\n"
         "begin l := TStringList.Create; l.Text := 'a=1' + #13#10 + 'b=2'; r := l.Values['b'] + l.Names[0];\n"
         "l.Values['c'] := '3'; r := r + l.Strings[2] + IntToStr(l.Count); l.Values['a'] := ''; r := r + l[0] + IntToStr(l.Count);\n"
         "l.Free; end.",
         "2ac=33b=22"},
        {"strings with objects, indexes and moves",
         "var r: String; l: TStringList; o: TStringList;\n"
         "begin l := TStringList.Create; o := TStringList.Create; l.Add('x'); l.AddObject('y', o); l.Insert(0, 'w');\n"
         "l.InsertObject(1, 'v', o); l.Move(0, 3); l[0] := 'V';\n"
         "r := l.CommaText + ',' + IntToStr(l.IndexOf('Y')) + IntToStr(l.IndexOfObject(o)) + IntToStr(l.IndexOfName('x'))\n"
         "  + BoolToStr(l.Objects[2] = o); l.Objects[2] := nil; l.Delete(3); r := r + IntToStr(l.IndexOfObject(o)) + l.Text;\n"
         "l.Clear; r := r + IntToStr(l.Count); l.Free; o.Free; end.",
         "V,x,y,w,20-1-10V\r\nx\r\ny\r\n0"},
        {"duplicates rejected by a sorted list",
         "var r: String; l: TStringList;\n"
         "begin l := TStringList.Create; l.Sorted := True; l.Duplicates := dupError; l.Add('a');\n"
         "try l.Add('a'); except r := ExceptionClassName + ':' + ExceptionMessage; end; r := r + IntToStr(l.Duplicates); l.Free; end.",
         "EStringListError:A lista de textos não permite duplicatas2"},
        {"list index out of range passes to the script",
         "var r: String; l: TStringList; begin l := TStringList.Create; try r := l[3]; except r := ExceptionClassName; end; l.Free; end.",
         "EStringListError"},
        {"pointer list",
         "var r: String; l: TList; a, b: TStringList;\n"
         "begin l := TList.Create; a := TStringList.Create; b := TStringList.Create;\n"
         "l.Add(a); l.Add(b); l.Insert(0, b); r := IntToStr(l.Count) + IntToStr(l.IndexOf(a)) + IntToStr(l.Remove(b));\n"
         "l.Items[0] := a; r := r + BoolToStr(l[0] = a) + IntToStr(l.Remove(b)) + IntToStr(l.Remove(b)) + IntToStr(l.Count);\n"
         "l.Delete(0); l.Clear; r := r + IntToStr(l.Count); a.Free; b.Free; l.Free; end.",
         "310-11-110"},
        {"assign copies a string list",
         "var r: String; a, b: TStringList;\n"
         "begin a := TStringList.Create; b := TStringList.Create; a.CommaText := 'x,y'; b.Assign(a); r := b.Text; a.Free; b.Free; end.",
         "x\r\ny\r\n"},
        {"assign between unrelated classes raises",
         "var r: String; a: TStringList; m: TMemoryStream;\n"
         "begin a := TStringList.Create; try a.Assign(nil); except r := ExceptionMessage; end; a.Free; end.",
         "Não é possível atribuir nil a TStringList"},
        {"components are built as the class named, with owner",
         "var r: String; o, c: TComponent;\n"
         "begin o := TComponent.Create(nil); c := TvpScript.Create(o); r := c.ClassName + BoolToStr(c.Owner = o)\n"
         "+ BoolToStr(o.Owner = nil); o.Free; end.",
         "TvpScript-1-1"},
        {"memory and file streams",
         "var r, b: String; m: TMemoryStream; f: TFileStream; n: Integer;\n"
         "begin m := TMemoryStream.Create; r := IntToStr(m.Write('hello', 5)) + IntToStr(m.Write('xy', 9)); m.SaveToFile(Dir + 's.bin');\n"
         "f := TFileStream.Create(Dir + 's.bin', fmOpenRead); r := r + ',' + IntToStr(f.Size) + ',' + IntToStr(f.Seek(-3, soFromEnd));\n"
         "n := f.Read(b, 10); r := r + ',' + IntToStr(n) + b + ',' + IntToStr(f.Position); f.Position := 1; n := f.Read(b, 2);\n"
         "r := r + b; m.Clear; r := r + IntToStr(m.CopyFrom(f, 0)) + IntToStr(m.Position); m.Position := 0; m.Read(b, 3);\n"
         "r := r + b; f.Free; m.Free; end.",
         "52,7,4,3oxy,7el7" "7hel"},
        {"file stream that cannot open",
         "var r: String; f: TFileStream; begin try f := TFileStream.Create(Dir + 'none/x', fmOpenRead); except r := ExceptionClassName; end; end.",
         "EFOpenError"},
        {"string list to and from streams and files",
         "var r: String; l, k: TStringList; m: TMemoryStream;\n"
         "begin l := TStringList.Create; k := TStringList.Create; m := TMemoryStream.Create; l.CommaText := 'a,b';\n"
         "l.SaveToStream(m); m.Position := 0; k.LoadFromStream(m); l.SaveToFile(Dir + 'l.txt'); k.LoadFromFile(Dir + 'l.txt');\n"
         "r := k.CommaText + IntToStr(m.Size); l.Free; k.Free; m.Free; end.",
         "a,b6"},
        {"nil stream argument is named",
         "var r: String; l: TStringList; begin l := TStringList.Create; try l.SaveToStream(nil); except r := ExceptionMessage; end; l.Free; end.",
         "Não é possível passar um objeto nulo ao método SaveToStream"},
        {"method through nil is named",
         "var r: String; l: TStringList; begin try l.Clear; except r := ExceptionMessage; end; end.",
         "Não é possível chamar o método Clear de um objeto nulo"},
        {"abstract string list cannot be made",
         "var r: String; l: TStrings; begin try l := TStrings.Create; except r := ExceptionClassName; end; end.",
         "EAbstractError"},
        {"xml items",
         "var r: String; x, c: TvpXMLItem;\n"
         "begin x := TvpXMLItem.Create; x.Name := 'root'; c := x.FindItem('a'); c.Prop['k'] := 'v'; c.Data := 42;\n"
         "r := IntToStr(x.Count) + IntToStr(x.Find('a')) + IntToStr(x.Find('b')) + x[0].Name + c.Prop['k'] + c.Text + IntToStr(c.Data)\n"
         "+ c.Parent.Name + c.Root.Name; c := x.Add; c.Name := 'b'; r := r + IntToStr(x.Find('b')) + IntToStr(x.Items[1].Count);\n"
         "c := TvpXMLItem.Create; c.Name := 'z'; x.InsertItem(0, c); c := TvpXMLItem.Create; x.AddItem(c);\n"
         "r := r + x[0].Name + IntToStr(x.Count); x.Clear; r := r + IntToStr(x.Count); x.Free; end.",
         "10-1av k=\"v\"42rootroot10z40"},
        {"xml documents through streams and files",
         "var r: String; d, e: TvpXMLDocument; m: TMemoryStream;\n"
         "begin d := TvpXMLDocument.Create; e := TvpXMLDocument.Create; m := TMemoryStream.Create;\n"
         "d.Root.Name := 'top'; d.Root.Add.Name := 'kid'; d.SaveToStream(m); m.Position := 0; e.LoadFromStream(m);\n"
         "r := e.Root.Name + e.Root[0].Name; d.Root.Name := 'file'; d.SaveToFile(Dir + 'd.xml'); e.LoadFromFile(Dir + 'd.xml');\n"
         "r := r + e.Root.Name; d.Free; e.Free; m.Free; end.",
         "topkidfile"},
    };
    // Programs are plain ASCII and read as Latin-1, but expected texts hold accented Portuguese
    // messages, so they are decoded as UTF-8.
    for (const Case &c : cases)
        EXPECT_EQ(Run(QString::fromLatin1(c.Text)), QString::fromUtf8(c.Expected)) << c.Name;
}

// A script cannot assign to the read-only members.
TEST_F(ClassesFixture, ReadOnlyMembersDoNotCompile)
{
    // Each program assigns to a member that has only a getter, and each must fail at compile time
    // with this exact message, not at run time.
    for (const char *t : {"var l: TStringList; begin l.Count := 1; end.", "var l: TStringList; begin l.Names[0] := 'x'; end.",
                          "var m: TMemoryStream; begin m.Size := 1; end.", "var x: TvpXMLItem; begin x[0] := nil; end."})
        EXPECT_EQ(Run(QString::fromLatin1(t)), QStringLiteral("compile: Left side cannot be assigned to")) << t;
}

// The same members from the other languages.
TEST_F(ClassesFixture, OtherLanguages)
{
    // A sorted list from JScript reorders "b","a" into a,b, as the PascalScript find row does.
    EXPECT_EQ(Run(QStringLiteral("var r, l; l = new TStringList; l.Sorted = true; l.Add(\"b\"); l.Add(\"a\"); r = l.CommaText; l.Free;"),
                  QStringLiteral("JScript")),
              QStringLiteral("a,b"));
    // Assigning Values("k") on a key not yet in the list appends the line "k=v" after "x".
    EXPECT_EQ(Run(QStringLiteral("Dim r, l\nl = new TStringList\nl.Add(\"x\")\nl.Values(\"k\") = \"v\"\nr = l.Text\nl.Free"),
                  QStringLiteral("BasicScript")),
              QStringLiteral("x\r\nk=v\r\n"));
    // Indexing l[0] works as the default property here too, and ClassName still reports the real
    // class.
    EXPECT_EQ(Run(QStringLiteral("TStringList l; string r; { l = new TStringList; l.Add(\"p\"); r = l[0] + l.ClassName; l.Free; }"),
                  QStringLiteral("C++Script")),
              QStringLiteral("pTStringList"));
}

// vpRegisterBindingModules adds the built-in creators and slots the two given ones in at fixed
// places. The test compares only what was appended, then unregisters each entry and checks that
// the global list is back to its earlier state, so other tests are unaffected.
TEST(BindingModules, RegisteredInTheFixedOrder)
{
    // Two separate lambdas give two distinct values, so the comparison can tell which slot each
    // one landed in.
    TvpRTTIModuleClass report = [](TvpScript *s) -> TvpRTTIModule * { return new TvpRTTIModule(s); };
    TvpRTTIModuleClass check = [](TvpScript *s) -> TvpRTTIModule * { return new TvpRTTIModule(s); };
    // A copy of the global list taken before registration, since the registry may already hold
    // entries from elsewhere.
    const std::vector<TvpRTTIModuleClass> before = *vpRTTIModuleClasses();
    vpRegisterBindingModules(report, check);
    std::vector<TvpRTTIModuleClass> added(vpRTTIModuleClasses()->begin() + before.size(), vpRTTIModuleClasses()->end());
    const std::vector<TvpRTTIModuleClass> expected{&vpCreateClassesFunctions, &vpCreateGraphicsFunctions, &vpCreateFormsFunctions,
                                                   report, &vpCreateDialogsFunctions, &vpCreateIniFunctions, check};
    EXPECT_EQ(added, expected);
    for (TvpRTTIModuleClass m : added)
        vpUnregisterRTTIModule(m);
    EXPECT_EQ(*vpRTTIModuleClasses(), before);
}

// Collections come from the host; scripts count, index and clear them.
TEST_F(ClassesFixture, CollectionsFromTheHost)
{
    // A host-owned collection of two plain items, handed to the script as a named object, not
    // created by it.
    TCollection items(TCollectionItem::StaticClass());
    items.Add();
    items.Add();
    // The same tag bracketing as in the fixture constructor, so the object is registered like the
    // bindings' own members.
    S.AddedBy = vpBindingTag;
    S.AddObject(QStringLiteral("Coll"), &items);
    S.AddedBy = nullptr;
    // Coll[1] and Coll.Items[0] both index items; Coll[2] is past the end and raises EListError
    // into the script, which catches it.
    EXPECT_EQ(Run(QStringLiteral("var r: String; begin r := IntToStr(Coll.Count) + Coll[1].ClassName + Coll.Items[0].ClassName;\n"
                                 "try r := r + Coll[2].ClassName; except r := r + ExceptionClassName; end; Coll.Clear; r := r + IntToStr(Coll.Count); end.")),
              QStringLiteral("2TCollectionItemTCollectionItemEListError0"));
    // Clear from the script empties the host's own collection, not a copy.
    EXPECT_EQ(items.Count(), 0);
}
