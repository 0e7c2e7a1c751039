// The safe writer's steps on Windows: the system's own calls.

#include "platform/file_names.h"
#include "platform/safe_write_steps.h"
#include "platform/win32_files.h"

#include <algorithm>
#include <cerrno>
#include <io.h>

namespace {

const DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

using Output = OutputBatch::Output;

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

/// The name beside output's target.
std::wstring beside(const Output &output, const std::string &name)
{
    return folderOf(output.target) + L"\\" + WideOf(name);
}

/// A file named in the device namespace ("\\.\C:\art\x", already read as Windows reads such
/// names: SystemPath) in the file namespace ("\\?\C:\art\x"), which every file call takes:
/// both name the same file.
std::wstring fileNamespace(std::wstring path)
{
    if (path.starts_with(L"\\\\.\\"))
        path[2] = L'?';
    return path;
}

/// The path that an open handle has now, links and junctions resolved; empty when unknown.
std::wstring finalPath(HANDLE handle)
{
    std::wstring path(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(
        handle, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    if (length == 0 || length >= path.size())
        return {};
    path.resize(length);
    return path;
}

bool sameIgnoringCase(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

/// Seconds since a file time, as the system clock tells.
long long secondsSince(const FILETIME &time)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME &t) {
        return static_cast<long long>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                      t.dwLowDateTime);
    };
    return (ticks(now) - ticks(time)) / 10000000;
}

/// Whether a Windows error is another program's hold on a file, which lets go in a moment.
bool heldError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

class Win32Writes final : public WriteSystem
{
public:
    FileResult descriptorFile(const Output &output, bool &regular, FileId &id) override;
    FileResult openTarget(Output &output) override;
    FilePlace placeOf(const std::string &path) override { return PlaceOf(path); }
    std::string absoluteTarget(const Output &output) override
    {
        return output.target; // a full path already
    }
    FileResult create(Output &output, const std::string &name, NativeHandle &handle) override;
    FileResult write(NativeHandle handle, const std::vector<WritePart> &parts,
                     const std::string &path) override;
    FileResult keep(const Output &output) override;
    FileResult settle(Output &output, bool durable) override;
    FileResult close(NativeHandle handle, const std::string &path) override;
    std::optional<FileId> idOfHandle(NativeHandle handle) override;
    FileResult rename(const Output &output, const std::string &from, const std::string &to,
                      Rename how, bool &busy) override;
    FileResult link(const Output &output, const std::string &from, const std::string &to,
                    bool &busy) override;
    FileResult remove(const Output &output, const std::string &name) override;
    std::optional<FileId> idOf(const Output &output, const std::string &name) override;
    std::optional<std::vector<std::string>> folderNames(const Output &output) override
    {
        return FolderNames(Utf8Of(folderOf(output.target)));
    }
    NativeHandle openLeft(const Output &output, const std::string &name, LeftFile &found) override;
    bool isNamed(NativeHandle handle, const Output &output, const std::string &name,
                 const LeftFile &found) override;
    FileResult removeOpened(NativeHandle handle, const Output &output,
                            const std::string &name) override;
    std::optional<std::string> readOpened(NativeHandle handle, std::size_t limit) override;
    void closeLeft(NativeHandle handle) override { CloseHandle(systemHandle(handle)); }
    FileResult openSpool(Output &) override
    {
        return {}; // kept in memory
    }
    FileResult copySpool(const Output &, NativeHandle) override { return {}; }
    FileResult openDirect(Output &output) override;
    NativeHandle handleOf(int given) override
    {
        return static_cast<NativeHandle>(_get_osfhandle(given));
    }
    bool heldByAnother(const Output &output) override;
    void closeFolder(Output &) override
    {
        // Windows reaches every folder by its full name.
    }
};

FileResult Win32Writes::descriptorFile(const Output &output, bool &regular, FileId &id)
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

FileResult Win32Writes::openTarget(Output &output)
{
    if (FileResult refused = CheckName(output.path); !refused.ok())
        return refused;
    const std::wstring full = SystemPath(output.path);
    if (output.known) { // a regular file of one name, or none, a moment ago
        output.target = Utf8Of(fileNamespace(full));
        return {};
    }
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
        output.existing = ExistingOf(info);
        // A symbolic link: the file it leads to is replaced and the link stays. (A junction on
        // the way needs nothing: the temporary file is made in the same folder as the target.)
        const DWORD attributes = GetFileAttributesW(full.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            const std::wstring final = finalPath(handle);
            if (final.empty())
                result = Win32Failure(output.path, GetLastError());
            else
                output.target = Utf8Of(final);
        }
    }
    CloseHandle(handle);
    return result;
}

FileResult Win32Writes::create(Output &output, const std::string &name, NativeHandle &handle)
{
    // Open until it has its name, shared with nobody but its own rename: that tells other
    // writers that it is in use.
    const HANDLE made = CreateFileW(beside(output, name).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE)
        return Win32Failure(output.path, GetLastError());
    handle = reinterpret_cast<NativeHandle>(made);
    return {};
}

