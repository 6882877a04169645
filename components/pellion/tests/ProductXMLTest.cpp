// ProductXML on the shared fixture: reading supplier product documents, the field checks,
// the validated values, the checked lists and the buyers, late bound as the pages call
// them, on both providers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/pellion/tests/TestValues.h"
#include "components/pellion/xmlimport/ImportFiles.h"
#include "components/pellion/xmlimport/ProductXML.h"
#include "outside/qxmembership/MemberStore.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/context/Intrinsics.h"
#include "platform/context/ObjectContext.h"
#include "platform/xml/DomDocument.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using namespace platform;
using portalix::test::ComponentProvidersTest;

namespace pellion {

// Reaches the private steps of an import for the tests.
class ProductXMLTestAccess {
public:
    static std::shared_ptr<Dictionary> validated(const ObjectPtr& x, Dictionary& product)
    {
        return self(x).getValidatedProductValues(product);
    }
    static std::shared_ptr<Dictionary> columns(const ObjectPtr& x, Dictionary& values)
    {
        return self(x).takeProductColumnValues(values);
    }
    static int32_t insertRow(const ObjectPtr& x, Dictionary& columns) { return self(x).Insert20(columns); }
    static std::shared_ptr<Dictionary> readLoaded(const ObjectPtr& x, const xml::DomDocument& document,
                                                  const std::string& partNumber)
    {
        auto index = self(x).getProductNodes2(document);
        return self(x).readOneProductFromXML2(index, partNumber);
    }

private:
    static ProductXML& self(const ObjectPtr& x) { return static_cast<ProductXML&>(*x); }
};

}  // namespace pellion

