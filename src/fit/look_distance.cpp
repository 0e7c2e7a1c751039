#include "fit/look_distance.h"

#include "fit/blur.h"

#include <memory>
#include <vector>

GlyphLooks::GlyphLooks(const DisplayColours &colours)
    : colours_(colours)
{}

double GlyphLooks::distance(std::uint64_t a, std::uint64_t b) const
{
    const std::array<std::uint8_t, GlyphPixels> first = GlyphValues(a), second = GlyphValues(b);
    const auto blur = std::make_unique<Blur>(colours_);
    std::array<Channels, GlyphPixels> blurredFirst, blurredSecond;
    blur->glyph(first.data(), blurredFirst.data());
    blur->glyph(second.data(), blurredSecond.data());
    float sum = 0.0f;
    for (int px = 0; px < GlyphPixels; ++px) {
        sum += OklabDistance(blurredFirst[px], blurredSecond[px]) +
               colours_.sharp(first[px], second[px]);
    }
    return LookScale * sum;
}

double LookShare(double difference)
{
    return difference / (LookScale * PictureWidth * PictureHeight) * 100.0;
}

std::array<double, BandCount> PictureLookDifference(const std::uint8_t *drawn,
                                                    const std::uint8_t *shown,
                                                    const DisplayColours &colours)
{
    const std::size_t pixels = static_cast<std::size_t>(PictureWidth) * PictureHeight;
    std::vector<std::uint8_t> before(pixels), after(pixels);
    // Only pixels whose neighbourhood holds a changed glyph can differ after the blur.
    std::vector<char> near(pixels, 0);
    bool changed = false;
    for (int p = 0; p < ScreenFileSize; ++p) {
        const std::uint64_t was = GlyphAtPosition(drawn, p), is = GlyphAtPosition(shown, p);
        PaintCell(before.data(), p, was);
        PaintCell(after.data(), p, is);
        if (was == is)
            continue;
        changed = true;
        const CellReach reach(p);
        for (int y = reach.top; y <= reach.bottom; ++y) {
            for (int x = reach.left; x <= reach.right; ++x)
                near[static_cast<std::size_t>(y) * PictureWidth + x] = 1;
        }
    }
    std::array<double, BandCount> difference{};
    if (!changed)
        return difference;
    const LookColours display(colours);
    const auto blur = std::make_unique<Blur>(display);
    for (int y = 0; y < PictureHeight; ++y) {
        double sum = 0.0;
        for (int x = 0; x < PictureWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * PictureWidth + x;
            if (near[i] == 0)
                continue;
            // Each colour is copied before the next lookup, which may take its place.
            const Channels was = blur->at(before.data(), PictureWidth, PictureHeight, x, y);
            const Channels &is = blur->at(after.data(), PictureWidth, PictureHeight, x, y);
            sum += OklabDistance(was, is) + display.sharp(before[i], after[i]);
        }
        difference[static_cast<std::size_t>(BandOf(y / 8))] += LookScale * sum;
    }
    return difference;
}
