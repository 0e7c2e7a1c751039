// The fit by look against the fit by pixels, on pictures drawn in code: for each picture at
// 48 and 86 glyphs a charset (10 extra glyphs), the changed pixels, the look difference
// (look_distance.h: the measure the look fit keeps small, on the whole screen with every
// pixel's real neighbours) and, as a check by a measure that neither fit uses, the difference
// after a wider blur (about two screen pixels either way) with no term for single pixels.
// Also the time of each fit (the least of several runs).
//
//     fit_look [PNG]   also writes the diffused ball at 48 glyphs a charset to PNG: the
//                      drawing, the fit by pixels and the fit by look side by side
//     fit_look --once look|pixels NAME T   one fit of one picture (worst: 256 glyphs in every
//                                          band) to T glyphs a charset, for a profiler

#include "fit/glyph_fit.h"
#include "fit/look_distance.h"
#include "fit_pictures.h"
#include "oklab.h"
#include "sample_sets.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int ExtraGlyphs = 10;
constexpr int Width = 128;  // pixel values across the visible screen
constexpr int Height = 240; // rows of the visible screen

int valueAt(const FontBytes &font, int x, int y)
{
    const int p = (y / 8) * 32 + x / 4;
    return font[static_cast<std::size_t>(p * 8 + y % 8)] >> (6 - 2 * (x % 4)) & 3;
}

/// Binomial weights of n taps.
std::vector<double> binomial(int n)
{
    std::vector<double> w{1.0};
    for (int i = 1; i < n; ++i) {
        std::vector<double> next(w.size() + 1, 0.0);
        for (std::size_t j = 0; j < w.size(); ++j) {
            next[j] += w[j];
            next[j + 1] += w[j];
        }
        w = next;
    }
    double sum = 0;
    for (const double v : w)
        sum += v;
    for (double &v : w)
        v /= sum;
    return w;
}

/// The picture in linear light blurred by a binomial of 5 taps across (two screen pixels
/// either way) and of 17 down (two rows either way), in Oklab.
std::vector<Colour> wideBlur(const FontBytes &font, const DisplayColours &colours)
{
    const std::vector<double> across = binomial(5), down = binomial(17);
    std::vector<Colour> light(Width * Height), rows(Width * Height), out(Width * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x)
            light[y * Width + x] = linearOf(colours[valueAt(font, x, y)]);
    }
    const auto clampTo = [](int v, int size) { return std::clamp(v, 0, size - 1); };
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            Colour sum{};
            for (int i = 0; i < 5; ++i) {
                const Colour &c = light[y * Width + clampTo(x + i - 2, Width)];
                for (int k = 0; k < 3; ++k)
                    sum[k] += across[i] * c[k];
            }
            rows[y * Width + x] = sum;
        }
    }
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            Colour sum{};
            for (int i = 0; i < 17; ++i) {
                const Colour &c = rows[clampTo(y + i - 8, Height) * Width + x];
                for (int k = 0; k < 3; ++k)
                    sum[k] += down[i] * c[k];
            }
            out[y * Width + x] = oklab(sum);
        }
    }
    return out;
}

double wideDifference(const FontBytes &drawn, const FontBytes &fitted,
                      const DisplayColours &colours)
{
    const std::vector<Colour> a = wideBlur(drawn, colours), b = wideBlur(fitted, colours);
    return OklabDifference(a, b);
}

struct Measured
{
    FitResult fit;
    double seconds = 1e9;
};

Measured timedFit(const FontBytes &font, const FitOptions &options)
{
    Measured measured;
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        measured.fit = FitFont(font, options);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        measured.seconds = std::min(measured.seconds, took.count());
    }
    return measured;
}