namespace {

using pellion::ProductXMLTestAccess;
using Fields = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::string>;

constexpr const char* kScriptPassword = "script-secret-42";
constexpr int32_t eUnableToLoadXML = static_cast<int32_t>(0x800400D5);
constexpr int32_t eProductNotFound = static_cast<int32_t>(0x800400C8);

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string product(const std::string& partNumber, const Fields& fields)
{
    std::string xml = "<Product buyfrompartnumber=\"" + escaped(partNumber) + "\">";
    for (const auto& [name, value] : fields)
        xml += "<" + name + ">" + escaped(value) + "</" + name + ">";
    return xml + "</Product>";
}

std::string document(const std::vector<std::string>& products)
{
    std::string xml = "<Catalog>";
    for (const auto& p : products)
        xml += p;
    return xml + "</Catalog>";
}

// "key=item;..." in the dictionary's order.
// "number|description|valid" per item of a checked list.
Rows listed(const Variant& list)
{
    Rows rows;
    for (const auto& e : list.as<Collection>()->entries()) {
        auto item = e.item.as<Collection>();
        rows.push_back(CStr(item->Item(Variant(1))) + "|" + CStr(item->Item(Variant(2))) + "|" +
                       (CBool(item->Item(Variant(3))) ? "valid" : "faulty"));
    }
    return rows;
}

Rows itemsOf(const Variant& collection)
{
    Rows rows;
    for (const auto& e : collection.as<Collection>()->entries())
        rows.push_back(CStr(e.item));
    return rows;
}

// A product that passes every check, with the fields of a case added.
Fields valid(Fields more = {})
{
    Fields fields = {{"PRODUCTDESCRIPTION", "Ruler 30 cm"}, {"PARTNUMBER", "R-30"}, {"UNIT", "C62"}};
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

class ProductXMLTest : public ComponentProvidersTest {
protected:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        qxmembership::MemberStore(dbs.connectionString("common")).create({"mscript", "", {}, {}}, kScriptPassword);
        writeSite("");
        session = makeObject<asp::Session>();
        session->setValue("REMOTE_ACCOUNT", Variant("abuyer"));
        session->setValue("REMOTE_PASSWORD", Variant(portalix::test::fixturePassword));
        context::Intrinsics intrinsics;
        intrinsics.session = Variant(session);
        request.emplace(intrinsics);
        dbs.execute("catalog", "INSERT INTO CONTRACTLINES (CONTRACTCODE, NUMBER) VALUES (N'K1', 3)");
        std::filesystem::create_directories(dbs.home() / "XMLDownload");
    }

    void TearDown() override
    {
        request.reset();
        ComponentProvidersTest::TearDown();
    }

    void writeSite(const std::string& classification)
    {
        std::ofstream(dbs.home() / "config" / "site.ini")
            << "[MEMBERSHIP]\nMemScriptUser=mscript\nMemScriptCode=" << kScriptPassword << "\nLDAPRoot=o=portal\n"
            << "[COMMONPARAMETERS]\nUNSPSCIMPLEMENTED=" << classification << "\n";
    }

    ObjectPtr newImport() { return CreateObject("Pellion.ProductXML"); }

    Variant errorsOf(const Fields& fields, ObjectPtr x = nullptr)
    {
        if (!x)
            x = newImport();
        return x->call("getErrorsInProductValues", document({product("A-1", fields)}), false, std::string("A-1"));
    }

    std::string validatedOf(const Fields& fields, ObjectPtr x = nullptr)
    {
        if (!x)
            x = newImport();
        auto read = x->call("readOneProductFromXML", document({product("A-1", fields)}), false, std::string("A-1"));
        return entries(Variant(ProductXMLTestAccess::validated(x, *read.as<Dictionary>())));
    }

    int32_t productId(const std::string& partNumber)
    {
        return std::stoi(dbs.scalar("catalog", "SELECT PRODUCTID FROM PRODUCT WHERE BUYFROMPARTNUMBER = '" +
                                                   partNumber + "'"));
    }

    // Sorted here: the providers' collations order punctuation differently.
    Rows buyers(int32_t id)
    {
        Rows rows = dbs.rows("catalog", "SELECT USERID FROM PRODUCTBUYER WHERE PRODUCTID = " + std::to_string(id));
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::shared_ptr<asp::Session> session;
    std::optional<context::RequestScope> request;
};

// ---- reading ------------------------------------------------------------------------------

TEST_P(ProductXMLTest, ReadsPartNumbersAndOneProductsFields)
{
    auto x = newImport();
    std::string doc =
        "<Catalog><Group>" + product("P-1", {{"unit", "Piece"}, {"gtin", "12345"}, {"Colour", "red"}, {"COLOUR", "x"}}) +
        "</Group>" + "<Product buyfrompartnumber=\"EMPTY\"/>" + "<Product buyfrompartnumber=\"TEXT\">only text</Product>" +
        product("P-1", {{"Unit", "Box"}}) + product("p-1", {{"UNIT", "Pack"}}) + product("P-1 ", {{"UNIT", "Pack"}}) +
        "<product buyfrompartnumber=\"LOWER\"><UNIT>x</UNIT></product></Catalog>";

    EXPECT_EQ(itemsOf(x->call("readBFPartNumbersFromXML", doc, false)), (Rows{"P-1", "TEXT", "P-1", "p-1", "P-1 "}));
    // Names upper-cased, UNIT read as UNITCODE, the GTIN padded, a repeated name keeping
    // its first place and its last value; the first element of the number only.
    EXPECT_EQ(entries(x->call("readOneProductFromXML", doc, false, std::string("P-1"))),
              "UNITCODE=Piece;GTIN=00000000012345;COLOUR=x");
    EXPECT_EQ(entries(x->call("readOneProductFromXML", doc, false, std::string("p-1"))), "UNITCODE=Pack");
    EXPECT_EQ(entries(x->call("readOneProductFromXML", doc, false, std::string("NONE"))), "");
    EXPECT_EQ(itemsOf(x->call("readBFPartNumbersFromXML", std::string("<Catalog/>"), false)), Rows{});

    struct Gtin {
        const char* given;
        const char* read;
    } gtins[] = {{"12345", "00000000012345"}, {"123456789012345", "123456789012345"}, {"", ""},
                 {"12345678901234", "12345678901234"}};
    for (const auto& g : gtins)
        EXPECT_EQ(entries(x->call("readOneProductFromXML", document({product("G", {{"GTIN", g.given}})}), false,
                                  std::string("G"))),
                  std::string("GTIN=") + g.read)
            << g.given;
}

TEST_P(ProductXMLTest, DocumentsComeAsTextOrFromTheImportFolderOnly)
{
    auto x = newImport();
    auto folder = dbs.home() / "XMLDownload";
    std::ofstream(folder / "supplier.xml") << document({product("F-1", {{"UNIT", "Box"}})});
    std::ofstream(dbs.home() / "outside.xml") << document({product("F-1", {{"UNIT", "Box"}})});

    EXPECT_EQ(itemsOf(x->call("readBFPartNumbersFromXML", (folder / "supplier.xml").string(), true)), Rows{"F-1"});
    EXPECT_EQ(itemsOf(x->call("readBFPartNumbersFromXML", std::string("supplier.xml"), true)), Rows{"F-1"});

    struct Refused {
        std::string location;
        bool isUrl;
        const char* reason;  // part of the description, "" for the plain text
    } refused[] = {
        {"<Catalog><Product>", false, ""},
        {(folder / "missing.xml").string(), true, ""},
        {"http://supplier.example/products.xml", true, "Only files of the import folder"},
        {"file:///etc/passwd", true, "Only files of the import folder"},
        // A file outside the folder gets the answer of a missing one.
        {(dbs.home() / "outside.xml").string(), true, "No such file in the import folder"},
        {"../outside.xml", true, "No such file in the import folder"},
        {"../missing.xml", true, "No such file in the import folder"},
        // Refused before the parser's attribute check could take minutes.
        {"<Catalog><Product buyfrompartnumber=\"F-1\"" + [] {
             std::string attributes;
             for (int i = 0; i < 200000; ++i)
                 attributes += " a" + std::to_string(i) + "=''";
             return attributes;
         }() + "/></Catalog>",
         false, "has more than 1000 attributes"},
        {"<!DOCTYPE Catalog [<!ELEMENT Catalog ANY>]><Catalog/>", false, "internal DTD subset is prohibited"},
    };
    for (const auto& r : refused) {
        Error e = raised([&] { x->call("readOneProductFromXML", r.location, r.isUrl, std::string("F-1")); });
        EXPECT_EQ(e.number(), eUnableToLoadXML) << r.location;
        EXPECT_NE(e.description().find("Unable to load XML"), std::string::npos) << r.location;
        EXPECT_NE(e.description().find(r.reason), std::string::npos) << e.description();
        EXPECT_EQ(e.description().find("lies outside"), std::string::npos) << e.description();
        // Wrapped by the loader and again by the operation.
        EXPECT_NE(e.description().find("Pellion.ProductXML.getProductNodeList"), std::string::npos);
        EXPECT_NE(e.description().find("Pellion.ProductXML.readOneProductFromXML"), std::string::npos);
    }

    // A document type that only names its DTD loads; the DTD is never read.
    for (const std::string& doctype : {std::string("<!DOCTYPE Catalog SYSTEM \"missing.dtd\">"),
                                       "<!DOCTYPE Catalog SYSTEM \"" + (dbs.home() / "outside.xml").string() + "\">",
                                       std::string("<!DOCTYPE Catalog PUBLIC \"-//S//P//EN\" \"http://127.0.0.1:9/p.dtd\">")})
        EXPECT_EQ(itemsOf(x->call("readBFPartNumbersFromXML",
                                  "<?xml version=\"1.0\"?>\n" + doctype + document({product("F-1", {{"UNIT", "Box"}})}),
                                  false)),
                  Rows{"F-1"})
            << doctype;

    // External entities are not read.
    std::string hostile = "<!DOCTYPE Catalog [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>"
                          "<Catalog><Product buyfrompartnumber=\"H\"><NOTE>&secret;</NOTE></Product></Catalog>";
    std::string note;
    try {
        note = entries(x->call("readOneProductFromXML", hostile, false, std::string("H")));
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), eUnableToLoadXML);
    }
    std::ifstream hostname("/etc/hostname");
    std::string secret;
    std::getline(hostname, secret);
    if (!secret.empty()) {
        EXPECT_EQ(note.find(secret), std::string::npos) << note;
    }
}

