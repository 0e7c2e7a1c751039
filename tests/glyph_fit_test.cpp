#include "core/glyph_dedup.h"
#include "fit/glyph_fit.h"
#include "fit/pmedian.h"
#include "core/work_store.h"
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

/// Differing 2-bit pixels, pixel by pixel.
int PixelsApart(std::uint64_t a, std::uint64_t b)
{
    int pixels = 0;
    for (int shift = 0; shift < 64; shift += 2)
        pixels += ((a >> shift) & 3) != ((b >> shift) & 3);
    return pixels;
}

std::uint64_t GlyphOf(const FontBytes &font, int row, int column)
{
    return GlyphAtPosition(font.data(), ScreenIndex(row, column));
}

FontBytes FontOf(const ExportSet &set)
{
    FontBytes font;
    std::copy(set.font.begin(), set.font.end(), font.begin());
    return font;
}

/// One band as the fit must see it: its distinct glyphs in order of first occurrence, and the
/// visible positions (rows 0-29) of each.
struct BandGlyphs
{
    std::vector<std::uint64_t> glyphs;
    std::vector<int> visible;
    std::vector<ScreenPosition> first;
};

BandGlyphs ReadBand(const FontBytes &font, int k)
{
    BandGlyphs band;
    std::map<std::uint64_t, std::size_t> index;
    for (int row = k; row < 32; row += 4) {
        for (int c = 0; c < 32; ++c) {
            const std::uint64_t glyph = GlyphOf(font, row, c);
            const auto [it, added] = index.emplace(glyph, band.glyphs.size());
            if (added) {
                band.glyphs.push_back(glyph);
                band.visible.push_back(0);
                band.first.push_back({row, c});
            }
            band.visible[it->second] += row < 30 ? 1 : 0;
        }
    }
    return band;
}

/// The fewest changed pixels of any choice of `target` glyphs of the band, by trying them all.
int BruteForceFit(const BandGlyphs &band, int target)
{
    const int n = static_cast<int>(band.glyphs.size());
    if (n <= target)
        return 0;
    int best = 1 << 30;
    std::vector<int> pick(static_cast<std::size_t>(target));
    for (int i = 0; i < target; ++i)
        pick[static_cast<std::size_t>(i)] = i;
    for (;;) {
        int cost = 0;
        for (int g = 0; g < n; ++g) {
            int nearest = 64;
            for (const int j : pick)
                nearest = std::min(nearest, PixelsApart(band.glyphs[static_cast<std::size_t>(g)],
                                                        band.glyphs[static_cast<std::size_t>(j)]));
            cost += band.visible[static_cast<std::size_t>(g)] * nearest;
        }
        best = std::min(best, cost);
        // The next choice in lexicographic order.
        int i = target - 1;
        while (i >= 0 && pick[static_cast<std::size_t>(i)] == n - target + i)
            --i;
        if (i < 0)
            return best;
        ++pick[static_cast<std::size_t>(i)];
        for (int j = i + 1; j < target; ++j)
            pick[static_cast<std::size_t>(j)] = pick[static_cast<std::size_t>(j - 1)] + 1;
    }
}

/// A picture like a drawn one: every band draws its glyphs from a pool in which most glyphs
/// are a few pixels away from another one, in runs along the rows.
FontBytes DrawnLike(std::mt19937 &random, const std::array<int, 4> &poolSizes)
{
    ExportSet set;
    for (int k = 0; k < 4; ++k) {
        std::vector<std::uint64_t> pool;
        std::uint64_t glyph = random() | std::uint64_t{random()} << 32;
        for (int n = 0; n < poolSizes[static_cast<std::size_t>(k)]; ++n) {
            if (n % 5 == 0) {
                glyph = random() | std::uint64_t{random()} << 32;
            } else {
                for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
                    glyph ^= std::uint64_t{1} << (random() % 64);
            }
            pool.push_back(glyph);
        }
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        for (int row = k, run = 0; row < 32; row += 4) {
            for (int c = 0; c < 32; ++c, --run) {
                if (run <= 0) {
                    glyph = pool[pick(random)];
                    run = 1 + static_cast<int>(random() % 3);
                }
                set.setGlyph(row, c, glyph);
            }
        }
    }
    return FontOf(set);
}

