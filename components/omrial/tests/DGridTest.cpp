// DGrid over a real recordset and page: the worked example byte for byte in link mode,
// form-mode controls and posted states, the record line, the page-jump bar, and data that
// holds markup shown as text.
#include <gtest/gtest.h>

#include "components/omrial/DGrid.h"
#include "components/omrial/DRecordset.h"
#include "components/omrial/Page.h"
#include "components/omrial/Table.h"
#include "components/omrial/tests/AspRequest.h"
#include "components/omrial/tests/TableMarkup.h"
#include "platform/ado/Connection.h"
#include "platform/asp/Server.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"

using platform::Variant;
using namespace omrial;

namespace {

using omrial::testing::LE;
using omrial::testing::kBegin;
// Closing markup for a framed table. It pairs with kBegin and kFramed, which open one, and it is
// used both for the whole grid and for its nested title table.
const std::string kEnd = LE + "</table></td></tr></table>" + LE + "<!--End Omrial.Table Object -->" + LE;
const std::string kFramed = "<table  width=\"100%\"  cellspacing=\"0\" cellpadding=\"0\"><tr><td>" + LE;
// The table is aliased I, so column sort keys and the recordset order are written as I.NAME,
// I.PRICE and I.ID.
const std::string kItemQuery = "SELECT I.ID, I.NAME, I.PRICE FROM ITEM I";

// Expected image tag: the caption serves as both alt and title, and the file is taken from
// /shop/images/.
std::string img(const std::string& caption, const std::string& file)
{
    return "<img border=0 hspace=0 vspace=0 alt=\"" + caption + "\" title=\"" + caption + "\" src=\"/shop/images/" + file + "\">";
}

class DGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The URL server variable is the base of the generated links, as the prefix check on
        // GetUrlNext shows.
        asp.request->setServerVariable("URL", "/shop/buyer/items.asp");
        auto cs = asp.database("catalog");
        asp.application->setValue("PellionConnection_ConnectionString", Variant(cs));
        // Message texts by code. They give the captions the grid prints, and code 16 is the
        // record-line template with its placeholders.
        asp.signIn("grid-pass", "QKVGE0015=Records\nQKVGE0016=[%CurrentRecord%] of [%RecordCount%]\nQKVGE0017=No records\n"
                                "QKVGE0018=First\nQKVGE0019=Previous\nQKVGE0020=Next\nQKVGE0021=Last\n"
                                "QKVGE0032=Sort\nQKVGE0034=Sorted ascending\nQKVGE0035=Sorted descending\n");
        auto cn = platform::ado::Connection::create();
        cn->Open(cs);
        cn->Execute("CREATE TABLE ITEM (ID INT NOT NULL PRIMARY KEY, NAME NVARCHAR(50) NOT NULL, PRICE NVARCHAR(20) NULL)");
        // Inserts 57 rows in one transaction. With a page size of 10 that makes 6 pages, the last
        // holding records 51-57.
        cn->BeginTrans();
        for (int id = 1; id <= 57; ++id) {
            char name[32];
            std::snprintf(name, sizeof name, "Item %02d", id);
            std::string price = std::to_string(id) + ".50";
            cn->Execute("INSERT INTO ITEM (ID, NAME, PRICE) VALUES (" + std::to_string(id) + ", N'" +
                        (id == 3 ? std::string("Item 03 <script>alert(1)</script>") : std::string(name)) + "', N'" + price + "')");
        }
        cn->CommitTrans();
        cn->Close();
    }

    // One request: a page, its recordset and a grid with the columns of the example.
    struct Request {
        std::shared_ptr<Page> page;
        std::shared_ptr<DRecordset> rs;
        std::shared_ptr<DGrid> grid;
    };
    // Each call sets the query string and begins a new request, then builds a page, a recordset
    // and a grid with the Name and Price columns. beforeOpen runs after those columns are defined
    // but before OpenRS, so it can add columns or turn on the page jump. formBased switches the
    // grid to posted buttons, and counting turns on the record count behind "of 57".
    Request open(const std::string& query, bool formBased = false, bool counting = true,
                 const std::function<void(Request&)>& beforeOpen = {})
    {
        asp.request->setQueryString(query);
        asp.begin();
        Request r;
        r.page = std::dynamic_pointer_cast<Page>(platform::CreateObject("Omrial.Page"));
        r.page->OpenDatabaseConnection("PellionConnection");
        r.rs = std::dynamic_pointer_cast<DRecordset>(r.page->DRecordset());
        r.rs->SetPageSize(10);
        if (counting)
            r.rs->SetRecCountON();
        if (formBased)
            r.page->SetDGridViaPost();
        r.grid = std::dynamic_pointer_cast<DGrid>(r.page->DGrid(Variant(r.rs), "Products", formBased, Variant::missing()));
        r.grid->Col("Name", "I.NAME");
        // Price has an empty sort key, so its header gets no sort button. It is right-aligned with
        // a width of 0.
        r.grid->Col("Price", "", 0, AlignRight);
        if (beforeOpen)
            beforeOpen(r);
        r.rs->OpenRS(kItemQuery, "I.ID");
        return r;
    }
    // Walks the current page and adds one cell per column, in column order, so each pair of cells
    // makes one grid row.
    static void fill(Request& r)
    {
        for (r.rs->MoveFirst(); !r.rs->EOF_(); r.rs->MoveNext()) {
            r.grid->Cell(Variant(r.rs->GetDefault(Variant("NAME"))));
            r.grid->Cell(Variant(r.rs->GetDefault(Variant("PRICE"))));
        }
    }
    // Encodes the way the grid's href attributes are expected to be encoded.
    static std::string html(const std::string& text) { return platform::asp::Server::HTMLEncode(text); }

    omrial::testing::AspRequest asp;
};

}  // namespace

