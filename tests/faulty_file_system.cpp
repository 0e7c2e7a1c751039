/*
 * Passes file calls on to RealFileSystem() and makes chosen ones fail on the way. A test arms a
 * failure with fail(); the methods ask failing(), which counts the call and, when its turn has
 * come, sets errno so that the method can return -1 without doing the real work. close is the
 * exception, as it does the real work first. Reading and writing also draw on the byte budgets
 * readBytesLeft and diskSpace, which shrink as data moves.
 */
#include "faulty_file_system.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <vector>

// The turn is reckoned from the calls already made: after three reads, fail(Call::Read, EIO, 2)
// stores 5 and lets one more read through. Each kind holds one planned failure, so arming it again
// replaces the earlier one.
void FaultyFileSystem::fail(Call call, int code, int nth)
{
    failAt_[index(call)] = counts_[index(call)] + nth;
    failCode_[index(call)] = code;
}

bool FaultyFileSystem::failing(Call call)
{
    // Counted before the comparison, so the first call is number 1 and a failAt_ of 0 matches
    // nothing.
    const int count = ++counts_[index(call)];
    if (count != failAt_[index(call)])
        return false;
    errno = failCode_[index(call)];
    return true;
}

int FaultyFileSystem::openat(int folder, const char *path, int flags, mode_t mode)
{
    if (failing(Call::Open))
        return -1;
    const int fd = RealFileSystem().openat(folder, path, flags, mode);
    opened_ += fd >= 0;
    return fd;
}

int FaultyFileSystem::close(int fd)
{
    ++closed_;
    const int result = RealFileSystem().close(fd);
    // The descriptor is gone either way, as with the system's close.
    return failing(Call::Close) ? -1 : result;
}

int FaultyFileSystem::fstat(int fd, struct stat *st)
{
    return failing(Call::Fstat) ? -1 : RealFileSystem().fstat(fd, st);
}

int FaultyFileSystem::fstatfs(int fd, struct statfs *st)
{
    return failing(Call::Fstatfs) ? -1 : RealFileSystem().fstatfs(fd, st);
}

int FaultyFileSystem::fstatat(int folder, const char *path, struct stat *st, int flags)
{
    return failing(Call::Fstatat) ? -1 : RealFileSystem().fstatat(folder, path, st, flags);
}

ssize_t FaultyFileSystem::read(int fd, void *buffer, std::size_t count)
{
    if (failing(Call::Read))
        return -1;
    // With readPiece 4, readBytesLeft 10 and a count of 8, full reads bring 4, 4, 2 and then 0
    // bytes, and the last looks like the end of the file.
    const ssize_t n =
        RealFileSystem().read(fd, buffer, std::min({count, readPiece, readBytesLeft}));
    if (n > 0)
        readBytesLeft -= std::min(readBytesLeft, static_cast<std::size_t>(n));
    return n;
}

ssize_t FaultyFileSystem::writev(int fd, const iovec *parts, int count)
{
    if (failing(Call::Writev))
        return -1;
    if (diskSpace == 0) {
        errno = ENOSPC;
        return -1;
    }
    // As much as fits, as a full disk takes it.
    std::vector<iovec> fitting;
    // With diskSpace 10 and parts of 6 and 8 bytes, the list becomes 6 and 4. The caller sees a
    // short write and meets ENOSPC when it goes on with the rest.
    std::size_t room = diskSpace;
    for (int i = 0; i < count && room > 0; ++i) {
        const std::size_t taken = std::min(room, parts[i].iov_len);
        fitting.push_back({parts[i].iov_base, taken});
        room -= taken;
    }
    const ssize_t n = RealFileSystem().writev(fd, fitting.data(), static_cast<int>(fitting.size()));
    // What was really written is charged, not what was asked for; the largest value stands for no
    // limit and is not reduced.
    if (n > 0 && diskSpace != std::numeric_limits<std::size_t>::max())
        diskSpace -= static_cast<std::size_t>(n);
    return n;
}

off_t FaultyFileSystem::lseek(int fd, off_t offset, int whence)
{
    return failing(Call::Lseek) ? -1 : RealFileSystem().lseek(fd, offset, whence);
}

int FaultyFileSystem::fcntl(int fd, int command, int argument)
{
    return failing(Call::Fcntl) ? -1 : RealFileSystem().fcntl(fd, command, argument);
}

int FaultyFileSystem::fchmod(int fd, mode_t mode)
{
    return failing(Call::Fchmod) ? -1 : RealFileSystem().fchmod(fd, mode);
}

int FaultyFileSystem::fchown(int fd, uid_t owner, gid_t group)
{
    return failing(Call::Fchown) ? -1 : RealFileSystem().fchown(fd, owner, group);
}

ssize_t FaultyFileSystem::readlinkat(int folder, const char *path, char *buffer, std::size_t size)
{
    return failing(Call::Readlink) ? -1 : RealFileSystem().readlinkat(folder, path, buffer, size);
}

int FaultyFileSystem::renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                                unsigned flags)
{
    return failing(Call::Rename)
               ? -1
               : RealFileSystem().renameat2(fromFolder, from, toFolder, to, flags);
}

int FaultyFileSystem::linkat(int fromFolder, const char *from, int toFolder, const char *to,
                             int flags)
{
    return failing(Call::Link) ? -1
                               : RealFileSystem().linkat(fromFolder, from, toFolder, to, flags);
}

int FaultyFileSystem::fdatasync(int fd)
{
    return failing(Call::Sync) ? -1 : RealFileSystem().fdatasync(fd);
}

int FaultyFileSystem::unlinkat(int folder, const char *path, int flags)
{
    return failing(Call::Unlink) ? -1 : RealFileSystem().unlinkat(folder, path, flags);
}

int FaultyFileSystem::listFolder(const char *path, std::vector<std::string> &names)
{
    return failing(Call::List) ? -1 : RealFileSystem().listFolder(path, names);
}

mode_t FaultyFileSystem::creationMask()
{
    if (mask)
        return *mask;
    // umask can only be read by setting it, so the second call puts the old mask back; without it
    // the process would go on creating files with no bits masked out.
    const mode_t now = ::umask(0);
    ::umask(now);
    return now;
}
