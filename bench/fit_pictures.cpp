/*
 * Draws test pictures by formula and packs them into font bytes, so that the fit can be measured
 * on the same kinds of image each time. A drawing function works out a brightness, a shade on a
 * ramp of colours, or a pixel value directly for each point of a 128 x 256 grid. Brightness and
 * shades then go through a dither that picks one of the four pixel values, and toFont cuts the
 * grid into glyphs. Pictures that take a seed draw their random values from one Mixer in sequence,
 * so the order of the draws shapes the result. The example scene is read from disk instead.
 */
#include "fit_pictures.h"

#include "mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace {

constexpr int Width = 128;  // pixels: 32 glyphs of 4
constexpr int Height = 256; // pixels: 32 glyphs of 8

/// Pixel values 0-3, row by row.
using Pixels = std::array<std::uint8_t, Width * Height>;

FontBytes toFont(const Pixels &pixels)
{
    FontBytes font{};
    for (int row = 0; row < 32; ++row) {
        for (int column = 0; column < ScreenColumns; ++column) {
            const int p = ScreenIndex(row, column);
            for (int y = 0; y < GlyphBytes; ++y) {
                // The leftmost pixel ends in the top two bits: values 1, 2, 3, 0 give binary 01 10
                // 11 00, or 0x6C. A value above 3 would spill into the bits of its left neighbour.
                int byte = 0;
                for (int x = 0; x < 4; ++x)
                    byte = byte << 2 | pixels[(row * 8 + y) * Width + column * 4 + x];
                font[static_cast<std::size_t>(PositionGlyphOffset(p) + y)] =
                    static_cast<std::uint8_t>(byte);
            }
        }
    }
    return font;
}

/// Levels 0-3 from brightness 0-1 through a 4 x 4 Bayer matrix.
Pixels orderedDither(const std::vector<double> &brightness)
{
    static constexpr std::array<int, 16> Bayer = {0, 8,  2, 10, 12, 4, 14, 6,
                                                  3, 11, 1, 9,  15, 7, 13, 5};
    Pixels pixels{};
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // The half step keeps the thresholds between 1/32 and 31/32, so a brightness exactly
            // on level 0, 1 or 2 stays flat. Brightness 0.5 is level 1.5: its remainder 0.5 passes
            // the 8 lowest thresholds, and half the pixels become 2, the rest 1.
            const double threshold = (Bayer[(y % 4) * 4 + x % 4] + 0.5) / 16.0;
            const double level = std::clamp(brightness[y * Width + x], 0.0, 1.0) * 3.0;
            // The cap at 2 matters for full brightness: level 3 becomes base 2 with remainder 1,
            // which passes every threshold and gives 3 rather than 4.
            const int base = std::min(2, static_cast<int>(level));
            pixels[y * Width + x] = static_cast<std::uint8_t>(base + (level - base > threshold));
        }
    }
    return pixels;
}

/// Levels 0-3 from brightness 0-1 by Floyd-Steinberg error diffusion.
Pixels diffuse(std::vector<double> brightness)
{
    Pixels pixels{};
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // The brightness was passed by value and doubles as the store of carried error, so an
            // entry may already lie outside 0-1 here. Only the chosen level is clamped; the excess
            // stays in the error and is passed on.
            const double wanted = brightness[y * Width + x] * 3.0;
            const int level = std::clamp(static_cast<int>(std::lround(wanted)), 0, 3);
            pixels[y * Width + x] = static_cast<std::uint8_t>(level);
            // Divided by 3 to return to brightness units. For brightness 0.5, wanted is 1.5, the
            // level rounds to 2 and the error is -1/6, of which the right neighbour gets 7/16,
            // about -0.073.
            const double error = (wanted - level) / 3.0;
            const auto spread = [&](int dx, int dy, double share) {
                if (x + dx >= 0 && x + dx < Width && y + dy < Height)
                    brightness[(y + dy) * Width + x + dx] += error * share;
            };
            // The four shares add up to 1 and go only to pixels that the scan has yet to reach.
            // Shares that fall outside the picture are dropped.
            spread(1, 0, 7.0 / 16);
            spread(-1, 1, 3.0 / 16);
            spread(0, 1, 5.0 / 16);
            spread(1, 1, 1.0 / 16);
        }
    }
    return pixels;
}

