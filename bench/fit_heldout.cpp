// The fit by look against the fit by pixels on held-out pictures: drawings made here for this
// measure and used for nothing else (no setting of the fit was chosen on them), with discs,
// gradients and text in the window's start colours (0 blue, 1 black, 2 white, 3 red). For
// each picture at 48 and 86 glyphs a charset (10 extra glyphs): the changed pixels, the look
// difference (the fit's own measure) and, by a measure that neither fit uses, the Oklab
// difference after a Gaussian blur of 1.2 pixels across and 2.4 rows down (a pixel is twice as
// wide as tall), with no term for single pixels.
//
//     fit_heldout              the table of docs/fitting.md
//     fit_heldout --sets N F   writes N export sets of these pictures (shifted and recoloured
//                              by seed) as F/setNNNN.FNT, .SCR, .COL, for timing trelk2dat

#include "fit/glyph_fit.h"
#include "fit/look_distance.h"
#include "oklab.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ExtraGlyphs = 10;
constexpr int Width = 128;  // pixels: 32 glyphs of 4
constexpr int Height = 256; // pixels: 32 glyphs of 8
constexpr int Visible = 240;

using Pixels = std::vector<std::uint8_t>; // values 0-3, row by row

FontBytes toFont(const Pixels &pixels)
{
    FontBytes font{};
    for (int row = 0; row < 32; ++row) {
        for (int column = 0; column < ScreenColumns; ++column) {
            for (int y = 0; y < GlyphBytes; ++y) {
                int byte = 0;
                for (int x = 0; x < 4; ++x)
                    byte = byte << 2 |
                           pixels[static_cast<std::size_t>((row * 8 + y) * Width + column * 4 + x)];
                font[static_cast<std::size_t>(PositionGlyphOffset(ScreenIndex(row, column)) + y)] =
                    static_cast<std::uint8_t>(byte);
            }
        }
    }
    return font;
}

/// Two values mixed by a 4 x 4 Bayer matrix: share 0-1 of `high` over `low`.
std::uint8_t bayer(int x, int y, double share, int low, int high)
{
    static constexpr std::array<int, 16> Matrix = {0, 8,  2, 10, 12, 4, 14, 6,
                                                   3, 11, 1, 9,  15, 7, 13, 5};
    const double threshold = (Matrix[static_cast<std::size_t>((y % 4) * 4 + x % 4)] + 0.5) / 16;
    return static_cast<std::uint8_t>(share > threshold ? high : low);
}

/// Two values mixed by error diffusion along each row and down: share(x, y) 0-1 of `high`.
template<class Share>
void diffuseInto(Pixels &pixels, Share share, int low, int high, int top, int bottom)
{
    std::vector<double> error(Width * Height, 0.0);
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < Width; ++x) {
            const double wanted = share(x, y) + error[static_cast<std::size_t>(y * Width + x)];
            if (wanted != wanted) // NaN: not part of the area
                continue;
            const bool isHigh = wanted > 0.5;
            const double left = wanted - (isHigh ? 1.0 : 0.0);
            if (x + 1 < Width)
                error[static_cast<std::size_t>(y * Width + x + 1)] += left * 7 / 16;
            if (y + 1 < Height) {
                error[static_cast<std::size_t>((y + 1) * Width + x)] += left * 5 / 16;
                if (x > 0)
                    error[static_cast<std::size_t>((y + 1) * Width + x - 1)] += left * 3 / 16;
                if (x + 1 < Width)
                    error[static_cast<std::size_t>((y + 1) * Width + x + 1)] += left * 1 / 16;
            }
            pixels[static_cast<std::size_t>(y * Width + x)] =
                static_cast<std::uint8_t>(isHigh ? high : low);
        }
    }
}

/// Letter-like shapes of 3 x 5 cells from a seed, drawn with cells of 2 x 2 pixels.
void drawText(Pixels &pixels, std::mt19937 &random, int left, int top, int letters, int value)
{
    for (int l = 0; l < letters; ++l) {
        const unsigned shape = random() | 0x4925u; // a stem in every letter
        for (int cy = 0; cy < 5; ++cy) {
            for (int cx = 0; cx < 3; ++cx) {
                if ((shape >> (cy * 3 + cx) & 1u) == 0)
                    continue;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        const int x = left + l * 8 + cx * 2 + dx, y = top + cy * 2 + dy;
                        if (x < Width && y < Height)
                            pixels[static_cast<std::size_t>(y * Width + x)] =
                                static_cast<std::uint8_t>(value);
                    }
                }
            }
        }
    }
}

