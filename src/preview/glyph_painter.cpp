/*
 * Paints one glyph row as four short strokes, taking each stroke's colour index from a bit pair of
 * the row byte, highest pair first.
 */
#include "preview/glyph_painter.h"

#include "core/work_store.h"
#include "graphics/canvas.h"

void PaintGlyphRow(TCanvas &canvas, int x, int y, std::uint8_t b)
{
    PaintGlyphRow(canvas, x, y, b, Store.Palette);
}

void PaintGlyphRow(TCanvas &canvas, int x, int y, std::uint8_t b,
                   const std::array<TColor, 4> &colours)
{
    // LineTo leaves out its end pixel and the pen rests there, so each stroke covers two pixels
    // and the next begins without a gap.
    canvas.MoveTo(x, y);
    canvas.Pen.Color = colours[b >> 6 & 3];
    canvas.LineTo(x + 2, y);
    canvas.Pen.Color = colours[b >> 4 & 3];
    canvas.LineTo(x + 4, y);
    canvas.Pen.Color = colours[b >> 2 & 3];
    canvas.LineTo(x + 6, y);
    canvas.Pen.Color = colours[b & 3];
    canvas.LineTo(x + 8, y);
}
