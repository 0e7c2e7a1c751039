// Fits an arbitrary font into the budget of a limit and a number of extra glyphs, by pixels and
// by look, converts each fitted font and compares the result with the drawing. Checks that every
// band keeps at most the target of its own glyphs and glyphs made for groups, that a band within
// the target is left as it is, that the merges account for every changed pixel, and that NAME.dat
// shows the fitted picture.
//
// Input: the limit (byte 0, 1-128), the number of extra glyphs (byte 1, 0-128), the size of a
// pool of glyphs (byte 2, 1-256); then the pool's glyphs, 8 bytes each, and one byte per screen
// position that picks its glyph from the pool, both going round the rest of the input.

#include "fit/glyph_fit.h"
#include "conversion/output_changes.h"
#include "conversion/set_conversion.h"
#include "fuzz_support.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr int Positions = PassRows * ScreenColumns;

FUZZ_UNCOVERED int DifferingPixels(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t bits = a ^ b;
    return std::popcount((bits | bits >> 1) & 0x5555555555555555u);
}

FUZZ_UNCOVERED std::set<std::uint64_t> BandGlyphs(const FontBytes &font, int k)
{
    std::set<std::uint64_t> glyphs;
    for (int p = 0; p < Positions; ++p) {
        if (BandOf(p / ScreenColumns) == k)
            glyphs.insert(GlyphAtPosition(font.data(), p));
    }
    return glyphs;
}

/// Checks band k of a fit to target against the drawing.
FUZZ_UNCOVERED void CheckBand(const FontBytes &drawn, const FitResult &fit, int k, int target)
{
    const BandFit &band = fit.bands[static_cast<std::size_t>(k)];
    const std::set<std::uint64_t> own = BandGlyphs(drawn, k);
    const std::set<std::uint64_t> kept = BandGlyphs(fit.font, k);
    FUZZ_CHECK(band.distinct == static_cast<int>(own.size()));
    FUZZ_CHECK(band.kept == static_cast<int>(kept.size()));
    FUZZ_CHECK(kept.size() <= static_cast<std::size_t>(target));
    // A fit by look may show a glyph made for a group at the group's `into`: a glyph that the
    // band draws nowhere. Every other kept glyph is one of the band's own.
    std::set<std::uint64_t> made;
    for (const GlyphMerge &merge : band.merges) {
        if (merge.made) {
            FUZZ_CHECK(fit.options.metric == FitMetric::Look);
            made.insert(GlyphAtPosition(fit.font.data(), merge.into.index()));
        }
    }
    for (const std::uint64_t glyph : kept)
        FUZZ_CHECK(own.count(glyph) == 1 || made.count(glyph) == 1);
    for (const std::uint64_t glyph : made)
        FUZZ_CHECK(own.count(glyph) == 0 && kept.count(glyph) == 1);

    int changed = 0;
    for (int p = 0; p < Positions; ++p) {
        if (BandOf(p / ScreenColumns) != k)
            continue;
        if (own.size() <= static_cast<std::size_t>(target))
            FUZZ_CHECK(GlyphAtPosition(fit.font.data(), p) == GlyphAtPosition(drawn.data(), p));
        if (p < ScreenFileSize)
            changed += DifferingPixels(GlyphAtPosition(fit.font.data(), p),
                                       GlyphAtPosition(drawn.data(), p));
    }
    FUZZ_CHECK(band.changedPixels == changed);
    FUZZ_CHECK(band.lowerBound <= band.cost);
    FUZZ_CHECK(band.proven == (band.lowerBound == band.cost));
    if (fit.options.metric == FitMetric::Pixels)
        FUZZ_CHECK(band.cost == changed);

    // Every position of a merged glyph shows the glyph it went into (a glyph of other bands too
    // is a glyph of its own there).
    int merged = 0;
    for (const GlyphMerge &merge : band.merges) {
        const std::uint64_t glyph = GlyphAtPosition(drawn.data(), merge.glyph.index());
        const std::uint64_t into =
            GlyphAtPosition((merge.made ? fit.font : drawn).data(), merge.into.index());
        FUZZ_CHECK(kept.count(into) == 1 && kept.count(glyph) == 0);
        int positions = 0;
        for (int p = 0; p < Positions; ++p) {
            if (BandOf(p / ScreenColumns) != k || GlyphAtPosition(drawn.data(), p) != glyph)
                continue;
            FUZZ_CHECK(GlyphAtPosition(fit.font.data(), p) == into);
            positions += p < ScreenFileSize;
        }
        FUZZ_CHECK(merge.positions == positions);
        FUZZ_CHECK(merge.pixels == positions * DifferingPixels(glyph, into));
        merged += merge.pixels;
    }
    // A made glyph's group lists the glyph drawn at `into` too.
    FUZZ_CHECK(static_cast<int>(band.merges.size()) ==
               band.distinct - band.kept + static_cast<int>(made.size()));
    FUZZ_CHECK(merged == changed);
}

