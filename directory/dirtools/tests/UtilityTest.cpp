// The directory utility against slapd, and against the scripted client for what slapd
// does not show (a Version attribute under cn=Monitor, the port given to the library).
#include "directory/dirbridge/ErrorContext.h"
#include "directory/dirbridge/tests/SlapdTest.h"
#include "directory/dirtools/Utility.h"
#include "platform/automation/ClassRegistry.h"

using dirtools::Utility;
using directory_test::errorOf;
using directory_test::EventCapture;
using directory_test::server;
using directory_test::SlapdServer;
using profacet::BStr;

// Every test gets a fresh Utility. port() is a function because slapd's port is known only once
// the server runs.
class UtilityOnSlapd : public directory_test::SlapdTest {
protected:
    BStr hostName = std::string("127.0.0.1");
    BStr port() const { return std::to_string(server().port()); }
    BStr rdn = std::string("o=Org");
    BStr user = std::string(SlapdServer::managerDn);
    BStr password = std::string(SlapdServer::managerPassword);
    Utility utility;
};

TEST_F(UtilityOnSlapd, AdminPassword)
{
    // The capture collects every event the calls below report.
    EventCapture events;
    BStr p = port();
    EXPECT_EQ(utility.getAdminPassword(&hostName, &p, &rdn, &user, &password), "Adm1n-S3cret");
    BStr elsewhere = std::string("o=Elsewhere");
    // The missing entry gives "Error" too, but, as the next check shows, neither call reports an
    // event.
    EXPECT_EQ(utility.getAdminPassword(&hostName, &p, &elsewhere, &user, &password), "Error");
    EXPECT_TRUE(events.entries().empty());

    BStr wrong = std::string("wrong");
    // A wrong password fails the bind, and that failure is reported once.
    EXPECT_EQ(utility.getAdminPassword(&hostName, &p, &rdn, &user, &wrong), "Error");
    auto entries = events.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].source, "Portalix");
    // The report names the server, the port and, in brackets, the failing method.
    EXPECT_NE(entries[0].text.find("ldap_simple_bind_s() failed. Check the HostName, UserName and Password. (server "
                                   "127.0.0.1, port " + *p + ") [CUtility::getAdminPassword("),
              std::string::npos)
        << entries[0].text;
    EXPECT_NE(entries[0].text.find("LDAP_INVALID_CREDENTIALS"), std::string::npos);
    // Neither the password asked with nor the one read back is ever in a report.
    EXPECT_EQ(entries[0].text.find("wrong"), std::string::npos);
}

TEST_F(UtilityOnSlapd, MembershipAdministratorPassword)
{
    EventCapture events;
    BStr p = port();
    EXPECT_EQ(utility.getMemScriptPassword(&hostName, &p, &rdn, &user, &password), "memb3r-pw");
    BStr elsewhere = std::string("o=Elsewhere");
    // A missing entry gives an absent result, not an empty string, together with one logged
    // message.
    EXPECT_FALSE(utility.getMemScriptPassword(&hostName, &p, &elsewhere, &user, &password).has_value());
    auto entries = events.entries();
    ASSERT_EQ(entries.size(), 1u);
    // A match at offset 0 is a starts-with test. The logged text begins with a newline and ends
    // with the method name in brackets.
    EXPECT_EQ(entries[0].text.rfind("\nUser Administrator does not exist. Could not retrieve password for "
                                    "MemscriptUser. Please report this to your administrator [CUtility::"
                                    "getMemScriptPassword(",
                                    0),
              0u);
    BStr wrong = std::string("wrong");
    // Unlike getAdminPassword, a failed bind here is raised to the caller with DSX_E_FAIL and the
    // method as its source.
    auto error = errorOf([&] { utility.getMemScriptPassword(&hostName, &p, &rdn, &user, &wrong); });
    EXPECT_EQ(error.number(), dirbridge::DSX_E_FAIL);
    EXPECT_EQ(error.source(), "CUtility::getMemScriptPassword");
    EXPECT_EQ(error.description(),
              "ldap_simple_bind_s() failed. Check the HostName, UserName and Password. (server 127.0.0.1, port " + *p +
                  ")");
    // A host name that names its own port goes there, and the message says so.
    BStr hostWithPort = "127.0.0.1:" + *p;
    // This port is ignored because the host name carries its own port. The message shows slapd's
    // port, not 1.
    BStr otherPort = std::string("1");
    error = errorOf([&] { utility.getMemScriptPassword(&hostWithPort, &otherPort, &rdn, &user, &wrong); });
    EXPECT_EQ(error.description(),
              "ldap_simple_bind_s() failed. Check the HostName, UserName and Password. (server 127.0.0.1, port " + *p +
                  ")");
}

TEST_F(UtilityOnSlapd, HostVersionOfAMonitorWithoutOne)
{
    BStr p = port();
    // slapd's cn=Monitor has no Version attribute, so the result is absent.
    EXPECT_FALSE(utility.getHostVersion(&hostName, &p).has_value());
    BStr closed = std::string("1");
    // The connection is anonymous, so the failure on the closed port surfaces at the search, and
    // the message is the search's.
    auto error = errorOf([&] { utility.getHostVersion(&hostName, &closed); });
    EXPECT_EQ(error.number(), dirbridge::DSX_E_FAIL);
    EXPECT_EQ(error.description(), "ldap_search_s() failed.");
}

TEST(UtilityScripted, VersionInAnyLetterCaseAndLeadingPortDigits)
{
    // The scripted directory answers searches from searchEntries and records each opened host and
    // port and each searched base.
    directory_test::ScriptedDirectory directory;
    directory.script->searchEntries = {
        {"cn=Monitor", {{"cn", {"Monitor"}}, {"version", {"4.2.1", "old"}}}},
    };
    Utility utility;
    BStr host = std::string("ds1"), port = std::string("389abc");
    EXPECT_EQ(utility.getHostVersion(&host, &port), "4.2.1");
    // "389abc" reached the client as port 389.
    EXPECT_EQ(directory.script->opened.back(), std::make_pair(std::string("ds1"), 389));
    EXPECT_EQ(directory.script->searchedBases.back(), "cn=Monitor");
    // The null port is rejected with E_POINTER before any connection is opened.
    EXPECT_EQ(errorOf([&] { utility.getHostVersion(&host, nullptr); }).number(), profacet::hr::E_POINTER);
}

TEST(UtilityScripted, LateBoundByProgId)
{
    directory_test::ScriptedDirectory directory;
    directory.script->searchEntries = {{"cn=Monitor", {{"Version", {"2.5"}}}}};
    // Creation by name goes through the class registration of "Dirtools.Utility".
    platform::ObjectPtr utility = platform::CreateObject("Dirtools.Utility");
    EXPECT_EQ(utility->call("getHostVersion", "ds1", "389").asString(), "2.5");
    platform::Variant args[] = {platform::Variant("ds1"), platform::Variant("389")};
    // DISPID 2 goes through the dispatch table to the same member as the call by name.
    EXPECT_EQ(utility->invokeDispid(2, platform::InvokeKind::Method, args).asString(), "2.5");
}
