#pragma once

#include "core/file_layout.h"

#include <string>
#include <vector>

// The cells whose glyphs a fit keeps as drawn, as both programs take them on their command
// lines and the window writes them back: "R1-R2:C1-C2", rows 0-29 and columns 0-31 inclusive,
// each side one number or FIRST-LAST.

/// Adds the cells of value to cells, which stay in screen order, each once; returns what is
/// wrong with value, or an empty string.
std::string TakeKeptCells(const std::string &value, std::vector<ScreenPosition> &cells);

/// The same cells as the --keep values that name them: rectangles of cells, each a row of
/// kept cells as long as it goes, as many rows down as the same cells are all kept, taken in
/// screen order. Given back to TakeKeptCells they give the same cells.
std::vector<std::string> KeptCellRanges(const std::vector<ScreenPosition> &cells);

/// "--keep R:C --keep ..." for the cells; empty for none.
std::string KeepArguments(const std::vector<ScreenPosition> &cells);
