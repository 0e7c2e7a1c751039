/*
 * Brings the distinct glyphs of each band of a font down to a target number by redrawing some
 * positions with another glyph of the same band. In a band over the target, the distinct glyphs
 * become the points of a p-median problem: the visible positions showing a glyph are its weight,
 * the distances come from pixels or from looks, and the medians are the glyphs kept. The result
 * holds a changed copy of the font, the merges, their cost and a lower bound on it. Bands share no
 * rows, so each is solved on its own.
 */
#include "core/glyph_fit.h"

#include "core/glyph_table.h"
#include "core/pmedian.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int BandPositions = InputCharsetCount * ScreenColumns; // 256
// GlyphTable checks no bounds, so it must have room for a band whose 256 positions all differ.
static_assert(BandPositions <= GlyphTable::MaxGlyphs);

std::uint64_t glyphAt(const FontBytes &font, int p)
{
    std::uint64_t word;
    std::memcpy(&word, &font[static_cast<std::size_t>(PositionGlyphOffset(p))], GlyphBytes);
    return word;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Code that runs before this is set sees false and takes the portable loop, which fills the same
// table.
const bool HasPopcnt = [] {
    __builtin_cpu_init(); // this may run before the run-time library has looked at the processor
    return __builtin_cpu_supports("popcnt") != 0;
}();

// Compiled for popcnt whatever the rest of the build targets, so it may be called only where
// HasPopcnt is true.
__attribute__((target("popcnt"))) void fillDistancesPopcnt(const std::uint64_t *glyphs, int n,
                                                           std::uint8_t *table)
{
    for (int a = 0; a < n; ++a) {
        for (int b = a; b < n; ++b) {
            const std::uint64_t bits = glyphs[a] ^ glyphs[b];
            // A pixel is two bits. Folding each pair onto its low bit makes the differences 01, 10
            // and 11 count 1 each; a glyph has 32 pixels, so the sum fits a byte.
            const auto d = static_cast<std::uint8_t>(
                __builtin_popcountll((bits | bits >> 1) & 0x5555555555555555u));
            table[a * n + b] = d;
            table[b * n + a] = d;
        }
    }
}
#endif

/// table[a * n + b]: the pixels in which glyphs a and b differ.
void fillDistances(const std::uint64_t *glyphs, int n, std::uint8_t *table)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (HasPopcnt) {
        fillDistancesPopcnt(glyphs, n, table);
        return;
    }
#endif
    for (int a = 0; a < n; ++a) {
        for (int b = a; b < n; ++b) {
            const auto d = static_cast<std::uint8_t>(GlyphDistance(glyphs[a], glyphs[b]));
            table[a * n + b] = d;
            table[b * n + a] = d;
        }
    }
}

ScreenPosition positionOf(int p)
{
    return {p / ScreenColumns, p % ScreenColumns};
}

/// The distinct glyphs of one band in order of first occurrence (rows k, k + 4, ... each from
/// column 0), with the visible positions that show each.
struct BandGlyphs
{
    int count = 0;
    GlyphTable table;                         // the glyphs by number
    std::array<int, BandPositions> first{};   // screen index of the first occurrence
    std::array<int, BandPositions> visible{}; // positions in rows 0-29
    std::array<int, BandPositions> indexAt{}; // per scan position: its distinct glyph

    BandGlyphs(const FontBytes &font, int k)
    {
        for (int i = 0; i < BandPositions; ++i) {
            const int p = screenIndex(k, i);
            const int n = table.findOrAdd(glyphAt(font, p), count);
            // A new glyph gets the number passed in, which is count; a known one gets a smaller
            // number.
            if (n == count)
                first[count++] = p;
            indexAt[i] = n;
            // Screen indexes from 960 on are rows 30 and 31. A glyph found only there is still
            // numbered, but weighs 0 in the fit.
            visible[n] += static_cast<int>(p < ScreenFileSize);
        }
    }

    const std::uint64_t *glyph() const { return table.glyphs().data(); }

    /// Screen index of scan position i (0-255) of band k.
    static int screenIndex(int k, int i)
    {
        // For k = 1 and i = 40 this is row 4 * 1 + 1 = 5, column 8, so index 168.
        return ScreenIndex(BandCount * (i / ScreenColumns) + k, i % ScreenColumns);
    }
};

/// The least of count bytes (255 for none).
int smallest(const std::uint8_t *bytes, std::size_t count)
{
    std::size_t i = 0;
    int result = 255;
#if defined(__SSE2__)
    // With fewer than 16 bytes no block is read, the lanes stay 255 and the loop at the end does
    // all the work.
    __m128i least = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; i + 16 <= count; i += 16)
        least = _mm_min_epu8(least, _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i)));
    alignas(16) std::uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), least);
    result = *std::min_element(lanes, lanes + 16);
#endif
    for (; i < count; ++i)
        result = std::min(result, int{bytes[i]});
    return result;
}

