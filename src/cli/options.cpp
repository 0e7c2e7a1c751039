#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <getopt.h>
#include <string_view>

namespace {

/// A whole decimal number from low to high, or nothing.
bool parseNumber(const char *text, int low, int high, int &value)
{
    const std::string_view digits = text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    int parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error != std::errc() || end != digits.data() + digits.size() || parsed < low ||
        parsed > high)
        return false;
    value = parsed;
    return true;
}

} // namespace

std::string UsageText()
{
    return "Usage: trelk2dat [options] FILE...\n"
           "Converts each export set (NAME.FNT, NAME.SCR, NAME.COL) into NAME.dat: four\n"
           "deduplicated charsets, the recoded 32x30 screen and 150 colour bytes.\n"
           "\n"
           "  FILE                 any file of an export set: NAME.FNT, NAME.SCR, NAME.COL or "
           "NAME\n"
           "  -x, --extra-font F   extra font of 1024 bytes placed into every output charset\n"
           "  -n, --extra N        number of extra glyphs, 1-128 (default 10)\n"
           "  -l, --limit L        warning limit of glyphs per charset, 1-128 (default 86)\n"
           "  -o, --output F       output file (one FILE only; default NAME.dat beside it)\n"
           "      --preview F.png  also write the output picture, 256x240, as PNG (one FILE only)\n"
           "  -q, --quiet          print errors and warnings only\n"
           "  -h, --help           show this help and exit\n"
           "  -V, --version        show the version and exit\n"
           "\n"
           "Exit status: 0 all sets converted within the limit; 3 a charset passed the limit;\n"
           "1 a set could not be loaded or written; 2 bad usage (nothing is converted).\n";
}

std::string ParseOptions(int argc, char **argv, Options &options)
{
    static const option longOptions[] = {
        {"extra-font", required_argument, nullptr, 'x'},
        {"extra", required_argument, nullptr, 'n'},
        {"limit", required_argument, nullptr, 'l'},
        {"output", required_argument, nullptr, 'o'},
        {"preview", required_argument, nullptr, 'p'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    optind = 0; // a fresh scan, also when called more than once
    opterr = 0;
    int scanFrom = 1; // optind before the last call of getopt_long
    // Whether getopt_long just complained about a long option: it has then moved past that
    // argument. A short option inside a group such as -zq leaves optind where it was.
    const auto complainedAboutLongOption = [&] {
        return optind > scanFrom && std::string_view(argv[optind - 1]).starts_with("--");
    };
    // The option that getopt_long just complained about, as the user wrote it.
    const auto offending = [&] {
        if (complainedAboutLongOption()) {
            const std::string_view written = argv[optind - 1];
            return std::string(written.substr(0, written.find('=')));
        }
        return optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                           : std::string(argv[optind - 1]);
    };
    for (;;) {
        scanFrom = std::max(optind, 1);
        const int option = getopt_long(argc, argv, ":x:n:l:o:qhV", longOptions, nullptr);
        if (option == -1)
            break;
        switch (option) {
        case 'x':
            options.extraFont = optarg;
            break;
        case 'n':
            if (!parseNumber(optarg, 1, 128, options.extraGlyphs))
                return "the number of extra glyphs must be a whole number from 1 to 128, not '" +
                       std::string(optarg) + "'";
            break;
        case 'l':
            if (!parseNumber(optarg, 1, 128, options.limit))
                return "the limit must be a whole number from 1 to 128, not '" +
                       std::string(optarg) + "'";
            break;
        case 'o':
            options.output = optarg;
            break;
        case 'p':
            options.preview = optarg;
            break;
        case 'q':
            options.quiet = true;
            break;
        case 'h':
            options.help = true;
            break;
        case 'V':
            options.version = true;
            break;
        case ':':
            return "option '" + offending() + "' needs a value";
        default:
            // A known long option (optopt is then its letter) that was given a value.
            if (optopt != 0 && complainedAboutLongOption())
                return "option '" + offending() + "' takes no value";
            return "unknown option '" + offending() + "'";
        }
    }
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);
    if (options.help || options.version)
        return {};
    if (options.files.empty())
        return "no FILE given";
    if (!options.output.empty() && options.files.size() > 1)
        return "--output takes one FILE only";
    if (!options.preview.empty() && options.files.size() > 1)
        return "--preview takes one FILE only";
    return {};
}
