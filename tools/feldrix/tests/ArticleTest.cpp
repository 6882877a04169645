// Articles: the record a file's ARTICLE elements fill and the PRODUCT rows written for them.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/SafeArray.h"
#include "tools/feldrix/CBMECatArticleHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/tests/LoaderTest.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

// Stands in for a component whose rows still use some products (an order line, say).
std::set<int32_t> g_productsInUse;

// ProductUser is an automation class whose only method, Exists, answers from g_productsInUse. The
// refused-delete test names it as the owner of ORDERLINE.PRODUCTID in references.ini, so whether a
// product counts as in use depends only on that set.
class ProductUser : public platform::Object {
public:
    std::string className() const override { return "ProductUser"; }
    const platform::DispatchTable& dispatchTable() const override
    {
        using E = platform::DispatchTable::Entry<ProductUser>;
        // The table is built once, on the first call, and shared by every instance. Exists is
        // declared as a method that takes three arguments.
        static const platform::DispatchTable t = platform::DispatchTable::of<ProductUser>({
            E{"Exists", platform::InvokeKind::Method, 3,
              [](ProductUser&, platform::Args& a) {
                  // The third argument is an array, and only its first element is looked up, as a
                  // 32-bit id. Any id not in the set answers false.
                  return platform::Variant(g_productsInUse.count(platform::CLng(a[2].asArray().at(0))) > 0);
              }},
        });
        return t;
    }
};

// Registered during static initialisation under "FeldrixTest.ProductUser", so the class exists
// before any test runs. Each creation gets a new instance.
platform::ClassRegistration productUser{platform::ClassInfo{
    "FeldrixTest.ProductUser", "", platform::TransactionAttribute::None, platform::ThreadingModel::Both,
    [] { return std::make_shared<ProductUser>(); }}};

class ArticleTest : public LoaderTest {
protected:
    // Uploads the file through the fixture and returns the protocol text that the assertions
    // search.
    std::string run(const std::string& file) { return upload(file); }

    // Wraps the given ARTICLE elements in a fixed header (catalog A-1, supplier Nordwind, language
    // deu) inside T_NEW_CATALOG. Each call therefore is a new-catalog upload, and it overwrites
    // the same a.xml.
    std::string load(const std::string& articles)
    {
        auto file = dbs.home / "a.xml";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before run reads it.
        std::ofstream(file)
            << "<BMECAT version=\"1.2\"><HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>A-1</CATALOG_ID>"
               "<CATALOG_VERSION>1.0</CATALOG_VERSION></CATALOG><SUPPLIER><SUPPLIER_ID type=\"duns\">315123456"
               "</SUPPLIER_ID><SUPPLIER_NAME>Nordwind</SUPPLIER_NAME></SUPPLIER></HEADER><T_NEW_CATALOG>"
            << articles << "</T_NEW_CATALOG></BMECAT>";
        return run(file.string());
    }

    // Exactly these products are linked to a node of the loaded catalog, whatever the maps did.
    void linkOnly(const std::vector<std::string>& parts)
    {
        // Builds a quoted SQL list, for example {"A", "B"} -> "'A', 'B'".
        std::string list;
        for (const auto& part : parts)
            list += (list.empty() ? "'" : ", '") + part + "'";
        // Links of every unlisted product go first. Then each listed product that has no link yet
        // gets one to the smallest CATEGORYID of all nodes; products that already have a link keep
        // it.
        execute("DELETE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID NOT IN (SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER "
                "IN (" + list + "))");
        execute("INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID) SELECT P.PRODUCTID, MIN(N.CATEGORYID) FROM "
                "PRODUCT P, CATALOGNODE N WHERE P.PARTNUMBER IN (" + list + ") AND NOT EXISTS (SELECT * FROM "
                "PRODUCTSBYCATEGORY L WHERE L.PRODUCTID = P.PRODUCTID) GROUP BY P.PRODUCTID");
    }

};

}  // namespace

