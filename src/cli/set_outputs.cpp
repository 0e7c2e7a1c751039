#include "cli/set_outputs.h"

#include "core/output_file.h"
#include "platform/file_names.h"

#include <sys/stat.h>

namespace {

/// Whether path is a character device or a FIFO, which has no folder to stand beside in.
bool isDevice(const std::string &path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

} // namespace

SetOutputs OutputsOf(const std::string &file, const Options &options)
{
    SetOutputs outputs;
    outputs.dat = options.output.empty() ? SetNameOf(file) + ".dat" : options.output;
    outputs.datName = options.outputToStandardOutput() ? "standard output" : outputs.dat;
    outputs.preview = options.preview;
    if (options.fittedSet) {
        const bool beside = !options.output.empty() && !options.outputToStandardOutput() &&
                            !isDevice(options.output);
        const std::string base =
            (beside ? ChangeFileExt(options.output, "") : SetNameOf(file)) + ".fitted";
        outputs.fittedSet = {base + ".FNT", base + ".SCR", base + ".COL"};
    }
    return outputs;
}

std::string PreviewFileError(const std::string &path, const std::string &reason)
{
    return "Cannot write the preview file \"" + path + "\": " + reason + ".";
}

std::string SetOutputError(const SetOutputs &outputs, const FileResult &failure)
{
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
