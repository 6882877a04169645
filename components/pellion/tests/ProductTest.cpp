// Product and Contract through late binding on the fixture catalog: the slot order, the
// product record, the paged list with its refusals, and the retired Contract.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "components/pellion/PellionErrors.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/context/Intrinsics.h"
#include "testing/ComponentTest.h"

using platform::Variant;
namespace perr = pellion::perr;

namespace {

// Fixture that runs once per provider, with a fresh late-bound Product for each test.
class ProductTest : public portalix::test::ComponentProvidersTest {
protected:
    platform::ObjectPtr product = platform::CreateObject("Pellion.Product");

    // Returns 0 when body completes; otherwise the platform error number, with its description
    // kept in lastError.
    template <class F>
    int32_t errorOf(F&& body)
    {
        try {
            body();
        } catch (const platform::Error& e) {
            lastError = e.description();
            return e.number();
        }
        return 0;
    }
    std::string lastError;

    // Every row of every page of the list, walking with the next-page state.
    std::vector<std::string> walk(const std::string& fields, const std::string& sort, const std::string& condition,
                                  int32_t pageSize, int* pages)
    {
        std::vector<std::string> rows;
        // An empty state asks for the first page.
        std::string state;
        *pages = 0;
        // The cap of 20 pages ends the walk even when the state never stops changing.
        for (int guard = 0; guard < 20; ++guard) {
            // The arguments are nothing, the page state, the page size, the field list, the sort,
            // the key column PRODUCTID and the condition.
            auto rs = product->call("GetProductsAsDRecordSet", Variant::nothing(), state, pageSize, fields, sort,
                                    std::string("PRODUCTID"), condition)
                          .asObject();
            int n = 0;
            for (; !platform::CBool(rs->get("EOF")); rs->call("MoveNext"), ++n)
                rows.push_back(platform::CStr(rs->call("GetDefault", std::string("PARTNUMBER")).asObject()->get("Value")));
            // An empty page ends the walk without being counted.
            if (n == 0)
                break;
            ++*pages;
            std::string next = platform::CStr(rs->call("GetStateNext"));
            // The walk stops on a missing or repeated state, or on a short page. Example: four
            // products at page size 3 give pages of 3 and 1 rows, and the short page stops the
            // walk at 2 pages.
            if (next.empty() || next == state || n < pageSize)
                break;
            state = next;
        }
        return rows;
    }
};

TEST_P(ProductTest, InterfaceKeepsItsSlotOrder)
{
    const auto& members = product->dispatchTable().members();
    // The members are checked by position, so their order in the dispatch table matters as well as
    // their names.
    ASSERT_EQ(members.size(), 75u);  // 73 of the default interface, then Exists and BeforeDelete
    const std::pair<size_t, const char*> slots[] = {{0, "Disable"},       {7, "Update"},
                                                    {8, "GetProduct"},    {9, "GetProductsAsDRecordSet"},
                                                    {50, "GetProductEx"}, {72, "CountProductIDsForGivenCatalogNodes"},
                                                    {73, "Exists"},       {74, "BeforeDelete"}};
    for (auto [slot, name] : slots)
        EXPECT_EQ(members[slot].name, name) << slot;
}

TEST_P(ProductTest, NoOperationIsNotAvailable)
{
    // Called without arguments an operation that is built refuses the call for a missing
    // argument (or answers); only a stub would raise E_NOTIMPL.
    constexpr int32_t notImplemented = static_cast<int32_t>(0x80004001);
    // Collects every dispatched name, so the check after the loop can prove that particular
    // operations are present.
    std::set<std::string> seen;
    for (const auto& member : product->dispatchTable().members()) {
        seen.insert(member.name);
        // Each member is called with no arguments. Any outcome except E_NOTIMPL passes, including
        // other errors.
        int32_t number = errorOf([&] { product->call(member.name); });
        EXPECT_NE(number, notImplemented) << member.name << ": " << lastError;
    }
    for (const char* name : {"Insert20", "Delete", "InsertUpdatePrice", "GetCatalogProductsByPartNumber", "GetProductEx"})
        EXPECT_TRUE(seen.count(name)) << name;
}

TEST_P(ProductTest, RecordHasTheColumnsTheBuyerAndTheChargeType)
{
    auto record = std::dynamic_pointer_cast<platform::Dictionary>(product->call("GetProductEx", 1).asObject());
    ASSERT_TRUE(record);
    std::vector<std::string> keys;
    for (const auto& entry : record->entries())
        keys.push_back(platform::CStr(entry.key));
    // The keys must come in exactly this order. The key name "MFRPARTNUMBEER" is used as spelled
    // here.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "PRODUCTID", "UNITCODE", "PROPERTYGROUPID", "MANUFACTURERID", "PARTNUMBER",
                        "PRODUCTDESCRIPTION", "CONFIGURABLE", "PRODUCTREMARK", "IMAGEFILENAME", "TECHNICALIMAGE", "URL",
                        "COMMODITYCODE", "CONTRACTCODE", "NUMBER", "BUSINESSPARTNERID", "PRODUCTXML",
                        "BUYFROMPARTNUMBER", "BUYFROMCONTACTEMAIL", "PRODUCTEFFECTIVITYDATE", "PRODUCTEXPIRYDATE",
                        "DISABLED", "BUYFROMCONTACTINFO", "MINORDERQTY", "MULTIPLEOF", "UNSPSCCODE", "USERID",
                        "CHARGETYPECODE", "MULTIPLEBUYER", "MFRPARTNUMBEER", "LOTSIZE", "DELIVERYLEADTIME", "CLASSCODE",
                        "SERVICEITEM"}));
    EXPECT_EQ(record->Item(Variant("PRODUCTID")).type(), platform::vbLong);
    EXPECT_EQ(record->Item(Variant("PRODUCTEFFECTIVITYDATE")).type(), platform::vbDate);
    EXPECT_EQ(platform::CStr(record->Item(Variant("PARTNUMBER"))), "P-100");
    EXPECT_EQ(platform::CStr(record->Item(Variant("MFRPARTNUMBEER"))), "GR-HB-01");
    // No key spelled "MFRPARTNUMBER" exists beside it.
    EXPECT_FALSE(record->Exists(Variant("MFRPARTNUMBER")));
    // No buyer of its own: its commodity's buyer, and the commodity's charge type.
    EXPECT_EQ(platform::CStr(record->Item(Variant("USERID"))), "abuyer");
    EXPECT_EQ(platform::CStr(record->Item(Variant("CHARGETYPECODE"))), "MAT");
    EXPECT_TRUE(record->Item(Variant("PRODUCTEXPIRYDATE")).isNull());

    // Notebook: a commodity without buyer or charge type.
    record = std::dynamic_pointer_cast<platform::Dictionary>(product->call("GetProductEx", 4).asObject());
    // The notebook's missing buyer comes back as an empty string, while its missing charge type
    // comes back as null.
    EXPECT_EQ(platform::CStr(record->Item(Variant("USERID"))), "");
    EXPECT_TRUE(record->Item(Variant("CHARGETYPECODE")).isNull());

    auto collection = std::dynamic_pointer_cast<platform::Collection>(product->call("GetProduct", 4).asObject());
    ASSERT_TRUE(collection);
    // GetProduct returns a Collection with as many items as GetProductEx has keys. Below, the
    // lower-case key "partnumber" still finds the part number.
    EXPECT_EQ(collection->Count(), 33);
    EXPECT_EQ(platform::CStr(collection->Item(Variant("partnumber"))), "N-400");

    EXPECT_EQ(errorOf([&] { product->call("GetProductEx", 99); }), static_cast<int32_t>(0x800400C8));
    // GetProductEx's description is exactly this text, while GetProduct's description names
    // getProduct.
    EXPECT_EQ(lastError, "Product not present");
    EXPECT_EQ(errorOf([&] { product->call("GetProduct", 99); }), static_cast<int32_t>(0x800400C8));
    EXPECT_NE(lastError.find("Pellion.Product.getProduct"), std::string::npos) << lastError;
}

