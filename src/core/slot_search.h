#pragma once

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TRELK_AVX2_SEARCH 1
#endif

/// The first of the first `filled` slots at slots (8 bytes each) that holds glyph (its 8 bytes
/// as one word), or -1. Picks the fastest variant that the processor supports.
int FindSlot(const std::uint8_t *slots, int filled, std::uint64_t glyph);

/// Searches the 128 slots of a full output charset (1024 bytes at slots) for the glyph that
/// differs from glyph (its 8 bytes as one word) in the fewest 2-bit pixels. Returns that
/// number of pixels times 128 plus the slot, so that the smallest value names the nearest
/// glyph and, among equally near ones, the lowest slot. Picks the fastest variant that the
/// processor supports.
unsigned NearestSlotKey(const std::uint8_t *slots, std::uint64_t glyph);

/// The variants, for tests and benchmarks.
int FindSlotPortable(const std::uint8_t *slots, int filled, std::uint64_t glyph);
unsigned NearestSlotKeyPortable(const std::uint8_t *slots, std::uint64_t glyph);
#ifdef TRELK_AVX2_SEARCH
int FindSlotAvx2(const std::uint8_t *slots, int filled, std::uint64_t glyph);
unsigned NearestSlotKeyAvx2(const std::uint8_t *slots, std::uint64_t glyph);
#endif
