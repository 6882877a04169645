// SheetReader: .xlsx through libzip and libxml2's streaming reader, .xls through FreeXL.
#include "components/pellion/catalog/SheetReader.h"

#include <freexl.h>
#include <libxml/xmlreader.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

namespace pellion::sheets {

namespace {

// Every read failure that is not a size or row bound goes through here as an Unreadable
// SheetError; [[noreturn]] lets callers use it on paths that would otherwise need to return a
// value.
[[noreturn]] void unreadable(const std::string& why) { throw SheetError(SheetError::Unreadable, why); }

// ---- .xlsx ----

struct ZipCloser {
    // zip_discard closes the archive without writing anything back, which matches an archive
    // opened read-only.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// One part of the archive, unpacked; the declared size is not trusted, the read stops at the bound.
std::optional<std::string> readPart(zip_t* archive, const std::string& name, const Limits& limits)
{
    zip_stat_t st;
    zip_stat_init(&st);
    // A part the archive does not hold gives nullopt, so each caller chooses between an error
    // (workbook, relationships, sheet) and an empty result (shared strings).
    if (zip_stat(archive, name.c_str(), 0, &st) != 0)
        return std::nullopt;
    // The declared size is checked only when the archive supplies one, as an early refusal; the
    // loop below enforces the same bound on the bytes actually unpacked.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limits.maxPartBytes)
        throw SheetError(SheetError::TooLarge, "The workbook part " + name + " unpacks to more than " +
                                                   std::to_string(limits.maxPartBytes) + " bytes");
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(archive, name.c_str(), 0));
    if (!file)
        unreadable("The workbook part " + name + " cannot be opened");
    std::string data;
    char buffer[65536];
    for (;;) {
        zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        // A negative count from zip_fread is a read or decompression failure; zero marks the end
        // of the part.
        if (n < 0)
            unreadable("The workbook part " + name + " is damaged");
        if (n == 0)
            break;
        // Checked before appending, so data never grows past maxPartBytes: with the 64 MiB default
        // a part of exactly 67108864 bytes passes and one byte more throws.
        if (data.size() + static_cast<uint64_t>(n) > limits.maxPartBytes)
            throw SheetError(SheetError::TooLarge, "The workbook part " + name + " unpacks to more than " +
                                                       std::to_string(limits.maxPartBytes) + " bytes");
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}

struct ReaderCloser {
    void operator()(xmlTextReaderPtr r) const { xmlFreeTextReader(r); }
};

// A streaming reader over XML in memory: no network, no entity substitution, no DTD loading.
std::unique_ptr<xmlTextReader, ReaderCloser> xmlReader(const std::string& xml, const std::string& name)
{
    // The size is cast to int for libxml2, so maxPartBytes has to stay below INT_MAX for the whole
    // part to be handed over.
    std::unique_ptr<xmlTextReader, ReaderCloser> reader(
        xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), name.c_str(), nullptr, XML_PARSE_NONET));
    if (!reader)
        unreadable("The workbook part " + name + " cannot be read");
    return reader;
}

std::string localName(xmlTextReaderPtr r)
{
    const xmlChar* n = xmlTextReaderConstLocalName(r);
    // A null local name becomes "", so comparisons against element names simply fail.
    return n ? reinterpret_cast<const char*>(n) : "";
}

std::string attribute(xmlTextReaderPtr r, const char* name)
{
    // xmlTextReaderGetAttribute returns a copy the caller owns, hence the xmlFree once it is
    // copied into the string; a missing attribute gives "".
    xmlChar* v = xmlTextReaderGetAttribute(r, reinterpret_cast<const xmlChar*>(name));
    if (!v)
        return "";
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// Matching by namespace URI as well as local name finds r:id whatever prefix the document binds to
// that namespace.
std::string attributeNs(xmlTextReaderPtr r, const char* name, const char* ns)
{
    xmlChar* v = xmlTextReaderGetAttributeNs(r, reinterpret_cast<const xmlChar*>(name),
                                             reinterpret_cast<const xmlChar*>(ns));
    if (!v)
        return "";
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// Walks every node; `visit` sees each one. A parse error ends the read as unreadable.
template <typename Visit>
void walk(const std::string& xml, const std::string& name, Visit visit)
{
    auto reader = xmlReader(xml, name);
    int rc;
    // xmlTextReaderRead returns 1 for each node, 0 at the end and a negative value on a parse
    // error; the loop stops on either, and only the error raises.
    while ((rc = xmlTextReaderRead(reader.get())) == 1)
        visit(reader.get());
    if (rc < 0)
        unreadable("The workbook part " + name + " is not well-formed XML");
}

std::string textOf(xmlTextReaderPtr r)
{
    // The value points into the reader's own storage, so it is copied into a string before the
    // next read moves on.
    const xmlChar* v = xmlTextReaderConstValue(r);
    return v ? reinterpret_cast<const char*>(v) : "";
}

bool isText(int type)
{
    // Whitespace that libxml2 reports as significant is kept as text, so a value made only of
    // spaces is not lost.
    return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
           type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
}

const char* const RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The archive path of the first sheet in the workbook's order.
std::string firstSheetPath(zip_t* archive, const Limits& limits)
{
    auto workbook = readPart(archive, "xl/workbook.xml", limits);
    if (!workbook)
        unreadable("The workbook has no xl/workbook.xml");
    std::string relId;
    walk(*workbook, "xl/workbook.xml", [&](xmlTextReaderPtr r) {
        // Only the first sheet element counts; later ones leave relId alone because it is no
        // longer empty.
        if (relId.empty() && xmlTextReaderNodeType(r) == XML_READER_TYPE_ELEMENT && localName(r) == "sheet")
            relId = attributeNs(r, "id", RelNs);
    });
    if (relId.empty())
        unreadable("The workbook has no sheet");
    auto rels = readPart(archive, "xl/_rels/workbook.xml.rels", limits);
    if (!rels)
        unreadable("The workbook has no xl/_rels/workbook.xml.rels");
    std::string target;
    walk(*rels, "xl/_rels/workbook.xml.rels", [&](xmlTextReaderPtr r) {
        // The relationship is found by an exact match of its Id against the sheet's r:id.
        if (target.empty() && xmlTextReaderNodeType(r) == XML_READER_TYPE_ELEMENT &&
            localName(r) == "Relationship" && attribute(r, "Id") == relId)
            target = attribute(r, "Target");
    });
    // A target containing ".." or "://" is refused, so the sheet path stays a plain path inside
    // the archive.
    if (target.empty() || target.find("..") != std::string::npos || target.find("://") != std::string::npos)
        unreadable("The workbook's first sheet cannot be found");
    // A leading slash means a path from the archive root: "/xl/worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml", while a relative "worksheets/sheet1.xml" is resolved against xl/
    // to the same path.
    return target.front() == '/' ? target.substr(1) : "xl/" + target;
}

std::vector<std::string> sharedStrings(zip_t* archive, const Limits& limits)
{
    std::vector<std::string> strings;
    auto part = readPart(archive, "xl/sharedStrings.xml", limits);
    // A workbook without a shared strings part yields an empty list; any cell of type s then fails
    // the index check in readXlsx.
    if (!part)
        return strings;
    bool inItem = false, inText = false;
    // Depth of open rPh elements; t elements inside them hold phonetic readings and are kept out
    // of the string.
    int phonetic = 0;
    walk(*part, "xl/sharedStrings.xml", [&](xmlTextReaderPtr r) {
        int type = xmlTextReaderNodeType(r);
        if (type == XML_READER_TYPE_ELEMENT) {
            std::string n = localName(r);
            bool empty = xmlTextReaderIsEmptyElement(r);
            if (n == "si") {
                // Every si adds an entry, even an empty <si/>, so the vector index stays equal to
                // the shared string index that cells refer to.
                strings.emplace_back();
                inItem = !empty;
            } else if (n == "rPh" && !empty) {
                ++phonetic;
            } else if (n == "t" && inItem && !phonetic && !empty) {
                // Several t elements in one si, as in rich text runs, all append to the same
                // entry.
                inText = true;
            }
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            std::string n = localName(r);
            if (n == "si")
                inItem = false;
            else if (n == "rPh")
                --phonetic;
            else if (n == "t")
                inText = false;
        } else if (inText && isText(type)) {
            strings.back() += textOf(r);
        }
    });
    return strings;
}

// "C12" -> column 3, row 12; false when it is no cell reference.
bool parseReference(const std::string& ref, uint32_t& row, uint32_t& column)
{
    size_t i = 0;
    uint64_t col = 0;
    // Only upper-case letters, at most three: "C12" gives column 3, "AB7" gives 1*26+2 = 28,
    // "XFD1" gives (24*26+6)*26+4 = 16384; a fourth letter leaves i at 3 and from_chars then fails
    // on it.
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 3)
        col = col * 26 + static_cast<uint64_t>(ref[i++] - 'A' + 1);
    // No letters, or letters with nothing after them, is no reference.
    if (i == 0 || i == ref.size())
        return false;
    uint64_t r = 0;
    auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    // Row 0, a sign, trailing characters or a row above 2^32-1 reject the whole reference.
    if (ec != std::errc() || end != ref.data() + ref.size() || r == 0 || r > 0xFFFFFFFFu)
        return false;
    row = static_cast<uint32_t>(r);
    column = static_cast<uint32_t>(col);
    return true;
}

// A stored number as the cell shows it in the General format: whole numbers without a
// decimal part or exponent.
std::string numberText(const std::string& raw)
{
    double d = 0;
    // For an empty or non-numeric value, raw comes back unchanged; an empty one then gives an
    // empty text and the cell is skipped.
    auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), d);
    if (ec != std::errc() || end != raw.data() + raw.size())
        return raw;
    // Whole numbers under 1e15 print without decimals: "3.0" gives "3". 1e20 is whole but too
    // large and takes the %.15g path, giving "1e+20".
    if (std::floor(d) == d && std::fabs(d) < 1e15) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", d);
        return buffer;
    }
    char buffer[32];
    // Fifteen significant digits drop binary noise: "0.30000000000000004" shows as "0.3".
    std::snprintf(buffer, sizeof buffer, "%.15g", d);
    return buffer;
}

