// The difference picture marks exactly the pixels that NAME.dat shows otherwise than the
// drawing, told by decoding NAME.dat itself; the worst cell is a changed one, and the cells'
// look differences add up to the screen's.

#include "conversion/cell_looks.h"
#include "conversion/set_conversion.h"
#include "graphics/canvas.h"
#include "preview/difference_picture.h"
#include "test_support.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

FontBytes FontOf(const Bytes &bytes)
{
    FontBytes font;
    std::copy(bytes.begin(), bytes.end(), font.begin());
    return font;
}

/// A set of random glyphs drawn from a pool of distinct[k] per band, some of which differ in
/// a pixel or two from another, so that a fit has near glyphs to merge.
ExportSet RandomSet(std::mt19937 &random, std::array<int, 4> distinct)
{
    ExportSet set;
    for (int k = 0; k < 4; ++k) {
        std::vector<std::uint64_t> pool;
        for (int i = 0; i < distinct[static_cast<std::size_t>(k)]; ++i) {
            std::uint64_t glyph = (static_cast<std::uint64_t>(random()) << 32) | random();
            if (i > 0 && random() % 2 == 0) // a near copy of an earlier glyph
                glyph = pool[random() % pool.size()] ^ (std::uint64_t{1} << (random() % 64));
            if (std::find(pool.begin(), pool.end(), glyph) == pool.end())
                pool.push_back(glyph);
        }
        int n = 0;
        for (int row = k; row < 32; row += 4) {
            for (int c = 0; c < 32; ++c, ++n) {
                // Every glyph of the pool at least once, then at random.
                const std::size_t i = n < static_cast<int>(pool.size())
                                          ? static_cast<std::size_t>(n)
                                          : random() % pool.size();
                set.setGlyph(row, c, pool[i]);
            }
        }
    }
    for (Byte &b : set.screen)
        b = static_cast<Byte>(random());
    return set;
}

struct Case
{
    const char *name;
    std::array<int, 4> distinct;
    int extraGlyphs;
    std::optional<FitMetric> fit; // none: converted as drawn
    int target = 0;
    int keptCells = 0; // cells kept, at random
};

