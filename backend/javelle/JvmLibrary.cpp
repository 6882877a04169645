// Finding and loading libjvm.
#include "backend/javelle/JvmLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "backend/javelle/CErr.h"

namespace javelle {

namespace fs = std::filesystem;

namespace {

std::optional<JvmLibrary> fromHandle(void* handle, std::string path)
{
    JvmLibrary lib;
    lib.createJavaVM = reinterpret_cast<JvmLibrary::CreateJavaVM>(dlsym(handle, "JNI_CreateJavaVM"));
    lib.getCreatedJavaVMs = reinterpret_cast<JvmLibrary::GetCreatedJavaVMs>(dlsym(handle, "JNI_GetCreatedJavaVMs"));
    if (!lib.createJavaVM || !lib.getCreatedJavaVMs)
        return std::nullopt;
    lib.path = std::move(path);
    return lib;
}

void addJdk(std::vector<fs::path>& candidates, const fs::path& home)
{
    candidates.push_back(home / "lib" / "server" / "libjvm.so");
    candidates.push_back(home / "jre" / "lib" / "server" / "libjvm.so");  // JDK 8 layout
}

std::vector<fs::path> candidatePaths()
{
    std::vector<fs::path> candidates;
    if (const char* home = std::getenv("JAVA_HOME"); home && *home)
        addJdk(candidates, home);
    addJdk(candidates, "/usr/lib/jvm/default-java");
    // The JDK of the java program on PATH: <jdk>/bin/java once links are resolved.
    if (const char* path = std::getenv("PATH")) {
        std::istringstream dirs(path);
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            if (dir.empty())
                continue;
            std::error_code ec;
            fs::path java = fs::canonical(fs::path(dir) / "java", ec);
            if (!ec) {
                addJdk(candidates, java.parent_path().parent_path());
                break;
            }
        }
    }
    return candidates;
}

JvmLibrary load()
{
    // A VM another component started has its library in the process already.
    if (auto lib = fromHandle(RTLD_DEFAULT, {}))
        return *lib;
    std::string tried;
    for (const auto& candidate : candidatePaths()) {
        std::error_code ec;
        if (!fs::exists(candidate, ec))
            continue;
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            tried += std::string(tried.empty() ? "" : "; ") + dlerror();
            continue;
        }
        if (auto lib = fromHandle(handle, candidate.string()))
            return *lib;
    }
    throw CErr("Java VM library libjvm.so not found (set JAVA_HOME to the JDK)" +
                   (tried.empty() ? std::string() : ": " + tried),
               kJavaFailure);
}

}  // namespace

const JvmLibrary& JvmLibrary::instance()
{
    // Loaded under the bridge lock by GetJNIEnv; the static itself needs no further guard.
    static std::optional<JvmLibrary> library;
    if (!library)
        library = load();
    return *library;
}

}  // namespace javelle
