#include "fit/blur.h"

std::array<std::uint8_t, GlyphPixels> GlyphValues(std::uint64_t glyph)
{
    std::array<std::uint8_t, GlyphPixels> values;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x)
            values[static_cast<std::size_t>(y * 4 + x)] =
                static_cast<std::uint8_t>(ValueAt(glyph, x, y));
    }
    return values;
}

void PaintCell(std::uint8_t *picture, int p, std::uint64_t glyph)
{
    const int left = p % ScreenColumns * 4, top = p / ScreenColumns * 8;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x) {
            picture[static_cast<std::size_t>(top + y) * PictureWidth + left + x] =
                static_cast<std::uint8_t>(ValueAt(glyph, x, y));
        }
    }
}

std::uint32_t Blur::mixAcross(const std::uint8_t *row, int width, int x)
{
    std::uint32_t weights = 0;
    for (int dx = -ReachAcross; dx <= ReachAcross; ++dx) {
        weights += static_cast<std::uint32_t>(Across[dx + ReachAcross])
                   << 8 * row[std::clamp(x + dx, 0, width - 1)];
    }
    return weights;
}

std::uint32_t Blur::mixAround(const std::uint8_t *values, int width, int height, int x, int y)
{
    return mixDown(
        [&](int row) {
            return mixAcross(values + static_cast<std::size_t>(row) * width, width, x);
        },
        height, y);
}

Blur::Blur(const LookColours &colours, LookPath path)
    : colours_(colours)
    , path_(path)
{}

void Blur::glyph(const std::uint8_t *values, Channels *out)
{
    std::array<std::uint32_t, GlyphPixels> across;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x)
            across[static_cast<std::size_t>(y * 4 + x)] = mixAcross(values + y * 4, 4, x);
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x) {
            out[y * 4 + x] = mix(mixDown(
                [&](int row) { return across[static_cast<std::size_t>(row * 4 + x)]; }, 8, y));
        }
    }
}
