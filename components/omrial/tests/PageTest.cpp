// The page object with the ASP stand-ins of one request: URLs, the page-jump switches,
// one connection per name, the recordset numbering, Add, and messages through the real
// message catalogue in the user's language from one membership bind.
#include <gtest/gtest.h>

#include <functional>

#include "components/omrial/Page.h"
#include "components/omrial/tests/AspRequest.h"
#include "platform/ado/Connection.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

using platform::Variant;
using omrial::Page;

namespace {

// A catalogue whose store has gone: every look-up fails with an error of its own.
class BrokenCatalogue : public platform::Object {
public:
    std::string className() const override { return "MessageManager"; }
    const platform::DispatchTable& dispatchTable() const override
    {
        using E = platform::DispatchTable::Entry<BrokenCatalogue>;
        static const platform::DispatchTable t = platform::DispatchTable::of<BrokenCatalogue>({
            E{"getMessage", platform::InvokeKind::Method, 2,
              [](BrokenCatalogue&, platform::Args&) -> Variant {
                  throw platform::Error(static_cast<int32_t>(0x80070015), "Commerce.MessageManager", "The store is offline.",
                                        "msg.hlp", 7);
              }},
        });
        return t;
    }
};

platform::Error errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::Error& e) {
        return e;
    }
    return platform::Error(0, "", "no error");
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        asp.application->setValue("PellionConnection_ConnectionString", Variant(asp.database("catalog")));
        asp.application->setValue("CorvbaseConnection_ConnectionString", Variant(asp.database("common")));
        asp.begin();
    }

    std::string connectionString(const std::string& db) const
    {
        return "Provider=SQLite;Data Source=" + (asp.home / "var" / (db + ".db")).string();
    }

    std::shared_ptr<Page> newPage() { return std::dynamic_pointer_cast<Page>(platform::CreateObject("Omrial.Page")); }

    void logIn(const std::string& password) { asp.signIn(password, "QKVGR0001=First page\n"); }

    omrial::testing::AspRequest asp;
};

}  // namespace

