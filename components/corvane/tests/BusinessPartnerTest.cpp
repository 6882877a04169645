// BusinessPartner on the shared test databases: the current partner and its look-ups,
// addresses, searches and paged readers, deletes under the referential checker, groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "components/corvane/partner/BusinessPartner.h"
#include "components/corvane/partner/PartnerSql.h"
#include "components/corvane/tests/TestValues.h"
#include "platform/ado/Fields.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/Intrinsics.h"
#include "testing/ComponentTest.h"

using corvane::BusinessPartner;
using platform::Variant;
using namespace portalix::test;
using namespace corvanetest;

namespace {

// The error number the tests expect when a partner, code or loaded record is not found.
constexpr int32_t kNotFound = static_cast<int32_t>(0x80040088);

// Reads the recordset forward to its end and joins each row's values with "|", writing NULL for
// database nulls. The recordset is used up afterwards.
std::vector<std::string> rowsOf(const BusinessPartner::RecordsetPtr& rs)
{
    std::vector<std::string> rows;
    const auto& fields = *rs->GetFields();
    for (; !rs->AtEOF(); rs->MoveNext()) {
        std::string row;
        for (int32_t i = 0; i < fields.Count(); ++i) {
            const Variant& v = fields.Item(i)->Value();
            row += (i ? "|" : "") + (v.isNull() ? std::string("NULL") : platform::CStr(v));
        }
        rows.push_back(row);
    }
    return rows;
}

// Wraps the items into a one-dimensional SafeArray, the form the partner methods take for id lists
// and key or value arrays.
Variant ids(std::vector<Variant> items) { return Variant(platform::SafeArray::vector(std::move(items))); }

// Runs `call` and answers the automation error it raised; fails the test when none.
class BusinessPartnerTest : public ComponentTest {
protected:
    // A fresh early-bound object for each test, made directly rather than through the class
    // registry the late-bound tests use.
    std::shared_ptr<BusinessPartner> bp = platform::makeObject<BusinessPartner>();
};

class BusinessPartnerProvidersTest : public ComponentProvidersTest {};
// Each TEST_P of this suite runs once for each value in bothProviders, named by providerName.
INSTANTIATE_TEST_SUITE_P(Providers, BusinessPartnerProvidersTest, bothProviders, providerName);

// A component that refers to partners: its Exists says whether a key is still used.
struct Referrer : platform::Object {
    // Static so that the test can set what every instance answers; the instances themselves are
    // made by the registry.
    static inline bool stillUsed = false;
    // Counts the Exists calls, so a test can see whether the checker asked.
    static inline int asked = 0;
    std::string className() const override { return "Referrer"; }
    const platform::DispatchTable& dispatchTable() const override
    {
        using E = platform::DispatchTable::Entry<Referrer>;
        // Exists answers stillUsed whatever its arguments; BeforeDelete always answers true.
        static const platform::DispatchTable t = platform::DispatchTable::of<Referrer>({
            E{"Exists", platform::InvokeKind::Method, 3, [](Referrer&, platform::Args&) { ++asked; return Variant(stillUsed); }},
            E{"BeforeDelete", platform::InvokeKind::Method, 3, [](Referrer&, platform::Args&) { return Variant(true); }},
        });
        return t;
    }
};
// This ProgID is the Owner in the references.ini that BusinessPartnerDeleteTest writes, so the
// checker creates this class by name.
platform::ClassRegistration referrerClass({"PartnerTest.Referrer", "{5B1E3A77-2C4D-4E8F-9A10-B2C3D4E5F601}",
                                           platform::TransactionAttribute::None, platform::ThreadingModel::Apartment,
                                           [] { return platform::makeObject<Referrer>(); }});

}  // namespace

// ---- the current partner ---------------------------------------------------------------

TEST_F(BusinessPartnerTest, LoadsThePartnerWithItsCustomerRow)
{
    // Loads partner 2 as the current record; getters called without an id read it.
    bp->GetBusinessPartner(2);
    EXPECT_EQ(bp->GetBusinessPartnerName(), "Rheintal Maschinenbau GmbH");
    EXPECT_EQ(bp->GetCustomerName(), "Rheintal Maschinenbau");
    EXPECT_DOUBLE_EQ(bp->GetCustomerDiscountPercentage(), 2.5);
    EXPECT_EQ(bp->GetCustomerCarrier(), "DHL");
    EXPECT_EQ(bp->GetCurrency(), bp->GetCustomerCurrency());
    EXPECT_EQ(bp->GetCustomerCode(), "C3000");
    EXPECT_EQ(bp->GetInvoiceCustomerCode(), "C3000");
    EXPECT_EQ(bp->GetTaxNumber(), "DE987654321");
    EXPECT_EQ(bp->GetDUNSNumber(), "312345678");
    EXPECT_TRUE(bp->IsInvoiceCustomer());
    EXPECT_TRUE(bp->IsCustomer());
    EXPECT_FALSE(bp->IsSupplier());

    // The supplier has no customer row; values of the previous partner are gone.
    EXPECT_EQ(bp->GetSupplierCode(Variant(1)), "S2000");
    // GetSupplierCode(1) loaded partner 1, which has no customer row, so the joined customer
    // values are now empty or zero.
    EXPECT_EQ(bp->GetCustomerName(), "");
    EXPECT_EQ(bp->GetCustomerDiscountPercentage(), 0.0);
    EXPECT_EQ(bp->GetCustomerCarrier(), "");
    EXPECT_EQ(bp->GetBuyer(), "alpenblick");
    EXPECT_EQ(bp->GetBusinessPartnerUserId(1), "alpenblick");
    EXPECT_FALSE(bp->IsCustomer());
    // Passing an id loads that partner: 682 then reads partner 4, and 683 switches to partner 3,
    // which 684 confirms.
    EXPECT_EQ(bp->GetTaxNumber(Variant(4)), "");
    EXPECT_TRUE(bp->IsInternalBusinessPartner());
    EXPECT_TRUE(bp->IsOneTimeBusinessPartner(Variant(3)));
    EXPECT_EQ(platform::CLng(bp->GetBusinessPartnerID()), 3);
}

