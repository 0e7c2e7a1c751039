#pragma once

#include "core/file_layout.h"
#include "platform/file_names.h" // SetExtensions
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

/// The paths of the files of the set NAME as they are named: NAME.FNT, NAME.SCR and NAME.COL.
/// Every path of a set's files (read, watched, protected or written) is made here.
std::array<std::string, 3> SetFileNames(const std::string &name);

/// The files of the set NAME as a load finds them now: each of SetFileNames(name), or where
/// that is missing, a file of the same folder whose name differs from it in case only.
std::array<std::string, 3> FindSetFiles(const std::string &name, FileSystem &fs = RealFileSystem());

/// An export set as the loader read it: where each file was found and, once the whole set is
/// read, the bytes of all three (which files were read: the load's LoadResult::files).
struct LoadedSet
{
    std::string name;                 // NAME: the picked path without its extension
    std::array<std::string, 3> paths; // as found (in another case where so found); as named
                                      // for the files not read
    ExportSetBytes bytes;             // the three files, once all were read
};
