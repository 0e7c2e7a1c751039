#pragma once

#include "platform/file_system.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

/// The font, screen and colour file of the export set that picked belongs to, as the loader
/// finds them: the picked path with ".FNT", ".SCR" and ".COL", or where such a file is
/// missing, one whose name differs from it in case only.
std::array<std::string, 3> SetFilePaths(const std::string &picked);

enum class DiskState {
    Same,    // a regular file with exactly the expected bytes
    Changed, // a regular file of another size or with other bytes
    Missing, // no regular file there (gone, or a folder or device in its place)
};

/// Compares the file at path with the bytes that were read from it: one open that never
/// blocks, then its size, then its bytes.
DiskState CompareWithDisk(const std::string &path, std::span<const std::uint8_t> expected,
                          FileSystem &fs = RealFileSystem());