void drawPanel(QImage &image, int left, const FontBytes &font)
{
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const TColor c = DefaultDisplayColours[static_cast<std::size_t>(valueAt(font, x, y))];
            const QRgb rgb = qRgb(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
            image.setPixel(left + 2 * x, y, rgb);
            image.setPixel(left + 2 * x + 1, y, rgb);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 4 && std::string(argv[1]) == "--once") {
        // One fit of one picture, for a profiler.
        const FitMetric metric =
            std::string(argv[2]) == "look" ? FitMetric::Look : FitMetric::Pixels;
        std::vector<FitPicture> all = FourColourPictures();
        all.push_back(ExampleScene());
        SampleSet worst = WorstSet(0x5EED);
        all.push_back({"worst", {}});
        std::copy(worst.font.begin(), worst.font.end(), all.back().font.begin());
        for (const FitPicture &picture : all) {
            if (picture.name == argv[3]) {
                const FitResult fit =
                    FitFont(picture.font, {.target = std::atoi(argv[4]), .metric = metric});
                std::printf("%d\n", fit.changedPixels);
            }
        }
        return 0;
    }
    std::vector<FitPicture> pictures = ShadedPictures();
    if (FitPicture scene = ExampleScene(); !scene.name.empty())
        pictures.push_back(scene);
    for (FitPicture &picture : FourColourPictures())
        pictures.push_back(picture);

    std::printf("| Picture | Glyphs | Changed pixels (pixels / look) | Look difference (pixels / "
                "look) | Closer | Wide blur (pixels / look) | Closer | Time (pixels / look) |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (const int limit : {48, 86}) {
        std::array<double, 4> sums{};
        double pixelTime = 0, lookTime = 0;
        for (const FitPicture &picture : pictures) {
            const int target = FitTarget(limit, ExtraGlyphs);
            const Measured byPixels =
                timedFit(picture.font, {.target = target, .metric = FitMetric::Pixels});
            const Measured byLook =
                timedFit(picture.font, {.target = target, .metric = FitMetric::Look});
            const double lookP = WholeLookDifference(picture.font, byPixels.fit.font);
            const double lookL = WholeLookDifference(picture.font, byLook.fit.font);
            const double wideP =
                wideDifference(picture.font, byPixels.fit.font, DefaultDisplayColours);
            const double wideL =
                wideDifference(picture.font, byLook.fit.font, DefaultDisplayColours);
            sums[0] += lookP;
            sums[1] += lookL;
            sums[2] += wideP;
            sums[3] += wideL;
            pixelTime += byPixels.seconds;
            lookTime += byLook.seconds;
            std::printf("| %s | %d | %d / %d | %.0f / %.0f | %.0f %% | %.0f / %.0f | %.0f %% | "
                        "%.2f / %.2f ms |\n",
                        picture.name.c_str(), target, byPixels.fit.changedPixels,
                        byLook.fit.changedPixels, lookP, lookL,
                        lookP > 0 ? 100.0 * (1.0 - lookL / lookP) : 0.0, wideP, wideL,
                        wideP > 0 ? 100.0 * (1.0 - wideL / wideP) : 0.0, byPixels.seconds * 1e3,
                        byLook.seconds * 1e3);
            std::fflush(stdout);
        }
        std::printf("| **All, %d** | | | %.0f / %.0f | **%.0f %%** | %.0f / %.0f | **%.0f %%** | "
                    "%.1f / %.1f ms (%.1f x) |\n",
                    FitTarget(limit, ExtraGlyphs), sums[0], sums[1],
                    100.0 * (1.0 - sums[1] / sums[0]), sums[2], sums[3],
                    100.0 * (1.0 - sums[3] / sums[2]), pixelTime * 1e3, lookTime * 1e3,
                    lookTime / pixelTime);
    }

    if (argc > 1) {
        const FontBytes drawn = DrawBall(true);
        const int target = FitTarget(48, ExtraGlyphs);
        const FitResult byPixels = FitFont(drawn, {.target = target, .metric = FitMetric::Pixels});
        const FitResult byLook = FitFont(drawn, {.target = target, .metric = FitMetric::Look});
        constexpr int Gap = 8;
        QImage image(3 * 256 + 2 * Gap, Height, QImage::Format_RGB32);
        image.fill(qRgb(255, 255, 255));
        drawPanel(image, 0, drawn);
        drawPanel(image, 256 + Gap, byPixels.font);
        drawPanel(image, 2 * (256 + Gap), byLook.font);
        if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
            std::fprintf(stderr, "fit_look: cannot write %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