TEST_F(BusinessPartnerTest, DeclaredFieldTypes)
{
    // Kind, expected column count, zero-based position, and the expected name and declared type at
    // that position.
    struct Case {
        const char* kind;
        size_t count;
        int position;
        const char* name;
        const char* type;
    };
    const Case cases[] = {
        {"BUSINESSPARTNER", 21, 10, "PRICINGMETHOD", "Integer"}, {"BUSINESSPARTNER", 21, 18, "ISONETIMEBP", "Boolean"},
        {"ADDRESS", 14, 0, "ADDRESSID", "Long"},                 {"CUSTOMER", 4, 2, "ORDERDISCOUNTPERC", "Double"},
        {"BUSINESSPARTNERGROUP", 3, 1, "BPGROUPNAME", "String"},
    };
    for (const Case& c : cases) {
        // ASSERT rather than EXPECT, so at(position) is not reached with a list of the wrong size.
        ASSERT_EQ(bp->fieldNames(c.kind).size(), c.count) << c.kind;
        EXPECT_EQ(bp->fieldNames(c.kind).at(c.position).asString(), c.name);
        EXPECT_EQ(bp->fieldTypes(c.kind).at(c.position).asString(), c.type);
    }
}

TEST_F(BusinessPartnerTest, SameIdRunsNoQueryAndCodesAreTrimmed)
{
    // The database holds a code padded with spaces; the getter answers it trimmed. This call also
    // loads partner 4.
    dbs.execute("common", "UPDATE BUSINESSPARTNER SET BISCREDITCARDCUSTOMERCODE = N'  K1 ' WHERE BUSINESSPARTNERID = 4");
    EXPECT_EQ(bp->GetCCCustomerCode(Variant(4)), "K1");
    // The name is changed in the database, but the same id reuses the loaded record and runs no
    // query.
    dbs.execute("common", "UPDATE BUSINESSPARTNER SET NAME = N'Renamed' WHERE BUSINESSPARTNERID = 4");
    EXPECT_EQ(bp->GetBusinessPartnerName(Variant(4)), "Helvetia Einkauf AG");  // still the loaded record
    // A credit-card code without a customer row is no customer.
    EXPECT_TRUE(bp->IsCCCustomer());
    EXPECT_FALSE(bp->IsCustomer());
}

TEST_F(BusinessPartnerTest, MissingPartnerRaisesAndKeepsTheLoadedOne)
{
    bp->GetBusinessPartner(2);
    // A missing id raises not-found; the description names the id and the source, and partner 2
    // stays loaded.
    auto e = errorRaisedBy([&] { bp->GetBusinessID(Variant(99)); });
    EXPECT_EQ(e.number(), kNotFound);
    EXPECT_NE(e.description().find("BusinessPartner 99 not found"), std::string::npos);
    EXPECT_NE(e.description().find("Corvane.BusinessPartner.GetBusinessPartner(99)"), std::string::npos);
    EXPECT_EQ(bp->GetBusinessID(), "RHEINTAL");
}

TEST_F(BusinessPartnerTest, LookUpsByBackEndCodeAndBusinessId)
{
    // A code holding a quote shows that look-ups quote their text.
    dbs.execute("common", "UPDATE BUSINESSPARTNER SET BISCREDITCARDCUSTOMERCODE = N'AB''C' WHERE BUSINESSPARTNERID = 4");
    struct Case {
        const char* code;
        int16_t type;
        const char* id;
    };
    // Type 1 looks up the supplier code, 0 the customer code, and 2 the credit-card code set
    // above.
    for (const Case& c : {Case{"S2000", 1, "1"}, Case{"C3100", 0, "3"}, Case{"AB'C", 2, "4"}}) {
        EXPECT_EQ(bp->GetBusinessPartnerIDByBISID(Variant(c.code), c.type), c.id) << c.code;
        EXPECT_EQ(bp->GetBusinessPartnerIDByBISID2(Variant(c.code), c.type), c.id) << c.code;
    }
    // An unknown code raises not-found, and an unknown type raises its own number.
    auto notFound = errorRaisedBy([&] { bp->GetBusinessPartnerIDByBISID(Variant("A7"), 1); });
    EXPECT_EQ(notFound.number(), kNotFound);
    EXPECT_NE(notFound.description().find("BISSuppliercode 'A7' not found"), std::string::npos);
    auto unknown = errorRaisedBy([&] { bp->GetBusinessPartnerIDByBISID(Variant("S2000"), 7); });
    EXPECT_EQ(unknown.number(), static_cast<int32_t>(0x8004008A));
    EXPECT_NE(unknown.description().find("Unknown user type '7'"), std::string::npos);
    // The second form answers "-1" instead of raising, and it does not trim the code.
    EXPECT_EQ(bp->GetBusinessPartnerIDByBISID2(Variant("S2000"), 7), "-1");
    EXPECT_EQ(bp->GetBusinessPartnerIDByBISID2(Variant(" S2000"), 1), "-1");  // compared unchanged

    // Look-ups by business id answer -1 when nothing matches; text that is meant to break out of
    // the literal matches as plain text and finds nothing.
    EXPECT_EQ(bp->GetBusinessPartnerIDByBusinessID("LAKESIDE"), 3);
    EXPECT_EQ(bp->GetBusinessPartnerIDByBusinessID("O'NONE"), -1);
    EXPECT_TRUE(bp->checkBusinessPartnerIDByBusinessID("HELVETIA"));
    EXPECT_TRUE(bp->SupplierExists("S2000"));
    EXPECT_FALSE(bp->SupplierExists("x' OR '1'='1"));
}

