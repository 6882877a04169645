// TUNSPSC's uploads: codes with their descriptions from the first sheet of a workbook or
// from an XML document checked against the installation's schema, each handed to
// StoreUNSPSCCode on one connection. Sources are local files inside the upload folder
// (`UploadFolder` under HKLM\SOFTWARE\Nexaris\Portalix\Pellion, default
// $PORTALIX_HOME/upload); URLs and paths elsewhere are refused before anything is read.
#include <filesystem>
#include <map>
#include <utility>

#include "components/pellion/catalog/CodeTables.h"
#include "components/pellion/catalog/SheetReader.h"
#include "components/pellion/catalog/TUNSPSC.h"
#include "components/support/ErrorHandling.h"
#include "components/support/MTS.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/win/Settings.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/DomNode.h"
#include "platform/xml/DomNodeList.h"
#include "platform/xml/ParseError.h"
#include "platform/xml/SchemaCache.h"

namespace pellion {

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr const char* XlsSource = "Pellion.UNSPSC.UploadFromXLS";
constexpr const char* XmlSource = "Pellion.UNSPSC.UploadFromXML";
// Every refusal in uploadSource raises this number.
constexpr int32_t PathFileAccessError = 75;
// Larger XML documents are refused before they are parsed.
constexpr uintmax_t MaxXmlBytes = 64ull << 20;

fs::path uploadFolder()
{
    std::string configured = win::Settings::instance().readString("HKLM\\SOFTWARE\\Nexaris\\Portalix\\Pellion",
                                                                   "UploadFolder", "");
    // A blank or whitespace-only setting falls back to the install directory's upload folder;
    // otherwise the trimmed value is used as given.
    return Trim(configured).empty() ? win::installDirectory() / "upload" : fs::path(Trim(configured));
}

// The file named by sFile when it is a local file inside the upload folder (symbolic links
// resolved); raises 75 naming the reason otherwise. A file outside the folder gets the
// answer of a missing one, so the answer tells nothing of the rest of the disk.
fs::path uploadSource(const std::string& sFile, const char* source)
{
    // The message always ends with the path exactly as the caller sent it.
    auto refuse = [&](const std::string& why) { throw Error(PathFileAccessError, source, why + ": " + sFile); };
    // URLs (any "://") and paths starting with a double backslash or a double slash are refused
    // from the raw text before the disk is touched.
    if (sFile.find("://") != std::string::npos || sFile.rfind("\\\\", 0) == 0 || sFile.rfind("//", 0) == 0)
        refuse("Uploads are read from local files only");
    std::error_code ec;
    // canonical fails when the folder is missing and resolves its links, so both sides of the
    // comparison below are real paths.
    fs::path folder = fs::canonical(uploadFolder(), ec);
    if (ec)
        refuse("The upload folder " + uploadFolder().string() + " does not exist");
    // A relative sFile is resolved against the process's current directory, not the upload folder,
    // and must exist.
    fs::path file = fs::canonical(fs::path(sFile), ec);
    if (ec)
        refuse("No such upload file");
    // With folder /srv/upload, the file /srv/other/a.xls gives ../other/a.xls and is refused;
    // paths with no common root give an empty result.
    auto rel = file.lexically_relative(folder);
    // The folder itself (relative path ".") and any subdirectory pass the first two tests but fail
    // is_regular_file.
    if (rel.empty() || *rel.begin() == ".." || !fs::is_regular_file(file, ec))
        refuse("No such upload file");
    return file;
}

void addRefused(Dictionary& refused, const std::string& code, int16_t result)
{
    // Stored codes are left out, and a code met twice keeps the result of its first refusal even
    // if a later row stores it.
    if (result != Stored && !refused.Exists(Variant(code)))
        refused.Add(Variant(code), Variant(result));
}

}  // namespace