FileResult Win32Writes::write(NativeHandle handle, const std::vector<WritePart> &parts,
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

FileResult Win32Writes::keep(const Output &output)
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

FileResult Win32Writes::settle(Output &output, bool)
{
    // On the disk before it takes the name, every file: a crash then leaves the old file or
    // the new one.
    if (output.handle != NoHandle && !FlushFileBuffers(systemHandle(output.handle)))
        return Win32Failure(output.path, GetLastError());
    return {};
}

FileResult Win32Writes::close(NativeHandle handle, const std::string &path)
{
    if (!CloseHandle(systemHandle(handle)))
        return Win32Failure(path, GetLastError());
    return {};
}

std::optional<FileId> Win32Writes::idOfHandle(NativeHandle handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(systemHandle(handle), &info))
        return std::nullopt;
    return IdOf(info);
}

FileResult Win32Writes::rename(const Output &output, const std::string &from, const std::string &to,
                               Rename how, bool &busy)
{
    busy = false;
    // Windows swaps no two names in one step.
    if (how == Rename::Exchange)
        return Failure(output.path, ErrorUnsupported);
    // One rename, written through to the disk before it returns. (ReplaceFileW would keep
    // more of the old file, its permissions, but it is not one step: it can fail half way with
    // the old file moved aside, and it needs the new file closed, which would tell other
    // writers that it is abandoned.)
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (how == Rename::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(beside(output, from).c_str(), beside(output, to).c_str(), flags))
        return {};
    const DWORD error = GetLastError();
    // Any handle on the target refuses the rename, a handle that shares deletion and the
    // moment's handle of another writer included.
    busy = heldError(error);
    return Win32Failure(output.path, error);
}

FileResult Win32Writes::link(const Output &output, const std::string &from, const std::string &to,
                             bool &busy)
{
    busy = false;
    // A file that another program holds without sharing its deletion cannot be replaced, and
    // a second name made for it could not be taken away again until it lets go: that hold is
    // waited for first.
    const HANDLE probe =
        CreateFileW(beside(output, from).c_str(), DELETE, ShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        busy = heldError(error);
        return Win32Failure(output.path, error);
    }
    CloseHandle(probe);
    if (CreateHardLinkW(beside(output, to).c_str(), beside(output, from).c_str(), nullptr))
        return {};
    const DWORD error = GetLastError();
    // FAT and exFAT have no hard links.
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_TOO_MANY_LINKS)
        return Failure(output.path, ErrorUnsupported);
    busy = heldError(error);
    return Win32Failure(output.path, error);
}

FileResult Win32Writes::remove(const Output &output, const std::string &name)
{
    if (!DeleteFileW(beside(output, name).c_str()))
        return Win32Failure(output.path, GetLastError());
    return {};
}

std::optional<FileId> Win32Writes::idOf(const Output &output, const std::string &name)
{
    const HANDLE handle =
        CreateFileW(beside(output, name).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<FileId> id = idOfHandle(reinterpret_cast<NativeHandle>(handle));
    CloseHandle(handle);
    return id;
}

NativeHandle Win32Writes::openLeft(const Output &output, const std::string &name, LeftFile &found)
{
    // A live writer holds its file open and lets nobody else read it: the open fails for a
    // live one and succeeds for one whose writer was killed.
    const HANDLE handle =
        CreateFileW(beside(output, name).c_str(), GENERIC_READ | DELETE, ShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_SHARING_VIOLATION)
            found.use = LeftFile::Use::InUse;
        return NoHandle;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        CloseHandle(handle);
        return NoHandle;
    }
    found.use = LeftFile::Use::Free;
    found.id = IdOf(info);
    found.regular =
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    found.links = info.nNumberOfLinks;
    found.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    found.age = secondsSince(info.ftLastWriteTime);
    return reinterpret_cast<NativeHandle>(handle);
}

bool Win32Writes::isNamed(NativeHandle handle, const Output &output, const std::string &name,
                          const LeftFile &)
{
    // The file that the handle has open is the name itself, where its path is the folder's
    // and that name: a link that the system (or Wine, for a link made on the Linux side)
    // followed leads elsewhere.
    const HANDLE folder = CreateFileW(folderOf(output.target).c_str(), 0, ShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring folderPath = finalPath(folder);
    CloseHandle(folder);
    const std::wstring filePath = finalPath(systemHandle(handle));
    return !folderPath.empty() && !filePath.empty() &&
           sameIgnoringCase(filePath, folderPath + L"\\" + WideOf(name));
}

FileResult Win32Writes::removeOpened(NativeHandle handle, const Output &output, const std::string &)
{
    // The file that is open goes, whatever has its name by now.
    FILE_DISPOSITION_INFO dispose{TRUE};
    if (!SetFileInformationByHandle(systemHandle(handle), FileDispositionInfo, &dispose,
                                    sizeof dispose))
        return Win32Failure(output.path, GetLastError());
    return {};
}

std::optional<std::string> Win32Writes::readOpened(NativeHandle handle, std::size_t limit)
{
    std::string text;
    char buffer[4096];
    while (text.size() <= limit) {
        DWORD n = 0;
        if (!ReadFile(systemHandle(handle), buffer, sizeof buffer, &n, nullptr))
            return std::nullopt;
        if (n == 0)
            return text;
        text.append(buffer, n);
    }
    return std::nullopt;
}

FileResult Win32Writes::openDirect(Output &output)
{
    const HANDLE handle = CreateFileW(WideOf(output.target).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return OpenFailure(output.path, GetLastError());
    output.handle = reinterpret_cast<NativeHandle>(handle);
    return {};
}

bool Win32Writes::heldByAnother(const Output &output)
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

} // namespace

WriteSystem &SystemWrites()
{
    static Win32Writes system;
    return system;
}
