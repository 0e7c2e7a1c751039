#pragma once

#include "core/file_layout.h"
#include "platform/file_system.h"

#include <array>
#include <string>

/// The three files of an export set.
struct ExportSetBytes
{
    FontBytes font{};
    ScreenBytes screen{};
    ColourBytes colours{};
};

/// The extensions of a set's files in the order they are read: font, screen, colours.
inline constexpr std::array<const char *, 3> SetExtensions{".FNT", ".SCR", ".COL"};

/// The paths of the files of the set NAME as they are named: NAME.FNT, NAME.SCR and NAME.COL.
/// Every path of a set's files (read, watched, protected or written) is made here.
std::array<std::string, 3> SetFileNames(const std::string &name);

/// The files of the set NAME as a load finds them now: each of SetFileNames(name), or where
/// that is missing, a file of the same folder whose name differs from it in case only.
std::array<std::string, 3> FindSetFiles(const std::string &name, FileSystem &fs = RealFileSystem());

/// An export set as the loader read it: where each file was found, which file it was and,
/// once the whole set is read, the bytes of all three.
struct LoadedSet
{
    std::string name;                 // NAME: the picked path without its extension
    std::array<std::string, 3> paths; // as found (in another case where so found); as named
                                      // for the files not read
    std::array<FileId, 3> ids{};      // what each file read is, the first `read` of them
    int read = 0;                     // how many of the three were read, in order
    ExportSetBytes bytes;             // the three files, once read == 3

    bool complete() const { return read == static_cast<int>(paths.size()); }
};
