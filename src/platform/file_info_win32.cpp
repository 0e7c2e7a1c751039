/*
 * Opens a path just far enough to ask about it and turns the handle's type and attributes into a
 * FileKind. InfoOf owns the handle and closes it; the helper only queries it.
 */
#include "platform/file_info.h"
#include "platform/win32_files.h"

namespace {

std::optional<FileInfo> infoOf(HANDLE handle)
{
    FileInfo info;
    switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
        // A device or a pipe returns before the disk query, so its id stays as FileInfo made it.
        info.kind = FileKind::Device;
        return info;
    case FILE_TYPE_PIPE:
        info.kind = FileKind::Pipe;
        return info;
    case FILE_TYPE_DISK:
        break;
    default:
        return info;
    }
    BY_HANDLE_FILE_INFORMATION st;
    if (!GetFileInformationByHandle(handle, &st))
        return std::nullopt;
    info.id = IdOf(st);
    info.kind = (st.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Folder
                                                                      : FileKind::Regular;
    return info;
}

} // namespace

std::optional<FileInfo> InfoOf(const std::string &path, FileSystem &)
{
    // No access asked for: only what the file is, which another program's open does not
    // prevent. Links and junctions are followed.
    const HANDLE handle = CreateFileW(SystemPath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A folder gets past this test only because FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open
    // one.
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<FileInfo> info = infoOf(handle);
    CloseHandle(handle);
    return info;
}
