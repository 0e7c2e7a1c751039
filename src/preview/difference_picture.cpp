/*
 * Paints a screen in faded colours, then outlines the kept cells, then draws the changed pixels in
 * the marking colour over both. Fading leaves the full-strength mark easy to see, and
 * MarkingColourUsable tests a mark against the plain and the faded colours alike. MarkedRuns turns
 * the changes into horizontal strokes for the last step.
 */
#include "preview/difference_picture.h"

#include "graphics/canvas.h"
#include "preview/glyph_painter.h"

#include <algorithm>
#include <array>

namespace {

/// The marking colours in the order they are chosen; four colours can take at most four.
constexpr std::array<TColor, 5> MarkingColours = {
    RGB(255, 0, 255), RGB(0, 255, 0), RGB(0, 255, 255), RGB(255, 128, 0), RGB(255, 255, 0)};

bool isOneOf(TColor colour, const std::array<TColor, 4> &colours)
{
    return std::find(colours.begin(), colours.end(), colour) != colours.end();
}

std::array<TColor, 4> faded(const std::array<TColor, 4> &colours)
{
    std::array<TColor, 4> result;
    std::transform(colours.begin(), colours.end(), result.begin(), FadedColour);
    return result;
}

} // namespace

TColor FadedColour(TColor colour)
{
    // Averages with mid-grey: 0 becomes 64 and 255 becomes 191, so results stay within 64 to 191.
    const auto halfway = [](int channel) { return (channel + 0x80) / 2; };
    return RGB(halfway(colour & 0xFF), halfway(colour >> 8 & 0xFF), halfway(colour >> 16 & 0xFF));
}

TColor DefaultMarkingColour(const std::array<TColor, 4> &colours)
{
    for (const TColor mark : MarkingColours) {
        if (!isOneOf(mark, colours))
            return mark;
    }
    return MarkingColours.back(); // not reached: five colours cannot all be among four
}

bool MarkingColourUsable(TColor mark, const std::array<TColor, 4> &colours)
{
    return !isOneOf(mark, colours) && !isOneOf(mark, faded(colours));
}

// Yellow, unless the mark itself is yellow; then cyan, so that outlines and marks stay distinct.
TColor KeptOutlineColour(TColor mark)
{
    // Both have a channel at 255, which fading never gives.
    return mark == RGB(255, 255, 0) ? RGB(0, 255, 255) : RGB(255, 255, 0);
}

std::vector<MarkedRun> MarkedRuns(const PixelChanges &changes)
{
    std::vector<MarkedRun> runs;
    for (int y = 0; y < ScreenRows * GlyphBytes; ++y) {
        MarkedRun run{0, y, 0};
        // Stores the open run, if there is one, and resets the width; width 0 means that no run is
        // open.
        const auto close = [&] {
            if (run.width > 0)
                runs.push_back(run);
            run.width = 0;
        };
        for (int x = 0; x < ScreenColumns * 4; ++x) {
            if (!PixelChanged(changes, ScreenIndex(y / GlyphBytes, x / 4), x % 4, y % GlyphBytes)) {
                close();
                continue;
            }
            // Each screen pixel is two picture pixels wide: changes at x = 3 and 4 give a run at 6
            // with width 4.
            if (run.width == 0)
                run.x = 2 * x;
            run.width += 2;
        }
        // Ends a run that reaches the right edge, so none carries over into the next line.
        close();
    }
    return runs;
}

void DrawDifferencePicture(TCanvas &canvas, const FontBytes &drawn, const PixelChanges &changes,
                           const std::array<TColor, 4> &colours, TColor mark,
                           std::span<const ScreenPosition> kept)
{
    const std::array<TColor, 4> fadedColours = faded(colours);
    for (int p = 0; p < ScreenFileSize; ++p) {
        for (int row = 0; row < GlyphBytes; ++row) {
            PaintGlyphRow(canvas, GlyphLeft(p), GlyphTop(p) + row,
                          drawn[static_cast<std::size_t>(PositionGlyphOffset(p) + row)],
                          fadedColours);
        }
    }
    canvas.Pen.Color = KeptOutlineColour(mark);
    for (const ScreenPosition &cell : kept) {
        const int p = cell.index();
        const int left = GlyphLeft(p);
        const int top = GlyphTop(p);
        const int right = left + 7;
        const int bottom = top + 7;
        // Each line stops short of its end, which the next one starts from.
        canvas.MoveTo(left, top);
        canvas.LineTo(right, top);
        canvas.LineTo(right, bottom);
        canvas.LineTo(left, bottom);
        canvas.LineTo(left, top);
    }
    // Drawn last, so a changed pixel on a kept cell's border shows the mark rather than the
    // outline.
    canvas.Pen.Color = mark;
    for (const MarkedRun &run : MarkedRuns(changes)) {
        canvas.MoveTo(run.x, run.y);
        // The end point is not drawn, so the stroke covers exactly run.width pixels.
        canvas.LineTo(run.x + run.width, run.y);
    }
}
