#pragma once

#include "core/file_layout.h"
#include "graphics/colour.h"

#include <array>
#include <span>
#include <vector>

class TCanvas;

// The difference picture: where a NAME.dat shows the screen otherwise than it was drawn, laid
// out as the previews (a 2-bit pixel is two picture pixels wide and one high). Every pixel that
// changed is in a marking colour; every other shows the drawing faded halfway toward grey, so
// that the marks stand out.

/// colour faded halfway toward grey (#808080), channel by channel, rounded down.
TColor FadedColour(TColor colour);

/// The marking colour for a picture in colours: #FF00FF, or where one of the colours is that,
/// the first of #00FF00, #00FFFF, #FF8000 and #FFFF00 that none of them is.
TColor DefaultMarkingColour(const std::array<TColor, 4> &colours);

/// Whether mark tells the changed pixels of a difference picture in colours apart: it is none
/// of the colours, and no faded pixel takes it.
bool MarkingColourUsable(TColor mark, const std::array<TColor, 4> &colours);

/// The colour of the outlines of kept cells in a difference picture marked in mark: one that no
/// faded pixel takes either.
TColor KeptOutlineColour(TColor mark);

/// A run of marked picture pixels on one line: x to x + width - 1 of line y.
struct MarkedRun
{
    int x = 0;
    int y = 0;
    int width = 0;

    friend bool operator==(const MarkedRun &, const MarkedRun &) = default;
};

/// The picture pixels of the changed 2-bit pixels of the visible screen, line by line from the
/// top, each line's runs from the left, each run as long as it goes.
std::vector<MarkedRun> MarkedRuns(const PixelChanges &changes);

/// Draws the difference picture of drawn (a font file's bytes, the glyph shown at screen index
/// p at bytes 8p) with the changed pixels changes onto canvas, colours[v] the colour of pixel
/// value v: the drawing faded, the kept cells outlined along their border pixels, then the
/// changed pixels in mark.
void DrawDifferencePicture(TCanvas &canvas, const FontBytes &drawn, const PixelChanges &changes,
                           const std::array<TColor, 4> &colours, TColor mark,
                           std::span<const ScreenPosition> kept);
