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
#include <QCryptographicHash>
#include <QHashFunctions>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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
// An input that keeps memory (a cache filled, a one-time table made) is run
// a second time straight away by libFuzzer, to look for a leak, and its
// clock starts again: an input of 6 s ran 12 s under -timeout=10 without a
// report. The runs of one input back to back (those that -runs= asks for
// too) count as one here, and when they pass -timeout together this
// handler reports the timeout as libFuzzer does.
namespace FuzzAlarm {
inline struct sigaction Fuzzer;
inline pthread_t InputThread;
inline std::atomic<bool> Forwarding{false};

// libFuzzer's flags that the report needs, read from the command line.
inline long Timeout = 1200;
inline int TimeoutExitCode = 70;
inline std::string ArtifactPrefix = "./";
inline std::string ExactArtifactPath;

// The input being run, and when its first run of those back to back began.
inline std::atomic<bool> Running{false};
inline std::atomic<bool> RunAgain{false};
inline std::atomic<int64_t> StartMs{0};
inline const uint8_t *Data = nullptr;
inline size_t Size = 0;

inline int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void ReadFlags()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    for (std::string arg; std::getline(in, arg, '\0');) {
        auto value = [&](const char *Name, std::string &To) {
            const size_t n = strlen(Name);
            if (arg.compare(0, n, Name) != 0)
                return false;
            To = arg.substr(n);
            return true;
        };
        std::string v;
        if (value("-timeout=", v))
            Timeout = atol(v.c_str());
        else if (value("-timeout_exitcode=", v))
            TimeoutExitCode = atoi(v.c_str());
        else if (value("-artifact_prefix=", v))
            ArtifactPrefix = v;
        else if (value("-exact_artifact_path=", v))
            ExactArtifactPath = v;
    }
}

// What libFuzzer's own timeout report says and leaves: the stack, the input
// written as timeout-<SHA-1> and the timeout's exit code.
[[noreturn]] inline void ReportTimeout(int64_t Seconds)
{
    if (!__sanitizer_acquire_crash_state())
        _Exit(TimeoutExitCode); // another report is under way
    fprintf(stderr, "==%d== ERROR: libFuzzer: timeout after %lld seconds (%s)\n", int(getpid()),
            static_cast<long long>(Seconds),
            RunAgain.load() ? "the input's runs back to back: libFuzzer ran it again to look for a leak"
                            : "the input's run");
    __sanitizer_print_stack_trace();
    fprintf(stderr, "SUMMARY: libFuzzer: timeout\n");
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const std::string path = !ExactArtifactPath.empty()
                                 ? ExactArtifactPath
                                 : ArtifactPrefix + "timeout-"
                                       + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
    if (FILE *f = fopen(path.c_str(), "wb")) {
        fwrite(Data, 1, Size, f);
        fclose(f);
        fprintf(stderr, "artifact_prefix='%s'; Test unit written to %s\n", ArtifactPrefix.c_str(), path.c_str());
    }
    fflush(stderr);
    _Exit(TimeoutExitCode);
}

inline void Forward(int Signal, siginfo_t *Info, void *Context)
{
    if (!pthread_equal(pthread_self(), InputThread)) {
        pthread_kill(InputThread, Signal);
        return;
    }
    // libFuzzer's own look at this run first: it reports a single run.
    Fuzzer.sa_sigaction(Signal, Info, Context);
    if (Running.load() && Timeout > 0) {
        const int64_t seconds = (NowMs() - StartMs.load()) / 1000;
        if (seconds >= Timeout)
            ReportTimeout(seconds);
    }
}
} // namespace FuzzAlarm

// Every input's run, made first thing in the target's callback: it puts the
// handler in front of libFuzzer's once libFuzzer's is in place (libFuzzer
// sets its handlers up after LLVMFuzzerInitialize) and keeps the input's
// clock.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size)
    {
        static bool installed = false;
        if (!installed)
            installed = Install();
        // Cheaper than keeping a copy of each input.
        static size_t lastHash = 0;
        static size_t lastSize = 0;
        static bool any = false;
        const size_t hash = qHashBits(data, size);
        const bool again = any && hash == lastHash && size == lastSize;
        any = true;
        lastHash = hash;
        lastSize = size;
        if (!again)
            FuzzAlarm::StartMs.store(FuzzAlarm::NowMs());
        FuzzAlarm::Data = data;
        FuzzAlarm::Size = size;
        FuzzAlarm::RunAgain.store(again);
        FuzzAlarm::Running.store(true);
        SlowForCheck();
    }
    ~FuzzInput() { FuzzAlarm::Running.store(false); }
    FuzzInput(const FuzzInput &) = delete;
    FuzzInput &operator=(const FuzzInput &) = delete;

private:
    static bool Install()
    {
        struct sigaction current = {};
        if (sigaction(SIGALRM, nullptr, &current) != 0 || !(current.sa_flags & SA_SIGINFO) || !current.sa_sigaction)
            return false;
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
        return true;
    }

    // For the fuzz stage's check that -timeout holds (tools/fuzz.sh):
    // QUIRAMOR_FUZZ_SLOW_INPUT_MS makes every input wait that long and keep
    // a little memory, as a slow input that fills a cache does. The blocks
    // libFuzzer counts during an input vary by one or two from run to run:
    // a single kept block was at times cancelled out, the input ran once
    // and the check failed.
    static void SlowForCheck()
    {
        static const long ms = qEnvironmentVariableIntValue("QUIRAMOR_FUZZ_SLOW_INPUT_MS");
        // Only the inputs libFuzzer times, not a target's warm-up.
        if (ms <= 0 || !FuzzAlarm::Forwarding.load())
            return;
        static std::vector<std::unique_ptr<char[]>> kept;
        for (int i = 0; i < 64; ++i)
            kept.push_back(std::make_unique<char[]>(16));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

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
    FuzzAlarm::ReadFlags();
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