// Counts the text the cells hold; a sheet whose cells hold more than the bound stops.
class TextBudget {
public:
    explicit TextBudget(const Limits& limits) : m_limit(limits.maxTextBytes) {}
    void take(size_t bytes)
    {
        // The sum is compared after adding, so text totalling exactly maxTextBytes passes and one
        // more byte throws.
        m_used += bytes;
        if (m_used > m_limit)
            throw SheetError(SheetError::TooLarge, "The cells of the first sheet hold more than " +
                                                       std::to_string(m_limit) + " bytes of text");
    }

private:
    uint64_t m_limit;
    uint64_t m_used = 0;
};

void tooManyRows(const Limits& limits)
{
    throw SheetError(SheetError::TooManyRows,
                     "The sheet uses rows beyond row " + std::to_string(limits.maxRow));
}

std::vector<Cell> readXlsx(const std::filesystem::path& file, const Limits& limits)
{
    int error = 0;
    // ZIP_CHECKCONS asks libzip for extra consistency checks while opening; any open failure ends
    // as unreadable.
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive)
        unreadable("The workbook is no readable zip archive");
    // The sheet path and shared strings come first because the sheet's cells depend on both;
    // readPart bounds each part separately.
    const std::string sheetPath = firstSheetPath(archive.get(), limits);
    const std::vector<std::string> strings = sharedStrings(archive.get(), limits);
    auto sheet = readPart(archive.get(), sheetPath, limits);
    if (!sheet)
        unreadable("The workbook's first sheet is missing");

    std::vector<Cell> cells;
    TextBudget budget(limits);
    // Last row and column seen, so rows and cells lacking an r attribute continue from their
    // predecessor.
    uint32_t rowNumber = 0, columnNumber = 0;
    bool inCell = false, inValue = false, inInline = false, inText = false;
    std::string type, value;
    Cell current;
    walk(*sheet, sheetPath, [&](xmlTextReaderPtr r) {
        int nodeType = xmlTextReaderNodeType(r);
        if (nodeType == XML_READER_TYPE_ELEMENT) {
            std::string n = localName(r);
            bool empty = xmlTextReaderIsEmptyElement(r);
            if (n == "row") {
                std::string rn = attribute(r, "r");
                uint32_t parsed = 0;
                auto [end, ec] = std::from_chars(rn.data(), rn.data() + rn.size(), parsed);
                // A row with a missing or unparsable r is numbered one past the previous row;
                // resetting the column puts a reference-less first cell in column 1.
                rowNumber = (!rn.empty() && ec == std::errc() && end == rn.data() + rn.size()) ? parsed : rowNumber + 1;
                columnNumber = 0;
            } else if (n == "c") {
                std::string ref = attribute(r, "r");
                // A cell whose r is missing or no reference takes the next column of the current
                // row, e.g. the cell after C5 becomes row 5, column 4.
                if (ref.empty() || !parseReference(ref, current.row, current.column)) {
                    current.row = rowNumber;
                    current.column = columnNumber + 1;
                }
                rowNumber = current.row;
                columnNumber = current.column;
                type = attribute(r, "t");
                value.clear();
                // libxml2's reader reports no end tag for a self-closing <c/>, so inCell stays
                // false and such a cell, having no value, produces nothing.
                inCell = !empty;
            } else if (inCell && n == "v" && !empty) {
                inValue = true;
            } else if (inCell && n == "is" && !empty) {
                inInline = true;
            } else if (inInline && n == "t" && !empty) {
                inText = true;
            }
        } else if (nodeType == XML_READER_TYPE_END_ELEMENT) {
            std::string n = localName(r);
            if (n == "v") {
                inValue = false;
            } else if (n == "t") {
                inText = false;
            } else if (n == "is") {
                inInline = false;
            } else if (n == "c" && inCell) {
                inCell = false;
                std::string text;
                bool counted = false;
                if (type == "s") {
                    size_t index = 0;
                    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
                    if (ec != std::errc() || end != value.data() + value.size() || index >= strings.size())
                        unreadable("A cell refers to a shared string the workbook does not hold");
                    // Charged once per use, so one long shared string used by many cells counts
                    // each time.
                    budget.take(strings[index].size());  // before the copy is made
                    counted = true;
                    text = strings[index];
                } else if (type == "b") {
                    // Only "1" shows as TRUE; any other value, empty included, shows as FALSE.
                    text = value == "1" ? "TRUE" : "FALSE";
                } else if (type == "str" || type == "inlineStr" || type == "e") {
                    // Formula strings, inline strings and error codes keep their text as written;
                    // every other type, including n and cells without t, goes through numberText.
                    text = value;
                } else {
                    text = numberText(value);
                }
                // Empty text is dropped before the row check, so an empty cell beyond maxRow
                // raises nothing.
                if (!text.empty()) {
                    if (current.row > limits.maxRow)
                        tooManyRows(limits);
                    if (!counted)
                        budget.take(text.size());
                    current.text = std::move(text);
                    cells.push_back(current);
                }
            }
        } else if ((inValue || inText) && isText(nodeType)) {
            // Text of v or of an inline t collects in value; text split over several reader nodes
            // is joined.
            value += textOf(r);
        }
    });
    return cells;
}

