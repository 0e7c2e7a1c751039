#include "fit/blur.h"
#include "fit/look_distance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/// Whole units of Oklab distance in one unit of Oklab: a look difference of 100 / 4096 each.
constexpr float OklabUnits = 4096.0f;

std::int32_t toOklabUnits(float value)
{
    return static_cast<std::int32_t>(std::lround(value * OklabUnits)); // exact before rounding
}

/// The square root of a whole number, rounded down: the correctly rounded root of a double is
/// the same on every machine, and below 2^52 its whole part is the whole root.
std::int64_t wholeRoot(std::int64_t square)
{
    return static_cast<std::int64_t>(std::sqrt(static_cast<double>(square)));
}

} // namespace

/// The blurred colour of each mix in whole units, worked out on first use.
struct ScreenLook::Colours
{
    explicit Colours(const DisplayColours &colours)
        : display(colours)
    {}

    const std::array<std::int32_t, 3> &of(std::uint32_t weights)
    {
        return units.of(weights, [this](std::uint32_t w) {
            const Channels colour = display.mixed(w);
            return std::array<std::int32_t, 3>{toOklabUnits(colour[0]), toOklabUnits(colour[1]),
                                               toOklabUnits(colour[2])};
        });
    }

    LookColours display;
    MixCache<std::array<std::int32_t, 3>, 13> units;
};

ScreenLook::ScreenLook(const std::uint8_t *drawn, const DisplayColours &colours)
    : colours_(std::make_unique<Colours>(colours))
{
    for (int v = 0; v < 4; ++v) {
        for (int w = 0; w < 4; ++w)
            sharp_[static_cast<std::size_t>(v * 4 + w)] =
                toOklabUnits(colours_->display.sharp(v, w));
    }
    const std::size_t pixels = static_cast<std::size_t>(PictureWidth) * PictureHeight;
    drawn_.resize(pixels);
    glyphs_.resize(ScreenFileSize);
    for (int p = 0; p < ScreenFileSize; ++p) {
        const std::uint64_t glyph = GlyphAtPosition(drawn, p);
        glyphs_[static_cast<std::size_t>(p)] = glyph;
        PaintCell(drawn_.data(), p, glyph);
    }
    shown_ = drawn_;
    across_.resize(pixels);
    for (int y = 0; y < PictureHeight; ++y)
        acrossRow(y, 0, PictureWidth - 1);
    drawnBlur_.assign(3 * pixels, Unknown);
    difference_.assign(pixels, 0); // the screen shows the drawing
    mark_.assign(pixels, 0);
}

void ScreenLook::acrossRow(int y, int left, int right)
{
    const std::uint8_t *row = shown_.data() + static_cast<std::size_t>(y) * PictureWidth;
    std::uint32_t *out = across_.data() + static_cast<std::size_t>(y) * PictureWidth;
    for (int x = std::max(0, left); x <= std::min(PictureWidth - 1, right); ++x)
        out[x] = Blur::mixAcross(row, PictureWidth, x);
}

ScreenLook::~ScreenLook() = default;

void ScreenLook::show(int p, std::uint64_t glyph)
{
    if (p < 0 || p >= ScreenFileSize || glyphs_[static_cast<std::size_t>(p)] == glyph)
        return;
    if (trial_)
        shownBefore_.emplace_back(p, glyphs_[static_cast<std::size_t>(p)]);
    glyphs_[static_cast<std::size_t>(p)] = glyph;
    PaintCell(shown_.data(), p, glyph);
    const CellReach reach(p);
    // The rows of the cell mix anew across it, and the pixels whose blur reaches into the cell
    // are to be worked out anew.
    const int top = p / ScreenColumns * 8;
    for (int y = top; y < top + 8; ++y)
        acrossRow(y, reach.left, reach.right);
    for (int y = reach.top; y <= reach.bottom; ++y) {
        for (int x = reach.left; x <= reach.right; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * PictureWidth + x;
            if (difference_[i] == Unknown)
                continue;
            if (trial_)
                known_.emplace_back(i, difference_[i]);
            difference_[i] = Unknown;
        }
    }
}

void ScreenLook::beginTrial()
{
    trial_ = true;
    shownBefore_.clear();
    known_.clear();
}

void ScreenLook::undoTrial()
{
    trial_ = false;
    for (auto shown = shownBefore_.rbegin(); shown != shownBefore_.rend(); ++shown)
        show(shown->first, shown->second);
    // The screen is as it was: so are the differences known then.
    for (auto known = known_.rbegin(); known != known_.rend(); ++known)
        difference_[known->first] = known->second;
}

void ScreenLook::keepTrial()
{
    trial_ = false;
}

std::int64_t ScreenLook::pixel(int x, int y)
{
    std::int32_t &difference = difference_[static_cast<std::size_t>(y) * PictureWidth + x];
    if (difference == Unknown)
        difference = static_cast<std::int32_t>(differenceAt(x, y));
    return difference;
}

std::int64_t ScreenLook::differenceAt(int x, int y)
{
    const std::uint32_t weights = Blur::mixDown(
        [&](int row) { return across_[static_cast<std::size_t>(row) * PictureWidth + x]; },
        PictureHeight, y);
    const std::size_t i = static_cast<std::size_t>(y) * PictureWidth + x;
    std::int32_t *drawn = &drawnBlur_[3 * i];
    if (drawn[0] == Unknown) {
        const std::array<std::int32_t, 3> &colour =
            colours_->of(Blur::mixAround(drawn_.data(), PictureWidth, PictureHeight, x, y));
        std::copy(colour.begin(), colour.end(), drawn);
    }
    const std::array<std::int32_t, 3> &colour = colours_->of(weights);
    const std::int64_t dl = colour[0] - drawn[0], da = colour[1] - drawn[1],
                       db = colour[2] - drawn[2];
    return wholeRoot(dl * dl + da * da + db * db) +
           sharp_[static_cast<std::size_t>(drawn_[i] * 4 + shown_[i])];
}

std::int64_t ScreenLook::around(const int *positions, int count)
{
    if (++call_ == 0) { // after 2^32 calls the marks start again
        std::fill(mark_.begin(), mark_.end(), 0u);
        call_ = 1;
    }
    std::int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const int p = positions[i];
        if (p < 0 || p >= ScreenFileSize)
            continue;
        const CellReach reach(p);
        for (int y = reach.top; y <= reach.bottom; ++y) {
            for (int x = reach.left; x <= reach.right; ++x) {
                std::uint32_t &mark = mark_[static_cast<std::size_t>(y) * PictureWidth + x];
                if (mark != call_) {
                    mark = call_;
                    ++summed_;
                    sum += pixel(x, y);
                }
            }
        }
    }
    return sum;
}
