#include "core/input_files.h"
#include "conversion/set_conversion.h"
#include "core/work_store.h"
#include "test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

/// A random picture whose bands use up to maxDistinct[k] different glyphs each.
ExportSet RandomSet(std::mt19937 &random, const std::array<int, 4> &maxDistinct)
{
    ExportSet set;
    for (int k = 0; k < 4; ++k) {
        std::uniform_int_distribution<int> pick(0, maxDistinct[static_cast<std::size_t>(k)] - 1);
        // The glyph pool of a band: random pixels, sometimes just one pixel apart.
        std::vector<std::uint64_t> pool;
        std::uint64_t glyph = random() | std::uint64_t{random()} << 32;
        for (int n = 0; n < maxDistinct[static_cast<std::size_t>(k)]; ++n) {
            glyph = n % 3 == 0 ? (random() | std::uint64_t{random()} << 32)
                               : glyph ^ std::uint64_t{1} << (random() % 64);
            pool.push_back(glyph);
        }
        for (int row = k; row < 32; row += 4)
            for (int c = 0; c < 32; ++c)
                set.setGlyph(row, c, pool[static_cast<std::size_t>(pick(random))]);
    }
    for (auto &b : set.screen)
        b = static_cast<std::uint8_t>(random());
    for (auto &b : set.colours)
        b = static_cast<std::uint8_t>(random());
    return set;
}

/// The number of 2-bit pixels in which two glyphs differ.
int DifferingPixels(std::uint64_t a, std::uint64_t b)
{
    int differing = 0;
    for (int px = 0; px < 32; ++px)
        differing += ((a ^ b) >> (2 * px) & 3) != 0;
    return differing;
}

/// The picture that the output should show, worked out plainly: in each band the first 128
/// distinct glyphs, in order of first occurrence, have slots and show as they are; any other
/// glyph shows as the stored glyph that differs from it in the fewest pixels, the one stored
/// first among equally near ones. Also gives each band's number of distinct glyphs.
ExportSet ExpectedPicture(const ExportSet &set, std::array<int, 4> &distinct)
{
    ExportSet expected = set;
    for (int k = 0; k < 4; ++k) {
        std::vector<std::uint64_t> seen;
        for (int row = k; row < 32; row += 4)
            for (int c = 0; c < 32; ++c)
                if (std::find(seen.begin(), seen.end(), set.glyphAt(row, c)) == seen.end())
                    seen.push_back(set.glyphAt(row, c));
        distinct[static_cast<std::size_t>(k)] = static_cast<int>(seen.size());
        const std::vector<std::uint64_t> stored(seen.begin(),
                                                seen.begin() + std::min<int>(128, seen.size()));
        for (int row = k; row < 32; row += 4) {
            for (int c = 0; c < 32; ++c) {
                const std::uint64_t glyph = set.glyphAt(row, c);
                std::uint64_t nearest = stored[0];
                for (const std::uint64_t candidate : stored) {
                    if (DifferingPixels(candidate, glyph) < DifferingPixels(nearest, glyph))
                        nearest = candidate;
                }
                expected.setGlyph(row, c, nearest);
            }
        }
    }
    return expected;
}

class RoundTripTest : public StoreTest
{
protected:
    TempDir dir;

    /// The set written to files, loaded and converted: NAME.dat and the counts.
    std::pair<Bytes, UsedCounts> convert(const ExportSet &set, int extra)
    {
        set.write(dir / "set");
        EXPECT_TRUE(LoadInputSet(dir / "set.FNT", {}, {}).ok());
        const SetConversion conversion =
            ConvertSet(StoredSet(), Store.ExtraFont, ConversionOptions{extra, std::nullopt});
        return {Bytes(conversion.dat.begin(), conversion.dat.end()), conversion.used};
    }
};

} // namespace

TEST_F(RoundTripTest, TheWrittenFileShowsEveryBandsStoredGlyphsAndTheNearestOfTheRest)
{
    std::mt19937 random(20261216);
    for (int round = 0; round < 50; ++round) {
        // Bands that fit their slots, up to exactly 128 glyphs; then bands beyond them.
        const std::array<int, 4> pools =
            round < 40 ? std::array<int, 4>{1 + round * 3 % 128, 40, 128 - round % 7, 2 + round}
                       : std::array<int, 4>{256, 129, 200, 60};
        const ExportSet set = RandomSet(random, pools);
        const auto [file, used] = convert(set, 0);
        ASSERT_EQ(file.size(), 5206u);
        std::array<int, 4> distinct{};
        const ExportSet expected = ExpectedPicture(set, distinct);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 128; ++x)
                ASSERT_EQ(DecodedPixel(file, x, y), InputPixel(expected.font, x, y))
                    << "round " << round << " x " << x << " y " << y;
        for (int i = 0; i < 960; ++i)
            ASSERT_EQ(file[static_cast<std::size_t>(4096 + i)] & 0x80,
                      set.screen[static_cast<std::size_t>(i)] & 0x80);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(used[static_cast<std::size_t>(k)], distinct[static_cast<std::size_t>(k)]);
        if (round >= 40) {
            EXPECT_GT(distinct[0], 128);
            EXPECT_GT(distinct[2], 128);
        }
    }
}
