#include "cli/set_outputs.h"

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
    outputs.dat = options.output.empty() ? ChangeFileExt(file, "") + ".dat" : options.output;
    outputs.datName = options.outputToStandardOutput() ? "standard output" : outputs.dat;
    outputs.preview = options.preview;
    if (options.fittedSet) {
        const bool beside = !options.output.empty() && !options.outputToStandardOutput() &&
                            !isDevice(options.output);
        const std::string base = ChangeFileExt(beside ? options.output : file, "") + ".fitted";
        outputs.fittedSet = {base + ".FNT", base + ".SCR", base + ".COL"};
    }
    return outputs;
}

std::vector<SetOutputs> OutputsOfEveryFile(const Options &options)
{
    std::vector<SetOutputs> outputs;
    for (const std::string &file : options.files)
        outputs.push_back(OutputsOf(file, options));
    return outputs;
}
