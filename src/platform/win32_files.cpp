#include "platform/win32_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

/// On Windows the file calls are the system's own; there is nothing to replace.
class FileSystem
{
};

FileSystem &RealFileSystem()
{
    static FileSystem system;
    return system;
}

FileSystem &RunFileSystem()
{
    return RealFileSystem(); // the file system finds names in any case; nothing is listed
}

std::wstring WideOf(const std::string &text)
{
    // UTF-8, and the three bytes that Utf8Of gives a lone surrogate: each name comes back as
    // the system gave it. Any other byte that is not UTF-8 becomes U+FFFD.
    std::wstring wide;
    wide.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto follows = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned lead = byte(i);
        std::size_t length = lead < 0x80                   ? 1
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5 ? 4
                                                           : 0;
        for (std::size_t k = 1; k < length; ++k) {
            if (!follows(i + k))
                length = 0;
        }
        char32_t c = 0xFFFD;
        if (length == 1) {
            c = lead;
        } else if (length > 1) {
            c = lead & (0xFF >> (length + 1));
            for (std::size_t k = 1; k < length; ++k)
                c = (c << 6) | (byte(i + k) & 0x3F);
            // Overlong forms and code points past Unicode are not UTF-8.
            const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (c < least[length] || c > 0x10FFFF)
                c = 0xFFFD;
        }
        if (c >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(c);
        }
        i += length == 0 ? 1 : length;
    }
    return wide;
}

std::string Utf8Of(const std::wstring &text)
{
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
        // A lone surrogate keeps its own three bytes (not UTF-8): never another character.
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

FileResult CheckName(const std::string &path)
{
    for (std::size_t i = 0; i + 2 < path.size(); ++i) {
        if (static_cast<unsigned char>(path[i]) == 0xED &&
            (static_cast<unsigned char>(path[i + 1]) & 0xE0) == 0xA0)
            return {path, EILSEQ, "the name has no exact UTF-8 form (it holds a lone surrogate)"};
    }
    // The system would say "not found" of a name it cannot hold.
    const std::wstring wide = WideOf(path);
    const std::size_t separator = wide.find_last_of(L"\\/:");
    if (wide.size() - (separator == std::wstring::npos ? 0 : separator + 1) > 255)
        return Win32Failure(path, ERROR_FILENAME_EXCED_RANGE);
    return {};
}

FileResult OpenFailure(const std::string &path, DWORD error)
{
    if (error == ERROR_INVALID_HANDLE)
        return {path, ENXIO, "the program has no console to write to"};
    return Win32Failure(path, error);
}

namespace {

/// GetFullPathNameW of path, or nothing where the system cannot say.
std::optional<std::wstring> fullPath(const std::wstring &path)
{
    std::vector<wchar_t> full(MAX_PATH);
    DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length + 1);
        length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size())
        return std::nullopt;
    return std::wstring(full.data(), length);
}

} // namespace

std::wstring SystemPath(const std::string &path)
{
    const std::wstring wide = WideOf(path);
    // Only the "\\?\" form is taken as it is spelt.
    if (wide.starts_with(L"\\\\?\\"))
        return wide;
    // A name in the device form ("\\.\C:\art\x.") is read as Windows reads any name: "."
    // and ".." resolved, trailing full stops and spaces trimmed; the prefix stays.
    if (wide.starts_with(L"\\\\.\\"))
        return fullPath(wide).value_or(wide);
    const std::optional<std::wstring> full = fullPath(wide);
    if (!full)
        return wide; // the system says why when the file is opened
    const std::wstring &result = *full;
    // Below MAX_PATH with room for a temporary file's name beside it, the plain form does.
    if (result.size() < MAX_PATH - 40 || result.starts_with(L"\\\\.\\"))
        return result;
    if (result.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + result.substr(2);
    return L"\\\\?\\" + result;
}

int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    default:
        return ErrorOther;
    }
}

std::string ReasonOf(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring reason = length > 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n' ||
                               reason.back() == L' ' || reason.back() == L'.'))
        reason.pop_back();
    if (reason.empty())
        return "Windows error " + std::to_string(error);
    return Utf8Of(reason);
}

FileResult Win32Failure(const std::string &path, DWORD error)
{
    return {path, ErrnoOf(error), ReasonOf(error)};
}

int IntegerHandle(HANDLE handle)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

HANDLE SystemHandle(int handle)
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

FileId IdOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

ExistingFile ExistingOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    ExistingFile file;
    file.id = IdOf(info);
    file.mode = info.dwFileAttributes;
    file.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    file.created = (static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
                   info.ftCreationTime.dwLowDateTime;
    return file;
}
