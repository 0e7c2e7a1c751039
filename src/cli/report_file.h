#pragma once

#include "cli/options.h"
#include "cli/run_report.h"
#include "platform/file_system.h"
#include "platform/safe_write.h"

#include <cstddef>
#include <string>

/// The report of a run, written set by set through the safe writer: its temporary file (for a
/// device or standard output, a spool file) grows as the sets are done and takes the report's
/// name only when the run finishes, so that its memory does not grow with the run.
class ReportFile
{
public:
    explicit ReportFile(const Options &options);

    /// Before anything is converted: checks the place that options.report names and makes the
    /// report's temporary file there (a device or a FIFO is only checked, and written at the
    /// end). Returns the problem, or success.
    FileResult open();
    /// Adds a set's entry. A failure to write it is kept and returned by finish().
    void add(const SetReport &set);
    /// Ends the document with the run's totals and gives the report its name; a report that
    /// is not finished is removed when the object goes.
    FileResult finish(const RunTotals &totals);

private:
    const Options &options_;
    OutputBatch batch_;
    std::size_t stream_ = 0;
    bool first_ = true;
    FileResult failed_;
};

/// The message for a report that cannot be written: Cannot write the report file "PATH": REASON.
std::string ReportFileError(const FileResult &failure);
