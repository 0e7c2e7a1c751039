/*
 * Sets up files for the contract table through Win32 calls, and reads their state back. Share
 * modes carry much of the meaning: HeldFile and LiveTemporary keep a handle from constructor to
 * destructor, and whatever their opens do not share is refused to others, FreeToTake included. The
 * kept mark has two halves, the hidden attribute and a fixed creation time, and the second counts
 * only where a probe shows that the system keeps it.
 */
#include "platform/read_file.h"
#include "test_support.h"
#include "write_contract_support.h"

#include <cstdio>
#include <filesystem>
#include <windows.h>

namespace {

std::wstring wide(const std::string &path)
{
    return Utf8Path(path).wstring();
}

} // namespace

bool NamesIgnoreCase()
{
    return true;
}

bool MakeSymbolicLink(const std::string &link, const std::string &target)
{
    // The link stores its target as text, and Windows does not turn forward slashes round when it
    // follows one, so "../b/second" is stored as "..\b\second".
    if (!CreateSymbolicLinkW(wide(link).c_str(), Utf8Path(target).make_preferred().c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return false;
    // Wine says yes and makes nothing.
    const DWORD made = GetFileAttributesW(wide(link).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set and would pass the reparse test, so it is ruled
    // out first. The attributes are the link's own, so a dangling link counts as made.
    return made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool MakeHardLink(const std::string &link, const std::string &target)
{
    return CreateHardLinkW(wide(link).c_str(), wide(target).c_str(), nullptr) != 0;
}

std::string NullDevice()
{
    return "NUL";
}

FileId IdOfFile(const std::string &path)
{
    const InputFile file(path);
    return file.id();
}

HeldFile::HeldFile(const std::string &path, bool shareDelete)
{
    // Writing is never shared, so another open for writing fails while this handle lives; without
    // shareDelete, so does one for deleting or renaming.
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | (shareDelete ? FILE_SHARE_DELETE : 0),
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    handle_ = handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

HeldFile::~HeldFile()
{
    if (ok())
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

LiveTemporary::LiveTemporary(const std::string &path)
{
    // Only deletion is shared: others can neither read nor write the file while this handle lives.
    // OPEN_ALWAYS makes a missing file and keeps the bytes of one already there.
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    handle_ = handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

LiveTemporary::~LiveTemporary()
{
    if (ok())
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool FreeToTake(const std::string &path)
{
    // The read access asked for is what a LiveTemporary refuses. This open shares everything, so
    // its own share mode does not cause a refusal, and a link is opened itself, not followed.
    // DELETE is only a right asked for: nothing is deleted.
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), GENERIC_READ | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}

void MarkReadOnly(const std::string &path)
{
    // This sets the whole attribute set, so a hidden mark given before would be lost.
    SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY);
}

bool IsReadOnly(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

namespace {

/// 2001-01-01, as a file time.
constexpr ULONGLONG KeptCreationTime = 126227808000000000ULL;

/// Sets or reads a file's times through a handle of its own.
template<typename Use>
bool withTimes(const std::string &path, DWORD access, Use use)
{
    // A missing file gives false and use is not called; otherwise the result is what use returns,
    // and the handle is closed before it is passed on.
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool done = use(handle);
    CloseHandle(handle);
    return done;
}

FILETIME fileTime(ULONGLONG ticks)
{
    // FILETIME holds the low half first: 0x100000002 becomes low 2, high 1.
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

void setKeptCreationTime(const std::string &path)
{
    withTimes(path, FILE_WRITE_ATTRIBUTES, [](HANDLE handle) {
        const FILETIME created = fileTime(KeptCreationTime);
        return SetFileTime(handle, &created, nullptr, nullptr) != 0;
    });
}

bool hasKeptCreationTime(const std::string &path)
{
    return withTimes(path, FILE_READ_ATTRIBUTES, [](HANDLE handle) {
        FILETIME created{};
        return GetFileTime(handle, &created, nullptr, nullptr) != 0 &&
               ((static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime) ==
                   KeptCreationTime;
    });
}

/// Whether the file system keeps a creation time that a program sets (Wine keeps none: it
/// gives the Linux file's own), found once on a file of its own.
bool creationTimesKept()
{
    // The static is set on the first call only, so the probe runs, and its note is printed, at
    // most once per process.
    static const bool kept = [] {
        wchar_t folder[MAX_PATH];
        wchar_t probe[MAX_PATH];
        // With 0 as its number GetTempFileNameW also creates the file, which withTimes needs
        // because it opens existing files only. Where no probe can be made, creation times count
        // as not kept.
        if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"ct", 0, probe) == 0)
            return false;
        const std::string path = Utf8Name(std::filesystem::path(probe));
        setKeptCreationTime(path);
        const bool same = hasKeptCreationTime(path);
        DeleteFileW(probe);
        if (!same)
            std::printf("[ note ] creation times are not kept on this system: not checked\n");
        return same;
    }();
    return kept;
}

} // namespace

void MarkKept(const std::string &path)
{
    setKeptCreationTime(path);
    SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
}

bool HasKept(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    const bool hidden =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    // Where creation times are not kept, the hidden attribute alone decides.
    return hidden && (!creationTimesKept() || hasKeptCreationTime(path));
}

void MakeOld(const std::string &path, int seconds)
{
    withTimes(path, FILE_WRITE_ATTRIBUTES, [seconds](HANDLE handle) {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        const ULONGLONG ticks =
            (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        // File times count units of 100 nanoseconds, 10,000,000 to a second, so 60 seconds take
        // off 600,000,000. The cast comes before the product because an hour, 36,000,000,000
        // units, does not fit in 32 bits.
        const FILETIME then = fileTime(ticks - static_cast<ULONGLONG>(seconds) * 10000000ULL);
        // Only the last-write time is given; the null pointers leave the creation and access times
        // as they are.
        return SetFileTime(handle, nullptr, nullptr, &then) != 0;
    });
}
