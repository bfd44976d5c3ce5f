/*
 * Tests how host C++ classes are exposed to the script engine. A test widget publishes plain
 * fields and events through RTTI. A binding module adds a constructor, methods, an indexed
 * property, a default property, a computed property and event bridges, all served by shared
 * callbacks. The fixture registers that module and then compiles and runs script text, and each
 * test checks the host objects or script variables afterwards. The tests also cover duplicate
 * registration, class checks and casts, compile errors, dead and nil objects, event bridges and
 * how they unbind, classic handlers and in-place element accessors.
 */
#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "platform/core/TypInfo.h"
#include "script/vp_ievents.h"
#include "script/vp_iinterpreter.h"
#include <gtest/gtest.h>

namespace {
// Host class under test: the scalar fields and events are published through Publish, while Items
// is reached only through the module's callback.
class TTestWidget : public TComponent {
    QUIRAMOR_CLASS(TTestWidget, TComponent)
public:
    explicit TTestWidget(TComponent *AOwner = nullptr) : TComponent(AOwner) {}
    int Count = 0;
    bool Active = false;
    QString Caption;
    double Ratio = 0;
    qint64 Big = 0;
    // Three starting entries make the index tests predictable: after Items[2] := 'x', Items[1] is
    // still 'b' and Total is 3.
    QStringList Items{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    TNotifyEvent OnClick;
    TKeyPressEvent OnKeyPress;
    TCloseQueryEvent OnCloseQuery;

    // Maps each script property name to the field it reads and writes; each event entry also names
    // its event type.
    static void Publish(TPublisher<TTestWidget> &P)
    {
        P.Integer(QStringLiteral("Count"), &TTestWidget::Count, &TTestWidget::Count);
        P.Bool(QStringLiteral("Active"), &TTestWidget::Active, &TTestWidget::Active);
        P.String(QStringLiteral("Caption"), &TTestWidget::Caption, &TTestWidget::Caption);
        P.Float(QStringLiteral("Ratio"), &TTestWidget::Ratio, &TTestWidget::Ratio);
        // Published as Int64 so that a test can check that reading it yields a varInt64 value.
        P.Int64(QStringLiteral("Big"), &TTestWidget::Big, &TTestWidget::Big);
        P.Event(QStringLiteral("OnClick"), QStringLiteral("TNotifyEvent"), &TTestWidget::OnClick, &TTestWidget::OnClick);
        P.Event(QStringLiteral("OnKeyPress"), QStringLiteral("TKeyPressEvent"), &TTestWidget::OnKeyPress,
                &TTestWidget::OnKeyPress);
        P.Event(QStringLiteral("OnCloseQuery"), QStringLiteral("TCloseQueryEvent"), &TTestWidget::OnCloseQuery,
                &TTestWidget::OnCloseQuery);
    }
};

// Adds no members. It exists so that is-tests, casts and constructors can tell a subclass from its
// base.
class TTestFancyWidget : public TTestWidget {
    QUIRAMOR_CLASS(TTestFancyWidget, TTestWidget)
public:
    using TTestWidget::TTestWidget;
};
} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TTestWidget)
QUIRAMOR_IMPLEMENT_CLASS(TTestFancyWidget)

