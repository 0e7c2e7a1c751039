#pragma once

#include "cli/options.h"

#include <string>

/// Checks, before anything is converted, where the run's outputs go: no two outputs of a set
/// (NAME.dat, the preview, the fitted set) nor the report and any output may reach one place
/// by any spelling, standard output may not take both NAME.dat and the report, and no output
/// may be a file that the run reads (a file of any of its sets, the extra font) or have a name
/// that a set's loader would take for one of the set's files in another letter case. Returns the
/// message to print, or an empty string when all is well. Terminals and other character devices may
/// take any number of outputs.
std::string CheckOutputPlaces(const Options &options);
