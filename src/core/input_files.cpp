#include "core/input_files.h"

#include "core/message_dlg.h"
#include "core/work_store.h"
#include "platform/file_names.h"
#include "platform/read_file.h"

#include <cerrno>
#include <limits>
#include <optional>

namespace {

/// One input file: where it is, how big it must be and what its error box says.
struct ExpectedInput
{
    std::string path;
    int size;
    const char *errorText;
    /// A missing file may be found under a name that differs in case only.
    bool anyCase = false;
};

std::int32_t storedSize(std::int64_t measured)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(measured > largest ? largest : measured);
}

/// Says in the result which file stopped the load, why, what its error box says, and whether
/// the file could be opened at all.
bool refuse(const ExpectedInput &input, FileResult status, LoadResult &result, bool opened = true)
{
    result.opened = opened;
    result.status = std::move(status);
    result.errorText = input.errorText;
    return false;
}

/// Opens and measures one file and reads it whole into buffer. A file of another size and one
/// that cannot be opened are refused before anything is read; so is one that delivers fewer
/// bytes than measured, which may have changed part of buffer. Where the file was found (in
/// another case, say) goes to found.
bool readInput(const ExpectedInput &input, Byte *buffer, const PathNotification &onAccepted,
               LoadResult &result, FileSystem &fs, std::string *found = nullptr,
               bool intoStore = true)
{
    std::optional<InputFile> file;
    file.emplace(input.path, fs);
    if (!file->isOpen() && input.anyCase && file->status().error == ENOENT) {
        // The file under a name that differs from the path in case only.
        if (const std::string other = FindFileIgnoringCase(input.path, fs); other != input.path)
            file.emplace(other, fs);
    }
    if (intoStore) {
        Store.FileHandle = file->handle();
        Store.FileSize = storedSize(file->size());
    }
    if (!file->isOpen())
        return refuse(input, file->status(), result, false);
    if (file->size() != input.size)
        return refuse(input,
                      {file->status().path, ErrorOther,
                       "the file has " + std::to_string(file->size()) + " bytes"},
                      result);
    if (onAccepted)
        onAccepted(input.path);
    if (FileResult read = file->readAll(buffer, static_cast<std::size_t>(input.size)); !read.ok())
        return refuse(input, std::move(read), result);
    result.files[static_cast<std::size_t>(result.fileCount++)] = file->id();
    if (found != nullptr)
        *found = file->status().path;
    return true;
}

/// Shows the error box of a load that failed.
LoadResult &&showBox(LoadResult &&result)
{
    if (!result.ok())
        MessageDlg(result.errorText, mtError,
                   MessageContext{result.status.path, result.status.reason, result.opened});
    return std::move(result);
}

} // namespace

std::string LoadMessage(const LoadResult &result)
{
    std::string line = result.status.path.empty() ? "" : result.status.path + ": ";
    if (!result.opened && !result.status.reason.empty())
        return line + result.status.reason;
    line += result.errorText != nullptr ? result.errorText : "";
    if (!result.status.reason.empty())
        line += " (" + result.status.reason + ")";
    return line;
}

LoadResult LoadInputSet(const std::string &pickedPath, const PathNotification &OnFontAccepted,
                        const Notification &OnFontLoaded, FileSystem &fs)
{
    return showBox(ReadInputSet(pickedPath, OnFontAccepted, OnFontLoaded, fs));
}

LoadResult LoadExtraFont(const std::string &pickedPath, const PathNotification &OnExtraFontAccepted,
                         FileSystem &fs)
{
    return showBox(ReadExtraFont(pickedPath, OnExtraFontAccepted, fs));
}

namespace {

/// Reads the set NAME: into the store and its flags where intoStore, else into the result's set
/// alone.
LoadResult readSet(const std::string &name, const PathNotification &OnFontAccepted,
                   const Notification &OnFontLoaded, FileSystem &fs, bool intoStore)
{
    LoadResult result;
    LoadedSet &set = result.set;
    set.name = name;
    set.paths = SetFileNames(set.name);
    // Reads file i of the set into buffer; a failure clears all three load flags.
    const auto readSetFile = [&](std::size_t i, Byte *buffer, int size, const char *errorText,
                                 const PathNotification &onAccepted) {
        const ExpectedInput input{set.paths[i], size, errorText, true};
        if (!readInput(input, buffer, onAccepted, result, fs, &set.paths[i], intoStore)) {
            if (intoStore) {
                Store.FontLoaded = false;
                Store.ScreenLoaded = false;
                Store.ColoursLoaded = false;
            }
            return false;
        }
        return true;
    };

    ExportSetBytes &bytes = set.bytes;
    if (!readSetFile(0, intoStore ? Store.InputCharsets.data() : bytes.font.data(), FontFileSize,
                     FontSizeError, OnFontAccepted))
        return result;
    if (intoStore)
        Store.FontLoaded = true;
    if (OnFontLoaded)
        OnFontLoaded();
    if (!readSetFile(1, intoStore ? Store.InputScreen.data() : bytes.screen.data(), ScreenFileSize,
                     ScreenSizeError, {}))
        return result;
    if (intoStore)
        Store.ScreenLoaded = true;
    if (!readSetFile(2, intoStore ? Store.InputColourTables.data() : bytes.colours.data(),
                     ColourFileSize, ColourSizeError, {}))
        return result;
    if (intoStore) {
        Store.ColoursLoaded = true;
        bytes.font = Store.InputCharsets;
        bytes.screen = Store.InputScreen;
        bytes.colours = Store.InputColourTables;
    }
    return result;
}

} // namespace

LoadResult ReadInputSet(const std::string &pickedPath, const PathNotification &OnFontAccepted,
                        const Notification &OnFontLoaded, FileSystem &fs)
{
    return readSet(ChangeFileExt(pickedPath, ""), OnFontAccepted, OnFontLoaded, fs, true);
}

LoadResult ReadSetFiles(const std::string &name, FileSystem &fs)
{
    return readSet(name, {}, {}, fs, false);
}

namespace {

/// Reads an extra font into the result, and where intoStore, the store's file fields.
LoadResult readExtraFont(const std::string &path, const PathNotification &onAccepted,
                         FileSystem &fs, bool intoStore)
{
    LoadResult result;
    const ExpectedInput extra{path, ExtraFontFileSize, ExtraFontSizeError};
    if (!readInput(extra, result.extraFont.data(), onAccepted, result, fs, nullptr, intoStore))
        result.extraFont = {};
    return result;
}

} // namespace

LoadResult ReadExtraFont(const std::string &pickedPath, const PathNotification &OnExtraFontAccepted,
                         FileSystem &fs)
{
    // The extra font has no flag that a short read could clear, so it is read aside first and
    // the store's copy changes only when the whole file arrived.
    LoadResult result = readExtraFont(pickedPath, OnExtraFontAccepted, fs, true);
    if (result.ok())
        Store.ExtraFont = result.extraFont;
    return result;
}

LoadResult ReadExtraFontFile(const std::string &path, FileSystem &fs)
{
    return readExtraFont(path, {}, fs, false);
}
