#include "cli/set_outputs.h"

#include "platform/file_info.h"
#include "platform/file_names.h"

namespace {

/// Whether path is a character device or a FIFO, which has no folder to stand beside in.
bool isDevice(const std::string &path)
{
    const std::optional<FileInfo> info = InfoOf(path);
    return info && (info->kind == FileKind::Device || info->kind == FileKind::Pipe);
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