/// Value noise: random values on a grid of cell pixels, smoothly interpolated.
class ValueNoise
{
public:
    // Takes its grid values from the caller's mixer, so noises that share a mixer depend on the
    // order in which they are built.
    ValueNoise(Mixer &mixer, int cell)
        : cell_(cell)
        , columns_(Width / cell + 2)
    {
        values_.resize(static_cast<std::size_t>(columns_ * (Height / cell + 2)));
        for (double &v : values_)
            v = mixer.unit();
    }
    double at(int x, int y) const
    {
        // Pixels are twice as wide as high: a cell spans half as many columns as rows.
        const double gx = x * 2.0 / cell_;
        const double gy = static_cast<double>(y) / cell_;
        const int ix = static_cast<int>(gx);
        const int iy = static_cast<int>(gy);
        // Truncation serves as rounding down because x and y are not negative, which leaves
        // fractions from 0 up to 1.
        const double fx = smooth(gx - ix);
        const double fy = smooth(gy - iy);
        const auto v = [this](int i, int j) {
            return values_[static_cast<std::size_t>(j * columns_ + i)];
        };
        const double top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * fx;
        const double bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * fx;
        return top + (bottom - top) * fy;
    }

private:
    // Has zero slope at t = 0 and t = 1, so neighbouring cells meet without a crease; 0.25 becomes
    // about 0.156.
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    int cell_;
    int columns_;
    std::vector<double> values_;
};

/// A shade t along a ramp of pixel values: t = 0 is ramp[0], t = 1 ramp[1] and so on.
struct Shade
{
    // Must not be empty when it reaches ditherShades, which clamps t to the last index. A default
    // Shade has no ramp, so a picture has to set every pixel.
    std::vector<std::uint8_t> ramp;
    double t = 0;
};

/// Pixel values from shades, by the 4 x 4 Bayer matrix (ordered) or by error diffusion along
/// each pixel's ramp, spread only to pixels of the same ramp (diffused).
Pixels ditherShades(const std::vector<Shade> &shades, bool diffused)
{
    static constexpr std::array<int, 16> Bayer = {0, 8,  2, 10, 12, 4, 14, 6,
                                                  3, 11, 1, 9,  15, 7, 13, 5};
    std::vector<double> error(shades.size(), 0.0);
    Pixels pixels{};
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const Shade &shade = shades[static_cast<std::size_t>(y * Width + x)];
            const int top = static_cast<int>(shade.ramp.size()) - 1;
            // Clamping before the step is chosen discards error that would push past either end of
            // the ramp, unlike diffuse, which carries it on.
            const double t = std::clamp(shade.t + error[static_cast<std::size_t>(y * Width + x)],
                                        0.0, static_cast<double>(top));
            int step = 0;
            if (diffused) {
                step = std::clamp(static_cast<int>(std::lround(t)), 0, top);
                // Measured in ramp steps, as t is, so it needs no scaling: t = 0.6 picks step 1
                // and leaves -0.4.
                const double left = t - step;
                const auto spread = [&](int dx, int dy, double share) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || nx >= Width || ny >= Height)
                        return;
                    const auto at = static_cast<std::size_t>(ny * Width + nx);
                    // Ramps are compared by content. A step means another colour on another ramp,
                    // so error that crosses the edge between ball and sky would have no sense
                    // there and is dropped.
                    if (shades[at].ramp == shade.ramp)
                        error[at] += left * share;
                };
                spread(1, 0, 7.0 / 16);
                spread(-1, 1, 3.0 / 16);
                spread(0, 1, 5.0 / 16);
                spread(1, 1, 1.0 / 16);
            } else {
                const double threshold = (Bayer[(y % 4) * 4 + x % 4] + 0.5) / 16.0;
                // Keeps base + 1 inside the ramp: on three colours t = 2 gives base 1 and
                // remainder 1, hence step 2.
                const int base = std::min(top - 1, static_cast<int>(t));
                step = base + (t - base > threshold ? 1 : 0);
            }
            pixels[y * Width + x] = shade.ramp[static_cast<std::size_t>(step)];
        }
    }
    return pixels;
}

