#include "core/nearest_slots.h"

#include "core/file_layout.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef TRELK_AVX2_SEARCH
#include <immintrin.h>
#endif

// The portable and the AVX2 search look at all 128 slots at once: for each pixel of the glyph,
// a mask of the slots that hold the same value there; the 32 masks are added up as binary
// counters, bit j of every slot's count in one mask of its own ("bit planes"), and the slot
// with the highest count is picked from the top bit plane down. The AVX-512 search needs no
// masks: it counts the differing pixels of sixteen slots at a time.

namespace {

using Word = std::uint64_t;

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

/// Swaps, in every block of 2j words and 2j bits, the upper j bits of the first j words with
/// the lower j bits of the last j words. mask has the lower j bits of every 2j set.
template<int j, std::uint64_t mask>
void SwapBlocks(std::array<Word, 64> &a)
{
    for (std::size_t base = 0; base < 64; base += 2 * j) {
        for (std::size_t k = base; k < base + j; ++k) {
            const Word t = ((a[k] >> j) ^ a[k + j]) & mask;
            a[k + j] ^= t;
            a[k] ^= t << j;
        }
    }
}

/// Transposes a 64 x 64 bit matrix in place: bit j of word i becomes bit i of word j.
void Transpose(std::array<Word, 64> &a)
{
    SwapBlocks<32, 0x00000000FFFFFFFFu>(a);
    SwapBlocks<16, 0x0000FFFF0000FFFFu>(a);
    SwapBlocks<8, 0x00FF00FF00FF00FFu>(a);
    SwapBlocks<4, 0x0F0F0F0F0F0F0F0Fu>(a);
    SwapBlocks<2, 0x3333333333333333u>(a);
    SwapBlocks<1, 0x5555555555555555u>(a);
}

/// a + b + c = 2 * high + low, bit by bit.
void CarrySave(Word &high, Word &low, Word a, Word b, Word c)
{
    const Word u = a ^ b;
    high = (a & b) | (u & c);
    low = u ^ c;
}

/// The six bit planes (ones, twos ... thirty-twos) of the number of words among x that have
/// each bit set: sixteen words at a time, halving them through carry-save adders.
std::array<Word, 6> CountSetBits(const std::array<Word, 32> &x)
{
    Word ones = 0, twos = 0, fours = 0, eights = 0;
    std::array<Word, 2> sixteens{};
    for (std::size_t block = 0; block < 2; ++block) {
        const Word *y = x.data() + 16 * block;
        Word twosA, twosB, foursA, foursB, eightsA, eightsB;
        CarrySave(twosA, ones, ones, y[0], y[1]);
        CarrySave(twosB, ones, ones, y[2], y[3]);
        CarrySave(foursA, twos, twos, twosA, twosB);
        CarrySave(twosA, ones, ones, y[4], y[5]);
        CarrySave(twosB, ones, ones, y[6], y[7]);
        CarrySave(foursB, twos, twos, twosA, twosB);
        CarrySave(eightsA, fours, fours, foursA, foursB);
        CarrySave(twosA, ones, ones, y[8], y[9]);
        CarrySave(twosB, ones, ones, y[10], y[11]);
        CarrySave(foursA, twos, twos, twosA, twosB);
        CarrySave(twosA, ones, ones, y[12], y[13]);
        CarrySave(twosB, ones, ones, y[14], y[15]);
        CarrySave(foursB, twos, twos, twosA, twosB);
        CarrySave(eightsB, fours, fours, foursA, foursB);
        CarrySave(sixteens[block], eights, eights, eightsA, eightsB);
    }
    return {ones, twos, fours, eights, sixteens[0] ^ sixteens[1], sixteens[0] & sixteens[1]};
}

/// Every slot's number of pixels equal to the glyph's, as six bit planes of two words each
/// (count[j][h]: bit j of the counts of slots 64h to 64h + 63).
using SlotCounts = std::array<std::array<Word, 2>, 6>;

/// The key of the slot with the most equal pixels, the lowest slot among equals: the slots
/// whose count has the highest bit set that any of them has, then among those the next bit,
/// and so on.
__attribute__((always_inline)) inline unsigned KeyOfMostEqual(const SlotCounts &count)
{
    Word low = ~Word{0};
    Word high = ~Word{0};
    unsigned equal = 0;
#pragma GCC unroll 6
    for (int j = 5; j >= 0; --j) {
        const Word l = low & count[static_cast<std::size_t>(j)][0];
        const Word h = high & count[static_cast<std::size_t>(j)][1];
        const bool any = (l | h) != 0;
        low = any ? l : low;
        high = any ? h : high;
        equal |= static_cast<unsigned>(any) << j;
    }
    const auto slot =
        static_cast<unsigned>(low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(high));
    return (32 - equal) << 7 | slot;
}

unsigned NibbleOf(std::uint64_t glyph, int n)
{
    return static_cast<unsigned>(glyph >> (4 * n)) & 15;
}

#ifdef TRELK_AVX2_SEARCH
__attribute__((target("avx2"), always_inline)) inline void
CarrySave256(__m256i &high, __m256i &low, __m256i a, __m256i b, __m256i c)
{
    const __m256i u = _mm256_xor_si256(a, b);
    high = _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(u, c));
    low = _mm256_xor_si256(u, c);
}