TEST_F(BusinessPartnerTest, LateBoundCallsAndActivationAfterAVote)
{
    // Made through the class registry, so each call goes through the dispatch table and the
    // object's activation.
    auto object = platform::CreateObject("Corvane.BusinessPartner");
    EXPECT_EQ(platform::CStr(object->call("GetBusinessPartnerName", 2)), "Rheintal Maschinenbau GmbH");
    // The getter keeps the loaded partner because it does not vote.
    EXPECT_EQ(platform::CLng(object->call("GetBusinessPartnerID")), 2);  // getters do not vote
    // The write votes, which ends the activation; the next call sees the reset id -1, and the link
    // is counted in the database.
    EXPECT_TRUE(platform::CBool(object->call("AddExistingAddress", 4, 2)));
    // The vote ended the activation: the next call starts with the reset record.
    EXPECT_EQ(platform::CLng(object->call("GetBusinessPartnerID")), -1);
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM BUSINESSPARTNERADDRESS WHERE BUSINESSPARTNERID = 2"), "2");
    // A write without a loaded partner is refused, and its abort rolls back nothing else.
    auto e = errorRaisedBy([&] { object->call("AddExistingAddress", 1); });
    EXPECT_EQ(e.number(), kNotFound);
    auto script = errorRaisedBy([&] { object->call("InsertFromScript", "OFFICE", ids({}), ids({})); });
    EXPECT_EQ(script.number(), platform::err::InvalidProcedureCall);
}

// ---- addresses ---------------------------------------------------------------------------

TEST_P(BusinessPartnerProvidersTest, AddressInsertAndLinkRoundTrip)
{
    // Run on a new thread because the connection string is decided per thread, as the last test
    // shows.
    onFreshThread([&] {
        auto bp = platform::makeObject<BusinessPartner>();
        auto address = platform::Dictionary::create();
        // The expected row shows how the keys map: key 1 goes to NAME1, 5 to CITY1, 8 to ZIPCODE
        // and 0 to COUNTRYCODE. The empty text is stored as NULL, like the null value.
        address->Add(Variant(1), Variant("Acme"));
        address->Add(Variant(5), Variant(""));
        address->Add(Variant(8), Variant::null());
        address->Add(Variant(0), Variant("CH"));
        // The fixture has four addresses, so the new one gets id 5 and is linked to partner 2.
        int32_t id = bp->AddNewAddressEx(address, Variant(2));
        EXPECT_EQ(id, 5);
        EXPECT_EQ(dbs.rows("common", "SELECT NAME1, CITY1, ZIPCODE, COUNTRYCODE FROM ADDRESS WHERE ADDRESSID = 5"),
                  std::vector<std::string>{"Acme|NULL|NULL|CH"});
        auto linked = rowsOf(bp->GetAddresses(Variant(2)));
        ASSERT_EQ(linked.size(), 2u);
        // The new address comes second, in the column order of the address list: id, country, then
        // name.
        EXPECT_EQ(linked[1].substr(0, 10), "5|CH|Acme|");

        // Linking again keeps one link; a name look-up links to another partner once.
        EXPECT_TRUE(bp->AddExistingAddress(5, Variant(2)));
        EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM BUSINESSPARTNERADDRESS WHERE ADDRESSID = 5"), "1");
        // A name look-up for partner 3 links the address once; the second call finds it linked and
        // adds nothing.
        EXPECT_EQ(bp->GetAddressIdByName("Acme", 3), 5);
        EXPECT_EQ(bp->GetAddressIdByName("Acme", 3), 5);
        EXPECT_EQ(dbs.rows("common", "SELECT BUSINESSPARTNERID FROM BUSINESSPARTNERADDRESS WHERE ADDRESSID = 5 ORDER BY 1"),
                  (std::vector<std::string>{"2", "3"}));
        EXPECT_EQ(bp->GetAddressIdByName("Nobody", 3), -1);

        // Partner 3 now has its fixture link, the link to the named address, and the link to this
        // new one.
        EXPECT_TRUE(bp->AddNewAddress(address, Variant(3)));
        EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM BUSINESSPARTNERADDRESS WHERE BUSINESSPARTNERID = 3"), "3");
    });
}