namespace {
// A small binding module in the shape the framework bindings take.
class TTestModule : public TvpRTTIModule {
public:
    explicit TTestModule(TvpScript *AScript) : TvpRTTIModule(AScript)
    {
        // One dispatcher serves every registered member. Names are compared in upper case, and
        // index properties arrive as NAME.GET or NAME.SET.
        auto call = [](TObject *Instance, TClass, const QString &Name, TvpMethodHelper *Caller) -> Variant {
            // w is null for any object that is not a TTestWidget; it is dereferenced only in the
            // branches after CREATE.
            auto *w = dynamic_cast<TTestWidget *>(Instance);
            if (Name == QLatin1String("CREATE")) {
                auto *owner = dynamic_cast<TComponent *>(vpVariantToObject(Caller->GetVParam(0)));
                // ConstructedClass is used rather than a fixed class, so
                // TTestFancyWidget.Create(nil) builds a TTestFancyWidget through this same entry.
                return vpObjectToVariant(Caller->ConstructedClass()->Create(owner));
            }
            if (Name == QLatin1String("TWICE")) {
                // Parameter 0 is a var parameter, so the doubled value reaches the script
                // variable. With n = 4, the call returns 2 and n becomes 8.
                Caller->SetVParam(0, Variant(Caller->GetVParam(0).ToInt32() * 2));
                return Variant(int32_t(2));
            }
            if (Name == QLatin1String("CLICK")) {
                // The guard lets Click run with no handler bound. With a handler bound, the
                // handler can call Click again, which the reentrancy test relies on.
                if (w->OnClick)
                    w->OnClick(w);
                return Variant(int32_t(0));
            }
            // Lines is the default property, so w[1] arrives here as LINES.GET and reads Items[1].
            if (Name == QLatin1String("ITEMS.GET") || Name == QLatin1String("LINES.GET")) {
                const int i = Caller->GetVParam(0).ToInt32();
                // An index outside 0..size-1 raises EListError, which a script except block sees
                // as the exception class name.
                if (i < 0 || i >= w->Items.size())
                    throw EListError(QStringLiteral("List index out of bounds"));
                return Variant(w->Items[i]);
            }
            if (Name == QLatin1String("ITEMS.SET")) {
                // Parameter 0 is the index and parameter 1 is the new text.
                w->Items[Caller->GetVParam(0).ToInt32()] = Caller->GetVParam(1).ToString();
                return Variant(int32_t(0));
            }
            return Variant(int32_t(0));
        };
        // Returns the new class entry with TComponent as its ancestor. A second AddClass for the
        // same class returns nullptr instead.
        TvpClassVariable *c = AScript->AddClass(TTestWidget::StaticClass(), QStringLiteral("TComponent"));
        c->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"), call);
        c->AddMethod(QStringLiteral("function Twice(var x: Integer): Integer"), call);
        c->AddMethod(QStringLiteral("procedure Click"), call);
        c->AddIndexProperty(QStringLiteral("Items"), QStringLiteral("Integer"), QStringLiteral("String"), call);
        // There is no LINES.SET branch, and a script that assigns to w[0] fails to compile with
        // "Left side cannot be assigned to".
        c->AddDefaultProperty(QStringLiteral("Lines"), QStringLiteral("Integer"), QStringLiteral("String"), call, true);
        // A computed property: TOTAL reports the current number of Items, and any other name
        // yields an empty Variant.
        c->AddProperty(QStringLiteral("Total"), QStringLiteral("Integer"),
                       [](TObject *Instance, TClass, const QString &Name) -> Variant {
                           auto *w = static_cast<TTestWidget *>(Instance);
                           return Name == QLatin1String("TOTAL") ? Variant(int32_t(w->Items.size())) : Variant();
                       });
        // Each event is tied to the bridge class for its host event type, so that binding a
        // procedure name creates a matching bridge.
        c->AddEvent(QStringLiteral("OnClick"), vpEventClass<TvpNotifyEvent>());
        c->AddEvent(QStringLiteral("OnKeyPress"), vpEventClass<TvpKeyPressEvent>());
        c->AddEvent(QStringLiteral("OnCloseQuery"), vpEventClass<TvpCloseQueryEvent>());
        // Registered with no members of its own, so member lookups on it fall back to the
        // TTestWidget entry.
        AScript->AddClass(TTestFancyWidget::StaticClass(), QStringLiteral("TTestWidget"));
    }
};

// Each test gets a fresh script with the RTTI classes and the test module. Run compiles and
// executes, and Widget fetches a script variable as a host widget.
struct HostFixture : ::testing::Test {
    TvpScript S;
    HostFixture()
    {
        S.AddRTTI();
        // Entries added while AddedBy holds vpBindingTag are marked as binding entries, which the
        // builder tests rely on to survive Clear.
        S.AddedBy = vpBindingTag;
        S.AddModule(new TTestModule(&S));
        // Reset so that objects and variables added later by the tests are not tagged.
        S.AddedBy = nullptr;
    }
    void Run(const QString &Text)
    {
        S.Lines = Text.split(QLatin1Char('\n'));
        // An ASSERT inside a void helper returns only from Run. On a compile error, Execute is
        // skipped and the message and position are reported.
        ASSERT_TRUE(S.Compile()) << S.ErrorMsg.toStdString() << " at " << S.ErrorPos.toStdString();
        S.Execute();
    }
    TTestWidget *Widget(const QString &Var)
    {
        // Returns null when the variable holds no object or one of another class.
        return dynamic_cast<TTestWidget *>(vpVariantToObject(S.GetVariables(Var)));
    }
};
} // namespace

