// DRecordset on a real SQLite database: walking Next to the end and Previous back visits
// every row once in ORDER BY order, with and without a page, across requests that carry
// only the state text; refused operations, short pages and the turn-round.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "components/omrial/DRecordset.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/Request.h"
#include "platform/asp/Server.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/context/Intrinsics.h"

using namespace omrial;
using platform::Variant;
namespace ado = platform::ado;

namespace {

// The page object's part that a recordset calls.
class TestPage : public platform::Object {
public:
    // GetDGridViaPost returns this at call time, so setting it after construction still counts;
    // FormModeAndSortStates sets it true before posting navigation state as form fields.
    bool viaPost = false;
    std::string className() const override { return "Page"; }
    const platform::DispatchTable& dispatchTable() const override
    {
        using E = platform::DispatchTable::Entry<TestPage>;
        // A function-local static, built on the first call and shared by every TestPage. Each
        // entry gives the member name, the invoke kind, the argument count and a handler lambda.
        // URLEncode passes its single argument, as a string, to the platform's Server::URLEncode.
        static const platform::DispatchTable table = platform::DispatchTable::of<TestPage>({
            E{"GetDGridViaPost", platform::InvokeKind::Method, 0, [](TestPage& p, platform::Args&) { return Variant(p.viaPost); }},
            E{"URLEncode", platform::InvokeKind::Method, 1,
              [](TestPage&, platform::Args& a) { return Variant(platform::asp::Server::URLEncode(platform::CStr(a[0]))); }},
        });
        return table;
    }
};

// kQuery filters on ACTIVE = 1 and orders by name alone, while the recordsets page it by kSort.
// The reference lists add P.PRODUCTID ASC as a final tie-break, because names and prices repeat.
const std::string kQuery = "SELECT P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE P.ACTIVE = 1 ORDER BY P.NAME";
// The two columns run in mixed directions: NAME ascending, PRICE descending.
const std::string kSort = "P.NAME, P.PRICE DESC";

class DRecordsetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory name joins the process id and the test name, so concurrent runs and
        // separate tests each get their own database file.
        dir = std::filesystem::temp_directory_path() /
              ("omrial-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // This clears whatever an earlier run that stopped partway left behind, before the
        // directory is made afresh.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        connectionString = "Provider=SQLite;Data Source=" + (dir / "catalog.db").string();
        std::ofstream(dir / "catalog.db").close();  // an empty file is an empty database
        cn = ado::Connection::create();
        cn->Open(connectionString);
        // NAME and PRICE are both nullable, so paging by kSort has to pass over Null values in
        // both sort columns.
        cn->Execute("CREATE TABLE PRODUCT (PRODUCTID INT NOT NULL PRIMARY KEY, NAME NVARCHAR(50) NULL, PRICE FLOAT NULL, "
                    "ACTIVE INT NOT NULL)");
        // The index covers both sort columns and the key, in the order the reference query sorts
        // them.
        cn->Execute("CREATE INDEX IX_PRODUCT_SORT ON PRODUCT (NAME, PRICE, PRODUCTID)");
        // Names cycle by id % 9 and prices by id % 7, so equal (name, price) pairs recur and Nulls
        // land in both columns. For example, id 3 gets a Null name, id 1 a Null price, and ids 10
        // and 13 are both Bolt, priced 25 and 40.
        const char* names[] = {"Axe", "Bolt", "Nut", nullptr, "Bolt", "Washer", "Axe", nullptr, "Zip"};
        const char* prices[] = {"25", "NULL", "40", "25", "2.5", "NULL", "40"};
        // One transaction around all 57 inserts keeps SQLite from committing each row on its own.
        cn->BeginTrans();
        for (int id = 1; id <= 57; ++id) {
            const char* name = names[id % 9];
            // ACTIVE is 0 for ids 11, 22, 33, 44 and 55. That leaves 52 active rows, the count
            // WalkNextAndPreviousAcrossRequests asserts.
            cn->Execute("INSERT INTO PRODUCT (PRODUCTID, NAME, PRICE, ACTIVE) VALUES (" + std::to_string(id) + ", " +
                        (name ? "N'" + std::string(name) + "'" : std::string("NULL")) + ", " + prices[id % 7] + ", " +
                        (id % 11 == 0 ? "0" : "1") + ")");
        }
        cn->CommitTrans();
        // The reference order for kQuery comes straight from SQLite: kSort with the key appended
        // ascending.
        expected = ids("SELECT P.PRODUCTID FROM PRODUCT P WHERE P.ACTIVE = 1 ORDER BY P.NAME ASC, P.PRICE DESC, P.PRODUCTID ASC");
    }
    void TearDown() override
    {
        // The connection is closed only while it is still open; then the whole per-test directory
        // is removed.
        if (cn->State() == ado::adStateOpen)
            cn->Close();
        std::filesystem::remove_all(dir);
    }

