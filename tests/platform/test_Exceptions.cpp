/*
 * Checks that an exception caught by its base class still reports its own class name, and that its
 * message comes back both as a QString and as UTF-8 text from what().
 */
#include "platform/core/Exceptions.h"
#include <gtest/gtest.h>

TEST(Exceptions, CarryMessageAndClassName)
{
    try {
        throw EFOpenError(QStringLiteral("Não foi possível abrir \"x.ini\""));
    } catch (const EStreamError &e) {
        EXPECT_STREQ(e.ClassName(), "EFOpenError");
        EXPECT_EQ(e.Message(), QStringLiteral("Não foi possível abrir \"x.ini\""));
        EXPECT_STREQ(e.what(), "Não foi possível abrir \"x.ini\"");
    }
    EXPECT_THROW(AbstractError(), EAbstractError);
}
