#include "cli/report_file.h"

#include "cli/set_outputs.h"
#include "platform/file_names.h"
#include "platform/safe_write.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The file that path leads to, if there is one.
bool idOf(const std::string &path, FileId &id)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    id = IdOf(st);
    return true;
}

/// Whether two paths name one file: the same file where both exist, else the same name.
bool samePlace(const std::string &a, const std::string &b)
{
    FileId idA;
    FileId idB;
    const bool hasA = idOf(a, idA);
    const bool hasB = idOf(b, idB);
    if (hasA && hasB)
        return idA == idB;
    return hasA == hasB && SamePlaceByName(a, b);
}

/// The files that the run reads, as they are now.
std::vector<FileId> runInputs(const Options &options)
{
    std::vector<FileId> inputs;
    FileId id;
    for (const std::string &file : options.files) {
        for (const char *extension : {".FNT", ".SCR", ".COL"}) {
            if (idOf(FindFileIgnoringCase(ChangeFileExt(file, extension)), id))
                inputs.push_back(id);
        }
    }
    if (!options.extraFont.empty() && idOf(options.extraFont, id))
        inputs.push_back(id);
    return inputs;
}

} // namespace

FileResult CheckReportPlace(const Options &options, const std::vector<SetOutputs> &outputs)
{
    if (options.reportToStandardOutput())
        return {};
    for (const SetOutputs &set : outputs) {
        for (const std::string &output :
             {set.dat, set.preview, set.fittedSet[0], set.fittedSet[1], set.fittedSet[2]}) {
            if (!output.empty() && output != "-" && samePlace(options.report, output))
                return Failure(options.report, ErrorWrittenTwice);
        }
    }
    struct stat st
    {
    };
    const bool exists = ::stat(options.report.c_str(), &st) == 0;
    // Written to directly, and a FIFO's reader is wanted for the report, not for a trial.
    if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))
        return {};
    OutputBatch trial;
    if (exists) {
        for (const FileId &input : runInputs(options))
            trial.protect(input);
    }
    trial.add(options.report, {});
    return trial.prepare(); // the trial's temporary file goes with it
}

FileResult WriteReport(const Options &options, const std::string &text,
                       const std::vector<FileId> &inputs)
{
    OutputBatch batch;
    for (const FileId &input : inputs)
        batch.protect(input);
    const std::vector<WritePart> parts{{text.data(), text.size()}};
    if (options.reportToStandardOutput())
        batch.addDescriptor(STDOUT_FILENO, "standard output", parts);
    else
        batch.add(options.report, parts);
    return batch.commit();
}

std::string ReportFileError(const FileResult &failure)
{
    return "Cannot write the report file \"" + failure.path + "\": " + failure.reason + ".";
}