TEST_P(ProductXMLTest, ALoadedDocumentIsSearchedWithThePartNumberAsData)
{
    auto x = newImport();
    auto doc = xml::DomDocument::create();
    ASSERT_TRUE(doc->loadXML(document({product("O'Brien \"7\"", {{"UNIT", "Box"}, {"GTIN", "42"}}),
                                       product("X' or '1'='1", {{"UNIT", "Pack"}}), product("Q", {{"UNIT", "Q"}})})));
    struct Case {
        const char* number;
        const char* read;
    } cases[] = {
        {"O'Brien \"7\"", "UNITCODE=Box;GTIN=42"},  // not padded here
        {"X' or '1'='1", "UNITCODE=Pack"},
        {"' or '1'='1", ""},
        {"Q\"] | //Product[\"", ""},
        {"Q", "UNITCODE=Q"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entries(Variant(ProductXMLTestAccess::readLoaded(x, *doc, c.number))), c.read) << c.number;
}

// ---- separator ----------------------------------------------------------------------------

TEST_P(ProductXMLTest, AProductsSeparatorHoldsForThatProductOnly)
{
    auto x = newImport();
    EXPECT_EQ(CStr(x->get("MultipleBuyerSeparator")), "");
    std::string doc = document({product("S-1", {{"MULTIPLEBUYERSEPARATOR", ","}}), product("S-2", {{"UNIT", "Box"}})});
    x->call("readOneProductFromXML", doc, false, std::string("S-1"));
    EXPECT_EQ(CStr(x->get("MultipleBuyerSeparator")), ",");
    x->call("readOneProductFromXML", doc, false, std::string("S-2"));
    EXPECT_EQ(CStr(x->get("MultipleBuyerSeparator")), "");

    x->put("MultipleBuyerSeparator", Variant("|"));
    x->call("readOneProductFromXML", doc, false, std::string("S-1"));
    EXPECT_EQ(CStr(x->get("MultipleBuyerSeparator")), ",");
    x->call("readOneProductFromXML", doc, false, std::string("S-2"));
    EXPECT_EQ(CStr(x->get("MultipleBuyerSeparator")), "|");

    // S-1's "," does not split S-2's buyers.
    std::string buyers = document({product("S-1", valid({{"MULTIPLEBUYERSEPARATOR", ","}, {"BUYERID", "abuyer"}})),
                                   product("S-2", valid({{"BUYERID", "abuyer;abuyer"}}))});
    auto y = newImport();
    EXPECT_EQ(entries(y->call("getErrorsInProductValues", buyers, false, std::string("S-1"))), "");
    EXPECT_EQ(entries(y->call("getErrorsInProductValues", buyers, false, std::string("S-2"))), "");
}

// ---- field checks -------------------------------------------------------------------------

TEST_P(ProductXMLTest, FieldChecks)
{
    struct Case {
        Fields fields;      // added to a valid product
        const char* errors;  // the error dictionary
    } cases[] = {
        {{}, ""},
        {{{"COMMODITYCODE", "44121706"}}, ""},
        {{{"COMMODITYCODE", "999"}}, "COMMODITYCODE=999"},
        {{{"COMMODITYCODE", "x' OR '1'='1"}}, "COMMODITYCODE=x' OR '1'='1"},
        {{{"CONTRACTCODE", "K1"}, {"NUMBER", "3"}}, ""},
        {{{"CONTRACTCODE", "K1"}, {"NUMBER", "4"}}, "CONTRACTCODE=K1;NUMBER=4"},
        {{{"CONTRACTCODE", "K1' --"}, {"NUMBER", "3"}}, "CONTRACTCODE=K1' --;NUMBER=3"},
        {{{"CONTRACTCODE", "K1"}, {"NUMBER", "3.5"}}, "CONTRACTCODE=K1;NUMBER=3.5"},
        {{{"BUSINESSID", "ALPENBLICK"}}, ""},
        {{{"BUSINESSID", "NOBODY"}}, "BUSINESSID=NOBODY"},
        {{{"PRODUCTEFFECTIVITYDATE", "12/31/2025"}, {"PRODUCTEXPIRYDATE", "31/12/2025"}}, "PRODUCTEXPIRYDATE=31/12/2025"},
        {{{"MINORDERQTY", "2.5"}, {"MULTIPLEOF", "two"}, {"LOTSIZE", "1"}, {"DELIVERYLEADTIME", "soon"}},
         "MULTIPLEOF=two;DELIVERYLEADTIME=soon"},
        {{{"GTIN", "4012345678901"}}, ""},
        {{{"GTIN", "40123A"}}, "GTIN=0000000040123A"},  // read padded
        // Digits only, and values their columns can hold (INT, DATETIME).
        {{{"GTIN", "&H10"}}, "GTIN=0000000000&H10"},
        {{{"GTIN", "1e308"}}, "GTIN=0000000001e308"},
        {{{"GTIN", "-12"}}, "GTIN=00000000000-12"},
        {{{"GTIN", "123456789012345"}}, ""},
        // Blanks around the digits are trimmed, never those between them.
        {{{"GTIN", " 4006381333931"}}, ""},
        {{{"GTIN", "4006381333931  "}}, ""},
        {{{"GTIN", "  12345678901234567890  "}}, ""},
        {{{"GTIN", " 123456789012345678901"}}, "GTIN= 123456789012345678901"},
        {{{"GTIN", "4006381 333931"}}, "GTIN=4006381 333931"},
        {{{"DELIVERYLEADTIME", "3e9"}}, "DELIVERYLEADTIME=3e9"},
        {{{"DELIVERYLEADTIME", "1e308"}}, "DELIVERYLEADTIME=1e308"},
        {{{"DELIVERYLEADTIME", "2147483647"}}, ""},
        {{{"PRODUCTEFFECTIVITYDATE", "1/1/100"}}, "PRODUCTEFFECTIVITYDATE=1/1/100"},
        {{{"PRODUCTEXPIRYDATE", "12/31/9999"}}, ""},
        {{{"MULTIPLEBUYER", "0"}, {"SERVICEITEM", "1"}}, ""},
        {{{"MULTIPLEBUYER", "2"}, {"SERVICEITEM", "-1"}}, "MULTIPLEBUYER=2;SERVICEITEM=-1"},
        {{{"MULTIPLEBUYER", "yes"}, {"SERVICEITEM", ""}}, "MULTIPLEBUYER=yes;SERVICEITEM="},
        {{{"MULTIPLEBUYERSEPARATOR", "|"}}, "MULTIPLEBUYERSEPARATOR=|"},
        {{{"MULTIPLEBUYERSEPARATOR", "/"}}, ""},
        {{{"CLASSCODE", "UN1"}}, ""},
        {{{"CLASSCODE", "UN9"}}, "CLASSCODE=UN9"},
        {{{"UNSPSCCODE", "not checked"}, {"DISABLED", "maybe"}, {"Colour", "red"}}, ""},
        {{{"BUYERID", "abuyer"}}, ""},
        {{{"BUYERID", ";;abuyer;"}}, ""},
        {{{"BUYERID", "abuyer;mapprover"}}, "BUYERID=abuyer;mapprover"},
        {{{"BUYERID", "nobody;abuyer"}}, "BUYERID=nobody;abuyer"},
        {{{"BUYERID", "x' OR '1'='1"}}, "BUYERID=x' OR '1'='1"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& [n, v] : c.fields)
            label += n + "=" + v + " ";
        EXPECT_EQ(entries(errorsOf(valid(c.fields))), c.errors) << label;
    }

    // The unit by its code or its description; the required fields last.
    struct Unit {
        Fields fields;
        const char* errors;
    } units[] = {
        {{{"PRODUCTDESCRIPTION", "d"}, {"PARTNUMBER", "p"}, {"UNIT", "Kilogram"}}, ""},
        {{{"PRODUCTDESCRIPTION", "d"}, {"PARTNUMBER", "p"}, {"UNITCODE", "kgm"}}, ""},
        {{{"PRODUCTDESCRIPTION", "d"}, {"PARTNUMBER", "p"}, {"UNIT", "Baker's dozen"}}, ""},
        {{{"PRODUCTDESCRIPTION", "d"}, {"PARTNUMBER", "p"}, {"UNIT", "Crate"}}, "UNITCODE=Crate"},
        {{{"UNIT", ""}, {"PRODUCTDESCRIPTION", "d"}, {"PARTNUMBER", "p"}}, "UNITCODE="},
        {{{"GTIN", "x"}}, "GTIN=0000000000000x;PRODUCTDESCRIPTION=;PARTNUMBER=;UNITCODE="},
    };
    for (const auto& u : units)
        EXPECT_EQ(entries(errorsOf(u.fields)), u.errors) << u.errors;
    // A part number the document lacks.
    EXPECT_EQ(entries(newImport()->call("getErrorsInProductValues", document({}), false, std::string("A-1"))),
              "PRODUCTDESCRIPTION=;PARTNUMBER=;UNITCODE=");

    // A contract code without a line number cannot be looked up: the check fails.
    Error e = raised([&] { errorsOf(valid({{"CONTRACTCODE", "K1"}})); });
    EXPECT_EQ(e.number(), err::TypeMismatch);
    EXPECT_NE(e.description().find("Pellion.ProductXML.getErrorFields"), std::string::npos);
}

TEST_P(ProductXMLTest, ClassificationCodesAreCheckedOnlyWhenTheSwitchIsOn)
{
    struct Case {
        const char* code;
        const char* errors;
    } cases[] = {
        {"44121706", ""},       // parent 441217, level 06
        {" 44121706 ", ""},     // trimmed
        {"44121799", "UNSPSCCODE=44121799"},
        {"4412", ""},           // parent 44, level 12
        {"44x' OR '1'='1", "UNSPSCCODE=44x' OR '1'='1"},  // no level code: refused below
    };
    writeSite("yes");
    for (const auto& c : cases) {
        if (std::string(c.code).find('\'') != std::string::npos) {
            EXPECT_THROW(errorsOf(valid({{"UNSPSCCODE", c.code}})), Error);
            continue;
        }
        EXPECT_EQ(entries(errorsOf(valid({{"UNSPSCCODE", c.code}}))), c.errors) << c.code;
    }
    EXPECT_THROW(errorsOf(valid({{"UNSPSCCODE", "4"}})), Error);
    writeSite("no");
    EXPECT_EQ(entries(errorsOf(valid({{"UNSPSCCODE", "44121799"}}))), "");
}

TEST_P(ProductXMLTest, CheckedListsForUpdateAndInsert)
{
    std::string doc = document({
        product("ALP-100", valid()),
        product("NEW-1", valid({{"GTIN", "abc"}})),
        product("ALP-200", {{"PRODUCTDESCRIPTION", "Pencils"}, {"PARTNUMBER", "P"}, {"unitcode", "PK"}}),
        "<Product buyfrompartnumber=\"ALP-300\"/>",
        product("ALP-100", {{"PRODUCTDESCRIPTION", "again"}}),
    });
    auto x = newImport();
    // Stored products only, with their stored descriptions; "unitcode" as written is
    // checked as a unit but is not the required UNITCODE.
    EXPECT_EQ(listed(x->call("GetCheckedProductUpdateList", doc, false)),
              (Rows{"ALP-100|Pencil HB, cedar wood|valid", "ALP-200|Coloured pencils, pack of 24|faulty",
                    "ALP-100|Pencil HB, cedar wood|faulty"}));
    EXPECT_EQ(listed(x->call("GetCheckedProductInsertList", doc, false)),
              (Rows{"ALP-100|Ruler 30 cm|valid", "NEW-1|Ruler 30 cm|faulty", "ALP-200|Pencils|valid",
                    "ALP-100|again|faulty"}));
    EXPECT_EQ(listed(x->call("GetCheckedProductInsertList", document({}), false)), Rows{});

    // A stored product without a description is still listed for an update.
    dbs.execute("catalog", "UPDATE PRODUCT SET PRODUCTDESCRIPTION = NULL WHERE BUYFROMPARTNUMBER = 'ALP-100'");
    EXPECT_EQ(listed(newImport()->call("GetCheckedProductUpdateList", document({product("ALP-100", valid())}), false)),
              Rows{"ALP-100||valid"});
}

// ---- validated values ---------------------------------------------------------------------

TEST_P(ProductXMLTest, ValidatedValues)
{
    const std::string d300(300, 'd'), d255(255, 'e'), name35 = "PROPERTY" + std::string(27, 'N'),
                      v31(31, 'v'), buyer31 = "b" + std::string(30, '1');
    struct Case {
        Fields fields;
        std::string validated;
    } cases[] = {
        {{{"UNIT", "Piece"}, {"PARTNUMBER", "P"}}, "PARTNUMBER=P;UNITCODE=C62"},
        {{{"UNIT", "kgm"}}, "UNITCODE=KGM"},
        {{{"UNIT", "Crate"}, {"PARTNUMBER", "P"}}, "PARTNUMBER=P"},
        {{{"BUSINESSID", "ALPENBLICK"}}, "BUSINESSPARTNERID=1"},
        {{{"BUSINESSID", "NOBODY"}, {"PARTNUMBER", "P"}}, "PARTNUMBER=P;BUSINESSPARTNERID=-1"},
        {{{"COMMODITYCODE", "44121706"}, {"COMMODITYCODE", "44122000"}}, "COMMODITYCODE=44122000"},
        {{{"COMMODITYCODE", "x' OR '1'='1"}}, ""},
        {{{"CONTRACTCODE", "K1"}, {"NUMBER", "3"}}, "CONTRACTCODE=K1;NUMBER=3"},
        {{{"NUMBER", "4"}}, "CONTRACTCODE="},
        {{{"BUYERID", "u1;u2"}}, "USERID=;u1;u2"},
        {{{"BUYERID", ";;u1;;" + buyer31 + ";"}}, "USERID=;u1;" + buyer31.substr(0, 30)},
        {{{"MULTIPLEBUYERSEPARATOR", ""}, {"BUYERID", "u1;u2"}}, "MULTIPLEBUYERSEPARATOR=;USERID=;u1;u2"},
        {{{"PRODUCTDESCRIPTION", d300}, {"URL", d255}}, "URL=" + d255 + ";PRODUCTDESCRIPTION=" + d300.substr(0, 255)},
        {{{"PARTNUMBER", std::string(51, 'p')}, {"MFRPARTNUMBER", std::string(50, 'm')}},
         "MFRPARTNUMBER=" + std::string(50, 'm') + ";PARTNUMBER=" + std::string(50, 'p')},
        {{{"CLASSIFICATION", std::string(33, 'c')}, {"BUYFROMCONTACTEMAIL", std::string(31, 'e')}},
         "CLASSIFICATION=" + std::string(32, 'c') + ";BUYFROMCONTACTEMAIL=" + std::string(30, 'e')},
        {{{name35, v31}, {"Colour", v31}, {"SERVICEITEM", "7"}},
         "SERVICEITEM=7;" + name35.substr(0, 30) + "=" + v31.substr(0, 30) + ";COLOUR=" + v31.substr(0, 30)},
        {{{"GTIN", "12a"}, {"MINORDERQTY", "many"}, {"LOTSIZE", "5"}, {"PRODUCTEXPIRYDATE", "13/13/2025"}},
         "LOTSIZE=5"},
        {{{"GTIN", " 4006381333931 "}, {"LOTSIZE", "5"}}, "GTIN=4006381333931;LOTSIZE=5"},
        {{{"MULTIPLEBUYER", "2"}, {"DELIVERYLEADTIME", "3"}}, "DELIVERYLEADTIME=3"},
        {{{"CLASSCODE", "UN1"}, {"PARTNUMBER", "P"}}, "PARTNUMBER=P;CLASSCODE=UN1"},
        {{{"CLASSCODE", "UN1' OR '1'='1"}}, ""},
        {{{"UNSPSCCODE", "99999999"}}, "UNSPSCCODE=99999999"},  // switch off: kept
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& [n, v] : c.fields)
            label += n + "=" + v.substr(0, 20) + " ";
        EXPECT_EQ(validatedOf(c.fields), c.validated) << label;
    }

    writeSite("YES");
    EXPECT_EQ(validatedOf({{"UNSPSCCODE", "99999999"}, {"PARTNUMBER", "P"}}), "PARTNUMBER=P");
    EXPECT_EQ(validatedOf({{"UNSPSCCODE", "44121706"}}), "UNSPSCCODE=44121706");

    // An empty separator falls back to ";": a list is never cut as one long id.
    auto x = newImport();
    auto product = Dictionary::create();
    product->Add(Variant("BUYERID"), Variant(std::string(20, 'a') + ";" + std::string(20, 'b')));
    EXPECT_EQ(entries(Variant(ProductXMLTestAccess::validated(x, *product))),
              "USERID=;" + std::string(20, 'a') + ";" + std::string(20, 'b'));
    EXPECT_EQ(CStr(x->get("MultipleBuyerSeparator")), ";");
}