__attribute__((target("avx2"), always_inline)) inline void
CarrySave128(__m128i &high, __m128i &low, __m128i a, __m128i b, __m128i c)
{
    const __m128i u = _mm_xor_si128(a, b);
    high = _mm_or_si128(_mm_and_si128(a, b), _mm_and_si128(u, c));
    low = _mm_xor_si128(u, c);
}
#endif

} // namespace

SlotPlanes::SlotPlanes(const std::uint8_t *slots)
{
    // bits[h][b]: which of the slots 64h to 64h + 63 have bit b of their glyph word set.
    std::array<std::array<Word, 64>, 2> bits;
    for (std::size_t h = 0; h < 2; ++h) {
        std::memcpy(bits[h].data(), slots + h * 64 * GlyphBytes, 64 * GlyphBytes);
        Transpose(bits[h]);
    }
    // same[q][v][h]: which of the slots 64h to 64h + 63 hold value v at pixel q.
    std::array<std::array<std::array<Word, 2>, 4>, 32> same;
    for (std::size_t q = 0; q < 32; ++q) {
        for (std::size_t h = 0; h < 2; ++h) {
            const Word low = bits[h][2 * q];
            const Word high = bits[h][2 * q + 1];
            same[q][0][h] = ~(low | high);
            same[q][1][h] = low & ~high;
            same[q][2][h] = high & ~low;
            same[q][3][h] = low & high;
        }
    }
    for (std::size_t n = 0; n < 16; ++n) {
#pragma GCC unroll 16
        for (std::size_t v = 0; v < 16; ++v) {
            std::memcpy(&equal_[n][v][0], same[2 * n][v & 3].data(), 2 * sizeof(Word));
            std::memcpy(&equal_[n][v][2], same[2 * n + 1][v >> 2].data(), 2 * sizeof(Word));
        }
    }
}

