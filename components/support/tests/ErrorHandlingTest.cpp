#include <gtest/gtest.h>

#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/UserLib.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "ErrorText.h"
#include "RecordingLog.h"

using namespace platform;
using namespace support;
using namespace supporttest;

namespace {

// The expected text of one block has the number in upper-case hex with no leading zeros, and a
// period is added after the description even when the description already ends in one.
std::string block(const std::string& desc, const std::string& number, const std::string& method)
{
    return CRLF + "ERROR 0x" + number + CRLF + " METHOD: " + method + CRLF + " DESC: " + desc + "." + CRLF;
}

class ErrorHandling : public ::testing::Test {
protected:
    // g_entries and g_logFails are inline globals shared by every test, so each test starts with
    // an empty log that does not fail.
    void SetUp() override
    {
        g_entries.clear();
        g_logFails = false;
    }
};

}  // namespace

TEST_F(ErrorHandling, FormatMessageBlocks)
{
    // Traced: -1 prints as FFFFFFFF because its 32 bits are read as unsigned, -2147217900 prints
    // as 80040E14, and 91 prints as 5B. With no info there is no INFO line, while Null info and
    // Empty info both write an empty INFO line.
    struct Case {
        std::string description;
        int32_t number;
        Info info;
        std::string expected;
    } cases[] = {
        {"D", 5, std::nullopt, block("D", "5", "M")},
        {"", -1, std::nullopt, block("", "FFFFFFFF", "M")},
        {"ends.", static_cast<int32_t>(0x80040000), std::nullopt, block("ends.", "80040000", "M")},
        {"x", -2147217900, Variant("X"), block("x", "80040E14", "M") + " INFO: X." + CRLF},
        {"x", 0, Variant::null(), block("x", "0", "M") + " INFO: ." + CRLF},
        {"x", 91, Variant(), block("x", "5B", "M") + " INFO: ." + CRLF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Err_FormatMessage(c.description, c.number, "M", c.info), c.expected) << c.description;
}

TEST_F(ErrorHandling, RaiseWrapsOneBlockPerHandlerAndKeepsNumberAndSource)
{
    // Each of the three nested handlers calls Err_Raise, which puts the description it caught
    // inside a new block. The outer text therefore holds the middle block, which holds the inner
    // one, while number 5 and source Pellion.dll stay as thrown.
    auto inner = [] {
        try {
            throw Error(5, "Pellion.dll", "D");
        } catch (...) {
            Err_Raise("Inner.M");
        }
    };
    auto middle = [&] {
        try {
            inner();
        } catch (...) {
            Err_Raise("Middle.M", Variant("X"));
        }
    };
    try {
        try {
            middle();
        } catch (...) {
            Err_Raise("Outer.M");
        }
        // This line is reached only if Err_Raise returned instead of raising.
        FAIL() << "Err_Raise returned with a current error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 5);
        EXPECT_EQ(e.source(), "Pellion.dll");
        std::string innerBlock = block("D", "5", "Inner.M");
        std::string middleBlock = CRLF + "ERROR 0x5" + CRLF + " METHOD: Middle.M" + CRLF + " DESC: " + innerBlock + "." +
                                  CRLF + " INFO: X." + CRLF;
        EXPECT_EQ(e.description(), CRLF + "ERROR 0x5" + CRLF + " METHOD: Outer.M" + CRLF + " DESC: " + middleBlock + "." + CRLF);
    }
    // The log entry of each level holds the raised text wrapped once more.
    ASSERT_EQ(g_entries.size(), 3u);
    EXPECT_EQ(g_entries[0].message, CRLF + "ERROR 0x5" + CRLF + " METHOD: Inner.M" + CRLF + " DESC: " + block("D", "5", "Inner.M") +
                                        "." + CRLF);
    // Type 0 marks an error entry, and the entry's source is the error's source, not the method
    // name.
    EXPECT_EQ(g_entries[0].type, 0);
    EXPECT_EQ(g_entries[0].source, "Pellion.dll");
}

TEST_F(ErrorHandling, RaiseWithoutCurrentErrorDoesNothing)
{
    // With no error in flight, Err_Raise neither raises nor writes to the log.
    Err_Raise("M");
    EXPECT_TRUE(g_entries.empty());
}

TEST_F(ErrorHandling, FailingLogDoesNotReplaceTheError)
{
    g_logFails = true;
    try {
        try {
            throw Error(13, "src", "Type mismatch");
        } catch (...) {
            Err_Raise("M");
        }
        FAIL() << "Err_Raise returned with a current error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 13);
        EXPECT_EQ(e.description(), block("Type mismatch", "D", "M"));
    }
}

TEST_F(ErrorHandling, WarningWithoutCurrentErrorIsANote)
{
    // With no error in flight, the entry is a type 1 note whose source is the method name and
    // whose block carries number 0.
    Err_LogWarning("Lib_SQL.Sql_GetRecordsAsDictionary");
    ASSERT_EQ(g_entries.size(), 1u);
    EXPECT_EQ(g_entries[0].type, 1);
    EXPECT_EQ(g_entries[0].source, "Lib_SQL.Sql_GetRecordsAsDictionary");
    EXPECT_EQ(g_entries[0].message, block("Not an actual error", "0", "Lib_SQL.Sql_GetRecordsAsDictionary"));
}

TEST_F(ErrorHandling, RaiseRecordRaisesItUnchanged)
{
    try {
        // Every field of the record is raised unchanged, with no block added and no log entry.
        Err_RaiseRecord(ErrorRecord{-1, "Omrial.DRecordset", "bad", "h.chm", 7});
        FAIL() << "Err_RaiseRecord returned";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), -1);
        EXPECT_EQ(e.description(), "bad");
        EXPECT_EQ(e.helpFile(), "h.chm");
        EXPECT_EQ(e.helpContext(), 7);
    }
    EXPECT_TRUE(g_entries.empty());
}

TEST_F(ErrorHandling, CreationFailuresReportTheirTexts)
{
    try {
        // An unknown ProgID raises CannotCreateObject, and the INFO line names the failed
        // creation.
        Gen_GetComponent("No.SuchClass");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::CannotCreateObject);
        EXPECT_NE(e.description().find(" INFO: CreateObject(No.SuchClass) failed." + CRLF), std::string::npos);
    }
    try {
        // Outside an object context, UL_CreateUO raises with the source Corvane.dll and a block of
        // its own.
        UL_CreateUO("jd");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040000));
        EXPECT_EQ(e.source(), "Corvane.dll");
        EXPECT_EQ(e.description(), block("Unable to get object context", "80040000", "Lib_UserLib.UL_CreateUO"));
    }
}
