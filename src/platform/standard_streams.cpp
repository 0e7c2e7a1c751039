#include "platform/standard_streams.h"

#include <string>

namespace {

constexpr std::size_t OutputPiece = 1 << 16;

/// What standard output keeps until it is written, and its first failure.
struct StandardOutput
{
    std::string kept;
    FileResult failure;
    bool written = false; // something went to it
};

StandardOutput &standardOutput()
{
    static StandardOutput output;
    return output;
}

void writeKept(StandardOutput &output)
{
    if (output.kept.empty())
        return;
    output.written = true;
    if (output.failure.ok())
        output.failure = WriteStandardOutputNow(output.kept);
    output.kept.clear();
}

} // namespace

void WriteStandardOutput(std::string_view text)
{
    // Someone reads a terminal as the lines come.
    static const bool terminal = StandardOutputIsTerminal();
    StandardOutput &output = standardOutput();
    output.kept += text;
    if (terminal || output.kept.size() >= OutputPiece)
        writeKept(output);
}

FileResult FinishStandardOutput()
{
    StandardOutput &output = standardOutput();
    writeKept(output);
    const FileResult closed = CloseStandardOutput();
    if (!output.failure.ok())
        return output.failure;
    // Closing a descriptor that the caller closed is no error when nothing went to it.
    if (!output.written && closed.error == EBADF)
        return {};
    return closed;
}
