#include "core/glyph_dedup.h"

#include "core/glyph_table.h"
#include "core/nearest_slots.h"
#include "core/slot_search.h"
#include "core/work_store.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

/// What the pass over one band found.
struct BandResult
{
    int distinct = 0;
    /// The slot of the band's last position whose glyph was met before and has a slot, or -1.
    int lastFound = -1;
};

/// Where one pass reads and writes: a font, and output charsets and codes to build from it.
struct Pass
{
    const Byte *font;
    Byte *charsets;
    Byte *codes;
};

/// Builds output charset k and the codes of band k. The band's distinct glyphs are numbered
/// in order of first occurrence; glyph n < 128 goes into slot n, and the positions of a glyph
/// numbered 128 or more hold its number until the nearest slot of each such glyph is known.
BandResult BuildBand(const Pass &pass, int k)
{
    GlyphTable table;
    BandResult band;
    for (int f = 0; f < InputCharsetCount; ++f) {
        const int row = 4 * f + k;
        const Byte *input = pass.font + PositionGlyphOffset(ScreenIndex(row, 0));
        Byte *codes = pass.codes + ScreenIndex(row, 0);
        for (int c = 0; c < ScreenColumns; ++c) {
            const int number = table.findOrAdd(GlyphWord(input + c * GlyphBytes), band.distinct);
            codes[c] = static_cast<Byte>(number);
            // Without branches: whether a glyph is new follows no pattern in many pictures.
            const bool met = number != band.distinct;
            band.lastFound = met && number < CharsetGlyphs ? number : band.lastFound;
            band.distinct += static_cast<int>(!met);
        }
    }
    Byte *slots = pass.charsets + SlotOffset(k, 0);
    std::memcpy(slots, table.glyphs().data(),
                static_cast<std::size_t>(std::min(band.distinct, CharsetGlyphs) * GlyphBytes));
    if (band.distinct <= CharsetGlyphs)
        return band;

    Glyphs withoutSlot{}; // glyphs 128 and on; the search reads all 128 places
    std::memcpy(withoutSlot.data(), table.glyphs().data() + CharsetGlyphs,
                static_cast<std::size_t>(band.distinct - CharsetGlyphs) * GlyphBytes);
    const SlotKeys nearest = NearestSlotKeys(slots, withoutSlot, band.distinct - CharsetGlyphs);
    // The slot that each number shows: its own below 128, else its nearest.
    std::array<Byte, GlyphTable::MaxGlyphs> slotOf;
    for (int n = 0; n < CharsetGlyphs; ++n) {
        slotOf[static_cast<std::size_t>(n)] = static_cast<Byte>(n);
        slotOf[static_cast<std::size_t>(CharsetGlyphs + n)] =
            static_cast<Byte>(nearest[static_cast<std::size_t>(n)] % CharsetGlyphs);
    }
    // Eight codes a step, read and written as one word each.
    for (int f = 0; f < InputCharsetCount; ++f) {
        Byte *codes = pass.codes + ScreenIndex(4 * f + k, 0);
        for (int c = 0; c < ScreenColumns; c += 8) {
            std::uint64_t numbers;
            std::memcpy(&numbers, codes + c, 8);
            std::uint64_t mapped = 0;
#pragma GCC unroll 8
            for (int b = 0; b < 8; ++b)
                mapped |= std::uint64_t{slotOf[numbers >> (8 * b) & 0xFF]} << (8 * b);
            std::memcpy(codes + c, &mapped, 8);
        }
    }
    return band;
}

/// Builds the four output charsets and every code; returns the counts, and the slot of the
/// pass's last position whose glyph was met before and has a slot (-1 if none).
std::pair<UsedCounts, int> BuildBands(const Pass &pass)
{
    std::fill_n(pass.charsets, OutputCharsetCount * CharsetBytes, Byte{0});
    UsedCounts used{};
    int lastFound = -1;
    for (int k = 0; k < OutputCharsetCount; ++k) {
        const BandResult band = BuildBand(pass, k);
        used[static_cast<std::size_t>(k)] = band.distinct;
        if (band.lastFound >= 0)
            lastFound = band.lastFound;
    }
    return {used, lastFound};
}

} // namespace

std::int32_t FindGlyph(int c, int k, int f, int t)
{
    const Byte *input = &Store.InputCharsets[static_cast<std::size_t>(
        PositionGlyphOffset(ScreenIndex(4 * f + k, c)))];
    std::memcpy(Store.CurrentGlyph.data(), input, GlyphBytes);
    const std::uint64_t glyph = GlyphWord(input);
    const Byte *slots = &Store.OutputCharsets[static_cast<std::size_t>(SlotOffset(t, 0))];
    const int filled = std::min(Store.UsedCount[static_cast<std::size_t>(t)], CharsetGlyphs);
    const int s = FindSlot(slots, filled, glyph);
    if (s >= 0)
        Store.FoundSlot = s;
    return s;
}

BuiltCharsets BuildOutputCharsets(const FontBytes &font)
{
    BuiltCharsets built;
    built.used =
        BuildBands({font.data(), built.picture.charsets.data(), built.picture.codes.data()}).first;
    return built;
}

UsedCounts BuildCharsets(const FontBytes &font)
{
    const auto [used, lastFound] =
        BuildBands({font.data(), Store.OutputCharsets.data(), Store.OutputScreen.data()});
    Store.UsedCount = used;
    // The last position of the pass is row 31, column 31.
    constexpr int last = ScreenIndex(PassRows - 1, ScreenColumns - 1);
    std::memcpy(Store.CurrentGlyph.data(),
                &font[static_cast<std::size_t>(PositionGlyphOffset(last))], GlyphBytes);
    if (lastFound >= 0)
        Store.FoundSlot = lastFound;
    return used;
}
