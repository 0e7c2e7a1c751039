/*
 * Carries the FileSystem interface to the Linux system calls. SystemFileSystem forwards the calls,
 * and KeptListings adds a store of folder listings on top. The base class's own methods are built
 * on the virtual calls (namesIgnoringCase on listFolder, reportsAtClose on fstatfs, creationMask
 * on openat and read), so a replaced call takes effect in them too. RealFileSystem and
 * RunFileSystem hand out two process-wide objects, each with its own remembered answers.
 */
#include "platform/posix_file_system.h"

#include "platform/file_names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

class SystemFileSystem : public FileSystem
{
public:
    int openat(int folder, const char *path, int flags, mode_t mode) override
    {
        return ::openat(folder, path, flags, mode);
    }
    int close(int fd) override { return ::close(fd); }
    int fstat(int fd, struct stat *st) override { return ::fstat(fd, st); }
    int fstatfs(int fd, struct statfs *st) override { return ::fstatfs(fd, st); }
    int fstatat(int folder, const char *path, struct stat *st, int flags) override
    {
        return ::fstatat(folder, path, st, flags);
    }
    ssize_t read(int fd, void *buffer, std::size_t count) override
    {
        return ::read(fd, buffer, count);
    }
    ssize_t writev(int fd, const iovec *parts, int count) override
    {
        return ::writev(fd, parts, count);
    }
    off_t lseek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }
    int fcntl(int fd, int command, int argument) override { return ::fcntl(fd, command, argument); }
    int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    int fchown(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }
    ssize_t readlinkat(int folder, const char *path, char *buffer, std::size_t size) override
    {
        return ::readlinkat(folder, path, buffer, size);
    }
    int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                  unsigned flags) override
    {
        // A plain rename does not depend on renameat2, which older kernels lack.
        if (flags == 0)
            return ::renameat(fromFolder, from, toFolder, to);
        return ::renameat2(fromFolder, from, toFolder, to, flags);
    }
    int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) override
    {
        return ::linkat(fromFolder, from, toFolder, to, flags);
    }
    int fdatasync(int fd) override { return ::fdatasync(fd); }
    int unlinkat(int folder, const char *path, int flags) override
    {
        return ::unlinkat(folder, path, flags);
    }
    // Read once: the process does not change them.
    mode_t creationMask() override
    {
        // The qualified name reaches the base version directly; an unqualified call would be
        // virtual and come back here.
        static const mode_t mask = FileSystem::creationMask();
        return mask;
    }
    std::pair<uid_t, gid_t> owner() override
    {
        static const std::pair<uid_t, gid_t> user = FileSystem::owner();
        return user;
    }
    int listFolder(const char *path, std::vector<std::string> &names) override
    {
        DIR *dir = ::opendir(path);
        if (dir == nullptr)
            return -1;
        names.clear();
        // readdir returns null both at the end and on failure; with errno cleared first, a nonzero
        // value afterwards means failure. names may then hold part of the folder.
        errno = 0;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        // Saved because closedir may change errno, which the caller reads.
        const int code = errno;
        ::closedir(dir);
        errno = code;
        return code == 0 ? 0 : -1;
    }
};

/// The system, listing each folder once: for a run, which takes the names of a folder not to
/// change while it reads.
class KeptListings final : public SystemFileSystem
{
public:
    bool keepsListings() override { return true; }
    std::shared_ptr<const NamesIgnoringCase> namesIgnoringCase(const std::string &folder) override
    {
        // Held while the folder is listed too, so threads asking for the same folder at once cause
        // one listing, and the later ones find it kept.
        const std::lock_guard lock(mutex_);
        if (const auto kept = kept_.find(folder); kept != kept_.end())
            return kept->second;
        auto names = FileSystem::namesIgnoringCase(folder);
        // A failed listing is not kept, so the next request tries the folder again. The key is the
        // folder as spelled: "a" and "./a" are listed separately.
        if (names != nullptr)
            kept_.emplace(folder, names);
        return names;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const NamesIgnoringCase>> kept_;
};

} // namespace

std::shared_ptr<const NamesIgnoringCase> FileSystem::namesIgnoringCase(const std::string &folder)
{
    std::vector<std::string> names;
    if (listFolder(folder.c_str(), names) != 0)
        return nullptr;
    auto index = std::make_shared<NamesIgnoringCase>();
    for (std::string &name : names) {
        // Makes the result independent of the order in which the folder is listed. If "aB" comes
        // before "Ab", "ab" first maps to "aB", then to "Ab", which is smaller in byte order. name
        // is copied here, since it is still compared below and moved into exact last.
        const auto [at, added] = index->byLowerCase.try_emplace(AsciiLowerCase(name), name);
        if (!added && name < at->second)
            at->second = name;
        index->exact.insert(std::move(name));
    }
    return index;
}

