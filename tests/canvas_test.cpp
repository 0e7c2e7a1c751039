/*
 * Checks line drawing, clipping and colour resolution on a canvas, then the glyph painter built on
 * them. Pixels are drawn through Pen, MoveTo and LineTo and read back with Pixel, often by way of
 * Line. The painter's test uses the store fixture because the short form of PaintGlyphRow takes
 * its colours from Store.Palette.
 */
#include "graphics/colour.h"
#include "graphics/canvas.h"
#include "preview/glyph_painter.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {
/// The colours of pixels x0 to x0 + count - 1 of line y.
std::vector<TColor> Line(const TCanvas &canvas, int x0, int y, int count)
{
    std::vector<TColor> line;
    for (int x = x0; x < x0 + count; ++x)
        line.push_back(canvas.Pixel(x, y));
    return line;
}
} // namespace

TEST(Canvas, StartsWhiteAndLinesStopShortOfTheirEnd)
{
    TCanvas canvas(10, 6);
    EXPECT_EQ(Line(canvas, 0, 0, 10), std::vector<TColor>(10, clWhite));

    canvas.Pen.Color = clRed;
    canvas.MoveTo(2, 1);
    canvas.LineTo(5, 1); // 2, 3, 4
    canvas.Pen.Color = clBlue;
    // The pen rests on 5, the end the red line left out, so blue covers 5 and 4 and red keeps 2
    // and 3.
    canvas.LineTo(3, 1); // leftwards: 5, 4
    EXPECT_EQ(Line(canvas, 0, 1, 7),
              (std::vector<TColor>{clWhite, clWhite, clRed, clRed, clBlue, clBlue, clWhite}));

    canvas.MoveTo(8, 0);
    // The end is one past the last line, 5; ending at 5 would leave the bottom pixel white.
    canvas.LineTo(8, 6); // a vertical line down to the bottom edge
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(canvas.Pixel(8, y), clBlue) << y;
    canvas.MoveTo(0, 5);
    canvas.LineTo(3, 2); // a diagonal: (0,5) (1,4) (2,3), not (3,2)
    EXPECT_EQ(canvas.Pixel(2, 3), clBlue);
    EXPECT_EQ(canvas.Pixel(3, 2), clWhite);
}

TEST(Canvas, DrawingOutsideThePictureIsClipped)
{
    TCanvas canvas(4, 3);
    canvas.Pen.Color = clBlack;
    canvas.MoveTo(-5, 1);
    canvas.LineTo(9, 1);
    canvas.MoveTo(-1, -1);
    canvas.LineTo(5, 5);
    canvas.MoveTo(0, 7);
    canvas.LineTo(4, 7);
    EXPECT_EQ(Line(canvas, 0, 1, 4), std::vector<TColor>(4, clBlack));
    EXPECT_EQ(canvas.Pixel(0, 0), clBlack);
    EXPECT_EQ(canvas.Pixel(2, 2), clBlack);
    EXPECT_EQ(canvas.Pixel(3, 0), clWhite);
    // Column 4 is one past the edge, where Pixel answers -1 instead of a colour.
    EXPECT_EQ(canvas.Pixel(4, 1), -1);
}

TEST(Canvas, SystemColoursAreResolvedWhenDrawn)
{
    TCanvas canvas(2, 1);
    SetSystemColourResolver([](int index) { return index == 13 ? RGB(1, 2, 3) : clBlack; });
    canvas.Pen.Color = clHighlight;
    canvas.MoveTo(0, 0);
    canvas.LineTo(1, 0);
    SetSystemColourResolver([](int) { return RGB(9, 9, 9); });
    // The pen still holds the reference clHighlight, so this pixel takes the new resolver's answer
    // while the first keeps the colour it was drawn with.
    canvas.LineTo(2, 0);
    // The resolver is not tied to this canvas and would otherwise stay in force for later tests.
    SetSystemColourResolver(nullptr);
    EXPECT_EQ(canvas.Pixel(0, 0), RGB(1, 2, 3));
    EXPECT_EQ(canvas.Pixel(1, 0), RGB(9, 9, 9));
}

class PaintGlyphRowTest : public StoreTest
{
};

TEST_F(PaintGlyphRowTest, EveryPixelTakesThePaletteColourOfItsOwnTwoBits)
{
    const TColor p0 = RGB(10, 0, 0), p1 = RGB(0, 20, 0), p2 = RGB(0, 0, 30), p3 = RGB(40, 40, 40);
    Store.Palette = {p0, p1, p2, p3};
    struct Case
    {
        std::uint8_t b;
        // The ninth entry is the pixel just past the row, which must stay white.
        std::vector<TColor> pixels; // x to x + 8
    };
    const Case cases[] = {
        {0x1B, {p0, p0, p1, p1, p2, p2, p3, p3, clWhite}},
        {0xC0, {p3, p3, p0, p0, p0, p0, p0, p0, clWhite}},
        {0x03, {p0, p0, p0, p0, p0, p0, p3, p3, clWhite}},
        {0xFC, {p3, p3, p3, p3, p3, p3, p0, p0, clWhite}},
    };
    for (const Case &c : cases) {
        TCanvas canvas(20, 3);
        PaintGlyphRow(canvas, 5, 1, c.b);
        EXPECT_EQ(Line(canvas, 5, 1, 9), c.pixels) << int(c.b);
        EXPECT_EQ(canvas.Pixel(4, 1), clWhite);
        EXPECT_EQ(Line(canvas, 0, 0, 20), std::vector<TColor>(20, clWhite));
    }
}