TEST_P(ProductXMLTest, ColumnsAreSplitFromPropertyValues)
{
    auto x = newImport();
    auto values = Dictionary::create();
    for (auto [name, value] : {std::pair{"Colour", "red"}, std::pair{"partnumber", "P"}, std::pair{"USERID", ";u1"},
                               std::pair{"MULTIPLEBUYERSEPARATOR", ";"}, std::pair{"UNITCODE", "C62"},
                               std::pair{"Weight", "2"}})
        values->Add(Variant(name), Variant(value));
    EXPECT_EQ(entries(Variant(ProductXMLTestAccess::columns(x, *values))), "PARTNUMBER=P;USERID=;u1;UNITCODE=C62");
    EXPECT_EQ(entries(Variant(values)), "Colour=red;MULTIPLEBUYERSEPARATOR=;;Weight=2");
}

// ---- buyers -------------------------------------------------------------------------------

TEST_P(ProductXMLTest, BuyersOfAProductAreReplacedByTheList)
{
    int32_t several = productId("ALP-300");  // MULTIPLEBUYER set, buyers abuyer and mapprover
    int32_t single = productId("ALP-100");
    dbs.execute("catalog", "INSERT INTO PRODUCTBUYER (PRODUCTID, USERID) VALUES (" + std::to_string(single) + ", 'old')");

    auto x = newImport();
    EXPECT_EQ(CStr(x->get("MultipleBuyerSeparator")), "");
    struct Case {
        const char* separator;  // nullptr: as the object has it
        Variant list;
        Rows rows;
    } cases[] = {
        {nullptr, Variant(";u1;;u2;"), {"u1", "u2"}},
        {nullptr, Variant("u3"), {"u3"}},
        {nullptr, Variant(""), {}},
        {nullptr, Variant::null(), {}},
        {"|", Variant("u1|u;2"), {"u1", "u;2"}},
        {nullptr, Variant("x'); DELETE FROM PRODUCT; --"), {"x'); DELETE FROM PRODUCT; --"}},
    };
    for (const auto& c : cases) {
        if (c.separator)
            x->put("MultipleBuyerSeparator", Variant(c.separator));
        EXPECT_TRUE(CBool(x->call("InsertUpdateMultipleBuyer", several, c.list)));
        EXPECT_EQ(buyers(several), c.rows) << (c.list.isNull() ? "Null" : CStr(c.list));
        if (!c.separator && c.list.isString() && CStr(c.list) == ";u1;;u2;") {
            EXPECT_EQ(CStr(x->get("MultipleBuyerSeparator")), ";");
        }
    }
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT WHERE BUYFROMPARTNUMBER = 'ALP-100'"), "1");

    // Without the flag every list leaves no rows.
    EXPECT_TRUE(CBool(x->call("InsertUpdateMultipleBuyer", single, Variant("u1|u2"))));
    EXPECT_EQ(buyers(single), Rows{});

    Error e = raised([&] { x->call("InsertUpdateMultipleBuyer", 999999, Variant("u1")); });
    EXPECT_EQ(e.number(), eProductNotFound);
    EXPECT_NE(e.description().find("Product not present"), std::string::npos);
    EXPECT_NE(e.description().find("Pellion.ProductXML.InsertUpdateMultipleBuyer"), std::string::npos);

    // A product id that is no number never reaches the statement.
    x->call("InsertUpdateMultipleBuyer", several, Variant("keep"));
    EXPECT_EQ(raised([&] { x->call("InsertUpdateMultipleBuyer", Variant("0 OR 1=1"), Variant("")); }).number(),
              err::TypeMismatch);
    EXPECT_EQ(buyers(several), Rows{"keep"});
    // Inside a caller's transaction the rows follow its outcome.
    static const ClassInfo caller{"ProductXMLTest.Caller", "{5B0E2C71-9A43-4D8E-B6F2-3C1A7D9E0F24}",
                                  TransactionAttribute::RequiresNew, ThreadingModel::Apartment,
                                  [] { return makeObject<Dictionary>(); }};
    auto activity = context::activate(caller, nullptr);
    context::callInContext(*activity, [&] {
        EXPECT_TRUE(CBool(x->call("InsertUpdateMultipleBuyer", several, Variant("undone"))));
        context::GetObjectContext()->SetAbort();
    });
    EXPECT_EQ(buyers(several), Rows{"keep"});
    // A product whose flag is Null cannot be told apart: the call fails and changes nothing.
    int32_t unknownFlag = productId("ALP-400");
    dbs.execute("catalog", "INSERT INTO PRODUCTBUYER (PRODUCTID, USERID) VALUES (" + std::to_string(unknownFlag) +
                               ", 'stays')");
    EXPECT_THROW(x->call("InsertUpdateMultipleBuyer", unknownFlag, Variant("u1")), Error);
    EXPECT_EQ(buyers(unknownFlag), Rows{"stays"});
}

