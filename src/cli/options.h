#pragma once

#include <string>
#include <vector>

/// What the command line asks for.
struct Options
{
    std::vector<std::string> files;
    std::string extraFont;
    int extraGlyphs = 10;
    int limit = 86;
    std::string output; // "-": standard output
    std::string preview;
    bool fit = false;       // fit each band into its budget before converting
    bool fittedSet = false; // with fit: also write the fitted export set
    std::string report;     // "-": standard output
    bool quiet = false;
    bool help = false;
    bool version = false;

    bool outputToStandardOutput() const { return output == "-"; }
    bool reportToStandardOutput() const { return report == "-"; }
};

/// Parses argv. Returns an empty string on success, else what is wrong with the usage.
std::string ParseOptions(int argc, char **argv, Options &options);

/// The text of --help.
std::string UsageText();