namespace {

unsigned NearestSlotKeyPortable(const SlotPlanes &planes, std::uint64_t glyph)
{
    SlotCounts count;
    for (std::size_t h = 0; h < 2; ++h) {
        std::array<Word, 32> same;
#pragma GCC unroll 16
        for (int n = 0; n < 16; ++n) {
            const auto &equal = planes.equal(n, NibbleOf(glyph, n));
            same[static_cast<std::size_t>(2 * n)] = equal[h];
            same[static_cast<std::size_t>(2 * n + 1)] = equal[2 + h];
        }
        const std::array<Word, 6> planesOfCount = CountSetBits(same);
        for (std::size_t j = 0; j < 6; ++j)
            count[j][h] = planesOfCount[j];
    }
    return KeyOfMostEqual(count);
}

#ifdef TRELK_AVX2_SEARCH
// The 256 bits of equal(n, v) are the masks of two pixels: sixteen of them are added up with
// the slots of pixels 2n in the low halves and those of pixels 2n+1 in the high halves, whose
// counts (up to 16) are then added to each other.
__attribute__((target("avx2"), always_inline)) inline unsigned
NearestSlotKeyAvx2(const SlotPlanes &planes, std::uint64_t glyph)
{
    __m256i x[16];
#pragma GCC unroll 16
    for (int n = 0; n < 16; ++n) {
        x[n] = _mm256_load_si256(
            reinterpret_cast<const __m256i *>(planes.equal(n, NibbleOf(glyph, n)).data()));
    }
    __m256i ones, twos, fours, eights, sixteens;
    __m256i twosA, twosB, foursA, foursB, eightsA, eightsB;
    twosA = _mm256_and_si256(x[0], x[1]);
    ones = _mm256_xor_si256(x[0], x[1]);
    CarrySave256(twosB, ones, ones, x[2], x[3]);
    twos = _mm256_xor_si256(twosA, twosB);
    foursA = _mm256_and_si256(twosA, twosB);
    CarrySave256(twosA, ones, ones, x[4], x[5]);
    CarrySave256(twosB, ones, ones, x[6], x[7]);
    CarrySave256(foursB, twos, twos, twosA, twosB);
    fours = _mm256_xor_si256(foursA, foursB);
    eightsA = _mm256_and_si256(foursA, foursB);
    CarrySave256(twosA, ones, ones, x[8], x[9]);
    CarrySave256(twosB, ones, ones, x[10], x[11]);
    CarrySave256(foursA, twos, twos, twosA, twosB);
    CarrySave256(twosA, ones, ones, x[12], x[13]);
    CarrySave256(twosB, ones, ones, x[14], x[15]);
    CarrySave256(foursB, twos, twos, twosA, twosB);
    CarrySave256(eightsB, fours, fours, foursA, foursB);
    eights = _mm256_xor_si256(eightsA, eightsB);
    sixteens = _mm256_and_si256(eightsA, eightsB);

    // The two halves' counts added bit plane by bit plane.
    const __m256i halves[5] = {ones, twos, fours, eights, sixteens};
    __m128i sum[6];
    __m128i carry = _mm_setzero_si128();
#pragma GCC unroll 5
    for (std::size_t j = 0; j < 5; ++j) {
        const __m128i a = _mm256_castsi256_si128(halves[j]);
        const __m128i b = _mm256_extracti128_si256(halves[j], 1);
        CarrySave128(carry, sum[j], a, b, carry);
    }
    sum[5] = carry;

    SlotCounts count;
#pragma GCC unroll 6
    for (std::size_t j = 0; j < 6; ++j) {
        count[j][0] = static_cast<Word>(_mm_cvtsi128_si64(sum[j]));
        count[j][1] = static_cast<Word>(_mm_extract_epi64(sum[j], 1));
    }
    return KeyOfMostEqual(count);
}
#endif

} // namespace