// Traces r: Twice(n) returns 2 and sets n to 8, giving "2,8". Then Items[2] is 'x', w[1] is 'b'
// and Total is 3, which appends "xb3".
TEST_F(HostFixture, PropertiesMethodsAndIndexes)
{
    Run(QStringLiteral("var w: TTestWidget; n: Integer; r: String; b: Boolean; big: Variant;\n"
                       "begin\n"
                       "  w := TTestWidget.Create(nil);\n"
                       "  w.Count := 5; w.Active := True; w.Caption := 'hi'; w.Ratio := 2.5;\n"
                       "  n := 4; r := IntToStr(w.Twice(n)) + ',' + IntToStr(n);\n"
                       "  w.Items[2] := 'x'; r := r + ',' + w.Items[2] + w[1] + IntToStr(w.Total);\n"
                       "  b := w.Active; big := w.Big;\n"
                       "end."));
    // The script created the widget with a nil owner, so the test deletes it through unique_ptr.
    std::unique_ptr<TTestWidget> w(Widget(QStringLiteral("w")));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Count, 5);
    EXPECT_TRUE(w->Active);
    EXPECT_EQ(w->Caption, QStringLiteral("hi"));
    EXPECT_DOUBLE_EQ(w->Ratio, 2.5);
    EXPECT_EQ(VarToStr(S.GetVariables(QStringLiteral("r"))), QStringLiteral("2,8,xb3"));
    const Variant b = S.GetVariables(QStringLiteral("b"));
    EXPECT_EQ(b.VarType(), varBoolean);
    EXPECT_TRUE(b.ToBool());
    // A published 64-bit property reads as its value, not Null.
    EXPECT_EQ(S.GetVariables(QStringLiteral("big")).VarType(), varInt64);
}