TEST_F(DGridTest, WorkedExampleInLinkMode)
{
    // An empty query string gives the first page.
    Request r = open("");
    fill(r);
    // On page 1, First and Previous are plain "Off" images with no link, while Next and Last are
    // links to their URLs.
    std::string controls = img("First", "BtnNavBarNavyFirstOff.gif") + img("Previous", "BtnNavBarNavyPrevOff.gif") +
                           "<a href=\"" + html(r.rs->GetUrlNext()) + "\">" + img("Next", "BtnNavBarNavyNext.gif") + "</a>" +
                           "<a href=\"" + html(r.rs->GetUrlLast()) + "\">" + img("Last", "BtnNavBarNavyLast.gif") + "</a>";
    std::string titleTable = kBegin + kFramed + "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\" >" + LE +
                             "<tr><td  align=\"left\" valign=\"top\" width=\"100%\">Products</td>"
                             "<td  nowrap align=\"right\" valign=\"top\" nowrap>Records 1-10 of 57</td>"
                             "<td  nowrap align=\"right\" valign=\"top\">" +
                             controls + "</td></tr>" + LE + kEnd;
    std::string rows = "<tr><td  align=\"left\" colspan=\"2\">" + titleTable + "</td></tr>" + LE + "<tr><td>Name<a href=\"" +
                       html(r.rs->GetUrlSorted("I.NAME")) + "\">" + img("Sorted ascending", "SortedUp.gif") +
                       "</a></td><td  nowrap align=\"right\">Price</td></tr>" + LE;
    // Only the row 3 name differs from the pattern: its markup appears encoded as text.
    const char* names[] = {"Item 01", "Item 02", "Item 03 &lt;script&gt;alert(1)&lt;/script&gt;", "Item 04", "Item 05",
                           "Item 06", "Item 07", "Item 08", "Item 09", "Item 10"};
    for (int i = 0; i < 10; ++i)
        rows += "<tr><td>" + std::string(names[i]) + "</td><td  nowrap align=\"right\">" + std::to_string(i + 1) + ".50</td></tr>" + LE;
    std::string expected = kBegin + kFramed + "<table width=\"100%\" border=\"0\" >" + LE + rows + kEnd;
    EXPECT_EQ(r.grid->GetHTML(), expected);
    // %5F is an encoded underscore, so the paging parameter is R_1, the same prefix the form-mode
    // page-jump fields use.
    EXPECT_EQ(r.rs->GetUrlNext().rfind("/shop/buyer/items.asp?R%5F1=", 0), 0u) << r.rs->GetUrlNext();

    // Written through the page, as a page script does.
    r.page->Add(Variant(platform::ObjectPtr(r.grid)));
    EXPECT_EQ(asp.response->output(), expected);
}

