#pragma once
// Cases that need something from outside the program (a validator, the
// office, a server, a locale): where it is missing the case is reported
// skipped with the reason, never passed. Under CI (CI=true) the test script
// installs every tool and starts every server, so there a missing one fails
// the case instead.
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>
#include <string>

namespace testtools {

inline bool InCI()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

inline bool HasTool(const char *Name)
{
    return !QStandardPaths::findExecutable(QLatin1String(Name)).isEmpty();
}

// Marks the running case skipped for Why (failed under CI). The checks
// before and after it still count: a later failure fails the case. Called
// from SetUp, it keeps the test body from running.
inline void Missing(const std::string &Why)
{
    if (InCI())
        [&] { FAIL() << Why << " (CI=true: tools/test.sh installs every tool and starts every server)"; }();
    else
        [&] { GTEST_SKIP() << Why; }();
}

// True when the program is on the PATH; otherwise the case is marked as
// Missing says and the caller leaves out the checks that need the program.
inline bool NeedTool(const char *Name)
{
    if (HasTool(Name))
        return true;
    Missing(std::string(Name) + " is not installed (tools/install-deps.sh installs it)");
    return false;
}

} // namespace testtools

// Leaves the calling (void) function when Name is missing; see NeedTool.
#define REQUIRE_TOOL(Name)                                                                                            \
    if (!::testtools::NeedTool(Name))                                                                                 \
    return

// Leaves the calling (void) function with the case skipped for Why (failed
// under CI).
#define SKIP_MISSING(Why)                                                                                             \
    do {                                                                                                              \
        ::testtools::Missing(Why);                                                                                    \
        return;                                                                                                       \
    } while (false)
