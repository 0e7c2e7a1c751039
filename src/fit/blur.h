#pragma once

#include "core/file_layout.h"
#include "fit/look_colours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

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

/// The values of pixel row y (0-239) of the visible screen that a font file's bytes show (the
/// glyph shown at screen index p at bytes 8p), left to right: PictureWidth of them.
void RowValues(const std::uint8_t *font, int y, std::uint8_t *values);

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

    /// The weight 1 of value v: 1 in byte v of a mix.
    static constexpr std::array<std::uint32_t, 4> One = {1u, 1u << 8, 1u << 16, 1u << 24};

    /// The sum of weights[k] x tap(k) over the taps k.
    template<std::size_t N, class Tap>
    static std::uint32_t weigh(const std::array<int, N> &weights, Tap tap)
    {
        return [&]<std::size_t... K>(std::index_sequence<K...>)
        {
            return ((static_cast<std::uint32_t>(weights[K]) * tap(static_cast<int>(K))) + ...);
        }
        (std::make_index_sequence<N>{});
    }

    /// Tap k of the blur across at x of a row of width pixels: its pixel, clipped to the row.
    static int tapAcross(int width, int x, int k)
    {
        return std::clamp(x - ReachAcross + k, 0, width - 1);
    }
    /// Tap k of the blur down at row y of a column of height pixels: its row, clipped.
    static int tapDown(int height, int y, int k)
    {
        return std::clamp(y - ReachDown + k, 0, height - 1);
    }

    /// The mix across at x of a row of width values.
    static std::uint32_t mixAcross(const std::uint8_t *row, int width, int x)
    {
        if (x >= ReachAcross && x < width - ReachAcross) // no tap clipped
            return weigh(Across, [&](int k) { return One[row[x - ReachAcross + k]]; });
        return weigh(Across, [&](int k) { return One[row[tapAcross(width, x, k)]]; });
    }

    /// out[x] = mixAcross(row, width, x) for x from left to right, clipped to the row.
    static void acrossRow(const std::uint8_t *row, int width, int left, int right,
                          std::uint32_t *out)
    {
        for (int x = std::max(0, left); x <= std::min(width - 1, right); ++x)
            out[x] = mixAcross(row, width, x);
    }

    /// The mix down at row y of a column of height pixels, whose mixes across are
    /// acrossAt(row) for rows 0 to height - 1.
    template<class AcrossAt>
    static std::uint32_t mixDown(AcrossAt acrossAt, int height, int y)
    {
        if (y >= ReachDown && y < height - ReachDown) // no tap clipped
            return weigh(Down, [&](int k) { return acrossAt(y - ReachDown + k); });
        return weigh(Down, [&](int k) { return acrossAt(tapDown(height, y, k)); });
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

/// What the screen measure knows of a mix: its blurred colour in Oklab, and in whole units of
/// 1/4096 of Oklab, rounded (a look difference of 100 / 4096 each).
struct MixLook
{
    Channels oklab;
    std::array<std::int32_t, 3> units;
    bool known; // worked out yet
};

/// The distance of two colours in whole units, rounded down: the correctly rounded root of a
/// double is the same on every machine, and below 2^52 its whole part is the whole root.
inline std::int64_t UnitsDistance(const std::array<std::int32_t, 3> &a,
                                  const std::array<std::int32_t, 3> &b)
{
    const std::int64_t dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
    return static_cast<std::int64_t>(std::sqrt(static_cast<double>(dl * dl + da * da + db * db)));
}

/// The MixLook of every mix in one set of display colours, each worked out on first use, and
/// the unblurred term in whole units.
class MixLooks
{
public:
    explicit MixLooks(const DisplayColours &colours);

    /// The MixLooks of colours kept for the calling thread, for it alone: the same as long as
    /// its calls ask for the same colours, so that a run works out each mix once.
    static std::shared_ptr<MixLooks> ofThread(const DisplayColours &colours);

    /// The mixes: the ways of parting 64 among the four values, C(67, 3).
    static constexpr int Mixes = 47'905;

    /// The place of a mix among all, from 0 to Mixes - 1: with s1 <= s2 <= s3 the weights of
    /// value 0, of values 0-1 and of values 0-2, the rank of (s1, s2 + 1, s3 + 2) in the
    /// combinatorial number system.
    static int placeOf(std::uint32_t weights)
    {
        const int s1 = static_cast<int>(weights & 0xFF);
        const int s2 = s1 + static_cast<int>(weights >> 8 & 0xFF);
        const int c3 = s2 + static_cast<int>(weights >> 16 & 0xFF) + 2;
        return c3 * (c3 - 1) * (c3 - 2) / 6 + (s2 + 1) * s2 / 2 + s1;
    }

    const MixLook &of(std::uint32_t weights)
    {
        MixLook &look = looks_[static_cast<std::size_t>(placeOf(weights))];
        if (!look.known)
            look = make(weights);
        return look;
    }

    const LookColours &display() const { return display_; }
    /// The unblurred term of values v and w in whole units.
    std::int32_t sharpUnits(int v, int w) const
    {
        return sharp_[static_cast<std::size_t>(v * 4 + w)];
    }

private:
    MixLook make(std::uint32_t weights) const;

    DisplayColours colours_;
    LookColours display_;
    std::array<std::int32_t, 16> sharp_{};
    std::vector<MixLook> looks_; // by place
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
