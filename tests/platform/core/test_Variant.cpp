#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"
#include <gtest/gtest.h>

TEST(Variant, FastPathsKeepKinds)
{
    EXPECT_EQ((Variant(2) + Variant(3)).VarType(), varInteger);
    EXPECT_EQ((Variant(2) + Variant(3)).RawInt32(), 5);
    EXPECT_EQ((Variant(1.5) * Variant(2.0)).RawDouble(), 3.0);
}
