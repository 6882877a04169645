// A reader's use of the page, late-bound as another component calls it: the fixture's
// products walked forth and back one request at a time, on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include "platform/asp/Request.h"
#include "platform/asp/Response.h"
#include "platform/asp/Server.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/context/Intrinsics.h"
#include "testing/ComponentTest.h"

using platform::Variant;

namespace {

class PageOnFixture : public portalix::test::ComponentProvidersTest {
protected:
    struct Shown {
        std::vector<std::string> rows;
        std::string next, prev;
        int32_t first = 0, total = 0;
    };

    // One request for the page at /shop/buyer/products.asp with `query`.
    Shown request(const std::string& query)
    {
        auto rq = std::make_shared<platform::asp::Request>();
        rq->setServerVariable("URL", "/shop/buyer/products.asp");
        rq->setServerVariable("REQUEST_METHOD", "GET");
        rq->setQueryString(query);
        platform::context::RequestScope scope(platform::context::Intrinsics{
            Variant(rq), Variant(std::make_shared<platform::asp::Response>()), Variant(std::make_shared<platform::asp::Server>()),
            Variant(std::make_shared<platform::asp::Session>("S")), Variant(application)});
        platform::ObjectPtr page = platform::CreateObject("Omrial.Page");
        page->call("OpenDatabaseConnection", "PellionConnection");
        Variant jump[] = {Variant(int16_t(0)), Variant(false)};
        page->invoke("GetPageJump", jump);
        platform::ObjectPtr rs = page->call("DRecordset").asObject();
        rs->call("SetPageSize", int16_t(3));
        rs->call("SetRecCountON");
        rs->call("SetDefaultSortFields", "P.PRODUCTDESCRIPTION");
        rs->call("OpenRS", "SELECT P.PRODUCTID, P.PARTNUMBER, P.PRODUCTDESCRIPTION FROM PRODUCT P", "P.PRODUCTID");
        Shown shown;
        for (; !platform::CBool(rs->get("EOF")); rs->call("MoveNext"))
            shown.rows.push_back(platform::CStr(rs->call("GetDefault", "PARTNUMBER").asObject()->get("Value")));
        shown.next = platform::CStr(rs->call("GetUrlNext"));
        shown.prev = platform::CStr(rs->call("GetUrlPrev"));
        shown.first = platform::CLng(rs->call("GetRecordNumberForFirstRecordOnPage"));
        shown.total = platform::CLng(rs->call("GetTotalNumberOfRecords"));
        return shown;
    }
    static std::string queryOf(const std::string& url) { return url.substr(url.find('?') + 1); }

    std::shared_ptr<platform::asp::Application> application = std::make_shared<platform::asp::Application>();
};

}  // namespace

TEST_P(PageOnFixture, RecordsetWalkedForthAndBackThroughThePage)
{
    application->setValue("PellionConnection_ConnectionString", Variant(dbs.connectionString("catalog")));
    auto expected = dbs.rows("catalog", "SELECT PARTNUMBER FROM PRODUCT ORDER BY PRODUCTDESCRIPTION, PRODUCTID");
    ASSERT_EQ(expected.size(), 4u);

    Shown page = request("");
    std::vector<std::string> walked = page.rows;
    // A short page is the last one (its Next link would read it again).
    for (size_t guard = 0; !page.next.empty() && page.rows.size() == 3; ++guard) {
        ASSERT_LT(guard, expected.size()) << "the walk does not end: " << page.next;
        EXPECT_EQ(page.next.rfind("/shop/buyer/products.asp?R%5F1=", 0), 0u) << page.next;
        page = request(queryOf(page.next));
        walked.insert(walked.end(), page.rows.begin(), page.rows.end());
        EXPECT_EQ(page.total, 4);
    }
    EXPECT_EQ(walked, expected);

    std::vector<std::string> back = page.rows;
    for (size_t guard = 0; !page.prev.empty() && page.first != 1; ++guard) {
        ASSERT_LT(guard, expected.size()) << "the walk back does not end: " << page.prev;
        page = request(queryOf(page.prev));
        back.insert(back.begin(), page.rows.begin(), page.rows.end());
    }
    EXPECT_EQ(back, expected);
}

INSTANTIATE_TEST_SUITE_P(Providers, PageOnFixture, portalix::test::bothProviders, portalix::test::providerName);