TEST_F(ArticleTest, SampleArticlesBecomeProducts)
{
    // The sample holds three articles, and an upload of them must commit.
    std::string log = run(std::string(SAMPLES_DIR) + "/bmecat-small.xml");
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    auto products = rows(
        "SELECT PARTNUMBER, BUYFROMPARTNUMBER, MFRPARTNUMBER, PRODUCTDESCRIPTION, PRODUCTREMARK, UNITCODE, "
        "DELIVERYLEADTIME, PRICEQUANTITY, MINORDERQTY, MULTIPLEOF, IMAGEFILENAME, VERSION, SUPPLIERCATALOGID, "
        "USERDEFINEDEXTENSION FROM PRODUCT ORDER BY PARTNUMBER");
    ASSERT_EQ(products.size(), 3u);
    // Each row is its columns joined by '|' in the order selected. The final empty field is
    // USERDEFINEDEXTENSION.
    EXPECT_EQ(products[0],
              "NW-10001|NW-10001|CP-A4-80|Kopierpapier A4, 80 g/m², 500 Blatt|Weißes Universalpapier für Kopierer "
              "und Laserdrucker.|PK|2|1|1|1|nw-10001.jpg|1.0|NW-OFFICE|");
    // No MANUFACTURER_AID: the supplier's number stands in; no image, no long text.
    EXPECT_EQ(products[1].substr(0, 28), "NW-10002|NW-10002|NW-10002|K");
    // Read in column order: unit BX, lead time 0, price quantity 1, minimum order 1, multiple 0,
    // and an empty image file name.
    EXPECT_NE(products[2].find("|BX|0|1|1|0||"), std::string::npos) << products[2];
    // UDX content is stored as its raw XML, tags included.
    EXPECT_NE(products[2].find("<UDX.NW.ECOLABEL>Blauer Engel</UDX.NW.ECOLABEL>"), std::string::npos) << products[2];
    // Every order unit exists afterwards.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM UNIT WHERE UNITCODE IN ('PK', 'BX')"), std::vector<std::string>{"2"});
    // One manufacturer, keyed by its name and the supplier's, shared by both paper articles.
    EXPECT_EQ(rows("SELECT MANUFACTURERID, MANUFACTURERNAME FROM MANUFACTURER"),
              std::vector<std::string>{"PapyruNord|Papyrus Werke"});
    // The key is six letters of the manufacturer's name plus four of the supplier's: "Papyrus
    // Werke" and "Nordwind" give "Papyru" + "Nord".
    EXPECT_EQ(rows("SELECT PARTNUMBER, MANUFACTURERID FROM PRODUCT WHERE MANUFACTURERID IS NOT NULL ORDER BY 1"),
              (std::vector<std::string>{"NW-10001|PapyruNord", "NW-10002|PapyruNord"}));
}

TEST_F(ArticleTest, QuotesImagesAndModes)
{
    // The MIME entries are a normal JPEG, a PDF logo, a GIF logo with an upper-case type, and a
    // GIF thumbnail. The expected image is l.gif, so the logo with an image type wins and the type
    // is compared without regard to case. The delete in the new catalog adds no row.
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
    // The quote in the part number and unit must reach the database unchanged, so the loader has
    // to escape it in its SQL.
    EXPECT_EQ(rows("SELECT PARTNUMBER, UNITCODE, IMAGEFILENAME FROM PRODUCT"),
              std::vector<std::string>{"O'Neil|X'Y|l.gif"});
    // A unit that does not exist yet is created with its code as its description. The query
    // doubles the quote to match it.
    EXPECT_EQ(rows("SELECT UNITDESCRIPTION FROM UNIT WHERE UNITCODE = 'X''Y'"), std::vector<std::string>{"X'Y"});
}

TEST_F(ArticleTest, WrongDateAndUnknownCommodityRollBack)
{
    // "04-01-05" is not an accepted date, and the buyer group NOPE cannot be inserted. Either
    // error keeps the upload from committing, so no product row remains.
    std::string log = load(
        "<ARTICLE>\n<SUPPLIER_AID>P-1</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Pen</DESCRIPTION_SHORT>"
        "<ERP_GROUP_BUYER>NOPE</ERP_GROUP_BUYER></ARTICLE_DETAILS><ARTICLE_PRICE_DETAILS>"
        "<DATETIME type=\"valid_start_date\">\n<DATE>04-01-05</DATE></DATETIME></ARTICLE_PRICE_DETAILS></ARTICLE>");
    // The message names the article by its short description, "Pen".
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
    // Each start tag decides alone; character data of ARTICLE changes nothing.
    const std::pair<AttributeMap, int32_t> modes[] = {
        {{{"mode", "UPDATE"}}, 2}, {none, 1}, {{{"mode", "Delete"}}, 3}, {{{"mode", "odd"}}, 0},
        {{{"mode", "new"}}, 1},    {{{"type", "x"}}, 1}, {{{"mode", ""}}, 0},
    };
    // Each pair sets the mode with a start tag. The call after it passes ARTICLE character data
    // that carries mode="delete", and it must leave the mode alone. The expectations give: update
    // 2, no attribute or another attribute 1, delete in any case 3, an unknown or empty mode 0.
    for (const auto& [attributes, mode] : modes) {
        h.CollectElement("ARTICLE", "BMECATSTARTTAG", attributes);
        h.CollectElement("ARTICLE", "", {{"mode", "delete"}});
        EXPECT_EQ(h.GetMode(), mode) << (attributes.empty() ? "" : attributes.begin()->second);
    }
    h.CollectElement("DESCRIPTION_LONG", "0123456789abc", none);
    h.CollectElement("ARTICLE_FEATURES", "BMECATSTARTTAG", none);
    // Two FEATURE elements with the same FNAME make one block, and the first value is kept.
    for (const char* value : {"first", "second"}) {
        h.CollectElement("FNAME", "Farbe", none);
        h.CollectElement("FVALUE", value, none);
        h.CollectElement("FEATURE", "BMECatEndFeatures", none);
    }
    h.CollectElement("ARTICLE_FEATURES", "BMECatEndArticleFeaures", none);
    // Each start tag makes one entry, and the character-data call with the same attributes adds
    // none. net_customer_exp becomes type 1 and nrp type 4, even though the nrp price has no
    // amount.
    h.CollectElement("ARTICLE_PRICE", "BMECATSTARTTAG", {{"price_type", "net_customer_exp"}});
    h.CollectElement("ARTICLE_PRICE", "", {{"price_type", "net_customer_exp"}});
    h.CollectElement("PRICE_AMOUNT", "4.50", none);
    h.CollectElement("ARTICLE_PRICE", "bmeEndArticlePrice", none);
    h.CollectElement("ARTICLE_PRICE", "BMECATSTARTTAG", {{"price_type", "nrp"}});
    h.CollectElement("ARTICLE_PRICE", "", {{"price_type", "nrp"}});
    h.CollectElement("ARTICLE_PRICE", "bmeEndArticlePrice", none);
    // Only the "similar" reference is collected; the "accessories" one is dropped.
    h.CollectElement("ARTICLE_REFERENCE", "BMECATSTARTTAG", {{"type", "accessories"}});
    h.CollectElement("ART_ID_TO", "A", none);
    h.CollectElement("ARTICLE_REFERENCE", "bmeEndArticleReference", none);
    h.CollectElement("ARTICLE_REFERENCE", "BMECATSTARTTAG", {{"type", "similar"}});
    h.CollectElement("ART_ID_TO", "B", none);
    h.CollectElement("ARTICLE_REFERENCE", "bmeEndArticleReference", none);
    // The end date follows in the DATE after DATETIME. Slashes and one-digit month and day are
    // accepted: "2004/1/5" gives 2004, 1, 5 without flagging an upload error.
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
    // A positive result means the first date is later.
    EXPECT_GT(CBMECatArticleHandler::CompareDates({2004, 1, 5}, {2003, 12, 31}), 0);

    // ResetCollected runs between articles and clears blocks, prices and mode.
    h.ResetCollected();
    EXPECT_TRUE(h.GetFeatureBlocks().empty());
    EXPECT_TRUE(h.GetPriceDetails().entries.empty());
    EXPECT_EQ(h.GetMode(), 0);  // nothing carries over to the next article
}

