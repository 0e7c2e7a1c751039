#pragma once

#include "core/glyph_dedup.h"
#include "core/glyph_fit.h"
#include "core/output_changes.h"

#include <array>
#include <cstdint>
#include <optional>

/// Everything that converting one export set gives, before any of it is written.
struct SetConversion
{
    std::optional<FitResult> fit; // when the set was fitted first; fit->font was converted
    UsedCounts distinct{};        // distinct glyphs of each band as drawn
    UsedCounts used{};            // distinct glyphs of each band as converted
    std::array<std::uint8_t, OutputFileSize> dat; // NAME.dat
    /// What NAME.dat shows against the drawing. Compared position by position only where the
    /// picture may have changed (see MayChangePicture); else every position shows its glyph.
    OutputChanges changes;
    std::array<double, BandCount> lookDifference{}; // per band, the same way
};

/// Whether a conversion with these counts can show another glyph than the drawn one anywhere:
/// a band of more than 128 glyphs, or one whose glyphs reach the slots of the extra glyphs.
bool MayChangePicture(const UsedCounts &used, int extraGlyphs);

/// Converts the set loaded in the store with extraGlyphs extra glyphs, fitted first by fit
/// where it is given. The look difference is in colours. The store is left holding the
/// conversion (its output charsets and screen as NAME.dat has them) and the input charsets as
/// drawn.
SetConversion ConvertStoredSet(int extraGlyphs, const std::optional<FitOptions> &fit,
                               const DisplayColours &colours);
