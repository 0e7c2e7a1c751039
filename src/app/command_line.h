#pragma once

#include "core/file_layout.h"

#include <string>
#include <vector>

/// What the command line asks of the program.
struct StartRequest
{
    /// Print text and end with status instead of opening the window.
    bool exit = false;
    int status = 0;
    std::string text;
    bool toStandardError = false;
    /// A file of an export set to load at start (absolute), or empty.
    std::string file;
    /// The cells whose glyphs a fit keeps as drawn (--keep), in screen order.
    std::vector<ScreenPosition> keep;
};

/// Reads the command line (the program's name first): --help and --version, --keep CELLS
/// (as trelk2dat takes it) and at most one FILE; any other option is an error. Short options may be
/// written together ("-hv"); "--" ends the options. With qtOptionsLeft, the options that the Qt
/// backend takes itself, such as -platform, may still stand among the arguments and are passed
/// over, so that the command line can be answered before the window system is needed.
StartRequest ParseCommandLine(const std::vector<std::string> &arguments, bool qtOptionsLeft);
