// The safe writer's steps on Windows: the system's own calls.

#include "platform/file_names.h"
#include "platform/safe_write_steps.h"
#include "platform/win32_files.h"

#include <algorithm>
#include <cerrno>
#include <io.h>

namespace {

const DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE systemHandle(NativeHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

/// The folder of a full path, without the separator.
std::wstring folderOf(const std::string &path)
{
    const std::wstring wide = WideOf(path);
    return wide.substr(0, wide.find_last_of(L"\\/"));
}

/// A file named in the device namespace ("\\.\C:\art\x") in the file namespace ("\\?\C:\art\x"),
/// which every file call takes: both name the same file.
std::wstring fileNamespace(std::wstring path)
{
    if (path.starts_with(L"\\\\.\\"))
        path[2] = L'?';
    return path;
}

} // namespace

FileResult WriteSteps::descriptorFile(const Output &output, bool &regular, FileId &id)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(output.given));
    if (handle == INVALID_HANDLE_VALUE)
        return Failure(output.path, EBADF);
    BY_HANDLE_FILE_INFORMATION info;
    regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info);
    if (regular)
        id = IdOf(info);
    return {};
}

FileResult WriteSteps::openTarget(Output &output)
{
    if (FileResult refused = CheckName(output.path); !refused.ok())
        return refused;
    const std::wstring full = SystemPath(output.path);
    output.target = Utf8Of(full);
    // Opened for nothing but its kind and identity, and closed at once: another writer's
    // rename waits for no handle of ours. Links and junctions are followed to the file they
    // lead to. What the handle is decides, never how the name is spelt.
    const HANDLE handle = CreateFileW(full.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            return OpenFailure(output.path, error);
        output.target = Utf8Of(fileNamespace(full));
        return {};
    }
    FileResult result;
    const DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info;
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        output.kind = Output::Kind::Direct;
    } else if (type != FILE_TYPE_DISK) {
        result = Failure(output.path, ErrorNotRegularFile);
    } else if (!GetFileInformationByHandle(handle, &info)) {
        result = Win32Failure(output.path, GetLastError());
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result = Failure(output.path, EISDIR);
    } else {
        output.target = Utf8Of(fileNamespace(full));
        output.exists = true;
        output.existing.id = IdOf(info);
        output.existing.mode = info.dwFileAttributes;
        output.existing.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        output.existing.created =
            (static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
            info.ftCreationTime.dwLowDateTime;
        // A symbolic link: the file it leads to is replaced and the link stays. (A junction on
        // the way needs nothing: the temporary file is made in the same folder as the target.)
        const DWORD attributes = GetFileAttributesW(full.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            std::wstring final(32768, L'\0');
            const DWORD length = GetFinalPathNameByHandleW(
                handle, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
            if (length == 0 || length >= final.size())
                result = Win32Failure(output.path, GetLastError());
            else
                output.target = Utf8Of(final.substr(0, length));
        }
    }
    CloseHandle(handle);
    return result;
}

FileResult WriteSteps::createTemporary(Output &output, const std::string &name)
{
    // Open until it has its name, shared with nobody but its own rename: that tells other
    // writers that it is in use.
    const std::wstring path = folderOf(output.target) + L"\\" + WideOf(name);
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Win32Failure(output.path, GetLastError());
    output.handle = reinterpret_cast<NativeHandle>(handle);
    output.temporary = Utf8Of(path);
    return {};
}

void WriteSteps::removeIfAbandoned(const Output &output, const std::string &name)
{
    // A live writer holds its temporary file open and lets nobody else read it: the open
    // fails for a live one and succeeds for one whose writer was killed.
    const std::wstring path = folderOf(output.target) + L"\\" + WideOf(name);
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | DELETE, ShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
        FILE_DISPOSITION_INFO dispose{TRUE};
        SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose);
    }
    CloseHandle(handle);
}

FileResult WriteSteps::openSpool(Output &)
{
    return {}; // kept in memory
}

FileResult WriteSteps::copySpool(const Output &, NativeHandle)
{
    return {};
}

FileResult WriteSteps::openDirect(Output &output)
{
    const HANDLE handle = CreateFileW(WideOf(output.target).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return OpenFailure(output.path, GetLastError());
    output.handle = reinterpret_cast<NativeHandle>(handle);
    return {};
}

NativeHandle WriteSteps::handleOf(int given)
{
    return static_cast<NativeHandle>(_get_osfhandle(given));
}

FileResult WriteSteps::write(NativeHandle handle, const std::vector<WritePart> &parts,
                             const std::string &path)
{
    if (handle == NoHandle)
        return Failure(path, EBADF);
    for (const WritePart &part : parts) {
        const auto *next = static_cast<const char *>(part.bytes);
        std::size_t left = part.size;
        while (left > 0) {
            DWORD n = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
            if (!WriteFile(systemHandle(handle), next, chunk, &n, nullptr))
                return Win32Failure(path, GetLastError());
            if (n == 0)
                return Failure(path, EIO);
            next += n;
            left -= n;
        }
    }
    return {};
}

FileResult WriteSteps::keep(const Output &output)
{
    // The replaced file's attributes (hidden, archive ...) and creation time; its permissions
    // are those that the folder gives every new file.
    FILE_BASIC_INFO basic = {};
    basic.CreationTime.QuadPart = static_cast<LONGLONG>(output.existing.created);
    basic.FileAttributes =
        output.existing.mode & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(systemHandle(output.handle), FileBasicInfo, &basic, sizeof basic);
    return {};
}

FileResult WriteSteps::settle(Output &output)
{
    // On the disk before it takes the name: a crash then leaves the old file or the new one.
    if (!FlushFileBuffers(systemHandle(output.handle)))
        return Win32Failure(output.path, GetLastError());
    return {};
}

FileResult WriteSteps::putInPlace(Output &output, bool &busy)
{
    // One rename that replaces the old file, written through to the disk before it returns.
    // (ReplaceFileW would keep more of the old file, its permissions, but it is not one step:
    // it can fail half way with the old file moved aside, and it needs the new file closed,
    // which would tell other writers that it is abandoned.)
    busy = false;
    if (MoveFileExW(WideOf(output.temporary).c_str(), WideOf(output.target).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    const DWORD error = GetLastError();
    // Any handle on the target refuses the rename, a handle that shares deletion and the
    // moment's handle of another writer included.
    busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
    return Win32Failure(output.path, error);
}

bool WriteSteps::heldByAnother(const Output &output)
{
    // Asking for the file to ourselves fails while anyone has it open for anything.
    const HANDLE handle =
        CreateFileW(WideOf(output.target).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(handle);
    return false;
}

FileResult WriteSteps::close(NativeHandle handle, const std::string &path)
{
    if (!CloseHandle(systemHandle(handle)))
        return Win32Failure(path, GetLastError());
    return {};
}

void WriteSteps::remove(Output &output, bool target)
{
    DeleteFileW(WideOf(target ? output.target : output.temporary).c_str());
}

void WriteSteps::closeFolder(Output &)
{
    // Windows reaches every folder by its full name.
}