// ---- import runs --------------------------------------------------------------------------

class ProductXMLImportTest : public ProductXMLTest {
protected:
    // "column|column|..." of the product with that buy-from part number.
    Rows stored(const std::string& partNumber, const std::string& columns)
    {
        return dbs.rows("catalog", "SELECT " + columns + " FROM PRODUCT WHERE BUYFROMPARTNUMBER = '" + partNumber + "'");
    }
    // "name=value" of the product's property values, by name.
    Rows values(const std::string& partNumber)
    {
        Rows rows = dbs.rows("catalog",
                             "SELECT PROPERTY.PROPERTYNAME, PRODUCTPROPVALUE.VALUE FROM PRODUCTPROPVALUE INNER JOIN "
                             "PROPERTY ON PROPERTY.PROPERTYID = PRODUCTPROPVALUE.PROPERTYID INNER JOIN PRODUCT ON "
                             "PRODUCT.PRODUCTID = PRODUCTPROPVALUE.PRODUCTID WHERE PRODUCT.BUYFROMPARTNUMBER = '" +
                                 partNumber + "'",
                             "=", "NULL");
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    Rows partNumbersIn(const std::filesystem::path& file, const std::string& attribute = "")
    {
        auto doc = xml::DomDocument::create();
        if (!doc->load(file.string()))
            return {"(unreadable)"};
        Rows rows;
        auto products = doc->getElementsByTagName("Product");
        for (const auto& p : *products) {
            std::string row = p->getAttribute("buyfrompartnumber").value_or("?");
            if (!attribute.empty())
                row += "|" + p->getAttribute(attribute).value_or("");
            rows.push_back(row);
        }
        return rows;
    }
    static Variant numbers(std::vector<std::string> texts)
    {
        std::vector<Variant> items;
        for (auto& t : texts)
            items.emplace_back(std::move(t));
        return Variant(SafeArray::vector(std::move(items)));
    }
    static Rows texts(const Variant& array)
    {
        Rows rows;
        for (const auto& v : array.asArray().items())
            rows.push_back(CStr(v));
        return rows;
    }
    std::filesystem::path restFile(const std::string& name)
    {
        return dbs.home() / "XMLDownload" / ("remaining_products_" + name + ".xml");
    }
    void batch(const ObjectPtr& x, const std::string& text, Variant& array, bool updateOnErrors)
    {
        Variant args[] = {Variant(text), Variant(false), array, Variant(updateOnErrors)};
        x->invoke("insertProductsFromXML", args);
        array = args[2];
    }
};

TEST_P(ProductXMLImportTest, ProductRowsFollowTheirRules)
{
    std::string doc = document({product(
        "R-1", {{"PRODUCTDESCRIPTION", "Ruler 30 cm"}, {"PARTNUMBER", "R-1"}, {"UNIT", "Piece"},
                {"PRODUCTREMARK", "It's \"quoted\" -- '); DROP TABLE PRODUCT; --"}, {"GTIN", "12345"},
                {"MINORDERQTY", "0"}, {"MULTIPLEOF", "0"}, {"LOTSIZE", "-1"}, {"DELIVERYLEADTIME", "-1"},
                {"BUSINESSID", "NOBODY"}, {"MULTIPLEBUYER", "1"}, {"BUYERID", ";;u2;u3"}, {"URL", "  "},
                {"COMMODITYCODE", "44121706"}, {"Finish", "O'matt"}, {"Length", "long"}, {"Colour", "blue"},
                {"MULTIPLEBUYERSEPARATOR", ";"}})});
    auto x = newImport();
    x->call("insertProductFromXML", doc, false, std::string("R-1"), true);
    EXPECT_EQ(stored("R-1", "PRODUCTDESCRIPTION, PARTNUMBER, UNITCODE, PRODUCTREMARK, GTIN, USERID, URL, COMMODITYCODE"),
              Rows{"Ruler 30 cm|R-1|C62|It's \"quoted\" -- '); DROP TABLE PRODUCT; --|00000000012345|u2|NULL|44121706"});
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT WHERE BUYFROMPARTNUMBER = 'R-1' AND MINORDERQTY = 1 "
                                    "AND MULTIPLEOF = 1 AND LOTSIZE IS NULL AND DELIVERYLEADTIME IS NULL AND "
                                    "BUSINESSPARTNERID IS NULL AND MULTIPLEBUYER = 1 AND DATEUPDATED IS NOT NULL"),
              "1");
    int32_t id = productId("R-1");
    EXPECT_EQ(buyers(id), (Rows{"u2", "u3"}));
    // A new name becomes an external text property; a number property keeps numbers only.
    EXPECT_EQ(values("R-1"), (Rows{"Colour=blue", "FINISH=O'matt", "Length="}));
    EXPECT_EQ(dbs.rows("catalog", "SELECT DATATYPE, EXTERNAL FROM PROPERTY WHERE PROPERTYNAME = 'Finish'"), Rows{"1|True"});
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PROPERTY WHERE PROPERTYNAME = 'Colour'"), "1");
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PROPERTY WHERE PROPERTYNAME LIKE 'MULTIPLE%'"), "0");

    // A product the checks changed is not written unless asked for; an empty part number
    // cannot be inserted, and the run says so.
    std::string faulty = document({product("R-2", valid({{"GTIN", "x"}})), product("R-3", valid({{"PARTNUMBER", ""}}))});
    x->call("insertProductFromXML", faulty, false, std::string("R-2"), false);
    EXPECT_EQ(stored("R-2", "GTIN"), Rows{});
    x->call("insertProductFromXML", faulty, false, std::string("R-2"), true);
    EXPECT_EQ(stored("R-2", "GTIN"), Rows{"NULL"});
    Error e = raised([&] { x->call("insertProductFromXML", faulty, false, std::string("R-3"), true); });
    EXPECT_NE(e.description().find("PARTNUMBER is empty"), std::string::npos) << e.description();
    EXPECT_EQ(stored("R-3", "GTIN"), Rows{});
    // A GTIN with blanks around it passes the checks and is written without them.
    x->call("insertProductFromXML", document({product("R-4", valid({{"GTIN", " 4006381333931"}}))}), false,
            std::string("R-4"), false);
    EXPECT_EQ(stored("R-4", "GTIN"), Rows{"04006381333931"});

    // The writer's own limits.
    struct Case {
        const char* name;
        std::string value;
        bool written;
    } cases[] = {
        {"PRODUCTREMARK", std::string(255, 'r'), true},
        {"PRODUCTREMARK", std::string(256, 'r'), false},
        {"BUYFROMCONTACTINFO", std::string(256, 'c'), false},
        {"PRODUCTEFFECTIVITYDATE", "-1", false},
        {"PRODUCTEFFECTIVITYDATE", "", true},
        {"PARTNUMBER", "   ", true},
    };
    for (const auto& c : cases) {
        auto columns = Dictionary::create();
        columns->Add(Variant("BUYFROMPARTNUMBER"), Variant("W-1"));
        columns->Add(Variant(c.name), Variant(c.value));
        int32_t written = ProductXMLTestAccess::insertRow(x, *columns);
        EXPECT_EQ(written != -1, c.written) << c.name << " " << c.value.size();
        EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT WHERE BUYFROMPARTNUMBER = 'W-1'"),
                  c.written ? "1" : "0");
        dbs.execute("catalog", "DELETE FROM PRODUCT WHERE BUYFROMPARTNUMBER = 'W-1'");
    }
}