/// Checks everything that must hold of a fit of font to target, whatever the choice.
void ExpectSoundFit(const FontBytes &font, int target, const FitResult &fit)
{
    int total = 0;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("band " + std::to_string(k));
        const BandGlyphs before = ReadBand(font, k);
        const BandGlyphs after = ReadBand(fit.font, k);
        const BandFit &band = fit.bands[static_cast<std::size_t>(k)];
        const int n = static_cast<int>(before.glyphs.size());
        EXPECT_EQ(band.distinct, n);
        EXPECT_EQ(band.kept, std::min(n, target));
        EXPECT_EQ(static_cast<int>(after.glyphs.size()), band.kept);
        EXPECT_LE(band.lowerBound, band.changedPixels);

        // Kept glyphs are the band's own, shown where they were drawn; every other position
        // shows a kept glyph at least as near as any other kept one.
        int changed = 0;
        for (int row = k; row < 32; row += 4) {
            for (int c = 0; c < 32; ++c) {
                const std::uint64_t drawn = GlyphOf(font, row, c);
                const std::uint64_t shown = GlyphOf(fit.font, row, c);
                ASSERT_NE(std::find(before.glyphs.begin(), before.glyphs.end(), shown),
                          before.glyphs.end());
                const bool kept = std::find(after.glyphs.begin(), after.glyphs.end(), drawn) !=
                                  after.glyphs.end();
                if (kept) {
                    ASSERT_EQ(shown, drawn) << row << "," << c;
                }
                for (const std::uint64_t other : after.glyphs)
                    ASSERT_LE(PixelsApart(drawn, shown), PixelsApart(drawn, other));
                if (row < 30)
                    changed += PixelsApart(drawn, shown);
            }
        }
        EXPECT_EQ(band.changedPixels, changed);
        total += changed;

        // One merge per glyph that is no longer shown, in order of first occurrence.
        ASSERT_EQ(static_cast<int>(band.merges.size()), n - band.kept);
        int pixels = 0;
        std::size_t next = 0;
        for (std::size_t g = 0; g < before.glyphs.size(); ++g) {
            const std::uint64_t glyph = before.glyphs[g];
            if (std::find(after.glyphs.begin(), after.glyphs.end(), glyph) != after.glyphs.end())
                continue;
            ASSERT_LT(next, band.merges.size());
            const GlyphMerge &merge = band.merges[next++];
            EXPECT_EQ(merge.glyph, before.first[g]);
            const std::uint64_t into = GlyphOf(font, merge.into.row, merge.into.column);
            EXPECT_EQ(GlyphOf(fit.font, merge.glyph.row, merge.glyph.column), into);
            EXPECT_EQ(GlyphOf(fit.font, merge.into.row, merge.into.column), into);
            EXPECT_EQ(merge.positions, before.visible[g]);
            EXPECT_EQ(merge.pixels, before.visible[g] * PixelsApart(glyph, into));
            pixels += merge.pixels;
        }
        EXPECT_EQ(pixels, band.changedPixels);
    }
    EXPECT_EQ(fit.changedPixels, total);
}

} // namespace

TEST(GlyphFit, TargetLeavesRoomForTheExtraGlyphs)
{
    const struct
    {
        int limit, extra, target;
    } cases[] = {
        {86, 10, 86}, {40, 10, 40}, {86, 30, 66}, {128, 0, 96}, {1, 10, 1},
        {86, 95, 1},  {86, 96, 1},  {86, 128, 1}, {0, 10, 1},   {96, 0, 96},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FitTarget(c.limit, c.extra), c.target) << c.limit << " " << c.extra;
}

TEST(GlyphFit, GlyphDistanceCountsDifferingPixels)
{
    std::mt19937_64 random(11);
    EXPECT_EQ(GlyphDistance(0, ~std::uint64_t{0}), 32);
    EXPECT_EQ(GlyphDistance(0, 0x5555555555555555u), 32);
    EXPECT_EQ(GlyphDistance(0x8000000000000001u, 0), 2);
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t a = random();
        const std::uint64_t b = i % 2 == 0 ? random() : a ^ (std::uint64_t{3} << (random() % 63));
        ASSERT_EQ(GlyphDistance(a, b), PixelsApart(a, b));
    }
}

