#pragma once

#include "platform/file_system.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A separator of folders is '/' (on Windows also '\\' and the ':' after a drive letter).

/// The path with its extension replaced by extension. The extension is the part from the
/// last full stop onward, provided that full stop comes after the last separator; a name without
/// one gets extension appended. An empty extension removes the old one.
std::string ChangeFileExt(const std::string &path, const std::string &extension);

/// Where path names no existing file, the name of a file in the same folder that matches
/// it when upper and lower case are not told apart (the first such name in byte order);
/// otherwise path itself. On Windows, whose file names ignore case already, path itself.
std::string FindFileIgnoringCase(const std::string &path, FileSystem &fs = RealFileSystem());

/// Whether two names are equal when ASCII upper and lower case are not told apart.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

/// text with the ASCII letters A-Z in lower case; every other byte as it is.
std::string AsciiLowerCase(std::string_view text);

/// The folder part of path: "." for a bare name, "/" (or "C:\\") for a name in the root.
std::string FolderOf(const std::string &path);

/// The part of path after its last separator.
std::string NameOf(const std::string &path);

/// The extensions of an export set's files in the order they are read: font, screen, colours.
inline constexpr std::array<const char *, 3> SetExtensions{".FNT", ".SCR", ".COL"};

/// The NAME of the export set that file belongs to: file without its extension where that is
/// one of SetExtensions in any case, else file whole ("scene.v2" is the set scene.v2.FNT, .SCR and
/// .COL; ".scene" the set .scene.FNT ...). On Windows the name is first read as the system
/// reads it, without trailing full stops and spaces ("scene.SCR." is the set scene).
std::string SetNameOf(const std::string &file);

/// Whether path names anything (a file, a folder, a link, a device); a link is not followed.
bool PathExists(const std::string &path, FileSystem &fs = RealFileSystem());

/// The names in folder, without "." and ".."; none when it cannot be read.
std::optional<std::vector<std::string>> FolderNames(const std::string &folder,
                                                    FileSystem &fs = RealFileSystem());

/// path made absolute from the current folder, with "." and ".." steps and doubled
/// separators taken out; every other byte is kept.
std::string AbsolutePath(const std::string &path, FileSystem &fs = RealFileSystem());
