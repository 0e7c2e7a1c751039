/*
 * Sets up files for the contract table through POSIX and Linux calls, and reads their state back.
 * The two holder classes keep a descriptor from constructor to destructor, and FreeToTake's answer
 * depends on such open descriptors. The read-only and kept marks are both whole permission
 * patterns, so setting one replaces the other.
 */
#include "platform/posix_file_system.h"
#include "write_contract_support.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool NamesIgnoreCase()
{
    return false;
}

bool MakeSymbolicLink(const std::string &link, const std::string &target)
{
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool MakeHardLink(const std::string &link, const std::string &target)
{
    return ::link(target.c_str(), link.c_str()) == 0;
}

std::string NullDevice()
{
    return "/dev/null";
}

FileId IdOfFile(const std::string &path)
{
    struct stat st
    {
    };
    // A file that cannot be examined gives a default FileId, not an error.
    return ::stat(path.c_str(), &st) == 0 ? IdOf(st) : FileId{};
}

HeldFile::HeldFile(const std::string &path, bool)
    : handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{}

HeldFile::~HeldFile()
{
    if (ok())
        ::close(static_cast<int>(handle_));
}

// Without O_TRUNC a file already there keeps its bytes; a missing one is made empty.
LiveTemporary::LiveTemporary(const std::string &path)
    : handle_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666))
{}

LiveTemporary::~LiveTemporary()
{
    if (ok())
        ::close(static_cast<int>(handle_));
}

bool FreeToTake(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fcntl(fd, F_SETSIG, SIGURG);
    // Linux grants a write lease only while no other descriptor has the file open, so a live
    // writer makes this fail.
    const bool taken = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (taken)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return taken;
}

void MarkReadOnly(const std::string &path)
{
    ::chmod(path.c_str(), 0444);
}

bool IsReadOnly(const std::string &path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0444;
}

void MarkKept(const std::string &path)
{
    ::chmod(path.c_str(), 0640);
}

bool HasKept(const std::string &path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0640;
}

void MakeOld(const std::string &path, int seconds)
{
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}