/// Checks picture against what decoding dat and the drawing say, pixel by pixel.
void ExpectDifferencePicture(const TCanvas &picture, const Bytes &dat, const Bytes &drawn,
                             const DisplayColours &colours, TColor mark,
                             const std::vector<ScreenPosition> &kept)
{
    std::vector<bool> border(256 * 240, false);
    for (const ScreenPosition &cell : kept) {
        for (int i = 0; i < 8; ++i) {
            const int left = cell.column * 8, top = cell.row * 8;
            for (const auto &[x, y] : {std::pair{left + i, top}, std::pair{left + i, top + 7},
                                       std::pair{left, top + i}, std::pair{left + 7, top + i}})
                border[static_cast<std::size_t>(y * 256 + x)] = true;
        }
    }
    int wrong = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int drawnValue = InputPixel(drawn, x / 2, y);
            const bool changed = DecodedPixel(dat, x / 2, y) != drawnValue;
            const TColor expected =
                changed ? mark
                : border[static_cast<std::size_t>(y * 256 + x)]
                    ? KeptOutlineColour(mark)
                    : FadedColour(colours[static_cast<std::size_t>(drawnValue)]);
            if (picture.Pixel(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ")" << (changed ? " changed" : "");
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace

TEST(DifferencePicture, MarksExactlyThePixelsThatNameDatShowsOtherwise)
{
    const Case cases[] = {
        {"nothing changed", {40, 60, 1, 96 - 10}, 10, {}},
        {"over 128 glyphs, no fit", {200, 129, 256, 20}, 10, {}},
        {"extra glyphs over the picture", {90, 20, 128, 5}, 60, {}},
        {"fit by pixels", {120, 200, 50, 256}, 10, FitMetric::Pixels, 40},
        {"fit by pixels, kept cells", {120, 200, 50, 256}, 10, FitMetric::Pixels, 30, 40},
        {"kept cells over the target", {256, 256, 256, 256}, 20, FitMetric::Pixels, 8, 300},
        {"fit by look, kept cells", {70, 100, 30, 130}, 10, FitMetric::Look, 40, 12},
    };
    const DisplayColours colours[] = {DefaultDisplayColours,
                                      {RGB(255, 0, 255), RGB(0, 255, 0), clNavy, clYellow}};
    std::mt19937 random(30);
    for (const Case &c : cases) {
        for (const DisplayColours &palette : colours) {
            SCOPED_TRACE(c.name);
            const ExportSet set = RandomSet(random, c.distinct);
            ConversionOptions options;
            options.extraGlyphs = c.extraGlyphs;
            options.colours = palette;
            std::vector<ScreenPosition> kept;
            for (int i = 0; i < c.keptCells; ++i)
                kept.push_back({static_cast<int>(random() % 30), static_cast<int>(random() % 32)});
            std::sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
                return ScreenIndex(a.row, a.column) < ScreenIndex(b.row, b.column);
            });
            kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
            if (c.fit) {
                options.fit = FitOptions{.target = c.target,
                                         .metric = *c.fit,
                                         .colours = palette,
                                         .effort = 20'000,
                                         .keep = kept};
            }
            ExtraFontBytes extraFont{};
            for (std::size_t i = 0; i < extraFont.size(); ++i)
                extraFont[i] = static_cast<std::uint8_t>(random());
            const ExportSetBytes bytes{FontOf(set.font), {}, {}};
            const SetConversion conversion = ConvertSet(bytes, extraFont, options);
            const Bytes dat(conversion.dat.begin(), conversion.dat.end());

            const PixelChanges changes = ChangedPixels(bytes.font, conversion.dat);
            int marked = 0;
            for (const std::uint32_t cell : changes)
                marked += std::popcount(cell);
            EXPECT_EQ(marked, conversion.changes.changedPixels);
            if (std::string(c.name) == "nothing changed")
                EXPECT_EQ(marked, 0);
            else
                EXPECT_GT(marked, 0);

            const TColor mark = DefaultMarkingColour(palette);
            TCanvas picture(256, 240);
            DrawDifferencePicture(picture, bytes.font, changes, palette, mark, kept);
            ExpectDifferencePicture(picture, dat, set.font, palette, mark, kept);

            // Each band's worst cell is a cell of that band that changed, and only a band
            // with a change has one.
            for (int k = 0; k < 4; ++k) {
                const WorstCell &worst = conversion.worstCells[static_cast<std::size_t>(k)];
                bool bandChanged = false;
                for (int p = 0; p < ScreenFileSize; ++p)
                    bandChanged = bandChanged || (p / 32 % 4 == k && changes[std::size_t(p)] != 0);
                EXPECT_EQ(worst.found(), bandChanged) << "band " << k;
                if (worst.found()) {
                    EXPECT_EQ(worst.p / 32 % 4, k);
                    EXPECT_NE(changes[static_cast<std::size_t>(worst.p)], 0u);
                }
            }
        }
    }
}

TEST(DifferencePicture, MarkingColourIsNoColourOfThePictureNorOneOfThemFaded)
{
    const TColor magenta = RGB(255, 0, 255), green = RGB(0, 255, 0), cyan = RGB(0, 255, 255),
                 orange = RGB(255, 128, 0), yellow = RGB(255, 255, 0);
    const struct
    {
        DisplayColours colours;
        TColor expected;
    } defaults[] = {
        {DefaultDisplayColours, magenta},         {{clBlack, magenta, clWhite, clRed}, green},
        {{green, clBlack, magenta, clRed}, cyan}, {{cyan, green, magenta, clRed}, orange},
        {{cyan, green, magenta, orange}, yellow},
    };
    for (const auto &c : defaults) {
        EXPECT_EQ(DefaultMarkingColour(c.colours), c.expected);
        EXPECT_TRUE(MarkingColourUsable(c.expected, c.colours));
        EXPECT_NE(KeptOutlineColour(c.expected), c.expected);
        for (const TColor colour : c.colours)
            EXPECT_NE(FadedColour(colour), KeptOutlineColour(c.expected));
    }
    // Halfway toward grey, channel by channel.
    EXPECT_EQ(FadedColour(clBlack), RGB(64, 64, 64));
    EXPECT_EQ(FadedColour(clWhite), RGB(191, 191, 191));
    EXPECT_EQ(FadedColour(RGB(0, 128, 255)), RGB(64, 128, 191));

    const DisplayColours colours = DefaultDisplayColours;
    EXPECT_FALSE(MarkingColourUsable(clRed, colours));
    EXPECT_FALSE(MarkingColourUsable(FadedColour(clBlue), colours));
    EXPECT_FALSE(MarkingColourUsable(RGB(64, 64, 64), colours)) << "black faded";
    EXPECT_TRUE(MarkingColourUsable(RGB(65, 64, 64), colours));
    EXPECT_TRUE(MarkingColourUsable(clLime, colours));
}

TEST(DifferencePicture, MarkedRunsJoinNeighbouringChangedPixelsOfALine)
{
    PixelChanges changes{};
    changes[0] = 0b0011u;                         // line 0: pixels 0 and 1 of cell (0,0)
    changes[1] = 0b0001u | 0b1000u << 28;         // line 0: pixel 4 (its first); line 7: pixel 7
    changes[ScreenIndex(29, 31)] = 0b1000u << 28; // the last pixel of the screen
    const std::vector<MarkedRun> expected = {{0, 0, 4}, {8, 0, 2}, {14, 7, 2}, {254, 239, 2}};
    EXPECT_EQ(MarkedRuns(changes), expected);
    // Across a cell's edge, one run.
    changes = {};
    changes[0] = 0b1000u;
    changes[1] = 0b0001u;
    EXPECT_EQ(MarkedRuns(changes), (std::vector<MarkedRun>{{6, 0, 4}}));
}

TEST(CellLooks, TheCellsAddUpToTheScreenAndTheWorstIsTheMostChanged)
{
    // Band 1 changed in a whole cell and in one pixel of another, band 2 in one pixel.
    const FontBytes drawn = FontOf(PooledSet({10, 10, 10, 10}).font);
    FontBytes shown = drawn;
    const auto change = [&](int row, int column, std::uint64_t bits) {
        std::uint64_t glyph;
        const auto at = static_cast<std::size_t>(8 * ScreenIndex(row, column));
        std::memcpy(&glyph, &shown[at], 8);
        glyph ^= bits;
        std::memcpy(&shown[at], &glyph, 8);
    };
    change(5, 7, ~std::uint64_t{0});
    change(9, 20, 1);
    change(10, 3, 3);
    // The NAME.dat of the changed picture shows it as it is: its bands have few glyphs.
    const SetConversion converted = ConvertSet({shown, {}, {}}, {}, {});
    const OutputChanges changes = CompareWithOutput(drawn, drawn, converted.dat, StartExtraGlyphs);
    ASSERT_EQ(changes.changedPixels, 32 + 1 + 1);

    const DisplayColours colours = DefaultDisplayColours;
    const std::array<WorstCell, BandCount> worst =
        WorstCells(drawn, converted.dat, changes, colours);
    EXPECT_FALSE(worst[0].found());
    EXPECT_EQ(worst[1].p, ScreenIndex(5, 7));
    EXPECT_EQ(worst[2].p, ScreenIndex(10, 3));
    EXPECT_FALSE(worst[3].found());
    EXPECT_EQ(WorstOf(worst).p, ScreenIndex(5, 7));

    // Over every cell, the cells' differences are the screen's: a cell's share of itself is
    // on the scale of the screen's share.
    ScreenLook look(drawn.data(), colours);
    for (int p = 0; p < ScreenFileSize; ++p) {
        std::uint64_t glyph;
        std::memcpy(&glyph, &shown[static_cast<std::size_t>(8 * p)], 8);
        look.show(p, glyph);
    }
    std::int64_t cells = 0;
    for (int p = 0; p < ScreenFileSize; ++p)
        cells += look.inCell(p);
    const std::array<double, BandCount> bands =
        PictureLookDifference(drawn.data(), shown.data(), colours);
    const double screen = bands[0] + bands[1] + bands[2] + bands[3];
    EXPECT_NEAR(static_cast<double>(cells) * ScreenLook::UnitDifference, screen, screen * 1e-3);
    EXPECT_NEAR(CellLookShare(screen) / ScreenFileSize, LookShare(screen), 1e-12);
    EXPECT_GT(worst[1].difference, 0.0);
    // Neighbours of the changed cell see it through the blur, but less than it sees itself.
    EXPECT_GT(look.inCell(ScreenIndex(5, 8)), 0);
    EXPECT_GT(worst[1].difference,
              4 * static_cast<double>(look.inCell(ScreenIndex(5, 8))) * ScreenLook::UnitDifference);
}
