#include "fit/look_distance.h"

#include "fit/blur.h"

#include <bit>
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

namespace {

/// The rows of one picture that the blur of a pixel row reads, kept as the rows go down: the
/// values and the mixes across of row y in place y % Places.
struct RowWindow
{
    static constexpr int Places = static_cast<int>(Blur::Down.size());

    void load(const std::uint8_t *font, int y)
    {
        const auto place = static_cast<std::size_t>(y % Places);
        RowValues(font, y, values[place].data());
        Blur::acrossRow(values[place].data(), PictureWidth, 0, PictureWidth - 1,
                        across[place].data());
    }

    std::uint8_t value(int x, int y) const
    {
        return values[static_cast<std::size_t>(y % Places)][static_cast<std::size_t>(x)];
    }

    /// The mixes across of the rows that the blur down at row y reads, tap by tap.
    std::array<const std::uint32_t *, Places> taps(int y) const
    {
        std::array<const std::uint32_t *, Places> rows;
        for (int k = 0; k < Places; ++k)
            rows[static_cast<std::size_t>(k)] =
                across[static_cast<std::size_t>(Blur::tapDown(PictureHeight, y, k) % Places)]
                    .data();
        return rows;
    }

    /// The mix at x of row y, whose taps are rows.
    static std::uint32_t mix(const std::array<const std::uint32_t *, Places> &rows, int x)
    {
        return Blur::weigh(Blur::Down, [&](int k) { return rows[static_cast<std::size_t>(k)][x]; });
    }

    std::array<std::array<std::uint8_t, PictureWidth>, Places> values;
    std::array<std::array<std::uint32_t, PictureWidth>, Places> across;
};

} // namespace

PictureLook LookOfPicture(const std::uint8_t *drawn, const std::uint8_t *shown,
                          const DisplayColours &colours)
{
    PictureLook look;
    // Per cell row the changed cells, and per pixel row the cells whose pixels the blur of a
    // changed cell reaches, a bit a column: no other pixel can look different.
    std::array<std::uint32_t, ScreenRows> changed{};
    std::array<std::uint32_t, PictureHeight> near{};
    for (int p = 0; p < ScreenFileSize; ++p) {
        if (GlyphAtPosition(drawn, p) == GlyphAtPosition(shown, p))
            continue;
        const int column = p % ScreenColumns;
        changed[static_cast<std::size_t>(p / ScreenColumns)] |= 1u << column;
        static_assert(Blur::ReachAcross <= 4); // into the next cell at most
        const auto cells = static_cast<std::uint32_t>(std::uint64_t{7} << column >> 1);
        const CellReach reach(p);
        for (int y = reach.top; y <= reach.bottom; ++y)
            near[static_cast<std::size_t>(y)] |= cells;
    }
    // The rows that the blur of a near row reads.
    std::array<bool, PictureHeight> read{};
    for (int y = 0; y < PictureHeight; ++y) {
        for (int dy = -Blur::ReachDown; dy <= Blur::ReachDown; ++dy) {
            const int row = y + dy;
            if (row >= 0 && row < PictureHeight && near[static_cast<std::size_t>(row)] != 0)
                read[static_cast<std::size_t>(y)] = true;
        }
    }
    const std::shared_ptr<MixLooks> mixes = MixLooks::ofThread(colours);
    const LookColours &display = mixes->display();
    RowWindow before, after;
    const auto load = [&](int y) {
        if (y < PictureHeight && read[static_cast<std::size_t>(y)]) {
            before.load(drawn, y);
            after.load(shown, y);
        }
    };
    for (int y = 0; y < Blur::ReachDown; ++y)
        load(y);
    for (int y = 0; y < PictureHeight; ++y) {
        load(y + Blur::ReachDown);
        const int row = y / GlyphBytes;
        const auto drawnTaps = before.taps(y), shownTaps = after.taps(y);
        // Summed left to right, as PictureLookDifference sums; a pixel whose mix and value
        // stay adds nothing there.
        double sum = 0.0;
        for (std::uint32_t columns = near[static_cast<std::size_t>(y)]; columns != 0;
             columns &= columns - 1) {
            const int column = std::countr_zero(columns);
            const bool inChanged = (changed[static_cast<std::size_t>(row)] >> column & 1) != 0;
            std::int64_t &cell = look.cells[static_cast<std::size_t>(ScreenIndex(row, column))];
            for (int x = column * 4; x < column * 4 + 4; ++x) {
                const std::uint32_t was = RowWindow::mix(drawnTaps, x),
                                    is = RowWindow::mix(shownTaps, x);
                const int v = before.value(x, y), w = after.value(x, y);
                if (was == is && v == w)
                    continue;
                const MixLook &drawnLook = mixes->of(was);
                const MixLook &shownLook = mixes->of(is);
                sum += OklabDistance(drawnLook.oklab, shownLook.oklab) + display.sharp(v, w);
                if (inChanged)
                    cell +=
                        UnitsDistance(shownLook.units, drawnLook.units) + mixes->sharpUnits(v, w);
            }
        }
        look.bands[static_cast<std::size_t>(BandOf(row))] += LookScale * sum;
    }
    return look;
}
