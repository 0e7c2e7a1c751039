#pragma once

#include "cli/options.h"

#include <array>
#include <string>
#include <vector>

/// The files that converting one FILE writes.
struct SetOutputs
{
    std::string dat;     // NAME.dat's path, or "-" for standard output
    std::string datName; // NAME.dat as messages name it: its path, or "standard output"
    std::string preview; // empty without --preview
    /// The fitted export set beside NAME.dat (beside the set when NAME.dat goes to standard
    /// output or a device): NAME.fitted.FNT, .SCR and .COL; empty without --fitted-set.
    std::array<std::string, 3> fittedSet;
};

SetOutputs OutputsOf(const std::string &file, const Options &options);

/// The outputs of every FILE of options, in their order: worked out once for the run.
std::vector<SetOutputs> OutputsOfEveryFile(const Options &options);
