#include "cli/convert_sets.h"
#include "cli/options.h"
#include "platform/program_main.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"

#include <string>

namespace {

/// Ends the program's use of standard output: what could not be written there is an error,
/// as a full disk or a closed pipe would otherwise lose output silently.
int finishStandardOutput(int status)
{
    const FileResult finished = FinishStandardOutput();
    if (finished.ok())
        return status;
    WriteStandardError("trelk2dat: write error: " + finished.reason + "\n");
    return status == ExitConverted || status == ExitOverLimit ? ExitFailed : status;
}

int run(int argc, char **argv)
{
    Options options;
    if (const std::string problem = ParseOptions(argc, argv, options); !problem.empty()) {
        WriteStandardError("trelk2dat: " + problem +
                           "\nTry 'trelk2dat --help' for more information.\n");
        return ExitUsage;
    }
    if (options.help) {
        WriteStandardOutput(UsageText());
        return ExitConverted;
    }
    if (options.version) {
        WriteStandardOutput(std::string("trelk2dat ") + TRELK_VERSION + "\n");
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
