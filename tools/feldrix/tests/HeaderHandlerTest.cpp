// The catalog header: supplier look-up, new, repeated and refused catalogs, the icon.
#include <gtest/gtest.h>

#include "platform/ado/Connection.h"
#include "tools/feldrix/CBMECatHeaderHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/SqlHelpers.h"
#include "tools/feldrix/tests/LoaderTest.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

// Every load writes the same catalog id C-1, so later loads meet the catalog of earlier ones.
class HeaderHandlerTest : public LoaderTest {
protected:
    // Loads a catalog with this header; the protocol of the run comes back.
    std::string load(const std::string& header, bool expectCommit)
    {
        // T_NEW_CATALOG stays empty, so the header alone decides whether the load commits.
        ResetProcessState();
        auto file = dbs.home / "c.xml";
        std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BMECAT version=\"1.2\"><HEADER>" << header
                            << "</HEADER><T_NEW_CATALOG></T_NEW_CATALOG></BMECAT>";
        bool committed = false;
        std::string protocol = upload(file, &committed);
        EXPECT_EQ(committed, expectCommit) << header;
        return protocol;
    }

    // Opens a connection of its own for each query and closes it again.
    std::string text(const std::string& sql)
    {
        auto c = platform::ado::Connection::create();
        c->Open(dbs.connectionString("catalog"));
        std::string v = QueryText(sql, c);
        c->Close();
        return v;
    }

    int32_t number(const std::string& sql)
    {
        auto c = platform::ado::Connection::create();
        c->Open(dbs.connectionString("catalog"));
        int32_t v = QueryScalarId(sql, c);
        c->Close();
        return v;
    }

    // Reads from the common database the business partner with the DUNS number that nordwindByDuns
    // sends, to compare with the supplier stored for the catalog.
    int32_t supplierKey()
    {
        auto c = platform::ado::Connection::create();
        c->Open(dbs.connectionString("common"));
        int32_t v = QueryScalarId("SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE DUNSNUMBER='315123456'", c);
        c->Close();
        return v;
    }

    // `extra` goes after SUPPLIER, inside HEADER; only the version, the language and the supplier
    // vary between the catalogs.
    static std::string header(const std::string& version, const std::string& language, const std::string& supplier,
                              const std::string& extra = "")
    {
        return "<CATALOG><LANGUAGE>" + language + "</LANGUAGE><CATALOG_ID>C-1</CATALOG_ID><CATALOG_VERSION>" +
               version + "</CATALOG_VERSION><CATALOG_NAME>Test</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>" +
               "<SUPPLIER>" + supplier + "</SUPPLIER>" + extra;
    }
};

const std::string nordwindByDuns = "<SUPPLIER_ID type=\"duns\">315123456</SUPPLIER_ID>";
// The DUNS number 999 in this supplier element is not the seeded supplier's; the load at the end
// shows the supplier then being found by its name.
const std::string nordwindByName =
    "<SUPPLIER_ID type=\"duns\">999</SUPPLIER_ID><SUPPLIER_NAME>Nordwind Bürobedarf GmbH</SUPPLIER_NAME>";

}  // namespace

TEST_F(HeaderHandlerTest, NewRepeatedAndRefusedCatalogs)
{
    // Two MIME entries are sent, the detail image first; the expected icon is logo.jpg, whose MIME
    // type is given in capitals.
    load(header("1.0", "deu", nordwindByDuns,
                "<MIME_INFO><MIME><MIME_TYPE>image/gif</MIME_TYPE><MIME_SOURCE>d.gif</MIME_SOURCE>"
                "<MIME_PURPOSE>detail</MIME_PURPOSE></MIME><MIME><MIME_TYPE>IMAGE/JPEG</MIME_TYPE>"
                "<MIME_SOURCE>logo.jpg</MIME_SOURCE><MIME_PURPOSE>logo</MIME_PURPOSE></MIME></MIME_INFO>"
                "<USER_DEFINED_EXTENSIONS><UDX.A>x</UDX.A></USER_DEFINED_EXTENSIONS>"),
         true);
    int32_t key = number("SELECT CATALOGID FROM CATALOG WHERE SUPPLIERCATALOGID='C-1'");
    ASSERT_GT(key, 0);
    std::string id = std::to_string(key);
    EXPECT_EQ(text("SELECT CATALOGNAME FROM CATALOG WHERE CATALOGID=" + id), "Test");
    EXPECT_EQ(text("SELECT CATALOGDESCRIPTION FROM CATALOG WHERE CATALOGID=" + id), "");
    // The contents of USER_DEFINED_EXTENSIONS are stored as their XML text.
    EXPECT_EQ(text("SELECT USERDEFINEDEXTENSION FROM CATALOG WHERE CATALOGID=" + id), "<UDX.A>x</UDX.A>");
    EXPECT_EQ(text("SELECT LANGUAGEID FROM CATALOGBYLANGUAGE WHERE CATALOGID=" + id), "deu");
    EXPECT_EQ(text("SELECT ICONFILENAME FROM ICON, CATALOG WHERE ICON.ICONID = CATALOG.ICONID AND CATALOGID=" + id),
              "logo.jpg");
    // A row with no node links the catalog itself to the supplier.
    EXPECT_EQ(number("SELECT BUSINESSPARTNERID FROM CATALOGNODEBYBP WHERE NODEID IS NULL AND CATALOGID=" + id),
              supplierKey());

    struct Case {
        std::string header;
        const char* line;
    };
    // Version 1.0 again, this time with the supplier given by name, is only reported as already
    // uploaded; "DEU" counts as a different language from "deu"; an empty version and an unknown
    // DUNS number are refused too.
    const Case refused[] = {
        {header("1.0", "deu", nordwindByName), "[INFO] : Catalog already uploaded by the supplier."},
        {header("1.0", "eng", nordwindByDuns), "[ERROR] : Catalog already present in a different language."},
        {header("1.0", "DEU", nordwindByDuns), "[ERROR] : Catalog already present in a different language."},
        {header("", "deu", nordwindByDuns), "[ERROR] : Catalog version is missing in the xml file."},
        {header("3.0", "deu", "<SUPPLIER_ID type=\"duns\">1</SUPPLIER_ID>"),
         "[ERROR] : Suppplier ID (business partner name = '', duns number = 1) not present in Business Partner "
         "table."},
    };
    for (const auto& c : refused) {
        std::string log = load(c.header, false);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // Each refused header, the informational one included, must end in a rollback.
        EXPECT_NE(log.find("Catalog rollback successful."), std::string::npos) << log;
    }
    // After all refusals only the first catalog exists.
    EXPECT_EQ(number("SELECT COUNT(*) FROM CATALOG"), 1);

    // A new version in the same language is a new catalog; the supplier found by name.
    load(header("2.0", "deu", nordwindByName), true);
    EXPECT_EQ(number("SELECT COUNT(*) FROM CATALOG"), 2);
}

TEST(HeaderHandler, PurposeRanks)
{
    // "LOGO" in capitals ranks 1, the rank that lets logo.jpg win over the detail image in the
    // load above.
    EXPECT_EQ(CBMECatHeaderHandler::PurposeRank("LOGO"), 1);
    EXPECT_EQ(CBMECatHeaderHandler::PurposeRank("others"), 6);
    EXPECT_EQ(CBMECatHeaderHandler::PurposeRank("icon"), 0);
}
