#include "platform/file_names.h"

#include <cwctype>
#include <filesystem>
#include <string_view>

namespace {

#ifdef _WIN32
constexpr std::string_view Separators = "/\\:"; // "C:name" is name in drive C's folder
#else
constexpr std::string_view Separators = "/";
#endif

std::size_t lastSeparator(const std::string &path)
{
    return path.find_last_of(Separators.data(), std::string::npos, Separators.size());
}

/// The path as the system's file names take it: the program's names are UTF-8 everywhere.
std::filesystem::path systemPath(const std::string &path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

} // namespace

std::string ChangeFileExt(const std::string &path, const std::string &extension)
{
    const auto dot = path.rfind('.');
    const auto slash = lastSeparator(path);
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

std::string FolderOf(const std::string &path)
{
    const auto slash = lastSeparator(path);
    if (slash == std::string::npos)
        return ".";
    if (path[slash] == ':') // "C:name"
        return path.substr(0, slash + 1);
    // The root keeps its separator: "/" or "C:\\".
    const bool root = slash == 0 || (slash == 2 && path[1] == ':' && Separators.size() > 1);
    return root ? path.substr(0, slash + 1) : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const auto slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SamePlaceByName(const std::string &a, const std::string &b)
{
    if (a == b)
        return true;
    std::error_code error;
    const std::filesystem::path absoluteA = std::filesystem::absolute(systemPath(a), error);
    if (error)
        return false;
    const std::filesystem::path absoluteB = std::filesystem::absolute(systemPath(b), error);
    if (error)
        return false;
#ifdef _WIN32
    // Names that differ in letter case only are one name.
    const auto folded = [](const std::filesystem::path &path) {
        std::wstring name = path.lexically_normal().make_preferred().wstring();
        for (wchar_t &c : name)
            c = static_cast<wchar_t>(std::towupper(c));
        return name;
    };
    return folded(absoluteA) == folded(absoluteB);
#else
    return absoluteA.lexically_normal() == absoluteB.lexically_normal();
#endif
}
