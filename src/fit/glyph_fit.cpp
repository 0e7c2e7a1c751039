#include "fit/glyph_fit.h"

#include "core/glyph_table.h"
#include "fit/pmedian.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int BandPositions = InputCharsetCount * ScreenColumns; // 256
static_assert(BandPositions <= GlyphTable::MaxGlyphs);

std::uint64_t glyphAt(const FontBytes &font, int p)
{
    std::uint64_t word;
    std::memcpy(&word, &font[static_cast<std::size_t>(PositionGlyphOffset(p))], GlyphBytes);
    return word;
}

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
            if (n == count)
                first[count++] = p;
            indexAt[i] = n;
            visible[n] += static_cast<int>(p < ScreenFileSize);
        }
    }

    const std::uint64_t *glyph() const { return table.glyphs().data(); }

    /// Screen index of scan position i (0-255) of band k.
    static int screenIndex(int k, int i)
    {
        return ScreenIndex(BandCount * (i / ScreenColumns) + k, i % ScreenColumns);
    }
};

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

/// By look, a merged glyph weighs these of the kept glyphs nearest to it by the table, and a
/// kept glyph gives its place to the best of at most these of the glyphs it serves.
constexpr int ReassignChoices = 3;
constexpr int ExchangeChoices = 2;
/// The pixels whose look the refinement of a fit may sum, shared by its fitted bands: counted,
/// not timed, so that it stops at the same place on every machine (about a millisecond).
constexpr std::int64_t RefinePixels = 60'000;
/// The same for the swaps of kept glyphs (swapKept), which take at most SwapPasses passes over
/// the SwapChoices x (kept glyphs) swaps that cost least by the table.
constexpr std::int64_t SwapPixels = 80'000;
constexpr int SwapPasses = 2;
constexpr int SwapChoices = 4;

/// One band on its way through the fit.
struct BandWork
{
    BandWork(const FontBytes &font, int k)
        : band(font, k)
    {}

    BandGlyphs band;
    bool fitted = false;              // some glyph is shown as another
    std::vector<std::uint8_t> table;  // the distances of the p-median problem
    double unit = 1.0;                // what one unit of the table stands for
    std::vector<int> assignment;      // per glyph: the kept glyph that it is shown as
    std::vector<char> keptCell;       // per glyph: drawn at a kept cell
    std::int64_t cost = 0;            // of the choice before it is refined, in units of the table
    std::int64_t bound = 0;           // in units of the table
    std::vector<std::vector<int>> at; // per glyph: the visible positions that show it
    std::vector<std::uint64_t> made;  // per kept glyph: a glyph made for its group, or 0
    std::vector<char> isMade;         // per kept glyph: shown as made[m], not as drawn
    BandFit fit;

    /// The glyph that the positions of glyph a show.
    std::uint64_t shown(int a) const
    {
        const int into = assignment[static_cast<std::size_t>(a)];
        return !isMade.empty() && isMade[static_cast<std::size_t>(into)] != 0
                   ? made[static_cast<std::size_t>(into)]
                   : band.glyph()[into];
    }

