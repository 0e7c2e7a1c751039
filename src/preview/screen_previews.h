#pragma once

#include "graphics/colour.h"
#include "core/file_layout.h"

#include <array>
#include <cstdint>
#include <span>

class TCanvas;

// The two previews of the main window, 256 x 240 pictures. Screen position (row r,
// column c) has the top-left corner of its glyph at (8c, 8r); rows 30 and 31 fall below.
// Each glyph row is drawn at PenOrigin: the previews set it to the row's start and the
// glyph painter paints there.

/// Draws the eight input charsets by position: glyph (r mod 4) * 32 + c of input charset
/// r div 4 at (row r, column c).
void DrawInputScreen(TCanvas &canvas);

/// Draws glyph code of output charset k at screen index p. Codes are slots: only bits 6-0
/// are used, so the drawing stays inside the charset. Returns the slot drawn.
int DrawOutputGlyph(TCanvas &canvas, int k, int p, std::uint8_t code);

/// Draws band k (rows k, k + 4, ..., k + 28) from the output screen codes, once a complete
/// set has been loaded. Returns whether it drew.
bool DrawOutputRows(TCanvas &canvas, int k);

/// Draws the output picture band by band. Returns whether it drew (a complete set).
bool DrawOutputScreen(TCanvas &canvas);

/// Draws the picture that a whole NAME.dat shows (rows 0-29) in colours[v] for pixel value v,
/// as DrawOutputScreen draws the store's charsets and codes; the store is not touched.
void DrawOutputFile(TCanvas &canvas, std::span<const std::uint8_t, OutputFileSize> dat,
                    const std::array<TColor, 4> &colours);
