// A supplier's files one after the other on one catalog, as another BMEcat tool writes them:
// the new catalog (with and without its group maps), a product update, then a price update
// whose articles carry no mode. After each step: one product row per part number with its
// fields, the prices (replaced, never added to) and the exit status.
#include <gtest/gtest.h>

#include <regex>

#include "tools/feldrix/tests/LoaderTest.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {


// Keeps what a run shows its user.
class ErrorSortingUi : public RunUi {
public:
    void Message(BoxKind kind, const std::string& text, const std::string&) override
    {
        (kind == BoxKind::Error ? errors : information) += text + "\n";
    }
    bool Ask(const std::string&, const std::string&) override { return false; }
    bool CanAsk() const override { return false; }
    void ProgressBegin(ProgressMode, const std::string&) override {}
    void Progress(const ProgressCounts&) override {}
    void ProgressEnd() override {}
    std::string errors, information;
};

class SupplierUpdateTest : public LoaderTest {
protected:
    // The program's run on the file: its exit status; the protocol in `log`.
    int runProgram(const std::filesystem::path& file, std::string& log, ErrorSortingUi& ui)
    {
        ResetProcessState();
        RunParameters p;
        p.bmecatFile = file.string();
        p.protocolFile = (dbs.home / "p.log").string();
        p.logOption = 2;
        p.validateOnly = 0;
        SetRunUi(&ui);
        int status = RunChosen(p);
        SetRunUi(nullptr);
        g_uploadLog.Close();
        log = TestDatabases::read(dbs.home / "p.log");
        return status;
    }

    std::vector<std::string> products()
    {
        return rows("SELECT PARTNUMBER, PRODUCTDESCRIPTION, UNITCODE, MFRPARTNUMBER, PRICEQUANTITY FROM PRODUCT "
                    "ORDER BY PARTNUMBER, PRODUCTID");
    }
    std::vector<std::string> prices()
    {
        return rows("SELECT P.PARTNUMBER, C.GROUPBY, C.QUANTITYTO, C.PRICE, C.CURRENCYCODE, C.PRICEEFFECTIVEDATE, "
                    "C.PRICEEXPIRYDATE FROM CATALOGPRODUCTPRICE C, PRODUCT P WHERE C.PRODUCTID = P.PRODUCTID "
                    "ORDER BY P.PARTNUMBER, C.GROUPBY, C.QUANTITYTO");
    }
    static std::string withoutMaps(const std::string& catalog)
    {
        std::string out =
            std::regex_replace(catalog, std::regex("<ARTICLE_TO_CATALOGGROUP_MAP>[\\s\\S]*?</ARTICLE_TO_CATALOGGROUP_MAP>"), "");
        EXPECT_EQ(out.find("ART_ID"), std::string::npos);
        return out;
    }
    // The three steps on the new catalog with or without its group maps.
    void sequence(bool maps);

    std::vector<std::string> links()
    {
        return rows("SELECT P.PARTNUMBER, N.GROUPID FROM PRODUCTSBYCATEGORY L, PRODUCT P, CATALOGNODE N WHERE "
                    "L.PRODUCTID = P.PRODUCTID AND N.CATEGORYID = L.CATEGORYID ORDER BY 1, 2");
    }
};

struct Step {
    const char* file;
    int status;
    std::vector<std::string> products;
    std::vector<std::string> prices;
    std::vector<std::string> logTexts;
};

const std::vector<Step>& steps()
{
    static const std::vector<Step> s{
        {"supplier-1-new-catalog.xml",
         ExitSuccess,
         {"LX-100|Kopierpapier A4, 80 g|PK|KP-A4-80|1", "LX-200|Kugelschreiber blau, 10 Stück|BX|LX-200|10",
          "LX-300|Bleistift HB|C62|LX-300|0", "LX-400|Textmarker gelb|C62|LX-400|0"},
         {"LX-100|AT|9|2.5|EUR|1/1/2026|", "LX-100|AT|99|2.2|EUR|1/1/2026|", "LX-100|AT|2147483647|1.9|EUR|1/1/2026|",
          "LX-100|DE|9|2.5|EUR|1/1/2026|", "LX-100|DE|99|2.2|EUR|1/1/2026|", "LX-100|DE|2147483647|1.9|EUR|1/1/2026|",
          "LX-200|DE|2147483647|1.2|EUR|1/1/2026|", "LX-300|DE|2147483647|0.4|EUR|1/1/2026|",
          "LX-400|DE|2147483647|1.1|EUR|1/1/2026|"},
         {"Catalog commit successful."}},
        {"supplier-2-update-products.xml",
         ExitSuccess,
         {"LX-100|Kopierpapier A4, 80 g, recycelt|PK|KP-A4-80R|1", "LX-200|Kugelschreiber blau, 10 Stück|BX|LX-200|10",
          "LX-400|Textmarker gelb|C62|LX-400|0"},
         {"LX-100|DE|2147483647|2.6|EUR|4/1/2026|", "LX-200|DE|2147483647|1.2|EUR|1/1/2026|",
          "LX-400|DE|2147483647|1.1|EUR|1/1/2026|"},
         {"Catalog commit successful."}},
        // LX-200's price is divided by its stored price quantity 10; LX-999 is reported, not added.
        {"supplier-3-update-prices.xml",
         ExitCommittedWithErrors,
         {"LX-100|Kopierpapier A4, 80 g, recycelt|PK|KP-A4-80R|1", "LX-200|Kugelschreiber blau, 10 Stück|BX|LX-200|10",
          "LX-400|Textmarker gelb|C62|LX-400|0"},
         {"LX-100|AT|49|2.7|EUR|7/1/2026|12/31/2026", "LX-100|AT|2147483647|2.3|EUR|7/1/2026|12/31/2026",
          "LX-100|DE|49|2.7|EUR|7/1/2026|12/31/2026", "LX-100|DE|2147483647|2.3|EUR|7/1/2026|12/31/2026",
          "LX-200|DE|2147483647|1.3|EUR|7/1/2026|", "LX-400|DE|2147483647|1.1|EUR|1/1/2026|"},
         {"Catalog commit successful.", "[ERROR] : Product LX-999 not present. Unable to update.",
          "[INFO] : Completed with 1 errors."}},
    };
    return s;
}

}  // namespace

