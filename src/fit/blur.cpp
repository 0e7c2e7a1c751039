/*
 * Unpacks glyph bits into one byte a pixel and turns such values into blurred Oklab colours. A
 * neighbourhood is first summed into a packed mix, across and then down, and only that mix is
 * converted, so equal mixes can share one conversion. MixLooks keeps the results also as integers,
 * in a table for each thread.
 */
#include "fit/blur.h"

#include <cmath>

namespace {

/// Whole units of Oklab distance in one unit of Oklab.
constexpr float OklabUnits = 4096.0f;

std::int32_t toOklabUnits(float value)
{
    // Scaling by a power of two changes only the exponent, so lround does the only rounding: 0.25
    // gives 1024.
    return static_cast<std::int32_t>(std::lround(value * OklabUnits)); // exact before rounding
}

} // namespace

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

void RowValues(const std::uint8_t *font, int y, std::uint8_t *values)
{
    const int row = y / GlyphBytes, line = y % GlyphBytes;
    for (int column = 0; column < ScreenColumns; ++column) {
        const std::uint64_t glyph = GlyphAtPosition(font, ScreenIndex(row, column));
        for (int x = 0; x < 4; ++x)
            values[column * 4 + x] = static_cast<std::uint8_t>(ValueAt(glyph, x, line));
    }
}

std::uint32_t Blur::mixAround(const std::uint8_t *values, int width, int height, int x, int y)
{
    // The weights sum to 64, so no byte of the mix carries into the next.
    return mixDown(
        [&](int row) {
            return mixAcross(values + static_cast<std::size_t>(row) * width, width, x);
        },
        height, y);
}

// Only a reference to colours is kept, so it must outlive the Blur.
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
            // Rows beyond the glyph repeat its edge: at y = 0 the taps read rows 0, 0, 0, 1, 2, so
            // row 0 weighs 11 of 16.
            out[y * 4 + x] = mix(mixDown(
                [&](int row) { return across[static_cast<std::size_t>(row * 4 + x)]; }, 8, y));
        }
    }
}

MixLooks::MixLooks(const DisplayColours &colours)
    : colours_(colours)
    , display_(colours)
    , looks_(Mixes, MixLook{})
{
    for (int v = 0; v < 4; ++v) {
        for (int w = 0; w < 4; ++w)
            sharp_[static_cast<std::size_t>(v * 4 + w)] = toOklabUnits(display_.sharp(v, w));
    }
}

std::shared_ptr<MixLooks> MixLooks::ofThread(const DisplayColours &colours)
{
    thread_local std::shared_ptr<MixLooks> kept;
    // Other colours replace the thread's table; a caller that holds the old pointer keeps that
    // table alive.
    if (!kept || kept->colours_ != colours)
        kept = std::make_shared<MixLooks>(colours);
    return kept;
}

MixLook MixLooks::make(std::uint32_t weights) const
{
    const Channels colour = display_.mixed(weights);
    // The final true stops of() from making this mix again.
    return {
        colour, {toOklabUnits(colour[0]), toOklabUnits(colour[1]), toOklabUnits(colour[2])}, true};
}
