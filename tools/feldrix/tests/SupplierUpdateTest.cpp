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

namespace {

// One supplier article after a step: its buyer id once a product update has named it (the
// insert keeps the supplier's id in PARTNUMBER), its description, and what a buyer in DE
// pays on 1 August 2026 for 1 and for 10 pieces ("-" for no price).
struct BuyerArticle {
    const char* supplierAid;
    const char* buyerAid;
    const char* description;
    const char* priceFor1;
    const char* priceFor10;
};

struct BuyerStep {
    const char* file;
    std::vector<BuyerArticle> articles;
    std::vector<std::string> linksWithMaps;     // BUYFROMPARTNUMBER|GROUPID
    std::vector<std::string> linksWithoutMaps;  // the new catalog loaded without its maps
    const char* logText;                        // a line the step must write, or ""
};

const std::vector<BuyerStep>& buyerSteps()
{
    static const std::vector<BuyerStep> s{
        {"buyer-1-new-catalog.xml",
         {{"LX-510", "", "Ordner A4, 80 mm", "3.9", "3.5"},
          {"LX-520", "", "Ordner A4, 50 mm", "3.4", "3.4"},
          {"LX-530", "", "Heftklammern 24/6, 1000 Stück", "1.2", "1.2"},
          {"LX-540", "", "Locher, 30 Blatt", "7.9", "7.9"}},
         {"LX-510|KD-10", "LX-520|KD-10", "LX-530|KD-20", "LX-540|KD-20"},
         {},
         "Catalog commit successful."},
        {"buyer-2-update-products.xml",
         {{"LX-510", "KD-88510", "Ordner A4, 80 mm, Recycling", "4.1", "4.1"},
          {"LX-520", "KD-88520", "Ordner A4, 50 mm", "3.6", "3.6"},
          {"LX-540", "KD-88540", "Locher, 30 Blatt", "8.1", "8.1"}},
         {"LX-510|KD-10", "LX-520|KD-10", "LX-540|KD-20"},
         {},
         "Catalog commit successful."},
        // LX-510's prices ended in 2020: the stored ones go, the new ones are never valid.
        // LX-520's customer price follows its list price from the same quantity: it counts.
        {"buyer-3-update-prices.xml",
         {{"LX-510", "KD-88510", "Ordner A4, 80 mm, Recycling", "-", "-"},
          {"LX-520", "KD-88520", "Ordner A4, 50 mm", "3.2", "3.2"},
          {"LX-540", "KD-88540", "Locher, 30 Blatt", "8.1", "8.1"}},
         {"LX-510|KD-10", "LX-520|KD-10", "LX-540|KD-20"},
         {},
         "[WARNING] : Article LX-520 has two prices in EUR from quantity 1 for territory DE: the later one in the "
         "file (3.2) is loaded, the earlier one (3.6) is not."},
        {"buyer-4-group-maps.xml",
         {{"LX-510", "KD-88510", "Ordner A4, 80 mm, Recycling", "-", "-"},
          {"LX-520", "KD-88520", "Ordner A4, 50 mm", "3.2", "3.2"}},
         {"LX-510|KD-10", "LX-510|KD-20"},
         {"LX-510|KD-20"},
         "Catalog commit successful."},
    };
    return s;
}

}  // namespace

// The buyer's tier choice: among the tiers valid on the day for the buyer's territory (or
// for everybody), the one with the smallest upper limit that covers the quantity.
class BuyerIdSequenceTest : public SupplierUpdateTest,
                            public testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    std::string tierPrice(const std::string& supplierAid, int quantity)
    {
        auto found = rows("SELECT C.PRICE FROM CATALOGPRODUCTPRICE C, PRODUCT P WHERE C.PRODUCTID = P.PRODUCTID AND "
                          "P.BUYFROMPARTNUMBER = '" + supplierAid + "' AND (C.GROUPBY = 'DE' OR C.GROUPBY = '' OR "
                          "C.GROUPBY IS NULL) AND C.PRICEEFFECTIVEDATE <= {d '2026-08-01'} AND "
                          "(C.PRICEEXPIRYDATE >= {d '2026-08-01'} OR C.PRICEEXPIRYDATE IS NULL) AND C.QUANTITYTO >= " +
                          std::to_string(quantity) + " ORDER BY C.QUANTITYTO");
        return found.empty() ? "-" : found.front();
    }
};

