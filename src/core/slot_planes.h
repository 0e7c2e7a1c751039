#pragma once

#include "core/slot_search.h"

#include <array>
#include <cstdint>

/// The 128 slots of a full output charset arranged for finding the slot nearest to a glyph:
/// for every pixel and pixel value, which slots hold that value there, as a 128-bit mask
/// (slot s is bit s % 64 of word s / 64). Pixel q of a glyph word is its bits 2q and 2q+1, so
/// nibble n of the word holds pixels 2n and 2n+1.
class SlotPlanes
{
public:
    /// Arranges the 128 slots at `slots` (1024 bytes, 8 a slot).
    explicit SlotPlanes(const std::uint8_t *slots);

    /// equal(n, v): words 0-1 are the slots whose pixel 2n is v & 3, words 2-3 those whose
    /// pixel 2n+1 is v >> 2; v is the value of nibble n.
    const std::array<std::uint64_t, 4> &equal(int n, unsigned v) const
    {
        return equal_[static_cast<std::size_t>(n)][v];
    }

private:
    alignas(32) std::array<std::array<std::array<std::uint64_t, 4>, 16>, 16> equal_;
};

/// The nearest slot to each glyph: the slot whose glyph differs from it in the fewest 2-bit
/// pixels, as that number of pixels times 128 plus the slot, so that among equally near slots
/// the lowest is named. Keys 0 to count - 1 are those of glyphs 0 to count - 1 (each glyph
/// its 8 bytes as one word); count is at most 128. Picks the fastest variant that the
/// processor supports.
using Glyphs = std::array<std::uint64_t, 128>;
using SlotKeys = std::array<std::uint16_t, 128>;
SlotKeys NearestSlotKeys(const SlotPlanes &planes, const Glyphs &glyphs, int count);

/// The variants, for tests and benchmarks.
SlotKeys NearestSlotKeysPortable(const SlotPlanes &planes, const Glyphs &glyphs, int count);
#ifdef TRELK_AVX2_SEARCH
SlotKeys NearestSlotKeysAvx2(const SlotPlanes &planes, const Glyphs &glyphs, int count);
#endif
