#pragma once

#include "cli/options.h"

/// Exit statuses of trelk2dat; a stop by signal exits with 128 + the signal's number.
enum ExitStatus {
    ExitConverted = 0,
    ExitFailed = 1,
    ExitUsage = 2,
    ExitOverLimit = 3,
};

/// Converts every FILE of options, each independently, printing what was written, the used
/// counts and the warnings. Returns the exit status.
int ConvertSets(const Options &options);