TEST_F(ArticleTest, DeleteModes)
{
    std::string sample = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
    // The first upload makes NW-10001, NW-10002 and NW-20001 under the sample's catalog. The
    // update below reuses that catalog's header.
    run(sample);
    // Two products linked to a node of the loaded catalog, the third unlinked: still the
    // catalog's own product, found through the supplier catalog id the insert wrote.
    linkOnly({"NW-10001", "NW-10002"});
    std::ifstream in(sample);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Everything before T_NEW_CATALOG is kept, so supplier and catalog match the first upload.
    std::string head = xml.substr(0, xml.find("<T_NEW_CATALOG>"));
    auto file = dbs.home / "d.xml";
    // The file deletes linked NW-10001 and unlinked NW-20001, deletes the unknown NW-99999, gives
    // NW-10002 an unknown mode, and adds NW-10003 with no mode.
    std::ofstream(file) << head
                        // Start tags directly followed by a child: each article still has its own mode.
                        << "<T_UPDATE_PRODUCTS prev_version=\"1\"><ARTICLE mode=\"delete\"><SUPPLIER_AID>NW-10001"
                           "</SUPPLIER_AID></ARTICLE><ARTICLE mode=\"delete\"><SUPPLIER_AID>NW-20001</SUPPLIER_AID>"
                           "</ARTICLE><ARTICLE mode=\"delete\"><SUPPLIER_AID>NW-99999</SUPPLIER_AID>"
                           "</ARTICLE><ARTICLE mode=\"odd\"><SUPPLIER_AID>NW-10002</SUPPLIER_AID></ARTICLE>"
                           "<ARTICLE><SUPPLIER_AID>NW-10003</SUPPLIER_AID></ARTICLE>"
                           "</T_UPDATE_PRODUCTS></BMECAT>";
    std::string log = run(file.string());
    EXPECT_NE(log.find("Product NW-99999 is not able to delete. It is not found."), std::string::npos) << log;
    // A delete that succeeds writes nothing to the protocol, so NW-20001 and NW-10001 must not
    // appear.
    EXPECT_EQ(log.find("NW-20001"), std::string::npos) << log;
    // The odd mode is reported as a warning and does not stop the commit.
    EXPECT_NE(log.find("WARNING"), std::string::npos) << log;
    EXPECT_NE(log.find("Article NW-10002 has the unknown mode 'odd'. Skipping the article."), std::string::npos)
        << log;
    EXPECT_EQ(log.find("NW-10001"), std::string::npos) << log;
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    // NW-10003 has no mode attribute: it is new, not a delete carried over.
    EXPECT_EQ(rows("SELECT PARTNUMBER FROM PRODUCT ORDER BY PARTNUMBER"),
              (std::vector<std::string>{"NW-10002", "NW-10003"}));
    EXPECT_EQ(rows("SELECT P.PARTNUMBER FROM PRODUCTSBYCATEGORY L, PRODUCT P WHERE L.PRODUCTID = P.PRODUCTID"),
              std::vector<std::string>{"NW-10002"});

    // Inside a new catalog a delete is skipped with a warning.
    log = load("<ARTICLE mode=\"delete\">\n<SUPPLIER_AID>GONE</SUPPLIER_AID></ARTICLE>");
    // load makes a new catalog, where deletes are refused.
    EXPECT_NE(log.find("Product delete cannot happen in the T_NEW_CATALOG. Skipping the delete of product GONE."),
              std::string::npos)
        << log;
}

