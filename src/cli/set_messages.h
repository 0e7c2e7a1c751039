#pragma once

#include "cli/run_report.h"
#include "conversion/set_conversion.h"

#include <string>
#include <vector>

/// The glyph counts line of a converted set: "NAME: used a b c d (limit L)", and with fitting
/// ", fitted from a b c d: N pixels changed"; with a line break.
std::string CountsLine(const std::string &name, const SetConversion &conversion, int limit);

/// The warnings about a converted set, without "trelk2dat: ": every charset over the limit
/// (with the positions that show a nearest glyph) and every one whose visible positions show
/// extra glyphs, charset by charset. None: the set is within the limit and shows its picture.
std::vector<std::string> SetWarnings(const std::string &name, const SetConversion &conversion,
                                     int limit, int extraGlyphs);

/// Whether a charset of the converted set uses more glyphs than the limit.
bool PassesLimit(const SetConversion &conversion, int limit);

/// The line after a run of several sets: "N sets: A converted within the limit, B over the
/// limit, C failed", and where some passed the limit without fitting, that --fit brings them
/// within it; with a line break.
std::string RunSummary(const RunTotals &totals, bool fitted);
