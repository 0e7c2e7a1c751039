#pragma once

// Inside the fit: the refinement of the bands' choices by look on the whole screen, where
// each position's glyph is judged with its neighbours as they are shown (ScreenLook). Each
// step changes a band only where the screen then looks closer to the drawing, and stops once
// the screen's pixels summed (ScreenLook::pixelsSummed) reach its budget.

#include "fit/band_work.h"
#include "fit/look_distance.h"

#include <cstdint>
#include <vector>

/// Refines the fitted bands, each in turn with the other bands as they are then shown, within
/// an equal share of the pixels that the refinement may sum: the steps below in their order.
void RefineByLook(std::vector<BandWork> &bands, const FontBytes &font, const FitOptions &options);

/// Shows the glyphs of band k on the screen as its assignment shows them, and notes the
/// visible positions of each glyph.
void ShowBand(BandWork &work, int k, ScreenLook &look);

/// Each merged glyph with visible positions goes into whichever of the kept glyphs nearest
/// to it by the table makes the screen look closest to the drawing.
void ReassignMerged(BandWork &work, ScreenLook &look, std::int64_t budget);

/// Each kept glyph (but those drawn at kept cells) gives its place to one of the glyphs it
/// serves, where all of them shown as that one look closer to the drawing. Only glyphs that
/// serve the group by the table within a quarter more than the kept one are weighed.
void ExchangeKept(BandWork &work, ScreenLook &look, std::int64_t budget);

/// Kept glyphs (but those drawn at kept cells) given up for glyphs that they do not serve: a
/// swap of kept glyph `out` for glyph `in` shows `in` at the positions of the glyphs that are
/// nearer to it by the table than to the kept glyph they are shown as, and every other glyph
/// of out's group as the kept glyph left that is nearest to it. The swaps that cost least by
/// the table are weighed on the screen, cheapest first, in at most two passes.
void SwapKept(BandWork &work, ScreenLook &look, std::int64_t budget);

/// Each kept glyph (but those drawn at kept cells) that serves two or more glyphs is shown as
/// a glyph made for its group, where the group then looks closer to the drawing: per pixel the
/// value that most of its positions show. A made glyph that the band draws somewhere already,
/// or that another group shows, is left to the steps above.
void MakeForGroups(BandWork &work, ScreenLook &look, std::int64_t budget);
