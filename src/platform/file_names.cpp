#include "platform/file_names.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <vector>

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::string ChangeFileExt(const std::string &path, const std::string &extension)
{
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

std::string FolderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SetNameOf(const std::string &file)
{
    const std::string name = NameOf(file);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return file;
    const std::string_view extension = std::string_view(name).substr(dot);
    for (const char *ours : {".FNT", ".SCR", ".COL"}) {
        if (equalIgnoringCase(extension, ours))
            return file.substr(0, file.size() - extension.size());
    }
    return file;
}

std::string FindFileIgnoringCase(const std::string &path, FileSystem &fs)
{
    struct stat st
    {
    };
    if (fs.fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return path;
    const std::string wanted = NameOf(path);
    std::vector<std::string> names;
    if (fs.listFolder(FolderOf(path).c_str(), names) != 0)
        return path;
    std::string best;
    for (const std::string &name : names) {
        if (equalIgnoringCase(name, wanted) && (best.empty() || name < best))
            best = name;
    }
    if (best.empty())
        return path;
    return path.substr(0, path.size() - wanted.size()) + best;
}