TEST(GlyphFit, SmallBandsGetTheFewestChangedPixelsThatAnyChoiceGives)
{
    std::mt19937 random(2024);
    for (int round = 0; round < 60; ++round) {
        // Few glyphs per band, near one another and repeated unevenly; rows 30 and 31 too.
        const std::array<int, 4> pools = {2 + round % 7, 3 + round % 5, 4 + round % 6,
                                          5 + round % 4};
        const FontBytes font = DrawnLike(random, pools);
        const int target = 1 + round % 4;
        const FitResult fit = FitFont(font, target);
        for (int k = 0; k < 4; ++k) {
            const BandGlyphs band = ReadBand(font, k);
            ASSERT_EQ(fit.bands[static_cast<std::size_t>(k)].changedPixels,
                      BruteForceFit(band, target))
                << "round " << round << " band " << k << " target " << target;
            EXPECT_EQ(fit.bands[static_cast<std::size_t>(k)].lowerBound,
                      fit.bands[static_cast<std::size_t>(k)].changedPixels);
        }
        ExpectSoundFit(font, target, fit);
    }
}

TEST(GlyphFit, DrawnLikePicturesKeepAtMostTheTargetOfTheirOwnGlyphs)
{
    std::mt19937 random(86);
    const struct
    {
        std::array<int, 4> pools;
        int target;
    } cases[] = {
        {{40, 120, 200, 256}, 86}, {{256, 256, 256, 256}, 86}, {{256, 256, 256, 256}, 16},
        {{90, 60, 180, 30}, 40},   {{256, 140, 100, 70}, 1},   {{20, 200, 120, 256}, 96},
    };
    for (const auto &c : cases) {
        const FontBytes font = DrawnLike(random, c.pools);
        const FitResult fit = FitFont(font, c.target);
        SCOPED_TRACE("target " + std::to_string(c.target));
        ExpectSoundFit(font, c.target, fit);
    }
}

TEST(GlyphFit, BandsThatFitStayByteForByte)
{
    std::mt19937 random(5);
    const FontBytes font = DrawnLike(random, {10, 80, 30, 200});
    const BandGlyphs band3 = ReadBand(font, 3);
    ASSERT_GT(band3.glyphs.size(), 86u);
    const FitResult fit = FitFont(font, 86);
    ExpectSoundFit(font, 86, fit);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(fit.bands[static_cast<std::size_t>(k)].merges.empty());
        EXPECT_EQ(fit.bands[static_cast<std::size_t>(k)].changedPixels, 0);
        for (int row = k; row < 32; row += 4)
            for (int c = 0; c < 32; ++c)
                ASSERT_EQ(GlyphOf(fit.font, row, c), GlyphOf(font, row, c));
    }
    // A font that fits everywhere comes back whole.
    const FitResult whole = FitFont(font, 128);
    EXPECT_EQ(whole.font, font);
    EXPECT_EQ(whole.changedPixels, 0);
}

TEST(GlyphFit, GlyphsOnlyInRowsThirtyAndThirtyOneAreMergedFirstAndCostNothing)
{
    // Band 2: glyph 0 everywhere visible but one column, where glyph 1 stands; row 30 shows
    // glyphs 2 to 5, far from the others.
    ExportSet set;
    for (int row = 2; row < 30; row += 4)
        for (int c = 0; c < 32; ++c)
            set.setGlyph(row, c, c == 7 ? 0x0101010101010101u : 0);
    for (int c = 0; c < 32; ++c)
        set.setGlyph(30, c, 0xFFFFFFFF00000000u >> (c % 4));
    const FontBytes font = FontOf(set);
    const FitResult fit = FitFont(font, 2);
    ExpectSoundFit(font, 2, fit);
    const BandFit &band = fit.bands[2];
    EXPECT_EQ(band.distinct, 6);
    EXPECT_EQ(band.changedPixels, 0);
    ASSERT_EQ(band.merges.size(), 4u);
    for (const GlyphMerge &merge : band.merges) {
        EXPECT_EQ(merge.glyph.row, 30);
        EXPECT_EQ(merge.positions, 0);
        EXPECT_EQ(merge.pixels, 0);
    }
    // With one glyph left, the rarer visible glyph goes into the common one.
    const FitResult one = FitFont(font, 1);
    ExpectSoundFit(font, 1, one);
    EXPECT_EQ(one.bands[2].changedPixels, 7 * 8); // a pixel in each of its eight rows
    EXPECT_EQ(one.bands[2].merges.front().glyph, (ScreenPosition{2, 7}));
    EXPECT_EQ(one.bands[2].merges.front().into, (ScreenPosition{2, 0}));
}

