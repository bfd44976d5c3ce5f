// The report runtime started once for a whole test program, before any case,
// as the program does at its start: reports are made only after it.
#include "report/runtime/lvxRuntimeStartup.h"

#include <gtest/gtest.h>

namespace {

class RuntimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { lvxRuntimeStartup(); }
};

[[maybe_unused]] ::testing::Environment *const runtimeEnvironment =
    ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

} // namespace
