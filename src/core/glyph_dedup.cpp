#include "core/glyph_dedup.h"

#include "core/slot_search.h"
#include "core/work_store.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

/// The distinct glyphs of a band that found no slot, with the slot each was given.
struct GlyphsWithoutSlot
{
    std::array<std::uint64_t, CharsetGlyphs> glyphs; // 256 positions less the 128 slots
    std::array<Byte, CharsetGlyphs> slots;
    int count = 0;

    int find(std::uint64_t glyph) const
    {
        for (int n = 0; n < count; ++n) {
            if (glyphs[static_cast<std::size_t>(n)] == glyph)
                return n;
        }
        return -1;
    }
};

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

void BuildCharsets()
{
    Store.OutputCharsets.fill(0);
    Store.UsedCount.fill(0);
    for (int k = 0; k < OutputCharsetCount; ++k) {
        std::int32_t &used = Store.UsedCount[static_cast<std::size_t>(k)];
        const Byte *slots = &Store.OutputCharsets[static_cast<std::size_t>(SlotOffset(k, 0))];
        GlyphsWithoutSlot withoutSlot;
        for (int f = 0; f < InputCharsetCount; ++f) {
            for (int c = 0; c < ScreenColumns; ++c) {
                Byte &code =
                    Store.OutputScreen[static_cast<std::size_t>(ScreenIndex(4 * f + k, c))];
                if (used < CharsetGlyphs) {
                    if (FindGlyph(c, k, f, k) != -1) {
                        code = static_cast<Byte>(Store.FoundSlot);
                    } else {
                        std::memcpy(
                            &Store.OutputCharsets[static_cast<std::size_t>(SlotOffset(k, used))],
                            Store.CurrentGlyph.data(), GlyphBytes);
                        code = static_cast<Byte>(used);
                        ++used;
                    }
                    continue;
                }
                // Every slot is taken. A glyph at distance 0 has a slot; a glyph without one
                // is counted when first met and takes the nearest stored glyph's slot.
                const Byte *input = &Store.InputCharsets[static_cast<std::size_t>(
                    PositionGlyphOffset(ScreenIndex(4 * f + k, c)))];
                std::memcpy(Store.CurrentGlyph.data(), input, GlyphBytes);
                const std::uint64_t glyph = GlyphWord(input);
                if (const int seen = withoutSlot.find(glyph); seen >= 0) {
                    code = withoutSlot.slots[static_cast<std::size_t>(seen)];
                    continue;
                }
                const unsigned nearest = NearestSlotKey(slots, glyph);
                code = static_cast<Byte>(nearest & 127);
                if (nearest >> 7 == 0) {
                    Store.FoundSlot = code;
                    continue;
                }
                const auto n = static_cast<std::size_t>(withoutSlot.count++);
                withoutSlot.glyphs[n] = glyph;
                withoutSlot.slots[n] = code;
                ++used;
            }
        }
    }
}

bool TookNearestGlyph(int p)
{
    const int k = BandOf(p / ScreenColumns);
    const int slot = Store.OutputScreen[static_cast<std::size_t>(p)] & 0x7F;
    return GlyphWord(&Store.InputCharsets[static_cast<std::size_t>(PositionGlyphOffset(p))]) !=
           GlyphWord(&Store.OutputCharsets[static_cast<std::size_t>(SlotOffset(k, slot))]);
}
