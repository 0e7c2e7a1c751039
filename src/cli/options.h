#pragma once

#include "fit/glyph_fit.h"
#include "platform/file_patterns.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// What the command line asks for.
struct Options
{
    std::vector<std::string> files;
    std::string extraFont;
    int extraGlyphs = StartExtraGlyphs;
    int limit = StartLimit;
    std::string output; // "-": standard output
    std::string preview;
    bool fit = false;                      // fit each band into its budget before converting
    bool fittedSet = false;                // with fit: also write the fitted export set
    std::optional<FitMetric> fitMetric;    // with fit; look when not given
    std::optional<std::int64_t> fitEffort; // with fit: search steps a band may take
    std::vector<ScreenPosition> keep;      // with fit: cells whose glyphs stay as drawn
    DisplayColours colours = DefaultDisplayColours; // of pixel values 0-3: the look, the preview
    std::string report;                             // "-": standard output
    bool quiet = false;
    bool help = false;
    bool version = false;

    /// How to fit, when fit is set.
    FitOptions fitOptions() const;

    bool outputToStandardOutput() const { return output == "-"; }
    bool reportToStandardOutput() const { return report == "-"; }
};

/// Parses argv. Returns an empty string on success, else what is wrong with the usage. With
/// expandPatterns, each FILE that is a pattern stands for the files it matches (a pattern
/// that matches nothing is wrong); the values of options are never expanded.
std::string ParseOptions(int argc, char **argv, Options &options,
                         bool expandPatterns = ProgramExpandsPatterns);

/// The text of --help.
std::string UsageText();
