#include "fit/refine.h"

#include <algorithm>
#include <array>
#include <compare>

namespace {

/// A merged glyph weighs these of the kept glyphs nearest to it by the table, and a kept glyph
/// gives its place to the best of at most these of the glyphs it serves.
constexpr int ReassignChoices = 3;
constexpr int ExchangeChoices = 2;
/// The pixels whose look the refinement may sum, shared by the fitted bands: counted, not
/// timed, so that it stops at the same place on every machine (about a millisecond).
constexpr std::int64_t RefinePixels = 60'000;
/// The same for the swaps of kept glyphs, which take at most SwapPasses passes over the
/// SwapChoices x (kept glyphs) swaps that cost least by the table.
constexpr std::int64_t SwapPixels = 80'000;
constexpr int SwapPasses = 2;
constexpr int SwapChoices = 4;

/// Shows glyph at each of the positions.
void showAt(ScreenLook &look, const std::vector<int> &positions, std::uint64_t glyph)
{
    for (const int p : positions)
        look.show(p, glyph);
}

/// Shows on trial what show() shows, and keeps it where the screen around the positions (all
/// that show() changes) then looks closer to the drawing; whether it was kept.
template<class Show>
bool keepIfCloser(ScreenLook &look, const std::vector<int> &positions, Show show)
{
    const int count = static_cast<int>(positions.size());
    const std::int64_t before = look.around(positions.data(), count);
    look.beginTrial();
    show();
    if (look.around(positions.data(), count) < before) {
        look.keepTrial();
        return true;
    }
    look.undoTrial();
    return false;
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

/// The glyphs that kept glyph m serves (itself among them) and their visible positions;
/// whether there are two or more glyphs and some position.
bool gatherGroup(const BandWork &work, int m, std::vector<int> &group, std::vector<int> &positions)
{
    group.clear();
    positions.clear();
    for (int a = 0; a < work.band.count; ++a) {
        if (work.assignment[a] == m) {
            group.push_back(a);
            const std::vector<int> &at = work.glyphs[static_cast<std::size_t>(a)].positions;
            positions.insert(positions.end(), at.begin(), at.end());
        }
    }
    return group.size() >= 2 && !positions.empty();
}

/// What a group costs by the table when glyph `by` serves all of it.
std::int64_t groupCost(const BandWork &work, const std::vector<int> &group, int by)
{
    std::int64_t cost = 0;
    for (const int a : group)
        cost += std::int64_t{work.band.visible[a]} * work.distance(a, by);
    return cost;
}

/// Per glyph of a band, by the table: how far it is from the kept glyph that it is shown as,
/// and which other kept glyph is nearest to it (-1 for none).
struct NearestKept
{
    std::vector<int> own, second;

    /// Works them out for the band's assignment as it is; returns the kept glyphs.
    std::vector<int> find(const BandWork &work)
    {
        const std::vector<int> kept = work.keptGlyphs();
        const auto n = static_cast<std::size_t>(work.band.count);
        own.assign(n, 0);
        second.assign(n, -1);
        for (int a = 0; a < work.band.count; ++a) {
            own[a] = work.distance(a, work.assignment[a]);
            int nearest = -1, least = 0; // the first of the nearest
            for (const int m : kept) {
                const int d = work.distance(a, m);
                if (m != work.assignment[a] && (nearest < 0 || d < least)) {
                    nearest = m;
                    least = d;
                }
            }
            second[a] = nearest;
        }
        return kept;
    }
};

/// A swap of kept glyph `out` for glyph `in`, and what it adds to the band's cost by the table.
struct Swap
{
    std::int64_t cost;
    int out;
    int in;
    friend auto operator<=>(const Swap &, const Swap &) = default;
};

/// The swaps of a kept glyph (but those drawn at kept cells, and those with no other kept
/// glyph for their group) for a glyph that is not kept, that none of the band's passes has
/// weighed yet (weighed[out * n + in]): the cheapest few by the table, cheapest first, as
/// seldom more of them are weighed before the budget ends.
std::vector<Swap> cheapestSwaps(const BandWork &work, const NearestKept &nearest,
                                const std::vector<int> &kept, const std::vector<char> &weighed)
{
    const int n = work.band.count;
    std::vector<Swap> swaps;
    std::vector<std::int64_t> lost(static_cast<std::size_t>(n));
    for (int in = 0; in < n; ++in) {
        if (work.assignment[in] == in)
            continue;
        // What the glyphs nearer to `in` than to theirs gain, and what the others of each
        // kept glyph's group lose when they go to `in` or to their second-nearest kept glyph.
        std::int64_t gained = 0;
        std::fill(lost.begin(), lost.end(), 0);
        for (int a = 0; a < n; ++a) {
            const std::int64_t weight = work.band.visible[a];
            const int toIn = work.distance(a, in);
            if (toIn < nearest.own[a])
                gained += weight * (toIn - nearest.own[a]);
            else if (nearest.second[a] >= 0)
                lost[work.assignment[a]] +=
                    weight * (std::min(toIn, work.distance(a, nearest.second[a])) - nearest.own[a]);
        }
        for (const int out : kept) {
            if (!work.glyphs[static_cast<std::size_t>(out)].atKeptCell &&
                nearest.second[out] >= 0 && weighed[static_cast<std::size_t>(out * n + in)] == 0)
                swaps.push_back({gained + lost[out], out, in});
        }
    }
    const auto end = swaps.begin() + std::min<std::ptrdiff_t>(
                                         static_cast<std::ptrdiff_t>(swaps.size()),
                                         SwapChoices * static_cast<std::ptrdiff_t>(kept.size()));
    std::partial_sort(swaps.begin(), end, swaps.end());
    swaps.erase(end, swaps.end());
    return swaps;
}

/// next[a]: the glyph that glyph a is shown as after swap: `in` where it is nearer to a than
/// the kept glyph a is shown as; for the rest of out's group, the nearer of `in` and their
/// second-nearest kept glyph; else as before.
void assignAfter(const BandWork &work, const NearestKept &nearest, const Swap &swap,
                 std::vector<int> &next)
{
    for (int a = 0; a < work.band.count; ++a) {
        const int toIn = work.distance(a, swap.in);
        const bool inOutsGroup = work.assignment[a] == swap.out;
        if (toIn < nearest.own[a] || (inOutsGroup && toIn < work.distance(a, nearest.second[a])))
            next[a] = swap.in;
        else
            next[a] = inOutsGroup ? nearest.second[a] : work.assignment[a];
    }
}

/// Shows the glyphs that next shows otherwise than the assignment, on trial, and keeps next
/// where the screen then looks closer to the drawing; whether it did.
bool assignIfCloser(BandWork &work, ScreenLook &look, const std::vector<int> &next)
{
    std::vector<int> positions;
    for (int a = 0; a < work.band.count; ++a) {
        if (next[a] != work.assignment[a]) {
            const std::vector<int> &at = work.glyphs[static_cast<std::size_t>(a)].positions;
            positions.insert(positions.end(), at.begin(), at.end());
        }
    }
    const bool closer = keepIfCloser(look, positions, [&] {
        for (int a = 0; a < work.band.count; ++a) {
            if (next[a] != work.assignment[a])
                showAt(look, work.glyphs[static_cast<std::size_t>(a)].positions,
                       work.band.glyph()[next[a]]);
        }
    });
    if (closer)
        work.assignment = next;
    return closer;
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
        int best = static_cast<int>(glyph[own] >> shift & 3);
        for (int v = 0; v < 4; ++v) {
            if (votes[v] > votes[best])
                best = v;
        }
        made |= std::uint64_t(best) << shift;
    }
    return made;
}

} // namespace

