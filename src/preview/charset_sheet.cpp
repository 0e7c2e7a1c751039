/*
 * Draws a charset as a grid of glyphs, using Store.PenOrigin as the shared drawing position:
 * DrawCharsetSheet sets it before each DrawSheetGlyph call and leaves it at the cell after the
 * last glyph.
 */
#include "preview/charset_sheet.h"

#include "core/work_store.h"
#include "graphics/canvas.h"
#include "preview/glyph_painter.h"

#include <algorithm>

void DrawSheetGlyph(TCanvas &canvas, int i, int k)
{
    for (int row = 0; row < GlyphBytes; ++row) {
        const std::uint8_t b =
            Store.OutputCharsets[static_cast<std::size_t>(SlotOffset(k, i) + row)];
        PaintGlyphRow(canvas, Store.PenOrigin.x, Store.PenOrigin.y + row, b);
    }
}

int DrawCharsetSheet(TCanvas &canvas, int k)
{
    canvas.Pen.Color = clYellow;
    for (int g = 1; g <= 15; ++g) {
        // Lines fall at 8, 17 and so on, in the gap after each 8-pixel glyph.
        canvas.MoveTo(9 * g - 1, 0);
        canvas.LineTo(9 * g - 1, canvas.Height());
    }
    for (int g = 1; g <= 7; ++g) {
        canvas.MoveTo(0, 9 * g - 1);
        canvas.LineTo(canvas.Width(), 9 * g - 1);
    }
    Store.PenOrigin = {0, 0};
    const int drawn = std::min(Store.UsedCount[static_cast<std::size_t>(k)], CharsetGlyphs);
    for (int i = 0; i < drawn; ++i) {
        DrawSheetGlyph(canvas, i, k);
        Store.PenOrigin.x += 9;
        // 16 cells of 9 pixels make 144.
        if (Store.PenOrigin.x >= 144) {
            Store.PenOrigin.x = 0;
            Store.PenOrigin.y += 9;
        }
    }
    return drawn;
}
