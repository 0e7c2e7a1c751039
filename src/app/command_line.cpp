/*
 * Turns the arguments into a StartRequest: first, on request, Qt's own options are filtered out,
 * then one pass over the rest collects flags, files, kept cells and problems without acting on
 * them. The outcome is chosen after that pass, so the precedence holds wherever an argument
 * stands: help beats version, version beats the errors, and among these unknown options come
 * before a wrong --keep value, which comes before surplus files. A request with exit set carries
 * the text to print; otherwise it carries what to start with.
 */
#include "app/command_line.h"

#include "core/kept_cells.h"
#include "platform/file_names.h"

#include <string_view>

namespace {

/// The options that Qt's application object takes out of the command line itself, each with
/// whether a value follows it; either with one dash or two.
struct QtOption
{
    const char *name;
    bool takesValue;
};
constexpr QtOption QtOptions[] = {
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"qwindowicon", true},   {"qwindowtitle", true},
    {"session", true},       {"display", true},
    {"geometry", true},      {"style", true},
    {"stylesheet", true},    {"name", true},
    {"title", true},         {"reverse", false},
    {"widgetcount", false},  {"nograb", false},
    {"dograb", false},       {"sync", false},
};

/// The arguments without Qt's own options, so that the rest can be judged before Qt starts.
std::vector<std::string> withoutQtOptions(const std::vector<std::string> &arguments)
{
    std::vector<std::string> left;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        bool qt = false;
        // The program's name at index 0 is not taken for an option, and "--" is kept because the
        // parser needs it to end the options.
        if (i > 0 && argument.starts_with('-') && argument != "--") {
            std::string name = argument.substr(argument.starts_with("--") ? 2 : 1);
            const std::size_t equals = name.find('=');
            const bool valueGiven = equals != std::string::npos;
            if (valueGiven)
                name.resize(equals);
            for (const QtOption &option : QtOptions) {
                if (name == option.name) {
                    qt = true;
                    // A value joined by "=" goes with its argument, so "-style=fusion" drops one
                    // argument, while "-style fusion" must drop two; without this skip, "fusion"
                    // would be taken for a FILE.
                    if (option.takesValue && !valueGiven)
                        ++i;
                    break;
                }
            }
        }
        if (!qt)
            left.push_back(argument);
    }
    return left;
}

constexpr const char *HelpText =
    "Usage: trelk-converter [options] [FILE]\n"
    "Converts a Trelk export set (NAME.FNT, NAME.SCR, NAME.COL) into NAME.dat, showing the "
    "picture before and after the conversion.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Displays this help and exits.\n"
    "  -v, --version  Displays version information.\n"
    "  --keep CELLS   Keeps the glyphs of cells R1-R2:C1-C2 as drawn when fitting, as\n"
    "                 trelk2dat --keep does (repeatable).\n"
    "\n"
    "Arguments:\n"
    "  FILE           Any file of an export set, loaded at start.\n";

} // namespace

StartRequest ParseCommandLine(const std::vector<std::string> &given, bool qtOptionsLeft)
{
    const std::vector<std::string> arguments = qtOptionsLeft ? withoutQtOptions(given) : given;
    bool help = false;
    bool version = false;
    std::vector<std::string> unknown;
    std::vector<std::string> files;
    std::vector<ScreenPosition> keep;
    std::string wrongValue;
    bool optionsEnded = false;
    // Short and long spellings both end here, so "--h" works like "-h"; unknown names are stored
    // without their dashes.
    const auto option = [&](std::string_view name) {
        if (name == "h" || name == "help")
            help = true;
        else if (name == "v" || name == "version")
            version = true;
        else
            unknown.emplace_back(name);
    };
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
            files.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--keep" || argument.starts_with("--keep=")) {
            // "--keep" has 6 characters, so anything longer that gets here has the "=" and its
            // value starts at 7; "--keep=" gives an empty value.
            const bool joined = argument.size() > 6;
            if (!joined && i + 1 >= arguments.size()) {
                wrongValue = "option '--keep' needs a value";
                continue;
            }
            // A separate value is whatever argument comes next, even one with a dash: "--keep
            // --help" hands "--help" to TakeKeptCells. The ++i also stops the loop from reading it
            // again.
            const std::string value(joined ? argument.substr(7) : arguments[++i]);
            // Every --keep passes the same list; of several problems, the last one is reported.
            if (std::string problem = TakeKeptCells(value, keep); !problem.empty())
                wrongValue = std::move(problem);
        } else if (argument.starts_with("--")) {
            // A value given to an option that takes none is passed over, as by "--help=x".
            const std::string_view name = argument.substr(2);
            option(name.substr(0, name.find('=')));
        } else {
            // "-help" is read as h, e, l and p: three unknown letters, yet the help is shown
            // because it is checked before the errors.
            for (const char letter : argument.substr(1))
                option(std::string_view(&letter, 1));
        }
    }

    StartRequest request;
    if (help) {
        request.exit = true;
        request.text = HelpText;
        return request;
    }
    if (version) {
        request.exit = true;
        request.text = "trelk-converter " TRELK_VERSION "\n";
        return request;
    }
    std::string error;
    if (unknown.size() == 1) {
        error = "Unknown option '" + unknown[0] + "'.";
    } else if (unknown.size() > 1) {
        error = "Unknown options: ";
        for (std::size_t i = 0; i < unknown.size(); ++i)
            error += (i > 0 ? ", " : "") + unknown[i];
        error += ".";
    } else if (!wrongValue.empty()) {
        error = wrongValue;
    } else if (files.size() > 1) {
        error = "one FILE at most, not " + std::to_string(files.size());
    }
    if (!error.empty()) {
        request.exit = true;
        request.status = 2;
        request.toStandardError = true;
        request.text = "trelk-converter: " + error + "\nTry 'trelk-converter --help'.\n";
        return request;
    }
    // After the checks above, files holds one name at most.
    if (!files.empty())
        request.file = AbsolutePath(files.front());
    request.keep = std::move(keep);
    return request;
}