TEST_F(ArticleTest, SimilarReferencesFindLinkedProducts)
{
    std::string sample = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
    // The similar reference from NW-10002 to NW-10001 is written once the whole sample has been
    // read.
    run(sample);
    // The sample's own reference waited for the end of the file, when the maps had linked its target.
    EXPECT_EQ(rows("SELECT O.PARTNUMBER, T.PARTNUMBER FROM ALTERNATIVEPRODUCTS A, PRODUCT O, PRODUCT T WHERE "
                   "A.ORIGINALPRODUCT = O.PRODUCTID AND A.ALTERNATIVEPRODUCT = T.PRODUCTID"),
              std::vector<std::string>{"NW-10002|NW-10001"});
    std::ifstream in(sample);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto file = dbs.home / "r.xml";
    // The update article refers to NW-10001 as similar, which is written, and as an accessory,
    // which is ignored. It also names NW-99999 as similar, which is unknown and dropped without
    // stopping the commit.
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
    // The deferred references are used up at the end of the run and leave nothing behind for the
    // next one.
    EXPECT_TRUE(g_deferredReferences.empty());
}

TEST_F(ArticleTest, RefusedDeleteKeepsEveryRowAndDisablesTheProduct)
{
    std::string sample = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
    run(sample);
    // All three products get a link, a price and a property value, so a delete has rows in every
    // dependent table to remove.
    linkOnly({"NW-10001", "NW-10002", "NW-20001"});
    execute("INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID, CURRENCYCODE, PRICE) SELECT PRODUCTID, 'EUR', 4.5 FROM PRODUCT");
    execute("INSERT INTO PRODUCTPROPVALUE (PRODUCTID, PROPERTYID, VALUE) SELECT PRODUCTID, 9999, 'weiss' FROM PRODUCT");
    // Declares ORDERLINE.PRODUCTID as a reference to PRODUCT.PRODUCTID, owned by ProductUser,
    // whose answers come from g_productsInUse.
    std::ofstream(dbs.home / "config" / "references.ini")
        << "[ORDERLINE.PRODUCTID]\nReferences=PRODUCT.PRODUCTID\nOwner=FeldrixTest.ProductUser\n";
    // Only NW-10001 is in use. Its id is read as text and converted to a number for the set.
    g_productsInUse = {platform::CLng(platform::Variant(rows("SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = "
                                                            "'NW-10001'")[0]))};
    // Returns "prices|values|links|disabled" for the product with the given part number.
    auto counts = [&](const char* part) {
        std::string id = "(SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = '" + std::string(part) + "')";
        return rows("SELECT (SELECT COUNT(*) FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = " + id +
                    "), (SELECT COUNT(*) FROM PRODUCTPROPVALUE WHERE PRODUCTID = " + id +
                    "), (SELECT COUNT(*) FROM PRODUCTSBYCATEGORY WHERE PRODUCTID = " + id +
                    "), (SELECT COUNT(*) FROM PRODUCT WHERE PRODUCTID = " + id + " AND DISABLED = 1)")[0];
    };
    std::string before = counts("NW-10001");
    // Before the delete, NW-10001 has one link and is not disabled.
    ASSERT_EQ(before.substr(before.size() - 4), "|1|0");
    // No count before the delete may be zero, so there is something for the delete to keep or
    // remove.
    ASSERT_EQ(before.find("0|"), std::string::npos) << before;

    std::ifstream in(sample);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto file = dbs.home / "d.xml";
    std::ofstream(file) << xml.substr(0, xml.find("<T_NEW_CATALOG>"))
                        << "<T_UPDATE_PRODUCTS prev_version=\"1\"><ARTICLE mode=\"delete\"><SUPPLIER_AID>NW-10001"
                           "</SUPPLIER_AID></ARTICLE><ARTICLE mode=\"delete\"><SUPPLIER_AID>NW-10002</SUPPLIER_AID>"
                           "</ARTICLE></T_UPDATE_PRODUCTS></BMECAT>";
    std::string log = run(file.string());
    // The set is global, so it is cleared at once and later tests see no product in use.
    g_productsInUse.clear();
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    // "NW-1000" matches both deleted part numbers. Neither the refusal nor the delete is written
    // to the protocol.
    EXPECT_EQ(log.find("NW-1000"), std::string::npos) << log;
    // In use: kept whole, only disabled. Free: gone with its prices, values and links.
    EXPECT_EQ(counts("NW-10001"), before.substr(0, before.size() - 1) + "1");
    EXPECT_EQ(rows("SELECT PARTNUMBER FROM PRODUCT ORDER BY 1"), (std::vector<std::string>{"NW-10001", "NW-20001"}));
    // No dependent row may be left for a removed product.
    for (const char* table : {"CATALOGPRODUCTPRICE", "PRODUCTPROPVALUE", "PRODUCTSBYCATEGORY"})
        EXPECT_EQ(rows(std::string("SELECT COUNT(*) FROM ") + table +
                       " WHERE PRODUCTID NOT IN (SELECT PRODUCTID FROM PRODUCT)"),
                  std::vector<std::string>{"0"})
            << table;
}

