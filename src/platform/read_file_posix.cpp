/*
 * Opens a file without blocking, keeps the descriptor only when fstat shows a regular file, and
 * reads from it until the requested count is reached. After a failed open fd_ stays -1 and status_
 * holds the reason, which readAll returns and which leaves the destructor nothing to close.
 */
#include "platform/read_file.h"

#include "platform/posix_file_system.h"

#include <cerrno>
#include <fcntl.h>

InputFile::InputFile(const std::string &path, FileSystem &fs)
    : fs_(fs)
{
    status_.path = path;
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; anything that is not a
    // regular file is refused before a byte is read.
    const int fd =
        fs_.openat(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) {
        status_ = Failure(path, errno);
        return;
    }
    struct stat st
    {
    };
    const bool measured = fs_.fstat(fd, &st) == 0;
    if (!measured || !S_ISREG(st.st_mode)) {
        // Chosen before close, which may overwrite errno; a folder gives EISDIR, a FIFO or device
        // ErrorNotRegularFile.
        const int code = !measured ? errno : S_ISDIR(st.st_mode) ? EISDIR : ErrorNotRegularFile;
        fs_.close(fd);
        status_ = Failure(path, code);
        return;
    }
    fd_ = fd;
    size_ = st.st_size;
    id_ = IdOf(st);
}

InputFile::~InputFile()
{
    if (fd_ >= 0)
        fs_.close(fd_);
}

FileResult InputFile::readAll(void *buffer, std::size_t count)
{
    if (fd_ < 0)
        return status_;
    auto *bytes = static_cast<char *>(buffer);
    std::size_t done = 0;
    // For 100 bytes, reads of 60 and 40 bring done to 100; an interrupted read repeats with done
    // unchanged.
    while (done < count) {
        const ssize_t n = fs_.read(fd_, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure(status_.path, errno);
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done < count)
        return {status_.path, ErrorOther,
                "only " + std::to_string(done) + " of " + std::to_string(count) +
                    " bytes could be read"};
    return {status_.path, 0, {}};
}
