#include "core/slot_search.h"

#include "core/work_store.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef TRELK_AVX2_SEARCH
#include <immintrin.h>
#endif

namespace {
#ifdef TRELK_AVX2_SEARCH
const bool HasAvx2 = [] {
    __builtin_cpu_init(); // this may run before the run-time library has looked at the processor
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif
} // namespace

int FindSlotPortable(const Byte *slots, int filled, std::uint64_t glyph)
{
    int s = 0;
    // Four slots a step with one branch, then the rest one by one.
    for (; s + 4 <= filled; s += 4) {
        const Byte *four = slots + s * GlyphBytes;
        const int equal = static_cast<int>(GlyphWord(four) == glyph) |
                          static_cast<int>(GlyphWord(four + 8) == glyph) |
                          static_cast<int>(GlyphWord(four + 16) == glyph) |
                          static_cast<int>(GlyphWord(four + 24) == glyph);
        if (equal != 0)
            break;
    }
    for (; s < filled; ++s) {
        if (GlyphWord(slots + s * GlyphBytes) == glyph)
            return s;
    }
    return -1;
}

unsigned NearestSlotKeyPortable(const Byte *slots, std::uint64_t glyph)
{
    unsigned best = ~0u;
    for (unsigned s = 0; s < CharsetGlyphs; ++s) {
        const std::uint64_t bits = GlyphWord(slots + s * GlyphBytes) ^ glyph;
        const auto differing =
            static_cast<unsigned>(std::popcount((bits | bits >> 1) & 0x5555555555555555u));
        best = std::min(best, differing << 7 | s);
    }
    return best;
}

#ifdef TRELK_AVX2_SEARCH
// Eight slots a step, in two compares of four, while eight are left; the rest one by one.
__attribute__((target("avx2"))) int FindSlotAvx2(const Byte *slots, int filled, std::uint64_t glyph)
{
    const __m256i wanted = _mm256_set1_epi64x(static_cast<long long>(glyph));
    int s = 0;
    for (; s + 8 <= filled; s += 8) {
        const auto *eight = reinterpret_cast<const __m256i *>(slots + s * GlyphBytes);
        const int low = _mm256_movemask_pd(
            _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_loadu_si256(eight), wanted)));
        const int high = _mm256_movemask_pd(
            _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_loadu_si256(eight + 1), wanted)));
        if (const int found = low | high << 4)
            return s + std::countr_zero(static_cast<unsigned>(found));
    }
    for (; s < filled; ++s) {
        if (GlyphWord(slots + s * GlyphBytes) == glyph)
            return s;
    }
    return -1;
}

// Four slots a step: the differing pixels of a slot are counted byte by byte with a table of
// nibble counts and summed per slot; each 64-bit lane then holds its key in the low half and
// all ones in the high half, which never wins the minimum.
__attribute__((target("avx2"))) unsigned NearestSlotKeyAvx2(const Byte *slots, std::uint64_t glyph)
{
    const __m256i wanted = _mm256_set1_epi64x(static_cast<long long>(glyph));
    const __m256i evenBits = _mm256_set1_epi8(0x55);
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    const __m256i nibbleCounts = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0,
                                                  1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i highHalves = _mm256_set1_epi64x(static_cast<long long>(0xFFFFFFFF00000000u));
    const __m256i step = _mm256_set1_epi64x(4);
    __m256i slot = _mm256_setr_epi64x(0, 1, 2, 3);
    __m256i best = _mm256_set1_epi32(-1);
    for (int s = 0; s < CharsetGlyphs; s += 4) {
        const __m256i bits = _mm256_xor_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(slots + s * GlyphBytes)), wanted);
        const __m256i pixels =
            _mm256_and_si256(_mm256_or_si256(bits, _mm256_srli_epi64(bits, 1)), evenBits);
        const __m256i perByte = _mm256_add_epi8(
            _mm256_shuffle_epi8(nibbleCounts, _mm256_and_si256(pixels, lowNibble)),
            _mm256_shuffle_epi8(nibbleCounts,
                                _mm256_and_si256(_mm256_srli_epi64(pixels, 4), lowNibble)));
        const __m256i differing = _mm256_sad_epu8(perByte, _mm256_setzero_si256());
        const __m256i key =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi64(differing, 7), slot), highHalves);
        best = _mm256_min_epu32(best, key);
        slot = _mm256_add_epi64(slot, step);
    }
    const __m128i half =
        _mm_min_epu32(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1));
    const __m128i quarter = _mm_min_epu32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i last =
        _mm_min_epu32(quarter, _mm_shuffle_epi32(quarter, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<unsigned>(_mm_cvtsi128_si32(last));
}
#endif

int FindSlot(const Byte *slots, int filled, std::uint64_t glyph)
{
#ifdef TRELK_AVX2_SEARCH
    if (HasAvx2)
        return FindSlotAvx2(slots, filled, glyph);
#endif
    return FindSlotPortable(slots, filled, glyph);
}

unsigned NearestSlotKey(const Byte *slots, std::uint64_t glyph)
{
#ifdef TRELK_AVX2_SEARCH
    if (HasAvx2)
        return NearestSlotKeyAvx2(slots, glyph);
#endif
    return NearestSlotKeyPortable(slots, glyph);
}
