/*
 * Numbers a band's distinct glyphs in scan order, then starts the band with each glyph assigned to
 * itself. A glyph is kept exactly while its assignment is its own number.
 */
#include "fit/band_work.h"

BandGlyphs::BandGlyphs(const FontBytes &font, int k)
{
    for (int i = 0; i < BandPositions; ++i) {
        const int p = screenIndex(k, i);
        const int n = table.findOrAdd(GlyphAtPosition(font.data(), p), count);
        if (n == count)
            first[count++] = p;
        indexAt[i] = n;
        // Positions below row 29 get a number too but add 0 here, so a glyph's count can stay 0.
        visible[n] += static_cast<int>(p < ScreenFileSize);
    }
}

BandWork::BandWork(const FontBytes &font, int k)
    : band(font, k)
    , assignment(static_cast<std::size_t>(band.count))
    , glyphs(static_cast<std::size_t>(band.count))
{
    for (int a = 0; a < band.count; ++a)
        assignment[static_cast<std::size_t>(a)] = a;
}

std::vector<int> BandWork::keptGlyphs() const
{
    std::vector<int> kept;
    for (int a = 0; a < band.count; ++a) {
        if (assignment[static_cast<std::size_t>(a)] == a)
            kept.push_back(a);
    }
    return kept;
}