    // Runs sql on the fixture connection and returns column 0 of every row as int32, in the order
    // the query gives.
    std::vector<int32_t> ids(const std::string& sql)
    {
        auto rs = cn->Execute(sql);
        std::vector<int32_t> out;
        while (!rs->AtEOF()) {
            out.push_back(platform::CLng(rs->GetFields()->Item(0)->Value()));
            rs->MoveNext();
        }
        return out;
    }

    // MoveFirst rewinds before reading, so the same page can be read more than once. PRODUCTID is
    // fetched by field name through GetDefault.
    static std::vector<int32_t> pageIds(DRecordset& r)
    {
        std::vector<int32_t> out;
        for (r.MoveFirst(); !r.EOF_(); r.MoveNext())
            out.push_back(platform::CLng(r.GetDefault(Variant("PRODUCTID"))->Value));
        return out;
    }

    // One request of a page with a query string; returns the recordset after OpenRS.
    std::shared_ptr<DRecordset> request(const std::string& query, const std::string& statement = kQuery,
                                        int16_t pageSize = 10)
    {
        // Each call builds a fresh Request, like a new page hit. Only the query string and the URL
        // server variable carry anything over; "/list.asp" is the path the built links start with.
        auto rq = std::make_shared<platform::asp::Request>();
        rq->setQueryString(query);
        rq->setServerVariable("URL", "/list.asp");
        // rq is the current request only until this function returns. Initialize and OpenRS run
        // inside the scope; the tests read the links after it ends.
        platform::context::RequestScope scope(platform::context::Intrinsics{Variant(rq), {}, {}, {}, {}});
        auto r = platform::makeObject<DRecordset>();
        // Recordset number 1 is what gives the parameter name R_1 that appears in the built URLs.
        r->Initialize(page, 1, cn);
        r->SetPageSize(pageSize);
        r->SetDefaultSortFields(kSort);
        r->SetRecCountON();
        r->OpenRS(statement, "P.PRODUCTID");
        return r;
    }

    static std::string queryOf(const std::string& url)
    {
        // Returns what follows the first '?', or an empty string when there is none, so a built
        // link can be fed back to request().
        size_t q = url.find('?');
        return q == std::string::npos ? std::string() : url.substr(q + 1);
    }

    std::filesystem::path dir;
    std::string connectionString;
    std::shared_ptr<ado::Connection> cn;
    std::shared_ptr<TestPage> page = platform::makeObject<TestPage>();
    std::vector<int32_t> expected;
};

}  // namespace

TEST_F(DRecordsetTest, WalkNextAndPreviousAcrossRequests)
{
    // 57 rows minus the five inactive multiples of 11.
    ASSERT_EQ(expected.size(), 52u);
    std::vector<int32_t> seen;
    auto r = request("other=1");
    EXPECT_EQ(r->GetTotalNumberOfRecords(), 52);
    EXPECT_TRUE(r->GetStateFirst().empty());
    EXPECT_TRUE(r->GetStatePrev().empty());
    std::string lastUrl = r->GetUrlLast();
    // rfind at position 0 is a prefix test. The Last link keeps the page path and the unrelated
    // other=1 parameter, and appends the recordset's encoded name after them.
    EXPECT_EQ(lastUrl.rfind("/list.asp?other=1&" + platform::asp::Server::URLEncode("R_1") + "=", 0), 0u) << lastUrl;
    // The guard caps the walk at 20 requests, so a state chain that never ends fails instead of
    // looping. 52 rows at 10 a page need six requests.
    for (int guard = 0; guard < 20; ++guard) {
        auto page = pageIds(*r);
        seen.insert(seen.end(), page.begin(), page.end());
        // Record numbers start at 1. On the third page, seen holds 30 rows and the page holds 10,
        // so the first record is 21.
        EXPECT_EQ(r->GetRecordNumberForFirstRecordOnPage(), static_cast<int32_t>(seen.size() - page.size() + 1));
        std::string next = r->GetUrlNext();
        // The sixth page holds only 2 rows, and a short page ends the walk even if a Next link
        // were built.
        if (next.empty() || page.size() < 10)
            break;
        r = request(queryOf(next));
    }
    EXPECT_EQ(seen, expected);

    // Back from the last page.
    std::vector<int32_t> back;
    // The backward walk starts from the Last link saved on the very first page, before any Next
    // step.
    r = request(queryOf(lastUrl));
    EXPECT_TRUE(r->GetStateNext().empty());
    for (int guard = 0; guard < 20; ++guard) {
        auto page = pageIds(*r);
        // Each earlier page is inserted at the front, so back ends up in forward order and
        // compares directly with expected.
        back.insert(back.begin(), page.begin(), page.end());
        if (r->GetRecordNumberForFirstRecordOnPage() <= 1)
            break;
        r = request(queryOf(r->GetUrlPrev()));
    }
    EXPECT_EQ(back, expected);
}

