#include "platform/file_place.h"

#include "platform/file_names.h"
#include "platform/posix_file_system.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MaxLinks = 40; // as the system follows them

/// The path that a chain of links starting at path ends in, as the safe writer follows it:
/// the first name that is not a link (or is not there at all). Empty when the chain is too
/// long or cannot be read.
std::string endOfLinks(const std::string &path, FileSystem &fs)
{
    std::string current = path;
    for (int links = 0; links < MaxLinks; ++links) {
        char buffer[PATH_MAX];
        const ssize_t length = fs.readlinkat(AT_FDCWD, current.c_str(), buffer, sizeof buffer);
        if (length < 0)
            return errno == EINVAL || errno == ENOENT ? current : std::string();
        if (static_cast<std::size_t>(length) == sizeof buffer)
            return {};
        const std::string link(buffer, static_cast<std::size_t>(length));
        current = link.starts_with('/') ? link : FolderOf(current) + "/" + link;
    }
    return {};
}

void setFile(FilePlace &place, const struct stat &st)
{
    place.exists = true;
    place.device = st.st_dev;
    place.inode = st.st_ino;
    place.characterDevice = S_ISCHR(st.st_mode);
    place.pipe = S_ISFIFO(st.st_mode);
}

} // namespace

FilePlace PlaceOf(const std::string &path, bool followLastLink, FileSystem &fs)
{
    FilePlace place;
    struct stat st
    {
    };
    // The system follows every kind of link, /proc's descriptors included.
    if (followLastLink && fs.fstatat(AT_FDCWD, path.c_str(), &st, 0) == 0)
        setFile(place, st);
    std::string reached = path;
    if (followLastLink && !place.exists) {
        // A dangling link: its file would be made where the chain ends.
        if (const std::string end = endOfLinks(path, fs); !end.empty())
            reached = end;
    }
    if (!followLastLink && fs.fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        setFile(place, st);
    place.name = NameOf(reached);
    if (fs.fstatat(AT_FDCWD, FolderOf(reached).c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
        place.folderFound = true;
        place.folderDevice = st.st_dev;
        place.folderInode = st.st_ino;
    } else {
        std::error_code error;
        place.lexical = std::filesystem::absolute(reached, error).lexically_normal().string();
        if (error)
            place.lexical = reached;
    }
    return place;
}

FilePlace PlaceOfDescriptor(int fd, FileSystem &fs)
{
    FilePlace place;
    struct stat st
    {
    };
    if (fs.fstat(fd, &st) == 0)
        setFile(place, st);
    return place;
}

bool SamePlace(const FilePlace &a, const FilePlace &b)
{
    if (a.exists || b.exists)
        return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
    if (a.folderFound != b.folderFound)
        return false;
    if (!a.folderFound)
        return a.lexical == b.lexical;
    return a.folderDevice == b.folderDevice && a.folderInode == b.folderInode && a.name == b.name;
}

bool SamePlace(const std::string &a, const std::string &b, FileSystem &fs)
{
    return SamePlace(PlaceOf(a, true, fs), PlaceOf(b, true, fs));
}
