/*
 * Checks that an exception thrown as a derived type and caught as RuntimeException keeps its
 * number, message and class name, and that a default NilObjectException has number 0.
 */
#include "platform/RuntimeException.h"

#include <gtest/gtest.h>

TEST(RuntimeExceptionTest, FamilyCarriesNumberMessageAndClassName)
{
    try {
        throw TypeMismatchException(QStringLiteral("Type Mismatch"));
    } catch (const RuntimeException &e) {
        EXPECT_EQ(e.ErrorNumber(), 13);
        EXPECT_EQ(e.Message(), QStringLiteral("Type Mismatch"));
        EXPECT_EQ(e.ClassName(), QStringLiteral("TypeMismatchException"));
        EXPECT_STREQ(e.what(), "Type Mismatch");
    }
    NilObjectException nil;
    EXPECT_EQ(nil.ClassName(), QStringLiteral("NilObjectException"));
    EXPECT_EQ(nil.ErrorNumber(), 0);
}