TEST_F(ArticleTest, ManufacturersSharingTheirFirstLettersGetTheirOwnKeys)
{
    auto article = [](const char* part, const char* manufacturer) {
        return std::string("<ARTICLE><SUPPLIER_AID>") + part + "</SUPPLIER_AID><ARTICLE_DETAILS><MANUFACTURER_NAME>" +
               manufacturer + "</MANUFACTURER_NAME></ARTICLE_DETAILS></ARTICLE>";
    };
    // A key of another name is in the way already.
    execute("INSERT INTO MANUFACTURER (MANUFACTURERID, MANUFACTURERNAME) VALUES ('NorthfNord-2', 'Elsewhere')");
    // The key is six letters of the name plus "Nord". Tools takes NorthfNord. Toys would take -2,
    // but -2 already belongs to another name, so it gets -3. "NORTHFIELD TOOLS" matches Tools
    // without regard to case and reuses its key. Tins gets -4, and O'Briens gets O'BrieNord-2.
    std::string log = load(article("A-1", "Northfield Tools") + article("A-2", "Northfield Toys") +
                           article("A-3", "NORTHFIELD TOOLS") + article("A-4", "Northfield Tins") +
                           article("A-5", "O'Brien") + article("A-6", "O'Briens"));
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    EXPECT_EQ(rows("SELECT PARTNUMBER, MANUFACTURERID FROM PRODUCT ORDER BY PARTNUMBER"),
              (std::vector<std::string>{"A-1|NorthfNord", "A-2|NorthfNord-3", "A-3|NorthfNord", "A-4|NorthfNord-4",
                                        "A-5|O'BrieNord", "A-6|O'BrieNord-2"}));
    // The key found after skipping the taken one keeps its own manufacturer's name.
    EXPECT_EQ(rows("SELECT MANUFACTURERNAME FROM MANUFACTURER WHERE MANUFACTURERID = 'NorthfNord-3'"),
              std::vector<std::string>{"Northfield Toys"});
}

TEST_F(ArticleTest, FailedProductInsertRollsTheUploadBack)
{
    // The second article's image name is 304 characters long, too long for IMAGEFILENAME. Its
    // insert fails and the whole upload goes back, OK-1 included.
    std::string log = load("<ARTICLE><SUPPLIER_AID>OK-1</SUPPLIER_AID></ARTICLE>"
                           "<ARTICLE><SUPPLIER_AID>LONG-1</SUPPLIER_AID><MIME_INFO><MIME><MIME_TYPE>image/jpeg</MIME_TYPE>"
                           "<MIME_SOURCE>" +
                           std::string(300, 'x') +
                           ".jpg</MIME_SOURCE><MIME_PURPOSE>normal</MIME_PURPOSE></MIME></MIME_INFO></ARTICLE>");
    EXPECT_NE(log.find("Unable to insert Product LONG-1."), std::string::npos) << log;
    EXPECT_EQ(log.find("Catalog commit successful."), std::string::npos) << log;
    EXPECT_TRUE(rows("SELECT PARTNUMBER FROM PRODUCT").empty());
}

namespace {

// One ARTICLE with its order details and the given price elements.
std::string priced(const std::string& part, const std::string& orderDetails, const std::string& priceDetails)
{
    // The description is the part number plus " text", which the date messages quote. The order
    // unit is always C62, and orderDetails follow it.
    return "<ARTICLE><SUPPLIER_AID>" + part + "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>" + part +
           " text</DESCRIPTION_SHORT></ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>" +
           orderDetails + "</ARTICLE_ORDER_DETAILS><ARTICLE_PRICE_DETAILS>" + priceDetails +
           "</ARTICLE_PRICE_DETAILS></ARTICLE>";
}

std::string price(const std::string& amount, const std::string& lowerBound, const std::string& more = "",
                  const std::string& type = "net_list", const std::string& currency = "EUR")
{
    // An empty currency leaves out PRICE_CURRENCY, and an empty lower bound leaves out
    // LOWER_BOUND. `more` (territories, tax, factor) goes between them.
    return "<ARTICLE_PRICE price_type=\"" + type + "\"><PRICE_AMOUNT>" + amount + "</PRICE_AMOUNT>" +
           (currency.empty() ? "" : "<PRICE_CURRENCY>" + currency + "</PRICE_CURRENCY>") + more +
           (lowerBound.empty() ? "" : "<LOWER_BOUND>" + lowerBound + "</LOWER_BOUND>") + "</ARTICLE_PRICE>";
}

std::string dated(const std::string& start, const std::string& end)
{
    std::string out;
    // An empty date writes no DATETIME element.
    if (!start.empty())
        out += "<DATETIME type=\"valid_start_date\"><DATE>" + start + "</DATE></DATETIME>";
    if (!end.empty())
        out += "<DATETIME type=\"valid_end_date\"><DATE>" + end + "</DATE></DATETIME>";
    return out;
}

}  // namespace

