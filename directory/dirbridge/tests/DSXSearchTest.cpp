// The search object against slapd: one level below the container, into an in-memory
// recordset of the ADO layer.
#include "directory/dirbridge/DSXSearch.h"
#include "directory/dirbridge/ErrorContext.h"
#include "directory/dirbridge/LdapConnectionPool.h"
#include "directory/dirbridge/tests/SlapdTest.h"
#include "platform/automation/SafeArray.h"

using namespace dirbridge;
using directory_test::errorOf;
using directory_test::EventCapture;
using directory_test::SlapdServer;
using platform::SafeArray;
using platform::Variant;
using profacet::BStr;

class Search : public directory_test::SlapdTest {
protected:
    void SetUp() override
    {
        SlapdTest::SetUp();
        CreatePool(10, 50);
    }
    std::shared_ptr<DSXSearch> search(const std::string& container)
    {
        auto s = platform::makeObject<DSXSearch>();
        BStr h = host(), c = container, user = std::string(SlapdServer::managerDn),
             pw = std::string(SlapdServer::managerPassword);
        s->Init(&h, &c, &user, &pw);
        return s;
    }
    // The size limit is passed by pointer and defaults to 0.
    platform::ObjectPtr run(DSXSearch& s, const std::string& filter, std::vector<Variant> attributes, int16_t size = 0)
    {
        BStr query = filter;
        Variant attrs(SafeArray::vector(std::move(attributes)));
        return s.Search(&query, &attrs, &size);
    }
    // The value is read through the recordset's Fields collection by name. A non-string value
    // becomes "<type number>", as in the entry tests.
    static std::string field(const platform::ObjectPtr& rs, const char* name)
    {
        Variant value = rs->get("Fields").asObject()->call("Item", name).asObject()->get("Value");
        return value.isString() ? value.asString() : "<" + std::to_string(value.type()) + ">";
    }
};

TEST_F(Search, ChildrenBecomeRecordsPositionedOnTheFirst)
{
    // The size argument is 1, yet all three children come back.
    auto rs = run(*search("ou=People,o=Org"), "(objectclass=person)", {Variant("cn"), Variant("mail"), Variant("description")}, 1);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->get("RecordCount").asLong(), 3);
    std::map<std::string, std::pair<std::string, std::string>> rows;
    // Records are read from the first one until EOF. Rows are then compared by cn, so the order
    // the server returns them in does not matter.
    while (!rs->get("EOF").asBool()) {
        rows[field(rs, "cn")] = {field(rs, "mail"), field(rs, "description")};
        rs->call("MoveNext");
    }
    EXPECT_EQ(rows["alice"].first, "alice@example.org");
    EXPECT_EQ(rows["alice"].second, "first");  // only the first of several values
    EXPECT_TRUE(rows.count("carol"));
    EXPECT_EQ(rows["bob"].first, "<1>");  // no mail: the field holds nothing
    EXPECT_EQ(rows.size(), 3u);
}

TEST_F(Search, TheContainerItselfIsNeverAResult)
{
    // The filter matches the container as well as one child. Only the child is returned, because
    // the search covers the level below the container.
    auto rs = run(*search("ou=People,o=Org"), "(|(ou=People)(cn=alice))", {Variant("cn"), Variant("ou")});
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->get("RecordCount").asLong(), 1);
    EXPECT_EQ(field(rs, "cn"), "alice");
}

TEST_F(Search, NoMatchGivesNoObject)
{
    // No match yields a null object, not an empty recordset.
    EXPECT_EQ(run(*search("ou=People,o=Org"), "(cn=nobody)", {Variant("cn")}), nullptr);
}

TEST_F(Search, RefusedSearchesNameTheirCode)
{
    EventCapture events;
    struct Case {
        const char* container;
        const char* filter;
        const char* code;
    } cases[] = {
        {"ou=People,o=Org", "(cn=", "LDAP_FILTER_ERROR"},
        {"ou=Nowhere,o=Org", "(cn=*)", "LDAP_NO_SUCH_OBJECT"},
    };
    // A malformed filter and a missing container both give the same fixed description. Only the
    // logged event tells them apart, by code name.
    for (const auto& c : cases) {
        auto error = errorOf([&] { run(*search(c.container), c.filter, {Variant("cn")}); });
        EXPECT_EQ(error.number(), DSX_E_FAIL);
        EXPECT_EQ(error.description(), "ldap_search_s() failed.");
        EXPECT_NE(events.entries().back().text.find(c.code), std::string::npos) << events.entries().back().text;
    }
    // All attributes of an entry for a recordset with no fields: the field lookup fails.
    auto error = errorOf([&] { run(*search("ou=People,o=Org"), "(cn=alice)", {}); });
    EXPECT_EQ(error.description(), "Unknown Error");
    // None of these failures may leave a pooled connection counted as in use.
    EXPECT_EQ(CurrentPool()->inUse(), 0u);
    BStr query = std::string("(cn=*)");
    // A null attributes pointer is refused with E_POINTER.
    EXPECT_EQ(errorOf([&] { search("o=Org")->Search(&query, nullptr, nullptr); }).number(), profacet::hr::E_POINTER);
}
