/*
 * Reduces paths and open descriptors to device and inode numbers, so that different spellings of
 * one file can be compared. PlaceOf describes both the file and the folder it would be made in; a
 * descriptor has no path, so PlaceOfDescriptor can give only the file.
 */
#include "platform/file_names.h"
#include "platform/file_place.h"
#include "platform/posix_file_system.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    // Stays the given path when a file was found, even through a link: SamePlace then compares the
    // file's numbers and does not read name or folder.
    std::string reached = path;
    if (followLastLink && !place.exists) {
        // A dangling link: its file would be made where the chain ends.
        if (std::string end; EndOfLinks(path, end, fs).ok())
            reached = end;
    }
    if (!followLastLink && fs.fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        setFile(place, st);
    place.name = NameOf(reached);
    // The folder is looked up with links followed, so two routes to it give the same numbers.
    if (fs.fstatat(AT_FDCWD, FolderOf(reached).c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
        place.folderFound = true;
        place.folderDevice = st.st_dev;
        place.folderInode = st.st_ino;
    } else {
        place.lexical = AbsolutePath(reached, fs);
    }
    return place;
}

std::optional<OnlyFile> OnlyName(const std::string &path, FileSystem &fs)
{
    struct stat st
    {
    };
    if (fs.fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return OnlyFile{};
        return std::nullopt;
    }
    // The look did not follow links, so a link fails the first test by its own mode. A second hard
    // link makes the count 2.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        return std::nullopt;
    return OnlyFile{true, ExistingOf(st)};
}

FilePlace PlaceOfDescriptor(int fd, FileSystem &fs)
{
    FilePlace place;
    struct stat st
    {
    };
    // A descriptor that cannot be queried leaves exists false.
    if (fs.fstat(fd, &st) == 0)
        setFile(place, st);
    return place;
}
