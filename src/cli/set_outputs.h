#pragma once

#include "cli/options.h"
#include "platform/file_place.h"
#include "platform/file_system.h"

#include <array>
#include <optional>
#include <string>

/// The files that converting one FILE writes.
struct SetOutputs
{
    std::string name;    // NAME: the set that FILE belongs to (SetNameOf), read by its name
    std::string dat;     // NAME.dat's path, or "-" for standard output
    std::string datName; // NAME.dat as messages name it: its path, or "standard output"
    std::string preview; // empty without --preview
    /// The fitted export set beside NAME.dat (beside the set when NAME.dat goes to standard
    /// output or a device): NAME.fitted.FNT, .SCR and .COL; empty without --fitted-set.
    std::array<std::string, 3> fittedSet;
    std::string diff{}; // the difference picture; empty without --diff
    /// What the run's check found at dat, where it found it to be a missing file or the one
    /// name of a regular file: the writer need not look again.
    std::optional<OnlyFile> datFound = std::nullopt;
};

/// The set of FILE, a file of its set or the set's NAME, and its outputs. output is where
/// options.output leads (PlaceOf), asked once for the whole run: a device or a FIFO there has no
/// folder for the fitted set to stand beside NAME.dat in.
SetOutputs OutputsOf(const std::string &file, const Options &options, const FilePlace &output);

/// Cannot write the preview file "PATH": REASON.
std::string PreviewFileError(const std::string &path, const std::string &reason);

/// Cannot write the difference picture "PATH": REASON.
std::string DifferenceFileError(const std::string &path, const std::string &reason);

/// The message for a file of the set that could not be written, worded for its kind.
std::string SetOutputError(const SetOutputs &outputs, const FileResult &failure);
