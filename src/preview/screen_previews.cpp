/*
 * Draws the input and output previews glyph by glyph, handing each row byte to PaintGlyphRow. The
 * drawing from the store moves Store.PenOrigin along with it, while DrawOutputFile works only from
 * its arguments. Both output paths find a glyph through SlotRows, so they choose the same slot for
 * a code.
 */
#include "preview/screen_previews.h"

#include "core/work_store.h"
#include "graphics/canvas.h"
#include "preview/glyph_painter.h"

void DrawInputScreen(TCanvas &canvas)
{
    for (int f = 0; f < InputCharsetCount; ++f) {
        for (int g = 0; g < CharsetGlyphs; ++g) {
            // Glyph g of input charset f is shown at screen index 128f + g.
            const int p = f * CharsetGlyphs + g;
            for (int row = 0; row < GlyphBytes; ++row) {
                const std::uint8_t b =
                    Store.InputCharsets[static_cast<std::size_t>(InputGlyphOffset(f, g) + row)];
                Store.PenOrigin = {GlyphLeft(p), GlyphTop(p) + row};
                PaintGlyphRow(canvas, Store.PenOrigin.x, Store.PenOrigin.y, b);
            }
        }
    }
}

namespace {

/// The glyph in slot code & 0x7F of output charset k of charsets: its rows' bytes.
const std::uint8_t *SlotRows(const std::uint8_t *charsets, int k, std::uint8_t code)
{
    // The mask drops bit 7: codes 0x05 and 0x85 both give slot 5.
    return charsets + SlotOffset(k, code & 0x7F);
}

} // namespace

int DrawOutputGlyph(TCanvas &canvas, int k, int p, std::uint8_t code)
{
    const std::uint8_t *rows = SlotRows(Store.OutputCharsets.data(), k, code);
    for (int row = 0; row < GlyphBytes; ++row) {
        Store.PenOrigin = {GlyphLeft(p), GlyphTop(p) + row};
        PaintGlyphRow(canvas, Store.PenOrigin.x, Store.PenOrigin.y, rows[row]);
    }
    return code & 0x7F;
}

bool DrawOutputRows(TCanvas &canvas, int k)
{
    // Tested before the first glyph, so an incomplete set leaves the canvas as it was.
    if (!(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded))
        return false;
    for (int j = 0; j < 8; ++j) {
        for (int c = 0; c < ScreenColumns; ++c) {
            // For k = 2, j runs through rows 2, 6, ..., 30; the last is below the picture and is
            // clipped by the canvas.
            const int p = ScreenIndex(4 * j + k, c);
            DrawOutputGlyph(canvas, k, p, Store.OutputScreen[static_cast<std::size_t>(p)]);
        }
    }
    return true;
}

bool DrawOutputScreen(TCanvas &canvas)
{
    bool drawn = true;
    // The call stands left of &&, so a band is still tried after an earlier one returned false.
    for (int k = 0; k < OutputCharsetCount; ++k)
        drawn = DrawOutputRows(canvas, k) && drawn;
    return drawn;
}

void DrawOutputFile(TCanvas &canvas, std::span<const std::uint8_t, OutputFileSize> dat,
                    const std::array<TColor, 4> &colours)
{
    // Position 585 is row 585 / 32 = 18, so its glyph comes from charset 2.
    for (int p = 0; p < ScreenFileSize; ++p) {
        const std::uint8_t *rows =
            SlotRows(dat.data(), BandOf(p / ScreenColumns), dat[OutputScreenOffset + p]);
        for (int row = 0; row < GlyphBytes; ++row)
            PaintGlyphRow(canvas, GlyphLeft(p), GlyphTop(p) + row, rows[row], colours);
    }
}
