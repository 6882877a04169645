// A small file system of a test's own, to fill: a tmpfs of a given size on a temporary
// folder, mounted in a mount namespace that the calling thread enters at the first use
// (with a user namespace of its own where the process is not root), so no other process
// sees it; processes the thread starts afterwards see it too. Unmounted and removed when
// the object goes. Where it cannot be made (no user namespaces, a process that already runs
// other threads and is not root), ok() is false and why() tells.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace portalix::test {

class SmallFileSystem {
public:
    explicit SmallFileSystem(size_t bytes)
    {
        if (!enterOwnMounts(m_why))
            return;
        std::string folder = (std::filesystem::temp_directory_path() / "portalix-small-XXXXXX").string();
        if (!mkdtemp(folder.data())) {
            m_why = "no temporary folder: " + std::string(std::strerror(errno));
            return;
        }
        m_folder = folder;
        std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            m_why = "mount of a tmpfs refused: " + std::string(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
        if (!m_folder.empty())
            ::rmdir(m_folder.c_str());
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool ok() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    const std::filesystem::path& folder() const { return m_folder; }

private:
    // Mounts made from now on stay in a namespace of this thread's own.
    static bool enterOwnMounts(std::string& why)
    {
        static thread_local std::string failed;
        static thread_local bool entered = false;
        if (entered || !failed.empty()) {
            why = failed;
            return entered;
        }
        uid_t uid = ::geteuid();
        gid_t gid = ::getegid();
        if (uid == 0) {
            if (::unshare(CLONE_NEWNS) != 0)
                failed = "no mount namespace: " + std::string(std::strerror(errno));
        } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            failed = "no user namespace: " + std::string(std::strerror(errno));
        } else if (!write("/proc/self/setgroups", "deny") ||
                   !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                   !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            failed = "the user namespace could not map this user: " + std::string(std::strerror(errno));
        }
        // Copies of the host's mounts that share its events would carry the tmpfs out.
        if (failed.empty() && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failed = "the mounts could not be made private: " + std::string(std::strerror(errno));
        entered = failed.empty();
        why = failed;
        return entered;
    }

    static bool write(const char* file, const std::string& text)
    {
        int fd = ::open(file, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        return written;
    }

    std::filesystem::path m_folder;
    std::string m_why;
    bool m_mounted = false;
};

}  // namespace portalix::test
