/*
 * Writes the report piecewise to one stream of a batch, opened first, then fed set by set, then
 * finished, with the first failure kept in failed_ so that later appends are skipped and finish
 * discards the batch instead of committing it.
 */
#include "cli/report_file.h"

#include "platform/standard_streams.h"

#include <cstring>

ReportFile::ReportFile(const Options &options)
    : options_(options)
{}

FileResult ReportFile::open()
{
    if (options_.reportToStandardOutput()) {
        stream_ = batch_.addStream("standard output", StandardOutputDescriptor);
    } else {
        // That it is none of the run's input files, nor named like one, is checked with the
        // other outputs (CheckOutputPlaces).
        stream_ = batch_.addStream(options_.report);
    }
    if (const FileResult prepared = batch_.prepare(); !prepared.ok())
        return prepared;
    // A failure of this append is not returned here; it comes out of finish.
    failed_ = batch_.append(stream_, ReportHead, std::strlen(ReportHead));
    return {};
}

void ReportFile::add(const SetReport &set)
{
    if (!failed_.ok())
        return;
    // The separator goes before each set but the first, so none trails the last.
    std::string text = first_ ? std::string() : std::string(ReportSeparator);
    first_ = false;
    text += SetReportText(set);
    failed_ = batch_.append(stream_, text.data(), text.size());
}

FileResult ReportFile::finish(const RunTotals &totals)
{
    if (failed_.ok()) {
        const std::string tail = ReportTail(totals);
        failed_ = batch_.append(stream_, tail.data(), tail.size());
    }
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
