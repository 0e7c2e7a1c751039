/*
 * Answers questions about names through the wide-character Windows calls, with UTF-8 on the
 * callers' side. The FileSystem argument is not used here.
 */
#include "platform/file_names.h"
#include "platform/win32_files.h"

std::string FindFileIgnoringCase(const std::string &path, FileSystem &)
{
    // The file system finds a file whatever the case of its name; a lookup of our own could
    // only disagree with it.
    return path;
}

bool PathExists(const std::string &path, FileSystem &)
{
    return ::GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::vector<std::string>> FolderNames(const std::string &folder, FileSystem &)
{
    std::wstring pattern = SystemPath(folder);
    if (!pattern.empty() && pattern.back() != L'\\')
        pattern += L'\\';
    // FindFirstFileW lists a folder's contents only when given a pattern inside it; the bare
    // folder name would find the folder itself.
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::vector<std::string> names;
    // The search has already delivered its first entry, so the body runs before the next one is
    // fetched.
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Utf8Of(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

std::string AbsolutePath(const std::string &path, FileSystem &)
{
    const std::wstring wide = WideOf(path);
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    // The first call's size counts the closing null, the second call's result does not. A result
    // of size or more means the path has grown in between and did not fit.
    if (written == 0 || written >= size)
        return path;
    full.resize(written);
    return Utf8Of(full);
}