// ---- .xls ----

struct XlsCloser {
    void operator()(const void* h) const { freexl_close(h); }
};

std::string xlsText(const FreeXL_CellValue& cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        // Integers print in full; doubles print with %.17g first and then go through numberText,
        // so 0.1 becomes "0.10000000000000001" and comes back as "0.1".
        return std::to_string(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return numberText([&] {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.17g", cell.value.double_value);
            return std::string(buffer);
        }());
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        // Text, dates and times are taken as the text FreeXL supplies; a null pointer gives "",
        // and the cell is then skipped like every other type that gives "".
        return cell.value.text_value ? cell.value.text_value : "";
    default:
        return "";
    }
}

std::vector<Cell> readXls(const std::filesystem::path& file, const Limits& limits)
{
    const void* raw = nullptr;
    // The unique_ptr is set up only after success, so a handle freexl_open leaves behind on
    // failure is closed here.
    if (freexl_open(file.c_str(), &raw) != FREEXL_OK) {
        if (raw)
            freexl_close(raw);
        unreadable("The workbook is no readable .xls file");
    }
    std::unique_ptr<const void, XlsCloser> handle(raw);
    unsigned int rows = 0;
    unsigned short columns = 0;
    // Worksheet 0 is the first; every position inside the reported dimensions is read, empty ones
    // included.
    if (freexl_select_active_worksheet(raw, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(raw, &rows, &columns) != FREEXL_OK)
        unreadable("The workbook's first sheet cannot be read");
    std::vector<Cell> cells;
    TextBudget budget(limits);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(raw, r, c, &value) != FREEXL_OK)
                unreadable("A cell of the first sheet cannot be read");
            std::string text = xlsText(value);
            if (text.empty())
                continue;
            // FreeXL counts rows and columns from 0, the cells from 1, hence the +1 in both the
            // bound check and the stored cell.
            if (r + 1 > limits.maxRow)
                tooManyRows(limits);
            budget.take(text.size());
            cells.push_back({r + 1, static_cast<uint32_t>(c) + 1, std::move(text)});
        }
    }
    return cells;
}

}  // namespace

