// The parts inside the fit: the colour of a mix on every path, the blur of a glyph against the
// blur of a picture, and the steps that refine a band's choice on the screen.

#include "fit/band_work.h"
#include "fit/blur.h"
#include "fit/refine.h"
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t NoBudget = std::numeric_limits<std::int64_t>::max();

} // namespace

TEST(LookColours, EveryMixHasTheSameColourOnEveryPath)
{
    // The plain arithmetic is the reference: every mix of four values (weights summing to 64)
    // must come out the same to the bit on the vector path, in colours light, dark and odd.
    const DisplayColours greys = {RGB(0, 0, 0), RGB(85, 85, 85), RGB(170, 170, 170),
                                  RGB(255, 255, 255)};
    const DisplayColours odd = {RGB(1, 2, 3), RGB(250, 128, 7), RGB(9, 200, 255),
                                RGB(128, 128, 128)};
    int compared = 0;
    for (const DisplayColours &colours : {DefaultDisplayColours, greys, odd}) {
        const LookColours look(colours);
        for (const LookPath path : {LookPath::Best, LookPath::Avx, LookPath::Sse2}) {
            if (!LookPathAvailable(path))
                continue;
            int differing = 0;
            for (std::uint32_t w0 = 0; w0 <= 64; ++w0) {
                for (std::uint32_t w1 = 0; w0 + w1 <= 64; ++w1) {
                    for (std::uint32_t w2 = 0; w0 + w1 + w2 <= 64; ++w2) {
                        const std::uint32_t weights =
                            w0 | w1 << 8 | w2 << 16 | (64 - w0 - w1 - w2) << 24;
                        differing +=
                            look.mixed(weights, path) != look.mixed(weights, LookPath::Plain);
                        ++compared;
                    }
                }
            }
            EXPECT_EQ(differing, 0) << "path " << static_cast<int>(path);
        }
        // A mix of one value is that value's colour: black (1) has no lightness, white (2) all.
        if (colours == DefaultDisplayColours) {
            EXPECT_FLOAT_EQ(look.mixed(64u << 8, LookPath::Plain)[0] + 1.0f, 1.0f);
            EXPECT_NEAR(look.mixed(64u << 16, LookPath::Plain)[0], 1.0f, 1e-3f);
        }
    }
    EXPECT_GE(compared, 3 * 47'905) << "every mix, at least on the best path";
}

TEST(LookBlur, AGlyphOnItsOwnBlursAsAPictureThatRepeatsItsEdges)
{
    // Blur::glyph sees a glyph on its own, its edge pixels standing in for those beyond. In a
    // larger picture whose pixels beyond the glyph repeat its edges, the blur of the picture
    // (mixAround, as the screen's measure takes it) must give each pixel the same colour.
    constexpr int Width = 10, Height = 14, Left = 3, Top = 3;
    const LookColours colours(DefaultDisplayColours);
    Blur glyphBlur(colours), pictureBlur(colours);
    std::mt19937_64 random(3);
    for (int i = 0; i < 200; ++i) {
        // Random glyphs, and glyphs whose edges differ from their inside.
        const std::uint64_t glyph = i % 2 == 0 ? random() : GlyphOf([&](int x, int y) {
            return x == 0 || x == 3 || y == 0 || y == 7 ? static_cast<int>(random() % 4) : 1;
        });
        const std::array<std::uint8_t, GlyphPixels> values = GlyphValues(glyph);
        std::array<Channels, GlyphPixels> blurred;
        glyphBlur.glyph(values.data(), blurred.data());
        std::array<std::uint8_t, Width * Height> picture;
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x)
                picture[static_cast<std::size_t>(y * Width + x)] = static_cast<std::uint8_t>(
                    ValueAt(glyph, std::clamp(x - Left, 0, 3), std::clamp(y - Top, 0, 7)));
        }
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 4; ++x) {
                ASSERT_EQ(blurred[static_cast<std::size_t>(y * 4 + x)],
                          pictureBlur.at(picture.data(), Width, Height, Left + x, Top + y))
                    << "glyph " << i << ", pixel " << x << ", " << y;
            }
        }
    }
}

