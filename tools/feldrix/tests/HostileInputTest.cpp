// The hostile corpus (tests/hostile): files a careless or malicious writer could send. They
// run one after the other through the real program on a catalog database that already holds
// a supplier's catalog; a refused file must leave the database byte for byte as it was, a
// file that loads (each under a catalog id of its own) must add exactly the rows named here.
// The message stands once in the protocol, and once in what a failed run prints.
#include <gtest/gtest.h>

#include "platform/ado/ConnectionPool.h"
#include "tools/feldrix/tests/FeldrixProcess.h"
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
    std::vector<std::string> switches = {};  // beyond /f and the protocol
    int errorLines = -1;  // the protocol's error lines; -1: one for a refused file, none for one that loads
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
        // An article without its number would be a product no later file can reach; named
        // by its place and its short description instead.
        {"article-without-supplier-aid.xml", ExitFailed,
         "The ARTICLE at line 20 ('Ordner A4') has no SUPPLIER_AID. An article without the supplier's article "
         "number cannot be loaded."},
        {"article-blank-supplier-aid.xml", ExitFailed,
         "The ARTICLE at line 39 ('Ordner A4, zweites Mal') has no SUPPLIER_AID."},
        // A text longer than its column fails the check as it fails the load, the article named.
        {"description-too-long.xml", ExitFailed,
         "Article HX-100 (line 20): The string 'Ordner Ordner", {}, {}, {"/v"}},
        {"description-too-long.xml", ExitFailed, "Article HX-100 (line 20): The string 'Ordner Ordner"},
        // Files that hold no catalog at all, said as what they are.
        {"empty.xml", ExitFailed, "1:1 Error Code (-1072955388) : The file is empty."},
        {"not-xml-text.txt", ExitFailed, "The file is no XML document: it does not begin with an XML element."},
        {"not-xml-binary.bin", ExitFailed, "The file is no XML document: it does not begin with an XML element."},
        {"catalog-gzip.xml.gz", ExitFailed, "The file is no XML document: it does not begin with an XML element."},
        {"cut-at-two-thirds.xml", ExitFailed,
         "The file ends early, at line 39: the document in it is not complete."},
        // The check that could not run says so too.
        {"cut-at-two-thirds.xml", ExitFailed,
         "The file ends early, at line 39: the document in it is not complete.", {}, {}, {"/v"}, 2},
    };
    return c;
}

class HostileInputTest : public LoaderTest {};

}  // namespace

TEST_F(HostileInputTest, EachFileIsRefusedOrLoadsExactlyItsRows)
{
    // No connection of this process stays open, so each load's own end leaves the whole
    // database in its file.
    ASSERT_EQ(RunFeldrix({"/f", (kData / "supplier-1-new-catalog.xml").string()}, dbs.home / "output.txt").status,
              ExitSuccess);
    for (const auto& c : cases()) {
        SCOPED_TRACE(std::string(c.file) + (c.switches.empty() ? "" : " " + c.switches.front()));
        const std::string before = TestDatabases::read(dbs.file("catalog"));
        std::vector<std::string> arguments = {"/f", (kHostile / c.file).string(), "/l", (dbs.home / "p.log").string(),
                                              "/lo", "2"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        FeldrixRun run = RunFeldrix(arguments, dbs.home / "output.txt", {"LC_ALL=C"});
        std::string log = TestDatabases::read(dbs.home / "p.log");
        EXPECT_EQ(run.status, c.status) << run.output << log;
        EXPECT_EQ(Occurrences(log, c.message), 1u) << c.message << "\n" << log;
        const int errorLines = c.errorLines >= 0 ? c.errorLines : c.status == ExitSuccess ? 0 : 1;
        EXPECT_EQ(Occurrences(log, "[ERROR]"), static_cast<size_t>(errorLines)) << log;
        if (c.status != ExitSuccess) {
            EXPECT_EQ(Occurrences(run.output, c.message), 1u) << c.message << "\n" << run.output;
        }
        if (c.query.empty()) {
            EXPECT_EQ(log.find("Catalog commit successful."), std::string::npos) << log;
            EXPECT_TRUE(TestDatabases::read(dbs.file("catalog")) == before) << "the catalog database changed\n" << log;
        } else {
            EXPECT_EQ(rows(c.query), c.rows) << log;
            platform::ado::ConnectionPool::clear();
        }
    }
}

// A SUPPLIER_AID holding a line break and what follows it in a protocol line of its own (a
// commit that never happened), which fails the load: the protocol and what the run prints
// keep it inside the error line that names the article.
TEST_F(HostileInputTest, ATextCannotAddALineToTheProtocol)
{
    const std::string before = TestDatabases::read(dbs.file("catalog"));
    FeldrixRun run = RunFeldrix({"/f", (kHostile / "supplier-aid-line-break.xml").string(), "/l",
                                 (dbs.home / "p.log").string(), "/lo", "2"},
                                dbs.home / "output.txt", {"LC_ALL=C"});
    std::string log = TestDatabases::read(dbs.home / "p.log");
    EXPECT_EQ(run.status, ExitFailed) << run.output << log;
    const std::string aid = "U\\r\\n01/01/2001 00:00:00 [INFO] : Catalog commit successful.";
    const std::string error = "Article " + aid + " (line 21): The string '" + aid +
                              "' in the tag <SUPPLIER_AID> is greater than the allowed size. The allowed size for "
                              "this tag is 50.";
    EXPECT_EQ(Occurrences(log, "[ERROR] : " + error + "\n"), 1u) << log;
    EXPECT_EQ(Occurrences(run.output, "\n  " + error + "\n"), 1u) << run.output;
    EXPECT_EQ(Occurrences(log, "\n01/01/2001"), 0u) << log;
    EXPECT_EQ(Occurrences(run.output, "\n01/01/2001"), 0u) << run.output;
    EXPECT_EQ(Occurrences(log, "\r"), 0u) << log;
    EXPECT_EQ(Occurrences(run.output, "\r"), 0u) << run.output;
    EXPECT_NE(log.find("[INFO] : Catalog rollback successful.\n"), std::string::npos) << log;
    EXPECT_TRUE(TestDatabases::read(dbs.file("catalog")) == before) << "the catalog database changed\n" << log;
}
