#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "outside/traxis/Configuration.h"
#include "outside/traxis/ReferentialChecker.h"
#include "outside/traxis/ResultObject.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "testing/LogTextCases.h"
#include "testing/SyslogSink.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class TempHome : public ::testing::Test {
protected:
    fs::path home;
    void SetUp() override
    {
        home = fs::temp_directory_path() / ("traxis-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home / "config");
        setenv("PORTALIX_HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("PORTALIX_HOME");
        fs::remove_all(home);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(home / "config" / name) << text; }
};

// Answers Exists from a set of "COLUMN=value" texts and records BeforeDelete calls.
std::set<std::string> g_existing;
std::vector<std::string> g_cleared;

class KeyOwner : public Object {
public:
    std::string className() const override { return "KeyOwner"; }
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<KeyOwner>;
        static const DispatchTable t = DispatchTable::of<KeyOwner>({
            E{"Exists", InvokeKind::Method, 3,
              [](KeyOwner&, Args& a) {
                  auto key = CStr(a[1].asArray().at(0)) + "=" + CStr(a[2].asArray().at(0));
                  return Variant(g_existing.count(key) > 0);
              }},
            E{"BeforeDelete", InvokeKind::Method, 3,
              [](KeyOwner&, Args& a) {
                  g_cleared.push_back(CStr(a[0]) + ":" + CStr(a[1].asArray().at(0)));
                  return Variant(true);
              }},
        });
        return t;
    }
};

ClassRegistration owner{ClassInfo{"Test.KeyOwner", "", TransactionAttribute::None, ThreadingModel::Both,
                                  [] { return std::make_shared<KeyOwner>(); }}};

SafeArray arr(std::initializer_list<Variant> items) { return SafeArray::vector(std::vector<Variant>(items)); }

}  // namespace

TEST_F(TempHome, ConfigurationReadsStoresAndFallsBackToTheEmbeddedDatabases)
{
    write("QxServer.ini", "[CONNECTIONS]\nCorvbaseConnection_ConnectionString=Provider=SQLite;Data Source=/x/c.db\n");
    write("site.ini", "; site\n[COMMONPARAMETERS]\nUNSPSCIMPLEMENTED = Yes\n[MODULES]\nVendara=1\n");
    auto config = CreateObject("Traxis.Configuration");
    config->call("LoadStore", "QxServer", false);
    EXPECT_EQ(config->call("GetValue", "connections", "CorvbaseConnection_ConnectionString").asString(),
              "Provider=SQLite;Data Source=/x/c.db");
    EXPECT_EQ(config->call("GetValue", "CONNECTIONS", "PellionConnection_ConnectionString").asString(),
              "Provider=SQLite;Data Source=" + (home / "var" / "catalog.db").string());
    config->call("LoadSiteStore", false);
    EXPECT_EQ(config->call("GetValue", "COMMONPARAMETERS", "UNSPSCIMPLEMENTED").asString(), "Yes");
    EXPECT_EQ(config->call("GetValue", "MEMBERSHIP", "LDAPRoot").asString(), "");
    EXPECT_TRUE(config->call("HasModule", "Vendara").asBool());
    EXPECT_FALSE(config->call("HasModule", "Other").asBool());
    EXPECT_EQ(config->call("GetInstallDir").asString(), home.string());
    config->call("LoadServerStore", false);
    EXPECT_EQ(config->call("GetConnectionString", "Pellion").asString(),
              "Provider=SQLite;Data Source=" + (home / "var" / "catalog.db").string());
}