// A class name the script knows already is not registered again, and the
// members of the first registration stay.
TEST_F(HostFixture, SecondRegistrationOfAClassIsIgnored)
{
    // The duplicate call is refused, and the ancestor from the first registration, TComponent, is
    // kept.
    EXPECT_EQ(S.AddClass(TTestWidget::StaticClass(), QStringLiteral("TObject")), nullptr);
    TvpClassVariable *c = S.FindClass(QStringLiteral("TTestWidget"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Ancestor(), QStringLiteral("TComponent"));
    // Lookup ignores case: "twice" finds the member declared as Twice.
    EXPECT_NE(c->Find(QStringLiteral("twice")), nullptr);
    // Members registered on an ancestor entry are found through it.
    EXPECT_EQ(S.FindClass(QStringLiteral("TTestFancyWidget"))->Find(QStringLiteral("Items")), c->Find(QStringLiteral("Items")));
}

TEST_F(HostFixture, WithStatements)
{
    TTestWidget a, b;
    S.AddObject(QStringLiteral("A"), &a);
    S.AddObject(QStringLiteral("B"), &b);
    // Inside with A and with B, Count names the object's property, so the script variable Count
    // keeps its value 1.
    Run(QStringLiteral("var Count: Integer; begin Count := 1; with A do Count := 3; with B do begin Count := 4; Caption := 'b'; end; end."));
    EXPECT_EQ(a.Count, 3);
    EXPECT_EQ(b.Count, 4);
    EXPECT_EQ(b.Caption, QStringLiteral("b"));
    EXPECT_EQ(S.GetVariables(QStringLiteral("Count")).ToInt32(), 1);
}

TEST_F(HostFixture, ClassTestAndCast)
{
    TTestWidget plain;
    TTestFancyWidget fancy;
    plain.Count = 1;
    fancy.Count = 2;
    S.AddObject(QStringLiteral("P"), &plain);
    S.AddObject(QStringLiteral("F"), &fancy);
    Run(QStringLiteral("var r: String; v: Variant; begin v := F;\n"
                       "r := BoolToStr(P is TTestFancyWidget) + BoolToStr(F is TTestWidget) + IntToStr(TTestWidget(v).Count); end."));
    // BoolToStr yields "0" for false and "-1" for true. The cast of v reads fancy's Count of 2, so
    // r is "0-12".
    EXPECT_EQ(VarToStr(S.GetVariables(QStringLiteral("r"))), QStringLiteral("0-12"));
}

TEST_F(HostFixture, ConstructorBuildsTheClassNamed)
{
    // TTestFancyWidget has no constructor entry of its own; the call goes through the inherited
    // entry, which builds the named class.
    Run(QStringLiteral("var w: TTestWidget; begin w := TTestFancyWidget.Create(nil); end."));
    std::unique_ptr<TTestWidget> w(Widget(QStringLiteral("w")));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->ClassName(), QStringLiteral("TTestFancyWidget"));
}

TEST_F(HostFixture, ClassAssignabilityAndReadOnlyIndexes)
{
    struct Case {
        const char *Text;
        const char *Msg;
    } cases[] = {
        {"var w: TTestFancyWidget; v: TTestWidget; begin w := v; end.", "Incompatible types: 'TTestFancyWidget', 'TTestWidget'"},
        {"var w: TTestWidget; begin w[0] := 'x'; end.", "Left side cannot be assigned to"},
        {"var w: TTestWidget; begin w.Nothing := 1; end.", "Undeclared identifier: 'Nothing'"},
        {"var w, v: TTestWidget; begin if w + v = nil then ; end.", "Incompatible types"},
    };
    for (const Case &c : cases) {
        // Cleared before each case so that one case's declarations and errors do not carry into
        // the next.
        S.Clear();
        S.Lines = QStringList{QString::fromLatin1(c.Text)};
        EXPECT_FALSE(S.Compile()) << c.Text;
        EXPECT_EQ(S.ErrorMsg, QString::fromLatin1(c.Msg)) << c.Text;
    }
    S.Clear();
    // The reverse direction compiles: a subclass value goes into a base variable, and the two can
    // be compared.
    S.Lines = QStringList{QStringLiteral("var w: TTestFancyWidget; v: TTestWidget; begin v := w; if v = w then ; end.")};
    EXPECT_TRUE(S.Compile()) << S.ErrorMsg.toStdString();
}

