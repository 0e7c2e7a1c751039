/*
 * Implements the integer-handle routines on POSIX: InputFile opens the path, and the later calls
 * go through RealFileSystem(). Failures pass through fail(), which stores the code for
 * GetLastError and yields the -1 to return; a success leaves an earlier code in place.
 */
#include "platform/files.h"

#include "platform/posix_file_system.h"
#include "platform/read_file.h"

#include <cerrno>
#include <fcntl.h>

namespace {

thread_local int lastError = 0;

int fail(int code)
{
    lastError = code;
    return -1;
}

} // namespace

int FileOpen(const std::string &path)
{
    InputFile file(path);
    if (!file.isOpen())
        return fail(file.status().error);
    return file.release(); // the caller closes it with FileClose
}

std::int64_t FileSeek(int handle, std::int64_t offset, int origin)
{
    if (handle < 0)
        return fail(EBADF);
    const off_t position = RealFileSystem().lseek(handle, static_cast<off_t>(offset),
                                                  origin == soFromEnd ? SEEK_END : SEEK_SET);
    if (position < 0)
        return fail(errno);
    return position;
}

std::int64_t FileRead(int handle, void *buffer, std::int64_t count)
{
    if (handle < 0)
        return fail(EBADF);
    auto *bytes = static_cast<char *>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n =
            RealFileSystem().read(handle, bytes + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes read before the error are not reported, although the file position has already
        // moved past them.
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool FileClose(int handle)
{
    // lastError is left alone, so closing the -1 of a failed open keeps that open's error
    // readable.
    if (handle < 0)
        return false;
    if (RealFileSystem().close(handle) != 0) {
        fail(errno);
        return false;
    }
    return true;
}

int GetLastError()
{
    return lastError;
}
