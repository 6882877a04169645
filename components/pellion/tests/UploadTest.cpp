// Classification uploads from workbooks and XML on the shared fixture: the workbooks are
// written here with libxlsxwriter (and libzip for hostile ones), the schema is the one the
// installation ships.
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "components/pellion/catalog/SheetReader.h"
#include "components/pellion/tests/TestValues.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr int32_t eUnableToLoad = static_cast<int32_t>(0x800400D5);

struct SheetCell {
    int row, column;  // from 0, as libxlsxwriter counts
    std::variant<std::string, double> value;
    double formulaResult = 0;  // a formula when the value is a text starting with "="
};

void writeXlsx(const fs::path& file, const std::vector<SheetCell>& cells)
{
    lxw_workbook* workbook = workbook_new(file.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    for (const auto& c : cells) {
        if (auto* text = std::get_if<std::string>(&c.value)) {
            if (!text->empty() && text->front() == '=')
                worksheet_write_formula_num(sheet, c.row, static_cast<lxw_col_t>(c.column), text->c_str(), nullptr,
                                            c.formulaResult);
            else
                worksheet_write_string(sheet, c.row, static_cast<lxw_col_t>(c.column), text->c_str(), nullptr);
        } else {
            worksheet_write_number(sheet, c.row, static_cast<lxw_col_t>(c.column), std::get<double>(c.value),
                                   nullptr);
        }
    }
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

// A zip of the given parts, deflated.
void writeZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& parts)
{
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, data] : parts) {
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

class UploadTest : public portalix::test::ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        folder = dbs.home() / "upload";
        fs::create_directories(folder);
        fs::create_directories(dbs.home() / "xmlschemas");
        fs::copy_file(fs::path(PELLION_SCHEMA_DIR) / "UNSPSC_Schema.xml",
                      dbs.home() / "xmlschemas" / "UNSPSC_Schema.xml", fs::copy_options::overwrite_existing);
        codesBefore = tables();
    }

    // Both tables the uploads write, as text.
    std::string tables()
    {
        std::string text;
        for (const auto& row : dbs.rows("catalog", "SELECT PARENTCODE, UNSPSCCODE, LEVELNUMBER, DESCRIPTION "
                                                   "FROM UNSPSCCODES ORDER BY PARENTCODE, UNSPSCCODE"))
            text += row + "\n";
        for (const auto& row : dbs.rows("catalog", "SELECT COMMODITYCODE, DESCRIPTION FROM COMMODITY "
                                                   "ORDER BY COMMODITYCODE"))
            text += row + "\n";
        return text;
    }

    Variant xls(const fs::path& file, bool overwrite = false, bool commodity = false)
    {
        return CreateObject("Pellion.TUNSPSC")->call("UploadFromXLS", file.string(), overwrite, commodity);
    }
    Variant xml(const fs::path& file, bool overwrite = false, bool commodity = false)
    {
        return CreateObject("Pellion.TUNSPSC")->call("UploadFromXML", file.string(), overwrite, commodity);
    }
    std::string description(const std::string& parent, const std::string& code)
    {
        return dbs.scalar("catalog", "SELECT DESCRIPTION FROM UNSPSCCODES WHERE PARENTCODE = '" + parent +
                                         "' AND UNSPSCCODE = '" + code + "'");
    }

    fs::path folder;
    std::string codesBefore;
};

TEST_F(UploadTest, WorkbookRowsFromTheUsedArea)
{
    // The used area starts at C3: row 3 is the header, column C the codes, D the descriptions.
    const fs::path file = folder / "codes.xlsx";
    writeXlsx(file, {
                        {2, 2, std::string("Code")}, {2, 3, std::string("Description")},
                        {3, 2, 10100000.0}, {3, 3, std::string("Parent still missing")},
                        {4, 2, std::string("10000000")}, {4, 3, std::string("Live animals")},
                        {5, 2, std::string("10100000")}, {5, 3, std::string("Live fish")},
                        {6, 2, std::string("  ")}, {6, 3, std::string("No code, skipped")},
                        {7, 2, std::string("=10000000+200000"), 10200000}, {7, 3, std::string("Live birds")},
                        {8, 2, std::string("1010X000")}, {8, 3, std::string("Bad")},
                        {9, 2, std::string("44120000")}, {9, 3, std::string("Office supplies")},
                        {10, 5, std::string("ignored column")},
                    });
    EXPECT_EQ(entries(xls(file, false, true)), "10100000=4;1010X000=1;44120000=2");
    EXPECT_EQ(description("", "10"), "Live animals");
    EXPECT_EQ(description("10", "10"), "Live fish");
    EXPECT_EQ(description("10", "20"), "Live birds");  // the formula's cached value
    EXPECT_EQ(description("44", "12"), "Office supplies");
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM COMMODITY WHERE COMMODITYCODE IN "
                                    "('10000000', '10100000', '10200000')"),
              "3");

    // Overwriting the same sheet changes the description of the existing code.
    EXPECT_EQ(entries(xls(file, true, true)), "1010X000=1");
    EXPECT_EQ(description("44", "12"), "Office supplies");
}

