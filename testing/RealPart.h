// RealPart: what a test does when a real part it needs (a database server, slapd, the
// JVM, a display) cannot start. Outside CI the test is skipped with the reason, so a
// developer without the part can still run the rest. Under CI (the environment variable
// CI set, as CI services and .ci/run set it) the test fails instead: a CI machine that
// lacks the part must not pass by running nothing.
//
//     if (!cluster)
//         PORTALIX_REQUIRE_REAL_PART("PostgreSQL not available: " << why);
//
// A ctest SKIP_REGULAR_EXPRESSION can match "(skipped: CI is not set)", which only a skip
// prints. Like GTEST_SKIP and GTEST_FAIL it returns from the current function, so it belongs in
// a test body, SetUp, SetUpTestSuite or an Environment's SetUp.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace portalix_testing {

// Whether the tests run under CI: CI set to anything but "", "0" or "false".
inline bool underCi()
{
    const char* ci = std::getenv("CI");
    if (!ci)
        return false;
    std::string_view v(ci);
    return !v.empty() && v != "0" && v != "false";
}

}  // namespace portalix_testing

#define PORTALIX_REQUIRE_REAL_PART(message)                                                          \
    do {                                                                                             \
        if (::portalix_testing::underCi())                                                           \
            GTEST_FAIL() << message << " (CI is set: a real part that cannot start fails the test)"; \
        else                                                                                         \
            GTEST_SKIP() << message << " (skipped: CI is not set)";                                  \
    } while (0)
