#pragma once

#include "core/colour.h"
#include "core/file_layout.h"

#include <array>
#include <cstdint>
#include <vector>

// How different two glyphs, or two pictures, look on the screen. Each 2-bit value is shown in
// its display colour; the eye does not see single pixels but light mixed over a few of them,
// so both sides are blurred in linear light over a pixel's neighbours and then compared
// point by point in Oklab, where equal distances are about equally visible. A dither shifted
// by one pixel blurs to nearly the same colours and is near; a flat block is far from a
// texture whose mix has another colour. A smaller term on the unblurred pixels keeps edges,
// and keeps apart glyphs that blur alike.
//
// A look difference is a sum over 2-bit pixels of 100 x the Oklab distance (100 between black
// and white): one pixel changed from black to white in a black area counts about 600, as its
// light spreads over the 15 pixels around it and each is visibly lighter.

/// The colours in which the pixel values 0-3 are shown: RGB(r, g, b), no system colours.
using DisplayColours = std::array<TColor, 4>;

/// The colours of the window's colour boxes as it starts.
constexpr DisplayColours DefaultDisplayColours = {clBlue, clBlack, clWhite, clRed};

/// Look distances between the glyphs of one band.
class GlyphLooks
{
public:
    explicit GlyphLooks(const DisplayColours &colours);

    /// The look distance of two glyphs (their 8 bytes as one word each), each seen on its own:
    /// its edge pixels stand in for the neighbours beyond them, which differ from place to
    /// place.
    double distance(std::uint64_t a, std::uint64_t b) const;

    /// Fills table[a * n + b] with the distances of n glyphs (at most 256), scaled to whole
    /// numbers from 1 (two different glyphs) to 63 for a fit to target of them: nine in ten
    /// glyphs have the n / target + 1 glyphs nearest to them within 32 (or the largest
    /// distance is 63, where that is finer), and longer distances are cut off at 63. Returns
    /// the look difference that one unit of the table stands for.
    double fillTable(const std::uint64_t *glyphs, int n, int target, std::uint8_t *table) const;

private:
    std::array<std::array<float, 3>, 4> lms_{};   // linear cone responses of the colours
    std::array<std::array<float, 3>, 4> oklab_{}; // the colours themselves
    std::array<std::array<float, 4>, 4> sharp_{}; // unblurred term per pair of values
};

/// The look difference between two pictures, each a font file's bytes (the glyph shown at
/// screen index p at bytes 8p), on the visible screen (rows 0-29), per band: the pixels of
/// each row count for the band of the row. Both are blurred with their real
/// neighbours; at the screen's edges the edge pixels stand in for those beyond.
std::array<double, BandCount> PictureLookDifference(const std::uint8_t *drawn,
                                                    const std::uint8_t *shown,
                                                    const DisplayColours &colours);