SlotKeys NearestSlotKeysPortable(const std::uint8_t *slots, const Glyphs &glyphs, int count)
{
    const SlotPlanes planes(slots);
    SlotKeys keys{};
    for (int n = 0; n < count; ++n) {
        keys[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(
            NearestSlotKeyPortable(planes, glyphs[static_cast<std::size_t>(n)]));
    }
    return keys;
}

#ifdef TRELK_AVX2_SEARCH
__attribute__((target("avx2"))) SlotKeys NearestSlotKeysAvx2(const std::uint8_t *slots,
                                                             const Glyphs &glyphs, int count)
{
    const SlotPlanes planes(slots);
    SlotKeys keys{};
    for (int n = 0; n < count; ++n) {
        keys[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(
            NearestSlotKeyAvx2(planes, glyphs[static_cast<std::size_t>(n)]));
    }
    return keys;
}

namespace {

/// 128 glyph words split into the low and the high bits of their 32 pixels, each in the same
/// order: pixels 0-15 at the even bits, pixels 16-31 at the odd bits (the search counts
/// differing pixels, which the order does not change). Bit 2q of low[i] is bit 2q of word i and
/// bit 2q + 1 of low[i] is bit 2q + 32 of word i; high[i] holds the bit above each of those.
struct PixelBits
{
    alignas(64) std::array<std::uint32_t, 128> low;
    alignas(64) std::array<std::uint32_t, 128> high;
};

__attribute__((target("avx512f"))) PixelBits SplitPixelBits(const void *words)
{
    constexpr __mmask8 all = 0xFF;
    // (a & c) | (b & ~c): the bits of a where c has them, the bits of b elsewhere.
    constexpr int select = 0xE4;
    const __m512i even = _mm512_set1_epi64(0x55555555);
    PixelBits bits;
    for (std::size_t i = 0; i < 128; i += 8) {
        const __m512i x = _mm512_loadu_si512(static_cast<const std::uint64_t *>(words) + i);
        // Only the lower 32 bits of every lane are kept.
        const __m512i low =
            _mm512_ternarylogic_epi64(x, _mm512_maskz_srli_epi64(all, x, 31), even, select);
        const __m512i high = _mm512_ternarylogic_epi64(
            _mm512_maskz_srli_epi64(all, x, 1), _mm512_maskz_srli_epi64(all, x, 32), even, select);
        _mm256_store_si256(reinterpret_cast<__m256i *>(&bits.low[i]),
                           _mm512_maskz_cvtepi64_epi32(all, low));
        _mm256_store_si256(reinterpret_cast<__m256i *>(&bits.high[i]),
                           _mm512_maskz_cvtepi64_epi32(all, high));
    }
    return bits;
}

/// Lane g: the smallest of the sixteen 32-bit lanes of x[g]. Four rounds halve the candidates,
/// each taking the smaller of two shuffles of a pair of vectors: 256-bit halves, 128-bit
/// quarters, 64-bit and 32-bit pairs; lane 4j + e then holds glyph 4e + j's.
__attribute__((target("avx512f"), always_inline)) inline __m512i SmallestLanes(const __m512i *x)
{
    constexpr __mmask8 all8 = 0xFF;
    constexpr __mmask16 all = 0xFFFF;
    __m512i halves[8];
#pragma GCC unroll 8
    for (int p = 0; p < 8; ++p) {
        halves[p] = _mm512_maskz_min_epu32(
            all, _mm512_maskz_shuffle_i64x2(all8, x[2 * p], x[2 * p + 1], 0x44),
            _mm512_maskz_shuffle_i64x2(all8, x[2 * p], x[2 * p + 1], 0xEE));
    }
    __m512i quarters[4];
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        quarters[q] = _mm512_maskz_min_epu32(
            all, _mm512_maskz_shuffle_i64x2(all8, halves[2 * q], halves[2 * q + 1], 0x88),
            _mm512_maskz_shuffle_i64x2(all8, halves[2 * q], halves[2 * q + 1], 0xDD));
    }
    __m512i pairs[2];
#pragma GCC unroll 2
    for (int r = 0; r < 2; ++r) {
        pairs[r] = _mm512_maskz_min_epu32(
            all, _mm512_maskz_unpacklo_epi64(all8, quarters[2 * r], quarters[2 * r + 1]),
            _mm512_maskz_unpackhi_epi64(all8, quarters[2 * r], quarters[2 * r + 1]));
    }
    const __m512 a = _mm512_castsi512_ps(pairs[0]);
    const __m512 b = _mm512_castsi512_ps(pairs[1]);
    const __m512i last =
        _mm512_maskz_min_epu32(all, _mm512_castps_si512(_mm512_maskz_shuffle_ps(all, a, b, 0x88)),
                               _mm512_castps_si512(_mm512_maskz_shuffle_ps(all, a, b, 0xDD)));
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm512_maskz_permutexvar_epi32(all, order, last);
}

/// 0 to 127 in the top 7 bits of their lanes, sixteen to a vector of the AVX-512 search: a
/// funnel shift of the count by 7 with one of these fills in the slot below it.
alignas(64) constexpr std::array<std::uint32_t, 128> SlotNumbers = [] {
    std::array<std::uint32_t, 128> numbers{};
    for (std::size_t s = 0; s < numbers.size(); ++s)
        numbers[s] = static_cast<std::uint32_t>(s) << 25;
    return numbers;
}();

} // namespace

// The slots and the glyphs are first split into the low and the high bits of their pixels, so
// that a pixel differs where (low ^ glyph low) | (high ^ glyph high) has its bit: sixteen slots
// to a vector, all 128 in sixteen registers. For each vector the differing pixels are counted,
// and the count times 128 plus the slot number (one funnel shift) kept where it is the smallest
// so far; two
// minimums in turn shorten the chain.
__attribute__((target("avx512f,avx512vpopcntdq,avx512vbmi2"))) SlotKeys
NearestSlotKeysAvx512(const std::uint8_t *slots, const Glyphs &glyphs, int count)
{
    const PixelBits stored = SplitPixelBits(slots);
    const PixelBits wanted = SplitPixelBits(glyphs.data());
    __m512i low[8], high[8];
#pragma GCC unroll 8
    for (std::size_t i = 0; i < 8; ++i) {
        low[i] = _mm512_load_si512(&stored.low[16 * i]);
        high[i] = _mm512_load_si512(&stored.high[16 * i]);
    }
    // a | (b ^ c), with a the operand that the result may overwrite
    constexpr int orXor = 0xF6;
    // The unmasked forms of some instructions make GCC 12 see a read of an undefined value.
    constexpr __mmask16 all = 0xFFFF;
    SlotKeys keys{};
    // Sixteen glyphs at a time, and the smallest of each one's sixteen lanes found for all of
    // them at once: the last group may take glyphs from count on, whose keys are cleared after.
    for (int first = 0; first < count; first += 16) {
        __m512i smallest[16];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            const auto n = static_cast<std::size_t>(first + g);
            const __m512i glyphLow = _mm512_set1_epi32(static_cast<int>(wanted.low[n]));
            const __m512i glyphHigh = _mm512_set1_epi32(static_cast<int>(wanted.high[n]));
            __m512i best[2] = {_mm512_set1_epi32(-1), _mm512_set1_epi32(-1)};
#pragma GCC unroll 8
            for (std::size_t i = 0; i < 8; ++i) {
                const __m512i pixels = _mm512_ternarylogic_epi32(
                    _mm512_xor_si512(high[i], glyphHigh), low[i], glyphLow, orXor);
                const __m512i key = _mm512_maskz_shldi_epi32(
                    all, _mm512_popcnt_epi32(pixels), _mm512_load_si512(&SlotNumbers[16 * i]), 7);
                best[i % 2] = _mm512_maskz_min_epu32(all, best[i % 2], key);
            }
            smallest[g] = _mm512_maskz_min_epu32(all, best[0], best[1]);
        }
        _mm512_mask_cvtepi32_storeu_epi16(&keys[static_cast<std::size_t>(first)], all,
                                          SmallestLanes(smallest));
    }
    std::fill(keys.begin() + count, keys.end(), std::uint16_t{0});
    return keys;
}
#endif

SlotKeys NearestSlotKeys(const std::uint8_t *slots, const Glyphs &glyphs, int count)
{
#ifdef TRELK_AVX2_SEARCH
    if (ProcessorHasAvx512Popcount())
        return NearestSlotKeysAvx512(slots, glyphs, count);
    if (ProcessorHasAvx2())
        return NearestSlotKeysAvx2(slots, glyphs, count);
#endif
    return NearestSlotKeysPortable(slots, glyphs, count);
}
