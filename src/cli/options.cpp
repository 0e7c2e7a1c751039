/*
 * Turns the command line into an Options value and holds the help text. Each row of a table ties
 * an option's names to a function that checks its value and stores it; ParseOptions finds the row
 * with findLong or findShort and calls that function. Rules that involve several options or the
 * list of files wait until all arguments are read, so the order of the options does not matter to
 * them. A problem travels back as a message, an empty string meaning success, and the first one
 * ends the parsing.
 */
#include "cli/options.h"

#include "core/kept_cells.h"
#include "platform/file_info.h"
#include "platform/file_names.h"
#include "platform/file_patterns.h"
#include "platform/stop_signals.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

/// Takes an option's value into options; returns what is wrong with it, or an empty string.
/// written is the option as the user wrote it.
using Apply = std::string (*)(Options &options, const std::string &value,
                              const std::string &written);

// A row of OptionTable. The lambdas there capture nothing, which lets them convert to the plain
// function pointer in apply and lets the table be constexpr.
struct OptionEntry
{
    const char *name; // the long name
    char letter;      // the short name, or 0
    bool takesValue;
    // Called for options without a value too, with an empty value.
    Apply apply;
};

/// A whole decimal number from 1 to 128, or what is wrong with it.
std::string takeCount(const std::string &value, int &count, const char *what)
{
    int parsed = 0;
    const char *end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, parsed);
    // The test for digits refuses "-5" and "12x". A number too large for int, such as 99999999999,
    // passes that test but comes back from from_chars with an error.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
        error != std::errc() || stop != end || parsed < 1 || parsed > 128)
        return std::string(what) + " must be a whole number from 1 to 128, not '" + value + "'";
    // Written only after all checks, so a refused value leaves the earlier count in place.
    count = parsed;
    return {};
}

/// A file name, which may not be empty (an unset variable in a script, say).
std::string takePath(const std::string &value, std::string &path, const std::string &written)
{
    if (value.empty())
        return "option '" + written + "' needs a non-empty value";
    path = value;
    return {};
}

/// Four colours as RRGGBB in hexadecimal (each may begin with #), separated by commas, or
/// what is wrong with them.
std::string takeColours(const std::string &value, DisplayColours &colours)
{
    // Collected apart from colours, so that a list that goes wrong at its third colour changes
    // nothing.
    DisplayColours taken{};
    std::string_view rest = value;
    for (std::size_t v = 0; v < taken.size(); ++v) {
        // The first three colours must end at a comma; the last takes all that remains. A fifth
        // colour or a trailing comma therefore makes the last piece longer than six characters,
        // and it is refused.
        const std::size_t comma = v + 1 < taken.size() ? rest.find(',') : rest.size();
        std::string_view colour = rest.substr(0, comma);
        if (colour.starts_with('#'))
            colour.remove_prefix(1);
        unsigned rgb = 0;
        const char *end = colour.data() + colour.size();
        // The test for npos catches a list that is too short: in a list of three, the third piece
        // is a good colour but has no comma after it.
        if (comma == std::string_view::npos || colour.size() != 6 ||
            colour.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos ||
            std::from_chars(colour.data(), end, rgb, 16).ptr != end) {
            return "the colours must be four RRGGBB hexadecimal colours separated by commas, "
                   "for pixel values 0-3, not '" +
                   value + "'";
        }
        // FF8000 is read as 0xFF8000, which splits into 0xFF, 0x80 and 0x00. The shift binds
        // tighter than the &, so the middle byte is moved down before it is masked.
        taken[v] = RGB(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF),
                       static_cast<int>(rgb & 0xFF));
        // After the last colour comma equals the length of rest, and comma + 1 would lie past the
        // end, where substr throws; the minimum stops at the end.
        rest = rest.substr(std::min(rest.size(), comma + 1));
    }
    colours = taken;
    return {};
}

