// The supplier price-list import on the shared fixture, on both providers, late bound as
// the administration pages call it: the field checks, the checked list, the time-boxed
// import with its rest file, and documents that must not load.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/pellion/tests/TestValues.h"
#include "components/pellion/xmlimport/ImportFiles.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/ObjectContext.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using namespace platform;
using portalix::test::ComponentProvidersTest;
namespace fs = std::filesystem;

namespace {

// The literal is above INT32_MAX, so the cast wraps it to a negative int32_t with the same bits.
// Every case in RefusedDocumentsAndArguments expects this number, both from GetCheckedPriceList
// and from a run of UpdateInsertPricesFromXML.
constexpr int32_t UnableToLoadXML = static_cast<int32_t>(0x800400D5);

// "key=item;..." of a dictionary, in its order.
std::string keys(const Variant& dictionary)
{
    std::string text;
    // Only the keys are joined, with commas and in entries() order, so keys PRICE 1 and PRICE 2
    // give "PRICE 1,PRICE 2". An empty dictionary gives "", which the tests use to check that
    // nothing was listed.
    for (const auto& e : dictionary.as<Dictionary>()->entries())
        text += (text.empty() ? "" : ",") + CStr(e.key);
    return text;
}

// A price-list document of the given "ProductPrice" elements, each (part number, children).
std::string priceList(const std::vector<std::pair<std::string, std::string>>& prices)
{
    // Part numbers and children go in unescaped, so a case can pass any markup or bare text as
    // children. {{"A", "<Price>1</Price>"}} gives <PriceList><ProductPrice
    // buyfrompartnumber="A"><Price>1</Price></ProductPrice></PriceList>, and an empty vector gives
    // <PriceList></PriceList>.
    std::string xml = "<PriceList>";
    for (const auto& [partNr, children] : prices)
        xml += "<ProductPrice buyfrompartnumber=\"" + partNr + "\">" + children + "</ProductPrice>";
    return xml + "</PriceList>";
}

std::string readFile(const fs::path& path)
{
    // Binary mode, so the rest files and the log come back byte for byte, with no newline
    // translation.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search restarts one past each hit, so overlapping hits count: "aaa" holds "aa" twice.
    // The tags counted here, such as "<ProductPrice", cannot overlap.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Builds the third argument of UpdateInsertPricesFromXML and of the read calls. The array keeps
// the given order and any duplicates, which ImportWritesRowsAndKeepsTheRest relies on.
Variant partNumbers(std::vector<std::string> partNrs)
{
    std::vector<Variant> items;
    for (auto& p : partNrs)
        items.emplace_back(p);
    return Variant(SafeArray::vector(std::move(items)));
}

// The inverse of partNumbers. It reads the array back after invoke, where the importer may have
// rewritten it.
std::vector<std::string> texts(const Variant& array)
{
    std::vector<std::string> result;
    for (const auto& v : array.asArray().items())
        result.push_back(CStr(v));
    return result;
}

// Valid dates and currency, for cases about the other fields.
const std::string Dated = "<CurrencyCode>CHF</CurrencyCode><PriceEffectiveDate>1/1/2026</PriceEffectiveDate>"
                          "<PriceExpiryDate>12/31/2026</PriceExpiryDate>";

// Each test runs once per provider on the shared fixture. The helpers read the "catalog" database
// and find the rest files that the importer writes under the test home.
class PriceXMLTest : public ComponentProvidersTest {
protected:
    void TearDown() override
    {
        // Clears any stepped clock before the base teardown, so a test that fails before its own
        // reset cannot pass its fake time on to the next test.
        xmlimport_reset();
        ComponentProvidersTest::TearDown();
    }
    // An empty callable is also what TimeBoxCutsTheRunBetweenPartNumbers passes before its last,
    // unboxed run.
    static void xmlimport_reset() { pellion::xmlimport::SetImportClock({}); }

    // Returns the scalar as text, so callers compare it with "1" or parse it with std::stoi.
    std::string catalog(const std::string& sql) { return dbs.scalar("catalog", sql); }
    std::vector<std::string> prices(const std::string& partNr, const std::string& columns)
    {
        // The subquery with = needs exactly one product per part number. The ORDER BY PRICEID puts
        // a product's rows in one order, which the tests rely on when they take .back(). Each row
        // comes back as its columns joined by '|', with NULL for null, as in
        // "1.5|0.12|0.38|999999999|NULL|3|CHF".
        return dbs.rows("catalog", "SELECT " + columns + " FROM CATALOGPRODUCTPRICE WHERE PRODUCTID=(SELECT PRODUCTID "
                                   "FROM PRODUCT WHERE BUYFROMPARTNUMBER=N'" + partNr + "') ORDER BY PRICEID");
    }
    // Takes the file name as the importer writes it, after it has changed the run name: run "week
    // 1" writes remaining_prices_week_1.xml, so callers pass "week_1".
    fs::path restFile(const std::string& name) { return dbs.home() / "XMLDownload" / ("remaining_prices_" + name + ".xml"); }

    // Runs the import; the array as it comes back.
    std::vector<std::string> run(const ObjectPtr& importer, const std::string& name, const std::string& document,
                                 std::vector<std::string> partNrs)
    {
        // The run name and the document are joined by "/\". The importer splits at the first such
        // pair, so the name comes first. false means the document is XML text and not a location.
        Variant args[] = {Variant(name + "/\\" + document), Variant(false), partNumbers(std::move(partNrs))};
        importer->invoke("UpdateInsertPricesFromXML", args);
        // args[2] is read only after invoke, because the importer may hand back a shorter array.
        // TimeBoxCutsTheRunBetweenPartNumbers gets back only the part numbers that were done.
        return texts(args[2]);
    }
};

// Each case's expectation lists the failing fields as name=value pairs joined by ';', or "" when
// the price passes. A field is listed even when its value is blank.
TEST_P(PriceXMLTest, FieldChecks)
{
    struct Case {
        const char* what;
        std::string children;
        const char* errors;
    };
    // Price must exceed DiscountAmount, so 10 against 10 fails. <PRICE> is not read as Price, yet
    // DISCOUNTPERC is checked under the name as written. 2/12/2026 is February 12, before March 1,
    // so it passes. 31/12/2026 has no month 31. 922337203685477 still fits the money column, while
    // 1e308 does not.
    const Case cases[] = {
        {"valid, no discount amount", Dated + "<Price>10</Price><DiscountPerc>0</DiscountPerc>"
                                              "<PriceTaxPercentage>100</PriceTaxPercentage><QuantityTo>50</QuantityTo>"
                                              "<FreightCost>2.5</FreightCost><GROUPBY>x</GROUPBY>",
         ""},
        {"price equal to discount", Dated + "<Price>10</Price><DiscountAmount>10</DiscountAmount>",
         "DiscountAmount=10;Price=10"},
        {"price below discount", Dated + "<Price>9.99</Price><DiscountAmount>10</DiscountAmount>",
         "DiscountAmount=10;Price=9.99"},
        {"price name in other case", Dated + "<PRICE>10</PRICE>", "DiscountAmount=;Price="},
        {"price not a number", Dated + "<Price>ten</Price><DiscountAmount>1</DiscountAmount>", "Price=ten"},
        {"blank quantity", Dated + "<Price>1</Price><QuantityTo></QuantityTo>", "QuantityTo="},
        {"freight not a number", Dated + "<Price>1</Price><FreightCost>x</FreightCost>", "FreightCost=x"},
        {"percentage above 100", Dated + "<Price>1</Price><DiscountPerc>100.01</DiscountPerc>", "DiscountPerc=100.01"},
        {"percentage below 0", Dated + "<Price>1</Price><PriceTaxPercentage>-0.01</PriceTaxPercentage>",
         "PriceTaxPercentage=-0.01"},
        {"percentage not a number", Dated + "<Price>1</Price><DISCOUNTPERC>half</DISCOUNTPERC>", "DISCOUNTPERC=half"},
        {"expiry equal to effective",
         "<CurrencyCode>CHF</CurrencyCode><Price>1</Price><PriceEffectiveDate>3/1/2026</PriceEffectiveDate>"
         "<PriceExpiryDate>3/1/2026</PriceExpiryDate>",
         "PriceEffectiveDate=3/1/2026;PriceExpiryDate=3/1/2026"},
        {"dates read month first",
         "<CurrencyCode>CHF</CurrencyCode><Price>1</Price><PriceEffectiveDate>2/12/2026</PriceEffectiveDate>"
         "<PriceExpiryDate>3/1/2026</PriceExpiryDate>",
         ""},
        {"day-first date is no US date",
         "<CurrencyCode>CHF</CurrencyCode><Price>1</Price><PriceEffectiveDate>1/1/2026</PriceEffectiveDate>"
         "<PriceExpiryDate>31/12/2026</PriceExpiryDate>",
         "PriceExpiryDate=31/12/2026"},
        {"no expiry date",
         "<CurrencyCode>CHF</CurrencyCode><Price>1</Price><PriceEffectiveDate>1/1/2026</PriceEffectiveDate>",
         "PriceEffectiveDate=1/1/2026;PriceExpiryDate="},
        {"no currency", "<Price>1</Price><PriceEffectiveDate>1/1/2026</PriceEffectiveDate>"
                        "<PriceExpiryDate>1/2/2026</PriceExpiryDate>",
         "CurrencyCode="},
        {"currency in other case", "<CurrencyCode>chf</CurrencyCode><Price>1</Price>"
                                   "<PriceEffectiveDate>1/1/2026</PriceEffectiveDate>"
                                   "<PriceExpiryDate>1/2/2026</PriceExpiryDate>",
         "CurrencyCode=chf"},
        {"unknown currency", "<CurrencyCode>XXX</CurrencyCode><Price>1</Price>"
                             "<PriceEffectiveDate>1/1/2026</PriceEffectiveDate>"
                             "<PriceExpiryDate>1/2/2026</PriceExpiryDate>",
         "CurrencyCode=XXX"},
        {"text only", "just text",
         "CurrencyCode=;PriceEffectiveDate=;PriceExpiryDate=;DiscountAmount=;Price="},
        {"row identity from the document", Dated + "<Price>1</Price><PRODUCTID>2</PRODUCTID><PriceID>7</PriceID>",
         "PRODUCTID=2;PriceID=7"},
        // Values their columns cannot hold: MONEY, DATETIME.
        {"freight beyond money", Dated + "<Price>1</Price><FreightCost>1e308</FreightCost>", "FreightCost=1e308"},
        {"discount beyond money", Dated + "<Price>1e308</Price><DiscountAmount>1e300</DiscountAmount>",
         "DiscountAmount=1e300"},
        {"freight at the money bound", Dated + "<Price>1</Price><FreightCost>922337203685477</FreightCost>", ""},
        {"date before 1753",
         "<CurrencyCode>CHF</CurrencyCode><Price>1</Price><PriceEffectiveDate>1/1/100</PriceEffectiveDate>"
         "<PriceExpiryDate>12/31/2026</PriceExpiryDate>",
         "PriceEffectiveDate=1/1/100"},
    };
    auto importer = CreateObject("Pellion.PriceXML");
    for (const auto& c : cases) {
        // Each case is the only price of ALP-100, so the result always has the single key "PRICE
        // 1".
        std::string document = priceList({{"ALP-100", c.children}});
        // The arguments are the document text, false for text and not a location, and the part
        // number whose prices are checked.
        Variant errors = importer->call("GetErrorsInPriceValues", document, false, std::string("ALP-100"));
        EXPECT_EQ(keys(errors), "PRICE 1") << c.what;
        EXPECT_EQ(entries(errors.as<Dictionary>()->Item(Variant("PRICE 1"))), c.errors) << c.what;
    }

    // A name twice in one price fails the reader.
    std::string twice = priceList({{"ALP-100", Dated + "<Price>1</Price><Price>2</Price>"}});
    // A repeated child raises error 457 instead of giving a list of field errors.
    EXPECT_EQ(raised([&] { importer->call("GetErrorsInPriceValues", twice, false, std::string("ALP-100")); }).number(),
              457);
}

TEST_P(PriceXMLTest, ReadsPricesAndListsCheckedPartNumbers)
{
    auto importer = CreateObject("Pellion.PriceXML");
    // ALP-100 stands first and fifth. NO-SUCH has no product. ALP-300's element has no children.
    const std::string document = priceList({
        {"ALP-100", Dated + "<Price>1</Price>"},
        {"ALP-200", Dated + "<Price>2</Price>"},
        {"NO-SUCH", Dated + "<Price>3</Price>"},
        {"ALP-300", ""},
        {"ALP-100", Dated + "<Price>1</Price><DiscountAmount>4</DiscountAmount>"},
        {"ALP-400", Dated + "<Price>5</Price>"},
    });
    // Only the prices of the asked part number are read. They are numbered PRICE 1, PRICE 2 in the
    // order they stand in the document.
    Variant read = importer->call("readProductPriceFromXML", document, false, std::string("ALP-100"));
    EXPECT_EQ(keys(read), "PRICE 1,PRICE 2");
    // Values keep their document text and their child order, with the Dated fields first.
    EXPECT_EQ(entries(read.as<Dictionary>()->Item(Variant("PRICE 2"))),
              "CurrencyCode=CHF;PriceEffectiveDate=1/1/2026;PriceExpiryDate=12/31/2026;Price=1;DiscountAmount=4");
    // Part numbers in the document compare exactly.
    EXPECT_EQ(keys(importer->call("readProductPriceFromXML", document, false, std::string("alp-100"))), "");

    // GetCheckedPriceList is keyed by part number. ALP-100 follows ALP-200 because its last price
    // is the fifth element.
    Variant checked = importer->call("GetCheckedPriceList", document, false);
    // Each part number once, where its last price stands; the element without children
    // and the part number without a product are not listed.
    EXPECT_EQ(keys(checked), "ALP-200,ALP-100,ALP-400");
    // Each value is a collection with items numbered from 1: the part number, the product
    // description, and a third item that CStr renders as True or False.
    auto item = [&](const char* partNr) {
        auto c = checked.as<Dictionary>()->Item(Variant(partNr)).as<Collection>();
        return CStr(c->Item(Variant(1))) + "|" + CStr(c->Item(Variant(2))) + "|" + CStr(c->Item(Variant(3)));
    };
    EXPECT_EQ(item("ALP-100"), "ALP-100|Pencil HB, cedar wood|False");
    EXPECT_EQ(item("ALP-200"), "ALP-200|Coloured pencils, pack of 24|True");

    // An empty list gives an empty dictionary, not an error.
    EXPECT_EQ(keys(importer->call("GetCheckedPriceList", std::string("<PriceList/>"), false)), "");
}

TEST_P(PriceXMLTest, ImportWritesRowsAndKeepsTheRest)
{
    // A row with a Null GROUPBY is found again like one with an empty GROUPBY.
    dbs.execute("catalog", "INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID, PRICEEFFECTIVEDATE, CURRENCYCODE, PRICE, "
                           "QUANTITYTO, FREIGHTCOST) SELECT PRODUCTID, {d '2026-03-01'}, N'EUR', 7, 10, 1.5 FROM PRODUCT "
                           "WHERE BUYFROMPARTNUMBER=N'ALP-200'");
    // The first ALP-100 price is valid. The second fails because its discount of 6 exceeds its
    // price of 5. ALP-200 matches the inserted row by product, date, currency and limit. ALP-300
    // is not asked for, and NO-SUCH has no product.
    const std::string document = priceList({
        {"ALP-100", Dated + "<Price>1.5</Price><DiscountPerc>0.125</DiscountPerc>"
                            "<PriceTaxPercentage>0.375</PriceTaxPercentage><FreightCost>3</FreightCost>"},
        {"ALP-100", Dated + "<Price>5</Price><DiscountAmount>6</DiscountAmount>"},
        {"ALP-200", "<CurrencyCode>EUR</CurrencyCode><PriceEffectiveDate>3/1/2026</PriceEffectiveDate>"
                    "<PriceExpiryDate>3/1/2027</PriceExpiryDate><Price>8</Price><QuantityTo>10</QuantityTo>"},
        {"ALP-300", Dated + "<Price>9</Price>"},
        {"NO-SUCH", Dated + "<Price>3</Price>"},
    });
    auto importer = CreateObject("Pellion.PriceXML");
    importer->call("GetCheckedPriceList", document, false);
    // The count is kept as text and parsed later. PRODUCTID 1 is ALP-100, as the row count at the
    // end of the test shows.
    const std::string before100 = catalog("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE WHERE PRODUCTID=1");
    // The array comes back as it went in, with the duplicate ALP-100, the part number without a
    // product and the one absent from the document.
    EXPECT_EQ(run(importer, "week 1", document, {"ALP-100", "ALP-200", "NO-SUCH", "NOT-IN-DOC", "ALP-100"}),
              (std::vector<std::string>{"ALP-100", "ALP-200", "NO-SUCH", "NOT-IN-DOC", "ALP-100"}));

    // Blank quantity limit, percentages rounded half to even; the failing price is not written.
    EXPECT_EQ(prices("ALP-100", "PRICE, DISCOUNTPERC, PRICETAXPERCENTAGE, QUANTITYTO, DISCOUNTAMOUNT, FREIGHTCOST, "
                                "CURRENCYCODE")
                  .back(),
              "1.5|0.12|0.38|999999999|NULL|3|CHF");
    // The row above shows rounding to two places: 0.125 becomes 0.12 because 2 is even, and 0.375
    // becomes 0.38 because 7 is odd. Only one of the two ALP-100 prices adds a row.
    EXPECT_EQ(std::stoi(catalog("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE WHERE PRODUCTID=1")),
              std::stoi(before100) + 1);
    // Dates are read month first: 1/1/2026 becomes 2026-01-01 and 12/31/2026 becomes 2026-12-31.
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE WHERE PRODUCTID=1 AND PRICEEFFECTIVEDATE={d "
                      "'2026-01-01'} AND PRICEEXPIRYDATE={d '2026-12-31'}"),
              "1");
    // The Null-GROUPBY row was updated, its freight cost kept.
    EXPECT_EQ(prices("ALP-200", "PRICE, QUANTITYTO, FREIGHTCOST, CURRENCYCODE").back(), "8|10|1.5|EUR");
    // Still one row at that date: the ALP-200 price updated the inserted row instead of adding a
    // second one.
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE WHERE PRODUCTID=2 AND PRICEEFFECTIVEDATE={d "
                      "'2026-03-01'}"),
              "1");

