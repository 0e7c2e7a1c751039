// The safe writer's steps on Linux, every one a call of the FileSystem interface.

#include "platform/file_names.h"
#include "platform/posix_file_system.h"
#include "platform/safe_write_steps.h"
#include "platform/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>

namespace {

int fdOf(NativeHandle handle)
{
    return static_cast<int>(handle);
}

using Output = OutputBatch::Output;

class PosixWrites final : public WriteSystem
{
public:
    explicit PosixWrites(FileSystem &fs)
        : fs_(fs)
    {}

    FileResult descriptorFile(const Output &output, bool &regular, FileId &id) override;
    FileResult openTarget(Output &output) override;
    FilePlace placeOf(const std::string &path) override { return PlaceOf(path, true, fs_); }
    std::string absoluteTarget(const Output &output) override
    {
        return AbsolutePath(output.target, fs_);
    }
    FileResult create(Output &output, const std::string &name, NativeHandle &handle) override;
    FileResult write(NativeHandle handle, const std::vector<WritePart> &parts,
                     const std::string &path) override;
    FileResult keep(const Output &output) override;
    FileResult settle(Output &output, bool durable) override;
    FileResult close(NativeHandle handle, const std::string &path) override;
    std::optional<FileId> idOfHandle(NativeHandle handle) override;
    FileResult rename(const Output &output, const std::string &from, const std::string &to,
                      Rename how, bool &busy) override;
    FileResult link(const Output &output, const std::string &from, const std::string &to,
                    bool &busy) override;
    FileResult remove(const Output &output, const std::string &name) override;
    std::optional<FileId> idOf(const Output &output, const std::string &name) override;
    std::optional<std::vector<std::string>> folderNames(const Output &output) override
    {
        return FolderNames(FolderOf(output.target), fs_);
    }
    NativeHandle openLeft(const Output &output, const std::string &name, LeftFile &found) override;
    bool isNamed(NativeHandle handle, const Output &output, const std::string &name,
                 const LeftFile &found) override;
    FileResult removeOpened(NativeHandle handle, const Output &output,
                            const std::string &name) override;
    std::optional<std::string> readOpened(NativeHandle handle, std::size_t limit) override;
    void closeLeft(NativeHandle handle) override { fs_.close(fdOf(handle)); }
    FileResult openSpool(Output &output) override;
    FileResult copySpool(const Output &output, NativeHandle handle) override;
    FileResult openDirect(Output &output) override;
    NativeHandle handleOf(int given) override { return given; }
    bool heldByAnother(const Output &) override
    {
        return false; // a rename never waits for the target's readers here
    }
    void closeFolder(Output &output) override;

private:
    /// The folder that names beside output's target are reached from.
    static int folderOf(const Output &output)
    {
        return output.folder == NoHandle ? AT_FDCWD : fdOf(output.folder);
    }
    /// The name beside output's target, as reached from folderOf(output).
    static std::string beside(const Output &output, const std::string &name)
    {
        return output.folder == NoHandle ? FolderOf(output.target) + "/" + name : name;
    }

