/*
 * Opens a disk file through a Win32 handle, waiting a bounded time while another program holds it,
 * and reads it in chunks until the requested count is reached. The handle is kept as an integer in
 * fd_, set only once type, size and identity are known. Until then each failure path closes what
 * it opened and leaves the reason in status_, which readAll returns for a file that is not open.
 */
#include "platform/read_file.h"
#include "platform/win32_files.h"

#include <algorithm>
#include <cerrno>

InputFile::InputFile(const std::string &path, FileSystem &fs)
    : fs_(fs)
{
    status_.path = path;
    if (FileResult refused = CheckName(path); !refused.ok()) {
        status_ = std::move(refused);
        return;
    }
    // Others may read, write, rename or delete the file meanwhile, as on Linux; the size read
    // is checked against the size measured. A file that another program holds without sharing
    // is tried again for as long as the writer waits for one.
    const std::wstring systemPath = SystemPath(path);
    const auto started = GetTickCount64();
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    for (;;) {
        handle = CreateFileW(systemPath.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Read straight after the open, before another call can replace it; it has meaning only
        // when the handle is invalid.
        error = GetLastError();
        // The time is checked after an attempt, so the file is tried at least once, and errors
        // other than sharing or lock violations end the loop without waiting.
        if (handle != INVALID_HANDLE_VALUE ||
            (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) ||
            GetTickCount64() - started >= HeldFileWaitMilliseconds)
            break;
        Sleep(HeldFileRetryMilliseconds);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        // A folder cannot be opened this way; say what it is rather than "Access is denied".
        const DWORD attributes = GetFileAttributesW(systemPath.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            status_ = Failure(path, EISDIR);
        else if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            status_ = {path, EBUSY,
                       "the file is in use by another program (" + ReasonOf(error) + ")"};
        else
            status_ = Win32Failure(path, error);
        return;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        status_ = Failure(path, ErrorNotRegularFile);
        return;
    }
    if (!GetFileInformationByHandle(handle, &info)) {
        status_ = Win32Failure(path, GetLastError());
        CloseHandle(handle);
        return;
    }
    fd_ = IntegerHandle(handle);
    // The high half is widened before the shift, since moving a 32-bit value by 32 is undefined;
    // high 1 and low 5 give 4294967301.
    size_ = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                      info.nFileSizeLow);
    id_ = IdOf(info);
}

InputFile::~InputFile()
{
    if (fd_ != -1)
        CloseHandle(SystemHandle(fd_));
}

FileResult InputFile::readAll(void *buffer, std::size_t count)
{
    if (fd_ == -1)
        return status_;
    auto *bytes = static_cast<char *>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // ReadFile takes a 32-bit count, so a larger request is split: 2.5 GiB is asked for as 1,
        // 1 and 0.5 GiB.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(SystemHandle(fd_), bytes + done, chunk, &n, nullptr))
            return Win32Failure(status_.path, GetLastError());
        // A successful read of zero bytes is the end of the file, so the loop stops and the
        // shortfall is reported below.
        if (n == 0)
            break;
        done += n;
    }
    if (done < count)
        return {status_.path, ErrorOther,
                "only " + std::to_string(done) + " of " + std::to_string(count) +
                    " bytes could be read"};
    return {status_.path, 0, {}};
}