std::vector<Cell> readFirstSheet(const std::filesystem::path& file, const Limits& limits)
{
    std::error_code ec;
    // The error_code overloads do not throw; a missing path or a directory ends here.
    if (!std::filesystem::is_regular_file(file, ec))
        unreadable("The workbook is no regular file");
    auto size = std::filesystem::file_size(file, ec);
    if (ec)
        unreadable("The workbook cannot be read");
    // The file on disk is held to the same bound as one unpacked part.
    if (size > limits.maxPartBytes)
        throw SheetError(SheetError::TooLarge, "The workbook is larger than " +
                                                   std::to_string(limits.maxPartBytes) + " bytes");
    unsigned char magic[4] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(magic), 4);
    // "PK" followed by bytes 3 and 4 is the header a zip archive begins with; the format is chosen
    // from these bytes, never from the extension.
    if (in.gcount() == 4 && magic[0] == 'P' && magic[1] == 'K' && magic[2] == 3 && magic[3] == 4)
        return readXlsx(file, limits);
    // These four bytes begin the compound document container that .xls files are stored in.
    if (in.gcount() == 4 && magic[0] == 0xD0 && magic[1] == 0xCF && magic[2] == 0x11 && magic[3] == 0xE0)
        return readXls(file, limits);
    // Files shorter than four bytes or starting with anything else end here.
    unreadable("The file is no workbook (.xlsx or .xls)");
}

}  // namespace pellion::sheets