TEST_F(DRecordsetTest, WalkWithoutPageThroughStateTexts)
{
    // The default order holds whether it is given before or after the state.
    for (bool sortFirst : {true, false}) {
        // sortFirst true calls SetDefaultSortFields before SetState, false calls it after; both
        // runs must visit the same order.
        std::vector<int32_t> seen;
        std::string state;
        for (int guard = 0; guard < 20; ++guard) {
            // There is no Initialize and no request scope here; the only link between iterations
            // is the text from GetStateNext.
            auto r = platform::makeObject<DRecordset>();
            r->SetConnection(connectionString);
            if (sortFirst)
                r->SetDefaultSortFields("P.PRICE DESC, P.NAME");
            r->SetState(state);
            if (!sortFirst)
                r->SetDefaultSortFields("P.PRICE DESC, P.NAME");
            // At 7 a page, 52 rows give seven full pages and a last page of 3, after which the
            // Next state is empty.
            r->SetPageSize(7);
            r->OpenRS(kQuery, "P.PRODUCTID");
            auto page = pageIds(*r);
            seen.insert(seen.end(), page.begin(), page.end());
            state = r->GetStateNext();
            EXPECT_TRUE(r->GetUrlNext().empty() == state.empty());
            if (state.empty())
                break;
        }
        // The reference spells out P.NAME ASC and appends the key ascending.
        EXPECT_EQ(seen, ids("SELECT P.PRODUCTID FROM PRODUCT P WHERE P.ACTIVE = 1 ORDER BY P.PRICE DESC, P.NAME ASC, "
                            "P.PRODUCTID ASC"))
            << (sortFirst ? "sort before state" : "sort after state");
    }
}

TEST_F(DRecordsetTest, WalkOverUnionVisitsEveryRowOnce)
{
    // The operands name their columns differently; each is compared by its own expressions.
    const std::string statement = "(SELECT P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE P.PRODUCTID < 20) UNION "
                                  "(SELECT Q.PRODUCTID, Q.NAME, Q.PRICE FROM PRODUCT Q WHERE Q.PRODUCTID >= 20)";
    std::vector<int32_t> seen;
    // An empty query string starts on the first page.
    auto r = request("", statement);
    for (int guard = 0; guard < 20; ++guard) {
        auto page = pageIds(*r);
        seen.insert(seen.end(), page.begin(), page.end());
        std::string next = r->GetUrlNext();
        if (next.empty() || page.size() < 10)
            break;
        r = request(queryOf(next), statement);
    }
    // The statement has no ACTIVE filter, so all 57 rows are expected, in kSort order with the key
    // tie-break.
    EXPECT_EQ(seen, ids("SELECT P.PRODUCTID FROM PRODUCT P ORDER BY P.NAME ASC, P.PRICE DESC, P.PRODUCTID ASC"));
}

TEST_F(DRecordsetTest, UnionInsideALiteralIsNoOperandBoundary)
{
    struct Case {
        std::string statement;
        // where selects the same rows from the single table, for the direct reference query.
        std::string where;  // the same rows, for the expected order
    };
    const std::string columns = "SELECT P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE ";
    // Each statement hides the word UNION inside a literal: one after an N prefix, one next to a
    // doubled quote, and one beside a real UNION. The reference drops the N prefix and turns the
    // real UNION into OR. AND binds tighter than OR, so the third filter reads (id < 20 AND name
    // <> ' UNION ') OR id >= 20.
    const Case cases[] = {
        {columns + "P.NAME <> N'x UNION SELECT y'", "P.NAME <> 'x UNION SELECT y'"},
        {columns + "P.NAME <> 'it''s (UNION SELECT 1) '", "P.NAME <> 'it''s (UNION SELECT 1) '"},
        {columns + "P.PRODUCTID < 20 AND P.NAME <> N' UNION ' UNION " + columns + "P.PRODUCTID >= 20",
         "P.PRODUCTID < 20 AND P.NAME <> ' UNION ' OR P.PRODUCTID >= 20"},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> seen;
        auto r = request("", c.statement);
        for (int guard = 0; guard < 20; ++guard) {
            auto page = pageIds(*r);
            seen.insert(seen.end(), page.begin(), page.end());
            std::string next = r->GetUrlNext();
            if (next.empty() || page.size() < 10)
                break;
            r = request(queryOf(next), c.statement);
        }
        EXPECT_EQ(seen, ids("SELECT P.PRODUCTID FROM PRODUCT P WHERE " + c.where +
                            " ORDER BY P.NAME ASC, P.PRICE DESC, P.PRODUCTID ASC"))
            << c.statement;
    }
}

