#pragma once

class TCanvas;

// The charset viewer's sheet: a 143 x 71 picture of 16 x 8 cells, 9 pixels apart, with
// yellow lines between the cells. The cell in column cx, row cy holds glyph 16cy + cx.

constexpr int SheetWidth = 143;
constexpr int SheetHeight = 71;

/// Draws the grid, then glyphs 0 to UsedCount[k] - 1 of output charset k (at most the 128
/// that have cells), moving PenOrigin from cell to cell. Returns the number of glyphs drawn.
int DrawCharsetSheet(TCanvas &canvas, int k);

/// Draws glyph i of output charset k with its top-left corner at PenOrigin.
void DrawSheetGlyph(TCanvas &canvas, int i, int k);