/// Discs of flat colours on a dithered sky, with a line of text.
Pixels discs(std::uint32_t seed)
{
    std::mt19937 random(seed);
    Pixels pixels(Width * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x)
            pixels[static_cast<std::size_t>(y * Width + x)] = bayer(x, y, y / 256.0, 0, 1);
    }
    for (int d = 0; d < 7; ++d) {
        const double cx = random() % Width, cy = random() % Visible;
        const double r = 8 + random() % 28;
        const int value = 1 + static_cast<int>(random() % 3);
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                // a pixel is twice as wide as tall
                const double dx = (x - cx) * 2, dy = y - cy;
                if (dx * dx + dy * dy < r * r)
                    pixels[static_cast<std::size_t>(y * Width + x)] =
                        static_cast<std::uint8_t>(value);
            }
        }
    }
    // the lower third: a field of grass, shaded by error diffusion
    const double phase = random() % 100;
    diffuseInto(
        pixels,
        [&](int x, int y) {
            return 0.35 + 0.25 * std::sin(x / 7.0 + phase) * std::cos(y / 5.0) + (y - 170) / 300.0;
        },
        1, 3, 170, Height);
    drawText(pixels, random, 4, 4, 15, 2);
    return pixels;
}

/// A sunset: bands of gradient from blue through red to white in ordered dithering, a sun, a
/// black hill with a soft edge in error diffusion.
Pixels sunset(std::uint32_t seed)
{
    std::mt19937 random(seed);
    Pixels pixels(Width * Height);
    const double sunX = 20 + random() % 88, sunY = 60 + random() % 60;
    const auto hill = [&](int x) {
        return 170 + 25 * std::sin(x / 11.0 + seed) + 8 * std::sin(x / 3.0);
    };
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const double t = y / 180.0;
            std::uint8_t v = t < 0.5 ? bayer(x, y, t * 2, 0, 3) : bayer(x, y, t * 2 - 1, 3, 2);
            const double dx = (x - sunX) * 2, dy = y - sunY;
            if (dx * dx + dy * dy < 400)
                v = 2;
            pixels[static_cast<std::size_t>(y * Width + x)] = v;
        }
    }
    // black with speckles of red that thin out downwards
    diffuseInto(
        pixels,
        [&](int x, int y) {
            return y > hill(x) ? std::max(0.0, 0.5 - (y - hill(x)) / 60.0) : std::nan("");
        },
        1, 3, 0, Height);
    return pixels;
}

/// A page of text in two colours on white, with headings on red bars and a ruled box.
Pixels page(std::uint32_t seed)
{
    std::mt19937 random(seed);
    Pixels pixels(Width * Height, 2);
    for (int line = 0; line < 20; ++line) {
        const int top = 4 + line * 12;
        if (line % 6 == 0) {
            for (int y = top - 1; y < std::min(Height, top + 11); ++y) {
                for (int x = 0; x < Width; ++x)
                    pixels[static_cast<std::size_t>(y * Width + x)] = 3;
            }
            drawText(pixels, random, 6, top, 8, 2);
        } else {
            drawText(pixels, random, 2 + static_cast<int>(random() % 6), top,
                     10 + static_cast<int>(random() % 5), line % 2 == 0 ? 1 : 0);
        }
    }
    for (int x = 70; x < 124; ++x) {
        pixels[static_cast<std::size_t>(150 * Width + x)] = 1;
        pixels[static_cast<std::size_t>(220 * Width + x)] = 1;
    }
    return pixels;
}

/// Rings around a centre shaded from red to white by error diffusion, on a blue checker.
Pixels rings(std::uint32_t seed)
{
    std::mt19937 random(seed);
    Pixels pixels(Width * Height);
    const double cx = 40 + random() % 48, cy = 80 + random() % 80;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x)
            pixels[static_cast<std::size_t>(y * Width + x)] = ((x / 4 + y / 8) % 2 == 0) ? 0 : 1;
    }
    diffuseInto(
        pixels,
        [&](int x, int y) {
            const double dx = (x - cx) * 2, dy = y - cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r >= 100 || static_cast<int>(r / 12) % 2 != 0)
                return std::nan("");
            return 0.5 + 0.5 * std::cos(r / 9.0);
        },
        3, 2, 0, Height);
    return pixels;
}

