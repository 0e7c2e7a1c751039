#pragma once

#include "core/slot_search.h"

#include <array>
#include <cstdint>

/// Up to 128 glyphs, each its 8 bytes as one word.
using Glyphs = std::array<std::uint64_t, 128>;
/// One key for each glyph, see NearestSlotKeys.
using SlotKeys = std::array<std::uint16_t, 128>;

/// For each of glyphs 0 to count - 1 (count at most 128), the slot among the 128 slots at
/// `slots` (1024 bytes, a full output charset) whose glyph differs from it in the fewest 2-bit
/// pixels, as a key: that number of pixels times 128 plus the slot, so that among equally near
/// slots the lowest is named. The keys from count on are 0. Picks the fastest variant that the
/// processor supports.
SlotKeys NearestSlotKeys(const std::uint8_t *slots, const Glyphs &glyphs, int count);

/// The variants, for tests and benchmarks. The portable and the AVX2 variant count the equal
/// pixels of all 128 slots at once, from masks of the slots that hold each value at each
/// pixel; the AVX-512 variant splits every glyph into the low and the high bits of its pixels
/// and counts the differing pixels of sixteen slots at a time with the processor's population
/// count.
SlotKeys NearestSlotKeysPortable(const std::uint8_t *slots, const Glyphs &glyphs, int count);
#ifdef TRELK_AVX2_SEARCH
SlotKeys NearestSlotKeysAvx2(const std::uint8_t *slots, const Glyphs &glyphs, int count);
SlotKeys NearestSlotKeysAvx512(const std::uint8_t *slots, const Glyphs &glyphs, int count);
#endif
