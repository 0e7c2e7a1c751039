#include "platform/posix_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

class SystemFileSystem final : public FileSystem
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
    int renameat(int fromFolder, const char *from, int toFolder, const char *to) override
    {
        return ::renameat(fromFolder, from, toFolder, to);
    }
    int unlinkat(int folder, const char *path, int flags) override
    {
        return ::unlinkat(folder, path, flags);
    }
    int listFolder(const char *path, std::vector<std::string> &names) override
    {
        DIR *dir = ::opendir(path);
        if (dir == nullptr)
            return -1;
        names.clear();
        errno = 0;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        const int code = errno;
        ::closedir(dir);
        errno = code;
        return code == 0 ? 0 : -1;
    }
};

} // namespace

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
        const auto type = static_cast<unsigned long>(st.f_type);
        reports = std::find(std::begin(local), std::end(local), type) == std::end(local);
    }
    reportsAtClose_.emplace_back(device, reports);
    return reports;
}

FileSystem &RealFileSystem()
{
    static SystemFileSystem system;
    return system;
}