TEST_F(HostFixture, DeadObjectsAndNilWritesRaise)
{
    // An object freed behind the script's back: every use of it raises
    // instead of reaching freed memory, and a live one of the same class is
    // untouched.
    auto *dead = new TTestWidget;
    // The handle is taken before the delete, so the script receives a reference to an object that
    // no longer exists.
    const Variant deadHandle = vpObjectToVariant(dead);
    delete dead;
    TTestWidget live;
    // Each script writes L.Count before it touches D. A live.Count of 1 afterwards shows that the
    // write to the live object took effect before D raised.
    for (const char *t : {"begin L.Count := 1; D.Count := 2; end.", "var n: Integer; begin L.Count := 1; n := D.Count; end.",
                          "var n: Integer; begin L.Count := 1; n := D.Total; end.", "begin L.Count := 1; D.Click; end.",
                          "begin L.Count := 1; D.Items[0] := 'x'; end."}) {
        SCOPED_TRACE(t);
        live.Count = 0;
        S.Clear();
        // Re-added each round because Clear drops variables that were not tagged as binding
        // entries.
        S.AddVariable(QStringLiteral("D"), QStringLiteral("TTestWidget"), deadHandle);
        S.AddObject(QStringLiteral("L"), &live);
        S.Lines = QStringList{QString::fromLatin1(t)};
        ASSERT_TRUE(S.Compile()) << S.ErrorMsg.toStdString();
        try {
            S.Execute();
            ADD_FAILURE() << "a dead object was used";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Class type required"));
        }
        EXPECT_EQ(live.Count, 1);
    }
    S.Clear();
    // w is never assigned, so it holds nil when Count is read.
    S.Lines = QStringList{QStringLiteral("var w: TTestWidget; n: Integer; begin n := w.Count; end.")};
    ASSERT_TRUE(S.Compile());
    // w is nil here: reading gives Null (refused by the Integer), writing names the object.
    EXPECT_THROW(S.Execute(), Exception);
    // Writes through nil, and reads that a handler would serve, name the property.
    for (const char *t : {"var w: TTestWidget; begin w.Count := 1; end.", "var w: TTestWidget; n: Integer; begin n := w.Total; end."}) {
        S.Clear();
        S.Lines = QStringList{QString::fromLatin1(t)};
        ASSERT_TRUE(S.Compile()) << t;
        try {
            S.Execute();
            ADD_FAILURE() << t;
        } catch (const Exception &e) {
            // Only part of the message is checked, because its start names the property.
            EXPECT_TRUE(e.Message().contains(QStringLiteral(" um objeto nulo"))) << e.Message().toStdString();
        }
    }
}

TEST_F(HostFixture, IndexOutOfRangeRaises)
{
    // This fixture registers no Free, so the script must fail to compile.
    S.Lines = QStringList{QStringLiteral("var w: TTestWidget; s: String; begin w := TTestWidget.Create(nil); try s := w.Items[7]; finally w.Free; end; end.")};
    // TObject.Free comes with the framework bindings; without them the call does not compile.
    EXPECT_FALSE(S.Compile());
    S.Clear();
    // The except branch catches the EListError from index 7 and stores its class name in s.
    Run(QStringLiteral("var w: TTestWidget; s: String; begin w := TTestWidget.Create(nil); try s := w.Items[7]; except s := ExceptionClassName; end; end."));
    // Takes ownership so that the widget the script created is freed.
    std::unique_ptr<TTestWidget> w(Widget(QStringLiteral("w")));
    EXPECT_EQ(VarToStr(S.GetVariables(QStringLiteral("s"))), QStringLiteral("EListError"));
}

