#include "cli/output_places.h"

#include "cli/report_file.h"
#include "cli/set_outputs.h"
#include "platform/file_names.h"
#include "platform/file_place.h"

#include <unistd.h>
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
        output.place = PlaceOfDescriptor(STDOUT_FILENO);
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

/// Whether the set's loader, which takes a file of the set's name in any letter case, would
/// read output as one of the set's files.
bool takenForInput(const Output &output, const std::vector<FilePlace> &setFiles)
{
    if (output.standardOutput || output.place.characterDevice)
        return false;
    for (const FilePlace &file : setFiles) {
        if (SameNameIgnoringCase(output.spelt, file) || SameNameIgnoringCase(output.place, file))
            return true;
    }
    return false;
}

} // namespace

std::string CheckOutputPlaces(const Options &options)
{
    const bool hasReport = !options.report.empty();
    // Without a second output or a chosen name, each set writes NAME.dat beside itself only.
    if (!hasReport && options.preview.empty() && !options.fittedSet && options.output.empty())
        return {};
    Output report;
    if (hasReport)
        report = outputAt(options.report, options.reportToStandardOutput());
    for (const std::string &file : options.files) {
        const SetOutputs names = OutputsOf(file, options);
        std::vector<Output> outputs{outputAt(names.datName == "standard output" ? "-" : names.dat,
                                             options.outputToStandardOutput())};
        outputs.front().path = names.datName;
        for (const std::string &path :
             {names.preview, names.fittedSet[0], names.fittedSet[1], names.fittedSet[2]}) {
            if (!path.empty())
                outputs.push_back(outputAt(path, false));
        }
        std::vector<FilePlace> setFiles;
        const std::string name = SetNameOf(file);
        for (const char *extension : {".FNT", ".SCR", ".COL"})
            setFiles.push_back(PlaceOf(name + extension, false));

        for (std::size_t a = 0; a < outputs.size(); ++a) {
            if (takenForInput(outputs[a], setFiles))
                return SetOutputError(names, Failure(outputs[a].path, ErrorIsInputFile));
            for (std::size_t b = 0; b < a; ++b) {
                if (clash(outputs[a], outputs[b]))
                    return SetOutputError(names, Failure(outputs[a].path, ErrorWrittenTwice));
            }
            if (hasReport && clash(report, outputs[a])) {
                if (report.standardOutput || outputs[a].standardOutput)
                    return "standard output cannot take both NAME.dat and the report";
                return ReportFileError(Failure(options.report, ErrorWrittenTwice));
            }
        }
        if (hasReport && takenForInput(report, setFiles))
            return ReportFileError(Failure(options.report, ErrorIsInputFile));
    }
    return {};
}
