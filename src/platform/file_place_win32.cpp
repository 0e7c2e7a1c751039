/*
 * Identifies files by opening handles that ask for no access and reading the volume and file
 * numbers from them. PlaceOf looks at the file first and then at its folder; devices have no such
 * numbers and are told apart by name. Each handle opened here is closed again before the function
 * returns, while one taken from a descriptor stays with its owner.
 */
#include "platform/file_names.h"
#include "platform/file_place.h"
#include "platform/win32_files.h"

#include <cwctype>
#include <io.h>

namespace {

/// Upper case, as Windows compares names.
std::string folded(const std::wstring &name)
{
    // SamePlace compares names byte for byte, so spellings that differ in case have to be made
    // equal here.
    std::wstring upper = name;
    for (wchar_t &c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    return Utf8Of(upper);
}

/// Fills in the file that handle is.
void setFile(FilePlace &place, HANDLE handle)
{
    const DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info;
    if (type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
        const FileId id = IdOf(info);
        place.exists = true;
        place.device = id.device;
        place.inode = id.inode;
    } else if (type == FILE_TYPE_CHAR) {
        place.exists = true;
        // device and inode stay 0 for a device, which leaves lexical to tell one from another.
        place.characterDevice = true;
    } else if (type == FILE_TYPE_PIPE) {
        place.pipe = true;
    }
}

HANDLE openForInfo(const std::wstring &path, bool followLastLink)
{
    // Backup semantics are needed to open folders. FILE_FLAG_OPEN_REPARSE_POINT opens a link
    // itself instead of its target.
    return CreateFileW(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (followLastLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

} // namespace

FilePlace PlaceOf(const std::string &path, bool followLastLink, FileSystem &)
{
    FilePlace place;
    // A refusal does not end the lookup; the rest of the place is still filled in.
    place.refusal = CheckName(path).reason;
    const std::wstring full = SystemPath(path);
    if (const HANDLE handle = openForInfo(full, followLastLink); handle != INVALID_HANDLE_VALUE) {
        setFile(place, handle);
        CloseHandle(handle);
    } else if (const DWORD error = GetLastError(); error == ERROR_INVALID_HANDLE) {
        place.refusal = OpenFailure(path, error).reason;
    }
    if (place.characterDevice) { // NUL, CON: one device whatever the name
        // SamePlace compares lexical for devices, so it is set here although no folder was looked
        // for.
        place.lexical = folded(full);
        return place;
    }
    const std::wstring::size_type slash = full.find_last_of(L"\\/");
    place.name = folded(full.substr(slash + 1));
    if (const HANDLE folder = openForInfo(full.substr(0, slash), true);
        folder != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        // A handle alone is not enough: a plain file standing where the folder should be would
        // open as well.
        if (GetFileInformationByHandle(folder, &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            const FileId id = IdOf(info);
            place.folderFound = true;
            place.folderDevice = id.device;
            place.folderInode = id.inode;
        }
        CloseHandle(folder);
    }
    // Needed only when there are no folder numbers to compare; SamePlace then falls back to the
    // whole path.
    if (!place.folderFound)
        place.lexical = folded(full);
    return place;
}

std::optional<OnlyFile> OnlyName(const std::string &path, FileSystem &)
{
    if (!CheckName(path).ok())
        return std::nullopt;
    const HANDLE handle = openForInfo(SystemPath(path), false);
    if (handle == INVALID_HANDLE_VALUE) {
        // This error means that only the last name is missing. A missing folder reports
        // ERROR_PATH_NOT_FOUND and gives no answer.
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return OnlyFile{};
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info;
    // The order matters: info holds nothing until GetFileInformationByHandle succeeds. The link
    // was opened as itself, so its reparse attribute shows and rules it out.
    const bool only =
        GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
        info.nNumberOfLinks == 1 &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    CloseHandle(handle);
    if (!only)
        return std::nullopt;
    return OnlyFile{true, ExistingOf(info)};
}

FilePlace PlaceOfDescriptor(int fd, FileSystem &)
{
    FilePlace place;
    // The handle still belongs to the descriptor, so it must not be closed here. A bad descriptor
    // yields INVALID_HANDLE_VALUE and an empty place.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle != INVALID_HANDLE_VALUE)
        setFile(place, handle);
    return place;
}
