#pragma once

// Inside the fit: one band on its way through it, from its distinct glyphs to the kept ones
// and what every glyph is shown as.

#include "core/glyph_table.h"
#include "fit/glyph_fit.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

constexpr int BandPositions = InputCharsetCount * ScreenColumns; // 256
static_assert(BandPositions <= GlyphTable::MaxGlyphs);

/// The distinct glyphs of one band in order of first occurrence (rows k, k + 4, ... each from
/// column 0), with the visible positions that show each.
struct BandGlyphs
{
    BandGlyphs(const FontBytes &font, int k);

    int count = 0;
    GlyphTable table;                         // the glyphs by number
    std::array<int, BandPositions> first{};   // screen index of the first occurrence
    std::array<int, BandPositions> visible{}; // positions in rows 0-29
    std::array<int, BandPositions> indexAt{}; // per scan position: its distinct glyph

    const std::uint64_t *glyph() const { return table.glyphs().data(); }

    /// Screen index of scan position i (0-255) of band k.
    static int screenIndex(int k, int i)
    {
        return ScreenIndex(BandCount * (i / ScreenColumns) + k, i % ScreenColumns);
    }
};

/// One band on its way through the fit. At first every glyph is kept and shown as itself.
struct BandWork
{
    BandWork(const FontBytes &font, int k);

    /// What the fit knows of one distinct glyph of the band.
    struct Glyph
    {
        bool atKeptCell = false;           // drawn at a kept cell (FitOptions::keep)
        std::vector<int> positions;        // the visible positions that show it, for the look
        std::optional<std::uint64_t> made; // of a kept glyph: shown as this, made for its group
    };

    BandGlyphs band;
    bool fitted = false;             // some glyph is shown as another
    std::vector<std::uint8_t> table; // the distances of the p-median problem
    double unit = 1.0;               // what one unit of the table stands for
    std::vector<int> assignment;     // per glyph: the kept glyph that it is shown as
    std::vector<Glyph> glyphs;       // per glyph
    std::int64_t cost = 0;           // of the choice before it is refined, in units of the table
    std::int64_t bound = 0;          // in units of the table
    BandFit fit;

    /// The glyph that the positions of glyph a show.
    std::uint64_t shown(int a) const
    {
        const int into = assignment[static_cast<std::size_t>(a)];
        return glyphs[static_cast<std::size_t>(into)].made.value_or(band.glyph()[into]);
    }

    int distance(int a, int b) const
    {
        return table[static_cast<std::size_t>(a) * static_cast<std::size_t>(band.count) +
                     static_cast<std::size_t>(b)];
    }

    /// The kept glyphs, ascending.
    std::vector<int> keptGlyphs() const;
};
