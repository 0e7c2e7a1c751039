#include "core/glyph_dedup.h"
#include "core/nearest_slots.h"
#include "conversion/set_conversion.h"
#include "core/slot_search.h"
#include "core/work_store.h"
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

class BuildCharsetsTest : public StoreTest
{
protected:
    ExportSet set;

    void build()
    {
        std::copy(set.font.begin(), set.font.end(), Store.InputCharsets.begin());
        BuildCharsets();
    }
    int code(int row, int column) const { return Store.OutputScreen[row * 32 + column]; }
    /// Whether position (row, column) shows another glyph than the drawn one.
    bool showsAnotherGlyph(int row, int column) const
    {
        return SlotGlyph(row % 4, code(row, column)) != set.glyphAt(row, column);
    }
    /// Fills every position of band k with glyphs numbered from first, distinct where distinct.
    void fillBand(int k, std::uint32_t first, int distinct)
    {
        int n = 0;
        for (int row = k; row < 32; row += 4)
            for (int c = 0; c < 32; ++c, ++n)
                set.setGlyph(row, c,
                             NumberedGlyph(first + static_cast<std::uint32_t>(n % distinct)));
    }
};

} // namespace

TEST_F(BuildCharsetsTest, OneGlyphEverywhereTakesSlotZeroOfEveryCharset)
{
    for (int row = 0; row < 32; ++row)
        for (int c = 0; c < 32; ++c)
            set.setGlyph(row, c, NumberedGlyph(7));
    build();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Store.UsedCount[k], 1);
        EXPECT_EQ(SlotGlyph(k, 0), NumberedGlyph(7));
    }
    EXPECT_TRUE(std::all_of(Store.OutputScreen.begin(), Store.OutputScreen.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

TEST_F(BuildCharsetsTest, SlotsFollowFirstOccurrenceBandByBand)
{
    // Band 1 scans row 1 before row 5: the glyph at (1, 31) comes before the one at (5, 0).
    set.setGlyph(5, 0, NumberedGlyph(100));
    set.setGlyph(1, 31, NumberedGlyph(200));
    set.setGlyph(9, 3, NumberedGlyph(100));
    // A glyph of rows 0 and 1 takes a slot in charset 0 and another in charset 1.
    set.setGlyph(0, 4, NumberedGlyph(300));
    set.setGlyph(1, 4, NumberedGlyph(300));
    // Glyphs that differ in one bit are different glyphs.
    set.setGlyph(0, 5, NumberedGlyph(300) ^ 1);
    build();

    EXPECT_EQ(Store.UsedCount[1], 4); // empty glyph, 300, 200, 100
    EXPECT_EQ(code(1, 0), 0);
    EXPECT_EQ(code(1, 4), 1);
    EXPECT_EQ(code(1, 31), 2);
    EXPECT_EQ(code(5, 0), 3);
    EXPECT_EQ(code(9, 3), 3);
    EXPECT_EQ(SlotGlyph(1, 3), NumberedGlyph(100));

    EXPECT_EQ(Store.UsedCount[0], 3);
    EXPECT_EQ(code(0, 4), 1);
    EXPECT_EQ(code(0, 5), 2);
    EXPECT_EQ(SlotGlyph(0, 1), NumberedGlyph(300));
    EXPECT_EQ(SlotGlyph(0, 2), NumberedGlyph(300) ^ 1);
    EXPECT_EQ(Store.UsedCount[2], 1);
    EXPECT_EQ(Store.UsedCount[3], 1);
}

TEST_F(BuildCharsetsTest, RowsThirtyAndThirtyOneCountInCharsetsTwoAndThree)
{
    set.setGlyph(30, 9, NumberedGlyph(1));
    set.setGlyph(31, 31, NumberedGlyph(2));
    build();
    EXPECT_EQ(Store.UsedCount[2], 2);
    EXPECT_EQ(Store.UsedCount[3], 2);
    EXPECT_EQ(code(30, 9), 1);
    EXPECT_EQ(code(31, 31), 1);
    EXPECT_EQ(SlotGlyph(2, 1), NumberedGlyph(1));
    EXPECT_EQ(SlotGlyph(3, 1), NumberedGlyph(2));
}

TEST_F(BuildCharsetsTest, TheScreenFileAndEarlierPassesDoNotChangeTheResult)
{
    fillBand(0, 0, 100);
    fillBand(2, 1000, 60);
    build();
    const auto screen = Store.OutputScreen;
    const auto charsets = Store.OutputCharsets;
    const auto counts = Store.UsedCount;

    // A pass over another picture leaves glyphs in slots that this picture does not use.
    ExportSet other = set;
    set = ExportSet{};
    fillBand(0, 5000, 128);
    fillBand(2, 6000, 128);
    build();
    set = other;
    std::fill(Store.InputScreen.begin(), Store.InputScreen.end(), 0xFF);
    build();

    EXPECT_EQ(Store.OutputScreen, screen);
    EXPECT_EQ(Store.UsedCount, counts);
    EXPECT_EQ(Store.OutputCharsets, charsets) << "nothing of the other picture is left";
}

TEST_F(BuildCharsetsTest, LeavesTheStoreAsAPassOfFindGlyphOverEveryPosition)
{
    // The pass goes band by band, each over rows k, k + 4, ... and their columns: it leaves the
    // last position's glyph in CurrentGlyph, and in FoundSlot the slot of the last position
    // whose glyph it had met before and could find (in a slot below 128).
    struct Case
    {
        const char *name;
        std::function<void()> draw;
        std::uint64_t currentGlyph;
        int foundSlot;
    };
    const Case cases[] = {
        {"the last position repeats a glyph", [this] { fillBand(3, 0, 100); }, NumberedGlyph(55),
         55},
        {"the last position's glyph is new",
         [this] {
             fillBand(3, 0, 100);
             set.setGlyph(31, 31, NumberedGlyph(999));
         },
         NumberedGlyph(999), 54},
        {"the last band repeats only a glyph without a slot: the band before tells",
         [this] {
             fillBand(2, 5000, 40);
             fillBand(3, 0, 256);
             set.setGlyph(31, 31, NumberedGlyph(200));
         },
         NumberedGlyph(200), 15},
        {"no band repeats a glyph: FoundSlot keeps its value",
         [this] {
             for (int k = 0; k < 4; ++k)
                 fillBand(k, 1000 * static_cast<std::uint32_t>(k), 256);
         },
         NumberedGlyph(3255), 77},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set = ExportSet{};
        c.draw();
        Store.FoundSlot = 77;
        build();
        EXPECT_EQ(GlyphWord(Store.CurrentGlyph.data()), c.currentGlyph);
        EXPECT_EQ(Store.FoundSlot, c.foundSlot);

        // The charsets, codes and counts are those of the conversion.
        ConversionOptions options;
        options.lookDifference = false;
        const SetConversion conversion = ConvertSet(StoredSet(), {}, options);
        EXPECT_EQ(Store.OutputCharsets, conversion.built.charsets);
        EXPECT_EQ(Store.OutputScreen, conversion.built.codes);
        EXPECT_EQ(Store.UsedCount, conversion.used);
    }
}

TEST_F(BuildCharsetsTest, ABandOf128DistinctGlyphsFillsEverySlot)
{
    fillBand(3, 0, 128);
    build();
    EXPECT_EQ(Store.UsedCount[3], 128);
    EXPECT_EQ(code(31, 31), 127);
    EXPECT_EQ(SlotGlyph(3, 127), NumberedGlyph(127));
    for (int row = 0; row < 32; ++row)
        for (int c = 0; c < 32; ++c)
            EXPECT_FALSE(showsAnotherGlyph(row, c)) << row << "," << c;
}

TEST_F(BuildCharsetsTest, GlyphsBeyondTheSlotsTakeTheNearestStoredGlyph)
{
    // Band 0: 128 glyphs that differ from glyph 0 in n pixels, then glyphs without a slot.
    std::vector<std::uint64_t> glyphs;
    for (int n = 0; n < 128; ++n) {
        std::uint64_t g = 0;
        for (int px = 0; px < n % 32; ++px)
            g |= std::uint64_t{1} << (2 * px);         // pixel px set to 1
        g |= static_cast<std::uint64_t>(n / 32) << 62; // keeps the 128 distinct
        glyphs.push_back(g);
    }
    int n = 0;
    for (int row = 0; row < 32 && n < 128; row += 4)
        for (int c = 0; c < 32; ++c)
            set.setGlyph(row, c, glyphs[static_cast<std::size_t>(n++)]);
    // Rows 16 onwards of band 0 hold glyphs without a slot: one pixel away from slot 5's
    // glyph (in pixel 30, clear there), twice; and a glyph equally near slots 1 and 2
    // (pixel 1 of value 2 instead of 1: one pixel from each), which takes the lower.
    const std::uint64_t nearFive = glyphs[5] | std::uint64_t{3} << 60;
    const std::uint64_t tie = (glyphs[2] & ~(std::uint64_t{3} << 2)) | std::uint64_t{2} << 2;
    set.setGlyph(16, 0, nearFive);
    set.setGlyph(20, 7, nearFive);
    set.setGlyph(24, 1, tie);
    build();

    // Glyph 0 stands in 97 more places; the rest of rows 16-28 show it too.
    EXPECT_EQ(Store.UsedCount[0], 130);
    EXPECT_EQ(code(16, 0), 5);
    EXPECT_EQ(code(20, 7), 5);
    EXPECT_EQ(code(24, 1), 1);
    EXPECT_TRUE(showsAnotherGlyph(16, 0));
    EXPECT_TRUE(showsAnotherGlyph(24, 1));
    EXPECT_FALSE(showsAnotherGlyph(16, 1));
}

TEST_F(BuildCharsetsTest, EveryBandOf256DistinctGlyphsCountsAllAndCodesStayBelow128)
{
    for (int k = 0; k < 4; ++k)
        fillBand(k, static_cast<std::uint32_t>(k * 1000), 256);
    build();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Store.UsedCount[k], 256);
        EXPECT_EQ(SlotGlyph(k, 127), NumberedGlyph(static_cast<std::uint32_t>(k * 1000 + 127)));
    }
    EXPECT_TRUE(std::all_of(Store.OutputScreen.begin(), Store.OutputScreen.end(),
                            [](std::uint8_t b) { return b < 128; }));
}

