#pragma once

#include "platform/file_system.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

enum class DiskState {
    Same,    // a regular file with exactly the expected bytes
    Changed, // a regular file of another size or with other bytes
    Missing, // no regular file there (gone, or a folder or device in its place)
};

/// Compares the file at path with the bytes that were read from it: one open that never
/// blocks, then its size, then its bytes.
DiskState CompareWithDisk(const std::string &path, std::span<const std::uint8_t> expected,
                          FileSystem &fs = RealFileSystem());