TEST_F(BusinessPartnerTest, AddressReadsAndLookUps)
{
    // An id given as numeric text is taken as a number.
    EXPECT_EQ(rowsOf(bp->GetAddress(Variant("2"))),
              std::vector<std::string>{"Rheintal Maschinenbau GmbH|NULL|Industriestraße 7|NULL|Freiburg|NULL|NULL|79108|DE|"
                                       "Germany|+49 761 555 0700|NULL|RHEINTAL-FR"});
    EXPECT_EQ(rowsOf(bp->GetShippingAddress(Variant(3))).at(0).substr(0, 18), "Lakeside Labs Inc.");
    // The address code is trimmed before the look-up; an unknown code gives -1, and an unknown id
    // gives an empty code.
    EXPECT_EQ(bp->GetAddressIdbyBISAddressCode(" A3000 "), 2);
    EXPECT_EQ(bp->GetAddressIdbyBISAddressCode("nothing"), -1);
    EXPECT_EQ(bp->GetBISAddressCodeFromAddressID(Variant(4)), "A1000");
    EXPECT_EQ(bp->GetBISAddressCodeFromAddressID(Variant(99)), "");
    // An address id that is no number never reaches SQL.
    EXPECT_EQ(errorRaisedBy([&] { bp->GetAddress(Variant("1 OR 1=1")); }).number(), platform::err::TypeMismatch);
    // A partner without a postal address id gives an empty recordset.
    dbs.execute("common", "UPDATE BUSINESSPARTNER SET POSTALADDRESSID = NULL WHERE BUSINESSPARTNERID = 1");
    EXPECT_TRUE(rowsOf(bp->GetPostalAddress(Variant(1))).empty());

    // Key 42 is outside the address columns, so the call throws and the ADDRESS count stays at the
    // fixture's four.
    auto badKey = platform::Dictionary::create();
    badKey->Add(Variant(42), Variant("x"));
    EXPECT_THROW(bp->AddNewAddress(badKey, Variant(1)), platform::Error);
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM ADDRESS"), "4");
}

// ---- lists, searches and paged readers -------------------------------------------------

TEST_P(BusinessPartnerProvidersTest, NameSearchesTakeWildcardsLiterally)
{
    // Names with LIKE wildcards and a quote, inserted as suppliers; the expected rows show they
    // get ids 5 to 8.
    for (const char* name : {"100% Paper", "Under_Score AG", "Bracket [A] GmbH", "O'Brien Ltd"})
        dbs.execute("common", "INSERT INTO BUSINESSPARTNER (NAME, BISSUPPLIERCODE) VALUES (" +
                                  corvane::partnersql::quoted(name) + ", N'Z')");
    struct Case {
        const char* part;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"%", {"5|100% Paper"}},
        {"_", {"6|Under_Score AG"}},
        {"[A]", {"7|Bracket [A] GmbH"}},
        {"O'B", {"8|O'Brien Ltd"}},
        {"inc.", {"3|Lakeside Labs Inc."}},
    };
    onFreshThread([&] {
        auto bp = platform::makeObject<BusinessPartner>();
        for (const Case& c : cases)
            EXPECT_EQ(rowsOf(bp->GetBusinessPartnersByPartOfName(c.part)), c.names) << c.part;
        // An empty part matches every one of the eight partners.
        EXPECT_EQ(rowsOf(bp->GetBusinessPartnersByPartOfName("")).size(), 8u);
        EXPECT_EQ(rowsOf(bp->GetSuppliersByPartOfName("a")).size(), 4u);  // Alpenblick, Paper, Bracket, Score
        EXPECT_EQ(rowsOf(bp->GetCustomersByPartOfName("labs")), std::vector<std::string>{"3|Lakeside Labs"});
    });
    // The built text shows the escaping: % becomes [%], _ becomes [_], [ becomes [[], the quote is
    // doubled, and the whole is wrapped in %...%.
    EXPECT_EQ(corvane::partnersql::customersByPartOfName("5%_[x]'"),
              "SELECT BUSINESSPARTNERID, CUSTOMERNAME FROM CUSTOMER WHERE CUSTOMERNAME LIKE N'%5[%][_][[]x]''%'");
}