TEST_F(DRecordsetTest, PageJumpsReadTheNumberedPage)
{
    auto rq = std::make_shared<platform::asp::Request>();
    // Each call opens a recordset on a fresh request with page jumps on and a window of 5 numbered
    // pages.
    auto open = [&](const std::string& query) {
        rq = std::make_shared<platform::asp::Request>();
        rq->setQueryString(query);
        platform::context::RequestScope scope(platform::context::Intrinsics{Variant(rq), {}, {}, {}, {}});
        auto r = platform::makeObject<DRecordset>();
        r->Initialize(page, 1, cn);
        r->SetPageSize(10);
        r->SetDefaultSortFields(kSort);
        r->SetRecCountON();
        r->SetPageJump(true, 5);
        r->OpenRS(kQuery, "P.PRODUCTID");
        return r;
    };
    auto r = open("");
    // 52 rows at 10 a page round up to 6 pages, and a window of 5 that starts at page 1 ends at
    // page 5.
    EXPECT_EQ(r->m_lTotalPages, 6);
    EXPECT_EQ(r->m_leftPageNumber, 1);
    EXPECT_EQ(r->m_rightPageNumber, 5);
    int32_t target = 4;
    auto jumped = open(queryOf(r->GetUrlForPage(target)));
    EXPECT_EQ(jumped->m_lDisplayPage, 4);
    // Page 4 holds records 31 to 40, which are indices 30 to 39 of expected.
    EXPECT_EQ(pageIds(*jumped), std::vector<int32_t>(expected.begin() + 30, expected.begin() + 40));
    int32_t back = -2;
    // GetUrlForPage takes the page number by reference and rewrites it: -2 asked on page 4 comes
    // back as 2.
    std::string url = jumped->GetUrlForPage(back);
    EXPECT_EQ(back, 2);
    auto previous = open(queryOf(url));
    // Page 2 is indices 10 to 19.
    EXPECT_EQ(pageIds(*previous), std::vector<int32_t>(expected.begin() + 10, expected.begin() + 20));
}

TEST_F(DRecordsetTest, DeletedRowsTurnTheReadRound)
{
    auto first = request("");
    // first holds indices 0 to 9 and second holds 10 to 19. Both links of second are saved before
    // the table changes.
    auto second = request(queryOf(first->GetUrlNext()));
    std::string prevUrl = second->GetUrlPrev();
    std::string nextUrl = second->GetUrlNext();
    // Everything after the second page goes, and rows before it too.
    cn->Execute("DELETE FROM PRODUCT WHERE PRODUCTID IN (" + std::to_string(expected[0]) + "," +
                std::to_string(expected[1]) + ")");
    // Together with the delete above, this removes indices 0, 1 and 20 onward, leaving 18 rows:
    // indices 2 to 19.
    for (size_t i = 20; i < expected.size(); ++i)
        cn->Execute("DELETE FROM PRODUCT WHERE PRODUCTID = " + std::to_string(expected[i]));
    auto last = request(queryOf(nextUrl));
    // Next from page 2 finds no rows past index 19, so the read turns round and returns the last
    // 10 rows left, which are page 2's own rows, with no further Next state.
    EXPECT_EQ(pageIds(*last), std::vector<int32_t>(expected.begin() + 10, expected.begin() + 20));
    EXPECT_TRUE(last->GetStateNext().empty());
    auto firstAgain = request(queryOf(prevUrl));
    EXPECT_EQ(firstAgain->GetRecordNumberForFirstRecordOnPage(), 1);
    // Prev from page 2 has only 8 rows before it (indices 2 to 9). What comes back is the first 10
    // remaining rows, indices 2 to 11, numbered from 1.
    EXPECT_EQ(pageIds(*firstAgain), std::vector<int32_t>(expected.begin() + 2, expected.begin() + 12));
    // The expected total is 50, two fewer than the 52 the state was made with, while 18 rows
    // actually remain.
    EXPECT_EQ(firstAgain->GetTotalNumberOfRecords(), 50);

    // Without a page an empty page comes back and Next leads nowhere.
    auto r = platform::makeObject<DRecordset>();
    // This recordset gets second's Next state without a page or request. Nothing after index 19
    // remains, so it opens on EOF with no Next state.
    r->SetConnection(connectionString);
    r->SetState(second->GetStateNext());
    r->SetPageSize(10);
    r->OpenRS(kQuery, "P.PRODUCTID");
    EXPECT_TRUE(r->EOF_());
    EXPECT_TRUE(r->GetStateNext().empty());
}