TEST_F(TempHome, CheckerAsksTheComponentsOfItsTable)
{
    write("references.ini",
          "[PRODUCT.BUSINESSPARTNERID]\nReferences=BUSINESSPARTNER.BUSINESSPARTNERID\n"
          "Owner=Test.KeyOwner\nParentOwner=Test.KeyOwner\n");
    g_existing = {"BUSINESSPARTNERID=7"};
    g_cleared.clear();
    auto checker = CreateObject("Traxis.ReferentialChecker");
    auto keys = arr({Variant("BUSINESSPARTNERID"), Variant("USERID")});
    EXPECT_TRUE(checker->call("CheckReferences", "Pellion", "PRODUCT", keys, arr({Variant(7), Variant("jd")})).asBool());
    EXPECT_FALSE(checker->call("CheckReferences", "Pellion", "product", keys, arr({Variant(8), Variant("jd")})).asBool());
    EXPECT_TRUE(checker->call("CheckReferences", "Pellion", "PRODUCT", keys, arr({Variant::null(), Variant()})).asBool());

    auto bpKey = arr({Variant("BUSINESSPARTNERID")});
    EXPECT_FALSE(checker->call("CheckDelete", "Corvane", "BUSINESSPARTNER", bpKey, arr({Variant(7)})).asBool());
    EXPECT_TRUE(checker->call("CheckDelete", "Corvane", "BUSINESSPARTNER", bpKey, arr({Variant(9)})).asBool());
    EXPECT_TRUE(checker->call("NotifyDelete", "BusinessPartner", bpKey, arr({Variant(9)})).asBool());
    EXPECT_EQ(g_cleared, (std::vector<std::string>{"BusinessPartner:BUSINESSPARTNERID"}));
}

TEST_F(TempHome, MalformedReferenceTableIsAClearError)
{
    write("references.ini", "[PRODUCT]\nReferences=BUSINESSPARTNER\n");
    EXPECT_THROW(CreateObject("Traxis.ReferentialChecker"), Error);
}

TEST(ResultObject, CollectsMessagesAndKeys)
{
    auto result = std::make_shared<traxis::ResultObject>();
    EXPECT_TRUE(result->Success());
    auto inner = std::make_shared<traxis::ResultObject>();
    inner->AddFieldError("QKVBR1004", "NAME");
    inner->AddReturnKey(Variant("OFFICEID"), Variant(12));
    result->call("AddResult", inner);
    result->call("AddError", "QKVGE0015");
    EXPECT_FALSE(result->get("Success").asBool());
    EXPECT_EQ(result->errors(), std::vector<std::string>{"QKVGE0015"});
    ASSERT_EQ(result->fieldErrors().size(), 1u);
    auto keys = result->get("ReturnKeys").as<Dictionary>();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->Item(Variant("OFFICEID")).asLong(), 12);
}

// An entry is one line of four TAB-separated fields, whatever its source and message hold:
// their control characters are written visibly, in the file and in the event log.
TEST_F(TempHome, ALogEntryIsOneLine)
{
    portalix::test::SyslogSink syslog;
    auto log = CreateObject("Traxis.Log");
    std::vector<std::string> entries;  // read as they come: the socket holds only a few
    for (const auto& c : portalix::test::logTextCases()) {
        log->call("LogEntry", c.text, "message " + c.text, int32_t(0));
        for (auto& e : syslog.entries())
            entries.push_back(std::move(e));
    }
    log->call("LogEntry", "Pellion.Product", "\r\nERROR 0x5\r\n METHOD: GetProductEx\r\n", int32_t(1));

    std::ifstream file(home / "log" / "portalix.log", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), portalix::test::logTextCases().size() + 1);
    ASSERT_EQ(entries.size(), portalix::test::logTextCases().size());
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    for (size_t i = 0; i < portalix::test::logTextCases().size(); ++i) {
        const auto& c = portalix::test::logTextCases()[i];
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(std::regex_match(lines[i].substr(0, 19), stamp)) << lines[i];
        EXPECT_EQ(lines[i].substr(19), "\tERROR\t" + c.written + "\tmessage " + c.written);
        EXPECT_TRUE(entries[i].ends_with("]: " + c.written + ": message " + c.written)) << entries[i];
    }
    // The layered text of a component's error, as Err_Raise logs it.
    EXPECT_EQ(lines.back().substr(19), "\tNOTE\tPellion.Product\t\\r\\nERROR 0x5\\r\\n METHOD: GetProductEx\\r\\n");
}
