#pragma once

#include "conversion/output_changes.h"

#include <string>

/// The visible positions of one band (rows k, k + 4, ... up to row 29, each from column 0) that
/// show another glyph than the drawn one, as " (row,column)" each.
struct BandPositionLists
{
    std::string nearest;     // the nearest stored glyph of a band of more than 128
    std::string overwritten; // an extra glyph in the slot of their own
};

BandPositionLists ListChangedPositions(const OutputChanges &changes, int k);
