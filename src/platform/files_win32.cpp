/*
 * Implements the same integer-handle routines on Windows, over InputFile and the handle helpers.
 * Each helper reports its error through a parameter, which fail() moves into the thread's
 * lastError for GetLastError.
 */
#include "platform/files.h"
#include "platform/read_file.h"
#include "platform/win32_handles.h"

#include <cerrno>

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
    // Just -1 counts as "no file" here; other negative values go on to the helper.
    if (handle == -1)
        return fail(EBADF);
    int error = 0;
    const std::int64_t position = SeekHandle(handle, offset, origin == soFromEnd, error);
    return position < 0 ? fail(error) : position;
}

std::int64_t FileRead(int handle, void *buffer, std::int64_t count)
{
    if (handle == -1)
        return fail(EBADF);
    int error = 0;
    const std::int64_t done = ReadHandle(handle, buffer, count, error);
    return done < 0 ? fail(error) : done;
}

bool FileClose(int handle)
{
    // Returns without setting lastError, so the error of the failed open stays readable.
    if (handle == -1)
        return false;
    int error = 0;
    if (!CloseSystemHandle(handle, error)) {
        fail(error);
        return false;
    }
    return true;
}

int GetLastError()
{
    return lastError;
}
