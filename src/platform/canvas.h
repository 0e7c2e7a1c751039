#pragma once

#include "platform/colour.h"

#include <cstdint>
#include <vector>

/// The pen of a canvas: only its colour can change; lines are one pixel wide, solid, and
/// replace the pixels they cover.
struct TPen
{
    TColor Color = clBlack;
};

/// A 32-bit picture with a pen. It is white when it is made. Pixels are kept as 0xFFRRGGBB
/// words, one line after the other, so that a window can show them without conversion.
class TCanvas
{
public:
    TCanvas(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }

    TPen Pen;

    /// Sets the current position; draws nothing.
    void MoveTo(int x, int y);
    /// Draws a line in the pen colour from the current position up to, but not including,
    /// (x, y), which becomes the current position. Pixels outside the picture are skipped.
    void LineTo(int x, int y);

    /// The colour of a pixel as a plain colour value (red in the low byte); -1 outside.
    TColor Pixel(int x, int y) const;
    /// The pixels as 0xFFRRGGBB words, Width() of them per line.
    const std::uint32_t *Bits() const { return pixels_.data(); }

private:
    void plot(int x, int y, std::uint32_t argb);
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    int width_;
    int height_;
    int penX_ = 0;
    int penY_ = 0;
    std::vector<std::uint32_t> pixels_;
};
