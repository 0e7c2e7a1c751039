/*
 * Tells how the picture stored in a NAME.dat departs from the drawn font. Two variants of one
 * comparison give each visible position a reason for its change and count the differing pixels per
 * band; CompareWithOutput picks one at run time, so a change to one variant has to be made in the
 * other. The remaining functions build on ShownFont, which turns the file back into a font, and
 * take a pixel mask or a look from it. Throughout, a position's screen code gives the slot and its
 * row the band whose charset holds that slot.
 */
#include "conversion/output_changes.h"

#include "core/slot_search.h"

#include <algorithm>
#include <cstring>

#ifdef TRELK_AVX2_SEARCH
#include <immintrin.h>
#endif

OutputChanges CompareWithOutputPortable(const FontBytes &drawn, const FontBytes &fitted,
                                        std::span<const std::uint8_t, OutputFileSize> dat,
                                        int extraGlyphs)
{
    OutputChanges changes;
    const int firstExtra = FirstExtraSlot(extraGlyphs);
    for (int p = 0; p < ScreenFileSize; ++p) {
        const int k = BandOf(p / ScreenColumns);
        // The top bit of a screen code is not part of the slot number: 0x85 names slot 5. The mask
        // also keeps the slot within 0 to 127.
        const int slot = dat[static_cast<std::size_t>(OutputScreenOffset + p)] & 0x7F;
        const std::uint64_t shown = GlyphWord(&dat[static_cast<std::size_t>(SlotOffset(k, slot))]);
        const std::uint64_t wanted = GlyphAtPosition(drawn.data(), p);
        if (shown == wanted)
            continue; // cells start Exact
        CellChange &cell = changes.cells[static_cast<std::size_t>(p)];
        // The order decides: a glyph that the fit chose counts as Merged even when its slot lies
        // in the extra range. Where fitted is drawn itself this test cannot hold, since shown
        // already differs from wanted.
        if (shown == GlyphAtPosition(fitted.data(), p))
            cell = CellChange::Merged;
        else if (slot >= firstExtra && slot < ExtraSlotsEnd)
            cell = CellChange::Overwritten;
        else
            cell = CellChange::Nearest;
        const int pixels = GlyphDistance(shown, wanted);
        changes.bandChangedPixels[static_cast<std::size_t>(k)] += pixels;
        changes.changedPixels += pixels;
    }
    return changes;
}

#ifdef TRELK_AVX2_SEARCH
namespace {

/// The sum of the eight 64-bit lanes of x.
__attribute__((target("avx512f"), always_inline)) inline std::int64_t LaneSum(__m512i x)
{
    // The unmasked forms of some instructions make GCC 12 see a read of an undefined value.
    const __m256i half = _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, x, 0),
                                          _mm512_maskz_extracti64x4_epi64(0xF, x, 1));
    // The eight lanes were folded to four above; they become two here and one in the return.
    const __m128i quarter =
        _mm_add_epi64(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    return _mm_cvtsi128_si64(quarter) + _mm_extract_epi64(quarter, 1);
}

} // namespace