TEST_F(UploadTest, HeaderOnlyEmptyAndOverlongSheets)
{
    const fs::path header = folder / "header.xlsx";
    writeXlsx(header, {{0, 0, std::string("Code")}, {0, 1, std::string("Description")}});
    EXPECT_EQ(xls(header).as<Dictionary>()->Count(), 0);

    const fs::path empty = folder / "empty.xlsx";
    writeXlsx(empty, {});
    Error e = raised([&] { xls(empty); });
    EXPECT_EQ(e.number(), err::ObjectVariableNotSet);
    EXPECT_NE(e.description().find("The first sheet of the workbook is empty"), std::string::npos);

    const fs::path overlong = folder / "overlong.xlsx";
    writeXlsx(overlong, {{0, 0, std::string("Code")}, {1, 0, std::string("10000000")}, {40000, 0, std::string("x")}});
    e = raised([&] { xls(overlong); });
    EXPECT_EQ(e.number(), err::Overflow);
    EXPECT_EQ(tables(), codesBefore);
}

TEST_F(UploadTest, DamagedWorkbooksAreRefusedAndWriteNothing)
{
    const fs::path good = folder / "good.xlsx";
    writeXlsx(good, {{0, 0, std::string("Code")}, {1, 0, std::string("10000000")}});
    const auto size = fs::file_size(good);

    const fs::path truncated = folder / "truncated.xlsx";
    fs::copy_file(good, truncated);
    fs::resize_file(truncated, size / 2);

    const fs::path noise = folder / "noise.xlsx";
    std::ofstream(noise, std::ios::binary) << "PK\x03\x04 this is no archive at all";

    const fs::path xlsHeader = folder / "truncated.xls";
    std::ofstream(xlsHeader, std::ios::binary) << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)
                                               << std::string(300, '\0');

    const fs::path text = folder / "codes.csv";
    std::ofstream(text) << "Code;Description\n10000000;Live animals\n";

    const fs::path noSheet = folder / "nosheet.xlsx";
    writeZip(noSheet, {{"xl/workbook.xml", "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/"
                                           "2006/main'><sheets/></workbook>"}});

    for (const fs::path& file : {truncated, noise, xlsHeader, text, noSheet}) {
        Error e = raised([&] { xls(file); });
        EXPECT_EQ(e.number(), eUnableToLoad) << file;
        EXPECT_EQ(e.description(), "Unable to load XLS") << file;
    }
    EXPECT_EQ(tables(), codesBefore);
}

TEST_F(UploadTest, ZipBombIsReadWithinTheBound)
{
    const std::string rels =
        "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
        "<Relationship Id='rId1' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet'"
        " Target='worksheets/sheet1.xml'/></Relationships>";
    const std::string workbook =
        "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
        "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
        "<sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>";
    const std::string sheet = "<worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
                              "<sheetData><row r='1'><c r='A1' t='inlineStr'><is><t>Code</t></is></c></row>" +
                              std::string(8 << 20, ' ') + "</sheetData></worksheet>";
    const fs::path bomb = folder / "bomb.xlsx";
    writeZip(bomb, {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels},
                    {"xl/worksheets/sheet1.xml", sheet}});
    EXPECT_LT(fs::file_size(bomb), 100u << 10);

    pellion::sheets::Limits limits;
    limits.maxPartBytes = 1 << 20;
    try {
        pellion::sheets::readFirstSheet(bomb, limits);
        ADD_FAILURE() << "the bomb was read";
    } catch (const pellion::sheets::SheetError& e) {
        EXPECT_EQ(e.kind(), pellion::sheets::SheetError::TooLarge);
    }
    // Within the bound it is an ordinary sheet holding the header only.
    EXPECT_EQ(pellion::sheets::readFirstSheet(bomb).size(), 1u);
}

TEST_F(UploadTest, OneLongSharedStringInManyCellsIsRefusedWithinTheBound)
{
    const std::string rels =
        "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
        "<Relationship Id='rId1' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet'"
        " Target='worksheets/sheet1.xml'/></Relationships>";
    const std::string workbook =
        "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
        "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
        "<sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>";
    // One 9 MB shared string (the XML reader's text limit is 10 MB), used by 400 cells:
    // 3.6 GB once copied per cell.
    const std::string strings = "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><si><t>" +
                                std::string(9 << 20, 'x') + "</t></si></sst>";
    std::string rows;
    for (int r = 1; r <= 400; ++r)
        rows += "<row r='" + std::to_string(r) + "'><c r='B" + std::to_string(r) + "' t='s'><v>0</v></c></row>";
    const std::string sheet = "<worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
                              "<sheetData>" + rows + "</sheetData></worksheet>";
    const fs::path file = folder / "shared.xlsx";
    writeZip(file, {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels},
                    {"xl/sharedStrings.xml", strings}, {"xl/worksheets/sheet1.xml", sheet}});
    EXPECT_LT(fs::file_size(file), 1u << 20);

    Error e = raised([&] { xls(file); });
    EXPECT_EQ(e.number(), eUnableToLoad);
    EXPECT_NE(e.description().find("Unable to load XLS: The cells of the first sheet hold more than"),
              std::string::npos)
        << e.description();
    EXPECT_EQ(tables(), codesBefore);
}

