// Units, hazardous classes, the classification code tree and the FAQ list on the shared
// fixture, on both providers, late bound as the pages call them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "components/pellion/catalog/TUNSPSC.h"
#include "components/pellion/tests/TestValues.h"
#include "platform/ado/Connection.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using namespace platform;
using portalix::test::ComponentProvidersTest;

namespace {

// "key=item;..." in the dictionary's order.
// An integrity owner that says every key is still used.
struct StillUsed : Object {
    // Counts Exists calls over all instances; the test resets it before use.
    static inline int asked = 0;
    std::string className() const override { return "StillUsed"; }
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<StillUsed>;
        // Built once; Exists counts the call and answers True, and BeforeDelete answers True, so a
        // delete that consults this owner is refused.
        static const DispatchTable t = DispatchTable::of<StillUsed>({
            E{"Exists", InvokeKind::Method, 3, [](StillUsed&, Args&) { ++asked; return Variant(true); }},
            E{"BeforeDelete", InvokeKind::Method, 3, [](StillUsed&, Args&) { return Variant(true); }},
        });
        return t;
    }
};
// Registered as CodesTest.StillUsed, the Owner named in UnitDeleteRefusedByTheChecker.
ClassRegistration stillUsedClass({"CodesTest.StillUsed", "{3C0F6A4B-7D21-4E5A-9B8C-1F2E3D4C5B6A}",
                                  TransactionAttribute::None, ThreadingModel::Apartment,
                                  [] { return makeObject<StillUsed>(); }});

class CodeTablesTest : public ComponentProvidersTest {
protected:
    // Returns one value of a catalog query as text, for counts and descriptions.
    std::string catalog(const std::string& sql) { return dbs.scalar("catalog", sql); }
};

TEST_P(CodeTablesTest, UnitAndClassReaders)
{
    auto unit = CreateObject("Pellion.Unit");
    // There are five seed units, and each entry's key and item are both the unit code.
    auto units = unit->call("GetAllUnits").as<Dictionary>();
    EXPECT_EQ(units->Count(), 5);
    EXPECT_TRUE(units->Exists(Variant("C62")));
    for (const auto& e : units->entries())
        EXPECT_EQ(CStr(e.key), CStr(e.item));
    struct Case {
        const char* text;
        const char* code;
    };
    // A description matches regardless of case, the code itself matches too, a quote in the name
    // is no obstacle, and an unknown or empty text gives the empty string.
    for (const Case& c : {Case{"Piece", "C62"}, Case{"C62", "C62"}, Case{"piece", "C62"},
                          Case{"Baker's dozen", "DZN"}, Case{"Litre", ""}, Case{"", ""}})
        EXPECT_EQ(CStr(unit->call("getUnitCodeFromDescription", c.text)), c.code) << c.text;

    auto classes = CreateObject("Pellion.HazardousClass");
    EXPECT_EQ(classes->call("GetAllHazardousClass").as<Dictionary>()->Count(), 2);
    EXPECT_EQ(CStr(classes->call("getHazardousClassFromDescription", "Flammable liquids")), "UN3");
    EXPECT_EQ(CStr(classes->call("getHazardousClassFromDescription", "UN3")), "");  // names only

    // Emptying the table shows at once, because the list is read again on each call.
    dbs.execute("catalog", "DELETE FROM HAZARDOUSCLASS");
    EXPECT_EQ(classes->call("GetAllHazardousClass").as<Dictionary>()->Count(), 0);

    // Delete takes a code, while Exists and BeforeDelete take a table with field and value arrays;
    // on Pellion.Unit all three raise -1 and point to Pellion.TUnit, with the text spelled exactly
    // as the component spells it.
    for (const char* op : {"Delete", "Exists", "BeforeDelete"}) {
        Error e = raised([&] {
            if (std::string(op) == "Delete")
                unit->call(op, "KGM");
            else
                unit->call(op, "UNIT", array({Variant("UNITCODE")}), array({Variant("KGM")}));
        });
        EXPECT_EQ(e.number(), -1) << op;
        EXPECT_NE(e.description().find("This method is depricated, Use Pellion.TUnit."), std::string::npos)
            << e.description();
    }
}

