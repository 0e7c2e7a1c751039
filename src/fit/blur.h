#pragma once

#include "core/file_layout.h"
#include "fit/look_colours.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// Inside the look: glyphs and the visible screen as pictures of pixel values, and the blur
// that mixes the light of each pixel's neighbours. A blurred colour depends only on how much
// of each value the neighbourhood holds, its mix: the weight of value v in byte v of a word.

/// Look difference per unit of Oklab distance.
constexpr float LookScale = 100.0f;

constexpr int GlyphPixels = 32; // 4 x 8 values a glyph
/// The visible screen (rows 0-29) as a picture of values, row by row.
constexpr int PictureWidth = ScreenColumns * 4;
constexpr int PictureHeight = ScreenRows * 8;

/// Value of pixel (x 0-3, y 0-7) of a glyph; bits 7-6 of a row are its leftmost pixel.
inline int ValueAt(std::uint64_t glyph, int x, int y)
{
    return static_cast<int>(glyph >> (8 * y + 6 - 2 * x) & 3);
}

/// The values of a glyph's pixels, row by row.
std::array<std::uint8_t, GlyphPixels> GlyphValues(std::uint64_t glyph);

/// Writes the values of glyph into the cell of screen index p (rows 0-29) of a picture of the
/// visible screen.
void PaintCell(std::uint8_t *picture, int p, std::uint64_t glyph);

/// What each mix gives, kept by mix: a picture has few different mixes. Each of the 2^Bits
/// places holds the last mix that came to it; no mix is 0 (its weights sum to 64), so an empty
/// place holds none.
template<class Value, int Bits>
class MixCache
{
public:
    /// What make(weights) gives, made on first use.
    template<class Make>
    const Value &of(std::uint32_t weights, Make make)
    {
        const auto place = static_cast<std::size_t>((weights * 2654435761u) >> (32 - Bits));
        if (key_[place] != weights) {
            key_[place] = weights;
            value_[place] = make(weights);
        }
        return value_[place];
    }

private:
    static constexpr std::size_t Places = std::size_t{1} << Bits;
    std::array<std::uint32_t, Places> key_{};
    std::array<Value, Places> value_;
};

/// The blur: [1 2 1] across a row, whose pixels are twice as wide as tall, and [1 4 6 4 1]
/// down a column; about one screen pixel either way, and both take out a pattern that
/// alternates pixel by pixel. The weights sum to 64. At the edges of a picture its edge pixels
/// stand in for those beyond. A Blur gives the colours of mixes in Oklab, each worked out once.
class Blur
{
public:
    static constexpr std::array<int, 3> Across = {1, 2, 1};
    static constexpr std::array<int, 5> Down = {1, 4, 6, 4, 1};
    /// How far the blur reaches: pixels left and right, rows up and down.
    static constexpr int ReachAcross = static_cast<int>(Across.size()) / 2;
    static constexpr int ReachDown = static_cast<int>(Down.size()) / 2;

    /// The mix across at x of a row of width values.
    static std::uint32_t mixAcross(const std::uint8_t *row, int width, int x);

    /// The mix down at row y of a column of height pixels, whose mixes across are
    /// acrossAt(row) for rows 0 to height - 1.
    template<class AcrossAt>
    static std::uint32_t mixDown(AcrossAt acrossAt, int height, int y)
    {
        std::uint32_t weights = 0;
        for (int dy = -ReachDown; dy <= ReachDown; ++dy) {
            weights += static_cast<std::uint32_t>(Down[dy + ReachDown]) *
                       acrossAt(std::clamp(y + dy, 0, height - 1));
        }
        return weights;
    }

    /// The mix at (x, y) of a picture of width x height values, row by row.
    static std::uint32_t mixAround(const std::uint8_t *values, int width, int height, int x, int y);

    explicit Blur(const LookColours &colours, LookPath path = LookPath::Best);

    /// The blurred colour of a mix, in Oklab.
    const Channels &mix(std::uint32_t weights)
    {
        return cache_.of(weights, [this](std::uint32_t w) { return colours_.mixed(w, path_); });
    }

    /// The blurred colour at (x, y) of a picture of width x height values, row by row.
    const Channels &at(const std::uint8_t *values, int width, int height, int x, int y)
    {
        return mix(mixAround(values, width, height, x, y));
    }

    /// The blurred colours of a glyph's pixels (its values, row by row), the glyph seen on its
    /// own: across each row, then down each column.
    void glyph(const std::uint8_t *values, Channels *out);

private:
    const LookColours &colours_;
    LookPath path_;
    MixCache<Channels, 14> cache_;
};

/// The pixels whose blur reaches into the cell of screen index p (rows 0-29), clipped to the
/// picture of the visible screen: columns left to right and rows top to bottom, inclusive.
struct CellReach
{
    explicit CellReach(int p)
        : left(std::max(0, p % ScreenColumns * 4 - Blur::ReachAcross))
        , right(std::min(PictureWidth - 1, p % ScreenColumns * 4 + 3 + Blur::ReachAcross))
        , top(std::max(0, p / ScreenColumns * 8 - Blur::ReachDown))
        , bottom(std::min(PictureHeight - 1, p / ScreenColumns * 8 + 7 + Blur::ReachDown))
    {}
    int left, right, top, bottom;
};
