// The fit by look: the look distance of glyphs and pictures, and fits by it against the fit by
// pixels, which must stay as it was.

#include "fit/glyph_fit.h"
#include "fit/look_distance.h"
#include "conversion/output_changes.h"
#include "test_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A glyph is 4 by 8 pixels of two bits each, packed into 64 bits, so v must be 0 to 3.
std::uint64_t Flat(int v)
{
    return GlyphOf([v](int, int) { return v; });
}

/// Two values alternating pixel by pixel; phase 1 is the same shifted by one pixel.
std::uint64_t Checker(int a, int b, int phase)
{
    // With phase 0 the top left pixel is a and its neighbours are b. Phase 1 swaps them, so the
    // two glyphs differ in all 32 pixels if a and b differ.
    return GlyphOf([=](int x, int y) { return (x + y + phase) % 2 == 0 ? a : b; });
}

/// Two values alternating row by row.
std::uint64_t Stripes(int a, int b, int phase)
{
    return GlyphOf([=](int, int y) { return (y + phase) % 2 == 0 ? a : b; });
}

/// A shaded picture as an artist dithers one: brightness from a few soft blobs and a slope,
/// in error diffusion between black, red and white (values 1, 3, 2 in the start colours), so
/// that its bands hold far more glyphs than a budget.
FontBytes DitheredPicture(std::uint32_t seed)
{
    // Maps a brightness step to its pixel value: step 0 is black (1), step 1 red (3) and step 2
    // white (2).
    static constexpr std::array<int, 3> Ramp = {1, 3, 2};
    constexpr int Width = 128, Height = 256;
    // A seed repeats its picture within one standard library. The real distribution is not
    // specified to the bit, so the tests check properties of the picture, not stored results.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::array<std::array<double, 3>, 4> blobs;
    // Centre x, centre y and radius, the last between 20 and 60 pixel rows.
    for (auto &blob : blobs)
        blob = {unit(random) * Width, unit(random) * Height, 20 + unit(random) * 40};
    std::vector<double> shade(Width * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // The slope alone runs from 0.3 in the top row to about 0.8 in the bottom one; the
            // blobs add to it.
            double t = 0.3 + y / 512.0;
            for (const auto &blob : blobs) {
                // Horizontal distance counts double, so a blob falls off over half as many columns
                // as rows: a radius of 40 is 40 rows but 20 columns.
                const double dx = (x - blob[0]) * 2, dy = y - blob[1];
                t += 1.2 * std::exp(-(dx * dx + dy * dy) / (blob[2] * blob[2]));
            }
            // Capped at the brightest step, since overlapping blobs can add up to more than 2.
            shade[static_cast<std::size_t>(y * Width + x)] = std::min(t, 2.0);
        }
    }
    std::vector<int> values(shade.size());
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const double t = shade[static_cast<std::size_t>(y * Width + x)];
            // Clamped because the error passed on by earlier pixels can push a shade below 0 or
            // above 2, which would index outside Ramp.
            const int step = std::clamp(static_cast<int>(std::lround(t)), 0, 2);
            values[static_cast<std::size_t>(y * Width + x)] = Ramp[static_cast<std::size_t>(step)];
            const double left = t - step;
            // Passes a share of the rounding error to a pixel not visited yet, which is why shade
            // can be changed in place. A shade of 1.3 becomes step 1 and leaves 0.3, of which
            // 7/16, about 0.13, goes right. The four shares add up to 1; those falling outside the
            // picture are dropped, and the check on x keeps them from wrapping into another row.
            const auto spread = [&](int dx, int dy, double share) {
                if (x + dx >= 0 && x + dx < Width && y + dy < Height)
                    shade[static_cast<std::size_t>((y + dy) * Width + x + dx)] += left * share;
            };
            spread(1, 0, 7.0 / 16);
            spread(-1, 1, 3.0 / 16);
            spread(0, 1, 5.0 / 16);
            spread(1, 1, 1.0 / 16);
        }
    }
    FontBytes font{};
    // Cuts the picture into 32 by 32 glyphs, row by row. Position 33 is row 1, column 1, so its
    // pixels start at x = 4, y = 8.
    for (int p = 0; p < 1024; ++p) {
        SetGlyphAtPosition(
            font.data(), p,
            GlyphOf(
                [&](int x, int y) {
                    return values[static_cast<std::size_t>(((p / 32) * 8 + y) * Width +
                                                           (p % 32) * 4 + x)];
                }));
    }
    return font;
}

double Total(const std::array<double, BandCount> &bands)
{
    // Written out for four bands, so another BandCount would need a change here.
    return bands[0] + bands[1] + bands[2] + bands[3];
}

/// The glyphs of band k, rows 30 and 31 included.
std::set<std::uint64_t> BandGlyphs(const FontBytes &font, int k)
{
    std::set<std::uint64_t> glyphs;
    // A band is every fourth row: band 1 has rows 1, 5, up to 29, which makes 8 rows or 256
    // positions. Repeated glyphs count once in the set, and its sorted order is what std::includes
    // needs further down.
    for (int row = k; row < 32; row += 4) {
        for (int c = 0; c < 32; ++c)
            glyphs.insert(GlyphAtPosition(font.data(), row * 32 + c));
    }
    return glyphs;
}

} // namespace