TEST_F(BusinessPartnerTest, SupplierRangesAndPlainLists)
{
    // With an empty code range there is no WHERE, so partners without a supplier code are listed
    // too, by name. The name range always keeps only rows with a non-empty supplier code.
    EXPECT_EQ(rowsOf(bp->GetSuppliersByCodeRange("", "")),
              (std::vector<std::string>{"1|S2000|Alpenblick Büromaterial AG", "4|NULL|Helvetia Einkauf AG",
                                        "3|NULL|Lakeside Labs Inc.", "2|NULL|Rheintal Maschinenbau GmbH"}));
    EXPECT_EQ(rowsOf(bp->GetSuppliersByNameRange("", "")),
              std::vector<std::string>{"1|S2000|Alpenblick Büromaterial AG"});
    // S2000 lies between S1 and S3; no supplier name lies between B and Z.
    EXPECT_EQ(rowsOf(bp->GetSuppliersByCodeRange("S1", "S3")).size(), 1u);
    EXPECT_TRUE(rowsOf(bp->GetSuppliersByNameRange("B", "Z")).empty());
    // With only an upper bound, the condition starts with WHERE rather than AND.
    EXPECT_EQ(corvane::partnersql::suppliersByCodeRange("", "S9"),
              "SELECT BUSINESSPARTNERID, BISSUPPLIERCODE, NAME FROM BUSINESSPARTNER WHERE BISSUPPLIERCODE <= N'S9' "
              "ORDER BY NAME");

    EXPECT_EQ(rowsOf(bp->GetAllCustomers()).size(), 2u);
    EXPECT_EQ(rowsOf(bp->GetAllSuppliersFromBP()), std::vector<std::string>{"1|Alpenblick Büromaterial AG|S2000"});
    EXPECT_EQ(rowsOf(bp->GetBusinessPartnerDetails(2)), std::vector<std::string>{"Rheintal Maschinenbau GmbH|C3000|NULL"});
    // Ids may mix numbers and numeric text. The result order is not fixed, so it is sorted before
    // comparing.
    auto remaining = rowsOf(bp->GetRemainingBusinessPartners(ids({Variant(1), Variant("2")})));
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(remaining, (std::vector<std::string>{"3|Lakeside Labs Inc.", "4|Helvetia Einkauf AG"}));
    // An empty id list raises InvalidProcedureCall, and an id that is not a number raises
    // TypeMismatch.
    EXPECT_EQ(errorRaisedBy([&] { bp->GetRemainingBusinessPartners(ids({})); }).number(), platform::err::InvalidProcedureCall);
    EXPECT_EQ(errorRaisedBy([&] { bp->GetRemainingBusinessPartners(ids({Variant("1) OR (1=1")})); }).number(),
               platform::err::TypeMismatch);
    EXPECT_EQ(rowsOf(bp->GetAllTransportCarriers()).front(), "DHL|DHL Express|http://dhl.example");
    // The carrier follows the loaded partner: partner 2 has one, and partner 1 has none.
    bp->GetBusinessPartner(2);
    EXPECT_EQ(rowsOf(bp->GetTransportCarrier()).size(), 1u);
    bp->GetBusinessPartner(1);
    EXPECT_TRUE(rowsOf(bp->GetTransportCarrier()).empty());
    EXPECT_EQ(rowsOf(bp->GetCountries()).size(), 4u);
    EXPECT_EQ(rowsOf(bp->GetCostCenters()), std::vector<std::string>{"WC10|10|Assembly"});
}

TEST_F(BusinessPartnerTest, CountryLookUps)
{
    // A country row without an ISO code gives an empty answer rather than an error.
    dbs.execute("common", "INSERT INTO COUNTRY (COUNTRYCODE, COUNTRYNAME) VALUES (N'XK', N'Kosovo')");
    EXPECT_EQ(bp->GetISOCountryCode(" DE "), "DE");
    EXPECT_EQ(bp->GetISOCountryCode("XK"), "");
    EXPECT_EQ(bp->GetCountryName(Variant(" CH")), "Switzerland");
    // Both look-ups raise the same number for an unknown code.
    for (auto e : {errorRaisedBy([&] { bp->GetISOCountryCode("ZZ"); }), errorRaisedBy([&] { bp->GetCountryName(Variant("ZZ")); })}) {
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040000));
        EXPECT_NE(e.description().find("Country Code ZZ was not found"), std::string::npos);
    }
}

TEST_F(BusinessPartnerTest, PagedStatementsAndRefusedFullTableLists)
{
    using corvane::partnersql::pagedPartners;
    // idList formats the ids as "3, 7". The first condition adds WHERE and each later one AND,
    // each in parentheses.
    EXPECT_EQ(pagedPartners("SELECT * FROM BUSINESSPARTNER", BusinessPartner::idList(ids({Variant(3), Variant(7)})),
                            false, true, true),
              "SELECT * FROM BUSINESSPARTNER WHERE (BUSINESSPARTNERID IN (3, 7)) AND (NOT ISINTERNALBP = 1) AND "
              "(BISCUSTOMERCODE <> '') AND (NOT BISCUSTOMERCODE IS NULL)");
    EXPECT_EQ(pagedPartners("SELECT BUSINESSPARTNERID, NAME FROM BUSINESSPARTNER", "3, 7", true, false),
              "SELECT BUSINESSPARTNERID, NAME FROM BUSINESSPARTNER WHERE (BUSINESSPARTNERID IN (3, 7)) AND (NOT "
              "ISONETIMEBP = 1)");
    EXPECT_EQ(BusinessPartner::AddSqlCondition("SELECT * FROM ADDRESS", "ADDRESSID IN (1)"),
              "SELECT * FROM ADDRESS WHERE (ADDRESSID IN (1))");

    // Readers over a whole table are refused with -1.
    for (auto e : {errorRaisedBy([&] { bp->GetAllAddresses(); }), errorRaisedBy([&] { bp->GetBusinessPartnerNames(); }),
                    errorRaisedBy([&] { bp->GetBusinessPartners(); })}) {
        EXPECT_EQ(e.number(), -1);
        EXPECT_NE(e.description().find("'full table scan' function"), std::string::npos);
    }
}

