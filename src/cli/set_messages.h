#pragma once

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