/// A bound that holds however far the search got: of the glyphs, all but `medians` are shown as
/// another glyph, each at least as far as the nearest other one.
std::int64_t servedElsewhere(const PMedianProblem &problem)
{
    const int n = problem.points;
    std::vector<std::int64_t> least(static_cast<std::size_t>(n), 0);
    for (int a = 0; a < n; ++a) {
        if (problem.weight[a] == 0)
            continue;
        const std::uint8_t *row = &problem.distance[static_cast<std::size_t>(a) * n];
        // Searches on both sides of entry a, because the glyph's distance 0 to itself would make
        // every term 0.
        const int nearest = std::min(smallest(row, static_cast<std::size_t>(a)),
                                     smallest(row + a + 1, static_cast<std::size_t>(n - a - 1)));
        least[a] = std::int64_t{problem.weight[a]} * nearest;
    }
    const auto served = least.begin() + (n - problem.medians);
    // Which glyphs will lose their place is not known, so only the smallest terms may be summed:
    // with 130 glyphs and 128 medians, the two smallest. Their order does not matter, so a full
    // sort is not needed.
    std::nth_element(least.begin(), served, least.end());
    std::int64_t bound = 0;
    for (auto it = least.begin(); it != served; ++it)
        bound += *it;
    return bound;
}

BandFit fitBand(const FontBytes &font, int k, const FitOptions &options, FontBytes &fitted)
{
    const int target = options.target;
    const BandGlyphs band(font, k);
    BandFit fit;
    fit.distinct = band.count;
    fit.kept = band.count;
    // Nothing to merge; fitted already holds this band's glyphs, as FitFont starts it as a copy of
    // font.
    if (band.count <= target)
        return fit;

    const int n = band.count;
    PMedianProblem problem;
    problem.points = n;
    problem.medians = target;
    problem.weight.assign(band.visible.begin(), band.visible.begin() + n);
    problem.distance.resize(static_cast<std::size_t>(n) * n);
    // What one unit of the table stands for in the metric.
    double unit = 1.0;
    if (options.metric == FitMetric::Look)
        unit =
            GlyphLooks(options.colours).fillTable(band.glyph(), n, target, problem.distance.data());
    else
        fillDistances(band.glyph(), n, problem.distance.data());
    const PMedianSolution solution = SolvePMedian(problem, {.steps = options.effort});

    // Both bounds hold, so the larger one does too and is the tighter. It is compared with the
    // cost in whole table units, before the scaling by unit, so that the test for equality is
    // exact.
    const std::int64_t bound = std::max(solution.lowerBound, servedElsewhere(problem));
    fit.kept = static_cast<int>(solution.medians.size());
    fit.cost = static_cast<double>(solution.cost) * unit;
    fit.lowerBound = static_cast<double>(bound) * unit;
    fit.proven = solution.cost == bound;
    for (int a = 0; a < n; ++a) {
        const int into = solution.assignment[a];
        if (into == a)
            continue;
        // Counted in pixels whichever metric chose the merge; 0 for a glyph seen only in rows 30
        // and 31.
        const int pixels = band.visible[a] * GlyphDistance(band.glyph()[a], band.glyph()[into]);
        fit.merges.push_back(
            {positionOf(band.first[a]), positionOf(band.first[into]), band.visible[a], pixels});
        fit.changedPixels += pixels;
    }
    // Rows 30 and 31 are rewritten too, since BuildCharsets counts their glyphs as well. The new
    // bytes come from the band's own table, so earlier writes cannot affect later ones.
    for (int i = 0; i < BandPositions; ++i) {
        const int into = solution.assignment[band.indexAt[i]];
        if (into != band.indexAt[i]) {
            std::memcpy(&fitted[static_cast<std::size_t>(
                            PositionGlyphOffset(BandGlyphs::screenIndex(k, i)))],
                        &band.glyph()[into], GlyphBytes);
        }
    }
    return fit;
}

} // namespace

int FitTarget(int limit, int extraGlyphs)
{
    // A limit of 128 with 10 extra glyphs gives 96 - 10 = 86. With 96 extra glyphs the difference
    // is 0, and the target is held at 1.
    return std::max(1, std::min(limit, ExtraSlotsEnd - extraGlyphs));
}

// The most that the total cost could still fall, in the units of the metric used; a band whose
// cost meets its bound adds 0.
double FitResult::gap() const
{
    double gap = 0;
    for (const BandFit &band : bands)
        gap += band.cost - band.lowerBound;
    return gap;
}

FitResult FitFont(const FontBytes &font, const FitOptions &options)
{
    FitResult result;
    result.options = options;
    // The clamped target is kept in the result's options, which are the ones the bands are fitted
    // with. A band needs at least one glyph to show, and a charset holds 128.
    result.options.target = std::clamp(options.target, 1, CharsetGlyphs);
    result.font = font;
    for (int k = 0; k < BandCount; ++k) {
        result.bands[k] = fitBand(font, k, result.options, result.font);
        result.changedPixels += result.bands[k].changedPixels;
    }
    return result;
}

FitResult FitFont(const FontBytes &font, int target)
{
    return FitFont(font, {.target = target, .metric = FitMetric::Pixels});
}