/// A game screen: a score panel of text over the top rows, a tiled floor, a shaded ball.
Pixels game(std::uint32_t seed)
{
    std::mt19937 random(seed);
    Pixels pixels(Width * Height, 0);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < Width; ++x)
            pixels[static_cast<std::size_t>(y * Width + x)] = 1;
    }
    drawText(pixels, random, 2, 2, 15, 2);
    drawText(pixels, random, 2, 13, 6, 3);
    const double bx = 30 + random() % 68, by = 100 + random() % 40;
    for (int y = 24; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            std::uint8_t v = y > 180 ? (((x / 8) + (y / 16)) % 2 == 0 ? 1 : 3)
                                     : bayer(x, y, (y - 24) / 200.0, 0, 2);
            const double dx = (x - bx) * 2, dy = y - by;
            const double r2 = dx * dx + dy * dy;
            if (r2 < 30 * 30) {
                const double light = std::clamp(
                    1.0 - std::sqrt((dx + 12) * (dx + 12) + (dy + 12) * (dy + 12)) / 45.0, 0.0,
                    1.0);
                v = light > 0.5 ? bayer(x, y, light * 2 - 1, 3, 2) : bayer(x, y, light * 2, 1, 3);
            }
            pixels[static_cast<std::size_t>(y * Width + x)] = v;
        }
    }
    // a cloudy sky behind the panel's lower edge, by error diffusion
    const double phase = random() % 100;
    diffuseInto(
        pixels,
        [&](int x, int y) {
            const double dx = (x - bx) * 2, dy = y - by;
            if (dx * dx + dy * dy < 30 * 30)
                return std::nan("");
            return 0.3 + 0.3 * std::sin(x / 9.0 + phase + y / 13.0) * std::sin(y / 6.0);
        },
        0, 2, 24, 180);
    return pixels;
}

struct Picture
{
    std::string name;
    FontBytes font;
};

std::vector<Picture> heldOut(std::uint32_t seed)
{
    return {{"discs", toFont(discs(seed))},      {"sunset", toFont(sunset(seed))},
            {"page", toFont(page(seed))},        {"rings", toFont(rings(seed))},
            {"game", toFont(game(seed))},        {"discs 2", toFont(discs(seed + 100))},
            {"game 2", toFont(game(seed + 100))}};
}

int valueAt(const FontBytes &font, int x, int y)
{
    const int p = (y / 8) * 32 + x / 4;
    return font[static_cast<std::size_t>(p * 8 + y % 8)] >> (6 - 2 * (x % 4)) & 3;
}

std::vector<double> gaussian(double sigma)
{
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> w;
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        w.push_back(std::exp(-i * i / (2 * sigma * sigma)));
        sum += w.back();
    }
    for (double &v : w)
        v /= sum;
    return w;
}

/// The visible picture in linear light, Gaussian-blurred, in Oklab.
std::vector<Colour> blurred(const FontBytes &font)
{
    static const std::vector<double> across = gaussian(1.2), down = gaussian(2.4);
    const int ra = static_cast<int>(across.size() / 2), rd = static_cast<int>(down.size() / 2);
    std::vector<Colour> light(Width * Visible), rows(Width * Visible), out(Width * Visible);
    for (int y = 0; y < Visible; ++y) {
        for (int x = 0; x < Width; ++x)
            light[y * Width + x] = linearOf(DefaultDisplayColours[valueAt(font, x, y)]);
    }
    for (int y = 0; y < Visible; ++y) {
        for (int x = 0; x < Width; ++x) {
            Colour sum{};
            for (int i = -ra; i <= ra; ++i) {
                const Colour &c = light[y * Width + std::clamp(x + i, 0, Width - 1)];
                for (int k = 0; k < 3; ++k)
                    sum[k] += across[i + ra] * c[k];
            }
            rows[y * Width + x] = sum;
        }
    }
    for (int y = 0; y < Visible; ++y) {
        for (int x = 0; x < Width; ++x) {
            Colour sum{};
            for (int i = -rd; i <= rd; ++i) {
                const Colour &c = rows[std::clamp(y + i, 0, Visible - 1) * Width + x];
                for (int k = 0; k < 3; ++k)
                    sum[k] += down[i + rd] * c[k];
            }
            out[y * Width + x] = oklab(sum);
        }
    }
    return out;
}