TEST_F(DRecordsetTest, RefusedOperationsAndHostileStates)
{
    auto r = platform::makeObject<DRecordset>();
    r->SetConnection(connectionString);
    // Runs f and returns the platform::Error number and description, or (0, "") when nothing is
    // thrown.
    auto number = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const platform::Error& e) {
            return std::make_pair(e.number(), e.description());
        }
        return std::make_pair(0, std::string());
    };
    // Before OpenRS, the state getters are refused with number -2.
    EXPECT_EQ(number([&] { r->GetState(); }),
              std::make_pair(-2, std::string("GetState: Operation not allowed when the DRecordset is not open.")));
    // A key list holding only a blank counts as no key.
    EXPECT_EQ(number([&] { r->OpenRS(kQuery, " "); }), std::make_pair(-2, std::string("OpenRS: No key field(s) specified.")));
    // SetState itself refuses a malformed state text with InvalidProcedureCall.
    EXPECT_EQ(number([&] { r->SetState("1x5x1x  00x0x  11' OR 1=1 --1x0x0x"); }).first, platform::err::InvalidProcedureCall);
    // A state naming a column the statement does not select never reaches SQL.
    NavigationState hostile;
    // encode produces well-formed text, so SetState accepts it. The subquery given as a sort field
    // is refused at OpenRS with the number checked below, and the recordset stays closed.
    hostile.action = NavFirst;
    hostile.sortFields = "(SELECT NAME FROM PRODUCT LIMIT 1)";
    r->SetState(hostile.encode());
    r->SetPageSize(10);
    EXPECT_EQ(number([&] { r->OpenRS(kQuery, "P.PRODUCTID"); }).first, static_cast<int32_t>(0x800A0CC1));
    EXPECT_FALSE(r->IsOpen());

    // A second recordset on the same connection string opens normally. Opening it again, or
    // setting its state while it is open, is refused with -1.
    auto ok = platform::makeObject<DRecordset>();
    ok->SetConnection(connectionString);
    ok->SetState("");
    ok->SetPageSize(10);
    ok->OpenRS(kQuery, "P.PRODUCTID");
    EXPECT_EQ(number([&] { ok->OpenRS(kQuery, "P.PRODUCTID"); }),
              std::make_pair(-1, std::string("OpenRS: Operation not allowed when the DRecordset is open.")));
    EXPECT_EQ(number([&] { ok->SetState(""); }).second, "SetState: Operation not allowed when the DRecordset is open.");
}