TEST_F(DGridTest, LastPageEmptyGridAndRecordLines)
{
    Request first = open("");
    fill(first);
    first.grid->GetHTML();
    std::string last = first.rs->GetUrlLast();
    // Only the part after '?' of the last-page URL becomes the next request's query string.
    Request end = open(last.substr(last.find('?') + 1));
    fill(end);
    std::string html = end.grid->GetHTML();
    EXPECT_NE(html.find("Records 51-57 of 57"), std::string::npos);
    // On the last page, Next and Last are unlinked "Off" images and First becomes a link.
    EXPECT_NE(html.find(img("Next", "BtnNavBarNavyNextOff.gif") + img("Last", "BtnNavBarNavyLastOff.gif")), std::string::npos);
    EXPECT_NE(html.find(img("First", "BtnNavBarNavyFirst.gif") + "</a>"), std::string::npos);

    // Nothing added: the header rows and one body row across the width.
    Request none = open("");
    std::string empty = none.grid->GetHTML();
    EXPECT_NE(empty.find("<tr><td  colspan=\"2\">&nbsp;</td></tr>" + LE + LE + "</table>"), std::string::npos) << empty;

    // With counting off, the record-line cell holds only &nbsp;.
    Request uncounted = open("", false, false);
    EXPECT_NE(uncounted.grid->GetHTML().find("<td  nowrap align=\"right\" valign=\"top\" nowrap>&nbsp;</td>"), std::string::npos);
}

TEST_F(DGridTest, NoRowsShowsTheEmptyRecordLine)
{
    asp.request->setQueryString("");
    asp.begin();
    auto page = std::dynamic_pointer_cast<Page>(platform::CreateObject("Omrial.Page"));
    page->OpenDatabaseConnection("PellionConnection");
    auto rs = std::dynamic_pointer_cast<DRecordset>(page->DRecordset());
    rs->SetRecCountON();
    auto grid = std::dynamic_pointer_cast<DGrid>(page->DGrid(Variant(rs), "", false, Variant()));
    grid->Col("Name", "I.NAME");
    // The condition matches no row, so the record line shows the code 17 text instead of a range.
    rs->OpenRS(kItemQuery + " WHERE I.ID < 0", "I.ID");
    std::string html = grid->GetHTML();
    EXPECT_NE(html.find(">No records</td>"), std::string::npos) << html;
    // Without a title the record line is the first cell of the title row.
    EXPECT_EQ(html.find("valign=\"top\" width=\"100%\">Products"), std::string::npos);
}