TEST_F(PageTest, UrlsAreApplicationRelativeWithEncodedArguments)
{
    auto page = newPage();
    auto url = [&](std::vector<Variant> args) { return platform::CStr(page->invoke("URL", args)); };
    struct Case {
        std::vector<Variant> args;
        const char* expected;
    } cases[] = {
        {{Variant("list.asp")}, "/shop/list.asp"},
        {{Variant("list.asp"), Variant("a b"), Variant("1&2")}, "/shop/list.asp?a+b=1%262"},
        {{Variant("x.asp"), Variant(""), Variant(""), Variant("sort"), Variant("asc")}, "/shop/x.asp?=&sort=asc"},
        {{Variant("x.asp"), Variant(""), Variant("lost")}, "/shop/x.asp"},
        {{Variant("x.asp"), Variant("a"), Variant("1"), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(),
          Variant(), Variant(), Variant("z"), Variant("<9>")},
         "/shop/x.asp?a=1&=&=&=&=&z=%3C9%3E"},
        {{Variant("a b.asp"), Variant("q"), Variant("\xC3\xA9t\xC3\xA9")}, "/shop/a b.asp?q=%C3%A9t%C3%A9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url(c.args), c.expected);
    // The path is taken once per page.
    asp.request->setServerVariable("URL", "/other/x.asp");
    EXPECT_EQ(url({Variant("list.asp")}), "/shop/list.asp");
    EXPECT_EQ(platform::CStr(page->call("URLEncode", "a b&c")), "a+b%26c");
}

TEST_F(PageTest, PathsWithoutAnApplicationFolderLinkFromTheRoot)
{
    struct Case {
        const char* requestUrl;
        const char* query;
        const char* expected;
    } cases[] = {
        {"/start.asp", "", "/list.asp"},
        {"", "", "/list.asp"},
        {"//evil.example/x.asp", "", "/list.asp"},
        // A query argument of the same name does not move the links.
        {"/shop/start.asp", "URL=//evil.example/a/b.asp", "/shop/list.asp"},
    };
    for (const auto& c : cases) {
        asp.request->setServerVariable("URL", c.requestUrl);
        asp.request->setQueryString(c.query);
        EXPECT_EQ(newPage()->URL("list.asp"), c.expected) << c.requestUrl;
    }
}

TEST_F(PageTest, PageJumpSwitches)
{
    struct Case {
        std::vector<int16_t> shown;
        int16_t pages;
        bool wanted;
    } cases[] = {{{}, 0, false},      {{0}, 0, false},      {{-3}, 0, false},  {{40}, 15, true},
                 {{7, 0}, 7, false},  {{15}, 15, true},     {{1}, 1, true},    {{7, -3, 2}, 2, true}};
    for (const auto& c : cases) {
        auto page = newPage();
        for (int16_t n : c.shown)
            page->call("ShowPageJump", n);
        Variant out[] = {Variant(int16_t(99)), Variant(true)};
        EXPECT_TRUE(page->invoke("GetPageJump", out).isEmpty());
        EXPECT_EQ(platform::CInt(out[0]), c.pages);
        EXPECT_EQ(platform::CBool(out[1]), c.wanted);
    }
    auto page = newPage();
    EXPECT_FALSE(platform::CBool(page->call("GetDGridViaPost")));
    page->call("SetDGridViaPost");
    EXPECT_TRUE(platform::CBool(page->call("GetDGridViaPost")));
}

TEST_F(PageTest, OneConnectionPerNameAndRecordsetsNumberedFromOne)
{
    auto page = newPage();
    platform::Error early = errorOf([&] { page->call("DRecordset"); });
    EXPECT_EQ(early.number(), -1);
    EXPECT_EQ(early.source(), "Omrial.Page");
    EXPECT_EQ(early.description(),
              "Parameter error: Page.OpenDatabaseConnection() should be called before creating a DRecordset");

    page->call("OpenDatabaseConnection", "PellionConnection");
    auto first = page->connection();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ConnectionString(), connectionString("catalog"));
    page->call("OpenDatabaseConnection", "PellionConnection");
    EXPECT_EQ(page->connection(), first);

    platform::ObjectPtr rs1 = page->call("DRecordset").asObject();
    platform::ObjectPtr rs2 = page->call("DRecordset").asObject();
    EXPECT_EQ(platform::CStr(rs1->call("GetRecordsetName")), "R_1");
    EXPECT_EQ(platform::CStr(rs2->call("GetRecordsetName")), "R_2");

    // Another name: a new connection; the old one lives while a recordset holds it.
    std::weak_ptr<platform::ado::Connection> old = first;
    first.reset();
    page->call("OpenDatabaseConnection", "CorvbaseConnection");
    EXPECT_EQ(page->connectionName(), "CorvbaseConnection");
    EXPECT_EQ(page->connection()->ConnectionString(), connectionString("common"));
    EXPECT_FALSE(old.expired());
    platform::ObjectPtr rs3 = page->call("DRecordset").asObject();
    EXPECT_EQ(platform::CStr(rs3->call("GetRecordsetName")), "R_3");
    rs1.reset();
    EXPECT_FALSE(old.expired());
    rs2.reset();
    EXPECT_TRUE(old.expired());

    // A name without a connection string fails; the page keeps what it had.
    auto held = page->connection();
    EXPECT_NE(errorOf([&] { page->call("OpenDatabaseConnection", "NoSuchConnection"); }).number(), 0);
    EXPECT_EQ(page->connection(), held);
    EXPECT_EQ(page->connectionName(), "CorvbaseConnection");

    auto next = newPage();
    next->call("OpenDatabaseConnection", "PellionConnection");
    EXPECT_EQ(platform::CStr(next->call("DRecordset").asObject()->call("GetRecordsetName")), "R_1");
}

TEST_F(PageTest, AddWritesTablesAndNamesAnythingElse)
{
    auto page = newPage();
    page->OpenDatabaseConnection("PellionConnection");
    const std::string heading = "<h1>Parameter error: invalid component added to Page object. ";
    platform::ObjectPtr table = page->call("Table").asObject();
    table->call("Cell", "A");
    page->call("Add", Variant(table));
    EXPECT_NE(asp.response->output().find("<tr><td>A</td></tr>"), std::string::npos) << asp.response->output();
    struct Case {
        Variant value;
        std::string typeName;
    } cases[] = {{Variant(), "Empty"}, {Variant::nothing(), "Nothing"}, {Variant(page->DRecordset()), "DRecordset"},
                 {Variant("<table>"), "String"}};
    for (const auto& c : cases) {
        asp.response->Clear();
        page->call("Add", c.value);
        EXPECT_EQ(asp.response->output(), heading + c.typeName + "</h1>");
    }
    // Until the grid class is installed, making one is the usual creation error.
    if (!platform::ClassRegistry::instance().find("Omrial.DGrid")) {
        EXPECT_EQ(errorOf([&] { page->call("DGrid", Variant::nothing(), "T"); }).number(), platform::err::CannotCreateObject);
    }
}

TEST_F(PageTest, MessagesInTheUsersLanguage)
{
    logIn("Sekr1t-Pa55");
    auto page = newPage();
    EXPECT_EQ(platform::CStr(page->call("I18N", "QKVGR0001")), "First page");
    EXPECT_EQ(page->language(), "1033");
    EXPECT_EQ(platform::CStr(page->call("I18N", "QKVGE0015")), "QKVGE0015-1033");
    // Bound once per page: a changed session does not bind again.
    asp.session->setValue("REMOTE_PASSWORD", Variant("wrong"));
    EXPECT_EQ(platform::CStr(page->call("I18N", "QKVGR0001")), "First page");
}

TEST_F(PageTest, CatalogueAndBindFailures)
{
    logIn("Sekr1t-Pa55");
    const std::string missing =
        "Omrial.Page: Unable to get the Commerce.MessageManager object from Application( \"I18NMessageManager\"). ";
    for (Variant value : {Variant(), Variant("Commerce.MessageManager"), Variant::nothing()}) {
        asp.application->setValue("I18NMessageManager", value);
        platform::Error e = errorOf([&] { newPage()->call("I18N", "QKVGR0001"); });
        EXPECT_EQ(e.number(), platform::err::ObjectRequired);
        EXPECT_EQ(e.description().rfind(missing, 0), 0u) << e.description();
    }

    asp.application->setValue("I18NMessageManager", Variant(platform::makeObject<BrokenCatalogue>()));
    platform::Error broken = errorOf([&] { newPage()->call("I18N", "QKVGR0001"); });
    EXPECT_EQ(broken.number(), static_cast<int32_t>(0x80070015));
    EXPECT_EQ(broken.source(), "Commerce.MessageManager");
    EXPECT_EQ(broken.helpFile(), "msg.hlp");
    EXPECT_EQ(broken.helpContext(), 7);
    EXPECT_EQ(broken.description(),
              "Omrial.Page: Unable to get message 'QKVGR0001' for locale '1033' from Commerce.MessageManager. "
              "The store is offline.");

    // A refused bind reaches the page as the membership component raised it, without the
    // password; the catalogue stays, so later calls ask without a language.
    asp.application->setValue("I18NMessageManager", Variant(platform::CreateObject("Commerce.MessageManager")));
    asp.session->setValue("REMOTE_PASSWORD", Variant("Wr0ng-Pa55"));
    auto page = newPage();
    platform::Error refused = errorOf([&] { page->call("I18N", "QKVGR0001"); });
    EXPECT_EQ(refused.number(), static_cast<int32_t>(0x80070005));
    EXPECT_EQ(refused.description().find("Wr0ng-Pa55"), std::string::npos);
    EXPECT_EQ(asp.log().find("Wr0ng-Pa55"), std::string::npos);
    EXPECT_EQ(asp.log().find("Sekr1t-Pa55"), std::string::npos);
    EXPECT_EQ(platform::CStr(page->call("I18N", "QKVGE0015")), "QKVGE0015-");
}

TEST_F(PageTest, NeedsARequestAndKeepsItsSlots)
{
    asp.end();
    EXPECT_EQ(errorOf([] { platform::CreateObject("Omrial.Page"); }).number(), platform::err::ObjectVariableNotSet);
    asp.begin();
    auto page = platform::CreateObject("Omrial.Page");
    const char* slots[] = {"OpenDatabaseConnection", "SetEndUserStyle", "DRecordset", "Table",         "DGrid",
                           "Add",                    "URLEncode",       "URL",        "I18N",          "SetDGridViaPost",
                           "GetDGridViaPost",        "ShowPageJump",    "GetPageJump"};
    const auto& members = page->dispatchTable().members();
    ASSERT_EQ(members.size(), std::size(slots));
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(members[i].name, slots[i]) << "slot " << i + platform::DispatchTable::firstSlot;
}