    // The rest: the failing price with its reason, the part number without a product and
    // the one not asked for.
    std::string rest = readFile(restFile("week_1"));
    // Three elements: ALP-100's failing price, ALP-300 and NO-SUCH. NOT-IN-DOC has no price in the
    // document, so it adds none.
    EXPECT_EQ(count(rest, "<ProductPrice"), 3u) << rest;
    // In this attribute the failing fields are joined by "; " with a space, unlike the ';' of
    // GetErrorsInPriceValues.
    EXPECT_NE(rest.find("importerrors=\"DiscountAmount=6; Price=5\""), std::string::npos) << rest;
    EXPECT_NE(rest.find("buyfrompartnumber=\"ALP-300\""), std::string::npos);
    EXPECT_NE(rest.find("buyfrompartnumber=\"NO-SUCH\""), std::string::npos);

    // The same prices again update the rows they wrote; fields the document lacks keep
    // their values. A price in another currency is a row of its own.
    const std::string again = priceList({
        {"ALP-100", Dated + "<Price>1.75</Price>"},
        {"ALP-100", "<CurrencyCode>EUR</CurrencyCode><PriceEffectiveDate>1/1/2026</PriceEffectiveDate>"
                    "<PriceExpiryDate>12/31/2026</PriceExpiryDate><Price>1.6</Price>"},
    });
    // The same run name reuses the same rest file path.
    EXPECT_EQ(run(importer, "week 1", again, {"ALP-100"}), (std::vector<std::string>{"ALP-100"}));
    auto rows = prices("ALP-100", "PRICE, DISCOUNTPERC, QUANTITYTO, FREIGHTCOST, CURRENCYCODE");
    // Two rows more than before: the first run added the CHF row, and this run updated it and
    // added the EUR row.
    ASSERT_EQ(rows.size(), size_t(std::stoi(before100) + 2));
    // The CHF row keeps DISCOUNTPERC 0.12 and FREIGHTCOST 3 from the first run because the second
    // document has neither field. The new EUR row has nulls there.
    EXPECT_EQ(rows[rows.size() - 2], "1.75|0.12|999999999|3|CHF");
    EXPECT_EQ(rows[rows.size() - 1], "1.6|NULL|999999999|NULL|EUR");
    // Everything imported: the old rest file is gone.
    EXPECT_FALSE(fs::exists(restFile("week_1")));
}