void SupplierUpdateTest::sequence(bool maps)
{
    std::string catalog = TestDatabases::read(kData / "supplier-1-new-catalog.xml");
    auto first = dbs.home / "supplier-1.xml";
    std::ofstream(first, std::ios::binary) << (maps ? catalog : withoutMaps(catalog));

    for (const auto& step : steps()) {
        SCOPED_TRACE(step.file);
        auto file = std::string(step.file).starts_with("supplier-1") ? first : kData / step.file;
        std::string log;
        ErrorSortingUi ui;
        EXPECT_EQ(runProgram(file, log, ui), step.status) << log;
        EXPECT_EQ(products(), step.products) << log;
        EXPECT_EQ(prices(), step.prices) << log;
        for (const auto& text : step.logTexts)
            EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
        if (step.status == ExitCommittedWithErrors) {
            // The user learns of the failed article without opening the protocol.
            EXPECT_NE(ui.errors.find("Feldrix is completed with 1 errors."), std::string::npos) << ui.errors;
            EXPECT_NE(ui.errors.find("Product LX-999 not present. Unable to update."), std::string::npos) << ui.errors;
        } else {
            EXPECT_EQ(ui.errors, "");
            EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
        }
    }
    if (maps)
        EXPECT_EQ(links(), (std::vector<std::string>{"LX-100|LX-10", "LX-200|LX-20", "LX-400|LX-20"}));
    else
        EXPECT_TRUE(links().empty());
}

TEST_F(SupplierUpdateTest, CatalogWithoutGroupMaps) { sequence(false); }

TEST_F(SupplierUpdateTest, CatalogWithGroupMaps) { sequence(true); }

TEST_F(SupplierUpdateTest, UnlinkedProductsOfAnotherCatalogAreNeverFound)
{
    // The same supplier's second catalog holds the same part number without links: an update
    // of LX-100 in the first catalog must change only the first catalog's row.
    std::string catalog = TestDatabases::read(kData / "supplier-1-new-catalog.xml");
    std::string noMaps = withoutMaps(catalog);
    std::string other = std::regex_replace(noMaps, std::regex("LX-2026"), "LX-OTHER");
    other = std::regex_replace(other, std::regex("<GROUP_ID>LX"), "<GROUP_ID>OT");
    other = std::regex_replace(other, std::regex("<PARENT_ID>LX"), "<PARENT_ID>OT");
    auto a = dbs.home / "a.xml";
    auto b = dbs.home / "b.xml";
    std::ofstream(a, std::ios::binary) << noMaps;
    std::ofstream(b, std::ios::binary) << other;
    std::string log;
    ErrorSortingUi ui;
    ASSERT_EQ(runProgram(a, log, ui), ExitSuccess) << log;
    ASSERT_EQ(runProgram(b, log, ui), ExitSuccess) << log;
    EXPECT_EQ(runProgram(kData / "supplier-2-update-products.xml", log, ui), ExitSuccess) << log;
    EXPECT_EQ(rows("SELECT SUPPLIERCATALOGID, PRODUCTDESCRIPTION FROM PRODUCT WHERE PARTNUMBER = 'LX-100' "
                   "ORDER BY SUPPLIERCATALOGID"),
              (std::vector<std::string>{"LX-2026|Kopierpapier A4, 80 g, recycelt", "LX-OTHER|Kopierpapier A4, 80 g"}));
    EXPECT_EQ(rows("SELECT SUPPLIERCATALOGID FROM PRODUCT WHERE PARTNUMBER = 'LX-300' ORDER BY 1"),
              std::vector<std::string>{"LX-OTHER"});
}

TEST_F(SupplierUpdateTest, ReferencesReachProductsOfACatalogWithoutGroupMaps)
{
    std::string catalog = withoutMaps(TestDatabases::read(kData / "supplier-1-new-catalog.xml"));
    // LX-200 names LX-100 as similar; neither is linked to a group.
    size_t end = catalog.find("</ARTICLE>", catalog.find("<SUPPLIER_AID>LX-200</SUPPLIER_AID>"));
    catalog.insert(end, "<ARTICLE_REFERENCE type=\"similar\"><ART_ID_TO>LX-100</ART_ID_TO></ARTICLE_REFERENCE>");
    auto file = dbs.home / "references.xml";
    std::ofstream(file, std::ios::binary) << catalog;
    std::string log;
    ErrorSortingUi ui;
    EXPECT_EQ(runProgram(file, log, ui), ExitSuccess) << log;
    EXPECT_EQ(rows("SELECT O.PARTNUMBER, T.PARTNUMBER FROM ALTERNATIVEPRODUCTS A, PRODUCT O, PRODUCT T WHERE "
                   "A.ORIGINALPRODUCT = O.PRODUCTID AND A.ALTERNATIVEPRODUCT = T.PRODUCTID"),
              std::vector<std::string>{"LX-200|LX-100"});
}