TEST_F(DRecordsetTest, EmptyResultDuplicateNamesAndRecordsetCopy)
{
    auto r = platform::makeObject<DRecordset>();
    r->SetConnection(connectionString);
    r->SetState("");
    r->SetPageSize(10);
    // No product has a negative id, so the result is empty.
    r->OpenRS("SELECT P.PRODUCTID FROM PRODUCT P WHERE P.PRODUCTID < 0", "P.PRODUCTID");
    EXPECT_TRUE(r->EOF_());
    // On an empty result Fields is null, and the first and last record numbers are equal.
    EXPECT_EQ(r->Fields(), nullptr);
    EXPECT_EQ(r->GetRecordNumberForLastRecordOnPage(), r->GetRecordNumberForFirstRecordOnPage());
    EXPECT_TRUE(r->GetStateFirst().empty() && r->GetStatePrev().empty() && r->GetStateNext().empty() &&
                r->GetStateLast().empty());
    Variant copy(ado::Recordset::create());
    // For an empty result, GetDataAsRecordSet replaces the recordset in the variant with a null
    // object.
    r->GetDataAsRecordSet(copy);
    EXPECT_TRUE(copy.isObject() && !copy.asObject());

    auto d = platform::makeObject<DRecordset>();
    d->SetConnection(connectionString);
    d->SetState("");
    d->SetPageSize(3);
    // Joining the table to itself makes P.NAME and Q.NAME both arrive named NAME.
    d->OpenRS("SELECT P.PRODUCTID, P.NAME, Q.NAME FROM PRODUCT P, PRODUCT Q WHERE P.PRODUCTID = Q.PRODUCTID",
              "P.PRODUCTID");
    EXPECT_EQ(d->Fields()->Count(), 3);
    // The second NAME is reached as NAME_X while its Name stays NAME. Hidden_Data_Index_ 2 is its
    // zero-based column.
    EXPECT_EQ(d->Fields()->Item(Variant("NAME_X"))->Name, "NAME");
    EXPECT_EQ(d->Fields()->Item(Variant("NAME_X"))->Hidden_Data_Index_, 2);

    auto c = platform::makeObject<DRecordset>();
    c->SetConnection(connectionString);
    c->SetState("");
    c->SetPageSize(3);
    c->OpenRS("SELECT P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P", "P.PRODUCTID");
    Variant rs(ado::Recordset::create());
    c->GetDataAsRecordSet(rs);
    auto out = rs.as<ado::Recordset>();
    EXPECT_EQ(out->GetFields()->Count(), 3);
    // PRODUCTID is INT in the table, yet the copy types it adBSTR.
    EXPECT_EQ(out->GetFields()->Item(0)->Type(), ado::adBSTR);

    // Late binding by ProgID reaches the same class.
    auto created = platform::CreateObject("Omrial.DRecordset");
    // Creating by ProgID yields an object whose className is DRecordset.
    EXPECT_EQ(created->className(), "DRecordset");
    EXPECT_NE(platform::CreateObject("Omrial.Utilities"), nullptr);
}

TEST(DRecordsetName, NumbersPastNineStayUsable)
{
    // Ids 1 to 9 give R_ plus the digit. From 10 up, a trailing underscore is added: 10 gives
    // R_10_.
    for (auto [id, name] : {std::pair<int16_t, const char*>{1, "R_1"}, {9, "R_9"}, {10, "R_10_"}, {12, "R_12_"}}) {
        DRecordset r;
        // A null page and a null connection are enough for the name.
        r.Initialize(nullptr, id, nullptr);
        EXPECT_EQ(platform::CStr(r.GetRecordsetName()), name);
    }
}

TEST_F(DRecordsetTest, DatesAndFractionsPageInAnInvariantForm)
{
    cn->Execute("CREATE TABLE EVENT (EVENTID INT NOT NULL PRIMARY KEY, HAPPENED DATETIME NULL, AMOUNT FLOAT NULL)");
    for (int id = 1; id <= 23; ++id) {
        // Ids that are multiples of 5 get Null. Otherwise the day is id % 4 + 1 (1 to 4) and the
        // minute id % 3 (0 to 2), so many rows share a timestamp and EVENTID decides between them.
        std::string when = id % 5 == 0 ? "NULL" : "{ts '2004-03-0" + std::to_string(id % 4 + 1) + " 09:0" + std::to_string(id % 3) + ":01'}";
        cn->Execute("INSERT INTO EVENT (EVENTID, HAPPENED, AMOUNT) VALUES (" + std::to_string(id) + ", " + when + ", " +
                    (id % 6 == 0 ? std::string("NULL") : std::to_string(id % 4) + ".25") + ")");
    }
    // One sort is a single descending date; the other is two ascending columns whose first column
    // repeats often.
    for (const std::string sort : {"E.HAPPENED DESC", "E.AMOUNT, E.HAPPENED"}) {
        std::vector<int32_t> seen;
        std::string state;
        for (int guard = 0; guard < 20; ++guard) {
            auto r = platform::makeObject<DRecordset>();
            r->SetConnection(connectionString);
            // The default sort is given on every request, even though from the second request on
            // the state text also carries a sort.
            r->SetDefaultSortFields(sort);
            r->SetState(state);
            // 23 rows at 4 a page make five full pages and one of 3.
            r->SetPageSize(4);
            r->OpenRS("SELECT E.EVENTID, E.HAPPENED, E.AMOUNT FROM EVENT E", "E.EVENTID");
            for (r->MoveFirst(); !r->EOF_(); r->MoveNext())
                seen.push_back(platform::CLng(r->GetDefault(Variant("EVENTID"))->Value));
            state = r->GetStateNext();
            if (state.empty())
                break;
        }
        // The reference writes ASC on the unmarked columns and ends with EVENTID ASC.
        std::string order = sort.find("AMOUNT") != std::string::npos ? "E.AMOUNT ASC, E.HAPPENED ASC" : "E.HAPPENED DESC";
        EXPECT_EQ(seen, ids("SELECT E.EVENTID FROM EVENT E ORDER BY " + order + ", E.EVENTID ASC")) << sort;
    }
}

