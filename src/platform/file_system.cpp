#include "platform/file_system.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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
    int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) override
    {
        return ::linkat(fromFolder, from, toFolder, to, flags);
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

FileSystem &RealFileSystem()
{
    static SystemFileSystem system;
    return system;
}

std::string SysErrorMessage(int code)
{
    switch (code) {
    case ErrorNotRegularFile:
        return "Not a regular file";
    case ErrorIsInputFile:
        return "It is an input file of this conversion";
    case ErrorIsSocket:
        return "Is a socket";
    case ErrorIsBlockDevice:
        return "Is a block device";
    case ErrorWrittenTwice:
        return "It is named for two outputs";
    case ErrorOther:
        return "Unknown error";
    default:
        return std::strerror(code);
    }
}

FileResult Failure(const std::string &path, int code)
{
    return {path, code, SysErrorMessage(code)};
}