TEST_P(ProductXMLImportTest, UpdatesKeepWhatTheDocumentDoesNotName)
{
    writeSite("yes");
    int32_t id = productId("ALP-100");
    dbs.execute("catalog", "UPDATE PRODUCT SET MULTIPLEBUYER = 1 WHERE PRODUCTID = " + std::to_string(id));
    dbs.execute("catalog", "INSERT INTO PRODUCTBUYER (PRODUCTID, USERID) VALUES (" + std::to_string(id) + ", 'keep')");
    auto links = [&] {
        return dbs.rows("catalog", "SELECT CATEGORYID FROM PRODUCTSBYCATEGORY WHERE PRODUCTID = " + std::to_string(id) +
                                       " ORDER BY CATEGORYID");
    };
    const Rows linksBefore = links();
    ASSERT_FALSE(linksBefore.empty());
    const Rows valuesBefore = values("ALP-100");

    auto x = newImport();
    std::string doc = document({product("ALP-100", {{"PRODUCTDESCRIPTION", "Pencil HB, new"}, {"Colour", "green"},
                                                    {"Finish", "gloss"}})});
    x->call("updateProductFromXML", doc, false, std::string("ALP-100"), true);
    EXPECT_EQ(stored("ALP-100", "PRODUCTDESCRIPTION, PARTNUMBER, UNITCODE"), Rows{"Pencil HB, new|P-100|C62"});
    EXPECT_EQ(buyers(id), Rows{"keep"});
    EXPECT_EQ(links(), linksBefore);
    Rows expected = valuesBefore;
    for (auto& v : expected)
        if (v.rfind("Colour=", 0) == 0)
            v = "Colour=green";
    expected.push_back("FINISH=gloss");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(values("ALP-100"), expected);

    dbs.execute("catalog", "INSERT INTO UNSPSCCODES (PARENTCODE, UNSPSCCODE, LEVELNUMBER) VALUES (N'441220', N'00', 4)");
    // Buyers and a code in the document replace the product's; the insert-or-update batch
    // finds the stored product by its part number.
    Variant array = numbers({"ALP-100"});
    batch(x, "links/\\" + document({product("ALP-100", {{"UNSPSCCODE", "44122000"}, {"BUYERID", "abuyer;x"}})}),
          array, true);
    EXPECT_EQ(buyers(id), (Rows{"abuyer", "x"}));
    EXPECT_EQ(links(), Rows{dbs.scalar("catalog", "SELECT CATEGORYID FROM PRODUCTCATEGORY WHERE CATEGORYNAME = 'Folders'")});
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT WHERE BUYFROMPARTNUMBER = 'ALP-100'"), "1");

    // An update of a product the catalog does not hold fails after writing nothing.
    EXPECT_THROW(x->call("updateProductFromXML", document({product("NONE", valid())}), false, std::string("NONE"), true),
                 Error);
    EXPECT_EQ(stored("NONE", "PARTNUMBER"), Rows{});
}