TEST_F(DRecordsetTest, FormModeAndSortStates)
{
    // GetDGridViaPost now returns true.
    page->viaPost = true;
    auto first = request("");
    // Taken while the rows run in kSort order; posting it below shows the rows in that order
    // reversed.
    std::string sorted = first->GetStateSorted(kSort);
    // 1 marks kSort as the current ascending order and 0 marks P.PRICE as not current; -1 below
    // marks kSort reversed.
    EXPECT_EQ(first->GetCurrentSortOrder(kSort), 1);
    EXPECT_EQ(first->GetCurrentSortOrder("P.PRICE"), 0);

    // A clicked navigation button posts its hidden state.
    auto rq = std::make_shared<platform::asp::Request>();
    rq->setMethod("POST");
    rq->setServerVariable("REQUEST_METHOD", "POST");
    // The .x/.y pair is what a browser posts for a clicked image input. The d field carries the
    // first page's Next state, URL-encoded.
    rq->setBody("application/x-www-form-urlencoded",
                "R_12.x=3&R_12.y=4&R_12d=" + platform::asp::Server::URLEncode(first->GetStateNext()));
    {
        platform::context::RequestScope scope(platform::context::Intrinsics{Variant(rq), {}, {}, {}, {}});
        auto r = platform::makeObject<DRecordset>();
        r->Initialize(page, 1, cn);
        r->SetPageSize(10);
        r->OpenRS(kQuery, "P.PRODUCTID");
        // The posted Next state reads page 2, indices 10 to 19.
        EXPECT_EQ(pageIds(*r), std::vector<int32_t>(expected.begin() + 10, expected.begin() + 20));
    }
    // Without a click, "CHOWC" = "1" hands over the state in "CTATEC": the reversed sort.
    rq = std::make_shared<platform::asp::Request>();
    rq->setMethod("POST");
    rq->setServerVariable("REQUEST_METHOD", "POST");
    rq->setBody("application/x-www-form-urlencoded", "CHOWC=1&CTATEC=" + platform::asp::Server::URLEncode(sorted));
    {
        platform::context::RequestScope scope(platform::context::Intrinsics{Variant(rq), {}, {}, {}, {}});
        auto r = platform::makeObject<DRecordset>();
        r->Initialize(page, 1, cn);
        r->SetPageSize(10);
        r->OpenRS(kQuery, "P.PRODUCTID");
        EXPECT_EQ(r->GetCurrentSortOrder(kSort), -1);
        // The reversed order is the whole reference order backwards, Nulls and key ties included,
        // so the page is expected's last 10 entries in reverse.
        EXPECT_EQ(pageIds(*r), std::vector<int32_t>(expected.rbegin(), expected.rbegin() + 10));
    }
}

TEST_F(DRecordsetTest, TotalsPastSixteenBits)
{
    // 33005 rows go past 32767, the largest signed 16-bit value.
    cn->Execute("CREATE TABLE BIG (ID INT NOT NULL PRIMARY KEY)");
    cn->BeginTrans();
    for (int id = 1; id <= 33005; ++id)
        cn->Execute("INSERT INTO BIG (ID) VALUES (" + std::to_string(id) + ")");
    cn->CommitTrans();
    NavigationState s;
    s.action = NavNext;
    // The hand-made Next state has total -1, first record 33001 and a single edge value, 33000;
    // the page it reads holds the last five ids.
    s.total = -1;
    s.firstRecord = 33001;
    s.edgeValues = {"33000"};
    auto r = platform::makeObject<DRecordset>();
    r->SetConnection(connectionString);
    r->SetState(s.encode());
    r->SetPageSize(10);
    r->OpenRS("SELECT B.ID FROM BIG B", "B.ID");
    // SetRecCountON is not called here, yet the total comes back as 33005; the last record number,
    // 33005, also passes 16 bits.
    EXPECT_EQ(r->GetTotalNumberOfRecords(), 33005);
    EXPECT_EQ(r->GetRecordNumberForLastRecordOnPage(), 33005);
}