/// Converts the fitted font as trelk2dat does and checks what NAME.dat shows.
FUZZ_UNCOVERED void CheckConversion(const FontBytes &drawn, const FitResult &fit, int extra)
{
    ExportSetBytes fitted;
    fitted.font = fit.font;
    const SetConversion conversion = ConvertSet(fitted, ExtraFontBytes{}, {extra, {}});
    const UsedCounts &used = conversion.used;
    const OutputChanges changes = CompareWithOutput(drawn, fit.font, conversion.dat, extra);

    const bool extraGlyphsClear = FirstExtraSlot(extra) >= 1; // then the target keeps below them
    for (int k = 0; k < BandCount; ++k) {
        FUZZ_CHECK(used[static_cast<std::size_t>(k)] ==
                   fit.bands[static_cast<std::size_t>(k)].kept);
        if (extraGlyphsClear) {
            FUZZ_CHECK(changes.bandChangedPixels[static_cast<std::size_t>(k)] ==
                       fit.bands[static_cast<std::size_t>(k)].changedPixels);
        }
    }
    for (int p = 0; p < ScreenFileSize; ++p) {
        const CellChange cell = changes.cells[static_cast<std::size_t>(p)];
        FUZZ_CHECK(cell != CellChange::Nearest);
        if (extraGlyphsClear) {
            FUZZ_CHECK((cell == CellChange::Merged) ==
                       (GlyphAtPosition(fit.font.data(), p) != GlyphAtPosition(drawn.data(), p)));
        }
    }
    if (extraGlyphsClear)
        FUZZ_CHECK(changes.changedPixels == fit.changedPixels);
}

} // namespace

extern "C" FUZZ_UNCOVERED int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    InputReader input(data, size);
    const int limit = input.byte() % CharsetGlyphs + 1;
    const int extra = input.byte() % (CharsetGlyphs + 1);
    const int poolSize = input.byte() + 1;
    const ByteSpan content = input.rest();

    std::vector<std::uint8_t> pool(static_cast<std::size_t>(poolSize) * GlyphBytes);
    CycleInto(content, 0, pool);
    std::vector<std::uint8_t> picks(Positions);
    CycleInto(content, pool.size(), picks);
    FontBytes drawn;
    for (int p = 0; p < Positions; ++p) {
        const int pick = picks[static_cast<std::size_t>(p)] % poolSize;
        std::memcpy(&drawn[static_cast<std::size_t>(8 * p)],
                    &pool[static_cast<std::size_t>(pick * GlyphBytes)], GlyphBytes);
    }

    const int target = FitTarget(limit, extra);
    // The most glyphs that stay within the limit and below the extra glyphs, and never none.
    FUZZ_CHECK(target >= 1 && target <= limit);
    FUZZ_CHECK(target == 1 || target <= FirstExtraSlot(extra));
    FUZZ_CHECK(target == 1 || target == limit || target == FirstExtraSlot(extra));
    FUZZ_CHECK(target > 1 || limit == 1 || FirstExtraSlot(extra) <= 1);
    for (const FitMetric metric : {FitMetric::Pixels, FitMetric::Look}) {
        const FitResult fit = FitFont(drawn, {.target = target, .metric = metric});
        int changed = 0;
        for (int k = 0; k < BandCount; ++k) {
            CheckBand(drawn, fit, k, target);
            changed += fit.bands[static_cast<std::size_t>(k)].changedPixels;
        }
        FUZZ_CHECK(fit.changedPixels == changed);
        CheckConversion(drawn, fit, extra);
    }
    return 0;
}