// The options, in the order in which --help lists them. An abbreviation of a long name that
// fits more than one is ambiguous, unless it is one of the names in full.
constexpr OptionEntry OptionTable[] = {
    {"extra-font", 'x', true,
     [](Options &o, const std::string &v, const std::string &w) {
         return takePath(v, o.extraFont, w);
     }},
    {"extra", 'n', true,
     [](Options &o, const std::string &v, const std::string &) {
         return takeCount(v, o.extraGlyphs, "the number of extra glyphs");
     }},
    {"limit", 'l', true,
     [](Options &o, const std::string &v, const std::string &) {
         return takeCount(v, o.limit, "the limit");
     }},
    {"output", 'o', true,
     [](Options &o, const std::string &v, const std::string &w) {
         return takePath(v, o.output, w);
     }},
    {"preview", 0, true,
     [](Options &o, const std::string &v, const std::string &w) {
         // Refused here because takePath would accept "-" as a name, as it does for --output and
         // --report, where it means standard output.
         if (v == "-")
             return std::string("the preview cannot go to standard output");
         return takePath(v, o.preview, w);
     }},
    {"fit", 0, false,
     [](Options &o, const std::string &, const std::string &) {
         o.fit = true;
         // The type is spelled out since a lambda cannot deduce its return type from {}, and apply
         // must return a std::string.
         return std::string();
     }},
    {"fitted-set", 0, false,
     [](Options &o, const std::string &, const std::string &) {
         o.fittedSet = true;
         return std::string();
     }},
    {"fit-metric", 0, true,
     [](Options &o, const std::string &v, const std::string &) {
         if (v == "look")
             o.fitMetric = FitMetric::Look;
         else if (v == "pixels")
             o.fitMetric = FitMetric::Pixels;
         else
             return "the fit metric must be look or pixels, not '" + v + "'";
         return std::string();
     }},
    {"fit-effort", 0, true,
     [](Options &o, const std::string &v, const std::string &) {
         std::int64_t thousands = 0;
         const char *end = v.data() + v.size();
         const auto [stop, error] = std::from_chars(v.data(), end, thousands);
         // The same checks as in takeCount, with a wider range and a 64-bit number.
         if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos ||
             error != std::errc() || stop != end || thousands < 1 || thousands > 1'000'000)
             return "the fit effort must be a whole number from 1 to 1000000, not '" + v + "'";
         // The user counts in thousands, the search in steps: 50 is stored as 50000, and the
         // highest value, 1000000, as 1000000000.
         o.fitEffort = thousands * 1000;
         return std::string();
     }},
    {"keep", 0, true,
     [](Options &o, const std::string &v, const std::string &) {
         // The function gets the list itself, not a fresh one, as --keep may be given several
         // times.
         return TakeKeptCells(v, o.keep);
     }},
    {"colours", 0, true,
     [](Options &o, const std::string &v, const std::string &) {
         return takeColours(v, o.colours);
     }},
    {"report", 0, true,
     [](Options &o, const std::string &v, const std::string &w) {
         return takePath(v, o.report, w);
     }},
    {"quiet", 'q', false,
     [](Options &o, const std::string &, const std::string &) {
         o.quiet = true;
         return std::string();
     }},
    {"help", 'h', false,
     [](Options &o, const std::string &, const std::string &) {
         o.help = true;
         return std::string();
     }},
    {"version", 'V', false,
     [](Options &o, const std::string &, const std::string &) {
         o.version = true;
         return std::string();
     }},
};

/// Whether the preview may be written to path: a name that ends in .png in any case, or a
/// device or a pipe, which takes the PNG's bytes as they come whatever its name.
bool previewTakes(const std::string &path)
{
    const std::string name = NameOf(path);
    // The name must be longer than the ending, so a file called just ".png" does not pass by its
    // name.
    if (name.size() > 4 &&
        SameNameIgnoringCase(std::string_view(name).substr(name.size() - 4), ".png"))
        return true;
    // Asked only when the name does not fit. If nothing can be learnt about the path, the answer
    // is no.
    const std::optional<FileInfo> info = InfoOf(path);
    return info && (info->kind == FileKind::Device || info->kind == FileKind::Pipe);
}

/// The option whose long name is name or, failing that, begins with it; nullptr with the
/// problem in problem when there is none or more than one.
const OptionEntry *findLong(std::string_view name, std::string &problem)
{
    const OptionEntry *found = nullptr;
    std::string possibilities;
    int matches = 0;
    for (const OptionEntry &entry : OptionTable) {
        // A full name wins even after shorter matches were counted: "extra" first matches
        // extra-font as a beginning, then returns here at its own row. Without this, --extra and
        // --fit would be ambiguous.
        if (name == entry.name)
            return &entry;
        // "fit-m" begins only fit-metric and is accepted; "fi" begins fit, fitted-set, fit-metric
        // and fit-effort and is ambiguous.
        if (std::string_view(entry.name).starts_with(name)) {
            found = &entry;
            ++matches;
            possibilities += std::string(" '--") + entry.name + "'";
        }
    }
    if (matches == 1)
        return found;
    // An empty name, as in "--=5", begins every long name and so ends up as ambiguous, not
    // unknown.
    problem = matches == 0 ? "unknown option '--" + std::string(name) + "'"
                           : "option '--" + std::string(name) +
                                 "' is ambiguous; possibilities:" + possibilities;
    return nullptr;
}

