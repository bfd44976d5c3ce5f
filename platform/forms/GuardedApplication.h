#pragma once
// The Qt application of the program and of the tests: the last stand before
// the event loop. A handler that let a failure through is shown by the
// default handler (EventGuard.h) here, so that nothing reaches Qt's loop.
#include <QApplication>

class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *Receiver, QEvent *Event) override;
};
