#pragma once

#include "core/file_layout.h"
#include "core/work_store.h"

#include <array>
#include <cstdint>

/// Copies glyph k*32 + c of input charset f into CurrentGlyph and looks it up among the
/// filled slots of output charset t. Returns the matching slot (also left in FoundSlot), or
/// -1 when there is none.
std::int32_t FindGlyph(int c, int k, int f, int t);

/// The number of distinct glyphs of each band, as UsedCount holds them.
using UsedCounts = std::array<std::int32_t, OutputCharsetCount>;

/// The output charsets and screen codes of a conversion, as built before the fill.
struct OutputPicture
{
    OutputCharsetBytes charsets{}; // slots 0 to used - 1 of each (at most 128); zeros after
    ScreenCodes codes{};           // the slot of every position, rows 0-31, without bit 7
};

/// What building the output charsets of a font gives.
struct BuiltCharsets
{
    OutputPicture picture;
    UsedCounts used{}; // distinct glyphs of each band, up to 256
};

/// Builds the output charsets of font as BuildCharsets does, into a value; the store is not
/// touched.
BuiltCharsets BuildOutputCharsets(const FontBytes &font);

/// Builds the four output charsets from the input charsets (from font where one is given: a
/// fitted picture): band k (the screen rows r with r mod 4 = k, rows 30 and 31 included) gets
/// its distinct glyphs in order of first occurrence, OutputScreen gets the slot of every
/// position and UsedCount the number of distinct glyphs of each band, which is also returned.
/// A band of more than 128 distinct glyphs keeps the first 128; a later glyph without a slot
/// takes the slot of the stored glyph with the fewest differing pixels (the lowest such slot),
/// while UsedCount goes on counting every distinct glyph. CurrentGlyph and FoundSlot are left
/// as a pass of FindGlyph over every position leaves them. Every call starts from empty
/// charsets, so a second call leaves the same.
UsedCounts BuildCharsets(const FontBytes &font = Store.InputCharsets);