TEST_P(ProductTest, PagedListWalksEveryPage)
{
    int pages = 0;
    // Four products at page size 3 make 2 pages.
    EXPECT_EQ(walk("PRODUCTID, PARTNUMBER", "PARTNUMBER", "", 3, &pages),
              (std::vector<std::string>{"F-300", "N-400", "P-100", "P-200"}));
    EXPECT_EQ(pages, 2);
    // "DISABLED = 0" removes N-400. At page size 2 the pages are P-200, P-100, then F-300, which
    // is 2 pages.
    EXPECT_EQ(walk("*", "PARTNUMBER DESC", "DISABLED = 0", 2, &pages),
              (std::vector<std::string>{"P-200", "P-100", "F-300"}));
    EXPECT_EQ(pages, 2);
    // Size 0 means pages of 10; quotes and separators inside a literal are only text.
    EXPECT_EQ(walk("PARTNUMBER, [PRODUCTID]", "", "PARTNUMBER LIKE 'P%' OR PARTNUMBER = 'x;--/*'", 0, &pages),
              (std::vector<std::string>{"P-100", "P-200"}));
    EXPECT_EQ(pages, 1);
    // Names in brackets and words inside literals are the condition's own.
    EXPECT_EQ(walk("PARTNUMBER, PRODUCTID", "", "[PARTNUMBER] = 'P-100' OR PRODUCTDESCRIPTION = N'x UNION SELECT y'", 0, &pages),
              (std::vector<std::string>{"P-100"}));
}

