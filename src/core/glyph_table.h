#pragma once

#include <array>
#include <cstdint>

/// The distinct glyphs of one band, numbered in the order in which they are added, in an
/// open-addressing table that lives on the stack. The table has eight places for every glyph
/// that a band can hold, so that a new glyph nearly always finds its first place free and a
/// known one nearly always finds itself there: the branch on what the first place holds goes
/// the way that the processor expects, where a table half full mispredicts about once a glyph.
/// A place holds a glyph's number (plus one; 0 for a free place) in two bytes, so that the
/// table is quick to clear; the glyphs are kept by number. Holds at most 256 glyphs, numbered
/// 0-255; a band has 256 positions.
class GlyphTable
{
public:
    static constexpr int MaxGlyphs = 256;
    static constexpr int Places = 2048;

    GlyphTable() { numbers_.fill(0); }

    /// The number of glyph; a glyph not yet in the table is added with the number `next`,
    /// which must be the count of glyphs added so far (below MaxGlyphs), and which is then
    /// returned.
    int findOrAdd(std::uint64_t glyph, int next)
    {
        // The first place nearly always decides, either way; the search further on is kept out
        // of the way. The place is written with what it holds afterwards, and glyph `next`
        // (not set yet) whatever it held, so that both ways do the same few steps.
        const unsigned i = FirstPlace(glyph);
        const unsigned n = numbers_[i];
        const bool free = n == 0;
        if (!free && glyphs_[n - 1] != glyph) [[unlikely]]
            return findFurther(glyph, next, i);
        numbers_[i] = static_cast<std::uint16_t>(free ? static_cast<unsigned>(next) + 1 : n);
        glyphs_[static_cast<unsigned>(next)] = glyph;
        return free ? next : static_cast<int>(n - 1);
    }

    /// The glyphs by number; as many as were added are set.
    const std::array<std::uint64_t, MaxGlyphs> &glyphs() const { return glyphs_; }

    /// The place where the search for glyph begins: the top bits of a multiplication by an odd
    /// constant, which depend on every bit of the glyph.
    static unsigned FirstPlace(std::uint64_t glyph)
    {
        return static_cast<unsigned>((glyph * 0x9E3779B97F4A7C15u) >> 53);
    }
    static_assert(Places == 1 << (64 - 53));

private:
    /// findOrAdd beyond place `first`, which holds another glyph.
    int findFurther(std::uint64_t glyph, int next, unsigned first)
    {
        for (unsigned i = (first + 1) % Places;; i = (i + 1) % Places) {
            const unsigned n = numbers_[i];
            if (n == 0) {
                numbers_[i] = static_cast<std::uint16_t>(next + 1);
                glyphs_[static_cast<unsigned>(next)] = glyph;
                return next;
            }
            if (glyphs_[n - 1] == glyph)
                return static_cast<int>(n - 1);
        }
    }

    std::array<std::uint64_t, MaxGlyphs> glyphs_; // by number
    std::array<std::uint16_t, Places> numbers_;   // number + 1, or 0 for a free place
};
