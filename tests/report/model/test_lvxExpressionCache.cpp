/*
 * Tests the expression cache, which turns each expression text into a numbered function (lv3f0,
 * lv3f1, …) in its script, compiles it once and calls it again on later evaluations. The fixture
 * builds a main script with RTTI and a cache bound to it, and sends every evaluation through the
 * main script so expressions can see its variables. The tests cover each script language, failed
 * compiles that return null plus a message and take no number, run-time errors returned as text,
 * an unknown language raising, keys that depend on case sensitivity and on the running procedure,
 * and thousands of entries.
 */
#include "report/model/lvxClass.h"
#include "report/model/lvxRes.h"
#include "script/vp_iinterpreter.h"
#include <gtest/gtest.h>

namespace {
// Main is declared before C so it is built first; members are built in declaration order, so &Main
// points at a live script when C is set up.
struct Cache {
    TvpScript Main;
    TlvxExpressionCache C{&Main};
    Cache(const QString &Language = QStringLiteral("PascalScript"))
    {
        Main.AddRTTI();
        C.SetScriptLanguage(Language);
    }
    // Main is passed as the calling script, which is how the X added in the key test is found.
    Variant Calc(const QString &Expr, QString &Error) { return C.Calc(Expr, Error, &Main); }
};
} // namespace

TEST(LvxExpressionCache, EachLanguageGeneratesOneFunctionCompiledOnce)
{
    // The lowercase pascalscript entry shows that the language name is matched without regard to
    // case.
    for (const char *language : {"PascalScript", "C++Script", "BasicScript", "JScript", "pascalscript"}) {
        SCOPED_TRACE(language);
        Cache cache{QLatin1String(language)};
        QString error;
        EXPECT_EQ(cache.Calc(QStringLiteral("1 + 2"), error).ToInt32(), 3);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // The first expression of a fresh cache takes number 0.
        EXPECT_NE(cache.C.Script()->FindLocal(QStringLiteral("lv3f0")), nullptr);
        // A second evaluation calls the function: the text is not compiled
        // again (broken text here would fail a compile).
        cache.C.Script()->Lines = QStringList{QStringLiteral("this does not compile")};
        EXPECT_EQ(cache.Calc(QStringLiteral("1 + 2"), error).ToInt32(), 3);
        EXPECT_TRUE(error.isEmpty());
        // A count of 1 shows that the second evaluation found the cached entry and added none.
        EXPECT_EQ(cache.C.Count(), 1);
    }
}

