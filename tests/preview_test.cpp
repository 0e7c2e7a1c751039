/*
 * Draws the previews into canvases and checks their pixels, against colours worked out in the
 * tests or against another picture. The fixture gives the shared store a palette of four different
 * colours, so that each pixel value shows as a colour of its own. Some tests fill the store by
 * hand; others write a set to files, load it and convert it, which draws the output preview, and
 * then draw the input preview from the same store to compare the two.
 */
#include "app/conversion.h"
#include "core/glyph_dedup.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "graphics/canvas.h"
#include "preview/charset_sheet.h"
#include "preview/screen_previews.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

constexpr TColor P0 = RGB(0, 0, 200), P1 = RGB(0, 0, 0), P2 = RGB(255, 255, 255),
                 P3 = RGB(220, 0, 0);

bool SamePicture(const TCanvas &a, const TCanvas &b)
{
    // The length comes from a alone, so b must be at least as large.
    return std::equal(a.Bits(), a.Bits() + a.Width() * a.Height(), b.Bits());
}

class PreviewTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        Store.Palette = {P0, P1, P2, P3};
    }

    /// Loads set through the loader and converts it as the window does, drawing the output
    /// preview.
    void loadAndConvert(const ExportSet &set, int extra)
    {
        set.write(dir / "set");
        LoadInputSet(dir / "set.SCR", {}, {});
        ASSERT_TRUE(Store.ColoursLoaded);
        ConversionOptions options;
        options.extraGlyphs = extra;
        ASSERT_EQ(ConvertLoadedSet(dir / "set.SCR", options, output, {}).writeError, "");
    }

    TempDir dir;
    TCanvas input{256, 240};
    TCanvas output{256, 240};
};

// Row / 4 counts the rows within a band, so all four bands get the same glyph numbers. With 120
// per band, row 5, column 3 gets 1 * 32 + 3 = 35, and row 15, column 31 gets 127 % 120 = 7.
ExportSet VariedSet(int distinctPerBand)
{
    ExportSet set;
    for (int row = 0; row < 32; ++row)
        for (int c = 0; c < 32; ++c)
            set.setGlyph(
                row, c,
                NumberedGlyph(static_cast<std::uint32_t>((row / 4 * 32 + c) % distinctPerBand)));
    return set;
}

} // namespace

TEST_F(PreviewTest, InputPreviewShowsTheCharsetsByPosition)
{
    ExportSet set;
    set.setGlyph(29, 31, 0xFFFFFFFFFFFFFFFFu); // glyph 63 of charset 7: all pixels 3
    set.setGlyph(30, 0, 0xFFFFFFFFFFFFFFFFu);  // glyph 64 of charset 7: below the picture
    std::copy(set.font.begin(), set.font.end(), Store.InputCharsets.begin());
    DrawInputScreen(input);
    // Row 29, column 31 begins at x = 31 * 8 = 248 and y = 29 * 8 = 232. Row 30 would begin at y =
    // 240, just past the canvas.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(input.Pixel(x, y), x >= 248 && y >= 232 ? P3 : P0) << x << "," << y;
}

TEST_F(PreviewTest, OutputPreviewEqualsTheInputPreviewWithinTheSlots)
{
    // Slots 86-95 are then overwritten by extra glyphs: the preview shows the picture's own.
    Store.ExtraFont.fill(0x55);
    loadAndConvert(VariedSet(120), 10);
    DrawInputScreen(input);
    EXPECT_TRUE(SamePicture(input, output));
}

TEST_F(PreviewTest, AColourChangeRecoloursTheInputPreviewOnly)
{
    loadAndConvert(VariedSet(40), 10);
    DrawInputScreen(input);
    const TCanvas before = output;
    Store.Palette[2] = RGB(1, 2, 3);
    DrawInputScreen(input);
    EXPECT_TRUE(SamePicture(output, before));
    EXPECT_FALSE(SamePicture(input, output));
}

TEST_F(PreviewTest, NothingIsDrawnUntilACompleteSetIsLoaded)
{
    Store.FontLoaded = Store.ScreenLoaded = true;
    DrawOutputScreen(output);
    EXPECT_TRUE(SamePicture(output, TCanvas(256, 240)));
}

TEST_F(PreviewTest, SheetHasAYellowGridAndTheUsedGlyphsInTheirCells)
{
    // No glyph, one full row, one glyph into the second row, a full sheet, and more than its 128
    // cells.
    for (const int used : {0, 16, 17, 128, 200}) {
        SCOPED_TRACE(used);
        Store.UsedCount[1] = used;
        for (int s = 0; s < 128; ++s)
            std::fill_n(&Store.OutputCharsets[static_cast<std::size_t>(SlotOffset(1, s))], 8,
                        static_cast<std::uint8_t>(0xFC));
        TCanvas sheet(SheetWidth, SheetHeight);
        DrawCharsetSheet(sheet, 1);
        for (int y = 0; y < SheetHeight; ++y) {
            for (int x = 0; x < SheetWidth; ++x) {
                const bool grid = x % 9 == 8 || y % 9 == 8;
                // Cells are 8 pixels and a grid line wide, 16 to a row: x = 10, y = 9 lies in cell
                // 1 + 16 = 17, which is white when 17 are used.
                const int cell = x / 9 + 16 * (y / 9);
                const TColor expected = grid                          ? clYellow
                                        : cell >= std::min(used, 128) ? clWhite
                                        : x % 9 >= 6                  ? P0
                                                                      : P3;
                ASSERT_EQ(sheet.Pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}
