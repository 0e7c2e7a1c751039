// The safe writer's steps on Linux, every one a call of the FileSystem interface.

#include "platform/file_names.h"
#include "platform/posix_file_system.h"
#include "platform/safe_write_steps.h"
#include "platform/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>

namespace {

/// Where the system cannot tell whether a temporary file is still open (no leases on that file
/// system, or a file of another user), a temporary file this old is taken to be abandoned.
constexpr std::time_t AbandonedAfterSeconds = 600;

int fdOf(NativeHandle handle)
{
    return static_cast<int>(handle);
}

int folderOf(const OutputBatch::Output &output)
{
    return output.folder == NoHandle ? AT_FDCWD : fdOf(output.folder);
}

/// The temporary file name beside output's target, as reached from folderOf(output).
std::string besideTarget(const OutputBatch::Output &output, const std::string &name)
{
    return output.folder == NoHandle ? FolderOf(output.target) + "/" + name : name;
}

} // namespace

FileResult WriteSteps::descriptorFile(const Output &output, bool &regular, FileId &id)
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

FileResult WriteSteps::openTarget(Output &output)
{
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
        return {};
    }
    if (!S_ISREG(st.st_mode))
        return Failure(output.path, ErrorNotRegularFile);
    output.exists = true;
    output.existing.id = IdOf(st);
    output.existing.mode = st.st_mode;
    output.existing.owner = st.st_uid;
    output.existing.group = st.st_gid;
    return {};
}

FileResult WriteSteps::createTemporary(Output &output, const std::string &name)
{
    const std::string folderPath = FolderOf(output.target);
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
    const std::string where = besideTarget(output, name);
    const int fd = fs_.openat(folderOf(output), where.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0)
        return Failure(output.path, errno);
    // Between its creation and the end of its opening the new file is not yet open for
    // writing, and another writer clearing away what killed writers left can take it for one
    // of theirs. That writer holds its lease until it has removed the name, and the lease holds
    // this opening back until then: a file that has lost its name here is given up, and the
    // name counts as taken.
    struct stat st
    {
    };
    const bool unknown = fs_.fstat(fd, &st) != 0;
    if (unknown || st.st_nlink == 0) {
        const int error = errno;
        fs_.close(fd);
        if (unknown) // it has its name still, and nobody else will remove it
            fs_.unlinkat(folderOf(output), where.c_str(), 0);
        return Failure(output.path, unknown ? error : EEXIST);
    }
    output.handle = fd;
    output.temporary = where;
    return {};
}

void WriteSteps::removeIfAbandoned(const Output &output, const std::string &name)
{
    const int folder = folderOf(output);
    const std::string where = besideTarget(output, name);
    const int fd = fs_.openat(folder, where.c_str(),
                              O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0)
        return;
    struct stat st
    {
    };
    bool abandoned = false;
    bool leased = false;
    if (fs_.fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // A write lease is granted only while no other process has the file open: a live
        // writer keeps its temporary file open until it has its name. Whoever opens the file
        // while the lease is held breaks it, which is signalled: with SIGURG, which nobody
        // minds, rather than the deadly default.
        // The lease is held until the name is gone, so that a writer that is making this
        // file right now cannot finish opening it before then (see createTemporary).
        if (fs_.fcntl(fd, F_SETSIG, SIGURG) == 0 && fs_.fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
            abandoned = true;
            leased = true;
        } else if (errno != EAGAIN && errno != EBUSY) {
            abandoned = fs_.now() - st.st_mtime > AbandonedAfterSeconds;
        }
    }
    if (abandoned) {
        // Still the same file under that name?
        struct stat now
        {
        };
        abandoned = fs_.fstatat(folder, where.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                    IdOf(now) == IdOf(st) && fs_.unlinkat(folder, where.c_str(), 0) == 0;
    }
    if (leased)
        fs_.fcntl(fd, F_SETLEASE, F_UNLCK);
    fs_.close(fd);
}

FileResult WriteSteps::openSpool(Output &output)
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

FileResult WriteSteps::copySpool(const Output &output, NativeHandle handle)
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

FileResult WriteSteps::openDirect(Output &output)
{
    // Without O_NONBLOCK, opening a FIFO waits for a reader; with it, a FIFO without one fails
    // at once. Writes then block as usual.
    const int fd =
        fs_.openat(AT_FDCWD, output.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0)
        return Failure(output.path, errno);
    output.handle = fd;
    if (fs_.fcntl(fd, F_SETFL, 0) != 0)
        return Failure(output.path, errno);
    return {};
}

NativeHandle WriteSteps::handleOf(int given)
{
    return given;
}

FileResult WriteSteps::write(NativeHandle handle, const std::vector<WritePart> &parts,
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

FileResult WriteSteps::keep(const Output &output)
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

FileResult WriteSteps::settle(Output &output)
{
    // On file systems that report lost writes only at close, the file is closed, and its
    // errors seen, before it takes its name.
    if (output.handle == NoHandle || !output.exists ||
        !fs_.reportsAtClose(fdOf(output.handle), static_cast<dev_t>(output.existing.id.device)))
        return {};
    const int fd = fdOf(output.handle);
    output.handle = NoHandle;
    if (fs_.close(fd) != 0)
        return Failure(output.path, errno);
    return {};
}

FileResult WriteSteps::putInPlace(Output &output, bool &busy)
{
    busy = false;
    if (fs_.renameat(folderOf(output), output.temporary.c_str(), AT_FDCWD, output.target.c_str()) !=
        0)
        return Failure(output.path, errno);
    return {};
}

bool WriteSteps::heldByAnother(const Output &)
{
    return false; // a rename never waits for the target's readers here
}

FileResult WriteSteps::close(NativeHandle handle, const std::string &path)
{
    if (fs_.close(fdOf(handle)) != 0)
        return Failure(path, errno);
    return {};
}

void WriteSteps::remove(Output &output, bool target)
{
    if (target)
        fs_.unlinkat(AT_FDCWD, output.target.c_str(), 0);
    else
        fs_.unlinkat(folderOf(output), output.temporary.c_str(), 0);
}

void WriteSteps::closeFolder(Output &output)
{
    if (output.folder != NoHandle)
        fs_.close(fdOf(output.folder));
    output.folder = NoHandle;
}
