// ImportFiles: what the supplier XML imports share about files and time: loading a
// supplier document from a text or from a file inside the import folder, the folder of
// the rest files and writing them whole, and the clock that time-boxes a run.
//
// The import folder is `XMLImportFolder` under HKLM\SOFTWARE\Nexaris\Portalix\Pellion,
// by default $PORTALIX_HOME/XMLDownload, the folder the rest files are written to, so a
// rest file can be the document of the next run. A document may name its DTD in a
// document type declaration, which is never read; one that declares anything itself
// (an internal subset, entities) is refused, and locations that are URLs are refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/xml/DomDocument.h"

namespace pellion::xmlimport {

std::filesystem::path ImportFolder();
// The installation's "XMLDownload" folder, where the rest files of the runs are kept.
std::filesystem::path RestFolder();

// Loads the document from `textOrLocation`: parses the text, or with `isLocation` reads
// the file it names (a path inside the import folder, absolute or relative to it).
// False when it cannot be loaded; the document's parseError() tells why.
bool LoadImportDocument(platform::xml::DomDocument& document, std::string_view textOrLocation, bool isLocation);

// The same, for callers that raise: a document that cannot be loaded raises `number` from
// `source` with "Unable to load XML" and the reason.
platform::xml::DomDocumentPtr LoadImportDocumentOrRaise(std::string_view textOrLocation, bool isLocation,
                                                        int32_t number, const std::string& source);

// The run name as part of a file name: letters, digits, '-', '_', '.' and non-ASCII
// characters are kept, every other character becomes '_' (so no separator can lead out
// of the folder), and the result is cut to 200 bytes, whole characters only.
std::string SafeFileNamePart(std::string_view name);

// The rest file `path`: the document is written to a new file that then replaces the
// old one (a symbolic link of that name included, never the file it points to), so a
// failed or interrupted write never leaves half a file; with `keep` False an old file
// (or link) is removed instead. Creates the folder when missing.
void WriteRestFile(const platform::xml::DomDocument& document, const std::filesystem::path& path, bool keep);

// The clock the time boxes read. Tests put their own in place; an empty function
// puts the steady clock back.
using ImportClock = std::function<std::chrono::steady_clock::time_point()>;
void SetImportClock(ImportClock clock);
std::chrono::steady_clock::time_point ImportClockNow();

// Puts a test's clock in place for its lifetime; the steady clock comes back after it.
class ScopedImportClock {
public:
    explicit ScopedImportClock(ImportClock clock) { SetImportClock(std::move(clock)); }
    ~ScopedImportClock() { SetImportClock({}); }
    ScopedImportClock(const ScopedImportClock&) = delete;
    ScopedImportClock& operator=(const ScopedImportClock&) = delete;
};

// A time limit counted from construction.
class TimeBox {
public:
    explicit TimeBox(std::chrono::duration<double> limit) : m_start(ImportClockNow()), m_limit(limit) {}
    // Whether the limit has been reached (elapsed time at or past it).
    bool used() const { return ImportClockNow() - m_start >= m_limit; }

private:
    std::chrono::steady_clock::time_point m_start;
    std::chrono::duration<double> m_limit;
};

}  // namespace pellion::xmlimport