TEST_F(BuildCharsetsTest, RepeatedGlyphsBeyondTheSlotsAreCountedOnce)
{
    // 128 distinct glyphs, then 3 more glyphs each repeated over the rest of the band.
    int n = 0;
    for (int row = 0; row < 32; row += 4)
        for (int c = 0; c < 32; ++c, ++n)
            set.setGlyph(row, c,
                         NumberedGlyph(static_cast<std::uint32_t>(n < 128 ? n : 500 + n % 3)));
    build();
    EXPECT_EQ(Store.UsedCount[0], 131);
    EXPECT_EQ(code(16, 0), code(16, 3));
    EXPECT_EQ(code(28, 31), code(16, 1)); // positions 255 and 129 of the band
}

TEST_F(BuildCharsetsTest, BandsOfMoreThan128GlyphsShowTheNearestOfTheFirst128)
{
    std::mt19937_64 random(41);
    for (int round = 0; round < 20; ++round) {
        // Every band draws from a pool of 129 to 256 glyphs, in random order (which may leave
        // out enough of them to fit the slots) or each pool glyph once in turn; some glyphs
        // are a pixel or two from others, so ties happen.
        std::vector<std::vector<std::uint64_t>> bands(4);
        for (int k = 0; k < 4; ++k) {
            std::vector<std::uint64_t> pool(129 + random() % 128);
            for (std::size_t g = 0; g < pool.size(); ++g)
                pool[g] = g > 0 && g % 3 == 0 ? pool[g / 2] ^ (random() & 0x0101u) : random();
            for (int i = 0; i < 256; ++i) {
                bands[k].push_back(round % 4 == 0 ? pool[static_cast<std::size_t>(i) % pool.size()]
                                                  : pool[random() % pool.size()]);
                set.setGlyph(4 * (i / 32) + k, i % 32, bands[k].back());
            }
        }
        build();

        for (int k = 0; k < 4; ++k) {
            // The band's glyphs in order of first occurrence; the first 128 have slots.
            std::vector<std::uint64_t> order;
            for (const std::uint64_t glyph : bands[k])
                if (std::find(order.begin(), order.end(), glyph) == order.end())
                    order.push_back(glyph);
            ASSERT_EQ(Store.UsedCount[k], static_cast<int>(order.size()));
            const int slots = std::min(128, static_cast<int>(order.size()));
            for (int s = 0; s < slots; ++s)
                ASSERT_EQ(SlotGlyph(k, s), order[static_cast<std::size_t>(s)]) << k << " " << s;
            for (int i = 0; i < 256; ++i) {
                const std::uint64_t glyph = bands[k][static_cast<std::size_t>(i)];
                int nearest = 0;
                int fewest = 33;
                for (int s = 0; s < slots; ++s) {
                    int differing = 0;
                    for (int px = 0; px < 32; ++px)
                        differing +=
                            ((glyph ^ order[static_cast<std::size_t>(s)]) >> 2 * px & 3) != 0;
                    if (differing < fewest) {
                        fewest = differing;
                        nearest = s;
                    }
                }
                ASSERT_EQ(code(4 * (i / 32) + k, i % 32), nearest) << round << " " << k << " " << i;
            }
        }
    }
}

