#pragma once

#include "platform/posix_file_system.h"

#include <array>
#include <cstddef>
#include <limits>
#include <optional>

/// The real file system, but any call can be made to fail, reads can come in pieces and the
/// disk can fill up: faults that tests arrange without a child process, another user or a
/// file size limit.
class FaultyFileSystem final : public FileSystem
{
public:
    enum class Call {
        Open,
        Close,
        Fstat,
        Fstatfs,
        Fstatat,
        Read,
        Writev,
        Lseek,
        Fcntl,
        Fchmod,
        Fchown,
        Readlink,
        Rename, // renameat and renameat2 alike
        Link,
        Sync,
        Unlink,
        List,
        Count_
    };

    /// The nth call of its kind from now on (1 for the next) fails with code, once.
    void fail(Call call, int code, int nth = 1);
    /// How many calls of a kind were made.
    int calls(Call call) const { return counts_[index(call)]; }
    /// Descriptors opened and not closed again.
    int openDescriptors() const { return opened_ - closed_; }

    /// Each read delivers at most this many bytes.
    std::size_t readPiece = std::numeric_limits<std::size_t>::max();
    /// Reads deliver this many bytes in all, then nothing: the file shrank.
    std::size_t readBytesLeft = std::numeric_limits<std::size_t>::max();
    /// Writes fail with ENOSPC once this many bytes have been written in all.
    std::size_t diskSpace = std::numeric_limits<std::size_t>::max();

    int openat(int folder, const char *path, int flags, mode_t mode) override;
    int close(int fd) override;
    int fstat(int fd, struct stat *st) override;
    int fstatfs(int fd, struct statfs *st) override;
    int fstatat(int folder, const char *path, struct stat *st, int flags) override;
    ssize_t read(int fd, void *buffer, std::size_t count) override;
    ssize_t writev(int fd, const iovec *parts, int count) override;
    off_t lseek(int fd, off_t offset, int whence) override;
    int fcntl(int fd, int command, int argument) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    ssize_t readlinkat(int folder, const char *path, char *buffer, std::size_t size) override;
    int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                  unsigned flags) override;
    int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) override;
    int fdatasync(int fd) override;
    int unlinkat(int folder, const char *path, int flags) override;
    int listFolder(const char *path, std::vector<std::string> &names) override;
    /// The process's mask as the system has it now (read outside the counted calls), or mask.
    mode_t creationMask() override;

    /// The file creation mask that the writer is told, where set.
    std::optional<mode_t> mask;

private:
    static std::size_t index(Call call) { return static_cast<std::size_t>(call); }
    /// Counts the call; true when it is to fail (errno is then set).
    bool failing(Call call);

    static constexpr std::size_t Kinds = static_cast<std::size_t>(Call::Count_);
    std::array<int, Kinds> counts_{};
    std::array<int, Kinds> failAt_{}; // the count at which the call fails; 0: none
    std::array<int, Kinds> failCode_{};
    int opened_ = 0;
    int closed_ = 0;
};