void ShowBand(BandWork &work, int k, ScreenLook &look)
{
    for (BandWork::Glyph &glyph : work.glyphs)
        glyph.positions.clear();
    for (int i = 0; i < BandPositions; ++i) {
        const int p = BandGlyphs::screenIndex(k, i);
        if (p >= ScreenFileSize)
            continue;
        const int a = work.band.indexAt[i];
        work.glyphs[static_cast<std::size_t>(a)].positions.push_back(p);
        look.show(p, work.band.glyph()[work.assignment[a]]);
    }
}

void ReassignMerged(BandWork &work, ScreenLook &look, std::int64_t budget)
{
    const std::vector<int> kept = work.keptGlyphs();
    std::vector<int> choices;
    for (int a = 0; a < work.band.count; ++a) {
        const std::vector<int> &positions = work.glyphs[static_cast<std::size_t>(a)].positions;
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
        work.assignment[a] = showClosest(look, positions, work.band.glyph(), current, choices);
    }
}

void ExchangeKept(BandWork &work, ScreenLook &look, std::int64_t budget)
{
    std::vector<int> group, positions;
    for (const int m : work.keptGlyphs()) {
        if (work.glyphs[static_cast<std::size_t>(m)].atKeptCell || work.assignment[m] != m ||
            look.pixelsSummed() >= budget)
            continue;
        if (!gatherGroup(work, m, group, positions))
            continue;
        const std::int64_t own = groupCost(work, group, m);
        std::vector<std::pair<std::int64_t, int>> ranked;
        for (const int a : group) {
            if (a == m || work.band.visible[a] == 0)
                continue;
            const std::int64_t cost = groupCost(work, group, a);
            if (4 * cost <= 5 * own + 4)
                ranked.emplace_back(cost, a);
        }
        if (ranked.empty())
            continue;
        std::sort(ranked.begin(), ranked.end());
        std::vector<int> choices;
        for (std::size_t i = 0; i < std::min<std::size_t>(ExchangeChoices, ranked.size()); ++i)
            choices.push_back(ranked[i].second);
        const int best = showClosest(look, positions, work.band.glyph(), m, choices);
        if (best != m) {
            for (const int a : group)
                work.assignment[a] = best;
        }
    }
}