TEST(LvxExpressionCache, FailedCompileGivesNullAndReusesTheNumber)
{
    Cache cache;
    QString error;
    EXPECT_TRUE(cache.Calc(QStringLiteral("1 +"), error).IsNull());
    // The message is the clExprError resource, then the quoted expression, a colon and the
    // compiler's text.
    EXPECT_TRUE(error.startsWith(lvxResources()->Get(QStringLiteral("clExprError")) + QStringLiteral(" '1 +': ")))
        << error.toStdString();
    EXPECT_EQ(cache.C.Count(), 0);
    EXPECT_EQ(cache.C.Script()->FindLocal(QStringLiteral("lv3f0")), nullptr);
    // Failed compiles are not cached: the next expression takes number 0.
    EXPECT_EQ(cache.Calc(QStringLiteral("2 * 3"), error).ToInt32(), 6);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_NE(cache.C.Script()->FindLocal(QStringLiteral("lv3f0")), nullptr);
    // And the bad one fails again, cleanly.
    EXPECT_TRUE(cache.Calc(QStringLiteral("1 +"), error).IsNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(cache.C.Count(), 1);
}

TEST(LvxExpressionCache, EvaluationErrorComesBackAsMessage)
{
    Cache cache;
    QString error;
    // Division by zero compiles but fails when run; the failure comes back in Error, not as an
    // exception, and without the compile-error prefix.
    EXPECT_NO_THROW(cache.Calc(QStringLiteral("1 div 0"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.startsWith(lvxResources()->Get(QStringLiteral("clExprError"))));
    // The main script's procedure bookkeeping is back on afterwards.
    EXPECT_TRUE(cache.Main.MainProg);
}

TEST(LvxExpressionCache, UnknownLanguageRaises)
{
    Cache cache{QStringLiteral("Cobol")};
    QString error;
    // An unknown language throws instead of filling Error.
    EXPECT_THROW(cache.Calc(QStringLiteral("1"), error), Exception);
}

TEST(LvxExpressionCache, KeysFollowCaseAndRunningProcedure)
{
    Cache cache;
    cache.Main.AddVariable(QStringLiteral("X"), QStringLiteral("Integer"), Variant(int32_t(4)));
    QString error;
    EXPECT_EQ(cache.Calc(QStringLiteral("x + 1"), error).ToInt32(), 5);
    EXPECT_EQ(cache.Calc(QStringLiteral("X + 1"), error).ToInt32(), 5);
    // With case counting, the two texts are two keys and two functions, yet both read the same
    // variable X.
    EXPECT_EQ(cache.C.Count(), 2);

    cache.C.Clear();
    cache.C.SetCaseSensitive(false);
    EXPECT_EQ(cache.Calc(QStringLiteral("x + 1"), error).ToInt32(), 5);
    EXPECT_EQ(cache.Calc(QStringLiteral("X + 1"), error).ToInt32(), 5);
    // With case off, the second text matches the first key.
    EXPECT_EQ(cache.C.Count(), 1);
    // Numbering restarted with Clear.
    EXPECT_NE(cache.C.Script()->FindLocal(QStringLiteral("lv3f0")), nullptr);

    // Inside a running event handler the key carries the handler's name.
    cache.Main.FProgRunning = &cache.Main;
    cache.Main.FProgName = QStringLiteral("Memo1OnBeforePrint");
    EXPECT_EQ(cache.Calc(QStringLiteral("x + 1"), error).ToInt32(), 5);
    // The same text under a running procedure name is a new key, so it becomes lv3f1.
    EXPECT_EQ(cache.C.Count(), 2);
    EXPECT_NE(cache.C.Script()->FindLocal(QStringLiteral("lv3f1")), nullptr);
    // Reset so the main script no longer looks as if a procedure is running.
    cache.Main.FProgRunning = nullptr;
}

TEST(LvxExpressionCache, KeysMetAgainAfterTheCaseChangesAreFoundFirstComeFirst)
{
    // Two keys that become equal when case stops counting both stay; the one
    // first in the old order is found, and numbering goes on after both.
    Cache cache;
    QString error;
    EXPECT_EQ(cache.Calc(QStringLiteral("'a'"), error).ToString(), QStringLiteral("a"));
    EXPECT_EQ(cache.Calc(QStringLiteral("'A'"), error).ToString(), QStringLiteral("A"));
    cache.C.SetCaseSensitive(false);
    // The result is A, not a: the entry made for 'A' is the one found, and no entry is added.
    EXPECT_EQ(cache.Calc(QStringLiteral("'a'"), error).ToString(), QStringLiteral("A"));
    EXPECT_EQ(cache.C.Count(), 2);
    EXPECT_EQ(cache.Calc(QStringLiteral("'b'"), error).ToString(), QStringLiteral("b"));
    // Numbering continues after both old entries, so 'b' becomes lv3f2.
    EXPECT_NE(cache.C.Script()->FindLocal(QStringLiteral("lv3f2")), nullptr);
    cache.C.SetCaseSensitive(true);
    EXPECT_EQ(cache.Calc(QStringLiteral("'a'"), error).ToString(), QStringLiteral("a"));
    // With case counting again, 'a' gives a, and a count of 3 shows that a new entry was made for
    // it.
    EXPECT_EQ(cache.C.Count(), 3);
}

TEST(LvxExpressionCache, ThousandsOfExpressionsEachFindTheirOwnFunction)
{
    // As a memo of many distinct expressions makes them, failures between.
    Cache cache;
    QString error;
    constexpr int kExpressions = 3000;
    // The second round repeats every text, so each one must be found rather than added, and the
    // count stays at 3000.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kExpressions; ++i) {
            EXPECT_EQ(cache.Calc(QString::number(i) + QStringLiteral(" * 2"), error).ToInt32(), i * 2);
            // Indexes 0, 500 and so on up to 2500 add a broken expression between good ones; such
            // failures must take no number.
            if (i % 500 == 0) {
                EXPECT_TRUE(cache.Calc(QString::number(i) + QStringLiteral(" +"), error).IsNull());
            }
        }
    EXPECT_EQ(cache.C.Count(), kExpressions);
    // 3000 entries numbered from 0 end at lv3f2999.
    EXPECT_NE(cache.C.Script()->FindLocal(QStringLiteral("lv3f") + QString::number(kExpressions - 1)), nullptr);
    EXPECT_EQ(cache.C.Script()->FindLocal(QStringLiteral("lv3f") + QString::number(kExpressions)), nullptr);
}