TEST_P(BuyerIdSequenceTest, EveryLaterFileFindsTheArticleBySupplierId)
{
    const auto [maps, buyerIds] = GetParam();
    for (const auto& step : buyerSteps()) {
        SCOPED_TRACE(step.file);
        std::string text = TestDatabases::read(kData / step.file);
        if (!maps && std::string(step.file).starts_with("buyer-1"))
            text = withoutMaps(text);
        if (!buyerIds)
            text = std::regex_replace(text, std::regex("<BUYER_AID[^>]*>[^<]*</BUYER_AID>"), "");
        auto file = dbs.home / step.file;
        std::ofstream(file, std::ios::binary) << text;

        std::string log;
        ErrorSortingUi ui;
        EXPECT_EQ(runProgram(file, log, ui), ExitSuccess) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
        EXPECT_NE(log.find(step.logText), std::string::npos) << step.logText << "\n" << log;

        std::vector<std::string> products, prices;
        for (const auto& a : step.articles) {
            // PARTNUMBER holds the buyer's id once an update named it; BUYFROMPARTNUMBER
            // keeps the supplier's.
            std::string partNumber = buyerIds && *a.buyerAid ? a.buyerAid : a.supplierAid;
            products.push_back(std::string(a.supplierAid) + "|" + partNumber + "|" + a.description);
            prices.push_back(std::string(a.supplierAid) + "|" + a.priceFor1 + "|" + a.priceFor10);
        }
        EXPECT_EQ(rows("SELECT BUYFROMPARTNUMBER, PARTNUMBER, PRODUCTDESCRIPTION FROM PRODUCT WHERE "
                       "SUPPLIERCATALOGID = 'LX-KD-2026' ORDER BY BUYFROMPARTNUMBER, PRODUCTID"),
                  products);
        std::vector<std::string> chosen;
        for (const auto& a : step.articles)
            chosen.push_back(std::string(a.supplierAid) + "|" + tierPrice(a.supplierAid, 1) + "|" +
                             tierPrice(a.supplierAid, 10));
        EXPECT_EQ(chosen, prices);
        EXPECT_EQ(rows("SELECT P.BUYFROMPARTNUMBER, N.GROUPID FROM PRODUCTSBYCATEGORY L, PRODUCT P, CATALOGNODE N "
                       "WHERE L.PRODUCTID = P.PRODUCTID AND N.CATEGORYID = L.CATEGORYID ORDER BY 1, 2"),
                  maps ? step.linksWithMaps : step.linksWithoutMaps);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, BuyerIdSequenceTest, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "WithMaps" : "WithoutMaps") +
                                    (std::get<1>(info.param) ? "WithBuyerIds" : "WithoutBuyerIds");
                         });

TEST_F(SupplierUpdateTest, AReferenceFindsAnArticleWhosePartNumberIsTheBuyersId)
{
    // After the product update LX-510's PARTNUMBER is KD-88510; a later file's reference
    // names it by the supplier's id, as ART_ID_TO always does.
    std::string log;
    ErrorSortingUi ui;
    ASSERT_EQ(runProgram(kData / "buyer-1-new-catalog.xml", log, ui), ExitSuccess) << log;
    ASSERT_EQ(runProgram(kData / "buyer-2-update-products.xml", log, ui), ExitSuccess) << log;
    std::string update = TestDatabases::read(kData / "buyer-2-update-products.xml");
    size_t end = update.find("</ARTICLE>", update.find("<SUPPLIER_AID>LX-520</SUPPLIER_AID>"));
    update.insert(end, "  <ARTICLE_REFERENCE type=\"similar\"><ART_ID_TO>LX-510</ART_ID_TO></ARTICLE_REFERENCE>\n    ");
    update = std::regex_replace(update, std::regex("<ARTICLE mode=\"delete\">[\\s\\S]*?</ARTICLE>"), "");
    auto file = dbs.home / "reference.xml";
    std::ofstream(file, std::ios::binary) << update;
    EXPECT_EQ(runProgram(file, log, ui), ExitSuccess) << log;
    EXPECT_EQ(rows("SELECT O.BUYFROMPARTNUMBER, T.BUYFROMPARTNUMBER, T.PARTNUMBER FROM ALTERNATIVEPRODUCTS A, "
                   "PRODUCT O, PRODUCT T WHERE A.ORIGINALPRODUCT = O.PRODUCTID AND A.ALTERNATIVEPRODUCT = T.PRODUCTID"),
              std::vector<std::string>{"LX-520|LX-510|KD-88510"});
}