void SwapKept(BandWork &work, ScreenLook &look, std::int64_t budget)
{
    const int n = work.band.count;
    std::vector<char> weighed(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
    std::vector<int> next(static_cast<std::size_t>(n));
    NearestKept nearest;
    for (int pass = 0; pass < SwapPasses && look.pixelsSummed() < budget; ++pass) {
        const std::vector<int> kept = nearest.find(work);
        bool swapped = false;
        for (const Swap &swap : cheapestSwaps(work, nearest, kept, weighed)) {
            if (look.pixelsSummed() >= budget)
                break;
            if (work.assignment[swap.out] != swap.out || work.assignment[swap.in] == swap.in)
                continue; // an earlier swap changed them
            weighed[static_cast<std::size_t>(swap.out * n + swap.in)] = 1;
            assignAfter(work, nearest, swap, next);
            if (assignIfCloser(work, look, next)) {
                nearest.find(work);
                swapped = true;
            }
        }
        if (!swapped)
            break;
    }
}

void MakeForGroups(BandWork &work, ScreenLook &look, std::int64_t budget)
{
    const int n = work.band.count;
    const std::uint64_t *glyph = work.band.glyph();
    std::vector<int> group, positions;
    for (const int m : work.keptGlyphs()) {
        if (work.glyphs[static_cast<std::size_t>(m)].atKeptCell || look.pixelsSummed() >= budget)
            continue;
        if (!gatherGroup(work, m, group, positions))
            continue;
        const std::uint64_t made = majorityGlyph(work, group, m);
        // Two kept glyphs shown alike would count as two: a made glyph is new to the band.
        const bool shown = std::find(glyph, glyph + n, made) != glyph + n ||
                           std::any_of(work.glyphs.begin(), work.glyphs.end(),
                                       [&](const BandWork::Glyph &g) { return g.made == made; });
        if (!shown && keepIfCloser(look, positions, [&] { showAt(look, positions, made); }))
            work.glyphs[static_cast<std::size_t>(m)].made = made;
    }
}

void RefineByLook(std::vector<BandWork> &bands, const FontBytes &font, const FitOptions &options)
{
    ScreenLook look(font.data(), options.colours);
    int fitted = 0;
    for (int k = 0; k < BandCount; ++k) {
        BandWork &work = bands[static_cast<std::size_t>(k)];
        if (work.fitted) {
            ShowBand(work, k, look);
            ++fitted;
        }
    }
    const std::int64_t share = RefinePixels / std::max(1, fitted);
    const std::int64_t swapShare = SwapPixels / std::max(1, fitted);
    std::int64_t budget = 0;
    for (BandWork &work : bands) {
        if (!work.fitted)
            continue;
        budget += share;
        ReassignMerged(work, look, budget);
        ExchangeKept(work, look, budget);
        // The swaps have a budget of their own, which the rest of the band's steps do not
        // count against theirs.
        const std::int64_t summed = look.pixelsSummed();
        SwapKept(work, look, summed + swapShare);
        budget += look.pixelsSummed() - summed;
        MakeForGroups(work, look, budget);
    }
}
