// Articles: the record a file's ARTICLE elements fill and the PRODUCT rows written for them.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tools/feldrix/CBMECatArticleHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/tests/TestDatabases.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

class ArticleTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetLanguage(Language::English);
        ResetProcessState();
        ASSERT_TRUE(dbs.ok);
        ASSERT_TRUE(dbs.seeded);
        RegisterSectionHandlers();
    }
    void TearDown() override
    {
        g_uploadLog.Close();
        ResetProcessState();
    }

    std::string run(const std::string& file)
    {
        ResetProcessState();
        RunParameters p;
        p.bmecatFile = file;
        p.protocolFile = (dbs.home / "p.log").string();
        p.logOption = 2;
        p.validateOnly = 0;
        RunUpload(p);
        g_uploadLog.Close();
        return TestDatabases::read(dbs.home / "p.log");
    }

    std::string load(const std::string& articles)
    {
        auto file = dbs.home / "a.xml";
        std::ofstream(file)
            << "<BMECAT version=\"1.2\"><HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>A-1</CATALOG_ID>"
               "<CATALOG_VERSION>1.0</CATALOG_VERSION></CATALOG><SUPPLIER><SUPPLIER_ID type=\"duns\">315123456"
               "</SUPPLIER_ID><SUPPLIER_NAME>Nordwind</SUPPLIER_NAME></SUPPLIER></HEADER><T_NEW_CATALOG>"
            << articles << "</T_NEW_CATALOG></BMECAT>";
        return run(file.string());
    }

    std::vector<std::string> rows(const std::string& sql)
    {
        auto c = platform::ado::Connection::create();
        c->Open(dbs.connectionString("catalog"));
        auto rs = c->Execute(sql);
        std::vector<std::string> out;
        while (!rs->AtEOF()) {
            std::string row;
            for (int i = 0; i < rs->GetFields()->Count(); ++i)
            {
                auto v = rs->GetFields()->Item(int32_t(i))->Value();
                row += (i ? "|" : "") + (v.isNull() ? std::string() : platform::CStr(v));
            }
            out.push_back(row);
            rs->MoveNext();
        }
        c->Close();
        return out;
    }

    TestDatabases dbs;
};

}  // namespace

TEST_F(ArticleTest, SampleArticlesBecomeProducts)
{
    std::string log = run(std::string(SAMPLES_DIR) + "/bmecat-small.xml");
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    auto products = rows(
        "SELECT PARTNUMBER, BUYFROMPARTNUMBER, MFRPARTNUMBER, PRODUCTDESCRIPTION, PRODUCTREMARK, UNITCODE, "
        "DELIVERYLEADTIME, PRICEQUANTITY, MINORDERQTY, MULTIPLEOF, IMAGEFILENAME, VERSION, SUPPLIERCATALOGID, "
        "USERDEFINEDEXTENSION FROM PRODUCT ORDER BY PARTNUMBER");
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[0],
              "NW-10001|NW-10001|CP-A4-80|Kopierpapier A4, 80 g/m², 500 Blatt|Weißes Universalpapier für Kopierer "
              "und Laserdrucker.|PK|2|1|1|1|nw-10001.jpg|1.0|NW-OFFICE|");
    // No MANUFACTURER_AID: the supplier's number stands in; no image, no long text.
    EXPECT_EQ(products[1].substr(0, 28), "NW-10002|NW-10002|NW-10002|K");
    EXPECT_NE(products[2].find("|BX|0|1|1|0||"), std::string::npos) << products[2];
    EXPECT_NE(products[2].find("<UDX.NW.ECOLABEL>Blauer Engel</UDX.NW.ECOLABEL>"), std::string::npos) << products[2];
    // Every order unit exists afterwards.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM UNIT WHERE UNITCODE IN ('PK', 'BX')"), std::vector<std::string>{"2"});
    // One manufacturer, keyed by its name and the supplier's, shared by both paper articles.
    EXPECT_EQ(rows("SELECT MANUFACTURERID, MANUFACTURERNAME FROM MANUFACTURER"),
              std::vector<std::string>{"PapyruNord|Papyrus Werke"});
    EXPECT_EQ(rows("SELECT PARTNUMBER, MANUFACTURERID FROM PRODUCT WHERE MANUFACTURERID IS NOT NULL ORDER BY 1"),
              (std::vector<std::string>{"NW-10001|PapyruNord", "NW-10002|PapyruNord"}));
}

