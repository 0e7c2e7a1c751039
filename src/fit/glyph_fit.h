#pragma once

#include "core/file_layout.h"
#include "fit/look_distance.h"

#include <array>
#include <cstdint>
#include <vector>

// Fitting a picture into a glyph budget: each band keeps at most `target` of its distinct
// glyphs, and every other glyph of the band is shown as one of the kept ones, chosen so that
// the picture on the visible screen (rows 0-29) looks as little changed as can be (see
// look_distance.h), or so that the fewest pixels change. A pixel is one 2-bit value.

/// The number of 2-bit pixels in which two glyphs (their 8 bytes as one word each) differ.
inline int GlyphDistance(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t bits = a ^ b;
    // One bit per differing pixel, then sums of pairs, of nibbles and of the eight bytes.
    std::uint64_t x = (bits | bits >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + (x >> 2 & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

/// The most glyphs a band may keep so that NAME.dat shows its picture as drawn:
/// max(1, min(limit, 96 - extraGlyphs)). Slots from 96 - extraGlyphs on are overwritten by
/// the extra glyphs.
int FitTarget(int limit, int extraGlyphs);

/// One glyph shown as another: every position of the band that showed the glyph first
/// drawn at `glyph` now shows the glyph first drawn at `into`. Positions are first
/// occurrences on the visible screen (rows 0-29), or in rows 30-31 for a glyph that only
/// they show.
struct GlyphMerge
{
    ScreenPosition glyph;
    ScreenPosition into;
    int positions = 0; // visible positions that show the merged glyph
    int pixels = 0;    // pixels changed on the visible screen: positions x distance
    /// `into` shows a glyph made for its group, not the glyph drawn there (a fit by look
    /// only); `glyph` may then be `into` itself.
    bool made = false;
};

/// What a fit keeps least changed.
enum class FitMetric : std::uint8_t {
    Look,   // how the picture looks: the look distance of the glyphs in the display colours
    Pixels, // the number of changed pixels
};

/// The search steps a band may take by default (see PMedianOptions).
constexpr std::int64_t DefaultFitEffort = 800'000;

struct FitOptions
{
    int target = 1; // glyphs a band may keep, 1-128
    FitMetric metric = FitMetric::Look;
    DisplayColours colours = DefaultDisplayColours; // for the look
    std::int64_t effort = DefaultFitEffort;         // search steps a band may take
    /// Cells (rows 0-29) whose glyphs stay as drawn: every glyph drawn at one is kept, so
    /// that every position that shows it shows it exactly; the others are fitted around them.
    std::vector<ScreenPosition> keep{};
};

struct BandFit
{
    int distinct = 0;               // distinct glyphs of the band before fitting
    int kept = 0;                   // distinct glyphs after fitting: at most the target
    int changedPixels = 0;          // on the visible screen
    std::vector<GlyphMerge> merges; // by first occurrence of the merged glyph
    // What the fit kept least, in its metric (pixels, or look difference of the glyphs as
    // tiles, in whole units of the band's table): the cost of the band's choice of glyphs (by
    // look, before it is refined on the screen) and a bound that no choice of the band to the
    // target goes below. A band left as it is costs 0 and is proven.
    double cost = 0;
    double lowerBound = 0;
    bool proven = true; // cost == lowerBound: no fit is better
    int keptGlyphs = 0; // distinct glyphs drawn at kept cells (FitOptions::keep)
    int overTarget = 0; // how many of those the target could not hold: the band keeps them all
};

struct FitResult
{
    FitOptions options; // what the fit was asked for
    FontBytes font{};   // the fitted font file
    std::array<BandFit, BandCount> bands;
    int changedPixels = 0; // over the four bands
    /// The most by which the fit may miss the best one, over the four bands, in its metric.
    double gap() const;
};

/// Fits every band of font by options. A band that has at most options.target distinct glyphs
/// is left exactly as it is. By look, the choice of each band is then refined on the whole
/// screen, each position's glyph judged with its neighbours as they are shown (ScreenLook):
/// a merged glyph goes into another kept glyph, a kept glyph gives its place to one that it
/// serves or to one of another group (which takes in the glyphs nearer to it), or to a glyph
/// made for its group, while the picture gets closer to the drawing.
/// Deterministic: the same font and options give the same result on every machine.
FitResult FitFont(const FontBytes &font, const FitOptions &options);

/// Fits by pixels to target (1-128) with the default effort.
FitResult FitFont(const FontBytes &font, int target);