TEST_F(ArticleTest, PricesBecomeTiersPerTerritory)
{
    const std::string de = "<TERRITORY>DE</TERRITORY>", both = "<TERRITORY>DE</TERRITORY><TERRITORY>AT</TERRITORY>";
    // T-1's lower bounds 1, 10 and 100 end at 9, 99 and 2147483647, the largest 32-bit value for
    // the open last tier. T-5's gross 125 with tax 0.25 becomes 100 at 25 percent. T-6 divides by
    // PRICE_QUANTITY 10: 50 / 10 = 5 with factor 0.75, which gives discount 25, and 40 / 10 = 4
    // with factor 1.25, which gives -25.
    std::string log = load(
        priced("T-1", "", dated("2005-03-01", "2005-12-31") + price("9", "1", de) + price("8", "10", de) +
                              price("7", "100", de)) +
        priced("T-2", "<QUANTITY_MIN>5</QUANTITY_MIN>",
               dated("2005-03-01", "") + price("9", "1", de) + price("8", "10", de) + price("7", "100", de)) +
        // Tiers of each territory end where that territory's next tier begins.
        priced("T-3", "", dated("2005-03-01", "") + price("9", "1", both) + price("8", "10", both)) +
        // The same tier twice (another price type): the later one is the price buyers get.
        priced("T-4", "", dated("2005-03-01", "") + price("9", "1") + price("6", "1", "", "net_customer")) +
        priced("T-5", "", dated("2005-03-01", "") + price("125", "", "<TAX>0.25</TAX>", "gros_list")) +
        priced("T-6", "<PRICE_QUANTITY>10</PRICE_QUANTITY>",
               dated("2005-03-01", "") + price("50", "", "<PRICE_FACTOR>0.75</PRICE_FACTOR>") +
                   price("40", "", "<PRICE_FACTOR>1.25</PRICE_FACTOR>", "net_list", "USD")) +
        // Without a currency (none in the header either) or with an unknown one: no row.
        priced("T-7", "", dated("2005-03-01", "") + price("1", "", "", "net_list", "") +
                              price("2", "", "", "net_list", "XYZ")) +
        priced("T-8", "", dated("2005-03-01", "2005-02-28") + price("1", "")) +
        priced("T-9", "", price("1", "", "<TAX>0.16</TAX>")));
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    // The empty currency code leaves two spaces in the message.
    EXPECT_NE(log.find("Currency  is not available."), std::string::npos) << log;
    EXPECT_NE(log.find("Currency XYZ is not available."), std::string::npos) << log;
    // An end before the start writes this message and no price row, but the upload still commits.
    EXPECT_NE(log.find("Expiry date is early than the effective date for article T-8 text."), std::string::npos)
        << log;
    EXPECT_NE(log.find("[WARNING] : Article T-4 has two prices in EUR from quantity 1: the later one in the file (6) "
                       "is loaded, the earlier one (9) is not."),
              std::string::npos)
        << log;
    // Rows come in PRICEID order, so T-3 alternates DE and AT per tier. Without TERRITORY, GROUPBY
    // is empty. T-9 is checked separately because its start date is today's.
    EXPECT_EQ(rows("SELECT P.PARTNUMBER, C.GROUPBY, C.QUANTITYTO, C.PRICE, C.DISCOUNTPERC, C.PRICETAXPERCENTAGE, "
                   "C.CURRENCYCODE, C.PRICEEFFECTIVEDATE, C.PRICEEXPIRYDATE FROM CATALOGPRODUCTPRICE C, PRODUCT P "
                   "WHERE C.PRODUCTID = P.PRODUCTID AND P.PARTNUMBER <> 'T-9' ORDER BY P.PARTNUMBER, C.PRICEID"),
              (std::vector<std::string>{
                  "T-1|DE|9|9|0|0|EUR|3/1/2005|12/31/2005",
                  "T-1|DE|99|8|0|0|EUR|3/1/2005|12/31/2005",
                  "T-1|DE|2147483647|7|0|0|EUR|3/1/2005|12/31/2005",
                  "T-2|DE|5|9|0|0|EUR|3/1/2005|",
                  "T-2|DE|95|8|0|0|EUR|3/1/2005|",
                  "T-2|DE|2147483647|7|0|0|EUR|3/1/2005|",
                  "T-3|DE|9|9|0|0|EUR|3/1/2005|",
                  "T-3|AT|9|9|0|0|EUR|3/1/2005|",
                  "T-3|DE|2147483647|8|0|0|EUR|3/1/2005|",
                  "T-3|AT|2147483647|8|0|0|EUR|3/1/2005|",
                  "T-4||2147483647|6|0|0|EUR|3/1/2005|",
                  "T-5||2147483647|100|0|25|EUR|3/1/2005|",
                  "T-6||2147483647|5|25|0|EUR|3/1/2005|",
                  "T-6||2147483647|4|-25|0|USD|3/1/2005|",
              }));
    // No start date: today; no end date: none.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE C, PRODUCT P WHERE C.PRODUCTID = P.PRODUCTID AND "
                   "P.PARTNUMBER = 'T-9' AND C.PRICEEXPIRYDATE IS NULL AND C.PRICEEFFECTIVEDATE = '" +
                   platform::CStr(platform::Variant(platform::Today())) + "'"),
              std::vector<std::string>{"1"});
}