TEST(SlotSearch, EveryVariantFindsTheFirstEqualSlotAmongTheFilledOnes)
{
    std::array<std::uint8_t, 1024> slots{};
    for (int s = 0; s < 128; ++s) {
        const std::uint64_t glyph = NumberedGlyph(static_cast<std::uint32_t>(s % 100));
        std::memcpy(&slots[static_cast<std::size_t>(s * 8)], &glyph, 8);
    }
    for (int filled = 0; filled <= 128; ++filled) {
        for (const std::uint32_t n : {0u, 3u, 7u, 8u, 9u, 63u, 99u, 100u}) {
            const std::uint64_t glyph = NumberedGlyph(n);
            const int expected =
                static_cast<int>(n) < std::min(filled, 100) ? static_cast<int>(n) : -1;
            ASSERT_EQ(FindSlotPortable(slots.data(), filled, glyph), expected)
                << filled << " " << n;
#ifdef TRELK_AVX2_SEARCH
            if (__builtin_cpu_supports("avx2")) {
                ASSERT_EQ(FindSlotAvx2(slots.data(), filled, glyph), expected)
                    << filled << " " << n;
            }
#endif
        }
    }
}

TEST(SlotSearch, EveryVariantFindsTheNearestLowestSlot)
{
    std::mt19937_64 random(99);
    std::array<std::uint8_t, 1024> slots{};
    for (int round = 0; round < 500; ++round) {
        // Random slots, some of them copies or one pixel away from others, so ties happen.
        for (int s = 0; s < 128; ++s) {
            std::uint64_t glyph = random();
            if (s > 0 && round % 3 == 0)
                std::memcpy(&glyph, &slots[static_cast<std::size_t>((s / 2) * 8)], 8);
            if (round % 5 == 0)
                glyph &= 0x0F0F00000000F00Fu;
            std::memcpy(&slots[static_cast<std::size_t>(s * 8)], &glyph, 8);
        }
        Glyphs wanted{};
        SlotKeys expected{};
        const int count = round % 2 ? 128 : 1 + round % 37;
        for (int n = 0; n < count; ++n) {
            std::uint64_t glyph = n % 2 ? random() : random() & 0x00000000FFFF0000u;
            if (n % 7 == 6) // a stored glyph: no pixel differs
                std::memcpy(&glyph, &slots[static_cast<std::size_t>(random() % 128 * 8)], 8);
            wanted[static_cast<std::size_t>(n)] = glyph;
            unsigned key = ~0u;
            for (unsigned s = 0; s < 128; ++s) {
                std::uint64_t stored;
                std::memcpy(&stored, &slots[s * 8], 8);
                unsigned differing = 0;
                for (int px = 0; px < 32; ++px)
                    differing += ((stored ^ glyph) >> (2 * px) & 3) != 0;
                if (differing < key >> 7)
                    key = differing << 7 | s;
            }
            expected[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(key);
        }
        ASSERT_EQ(NearestSlotKeysPortable(slots.data(), wanted, count), expected) << round;
#ifdef TRELK_AVX2_SEARCH
        if (ProcessorHasAvx2()) {
            ASSERT_EQ(NearestSlotKeysAvx2(slots.data(), wanted, count), expected) << round;
        }
        if (ProcessorHasAvx512Popcount()) {
            ASSERT_EQ(NearestSlotKeysAvx512(slots.data(), wanted, count), expected) << round;
        }
#endif
        ASSERT_EQ(NearestSlotKeys(slots.data(), wanted, count), expected) << round;
    }
}
