// ImportFiles: documents, rest files and the clock of the supplier XML imports.
#include "components/pellion/xmlimport/ImportFiles.h"

#include <cctype>
#include <mutex>

#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/win/Settings.h"
#include "platform/xml/ParseError.h"

namespace pellion::xmlimport {

namespace fs = std::filesystem;
using platform::Error;

namespace {

constexpr const char* Source = "Pellion.XMLImport";
constexpr size_t MaxNameBytes = 200;

// A location with a scheme ("http:", "file:", "ftp:" ...); one letter before the colon
// would be a drive, which names no local file here either.
bool isUrl(std::string_view location)
{
    size_t colon = location.find(':');
    if (colon == std::string_view::npos)
        return location.starts_with("//") || location.starts_with("\\\\");
    return true;
}

// The file named by `location` when it lies inside the import folder (symbolic links
// resolved); an empty path with `why` set otherwise. A file outside the folder gets the
// same answer as a missing one, so the answer tells nothing of the rest of the disk.
fs::path importFile(std::string_view location, std::string& why)
{
    std::error_code ec;
    fs::path folder = fs::canonical(ImportFolder(), ec);
    if (ec) {
        why = "The import folder " + ImportFolder().string() + " does not exist";
        return {};
    }
    why = "No such file in the import folder: " + std::string(location);
    fs::path named(location);
    fs::path file = fs::canonical(named.is_absolute() ? named : folder / named, ec);
    if (ec)
        return {};
    auto rel = file.lexically_relative(folder);
    if (rel.empty() || *rel.begin() == ".." || !fs::is_regular_file(file, ec))
        return {};
    why.clear();
    return file;
}

std::mutex clockMutex;
ImportClock clockOverride;

}  // namespace

fs::path ImportFolder()
{
    std::string configured = platform::win::Settings::instance().readString(
        "HKLM\\SOFTWARE\\Nexaris\\Portalix\\Pellion", "XMLImportFolder", "");
    configured = platform::Trim(configured);
    return configured.empty() ? RestFolder() : fs::path(configured);
}

fs::path RestFolder() { return platform::win::installDirectory() / "XMLDownload"; }

bool LoadImportDocument(platform::xml::DomDocument& document, std::string_view textOrLocation, bool isLocation)
{
    document.setProperty("ProhibitInternalSubset", platform::Variant(true));
    if (!isLocation)
        return document.loadXML(textOrLocation);
    std::string why;
    fs::path file = isUrl(textOrLocation) ? fs::path() : importFile(textOrLocation, why);
    if (file.empty()) {
        // An empty text never loads; parseError then holds the parser's reason, which
        // the refusal replaces with its own.
        document.loadXML("");
        auto error = document.parseError();
        error->reason = why.empty() ? "Only files of the import folder can be loaded: " + std::string(textOrLocation)
                                    : why;
        error->url = std::string(textOrLocation);
        error->errorCode = platform::xml::kFileNotFound;
        return false;
    }
    return document.load(file.string());
}

platform::xml::DomDocumentPtr LoadImportDocumentOrRaise(std::string_view textOrLocation, bool isLocation,
                                                        int32_t number, const std::string& source)
{
    auto document = platform::xml::DomDocument::create();
    document->async = false;
    document->setProperty("ServerHTTPRequest", platform::Variant(true));
    if (!LoadImportDocument(*document, textOrLocation, isLocation)) {
        const std::string reason = document->parseError()->reason;
        throw platform::Error(number, source, reason.empty() ? "Unable to load XML" : "Unable to load XML: " + reason);
    }
    return document;
}

std::string SafeFileNamePart(std::string_view name)
{
    std::string result;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool keep = c >= 0x80 || std::isalnum(c) || c == '-' || c == '_' || c == '.';
        result += keep ? static_cast<char>(c) : '_';
    }
    if (result.size() > MaxNameBytes) {
        size_t cut = MaxNameBytes;
        // Back off to the start of a character.
        while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80)
            --cut;
        result.resize(cut);
    }
    return result;
}

void WriteRestFile(const platform::xml::DomDocument& document, const fs::path& path, bool keep)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        throw Error(static_cast<int32_t>(0x80070003), Source,
                    "Cannot create the folder " + path.parent_path().string() + ": " + ec.message());
    if (keep) {
        // A link planted under the rest file's name is replaced, never written through.
        document.save(path, platform::xml::DomDocument::LinkHandling::Replace);
        return;
    }
    if (!fs::remove(path, ec) && ec)
        throw Error(static_cast<int32_t>(0x80070005), Source, "Cannot delete " + path.string() + ": " + ec.message());
}

void SetImportClock(ImportClock clock)
{
    std::lock_guard lock(clockMutex);
    clockOverride = std::move(clock);
}

std::chrono::steady_clock::time_point ImportClockNow()
{
    {
        std::lock_guard lock(clockMutex);
        if (clockOverride)
            return clockOverride();
    }
    return std::chrono::steady_clock::now();
}

}  // namespace pellion::xmlimport
