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

/// Creates a file, or empties an existing one, for reading and writing.
int FileCreate(const std::string &path);

/// Creates a new, empty file with a short unique hidden name in the folder of nearPath, for
/// reading and writing, and stores its path in tempPath. Permissions follow the umask.
int FileCreateTemp(const std::string &nearPath, std::string &tempPath);

/// Writes count bytes, retrying after partial writes; returns the number written, or -1.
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

/// Gives oldPath the name newPath, replacing a file of that name in one step.
bool RenameFile(const std::string &oldPath, const std::string &newPath);

bool DeleteFile(const std::string &path);

/// The error of the last routine above that failed in this thread (0 when none did).
int GetLastError();

/// The system's text for an error code, such as "No such file or directory".
std::string SysErrorMessage(int code);

/// Where path names no existing file, the name of a file in the same folder that matches
/// it when upper and lower case are not told apart (the first such name in byte order);
/// otherwise path itself.
std::string FindFileIgnoringCase(const std::string &path);
