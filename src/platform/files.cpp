#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Our own code for an existing path that is not a regular file.
constexpr int ErrorNotRegularFile = -2;

thread_local int lastError = 0;

int fail(int code)
{
    lastError = code;
    return -1;
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
               return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
           });
}

} // namespace

int FileOpen(const std::string &path, int /*mode*/)
{
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; anything that is not
    // a regular file is refused before a byte is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(errno);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = S_ISDIR(st.st_mode) ? EISDIR : ErrorNotRegularFile;
        ::close(fd);
        return fail(code);
    }
    return fd;
}

std::int64_t FileSeek(int handle, std::int64_t offset, int origin)
{
    if (handle < 0)
        return -1;
    const int whence = origin == soFromEnd       ? SEEK_END
                       : origin == soFromCurrent ? SEEK_CUR
                                                 : SEEK_SET;
    const off_t position = ::lseek(handle, static_cast<off_t>(offset), whence);
    if (position < 0)
        return fail(errno);
    return position;
}

std::int64_t FileRead(int handle, void *buffer, std::int64_t count)
{
    if (handle < 0)
        return -1;
    auto *bytes = static_cast<char *>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(handle, bytes + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int FileCreate(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd < 0 ? fail(errno) : fd;
}

int FileCreateTemp(const std::string &nearPath, std::string &tempPath)
{
    const auto slash = nearPath.rfind('/');
    const std::string name = slash == std::string::npos ? nearPath : nearPath.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "" : nearPath.substr(0, slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    // mkostemp makes the file private; give it the permissions that a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        return fail(code);
    }
    tempPath = pattern;
    return fd;
}

std::int64_t FileWrite(int handle, const void *buffer, std::int64_t count)
{
    if (handle < 0)
        return -1;
    const auto *bytes = static_cast<const char *>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(handle, bytes + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            return fail(EIO);
        done += n;
    }
    return done;
}

bool FileClose(int handle)
{
    if (handle < 0)
        return false;
    if (::close(handle) != 0) {
        fail(errno);
        return false;
    }
    return true;
}

bool RenameFile(const std::string &oldPath, const std::string &newPath)
{
    if (::rename(oldPath.c_str(), newPath.c_str()) == 0)
        return true;
    fail(errno);
    return false;
}

bool DeleteFile(const std::string &path)
{
    if (::unlink(path.c_str()) == 0)
        return true;
    fail(errno);
    return false;
}

int GetLastError()
{
    return lastError;
}

std::string SysErrorMessage(int code)
{
    if (code == ErrorNotRegularFile)
        return "Not a regular file";
    return std::strerror(code);
}

std::string FindFileIgnoringCase(const std::string &path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT)
        return path;
    const auto slash = path.rfind('/');
    const std::string_view wanted = slash == std::string::npos
                                        ? std::string_view(path)
                                        : std::string_view(path).substr(slash + 1);
    DIR *dir = ::opendir(folderOf(path).c_str());
    if (dir == nullptr)
        return path;
    std::string best;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (equalIgnoringCase(name, wanted) && (best.empty() || name < best))
            best = name;
    }
    ::closedir(dir);
    if (best.empty())
        return path;
    return slash == std::string::npos ? best : path.substr(0, slash + 1) + best;
}
