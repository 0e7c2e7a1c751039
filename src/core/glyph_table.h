#pragma once

#include <array>
#include <cstdint>

/// The distinct glyphs of one band, each with a number, in an open-addressing table that
/// lives on the stack: finding a glyph costs one multiplication and, with the table at most
/// half full, a probe or two, where a scan of the stored glyphs costs one comparison each.
/// Holds at most Capacity / 2 glyphs; a band has 256 positions.
class GlyphTable
{
public:
    static constexpr int Capacity = 512;

    GlyphTable() { numbers_.fill(0); }

    /// The number of glyph; a glyph not yet in the table is added with the number `next`,
    /// which is then returned.
    int findOrAdd(std::uint64_t glyph, int next)
    {
        for (unsigned i = place(glyph);; i = (i + 1) & (Capacity - 1)) {
            if (numbers_[i] == 0) {
                glyphs_[i] = glyph;
                numbers_[i] = static_cast<std::uint16_t>(next + 1);
                return next;
            }
            if (glyphs_[i] == glyph)
                return numbers_[i] - 1;
        }
    }

private:
    /// The top bits of a multiplication by an odd constant depend on every bit of the glyph.
    static unsigned place(std::uint64_t glyph)
    {
        return static_cast<unsigned>((glyph * 0x9E3779B97F4A7C15u) >> 55);
    }
    static_assert(Capacity == 1 << (64 - 55));

    std::array<std::uint64_t, Capacity> glyphs_;  // read only where numbers_ is set
    std::array<std::uint16_t, Capacity> numbers_; // number + 1, or 0 for a free place
};
