#pragma once

#include "core/export_set.h"
#include "platform/file_system.h"

#include <array>
#include <functional>
#include <string>

using PathNotification = std::function<void(const std::string &path)>;
using Notification = std::function<void()>;

inline constexpr const char *FontSizeError = "Bad size of the *.FNT file! Must be 8192 bytes.";
inline constexpr const char *ScreenSizeError = "Bad size of the *.SCR file! Must be 960 bytes.";
inline constexpr const char *ColourSizeError = "Bad size of the *.COL file! Must be 1280 bytes.";
inline constexpr const char *ExtraFontSizeError = "Bad size of the *.FNT file! Must be 1024 bytes.";

/// What a load found: success, or the file that stopped it (the path opened, the reason, and
/// the text of the error box shown); and which files were read, so that no output of the
/// conversion can overwrite one of them. A load of a set gives the set as read besides.
struct LoadResult
{
    FileResult status;
    const char *errorText = nullptr; // the error box shown, or nullptr
    /// What each file read is, in order (a set's: font, screen, colours), the first fileCount.
    std::array<FileId, 3> files{};
    int fileCount = 0;
    /// False where the file that stopped the load could not be opened at all (missing, a
    /// folder, a FIFO, a name too long): then the reason, not the box's text, says what is wrong.
    bool opened = true;
    /// ReadInputSet's set: its name, where its files were found and, once loaded, their bytes.
    LoadedSet set;
    /// ReadExtraFont's font, once the whole file was read.
    ExtraFontBytes extraFont{};

    bool ok() const { return status.ok(); }
};

/// Reads the font, screen and colour file of the export set that pickedPath belongs to
/// (its extension replaced by ".FNT", ".SCR" and ".COL": SetFileNames), in this order, each in one
/// read straight into its buffer of the store after testing its exact size. OnFontAccepted gets the
/// font file's path once it has passed its size test; OnFontLoaded comes once the font is in
/// the store. The first file that fails ends the load, and the result says which, why and what
/// its error box says; all three load flags are then false, and only a load that completes
/// makes the set convertible again. The result's set holds what was read. Shows no box.
LoadResult ReadInputSet(const std::string &pickedPath, const PathNotification &OnFontAccepted,
                        const Notification &OnFontLoaded, FileSystem &fs = RealFileSystem());

/// ReadInputSet of the set NAME without the store: the same files (NAME.FNT, .SCR and .COL),
/// checks, result and message, the bytes read straight into the result's set (partly read
/// where a file fails), and no store field or flag touched. The command line converts each set
/// from these.
LoadResult ReadSetFiles(const std::string &name, FileSystem &fs = RealFileSystem());

/// ReadInputSet, and the error box of the file that failed.
LoadResult LoadInputSet(const std::string &pickedPath, const PathNotification &OnFontAccepted,
                        const Notification &OnFontLoaded, FileSystem &fs = RealFileSystem());

/// Reads an extra font of exactly 1024 bytes from pickedPath. OnExtraFontAccepted gets the
/// path once the file has passed its size test. The store's extra font changes only when the
/// whole file was read. Shows no box.
LoadResult ReadExtraFont(const std::string &pickedPath, const PathNotification &OnExtraFontAccepted,
                         FileSystem &fs = RealFileSystem());

/// ReadExtraFont without the store: the font in the result alone. The command line reads its
/// extra font so.
LoadResult ReadExtraFontFile(const std::string &path, FileSystem &fs = RealFileSystem());

/// ReadExtraFont, and the error box when it failed.
LoadResult LoadExtraFont(const std::string &pickedPath, const PathNotification &OnExtraFontAccepted,
                         FileSystem &fs = RealFileSystem());

/// A failed load on one line, as the command line prints it: "PATH: TEXT (REASON)", or
/// "PATH: REASON" for a file that could not be opened.
std::string LoadMessage(const LoadResult &result);
