#pragma once

#include "cli/options.h"
#include "cli/set_outputs.h"

#include <string>
#include <vector>

/// Every output of a run, worked out once before anything is converted.
struct RunOutputs
{
    std::string problem;          // the message to print, or empty when all is well
    std::vector<SetOutputs> sets; // the outputs of each FILE, in the order of the FILEs
    /// Whether the counts must stay off standard output, because NAME.dat or the report goes
    /// there ("-", or a name of the file or pipe that standard output is).
    bool countsToStandardError = false;
};

/// Works out the outputs of every set of the run and checks, before anything is converted,
/// where they go: no two outputs of a set (NAME.dat, the preview, the fitted set) nor the report
/// and any output may reach one place by any spelling, standard output may not take both
/// NAME.dat and the report, and no output may be a file that the run reads (a file of any of
/// its sets, the extra font) or have a name that a set's loader would take for one of the set's
/// files in another letter case, nor be a name that nothing can be written to (FilePlace's
/// refusal). Terminals and other character devices may take any number of outputs.
RunOutputs CheckOutputPlaces(const Options &options);
