#include "platform/file_names.h"
#include "platform/posix_file_system.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <vector>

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
        if (SameNameIgnoringCase(name, wanted) && (best.empty() || name < best))
            best = name;
    }
    if (best.empty())
        return path;
    return path.substr(0, path.size() - wanted.size()) + best;
}
