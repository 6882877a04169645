// Table: the HTML of the worked examples byte for byte, spans and growth, the overwrite
// error, styles by table type and alternate rows, nested tables and direct mode.
#include <gtest/gtest.h>

#include <functional>

#include "components/omrial/DField.h"
#include "components/omrial/DGrid.h"
#include "components/omrial/Page.h"
#include "components/omrial/Table.h"
#include "components/omrial/Utillities.h"
#include "components/omrial/tests/AspRequest.h"
#include "components/omrial/tests/TableMarkup.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

using platform::Variant;
using omrial::Table;

namespace {

using omrial::testing::LE;
using omrial::testing::kBegin;
// The doubled spaces are part of what GetHTML writes, so the expected strings must keep them.
const std::string kPlainOpen = "<table  width=\"100%\"  border=\"0\" >" + LE;
const std::string kPlainEnd = LE + "</table>" + LE + "<!--End Omrial.Table Object -->" + LE;

// Each test runs inside a begun request. table() makes one Page on first use and asks it for a
// Table; the tests rely on each call giving a table of its own.
class TableTest : public ::testing::Test {
protected:
    // begin() runs before any test body, because the Page that table() creates must be made inside
    // the request.
    void SetUp() override { asp.begin(); }

    std::shared_ptr<Table> table()
    {
        if (!page)
            page = std::dynamic_pointer_cast<omrial::Page>(platform::CreateObject("Omrial.Page"));
        return std::dynamic_pointer_cast<Table>(page->Table());
    }
    std::shared_ptr<Table> plain()
    {
        auto t = table();
        t->SetTableTypePlain();
        return t;
    }
    // plainHTML puts the begin marker, the plain opening tag and the closing marker around the
    // expected rows.
    static std::string plainHTML(const std::string& rows) { return kBegin + kPlainOpen + rows + kPlainEnd; }

    omrial::testing::AspRequest asp;
    std::shared_ptr<omrial::Page> page;
};

}  // namespace

TEST_F(TableTest, WorkedExamples)
{
    // Nothing set: the border width is not set either, so the table has a frame.
    EXPECT_EQ(table()->GetHTML(), kBegin + "<table  width=\"100%\"  cellspacing=\"0\" cellpadding=\"0\"><tr><td>" + LE +
                                      "<table width=\"100%\" border=\"0\" >" + LE + LE + "</table></td></tr></table>" + LE +
                                      "<!--End Omrial.Table Object -->" + LE);

    // fill puts A and B on row 1, then C alone on row 2.
    auto fill = [](Table& t) {
        t.Cell(Variant("A"));
        t.Cell(Variant("B"));
        t.NewRow();
        t.Cell(Variant("C"));
    };
    // With auto extending, the short last row is closed by widening its last cell: C gets colspan
    // 2 to match row 1.
    auto t = plain();
    fill(*t);
    EXPECT_EQ(t->GetHTML(), plainHTML("<tr><td>A</td><td>B</td></tr>" + LE + "<tr><td  colspan=\"2\">C</td></tr>" + LE));
    auto fixed = plain();
    // With extending off, each remaining position of the short row gets an &nbsp; cell instead.
    fixed->SetAutoCellExtending(false);
    fill(*fixed);
    EXPECT_EQ(fixed->GetHTML(), plainHTML("<tr><td>A</td><td>B</td></tr>" + LE + "<tr><td>C</td><td>&nbsp;</td></tr>" + LE));

    // A covered position is skipped: C lands below B.
    auto spanned = plain();
    // A's rowspan of 2 covers row 2, column 1. So C is placed at row 2, column 2, and that row
    // writes only C's cell.
    spanned->SetNextCellRowSpan(2);
    fill(*spanned);
    EXPECT_EQ(spanned->GetHTML(), plainHTML("<tr><td  rowspan=\"2\">A</td><td>B</td></tr>" + LE + "<tr><td>C</td></tr>" + LE));

    // A span to the last column starts a new row and reaches as far as later rows go.
    auto wide = plain();
    // A colspan of -1 reaches the last column. T is placed in row 1, and once a, b and c fill row
    // 2 its span becomes 3.
    wide->SetNextCellColSpan(-1);
    wide->Cell(Variant("T"));
    for (const char* x : {"a", "b", "c"})
        wide->Cell(Variant(x));
    EXPECT_EQ(wide->GetHTML(), plainHTML("<tr><td  colspan=\"3\">T</td></tr>" + LE + "<tr><td>a</td><td>b</td><td>c</td></tr>" + LE));

    // Two NewRow calls give one new row; empty contents show as &nbsp;.
    auto rows = plain();
    // Null, empty and blank contents all show as &nbsp;. The second NewRow on a row that is still
    // empty adds no row, so three rows come out.
    rows->Cell(Variant::null());
    rows->NewRow();
    rows->NewRow();
    rows->Cell(Variant(""));
    rows->NewRow();
    rows->Cell(Variant("   "));
    EXPECT_EQ(rows->GetHTML(), plainHTML("<tr><td>&nbsp;</td></tr>" + LE + "<tr><td>&nbsp;</td></tr>" + LE +
                                         "<tr><td>&nbsp;</td></tr>" + LE));
}

