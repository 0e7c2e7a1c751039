#pragma once

#include "platform/file_system.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <utility>
#include <vector>

/// The system calls that the file routines make, behind one interface, so that tests can make
/// any of them fail (a short read, a full disk, a failing rename) without touching the system.
/// Every call behaves as its POSIX namesake: -1 and errno on failure.
class FileSystem
{
public:
    virtual ~FileSystem() = default;

    virtual int openat(int folder, const char *path, int flags, mode_t mode) = 0;
    virtual int close(int fd) = 0;
    virtual int fstat(int fd, struct stat *st) = 0;
    virtual int fstatfs(int fd, struct statfs *st) = 0;
    virtual int fstatat(int folder, const char *path, struct stat *st, int flags) = 0;
    virtual ssize_t read(int fd, void *buffer, std::size_t count) = 0;
    virtual ssize_t writev(int fd, const iovec *parts, int count) = 0;
    virtual off_t lseek(int fd, off_t offset, int whence) = 0;
    virtual int fcntl(int fd, int command, int argument) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
    virtual ssize_t readlinkat(int folder, const char *path, char *buffer, std::size_t size) = 0;
    virtual int renameat(int fromFolder, const char *from, int toFolder, const char *to) = 0;
    virtual int unlinkat(int folder, const char *path, int flags) = 0;
    /// The names in a folder (without "." and ".."), or -1 and errno.
    virtual int listFolder(const char *path, std::vector<std::string> &names) = 0;

    /// Whether the file system of fd, on device, may report lost writes only when a file is
    /// closed, as network file systems do (and as is assumed where it cannot be told). Asked
    /// of the system once per device.
    bool reportsAtClose(int fd, dev_t device);

private:
    std::mutex mutex_;
    std::vector<std::pair<dev_t, bool>> reportsAtClose_;
};

inline FileId IdOf(const struct stat &st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
