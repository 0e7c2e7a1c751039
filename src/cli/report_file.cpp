#include "cli/report_file.h"

#include "platform/file_names.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The files that the run reads, as they are now.
std::vector<FileId> runInputs(const Options &options)
{
    std::vector<FileId> inputs;
    struct stat st
    {
    };
    const auto addInput = [&](const std::string &path) {
        if (::stat(path.c_str(), &st) == 0)
            inputs.push_back(IdOf(st));
    };
    for (const std::string &file : options.files) {
        const std::string name = SetNameOf(file);
        for (const char *extension : {".FNT", ".SCR", ".COL"})
            addInput(FindFileIgnoringCase(name + extension));
    }
    if (!options.extraFont.empty())
        addInput(options.extraFont);
    return inputs;
}

} // namespace

ReportFile::ReportFile(const Options &options)
    : options_(options)
{}

FileResult ReportFile::open()
{
    if (options_.reportToStandardOutput()) {
        stream_ = batch_.addStream("standard output", STDOUT_FILENO);
    } else {
        struct stat st
        {
        };
        if (::stat(options_.report.c_str(), &st) == 0) {
            for (const FileId &input : runInputs(options_))
                batch_.protect(input);
        }
        stream_ = batch_.addStream(options_.report);
    }
    if (const FileResult prepared = batch_.prepare(); !prepared.ok())
        return prepared;
    failed_ = batch_.append(stream_, ReportHead, std::strlen(ReportHead));
    return {};
}

void ReportFile::add(const SetReport &set)
{
    if (!failed_.ok())
        return;
    std::string text = first_ ? std::string() : std::string(ReportSeparator);
    first_ = false;
    text += SetReportText(set);
    failed_ = batch_.append(stream_, text.data(), text.size());
}

FileResult ReportFile::finish()
{
    if (failed_.ok())
        failed_ = batch_.append(stream_, ReportTail, std::strlen(ReportTail));
    if (!failed_.ok()) {
        batch_.discard();
        return failed_;
    }
    return batch_.commit();
}

std::string ReportFileError(const FileResult &failure)
{
    return "Cannot write the report file \"" + failure.path + "\": " + failure.reason + ".";
}
