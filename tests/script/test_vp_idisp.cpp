/*
 * Tests script calls on automation objects through IDispatch by giving scripts a recorder that
 * logs every Invoke. The Ole fixture registers the provider name "Test.Recorder", so
 * CreateOleObject in a script builds a TRecorder writing into the fixture's Log. Recorders hand
 * out ids by name on request and answer "Child" and "Range" with a new recorder sharing the same
 * log. Tests check the flags, argument count, argument order and result request of each call, the
 * text of an automation error, the 64-argument limit and an unknown provider name.
 */
#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "platform/os/Automation.h"
#include "platform/os/AutomationRegistry.h"
#include "script/vp_iinterpreter.h"
#include <gtest/gtest.h>

namespace {
// Records every call; "Child" and "Range" answer another recorder, the rest 7;
// any name beginning with "Bad" is unknown.
class TRecorder : public IDispatch {
public:
    // One logged Invoke, as seen by the recorder.
    struct Call {
        QString Member;
        uint16_t Flags;
        int ArgCount;
        bool WantsResult;
        QString FirstArg; // args[0]: the last argument
    };
    // Not owned; every recorder created from one fixture, including the child ones, appends to
    // this same vector.
    std::vector<Call> *Log;
    explicit TRecorder(std::vector<Call> *L) : Log(L) {}
    std::vector<QString> Names;
    // Ids are 1 plus the position in Names, and a name asked for twice gets a new id each time.
    int32_t GetIDsOfNames(const QString &name, int32_t &dispId) override
    {
        if (name.startsWith(QLatin1String("Bad"))) {
            dispId = -1;
            // Names starting with "Bad" fail with this code and an id of -1, which Invoke would
            // also reject.
            return int32_t(0x80020006u);
        }
        Names.push_back(name);
        dispId = int32_t(Names.size());
        return 0;
    }
    int32_t Invoke(int32_t dispId, uint16_t flags, const Variant *args, int argCount, Variant *result,
                   AutomationExceptionInfo &info) override
    {
        // Rejects ids this recorder never gave out; the Source set here is what the Errors test
        // looks for in the script's message.
        if (dispId < 1) {
            info.Source = QStringLiteral("Recorder");
            return int32_t(0x80020006u);
        }
        const QString name = Names[size_t(dispId - 1)];
        // Only a non-object first argument is kept as text, so passing a recorder as an argument
        // leaves FirstArg empty.
        Log->push_back({name, flags, argCount, result != nullptr, argCount && !args[0].IsDispatch() ? VarToStr(args[0]) : QString()});
        if (result) {
            if (name == QLatin1String("Child") || name == QLatin1String("Range"))
                *result = Variant(std::shared_ptr<IDispatch>(std::make_shared<TRecorder>(Log)));
            else
                *result = Variant(int32_t(7));
        }
        return 0;
    }
};

struct Ole : ::testing::Test {
    std::vector<TRecorder::Call> Log;
    TvpScript S;
    Ole()
    {
        // The factory captures this, so it is unregistered in the destructor before the fixture,
        // and with it Log, goes away.
        RegisterAutomationProvider(QStringLiteral("Test.Recorder"),
                                   [this] { return std::make_shared<TRecorder>(&Log); });
        S.AddRTTI();
    }
    ~Ole() override { UnregisterAutomationProvider(QStringLiteral("Test.Recorder")); }
    void Run(const QString &Body, const QString &Decl = QString())
    {
        // v always holds a fresh recorder, w and x are free for the body, and Decl adds any
        // further declarations.
        S.Lines = QStringList{QStringLiteral("var v, w, x: Variant; ") + Decl + QStringLiteral(" begin v := CreateOleObject('Test.Recorder'); ")
                              + Body + QStringLiteral(" end.")};
        // ASSERT inside a void helper returns from Run only; the test then sees an empty log.
        ASSERT_TRUE(S.Compile()) << S.ErrorMsg.toStdString();
        S.Execute();
    }
};
} // namespace

TEST_F(Ole, FlagsAndArguments)
{
    // Seven invocations: v.Range('A1', 2).Value := 5 is two, a get on Range and a put on the
    // recorder it returned. Assigning the object w to Sheet is logged with a different flag value
    // from assigning the plain True to Visible.
    Run(QStringLiteral("v.Visible := True; x := v.Count; v.Quit; w := v.Child; v.Sheet := w; v.Range('A1', 2).Value := 5;"));
    ASSERT_EQ(Log.size(), 7u);
    struct Want {
        const char *Member;
        uint16_t Flags;
        int Args;
        bool Result;
    } want[] = {{"Visible", 4, 1, false}, {"Count", 3, 0, true}, {"Quit", 1, 0, false}, {"Child", 3, 0, true},
                {"Sheet", 8, 1, false},   {"Range", 3, 2, true}, {"Value", 4, 1, false}};
    for (size_t i = 0; i < Log.size(); ++i) {
        EXPECT_EQ(Log[i].Member, QString::fromLatin1(want[i].Member)) << i;
        EXPECT_EQ(Log[i].Flags, want[i].Flags) << i;
        EXPECT_EQ(Log[i].ArgCount, want[i].Args) << i;
        EXPECT_EQ(Log[i].WantsResult, want[i].Result) << i;
    }
    // Arguments travel last first.
    EXPECT_EQ(Log[5].FirstArg, QStringLiteral("2"));
    // x received the 7 that the recorder returns for any member other than Child and Range.
    EXPECT_EQ(S.GetVariables(QStringLiteral("x")).ToInt32(), 7);
}

TEST_F(Ole, Errors)
{
    // The failing call raises out of Execute inside Run, so reaching FAIL means no exception was
    // thrown.
    try {
        Run(QStringLiteral("v.BadMember(1);"));
        FAIL();
    } catch (const Exception &e) {
        // The message names the code in hex and the member, and carries the Source from the
        // exception info on its own line.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("OLE error 80020006: BadMember: "))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\r\nSource        ::  Recorder")));
    }
    // Clear resets the script between runs so the next Run compiles a new program.
    S.Clear();
    QString args;
    // Builds "0, 1, ..., 64", a call with 65 arguments.
    for (int i = 0; i < 65; ++i)
        args += (i ? QStringLiteral(", ") : QString()) + QString::number(i);
    // 65 arguments must be refused.
    EXPECT_THROW(Run(QStringLiteral("v.Many(") + args + QStringLiteral(");")), Exception);
    S.Clear();
    Log.clear();
    // section with 0 to 63 keeps the first 64 arguments, which must pass through in a single
    // Invoke.
    Run(QStringLiteral("v.Many(") + args.section(QStringLiteral(", "), 0, 63) + QStringLiteral(");"));
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].ArgCount, 64);
    S.Clear();
    // Compiles because CreateOleObject only takes a string; the unknown name fails only when
    // executed.
    S.Lines = QStringList{QStringLiteral("var v: Variant; begin v := CreateOleObject('No.Such'); end.")};
    ASSERT_TRUE(S.Compile());
    EXPECT_THROW(S.Execute(), Exception);
}
