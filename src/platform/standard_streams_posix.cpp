#include "platform/posix_file_system.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"

#include <cerrno>
#include <string>
#include <unistd.h>

void PrepareStandardStreams()
{
    IgnoreWriteSignals();
}

namespace {

/// Writes text to fd, whole, retrying after interruptions; the reason where it cannot.
FileResult writeWhole(int fd, std::string_view text, const std::string &name)
{
    const char *next = text.data();
    std::size_t left = text.size();
    FileSystem &fs = RealFileSystem();
    while (left > 0) {
        const iovec part{const_cast<char *>(next), left};
        const ssize_t n = fs.writev(fd, &part, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure(name, errno);
        if (n == 0)
            return Failure(name, EIO);
        next += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

} // namespace

void WriteStandardError(std::string_view text)
{
    // Nowhere to report what cannot be written.
    writeWhole(STDERR_FILENO, text, "standard error");
}

FileResult WriteStandardOutputNow(std::string_view text)
{
    return writeWhole(STDOUT_FILENO, text, "standard output");
}

FileResult CloseStandardOutput()
{
    // A lost write that only closing reports (a file on a network file system) shows here.
    if (RealFileSystem().close(STDOUT_FILENO) != 0)
        return Failure("standard output", errno);
    return {};
}

bool StandardOutputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) != 0;
}

void AttachParentConsole()
{
    // The standard streams of a program lead where its starter set them.
}

ConsoleState ProgramConsole()
{
    // A terminal belongs to whoever opened it and stays when the program ends.
    return {};
}

void KeepOwnConsoleOpen(const ConsoleState &) {}
