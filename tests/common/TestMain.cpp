// One main for every test program: a QApplication exists for the whole run,
// as it does in the program (with its last-resort handler), so windows,
// fonts and pictures work in tests.
#include "platform/forms/GuardedApplication.h"

#include <gtest/gtest.h>

// The address checker's defaults for every test program; ASAN_OPTIONS in the
// environment still overrides them (the test script turns leak checking off
// where the leak checker's tracer cannot run).
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1:abort_on_error=1";
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TGuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