TEST(LookDistance, ADitherShiftedByAPixelIsNearAndAFlatBlockFar)
{
    // A second palette, without hues, so that the result does not rest on the start colours alone.
    const DisplayColours greys = {RGB(0, 0, 0), RGB(85, 85, 85), RGB(170, 170, 170),
                                  RGB(255, 255, 255)};
    for (const DisplayColours &colours : {DefaultDisplayColours, greys}) {
        const GlyphLooks looks(colours);
        for (const auto &[a, b] : {std::pair{1, 2}, std::pair{0, 3}, std::pair{2, 3}}) {
            SCOPED_TRACE("values " + std::to_string(a) + " and " + std::to_string(b));
            for (const auto pattern : {Checker, Stripes}) {
                const std::uint64_t dither = pattern(a, b, 0);
                const std::uint64_t shifted = pattern(a, b, 1);
                // By pixels the shifted dither is twice as far as a flat block of either value.
                ASSERT_EQ(GlyphDistance(dither, shifted), 32);
                // Half of the 32 pixels already have the flat value, so 16 differ.
                ASSERT_EQ(GlyphDistance(dither, Flat(a)), 16);
                const double near = looks.distance(dither, shifted);
                EXPECT_LT(near, looks.distance(dither, Flat(a)));
                EXPECT_LT(near, looks.distance(dither, Flat(b)));
                // A glyph against itself must be exactly zero, while swapping the two glyphs may
                // change the last bits of the result.
                EXPECT_EQ(looks.distance(dither, dither), 0.0);
                EXPECT_DOUBLE_EQ(near, looks.distance(shifted, dither));
            }
        }
    }
}

TEST(LookDistance, TheTableIsTheDistanceInWholeUnits)
{
    std::mt19937_64 random(4);
    // These four are the motifs: the variants below are drawn from the first four entries only, so
    // each is one pixel away from its motif.
    std::vector<std::uint64_t> glyphs = {Flat(0), Flat(1), Checker(1, 2, 0), Checker(1, 2, 1)};
    while (glyphs.size() < 90) {
        // Variants of a few motifs, as drawn pictures have them, and some far glyphs.
        std::uint64_t glyph = glyphs.size() % 9 == 0 ? random() : glyphs[random() % 4];
        // Changes one of the 32 pixels by XOR with a two-bit value. A value of 0 changes nothing,
        // and such a copy of a motif is then turned away as a duplicate. The left side of << is
        // evaluated first, so the draws come in the same order everywhere.
        glyph ^= std::uint64_t{random() % 4} << (2 * (random() % 32));
        // Only different glyphs go in, since 0 in the table is kept for a glyph against itself.
        if (std::find(glyphs.begin(), glyphs.end(), glyph) == glyphs.end())
            glyphs.push_back(glyph);
    }
    const int n = static_cast<int>(glyphs.size());
    const GlyphLooks looks(DefaultDisplayColours);
    std::vector<std::uint8_t> table(static_cast<std::size_t>(n) * n);
    // The table holds whole multiples of the returned unit, so an entry means nothing without it.
    const double unit = looks.fillTable(glyphs.data(), n, 30, table.data());
    ASSERT_GT(unit, 0.0);
    int cut = 0;
    for (int a = 0; a < n; ++a) {
        EXPECT_EQ(table[static_cast<std::size_t>(a * n + a)], 0);
        for (int b = a + 1; b < n; ++b) {
            const int d = table[static_cast<std::size_t>(a * n + b)];
            EXPECT_EQ(d, table[static_cast<std::size_t>(b * n + a)]);
            // Different glyphs are at least 1 apart however alike they look, and 63 is the top of
            // the scale.
            ASSERT_GE(d, 1);
            ASSERT_LE(d, 63);
            // The distance before rounding and cutting. An exact 0.2 is stored as 1, 17.4 as 17
            // and 80 as 63, which counts as cut. The tolerance is half a unit for rounding plus a
            // little for lower precision.
            const double exact = looks.distance(glyphs[a], glyphs[b]) / unit;
            if (d == 63 && exact > 63)
                ++cut;
            else
                EXPECT_NEAR(d, std::max(1.0, exact), 0.5 + 1e-3) << a << ", " << b;
        }
    }
    EXPECT_LT(cut, n * n / 2) << "the far glyphs are cut off, the near ones kept apart";
}