TEST(DRecordsetState, EmptyStateAndPageJumpArithmetic)
{
    DRecordset r;
    r.Initialize(nullptr, 1, nullptr);
    r.SetDefaultSortFields("NAME");
    r.SetDefaultSortReversed(true);
    // With the defaults already set, an empty state becomes a First state that carries them: total
    // -1, sort NAME, reversed, display page 1.
    r.SetState("");
    EXPECT_EQ(r.state().action, NavFirst);
    EXPECT_EQ(r.state().total, -1);
    EXPECT_EQ(r.state().sortFields, "NAME");
    EXPECT_TRUE(r.state().sortReversed);
    EXPECT_EQ(r.m_lDisplayPage, 1);

    // The Next state of page 2 (57 rows, window 1-5) applied as a jump to page 5.
    NavigationState next;
    next.action = NavNext;
    next.total = 57;
    // Record 21 opens page 2 at 10 a page.
    next.firstRecord = 21;
    next.sortFields = "NAME";
    next.edgeValues = {"Bolt", "117"};
    next.pageNumber = 2;
    next.windowFirst = 1;
    next.windowLast = 5;
    DRecordset j;
    j.Initialize(nullptr, 1, nullptr);
    // Jumping from this state to page 5 sets the first record to 41, that is (5 − 1) × 10 + 1.
    j.SetPageState(next.encode(), 5);
    EXPECT_EQ(j.m_lDisplayPage, 5);
    EXPECT_EQ(j.state().firstRecord, 41);
    // To the last page: the action becomes Last.
    DRecordset l;
    l.Initialize(nullptr, 1, nullptr);
    // 57 rows at 10 a page make 6 pages, so page 6 is the last and the action becomes NavLast.
    l.SetPageState(next.encode(), 6);
    EXPECT_EQ(l.state().action, NavLast);
    // Too far for one request.
    DRecordset far;
    far.Initialize(nullptr, 1, nullptr);
    // With a total of 100000000, page 900000 lies far beyond page 2, and SetPageState throws.
    next.total = 100000000;
    EXPECT_THROW(far.SetPageState(next.encode(), 900000), platform::Error);
}

TEST(DRecordsetDispatch, MembersInSlotOrder)
{
    auto r = platform::CreateObject("Omrial.DRecordset");
    const auto& members = r->dispatchTable().members();
    // Slot s sits at index s − 7.
    ASSERT_EQ(members.size(), 50u);  // slots 7 to 56
    struct Slot {
        size_t slot;
        const char* name;
    } slots[] = {{7, "Initialize"},   {9, "SetState"},        {23, "SetPageSize"},       {34, "OpenRS"},
                 {35, "GetDefault"},  {41, "GetDataAsRecordSet"}, {42, "m_lDisplayPage"}, {50, "SetPageJump"},
                 {56, "GetCurrentState"}};
    for (auto s : slots)
        EXPECT_EQ(members[s.slot - 7].name, s.name) << s.slot;
    // GetDefault, at slot 35, carries dispid 0, the automation default member.
    EXPECT_EQ(members[35 - 7].dispid, 0);
    Variant size[] = {Variant(int16_t(25))};
    // SetPageSize receives a 16-bit integer through invoke; GetPageSize, called by name, returns
    // it.
    r->invoke("SetPageSize", size);
    EXPECT_EQ(platform::CInt(r->call("GetPageSize")), 25);
    // A directly made recordset is not open: state getters refuse.
    EXPECT_THROW(r->call("GetStateNext"), platform::Error);
}

TEST_F(DRecordsetTest, GroupedAndDistinctStatementsAreCountedWhole)
{
    // Both statements yield one row per distinct name, Null included, over all 57 rows. The key
    // field is P.NAME, and the total covers the whole grouped result.
    for (const std::string sql : {"SELECT P.NAME, COUNT(*) AS N FROM PRODUCT P GROUP BY P.NAME",
                                  "SELECT DISTINCT P.NAME FROM PRODUCT P"}) {
        auto r = platform::makeObject<DRecordset>();
        r->SetConnection(connectionString);
        r->SetState("");
        r->SetPageSize(4);
        r->SetRecCountON();
        r->OpenRS(sql, "P.NAME");
        EXPECT_EQ(r->GetTotalNumberOfRecords(), 6) << sql;  // five names and Null
        // The current row after OpenRS holds the Null name.
        EXPECT_TRUE(r->Fields()->Item(Variant("NAME"))->Value.isNull()) << sql;
    }
}