TEST_F(ArticleTest, WrongTaxOrImpossibleDatesRollBack)
{
    // A tax of 19 is not accepted in the fractional form that 0.25 and 0.16 use. The dates are
    // February 31, a five-digit year, year 0 and year 65536.
    const std::pair<std::string, std::string> cases[] = {
        {priced("X-1", "", price("1", "", "<TAX>19</TAX>")), "Incorrect Tax Format"},
        {priced("X-2", "", dated("2005-02-31", "") + price("1", "")),
         "Incorrect date format for effective date for article X-2 text"},
        {priced("X-3", "", dated("2005-02-01", "12005-01-01") + price("1", "")),
         "Incorrect date format for expiry date for article X-3 text"},
        // Year 0, written or wrapped around, is no date at all rather than none given.
        {priced("X-4", "", dated("0000-01-01", "") + price("1", "")),
         "Incorrect date format for effective date for article X-4 text"},
        {priced("X-5", "", dated("2005-02-01", "65536-01-01") + price("1", "")),
         "Incorrect date format for expiry date for article X-5 text"},
    };
    // Each case is a separate new-catalog upload that overwrites a.xml, and none may leave a price
    // row.
    for (const auto& [article, message] : cases) {
        std::string log = load(article);
        EXPECT_NE(log.find(message), std::string::npos) << log;
        EXPECT_EQ(log.find("Catalog commit successful."), std::string::npos) << log;
        EXPECT_TRUE(rows("SELECT PRICEID FROM CATALOGPRODUCTPRICE").empty()) << message;
    }
}

TEST_F(ArticleTest, FeatureValuesOfTheSuppliersGroup)
{
    auto features = [](const std::string& part, const std::string& group, const std::string& pairs) {
        return "<ARTICLE><SUPPLIER_AID>" + part + "</SUPPLIER_AID><ARTICLE_FEATURES><REFERENCE_FEATURE_GROUP_NAME>" +
               group + "</REFERENCE_FEATURE_GROUP_NAME>" + pairs + "</ARTICLE_FEATURES></ARTICLE>";
    };
    auto feature = [](const std::string& name, const std::string& value) {
        return "<FEATURE><FNAME>" + name + "</FNAME><FVALUE>" + value + "</FVALUE></FEATURE>";
    };
    // Farbe lists values, Notiz is free entry (its FT_NAME right after the start tag); Gewicht is
    // no template of the group.
    std::string system =
        "<FEATURE_SYSTEM><FEATURE_SYSTEM_NAME>F</FEATURE_SYSTEM_NAME><FEATURE_GROUP><FEATURE_GROUP_ID>G1"
        "</FEATURE_GROUP_ID><FEATURE_GROUP_NAME>Stifte</FEATURE_GROUP_NAME><FEATURE_TEMPLATE><FT_NAME>Farbe</FT_NAME>"
        "<FT_ORDER>1</FT_ORDER></FEATURE_TEMPLATE><FEATURE_TEMPLATE type=\"free_entry\"><FT_NAME>Notiz</FT_NAME>"
        "<FT_ORDER>2</FT_ORDER></FEATURE_TEMPLATE></FEATURE_GROUP></FEATURE_SYSTEM>";
    // S-1 names Gewicht, which is not a template of the group, then Notiz with a quote, then Farbe
    // twice. S-4 names a group that does not exist.
    std::string log = load(system +
                           features("S-1", "Stifte", feature("Gewicht", "5") + feature("Notiz", "O'Hara") +
                                                         feature("Farbe", "rot") + feature("Farbe", "blau")) +
                           features("S-2", "Stifte", feature("Farbe", "rot")) +
                           features("S-3", "Stifte", feature("Farbe", "grün")) +
                           features("S-4", "Unbekannt", feature("Farbe", "gelb")));
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    // Gewicht is not stored. The free-entry Notiz is kept as written. Of S-1's two Farbe values,
    // only the first, rot, is stored.
    EXPECT_EQ(rows("SELECT P.PARTNUMBER, R.PROPERTYNAME, V.VALUE FROM PRODUCTPROPVALUE V, PRODUCT P, PROPERTY R "
                   "WHERE V.PRODUCTID = P.PRODUCTID AND V.PROPERTYID = R.PROPERTYID ORDER BY 1, 2"),
              (std::vector<std::string>{"S-1|Farbe|rot", "S-1|Notiz|O'Hara", "S-2|Farbe|rot", "S-3|Farbe|grün"}));
    // List values are numbered in the order they first appear: rot 1, then grün 2. blau is never
    // stored, and Notiz adds no list value.
    EXPECT_EQ(rows("SELECT R.PROPERTYNAME, E.SEQUENCEID, E.VALUE FROM PROPERTYENUM E, PROPERTY R WHERE "
                   "E.PROPERTYID = R.PROPERTYID ORDER BY 2"),
              (std::vector<std::string>{"Farbe|1|rot", "Farbe|2|grün"}));
    // A product whose group name is unknown gets no property group.
    EXPECT_EQ(rows("SELECT P.PARTNUMBER, G.PROPERTYGROUPNAME FROM PRODUCT P LEFT JOIN PROPERTYGROUP G ON "
                   "G.PROPERTYGROUPID = P.PROPERTYGROUPID ORDER BY 1"),
              (std::vector<std::string>{"S-1|Stifte", "S-2|Stifte", "S-3|Stifte", "S-4|"}));
}

