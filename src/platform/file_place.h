#pragma once

#include "platform/file_system.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

/// Where a path leads for a writer: the file it reaches, or, where there is none yet, the
/// folder the file would be made in and its last name there. Links are followed as the safe
/// writer follows them, the last one included (a dangling link leads to the file it names), so
/// that every spelling of one place gives one place.
struct FilePlace
{
    bool exists = false; // a file is there: device and inode name it
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool characterDevice = false; // a terminal or /dev/null: written to as often as asked
    bool pipe = false;            // a FIFO or a pipe: written to directly, as a device
    bool folderFound = false;     // the folder is there: folderDevice and folderInode name it
    std::uint64_t folderDevice = 0;
    std::uint64_t folderInode = 0;
    std::string name; // the last name in that folder, links followed
    /// Where no folder could be found: the path made absolute and free of "." and "..".
    std::string lexical;
    /// Why nothing can be written there, whatever else happens (on Windows: a name with no
    /// exact UTF-8 form, a name too long, a console name without a console); empty when none.
    std::string refusal;
};

/// The place that path reaches. With followLastLink false, a link that is the last part of
/// path is the place itself (the name that a reader opens), not what it leads to.
FilePlace PlaceOf(const std::string &path, bool followLastLink = true,
                  FileSystem &fs = RealFileSystem());

/// What a file that is replaced passes on to the new one, as the writer reads it.
struct ExistingFile
{
    FileId id;
    std::uint32_t mode = 0;  // Linux: type and permission bits; Windows: attributes
    std::uint32_t owner = 0; // Linux: user and group
    std::uint32_t group = 0;
    std::uint64_t created = 0; // Windows: creation time
    bool readOnly = false;     // Windows: marked read-only, which the writer respects
};

/// A name that is missing, or the one name of a regular file, and then what the file is.
struct OnlyFile
{
    bool exists = false;
    ExistingFile file;
    /// When it was looked at; a look older than KnownLookMilliseconds is taken again.
    std::chrono::steady_clock::time_point seen = std::chrono::steady_clock::now();
};

/// Where path is missing, or the one name of a regular file (not a link, no other hard link),
/// so that nothing that another name reaches is written through it: what is there, which the
/// writer may then take as known (OutputBatch::add). Nothing otherwise. One look, no more.
std::optional<OnlyFile> OnlyName(const std::string &path, FileSystem &fs = RealFileSystem());

/// The place of what an open descriptor writes to (standard output, say).
FilePlace PlaceOfDescriptor(int fd, FileSystem &fs = RealFileSystem());

/// Whether two places are one: the same file where both exist, else the same folder and the
/// same last name (byte for byte).
bool SamePlace(const FilePlace &a, const FilePlace &b);
bool SamePlace(const std::string &a, const std::string &b, FileSystem &fs = RealFileSystem());
