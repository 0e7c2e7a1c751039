#pragma once

#include "graphics/colour.h"
#include "conversion/set_conversion.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class TCanvas;

/// What one conversion did, as the window shows it afterwards.
struct ConversionResult
{
    std::string outputPath; // NAME.dat
    std::string writeError; // empty when NAME.dat was written
    std::array<int, OutputCharsetCount> used{};
    int extraGlyphs = 0;
    std::string extraFont; // the extra font whose glyphs went in; empty: none, empty glyphs
    std::array<TColor, 4> palette{};                // the colours of the output preview
    FontBytes drawn{};                              // the picture as loaded
    std::optional<FitResult> fit; // when it was fitted first: how, and how near the best fit
    std::array<std::uint8_t, OutputFileSize> dat{}; // NAME.dat as assembled
    OutputChanges changes;                          // what NAME.dat shows against the drawing
    double lookDifference = 0; // of what NAME.dat shows, in the colours of the output preview
};

/// The colours of the palette as plain colour values, for the look.
DisplayColours DisplayColoursOf(const std::array<TColor, 4> &palette);

/// Converts the loaded set the way the conversion button does: converts it (ConvertSet) with
/// the store's steps as its glyph pass: builds the output charsets in the store and draws the
/// output preview on outputPreview; then completes the store's charsets with the extra glyphs
/// and writes NAME.dat named after pickedName. With fit options, the picture is first fitted, and
/// the fitted picture is converted; the store's input charsets keep the drawing. The set must be
/// complete. NAME.dat is never written over the set's own files, nor over the extra font at
/// extraFontPath (the one whose glyphs are in the store; empty: none).
ConversionResult ConvertLoadedSet(const std::string &pickedName, const ConversionOptions &options,
                                  TCanvas &outputPreview, const std::string &extraFontPath);

/// The screen code (slot and bit 7) that NAME.dat holds for screen index p (0-959).
inline std::uint8_t ScreenCodeOf(const ConversionResult &result, int p)
{
    return result.dat[static_cast<std::size_t>(OutputScreenOffset + p)];
}

/// How many visible positions NAME.dat shows in each way.
std::array<int, 4> CountChanges(const OutputChanges &changes);
