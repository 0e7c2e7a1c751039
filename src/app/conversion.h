#pragma once

#include "core/glyph_fit.h"

#include <array>
#include <cstdint>
#include <string>

class TCanvas;

/// What one conversion did, as the window shows it afterwards.
struct ConversionResult
{
    std::string outputPath; // NAME.dat
    std::string writeError; // empty when NAME.dat was written
    std::array<int, OutputCharsetCount> used{};
    int extraGlyphs = 0;
    FontBytes drawn{};                              // the picture as loaded
    std::array<std::uint8_t, OutputFileSize> dat{}; // NAME.dat as assembled
};

/// Converts the loaded set the way the conversion button does: builds the output charsets,
/// draws the output preview on outputPreview, completes the charsets with extraGlyphs extra
/// glyphs and writes NAME.dat named after pickedName. The set must be complete.
ConversionResult ConvertLoadedSet(const std::string &pickedName, int extraGlyphs,
                                  TCanvas &outputPreview);

/// The screen code (slot and bit 7) that NAME.dat holds for screen index p (0-959).
inline std::uint8_t ScreenCodeOf(const ConversionResult &result, int p)
{
    return result.dat[static_cast<std::size_t>(OutputCharsetCount * CharsetBytes + p)];
}