TEST_F(ArticleTest, UpdatesFollowTheTransactionType)
{
    // In a new catalog an update is skipped with a warning.
    std::string log = load("<ARTICLE mode=\"update\"><SUPPLIER_AID>U-1</SUPPLIER_AID></ARTICLE>");
    // The update is skipped with a warning, the upload still commits, and no product is created.
    EXPECT_NE(log.find("[WARNING] : Product update cannot happen in the T_NEW_CATALOG. Skipping the update the "
                       "product U-1"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    EXPECT_TRUE(rows("SELECT PRODUCTID FROM PRODUCT").empty());
}

TEST_F(ArticleTest, ProductUpdateWithABuyerNumber)
{
    std::string sample = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
    run(sample);
    linkOnly({"NW-10001", "NW-10002", "NW-20001"});
    std::ifstream in(sample);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Writes a T_UPDATE_PRODUCTS file under the first upload's header and runs it. The file
    // changes the buyer's number and the order unit of one article.
    auto update = [&](const std::string& part, const std::string& buyerAid) {
        auto file = dbs.home / "u.xml";
        std::ofstream(file) << xml.substr(0, xml.find("<T_NEW_CATALOG>"))
                            << "<T_UPDATE_PRODUCTS prev_version=\"1\"><ARTICLE mode=\"update\"><SUPPLIER_AID>" << part
                            << "</SUPPLIER_AID><BUYER_AID>" << buyerAid
                            << "</BUYER_AID><ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT></ARTICLE_ORDER_DETAILS>"
                               "</ARTICLE></T_UPDATE_PRODUCTS></BMECAT>";
        return run(file.string());
    };
    // Longer than PARTNUMBER: the row cannot be written and the whole update goes back.
    std::string before = TestDatabases::read(dbs.file("catalog"));
    std::string log = update("NW-10001", std::string(60, 'B'));
    EXPECT_NE(log.find("Product NW-10001 cannot be updated. Error message "), std::string::npos) << log;
    EXPECT_EQ(log.find("Catalog commit successful."), std::string::npos) << log;
    // The database file compared byte for byte proves the failed update left nothing behind.
    EXPECT_TRUE(TestDatabases::read(dbs.file("catalog")) == before);

    // The buyer's number becomes the part number; the supplier's stays the buy-from number.
    log = update("NW-10001", "KD-4711");
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    // Beyond the part number, the expected row keeps the manufacturer, and the image and the UDX
    // text are empty after the update.
    EXPECT_EQ(rows("SELECT PARTNUMBER, BUYFROMPARTNUMBER, IMAGEFILENAME, MANUFACTURERID, USERDEFINEDEXTENSION FROM "
                   "PRODUCT WHERE BUYFROMPARTNUMBER = 'NW-10001'"),
              std::vector<std::string>{"KD-4711|NW-10001||PapyruNord|"});
    // The updated product has no property values afterwards.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM PRODUCTPROPVALUE V, PRODUCT P WHERE V.PRODUCTID = P.PRODUCTID AND "
                   "P.PARTNUMBER = 'KD-4711'"),
              std::vector<std::string>{"0"});
}

TEST_F(ArticleTest, PriceUpdateWithDatesInTheWrongOrderKeepsTheStoredPrices)
{
    std::string sample = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
    run(sample);
    linkOnly({"NW-10001", "NW-10002", "NW-20001"});
    std::ifstream in(sample);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Replaces the leading "<ARTICLE>" (nine characters) with a start tag that carries
    // mode="update".
    auto update = [](std::string article) { return article.replace(0, 9, "<ARTICLE mode=\"update\">"); };
    auto file = dbs.home / "p.xml";
    std::ofstream(file) << xml.substr(0, xml.find("<T_NEW_CATALOG>"))
                        << "<T_UPDATE_PRICES prev_version=\"1\">"
                        << update(priced("NW-10001", "", dated("2026-03-01", "2026-02-28") + price("3", "1")))
                        << update(priced("NW-20001", "", dated("2026-03-01", "") + price("3", "1")))
                        << "</T_UPDATE_PRICES></BMECAT>";
    std::string log = run(file.string());
    // A price update whose dates are in the wrong order is reported and skipped for its own
    // article, and the run still commits.
    EXPECT_NE(log.find("Expiry date is early than the effective date for article NW-10001 text."), std::string::npos)
        << log;
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    // NW-10001 keeps its two prices from the sample, 4.5 and 4.95, while NW-20001 gets its new
    // price 3.
    EXPECT_EQ(rows("SELECT P.PARTNUMBER, C.PRICE FROM CATALOGPRODUCTPRICE C, PRODUCT P WHERE C.PRODUCTID = "
                   "P.PRODUCTID AND P.PARTNUMBER <> 'NW-10002' ORDER BY 1, 2"),
              (std::vector<std::string>{"NW-10001|4.5", "NW-10001|4.95", "NW-20001|3"}));
}