TEST_P(CodeTablesTest, UnitDeletes)
{
    auto tunit = CreateObject("Pellion.TUnit");
    // C62 is in use by a product, so the result is False and the row stays.
    EXPECT_FALSE(CBool(tunit->call("Delete", "C62")));  // a product uses it
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM UNIT WHERE UNITCODE = 'C62'"), "1");
    EXPECT_TRUE(CBool(tunit->call("Delete", "KGM")));
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM UNIT WHERE UNITCODE = 'KGM'"), "0");
    EXPECT_TRUE(CBool(tunit->call("Delete", "DZN")));  // the quote in its name is no matter

    // An unknown code raises with a fixed number and "Unit not found".
    Error e = raised([&] { tunit->call("Delete", "XYZ"); });
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x800400CB));
    EXPECT_NE(e.description().find("Unit not found"), std::string::npos);

    // Exists matches the field name in any case; KGM is unused, and a field that is not the unit
    // column finds nothing for PK.
    EXPECT_TRUE(CBool(tunit->call("Exists", "PRODUCT", array({Variant("unitcode")}), array({Variant("PK")}))));
    EXPECT_FALSE(CBool(tunit->call("Exists", "PRODUCT", array({Variant("UNITCODE")}), array({Variant("KGM")}))));
    EXPECT_FALSE(CBool(tunit->call("Exists", "PRODUCT", array({Variant("CLASSCODE")}), array({Variant("PK")}))));
    // BeforeDelete answers True for a code in use and does not delete it.
    EXPECT_TRUE(CBool(tunit->call("BeforeDelete", "PRODUCT", array({Variant("UNITCODE")}), array({Variant("PK")}))));
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM UNIT WHERE UNITCODE = 'PK'"), "1");
}

TEST_P(CodeTablesTest, UnitDeleteRefusedByTheChecker)
{
    // Declares ORDERLINE.UNITCODE as a reference owned by StillUsed, with Pellion.TUnit as the
    // parent owner.
    std::ofstream(dbs.home() / "config" / "references.ini") << "[ORDERLINE.UNITCODE]\n"
                                                                "References=UNIT.UNITCODE\n"
                                                                "Owner=CodesTest.StillUsed\n"
                                                                "ParentOwner=Pellion.TUnit\n";
    StillUsed::asked = 0;
    // Refused before the products are asked: even a code that does not exist gives False.
    EXPECT_FALSE(CBool(CreateObject("Pellion.TUnit")->call("Delete", "XYZ")));
    // KGM is refused as well, and its row stays.
    EXPECT_FALSE(CBool(CreateObject("Pellion.TUnit")->call("Delete", "KGM")));
    // Exists was asked once per delete, XYZ included.
    EXPECT_EQ(StillUsed::asked, 2);
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM UNIT WHERE UNITCODE = 'KGM'"), "1");
}

TEST_P(CodeTablesTest, HazardousClassDeletes)
{
    // Gives product 1 the class UN3, so UN3 is in use.
    dbs.execute("catalog", "UPDATE PRODUCT SET CLASSCODE = 'UN3' WHERE PRODUCTID = 1");
    auto tclass = CreateObject("Pellion.THazardousClass");
    EXPECT_FALSE(CBool(tclass->call("Delete", "UN3")));
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM HAZARDOUSCLASS WHERE CLASSCODE = 'UN3'"), "1");
    // The mixed-case field name ClassCode still matches.
    EXPECT_TRUE(CBool(tclass->call("Exists", "PRODUCT", array({Variant("ClassCode")}), array({Variant("UN3")}))));
    EXPECT_TRUE(CBool(tclass->call("Delete", "UN1")));
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM HAZARDOUSCLASS WHERE CLASSCODE = 'UN1'"), "0");
    EXPECT_FALSE(CBool(tclass->call("Exists", "PRODUCT", array({Variant("CLASSCODE")}), array({Variant("UN1")}))));
    // BeforeDelete for the UN3 in use answers False here, unlike the unit form, which answered
    // True.
    EXPECT_FALSE(CBool(tclass->call("BeforeDelete", "PRODUCT", array({Variant("CLASSCODE")}), array({Variant("UN3")}))));

    Error e = raised([&] { tclass->call("Delete", "UN9"); });
    // An unknown class raises with its own number and "HazardousClass not found".
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x800400D6));
    EXPECT_NE(e.description().find("HazardousClass not found"), std::string::npos);
}

