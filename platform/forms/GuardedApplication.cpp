/*
 * Passes each event on to QApplication::notify inside Guarded and returns what notify decided.
 */
#include "platform/forms/GuardedApplication.h"

#include "platform/forms/EventGuard.h"

bool TGuardedApplication::notify(QObject *Receiver, QEvent *Event)
{
    bool handled = false;
    Guarded([&] { handled = QApplication::notify(Receiver, Event); });
    return handled;
}