TEST_F(BusinessPartnerTest, PagedReadersWalkEveryPage)
{
    std::vector<std::string> seen;
    std::string state;
    // The guard caps the walk at ten pages, so a state that never becomes empty cannot hang the
    // test.
    for (int guard = 0; guard < 10; ++guard) {
        // With no page object the reader opens its own connection; the state returned by each page
        // is passed to the next call.
        auto page = bp->GetBusinessPartnersLimited(nullptr, state, 3, false, false, Variant::missing(), "NAME");
        for (; !platform::CBool(page->get("EOF")); page->call("MoveNext"))
            seen.push_back(platform::CStr(page->call("GetDefault", "NAME")));
        state = platform::CStr(page->call("GetStateNext"));
        if (state.empty())
            break;
    }
    // Every row once, in the order of the caller's sort field.
    EXPECT_EQ(seen, (std::vector<std::string>{"Alpenblick Büromaterial AG", "Helvetia Einkauf AG", "Lakeside Labs Inc.",
                                              "Rheintal Maschinenbau GmbH"}));

    // Ids 1 to 3, skipping one-time partners, narrowed to customers.
    auto customers = bp->GetCustomerData(nullptr, "", 10, true, false, ids({Variant(1), Variant(2), Variant(3)}));
    std::vector<std::string> names;
    for (; !platform::CBool(customers->get("EOF")); customers->call("MoveNext"))
        names.push_back(platform::CStr(customers->call("GetDefault", "BUSINESSID")));
    EXPECT_EQ(names, std::vector<std::string>{"RHEINTAL"});  // 1 has no customer code, 3 is one-time

    // Through a page: its connection and recordset, with the page jumps it asks for.
    auto page = platform::makeObject<FakePage>();
    page->connectionString = dbs.connectionString("common");
    auto paged = bp->GetBusinessPartnersLimited(page, "", 2, false, true);
    EXPECT_EQ(page->openedName, "CorvbaseConnection");
    // The count leaves out the internal partner because the fifth argument skips internal
    // partners.
    EXPECT_EQ(platform::CLng(paged->call("GetTotalNumberOfRecords")), 3);  // counted: Helvetia is internal
    EXPECT_TRUE(platform::CBool(paged->call("GetPageJump")));

    // Ids 4 and 1 give address 1 first, so rows do not follow the order of the list.
    auto addresses = bp->GetAddressData(nullptr, "", 2, ids({Variant(4), Variant(1)}));
    EXPECT_EQ(platform::CLng(addresses->call("GetDefault", "ADDRESSID")), 1);
    // An empty id array throws.
    EXPECT_THROW(bp->GetBusinessPartnerData(nullptr, "", 5, false, false, ids({})), platform::Error);
}

TEST_P(BusinessPartnerProvidersTest, PagedReadersTakeOnlyColumnsAsSortFields)
{
    onFreshThread([&] {
        auto bp = platform::makeObject<BusinessPartner>();
        using Reader = std::function<BusinessPartner::ObjectPtr(const std::string&)>;
        const std::vector<std::pair<const char*, Reader>> readers = {
            {"GetBusinessPartnerData",
             [&](const std::string& sort) {
                 return bp->GetBusinessPartnerData(nullptr, "", 5, false, false, Variant::missing(), sort);
             }},
            {"GetCustomerData",
             [&](const std::string& sort) {
                 return bp->GetCustomerData(nullptr, "", 5, false, false, Variant::missing(), sort);
             }},
            {"GetAddressData",
             [&](const std::string& sort) { return bp->GetAddressData(nullptr, "", 5, Variant::missing(), sort); }},
            {"GetBusinessPartnersLimited",
             [&](const std::string& sort) {
                 return bp->GetBusinessPartnersLimited(nullptr, "", 5, false, false, Variant::missing(), sort);
             }},
        };
        // Sort texts that try to run a second statement or a subquery, use an expression, repeat a
        // direction, name an unknown column, or name a column of another table.
        const char* const hostile[] = {
            "NAME; DELETE FROM EMPLOYEE --",
            "NAME1; DELETE FROM EMPLOYEE --",
            "(SELECT MAX(EMPLOYEEID) FROM EMPLOYEE)",
            "NAME DESC, CASE WHEN 1=1 THEN NAME END",
            "NAME DESC DESC",
            "NOSUCHCOLUMN",
            "EMPLOYEE.EMPLOYEEID",
        };
        // The employee count must be nonzero so that a delete that got through would show.
        const std::string employees = dbs.scalar("common", "SELECT COUNT(*) FROM EMPLOYEE");
        ASSERT_NE(employees, "0");
        for (const auto& [name, read] : readers) {
            for (const char* sort : hostile) {
                platform::Error e = errorRaisedBy([&] { read(sort); });
                EXPECT_EQ(e.number(), platform::err::InvalidProcedureCall) << name << " | " << sort;
                EXPECT_NE(e.description().find(std::string("Corvane.BusinessPartner.") + name), std::string::npos)
                    << e.description();
            }
        }
        // Unchanged, so none of the hostile sorts ran a statement.
        EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM EMPLOYEE"), employees);

        // A column of what the reader reads, plain, in brackets or after the table's name.
        auto byName = bp->GetBusinessPartnersLimited(nullptr, "", 10, false, false, Variant::missing(),
                                                     "[NAME] DESC, BUSINESSPARTNER.BUSINESSPARTNERID");
        EXPECT_EQ(platform::CStr(byName->call("GetDefault", "NAME")), "Rheintal Maschinenbau GmbH");
        // The short list reads two columns, so it sorts by those only.
        EXPECT_EQ(errorRaisedBy([&] { readers[3].second("BISCUSTOMERCODE"); }).number(),
                  platform::err::InvalidProcedureCall);
        // A lower-case direction is accepted; descending ids put address 4 first.
        auto addresses = bp->GetAddressData(nullptr, "", 10, Variant::missing(), "ADDRESSID desc");
        EXPECT_EQ(platform::CLng(addresses->call("GetDefault", "ADDRESSID")), 4);
    });
}

// ---- deletion and reference checks -----------------------------------------------------

