#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Our own code for an existing path that is not a regular file.
constexpr int ErrorNotRegularFile = -2;

thread_local int lastError = 0;

/// Files opened for reading have a fixed size that FileOpen already measured, so their size
/// and position are kept here: seeking costs no call into the system, and reading is one
/// positioned read.
struct ReadFile
{
    bool open = false;
    std::int64_t size = 0;
    std::int64_t position = 0;
};
std::array<ReadFile, 1024> readFiles;

/// A path as the system calls take it. The temporary name of an output file may make a path
/// that the system cannot take whole although the output's own path is fine; such a path is
/// split: its folder is opened and the file name is used relative to it.
class PathAt
{
public:
    explicit PathAt(const std::string &path)
    {
        if (path.size() < PATH_MAX)
            return;
        const auto slash = path.rfind('/');
        if (slash == std::string::npos)
            return;
        folder_ = ::open(slash == 0 ? "/" : path.substr(0, slash).c_str(),
                         O_PATH | O_DIRECTORY | O_CLOEXEC);
        name_ = path.c_str() + slash + 1;
    }
    ~PathAt()
    {
        if (folder_ >= 0)
            ::close(folder_);
    }
    PathAt(const PathAt &) = delete;
    PathAt &operator=(const PathAt &) = delete;

    int folder() const { return folder_; }
    const char *name(const std::string &path) const { return name_ ? name_ : path.c_str(); }

private:
    int folder_ = AT_FDCWD;
    const char *name_ = nullptr;
};

/// Output files being written: the hidden name of each, or an empty name for a file that has
/// none yet.
std::array<std::string, 1024> pendingNames;
std::array<bool, 1024> pendingFiles{};

/// The path through which a file without a name can be given one.
std::string procPath(int handle)
{
    return "/proc/self/fd/" + std::to_string(handle);
}

bool renamePath(const std::string &oldPath, const std::string &newPath)
{
    const PathAt from(oldPath);
    const PathAt to(newPath);
    return ::renameat(from.folder(), from.name(oldPath), to.folder(), to.name(newPath)) == 0;
}

void removePath(const std::string &path)
{
    const PathAt at(path);
    ::unlinkat(at.folder(), at.name(path), 0);
}