TEST_F(DGridTest, FormModeButtonsAndPostedStates)
{
    // In form mode each active button is an image input named R_<n>, followed by a hidden R_<n>d
    // field holding the state it leads to.
    Request r = open("", true);
    fill(r);
    std::string html = r.grid->GetHTML();
    std::string next = r.rs->GetStateNext();
    EXPECT_NE(html.find("<input type=\"image\" border=0 hspace=0 vspace=0 name=\"R_12\" alt=\"Next\" title=\"Next\" "
                        "src=\"/shop/images/BtnNavBarNavyNext.gif\"><input type=\"hidden\" name=\"R_12d\" value=\"" +
                        next + "\">"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("name=\"R_14\" alt=\"Sorted ascending\""), std::string::npos);
    EXPECT_NE(html.find("<input type=\"hidden\" name=\"R_14d\" value=\"" + r.rs->GetStateSorted("I.NAME") + "\">"),
              std::string::npos);
    EXPECT_NE(html.find(img("Previous", "BtnNavBarNavyPrevOff.gif")), std::string::npos);

    // The next request posts the next button: the recordset reads page 2.
    asp.request->setMethod("POST");
    asp.request->setServerVariable("REQUEST_METHOD", "POST");
    asp.request->setBody("application/x-www-form-urlencoded",
                         "R_12.x=4&R_12.y=5&R_12d=" + platform::asp::Server::URLEncode(next));
    Request second = open("", true);
    EXPECT_EQ(second.rs->GetRecordNumberForFirstRecordOnPage(), 11);

    // A sort button posted: the grid hands its state over when the column is defined.
    std::string sorted = second.rs->GetStateSorted("I.NAME");
    asp.request->setBody("application/x-www-form-urlencoded", "R_14.x=1&R_14d=" + platform::asp::Server::URLEncode(sorted));
    Request resorted = open("", true);
    EXPECT_EQ(resorted.rs->GetCurrentSortOrder("I.NAME"), -1);

    // No button: the page's own submit fields carry the state.
    asp.request->setBody("application/x-www-form-urlencoded", "CHOWC=1&CTATEC=" + platform::asp::Server::URLEncode(next));
    Request submitted = open("", true);
    EXPECT_EQ(submitted.rs->GetRecordNumberForFirstRecordOnPage(), 11);
}

TEST_F(DGridTest, PageJumpSwitchesAndPostedPages)
{
    // A window of the smaller of the two numbers; none for 0, though the form name is kept.
    Request five = open("", true, true, [](Request& r) { r.grid->ShowPageJump(10, 5, "f"); });
    EXPECT_TRUE(five.rs->GetPageJump());
    EXPECT_EQ(five.rs->m_rightPageNumber - five.rs->m_leftPageNumber + 1, 5);
    std::string html = five.grid->GetHTML();
    EXPECT_NE(html.find("<B>1</B> &nbsp;&nbsp;<A href=\"javascript:window.document.f.submit()\" name=\"R_1_j2\" "
                        "onclick=\"javascript:window.document.f.R_1_jv.value=2\">2</A> &nbsp;&nbsp;"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<input type=\"hidden\" name=\"R_1_jv\" value=\"\" > "), std::string::npos);
    // A count of 0 turns the jump off, and no R_1_jv field is rendered.
    Request off = open("", true, true, [](Request& r) { r.grid->ShowPageJump(0, 5, "f"); });
    EXPECT_FALSE(off.rs->GetPageJump());
    EXPECT_EQ(off.grid->GetHTML().find("R_1_jv"), std::string::npos);

    // The previous and next states ride along in R_1_jp and R_1_jn on every jump post.
    std::string prevPage = five.rs->GetStatePrevPage(), nextPage = five.rs->GetStateNextPage();
    asp.request->setMethod("POST");
    asp.request->setServerVariable("REQUEST_METHOD", "POST");
    struct Case {
        const char* chosen;
        int32_t page;
    } cases[] = {{"4", 4}, {" 3 ", 3}, {"", 1}, {"abc", 1}, {"0", 1}, {"99999999999", 1}};
    for (const auto& c : cases) {
        asp.request->setBody("application/x-www-form-urlencoded",
                             "R_1_jv=" + platform::asp::Server::URLEncode(c.chosen) + "&R_1_jp=" +
                                 platform::asp::Server::URLEncode(prevPage) + "&R_1_jn=" + platform::asp::Server::URLEncode(nextPage));
        Request jumped = open("", true, true, [](Request& r) { r.grid->ShowPageJump(10, 5, "f"); });
        EXPECT_EQ(jumped.rs->m_lDisplayPage, c.page) << c.chosen;
        EXPECT_EQ(jumped.rs->GetRecordNumberForFirstRecordOnPage(), (c.page - 1) * 10 + 1) << c.chosen;
    }
}

TEST_F(DGridTest, PageJumpBarAroundTheCurrentPage)
{
    Request r = open("", false, true, [](Request& r) { r.grid->ShowPageJump(5, 5, "f"); });
    // The window of page 8 of 20, as a later request would have it.
    r.rs->m_leftPageNumber = 6;
    r.rs->m_rightPageNumber = 10;
    r.rs->m_lDisplayPage = 8;
    r.rs->m_lTotalPages = 20;
    // Builds one expected bar entry: a link to the URL for value v, followed by two non-breaking
    // spaces.
    auto link = [&](int32_t v, const std::string& text) {
        int32_t p = v;
        return "<A href=\"" + html(r.rs->GetUrlForPage(p)) + "\">" + text + "</A> &nbsp;&nbsp;";
    };
    // [<<] uses -5, one below the left page 6, negated. Pages 6 and 7 before the current page are
    // also negated, 9 and 10 stay positive, and [>>] uses 11, one past the right page. The current
    // page is bold with no link.
    std::string bar = link(-5, "[&lt;&lt;]") + link(-6, "6") + link(-7, "7") + "<B>8</B> &nbsp;&nbsp;" + link(9, "9") +
                      link(10, "10") + link(11, "[&gt;&gt;]");
    std::string html = r.grid->GetHTML();
    EXPECT_NE(html.find("<td  nowrap align=\"right\" nowrap>" + bar + "</td>"), std::string::npos) << html;
}

TEST_F(DGridTest, ColumnFormatsAndSortButtonPlace)
{
    Request r = open("", false, true, [](Request& r) {
        // Cost is a right-aligned sortable column, and Note has a 20% width with bottom vertical
        // alignment.
        r.grid->Col("Cost", "I.PRICE", 0, AlignRight);
        r.grid->Col("Note", "", 20, AlignDefault, VAlignBottom);
    });
    std::string html = r.grid->GetHTML();
    // A right-aligned sortable column puts its button first; only the vertical alignment is set on the last.
    EXPECT_NE(html.find("<td  nowrap align=\"right\"><a href=\"" + this->html(r.rs->GetUrlSorted("I.PRICE")) + "\">" +
                        img("Sort", "Sort.gif") + "</a>Cost</td>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<td  valign=\"bottom\" width=\"20%\">Note</td>"), std::string::npos) << html;
    // The grid's automation interface exposes seven members, from Col first to GetCurrentState
    // last.
    const auto& members = r.grid->dispatchTable().members();
    ASSERT_EQ(members.size(), 7u);
    EXPECT_EQ(members[0].name, "Col");
    EXPECT_EQ(members[6].name, "GetCurrentState");
}
