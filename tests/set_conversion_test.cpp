// The one conversion of a set against the store's steps that the window's conversion button
// runs: the same bytes, with or without a fit, and every step safe to run again.

#include "app/conversion.h"
#include "core/glyph_dedup.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "conversion/set_conversion.h"
#include "core/work_store.h"
#include "graphics/canvas.h"
#include "preview/screen_previews.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <random>

namespace {

/// A pooled set with a random screen (bit 7 anywhere) and colour tables.
ExportSet RandomisedSet(std::array<int, 4> distinct, unsigned seed)
{
    // Only the screen and the colours are random here. The standard fixes what mt19937 yields for
    // a seed, so a failing case can be repeated, as long as the screen is filled before the
    // colours.
    ExportSet set = PooledSet(distinct);
    std::mt19937 random(seed);
    for (std::uint8_t &b : set.screen)
        b = static_cast<std::uint8_t>(random());
    for (std::uint8_t &b : set.colours)
        b = static_cast<std::uint8_t>(random());
    return set;
}

// Byte i is i * 7 + 3 cut to eight bits: 3, 10, 17 and so on. As 7 is odd, the values repeat only
// after 256 bytes, so a glyph copied from a nearby wrong offset does not match.
ExtraFontBytes NumberedExtraFont()
{
    ExtraFontBytes font{};
    for (std::size_t i = 0; i < font.size(); ++i)
        font[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return font;
}

class SetConversionTest : public StoreTest
{
protected:
    TempDir dir;

    /// Writes set and loads it, with an extra font, into the store.
    void load(const ExportSet &set)
    {
        // The base name gets its three extensions in write, and the loader is given the .SCR
        // alone. The function returns void because ASSERT_TRUE needs that.
        set.write(dir / "set");
        ASSERT_TRUE(LoadInputSet(dir / "set.SCR", {}, {}).ok());
        Store.ExtraFont = NumberedExtraFont();
    }
};

} // namespace

TEST_F(SetConversionTest, TheWindowsStepsWriteTheBytesOfTheOneConversion)
{
    struct Case
    {
        const char *what;
        std::array<int, 4> distinct;
        int extraGlyphs;
        std::optional<FitOptions> fit;
    };
    // A charset has 128 codes. With 40 extra glyphs, bands of 120, 96 and 100 glyphs come to 160,
    // 136 and 140, so extra and used glyphs must share slots; the band of 20 has room for both.
    const Case cases[] = {
        {"few glyphs, the start values", {3, 40, 1, 86}, 10, {}},
        {"extra glyphs over used slots", {120, 96, 100, 20}, 40, {}},
        {"bands beyond 128 glyphs", {256, 129, 200, 60}, 10, {}},
        {"every slot an extra glyph", {5, 5, 5, 5}, 128, {}},
        {"fitted to the limit", {200, 256, 120, 30}, 10, FitOptions{FitTarget(86, 10)}},
        {"fitted hard, no extra glyphs", {256, 256, 256, 256}, 0, FitOptions{12}},
    };
    unsigned seed = 1;
    // The seeds run from 2 to 7, one a case, and each round writes over the set files of the round
    // before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load(RandomisedSet(c.distinct, ++seed));
        const FontBytes drawing = Store.InputCharsets;
        const ConversionOptions options{c.extraGlyphs, c.fit};
        const SetConversion one = ConvertSet(StoredSet(), Store.ExtraFont, options);

        TCanvas preview(256, 240);
        const ConversionResult window =
            ConvertLoadedSet(dir / "set.SCR", options, preview, std::string());

        ASSERT_EQ(window.writeError, "");
        const Bytes written = ReadBytes(dir / "set.dat");
        EXPECT_EQ(written, Bytes(one.dat.begin(), one.dat.end()));
        EXPECT_EQ(window.dat, one.dat);
        EXPECT_EQ(OutputFileContent(), one.dat);
        EXPECT_EQ(Store.UsedCount, one.used);
        EXPECT_EQ(window.used, one.used);
        EXPECT_EQ(window.changes.cells, one.changes.cells);
        EXPECT_EQ(window.changes.changedPixels, one.changes.changedPixels);
        EXPECT_EQ(window.fit.has_value(), c.fit.has_value());
        EXPECT_EQ(Store.InputCharsets, drawing); // the store keeps the drawing

        // The preview shows the charsets as built, before the fill and the extra glyphs.
        Store.OutputCharsets = one.built.charsets;
        Store.OutputScreen = one.built.codes;
        TCanvas built(256, 240);
        // The canvas is the only argument: what to draw comes from the store, where the two lines
        // above put it. They replace the finished output there, so this has to follow the checks
        // on the store.
        DrawOutputScreen(built);
        EXPECT_TRUE(std::equal(preview.Bits(), preview.Bits() + 256 * 240, built.Bits()));
    }
}