TEST(LookDistance, EveryPathGivesTheSameTable)
{
    // The table must be the same on every processor: each way of working out the distances,
    // forced, against the best one, on bands of 90-256 glyphs of motifs and their variants.
    std::mt19937_64 random(25);
    const GlyphLooks looks(DefaultDisplayColours);
    int compared = 0;
    for (int band = 0; band < 5; ++band) {
        // 90 plus 0 to 166 gives the 90 to 256 glyphs, 256 being all the positions of a band.
        const int n = 90 + static_cast<int>(random() % 167);
        std::vector<std::uint64_t> glyphs;
        while (static_cast<int>(glyphs.size()) < n) {
            // With no glyphs yet the size is 0 and the first branch is taken, so the remainder by
            // the size never divides by zero. Variants may come from earlier variants here, so
            // they drift further from their motif than in the test above.
            std::uint64_t glyph =
                glyphs.size() % 7 == 0 ? random() : glyphs[random() % glyphs.size()];
            glyph ^= std::uint64_t{random() % 4} << (2 * (random() % 32));
            if (std::find(glyphs.begin(), glyphs.end(), glyph) == glyphs.end())
                glyphs.push_back(glyph);
        }
        // Between 10 and 89, so the target stays below even the smallest band.
        const int target = 10 + static_cast<int>(random() % 80);
        std::vector<std::uint8_t> best(static_cast<std::size_t>(n) * n);
        const double unit = looks.fillTable(glyphs.data(), n, target, best.data());
        for (const LookPath path : {LookPath::Avx, LookPath::Sse2, LookPath::Plain}) {
            // A path this processor lacks is skipped, not failed; the count at the end makes sure
            // that enough were compared.
            if (!LookPathAvailable(path))
                continue;
            SCOPED_TRACE("band of " + std::to_string(n) + ", path " +
                         std::to_string(static_cast<int>(path)));
            std::vector<std::uint8_t> table(best.size());
            // The unit is compared exactly: equal entries in different units would be different
            // distances.
            EXPECT_EQ(looks.fillTable(glyphs.data(), n, target, table.data(), path), unit);
            EXPECT_TRUE(table == best);
            ++compared;
        }
    }
    // Five bands by two paths make the 10.
    EXPECT_GE(compared, 10) << "SSE2 and plain run on every x86-64 processor";
}

TEST(LookDistance, APictureDiffersInTheBandsAroundAChangedGlyph)
{
    const FontBytes drawn = DitheredPicture(1);
    EXPECT_EQ(Total(PictureLookDifference(drawn.data(), drawn.data(), DefaultDisplayColours)), 0.0);
    // A glyph of row 13 (band 1) changed: its blur reaches two pixel rows into rows 12 and 14,
    // not into rows 11 and 15 of band 3.
    FontBytes changed = drawn;
    // Inverting the bits turns each value v into 3 - v, so all 32 pixels of the glyph change.
    SetGlyphAtPosition(changed.data(), 13 * 32 + 9, ~GlyphAtPosition(drawn.data(), 13 * 32 + 9));
    const std::array<double, BandCount> bands =
        PictureLookDifference(drawn.data(), changed.data(), DefaultDisplayColours);
    EXPECT_GT(bands[1], 0.0);
    // The neighbouring bands get only the edge of the blur, so the changed band must have more
    // than twice their difference.
    EXPECT_GT(bands[1], 2 * bands[0]);
    EXPECT_GT(bands[1], 2 * bands[2]);
    EXPECT_EQ(bands[3], 0.0);
    // Rows 30 and 31 are not on the screen.
    FontBytes hidden = drawn;
    // Row 30 belongs to band 2, whose difference must nevertheless stay at zero.
    SetGlyphAtPosition(hidden.data(), 30 * 32 + 3, ~GlyphAtPosition(drawn.data(), 30 * 32 + 3));
    EXPECT_EQ(Total(PictureLookDifference(drawn.data(), hidden.data(), DefaultDisplayColours)),
              0.0);
}

