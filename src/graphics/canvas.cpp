/*
 * Draws one-pixel lines into an array of 32-bit pixels and reads single pixels back. Lines that
 * the inline LineTo() does not draw itself come here, are clipped to the picture, and move the pen
 * even where nothing was visible.
 */
#include "graphics/canvas.h"

#include <algorithm>
#include <cstdlib>

TCanvas::TCanvas(int width, int height)
    : width_(std::max(width, 0))
    , height_(std::max(height, 0))
    , pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0xFFFFFFFFu)
{}

void TCanvas::plot(int x, int y, std::uint32_t argb)
{
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        pixels_[index(x, y)] = argb;
}

void TCanvas::lineToAnyWhere(int x, int y)
{
    const std::uint32_t argb = Argb(Pen.Color);
    if (y == penY_) {
        // A horizontal run, clipped once.
        const int first = x >= penX_ ? penX_ : x + 1;
        const int end = x >= penX_ ? x : penX_ + 1;
        const int from = std::max(first, 0);
        const int to = std::min(end, width_);
        if (y >= 0 && y < height_ && from < to)
            std::fill(&pixels_[index(from, y)], &pixels_[index(from, y)] + (to - from), argb);
    } else {
        // Bresenham's line, every point but the last.
        const int dx = std::abs(x - penX_);
        const int dy = -std::abs(y - penY_);
        const int sx = penX_ < x ? 1 : -1;
        const int sy = penY_ < y ? 1 : -1;
        // From (0, 0) to (3, 1), error starts at 3 - 1 = 2 and the points are (0, 0), (1, 0) and
        // (2, 1).
        int error = dx + dy;
        int px = penX_;
        int py = penY_;
        while (px != x || py != y) {
            plot(px, py, argb);
            const int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                px += sx;
            }
            if (twice <= dx) {
                error += dx;
                py += sy;
            }
        }
    }
    penX_ = x;
    penY_ = y;
}

TColor TCanvas::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return -1;
    const std::uint32_t argb = pixels_[index(x, y)];
    // Swaps red and blue: the word 0xFF102030 becomes 0x302010.
    return RGB(static_cast<int>(argb >> 16 & 0xFF), static_cast<int>(argb >> 8 & 0xFF),
               static_cast<int>(argb & 0xFF));
}