// Options without a short name have the letter 0. No character of an argument matches it, since a
// C string ends at its first 0.
const OptionEntry *findShort(char letter)
{
    for (const OptionEntry &entry : OptionTable) {
        if (entry.letter == letter)
            return &entry;
    }
    return nullptr;
}

} // namespace

// The default numbers of --extra, --limit and --fit-effort are taken from their constants and
// follow them. The ranges, the default metric and the default colours are plain text here, to be
// changed by hand along with the code that sets them.
std::string UsageText()
{
    return "Usage: trelk2dat [options] FILE...\n"
           "Converts each export set (NAME.FNT, NAME.SCR, NAME.COL) into NAME.dat: four\n"
           "deduplicated charsets, the recoded 32x30 screen and 150 colour bytes.\n"
           "\n"
           "  FILE                 any file of an export set: NAME.FNT, NAME.SCR, NAME.COL or "
           "NAME\n"
           "  -x, --extra-font F   extra font of 1024 bytes placed into every output charset\n"
           "  -n, --extra N        number of extra glyphs, 1-128 (default " +
           std::to_string(StartExtraGlyphs) +
           ")\n"
           "  -l, --limit L        warning limit of glyphs per charset, 1-128 (default " +
           std::to_string(StartLimit) +
           ")\n"
           "  -o, --output F       output file (one FILE only; default NAME.dat beside it)\n"
           "      --preview F.png  also write the output picture, 256x240, as PNG (one FILE only)\n"
           "      --fit            fit each charset into max(1, min(L, 96-N)) glyphs first\n"
           "      --fitted-set     with --fit, also write NAME.fitted.FNT, .SCR and .COL\n"
           "      --fit-metric M   with --fit, keep least changed: look (default) or pixels\n"
           "      --fit-effort N   with --fit, thousands of search steps a charset (default " +
           std::to_string(DefaultFitEffort / 1000) +
           ")\n"
           "      --keep CELLS     with --fit, keep cells R1-R2:C1-C2 as drawn (repeatable)\n"
           "      --colours LIST   colours of pixel values 0-3 as RRGGBB,RRGGBB,RRGGBB,RRGGBB\n"
           "      --report F       write a JSON report of the run to F (- for standard output)\n"
           "  -q, --quiet          print errors and warnings only\n"
           "  -h, --help           show this help and exit\n"
           "  -V, --version        show the version and exit\n"
           "\n"
           "With -o - or --report -, that goes to standard output and the counts to standard\n"
           "error. --fit keeps at most that many glyphs in each charset, chosen so that the\n"
           "picture looks least changed in its colours (or, by pixels, the fewest pixels\n"
           "change), and shows every other glyph as a kept one near it. The colours, by\n"
           "default 0000FF,000000,FFFFFF,FF0000 as in the window, are those of the look and\n"
           "of the preview.\n"
           "--keep keeps every glyph drawn at the cells, rows 0-29 and columns 0-31 inclusive\n"
           "(each side one number or FIRST-LAST); the others are fitted around them.\n"
           "The fitted set goes beside NAME.dat (beside the set with -o - or a device).\n"
           "An output that is one of the set's own input files is refused. Long options\n"
           "may be shortened where that leaves no doubt: --lim for --limit.\n"
           "\n"
           "Exit status: 0 all sets converted within the limit; 3 a charset passed the limit or\n"
           "extra glyphs took the place of glyphs of the picture; 1 a set or the report could\n"
           "not be loaded or written; 2 bad usage (nothing is converted) or an output that is\n"
           "an input of its set; " +
           std::string(StopStatusText());
}

