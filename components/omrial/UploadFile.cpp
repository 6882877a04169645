/*
 * Turns the file name a browser sent into a plain leaf name, and writes an upload's bytes into a
 * folder under that name. The bytes go first into a new, randomly named temporary file in the same
 * folder, which is then renamed onto the target. On failure the temporary file is removed. Each OS
 * error is mapped by raiseFileError to one of five runtime error numbers.
 */
#include "components/omrial/UploadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/automation/Error.h"

namespace omrial {

namespace {

constexpr int32_t kBadFileName = 52;
constexpr int32_t kDiskFull = 61;
constexpr int32_t kPermissionDenied = 70;
constexpr int32_t kPathFileAccessError = 75;
constexpr int32_t kPathNotFound = 76;

[[noreturn]] void raiseFileError(int error, const std::string& source)
{
    // For example, ENOENT raises 76 (Path not found), and any errno not listed raises 75.
    switch (error) {
    case ENOENT: case ENOTDIR:
        throw platform::Error(kPathNotFound, source, "Path not found");
    case EACCES: case EPERM: case EROFS:
        throw platform::Error(kPermissionDenied, source, "Permission denied");
    case ENOSPC: case EDQUOT: case EFBIG:
        throw platform::Error(kDiskFull, source, "Disk full");
    case ENAMETOOLONG: case EINVAL:
        throw platform::Error(kBadFileName, source, "Bad file name or number");
    default:
        throw platform::Error(kPathFileAccessError, source, "Path/File access error");
    }
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, "\xC2\x80" to "\xC2\x9F" in UTF-8).
bool hasControlCharacter(std::string_view s)
{
    // For example, "a\tb" and "\xC2\x85" count as control characters, while "\xC3\xA9" does not.
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// The destructor closes the descriptor on every exit path, including a throw; setting fd to -1
// prevents that close.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string temporaryName()
{
    // Each thread has its own generator, seeded once from random_device.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char buf[40];
    // The name is 64 random bits written as 16 hex digits after a leading dot.
    std::snprintf(buf, sizeof buf, ".upload-%016llx.tmp", static_cast<unsigned long long>(random()));
    return buf;
}

}  // namespace

std::string uploadTargetName(std::string_view browserName, const std::string& source)
{
    std::string_view name = browserName;
    // Trailing separators are removed first, so "C:\dir\a.txt\" still yields "a.txt".
    while (!name.empty() && isSeparator(name.back()))
        name.remove_suffix(1);
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // A drive prefix with no separator after it is also removed: "C:a.txt" becomes "a.txt".
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        name.remove_prefix(2);
    // GetBaseName and GetExtensionName: split at the last point.
    std::string target;
    // For example, "a.tar.gz" gives the base "a.tar" and the extension "gz".
    size_t point = name.rfind('.');
    if (point == std::string_view::npos) {
        target = name;
    } else {
        std::string_view extension = name.substr(point + 1);
        target = name.substr(0, point);
        // An empty or all-space extension is dropped with its point: both "report." and "report. "
        // become "report".
        if (extension.find_first_not_of(' ') != std::string_view::npos)
            target += "." + std::string(extension);
    }
    // An empty name also fails this test, because find_first_not_of finds nothing in it.
    if (target.find_first_not_of(' ') == std::string::npos || target == "." || target == ".." ||
        hasControlCharacter(target))
        throw platform::Error(kBadFileName, source, "Bad file name or number");
    return target;
}

void writeUploadedFile(const std::string& folder, const std::string& name, std::string_view bytes,
                       const std::string& source)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || folder.find('\0') != std::string::npos)
        throw platform::Error(kBadFileName, source, "Bad file name or number");
    Fd dir;
    dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only a missing folder is created, and only one level deep; a missing parent makes mkdir fail
    // with ENOENT, which raises 76.
    if (dir.fd < 0 && errno == ENOENT) {
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            raiseFileError(errno, source);
        // The folder is reopened after mkdir, including when another writer created it first
        // (EEXIST).
        dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (dir.fd < 0)
        raiseFileError(errno, source);

    std::string temporary;
    Fd file;
    // O_EXCL never reuses an existing file and O_NOFOLLOW refuses a symbolic link; name clashes
    // are retried, and the tenth clash raises.
    for (int attempt = 0; file.fd < 0; ++attempt) {
        temporary = temporaryName();
        file.fd = ::openat(dir.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file.fd < 0 && (errno != EEXIST || attempt > 8))
            raiseFileError(errno, source);
    }
    int error = 0;
    for (size_t done = 0; done < bytes.size() && !error;) {
        ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; any other failure stops the loop and keeps its errno.
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += static_cast<size_t>(n);
    }
    // A failing close counts as a write error, but only when no earlier error was recorded.
    if (::close(file.fd) != 0 && !error)
        error = errno;
    file.fd = -1;
    // renameat replaces any existing file with the target name in that folder.
    if (!error && ::renameat(dir.fd, temporary.c_str(), dir.fd, name.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlinkat(dir.fd, temporary.c_str(), 0);
        raiseFileError(error, source);
    }
}

}  // namespace omrial