    int distance(int a, int b) const
    {
        return table[static_cast<std::size_t>(a) * static_cast<std::size_t>(band.count) +
                     static_cast<std::size_t>(b)];
    }
};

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
        if (work.keptCell[k] == 0 || isMedian[k] != 0)
            continue;
        isMedian[k] = 1;
        int out = -1;
        std::int64_t least = 0;
        for (int m = 0; m < n; ++m) {
            if (isMedian[m] == 0 || work.keptCell[m] != 0)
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
    work.assignment.resize(static_cast<std::size_t>(n));
    for (int a = 0; a < n; ++a)
        work.assignment[a] = a;
    work.keptCell.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < BandPositions; ++i) {
        const int p = BandGlyphs::screenIndex(k, i);
        if (p < ScreenFileSize && keepAt[static_cast<std::size_t>(p)] != 0)
            work.keptCell[static_cast<std::size_t>(band.indexAt[i])] = 1;
    }
    const int keptGlyphs =
        static_cast<int>(std::count(work.keptCell.begin(), work.keptCell.end(), 1));
    work.fit.keptGlyphs = keptGlyphs;
    work.fit.overTarget = std::max(0, keptGlyphs - target);
    if (n <= target)
        return;

    PMedianProblem problem;
    problem.points = n;
    problem.weight.assign(band.visible.begin(), band.visible.begin() + n);
    for (int a = 0; a < n; ++a) {
        if (work.keptCell[a] != 0)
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
/// Shows glyph at each of the positions.
void showAt(ScreenLook &look, const std::vector<int> &positions, std::uint64_t glyph)
{
    for (const int p : positions)
        look.show(p, glyph);
}

/// Of glyph `current`, which the positions show, and the choices (in order; the first wins a
/// tie), the one that makes the screen look closest to the drawing there; the positions are
/// left showing it.
int showClosest(ScreenLook &look, const std::vector<int> &positions, const std::uint64_t *glyph,
                int current, const std::vector<int> &choices)
{
    const int count = static_cast<int>(positions.size());
    int best = current;
    std::int64_t least = look.around(positions.data(), count);
    for (const int choice : choices) {
        if (choice == current)
            continue;
        look.beginTrial();
        showAt(look, positions, glyph[choice]);
        const std::int64_t cost = look.around(positions.data(), count);
        look.undoTrial();
        if (cost < least) {
            least = cost;
            best = choice;
        }
    }
    showAt(look, positions, glyph[best]);
    return best;
}

/// The kept glyphs of the band, ascending.
std::vector<int> keptGlyphsOf(const BandWork &work)
{
    std::vector<int> kept;
    for (int a = 0; a < work.band.count; ++a) {
        if (work.assignment[a] == a)
            kept.push_back(a);
    }
    return kept;
}

/// Each merged glyph with visible positions goes into whichever of the kept glyphs nearest
/// to it by the table makes the screen look closest to the drawing, while the screen's
/// pixels summed stay below budget.
void reassign(BandWork &work, ScreenLook &look, std::int64_t budget)
{
    const std::vector<int> kept = keptGlyphsOf(work);
    const std::uint64_t *glyph = work.band.glyph();
    std::vector<int> choices;
    for (int a = 0; a < work.band.count; ++a) {
        const std::vector<int> &positions = work.at[static_cast<std::size_t>(a)];
        const int current = work.assignment[a];
        if (current == a || positions.empty() || look.pixelsSummed() >= budget)
            continue;
        choices = kept;
        const auto nearer = [&](int x, int y) {
            const int dx = work.distance(a, x), dy = work.distance(a, y);
            return dx != dy ? dx < dy : x < y;
        };
        const auto end =
            choices.begin() +
            std::min<std::ptrdiff_t>(ReassignChoices, static_cast<std::ptrdiff_t>(choices.size()));
        std::partial_sort(choices.begin(), end, choices.end(), nearer);
        choices.erase(end, choices.end());
        work.assignment[a] = showClosest(look, positions, glyph, current, choices);
    }
}

/// The glyphs that kept glyph m serves (itself among them) and their visible positions;
/// whether there are two or more glyphs and some position.
bool gatherGroup(const BandWork &work, int m, std::vector<int> &group, std::vector<int> &positions)
{
    group.clear();
    positions.clear();
    for (int a = 0; a < work.band.count; ++a) {
        if (work.assignment[a] == m) {
            group.push_back(a);
            const std::vector<int> &at = work.at[static_cast<std::size_t>(a)];
            positions.insert(positions.end(), at.begin(), at.end());
        }
    }
    return group.size() >= 2 && !positions.empty();
}

/// Each kept glyph (but those drawn at kept cells) gives its place to one of the glyphs it
/// serves, where all of them shown as that one look closer to the drawing. Only glyphs that
/// serve the group by the table within a quarter more than the kept one are weighed.
void exchange(BandWork &work, ScreenLook &look, std::int64_t budget)
{
    const std::uint64_t *glyph = work.band.glyph();
    std::vector<int> group, positions;
    for (const int m : keptGlyphsOf(work)) {
        if (work.keptCell[m] != 0 || work.assignment[m] != m || look.pixelsSummed() >= budget)
            continue;
        if (!gatherGroup(work, m, group, positions))
            continue;
        const auto groupCost = [&](int by) {
            std::int64_t cost = 0;
            for (const int a : group)
                cost += std::int64_t{work.band.visible[a]} * work.distance(a, by);
            return cost;
        };
        const std::int64_t own = groupCost(m);
        std::vector<std::pair<std::int64_t, int>> ranked;
        for (const int a : group) {
            if (a == m || work.band.visible[a] == 0)
                continue;
            const std::int64_t cost = groupCost(a);
            if (4 * cost <= 5 * own + 4)
                ranked.emplace_back(cost, a);
        }
        if (ranked.empty())
            continue;
        std::sort(ranked.begin(), ranked.end());
        std::vector<int> choices;
        for (std::size_t i = 0; i < std::min<std::size_t>(ExchangeChoices, ranked.size()); ++i)
            choices.push_back(ranked[i].second);
        const int best = showClosest(look, positions, glyph, m, choices);
        if (best != m) {
            for (const int a : group)
                work.assignment[a] = best;
        }
    }
}

/// Kept glyphs given up for glyphs that they do not serve, where the screen then looks closer to
/// the drawing. A swap of kept glyph m for glyph j shows j at the positions of the glyphs that
/// are nearer to j by the table than to the kept glyph they are shown as, and every other glyph
/// of m's group as the kept glyph left that is nearest to it. The swaps are weighed on the
/// screen cheapest first by the table, while the screen's pixels summed stay below budget.
void swapKept(BandWork &work, ScreenLook &look, std::int64_t budget)
{
    const int n = work.band.count;
    const std::uint64_t *glyph = work.band.glyph();
    const auto index = [n](int a, int b) {
        return static_cast<std::size_t>(a) * static_cast<std::size_t>(n) +
               static_cast<std::size_t>(b);
    };
    // Per glyph: the distance to the kept glyph it is shown as, and the nearest other one.
    std::vector<int> own(n), second(n);
    const auto findNearest = [&] {
        const std::vector<int> kept = keptGlyphsOf(work);
        for (int a = 0; a < n; ++a) {
            own[a] = work.distance(a, work.assignment[a]);
            second[a] = -1;
            for (const int m : kept) {
                if (m != work.assignment[a] &&
                    (second[a] < 0 || work.distance(a, m) < work.distance(a, second[a])))
                    second[a] = m;
            }
        }
        return kept;
    };
    struct Swap
    {
        std::int64_t cost; // by the table: what the swap adds to the band's cost
        int out;
        int in;
        bool operator<(const Swap &other) const
        {
            return std::tie(cost, out, in) < std::tie(other.cost, other.out, other.in);
        }
    };
    std::vector<Swap> swaps;
    std::vector<std::int64_t> extra(n);
    std::vector<char> weighed(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
    std::vector<int> next(n), positions;
    for (int pass = 0; pass < SwapPasses && look.pixelsSummed() < budget; ++pass) {
        const std::vector<int> kept = findNearest();
        swaps.clear();
        for (int j = 0; j < n; ++j) {
            if (work.assignment[j] == j)
                continue;
            std::int64_t gained = 0;
            std::fill(extra.begin(), extra.end(), 0);
            for (int a = 0; a < n; ++a) {
                const std::int64_t weight = work.band.visible[a];
                const int toJ = a == j ? 0 : work.distance(a, j);
                if (toJ < own[a])
                    gained += weight * (toJ - own[a]);
                else if (second[a] >= 0)
                    extra[work.assignment[a]] +=
                        weight * (std::min(toJ, work.distance(a, second[a])) - own[a]);
            }
            for (const int m : kept) {
                if (work.keptCell[m] == 0 && second[m] >= 0 && weighed[index(m, j)] == 0)
                    swaps.push_back({gained + extra[m], m, j});
            }
        }
        // The cheapest few by the table: seldom more of them are weighed before the budget ends.
        const auto weighedEnd =
            swaps.begin() +
            std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(swaps.size()),
                                     SwapChoices * static_cast<std::ptrdiff_t>(kept.size()));
        std::partial_sort(swaps.begin(), weighedEnd, swaps.end());
        swaps.erase(weighedEnd, swaps.end());
        bool swapped = false;
        for (const Swap &swap : swaps) {
            const int m = swap.out, j = swap.in;
            if (look.pixelsSummed() >= budget)
                break;
            if (work.assignment[m] != m || work.assignment[j] == j)
                continue; // an earlier swap changed them
            weighed[index(m, j)] = 1;
            positions.clear();
            for (int a = 0; a < n; ++a) {
                const int toJ = a == j ? 0 : work.distance(a, j);
                next[a] = work.assignment[a];
                if (toJ < own[a] || (next[a] == m && toJ < work.distance(a, second[a])))
                    next[a] = j;
                else if (next[a] == m)
                    next[a] = second[a];
                if (next[a] != work.assignment[a]) {
                    const std::vector<int> &at = work.at[static_cast<std::size_t>(a)];
                    positions.insert(positions.end(), at.begin(), at.end());
                }
            }
            const int count = static_cast<int>(positions.size());
            const std::int64_t before = look.around(positions.data(), count);
            look.beginTrial();
            for (int a = 0; a < n; ++a) {
                if (next[a] != work.assignment[a])
                    showAt(look, work.at[static_cast<std::size_t>(a)], glyph[next[a]]);
            }
            if (look.around(positions.data(), count) < before) {
                look.keepTrial();
                std::copy(next.begin(), next.end(), work.assignment.begin());
                findNearest();
                swapped = true;
            } else {
                look.undoTrial();
            }
        }
        if (!swapped)
            break;
    }
}

/// Per pixel, the value that most of the group's visible positions show (on a tie, that of
/// glyph `own`, else the lowest value).
std::uint64_t majorityGlyph(const BandWork &work, const std::vector<int> &group, int own)
{
    const std::uint64_t *glyph = work.band.glyph();
    std::uint64_t made = 0;
    for (int shift = 0; shift < 64; shift += 2) {
        std::array<int, 4> votes{};
        for (const int a : group)
            votes[glyph[a] >> shift & 3] += work.band.visible[a];
        const auto ownValue = static_cast<int>(glyph[own] >> shift & 3);
        int best = ownValue;
        for (int v = 0; v < 4; ++v) {
            if (votes[v] > votes[best])
                best = v;
        }
        made |= std::uint64_t(best) << shift;
    }
    return made;
}

/// Each kept glyph (but those drawn at kept cells) that serves two or more glyphs is shown as
/// a glyph made for its group, where the group then looks closer to the drawing: per pixel the
/// value that most of its positions show. A made glyph that the band draws somewhere already,
/// or that another group shows, is left to the choices above.
void makeForGroups(BandWork &work, ScreenLook &look, std::int64_t budget)
{
    const int n = work.band.count;
    const std::uint64_t *glyph = work.band.glyph();
    work.made.assign(static_cast<std::size_t>(n), 0);
    work.isMade.assign(static_cast<std::size_t>(n), 0);
    std::vector<int> group, positions;
    for (const int m : keptGlyphsOf(work)) {
        if (work.keptCell[m] != 0 || look.pixelsSummed() >= budget)
            continue;
        if (!gatherGroup(work, m, group, positions))
            continue;
        const std::uint64_t made = majorityGlyph(work, group, m);
        // Two kept glyphs shown alike would count as two: a made glyph is new to the band.
        bool shown = std::find(glyph, glyph + n, made) != glyph + n;
        for (int other = 0; other < n && !shown; ++other)
            shown = work.isMade[static_cast<std::size_t>(other)] != 0 &&
                    work.made[static_cast<std::size_t>(other)] == made;
        if (shown)
            continue;
        const int count = static_cast<int>(positions.size());
        const std::int64_t drawn = look.around(positions.data(), count);
        look.beginTrial();
        showAt(look, positions, made);
        if (look.around(positions.data(), count) < drawn) {
            look.keepTrial();
            work.made[static_cast<std::size_t>(m)] = made;
            work.isMade[static_cast<std::size_t>(m)] = 1;
        } else {
            look.undoTrial();
        }
    }
}

/// Refines the fitted bands on the whole screen by look, each band in turn with the other
/// bands as they are then shown, within an equal share of RefinePixels and of SwapPixels each.
void refineByLook(std::vector<BandWork> &bands, const FontBytes &font, const FitOptions &options)
{
    ScreenLook look(font.data(), options.colours);
    for (int k = 0; k < BandCount; ++k) {
        BandWork &work = bands[static_cast<std::size_t>(k)];
        if (!work.fitted)
            continue;
        work.at.assign(static_cast<std::size_t>(work.band.count), {});
        for (int i = 0; i < BandPositions; ++i) {
            const int p = BandGlyphs::screenIndex(k, i);
            if (p >= ScreenFileSize)
                continue;
            const int a = work.band.indexAt[i];
            work.at[static_cast<std::size_t>(a)].push_back(p);
            look.show(p, work.band.glyph()[work.assignment[a]]);
        }
    }
    int fitted = 0;
    for (const BandWork &work : bands)
        fitted += work.fitted ? 1 : 0;
    const std::int64_t share = RefinePixels / std::max(1, fitted);
    const std::int64_t swapShare = SwapPixels / std::max(1, fitted);
    std::int64_t budget = 0;
    for (BandWork &work : bands) {
        if (work.fitted) {
            budget += share;
            reassign(work, look, budget);
            exchange(work, look, budget);
            const std::int64_t summed = look.pixelsSummed();
            swapKept(work, look, summed + swapShare);
            budget += look.pixelsSummed() - summed;
            makeForGroups(work, look, budget);
        }
    }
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
        const bool made = !work.isMade.empty() && work.isMade[static_cast<std::size_t>(into)] != 0;
        if (into == a)
            ++fit.kept;
        if (into == a && !made)
            continue;
        const int pixels = band.visible[a] * GlyphDistance(band.glyph()[a], work.shown(a));
        fit.merges.push_back({positionOf(band.first[a]), positionOf(band.first[into]),
                              band.visible[a], pixels, made});
        fit.changedPixels += pixels;
    }
    fit.cost = static_cast<double>(work.cost) * work.unit;
    fit.lowerBound = static_cast<double>(work.bound) * work.unit;
    fit.proven = work.cost == work.bound;
    for (int i = 0; i < BandPositions; ++i) {
        const std::uint64_t shown = work.shown(band.indexAt[i]);
        if (shown != band.glyph()[band.indexAt[i]]) {
            std::memcpy(&fitted[static_cast<std::size_t>(
                            PositionGlyphOffset(BandGlyphs::screenIndex(k, i)))],
                        &shown, GlyphBytes);
        }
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
            keepAt[static_cast<std::size_t>(ScreenIndex(cell.row, cell.column))] = 1;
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
        refineByLook(bands, font, result.options);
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
