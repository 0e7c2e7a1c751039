#include "fit/glyph_fit.h"
#include "conversion/output_changes.h"
#include "conversion/set_conversion.h"
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

FontBytes FontOf(const ExportSet &set)
{
    FontBytes font;
    std::copy(set.font.begin(), set.font.end(), font.begin());
    return font;
}

Bytes BytesOf(const FontBytes &font)
{
    return Bytes(font.begin(), font.end());
}

/// Fills band k in scan order with `distinct` numbered glyphs from first on, round and round:
/// the glyph first drawn i-th in the band is NumberedGlyph(first + i).
void FillBand(ExportSet &set, int k, std::uint32_t first, int distinct)
{
    int i = 0;
    for (int row = k; row < 32; row += 4)
        for (int c = 0; c < 32; ++c, ++i)
            set.setGlyph(row, c, NumberedGlyph(first + static_cast<std::uint32_t>(i % distinct)));
}

/// Per band of font, each glyph's place in order of first occurrence: its slot once converted.
std::array<std::map<std::uint64_t, int>, 4> SlotsOf(const FontBytes &font)
{
    std::array<std::map<std::uint64_t, int>, 4> slots;
    for (int k = 0; k < 4; ++k) {
        auto &band = slots[static_cast<std::size_t>(k)];
        for (int row = k; row < 32; row += 4)
            for (int c = 0; c < 32; ++c)
                band.emplace(GlyphAtPosition(font.data(), row * 32 + c),
                             static_cast<int>(band.size()));
    }
    return slots;
}

class OutputChangesTest : public StoreTest
{
protected:
    /// Converts fitted as the converter does, with extra glyphs that no picture here uses and
    /// a screen file with bit 7 set at random, and returns the whole NAME.dat.
    Bytes convert(const FontBytes &fitted, int extra)
    {
        std::mt19937 random(static_cast<unsigned>(extra));
        ExportSetBytes set;
        set.font = fitted;
        ExtraFontBytes extraFont;
        for (int n = 0; n < 128; ++n) {
            const std::uint64_t glyph = NumberedGlyph(900000 + static_cast<std::uint32_t>(n));
            std::memcpy(&extraFont[static_cast<std::size_t>(n * 8)], &glyph, 8);
        }
        for (Byte &b : set.screen)
            b = static_cast<Byte>(random());
        const SetConversion conversion = ConvertSet(set, extraFont, {extra, {}});
        return Bytes(conversion.dat.begin(), conversion.dat.end());
    }

    OutputChanges compare(const FontBytes &drawn, const FontBytes &fitted, const Bytes &dat,
                          int extra)
    {
        return CompareWithOutput(
            drawn, fitted,
            std::span<const std::uint8_t, OutputFileSize>(dat.data(), OutputFileSize), extra);
    }

    /// The changed pixels per band and in all, decoded pixel by pixel from dat apart from the
    /// comparison, and each cell exact exactly where its pixels all agree.
    static void expectDecodeAgrees(const FontBytes &drawn, const Bytes &dat,
                                   const OutputChanges &changes)
    {
        const Bytes font = BytesOf(drawn);
        std::array<int, 4> perBand{};
        for (int row = 0; row < 30; ++row) {
            for (int c = 0; c < 32; ++c) {
                int differing = 0;
                for (int y = row * 8; y < row * 8 + 8; ++y)
                    for (int x = c * 4; x < c * 4 + 4; ++x)
                        differing += DecodedPixel(dat, x, y) != InputPixel(font, x, y);
                perBand[static_cast<std::size_t>(row % 4)] += differing;
                EXPECT_EQ(changes.cells[static_cast<std::size_t>(row * 32 + c)] ==
                              CellChange::Exact,
                          differing == 0)
                    << row << "," << c;
            }
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(changes.bandChangedPixels[static_cast<std::size_t>(k)],
                      perBand[static_cast<std::size_t>(k)]);
        EXPECT_EQ(changes.changedPixels, perBand[0] + perBand[1] + perBand[2] + perBand[3]);
    }
};

} // namespace