// Each case sets what the next cell or column 1 should carry, then places one cell "x" and
// compares its tag.
TEST_F(TableTest, CellAttributes)
{
    struct Case {
        std::function<void(Table&)> set;
        const char* tag;
    } cases[] = {
        {[](Table& t) { t.SetNextCellAlign(omrial::AlignRight); }, "<td  nowrap align=\"right\">"},
        {[](Table& t) { t.SetNextCellAlign(omrial::AlignCenter); t.SetNextCellVAlign(omrial::VAlignBottom); },
         "<td  align=\"center\" valign=\"bottom\">"},
        {[](Table& t) { t.SetNextCellHeight(50); }, "<td  height=\"50%\">"},
        {[](Table& t) { t.SetNextCellHeight(-20); }, "<td  height=\"20\">"},
        {[](Table& t) { t.SetNextCellNoWrap(); t.SetNextCellBgColor("#FF0000"); t.SetNextCellBgImage("a b.gif"); },
         "<td  bgcolor=\"#FF0000\" background=\"a b.gif\" nowrap>"},
        {[](Table& t) { t.SetColWidth(1, 30); t.SetColAlign(1, omrial::AlignLeft); t.SetColVAlign(1, omrial::VAlignMiddle); },
         "<td  align=\"left\" valign=\"middle\" width=\"30%\">"},
        // The cell's own alignment wins over the column's.
        {[](Table& t) { t.SetColAlign(1, omrial::AlignLeft); t.SetNextCellAlign(omrial::AlignCenter); },
         "<td  align=\"center\">"},
    };
    for (const auto& c : cases) {
        auto t = plain();
        c.set(*t);
        t->Cell(Variant("x"));
        // A fresh plain table for each case keeps pending settings from carrying over into the
        // next case.
        EXPECT_EQ(t->GetHTML(), plainHTML("<tr>" + std::string(c.tag) + "x</td></tr>" + LE));
    }
}

TEST_F(TableTest, OverwriteIsRefusedAndChangesNothing)
{
    auto t = plain();
    // CellAt takes row, then column, both counted from 1.
    t->CellAt(1, 1, Variant("x"));
    std::string before = t->GetHTML();
    try {
        t->CellAt(1, 1, Variant("y"));
        // FAIL is reached only if CellAt did not throw.
        FAIL();
    } catch (const platform::Error& e) {
        // The overwrite error has number -1 and source "Omrial.Table", and its text gives the row,
        // the column and the refused data.
        EXPECT_EQ(e.number(), -1);
        EXPECT_EQ(e.source(), "Omrial.Table");
        EXPECT_EQ(e.description(), "Trying to overwrite data at row 1 colunmn 1. Data: y");
    }
    // A span that would reach a taken position names the first one it meets and covers nothing.
    t->CellAt(2, 3, Variant("z"));
    t->SetNextCellColSpan(3);
    try {
        t->CellAt(2, 1, Variant("w"));
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.description(), "Trying to overwrite data at row 2 colunmn 3. Data: w");
    }
    // The span is set back to 1 explicitly, so the next cell does not depend on whether the
    // refused call used up the pending span.
    t->SetNextCellColSpan(1);
    t->CellAt(2, 2, Variant("v"));  // still free
    EXPECT_NE(t->GetHTML().find("<td>v</td>"), std::string::npos);
    // The successful writes changed the HTML, so it differs from the snapshot taken before the
    // refusals.
    EXPECT_NE(before, t->GetHTML());
    // Positions are counted from 1.
    try {
        // Row 0 is outside the grid and raises SubscriptOutOfRange, not the overwrite error.
        t->CellAt(0, 1, Variant("q"));
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), platform::err::SubscriptOutOfRange);
    }
}