// A price whose child names no column ends the run with the error, after a price of
// another part number and one of its own part number were written: each written price row
// stands on its own, unless the page's transaction it joined is aborted.
TEST_P(PriceXMLTest, RowsSavedBeforeAnErrorStaySaved)
{
    // The number raised when a child names no column, here NoSuchColumn.
    constexpr int32_t ItemNotFound = static_cast<int32_t>(0x800A0CC1);
    // The third element is the failing one, so the first two prices are handled before the error.
    const std::string document = priceList({
        {"ALP-100", Dated + "<Price>2.5</Price><QuantityTo>7</QuantityTo>"},
        {"ALP-200", Dated + "<Price>3.5</Price><QuantityTo>7</QuantityTo>"},
        {"ALP-200", Dated + "<Price>4.5</Price><QuantityTo>8</QuantityTo><NoSuchColumn>1</NoSuchColumn>"},
    });
    // None creates the importer outside any context. Commits and Aborts create it inside an
    // activity whose transaction the lambda ends.
    enum class Page { None, Commits, Aborts };
    struct Case {
        const char* what;
        Page page;
        const char* saved;  // the rows of both part numbers at limits 7 and 8 afterwards
    };
    // Only the aborting page loses both rows, because an importer created through the page's
    // object context joins the page's transaction.
    const Case cases[] = {
        {"without the page's transaction", Page::None, "2.5|7,3.5|7"},
        {"in the page's transaction, which commits", Page::Commits, "2.5|7,3.5|7"},
        {"in the page's transaction, which aborts", Page::Aborts, ""},
    };
    // RequiresNew gives each activation its own transaction, which SetComplete or SetAbort ends as
    // callInContext returns.
    static const ClassInfo page{"PriceXMLTest.Page", "{8C3E1F52-6A4D-4B7E-9F20-1D5B7A9C3E64}",
                                TransactionAttribute::RequiresNew, ThreadingModel::Apartment,
                                [] { return makeObject<Dictionary>(); }};
    // Only rows at limits 7 and 8 of the two part numbers count. Ordering by price makes the
    // joined text "2.5|7,3.5|7".
    const std::string written = "SELECT PRICE, QUANTITYTO FROM CATALOGPRODUCTPRICE WHERE QUANTITYTO IN (7, 8) AND "
                                "PRODUCTID IN (SELECT PRODUCTID FROM PRODUCT WHERE BUYFROMPARTNUMBER IN "
                                "(N'ALP-100', N'ALP-200')) ORDER BY PRICE";
    // The folder may not exist yet, and the ofstream on the next line would not create it.
    fs::create_directories(restFile("failing").parent_path());
    // An earlier rest file whose text the failed runs must leave alone.
    std::ofstream(restFile("failing")) << "<PriceList/>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, rows committed by one case would still be there when the next case is
        // checked.
        dbs.execute("catalog", "DELETE FROM CATALOGPRODUCTPRICE WHERE QUANTITYTO IN (7, 8)");
        // A fresh array for each case, so every case starts from the two-element list.
        Variant args[] = {Variant("failing/\\" + document), Variant(false), partNumbers({"ALP-100", "ALP-200"})};
        const auto importRun = [&] {
            // The object context's CreateInstance is what ties the importer to the page's
            // transaction. CreateObject takes part in none.
            auto importer = c.page == Page::None ? CreateObject("Pellion.PriceXML")
                                                 : context::GetObjectContext()->CreateInstance("Pellion.PriceXML");
            importer->call("GetCheckedPriceList", document, false);
            // raised returns the caught Error, so importRun hands it out of the context call to be
            // checked afterwards.
            return raised([&] { importer->invoke("UpdateInsertPricesFromXML", args); });
        };
        Error e;
        if (c.page == Page::None) {
            e = importRun();
        } else {
            auto activity = context::activate(page, nullptr);
            context::callInContext(*activity, [&] {
                e = importRun();
                if (c.page == Page::Aborts)
                    context::GetObjectContext()->SetAbort();
                else
                    context::GetObjectContext()->SetComplete();
            });
        }
        // Every case ends with the same error, whether or not its rows stay.
        EXPECT_EQ(e.number(), ItemNotFound) << e.description();
        std::string rows;
        for (const auto& row : dbs.rows("catalog", written))
            rows += (rows.empty() ? "" : ",") + row;
        EXPECT_EQ(rows, c.saved);
        // The array stays as it was, and so does an earlier rest file.
        EXPECT_EQ(texts(args[2]).size(), 2u);
        // A failed run writes no rest file, so the earlier text survives.
        EXPECT_EQ(readFile(restFile("failing")), "<PriceList/>");
    }
}