ObjectPtr TUNSPSC::UploadFromXLS(const std::string& sFile, bool bOverwrite, bool bUpdCommodity)
{
    // Path refusals are raised before the try, so they cast no abort vote and skip Err_Raise.
    const fs::path file = uploadSource(sFile, XlsSource);
    std::vector<sheets::Cell> cells;
    try {
        cells = sheets::readFirstSheet(file);
    } catch (const sheets::SheetError& e) {
        // Unreadable and too-large workbooks raise directly, with no vote; any other sheet error
        // becomes an overflow with an abort vote.
        if (e.kind() == sheets::SheetError::Unreadable)
            throw Error(codes::eUnableToLoadXML, XlsSource, "Unable to load XLS");
        if (e.kind() == sheets::SheetError::TooLarge)
            throw Error(codes::eUnableToLoadXML, XlsSource, std::string("Unable to load XLS: ") + e.what());
        // Rows past the limit fail as an overflow, as an over-long sheet always has.
        support::MTS_SetAbort();
        // The overflow is thrown and caught at once so that it goes through Err_Raise like the
        // errors of the main loop.
        try {
            throw Error(err::Overflow, XlsSource, std::string("Overflow: ") + e.what());
        } catch (...) {
            support::Err_Raise(XlsSource);
            throw;
        }
    }
    try {
        if (cells.empty())
            throw Error(err::ObjectVariableNotSet, XlsSource, "The first sheet of the workbook is empty");
        // Bounds come from the cells present, so the sheet need not start at A1: cells in rows 3
        // to 10 from column C make row 3 the heading, with codes in C and descriptions in D.
        uint32_t firstRow = cells.front().row, lastRow = firstRow;
        uint32_t firstColumn = cells.front().column;
        for (const auto& cell : cells) {
            firstRow = std::min(firstRow, cell.row);
            lastRow = std::max(lastRow, cell.row);
            firstColumn = std::min(firstColumn, cell.column);
        }
        std::map<std::pair<uint32_t, uint32_t>, std::string> area;
        // Only the code and description columns are kept; their text is moved out of the cells.
        for (auto& cell : cells)
            if (cell.column == firstColumn || cell.column == firstColumn + 1)
                area[{cell.row, cell.column}] = std::move(cell.text);
        auto text = [&](uint32_t row, uint32_t column) {
            auto it = area.find({row, column});
            // A cell the sheet does not hold reads as empty text.
            return it == area.end() ? std::string() : it->second;
        };

        codes::ConnectionGuard cn(codes::OpenCatalogConnection(false));
        auto refused = Dictionary::create();
        // The heading row is skipped; rows whose code is blank are skipped too.
        for (uint32_t row = firstRow + 1; row <= lastRow; ++row) {
            std::string code = text(row, firstColumn);
            if (Trim(code).empty())
                continue;
            // The code goes in untrimmed, so surrounding spaces make it BadCode; the refusal is
            // keyed by the text as read.
            addRefused(*refused, code,
                       StoreUNSPSCCode(cn.get(), code, text(row, firstColumn + 1), bOverwrite, bUpdCommodity));
        }
        cn.close();
        // An empty dictionary means every code was stored.
        return refused;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise(XlsSource);
        throw;
    }
}

ObjectPtr TUNSPSC::UploadFromXML(const std::string& sFile, bool bOverwrite, bool bUpdCommodity)
{
    const fs::path file = uploadSource(sFile, XmlSource);
    std::error_code ec;
    // When the size cannot be read, ec is set and the file is refused the same way as one over the
    // limit.
    if (fs::file_size(file, ec) > MaxXmlBytes || ec)
        throw Error(codes::eUnableToLoadXML, XmlSource, "Unable to load XML");

    auto document = xml::DomDocument::create();
    // Load and size failures raise without an abort vote, before any connection is opened.
    if (!document->load(file.string()))
        throw Error(codes::eUnableToLoadXML, XmlSource, "Unable to load XML");

    auto schemas = std::make_shared<xml::SchemaCache>();
    {
        // Failures while creating the configuration object or asking it for the install directory
        // are not reworded as "Schema not found".
        ObjectPtr config = CreateObject("Traxis.Configuration");
        fs::path schema = fs::path(CStr(config->call("GetInstallDir"))) / "xmlschemas" / "UNSPSC_Schema.xml";
        try {
            if (!fs::is_regular_file(schema, ec))
                throw Error(codes::eUnableToLoadXML, XmlSource, "Schema not found");
            // The schema is registered under the empty namespace; any Error raised while adding it
            // is reported as "Schema not found".
            schemas->add("", schema);
        } catch (const Error&) {
            throw Error(codes::eUnableToLoadXML, XmlSource, "Schema not found");
        }
    }
    document->setSchemas(schemas);
    auto validation = document->validate();
    // The document is refused only when validation returns a result with a nonzero error code; its
    // reason becomes the message.
    if (validation && validation->errorCode != 0)
        throw Error(codes::eUnableToLoadXML, XmlSource, validation->reason);

    try {
        // UNSPSC_ITEM elements are found at any depth below the root.
        auto items = document->documentElement()->getElementsByTagName("UNSPSC_ITEM");
        codes::ConnectionGuard cn(codes::OpenCatalogConnection(false));
        auto refused = Dictionary::create();
        for (const auto& item : *items) {
            // The schema fixes the children: the code first, the description second.
            std::vector<xml::DomNodePtr> children;
            // Only element children are counted, so text and comment nodes between them do not
            // shift the code and description positions.
            for (auto child = item->firstChild(); child; child = child->nextSibling())
                if (child->nodeType() == xml::NodeType::Element)
                    children.push_back(child);
            // An item with no element child, or with a blank code, is skipped.
            std::string code = children.empty() ? "" : children[0]->text();
            if (Trim(code).empty())
                continue;
            // An item without a second element is stored with an empty description.
            std::string description = children.size() > 1 ? children[1]->text() : "";
            addRefused(*refused, code, StoreUNSPSCCode(cn.get(), code, description, bOverwrite, bUpdCommodity));
        }
        // The connection is closed only after every item; a raise part-way through goes to the
        // catch, which votes abort.
        cn.close();
        return refused;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise(XmlSource);
        throw;
    }
}

}  // namespace pellion