TEST_F(UploadTest, SourcesOutsideTheUploadFolderAreRefused)
{
    const fs::path outside = dbs.home() / "codes.xlsx";
    writeXlsx(outside, {{0, 0, std::string("Code")}, {1, 0, std::string("10000000")}});
    fs::create_symlink(outside, folder / "link.xlsx");
    for (const std::string& source : {outside.string(), (folder / "link.xlsx").string(),
                                      (folder / ".." / "codes.xlsx").string(), std::string("http://example.invalid/a.xml"),
                                      (folder / "missing.xlsx").string()}) {
        EXPECT_EQ(raised([&] { xls(source); }).number(), 75) << source;
        Error e = raised([&] { xml(source); });
        EXPECT_EQ(e.number(), 75) << source;
        // A file outside the folder gets the answer of a missing one.
        if (source.find("://") == std::string::npos) {
            EXPECT_NE(e.description().find("No such upload file"), std::string::npos) << e.description();
            EXPECT_EQ(e.description().find("outside"), std::string::npos) << e.description();
        }
    }
    EXPECT_EQ(tables(), codesBefore);
}

TEST_F(UploadTest, XmlDocuments)
{
    const fs::path good = folder / "codes.xml";
    std::ofstream(good) << "<?xml version='1.0'?>\n<UNSPSC_LIST>\n"
                           "  <UNSPSC_ITEM><CODE>10000000</CODE><DESCRIPTION>Live animals</DESCRIPTION></UNSPSC_ITEM>\n"
                           "  <UNSPSC_ITEM><CODE> </CODE><DESCRIPTION>skipped</DESCRIPTION></UNSPSC_ITEM>\n"
                           "  <UNSPSC_ITEM><CODE>10100000</CODE><DESCRIPTION>Live fish</DESCRIPTION></UNSPSC_ITEM>\n"
                           "  <UNSPSC_ITEM><CODE>441217</CODE><DESCRIPTION>short</DESCRIPTION></UNSPSC_ITEM>\n"
                           "</UNSPSC_LIST>\n";
    EXPECT_EQ(entries(xml(good, false, true)), "441217=1");
    EXPECT_EQ(description("10", "10"), "Live fish");
    EXPECT_EQ(dbs.scalar("catalog", "SELECT DESCRIPTION FROM COMMODITY WHERE COMMODITYCODE = '10100000'"), "Live fish");

    const fs::path none = folder / "none.xml";
    std::ofstream(none) << "<UNSPSC_LIST/>";
    EXPECT_EQ(xml(none).as<Dictionary>()->Count(), 0);

    // A document type that names a DTD the installation lacks: the DTD is not read.
    const fs::path typed = folder / "typed.xml";
    std::ofstream(typed) << "<?xml version='1.0'?>\n<!DOCTYPE UNSPSC_LIST SYSTEM 'unspsc.dtd'>\n<UNSPSC_LIST>"
                            "<UNSPSC_ITEM><CODE>12000000</CODE><DESCRIPTION>Chemicals</DESCRIPTION></UNSPSC_ITEM>"
                            "</UNSPSC_LIST>";
    EXPECT_EQ(entries(xml(typed)), "");
    EXPECT_NE(tables().find("Chemicals"), std::string::npos);

    const std::string before = tables();
    const fs::path invalid = folder / "invalid.xml";
    std::ofstream(invalid) << "<UNSPSC_LIST><UNSPSC_ITEM><CODE>11000000</CODE><DESCRIPTION>x</DESCRIPTION>"
                              "</UNSPSC_ITEM><UNSPSC_ITEM><DESCRIPTION>no code</DESCRIPTION></UNSPSC_ITEM>"
                              "</UNSPSC_LIST>";
    Error e = raised([&] { xml(invalid); });
    EXPECT_EQ(e.number(), eUnableToLoad);
    EXPECT_NE(e.description().find("DESCRIPTION"), std::string::npos) << e.description();
    EXPECT_EQ(tables(), before);

    const fs::path malformed = folder / "malformed.xml";
    std::ofstream(malformed) << "<UNSPSC_LIST><UNSPSC_ITEM>";
    e = raised([&] { xml(malformed); });
    EXPECT_EQ(e.number(), eUnableToLoad);
    EXPECT_EQ(e.description(), "Unable to load XML");

    fs::remove(dbs.home() / "xmlschemas" / "UNSPSC_Schema.xml");
    e = raised([&] { xml(good); });
    EXPECT_EQ(e.number(), eUnableToLoad);
    EXPECT_EQ(e.description(), "Schema not found");
    EXPECT_EQ(tables(), before);
}

}  // namespace
