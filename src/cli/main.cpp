#include "cli/convert_sets.h"
#include "cli/options.h"

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    // A write past the file size limit then fails with an error that is reported, instead of
    // ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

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
