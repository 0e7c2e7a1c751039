/*
 * Keeps the picture that was drawn next to the one shown now and measures how differently they
 * look after blurring. Each row is mixed horizontally ahead of time, and the vertical mix of a
 * pixel is done only when its difference is asked for. show() marks the differences that a changed
 * cell can affect as Unknown, and pixel() refills them when around() or inCell() sums them. A
 * trial logs what show() overwrites, so that it can be taken back.
 */
#include "fit/blur.h"
#include "fit/look_distance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ScreenLook::ScreenLook(const std::uint8_t *drawn, const DisplayColours &colours)
    : mixes_(MixLooks::ofThread(colours))
{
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
    // This copy must be taken before any show(): it stays the drawing's horizontal mix while
    // across_ follows the screen.
    drawnAcross_ = across_;
    drawnBlur_.assign(pixels, {Unknown, Unknown, Unknown});
    difference_.assign(pixels, 0); // the screen shows the drawing
    mark_.assign(pixels, 0);
}

void ScreenLook::acrossRow(int y, int left, int right)
{
    const std::uint8_t *row = shown_.data() + static_cast<std::size_t>(y) * PictureWidth;
    std::uint32_t *out = across_.data() + static_cast<std::size_t>(y) * PictureWidth;
    Blur::acrossRow(row, PictureWidth, left, right, out);
}

ScreenLook::~ScreenLook() = default;

void ScreenLook::show(int p, std::uint64_t glyph)
{
    // Showing the glyph already there returns early, so it keeps the known differences and logs
    // nothing.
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
    // The horizontal mix of a row reads that row alone, so the cell's eight rows are enough here;
    // the vertical mix also reads other rows, so the loop after it covers the whole reach.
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
    // Cleared before the replay, as show() would otherwise append to the list being walked. Going
    // backwards matters when a cell changed twice: A to B to C returns to B, then to A.
    trial_ = false;
    for (auto shown = shownBefore_.rbegin(); shown != shownBefore_.rend(); ++shown)
        show(shown->first, shown->second);
    // The screen is as it was: so are the differences known then.
    for (auto known = known_.rbegin(); known != known_.rend(); ++known)
        difference_[known->first] = known->second;
}

void ScreenLook::keepTrial()
{
    // The screen already shows the trial's glyphs, so ending the logging is enough; the next
    // beginTrial() clears the lists.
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
    const auto mixAt = [x, y](const std::vector<std::uint32_t> &across) {
        return Blur::mixDown(
            [&](int row) { return across[static_cast<std::size_t>(row) * PictureWidth + x]; },
            PictureHeight, y);
    };
    const std::size_t i = static_cast<std::size_t>(y) * PictureWidth + x;
    std::array<std::int32_t, 3> &drawn = drawnBlur_[i];
    // The drawing does not change, so its blur is worked out once per pixel, on first use.
    if (drawn[0] == Unknown)
        drawn = mixes_->of(mixAt(drawnAcross_)).units;
    return UnitsDistance(mixes_->of(mixAt(across_)).units, drawn) +
           mixes_->sharpUnits(drawn_[i], shown_[i]);
}

std::int64_t ScreenLook::around(const int *positions, int count)
{
    // A mark equal to call_ means the pixel was already counted in this call, so overlapping
    // reaches add it once and no marks need clearing between calls.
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
                    // Counts pixels whose difference was still known too, so the total does not
                    // depend on what was cached.
                    ++summed_;
                    sum += pixel(x, y);
                }
            }
        }
    }
    return sum;
}

std::int64_t ScreenLook::inCell(int p)
{
    if (p < 0 || p >= ScreenFileSize)
        return 0;
    // For p = ScreenColumns + 3, left is 12 and top is GlyphBytes: the cell's own pixels, without
    // the reach around it.
    const int left = p % ScreenColumns * 4;
    const int top = p / ScreenColumns * GlyphBytes;
    std::int64_t sum = 0;
    for (int y = top; y < top + GlyphBytes; ++y) {
        for (int x = left; x < left + 4; ++x)
            sum += pixel(x, y);
    }
    return sum;
}
