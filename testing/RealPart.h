// A real part a test needs (a database server, a seeded database) that cannot start:
// under CI (environment variable CI set) the test fails, elsewhere it is skipped with the
// reason, so a machine without the part still runs the rest.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace portalix::test {

inline bool underCi() { return std::getenv("CI") != nullptr; }

}  // namespace portalix::test

// Ends the current test (or SetUp) for a part `what` that is not there because of `why`.
#define PORTALIX_REAL_PART_UNAVAILABLE(what, why)                                     \
    do {                                                                              \
        if (::portalix::test::underCi())                                              \
            GTEST_FAIL() << (what) << " did not start under CI: " << (why);           \
        else                                                                          \
            GTEST_SKIP() << (what) << " not available: " << (why);                    \
    } while (false)
