#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// Files on integer handles. A handle is -1 when a file could not be opened or created;
// every routine accepts -1 and then fails without touching anything.

constexpr int fmOpenRead = 0;

constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

/// Opens an existing regular file for reading. Folders, FIFOs, sockets and devices are
/// refused (-1), and opening never blocks.
int FileOpen(const std::string &path, int mode = fmOpenRead);

/// Moves the file position; returns the new position (the size when seeking 0 from the
/// end), or -1.
std::int64_t FileSeek(int handle, std::int64_t offset, int origin);

/// Reads up to count bytes, retrying after interruptions and partial reads; returns the
/// number read (fewer at the end of the file), or -1.
std::int64_t FileRead(int handle, void *buffer, std::int64_t count);

/// Creates the file that is to become path, in path's folder, for writing. It has no name
/// until FileCommit gives it the name path (or, where the file system cannot make a file
/// without a name, a short hidden name). Permissions follow the umask.
int FileCreatePending(const std::string &path);

/// Gives the pending file of handle the name path, replacing a file of that name in one step,
/// and closes the handle. On failure the handle is closed, a file of that name is as it was
/// and nothing of the pending file is left.
bool FileCommit(int handle, const std::string &path);

/// Closes a pending file and removes what there is of it.
void FileDiscard(int handle);

std::int64_t FileWrite(int handle, const void *buffer, std::int64_t count);

/// Bytes to write, for FileWriteGather.
struct FilePart
{
    const void *bytes;
    std::int64_t count;
};

/// Writes the parts one after the other, in as few calls into the system as it can (at most
/// 8 parts); returns the number of bytes written, or -1.
std::int64_t FileWriteGather(int handle, std::initializer_list<FilePart> parts);

/// Closes the handle; false when the system reports an error (for a written file, data
/// may then be lost).
bool FileClose(int handle);

/// The error of the last routine above that failed in this thread (0 when none did).
int GetLastError();

/// The system's text for an error code, such as "No such file or directory".
std::string SysErrorMessage(int code);

/// Where path names no existing file, the name of a file in the same folder that matches
/// it when upper and lower case are not told apart (the first such name in byte order);
/// otherwise path itself.
std::string FindFileIgnoringCase(const std::string &path);
