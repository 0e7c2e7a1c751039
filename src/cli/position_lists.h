#pragma once

#include "core/output_changes.h"

#include <string>

/// Appends " (row,column)" to text for each visible position of band k (rows k, k + 4, ... up
/// to row 29, each from column 0) whose cell is kind. Returns how many it appended.
int AppendPositions(std::string &text, const OutputChanges &changes, int k, CellChange kind);
