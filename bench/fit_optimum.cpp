// The fit against the proven optimum. For the example scene and the four-colour pictures of
// fit_pictures.cpp, at several warning limits (10 extra glyphs), every band that must be fitted
// is solved again as a mixed-integer program by CBC, from its own reading of the font, and the
// changed pixels of FitFont are set against the optimum. Also shows in how many bands the fit
// proved its own result optimal, and what keeping the first T glyphs of a band (every other
// glyph shown as its nearest kept one) would change.
//
//     fit_optimum [SECONDS]   time limit of CBC per band (default 600)

#include "fit/glyph_fit.h"
#include "fit_pictures.h"

#include <Cbc_C_Interface.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int ExtraGlyphs = 10;
constexpr int Limits[] = {16, 32, 48, 64, 86};

/// One band read straight from the font: its distinct glyphs by first occurrence, how often
/// each shows on the visible screen and where it first shows.
struct Band
{
    std::vector<std::uint64_t> glyphs;
    std::vector<int> weight;
    std::vector<int> first; // screen index
};

Band readBand(const FontBytes &font, int k)
{
    Band band;
    std::map<std::uint64_t, int> index;
    for (int row = k; row < 32; row += 4) {
        for (int column = 0; column < 32; ++column) {
            const int p = row * 32 + column;
            std::uint64_t glyph;
            std::memcpy(&glyph, &font[static_cast<std::size_t>(p * 8)], 8);
            auto [it, added] = index.emplace(glyph, static_cast<int>(band.glyphs.size()));
            if (added) {
                band.glyphs.push_back(glyph);
                band.weight.push_back(0);
                band.first.push_back(p);
            }
            if (row < 30)
                ++band.weight[static_cast<std::size_t>(it->second)];
        }
    }
    return band;
}

int distance(std::uint64_t a, std::uint64_t b)
{
    int pixels = 0;
    for (int shift = 0; shift < 64; shift += 2)
        pixels += ((a >> shift) & 3) != ((b >> shift) & 3);
    return pixels;
}

/// Changed pixels when the first target glyphs are kept and every other one is shown as its
/// nearest kept glyph.
long keepFirst(const Band &band, int target)
{
    long pixels = 0;
    for (std::size_t i = static_cast<std::size_t>(target); i < band.glyphs.size(); ++i) {
        int nearest = 64;
        for (std::size_t j = 0; j < static_cast<std::size_t>(target); ++j)
            nearest = std::min(nearest, distance(band.glyphs[i], band.glyphs[j]));
        pixels += static_cast<long>(band.weight[i]) * nearest;
    }
    return pixels;
}

struct Optimum
{
    long cost = 0;
    long bound = 0;
    bool proven = false;
};

