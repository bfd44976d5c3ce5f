/*
 * Checks TScopeGuard, ScopedValue and RestoreOnExit. A guard runs its callable when its scope
 * ends, whether normally or by an exception, unless Dismiss was called first. The second test
 * shows that an exception thrown by the undo reaches the caller only when no other exception is
 * already in flight.
 */
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(ScopeGuard, UndoesOnEveryWayOutUnlessDismissed)
{
    QStringList log;
    {
        TScopeGuard g([&] { log << QStringLiteral("fim"); });
    }
    try {
        TScopeGuard g([&] { log << QStringLiteral("falha"); });
        throw Exception(QStringLiteral("x"));
    } catch (const Exception &) {
        log << QStringLiteral("pego");
    }
    {
        TScopeGuard g([&] { log << QStringLiteral("desfeito"); });
        g.Dismiss();
    }
    // "falha" comes before "pego": the guard runs while the stack unwinds, before the catch
    // handler. "desfeito" is absent because Dismiss cancelled it.
    EXPECT_EQ(log, (QStringList{QStringLiteral("fim"), QStringLiteral("falha"), QStringLiteral("pego")}));

    bool flag = false;
    {
        // ScopedValue sets the variable at once and puts its earlier value back when the scope
        // ends.
        auto set = ScopedValue(flag, true);
        EXPECT_TRUE(flag);
    }
    EXPECT_FALSE(flag);
    int counter = 3;
    try {
        // RestoreOnExit records 3 here and writes it back even though the throw skips any normal
        // exit.
        auto keep = RestoreOnExit(counter);
        counter = 9;
        throw Exception(QStringLiteral("x"));
    } catch (const Exception &) {
    }
    EXPECT_EQ(counter, 3);
}

TEST(ScopeGuard, AFailingUndoReachesTheCallerButNeverHidesTheFirstFailure)
{
    // Left normally: the undo's failure is the caller's.
    QString caught;
    try {
        // The undo throws from the guard's destructor, and the exception reaches this catch, so
        // that destructor must allow exceptions.
        TScopeGuard g([] { throw EWriteError(QStringLiteral("desfazer")); });
    } catch (const EWriteError &e) {
        caught = e.Message();
    }
    EXPECT_EQ(caught, QStringLiteral("desfazer"));
    // Left by a failure: that one goes on, the undo's is dropped.
    try {
        // During unwinding from EReadError, a second exception escaping a destructor would end the
        // process, so the guard has to drop the undo's EWriteError.
        TScopeGuard g([] { throw EWriteError(QStringLiteral("desfazer")); });
        throw EReadError(QStringLiteral("primeira"));
    } catch (const EReadError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("primeira"));
    }
}