TEST(LookDistance, TheScreenKeptUpToDateThroughTrialsIsTheScreenWorkedOutAfresh)
{
    const FontBytes drawn = DitheredPicture(2);
    FontBytes shown = drawn;
    // A new ScreenLook shows the drawn picture, which is why the shown font starts as a copy of
    // it.
    ScreenLook look(drawn.data(), DefaultDisplayColours);
    std::vector<int> all(ScreenFileSize);
    for (int p = 0; p < ScreenFileSize; ++p)
        all[static_cast<std::size_t>(p)] = p;
    // Asking around every cell gives the difference of the whole screen.
    const auto sumAll = [&](ScreenLook &screen) {
        return screen.around(all.data(), ScreenFileSize);
    };
    std::mt19937 random(7);
    // Joins two 32-bit draws into a glyph. Which draw becomes the upper half is left to the
    // compiler, and the checks do not depend on it.
    const auto word = [&] { return std::uint64_t{random()} << 32 | random(); };
    for (int step = 0; step < 40; ++step) {
        // Neighbouring cells on trial, each shown twice with its difference worked out between,
        // then taken back or kept.
        const int first = static_cast<int>(random() % (ScreenFileSize - ScreenColumns - 1));
        std::vector<int> cells{first, first + 1, first + ScreenColumns};
        // The result is dropped: the trial is to begin on a screen whose difference has just been
        // worked out.
        sumAll(look);
        look.beginTrial();
        std::vector<std::uint64_t> glyphs;
        // The second round replaces the glyphs of the first within the same trial, so undoing has
        // to go back to the state before both.
        for (int round = 0; round < 2; ++round) {
            for (const int p : cells) {
                glyphs.push_back(word());
                look.show(p, glyphs.back());
            }
            look.around(cells.data(), static_cast<int>(cells.size()));
        }
        if (step % 3 == 0) {
            look.keepTrial();
            // Entries 0 to 2 are the glyphs of the first round and 3 to 5 those of the second,
            // which are the ones left showing. After an undo the shown font stays as it was.
            for (std::size_t i = 0; i < cells.size(); ++i)
                SetGlyphAtPosition(shown.data(), cells[i], glyphs[cells.size() + i]);
        } else {
            look.undoTrial();
        }
        // Checked after steps 7, 15, 23, 31 and 39, so the last check covers the final state.
        if (step % 8 == 7) {
            ScreenLook fresh(drawn.data(), DefaultDisplayColours);
            for (int p = 0; p < ScreenFileSize; ++p)
                fresh.show(p, GlyphAtPosition(shown.data(), p));
            // Compared exactly, as an error left by one update would be carried into all later
            // steps.
            ASSERT_EQ(sumAll(look), sumAll(fresh)) << "step " << step;
        }
    }
    // In look units, the whole picture's difference (which rounds otherwise).
    const double difference =
        Total(PictureLookDifference(drawn.data(), shown.data(), DefaultDisplayColours));
    // Makes sure that the kept trials changed something, since the tolerance below is a share of
    // this value.
    EXPECT_GT(difference, 0.0);
    EXPECT_NEAR(static_cast<double>(sumAll(look)) * ScreenLook::UnitDifference, difference,
                0.02 * difference);
}

TEST(LookDistance, OnePassOverAPictureTellsWhatThePlainMeasuresTell)
{
    // LookOfPicture against the plain measures, to the last bit: per band PictureLookDifference,
    // each pixel blurred on its own, and per changed cell a ScreenLook that shows the whole
    // picture. The colours change from case to case, as from run to run.
    const FontBytes drawn = DitheredPicture(3);
    const DisplayColours greys = {RGB(0, 0, 0), RGB(85, 85, 85), RGB(170, 170, 170),
                                  RGB(255, 255, 255)};
    std::mt19937 random(11);
    const auto word = [&] { return std::uint64_t{random()} << 32 | random(); };
    // Gives a copy of the drawn picture with the given bits flipped in each listed cell: all ones
    // change every pixel, a single bit changes one.
    const auto changed = [&](std::initializer_list<std::pair<int, int>> cells, std::uint64_t bits) {
        FontBytes shown = drawn;
        for (const auto &[row, column] : cells) {
            const int p = ScreenIndex(row, column);
            SetGlyphAtPosition(shown.data(), p, GlyphAtPosition(drawn.data(), p) ^ bits);
        }
        return shown;
    };
    FontBytes scattered = drawn, everywhere = drawn;
    for (int p = 0; p < ScreenFileSize; ++p) {
        // The two set bits may cover one pixel or straddle two: a shift by 4 changes pixel 2, a
        // shift by 5 changes pixels 2 and 3. At 63 one bit remains, so a chosen cell does change.
        if (random() % 5 == 0) // a pixel or two of one cell in five
            SetGlyphAtPosition(scattered.data(), p,
                               GlyphAtPosition(drawn.data(), p) ^
                                   (std::uint64_t{3} << (random() % 64)));
        SetGlyphAtPosition(everywhere.data(), p, word());
    }
    // The cases aim at the edges of the work: corners where the blur leaves the screen, neighbours
    // in bands 0 and 1, and rows off the screen. The scattered picture comes twice, so anything
    // kept from the earlier colours would show.
    const struct
    {
        const char *what;
        FontBytes shown;
        DisplayColours colours;
    } cases[] = {
        {"nothing changed", drawn, DefaultDisplayColours},
        {"the four corners", changed({{0, 0}, {0, 31}, {29, 0}, {29, 31}}, ~std::uint64_t{0}),
         greys},
        {"neighbours across the bands", changed({{12, 5}, {13, 5}, {13, 6}}, 0x00FF00FF00FF00FF),
         DefaultDisplayColours},
        {"one pixel", changed({{7, 12}}, std::uint64_t{1} << 20), DefaultDisplayColours},
        {"rows 30 and 31 only", changed({{30, 4}, {31, 9}}, ~std::uint64_t{0}), greys},
        {"scattered pixels", scattered, DefaultDisplayColours},
        {"scattered pixels", scattered, greys},
        {"every cell", everywhere, greys},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const PictureLook look = LookOfPicture(drawn.data(), c.shown.data(), c.colours);
        EXPECT_EQ(look.bands, PictureLookDifference(drawn.data(), c.shown.data(), c.colours));
        ScreenLook screen(drawn.data(), c.colours);
        // The whole picture is shown before a cell is asked for, since the blur of its neighbours
        // counts in its difference.
        for (int p = 0; p < ScreenFileSize; ++p)
            screen.show(p, GlyphAtPosition(c.shown.data(), p));
        int cells = 0;
        for (int p = 0; p < ScreenFileSize; ++p) {
            const bool isChanged =
                GlyphAtPosition(c.shown.data(), p) != GlyphAtPosition(drawn.data(), p);
            cells += isChanged;
            // An unchanged cell must report 0, even where the blur of a changed neighbour reaches
            // into it.
            ASSERT_EQ(look.cells[static_cast<std::size_t>(p)], isChanged ? screen.inCell(p) : 0)
                << "cell " << p;
        }
        // There is a difference exactly when a cell on the screen changed; with only rows 30 and
        // 31 changed, both sides are false.
        EXPECT_EQ(Total(look.bands) > 0.0, cells > 0);
    }
}