// Pixel values in the window's start colours.
constexpr std::uint8_t Blue = 0, Black = 1, White = 2, Red = 3;

} // namespace

FontBytes DrawBall(bool diffused)
{
    std::vector<Shade> shades(Width * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            Shade &shade = shades[static_cast<std::size_t>(y * Width + x)];
            // Pixels are twice as wide as high.
            const double dx = (x - 60.0) * 2.0 / 90.0;
            const double dy = (y - 110.0) / 90.0;
            // In units of the radius, 90 rows, so the ball reaches down to row 200, where the
            // floor begins.
            const double r2 = dx * dx + dy * dy;
            if (r2 < 1.0) {
                // A red ball lit from the upper left: black in its shadow, white at its
                // highlight.
                const double dz = std::sqrt(1.0 - r2);
                // The dot product of the surface normal with a direction of nearly unit length; y
                // grows downwards, so the negative dy term lights the upper side. Points facing
                // away are cut to 0, which also keeps std::pow off negative bases.
                const double light = std::max(0.0, (-0.5 * dx - 0.6 * dy + 0.62 * dz));
                // Runs from 0.2, nearly black, to about 2.1 where the light is strongest;
                // ditherShades clamps that to pure white.
                shade = {{Black, Red, White}, 0.2 + 1.9 * std::pow(light, 1.6)};
            } else if (y < 200) {
                shade = {{Black, Blue}, 1.0 - y / 220.0}; // the sky, darker below
            } else {
                // A floor of grey from the white and black, lighter towards the front.
                shade = {{Black, White}, 0.15 + 0.6 * (y - 200) / 56.0 + 0.1 * std::sin(x / 6.0)};
            }
        }
    }
    return toFont(ditherShades(shades, diffused));
}

FontBytes DrawDrapery(std::uint64_t seed)
{
    Mixer mixer(seed);
    // The declaration order is part of the picture: folds takes its values from the mixer first
    // and grain continues from there.
    const ValueNoise folds(mixer, 48), grain(mixer, 6);
    std::vector<Shade> shades(Width * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // Folds of red and white cloth falling down the picture, deep in shadow between.
            const double wave = std::sin(x / 7.0 + 3.0 * folds.at(x, y) + y / 40.0);
            // Centred on step 1, red; the wave alone moves it by up to 0.9 towards black or white.
            const double t = 1.0 + 0.9 * wave + 0.25 * (grain.at(x, y) - 0.5);
            shades[static_cast<std::size_t>(y * Width + x)] = {{Black, Red, White}, t};
        }
    }
    return toFont(ditherShades(shades, true));
}

FontBytes DrawGradient()
{
    std::vector<double> brightness(Width * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // Offsets are scaled so that 32 pixels across weigh as much as 128 rows down. The
            // three terms of the brightness add up to at most 1, so the dither has nothing to
            // clip.
            const double dx = (x - 40.0) / Width * 2.0;
            const double dy = (y - 80.0) / Height;
            brightness[y * Width + x] =
                0.15 + 0.5 * y / Height + 0.35 * std::exp(-4 * (dx * dx + dy * dy));
        }
    }
    return toFont(orderedDither(brightness));
}

FontBytes DrawNoise(std::uint64_t seed)
{
    Mixer mixer(seed);
    const ValueNoise coarse(mixer, 64), middle(mixer, 24), fine(mixer, 8);
    std::vector<double> brightness(Width * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x)
            brightness[y * Width + x] =
                0.55 * coarse.at(x, y) + 0.3 * middle.at(x, y) + 0.15 * fine.at(x, y);
    }
    return toFont(diffuse(brightness));
}