TEST_P(PriceXMLTest, ValuesOutsideTheirColumnsStayInTheRestFileAndTheRunGoesOn)
{
    // Unlike an unknown child, a value its column cannot hold does not end the run. The price goes
    // to the rest file with its reason.
    struct Case {
        const char* partNr;
        std::string children;
        const char* reason;  // "" when written
    };
    const Case cases[] = {
        {"ALP-100", Dated + "<Price>2</Price><FreightCost>1e308</FreightCost>", "FreightCost=1e308"},
        {"ALP-200", Dated + "<Price>1e308</Price><DiscountAmount>1e300</DiscountAmount>", "DiscountAmount=1e300"},
        {"ALP-300",
         "<CurrencyCode>CHF</CurrencyCode><Price>3</Price><PriceEffectiveDate>1/1/100</PriceEffectiveDate>"
         "<PriceExpiryDate>12/31/2026</PriceExpiryDate>",
         "PriceEffectiveDate=1/1/100"},
        {"ALP-400", Dated + "<Price>4</Price><FreightCost>4.5</FreightCost>", ""},
    };
    std::vector<std::pair<std::string, std::string>> elements;
    std::vector<std::string> partNrs;
    // Every part number of the document is asked for, so any part number in the rest file got
    // there through its failing value.
    for (const auto& c : cases) {
        elements.emplace_back(c.partNr, c.children);
        partNrs.push_back(c.partNr);
    }
    const std::string before = catalog("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE");
    auto importer = CreateObject("Pellion.PriceXML");
    EXPECT_EQ(run(importer, "ranges", priceList(elements), partNrs), partNrs);
    // Across the whole table only ALP-400's price adds a row.
    EXPECT_EQ(std::stoi(catalog("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE")), std::stoi(before) + 1);
    EXPECT_EQ(prices("ALP-400", "PRICE, FREIGHTCOST").back(), "4|4.5");
    const std::string rest = readFile(restFile("ranges"));
    for (const auto& c : cases) {
        // An empty reason marks the price that was written, which must not appear in the rest
        // file.
        if (*c.reason) {
            EXPECT_NE(rest.find(std::string("importerrors=\"") + c.reason + "\""), std::string::npos) << rest;
        } else {
            EXPECT_EQ(rest.find(std::string("buyfrompartnumber=\"") + c.partNr + "\""), std::string::npos) << rest;
        }
    }
}