TEST_F(TableTest, GridGrowsInSteps)
{
    auto t = table();
    // A new table holds 20 rows and 10 columns. Placing at (25,12) grows it to 40 rows and 20
    // columns.
    EXPECT_EQ(t->rowCapacity(), 20);
    EXPECT_EQ(t->columnCapacity(), 10);
    t->CellAt(25, 12, Variant("x"));
    EXPECT_EQ(t->rowCapacity(), 40);
    EXPECT_EQ(t->columnCapacity(), 20);
    // Column formats grow with the columns, and grow again when SetColWidth names column 35, past
    // the 20 columns held.
    EXPECT_EQ(t->columnFormatCount(), 20);
    t->SetColWidth(35, 10);
    EXPECT_EQ(t->columnFormatCount(), 40);
    // A span to the last row reaches the new last row after growth.
    auto tall = plain();
    // The -1 rowspan on (1,1) must follow the grown table. (35,1) lies below row 30, the last row
    // used, yet it is still covered, so writing there throws.
    tall->SetNextCellRowSpan(-1);
    tall->CellAt(1, 1, Variant("side"));
    tall->CellAt(30, 2, Variant("far"));
    EXPECT_THROW(tall->CellAt(35, 1, Variant("under")), platform::Error);
}

TEST_F(TableTest, StylesByTableTypeAndAlternateRows)
{
    asp.application->setValue("TableBorderWidth", Variant("0"));
    asp.application->setValue("TableCellSpacing", Variant("2"));
    asp.application->setValue("TableCellPadding", Variant("3"));
    asp.application->setValue("TableTitleBorderWidth", Variant("1"));
    asp.application->setValue("TableTitleBgColor", Variant("#000080"));
    asp.application->setValue("TableTitleFont", Variant("Arial"));
    asp.application->setValue("TableTitleFontColor", Variant("#FFFFFF"));
    asp.application->setValue("TableTitleFontSize", Variant("2"));
    asp.application->setValue("TableRowFont", Variant("Verdana"));
    asp.application->setValue("TableRowFontColor", Variant("#333333"));
    asp.application->setValue("TableRowBgColor", Variant("#FFFFFF"));
    asp.application->setValue("TableRowBgColor2", Variant("#EEEEEE"));
    asp.application->setValue("TableHeadingBgColor", Variant("#CCCCCC"));

    auto title = table();
    // A title table takes its border from TableTitleBorderWidth and uses padding 5 and spacing 0,
    // ignoring the Application's 3 and 2. Its rows take the title's background and font color.
    title->SetTableTypeTitle();
    EXPECT_EQ(title->style().borderWidth, 1);
    EXPECT_EQ(title->style().cellPadding, 5);
    EXPECT_EQ(title->style().cellSpacing, 0);
    EXPECT_EQ(title->style().rowBgColor, "#000080");
    EXPECT_EQ(title->style().rowFont.color, "#FFFFFF");
    // The numeric size "2" is raised by one to "3".
    title->IncreaseTitleFontSize();
    EXPECT_EQ(title->style().titleFont.size, "3");

    auto plainTable = plain();
    // A plain table uses the row font color for its title font, clears the row background and
    // leaves the title border not set.
    EXPECT_EQ(plainTable->style().titleFont.color, "#333333");
    EXPECT_EQ(plainTable->style().rowBgColor, "");
    EXPECT_EQ(plainTable->style().titleBorderWidth, -1);
    // With an empty title size there is nothing to raise, so IncreaseTitleFontSize throws and
    // leaves the size empty.
    asp.application->setValue("TableTitleFontSize", Variant(""));
    auto noSize = table();
    EXPECT_THROW(noSize->IncreaseTitleFontSize(), platform::Error);
    EXPECT_EQ(noSize->style().titleFont.size, "");

    auto t = table();
    t->SetAlternateColor(true);
    // The loop makes four rows of "n", adds a header cell on row 1 and a header in a normal cell
    // on row 3; all rows end with NewRow.
    for (int r = 0; r < 4; ++r) {
        t->Cell(Variant("n"));
        if (r == 0)
            t->HeaderCell(Variant("h"));
        if (r == 2)
            t->HeaderCellInNormalCell(Variant("i"));
        t->NewRow();
    }
    std::string html = t->GetHTML();
    const std::string alt = "<td  bgcolor=\"#EEEEEE\"><font face=\"Verdana\" color=\"#333333\">n</font></td>";
    // Row 1 takes TableRowBgColor2 and the row font. The header cell takes only the heading
    // background, with no font tag.
    EXPECT_NE(html.find("<tr>" + alt + "<td  bgcolor=\"#CCCCCC\">h</td></tr>"), std::string::npos) << html;
    // Row 2 takes TableRowBgColor, and its single cell spans both columns, which auto extending
    // gives it.
    EXPECT_NE(html.find("<tr><td  bgcolor=\"#FFFFFF\" colspan=\"2\"><font face=\"Verdana\" color=\"#333333\">n</font></td></tr>"),
              std::string::npos)
        << html;
    // On row 3, "n" has the alternate color, while the cell from HeaderCellInNormalCell has the
    // row font on #FFFFFF.
    EXPECT_NE(html.find("<tr>" + alt + "<td  bgcolor=\"#FFFFFF\"><font face=\"Verdana\" color=\"#333333\">i</font></td></tr>"),
              std::string::npos)
        << html;
    EXPECT_EQ(html.find("<table  width=\"100%\"  cellspacing=\"0\""), std::string::npos);  // border 0: no frame
    // The Application's spacing, padding and border 0 go straight onto the one table tag.
    EXPECT_NE(html.find("<table  width=\"100%\"  cellspacing=\"2\" cellpadding=\"3\" border=\"0\" >"), std::string::npos);
}