TEST_P(CodeTablesTest, CodeTreeReaders)
{
    auto unspsc = CreateObject("Pellion.UNSPSC");
    // The arguments are a level and a parent prefix: level 1 with no prefix gives the two top
    // segments, level 3 under 4412 gives its two children, and level 3 with no prefix gives all
    // three level-3 rows.
    EXPECT_EQ(entries(unspsc->call("GetAllUNSPSCCodes", 1, "")),
              "43=Information Technology Broadcasting and Telecommunications;"
              "44=Office Equipment and Accessories and Supplies");
    EXPECT_EQ(entries(unspsc->call("GetAllUNSPSCCodes", 3, "4412")),
              "441217=Writing instruments;441220=Folders and binders and indexes");
    EXPECT_EQ(unspsc->call("GetAllUNSPSCCodes", 3, "").as<Dictionary>()->Count(), 3);

    struct Case {
        const char* code;
        const char* description;
    };
    // Codes of 6 or 8 digits that have a row resolve to a description; 44121700, short codes and
    // unknown codes give the empty string, and IsUNSPSCCodeExists agrees with whether a
    // description came back.
    for (const Case& c : {Case{"441217", "Writing instruments"}, Case{"44121706", "Wooden pencils"},
                          Case{"44121700", ""}, Case{"", ""}, Case{"441", ""}, Case{"4499", ""}}) {
        EXPECT_EQ(CStr(unspsc->call("getUNSPSCDescription", c.code)), c.description) << c.code;
        EXPECT_EQ(CBool(unspsc->call("IsUNSPSCCodeExists", c.code)), *c.description != 0) << c.code;
    }
    // A single digit raises instead of giving an empty string, unlike "441".
    EXPECT_EQ(raised([&] { unspsc->call("getUNSPSCDescription", "4"); }).number(), err::InvalidProcedureCall);

    // True for the segments 44 and 4412, which have children, and False for a leaf.
    EXPECT_TRUE(CBool(unspsc->call("CheckifChildExists", "44")));
    EXPECT_TRUE(CBool(unspsc->call("CheckifChildExists", "4412")));
    EXPECT_FALSE(CBool(unspsc->call("CheckifChildExists", "44121706")));
    EXPECT_FALSE(CBool(unspsc->call("CheckifChildExists", "4_1")));  // no pattern characters

    Error e = raised([&] { unspsc->call("Delete", "44"); });
    EXPECT_EQ(e.number(), -1);
    EXPECT_NE(e.description().find("This method is depricated, Use Pellion.TUNSPSC.Delete"), std::string::npos);
}

TEST_P(CodeTablesTest, CodeDeleteAndExists)
{
    auto tunspsc = CreateObject("Pellion.TUNSPSC");
    auto exists = [&](const char* code) {
        return CBool(tunspsc->call("Exists", "PRODUCT", array({Variant("UNSPSCCodes")}), array({Variant(code)})));
    };
    EXPECT_TRUE(exists("441220"));
    // Spaces around the code are trimmed before the delete.
    EXPECT_TRUE(CBool(tunspsc->call("Delete", " 441220 ")));
    EXPECT_FALSE(exists("441220"));
    // Only that row goes: the count is 7, and the commodity row for 44122000 stays.
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM UNSPSCCODES"), "7");  // that one row only
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM COMMODITY WHERE COMMODITYCODE = '44122000'"), "1");

    // A second delete of the same code raises "UNSPSCCode not found".
    Error e = raised([&] { tunspsc->call("Delete", "441220"); });
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x800400CF));
    EXPECT_NE(e.description().find("UNSPSCCode not found"), std::string::npos);
    // BeforeDelete answers True here, even for the table name X.
    EXPECT_TRUE(CBool(tunspsc->call("BeforeDelete", "X", array({Variant("UNSPSCCODES")}), array({Variant("44")}))));
}

