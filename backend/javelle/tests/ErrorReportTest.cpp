#include <functional>
// Error texts and the method convention of the provider operations.
#include <gtest/gtest.h>

#include <stdexcept>

#include "backend/javelle/ErrorReport.h"
#include "testing/SyslogSink.h"

namespace javelle::test {
namespace {

TEST(ErrorReportTest, SystemTextsOfCodes)
{
    struct Case {
        int32_t hr;
        const char* text;
    };
    const Case cases[] = {
        {platform::err::E_FAIL, "Unspecified error"},
        {platform::err::E_NOINTERFACE, "No such interface supported"},
        {platform::err::REGDB_E_CLASSNOTREG, "Class not registered"},
        {platform::err::CannotCreateObject, "ActiveX component can't create object"},
        {static_cast<int32_t>(0x800A01C9), "This key is already associated with an element of this collection"},
        {kJavaFailure, ""},
        {0x12345, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetErrorText(c.hr), c.text) << std::hex << c.hr;
}

TEST(ErrorReportTest, CErrCarriesMessageAndCode)
{
    CErr empty;
    EXPECT_EQ(empty.message(), "");
    EXPECT_EQ(empty.code(), 0);
    CErr e;
    e.FromHResult(platform::err::E_FAIL);
    EXPECT_EQ(e.message(), "Unspecified error");
    EXPECT_EQ(e.code(), 0) << "FromHResult leaves the code";
    CErr copy = CErr("text", kJavaFailure);
    CErr other = copy;
    EXPECT_EQ(other.message(), "text");
    EXPECT_EQ(other.code(), kJavaFailure);
}

// What reaches the caller of an operation for each kind of failure.
TEST(ErrorReportTest, MethodConventionRaisesEveryFailure)
{
    struct Case {
        const char* what;
        std::function<int()> work;
        int32_t number;
        const char* description;
    };
    const Case cases[] = {
        {"Java failure", [] () -> int { throw CErr("boom", kJavaFailure); }, kJavaFailure, "boom"},
        {"bridge failure with code 0", [] () -> int { throw CErr("Class not registered", 0); }, platform::err::E_FAIL,
         "Class not registered"},
        {"database failure", [] () -> int { throw platform::Error(-2147217865, "Provider", "no such table: X"); },
         -2147217865, "no such table: X"},
        {"other exception", [] () -> int { throw std::runtime_error("bad"); }, platform::err::E_FAIL, "bad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            BridgeMethod("Not Handled Test", c.work);
            ADD_FAILURE() << "returned as success";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.description(), c.description);
        }
    }
    EXPECT_EQ(BridgeMethod("Not Handled Test", [] { return 42; }), 42);
}

// A Java failure is logged with its message; any other failure with the operation's
// "Not Handled" text. Entries are errors under the product's source, category 7, event 2000.
TEST(ErrorReportTest, FailuresAreWrittenToTheEventLog)
{
    portalix::test::SyslogSink sink;
    EXPECT_THROW(BridgeMethod("Not Handled SetKeyValue", []() -> int { throw CErr("disk full", kJavaFailure); }),
                 platform::Error);
    EXPECT_THROW(BridgeMethod("Not Handled get_XMLTree", []() -> int { throw platform::Error(13, "x", "mismatch"); }),
                 platform::Error);
    auto entries = sink.entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& entry : entries) {
        EXPECT_NE(entry.find("Nexaris-Portalix"), std::string::npos) << entry;
        EXPECT_EQ(entry.rfind("<11>", 0), 0u) << "facility user, severity error: " << entry;
    }
    // Category 7, event 2000 lead the text, where operators filter by them.
    EXPECT_NE(entries[0].find("]: [category 7, event 2000]disk full"), std::string::npos) << entries[0];
    EXPECT_NE(entries[1].find("]: [category 7, event 2000]Not Handled get_XMLTree"), std::string::npos) << entries[1];
}

}  // namespace
}  // namespace javelle::test
