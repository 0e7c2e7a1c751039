#include "core/glyph_dedup.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <random>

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

class RoundTripTest : public StoreTest
{
protected:
    TempDir dir;

    Bytes convert(const ExportSet &set, int extra)
    {
        set.write(dir / "set");
        LoadInputSet(dir / "set.FNT", {}, {});
        EXPECT_TRUE(Store.ColoursLoaded);
        BuildCharsets();
        FinishCharsets(extra);
        EXPECT_EQ(WriteOutputFile(dir / "set.FNT"), "");
        return ReadBytes(dir / "set.dat");
    }
};

} // namespace

TEST_F(RoundTripTest, TheWrittenFileShowsTheInputPictureWhereEveryBandFitsItsSlots)
{
    std::mt19937 random(20261216);
    for (int round = 0; round < 40; ++round) {
        const std::array<int, 4> distinct = {1 + round * 3 % 128, 40, 128 - round % 7, 2 + round};
        const ExportSet set = RandomSet(random, distinct);
        const Bytes file = convert(set, 0);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 128; ++x)
                ASSERT_EQ(DecodedPixel(file, x, y), InputPixel(set.font, x, y))
                    << "round " << round << " x " << x << " y " << y;
        for (int i = 0; i < 960; ++i)
            ASSERT_EQ(file[static_cast<std::size_t>(4096 + i)] & 0x80,
                      set.screen[static_cast<std::size_t>(i)] & 0x80);
    }
}

TEST_F(RoundTripTest, BandsBeyond128GlyphsKeepEveryGlyphThatHasASlot)
{
    std::mt19937 random(7);
    for (int round = 0; round < 10; ++round) {
        const ExportSet set = RandomSet(random, {256, 129, 200, 60});
        const Bytes file = convert(set, 0);
        ASSERT_EQ(file.size(), 5206u);
        for (int k = 0; k < 4; ++k) {
            // Every position whose glyph kept a slot shows it exactly.
            for (int row = k; row < 30; row += 4) {
                for (int c = 0; c < 32; ++c) {
                    if (TookNearestGlyph(row * 32 + c))
                        continue;
                    for (int y = row * 8; y < row * 8 + 8; ++y)
                        for (int x = c * 4; x < c * 4 + 4; ++x)
                            ASSERT_EQ(DecodedPixel(file, x, y), InputPixel(set.font, x, y));
                }
            }
        }
        EXPECT_GT(Store.UsedCount[0], 128);
        EXPECT_GT(Store.UsedCount[1], 100);
        EXPECT_LE(Store.UsedCount[3], 60);
    }
}