TEST(LookFit, ByPixelsEveryGlyphIsShownAsTheNearestKeptGlyph)
{
    // The fit by pixels is the solver's choice alone: nothing of the look refines it. Every
    // position shows the kept glyph of its band that is fewest pixels away from the drawn one,
    // a kept glyph shows itself, and the band's cost is the pixels it changes.
    FontBytes scene{};
    std::ifstream in(EXAMPLES_DIR "/scene.FNT", std::ios::binary);
    in.read(reinterpret_cast<char *>(scene.data()), static_cast<std::streamsize>(scene.size()));
    // Fails both when the file is missing and when it is shorter than a font, as a short read sets
    // the fail state too.
    ASSERT_TRUE(in);
    FontBytes noise{};
    std::mt19937_64 random(18);
    for (std::uint8_t &byte : noise)
        byte = static_cast<std::uint8_t>(random());
    FontBytes pooled{};
    std::mt19937_64 pick(7);
    // A band draws its 256 positions from 150 glyphs, so many repeat. That lies between the noise,
    // with hardly a repeat, and a drawn scene.
    std::uint64_t pool[4][150];
    for (auto &band : pool) {
        for (std::uint64_t &glyph : band)
            glyph = pick();
    }
    for (int p = 0; p < 1024; ++p)
        SetGlyphAtPosition(pooled.data(), p, pool[(p / 32) % 4][pick() % 150]);

    const struct
    {
        const char *name;
        const FontBytes &font;
    } pictures[] = {{"scene", scene}, {"noise", noise}, {"pooled", pooled}};
    for (const auto &picture : pictures) {
        for (const int target : {16, 48, 86}) {
            SCOPED_TRACE(std::string(picture.name) + ", target " + std::to_string(target));
            // The metric has to be named, because options without one fit by look.
            const FitResult fit =
                FitFont(picture.font, {.target = target, .metric = FitMetric::Pixels});
            int changed = 0;
            for (int k = 0; k < 4; ++k) {
                // Taken from the fitted font with its hidden rows, so a glyph kept only in rows 30
                // and 31 is a candidate too.
                const std::set<std::uint64_t> kept = BandGlyphs(fit.font, k);
                const BandFit &band = fit.bands[static_cast<std::size_t>(k)];
                EXPECT_LE(band.kept, target);
                int bandChanged = 0;
                for (int row = k; row < 32; row += 4) {
                    for (int c = 0; c < 32; ++c) {
                        const std::uint64_t drawn =
                            GlyphAtPosition(picture.font.data(), row * 32 + c);
                        const std::uint64_t shown = GlyphAtPosition(fit.font.data(), row * 32 + c);
                        // Starts above the largest possible distance, which is 32.
                        int nearest = 64;
                        for (const std::uint64_t glyph : kept)
                            nearest = std::min(nearest, GlyphDistance(drawn, glyph));
                        // Distances are compared, not glyphs, so either of two equally near glyphs
                        // will do. A drawn glyph that was kept has a nearest distance of 0 and
                        // must therefore show itself.
                        ASSERT_EQ(GlyphDistance(drawn, shown), nearest) << row << ", " << c;
                        // Rows 30 and 31 are fitted like the rest but add nothing to the cost, as
                        // they are not on the screen.
                        if (row < 30)
                            bandChanged += nearest;
                    }
                }
                EXPECT_EQ(band.changedPixels, bandChanged);
                EXPECT_EQ(band.cost, static_cast<double>(bandChanged));
                changed += bandChanged;
            }
            EXPECT_EQ(fit.changedPixels, changed);
            // The short form that takes just a target must give the same font as a fit by pixels.
            EXPECT_EQ(FitFont(picture.font, target).font, fit.font);
        }
    }
}