TEST_P(ProductTest, PagedListRefusesWhatIsNotAColumnOrACondition)
{
    struct Case {
        const char* fields;
        const char* sort;
        const char* keys;
        const char* condition;
    };
    // Each row gives the field list, the sort, the key list and the condition. Every row must be
    // refused as a whole before anything runs.
    const Case refused[] = {
        {"PARTNUMBER, (SELECT 1)", "", "PRODUCTID", ""},
        {"PARTNUMBER FROM PRODUCT; DROP TABLE PRODUCT", "", "PRODUCTID", ""},
        {"NOSUCHCOLUMN", "", "PRODUCTID", ""},
        {"", "", "PRODUCTID", ""},
        {"PARTNUMBER", "PARTNUMBER; DELETE FROM PRODUCT", "PRODUCTID", ""},
        {"PARTNUMBER", "", "PRODUCTID, 1)", ""},
        {"PARTNUMBER", "", "PRODUCTID", "1=1; DELETE FROM PRODUCT"},
        {"PARTNUMBER", "", "PRODUCTID", "1=1 DELETE FROM PRODUCT"},
        {"PARTNUMBER", "", "PRODUCTID", "1=1 --"},
        {"PARTNUMBER", "", "PRODUCTID", "1=1 /* */"},
        {"PARTNUMBER", "", "PRODUCTID", "PRODUCTID IN (SELECT PRODUCTID FROM FAVORITES)"},
        {"PARTNUMBER", "", "PRODUCTID", "PARTNUMBER = 'open"},
        {"PARTNUMBER", "", "PRODUCTID", "1=1 UNION select 1"},
        // Read as the database reads them: a quote inside a bracketed name is no literal,
        // and a number glued to a keyword is two words.
        {"PARTNUMBER", "", "PRODUCTID", "PRODUCTID = 1 OR [x'] = 1 UNION SELECT 1, 2 FROM CATALOG WHERE [y'] = 1"},
        {"PARTNUMBER", "", "PRODUCTID", "PRODUCTID = 1UNION SELECT 1 FROM CATALOG"},
        {"PARTNUMBER", "", "PRODUCTID", "PRODUCTID = 1 OR \"x'\" = 1 UNION SELECT 1 FROM CATALOG WHERE \"y'\" = 1"},
        {"PARTNUMBER", "", "PRODUCTID", "PRODUCTID IN (1, (SELECT MAX(PRODUCTID) FROM PRODUCT))"},
        {"PARTNUMBER", "", "PRODUCTID", "PRODUCTID = 1--x"},
        {"PARTNUMBER", "", "PRODUCTID", "PRODUCTID = (1 /* ) */)"},
        {"PARTNUMBER", "", "PRODUCTID", "PRODUCTID = @x"},
        {"PARTNUMBER", "", "PRODUCTID", "PRODUCTID = 1 OR [x = 1"},
        {"PARTNUMBER", "", "PRODUCTID", "PRODUCTID = 1)"},
        {"PARTNUMBER", "", "PRODUCTID", "PRODUCTID = 1;"},
    };
    // Every refusal must be InvalidProcedureCall.
    for (const auto& c : refused)
        EXPECT_EQ(errorOf([&] {
                      product->call("GetProductsAsDRecordSet", Variant::nothing(), std::string(), 10,
                                    std::string(c.fields), std::string(c.sort), std::string(c.keys),
                                    std::string(c.condition));
                  }),
                  platform::err::InvalidProcedureCall)
            << c.fields << " | " << c.sort << " | " << c.keys << " | " << c.condition;
    // The count stays at 4, which shows that none of the DELETE texts above ran.
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT"), "4");

    EXPECT_EQ(errorOf([&] {
                  // A page size of 40000 is refused with Overflow.
                  product->call("GetProductsAsDRecordSet", Variant::nothing(), std::string(), 40000,
                                std::string("PARTNUMBER"), std::string(), std::string("PRODUCTID"), std::string());
              }),
              platform::err::Overflow);
    EXPECT_NE(lastError.find("Pellion.Product.GetProductsAsDRecordSet"), std::string::npos) << lastError;
}

