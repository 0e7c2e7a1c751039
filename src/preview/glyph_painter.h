#pragma once

#include "graphics/colour.h"

#include <array>
#include <cstdint>

class TCanvas;

/// Paints the four 2-bit pixels of glyph row byte b on pixels x to x + 7 of line y, two
/// pixels each, each in the Palette colour of its own two bits (bits 7-6 leftmost).
void PaintGlyphRow(TCanvas &canvas, int x, int y, std::uint8_t b);

/// The same in colours[v] for pixel value v instead of the store's Palette.
void PaintGlyphRow(TCanvas &canvas, int x, int y, std::uint8_t b,
                   const std::array<TColor, 4> &colours);
