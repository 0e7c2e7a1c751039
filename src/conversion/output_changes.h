#pragma once

#include "fit/glyph_fit.h"
#include "core/slot_search.h"

#include <array>
#include <cstdint>
#include <span>

// What a NAME.dat shows against what was drawn, position by position on the visible screen.

/// Why the glyph that NAME.dat shows at a position differs from the drawn one.
enum class CellChange : std::uint8_t {
    Exact,       // the drawn glyph
    Merged,      // fitting showed it as another glyph of its band
    Nearest,     // the band has more than 128 distinct glyphs: the nearest stored glyph
    Overwritten, // its slot holds an extra glyph
};

struct OutputChanges
{
    std::array<CellChange, ScreenFileSize> cells{};
    std::array<int, BandCount> bandChangedPixels{}; // per band, on the visible screen
    int changedPixels = 0;                          // over the four bands
};

/// Compares the picture as drawn (drawn) with the picture that dat, a whole NAME.dat, shows.
/// fitted is the font that was converted (drawn itself when nothing was fitted); extraGlyphs
/// the number of extra glyphs the conversion placed.
/// Picks the fastest variant that the processor supports.
OutputChanges CompareWithOutput(const FontBytes &drawn, const FontBytes &fitted,
                                std::span<const std::uint8_t, OutputFileSize> dat, int extraGlyphs);

/// The variants, for tests and benchmarks: one position at a time, and (where the processor
/// has AVX-512 with its population count) eight at a time without a branch.
OutputChanges CompareWithOutputPortable(const FontBytes &drawn, const FontBytes &fitted,
                                        std::span<const std::uint8_t, OutputFileSize> dat,
                                        int extraGlyphs);
#ifdef TRELK_AVX2_SEARCH
OutputChanges CompareWithOutputAvx512(const FontBytes &drawn, const FontBytes &fitted,
                                      std::span<const std::uint8_t, OutputFileSize> dat,
                                      int extraGlyphs);
#endif

/// The pixels that dat, a whole NAME.dat, shows differently from drawn.
PixelChanges ChangedPixels(const FontBytes &drawn,
                           std::span<const std::uint8_t, OutputFileSize> dat);

/// The picture that dat, a whole NAME.dat, shows, as a font file: at each visible position the
/// glyph of the slot that its screen code names; rows 30 and 31 are empty.
FontBytes ShownFont(std::span<const std::uint8_t, OutputFileSize> dat);

/// The look (see look_distance.h) of what dat shows against the picture as drawn, in colours:
/// LookOfPicture of its ShownFont.
PictureLook OutputLook(const FontBytes &drawn, std::span<const std::uint8_t, OutputFileSize> dat,
                       const DisplayColours &colours);

/// The look difference per band between the picture as drawn and what dat shows, in colours:
/// OutputLook's bands.
std::array<double, BandCount>
OutputLookDifference(const FontBytes &drawn, std::span<const std::uint8_t, OutputFileSize> dat,
                     const DisplayColours &colours);