TEST(GlyphFit, AGlyphAsNearToTwoKeptGlyphsGoesIntoTheEarlierOne)
{
    // Band 0: a glyph, its mirror, and their union once, which differs from each of the two in
    // one pixel a line. Both are kept; the union goes into the one first drawn.
    constexpr std::uint64_t Glyph = 0xC0C0C0C0C0C0C0C0u;
    constexpr std::uint64_t Mirror = 0x0303030303030303u;
    ASSERT_EQ(GlyphDistance(Glyph | Mirror, Glyph), GlyphDistance(Glyph | Mirror, Mirror));
    for (const bool mirrorFirst : {false, true}) {
        SCOPED_TRACE(mirrorFirst ? "the mirror first" : "the glyph first");
        ExportSet set;
        for (int row = 0; row < 30; row += 4)
            for (int c = 0; c < 32; ++c)
                set.setGlyph(row, c, (row == 4) != mirrorFirst ? Mirror : Glyph);
        set.setGlyph(12, 0, Glyph | Mirror);
        const FontBytes font = FontOf(set);
        const FitResult fit = FitFont(font, 2);
        ExpectSoundFit(font, 2, fit);
        const BandFit &band = fit.bands[0];
        ASSERT_EQ(band.merges.size(), 1u);
        EXPECT_EQ(band.merges[0].glyph, (ScreenPosition{12, 0}));
        EXPECT_EQ(band.merges[0].into, (ScreenPosition{0, 0}));
    }
}

TEST(GlyphFit, TheSameFontGivesTheSameFit)
{
    std::mt19937 random(99);
    const FontBytes font = DrawnLike(random, {256, 256, 180, 256});
    const FitResult a = FitFont(font, 40);
    const FitResult b = FitFont(font, 40);
    EXPECT_EQ(a.font, b.font);
    for (int k = 0; k < 4; ++k) {
        const auto &ma = a.bands[static_cast<std::size_t>(k)].merges;
        const auto &mb = b.bands[static_cast<std::size_t>(k)].merges;
        ASSERT_EQ(ma.size(), mb.size());
        for (std::size_t i = 0; i < ma.size(); ++i) {
            EXPECT_EQ(ma[i].glyph, mb[i].glyph);
            EXPECT_EQ(ma[i].into, mb[i].into);
        }
    }
}

TEST(GlyphFit, RepeatedFitsInOneProcessAgree)
{
    // Bands of 60 to 200 glyphs fitted to about 50: beyond the exact search, where the random
    // shakes run; by pixels, and every fourth font by look. The window fits the same set again
    // for every Convert.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> poolSize(60, 200);
    const auto optionsOf = [](std::size_t i) {
        FitOptions options;
        options.target = 46 + static_cast<int>(i % 9);
        options.metric = i % 4 == 0 ? FitMetric::Look : FitMetric::Pixels;
        return options;
    };
    std::vector<FontBytes> fonts;
    std::vector<FitResult> first;
    for (std::size_t i = 0; i < 60; ++i) {
        fonts.push_back(DrawnLike(
            random, {poolSize(random), poolSize(random), poolSize(random), poolSize(random)}));
        first.push_back(FitFont(fonts.back(), optionsOf(i)));
    }
    int differing = 0;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const FitResult again = FitFont(fonts[i], optionsOf(i));
        differing += again.font != first[i].font || again.changedPixels != first[i].changedPixels;
    }
    EXPECT_EQ(differing, 0) << "of " << fonts.size() << " fonts";
}

TEST(GlyphFit, LargeBandsChangeNoMorePixelsThanTheyDidWhenThisTestWasWritten)
{
    // Bands too large for the exact search (100 to 256 glyphs) at three targets: the totals of
    // changed pixels are a floor that a change of the search may not fall below.
    constexpr int Targets[] = {16, 48, 86};
    constexpr int Floors[][3] = {
        {6692, 749, 20}, {7776, 950, 28},  {8158, 861, 41}, {7724, 1024, 58},
        {7034, 677, 17}, {7713, 1108, 86}, {7523, 911, 51}, {8028, 1005, 41},
        {7039, 795, 11}, {6584, 694, 16},  {7768, 833, 17}, {5661, 550, 0},
    };
    std::mt19937 random(77);
    std::uniform_int_distribution<int> poolSize(100, 256);
    for (std::size_t i = 0; i < std::size(Floors); ++i) {
        const FontBytes font = DrawnLike(
            random, {poolSize(random), poolSize(random), poolSize(random), poolSize(random)});
        for (std::size_t t = 0; t < std::size(Targets); ++t) {
            const FitResult fit = FitFont(font, Targets[t]);
            EXPECT_LE(fit.changedPixels, Floors[i][t]) << "font " << i << ", target " << Targets[t];
        }
    }
}