class BusinessPartnerDeleteTest : public BusinessPartnerTest {
protected:
    // Writes the reference file the checker reads: partner ids in PRODUCT are owned by the test
    // Referrer. The statics are reset because they outlive each test.
    void SetUp() override
    {
        BusinessPartnerTest::SetUp();
        // Nothing is written when the base setup skipped or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        std::ofstream(dbs.home() / "config" / "references.ini") << "[PRODUCT.BUSINESSPARTNERID]\n"
                                                                    "References=BUSINESSPARTNER.BUSINESSPARTNERID\n"
                                                                    "Owner=PartnerTest.Referrer\n"
                                                                    "ParentOwner=Corvane.BusinessPartner\n";
        Referrer::stillUsed = false;
        Referrer::asked = 0;
    }
};

TEST_F(BusinessPartnerDeleteTest, CheckerDecidesAndLinksGoFirst)
{
    Referrer::stillUsed = true;
    // While the Referrer reports the key as used, the delete answers false after asking once, and
    // the partner's link stays.
    EXPECT_FALSE(bp->Delete(3));
    EXPECT_EQ(Referrer::asked, 1);
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM BUSINESSPARTNERADDRESS WHERE BUSINESSPARTNERID = 3"), "1");

    Referrer::stillUsed = false;
    // Deleting removes the partner and its links but keeps the address itself.
    EXPECT_TRUE(bp->Delete(3));
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID = 3"), "0");
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM BUSINESSPARTNERADDRESS WHERE BUSINESSPARTNERID = 3"), "0");
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM ADDRESS WHERE ADDRESSID = 3"), "1");

    // Late bound, the delete runs in its own transaction, which its vote commits.
    auto object = platform::CreateObject("Corvane.BusinessPartner");
    EXPECT_TRUE(platform::CBool(object->call("Delete", 4)));
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID = 4"), "0");
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM BUSINESSPARTNERADDRESS WHERE BUSINESSPARTNERID = 4"), "0");

    // The checker asks this class, late bound, whether a referenced partner exists.
    auto checker = platform::CreateObject("Traxis.ReferentialChecker");
    // Asks whether PRODUCT's BUSINESSPARTNERID value refers to an existing partner.
    auto refers = [&](int32_t id) {
        return platform::CBool(checker->call("CheckReferences", "PRODUCT", "PRODUCT", ids({Variant("BUSINESSPARTNERID")}),
                                             ids({Variant(id)})));
    };
    // Partner 2 still exists; partner 3 was deleted above.
    EXPECT_TRUE(refers(2));
    EXPECT_FALSE(refers(3));

    // An unknown partner raises its own number.
    auto e = errorRaisedBy([&] { bp->Delete(99); });
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040064));
    EXPECT_NE(e.description().find("BusinessPartner not present"), std::string::npos);
}

TEST_F(BusinessPartnerDeleteTest, AddressAndCustomerDeletes)
{
    dbs.execute("common", "INSERT INTO BUSINESSPARTNERADDRESS (BUSINESSPARTNERID, ADDRESSID) VALUES (2, 4)");
    // Deleting an address removes its links and the address; an unknown address answers false.
    EXPECT_TRUE(bp->AddressDelete(4));
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM BUSINESSPARTNERADDRESS WHERE ADDRESSID = 4"), "0");
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM ADDRESS WHERE ADDRESSID = 4"), "0");
    EXPECT_FALSE(bp->AddressDelete(99));

    // Deleting a customer removes only the customer row and keeps the partner's links; a second
    // call answers false.
    EXPECT_TRUE(bp->CustomerDelete(2));
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM CUSTOMER"), "1");
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM BUSINESSPARTNERADDRESS WHERE BUSINESSPARTNERID = 2"), "1");
    EXPECT_FALSE(bp->CustomerDelete(2));
}

