#include "platform/posix_file_system.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"

#include <cerrno>
#include <unistd.h>

void PrepareStandardStreams()
{
    IgnoreWriteSignals();
}

void WriteStandardError(std::string_view text)
{
    const char *next = text.data();
    std::size_t left = text.size();
    FileSystem &fs = RealFileSystem();
    while (left > 0) {
        const iovec part{const_cast<char *>(next), left};
        const ssize_t n = fs.writev(STDERR_FILENO, &part, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // nowhere to report it
        next += n;
        left -= static_cast<std::size_t>(n);
    }
}

FileResult WriteStandardOutputNow(std::string_view text)
{
    const char *next = text.data();
    std::size_t left = text.size();
    FileSystem &fs = RealFileSystem();
    while (left > 0) {
        const iovec part{const_cast<char *>(next), left};
        const ssize_t n = fs.writev(STDOUT_FILENO, &part, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure("standard output", errno);
        if (n == 0)
            return Failure("standard output", EIO);
        next += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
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
