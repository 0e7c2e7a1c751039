#pragma once

#include "platform/file_system.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class DiskState {
    Same,    // a regular file with exactly the expected bytes
    Changed, // a regular file of another size or with other bytes
    Missing, // no regular file there (gone, or a folder or device in its place)
};

/// Compares the file at path with the bytes that were read from it: one open that never
/// blocks, then its size, then its bytes.
DiskState CompareWithDisk(const std::string &path, std::span<const std::uint8_t> expected,
                          FileSystem &fs = RealFileSystem());

/// A file that the window watches, as it stands on disk now: its name, its path as a load would
/// find it and what CompareWithDisk said of it.
struct WatchedFile
{
    std::string path;
    DiskState state = DiskState::Same;
};

/// What the window knew of its files before a look at the disk.
struct WatchedBefore
{
    bool setGone = false;       // a file of the loaded set was gone
    bool extraFontGone = false; // the extra font was gone
    /// The names of the files found gone then.
    std::vector<std::string> goneNames;
};

/// What a look at the disk found, against what was loaded, and what the window is to do.
struct DiskReview
{
    /// The files gone now, by name, and the path of the first of them; while any is gone,
    /// nothing is read again.
    std::vector<std::string> gone;
    std::string firstGone;
    bool setGone = false;       // a file of the set is gone: the set is no longer complete
    bool extraFontGone = false; // the extra font is gone
    bool readSet = false;       // the set is to be read again
    bool readExtraFont = false; // the extra font is to be read again
    /// The files that were gone and are back, by name (all of those noted before).
    std::vector<std::string> back;
    /// The files whose bytes changed, by name, without those that are back.
    std::vector<std::string> changed;

    bool current() const { return gone.empty() && !readSet && !readExtraFont; }
};

/// Compares what is on disk (the set's three files, none when no set is loaded; the extra font,
/// when one is loaded) with what was loaded and known before.
DiskReview ReviewDisk(std::span<const WatchedFile> set, const std::optional<WatchedFile> &extraFont,
                      const WatchedBefore &before);
