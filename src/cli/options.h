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
    bool quiet = false;
    bool help = false;
    bool version = false;

    bool outputToStandardOutput() const { return output == "-"; }
};

/// Parses argv. Returns an empty string on success, else what is wrong with the usage.
std::string ParseOptions(int argc, char **argv, Options &options);

/// The text of --help.
std::string UsageText();