    FileSystem &fs_;
};

FileResult PosixWrites::descriptorFile(const Output &output, bool &regular, FileId &id)
{
    struct stat st
    {
    };
    if (fs_.fstat(output.given, &st) != 0)
        return Failure(output.path, errno);
    regular = S_ISREG(st.st_mode);
    id = IdOf(st);
    return {};
}

FileResult PosixWrites::openTarget(Output &output)
{
    if (output.known) // a regular file of one name, or none, a moment ago
        return {};
    struct stat st
    {
    };
    if (fs_.fstatat(AT_FDCWD, output.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? FileResult{} : Failure(output.path, errno);
    if (S_ISLNK(st.st_mode)) {
        // What the link leads to decides; a regular file (or none yet) is replaced in its own
        // folder, so its path is needed.
        const bool found = fs_.fstatat(AT_FDCWD, output.path.c_str(), &st, 0) == 0;
        if (!found && errno != ENOENT)
            return Failure(output.path, errno);
        if (!found || S_ISREG(st.st_mode)) {
            if (const FileResult followed = EndOfLinks(output.path, output.target, fs_);
                !followed.ok())
                return followed;
            if (!found)
                return {};
        }
    }
    if (S_ISDIR(st.st_mode))
        return Failure(output.path, EISDIR);
    if (S_ISSOCK(st.st_mode))
        return Failure(output.path, ErrorIsSocket);
    if (S_ISBLK(st.st_mode))
        return Failure(output.path, ErrorIsBlockDevice);
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        output.kind = Output::Kind::Direct;
        output.existing.mode = st.st_mode;
        return {};
    }
    if (!S_ISREG(st.st_mode))
        return Failure(output.path, ErrorNotRegularFile);
    output.exists = true;
    output.existing = ExistingOf(st);
    return {};
}

FileResult PosixWrites::create(Output &output, const std::string &name, NativeHandle &handle)
{
    const std::string folderPath = FolderOf(output.target);
    // A path of PATH_MAX bytes or more (with its NUL, more than PATH_MAX) is refused by the
    // system.
    if (output.folder == NoHandle && folderPath.size() + 1 + name.size() >= PATH_MAX) {
        // The target's path fits, the temporary file's beside it does not: reach it through
        // its folder.
        const int folder =
            fs_.openat(AT_FDCWD, folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        if (folder < 0)
            return Failure(output.path, errno);
        output.folder = folder;
    }
    // Permission bits as the file that is replaced has them; a new file as any new file.
    const mode_t mode = output.exists ? (output.existing.mode & 0777) : 0666;
    const int fd = fs_.openat(folderOf(output), beside(output, name).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0)
        return Failure(output.path, errno);
    handle = fd;
    return {};
}

FileResult PosixWrites::write(NativeHandle handle, const std::vector<WritePart> &parts,
                              const std::string &path)
{
    if (handle == NoHandle)
        return Failure(path, EBADF);
    std::vector<iovec> left;
    for (const WritePart &part : parts) {
        if (part.size > 0)
            left.push_back({const_cast<void *>(part.bytes), part.size});
    }
    iovec *next = left.data();
    iovec *const end = left.data() + left.size();
    while (next != end) {
        const ssize_t n = fs_.writev(
            fdOf(handle), next, static_cast<int>(std::min<std::ptrdiff_t>(end - next, IOV_MAX)));
        if (n < 0 && errno == EINTR && StopSignal() == 0)
            continue;
        if (n < 0)
            return Failure(path, errno);
        if (n == 0)
            return Failure(path, EIO);
        // Step past what was written: whole parts, then into the part that was cut.
        for (auto written = static_cast<std::size_t>(n); written > 0;) {
            const std::size_t taken = std::min(written, next->iov_len);
            next->iov_base = static_cast<char *>(next->iov_base) + taken;
            next->iov_len -= taken;
            written -= taken;
            if (next->iov_len == 0)
                ++next;
        }
    }
    return {};
}

FileResult PosixWrites::keep(const Output &output)
{
    const int fd = fdOf(output.handle);
    const auto [user, group] = fs_.owner();
    const auto uid = static_cast<uid_t>(output.existing.owner);
    const auto gid = static_cast<gid_t>(output.existing.group);
    // The owner can be given back only by a privileged process; the group perhaps by the
    // owner. Where the system refuses, the new file keeps what it was created with.
    if (uid != user || gid != group) {
        if (fs_.fchown(fd, uid == user ? static_cast<uid_t>(-1) : uid, gid) != 0 && uid != user)
            fs_.fchown(fd, static_cast<uid_t>(-1), gid);
    }
    const mode_t mode = output.existing.mode & 0777;
    if ((mode & fs_.creationMask()) != 0 && fs_.fchmod(fd, mode) != 0)
        return Failure(output.path, errno);
    return {};
}

FileResult PosixWrites::settle(Output &output, bool durable)
{
    if (output.handle == NoHandle)
        return {};
    const int fd = fdOf(output.handle);
    if (durable && fs_.fdatasync(fd) != 0)
        return Failure(output.path, errno);
    // On file systems that report lost writes only at close, the file is closed, and its
    // errors seen, before it takes its name.
    if (!output.exists || !fs_.reportsAtClose(fd, static_cast<dev_t>(output.existing.id.device)))
        return {};
    output.handle = NoHandle;
    if (fs_.close(fd) != 0)
        return Failure(output.path, errno);
    return {};
}

FileResult PosixWrites::close(NativeHandle handle, const std::string &path)
{
    if (fs_.close(fdOf(handle)) != 0)
        return Failure(path, errno);
    return {};
}

std::optional<FileId> PosixWrites::idOfHandle(NativeHandle handle)
{
    struct stat st
    {
    };
    if (fs_.fstat(fdOf(handle), &st) != 0)
        return std::nullopt;
    return IdOf(st);
}

FileResult PosixWrites::rename(const Output &output, const std::string &from, const std::string &to,
                               Rename how, bool &busy)
{
    busy = false;
    const unsigned flags = how == Rename::Exchange    ? RENAME_EXCHANGE
                           : how == Rename::NoReplace ? RENAME_NOREPLACE
                                                      : 0u;
    const int folder = folderOf(output);
    if (fs_.renameat2(folder, beside(output, from).c_str(), folder, beside(output, to).c_str(),
                      flags) == 0)
        return {};
    // A file system without these renames (or a kernel before them).
    if (flags != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
        return Failure(output.path, ErrorUnsupported);
    return Failure(output.path, errno);
}

FileResult PosixWrites::link(const Output &output, const std::string &from, const std::string &to,
                             bool &busy)
{
    busy = false;
    const int folder = folderOf(output);
    if (fs_.linkat(folder, beside(output, from).c_str(), folder, beside(output, to).c_str(), 0) ==
        0)
        return {};
    // No hard links there (vfat, some network and FUSE file systems), none allowed to this
    // user (protected hard links), or none left.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK)
        return Failure(output.path, ErrorUnsupported);
    return Failure(output.path, errno);
}

FileResult PosixWrites::remove(const Output &output, const std::string &name)
{
    if (fs_.unlinkat(folderOf(output), beside(output, name).c_str(), 0) != 0)
        return Failure(output.path, errno);
    return {};
}

std::optional<FileId> PosixWrites::idOf(const Output &output, const std::string &name)
{
    struct stat st
    {
    };
    if (fs_.fstatat(folderOf(output), beside(output, name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return IdOf(st);
}

NativeHandle PosixWrites::openLeft(const Output &output, const std::string &name, LeftFile &found)
{
    const int fd = fs_.openat(folderOf(output), beside(output, name).c_str(),
                              O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0)
        return NoHandle;
    struct stat st
    {
    };
    if (fs_.fstat(fd, &st) != 0) {
        fs_.close(fd);
        return NoHandle;
    }
    found.id = IdOf(st);
    found.regular = S_ISREG(st.st_mode);
    found.links = static_cast<unsigned>(st.st_nlink);
    found.size = static_cast<std::uint64_t>(st.st_size);
    found.age = static_cast<long long>(fs_.now() - st.st_mtime);
    found.use = LeftFile::Use::Unknown;
    if (found.regular) {
        // A write lease is granted only while no other process has the file open: a live
        // writer keeps its temporary file open until it has its name. Whoever opens the file
        // while the lease is held breaks it, which is signalled: with SIGURG, which nobody
        // minds, rather than the deadly default. The lease is held until closeLeft, so that a
        // writer cannot open the file meanwhile.
        if (fs_.fcntl(fd, F_SETSIG, SIGURG) == 0 && fs_.fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
            found.use = LeftFile::Use::Free;
        else if (errno == EAGAIN || errno == EBUSY)
            found.use = LeftFile::Use::InUse;
    }
    return fd;
}

bool PosixWrites::isNamed(NativeHandle, const Output &output, const std::string &name,
                          const LeftFile &found)
{
    // Still the same file under that name, right before it goes?
    struct stat now
    {
    };
    return fs_.fstatat(folderOf(output), beside(output, name).c_str(), &now, AT_SYMLINK_NOFOLLOW) ==
               0 &&
           IdOf(now) == found.id;
}

FileResult PosixWrites::removeOpened(NativeHandle, const Output &output, const std::string &name)
{
    return remove(output, name);
}

std::optional<std::string> PosixWrites::readOpened(NativeHandle handle, std::size_t limit)
{
    std::string text;
    char buffer[4096];
    while (text.size() <= limit) {
        const ssize_t n = fs_.read(fdOf(handle), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

FileResult PosixWrites::openSpool(Output &output)
{
    // Unnamed, in the temporary folder: nothing is left of it whatever happens. Where that file
    // system makes no such files, the content is kept in memory.
    const char *folder = std::getenv("TMPDIR");
    const int fd = fs_.openat(AT_FDCWD, folder != nullptr && *folder != '\0' ? folder : "/tmp",
                              O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        output.spoolHandle = fd;
    return {};
}

FileResult PosixWrites::copySpool(const Output &output, NativeHandle handle)
{
    const int spool = fdOf(output.spoolHandle);
    if (fs_.lseek(spool, 0, SEEK_SET) != 0)
        return Failure(output.path, errno);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = fs_.read(spool, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR && StopSignal() == 0)
            continue;
        if (n < 0)
            return Failure(output.path, errno);
        if (n == 0)
            return {};
        if (const FileResult written =
                write(handle, {{buffer.data(), static_cast<std::size_t>(n)}}, output.path);
            !written.ok())
            return written;
    }
}

FileResult PosixWrites::openDirect(Output &output)
{
    // Without O_NONBLOCK, opening a FIFO waits for a reader for ever; with it, a FIFO without
    // one fails at once, and the batch tries again for a while. Writes then block as usual.
    const int fd =
        fs_.openat(AT_FDCWD, output.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO && S_ISFIFO(output.existing.mode))
            return Failure(output.path, ErrorNoReader);
        return Failure(output.path, error);
    }
    output.handle = fd;
    if (fs_.fcntl(fd, F_SETFL, 0) != 0)
        return Failure(output.path, errno);
    return {};
}

void PosixWrites::closeFolder(Output &output)
{
    if (output.folder != NoHandle)
        fs_.close(fdOf(output.folder));
    output.folder = NoHandle;
}

} // namespace

WriteSystem &SystemWrites()
{
    static PosixWrites system(RealFileSystem());
    return system;
}

std::unique_ptr<WriteSystem> WritesThrough(FileSystem &fs)
{
    return std::make_unique<PosixWrites>(fs);
}
