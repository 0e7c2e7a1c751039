#pragma once

#include "graphics/colour.h"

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
    void MoveTo(int x, int y)
    {
        penX_ = x;
        penY_ = y;
    }
    /// Draws a line in the pen colour from the current position up to, but not including,
    /// (x, y), which becomes the current position. Pixels outside the picture are skipped.
    void LineTo(int x, int y)
    {
        // The common case, a short run to the right inside the picture, is drawn here, where
        // the caller's compiler can see it; everything else goes the general way.
        if (y != penY_ || x <= penX_ || penX_ < 0 || x > width_ || y < 0 || y >= height_)
            return lineToAnyWhere(x, y);
        const std::uint32_t argb = Argb(Pen.Color);
        std::uint32_t *run = &pixels_[index(penX_, y)];
        for (int n = x - penX_; n > 0; --n)
            *run++ = argb;
        penX_ = x;
    }

    /// A colour as a 0xFFRRGGBB pixel word.
    static std::uint32_t Argb(TColor colour)
    {
        const auto rgb = static_cast<std::uint32_t>(ColorToRGB(colour));
        return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    }

    /// The colour of a pixel as a plain colour value (red in the low byte); -1 outside.
    TColor Pixel(int x, int y) const;
    /// The pixels as 0xFFRRGGBB words, Width() of them per line.
    const std::uint32_t *Bits() const { return pixels_.data(); }

private:
    void lineToAnyWhere(int x, int y);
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