double blurDifference(const FontBytes &drawn, const FontBytes &fitted)
{
    const std::vector<Colour> a = blurred(drawn), b = blurred(fitted);
    return OklabDifference(a, b);
}

int writeSets(int count, const std::string &folder)
{
    for (int i = 0; i < count; ++i) {
        const std::vector<Picture> pictures = heldOut(static_cast<std::uint32_t>(1000 + i / 7));
        const FontBytes &font = pictures[static_cast<std::size_t>(i % 7)].font;
        char name[32];
        std::snprintf(name, sizeof name, "/set%04d", i);
        const std::string base = folder + name;
        std::ofstream fnt(base + ".FNT", std::ios::binary), scr(base + ".SCR", std::ios::binary),
            col(base + ".COL", std::ios::binary);
        fnt.write(reinterpret_cast<const char *>(font.data()), FontFileSize);
        const std::string screen(ScreenFileSize, '\0'), colours(ColourFileSize, '\x0F');
        scr.write(screen.data(), ScreenFileSize);
        col.write(colours.data(), ColourFileSize);
        if (!fnt || !scr || !col) {
            std::fprintf(stderr, "fit_heldout: cannot write %s\n", base.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--sets")
        return writeSets(std::atoi(argv[2]), argv[3]);
    std::printf("| Picture | Glyphs | Distinct glyphs | Changed pixels (pixels / look) | Look "
                "difference (pixels / look) | Ratio | Gaussian blur (pixels / look) | Ratio |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (const int limit : {48, 86}) {
        const int target = FitTarget(limit, ExtraGlyphs);
        double lookRatios = 0, blurRatios = 0, worstLook = 0, worstBlur = 0, worstPixels = 0;
        int fitted = 0;
        for (const Picture &picture : heldOut(7)) {
            const FitResult byPixels =
                FitFont(picture.font, {.target = target, .metric = FitMetric::Pixels});
            const FitResult byLook =
                FitFont(picture.font, {.target = target, .metric = FitMetric::Look});
            std::string distinct;
            for (const BandFit &band : byPixels.bands)
                distinct += (distinct.empty() ? "" : " ") + std::to_string(band.distinct);
            const double lookP = WholeLookDifference(picture.font, byPixels.font);
            const double lookL = WholeLookDifference(picture.font, byLook.font);
            const double blurP = blurDifference(picture.font, byPixels.font);
            const double blurL = blurDifference(picture.font, byLook.font);
            if (byPixels.changedPixels == 0) {
                std::printf("| %s | %d | %s | 0 / %d | fits | | | |\n", picture.name.c_str(),
                            target, distinct.c_str(), byLook.changedPixels);
                continue;
            }
            ++fitted;
            lookRatios += lookL / lookP;
            blurRatios += blurL / blurP;
            worstLook = std::max(worstLook, lookL / lookP);
            worstBlur = std::max(worstBlur, blurL / blurP);
            worstPixels = std::max(worstPixels, static_cast<double>(byLook.changedPixels) /
                                                    byPixels.changedPixels);
            std::printf("| %s | %d | %s | %d / %d | %.0f / %.0f | %.2f | %.0f / %.0f | %.2f |\n",
                        picture.name.c_str(), target, distinct.c_str(), byPixels.changedPixels,
                        byLook.changedPixels, lookP, lookL, lookL / lookP, blurP, blurL,
                        blurL / blurP);
            std::fflush(stdout);
        }
        if (fitted > 0) {
            std::printf("| **Mean of %d, %d** | | | worst %.2f x | | **%.2f** (worst %.2f) | | "
                        "**%.2f** (worst %.2f) |\n",
                        fitted, target, worstPixels, lookRatios / fitted, worstLook,
                        blurRatios / fitted, worstBlur);
        }
    }
    return 0;
}
