#pragma once

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TRELK_AVX2_SEARCH 1
#endif

/// Whether the processor runs AVX2 instructions, which the fastest variants of the searches
/// use.
bool ProcessorHasAvx2();
/// Whether it runs AVX-512 with the population count of 32- and 64-bit lanes and the funnel
/// shifts (VBMI2).
bool ProcessorHasAvx512Popcount();

/// The first of the first `filled` slots at slots (8 bytes each) that holds glyph (its 8 bytes
/// as one word), or -1. Picks the fastest variant that the processor supports.
int FindSlot(const std::uint8_t *slots, int filled, std::uint64_t glyph);

/// The variants, for tests and benchmarks.
int FindSlotPortable(const std::uint8_t *slots, int filled, std::uint64_t glyph);
#ifdef TRELK_AVX2_SEARCH
int FindSlotAvx2(const std::uint8_t *slots, int filled, std::uint64_t glyph);
#endif