TEST_F(HostFixture, EventBridges)
{
    TTestWidget w;
    S.AddObject(QStringLiteral("W"), &w);
    // Clicked rebinds OnClick while depth < 3. A single host call still runs the procedure only
    // once, so r is "c0".
    Run(QStringLiteral("var r: String; depth: Integer;\n"
                       "procedure Clicked(Sender: Variant); var mine: Integer;\n"
                       "begin mine := depth; depth := depth + 1; r := r + 'c' + IntToStr(mine);\n"
                       "  if depth < 3 then W.OnClick := 'Clicked';\n"
                       "end;\n"
                       "procedure KeyPressed(Sender: Variant; var Key: String); begin Key := 'A'; end;\n"
                       "procedure CanClose(Sender: Variant; var CanClose: Boolean; Extra: Integer); begin CanClose := False; Extra := 9; end;\n"
                       "begin W.OnClick := 'Clicked'; W.OnKeyPress := 'KeyPressed'; W.OnCloseQuery := 'CanClose'; end."));
    ASSERT_TRUE(w.OnClick);
    w.OnClick(&w);
    EXPECT_EQ(VarToStr(S.GetVariables(QStringLiteral("r"))), QStringLiteral("c0"));
    QChar key = QLatin1Char('z');
    // The script assigns the string 'A' to Key, and the bridge hands it back to the host as a
    // QChar.
    w.OnKeyPress(&w, key);
    EXPECT_EQ(key, QLatin1Char('A'));
    bool canClose = true;
    // CanClose declares an extra Extra parameter beyond what the host passes, and the bridge still
    // writes CanClose back as false.
    w.OnCloseQuery(&w, canClose);
    EXPECT_FALSE(canClose);

    // Reading an event member gives the empty text.
    S.Clear();
    S.AddObject(QStringLiteral("W"), &w);
    // Reading an event member yields empty text, so the concatenation leaves just "x".
    Run(QStringLiteral("var r: String; begin r := 'x' + W.OnClick; end."));
    EXPECT_EQ(VarToStr(S.GetVariables(QStringLiteral("r"))), QStringLiteral("x"));

    // Unbinding with nil, and names that are not procedures.
    S.Clear();
    S.AddObject(QStringLiteral("W"), &w);
    S.Lines = QStringList{QStringLiteral("var r: Integer; begin W.OnClick := nil; end.")};
    ASSERT_TRUE(S.Compile());
    S.Execute();
    EXPECT_FALSE(w.OnClick);
    S.Clear();
    S.AddObject(QStringLiteral("W"), &w);
    // r is a variable, not a procedure, so binding it raises SEventError at run time rather than
    // at compile time.
    S.Lines = QStringList{QStringLiteral("var r: Integer; begin W.OnClick := 'r'; end.")};
    ASSERT_TRUE(S.Compile());
    try {
        S.Execute();
        FAIL() << "a variable is no event handler";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), vpMsg(TvpMsg::SEventError));
    }
}

TEST_F(HostFixture, BridgeLeavesTheHostEventWhenTheScriptIsCleared)
{
    TTestWidget w;
    S.AddObject(QStringLiteral("W"), &w);
    Run(QStringLiteral("procedure Clicked(Sender: Variant); begin end; begin W.OnClick := 'Clicked'; end."));
    ASSERT_TRUE(w.OnClick);
    // A copy of the bound handler, taken before Clear.
    TNotifyEvent kept = w.OnClick;
    // Clear unbinds the host event that the bridge had set.
    S.Clear();
    EXPECT_FALSE(w.OnClick);
    // The test passes as long as this call returns without error after the script was cleared.
    kept(&w); // a copy of the old handler reaches nothing
}

TEST_F(HostFixture, ReentrantEventKeepsLocals)
{
    TTestWidget w;
    S.AddObject(QStringLiteral("W"), &w);
    // Trace: calls nest with mine = 1, 2 and 3. The innermost call appends first, so r builds up
    // as "3", "32", "321", which shows that each level kept its own mine.
    Run(QStringLiteral("var r: String; n: Integer;\n"
                       "procedure Clicked(Sender: Variant); var mine: Integer;\n"
                       "begin n := n + 1; mine := n; if n < 3 then W.Click; r := r + IntToStr(mine); end;\n"
                       "begin W.OnClick := 'Clicked'; W.Click; end."));
    // Each inner call restores the locals of the call it interrupted.
    EXPECT_EQ(VarToStr(S.GetVariables(QStringLiteral("r"))), QStringLiteral("321"));
}