TEST_P(PriceXMLTest, ARestFileLinkIsReplacedNotWrittenThrough)
{
    const fs::path folder = dbs.home() / "XMLDownload";
    fs::create_directories(folder);
    // A file outside the folder that the rest-file link points to. Its text must survive every
    // run.
    const fs::path victim = dbs.home() / "victim.txt";
    struct Case {
        const char* what;
        // ALP-300 stays when not asked for: the first case leaves a rest file and the second does
        // not.
        std::vector<std::string> partNrs;  // ALP-300 stays when not asked for
        bool restLeft;
    } cases[] = {
        {"a rest is written", {"ALP-100"}, true},
        {"no rest is left", {"ALP-100", "ALP-300"}, false},
    };
    const std::string document =
        priceList({{"ALP-100", Dated + "<Price>1</Price>"}, {"ALP-300", Dated + "<Price>3</Price>"}});
    auto importer = CreateObject("Pellion.PriceXML");
    for (const auto& c : cases) {
        std::ofstream(victim) << "keep me";
        // create_symlink throws when the path already exists, so the link or rest file of the
        // previous case is removed first.
        fs::remove(restFile("linked"));
        fs::create_symlink(victim, restFile("linked"));
        run(importer, "linked", document, c.partNrs);
        EXPECT_EQ(readFile(victim), "keep me") << c.what;
        // Whether or not a rest file is written, the link is gone afterwards rather than followed.
        EXPECT_FALSE(fs::is_symlink(restFile("linked"))) << c.what;
        EXPECT_EQ(fs::exists(restFile("linked")), c.restLeft) << c.what;
        if (c.restLeft) {
            EXPECT_EQ(count(readFile(restFile("linked")), "<ProductPrice"), 1u) << c.what;
        }
    }
}

