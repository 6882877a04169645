// Table styles: the Application keys each field reads, the "EndUser" forms chosen by the
// flag of the thread, the defaults of the navigation images and the attribute and font
// tag builders.
#include <gtest/gtest.h>

#include <thread>

#include "components/omrial/Page.h"
#include "components/omrial/TableStyles.h"
#include "components/omrial/tests/AspRequest.h"
#include "platform/automation/ClassRegistry.h"

using namespace omrial;
using platform::Variant;

// Each case pairs a text with the number ParseStyleNumber must give. Empty or blank text reads as
// -1 (not set), while letters and "99999" read as 0, since 99999 is past the 16-bit range whose
// lowest value, -32768, still parses. Fractions round, so "2.5" gives 2 and "3.5" gives 4, and
// "1e2" gives 100.
TEST(TableStyles, NumbersParseOrFallBack)
{
    struct Case {
        const char* text;
        int16_t expected;
    } cases[] = {{" 2 ", 2}, {"abc", 0}, {"", -1}, {"   ", -1}, {"99999", 0}, {"-32768", -32768},
                 {"2.5", 2},  {"3.5", 4}, {"0", 0},  {"-1", -1},  {"1e2", 100}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseStyleNumber(c.text), c.expected) << "\"" << c.text << "\"";
}

TEST(TableStyles, NothingSetReadsAsNotSet)
{
    auto application = std::make_shared<platform::asp::Application>();
    // The same checks run on an empty Application and on a null pointer, so GetTableStyle and
    // GetNavImages must take null and treat it as an Application with no keys.
    for (const platform::asp::Application* app : {application.get(), static_cast<platform::asp::Application*>(nullptr)}) {
        TableStyle s = GetTableStyle(app);
        // -1 marks a number field as not set, and the empty string does the same for text fields;
        // HtmlNumAttr and HtmlAttr later drop both.
        EXPECT_EQ(s.borderWidth, -1);
        EXPECT_EQ(s.cellPadding, -1);
        EXPECT_EQ(s.cellSpacing, -1);
        EXPECT_EQ(s.titleBorderWidth, -1);
        for (const auto* text : {&s.titleBgColor, &s.headingBgColor, &s.rowBgColor, &s.rowBgColor2, &s.rowBorderColor,
                                 &s.titleFont.face, &s.headingFont.weight, &s.rowFont.size, &s.rowFont.color})
            EXPECT_EQ(*text, "");
        // With no key, every image falls back to a fixed file name.
        NavImages n = GetNavImages(app);
        EXPECT_EQ(n.first, "BtnNavBarNavyFirst.gif");
        EXPECT_EQ(n.previous, "BtnNavBarNavyPrev.gif");
        EXPECT_EQ(n.next, "BtnNavBarNavyNext.gif");
        EXPECT_EQ(n.last, "BtnNavBarNavyLast.gif");
        EXPECT_EQ(n.firstOff, "BtnNavBarNavyFirstOff.gif");
        EXPECT_EQ(n.previousOff, "BtnNavBarNavyPrevOff.gif");
        EXPECT_EQ(n.nextOff, "BtnNavBarNavyNextOff.gif");
        EXPECT_EQ(n.lastOff, "BtnNavBarNavyLastOff.gif");
        EXPECT_EQ(n.sort, "Sort.gif");
        EXPECT_EQ(n.sortedUp, "SortedUp.gif");
        EXPECT_EQ(n.sortedDown, "SortedDn.gif");
    }
}

TEST(TableStyles, EveryKeyAndItsEndUserForm)
{
    auto application = std::make_shared<platform::asp::Application>();
    // Each key gets a value that names it, the "EndUser" form another one.
    const char* textKeys[] = {"TableTitleBgColor", "TableHeadingBgColor", "TableRowBgColor", "TableRowBgColor2",
                              "TableRowBorderColor"};
    const char* numberKeys[] = {"TableBorderWidth", "TableCellPadding", "TableCellSpacing", "TableTitleBorderWidth"};
    const char* fontKeys[] = {"TableTitleFont", "TableHeadingFont", "TableRowFont"};
    // Plain number keys get 1 to 4 and their "EndUser" forms 101 to 104, in the order that check
    // reads them, so its offset of 0 or 100 shows which form was read.
    int16_t n = 1;
    for (const char* k : numberKeys) {
        application->setValue(k, Variant(std::to_string(n)));
        application->setValue(std::string("EndUser") + k, Variant(std::to_string(100 + n)));
        ++n;
    }
    for (const char* k : textKeys) {
        application->setValue(k, Variant(std::string("plain-") + k));
        application->setValue(std::string("EndUser") + k, Variant(std::string("enduser-") + k));
    }
    // A font is four keys: the bare key gives the face, and the Weight, Size and Color suffixes
    // give the other three parts.
    for (const char* k : fontKeys)
        for (const char* part : {"", "Weight", "Size", "Color"}) {
            application->setValue(std::string(k) + part, Variant(std::string("plain-") + k + part));
            application->setValue(std::string("EndUser") + k + part, Variant(std::string("enduser-") + k + part));
        }

    auto check = [](const TableStyle& s, const std::string& prefix, int16_t offset) {
        EXPECT_EQ(s.borderWidth, offset + 1);
        EXPECT_EQ(s.cellPadding, offset + 2);
        EXPECT_EQ(s.cellSpacing, offset + 3);
        EXPECT_EQ(s.titleBorderWidth, offset + 4);
        EXPECT_EQ(s.titleBgColor, prefix + "TableTitleBgColor");
        EXPECT_EQ(s.headingBgColor, prefix + "TableHeadingBgColor");
        EXPECT_EQ(s.rowBgColor, prefix + "TableRowBgColor");
        EXPECT_EQ(s.rowBgColor2, prefix + "TableRowBgColor2");
        EXPECT_EQ(s.rowBorderColor, prefix + "TableRowBorderColor");
        EXPECT_EQ(s.titleFont.face, prefix + "TableTitleFont");
        EXPECT_EQ(s.headingFont.weight, prefix + "TableHeadingFontWeight");
        EXPECT_EQ(s.headingFont.size, prefix + "TableHeadingFontSize");
        EXPECT_EQ(s.rowFont.color, prefix + "TableRowFontColor");
    };
    // The flag is per thread, so it is cleared first; otherwise an earlier test on this thread
    // could leave it set and the plain check would read the "EndUser" values.
    ClearEndUserStyleFlag();
    check(GetTableStyle(application.get()), "plain-", 0);
    SetEndUserStyleFlag();
    EXPECT_TRUE(IsEndUserStyle());
    check(GetTableStyle(application.get()), "enduser-", 100);
    // The flag belongs to the thread: another thread starts without it.
    bool otherThread = true;
    // otherThread starts true, so only a false read by the new thread passes. The join finishes
    // before the value is checked.
    std::thread([&] { otherThread = IsEndUserStyle(); }).join();
    EXPECT_FALSE(otherThread);
    // Clearing at the end leaves the flag unset for later tests on this thread, and it also shows
    // that clearing brings the plain keys back.
    ClearEndUserStyleFlag();
    check(GetTableStyle(application.get()), "plain-", 0);
}

