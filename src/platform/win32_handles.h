#pragma once

#include <cstdint>

// Integer handles of Windows files, for files_win32.cpp, which cannot see <windows.h>: the
// GetLastError of files.h is not the system's. Each returns -1 (false) and sets error (an errno
// value) on failure.

std::int64_t SeekHandle(int handle, std::int64_t offset, bool fromEnd, int &error);
std::int64_t ReadHandle(int handle, void *buffer, std::int64_t count, int &error);
bool CloseSystemHandle(int handle, int &error);