TEST_F(ArticleTest, QuotesImagesAndModes)
{
    std::string log = load(
        "<ARTICLE>\n<SUPPLIER_AID>O'Neil</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Quote</DESCRIPTION_SHORT>"
        "</ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>X'Y</ORDER_UNIT></ARTICLE_ORDER_DETAILS><MIME_INFO>"
        "<MIME><MIME_TYPE>image/jpeg</MIME_TYPE><MIME_SOURCE>n.jpg</MIME_SOURCE><MIME_PURPOSE>normal</MIME_PURPOSE></MIME>"
        "<MIME><MIME_TYPE>application/pdf</MIME_TYPE><MIME_SOURCE>d.pdf</MIME_SOURCE><MIME_PURPOSE>logo</MIME_PURPOSE></MIME>"
        "<MIME><MIME_TYPE>IMAGE/GIF</MIME_TYPE><MIME_SOURCE>l.gif</MIME_SOURCE><MIME_PURPOSE>logo</MIME_PURPOSE></MIME>"
        "<MIME><MIME_TYPE>image/gif</MIME_TYPE><MIME_SOURCE>t.gif</MIME_SOURCE><MIME_PURPOSE>thumbnail</MIME_PURPOSE></MIME>"
        "</MIME_INFO></ARTICLE>"
        "<ARTICLE mode=\"delete\">\n<SUPPLIER_AID>GONE</SUPPLIER_AID></ARTICLE>");
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    EXPECT_EQ(rows("SELECT PARTNUMBER, UNITCODE, IMAGEFILENAME FROM PRODUCT"),
              std::vector<std::string>{"O'Neil|X'Y|l.gif"});
    EXPECT_EQ(rows("SELECT UNITDESCRIPTION FROM UNIT WHERE UNITCODE = 'X''Y'"), std::vector<std::string>{"X'Y"});
}

TEST_F(ArticleTest, WrongDateAndUnknownCommodityRollBack)
{
    std::string log = load(
        "<ARTICLE>\n<SUPPLIER_AID>P-1</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Pen</DESCRIPTION_SHORT>"
        "<ERP_GROUP_BUYER>NOPE</ERP_GROUP_BUYER></ARTICLE_DETAILS><ARTICLE_PRICE_DETAILS>"
        "<DATETIME type=\"valid_start_date\">\n<DATE>04-01-05</DATE></DATETIME></ARTICLE_PRICE_DETAILS></ARTICLE>");
    EXPECT_NE(log.find("Incorrect date format for effective date for article Pen ."), std::string::npos) << log;
    EXPECT_NE(log.find("Unable to insert Commodity code NOPE for product P-1."), std::string::npos) << log;
    EXPECT_EQ(log.find("Catalog commit successful."), std::string::npos) << log;
    EXPECT_TRUE(rows("SELECT PARTNUMBER FROM PRODUCT").empty());
}

TEST(ArticleHandler, CollectsTheRecord)
{
    ResetProcessState();
    CBMECatArticleHandler h(50, 255, 50, 50, 50, 50, 20, 3, 50, 50, 50, 10);
    AttributeMap none;
    h.CollectElement("ARTICLE", "", {{"mode", "UPDATE"}});
    EXPECT_EQ(h.GetMode(), 2);
    h.CollectElement("ARTICLE", "", none);
    EXPECT_EQ(h.GetMode(), 1);
    h.CollectElement("ARTICLE", "", {{"mode", "odd"}});
    EXPECT_EQ(h.GetMode(), 1);
    h.CollectElement("DESCRIPTION_LONG", "0123456789abc", none);
    h.CollectElement("ARTICLE_FEATURES", "BMECATSTARTTAG", none);
    for (const char* value : {"first", "second"}) {
        h.CollectElement("FNAME", "Farbe", none);
        h.CollectElement("FVALUE", value, none);
        h.CollectElement("FEATURE", "BMECatEndFeatures", none);
    }
    h.CollectElement("ARTICLE_FEATURES", "BMECatEndArticleFeaures", none);
    h.CollectElement("ARTICLE_PRICE", "BMECATSTARTTAG", {{"price_type", "net_customer_exp"}});
    h.CollectElement("ARTICLE_PRICE", "", {{"price_type", "net_customer_exp"}});
    h.CollectElement("PRICE_AMOUNT", "4.50", none);
    h.CollectElement("ARTICLE_PRICE", "bmeEndArticlePrice", none);
    h.CollectElement("ARTICLE_PRICE", "BMECATSTARTTAG", {{"price_type", "nrp"}});
    h.CollectElement("ARTICLE_PRICE", "", {{"price_type", "nrp"}});
    h.CollectElement("ARTICLE_PRICE", "bmeEndArticlePrice", none);
    h.CollectElement("ARTICLE_REFERENCE", "BMECATSTARTTAG", {{"type", "accessories"}});
    h.CollectElement("ART_ID_TO", "A", none);
    h.CollectElement("ARTICLE_REFERENCE", "bmeEndArticleReference", none);
    h.CollectElement("ARTICLE_REFERENCE", "BMECATSTARTTAG", {{"type", "similar"}});
    h.CollectElement("ART_ID_TO", "B", none);
    h.CollectElement("ARTICLE_REFERENCE", "bmeEndArticleReference", none);
    h.CollectElement("DATETIME", "", {{"type", "valid_end_date"}});
    h.CollectElement("DATE", "2004/1/5", none);

    ASSERT_EQ(h.GetFeatureBlocks().size(), 1u);
    EXPECT_EQ(h.GetFeatureBlocks()[0]->features.at("Farbe"), "first");
    const auto& prices = h.GetPriceDetails().entries;
    ASSERT_EQ(prices.size(), 2u);
    EXPECT_EQ(prices[0]->priceType, 1);
    EXPECT_DOUBLE_EQ(prices[0]->amount, 4.5);
    EXPECT_EQ(prices[1]->priceType, 4);
    ASSERT_EQ(h.GetReferences().size(), 1u);
    EXPECT_EQ(h.GetReferences()[0]->targetArticleId, "B");
    auto end = h.GetPriceDetails().validEnd;
    EXPECT_EQ(end.year, 2004);
    EXPECT_EQ(end.month, 1);
    EXPECT_EQ(end.day, 5);
    EXPECT_FALSE(g_bUploadError);
    EXPECT_GT(CBMECatArticleHandler::CompareDates({2004, 1, 5}, {2003, 12, 31}), 0);

    h.ResetCollected();
    EXPECT_TRUE(h.GetFeatureBlocks().empty());
    EXPECT_TRUE(h.GetPriceDetails().entries.empty());
    EXPECT_EQ(h.GetMode(), 1);  // the mode carries over to the next article
}

