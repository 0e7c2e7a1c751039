#pragma once

// Colours in double precision for the benchmarks' own measures of a picture, apart from the
// fit's arithmetic: linear light and Oklab; and the measures that compare two pictures.

#include "graphics/colour.h"
#include "fit/glyph_fit.h"
#include "fit/look_distance.h"

#include <array>
#include <cmath>
#include <vector>

using Colour = std::array<double, 3>;

/// A colour value's channels in linear light.
inline Colour linearOf(TColor colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return {linear(colour & 0xFF), linear(colour >> 8 & 0xFF), linear(colour >> 16 & 0xFF)};
}

/// Linear sRGB in Oklab.
inline Colour oklab(const Colour &rgb)
{
    const double l =
        std::cbrt(0.4122214708 * rgb[0] + 0.5363325363 * rgb[1] + 0.0514459929 * rgb[2]);
    const double m =
        std::cbrt(0.2119034982 * rgb[0] + 0.6806995451 * rgb[1] + 0.1073969566 * rgb[2]);
    const double s =
        std::cbrt(0.0883024619 * rgb[0] + 0.2817188376 * rgb[1] + 0.6299787005 * rgb[2]);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

/// 100 x the Oklab distance of two pictures of the same size, summed point by point.
inline double OklabDifference(const std::vector<Colour> &a, const std::vector<Colour> &b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double dl = a[i][0] - b[i][0], da = a[i][1] - b[i][1], db = a[i][2] - b[i][2];
        sum += 100.0 * std::sqrt(dl * dl + da * da + db * db);
    }
    return sum;
}

/// The fit's own measure over the visible screen, in the window's start colours.
inline double WholeLookDifference(const FontBytes &drawn, const FontBytes &fitted)
{
    const std::array<double, BandCount> bands =
        PictureLookDifference(drawn.data(), fitted.data(), DefaultDisplayColours);
    return bands[0] + bands[1] + bands[2] + bands[3];
}
