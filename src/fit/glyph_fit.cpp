#include "fit/glyph_fit.h"

#include "fit/band_work.h"
#include "fit/pmedian.h"
#include "fit/refine.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
const bool HasPopcnt = [] {
    __builtin_cpu_init(); // this may run before the run-time library has looked at the processor
    return __builtin_cpu_supports("popcnt") != 0;
}();

__attribute__((target("popcnt"))) void fillDistancesPopcnt(const std::uint64_t *glyphs, int n,
                                                           std::uint8_t *table)
{
    for (int a = 0; a < n; ++a) {
        for (int b = a; b < n; ++b) {
            const std::uint64_t bits = glyphs[a] ^ glyphs[b];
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

/// The least of count bytes (255 for none).
int smallest(const std::uint8_t *bytes, std::size_t count)
{
    std::size_t i = 0;
    int result = 255;
#if defined(__SSE2__)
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
        const int nearest = std::min(smallest(row, static_cast<std::size_t>(a)),
                                     smallest(row + a + 1, static_cast<std::size_t>(n - a - 1)));
        least[a] = std::int64_t{problem.weight[a]} * nearest;
    }
    const auto served = least.begin() + (n - problem.medians);
    std::nth_element(least.begin(), served, least.end());
    std::int64_t bound = 0;
    for (auto it = least.begin(); it != served; ++it)
        bound += *it;
    return bound;
}

/// The weight of a glyph drawn at a kept cell: leaving it out of the kept glyphs costs more
/// than any fit of all the other glyphs of its band (240 visible positions, each at most 63
/// away), so every choice that costs least keeps it.
constexpr int KeptWeight = 65'535;
static_assert(KeptWeight > ScreenFileSize / BandCount * 63);

/// Every glyph shown as the kept glyph nearest to it by the table (the lowest on ties).
void assignNearest(BandWork &work, const std::vector<char> &isMedian)
{
    const int n = work.band.count;
    for (int a = 0; a < n; ++a) {
        int served = -1;
        for (int j = 0; j < n; ++j) {
            if (isMedian[j] != 0 && (served < 0 || work.distance(a, j) < work.distance(a, served)))
                served = j;
        }
        work.assignment[static_cast<std::size_t>(a)] = served;
    }
}

/// The cost of the band's assignment in units of the table, each glyph weighed by its
/// visible positions.
std::int64_t assignmentCost(const BandWork &work)
{
    std::int64_t cost = 0;
    for (int a = 0; a < work.band.count; ++a)
        cost += std::int64_t{work.band.visible[a]} * work.distance(a, work.assignment[a]);
    return cost;
}

/// Makes every glyph drawn at a kept cell a kept glyph, should the search have missed one:
/// each takes the place of the other kept glyph whose loss costs least.
void keepKeptCells(BandWork &work)
{
    const int n = work.band.count;
    std::vector<char> isMedian(n, 0);
    for (int a = 0; a < n; ++a)
        isMedian[work.assignment[a]] = 1;
    bool repaired = false;
    for (int k = 0; k < n; ++k) {
        if (!work.glyphs[static_cast<std::size_t>(k)].atKeptCell || isMedian[k] != 0)
            continue;
        isMedian[k] = 1;
        int out = -1;
        std::int64_t least = 0;
        for (int m = 0; m < n; ++m) {
            if (isMedian[m] == 0 || work.glyphs[static_cast<std::size_t>(m)].atKeptCell)
                continue;
            isMedian[m] = 0;
            assignNearest(work, isMedian);
            const std::int64_t cost = assignmentCost(work);
            isMedian[m] = 1;
            if (out < 0 || cost < least) {
                out = m;
                least = cost;
            }
        }
        if (out >= 0)
            isMedian[out] = 0;
        repaired = true;
    }
    if (repaired)
        assignNearest(work, isMedian);
}

/// Chooses the kept glyphs of band k as the p-median problem's solution.
void solveBand(BandWork &work, int k, const FitOptions &options, const std::vector<char> &keepAt)
{
    const int target = options.target;
    const BandGlyphs &band = work.band;
    const int n = band.count;
    work.fit.distinct = n;
    work.fit.kept = n;
    for (int i = 0; i < BandPositions; ++i) {
        const int p = BandGlyphs::screenIndex(k, i);
        if (p < ScreenFileSize && keepAt[static_cast<std::size_t>(p)] != 0)
            work.glyphs[static_cast<std::size_t>(band.indexAt[i])].atKeptCell = true;
    }
    const auto keptGlyphs = static_cast<int>(
        std::count_if(work.glyphs.begin(), work.glyphs.end(),
                      [](const BandWork::Glyph &glyph) { return glyph.atKeptCell; }));
    work.fit.keptGlyphs = keptGlyphs;
    work.fit.overTarget = std::max(0, keptGlyphs - target);
    if (n <= target)
        return;

    PMedianProblem problem;
    problem.points = n;
    problem.weight.assign(band.visible.begin(), band.visible.begin() + n);
    for (int a = 0; a < n; ++a) {
        if (work.glyphs[static_cast<std::size_t>(a)].atKeptCell)
            problem.weight[a] = KeptWeight;
    }
    problem.medians = std::max(target, keptGlyphs);
    if (problem.medians >= n)
        return;
    work.fitted = true;
    problem.distance.resize(static_cast<std::size_t>(n) * n);
    if (options.metric == FitMetric::Look)
        work.unit =
            GlyphLooks(options.colours).fillTable(band.glyph(), n, target, problem.distance.data());
    else
        fillDistances(band.glyph(), n, problem.distance.data());
    const PMedianSolution solution = SolvePMedian(problem, {.steps = options.effort});
    work.bound = std::max(solution.lowerBound, servedElsewhere(problem));
    work.table = std::move(problem.distance);
    work.assignment = solution.assignment;
    if (keptGlyphs > 0)
        keepKeptCells(work);
    work.cost = assignmentCost(work);
}
/// The band's result from its assignment, and its glyphs written into fitted.
BandFit finishBand(BandWork &work, int k, FontBytes &fitted)
{
    BandFit &fit = work.fit;
    if (!work.fitted)
        return fit;
    const BandGlyphs &band = work.band;
    const int n = band.count;
    fit.kept = 0;
    for (int a = 0; a < n; ++a) {
        const int into = work.assignment[a];
        const bool made = work.glyphs[static_cast<std::size_t>(into)].made.has_value();
        if (into == a)
            ++fit.kept;
        if (into == a && !made)
            continue;
        const int pixels = band.visible[a] * GlyphDistance(band.glyph()[a], work.shown(a));
        fit.merges.push_back({ScreenPosition::of(band.first[a]),
                              ScreenPosition::of(band.first[into]), band.visible[a], pixels, made});
        fit.changedPixels += pixels;
    }
    fit.cost = static_cast<double>(work.cost) * work.unit;
    fit.lowerBound = static_cast<double>(work.bound) * work.unit;
    fit.proven = work.cost == work.bound;
    for (int i = 0; i < BandPositions; ++i) {
        const std::uint64_t shown = work.shown(band.indexAt[i]);
        if (shown != band.glyph()[band.indexAt[i]])
            SetGlyphAtPosition(fitted.data(), BandGlyphs::screenIndex(k, i), shown);
    }
    return fit;
}

} // namespace

int FitTarget(int limit, int extraGlyphs)
{
    return std::max(1, std::min(limit, ExtraSlotsEnd - extraGlyphs));
}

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
    result.options.target = std::clamp(options.target, 1, CharsetGlyphs);
    result.font = font;
    std::vector<char> keepAt(ScreenFileSize, 0);
    for (const ScreenPosition &cell : options.keep) {
        if (cell.row >= 0 && cell.row < ScreenRows && cell.column >= 0 &&
            cell.column < ScreenColumns)
            keepAt[static_cast<std::size_t>(cell.index())] = 1;
    }
    std::vector<BandWork> bands;
    bands.reserve(BandCount);
    bool fitted = false;
    for (int k = 0; k < BandCount; ++k) {
        bands.emplace_back(font, k);
        solveBand(bands.back(), k, result.options, keepAt);
        fitted = fitted || bands.back().fitted;
    }
    if (fitted && result.options.metric == FitMetric::Look)
        RefineByLook(bands, font, result.options);
    for (int k = 0; k < BandCount; ++k) {
        result.bands[k] = finishBand(bands[static_cast<std::size_t>(k)], k, result.font);
        result.changedPixels += result.bands[k].changedPixels;
    }
    return result;
}

FitResult FitFont(const FontBytes &font, int target)
{
    return FitFont(font, {.target = target, .metric = FitMetric::Pixels});
}