// Each bridge hands the host event's arguments to the procedure in order
// (objects as their handle, sets as their bits) and writes the var
// parameters back to the host.
TEST_F(HostFixture, BridgesPackArgumentsAndWriteBack)
{
    TTestWidget w;
    Run(QStringLiteral(
        "var r: String;\n"
        "procedure Mouse(Sender, Button, Shift, X, Y: Integer); begin r := IntToStr(Sender) + ',' + IntToStr(Button) + ',' "
        "+ IntToStr(Shift) + ',' + IntToStr(X) + ',' + IntToStr(Y); end;\n"
        "procedure Move(Sender, Shift, X, Y: Integer); begin r := IntToStr(Shift) + ',' + IntToStr(X) + ',' + IntToStr(Y); end;\n"
        "procedure Key(Sender: Integer; var Key: Integer; Shift: Integer); begin r := IntToStr(Key) + ',' + IntToStr(Shift); Key := 0; end;\n"
        "procedure Press(Sender: Integer; var Key: String); begin r := Key; Key := ''; end;\n"
        "procedure Closing(Sender: Integer; var Action: Integer); begin r := IntToStr(Action); Action := 2; end;\n"
        "procedure Query(Sender: Integer; var CanClose: Boolean); begin r := BoolToStr(CanClose); CanClose := False; end;\n"
        "procedure Sizing(Sender: Integer; var W, H: Integer; var Resize: Boolean); begin r := IntToStr(W) + 'x' + IntToStr(H); "
        "W := W * 2; H := 5; Resize := False; end;\n"
        "procedure Short(Sender: Integer); begin r := 'short'; end;\n"
        "begin end."));
    // Builds the bridge for a named script procedure, with the widget as owner. The unique_ptr
    // frees the bridge after each single call.
    auto bridge = [&](const char *Proc, const TvpEventClass &Cls) {
        auto *p = dynamic_cast<TvpProcVariable *>(S.Find(QString::fromLatin1(Proc)));
        EXPECT_NE(p, nullptr) << Proc;
        return std::unique_ptr<TvpCustomEvent>(Cls(&w, p));
    };
    auto r = [&] { return VarToStr(S.GetVariables(QStringLiteral("r"))); };
    // Sender reaches the procedure as the widget's handle number, so the expected text is built
    // from it.
    const QString handle = QString::number(w.Handle());

    static_cast<TvpMouseEvent *>(bridge("Mouse", vpEventClass<TvpMouseEvent>()).get())
        ->DoEvent(&w, mbMiddle, TShiftState{ssShift, ssCtrl}, 3, 4);
    // mbMiddle arrives as 2 and the set {ssShift, ssCtrl} as its bits, 5.
    EXPECT_EQ(r(), handle + QStringLiteral(",2,5,3,4"));
    static_cast<TvpMouseMoveEvent *>(bridge("Move", vpEventClass<TvpMouseMoveEvent>()).get())
        ->DoEvent(&w, TShiftState{ssDouble}, 7, 8);
    EXPECT_EQ(r(), QStringLiteral("64,7,8"));

    quint16 key = 13;
    // The script reads 13 and Shift as 2, then sets Key to 0, which comes back through the var
    // parameter.
    static_cast<TvpKeyEvent *>(bridge("Key", vpEventClass<TvpKeyEvent>()).get())->DoEvent(&w, key, TShiftState{ssAlt});
    EXPECT_EQ(r(), QStringLiteral("13,2"));
    EXPECT_EQ(key, 0);
    QChar ch = QLatin1Char('q');
    static_cast<TvpKeyPressEvent *>(bridge("Press", vpEventClass<TvpKeyPressEvent>()).get())->DoEvent(&w, ch);
    EXPECT_EQ(r(), QStringLiteral("q"));
    EXPECT_EQ(ch, QChar()); // an emptied key reaches the host as the null character
    TCloseAction action = caHide;
    static_cast<TvpCloseEvent *>(bridge("Closing", vpEventClass<TvpCloseEvent>()).get())->DoEvent(&w, action);
    // caHide reaches the script as 1. The script's Action := 2 comes back to the host as caFree.
    EXPECT_EQ(r(), QStringLiteral("1"));
    EXPECT_EQ(action, caFree);
    bool canClose = true;
    static_cast<TvpCloseQueryEvent *>(bridge("Query", vpEventClass<TvpCloseQueryEvent>()).get())->DoEvent(&w, canClose);
    // True reaches the procedure and prints as "-1". The False the script assigns is written back.
    EXPECT_EQ(r(), QStringLiteral("-1"));
    EXPECT_FALSE(canClose);
    int width = 10, height = 20;
    bool resize = true;
    static_cast<TvpCanResizeEvent *>(bridge("Sizing", vpEventClass<TvpCanResizeEvent>()).get())
        ->DoEvent(&w, width, height, resize);
    EXPECT_EQ(r(), QStringLiteral("10x20"));
    // The script doubles W from 10 to 20, sets H to 5 and clears Resize, and all three reach the
    // host variables.
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 5);
    EXPECT_FALSE(resize);

    // A procedure with only Sender leaves the host's values alone.
    key = 13;
    // Short declares only Sender, so nothing is written back: key stays 13, and canClose and width
    // keep the values set earlier.
    static_cast<TvpKeyEvent *>(bridge("Short", vpEventClass<TvpKeyEvent>()).get())->DoEvent(&w, key, TShiftState{});
    EXPECT_EQ(key, 13);
    static_cast<TvpCloseQueryEvent *>(bridge("Short", vpEventClass<TvpCloseQueryEvent>()).get())->DoEvent(&w, canClose);
    EXPECT_FALSE(canClose);
    static_cast<TvpCanResizeEvent *>(bridge("Short", vpEventClass<TvpCanResizeEvent>()).get())
        ->DoEvent(&w, width, height, resize);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(r(), QStringLiteral("short"));
}