TEST_P(PriceXMLTest, TimeBoxCutsTheRunBetweenPartNumbers)
{
    // Each reading of the clock is 45 seconds after the one before: the run starts at the
    // first, and the fourth test (180 seconds on) stops it after three part numbers.
    auto start = std::chrono::steady_clock::now();
    int readings = 0;
    // Clock readings are 45, 90, 135, 180 seconds after start. The run starts at the first, and
    // the fourth reading ends it.
    pellion::xmlimport::SetImportClock([&] { return start + std::chrono::seconds(45) * (++readings); });
    // Each part number has two prices, and NO-SUCH comes last with no product.
    const std::vector<std::string> partNrs = {"ALP-100", "ALP-200", "ALP-300", "ALP-400", "NO-SUCH"};
    std::vector<std::pair<std::string, std::string>> elements;
    for (const auto& partNr : partNrs) {
        elements.push_back({partNr, Dated + "<Price>11</Price>"});
        elements.push_back({partNr, Dated + "<Price>12</Price><QuantityTo>5</QuantityTo>"});
    }
    auto importer = CreateObject("Pellion.PriceXML");
    // Only the part numbers that were done come back in the array.
    EXPECT_EQ(run(importer, "boxed", priceList(elements), partNrs),
              (std::vector<std::string>{"ALP-100", "ALP-200", "ALP-300"}));
    for (const auto& partNr : partNrs) {
        // String order gives the cut: "ALP-100" through "ALP-300" sort before "ALP-400", while
        // "NO-SUCH" does not, because 'N' sorts after 'A'.
        bool imported = partNr < "ALP-400";
        EXPECT_EQ(std::stoi(catalog("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE P JOIN PRODUCT R ON R.PRODUCTID=P.PRODUCTID "
                                    "WHERE R.BUYFROMPARTNUMBER=N'" + partNr + "' AND PRICE IN (11, 12)")),
                  imported ? 2 : 0)
            << partNr;
    }
    std::string rest = readFile(restFile("boxed"));
    // The rest holds two prices each for ALP-400 and NO-SUCH.
    EXPECT_EQ(count(rest, "<ProductPrice"), 4u) << rest;
    EXPECT_EQ(count(rest, "buyfrompartnumber=\"ALP-400\""), 2u);
    EXPECT_EQ(count(rest, "buyfrompartnumber=\"NO-SUCH\""), 2u);

    // The rest file is a price list of its own: a later run takes it from the folder.
    pellion::xmlimport::SetImportClock({});
    // true makes the first part a location, here a file name in XMLDownload. The run is named
    // next.
    Variant args[] = {Variant("next/\\remaining_prices_boxed.xml"), Variant(true), partNumbers({"ALP-400"})};
    importer->invoke("UpdateInsertPricesFromXML", args);
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE WHERE PRODUCTID=4 AND PRICE IN (11, 12)"), "2");
    // Only NO-SUCH's two prices are left, and they go to the new run's rest file.
    EXPECT_EQ(count(readFile(restFile("next")), "<ProductPrice"), 2u);
}