TEST_P(ProductXMLImportTest, TheBatchStopsAtItsTimeBoxAndParksTheRest)
{
    using namespace std::chrono;
    const auto base = steady_clock::now();
    int ticks = 0;
    // Each look at the clock is 50 seconds later: the start, then three products fit.
    pellion::xmlimport::ScopedImportClock clock([&] { return base + seconds(50 * ticks++); });

    std::vector<std::string> products;
    for (const char* n : {"N-1", "N-2", "N-3", "N-4", "N-5", "N-X"})
        products.push_back(product(n, valid({{"PARTNUMBER", n}, {"Finish", std::string("f-") + n}})));
    products[2] = product("N-3", valid({{"GTIN", "abc"}}));  // refused by the checks
    std::filesystem::create_directories(dbs.home() / "XMLDownload");
    std::ofstream(restFile("week_7_1")) << "old";

    auto x = newImport();
    Variant array = numbers({" N-1 ", "N-2", "N-3", "N-4", "N-5"});
    batch(x, "week 7/1/\\" + document(products), array, false);
    EXPECT_EQ(texts(array), (Rows{" N-1 ", "N-2", "N-3"}));
    EXPECT_EQ(stored("N-1", "PARTNUMBER"), Rows{"N-1"});
    EXPECT_EQ(stored("N-2", "PARTNUMBER"), Rows{"N-2"});
    EXPECT_EQ(values("N-2"), Rows{"FINISH=f-N-2"});
    EXPECT_EQ(stored("N-3", "PARTNUMBER"), Rows{});
    EXPECT_EQ(stored("N-4", "PARTNUMBER"), Rows{});
    EXPECT_EQ(partNumbersIn(restFile("week_7_1"), "importerror"),
              (Rows{"N-3|the checks refused GTIN", "N-4|", "N-5|", "N-X|"}));

    // The rest file is the next run's document; once everything is dealt with it is gone.
    ticks = 0;
    Variant rest = numbers({"N-3", "N-4", "N-5", "N-X", "N-missing"});
    Variant args[] = {Variant("week 7/1/\\remaining_products_week_7_1.xml"), Variant(true), rest, Variant(true)};
    pellion::xmlimport::ScopedImportClock still([] { return steady_clock::time_point{}; });
    x->invoke("insertProductsFromXML", args);
    EXPECT_EQ(texts(args[2]), (Rows{"N-3", "N-4", "N-5", "N-X", "N-missing"}));
    EXPECT_FALSE(std::filesystem::exists(restFile("week_7_1")));
    EXPECT_EQ(stored("N-3", "PARTNUMBER, GTIN"), Rows{"R-30|NULL"});
    EXPECT_EQ(stored("N-X", "PARTNUMBER"), Rows{"N-X"});

    // A run name cannot reach outside the folder.
    Variant one = numbers({"N-1"});
    batch(x, "../../escape/\\" + document({product("N-1", valid()), product("N-9", valid())}), one, true);
    EXPECT_EQ(partNumbersIn(restFile(".._.._escape")), Rows{"N-9"});

    // Refusals leave the array and an earlier rest file alone.
    Variant untouched = numbers({"N-9"});
    EXPECT_EQ(raised([&] { batch(x, "no separator", untouched, true); }).number(), err::InvalidProcedureCall);
    EXPECT_EQ(raised([&] { batch(x, ".._.._escape/\\<Catalog>", untouched, true); }).number(), eUnableToLoadXML);
    EXPECT_EQ(texts(untouched), Rows{"N-9"});
    EXPECT_EQ(partNumbersIn(restFile(".._.._escape")), Rows{"N-9"});
}

