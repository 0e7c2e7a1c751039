/*
 * Compares a finished output file with the drawn font, position by position over the 960 screen
 * cells. Both walks take the slot from a cell's screen code and the charset from the band of its
 * row. CompareWithOutput sorts the differences by cause and counts their pixels, while ShownFont
 * lays the output's glyphs out like the drawn font, which OutputLookDifference needs to compare
 * the two as pictures.
 */
#include "core/output_changes.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint64_t wordAt(const std::uint8_t *bytes)
{
    // Copied, not cast, so that a glyph may start at any address.
    std::uint64_t word;
    std::memcpy(&word, bytes, GlyphBytes);
    return word;
}

} // namespace

OutputChanges CompareWithOutput(const FontBytes &drawn, const FontBytes &fitted,
                                std::span<const std::uint8_t, OutputFileSize> dat, int extraGlyphs)
{
    OutputChanges changes;
    const int firstExtra = FirstExtraSlot(extraGlyphs);
    for (int p = 0; p < ScreenFileSize; ++p) {
        const int k = BandOf(p / ScreenColumns);
        // Bit 7 is no part of the slot number.
        const int slot = dat[static_cast<std::size_t>(OutputScreenOffset + p)] & 0x7F;
        const std::uint64_t shown = wordAt(&dat[static_cast<std::size_t>(SlotOffset(k, slot))]);
        const std::uint64_t wanted =
            wordAt(&drawn[static_cast<std::size_t>(PositionGlyphOffset(p))]);
        if (shown == wanted)
            continue; // cells start Exact
        CellChange &cell = changes.cells[static_cast<std::size_t>(p)];
        // Tested before the slot range, so a cell that shows its fitted glyph is Merged even when
        // that glyph lies in an extra slot.
        if (shown == wordAt(&fitted[static_cast<std::size_t>(PositionGlyphOffset(p))]))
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

FontBytes ShownFont(std::span<const std::uint8_t, OutputFileSize> dat)
{
    FontBytes shown{};
    for (int p = 0; p < ScreenFileSize; ++p) {
        const int slot = dat[static_cast<std::size_t>(OutputScreenOffset + p)] & 0x7F;
        std::memcpy(&shown[static_cast<std::size_t>(PositionGlyphOffset(p))],
                    &dat[static_cast<std::size_t>(SlotOffset(BandOf(p / ScreenColumns), slot))],
                    GlyphBytes);
    }
    return shown;
}

std::array<double, BandCount>
OutputLookDifference(const FontBytes &drawn, std::span<const std::uint8_t, OutputFileSize> dat,
                     const DisplayColours &colours)
{
    const FontBytes shown = ShownFont(dat);
    return PictureLookDifference(drawn.data(), shown.data(), colours);
}