TEST(LookFit, KeepsTheBandsOwnGlyphsAndComesCloserToTheDrawingThanPixels)
{
    for (const std::uint32_t seed : {1u, 2u}) {
        const FontBytes drawn = DitheredPicture(seed);
        for (const int target : {24, 48}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", target " + std::to_string(target));
            const FitResult look = FitFont(drawn, {.target = target});
            const FitResult pixels =
                FitFont(drawn, {.target = target, .metric = FitMetric::Pixels});
            EXPECT_EQ(look.options.metric, FitMetric::Look);
            int changed = 0;
            for (int k = 0; k < 4; ++k) {
                const std::set<std::uint64_t> own = BandGlyphs(drawn, k);
                const std::set<std::uint64_t> kept = BandGlyphs(look.font, k);
                const BandFit &band = look.bands[static_cast<std::size_t>(k)];
                // The band must have more glyphs than the target, or it would be left as it is and
                // the checks below would show nothing.
                ASSERT_GT(own.size(), static_cast<std::size_t>(target));
                EXPECT_EQ(band.kept, static_cast<int>(kept.size()));
                EXPECT_LE(band.kept, target);
                // Here each kept glyph is one the band itself drew; the next test has a case where
                // a new glyph is made instead.
                EXPECT_TRUE(std::includes(own.begin(), own.end(), kept.begin(), kept.end()));
                EXPECT_LE(band.lowerBound, band.cost + 1e-9);
                // A band is proven exactly when its bound meets its cost, compared without
                // tolerance.
                EXPECT_EQ(band.proven, band.lowerBound == band.cost);
                // A glyph is shown the same everywhere, a kept one as itself.
                std::map<std::uint64_t, std::uint64_t> shownAs;
                for (int row = k; row < 32; row += 4) {
                    for (int c = 0; c < 32; ++c) {
                        const std::uint64_t glyph = GlyphAtPosition(drawn.data(), row * 32 + c);
                        const std::uint64_t shown = GlyphAtPosition(look.font.data(), row * 32 + c);
                        // emplace leaves an existing entry alone and returns it, so every later
                        // place of a glyph is compared with its first.
                        EXPECT_EQ(shownAs.emplace(glyph, shown).first->second, shown);
                        if (kept.contains(glyph)) {
                            EXPECT_EQ(shown, glyph);
                        }
                        if (row < 30)
                            changed += GlyphDistance(glyph, shown);
                    }
                }
            }
            EXPECT_EQ(look.changedPixels, changed);
            // By look it is plainly closer; the pixel fit changes fewer pixels.
            const double byLook =
                Total(PictureLookDifference(drawn.data(), look.font.data(), DefaultDisplayColours));
            const double byPixels = Total(
                PictureLookDifference(drawn.data(), pixels.font.data(), DefaultDisplayColours));
            // Asks for at least a tenth less difference by look, so that a chance tie does not
            // pass.
            EXPECT_LT(byLook, 0.9 * byPixels);
            EXPECT_LE(pixels.changedPixels, look.changedPixels);
            // Deterministic.
            EXPECT_EQ(FitFont(drawn, {.target = target}).font, look.font);
        }
    }
}

TEST(LookFit, AGlyphMadeForAGroupIsShownWhereItLooksCloserThanAnyDrawnOneButNotAtKeptCells)
{
    // Band 0 draws four blue glyphs, each with one red pixel of its own, equally often; the
    // other bands are plain blue. At one glyph a band, every drawn glyph adds three red pixels
    // to the others' places, while plain blue, drawn nowhere in band 0, misses only one.
    const std::array<std::uint64_t, 4> spotted = {
        GlyphOf([](int x, int y) { return x == 0 && y == 1 ? 3 : 0; }),
        GlyphOf([](int x, int y) { return x == 3 && y == 6 ? 3 : 0; }),
        GlyphOf([](int x, int y) { return x == 1 && y == 3 ? 3 : 0; }),
        GlyphOf([](int x, int y) { return x == 2 && y == 5 ? 3 : 0; }),
    };
    FontBytes drawn{};
    // In rows 0, 4, up to 28 the four glyphs take turns by column, which gives each 64 of the 256
    // positions.
    for (int p = 0; p < 1024; ++p)
        SetGlyphAtPosition(drawn.data(), p,
                           p / 32 % 4 == 0 ? spotted[static_cast<std::size_t>(p % 4)] : Flat(0));
    const auto lookOf = [&](const FontBytes &shown) {
        return Total(PictureLookDifference(drawn.data(), shown.data(), DefaultDisplayColours));
    };

    // Two spotted glyphs differ in two pixels. Keeping one of them would change 2 pixels at 192
    // positions, 384 in all, against 256 for plain blue.
    const FitResult fit = FitFont(drawn, {.target = 1});
    const BandFit &band = fit.bands[0];
    EXPECT_EQ(band.kept, 1);
    // All four drawn glyphs are merged away, since the one left showing is none of them.
    ASSERT_EQ(band.merges.size(), 4u);
    int changed = 0;
    for (const GlyphMerge &merge : band.merges) {
        EXPECT_TRUE(merge.made);
        EXPECT_EQ(merge.into, band.merges[0].into);
        changed += merge.pixels;
    }
    EXPECT_EQ(changed, 256); // one pixel at each of the 256 positions (rows 0-28)
    EXPECT_EQ(fit.changedPixels, changed);
    // Steps of 128 positions are four rows, so p meets just the rows of band 0 that are on the
    // screen.
    for (int p = 0; p < 960; p += 128) {
        for (int c = 0; c < 32; ++c)
            EXPECT_EQ(GlyphAtPosition(fit.font.data(), p + c), Flat(0)) << "position " << p + c;
    }
    // Showing any one of the drawn glyphs throughout the band must look worse than the glyph that
    // was made.
    for (const std::uint64_t glyph : spotted) {
        FontBytes shown = drawn;
        for (int p = 0; p < 1024; p += 128) {
            for (int c = 0; c < 32; ++c)
                SetGlyphAtPosition(shown.data(), p + c, glyph);
        }
        EXPECT_LT(lookOf(fit.font), lookOf(shown));
    }

    // A glyph drawn at a kept cell stays as drawn, and the others go into it.
    const FitResult kept = FitFont(drawn, {.target = 1, .keep = {{4, 2}}});
    for (const GlyphMerge &merge : kept.bands[0].merges) {
        EXPECT_FALSE(merge.made);
        // The merge names the first place of that glyph in the band, row 0, and not the cell that
        // was asked to be kept.
        EXPECT_EQ(merge.into, (ScreenPosition{0, 2}));
    }
    for (int p = 0; p < 1024; p += 128) {
        for (int c = 0; c < 32; ++c)
            EXPECT_EQ(GlyphAtPosition(kept.font.data(), p + c), spotted[2]) << "position " << p + c;
    }
}

