// One main for every test program: a QApplication exists for the whole run,
// as it does in the program (with its last-resort handler), so windows,
// fonts and pictures work in tests.
#include "platform/forms/GuardedApplication.h"

#include <QFile>
#include <QtGlobal>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The address checker's defaults for every test program; ASAN_OPTIONS in the
// environment still overrides them (the test script turns leak checking off
// where the leak checker's tracer cannot run).
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1:abort_on_error=1";
}

namespace {

// Lists each skipped case with its reason once the run ends, on the output
// and, when QUIRAMOR_SKIP_LOG names a file, appended to it so that the test
// script can sum up every program's skips. The skips do not change the
// program's result: a program whose cases passed and some skipped passes,
// so that CTest shows its passes instead of one skip for the whole program
// (under CI a missing tool fails its case, tests/common/Missing.h).
class SkipReport : public ::testing::EmptyTestEventListener {
public:
    explicit SkipReport(std::string Program)
        : program(std::move(Program))
    {
    }
    int Count() const { return int(lines.size()); }

    void OnTestPartResult(const ::testing::TestPartResult &R) override
    {
        if (!R.skipped())
            return;
        // gtest holds its lock here: the running case is known from the
        // events around it, not asked for.
        std::vector<std::string> &reasons = inCase ? caseReasons : suiteReasons;
        if (std::find(reasons.begin(), reasons.end(), R.message()) == reasons.end()) // once, as from a loop
            reasons.push_back(R.message());
    }
    void OnTestSuiteEnd(const ::testing::TestSuite &) override { suiteReasons.clear(); }
    void OnTestStart(const ::testing::TestInfo &) override { inCase = true; }
    void OnTestEnd(const ::testing::TestInfo &T) override
    {
        inCase = false;
        if (T.result()->Skipped()) {
            std::string why;
            for (const std::string &r : caseReasons.empty() ? suiteReasons : caseReasons)
                why += (why.empty() ? "" : "; ") + r;
            lines.push_back(std::string("SKIPPED ") + T.test_suite_name() + '.' + T.name() + ": "
                            + (why.empty() ? std::string("(no reason given)") : why));
        }
        caseReasons.clear();
    }
    void OnTestProgramEnd(const ::testing::UnitTest &) override
    {
        if (lines.empty())
            return;
        std::string text;
        for (const std::string &l : lines)
            text += l + '\n';
        std::fputs(text.c_str(), stdout);
        std::printf("%s: %d case(s) skipped\n", program.c_str(), Count());
        std::fflush(stdout);
        const QString log = qEnvironmentVariable("QUIRAMOR_SKIP_LOG");
        if (log.isEmpty())
            return;
        QFile f(log);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::string prefixed;
            for (const std::string &l : lines)
                prefixed += program + ": " + l + '\n';
            f.write(prefixed.data(), qint64(prefixed.size())); // one write: programs run side by side
        }
    }

private:
    std::string program;
    bool inCase = false;
    std::vector<std::string> caseReasons, suiteReasons;
    std::vector<std::string> lines;
};

QtMessageHandler previousHandler = nullptr;

// The headless platform says, for every window raised or sized, that it
// cannot do so: thousands of lines that buried the one failure in CI's log.
void quietHeadlessPlatform(QtMsgType Type, const QMessageLogContext &Context, const QString &Message)
{
    if (Type == QtWarningMsg && Message.startsWith(QLatin1String("This plugin does not support ")))
        return;
    if (previousHandler)
        previousHandler(Type, Context, Message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Message)));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    previousHandler = qInstallMessageHandler(quietHeadlessPlatform);
    TGuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    auto *report = new SkipReport(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString());
    ::testing::UnitTest::GetInstance()->listeners().Append(report); // owned by gtest
    return RUN_ALL_TESTS();
}