/// The p-median of band as a mixed-integer program. Per glyph j a binary y_j (kept). Per
/// glyph i shown on the visible screen and per distance D that some glyph has from it, a
/// variable z that is 1 when no kept glyph is nearer than D; i pays (D - previous D) for
/// each such level. Rows: z + sum(y_j, d(i, j) < D) >= 1 for each level, sum(y) = target.
Optimum solveExactly(const Band &band, int target, const std::vector<int> &ourKept, double seconds)
{
    const int n = static_cast<int>(band.glyphs.size());
    Cbc_Model *model = Cbc_newModel();
    Cbc_setLogLevel(model, 0);
    for (int j = 0; j < n; ++j) {
        Cbc_addCol(model, ("y" + std::to_string(j)).c_str(), 0.0, 1.0, 0.0, 1, 0, nullptr, nullptr);
    }
    std::vector<int> columns;
    std::vector<double> ones;
    for (int i = 0; i < n; ++i) {
        if (band.weight[static_cast<std::size_t>(i)] == 0)
            continue;
        std::vector<int> d(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j)
            d[static_cast<std::size_t>(j)] = distance(band.glyphs[static_cast<std::size_t>(i)],
                                                      band.glyphs[static_cast<std::size_t>(j)]);
        std::vector<int> levels(d);
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        for (std::size_t k = 1; k < levels.size(); ++k) {
            const double price =
                band.weight[static_cast<std::size_t>(i)] * (levels[k] - levels[k - 1]);
            const int z = Cbc_getNumCols(model);
            Cbc_addCol(model, ("z" + std::to_string(z)).c_str(), 0.0, 1.0, price, 0, 0, nullptr,
                       nullptr);
            columns.assign(1, z);
            ones.assign(1, 1.0);
            for (int j = 0; j < n; ++j) {
                if (d[static_cast<std::size_t>(j)] < levels[k]) {
                    columns.push_back(j);
                    ones.push_back(1.0);
                }
            }
            Cbc_addRow(model, "", static_cast<int>(columns.size()), columns.data(), ones.data(),
                       'G', 1.0);
        }
    }
    columns.clear();
    ones.clear();
    for (int j = 0; j < n; ++j) {
        columns.push_back(j);
        ones.push_back(1.0);
    }
    Cbc_addRow(model, "kept", n, columns.data(), ones.data(), 'E', target);

    // Our choice as a first solution only bounds the search; the proof is CBC's.
    std::vector<double> start(static_cast<std::size_t>(n), 0.0);
    for (const int j : ourKept)
        start[static_cast<std::size_t>(j)] = 1.0;
    columns.resize(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        columns[static_cast<std::size_t>(j)] = j;
    Cbc_setMIPStartI(model, n, columns.data(), start.data());
    Cbc_setMaximumSeconds(model, seconds);
    Cbc_setParameter(model, "threads", "1");
    Cbc_solve(model);
    Optimum optimum;
    optimum.cost = std::lround(Cbc_getObjValue(model));
    optimum.bound = static_cast<long>(std::ceil(Cbc_getBestPossibleObjValue(model) - 1e-6));
    optimum.proven = Cbc_isProvenOptimal(model) != 0;
    if (optimum.proven)
        optimum.bound = optimum.cost;
    Cbc_deleteModel(model);
    return optimum;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
    std::vector<FitPicture> pictures;
    if (FitPicture scene = ExampleScene(); !scene.name.empty())
        pictures.push_back(std::move(scene));
    else
        std::fprintf(stderr, "fit_optimum: cannot read the example scene\n");
    for (FitPicture &picture : FourColourPictures())
        pictures.push_back(std::move(picture));

    std::printf("%-9s %5s %3s  %-19s %6s %6s %5s %6s %6s %7s %6s\n", "picture", "limit", "T",
                "distinct per band", "fit", "proven", "optimum", "gap", "gap %", "first T",
                "x fit");
    long totalFit = 0, totalOptimum = 0, totalFirst = 0;
    bool allProven = true, consistent = true;
    int outside = 0; // sets whose gap passes 3 % + 4 pixels
    double worstShare = 0;
    for (const FitPicture &picture : pictures) {
        std::array<Band, 4> bands;
        for (int k = 0; k < 4; ++k)
            bands[static_cast<std::size_t>(k)] = readBand(picture.font, k);
        for (const int limit : Limits) {
            const int target = FitTarget(limit, ExtraGlyphs);
            const FitResult fit = FitFont(picture.font, target);
            long optimum = 0, first = 0;
            bool proven = true;
            int fitted = 0, ourProofs = 0;
            char distinct[64] = "";
            for (int k = 0; k < 4; ++k) {
                const Band &band = bands[static_cast<std::size_t>(k)];
                const BandFit &ours = fit.bands[static_cast<std::size_t>(k)];
                const int n = static_cast<int>(band.glyphs.size());
                std::snprintf(distinct + std::strlen(distinct),
                              sizeof distinct - std::strlen(distinct), "%s%d", k == 0 ? "" : " ",
                              n);
                if (ours.distinct != n)
                    consistent = false;
                if (n <= target)
                    continue;
                // The glyphs that the fit kept: every one that it merged nothing of.
                std::vector<int> kept;
                for (int j = 0; j < n; ++j) {
                    const int p = band.first[static_cast<std::size_t>(j)];
                    const bool merged = std::any_of(
                        ours.merges.begin(), ours.merges.end(), [p](const GlyphMerge &m) {
                            return m.glyph.row * 32 + m.glyph.column == p;
                        });
                    if (!merged)
                        kept.push_back(j);
                }
                ++fitted;
                ourProofs += ours.lowerBound == ours.changedPixels ? 1 : 0;
                const Optimum best = solveExactly(band, target, kept, seconds);
                optimum += best.cost;
                proven = proven && best.proven;
                first += keepFirst(band, target);
                if (ours.changedPixels < best.bound || ours.lowerBound > best.cost)
                    consistent = false;
            }
            const long gap = fit.changedPixels - optimum;
            const double share =
                optimum > 0 ? 100.0 * static_cast<double>(gap) / static_cast<double>(optimum) : 0.0;
            if (gap > 0)
                worstShare = std::max(worstShare, share);
            if (static_cast<double>(gap) > 0.03 * static_cast<double>(optimum) + 4)
                ++outside;
            std::printf("%-9s %5d %3d  %-19s %6d %4d/%d %6ld%s %6ld %5.2f%% %7ld %5.2fx\n",
                        picture.name.c_str(), limit, target, distinct, fit.changedPixels, ourProofs,
                        fitted, optimum, proven ? " " : "?", gap, share, first,
                        fit.changedPixels > 0 ? static_cast<double>(first) / fit.changedPixels
                                              : 1.0);
            totalFit += fit.changedPixels;
            totalOptimum += optimum;
            totalFirst += first;
            allProven = allProven && proven;
        }
    }
    std::printf("\ntotal: fit %ld, optimum %ld%s, gap %ld (%.3f%%), worst gap on a set %.2f%%, "
                "sets beyond 3%% + 4 pixels: %d; keeping the first T glyphs: %ld\n",
                totalFit, totalOptimum, allProven ? "" : " (? = not proven in the time limit)",
                totalFit - totalOptimum,
                totalOptimum > 0 ? 100.0 * static_cast<double>(totalFit - totalOptimum) /
                                       static_cast<double>(totalOptimum)
                                 : 0.0,
                worstShare, outside, totalFirst);
    if (!consistent) {
        std::printf("ERROR: the fit and the exact solution disagree beyond their bounds\n");
        return 1;
    }
    return 0;
}