// StoreUNSPSCCode on one connection, case after case: each row's result and what it leaves.
TEST_P(CodeTablesTest, StoreResults)
{
    // One open connection serves every case, so each case sees the rows written by the earlier
    // ones.
    auto cn = ado::Connection::create();
    cn->Open(dbs.connectionString("catalog"));
    struct Case {
        const char* code;
        const char* description;
        bool overwrite, commodity;
        int16_t result;
        const char* row;  // PARENTCODE|UNSPSCCODE|LEVELNUMBER|DESCRIPTION afterwards, "" for none
    };
    // Trailing 00 pairs are dropped, and the code splits into a parent and its last two digits:
    // 10200000 becomes 1020, with parent 10, segment 20 and level 2. The results seen are 0 when
    // stored, 1 for a malformed code (a 00 gap, odd length, non-digits, all zeros), 2 for an
    // existing row without overwrite, and 4 while the parent row is missing. 1020304050 gives 4
    // first and 0 once 10203040 is stored.
    const Case cases[] = {
        {"10000000", "Live animals", false, false, 0, "|10|1|Live animals"},
        {"10200000", "Fish", false, true, 0, "10|20|2|Fish"},
        {"1020304050", "Deep", false, false, 4, ""},  // no row (102030, 40)
        {"1020300000", "Trout", false, false, 0, "1020|30|3|Trout"},
        {"1020304000", "Brown trout", false, false, 0, "102030|40|4|Brown trout"},
        {"1020304050", "Deep", false, false, 0, "10203040|50|5|Deep"},
        {"10200000", "Fish again", false, false, 2, "10|20|2|Fish"},
        {"10200000", "Fishes", true, false, 0, "10|20|2|Fishes"},
        {"10200000", "Fishes", false, true, 2, "10|20|2|Fishes"},  // code row first
        {"44122000", "Binders", true, true, 0, "4412|20|3|Binders"},
        {"43211500", "Computers", true, false, 0, "4321|15|3|Computers"},
        {"10000000", "O'Brien's animals", true, false, 0, "|10|1|O'Brien's animals"},
        {"10002000", "Gap", false, false, 1, ""},
        {"1020304", "Seven", false, false, 1, ""},
        {"1020A000", "Letter", false, false, 1, ""},
        {"+1020300", "Sign", false, false, 1, ""},
        {"00000000", "Nothing", false, false, 1, ""},
        {"11000000", "Parentless", false, false, 0, "|11|1|Parentless"},
        {"99100000", "Missing parent", false, true, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(pellion::StoreUNSPSCCode(cn, c.code, c.description, c.overwrite, c.commodity), c.result);
        std::string code = c.code;
        if (*c.row) {
            // The parent is the text before the first "|", and the segment is the two characters
            // after it, so "10203040|50|5|Deep" gives 10203040 and 50.
            std::string parent = std::string(c.row).substr(0, std::string(c.row).find('|'));
            std::string level = std::string(c.row).substr(parent.size() + 1, 2);
            EXPECT_EQ(dbs.rows("catalog", "SELECT PARENTCODE, UNSPSCCODE, LEVELNUMBER, DESCRIPTION FROM UNSPSCCODES "
                                          "WHERE PARENTCODE = '" + parent + "' AND UNSPSCCODE = '" + level + "'"),
                      std::vector<std::string>{c.row});
        }
    }
    // The commodity rows are Fish from the first store and Binders from the overwrite, with none
    // for 99100000, whose parent was missing; no 00 segment is ever stored.
    EXPECT_EQ(catalog("SELECT DESCRIPTION FROM COMMODITY WHERE COMMODITYCODE = '10200000'"), "Fish");
    EXPECT_EQ(catalog("SELECT DESCRIPTION FROM COMMODITY WHERE COMMODITYCODE = '44122000'"), "Binders");
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM COMMODITY WHERE COMMODITYCODE = '99100000'"), "0");
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM UNSPSCCODES WHERE UNSPSCCODE = '00'"), "0");

    // An existing commodity without overwrite: 3, although the code row was written.
    EXPECT_EQ(pellion::StoreUNSPSCCode(cn, "43211600", "Laptops", false, false), 0);
    // Removes the code row and adds the commodity Old, so the next store writes the code row,
    // finds the commodity and returns 3 without overwriting it.
    dbs.execute("catalog", "DELETE FROM UNSPSCCODES WHERE PARENTCODE = '4321' AND UNSPSCCODE = '16'");
    dbs.execute("catalog", "INSERT INTO COMMODITY (COMMODITYCODE, DESCRIPTION) VALUES ('43211600', 'Old')");
    EXPECT_EQ(pellion::StoreUNSPSCCode(cn, "43211600", "Laptops", false, true), 3);
    EXPECT_EQ(catalog("SELECT DESCRIPTION FROM UNSPSCCODES WHERE PARENTCODE = '4321' AND UNSPSCCODE = '16'"),
              "Laptops");
    EXPECT_EQ(catalog("SELECT DESCRIPTION FROM COMMODITY WHERE COMMODITYCODE = '43211600'"), "Old");

    // A database that fails is an error, never "already there".
    dbs.execute("catalog", "DROP TABLE COMMODITY");
    // With COMMODITY dropped, the store throws Error rather than returning a result.
    EXPECT_THROW(pellion::StoreUNSPSCCode(cn, "43211700", "Monitors", false, true), Error);
    cn->Close();
}

TEST_P(CodeTablesTest, FaqList)
{
    auto faq = CreateObject("Pellion.Faqlist");
    // Two seed FAQ categories; the visibility options are read on each call and stay empty until a
    // row is added.
    EXPECT_EQ(entries(faq->call("GetFAQCategories")), "1=Ordering;2=Delivery");
    EXPECT_EQ(faq->call("GetFAQVisibilityOptions").as<Dictionary>()->Count(), 0);
    dbs.execute("catalog", "INSERT INTO FAQVISIBILITY (VISIBILITYDESCRIPTION) VALUES ('Everyone')");
    EXPECT_EQ(entries(faq->call("GetFAQVisibilityOptions")), "1=Everyone");

    // A zero product id is stored as Null while a zero category id stays 0, and the two issues get
    // different ids.
    int32_t first = CLng(faq->call("AddIssue", 0, 0, 1, 1, "Returns", "Can I return it?", "Within 30 days.", "",
                                   "manual.pdf", "http://example.invalid/returns"));
    int32_t second = CLng(faq->call("AddIssue", 2, 3, 2, 1, "Delivery", "When?", "Tomorrow.", "not a date", "", ""));
    EXPECT_NE(first, second);
    EXPECT_EQ(dbs.rows("catalog", "SELECT PRODUCTID, PRODUCTCATEGORYID, FAQCATEGORYID, VISIBILITY, QUESTION, ATTACHMENT "
                                  "FROM FAQISSUE WHERE FAQISSUEID = " + std::to_string(first)),
              std::vector<std::string>{"NULL|0|1|1|Can I return it?|manual.pdf"});
    // The day of the call, whatever iDate held.
    EXPECT_EQ(catalog("SELECT DATE FROM FAQISSUE WHERE FAQISSUEID = " + std::to_string(second)), CStr(Variant(Today())));
}

// Creates one instance of each test per provider.
INSTANTIATE_TEST_SUITE_P(Providers, CodeTablesTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
