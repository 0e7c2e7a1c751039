#pragma once

#include "core/file_layout.h"
#include "fit/look_colours.h"

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// How different two glyphs, or two pictures, look on the screen. Each 2-bit value is shown in
// its display colour; the eye does not see single pixels but light mixed over a few of them,
// so both sides are blurred in linear light over a pixel's neighbours and then compared
// point by point in Oklab, where equal distances are about equally visible. A dither shifted
// by one pixel blurs to nearly the same colours and is near; a flat block is far from a
// texture whose mix has another colour. A smaller term on the unblurred pixels keeps edges,
// and keeps apart glyphs that blur alike.
//
// A look difference is a sum over 2-bit pixels of 100 x the Oklab distance (100 between black
// and white): one pixel changed from black to white in a black area counts about 600, as its
// light spreads over the 15 pixels around it and each is visibly lighter.

class MixLooks;

/// Look distances between the glyphs of one band.
class GlyphLooks
{
public:
    explicit GlyphLooks(const DisplayColours &colours);

    /// The look distance of two glyphs (their 8 bytes as one word each), each seen on its own:
    /// its edge pixels stand in for the neighbours beyond them, which differ from place to
    /// place.
    double distance(std::uint64_t a, std::uint64_t b) const;

    /// Fills table[a * n + b] with the distances of n glyphs (at most 256), scaled to whole
    /// numbers from 1 (two different glyphs) to 63 for a fit to target of them: nine in ten
    /// glyphs have the n / target + 1 glyphs nearest to them within 32 (or the largest
    /// distance is 63, where that is finer), and longer distances are cut off at 63. Returns
    /// the look difference that one unit of the table stands for.
    double fillTable(const std::uint64_t *glyphs, int n, int target, std::uint8_t *table,
                     LookPath path = LookPath::Best) const;

private:
    LookColours colours_;
};

/// A look difference as a share of the visible screen, in per cent: 100 % is every pixel
/// turned from black to white (a look difference of 100 a pixel), so 1 % is as much as one
/// pixel in a hundred turned from black to white, or every pixel 1 % of the way.
double LookShare(double difference);

/// The look difference between two pictures, each a font file's bytes (the glyph shown at
/// screen index p at bytes 8p), on the visible screen (rows 0-29), per band: the pixels of
/// each row count for the band of the row. Both are blurred with their real
/// neighbours; at the screen's edges the edge pixels stand in for those beyond.
std::array<double, BandCount> PictureLookDifference(const std::uint8_t *drawn,
                                                    const std::uint8_t *shown,
                                                    const DisplayColours &colours);

/// The look of a picture against its drawing: PictureLookDifference, and the difference of each
/// changed cell's own pixels as ScreenLook::inCell tells it with the whole picture shown.
struct PictureLook
{
    std::array<double, BandCount> bands{};
    /// Per screen index, in whole units (ScreenLook::UnitDifference each); 0 for a cell that
    /// shows its drawn glyph.
    std::array<std::int64_t, ScreenFileSize> cells{};
};

/// The PictureLook of shown against drawn (both as for PictureLookDifference), in one pass
/// over the pixels near a changed cell, the blurred colours of a run's mixes worked out once
/// for the calling thread.
PictureLook LookOfPicture(const std::uint8_t *drawn, const std::uint8_t *shown,
                          const DisplayColours &colours);

/// The look difference between a drawing and what the visible screen shows, kept up to date
/// while the shown glyphs change, so that a fit can judge a position's glyph with its
/// neighbours as they are shown: the measure of PictureLookDifference, in whole units
/// (UnitDifference each). Each blurred colour is worked out once, by the same arithmetic as
/// the table, and rounded to whole units; everything after is integer arithmetic, so a
/// difference is the same on every machine.
class ScreenLook
{
public:
    /// drawn: a font file's bytes (the glyph shown at screen index p at bytes 8p); the screen
    /// shows the drawing at first.
    ScreenLook(const std::uint8_t *drawn, const DisplayColours &colours);
    ~ScreenLook();
    ScreenLook(const ScreenLook &) = delete;
    ScreenLook &operator=(const ScreenLook &) = delete;

    /// The look difference of one unit.
    static constexpr double UnitDifference = 100.0 / 4096.0;

    /// Shows glyph (its 8 bytes as one word) at screen index p; nothing for rows 30 and 31.
    void show(int p, std::uint64_t glyph);

    /// Starts a trial: the glyphs shown from here on can be taken back together (undoTrial),
    /// and the differences worked out before the trial are then known again without working
    /// them out anew. keepTrial keeps them shown. Trials do not nest.
    void beginTrial();
    void undoTrial();
    void keepTrial();
    /// The difference over the pixels whose blur reaches into any of the positions' cells
    /// (screen indices; those of rows 30 and 31 count nothing), each pixel once.
    std::int64_t around(const int *positions, int count);
    /// The difference over the 32 pixels of the cell at screen index p alone (nothing for
    /// rows 30 and 31): over every cell these sum to the screen's.
    std::int64_t inCell(int p);

    /// How many pixels the calls of around have summed so far.
    std::int64_t pixelsSummed() const { return summed_; }

private:
    /// The difference of a pixel, worked out once after each change of a glyph it sees.
    std::int64_t pixel(int x, int y);
    std::int64_t differenceAt(int x, int y);
    /// Works out across_ for pixels left to right of row y.
    void acrossRow(int y, int left, int right);

    static constexpr std::int32_t Unknown = INT32_MIN; // a blurred colour not worked out yet

    std::shared_ptr<MixLooks> mixes_;
    std::vector<std::uint8_t> drawn_, shown_; // pixel values, row by row
    std::vector<std::uint32_t> across_;       // per pixel: the mix of the shown row's blur
    std::vector<std::uint32_t> drawnAcross_;  // the same of the drawing
    std::vector<std::array<std::int32_t, 3>> drawnBlur_; // per pixel: L, a, b in whole units
    std::vector<std::int32_t> difference_;    // per pixel: its difference, or Unknown
    std::vector<std::uint64_t> glyphs_;       // per screen index: the glyph shown
    bool trial_ = false;
    std::vector<std::pair<int, std::uint64_t>> shownBefore_;  // per show on trial: p, glyph
    std::vector<std::pair<std::size_t, std::int32_t>> known_; // differences the trial forgot
    std::vector<std::uint32_t> mark_; // per pixel: the last call of around that summed it
    std::uint32_t call_ = 0;
    std::int64_t summed_ = 0;
};
