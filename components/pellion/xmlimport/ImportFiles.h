// What the supplier XML imports share: loading a document from its text or from a local
// file inside the import folder, the clock of the time-boxed batches, and the rest file
// that a batch leaves behind.
//
// Documents never come from the network: a location is a path of a local file inside the
// import folder (`XMLImportFolder` under HKLM\SOFTWARE\Nexaris\Portalix\Pellion, default
// the installation's folder "XMLDownload", where the batches write their rest files, so a
// rest file can be the document of the next run). Relative paths are taken inside that
// folder. DTDs and external entities are never loaded (platform/xml).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/xml/DomDocument.h"

namespace pellion::xmlimport {

// The folder that document locations must lie in.
std::filesystem::path importFolder();

// The folder of the rest files: the installation directory's "XMLDownload".
std::filesystem::path restFolder(const std::string& installDirectory);

// Loads the document from its text, or from the file that the location names. A document
// that does not parse or a file that is missing raises `number` with "Unable to load XML"
// from `source`; a location that is a URL or lies outside the import folder raises the
// same number with the reason added.
platform::xml::DomDocumentPtr loadDocument(const std::string& textOrLocation, bool isLocation, int32_t number,
                                           const std::string& source);

// The clock of the time boxes. Tests put their own in place (ScopedImportClock).
using ImportClock = std::function<std::chrono::steady_clock::time_point()>;
std::chrono::steady_clock::time_point importNow();

class ScopedImportClock {
public:
    explicit ScopedImportClock(ImportClock clock);
    ~ScopedImportClock();
    ScopedImportClock(const ScopedImportClock&) = delete;
    ScopedImportClock& operator=(const ScopedImportClock&) = delete;

private:
    ImportClock m_previous;
};

// A run name reduced to a safe part of a file name: letters, digits, '-', '_' and '.'
// stay, every other character becomes '_', and a name of dots only becomes underscores.
std::string safeFileNamePart(const std::string& runName);

// Deletes an earlier rest file and, when the document still holds elements, saves it in
// its place; the new file appears complete or not at all.
void replaceRestFile(const std::filesystem::path& file, const platform::xml::DomDocument& document, bool keep);

}  // namespace pellion::xmlimport