TEST(GlyphFit, TheFittedFontConvertsWithinTheTarget)
{
    std::mt19937 random(3);
    const FontBytes font = DrawnLike(random, {200, 256, 120, 256});
    const FitResult fit = FitFont(font, 70);
    const UsedCounts used = BuildOutputCharsets(fit.font).used;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(used[static_cast<std::size_t>(k)], fit.bands[static_cast<std::size_t>(k)].kept);
        EXPECT_LE(used[static_cast<std::size_t>(k)], 70);
    }
}

TEST(PMedian, SmallProblemsAreSolvedExactly)
{
    // Arbitrary symmetric distances (not glyphs, not even a metric), where greedy starts and
    // swaps often stop short of the optimum; weights with zeros among them.
    std::mt19937 random(17);
    for (int round = 0; round < 120; ++round) {
        PMedianProblem problem;
        problem.points = 1 + round % 18;
        problem.medians = 1 + round % 6;
        const auto n = static_cast<std::size_t>(problem.points);
        problem.distance.assign(n * n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                const auto d = static_cast<std::uint8_t>(1 + random() % 40);
                problem.distance[i * n + j] = d;
                problem.distance[j * n + i] = d;
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            problem.weight.push_back(static_cast<int>(random() % 4 == 0 ? 0 : random() % 9));
        const PMedianSolution solution = SolvePMedian(problem);

        // Every choice of medians.
        const int wanted = std::min(problem.medians, problem.points);
        std::int64_t best = std::int64_t{1} << 40;
        std::vector<std::size_t> pick(static_cast<std::size_t>(wanted));
        for (std::size_t i = 0; i < pick.size(); ++i)
            pick[i] = i;
        for (;;) {
            std::int64_t cost = 0;
            for (std::size_t i = 0; i < n; ++i) {
                int nearest = 1 << 10;
                for (const std::size_t j : pick)
                    nearest = std::min(nearest, int{problem.distance[i * n + j]});
                cost += problem.weight[i] * nearest;
            }
            best = std::min(best, cost);
            std::size_t i = pick.size();
            while (i > 0 && pick[i - 1] == n - pick.size() + i - 1)
                --i;
            if (i == 0)
                break;
            ++pick[i - 1];
            for (std::size_t j = i; j < pick.size(); ++j)
                pick[j] = pick[j - 1] + 1;
        }
        ASSERT_EQ(solution.cost, best) << "round " << round;
        EXPECT_TRUE(solution.proven);
        EXPECT_EQ(solution.lowerBound, best);
        ASSERT_EQ(static_cast<int>(solution.medians.size()), wanted);
        EXPECT_TRUE(std::is_sorted(solution.medians.begin(), solution.medians.end()));
        // Each point goes to its nearest median, the lowest of equally near ones.
        for (std::size_t i = 0; i < n; ++i) {
            const int served = solution.assignment[i];
            ASSERT_TRUE(
                std::binary_search(solution.medians.begin(), solution.medians.end(), served));
            for (const int j : solution.medians) {
                const auto d = problem.distance[i * n + static_cast<std::size_t>(j)];
                const auto ds = problem.distance[i * n + static_cast<std::size_t>(served)];
                ASSERT_TRUE(d > ds || (d == ds && j >= served)) << "round " << round;
            }
        }
    }
}

/// The distinct glyphs drawn at the cells of keep in band k.
std::set<std::uint64_t> KeptGlyphs(const FontBytes &font, const std::vector<ScreenPosition> &keep,
                                   int k)
{
    std::set<std::uint64_t> kept;
    for (const ScreenPosition &cell : keep) {
        if (cell.row % 4 == k)
            kept.insert(GlyphOf(font, cell.row, cell.column));
    }
    return kept;
}

TEST(GlyphFit, KeptCellsShowTheirGlyphsExactlyAndEveryBandStillReachesItsTarget)
{
    std::mt19937 random(25);
    const FontBytes font = DrawnLike(random, {120, 200, 60, 160});
    std::vector<ScreenPosition> keep{{29, 31}};
    for (int row = 2; row <= 9; ++row) {
        for (int c = 4; c <= 7; ++c)
            keep.push_back({row, c});
    }
    // Targets well above, at about and below the 8 or 9 kept glyphs of each band.
    for (const FitMetric metric : {FitMetric::Pixels, FitMetric::Look}) {
        for (const int target : {40, 8, 5}) {
            SCOPED_TRACE(std::to_string(target) + (metric == FitMetric::Look ? " look" : " px"));
            const FitResult fit = FitFont(font, {.target = target, .metric = metric, .keep = keep});
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE("band " + std::to_string(k));
                const std::set<std::uint64_t> kept = KeptGlyphs(font, keep, k);
                const BandFit &band = fit.bands[static_cast<std::size_t>(k)];
                const int keptCount = static_cast<int>(kept.size());
                EXPECT_EQ(band.keptGlyphs, keptCount);
                EXPECT_EQ(band.overTarget, std::max(0, keptCount - target));
                // No fit to the glyphs it keeps costs less than its bound, however many.
                EXPECT_LE(band.lowerBound, band.cost);
                EXPECT_EQ(band.proven, band.lowerBound == band.cost);
                // A band whose kept glyphs pass the target keeps them and nothing else.
                const int expected = std::max(std::min(band.distinct, target), keptCount);
                EXPECT_EQ(band.kept, expected);
                const BandGlyphs after = ReadBand(fit.font, k);
                EXPECT_EQ(static_cast<int>(after.glyphs.size()), expected);
                for (int row = k; row < 32; row += 4) {
                    for (int col = 0; col < 32; ++col) {
                        const std::uint64_t drawn = GlyphOf(font, row, col);
                        if (kept.count(drawn) != 0) {
                            ASSERT_EQ(GlyphOf(fit.font, row, col), drawn) << row << "," << col;
                        } else if (keptCount >= target) {
                            ASSERT_NE(kept.count(GlyphOf(fit.font, row, col)), 0u);
                        }
                    }
                }
            }
        }
    }
    // Without kept cells nothing changes: kept cells out of the screen are no cells.
    const FitResult plain = FitFont(font, {.target = 30, .metric = FitMetric::Pixels});
    const FitResult outside =
        FitFont(font, {.target = 30, .metric = FitMetric::Pixels, .keep = {{30, 0}, {0, 32}}});
    EXPECT_EQ(plain.font, outside.font);
}

