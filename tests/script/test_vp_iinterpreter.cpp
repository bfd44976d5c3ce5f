#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "script/vp_iinterpreter.h"
#include <gtest/gtest.h>

namespace {
// A script with the system functions, compiled from the text and run.
struct Runner {
    TvpScript S;
    explicit Runner(const QString &Lang = QStringLiteral("PascalScript")) { S.SyntaxType = Lang; S.AddRTTI(); }
    bool Compile(const QString &Text)
    {
        S.Lines = Text.split(QLatin1Char('\n'));
        return S.Compile();
    }
    void Run(const QString &Text)
    {
        ASSERT_TRUE(Compile(Text)) << S.ErrorMsg.toStdString() << " at " << S.ErrorPos.toStdString();
        S.Execute();
    }
    Variant Var(const QString &Name) { return S.GetVariables(Name); }
};
} // namespace

TEST(VpInterpreter, PascalSmoke)
{
    Runner r;
    r.Run(QStringLiteral("var a, i: Integer;\nbegin\n  a := 0;\n  for i := 1 to 10 do a := a + i;\nend."));
    EXPECT_EQ(r.Var(QStringLiteral("a")).ToInt32(), 55);
    EXPECT_EQ(r.Var(QStringLiteral("i")).ToInt32(), 10);
}
