#include "core/glyph_dedup.h"

#include "core/work_store.h"

#include <bit>
#include <cstring>

namespace {

std::uint64_t glyphWord(const Byte *bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

/// Byte offset in InputCharsets of the glyph shown at band k, input charset f, column c.
constexpr int inputGlyphOffset(int k, int f, int c)
{
    return f * CharsetBytes + k * 256 + c * GlyphBytes;
}

/// The number of 2-bit pixels in which two glyphs differ (0 to 32).
int differingPixels(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t bits = a ^ b;
    return std::popcount((bits | bits >> 1) & 0x5555555555555555u);
}

/// The lowest slot of output charset k whose glyph differs from glyph in the fewest pixels.
Byte nearestSlot(int k, std::uint64_t glyph)
{
    const Byte *slots = &Store.OutputCharsets[SlotOffset(k, 0)];
    int best = 0;
    int bestDistance = 33;
    for (int s = 0; s < CharsetGlyphs; ++s) {
        const int distance = differingPixels(glyphWord(slots + s * GlyphBytes), glyph);
        if (distance < bestDistance) {
            best = s;
            bestDistance = distance;
        }
    }
    return static_cast<Byte>(best);
}

} // namespace

std::int32_t FindGlyph(int c, int k, int f, int t)
{
    const Byte *input = &Store.InputCharsets[inputGlyphOffset(k, f, c)];
    std::memcpy(Store.CurrentGlyph.data(), input, GlyphBytes);
    const std::uint64_t glyph = glyphWord(input);
    const Byte *slots = &Store.OutputCharsets[SlotOffset(t, 0)];
    const int filled = Store.UsedCount[t] < CharsetGlyphs ? Store.UsedCount[t] : CharsetGlyphs;
    for (int s = 0; s < filled; ++s) {
        if (glyphWord(slots + s * GlyphBytes) == glyph) {
            Store.FoundSlot = s;
            return s;
        }
    }
    return -1;
}

void BuildCharsets()
{
    Store.OutputCharsets.fill(0);
    Store.UsedCount.fill(0);
    for (int k = 0; k < OutputCharsetCount; ++k) {
        // Scan position (f*32 + c) of the first glyph of this band that found no free slot.
        int firstWithoutSlot = -1;
        for (int f = 0; f < InputCharsetCount; ++f) {
            for (int c = 0; c < ScreenColumns; ++c) {
                const int i = f * 128 + k * 32 + c;
                if (FindGlyph(c, k, f, k) != -1) {
                    Store.OutputScreen[i] = static_cast<Byte>(Store.FoundSlot);
                    continue;
                }
                std::int32_t &used = Store.UsedCount[k];
                if (used < CharsetGlyphs) {
                    std::memcpy(&Store.OutputCharsets[SlotOffset(k, used)],
                                Store.CurrentGlyph.data(), GlyphBytes);
                    Store.OutputScreen[i] = static_cast<Byte>(used);
                    ++used;
                    continue;
                }
                // No slot is left. An equal glyph seen since the slots ran out has already
                // been counted and given its nearest slot; a new one is counted here.
                const int position = f * ScreenColumns + c;
                if (firstWithoutSlot < 0)
                    firstWithoutSlot = position;
                const std::uint64_t glyph = glyphWord(Store.CurrentGlyph.data());
                int earlier = firstWithoutSlot;
                while (earlier < position &&
                       glyphWord(&Store.InputCharsets[inputGlyphOffset(
                           k, earlier / ScreenColumns, earlier % ScreenColumns)]) != glyph)
                    ++earlier;
                if (earlier < position) {
                    const int earlierIndex =
                        earlier / ScreenColumns * 128 + k * 32 + earlier % ScreenColumns;
                    Store.OutputScreen[i] = Store.OutputScreen[earlierIndex];
                } else {
                    ++used;
                    Store.OutputScreen[i] = nearestSlot(k, glyph);
                }
            }
        }
    }
}

bool TookNearestGlyph(int p)
{
    const int row = p / ScreenColumns;
    const int c = p % ScreenColumns;
    const int k = row % 4;
    const int slot = Store.OutputScreen[p] & 0x7F;
    return glyphWord(&Store.InputCharsets[inputGlyphOffset(k, row / 4, c)]) !=
           glyphWord(&Store.OutputCharsets[SlotOffset(k, slot)]);
}
