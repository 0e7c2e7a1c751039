/*
 * Settles which files the conversion of a set writes, and words the message when one of them
 * fails. SetOutputError finds the kind of file by comparing the failed path with the strings that
 * OutputsOf stored, so these must be the very paths handed to the writer.
 */
#include "cli/set_outputs.h"

#include "core/export_set.h"
#include "core/output_file.h"
#include "platform/file_names.h"

SetOutputs OutputsOf(const std::string &file, const Options &options, const FilePlace &output)
{
    SetOutputs outputs;
    outputs.name = SetNameOf(file);
    outputs.dat = options.output.empty() ? OutputFileName(outputs.name) : options.output;
    outputs.datName = options.outputToStandardOutput() ? "standard output" : outputs.dat;
    outputs.preview = options.preview;
    if (options.fittedSet) {
        const bool device = output.characterDevice || output.pipe;
        // Only a named file that is no device or pipe gives the fitted set its folder and base
        // name: out/A.dat leads to out/A.fitted, everything else to the set's own name.
        const bool beside = !options.output.empty() && !options.outputToStandardOutput() && !device;
        const std::string name =
            (beside ? ChangeFileExt(options.output, "") : outputs.name) + ".fitted";
        outputs.fittedSet = SetFileNames(name);
    }
    return outputs;
}

std::string PreviewFileError(const std::string &path, const std::string &reason)
{
    return "Cannot write the preview file \"" + path + "\": " + reason + ".";
}

std::string SetOutputError(const SetOutputs &outputs, const FileResult &failure)
{
    // NAME.dat is ruled out first; its failures, and paths that match nothing, get the general
    // message at the end.
    if (failure.path != outputs.datName) {
        if (failure.path == outputs.preview)
            return PreviewFileError(failure.path, failure.reason);
        for (const std::string &fitted : outputs.fittedSet) {
            if (failure.path == fitted) {
                return "Cannot write the fitted set file \"" + failure.path +
                       "\": " + failure.reason + ".";
            }
        }
    }
    return OutputFileError(failure);
}
