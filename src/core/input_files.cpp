#include "core/input_files.h"

#include "core/work_store.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/message_dlg.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

/// One input file: where it is, how big it must be, where it goes and what its error box says.
struct InputFile
{
    std::string path;
    int size;
    Byte *buffer;
    const char *errorText;
    /// A missing file may be found under a name that differs in case only.
    bool anyCase = false;
};

void reportBadFile(const InputFile &file, const std::string &opened, const std::string &reason)
{
    MessageDlg(file.errorText, mtError, MessageContext{opened, reason});
}

std::int32_t storedSize(std::int64_t measured)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(measured > largest ? largest : measured);
}

/// Opens, measures and reads one file whole. The buffer is replaced only when all of its
/// bytes were read; a file of another size, one that cannot be opened and one that delivers
/// fewer bytes than measured all show the file's error box and leave the buffer as it was.
bool readWholeFile(const InputFile &file, const PathNotification &onAccepted)
{
    // The file that is read: the path itself, or where that is missing, one whose name
    // differs from it in case only.
    std::string opened = file.path;
    Store.FileHandle = FileOpen(opened, fmOpenRead);
    if (Store.FileHandle < 0 && file.anyCase && GetLastError() == ENOENT) {
        opened = FindFileIgnoringCase(file.path);
        if (opened != file.path)
            Store.FileHandle = FileOpen(opened, fmOpenRead);
    }
    const std::int64_t measured = FileSeek(Store.FileHandle, 0, soFromEnd);
    Store.FileSize = storedSize(measured);
    if (measured != file.size) {
        reportBadFile(file, opened,
                      measured < 0 ? SysErrorMessage(GetLastError())
                                   : "the file has " + std::to_string(measured) + " bytes");
        FileClose(Store.FileHandle);
        return false;
    }
    if (onAccepted)
        onAccepted(file.path);
    FileSeek(Store.FileHandle, 0, soFromBeginning);
    std::array<Byte, FontFileSize> staging; // the largest input file
    const std::int64_t got = FileRead(Store.FileHandle, staging.data(), file.size);
    if (got != file.size) {
        reportBadFile(file, opened,
                      got < 0 ? SysErrorMessage(GetLastError())
                              : "only " + std::to_string(got) + " of " + std::to_string(file.size) +
                                    " bytes could be read");
        FileClose(Store.FileHandle);
        return false;
    }
    FileClose(Store.FileHandle);
    std::memcpy(file.buffer, staging.data(), static_cast<std::size_t>(file.size));
    return true;
}

} // namespace

void LoadInputSet(const std::string &pickedPath, const PathNotification &OnFontAccepted,
                  const Notification &OnFontLoaded)
{
    const auto stop = [] {
        Store.FontLoaded = false;
        Store.ScreenLoaded = false;
        Store.ColoursLoaded = false;
    };

    const std::string fontPath = ChangeFileExt(pickedPath, ".FNT");
    const InputFile font{fontPath, FontFileSize, Store.InputCharsets.data(), FontSizeError, true};
    // The window shows the path as formed, with its upper-case extension.
    const PathNotification acceptFont = [&](const std::string &) {
        if (OnFontAccepted)
            OnFontAccepted(fontPath);
    };
    if (!readWholeFile(font, acceptFont))
        return stop();
    Store.FontLoaded = true;
    if (OnFontLoaded)
        OnFontLoaded();

    const std::string screenPath = ChangeFileExt(fontPath, ".SCR");
    const InputFile screen{screenPath, ScreenFileSize, Store.InputScreen.data(), ScreenSizeError,
                           true};
    if (!readWholeFile(screen, {}))
        return stop();
    Store.ScreenLoaded = true;

    const std::string colourPath = ChangeFileExt(screenPath, ".COL");
    const InputFile colours{colourPath, ColourFileSize, Store.InputColourTables.data(),
                            ColourSizeError, true};
    if (!readWholeFile(colours, {}))
        return stop();
    Store.ColoursLoaded = true;
}

void LoadExtraFont(const std::string &pickedPath, const PathNotification &OnExtraFontAccepted)
{
    const InputFile extra{pickedPath, ExtraFontFileSize, Store.ExtraFont.data(),
                          ExtraFontSizeError};
    readWholeFile(extra, OnExtraFontAccepted);
}