TEST(LookColours, EveryMixHasAPlaceOfItsOwnAndItsColourThere)
{
    // The table of a run's mixes has one place for each way of parting 64 among the four values;
    // a place holds the mix's colour as the plain arithmetic gives it, and that in whole units.
    const DisplayColours odd = {RGB(1, 2, 3), RGB(250, 128, 7), RGB(9, 200, 255),
                                RGB(128, 128, 128)};
    MixLooks looks(odd);
    const LookColours plain(odd);
    std::vector<int> owner(MixLooks::Mixes, -1);
    int mixes = 0;
    for (std::uint32_t w0 = 0; w0 <= 64; ++w0) {
        for (std::uint32_t w1 = 0; w0 + w1 <= 64; ++w1) {
            for (std::uint32_t w2 = 0; w0 + w1 + w2 <= 64; ++w2) {
                const std::uint32_t weights = w0 | w1 << 8 | w2 << 16 | (64 - w0 - w1 - w2) << 24;
                const int place = MixLooks::placeOf(weights);
                ASSERT_GE(place, 0);
                ASSERT_LT(place, MixLooks::Mixes);
                ASSERT_EQ(owner[static_cast<std::size_t>(place)], -1)
                    << "mixes " << owner[static_cast<std::size_t>(place)] << " and " << weights;
                owner[static_cast<std::size_t>(place)] = static_cast<int>(weights);
                ++mixes;
                if (weights % 7 != 0)
                    continue;
                const MixLook &look = looks.of(weights);
                const Channels colour = plain.mixed(weights, LookPath::Plain);
                ASSERT_EQ(look.oklab, colour) << weights;
                for (std::size_t c = 0; c < 3; ++c)
                    EXPECT_LE(std::abs(look.units[c] - colour[c] * 4096.0f), 0.5f) << weights;
            }
        }
    }
    EXPECT_EQ(mixes, MixLooks::Mixes);
    // The units give the screen's measure of one pixel turned from black to white: 100 a pixel.
    MixLooks start(DefaultDisplayColours);
    EXPECT_NEAR(
        static_cast<double>(UnitsDistance(start.of(64u << 8).units, start.of(64u << 16).units)) *
            ScreenLook::UnitDifference,
        100.0, 1.0);
}

TEST(LookBlur, AMixWeighsItsNeighboursWithTheEdgePixelsStandingInBeyond)
{
    // Every mix of a picture against the blur's weights applied one neighbour at a time, the
    // picture's edge pixels standing in for those beyond: at the edges, at the corners and
    // inside, where no neighbour is clipped.
    constexpr int Width = 9, Height = 11;
    std::mt19937 random(5);
    std::array<std::uint8_t, Width * Height> values;
    for (std::uint8_t &value : values)
        value = static_cast<std::uint8_t>(random() % 4);
    const auto valueAt = [&](int x, int y) {
        return values[static_cast<std::size_t>(std::clamp(y, 0, Height - 1) * Width +
                                               std::clamp(x, 0, Width - 1))];
    };
    for (int y = 0; y < Height; ++y) {
        std::array<std::uint32_t, Width> across{};
        Blur::acrossRow(&values[static_cast<std::size_t>(y * Width)], Width, -1, Width,
                        across.data());
        for (int x = 0; x < Width; ++x) {
            std::uint32_t row = 0, around = 0;
            for (int dx = -1; dx <= 1; ++dx)
                row += static_cast<std::uint32_t>(Blur::Across[static_cast<std::size_t>(dx + 1)])
                       << 8 * valueAt(x + dx, y);
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    around +=
                        static_cast<std::uint32_t>(Blur::Down[static_cast<std::size_t>(dy + 2)] *
                                                   Blur::Across[static_cast<std::size_t>(dx + 1)])
                        << 8 * valueAt(x + dx, y + dy);
                }
            }
            EXPECT_EQ(across[static_cast<std::size_t>(x)], row) << x << ", " << y;
            EXPECT_EQ(Blur::mixAround(values.data(), Width, Height, x, y), around)
                << x << ", " << y;
        }
    }
}

