#include "cli/set_outputs.h"

#include "platform/file_names.h"

SetOutputs OutputsOf(const std::string &file, const Options &options)
{
    SetOutputs outputs;
    const bool named = !options.output.empty() && !options.outputToStandardOutput();
    outputs.dat = options.output.empty() ? ChangeFileExt(file, "") + ".dat" : options.output;
    outputs.datName = options.outputToStandardOutput() ? "standard output" : outputs.dat;
    outputs.preview = options.preview;
    if (options.fittedSet) {
        const std::string base = ChangeFileExt(named ? options.output : file, "") + ".fitted";
        outputs.fittedSet = {base + ".FNT", base + ".SCR", base + ".COL"};
    }
    return outputs;
}