TEST_F(TableTest, NestedTablesAndTitles)
{
    auto inner = plain();
    inner->Cell(Variant("in"));
    auto outer = plain();
    // A Table passed in a Variant puts its whole GetHTML into the cell, markers included.
    outer->Cell(Variant(inner));
    outer->Cell(Variant("out"));
    EXPECT_EQ(outer->GetHTML(), plainHTML("<tr><td>" + inner->GetHTML() + "</td><td>out</td></tr>" + LE));

    auto titled = plain();
    titled->Title(Variant("Products"));
    titled->Cell(Variant("a"));
    titled->Cell(Variant("b"));
    std::string html = titled->GetHTML();
    // One row of its own, across the table, holding a framed title table.
    EXPECT_NE(html.find("<tr><td  align=\"left\" colspan=\"2\">" + kBegin), std::string::npos) << html;
    EXPECT_NE(html.find("<td  align=\"left\" valign=\"top\">Products</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("<tr><td>a</td><td>b</td></tr>"), std::string::npos) << html;
}

TEST_F(TableTest, DirectModeWritesAsItGoes)
{
    auto t = plain();
    // Deprecated_TableCellBegin switches to direct mode. From here the markup goes straight to the
    // response, with a marker comment before each piece, and page text written with Response.Write
    // between Begin and End lands inside the cell.
    t->Deprecated_TableCellBegin();
    asp.response->Write("page text");
    t->Deprecated_TableCellEnd();
    t->NewRow();
    t->SetNextCellColSpan(2);
    // In direct mode, Cell is written at once with its span, and no closing tags are written yet.
    t->Cell(Variant("X"));
    // After the opening cell tag comes a bare "\n", not the CR LF of LE.
    EXPECT_EQ(asp.response->output(),
              LE + "<!-- DirectMode: DirectMode Begin -->" + LE + kBegin + kPlainOpen +            //
                  LE + "<!-- DirectMode: Row Begin -->" + LE + "<tr>" +                            //
                  LE + "<!-- DirectMode: Cell Begin -->" + LE + "<td>\n" + "page text" +           //
                  LE + "<!-- DirectMode: Cell End -->" + LE + "</td>" +                            //
                  LE + "<!-- DirectMode: Row End -->" + LE + "</tr>" +                             //
                  LE + "<!-- DirectMode: Row Begin -->" + LE + "<tr>" +                            //
                  LE + "<!-- DirectMode: Cell -->" + LE + "<td  colspan=\"2\">X</td>");
    // Everything else is already in the output, so GetHTML gives only the end of the table.
    EXPECT_EQ(t->GetHTML(), kPlainEnd);
}

TEST_F(TableTest, RecordsetFieldsAreDataAndPageTextStaysMarkup)
{
    // field wraps a value in a DField object. Cells escape a DField's value as data, but pass a
    // plain string through as markup.
    auto field = [](Variant value) {
        auto f = platform::makeObject<omrial::DField>();
        f->Name = "PRODUCTDESCRIPTION";
        f->Value = std::move(value);
        return Variant(platform::ObjectPtr(f));
    };
    struct Case {
        Variant data;
        std::string shown;
    };
    // A null field value shows as &nbsp;, and a number shows as its text.
    const Case cases[] = {
        {field(Variant("<script>alert(1)</script>")), "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {field(Variant("Tom & \"Jerry\"")), "Tom &amp; &quot;Jerry&quot;"},
        {field(Variant::null()), "&nbsp;"},
        {field(Variant(int32_t(42))), "42"},
        {Variant("<b>page text</b>"), "<b>page text</b>"},
    };
    for (const auto& c : cases) {
        // Each way of placing a cell: at the current position, at a place, as a header.
        auto t = plain();
        t->Cell(c.data);
        // The same data placed at (1,2) must be escaped just as Cell escapes it.
        t->CellAt(1, 2, c.data);
        EXPECT_EQ(t->GetHTML(), plainHTML("<tr><td>" + c.shown + "</td><td>" + c.shown + "</td></tr>" + LE));
        auto header = plain();
        header->HeaderCell(c.data);
        std::string html = header->GetHTML();
        EXPECT_NE(html.find(">" + c.shown + "<"), std::string::npos) << html;
        // No raw script tag may appear anywhere in a header table's HTML.
        EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
    }
    // Late bound, as a page script hands a field to the table.
    auto t = plain();
    Variant script = field(Variant("<script>x</script>"));
    // A call made through dispatch, as a page script would make it, escapes the field just as the
    // direct call does.
    t->call("Cell", script);
    EXPECT_EQ(t->GetHTML(), plainHTML("<tr><td>&lt;script&gt;x&lt;/script&gt;</td></tr>" + LE));
}