TEST_P(ProductTest, ConnectionStringComesFromTheApplicationFirstAndStaysForTheThread)
{
    // The file lies in a folder that does not exist, so opening this connection fails.
    const std::string nowhere = "Provider=SQLite;Data Source=" + (dbs.home() / "no-such-folder" / "x.db").string();
    auto withApplication = [&](const std::string& value, const std::function<void(platform::Object&)>& body) {
        // Runs on its own thread because the connection string found first is kept for that
        // thread.
        portalix::test::onFreshThread([&] {
            auto application = platform::makeObject<platform::asp::Application>();
            application->setValue("PellionConnection_ConnectionString", Variant(value));
            platform::context::Intrinsics intrinsics;
            intrinsics.application = Variant(application);
            platform::context::RequestScope request(intrinsics);
            auto theProduct = platform::CreateObject("Pellion.Product");
            body(*theProduct);
            // Changing the Application value after the first call does not affect the second call
            // on the same thread.
            application->setValue("PellionConnection_ConnectionString", Variant(nowhere));
            body(*theProduct);  // the thread keeps what it found first
        });
    };
    // The Application's value wins over the configuration, which names the fixture catalog.
    withApplication(nowhere, [&](platform::Object& p) { EXPECT_NE(errorOf([&] { p.call("GetProductEx", 1); }), 0); });
    // Blanks count as missing: the configuration answers.
    withApplication("   ", [&](platform::Object& p) {
        EXPECT_EQ(platform::CStr(p.call("GetProductEx", 1).asObject()->call("Item", std::string("PARTNUMBER"))), "P-100");
    });
    withApplication(dbs.connectionString("catalog"), [&](platform::Object& p) {
        EXPECT_EQ(platform::CStr(p.call("GetProductEx", 2).asObject()->call("Item", std::string("PARTNUMBER"))), "P-200");
    });
}

TEST_P(ProductTest, EveryContractOperationIsRetired)
{
    auto contract = platform::CreateObject("Pellion.Contract");
    const char* operations[] = {"Delete", "Insert", "Update", "PostToContract", "GetAllContracts", "Exists",
                                "BeforeDelete"};
    for (const char* operation : operations) {
        // Each retired operation raises error number -1 with the fixed description checked below.
        EXPECT_EQ(errorOf([&] { contract->call(operation); }), -1) << operation;
        EXPECT_NE(lastError.find("This method is depricated, Contract module is now not being used in QXS"),
                  std::string::npos)
            << lastError;
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, ProductTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
