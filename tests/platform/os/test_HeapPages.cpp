#include "platform/os/HeapPages.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char *kProbeOut = "QUIRAMOR_HEAP_PROBE";

// A variable as the process was started with it (not as changed since), or
// "(none)". (The C library rewrites its own settings' text in place, so
// only our marker is read this way.)
QByteArray StartedWith(const QByteArray &Name)
{
    QFile f(QStringLiteral("/proc/self/environ"));
    if (!f.open(QIODevice::ReadOnly))
        return "(unreadable)";
    for (const QByteArray &entry : f.readAll().split('\0'))
        if (entry.startsWith(Name + '='))
            return entry.mid(Name.size() + 1);
    return "(none)";
}

QByteArray Now(const char *Name)
{
    const char *v = std::getenv(Name);
    return v ? QByteArray(v) : QByteArray("(none)");
}

bool KernelOffersLargePages()
{
    QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mode = f.readAll();
    return mode.contains("[always]") || mode.contains("[madvise]");
}

} // namespace

// The other half of the test below: a copy of this program, started by it,
// calls the restart as a program's main does and writes down what it saw.
// Run on its own it has nothing to do.
TEST(HeapPages, ProbeIfAsked)
{
    const QByteArray out = Now(kProbeOut);
    if (out == "(none)")
        return;
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    std::vector<std::string> args;
    for (const QByteArray &a : cmdline.readAll().split('\0'))
        if (!a.isEmpty())
            args.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    RestartWithLargeHeapPages(argv.data());
    QFile f(QString::fromLocal8Bit(out));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("now=" + Now("GLIBC_TUNABLES")
            + "\nrestarted=" + (StartedWith("QUIRAMOR_HEAP_RESTARTED") != "(none)" ? "1" : "0")
            + "\nmarker=" + Now("QUIRAMOR_HEAP_RESTARTED") + "\n");
}

// The program starts itself again once, with large heap pages asked for, and
// then puts the environment back as it was given, so that what it starts
// (a mail program, the printing system) is not changed; a setting of the
// user's own for the same thing is left alone.
TEST(HeapPages, RestartsOnceAndGivesTheEnvironmentBack)
{
    if (!KernelOffersLargePages())
        GTEST_SKIP() << "the kernel offers no large pages here";
    struct Case {
        const char *given; // nullptr: unset
        QByteArray now, restarted;
    } cases[] = {
        {nullptr, "(none)", "1"},
        {"glibc.malloc.tcache_count=7", "glibc.malloc.tcache_count=7", "1"},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0", "0"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given ? c.given : "(unset)");
        const QString file = dir.filePath(QStringLiteral("probe.txt"));
        QFile::remove(file);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("GLIBC_TUNABLES"));
        if (c.given)
            env.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(c.given));
        env.insert(QString::fromLatin1(kProbeOut), file);
        // The probe is about its start, not its leaks: the leak checker's
        // own tracer must not decide its exit code.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=HeapPages.ProbeIfAsked")});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().toStdString(),
                  ("now=" + c.now + "\nrestarted=" + c.restarted + "\nmarker=(none)\n")
                      .toStdString());
    }
}