FontBytes DrawBricks(std::uint64_t seed)
{
    Mixer mixer(seed);
    constexpr int BrickWidth = 16; // pixels
    constexpr int BrickHeight = 8;
    // One brick more than fits across, because shifted courses start with half a brick: x = 127
    // with offset 8 falls in brick 8.
    std::array<int, (Width / BrickWidth + 1) * (Height / BrickHeight)> shade;
    // Shades are 1 to 3; 0 is left to the mortar.
    for (int &s : shade)
        s = 1 + static_cast<int>(mixer.next() % 3);
    Pixels pixels{};
    for (int y = 0; y < Height; ++y) {
        const int course = y / BrickHeight;
        const int offset = course % 2 == 0 ? 0 : BrickWidth / 2;
        for (int x = 0; x < Width; ++x) {
            const int brick = (x + offset) / BrickWidth;
            // Bricks and their shift are whole numbers of glyphs, so mortar falls at the same
            // place within glyphs and clean ones repeat.
            const bool mortar = y % BrickHeight == 7 || (x + offset) % BrickWidth == 0;
            int value = mortar ? 0 : shade[course * (Width / BrickWidth + 1) + brick];
            // The mixer advances only for brick pixels, so reordering this test would move all
            // later speckles. Dirt never goes below 1 and so doesn't show on the darkest bricks.
            if (!mortar && mixer.next() % 11 == 0)
                value = std::max(1, value - 1); // dirt
            pixels[y * Width + x] = static_cast<std::uint8_t>(value);
        }
    }
    return toFont(pixels);
}

FontBytes DrawLogo()
{
    std::vector<double> brightness(Width * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const double dx = (x - 64.0) * 2.0;
            const double dy = y - 100.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            // Later tests overwrite earlier ones, so the bars and the shadow line win over the
            // disc and rings.
            double v = 0.0;
            if (r < 60)
                v = 1.0;
            else if (r < 80)
                v = 0.66 * std::clamp(80 - r, 0.0, 1.0);
            else if (r < 90)
                v = 0.33;
            // Letter-like bars below the disc.
            if (y >= 190 && y < 230 && (x % 24 < 6 || (y >= 206 && y < 212 && x % 24 < 16)))
                v = 1.0;
            // A soft shadow line.
            if (y >= 232 && y < 236)
                v = 0.33 + 0.33 * (x % 32) / 32.0;
            brightness[y * Width + x] = v;
        }
    }
    // The flat tones 0.33 and 0.66 become levels 0.99 and 1.98, whose remainders pass even the
    // highest threshold, 31/32. They come out as solid 1 and 2 with no dither pattern.
    return toFont(orderedDither(brightness));
}

std::vector<FitPicture> FourColourPictures()
{
    // fit_look --once finds a picture by these names, so renaming one changes what its command
    // line accepts.
    return {
        {"gradient", DrawGradient()}, {"noise-1", DrawNoise(1)},   {"noise-2", DrawNoise(2)},
        {"bricks-1", DrawBricks(1)},  {"bricks-2", DrawBricks(2)}, {"logo", DrawLogo()},
    };
}

std::vector<FitPicture> ShadedPictures()
{
    return {{"ball, ordered", DrawBall(false)},
            {"ball, diffused", DrawBall(true)},
            {"drapery", DrawDrapery(1)}};
}

FitPicture ExampleScene()
{
    FitPicture scene{"scene", {}};
    std::ifstream in(EXAMPLES_DIR "/scene.FNT", std::ios::binary);
    in.read(reinterpret_cast<char *>(scene.font.data()),
            static_cast<std::streamsize>(scene.font.size()));
    // A file shorter than the font fails the read; from a longer one only the leading bytes are
    // used. On failure the font may be partly filled, so callers have to test the name.
    if (!in || in.gcount() != static_cast<std::streamsize>(scene.font.size()))
        scene.name.clear();
    return scene;
}
