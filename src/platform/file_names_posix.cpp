/*
 * Answers questions about names through the FileSystem it is given. The lookup that ignores case
 * prefers the exact name and turns to a folder's listing, keyed by lower case, only after that.
 * AbsolutePath needs the system just for the current folder; the rest is work on text.
 */
#include "platform/file_names.h"
#include "platform/posix_file_system.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <vector>

std::string FindFileIgnoringCase(const std::string &path, FileSystem &fs)
{
    // A folder listed once for the run says itself whether the name is there.
    struct stat st
    {
    };
    // Only ENOENT says that the name is missing; after any other failure the path goes back as it
    // came. errno is read only once the call has failed.
    if (!fs.keepsListings() &&
        (fs.fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT))
        return path;
    const std::string wanted = NameOf(path);
    const auto names = fs.namesIgnoringCase(FolderOf(path));
    if (names == nullptr)
        return path;
    // An exact match wins over a name that differs in case.
    if (names->exact.count(wanted) > 0)
        return path;
    const auto found = names->byLowerCase.find(AsciiLowerCase(wanted));
    if (found == names->byLowerCase.end())
        return path;
    // Only the last name is swapped; the folder part keeps its spelling.
    return path.substr(0, path.size() - wanted.size()) + found->second;
}

bool PathExists(const std::string &path, FileSystem &fs)
{
    struct stat st
    {
    };
    return fs.fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::vector<std::string>> FolderNames(const std::string &folder, FileSystem &fs)
{
    std::vector<std::string> names;
    if (fs.listFolder(folder.c_str(), names) != 0)
        return std::nullopt;
    return names;
}

std::string AbsolutePath(const std::string &path, FileSystem &fs)
{
    std::string whole = path;
    if (!path.starts_with('/')) {
        std::string folder;
        if (fs.currentFolder(folder) != 0)
            return path;
        whole = folder + "/" + path;
    }
    // The steps one by one: "." goes, ".." takes the step before it (none above the root).
    std::vector<std::string_view> steps;
    // The steps are views into whole, so whole must not change until clean is built.
    const std::string_view rest(whole);
    for (std::size_t at = 0; at <= rest.size();) {
        const std::size_t end = std::min(rest.find('/', at), rest.size());
        const std::string_view step = rest.substr(at, end - at);
        if (step == "..") {
            // This works on the text alone: "/a/../b" becomes "/b" even where "a" is a link to
            // another folder.
            if (!steps.empty())
                steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        at = end + 1;
    }
    std::string clean;
    for (const std::string_view step : steps) {
        clean += '/';
        clean += step;
    }
    return clean.empty() ? "/" : clean;
}