TEST(GlyphFit, TheBoundOfABandHoldsWhereverItsSearchStopped)
{
    // A fixed band of over 100 glyphs to 40, fitted with efforts from one step to enough for
    // the solver's own bound. Wherever the search stopped, the band's bound is one that no
    // choice goes below: not above the cheapest fit that any effort found, and at least the
    // solver's own. Stopped before the solver has a bound, the band still has one.
    std::mt19937 random(31);
    const FontBytes font = DrawnLike(random, {250, 250, 250, 250});
    constexpr int Target = 40;
    const BandGlyphs band = ReadBand(font, 2);
    const int n = static_cast<int>(band.glyphs.size());
    ASSERT_GT(n, 100);
    PMedianProblem problem;
    problem.points = n;
    problem.medians = Target;
    problem.weight = band.visible;
    problem.distance.resize(static_cast<std::size_t>(n) * n);
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b)
            problem.distance[static_cast<std::size_t>(a * n + b)] =
                static_cast<std::uint8_t>(PixelsApart(band.glyphs[static_cast<std::size_t>(a)],
                                                      band.glyphs[static_cast<std::size_t>(b)]));
    }

    constexpr std::int64_t Efforts[] = {1, 50'000, 300'000, 3'000'000};
    std::vector<BandFit> fits;
    double cheapest = 1e300;
    for (const std::int64_t effort : Efforts) {
        const FitResult fit =
            FitFont(font, {.target = Target, .metric = FitMetric::Pixels, .effort = effort});
        fits.push_back(fit.bands[2]);
        cheapest = std::min(cheapest, fit.bands[2].cost);
    }
    for (std::size_t i = 0; i < fits.size(); ++i) {
        SCOPED_TRACE("effort " + std::to_string(Efforts[i]));
        const PMedianSolution solved = SolvePMedian(problem, {.steps = Efforts[i]});
        EXPECT_EQ(fits[i].cost, static_cast<double>(solved.cost));
        EXPECT_GE(fits[i].lowerBound, static_cast<double>(solved.lowerBound));
        EXPECT_LE(fits[i].lowerBound, cheapest);
        EXPECT_EQ(fits[i].proven, fits[i].lowerBound == fits[i].cost);
        if (solved.lowerBound == 0) {
            EXPECT_GT(fits[i].lowerBound, 0.0) << "a bound without the solver's";
        }
    }
    EXPECT_EQ(SolvePMedian(problem, {.steps = 1}).lowerBound, 0) << "one step gives no bound";
    EXPECT_GT(fits.back().lowerBound, fits.front().lowerBound) << "the solver's bound counts";
}
