/*
 * Asks the system once what a path leads to and sorts the mode bits it returns into a FileKind,
 * next to the file's identity.
 */
#include "platform/file_info.h"
#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

FileInfo infoOf(const struct stat &st)
{
    // Other remains for whatever no test below claims, such as a socket or a block device.
    FileInfo info{IdOf(st), FileKind::Other};
    if (S_ISREG(st.st_mode))
        info.kind = FileKind::Regular;
    else if (S_ISDIR(st.st_mode))
        info.kind = FileKind::Folder;
    else if (S_ISCHR(st.st_mode))
        info.kind = FileKind::Device;
    else if (S_ISFIFO(st.st_mode))
        info.kind = FileKind::Pipe;
    return info;
}

} // namespace

std::optional<FileInfo> InfoOf(const std::string &path, FileSystem &fs)
{
    struct stat st
    {
    };
    // Flag 0 follows links, so a dangling link fails here and gives nothing.
    if (fs.fstatat(AT_FDCWD, path.c_str(), &st, 0) != 0)
        return std::nullopt;
    return infoOf(st);
}
