/*
 * Checks that failures thrown from guarded code end as message boxes instead of escaping. Guarded
 * and GuardSlot wrap calls directly, TButton click handlers and timer slots run through them, and
 * an exception from an object's event() is caught at application level. A fixture hook stands in
 * for the real box and records each text with its icon bits, so nothing modal opens.
 */
#include "platform/core/Exceptions.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/EventGuard.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace {

class EventGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Returning IDOK acts as a user pressing OK, and the icon bits are masked out of the flags
        // for the later check against MB_ICONERROR.
        SetMessageBoxHook([this](const QString &Text, const QString &, unsigned Flags) {
            Boxes << Text;
            Icons << (Flags & 0xF0);
            return IDOK;
        });
    }
    // Clearing the hook puts real boxes back for tests that read them.
    void TearDown() override { SetMessageBoxHook({}); }
    QStringList Boxes;
    QList<unsigned> Icons;
};

// An object whose every event fails, the way a handler without a guard
// would let a failure out.
class TFailingObject : public QObject {
public:
    bool event(QEvent *) override { throw EConvertError(QStringLiteral("falhou no evento")); }
};

TEST_F(EventGuardTest, FailuresShowTheirTextAndTheProgramGoesOn)
{
    const struct {
        std::function<void()> Step;
        bool Ran;
        QStringList Boxes;
    } cases[] = {
        {[] { throw EConvertError(QStringLiteral("'x' não é um número")); }, false,
         {QStringLiteral("'x' não é um número")}},
        {[] { throw EAbort(); }, false, {}},
        {[] { throw std::bad_alloc(); }, false, {QStringLiteral("Memória insuficiente")}},
        {[] { throw std::runtime_error("sem disco"); }, false, {QStringLiteral("sem disco")}},
        {[] { throw 42; }, false, {QStringLiteral("Erro desconhecido")}},
        {[] {}, true, {}},
    };
    for (const auto &c : cases) {
        Boxes.clear();
        // Guarded returns true only when the step finished. EAbort ends the step with no box, and
        // a thrown type it does not know gets a generic text.
        EXPECT_EQ(Guarded(c.Step), c.Ran);
        EXPECT_EQ(Boxes, c.Boxes);
    }
    Boxes.clear();
    // The value form returns the given fallback when the call throws, and otherwise the call's own
    // result.
    EXPECT_EQ(Guarded(7, [] () -> int { throw Exception(QStringLiteral("x")); }), 7);
    EXPECT_EQ(Guarded(7, [] { return 3; }), 3);
}

TEST_F(EventGuardTest, SlotsButtonsAndTimersOfTheProgramAreGuarded)
{
    // A guarded slot takes the signal's leading arguments it asks for.
    QPushButton raw;
    QString seen;
    // The lambda takes clicked's bool, and a plain, non-checkable button reports unchecked, hence
    // "off".
    QObject::connect(&raw, &QPushButton::clicked, &raw, GuardSlot([&](bool Checked) {
        seen = Checked ? QStringLiteral("on") : QStringLiteral("off");
        throw Exception(QStringLiteral("falha no botão"));
    }));
    raw.click();
    EXPECT_EQ(seen, QStringLiteral("off"));

    // A framework button's click handler.
    TButton button;
    button.OnClick = [](TObject *) { throw EConvertError(QStringLiteral("falha no clique")); };
    static_cast<QPushButton *>(button.Widget())->click();

    // A timer's tick.
    bool ticked = false;
    QTimer::singleShot(0, &raw, GuardSlot([&] {
        ticked = true;
        throw Exception(QStringLiteral("falha no relógio"));
    }));
    QApplication::processEvents();
    EXPECT_TRUE(ticked);

    // What a handler let through stops at the application's own handler.
    TFailingObject failing;
    // Qt takes ownership of a posted event, and the throw from event() happens inside the
    // processEvents call below.
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QApplication::processEvents();

    // Only the texts of exceptions that left a handler are listed here, in the order the handlers
    // ran.
    EXPECT_EQ(Boxes, (QStringList{QStringLiteral("falha no botão"), QStringLiteral("falha no clique"),
                                  QStringLiteral("falha no relógio"), QStringLiteral("falhou no evento")}));
    for (unsigned icon : Icons)
        EXPECT_EQ(icon, unsigned(MB_ICONERROR));
}

} // namespace