TEST_P(PriceXMLTest, RefusedDocumentsAndArguments)
{
    const fs::path folder = dbs.home() / "XMLDownload";
    fs::create_directories(folder);
    const fs::path outside = dbs.home() / "secret.xml";
    std::ofstream(outside) << priceList({{"ALP-100", Dated + "<Price>1</Price>"}});
    // The link lies inside the folder but points outside it.
    fs::create_symlink(outside, folder / "link.xml");
    // l0 is "lol", and each of l1 to l10 holds ten references to the one before, so &l10; would
    // expand to 10^10 copies of "lol", 3×10^10 characters.
    std::string laughs = "<!DOCTYPE PriceList [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 10; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + std::string() + [&] {
            std::string refs;
            for (int j = 0; j < 10; ++j)
                refs += "&l" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    laughs += "]><PriceList><ProductPrice buyfrompartnumber=\"ALP-100\"><Price>&l10;</Price></ProductPrice></PriceList>";

    struct Case {
        const char* what;
        std::string document;
        bool isLocation;
    };
    // isLocation false passes the text as the document itself. true makes it a location to load.
    const Case cases[] = {
        {"external entity",
         "<!DOCTYPE PriceList [<!ENTITY x SYSTEM \"" + outside.string() +
             "\">]><PriceList><ProductPrice buyfrompartnumber=\"ALP-100\">&x;</ProductPrice></PriceList>",
         false},
        {"nested entities", laughs, false},
        {"internal subset without entities",
         "<!DOCTYPE PriceList [<!ELEMENT PriceList ANY>]><PriceList><ProductPrice buyfrompartnumber=\"ALP-100\">"
         "<Price>1</Price></ProductPrice></PriceList>",
         false},
        {"undeclared entity", "<!DOCTYPE PriceList SYSTEM \"prices.dtd\"><PriceList><ProductPrice "
                              "buyfrompartnumber=\"ALP-100\">&x;</ProductPrice></PriceList>",
         false},
        {"too many attributes", "<PriceList><ProductPrice buyfrompartnumber=\"ALP-100\"" + [] {
             std::string attributes;
             // 200000 empty attributes on one element.
             for (int i = 0; i < 200000; ++i)
                 attributes += " a" + std::to_string(i) + "=''";
             return attributes;
         }() + "/></PriceList>",
         false},
        {"not XML", "<PriceList>", false},
        {"URL", "http://127.0.0.1:9/prices.xml", true},
        {"file URL", "file://" + outside.string(), true},
        {"file outside the folder", outside.string(), true},
        {"climbing out", "../secret.xml", true},
        {"link out of the folder", "link.xml", true},
        {"missing file", "none.xml", true},
    };
    auto importer = CreateObject("Pellion.PriceXML");
    for (const auto& c : cases) {
        // Each refusal is checked twice: from GetCheckedPriceList here, and from a run of
        // UpdateInsertPricesFromXML on the last line of the loop.
        Error e = raised([&] { importer->call("GetCheckedPriceList", c.document, c.isLocation); });
        EXPECT_EQ(e.number(), UnableToLoadXML) << c.what;
        EXPECT_NE(e.description().find("Unable to load XML"), std::string::npos) << c.what;
        EXPECT_EQ(raised([&] { run(importer, "r", c.document, {"ALP-100"}); }).number(), UnableToLoadXML) << c.what;
    }
    // A file outside the folder gets the answer of a missing one.
    const auto reasonOf = [&](const std::string& location) {
        // The error is expected and dropped. Only the log line it leaves is checked.
        try {
            importer->call("GetCheckedPriceList", location, true);
        } catch (const Error&) {
        }
        std::string log = readFile(dbs.home() / "log" / "portalix.log");
        // rfind takes the newest message for this location, so lines from earlier calls do not
        // count. The check holds only if no "lies outside" text follows that message.
        size_t at = log.rfind("No such file in the import folder: " + location);
        return at != std::string::npos && log.find("lies outside", at) == std::string::npos;
    };
    // The outside file exists, yet the log gives the same reason as for the missing file on the
    // next line.
    EXPECT_TRUE(reasonOf(outside.string()));
    EXPECT_TRUE(reasonOf((folder / "none.xml").string()));

    // A document type that only names its DTD loads; the DTD is never read.
    const std::string named = "<!DOCTYPE PriceList SYSTEM \"" + (dbs.home() / "missing.dtd").string() + "\">" +
                              priceList({{"ALP-100", Dated + "<Price>1</Price>"}});
    // The DTD named here does not exist, and the document still loads.
    EXPECT_EQ(keys(importer->call("GetCheckedPriceList", named, false)), "ALP-100");
    const std::string published = "<!DOCTYPE PriceList PUBLIC \"-//Supplier//Prices//EN\" "
                                  "\"http://127.0.0.1:9/prices.dtd\">" +
                                  priceList({{"ALP-100", Dated + "<Price>1</Price>"}});
    EXPECT_EQ(keys(importer->call("GetCheckedPriceList", published, false)), "ALP-100");

    // A file inside the folder loads, by a name relative to it or by its full path.
    std::ofstream(folder / "prices.xml") << priceList({{"ALP-100", Dated + "<Price>1</Price>"}});
    // Loads by a name relative to XMLDownload, then by its full path.
    EXPECT_EQ(keys(importer->call("GetCheckedPriceList", std::string("prices.xml"), true)), "ALP-100");
    EXPECT_EQ(keys(importer->call("GetCheckedPriceList", (folder / "prices.xml").string(), true)), "ALP-100");

    // A failed run leaves the array and an earlier rest file as they were.
    std::ofstream(restFile("r")) << "<PriceList/>";
    // Without the "/\" separator, the run fails with error 5.
    Variant args[] = {Variant(std::string("no separator")), Variant(false), partNumbers({"ALP-100"})};
    EXPECT_EQ(raised([&] { importer->invoke("UpdateInsertPricesFromXML", args); }).number(), 5);
    // The separator is present, but the document after it is no XML.
    Variant broken[] = {Variant(std::string("r/\\<PriceList>")), Variant(false), partNumbers({"ALP-100", "ALP-200"})};
    EXPECT_EQ(raised([&] { importer->invoke("UpdateInsertPricesFromXML", broken); }).number(), UnableToLoadXML);
    EXPECT_EQ(texts(broken[2]).size(), 2u);
    EXPECT_EQ(readFile(restFile("r")), "<PriceList/>");
    // No refused document wrote a price.
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE WHERE PRICE=1"), "0");
}

