// Document loading, the batches' clock and their rest files.
#include "components/pellion/xmlimport/ImportFiles.h"

#include <cctype>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/win/Settings.h"

namespace pellion::xmlimport {

namespace fs = std::filesystem;

namespace {

constexpr const char* UnableToLoad = "Unable to load XML";

ImportClock& clockVariable()
{
    static ImportClock clock;
    return clock;
}

std::mutex& clockMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool isRemote(const std::string& location)
{
    return location.find("://") != std::string::npos || location.rfind("\\\\", 0) == 0 ||
           location.rfind("//", 0) == 0 || location.rfind("file:", 0) == 0;
}

}  // namespace

fs::path importFolder()
{
    std::string configured = platform::win::Settings::instance().readString(
        "HKLM\\SOFTWARE\\Nexaris\\Portalix\\Pellion", "XMLImportFolder", "");
    return platform::Trim(configured).empty() ? restFolder(platform::win::installDirectory().string())
                                              : fs::path(platform::Trim(configured));
}

fs::path restFolder(const std::string& installDirectory) { return fs::path(installDirectory) / "XMLDownload"; }

platform::xml::DomDocumentPtr loadDocument(const std::string& textOrLocation, bool isLocation, int32_t number,
                                           const std::string& source)
{
    auto document = platform::xml::DomDocument::create();
    document->async = false;
    document->setProperty("ServerHTTPRequest", platform::Variant(true));
    if (!isLocation) {
        if (!document->loadXML(textOrLocation))
            throw platform::Error(number, source, UnableToLoad);
        return document;
    }
    auto refuse = [&](const std::string& why) {
        throw platform::Error(number, source, std::string(UnableToLoad) + ": " + why + ": " + textOrLocation);
    };
    if (isRemote(textOrLocation))
        refuse("documents are read from local files only");
    std::error_code ec;
    fs::path folder = fs::canonical(importFolder(), ec);
    if (ec)
        refuse("the import folder " + importFolder().string() + " does not exist");
    fs::path given(textOrLocation);
    fs::path file = fs::canonical(given.is_absolute() ? given : folder / given, ec);
    if (ec || !fs::is_regular_file(file, ec))
        throw platform::Error(number, source, UnableToLoad);
    auto relative = file.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..")
        refuse("the file lies outside the import folder " + folder.string());
    if (!document->load(file.string()))
        throw platform::Error(number, source, UnableToLoad);
    return document;
}

std::chrono::steady_clock::time_point importNow()
{
    std::lock_guard lock(clockMutex());
    return clockVariable() ? clockVariable()() : std::chrono::steady_clock::now();
}

ScopedImportClock::ScopedImportClock(ImportClock clock)
{
    std::lock_guard lock(clockMutex());
    m_previous = std::exchange(clockVariable(), std::move(clock));
}

ScopedImportClock::~ScopedImportClock()
{
    std::lock_guard lock(clockMutex());
    clockVariable() = std::move(m_previous);
}

std::string safeFileNamePart(const std::string& runName)
{
    std::string safe;
    for (unsigned char c : runName)
        safe += (std::isalnum(c) || c == '-' || c == '_' || c == '.') ? static_cast<char>(c) : '_';
    if (!safe.empty() && safe.find_first_not_of('.') == std::string::npos)
        safe.assign(safe.size(), '_');
    return safe;
}

void replaceRestFile(const fs::path& file, const platform::xml::DomDocument& document, bool keep)
{
    if (keep) {
        document.save(file);  // written beside and renamed over the old file
        return;
    }
    std::error_code ec;
    if (fs::exists(file, ec) && !fs::remove(file, ec) && ec)
        throw platform::Error(70, "Pellion", "Permission denied: " + file.string());
}

}  // namespace pellion::xmlimport
