#include "core/glyph_dedup.h"

#include "core/glyph_table.h"
#include "core/nearest_slots.h"
#include "core/slot_search.h"
#include "core/work_store.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

/// What the pass over one band found.
struct BandResult
{
    int distinct = 0;
    /// The slot of the band's last position whose glyph was met before and has a slot, or -1.
    int lastFound = -1;
};

/// Builds output charset k and the codes of band k. The band's distinct glyphs are numbered
/// in order of first occurrence; glyph n < 128 goes into slot n, and the positions of a glyph
/// numbered 128 or more hold its number until the nearest slot of each such glyph is known.
BandResult BuildBand(int k)
{
    Byte *slots = &Store.OutputCharsets[static_cast<std::size_t>(SlotOffset(k, 0))];
    GlyphTable table;
    Glyphs withoutSlot; // glyphs 128 and on
    BandResult band;
    // Pictures repeat a glyph along a row: the glyph of the position before is tried first.
    std::uint64_t before = 0;
    int beforeNumber = -1;
    for (int f = 0; f < InputCharsetCount; ++f) {
        const int row = 4 * f + k;
        const Byte *input =
            &Store
                 .InputCharsets[static_cast<std::size_t>(PositionGlyphOffset(ScreenIndex(row, 0)))];
        Byte *codes = &Store.OutputScreen[static_cast<std::size_t>(ScreenIndex(row, 0))];
        for (int c = 0; c < ScreenColumns; ++c) {
            const std::uint64_t glyph = GlyphWord(input + c * GlyphBytes);
            const int number = glyph == before && beforeNumber >= 0
                                   ? beforeNumber
                                   : table.findOrAdd(glyph, band.distinct);
            before = glyph;
            beforeNumber = number;
            codes[c] = static_cast<Byte>(number);
            if (number != band.distinct) {
                if (number < CharsetGlyphs)
                    band.lastFound = number;
                continue;
            }
            if (number < CharsetGlyphs)
                std::memcpy(slots + number * GlyphBytes, &glyph, GlyphBytes);
            else
                withoutSlot[static_cast<std::size_t>(number - CharsetGlyphs)] = glyph;
            ++band.distinct;
        }
    }
    if (band.distinct <= CharsetGlyphs)
        return band;

    const SlotKeys nearest = NearestSlotKeys(slots, withoutSlot, band.distinct - CharsetGlyphs);
    for (int f = 0; f < InputCharsetCount; ++f) {
        Byte *codes = &Store.OutputScreen[static_cast<std::size_t>(ScreenIndex(4 * f + k, 0))];
        for (int c = 0; c < ScreenColumns; ++c) {
            if (codes[c] >= CharsetGlyphs)
                codes[c] = static_cast<Byte>(nearest[codes[c] - CharsetGlyphs] % CharsetGlyphs);
        }
    }
    return band;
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

UsedCounts BuildCharsets()
{
    Store.OutputCharsets.fill(0);
    UsedCounts used{};
    int lastFound = -1;
    for (int k = 0; k < OutputCharsetCount; ++k) {
        const BandResult band = BuildBand(k);
        used[static_cast<std::size_t>(k)] = band.distinct;
        if (band.lastFound >= 0)
            lastFound = band.lastFound;
    }
    Store.UsedCount = used;
    // The last position of the pass is row 31, column 31.
    constexpr int last = ScreenIndex(PassRows - 1, ScreenColumns - 1);
    std::memcpy(Store.CurrentGlyph.data(),
                &Store.InputCharsets[static_cast<std::size_t>(PositionGlyphOffset(last))],
                GlyphBytes);
    if (lastFound >= 0)
        Store.FoundSlot = lastFound;
    return used;
}

bool TookNearestGlyph(int p)
{
    const int k = BandOf(p / ScreenColumns);
    const int slot = Store.OutputScreen[static_cast<std::size_t>(p)] & 0x7F;
    return GlyphWord(&Store.InputCharsets[static_cast<std::size_t>(PositionGlyphOffset(p))]) !=
           GlyphWord(&Store.OutputCharsets[static_cast<std::size_t>(SlotOffset(k, slot))]);
}