TEST_F(OutputChangesTest, EachCellShowsWhereItsGlyphsSlotLies)
{
    // Every band draws its glyphs round and round from a pool (FillBand): the cell whose glyph
    // is numbered n in its band shows it exactly in slot n below the extra glyphs' slots, is
    // overwritten in theirs, and shows the nearest stored glyph from 128 on.
    struct Case
    {
        const char *name;
        std::array<int, 4> distinct; // per band; 0: the band is left empty
        int extra;
    };
    const Case cases[] = {
        {"bands that fit", {50, 86, 1, 85}, 10},
        {"a band reaching the extra glyphs", {90, 40, 0, 0}, 10},
        {"the same without extra glyphs", {90, 40, 0, 0}, 0},
        {"bands beyond the slots", {0, 150, 256, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExportSet set;
        for (int k = 0; k < 4; ++k) {
            if (const int distinct = c.distinct[static_cast<std::size_t>(k)]; distinct > 0)
                FillBand(set, k, static_cast<std::uint32_t>(1000 * k), distinct);
        }
        const FontBytes drawn = FontOf(set);
        const Bytes dat = convert(drawn, c.extra);
        const OutputChanges changes = compare(drawn, drawn, dat, c.extra);
        bool anyChanged = false;
        for (int row = 0; row < 30; ++row) {
            for (int col = 0; col < 32; ++col) {
                const int distinct = c.distinct[static_cast<std::size_t>(row % 4)];
                const int n = distinct == 0 ? 0 : ((row / 4) * 32 + col) % distinct;
                const CellChange expected = n >= 128 ? CellChange::Nearest
                                            : n >= FirstExtraSlot(c.extra) && n < ExtraSlotsEnd
                                                ? CellChange::Overwritten
                                                : CellChange::Exact;
                anyChanged = anyChanged || expected != CellChange::Exact;
                EXPECT_EQ(changes.cells[static_cast<std::size_t>(row * 32 + col)], expected)
                    << row << "," << col;
            }
        }
        EXPECT_EQ(changes.changedPixels > 0, anyChanged);
        expectDecodeAgrees(drawn, dat, changes);
    }
}

TEST_F(OutputChangesTest, MergedGlyphsShowAsMergedUnlessTheirSlotHoldsAnExtraGlyph)
{
    // Glyphs a few pixels apart, so that merges are cheap; band 1 is left as it is.
    std::mt19937 random(31);
    ExportSet set;
    for (const int k : {0, 2, 3}) {
        std::vector<std::uint64_t> pool;
        for (int n = 0; n < 120; ++n)
            pool.push_back(n % 4 == 0 ? (random() | std::uint64_t{random()} << 32)
                                      : pool.back() ^ (std::uint64_t{1} << (random() % 64)));
        for (int row = k; row < 32; row += 4)
            for (int c = 0; c < 32; ++c)
                set.setGlyph(row, c, pool[random() % pool.size()]);
    }
    FillBand(set, 1, 1000, 60);
    const FontBytes drawn = FontOf(set);
    for (const auto &[target, extra] : {std::pair{80, 10}, std::pair{92, 10}}) {
        SCOPED_TRACE("target " + std::to_string(target));
        const FitResult fit = FitFont(drawn, target);
        ASSERT_GT(fit.bands[0].merges.size(), 0u);
        const Bytes dat = convert(fit.font, extra);
        const OutputChanges changes = compare(drawn, fit.font, dat, extra);
        const auto slots = SlotsOf(fit.font);
        for (int p = 0; p < 960; ++p) {
            const int k = (p / 32) % 4;
            const std::uint64_t shown = GlyphAtPosition(fit.font.data(), p);
            const int slot = slots[static_cast<std::size_t>(k)].at(shown);
            CellChange expected = CellChange::Exact;
            if (slot >= 96 - extra && slot < 96)
                expected = CellChange::Overwritten;
            else if (shown != GlyphAtPosition(drawn.data(), p))
                expected = CellChange::Merged;
            EXPECT_EQ(changes.cells[static_cast<std::size_t>(p)], expected) << p;
        }
        expectDecodeAgrees(drawn, dat, changes);
        // Without extra glyphs over them, the changes are the fit's.
        if (target <= 96 - extra) {
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(changes.bandChangedPixels[static_cast<std::size_t>(k)],
                          fit.bands[static_cast<std::size_t>(k)].changedPixels);
        }
    }
}

TEST(CompareWithOutputVariants, AgreeOnEveryCellAndCount)
{
    // Random outputs: codes with bit 7 set at random, slots that repeat drawn glyphs, fitted
    // glyphs that repeat shown ones, and every count of extra glyphs from none to all.
    std::mt19937_64 random(15);
    for (int round = 0; round < 200; ++round) {
        FontBytes drawn;
        FontBytes fitted;
        Bytes dat(OutputFileSize);
        for (std::size_t i = 0; i < drawn.size(); i += 8) {
            const std::uint64_t glyph = random() & (round % 3 == 0 ? 0x0000000000000F0Fu : ~0u);
            std::memcpy(&drawn[i], &glyph, 8);
        }
        for (Byte &b : dat)
            b = static_cast<Byte>(random());
        for (int slot = 0; slot < 512; slot += 3) // some slots hold drawn glyphs
            std::memcpy(&dat[static_cast<std::size_t>(slot * 8)],
                        &drawn[static_cast<std::size_t>(random() % 960 * 8)], 8);
        fitted = drawn;
        for (int p = 0; p < 960; p += 2) { // some fitted glyphs are the shown ones
            const int k = (p / 32) % 4;
            const int slot = dat[static_cast<std::size_t>(OutputScreenOffset + p)] & 0x7F;
            std::memcpy(&fitted[static_cast<std::size_t>(p * 8)],
                        &dat[static_cast<std::size_t>((k * 128 + slot) * 8)], 8);
        }
        const int extra = round % 98;
        const std::span<const std::uint8_t, OutputFileSize> output(dat.data(), OutputFileSize);
        const OutputChanges expected = CompareWithOutputPortable(drawn, fitted, output, extra);
        const auto expectSame = [&](const OutputChanges &changes) {
            ASSERT_EQ(changes.cells, expected.cells) << round;
            ASSERT_EQ(changes.bandChangedPixels, expected.bandChangedPixels) << round;
            ASSERT_EQ(changes.changedPixels, expected.changedPixels) << round;
        };
        expectSame(CompareWithOutput(drawn, fitted, output, extra));
#ifdef TRELK_AVX2_SEARCH
        if (ProcessorHasAvx512Popcount())
            expectSame(CompareWithOutputAvx512(drawn, fitted, output, extra));
#endif
    }
}