TEST_P(PriceXMLTest, RunNamesStayInsideTheRestFolder)
{
    struct Case {
        const char* name;
        const char* file;
    };
    // Slashes, backslashes and the space become '_'. Dots and the non-ASCII letter stay, so
    // "../../escape" writes remaining_prices_.._.._escape.xml.
    const Case cases[] = {
        {"../../escape", "remaining_prices_.._.._escape.xml"},
        {"a/b\\c", "remaining_prices_a_b_c.xml"},
        {"Zürich 7", "remaining_prices_Zürich_7.xml"},
    };
    auto importer = CreateObject("Pellion.PriceXML");
    const std::string document = priceList({{"ALP-300", Dated + "<Price>1</Price>"}});
    for (const auto& c : cases) {
        // The separator is the first "/\": a name cannot hold one.
        EXPECT_EQ(run(importer, c.name, document, {}), std::vector<std::string>{}) << c.name;
        EXPECT_TRUE(fs::exists(dbs.home() / "XMLDownload" / c.file)) << c.name;
    }
    std::vector<std::string> written;
    // Walks the whole test home, so a rest file written anywhere else would show up here.
    for (const auto& entry : fs::recursive_directory_iterator(dbs.home()))
        if (entry.path().filename().string().starts_with("remaining_prices_"))
            written.push_back(entry.path().parent_path().filename().string());
    // All three rest files lie directly in XMLDownload.
    EXPECT_EQ(written, std::vector<std::string>(3, "XMLDownload"));
}

// The same cases run on both providers.
INSTANTIATE_TEST_SUITE_P(Providers, PriceXMLTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
