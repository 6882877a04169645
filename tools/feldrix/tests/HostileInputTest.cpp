// The hostile corpus (tests/hostile): files a careless or malicious writer could send. They
// run one after the other on a catalog database that already holds a supplier's catalog; a
// refused file must leave the database byte for byte as it was, a file that loads (each
// under a catalog id of its own) must add exactly the rows named here.
#include <gtest/gtest.h>

#include "tools/feldrix/tests/LoaderTest.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

const std::filesystem::path kHostile = FELDRIX_HOSTILE_DATA;

std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

struct Case {
    const char* file;
    int status;
    std::string message;             // a text of the protocol
    std::string query = {};              // empty: the database must be unchanged
    std::vector<std::string> rows = {};  // what the query finds after the load
};

const std::vector<Case>& cases()
{
    const std::string bad = "Article HX-100: the value '";
    const std::string notNumber = "is not a number the catalog can hold.";
    static const std::vector<Case> c{
        {"number-inf.xml", ExitFailed, bad + "INF' of <PRICE_AMOUNT> " + notNumber},
        {"number-nan.xml", ExitFailed, bad + "NaN' of <PRICE_AMOUNT> " + notNumber},
        {"number-exponent-overflow.xml", ExitFailed, bad + "1e400' of <PRICE_AMOUNT> " + notNumber},
        {"number-too-many-digits.xml", ExitFailed, "of <PRICE_AMOUNT> " + notNumber},
        {"number-hexadecimal.xml", ExitFailed, bad + "0x1p3' of <PRICE_AMOUNT> " + notNumber},
        {"number-trailing-text.xml", ExitFailed, bad + "12abc' of <PRICE_AMOUNT> " + notNumber},
        {"number-negative-price.xml", ExitFailed, bad + "-3.00' of <PRICE_AMOUNT> is negative"},
        {"number-negative-tax.xml", ExitFailed, bad + "-0.5' of <TAX> is negative"},
        {"number-tax-beyond-float.xml", ExitFailed, "of <TAX> " + notNumber},
        {"number-factor-exponent.xml", ExitFailed, bad + "1e-1' of <PRICE_FACTOR> " + notNumber},
        {"number-fractional-price-quantity.xml", ExitFailed, bad + "2.5' of <PRICE_QUANTITY> " + notNumber},
        {"number-quantity-words.xml", ExitFailed, bad + "10 pieces' of <QUANTITY_MIN> " + notNumber},
        {"number-lower-bound-comma.xml", ExitFailed, bad + "1,5' of <LOWER_BOUND> " + notNumber},
        {"date-trailing-text.xml", ExitFailed, "Incorrect date format for effective date for article Ordner A4"},
        {"date-with-time.xml", ExitFailed, "Incorrect date format for effective date for article Ordner A4"},
        {"not-bmecat.xml", ExitFailed, "The file is no BMEcat catalog: its root element is <FOO>, not <BMECAT>."},
        {"header-only.xml", ExitFailed, "The file has no T_NEW_CATALOG, T_UPDATE_PRODUCTS or T_UPDATE_PRICES element."},
        {"articles-without-transaction.xml", ExitFailed,
         "The file has no T_NEW_CATALOG, T_UPDATE_PRODUCTS or T_UPDATE_PRICES element."},
        // The second ARTICLE (hx-100 is the same number to the database) writes nothing.
        {"duplicate-article.xml", ExitCommittedWithErrors,
         "Article hx-100 appears more than once in the file. Only its first ARTICLE is loaded; this one is skipped.",
         "SELECT P.PARTNUMBER, P.PRODUCTDESCRIPTION, C.PRICE FROM PRODUCT P LEFT JOIN CATALOGPRODUCTPRICE C ON "
         "C.PRODUCTID = P.PRODUCTID WHERE P.SUPPLIERCATALOGID = 'HX-DUP'",
         {"HX-100|Ordner A4|4.2"}},
        // Texts are measured in characters (UTF-16 units, as the columns count them), never in
        // bytes: 200 three-byte letters (600 bytes) fit the image name whole; a long
        // description is cut after whole characters.
        {"image-name-three-byte-letters.xml", ExitSuccess, "Catalog commit successful.",
         "SELECT IMAGEFILENAME FROM PRODUCT WHERE SUPPLIERCATALOGID = 'HX-IMG'", {repeat("€", 200)}},
        {"description-astral-characters.xml", ExitSuccess, "Catalog commit successful.",
         "SELECT PRODUCTREMARK FROM PRODUCT WHERE SUPPLIERCATALOGID = 'HX-ASTRAL'", {repeat("\U0001F4CE", 127)}},
        {"description-entity-repeated.xml", ExitSuccess, "Catalog commit successful.",
         "SELECT PRODUCTREMARK FROM PRODUCT WHERE SUPPLIERCATALOGID = 'HX-ENTITY'", {"Ä" + std::string(254, 'b')}},
    };
    return c;
}

class HostileInputTest : public LoaderTest {};

}  // namespace

TEST_F(HostileInputTest, EachFileIsRefusedOrLoadsExactlyItsRows)
{
    ASSERT_NE(upload(kData / "supplier-1-new-catalog.xml").find("Catalog commit successful."), std::string::npos);
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.file);
        const std::string before = TestDatabases::read(dbs.file("catalog"));
        ResetProcessState();
        RunParameters p;
        p.bmecatFile = (kHostile / c.file).string();
        p.protocolFile = (dbs.home / "p.log").string();
        p.logOption = 2;
        p.validateOnly = 0;
        int status = RunChosen(p);
        g_uploadLog.Close();
        std::string log = TestDatabases::read(dbs.home / "p.log");
        EXPECT_EQ(status, c.status) << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.message << "\n" << log;
        if (c.query.empty()) {
            EXPECT_EQ(log.find("Catalog commit successful."), std::string::npos) << log;
            EXPECT_TRUE(TestDatabases::read(dbs.file("catalog")) == before) << "the catalog database changed\n" << log;
        } else {
            EXPECT_EQ(rows(c.query), c.rows) << log;
        }
    }
}
