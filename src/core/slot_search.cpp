/*
 * Finds the first slot that holds a glyph by comparing whole 8-byte words, and asks the processor
 * which vector instructions it runs. FindSlot takes the AVX2 loop where both build and processor
 * allow it, otherwise the portable one; both give the same slot.
 */
#include "core/slot_search.h"

#include "core/work_store.h"

#include <bit>
#include <cstring>

#ifdef TRELK_AVX2_SEARCH
#include <immintrin.h>
#endif

bool ProcessorHasAvx2()
{
#ifdef TRELK_AVX2_SEARCH
    // Asked once, at the first call; later calls read the stored answer.
    static const bool has = [] {
        __builtin_cpu_init(); // this may run before the run-time library has looked at the
                              // processor
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

bool ProcessorHasAvx512Popcount()
{
#ifdef TRELK_AVX2_SEARCH
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 &&
               __builtin_cpu_supports("avx512vpopcntdq") != 0 &&
               __builtin_cpu_supports("avx512vbmi2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

int FindSlotPortable(const Byte *slots, int filled, std::uint64_t glyph)
{
    int s = 0;
    // Four slots a step with one branch, then the rest one by one.
    for (; s + 4 <= filled; s += 4) {
        const Byte *four = slots + s * GlyphBytes;
        // Joined with | rather than ||, so that all four compares run without a branch between
        // them.
        const int equal = static_cast<int>(GlyphWord(four) == glyph) |
                          static_cast<int>(GlyphWord(four + 8) == glyph) |
                          static_cast<int>(GlyphWord(four + 16) == glyph) |
                          static_cast<int>(GlyphWord(four + 24) == glyph);
        // This tells only that one of the four matches; s stays at the first of them and the loop
        // below finds which.
        if (equal != 0)
            break;
    }
    for (; s < filled; ++s) {
        if (GlyphWord(slots + s * GlyphBytes) == glyph)
            return s;
    }
    return -1;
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
        // Bit i of found stands for slot s + i, so the lowest set bit is the first match: low 0
        // and high 4 give 64, which is bit 6, hence slot s + 6.
        if (const int found = low | high << 4)
            return s + std::countr_zero(static_cast<unsigned>(found));
    }
    for (; s < filled; ++s) {
        if (GlyphWord(slots + s * GlyphBytes) == glyph)
            return s;
    }
    return -1;
}
#endif

int FindSlot(const Byte *slots, int filled, std::uint64_t glyph)
{
#ifdef TRELK_AVX2_SEARCH
    if (ProcessorHasAvx2())
        return FindSlotAvx2(slots, filled, glyph);
#endif
    return FindSlotPortable(slots, filled, glyph);
}