TEST_F(BusinessPartnerTest, ExistsAnswersForTheFirstKnownKey)
{
    struct Case {
        const char* origin;
        std::vector<Variant> keys, values;
        bool exists;
    };
    // Key names match in any case, and the origin changes the answer for the same key. With NAME
    // and COUNTRYCODE only the country value decides, and a null or empty value answers false.
    const Case cases[] = {
        {"X", {Variant("ADDRESSID")}, {Variant(2)}, true},
        {"X", {Variant("addressid")}, {Variant(99)}, false},
        {"CUSTOMER", {Variant("BUSINESSPARTNERID")}, {Variant(1)}, false},
        {"PRODUCT", {Variant("BUSINESSPARTNERID")}, {Variant(1)}, true},
        {"X", {Variant("NAME"), Variant("COUNTRYCODE")}, {Variant("x"), Variant("DE")}, true},
        {"X", {Variant("NAME"), Variant("COUNTRYCODE")}, {Variant("x"), Variant("D'E")}, false},
        {"X", {Variant("NAME")}, {Variant("x")}, true},
        {"X", {Variant("CARRIERCODE")}, {Variant::null()}, false},
        {"X", {Variant("CARRIERCODE")}, {Variant("UPS")}, true},
        {"X", {Variant("BUSINESSPARTNERID")}, {Variant("")}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bp->Exists(c.origin, ids(c.keys), ids(c.values)), c.exists)
            << platform::CStr(c.keys.back()) << " " << (c.values.back().isNull() ? "Null" : platform::CStr(c.values.back()));
    // A value for a numeric key that is not a number throws.
    EXPECT_THROW(bp->Exists("X", ids({Variant("ADDRESSID")}), ids({Variant("1 OR 1=1")})), platform::Error);
    // BeforeDelete answers true even for empty arrays.
    EXPECT_TRUE(bp->BeforeDelete("X", ids({}), ids({})));
}

// ---- groups, sales representatives, further look-ups ----------------------------------

TEST_F(BusinessPartnerTest, GroupMembership)
{
    // Rows are partner id and level; with the second argument true, they are name and level.
    EXPECT_EQ(rowsOf(bp->GetBusinessPartnersbyBPGroup(1)), std::vector<std::string>{"1|1"});
    EXPECT_TRUE(bp->AddBPToBPGroup(3, 1, 5));
    EXPECT_TRUE(bp->UpdateBusinessPartnerLevel(3, 1, 2));
    EXPECT_EQ(rowsOf(bp->GetBusinessPartnersbyBPGroup(1, true)),
              (std::vector<std::string>{"Alpenblick Büromaterial AG|1", "Lakeside Labs Inc.|2"}));
    EXPECT_EQ(rowsOf(bp->GetBPGroupsbyBusinessPartner(3)), std::vector<std::string>{"1"});
    EXPECT_EQ(rowsOf(bp->GetBPGroupsbyBusinessPartner(3, true)), std::vector<std::string>{"Office suppliers"});
    EXPECT_TRUE(bp->isBusinessPartnerInBPGroup(3, 1));
    EXPECT_FALSE(bp->isBusinessPartnerInBPGroup(2, 1));
    // A second membership of the same partner in the same group throws.
    EXPECT_THROW(bp->AddBPToBPGroup(3, 1, 1), platform::Error);  // the key refuses a second membership
    // Removing a membership that is already gone still answers true.
    EXPECT_TRUE(bp->RemoveBPFromBPGroup(3, 1));
    EXPECT_TRUE(bp->RemoveBPFromBPGroup(3, 1));
    EXPECT_FALSE(bp->isBusinessPartnerInBPGroup(3, 1));
}

TEST_F(BusinessPartnerTest, SalesRepresentativesAndPartnerLookUps)
{
    // The collection is indexed from 1.
    auto partners = bp->GetSalesRepresentativeBPs("alpenblick");
    ASSERT_EQ(partners->Count(), 1);
    EXPECT_EQ(platform::CStr(partners->Item(Variant(1))), "Alpenblick Büromaterial AG");
    // Text that is meant to break out of the literal matches no user.
    EXPECT_EQ(bp->GetSalesRepresentativeBPs("x' OR '1'='1")->Count(), 0);
    EXPECT_TRUE(bp->IsLinkedBP("alpenblick", 1));
    EXPECT_FALSE(bp->IsLinkedBP("alpenblick", 2));

    EXPECT_EQ(bp->GetBusinessPartnerIDByDUNS("312345678"), 2);
    auto e = errorRaisedBy([&] { bp->GetBusinessPartnerIDByDUNS("999"); });
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040065));
    EXPECT_EQ(e.description(), "DUNS Number not found: DUNS=999");

    // With 1 the partner's id is answered; with 0, or with an empty name, 0 is answered.
    EXPECT_EQ(bp->IsBusinessPartnerPresent("Lakeside Labs Inc.", 1), 3);
    EXPECT_EQ(bp->IsBusinessPartnerPresent("Lakeside Labs Inc.", 0), 0);
    EXPECT_EQ(bp->IsBusinessPartnerPresent("", 1), 0);

    bp->SetOneTimeBusinessPartner(2, true);
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID = 2 AND ISONETIMEBP = 1"), "1");
    // An unknown partner raises its own number with a fixed text.
    auto missing = errorRaisedBy([&] { bp->SetOneTimeBusinessPartner(99, true); });
    EXPECT_EQ(missing.number(), static_cast<int32_t>(0x80040064));
    EXPECT_EQ(missing.description(), "Businesspartner not found");
}

// ---- the shared connection string ------------------------------------------------------

TEST_F(BusinessPartnerTest, FirstCallerOnAThreadDecidesTheConnectionString)
{
    // The Application value points at a database that cannot be opened, so any call that uses it
    // fails.
    auto application = platform::makeObject<platform::asp::Application>();
    application->setValue("CorvbaseConnection_ConnectionString", Variant("Provider=SQLite;Data Source=/nonexistent/common.db"));
    platform::context::Intrinsics intrinsics;
    intrinsics.application = Variant(application);

    // Inside a request the Application value wins, and stays for the thread.
    onFreshThread([&] {
        {
            // The first call on this thread comes inside a request and takes the Application
            // value; after the request it still fails, so the value stayed for the thread.
            platform::context::RequestScope request(intrinsics);
            auto object = platform::CreateObject("Corvane.BusinessPartner");
            EXPECT_THROW(object->call("GetBusinessPartnerName", 2), platform::Error);
        }
        auto object = platform::CreateObject("Corvane.BusinessPartner");
        EXPECT_THROW(object->call("GetBusinessPartnerName", 2), platform::Error);
    });
    // Filled from the configuration first, the value stays when a request comes.
    onFreshThread([&] {
        // Here the first call fills the value from the configuration; a later request does not
        // replace it.
        EXPECT_EQ(platform::CStr(platform::CreateObject("Corvane.BusinessPartner")->call("GetBuyer", 1)), "alpenblick");
        platform::context::RequestScope request(intrinsics);
        EXPECT_EQ(platform::CStr(platform::CreateObject("Corvane.BusinessPartner")->call("GetBuyer", 1)), "alpenblick");
    });
}