TEST(LookFit, TheColoursChangeTheLookAndBandsThatFitStay)
{
    const FontBytes drawn = DitheredPicture(3);
    const FitResult start = FitFont(drawn, {.target = 40});
    // Black and red alike: glyphs that differ in them alone look the same.
    const FitResult dim =
        FitFont(drawn, {.target = 40, .colours = {clBlue, clBlack, clWhite, RGB(8, 0, 0)}});
    EXPECT_NE(start.font, dim.font);
    // Rows 0-3 drawn again below: a band of at most 32 glyphs stays as it is.
    FontBytes few = drawn;
    // Row 13 gets the glyphs of row 1, for example, so a band repeats one row of 32 glyphs, fewer
    // than the target of 40.
    for (int p = 128; p < 1024; ++p)
        SetGlyphAtPosition(few.data(), p, GlyphAtPosition(drawn.data(), p % 128));
    const FitResult whole = FitFont(few, {.target = 40});
    EXPECT_EQ(whole.font, few);
    for (const BandFit &band : whole.bands) {
        EXPECT_TRUE(band.proven);
        EXPECT_EQ(band.cost, 0.0);
    }
}

TEST(LookFit, MoreEffortNeverEndsFurtherFromTheOptimum)
{
    const FontBytes drawn = DitheredPicture(2);
    for (const FitMetric metric : {FitMetric::Look, FitMetric::Pixels}) {
        // An effort of 1 leaves the search next to nothing, which gives the result that the larger
        // effort must not fall behind.
        const FitResult little = FitFont(drawn, {.target = 48, .metric = metric, .effort = 1});
        const FitResult much =
            FitFont(drawn, {.target = 48, .metric = metric, .effort = 20'000'000});
        for (int k = 0; k < 4; ++k) {
            const BandFit &a = little.bands[static_cast<std::size_t>(k)];
            const BandFit &b = much.bands[static_cast<std::size_t>(k)];
            // More effort may lower the cost and raise the bound but not the reverse, so the gap
            // between them can only close. The small tolerance is for rounding in the sums.
            EXPECT_LE(b.cost, a.cost + 1e-9);
            EXPECT_GE(b.lowerBound, a.lowerBound - 1e-9);
            EXPECT_LE(b.cost - b.lowerBound, a.cost - a.lowerBound + 1e-9);
        }
        EXPECT_LE(much.gap(), little.gap());
    }
}

TEST(LookFit, TheShownPictureIsWhatTheOutputShows)
{
    // A NAME.dat whose screen names slots of its charsets: the shown font has their glyphs.
    std::array<std::uint8_t, OutputFileSize> dat{};
    for (int k = 0; k < 4; ++k) {
        for (int s = 0; s < 128; ++s) {
            // Slots with the same checker differ in s, so the XOR keeps their glyphs apart and a
            // wrong slot would be noticed.
            const std::uint64_t glyph = Checker(k, s % 4, s % 2) ^ std::uint64_t(s);
            std::memcpy(&dat[static_cast<std::size_t>(SlotOffset(k, s))], &glyph, 8);
        }
    }
    // The screen bytes wrap at 256 and some have the top bit set, which does not count towards the
    // slot: position 20 has 140, which names slot 140 - 128 = 12.
    for (int p = 0; p < ScreenFileSize; ++p)
        dat[static_cast<std::size_t>(OutputScreenOffset + p)] = static_cast<std::uint8_t>(p * 7);
    const FontBytes shown = ShownFont(dat);
    for (int p = 0; p < 1024; ++p) {
        // Positions past the end of the screen must come out as empty glyphs.
        std::uint64_t expected = 0;
        if (p < ScreenFileSize) {
            std::memcpy(&expected,
                        &dat[static_cast<std::size_t>(SlotOffset(p / 32 % 4, (p * 7) & 0x7F))], 8);
        }
        ASSERT_EQ(GlyphAtPosition(shown.data(), p), expected) << p;
    }
    // Measured against the very picture that the output shows, there must be no difference in any
    // band.
    EXPECT_EQ(OutputLookDifference(shown, dat, DefaultDisplayColours),
              (std::array<double, BandCount>{}));
}