TEST_F(SetConversionTest, EveryStepMayRunAgainAndLeavesTheSame)
{
    load(RandomisedSet({256, 90, 100, 7}, 42));
    const SetConversion one = ConvertSet(StoredSet(), Store.ExtraFont, {10, {}});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // From the second round on, this starts from a store already finished and assembled, so
        // the step must replace its whole result. The checks come before FinishCharsets because
        // one.built is the state before the fill and the extra glyphs.
        BuildCharsets();
        BuildCharsets();
        EXPECT_EQ(Store.OutputCharsets, one.built.charsets);
        EXPECT_EQ(Store.OutputScreen, one.built.codes);
        FinishCharsets(10);
        FinishCharsets(10);
        AssembleOutput();
        AssembleOutput(); // bit 7 comes from the input screen, not from the last call
        EXPECT_EQ(OutputFileContent(), one.dat);
        ASSERT_EQ(WriteOutputFile(dir / "set.SCR"), "");
        ASSERT_EQ(WriteOutputFile(dir / "set.SCR"), "");
        EXPECT_EQ(ReadBytes(dir / "set.dat"), Bytes(one.dat.begin(), one.dat.end()));
    }
}

TEST_F(SetConversionTest, TheOneConversionLeavesTheStoreAloneAndRepeatsItself)
{
    load(RandomisedSet({256, 256, 40, 129}, 7));
    const WorkStore before = Store;
    const ConversionOptions options{10, FitOptions{50}};
    const SetConversion first = ConvertSet(StoredSet(), Store.ExtraFont, options);
    const SetConversion second = ConvertSet(StoredSet(), Store.ExtraFont, options);
    EXPECT_EQ(first.dat, second.dat);
    // Both fits are present because the options ask for one; reading through an empty optional
    // would be undefined.
    EXPECT_EQ(first.fit->font, second.fit->font);
    EXPECT_EQ(Store.OutputCharsets, before.OutputCharsets);
    EXPECT_EQ(Store.OutputScreen, before.OutputScreen);
    EXPECT_EQ(Store.UsedCount, before.UsedCount);
    EXPECT_EQ(Store.InputCharsets, before.InputCharsets);
    // A fit to 50 glyphs a band: the drawn counts stay as drawn, the used ones within it.
    EXPECT_EQ(first.distinct, (UsedCounts{256, 256, 40, 129}));
    // Each count is the smaller of the drawn one and 50: 256, 256 and 129 come down to 50, while
    // 40 is already below it and stays.
    EXPECT_EQ(first.used, (UsedCounts{50, 50, 40, 50}));
}

TEST_F(SetConversionTest, WithoutTheLookDifferenceEverythingElseIsTheSame)
{
    load(RandomisedSet({256, 200, 40, 129}, 11));
    ConversionOptions options{10, {}};
    const SetConversion told = ConvertSet(StoredSet(), Store.ExtraFont, options);
    options.lookDifference = false;
    const SetConversion untold = ConvertSet(StoredSet(), Store.ExtraFont, options);
    // Band 0 has 256 glyphs for 128 codes, so at least half of them have to be replaced, which
    // must show as a difference.
    EXPECT_GT(told.lookDifference[0], 0.0);
    EXPECT_EQ(untold.lookDifference, (std::array<double, BandCount>{}));
    EXPECT_EQ(untold.dat, told.dat);
    EXPECT_EQ(untold.used, told.used);
    EXPECT_EQ(untold.changes.bandChangedPixels, told.changes.bandChangedPixels);
}