/// Makes a new file under a short hidden name in the folder of nearPath: created by create
/// (which returns -1 with errno EEXIST when the name is taken, and is then tried with another
/// name). Stores the name in tempPath; returns what create returned.
template<typename Create>
int makeUniqueName(const std::string &nearPath, std::string &tempPath, Create create)
{
    const auto slash = nearPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : nearPath.substr(0, slash + 1);
    // A short hidden name, so that a file name of any allowed length still leaves room for it,
    // unique to this process and attempt. O_EXCL makes sure no existing file is ever opened;
    // the permissions follow the umask as with any new file.
    static std::uint64_t attempt = 0;
    for (int tries = 0; tries < 100; ++tries) {
        static const auto process = static_cast<std::uint64_t>(::getpid());
        const std::uint64_t tag =
            process * 1000003u + ++attempt + static_cast<std::uint64_t>(::time(nullptr));
        std::string candidate = folder + ".trelk" + std::to_string(tag % 100000000) + ".tmp";
        const int fd = create(candidate);
        if (fd >= 0) {
            tempPath = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

ReadFile *readFile(int handle)
{
    if (handle < 0 || handle >= static_cast<int>(readFiles.size()))
        return nullptr;
    ReadFile &file = readFiles[static_cast<std::size_t>(handle)];
    return file.open ? &file : nullptr;
}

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
    if (fd < static_cast<int>(readFiles.size()))
        readFiles[static_cast<std::size_t>(fd)] = {true, st.st_size, 0};
    return fd;
}

std::int64_t FileSeek(int handle, std::int64_t offset, int origin)
{
    if (handle < 0)
        return -1;
    if (ReadFile *file = readFile(handle)) {
        const std::int64_t base = origin == soFromEnd       ? file->size
                                  : origin == soFromCurrent ? file->position
                                                            : 0;
        if (base + offset < 0)
            return fail(EINVAL);
        file->position = base + offset;
        return file->position;
    }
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
    ReadFile *file = readFile(handle);
    std::int64_t done = 0;
    while (done < count) {
        const auto wanted = static_cast<size_t>(count - done);
        const ssize_t n = file ? ::pread(handle, bytes + done, wanted, file->position + done)
                               : ::read(handle, bytes + done, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        done += n;
    }
    if (file)
        file->position += done;
    return done;
}

std::int64_t FileWrite(int handle, const void *buffer, std::int64_t count)
{
    return FileWriteGather(handle, {{buffer, count}});
}

std::int64_t FileWriteGather(int handle, std::initializer_list<FilePart> parts)
{
    if (handle < 0)
        return -1;
    std::array<iovec, 8> vectors{};
    std::size_t count = 0;
    std::int64_t total = 0;
    for (const FilePart &part : parts) {
        if (count == vectors.size())
            return fail(EINVAL);
        vectors[count++] = {const_cast<void *>(part.bytes), static_cast<std::size_t>(part.count)};
        total += part.count;
    }
    std::int64_t done = 0;
    iovec *next = vectors.data();
    while (done < total) {
        const ssize_t n = ::writev(handle, next, static_cast<int>(vectors.data() + count - next));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            return fail(EIO);
        done += n;
        // Step past what was written: whole parts, then into the part that was cut.
        for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
            const std::size_t taken = std::min(left, next->iov_len);
            next->iov_base = static_cast<char *>(next->iov_base) + taken;
            next->iov_len -= taken;
            left -= taken;
            if (next->iov_len == 0)
                ++next;
        }
    }
    return done;
}

bool FileClose(int handle)
{
    if (handle < 0)
        return false;
    if (ReadFile *file = readFile(handle))
        file->open = false;
    if (::close(handle) != 0) {
        fail(errno);
        return false;
    }
    return true;
}

int FileCreatePending(const std::string &path)
{
    // The final path must be one that the system takes.
    if (path.size() >= PATH_MAX)
        return fail(ENAMETOOLONG);
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    // A file without a name needs no clean-up on any failure and costs the folder one entry
    // less; where the file system cannot make one, the file gets a hidden name.
    static const bool canLink = ::access("/proc/self/fd", X_OK) == 0;
    int fd = -1;
    std::string name;
    if (canLink && folder.size() < PATH_MAX)
        fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (canLink && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(errno);
        fd = makeUniqueName(path, name, [](const std::string &candidate) {
            const PathAt at(candidate);
            return ::openat(at.folder(), at.name(candidate),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        });
        if (fd < 0)
            return fail(errno);
    }
    if (fd >= static_cast<int>(pendingFiles.size())) {
        ::close(fd);
        if (!name.empty())
            removePath(name);
        return fail(EMFILE);
    }
    pendingFiles[static_cast<std::size_t>(fd)] = true;
    pendingNames[static_cast<std::size_t>(fd)] = std::move(name);
    return fd;
}

bool FileCommit(int handle, const std::string &path)
{
    if (handle < 0 || handle >= static_cast<int>(pendingFiles.size()) ||
        !pendingFiles[static_cast<std::size_t>(handle)]) {
        fail(EBADF);
        return false;
    }
    pendingFiles[static_cast<std::size_t>(handle)] = false;
    std::string name = std::move(pendingNames[static_cast<std::size_t>(handle)]);
    const PathAt at(path);
    if (name.empty()) {
        // A file without a name takes its final name at once where that name is free.
        if (::linkat(AT_FDCWD, procPath(handle).c_str(), at.folder(), at.name(path),
                     AT_SYMLINK_FOLLOW) == 0) {
            if (::close(handle) == 0)
                return true;
            const int code = errno;
            removePath(path); // nothing was there before
            fail(code);
            return false;
        }
        if (errno != EEXIST) {
            const int code = errno;
            ::close(handle);
            fail(code);
            return false;
        }
        // A file of that name exists: take a hidden name first, then replace it in one step.
        if (makeUniqueName(path, name, [handle](const std::string &candidate) {
                const PathAt hidden(candidate);
                return ::linkat(AT_FDCWD, procPath(handle).c_str(), hidden.folder(),
                                hidden.name(candidate), AT_SYMLINK_FOLLOW);
            }) < 0) {
            const int code = errno;
            ::close(handle);
            fail(code);
            return false;
        }
    }
    if (::close(handle) != 0 || !renamePath(name, path)) {
        const int code = errno;
        removePath(name);
        fail(code);
        return false;
    }
    return true;
}

void FileDiscard(int handle)
{
    if (handle < 0 || handle >= static_cast<int>(pendingFiles.size()) ||
        !pendingFiles[static_cast<std::size_t>(handle)])
        return;
    pendingFiles[static_cast<std::size_t>(handle)] = false;
    ::close(handle);
    if (const std::string &name = pendingNames[static_cast<std::size_t>(handle)]; !name.empty())
        removePath(name);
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
