#include "cli/convert_sets.h"
#include "cli/options.h"
#include "platform/program_main.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

/// Ends the program's use of standard output: what could not be written there is an error,
/// as a full disk or a closed pipe would otherwise lose output silently.
int finishStandardOutput(int status)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    const int flushError = errno;
    // Closing a descriptor that the caller closed is no error when nothing went to it.
    const bool closed = std::fclose(stdout) == 0 || errno == EBADF;
    if (flushed && closed)
        return status;
    const int code = flushed ? errno : flushError;
    std::fprintf(stderr, "trelk2dat: write error%s%s\n", code != 0 ? ": " : "",
                 code != 0 ? std::strerror(code) : "");
    return status == ExitConverted || status == ExitOverLimit ? ExitFailed : status;
}

int run(int argc, char **argv)
{
    Options options;
    if (const std::string problem = ParseOptions(argc, argv, options); !problem.empty()) {
        std::fprintf(stderr, "trelk2dat: %s\nTry 'trelk2dat --help' for more information.\n",
                     problem.c_str());
        return ExitUsage;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return ExitConverted;
    }
    if (options.version) {
        std::printf("trelk2dat %s\n", TRELK_VERSION);
        return ExitConverted;
    }
    return ConvertSets(options);
}

int start(int argc, char **argv)
{
    // Started by a drop on its icon, its console would close with it, messages unread.
    const ConsoleState console = ProgramConsole();
    PrepareStandardStreams();
    CatchStopSignals();
    const int status = finishStandardOutput(run(argc, argv));
    KeepOwnConsoleOpen(console);
    return status;
}

} // namespace

TRELK_MAIN(start)
