#include "cli/output_places.h"

#include "cli/report_file.h"
#include "cli/set_outputs.h"
#include "core/export_set.h"
#include "platform/file_names.h"
#include "platform/file_place.h"
#include "platform/standard_streams.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

/// One output of the run: its name, and where it leads and the name as spelt leads.
struct Output
{
    std::string path;
    bool standardOutput = false;
    FilePlace place;
    FilePlace spelt; // the last link not followed: the name a reader opens
};

Output outputAt(const std::string &path, bool standardOutput)
{
    Output output{path, standardOutput, {}, {}};
    if (standardOutput) {
        output.place = PlaceOfDescriptor(StandardOutputDescriptor);
        output.spelt = output.place;
    } else {
        output.place = PlaceOf(path);
        output.spelt = PlaceOf(path, false);
    }
    return output;
}

/// Whether two outputs would write over each other.
bool clash(const Output &a, const Output &b)
{
    if (a.standardOutput && b.standardOutput)
        return true;
    return !a.place.characterDevice && !b.place.characterDevice && SamePlace(a.place, b.place);
}

/// The files that the run reads: by what they are, and by the names under which the set's
/// loader, which takes a file of the set's name in any letter case, looks for them.
struct RunInputs
{
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> names;

    void addSet(const std::string &name)
    {
        for (const std::string &path : SetFileNames(name)) {
            const FilePlace spelt = PlaceOf(path, false);
            if (spelt.folderFound)
                names.emplace(spelt.folderDevice, spelt.folderInode, AsciiLowerCase(spelt.name));
            // A file found in another case is known by its name; the writer knows it by
            // what it is once the set is read.
            addFile(path);
        }
    }
    void addFile(const std::string &path)
    {
        if (const FilePlace read = PlaceOf(path); read.exists)
            files.emplace(read.device, read.inode);
    }
    bool holdsName(const FilePlace &place) const
    {
        return place.folderFound &&
               names.count({place.folderDevice, place.folderInode, AsciiLowerCase(place.name)}) > 0;
    }
    /// Whether output would overwrite one of the files, or take the place of one for the
    /// loader.
    bool taken(const Output &output) const
    {
        if (output.standardOutput || output.place.characterDevice)
            return false;
        return (output.place.exists &&
                files.count({output.place.device, output.place.inode}) > 0) ||
               holdsName(output.spelt) || holdsName(output.place);
    }
};

/// Whether output reaches what standard output is open on, by "-" or by a name of it.
bool reachesStandardOutput(const Output &output, const FilePlace &standardOutput)
{
    if (output.standardOutput)
        return true;
    return standardOutput.exists && !standardOutput.characterDevice && output.place.exists &&
           output.place.device == standardOutput.device &&
           output.place.inode == standardOutput.inode;
}

/// The check of the outputs of every set; the message, or an empty string.
std::string checkSets(const Options &options, std::vector<SetOutputs> &sets, const Output *chosen,
                      const Output *report)
{
    // Only a fitted set can be named like the files of another set of the run (a set named
    // NAME.fitted): then the files of every set are gathered first; else each set's own.
    const bool acrossSets = options.fittedSet && options.files.size() > 1;
    // The extra font, read by every set, is looked up once.
    RunInputs extraFont;
    if (!options.extraFont.empty())
        extraFont.addFile(options.extraFont);
    RunInputs everySet = extraFont;
    if (acrossSets) {
        for (const SetOutputs &set : sets)
            everySet.addSet(set.name);
    }
    // With nothing named but NAME.dat beside each set, only a NAME.dat that another name may
    // reach (a link, a second hard link) can be one of the set's files.
    const bool besideOnly = chosen == nullptr && report == nullptr && options.preview.empty() &&
                            options.diff.empty() && !options.fittedSet;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        SetOutputs &names = sets[i];
        if (besideOnly) {
            names.datFound = OnlyName(names.dat);
            if (names.datFound)
                continue;
        }
        std::vector<Output> outputs{chosen != nullptr ? *chosen : outputAt(names.dat, false)};
        outputs.front().path = names.datName;
        for (const std::string &path : {names.preview, names.diff, names.fittedSet[0],
                                        names.fittedSet[1], names.fittedSet[2]}) {
            if (!path.empty())
                outputs.push_back(outputAt(path, false));
        }
        RunInputs ownSet;
        if (!acrossSets) {
            ownSet = extraFont;
            ownSet.addSet(names.name);
        }
        const RunInputs &inputs = acrossSets ? everySet : ownSet;
        if (report != nullptr && !report->place.refusal.empty())
            return ReportFileError({options.report, ErrorOther, report->place.refusal});
        if (report != nullptr && inputs.taken(*report))
            return ReportFileError(Failure(options.report, ErrorIsInputFile));
        for (std::size_t a = 0; a < outputs.size(); ++a) {
            if (!outputs[a].place.refusal.empty())
                return SetOutputError(names,
                                      {outputs[a].path, ErrorOther, outputs[a].place.refusal});
            if (inputs.taken(outputs[a]))
                return SetOutputError(names, Failure(outputs[a].path, ErrorIsInputFile));
            for (std::size_t b = 0; b < a; ++b) {
                if (clash(outputs[a], outputs[b]))
                    return SetOutputError(names, Failure(outputs[a].path, ErrorWrittenTwice));
            }
            if (report != nullptr && clash(*report, outputs[a])) {
                if (report->standardOutput || outputs[a].standardOutput)
                    return "standard output cannot take both NAME.dat and the report";
                return ReportFileError(Failure(options.report, ErrorWrittenTwice));
            }
        }
    }
    return {};
}

} // namespace

RunOutputs CheckOutputPlaces(const Options &options)
{
    RunOutputs run;
    // Where -o and --report lead, asked once for the run.
    std::optional<Output> chosen;
    if (!options.output.empty())
        chosen = outputAt(options.output, options.outputToStandardOutput());
    std::optional<Output> report;
    if (!options.report.empty())
        report = outputAt(options.report, options.reportToStandardOutput());

    const FilePlace chosenPlace = chosen ? chosen->place : FilePlace{};
    run.sets.reserve(options.files.size());
    for (const std::string &file : options.files)
        run.sets.push_back(OutputsOf(file, options, chosenPlace));

    // Whatever output reaches standard output by a name of it (a pipe's /dev/stdout takes a
    // picture too) keeps it to itself: the counts go to standard error then.
    std::vector<Output> named;
    for (const std::optional<Output> &output : {chosen, report}) {
        if (output)
            named.push_back(*output);
    }
    for (const std::string &picture : {options.preview, options.diff}) {
        if (!picture.empty())
            named.push_back(outputAt(picture, false));
    }
    if (!named.empty()) {
        const FilePlace standardOutput = PlaceOfDescriptor(StandardOutputDescriptor);
        run.countsToStandardError =
            std::any_of(named.begin(), named.end(), [&](const Output &output) {
                return reachesStandardOutput(output, standardOutput);
            });
    }
    // Every run: even NAME.dat beside its set may be one of the set's files by another name.
    run.problem =
        checkSets(options, run.sets, chosen ? &*chosen : nullptr, report ? &*report : nullptr);
    return run;
}
