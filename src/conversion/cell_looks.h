#pragma once

#include "conversion/output_changes.h"
#include "fit/look_distance.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

// How different single cells of the screen look from the drawing: the look difference (see
// look_distance.h) of a cell's own 32 pixels, blurred with their real neighbours as shown.
// The cells' differences sum to the screen's, so a cell's share of itself is on the scale of
// the screen's share (LookShare), whose share is the mean of its cells'.

/// A changed cell and the look difference of its pixels.
struct WorstCell
{
    int p = -1;            // its screen index; -1: no visible cell changed
    double difference = 0; // over its 32 pixels

    bool found() const { return p >= 0; }
};

/// A cell's look difference as a share of the cell, in per cent: 100 % is every one of its
/// pixels turned from black to white.
double CellLookShare(double difference);

/// Per band, the changed cell (changes.cells other than Exact) whose pixels look most different
/// by look.cells, the look of the picture that changes were found in; the first in screen order
/// among equals. None where nothing of the band changed.
std::array<WorstCell, BandCount> WorstCells(const OutputChanges &changes, const PictureLook &look);

/// The same where dat, a whole NAME.dat, is shown in colours against drawn (OutputLook).
std::array<WorstCell, BandCount> WorstCells(const FontBytes &drawn,
                                            std::span<const std::uint8_t, OutputFileSize> dat,
                                            const OutputChanges &changes,
                                            const DisplayColours &colours);

/// The worst of the bands' worst cells; the first in screen order among equals.
WorstCell WorstOf(const std::array<WorstCell, BandCount> &cells);

/// "looks S % different", S a share in per cent to two decimals.
std::string LooksDifferentText(double share);

/// "worst cell (R,C) looks S % different", S its CellLookShare.
std::string WorstCellText(const WorstCell &cell);
