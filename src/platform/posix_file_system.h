#pragma once

#include "platform/file_place.h"
#include "platform/file_system.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

/// The names in a folder, and each by its ASCII lower-case form.
struct NamesIgnoringCase
{
    std::unordered_set<std::string> exact;
    /// The lower-case form, and the first name of that form in byte order.
    std::unordered_map<std::string, std::string> byLowerCase;
};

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
    /// renameat with flags (RENAME_NOREPLACE, RENAME_EXCHANGE; 0 is renameat itself).
    virtual int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                          unsigned flags) = 0;
    virtual int linkat(int fromFolder, const char *from, int toFolder, const char *to,
                       int flags) = 0;
    virtual int fdatasync(int fd) = 0;
    virtual int unlinkat(int folder, const char *path, int flags) = 0;
    /// The names in a folder (without "." and ".."), or -1 and errno.
    virtual int listFolder(const char *path, std::vector<std::string> &names) = 0;
    /// The names in a folder; nullptr (and errno) when the folder cannot be read. Listed now,
    /// or once for the run where the file system keeps listings (RunFileSystem).
    virtual std::shared_ptr<const NamesIgnoringCase> namesIgnoringCase(const std::string &folder);
    /// Whether namesIgnoringCase gives a folder's names as listed once for the run, which then
    /// also tell whether a name exists.
    virtual bool keepsListings() { return false; }
    /// The process's file creation mask, read without changing it where /proc allows.
    virtual mode_t creationMask();
    /// The process's effective user and group.
    virtual std::pair<uid_t, gid_t> owner();
    /// The time now, as file times give it.
    virtual std::time_t now();
    /// The current folder, or -1 and errno.
    virtual int currentFolder(std::string &path);

    /// Whether the file system of fd, on device, may report lost writes only when a file is
    /// closed, as network file systems do (and as is assumed where it cannot be told). Asked
    /// of the system once per device.
    bool reportsAtClose(int fd, dev_t device);

private:
    std::mutex mutex_;
    std::vector<std::pair<dev_t, bool>> reportsAtClose_;
};

class WriteSystem;
/// The safe writer's steps (SystemWrites()) made through fs: for tests that make its calls
/// fail.
std::unique_ptr<WriteSystem> WritesThrough(FileSystem &fs);

/// Follows the chain of links that starts at path, as the system would, to its end: the first
/// name that is not a link or is not there at all (a dangling link's file would be made there).
/// Relative links are taken from the folder of the link that holds them.
FileResult EndOfLinks(const std::string &path, std::string &end, FileSystem &fs);

inline FileId IdOf(const struct stat &st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

/// What a regular file passes on to one that replaces it.
inline ExistingFile ExistingOf(const struct stat &st)
{
    ExistingFile file;
    file.id = IdOf(st);
    file.mode = st.st_mode;
    file.owner = st.st_uid;
    file.group = st.st_gid;
    return file;
}