TEST_F(TableTest, LateBoundInSlotOrder)
{
    auto t = platform::ObjectPtr(plain());
    const auto& members = t->dispatchTable().members();
    // The dispatch table holds 32 members for slots 7 to 38, so a slot's member sits at index slot
    // minus 7.
    ASSERT_EQ(members.size(), 32u);  // slots 7 to 38
    struct Slot {
        size_t slot;
        const char* name;
    } slots[] = {{7, "SetTableTypePlain"}, {12, "Cell"}, {17, "Title"}, {20, "NewRow"}, {25, "SetNextCellColSpan"},
                 {33, "SetColWidth"},      {37, "SetAlternateColor"}, {38, "HeaderCellInNormalCell"}};
    for (auto s : slots)
        EXPECT_EQ(members[s.slot - 7].name, s.name) << s.slot;
    t->call("CellAt", int16_t(1), int16_t(2), "b");
    t->call("SkipCell");
    t->call("Cell", "c");
    // The untouched (1,1) shows as &nbsp;, and "c" lands after "b" at column 3.
    EXPECT_EQ(std::dynamic_pointer_cast<Table>(t)->GetHTML(), plainHTML("<tr><td>&nbsp;</td><td>b</td><td>c</td></tr>" + LE));
}

TEST_F(TableTest, ValueTestsAndCasts)
{
    EXPECT_TRUE(omrial::IsMinusOne(-1));
    EXPECT_FALSE(omrial::IsMinusOne(0));
    // Only -1 counts; 65535 is not taken as the 16-bit form of -1.
    EXPECT_FALSE(omrial::IsMinusOne(65535));
    EXPECT_TRUE(omrial::IsEmptyString(""));
    EXPECT_FALSE(omrial::IsEmptyString(" "));
    try {
        // GetErrorRecord, called inside the catch, copies the error in flight: number, source,
        // description, help file and help context.
        throw platform::Error(-2, "Omrial.X", "inner", "h.hlp", 3);
    } catch (...) {
        support::ErrorRecord e = omrial::GetErrorRecord();
        EXPECT_EQ(e.Number, -2);
        EXPECT_EQ(e.Source, "Omrial.X");
        EXPECT_EQ(e.Description, "inner");
        EXPECT_EQ(e.HelpFile, "h.hlp");
        EXPECT_EQ(e.HelpContext, 3);
    }

    platform::ObjectPtr t = table();
    platform::ObjectPtr grid = platform::makeObject<omrial::DGrid>();
    EXPECT_EQ(omrial::CastToTable(Variant(t)), t);
    EXPECT_EQ(omrial::CastToDGrid(Variant(grid)), grid);
    // CastToTable gives an empty result for Empty, Nothing, an object of another class, a string
    // or a number.
    for (const Variant& none : {Variant(), Variant::nothing(), Variant(grid), Variant("Table"), Variant(int16_t(3))})
        EXPECT_FALSE(omrial::CastToTable(none)) << platform::TypeName(none);
    EXPECT_FALSE(omrial::CastToDGrid(Variant(t)));
    EXPECT_FALSE(omrial::CastToDGrid(Variant()));
}