TEST_F(ArticleTest, DeleteModes)
{
    std::string sample = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
    run(sample);
    // The sample's maps link every product; only NW-10001 stays linked to the catalog.
    {
        auto c = platform::ado::Connection::create();
        c->Open(dbs.connectionString("catalog"));
        c->Execute("DELETE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID IN (SELECT PRODUCTID FROM PRODUCT WHERE "
                   "PARTNUMBER <> 'NW-10001')");
        c->Close();
    }
    std::ifstream in(sample);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string head = xml.substr(0, xml.find("<T_NEW_CATALOG>"));
    auto file = dbs.home / "d.xml";
    std::ofstream(file) << head
                        << "<T_UPDATE_PRODUCTS prev_version=\"1\"><ARTICLE mode=\"delete\">\n<SUPPLIER_AID>NW-10001"
                           "</SUPPLIER_AID></ARTICLE><ARTICLE mode=\"delete\">\n<SUPPLIER_AID>NW-20001</SUPPLIER_AID>"
                           "</ARTICLE><ARTICLE mode=\"odd\">\n<SUPPLIER_AID>NW-10002</SUPPLIER_AID></ARTICLE>"
                           "</T_UPDATE_PRODUCTS></BMECAT>";
    std::string log = run(file.string());
    EXPECT_NE(log.find("Product NW-20001 is not able to delete. It is not found."), std::string::npos) << log;
    EXPECT_EQ(log.find("NW-10001"), std::string::npos) << log;
    EXPECT_EQ(rows("SELECT PARTNUMBER FROM PRODUCT ORDER BY PARTNUMBER"),
              (std::vector<std::string>{"NW-10002", "NW-20001"}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM PRODUCTSBYCATEGORY"), std::vector<std::string>{"0"});

    // Inside a new catalog a delete is skipped with a warning.
    log = load("<ARTICLE mode=\"delete\">\n<SUPPLIER_AID>GONE</SUPPLIER_AID></ARTICLE>");
    EXPECT_NE(log.find("Product delete cannot happen in the T_NEW_CATALOG. Skipping the delete of product GONE."),
              std::string::npos)
        << log;
}

TEST_F(ArticleTest, SimilarReferencesFindLinkedProducts)
{
    std::string sample = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
    run(sample);
    // The sample's own reference waited for the end of the file, when the maps had linked its target.
    EXPECT_EQ(rows("SELECT O.PARTNUMBER, T.PARTNUMBER FROM ALTERNATIVEPRODUCTS A, PRODUCT O, PRODUCT T WHERE "
                   "A.ORIGINALPRODUCT = O.PRODUCTID AND A.ALTERNATIVEPRODUCT = T.PRODUCTID"),
              std::vector<std::string>{"NW-10002|NW-10001"});
    std::ifstream in(sample);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto file = dbs.home / "r.xml";
    std::ofstream(file) << xml.substr(0, xml.find("<T_NEW_CATALOG>"))
                        << "<T_UPDATE_PRODUCTS prev_version=\"1\"><ARTICLE>\n<SUPPLIER_AID>NW-30001</SUPPLIER_AID>"
                           "<ARTICLE_REFERENCE type=\"similar\"><ART_ID_TO>NW-10001</ART_ID_TO></ARTICLE_REFERENCE>"
                           "<ARTICLE_REFERENCE type=\"accessories\"><ART_ID_TO>NW-10001</ART_ID_TO></ARTICLE_REFERENCE>"
                           "<ARTICLE_REFERENCE type=\"similar\"><ART_ID_TO>NW-99999</ART_ID_TO></ARTICLE_REFERENCE>"
                           "</ARTICLE></T_UPDATE_PRODUCTS></BMECAT>";
    std::string log = run(file.string());
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    EXPECT_EQ(rows("SELECT O.PARTNUMBER, T.PARTNUMBER FROM ALTERNATIVEPRODUCTS A, PRODUCT O, PRODUCT T WHERE "
                   "A.ORIGINALPRODUCT = O.PRODUCTID AND A.ALTERNATIVEPRODUCT = T.PRODUCTID"),
              (std::vector<std::string>{"NW-10002|NW-10001", "NW-30001|NW-10001"}));
    EXPECT_TRUE(g_deferredReferences.empty());
}
