#pragma once

#include "cli/options.h"
#include "cli/set_outputs.h"
#include "platform/file_system.h"

#include <string>
#include <vector>

/// Checks, before anything is converted, that the report can be written where options.report
/// names: the writer checks the place and makes its temporary file there, which is then removed
/// (a device or a FIFO is only written at the end). It may not be one of the run's input files
/// nor one of its other outputs. Returns the problem, or success.
/// outputs are those of every set (OutputsOfEveryFile).
FileResult CheckReportPlace(const Options &options, const std::vector<SetOutputs> &outputs);

/// Writes the report's text to options.report (standard output for "-") the way every output
/// is written; none of inputs is ever overwritten.
FileResult WriteReport(const Options &options, const std::string &text,
                       const std::vector<FileId> &inputs);

/// The message for a report that cannot be written: Cannot write the report file "PATH": REASON.
std::string ReportFileError(const FileResult &failure);