bool FileSystem::reportsAtClose(int fd, dev_t device)
{
    const std::lock_guard lock(mutex_);
    for (const auto &[seen, reports] : reportsAtClose_) {
        if (seen == device)
            return reports;
    }
    struct statfs st
    {
    };
    // Stays true when fstatfs fails, and that answer is remembered for the device as well.
    bool reports = true;
    if (fstatfs(fd, &st) == 0) {
        // The local file systems, whose close writes nothing back.
        constexpr unsigned long local[] = {
            0xEF53,     // ext2, ext3, ext4
            0x58465342, // xfs
            0x9123683E, // btrfs
            0x01021994, // tmpfs
            0x858458f6, // ramfs
            0xF2F52010, // f2fs
            0x794c7630, // overlayfs
            0x4d44,     // vfat
            0x2011BAB0, // exfat
            0xca451a4e, // bcachefs
            0x2FC12FC1, // zfs
        };
        // f_type may be signed; as unsigned, a value with the top bit set, such as 0x9123683E,
        // still matches where long has 32 bits.
        const auto type = static_cast<unsigned long>(st.f_type);
        reports = std::find(std::begin(local), std::end(local), type) == std::end(local);
    }
    reportsAtClose_.emplace_back(device, reports);
    return reports;
}

mode_t FileSystem::creationMask()
{
    const int fd = openat(AT_FDCWD, "/proc/self/status", O_RDONLY | O_CLOEXEC, 0);
    if (fd >= 0) {
        std::string status;
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            status.append(buffer, static_cast<std::size_t>(n));
        close(fd);
        // The leading newline ties the match to the start of a line. The value is octal: "0022" is
        // read as 18, the mode bits 022.
        const std::size_t at = status.find("\nUmask:");
        unsigned value = 0;
        if (at != std::string::npos && std::sscanf(status.c_str() + at, "\nUmask: %o", &value) == 1)
            return static_cast<mode_t>(value);
    }
    // umask gives the current mask only by setting a new one, so the old one is put back at once.
    const mode_t old = ::umask(0);
    ::umask(old);
    return old;
}

std::pair<uid_t, gid_t> FileSystem::owner()
{
    return {::geteuid(), ::getegid()};
}

std::time_t FileSystem::now()
{
    return std::time(nullptr);
}

int FileSystem::currentFolder(std::string &path)
{
    std::vector<char> folder(4096);
    // ERANGE means the buffer is too small: it doubles, from 4096 to 8192 and so on, until the
    // path fits. Other errors end the search.
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE)
            return -1;
        folder.resize(2 * folder.size());
    }
    path = folder.data();
    return 0;
}

// end is set on success alone, and a failure names the path asked for, not the link in the chain
// where it arose.
FileResult EndOfLinks(const std::string &path, std::string &end, FileSystem &fs)
{
    constexpr int MaxLinks = 40; // as the system follows them
    std::string current = path;
    for (int links = 0; links < MaxLinks; ++links) {
        char buffer[PATH_MAX];
        const ssize_t length = fs.readlinkat(AT_FDCWD, current.c_str(), buffer, sizeof buffer);
        // Not a link, or nothing at all: the chain ends.
        if (length < 0 && (errno == EINVAL || errno == ENOENT)) {
            end = current;
            return {};
        }
        if (length < 0)
            return Failure(path, errno);
        // readlinkat cuts a long target without an error, so a full buffer may hold just part of
        // it and is refused.
        if (static_cast<std::size_t>(length) == sizeof buffer)
            return Failure(path, ENAMETOOLONG);
        const std::string link(buffer, static_cast<std::size_t>(length));
        // With /out/a.dat linking to b.dat and FolderOf giving /out, the next name is /out/b.dat.
        // Any ".." in a target is kept for the system to resolve.
        current = link.starts_with('/') ? link : FolderOf(current) + "/" + link;
    }
    // Two links that point at each other end up here after 40 lookups.
    return Failure(path, ELOOP);
}

FileSystem &RealFileSystem()
{
    static SystemFileSystem system;
    return system;
}

FileSystem &RunFileSystem()
{
    // Lives until the process ends, and nothing removes a kept listing, so names added to a folder
    // after its listing are not seen through this object.
    static KeptListings system;
    return system;
}