TEST(LookFit, Trelk2datFitsByTheMetricAndColoursAskedAndTheReportTellsTheGap)
{
    TempDir dir;
    const FontBytes drawn = DitheredPicture(4);
    ExportSet set;
    std::copy(drawn.begin(), drawn.end(), set.font.begin());
    const DisplayColours greys = {RGB(0, 0, 0), RGB(0x55, 0x55, 0x55), RGB(0xAA, 0xAA, 0xAA),
                                  RGB(0xFF, 0xFF, 0xFF)};
    // Pairs the arguments given to the program with the options that should give the same fit
    // directly. The effort is told in thousands on the command line: 20000 there is 20'000'000 in
    // the options.
    const struct
    {
        std::vector<std::string> args;
        FitOptions fit;
        const char *metric;
    } cases[] = {
        {{}, {.target = 40}, "look"},
        {{"--fit-metric", "pixels"}, {.target = 40, .metric = FitMetric::Pixels}, "pixels"},
        {{"--fit-metric=look", "--colours", "000000,#555555,aaaaaa,FFFFFF"},
         {.target = 40, .colours = greys},
         "look"},
        {{"--fit-effort", "20000"}, {.target = 40, .effort = 20'000'000}, "look"},
    };
    int run = 0;
    for (const auto &c : cases) {
        // Each case gets its own base name, so files left by an earlier run cannot pass for its
        // output.
        const std::string base = dir / ("set" + std::to_string(run++));
        SCOPED_TRACE(base);
        set.write(base);
        std::vector<std::string> args = {"-q", "--fit",    "--fitted-set", "-l",
                                         "40", "--report", base + ".json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(base + ".SCR");
        const RunResult result = RunTrelk2dat(args);
        ASSERT_EQ(result.status, 0) << result.err;

        // The fit is repeated here with the expected options, so an argument that was misread
        // shows as a different font.
        const FitResult fit = FitFont(drawn, c.fit);
        const Bytes fitted = ReadBytes(base + ".fitted.FNT");
        // Given both ends of both ranges, the comparison also fails if the fitted file has another
        // length.
        ASSERT_TRUE(std::equal(fit.font.begin(), fit.font.end(), fitted.begin(), fitted.end()));

        const nlohmann::json entry = nlohmann::json::parse(ReadBytes(base + ".json"))["sets"][0];
        EXPECT_EQ(entry.at("metric"), c.metric);
        const std::array<double, BandCount> look =
            PictureLookDifference(drawn.data(), fit.font.data(), c.fit.colours);
        for (int k = 0; k < 4; ++k) {
            const nlohmann::json &charset = entry.at("charsets").at(static_cast<std::size_t>(k));
            const BandFit &band = fit.bands[static_cast<std::size_t>(k)];
            // The tolerance leaves room for a report rounded to one decimal: 12.34 told as 12.3 is
            // off by 0.04.
            EXPECT_NEAR(charset.at("look_difference").get<double>(), look[k], 0.051);
            EXPECT_NEAR(charset.at("fit_cost").get<double>(), band.cost, 0.051);
            EXPECT_NEAR(charset.at("lower_bound").get<double>(), band.lowerBound, 0.051);
            EXPECT_EQ(charset.at("proven"), band.proven);
            // Checked on the reported numbers themselves, so rounding must not lift the bound
            // above the cost.
            EXPECT_LE(charset.at("lower_bound").get<double>(),
                      charset.at("fit_cost").get<double>());
        }
        EXPECT_NEAR(entry.at("look_difference").get<double>(), Total(look), 0.051);
    }
    // Without fitting there is no metric and no bound; the look difference is still told.
    const std::string base = dir / "plain";
    set.write(base);
    // Unfitted, this picture has too many glyphs in its bands, and the program ends with status 3
    // instead of 0. The report must be written all the same.
    ASSERT_EQ(RunTrelk2dat({"-q", "--report", base + ".json", base + ".SCR"}).status, 3);
    const nlohmann::json entry = nlohmann::json::parse(ReadBytes(base + ".json"))["sets"][0];
    EXPECT_TRUE(entry.at("metric").is_null());
    EXPECT_TRUE(entry.at("charsets").at(0).at("lower_bound").is_null());
    EXPECT_TRUE(entry.at("charsets").at(0).at("proven").is_null());
    EXPECT_GT(entry.at("look_difference").get<double>(), 0.0); // bands of over 128 glyphs
}
