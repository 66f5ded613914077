/*
 * Checks that a ScopeGuard's callable runs when an exception leaves the scope but not after
 * Dismiss(), and that a FlagGuard puts back the value its flag had before, so guards on one flag
 * can nest.
 */
#include "platform/ScopeGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ScopeGuardTest, RunsOnExceptionAndNotWhenDismissed)
{
    int runs = 0;
    try {
        ScopeGuard guard([&] { ++runs; });
        throw std::runtime_error("x");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(runs, 1);
    {
        ScopeGuard guard([&] { ++runs; });
        guard.Dismiss();
    }
    EXPECT_EQ(runs, 1);
}

TEST(FlagGuardTest, RestoresThePreviousValueEvenThroughAnException)
{
    bool loading = false;
    try {
        FlagGuard outer(loading);
        EXPECT_TRUE(loading);
        {
            FlagGuard inner(loading);
            EXPECT_TRUE(loading);
        }
        EXPECT_TRUE(loading);  // the inner guard must not clear the outer one's flag
        // Unwinding ends the guards in reverse order: throwing puts back true, then outer puts
        // back false, which the check after the catch reads.
        FlagGuard throwing(loading);
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(loading);

    bool updating = true;
    {
        FlagGuard off(updating, false);
        EXPECT_FALSE(updating);
    }
    EXPECT_TRUE(updating);
}

}  // namespace