// Eight positions of a row a step, without a branch: the shown glyphs looked up first, then
// the cells chosen by masks and the differing pixels of the eight counted at once.
__attribute__((target("avx512f,avx512vpopcntdq"))) OutputChanges
CompareWithOutputAvx512(const FontBytes &drawn, const FontBytes &fitted,
                        std::span<const std::uint8_t, OutputFileSize> dat, int extraGlyphs)
{
    OutputChanges changes;
    const int firstExtra = FirstExtraSlot(extraGlyphs);
    constexpr __mmask8 all = 0xFF;
    // (a | b) & c, with b a copy of a shifted right by one: a bit for each differing pixel.
    constexpr int orAnd = 0xA8;
    const __m512i slotMask = _mm512_set1_epi64(0x7F);
    const __m512i lowBits = _mm512_set1_epi64(0x5555555555555555);
    const __m512i extraFrom = _mm512_set1_epi64(firstExtra);
    const __m512i extraEnd = _mm512_set1_epi64(ExtraSlotsEnd);
    const __m512i merged = _mm512_set1_epi64(static_cast<int>(CellChange::Merged));
    const __m512i nearest = _mm512_set1_epi64(static_cast<int>(CellChange::Nearest));
    const __m512i overwritten = _mm512_set1_epi64(static_cast<int>(CellChange::Overwritten));
    // The shown glyphs first, one load each: a gather of eight is slower on some processors.
    alignas(64) std::array<std::uint64_t, ScreenFileSize> shownGlyphs;
    // Fills every entry before the second loop reads it, as the array starts uninitialised. The
    // band, and so the charset, is the same along a row.
    for (int row = 0; row < ScreenRows; ++row) {
        const std::uint8_t *slots = &dat[static_cast<std::size_t>(SlotOffset(BandOf(row), 0))];
        for (int p = ScreenIndex(row, 0); p < ScreenIndex(row + 1, 0); ++p) {
            const int slot = dat[static_cast<std::size_t>(OutputScreenOffset + p)] & 0x7F;
            shownGlyphs[static_cast<std::size_t>(p)] = GlyphWord(slots + slot * GlyphBytes);
        }
    }
    for (int row = 0; row < ScreenRows; ++row) {
        const int k = BandOf(row);
        __m512i pixels = _mm512_setzero_si512();
        // Steps of eight need a row length that is a multiple of 8; otherwise the last step would
        // run into the next row, and the aligned load of shownGlyphs would meet an unaligned
        // address.
        for (int p = ScreenIndex(row, 0); p < ScreenIndex(row + 1, 0); p += 8) {
            const __m512i slot = _mm512_and_si512(
                _mm512_maskz_cvtepu8_epi64(
                    all, _mm_loadl_epi64(reinterpret_cast<const __m128i *>(
                             &dat[static_cast<std::size_t>(OutputScreenOffset + p)]))),
                slotMask);
            const __m512i shown = _mm512_load_si512(&shownGlyphs[static_cast<std::size_t>(p)]);
            // One load takes 64 bytes, so the glyphs of eight neighbouring positions must lie one
            // after another in the font.
            const __m512i wanted =
                _mm512_loadu_si512(&drawn[static_cast<std::size_t>(PositionGlyphOffset(p))]);
            const __mmask8 changed = _mm512_cmpneq_epi64_mask(shown, wanted);
            const __mmask8 isMerged = _mm512_mask_cmpeq_epi64_mask(
                changed, shown,
                _mm512_loadu_si512(&fitted[static_cast<std::size_t>(PositionGlyphOffset(p))]));
            // Merged lanes are masked out first, which keeps the precedence of the portable
            // variant; the range includes extraFrom and excludes extraEnd.
            const __mmask8 isOverwritten = _mm512_mask_cmplt_epi64_mask(
                _mm512_mask_cmpge_epi64_mask(changed & ~isMerged, slot, extraFrom), slot, extraEnd);
            // Unchanged lanes become zero, which is CellChange::Exact, so Exact must stay the
            // enumerator with value 0.
            __m512i cells = _mm512_maskz_mov_epi64(changed, nearest);
            cells = _mm512_mask_mov_epi64(cells, isMerged, merged);
            cells = _mm512_mask_mov_epi64(cells, isOverwritten, overwritten);
            _mm512_mask_cvtepi64_storeu_epi8(&changes.cells[static_cast<std::size_t>(p)], all,
                                             cells);
            // A pixel is two bits and must count once whichever of them differ. For bits 1101 the
            // shifted copy is 0110, the union 1111, and the low-bit mask leaves 0101: two pixels.
            const __m512i bits = _mm512_xor_si512(shown, wanted);
            pixels = _mm512_add_epi64(
                pixels, _mm512_popcnt_epi64(_mm512_ternarylogic_epi64(
                            bits, _mm512_maskz_srli_epi64(all, bits, 1), lowBits, orAnd)));
        }
        const int rowPixels = static_cast<int>(LaneSum(pixels));
        changes.bandChangedPixels[static_cast<std::size_t>(k)] += rowPixels;
        changes.changedPixels += rowPixels;
    }
    return changes;
}
#endif

OutputChanges CompareWithOutput(const FontBytes &drawn, const FontBytes &fitted,
                                std::span<const std::uint8_t, OutputFileSize> dat, int extraGlyphs)
{
#ifdef TRELK_AVX2_SEARCH
    // Asked at run time, since the AVX-512 variant is compiled for its own target and its
    // instructions would fault on a processor without them.
    if (ProcessorHasAvx512Popcount())
        return CompareWithOutputAvx512(drawn, fitted, dat, extraGlyphs);
#endif
    return CompareWithOutputPortable(drawn, fitted, dat, extraGlyphs);
}

FontBytes ShownFont(std::span<const std::uint8_t, OutputFileSize> dat)
{
    // Starts zeroed, so that the glyphs of positions off the visible screen stay empty.
    FontBytes shown{};
    for (int p = 0; p < ScreenFileSize; ++p) {
        const int slot = dat[static_cast<std::size_t>(OutputScreenOffset + p)] & 0x7F;
        std::memcpy(&shown[static_cast<std::size_t>(PositionGlyphOffset(p))],
                    &dat[static_cast<std::size_t>(SlotOffset(BandOf(p / ScreenColumns), slot))],
                    GlyphBytes);
    }
    return shown;
}

PixelChanges ChangedPixels(const FontBytes &drawn,
                           std::span<const std::uint8_t, OutputFileSize> dat)
{
    const FontBytes shown = ShownFont(dat);
    PixelChanges changes{};
    for (int p = 0; p < ScreenFileSize; ++p) {
        std::uint32_t bits = 0;
        for (int y = 0; y < GlyphBytes; ++y) {
            const auto at = static_cast<std::size_t>(PositionGlyphOffset(p) + y);
            const int row = drawn[at] ^ shown[at];
            for (int x = 0; x < 4; ++x) {
                // Pixel x = 0 is the top bit pair of the byte. In row y = 2 a difference of 0x30
                // is shifted by 4 for x = 1, gives 3 and sets bit 9; eight rows of four fill the
                // 32 bits.
                if ((row >> (6 - 2 * x) & 3) != 0)
                    bits |= 1u << (4 * y + x);
            }
        }
        changes[static_cast<std::size_t>(p)] = bits;
    }
    return changes;
}

PictureLook OutputLook(const FontBytes &drawn, std::span<const std::uint8_t, OutputFileSize> dat,
                       const DisplayColours &colours)
{
    const FontBytes shown = ShownFont(dat);
    return LookOfPicture(drawn.data(), shown.data(), colours);
}

std::array<double, BandCount>
OutputLookDifference(const FontBytes &drawn, std::span<const std::uint8_t, OutputFileSize> dat,
                     const DisplayColours &colours)
{
    // Computes the whole look and keeps only the bands; a caller that also needs the cells can
    // take both from one OutputLook.
    return OutputLook(drawn, dat, colours).bands;
}