// Options may stand before, between or after the FILEs, and where an option holds a single value
// the last one given counts. After a problem, options may be partly filled and should not be used.
std::string ParseOptions(int argc, char **argv, Options &options, bool expandPatterns)
{
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is shorter than two characters and is therefore taken as a FILE.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            options.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            // Only the first "--" is swallowed; a later one is a FILE like everything else after
            // it.
            optionsEnd = true;
            continue;
        }
        // The value of an option that takes one: what follows in the same argument, else the
        // next argument, whatever it looks like.
        const auto valueAfter = [&](std::string_view rest, const std::string &written,
                                    std::string &value) -> std::string {
            if (!rest.empty()) {
                value = rest;
                return {};
            }
            if (i + 1 >= argc)
                return "option '" + written + "' needs a value";
            // Advances the loop's own index, so the value is not read again as an option or a
            // FILE. In "-o -q", the output is named "-q" and quiet stays off.
            value = argv[++i];
            return {};
        };
        std::string problem;
        if (arg.starts_with("--")) {
            const std::string_view body = arg.substr(2);
            const auto equals = body.find('=');
            // Without "=", equals is npos and substr takes the whole body as the name.
            const OptionEntry *entry = findLong(body.substr(0, equals), problem);
            if (entry == nullptr)
                return problem;
            // Messages show the full name even for a shortened option: a bad value for --lim is
            // reported under --limit where the message names the option.
            const std::string written = std::string("--") + entry->name;
            std::string value;
            if (!entry->takesValue) {
                // The sign alone is enough to refuse it, so "--quiet=" is an error too.
                if (equals != std::string_view::npos)
                    return "option '" + written + "' takes no value";
            } else if (equals != std::string_view::npos) {
                // The value may be empty here: "--output=" does not reach for the next argument
                // but passes an empty value, which takePath refuses.
                value = body.substr(equals + 1);
            } else if (problem = valueAfter({}, written, value); !problem.empty()) {
                return problem;
            }
            if (problem = entry->apply(options, value, written); !problem.empty())
                return problem;
            continue;
        }
        // A group of short options, such as -qn5: the first that takes a value takes the rest.
        for (std::size_t j = 1; j < arg.size(); ++j) {
            const std::string written = std::string("-") + arg[j];
            const OptionEntry *entry = findShort(arg[j]);
            if (entry == nullptr)
                return "unknown option '" + written + "'";
            std::string value;
            if (entry->takesValue) {
                // In "-qn5", q is applied first and n gets "5". In "-qn 5", nothing is left after
                // n, so the next argument is its value.
                if (problem = valueAfter(arg.substr(j + 1), written, value); !problem.empty())
                    return problem;
                // Ends the loop over the letters after this option, whose value has used up the
                // rest of the group.
                j = arg.size();
            }
            if (problem = entry->apply(options, value, written); !problem.empty())
                return problem;
        }
    }
    // Help and version need no FILE and skip the rules below, but a bad option on the same command
    // line has already been reported by the loop.
    if (options.help || options.version)
        return {};
    // Must come before the counts below, since one pattern can stand for several files or for
    // none.
    if (expandPatterns) {
        ExpandedFiles expanded = ExpandFilePatterns(options.files);
        if (!expanded.unmatched.empty())
            return "no file matches '" + expanded.unmatched + "'";
        options.files = std::move(expanded.files);
    }
    if (options.files.empty())
        return "no FILE given";
    if (!options.output.empty() && options.files.size() > 1)
        return "--output takes one FILE only";
    if (!options.preview.empty() && options.files.size() > 1)
        return "--preview takes one FILE only";
    // Checked after the loop, so when --preview is given twice only the last name has to fit.
    if (!options.preview.empty() && !previewTakes(options.preview))
        return "the preview is a PNG file: its name must end in .png, not '" + options.preview +
               "'";
    if (options.fittedSet && !options.fit)
        return "--fitted-set needs --fit";
    // fitMetric is empty until the option is given, so "--fit-metric look" without --fit is
    // refused even though look is the default.
    if (options.fitMetric && !options.fit)
        return "--fit-metric needs --fit";
    if (options.fitEffort && !options.fit)
        return "--fit-effort needs --fit";
    if (!options.keep.empty() && !options.fit)
        return "--keep needs --fit";
    // Both would be written to the same stream, and a reader could not tell the bytes of one from
    // the other.
    if (options.outputToStandardOutput() && options.reportToStandardOutput())
        return "standard output cannot take both NAME.dat and the report";
    return {};
}

// The defaults are filled in here and not while parsing, so that ParseOptions can still tell an
// option that was left out. The target follows the rule in the help text: a limit of 128 with 10
// extra glyphs gives 86, with 100 extra glyphs 1.
FitOptions Options::fitOptions() const
{
    return {.target = FitTarget(limit, extraGlyphs),
            .metric = fitMetric.value_or(FitMetric::Look),
            .colours = colours,
            .effort = fitEffort.value_or(DefaultFitEffort),
            .keep = keep};
}