TEST(FitRefinement, APictureWhereOnlyASwapOfAKeptGlyphComesCloser)
{
    // Band 0 keeps a flat white glyph drawn once and flat black, which all the rest is shown
    // as: twenty positions of a white bar (and of the bar with one pixel off) show black. No
    // other glyph kept serves the bars better, the black group would lose more than it gains
    // by giving its place to a bar, and its majority glyph is black: only a swap of the white
    // glyph for a bar comes closer.
    const std::uint64_t black = GlyphOf([](int, int) { return 1; });
    const std::uint64_t white = GlyphOf([](int, int) { return 2; });
    const std::uint64_t bar = GlyphOf([](int, int y) { return y == 3 || y == 4 ? 2 : 1; });
    const std::uint64_t barOff = bar ^ std::uint64_t{1} << (8 * 3 + 6); // one pixel red
    FontBytes font{};
    for (int p = 0; p < ScreenRows * ScreenColumns + 2 * ScreenColumns; ++p)
        SetGlyphAtPosition(font.data(), p, black);
    SetGlyphAtPosition(font.data(), ScreenIndex(0, 0), white);
    for (int column = 0; column < 10; ++column) {
        SetGlyphAtPosition(font.data(), ScreenIndex(8, column), bar);
        SetGlyphAtPosition(font.data(), ScreenIndex(12, column), barOff);
    }
    BandWork work(font, 0);
    ASSERT_EQ(work.band.count, 4);
    const std::vector<std::uint64_t> glyphs(work.band.glyph(), work.band.glyph() + 4);
    ASSERT_EQ(glyphs, (std::vector<std::uint64_t>{white, black, bar, barOff}));
    work.table.resize(16);
    work.unit = GlyphLooks(DefaultDisplayColours).fillTable(glyphs.data(), 4, 2, work.table.data());
    work.fitted = true;
    work.assignment = {0, 1, 1, 1};

    ScreenLook look(font.data(), DefaultDisplayColours);
    ShowBand(work, 0, look);
    std::vector<int> band;
    for (const BandWork::Glyph &glyph : work.glyphs)
        band.insert(band.end(), glyph.positions.begin(), glyph.positions.end());
    ASSERT_EQ(band.size(), 8u * ScreenColumns);
    const std::int64_t before = look.around(band.data(), static_cast<int>(band.size()));

    const struct
    {
        const char *name;
        void (*step)(BandWork &, ScreenLook &, std::int64_t);
    } others[] = {
        {"reassign", ReassignMerged}, {"exchange", ExchangeKept}, {"made glyphs", MakeForGroups}};
    for (const auto &other : others) {
        SCOPED_TRACE(other.name);
        other.step(work, look, NoBudget);
        EXPECT_EQ(work.assignment, (std::vector<int>{0, 1, 1, 1}));
        EXPECT_FALSE(work.glyphs[1].made.has_value());
        EXPECT_EQ(look.around(band.data(), static_cast<int>(band.size())), before);
    }

    SwapKept(work, look, NoBudget);
    EXPECT_LT(look.around(band.data(), static_cast<int>(band.size())), before);
    const std::vector<int> kept = work.keptGlyphs();
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), 0) == kept.end()) << "white given up";
    EXPECT_TRUE(work.assignment[2] == 2 || work.assignment[3] == 3) << "a bar kept";
    EXPECT_EQ(work.assignment[2], work.assignment[3]) << "both bars shown alike";
    // The screen shows the band's new choice, as a screen worked out afresh does.
    ScreenLook fresh(font.data(), DefaultDisplayColours);
    for (int i = 0; i < BandPositions; ++i) {
        const int p = BandGlyphs::screenIndex(0, i);
        if (p < ScreenFileSize)
            fresh.show(p, glyphs[static_cast<std::size_t>(work.assignment[work.band.indexAt[i]])]);
    }
    EXPECT_EQ(fresh.around(band.data(), static_cast<int>(band.size())),
              look.around(band.data(), static_cast<int>(band.size())));
}