// A classic handler receives the arguments as one array and returns var
// arguments through it.
TEST_F(HostFixture, ClassicHandlerWritesVarArguments)
{
    // The classic handler gets all arguments as one array. Writing element 0 updates var parameter
    // x: with n = 1, Bump(n, 5) gives 6 and Bump(n, 10) gives 16.
    S.AddMethodClassic(QStringLiteral("procedure Bump(var x: Integer; by: Integer)"),
                       [](TObject *, TClass, const QString &Name, Variant &Params) {
                           VarArrayData *d = Params.MutableArrayData();
                           if (Name == QLatin1String("BUMP"))
                               d->Elements[0] = Variant(d->Elements[0].ToInt32() + d->Elements[1].ToInt32());
                           return Variant(int32_t(0));
                       });
    Run(QStringLiteral("var n: Integer; begin n := 1; Bump(n, 5); Bump(n, 10); end."));
    EXPECT_EQ(S.GetVariables(QStringLiteral("n")).ToInt32(), 16);
}

// Element and character accessors change the variable's own value.
TEST_F(HostFixture, AccessorsWriteInPlace)
{
    // Trace of r: a[1, 2] is 'x' and a[0, 0] is 5. v[1] is the first character, so 'abc' becomes
    // 'xbc'. VarType of the unassigned element e gives 1, so r is "x5xbc1".
    Run(QStringLiteral("var a, b, v: Variant; r: String; e: Variant;\n"
                       "begin a := VarArrayCreate([0, 1, 0, 2], varVariant); a[1, 2] := 'x'; a[0, 0] := 5;\n"
                       "  b := VarArrayCreate([0, 1, 0, 1, 0, 1, 0, 1], varVariant); e := b[0, 0, 0];\n"
                       "  v := 'abc'; v[1] := 'x';\n"
                       "  r := a[1, 2] + IntToStr(a[0, 0]) + v + IntToStr(VarType(e)); end."));
    EXPECT_EQ(VarToStr(S.GetVariables(QStringLiteral("r"))), QStringLiteral("x5xbc1"));
}
