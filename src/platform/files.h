#pragma once

#include <cstdint>
#include <string>

// Files on integer handles. A handle is -1 when a file could not be opened; every routine
// accepts -1 and then fails without touching anything. Nothing is kept per handle.

constexpr int soFromBeginning = 0;
constexpr int soFromEnd = 2;

/// Opens an existing regular file for reading. Folders, FIFOs, sockets and devices are
/// refused (-1), and opening never blocks.
int FileOpen(const std::string &path);

/// Moves the file position from the start or the end; returns the new position (the size
/// when seeking 0 from the end), or -1.
std::int64_t FileSeek(int handle, std::int64_t offset, int origin);

/// Reads up to count bytes, retrying after interruptions and partial reads; returns the
/// number read (fewer at the end of the file), or -1.
std::int64_t FileRead(int handle, void *buffer, std::int64_t count);

/// Closes the handle; false when the system reports an error.
bool FileClose(int handle);

/// The error of the last routine above that failed in this thread (0 when none did).
int GetLastError();