TEST(TableStyles, PageSetsTheFlagAndTheNextPageClearsIt)
{
    // AspRequest supplies the Application, and begin() must run before CreateObject so that the
    // page is made inside the request.
    omrial::testing::AspRequest asp;
    asp.application->setValue("TableRowBgColor", Variant("#FFFFFF"));
    asp.application->setValue("EndUserTableRowBgColor", Variant("#EEEEEE"));
    asp.begin();
    auto page = platform::CreateObject("Omrial.Page");
    // SetEndUserStyle on a page sets the thread's flag, so GetTableStyle now reads the "EndUser"
    // key, here #EEEEEE.
    page->call("SetEndUserStyle");
    EXPECT_EQ(GetTableStyle(asp.application.get()).rowBgColor, "#EEEEEE");
    // Still set for what else the thread renders, even after that page is gone.
    page.reset();
    EXPECT_EQ(GetTableStyle(asp.application.get()).rowBgColor, "#EEEEEE");
    // Creating the next page clears the flag, so a new page on the same thread starts from the
    // plain keys.
    auto next = platform::CreateObject("Omrial.Page");
    EXPECT_FALSE(IsEndUserStyle());
    EXPECT_EQ(GetTableStyle(asp.application.get()).rowBgColor, "#FFFFFF");
}

TEST(TableStyles, ImagesTakeTheirKeyOrTheDefault)
{
    auto application = std::make_shared<platform::asp::Application>();
    application->setValue("BtnSortedDn", Variant("down.gif"));
    // Even with the flag set, GetNavImages reads only the bare key, so this value must never show
    // up.
    application->setValue("EndUserBtnSortedUp", Variant("never.gif"));  // images have no end-user form
    SetEndUserStyleFlag();
    NavImages n = GetNavImages(application.get());
    // The flag is cleared right after the read, because only the copied NavImages is checked after
    // it.
    ClearEndUserStyleFlag();
    EXPECT_EQ(n.sortedDown, "down.gif");
    EXPECT_EQ(n.sortedUp, "SortedUp.gif");
    EXPECT_EQ(n.first, "BtnNavBarNavyFirst.gif");
}

TEST(TableStyles, AttributesAndFontTags)
{
    // An empty value gives no attribute at all. Any other value gives a leading space, the name,
    // and the value in double quotation marks.
    EXPECT_EQ(HtmlAttr("bgcolor", ""), "");
    EXPECT_EQ(HtmlAttr("bgcolor", "#FFFFFF"), " bgcolor=\"#FFFFFF\"");
    // A value cannot end the attribute early.
    EXPECT_EQ(HtmlAttr("bgcolor", "red\" onmouseover=\"x"), " bgcolor=\"red&quot; onmouseover=&quot;x\"");
    // For numbers, 0 is written out and only -1 is left out.
    EXPECT_EQ(HtmlNumAttr("border", 0), " border=\"0\"");
    EXPECT_EQ(HtmlNumAttr("cellspacing", 0), " cellspacing=\"0\"");
    EXPECT_EQ(HtmlNumAttr("border", -1), "");
    EXPECT_EQ(HtmlNumAttr("border", 12), " border=\"12\"");

    // FontStyle parts are face, weight, size, color. A weight equal to "bold" in any case adds <b>
    // inside the font tag. Empty parts are left out, and an empty face gives no tags at all, even
    // when the other parts are set.
    struct Case {
        FontStyle font;
        const char* open;
        const char* close;
    } cases[] = {
        {{"Arial", "bold", "2", "#000080"}, "<font face=\"Arial\" size=\"2\" color=\"#000080\"><b>", "</b></font>"},
        {{"Arial", "Normal", "", ""}, "<font face=\"Arial\">", "</font>"},
        {{"Verdana, Arial", "BOLD", "", "red"}, "<font face=\"Verdana, Arial\" color=\"red\"><b>", "</b></font>"},
        {{"", "Bold", "2", "#000080"}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FontOpenTag(c.font), c.open) << c.font.face;
        EXPECT_EQ(FontCloseTag(c.font), c.close) << c.font.face;
    }
}