TEST_P(ProductXMLImportTest, ValuesTheirColumnsCannotHoldAreRefusedAndKept)
{
    struct Case {
        const char* partNumber;
        Fields fields;
        const char* refused;  // the reason in the rest file
        const char* stored;   // GTIN|DELIVERYLEADTIME|PRODUCTEFFECTIVITYDATE once written with update-on-errors
    } cases[] = {
        {"V-1", {{"GTIN", "&H10"}}, "the checks refused GTIN", "NULL|NULL|NULL"},
        {"V-2", {{"GTIN", "1e308"}}, "the checks refused GTIN", "NULL|NULL|NULL"},
        {"V-3", {{"DELIVERYLEADTIME", "3e9"}}, "the checks refused DELIVERYLEADTIME", "NULL|NULL|NULL"},
        {"V-4", {{"DELIVERYLEADTIME", "1e308"}}, "the checks refused DELIVERYLEADTIME", "NULL|NULL|NULL"},
        {"V-5", {{"PRODUCTEFFECTIVITYDATE", "1/1/100"}}, "the checks refused PRODUCTEFFECTIVITYDATE",
         "NULL|NULL|NULL"},
        {"V-6", {{"GTIN", "42"}, {"DELIVERYLEADTIME", "5"}}, "", "00000000000042|5|NULL"},
    };
    std::vector<std::string> products, numbersOf;
    for (const auto& c : cases) {
        Fields fields = valid(c.fields);
        products.push_back(product(c.partNumber, fields));
        numbersOf.push_back(c.partNumber);
    }
    const std::string doc = document(products);
    const std::string before = dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT");
    auto x = newImport();
    Variant array = numbers(numbersOf);
    batch(x, "ranges/\\" + doc, array, false);
    EXPECT_EQ(texts(array), numbersOf);
    EXPECT_EQ(std::stoi(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT")), std::stoi(before) + 1);
    Rows kept;
    for (const auto& c : cases)
        if (*c.refused)
            kept.push_back(std::string(c.partNumber) + "|" + c.refused);
    EXPECT_EQ(partNumbersIn(restFile("ranges"), "importerror"), kept);

    // With update-on-errors the faulty field is left out and the rest written.
    Variant again = numbers(numbersOf);
    batch(x, "ranges/\\" + doc, again, true);
    for (const auto& c : cases)
        EXPECT_EQ(stored(c.partNumber, "GTIN, DELIVERYLEADTIME, PRODUCTEFFECTIVITYDATE"), Rows{c.stored})
            << c.partNumber;
    EXPECT_FALSE(std::filesystem::exists(restFile("ranges")));
}

TEST_P(ProductXMLImportTest, ARestFileLinkIsReplacedNotWrittenThrough)
{
    const auto victim = dbs.home() / "victim.txt";
    const std::string doc = document({product("L-1", valid({{"PARTNUMBER", "L-1"}})),
                                      product("L-2", valid({{"PARTNUMBER", "L-2"}}))});
    struct Case {
        const char* what;
        std::vector<std::string> partNumbers;
        Rows rest;  // part numbers in the rest file; none: no rest file
    } cases[] = {
        {"a rest is written", {"L-1"}, {"L-2"}},
        {"no rest is left", {"L-1", "L-2"}, {}},
    };
    auto x = newImport();
    for (const auto& c : cases) {
        std::ofstream(victim) << "keep me";
        std::filesystem::remove(restFile("linked"));
        std::filesystem::create_symlink(victim, restFile("linked"));
        Variant array = numbers(c.partNumbers);
        batch(x, "linked/\\" + doc, array, true);
        std::ifstream in(victim);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "keep me") << c.what;
        EXPECT_FALSE(std::filesystem::is_symlink(restFile("linked"))) << c.what;
        if (c.rest.empty()) {
            EXPECT_FALSE(std::filesystem::exists(restFile("linked"))) << c.what;
        } else {
            EXPECT_EQ(partNumbersIn(restFile("linked")), c.rest) << c.what;
        }
    }
}

TEST_P(ProductXMLImportTest, AFailureInsideAProductLeavesNothingOfIt)
{
    // A property the catalog holds without a data type cannot take a value.
    dbs.execute("catalog", "INSERT INTO PROPERTY (PROPERTYNAME, DATATYPE, EXTERNAL) VALUES (N'Broken', NULL, 0)");
    std::string doc = document({
        product("B-1", valid({{"PARTNUMBER", "B-1"}})),
        product("B-2", valid({{"PARTNUMBER", "B-2"}, {"MULTIPLEBUYER", "1"}, {"BUYERID", "abuyer;mapprover"},
                              {"Fresh", "new property"}, {"Broken", "x"}})),
        product("B-3", valid({{"PARTNUMBER", "B-3"}})),
    });
    auto x = newImport();
    Variant array = numbers({"B-1", "B-2", "B-3"});
    EXPECT_THROW(batch(x, "broken/\\" + doc, array, true), Error);
    EXPECT_EQ(stored("B-1", "PARTNUMBER"), Rows{"B-1"});
    EXPECT_EQ(stored("B-2", "PARTNUMBER"), Rows{});
    EXPECT_EQ(stored("B-3", "PARTNUMBER"), Rows{});
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCTBUYER WHERE USERID = 'mapprover'"), "1");  // the seed's
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PROPERTY WHERE PROPERTYNAME = 'Fresh'"), "0");
    EXPECT_EQ(texts(array), (Rows{"B-1", "B-2", "B-3"}));
    EXPECT_FALSE(std::filesystem::exists(restFile("broken")));
}

INSTANTIATE_TEST_SUITE_P(Providers, ProductXMLImportTest, portalix::test::bothProviders, portalix::test::providerName);

INSTANTIATE_TEST_SUITE_P(Providers, ProductXMLTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
