#pragma once
// What every fuzz target shares: a headless application (fonts and pictures
// need one, as in the program), quiet Qt warnings, and the input as bytes.
// A target feeds the input to one reader and accepts only the project's own
// exceptions; anything else (a crash, a sanitizer report, another exception,
// a hang) is a finding. Message boxes answer at once (a font's checksum
// warning would otherwise wait for a click).
#include "platform/core/Exceptions.h"
#include "platform/forms/Dialogs.h"
#include "platform/graphics/FontService.h"
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>

// Ends the process at exit before any static made so far is destroyed
// (exit handlers run in reverse order): a target whose set-up makes
// process-wide objects after FuzzInitApplication (the report unit's hidden
// form, for one, which must not outlive the application) calls it again.
// The directory a target works in, when it has one (below).
inline QString &FuzzWorkDirectory()
{
    static QString path;
    return path;
}

inline void FuzzEndBeforeStatics()
{
    atexit([] {
        fflush(nullptr);
        // Its own destructor never runs: the process ends here.
        if (!FuzzWorkDirectory().isEmpty() && QDir::setCurrent(QDir::rootPath()))
            QDir(FuzzWorkDirectory()).removeRecursively();
        _Exit(0);
    });
}

// A target whose input writes files works in a directory of its own, made
// for the run; its path.
inline QString FuzzWorkInOwnDirectory()
{
    static QTemporaryDir home;
    if (!home.isValid() || !QDir::setCurrent(home.path()))
        abort();
    FuzzWorkDirectory() = home.path();
    return home.path();
}

inline void FuzzStartRinging();

inline void FuzzInitApplication()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg)
            fprintf(stderr, "%s\n", qPrintable(message));
    });
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    (void)app; // lives for the whole run
    // At the end of a run, Qt's font engines are torn down before the font
    // service's static cache could release its faces, which crashes inside
    // Qt; the process ends here instead, before any static is destroyed.
    // libFuzzer reports findings (crashes, leaks, timeouts) through _Exit
    // or abort, never through this path.
    TFontService::Instance();
    FuzzEndBeforeStatics();
    SetMessageBoxHook([](const QString &, const QString &, unsigned) { return int(IDNO); });
    FuzzStartRinging();
}

// libFuzzer's -timeout is an interval alarm whose handler acts only in the
// thread that runs the inputs; the kernel gives the signal to any thread
// that does not block it (libFuzzer's memory thread, a Qt thread, an
// export's worker), where it was dropped and a hanging input never timed
// out. A handler in front of libFuzzer's passes an alarm taken elsewhere on
// to the input's thread, whose stack libFuzzer then prints with its timeout
// report. libFuzzer also looks at the time only when its alarm comes, every
// timeout / 2 + 1 seconds and not from the input's start, so an input could
// run half as long again unreported: a thread of ours rings the input's
// thread every second as well.
namespace FuzzAlarm {
inline struct sigaction Fuzzer;
inline pthread_t InputThread;
inline std::atomic<bool> Forwarding{false};

inline void Forward(int Signal, siginfo_t *Info, void *Context)
{
    if (!pthread_equal(pthread_self(), InputThread))
        pthread_kill(InputThread, Signal);
    else
        Fuzzer.sa_sigaction(Signal, Info, Context);
}
} // namespace FuzzAlarm

// Called at the start of every input; it acts once libFuzzer's handler is
// in place (libFuzzer sets its handlers up after LLVMFuzzerInitialize).
inline void FuzzStartInput()
{
    static bool installed = false;
    if (installed)
        return;
    struct sigaction current = {};
    if (sigaction(SIGALRM, nullptr, &current) != 0 || !(current.sa_flags & SA_SIGINFO) || !current.sa_sigaction)
        return;
    FuzzAlarm::Fuzzer = current;
    FuzzAlarm::InputThread = pthread_self();
    struct sigaction forward = {};
    forward.sa_sigaction = FuzzAlarm::Forward;
    // The rings must not fail the input's waits and reads.
    forward.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&forward.sa_mask);
    if (sigaction(SIGALRM, &forward, nullptr) != 0)
        abort();
    FuzzAlarm::Forwarding.store(true);
    installed = true;
}

// The ringing thread is made with the application, before the first input:
// a thread made during an input is memory that the input keeps, which
// libFuzzer reads as a possible leak and runs that input again to check.
// It rings only once the handler in front of libFuzzer's is in place.
inline void FuzzStartRinging()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (FuzzAlarm::Forwarding.load())
                pthread_kill(FuzzAlarm::InputThread, SIGALRM);
        }
    }).detach();
}

inline QByteArray FuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

#define QUIRAMOR_FUZZ_INIT                                          \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)            \
    {                                                               \
        FuzzInitApplication();                                      \
        return 0;                                                   \
    }
