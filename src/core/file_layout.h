#pragma once

// The sizes of the files of an export set and of NAME.dat, and where things stand in them. Screen
// position (row r, column c), both 0-31, has the index p = 32r + c; the input glyph it shows is
// glyph (r mod 4) * 32 + c of input charset r div 4, whose bytes begin at f*1024 + g*8 = 8p: the
// eight input charsets hold the glyphs of the 1024 positions in screen order.

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>

constexpr int GlyphBytes = 8;
constexpr int CharsetGlyphs = 128;
constexpr int CharsetBytes = GlyphBytes * CharsetGlyphs; // 1024
constexpr int ScreenColumns = 32;
constexpr int BandCount = 4; // band k: the screen rows r with r mod 4 = k
constexpr int InputCharsetCount = 8;
constexpr int OutputCharsetCount = 4;
constexpr int ScreenRows = 30; // rows of the screen file and of the output file: the visible rows
constexpr int PassRows = 32;   // rows that the conversion goes over
constexpr int ColourTables = 5;
constexpr int ColourTableBytes = 256;

constexpr int FontFileSize = InputCharsetCount * CharsetBytes;  // 8192
constexpr int ScreenFileSize = ScreenRows * ScreenColumns;      // 960
constexpr int ColourFileSize = ColourTables * ColourTableBytes; // 1280
constexpr int ExtraFontFileSize = CharsetBytes;                 // 1024
constexpr int ColourRowBytes = ColourTables * ScreenRows;       // 150
constexpr int OutputFileSize = OutputCharsetCount * CharsetBytes + ScreenFileSize + ColourRowBytes;
constexpr int OutputScreenOffset = OutputCharsetCount * CharsetBytes; // 4096, then the colour rows

/// The files of an export set, the extra font and the parts of NAME.dat, as bytes.
using FontBytes = std::array<std::uint8_t, FontFileSize>;
using ScreenBytes = std::array<std::uint8_t, ScreenFileSize>;
using ColourBytes = std::array<std::uint8_t, ColourFileSize>;
using ExtraFontBytes = std::array<std::uint8_t, ExtraFontFileSize>;
using OutputCharsetBytes = std::array<std::uint8_t, OutputCharsetCount * CharsetBytes>;
/// Codes of rows 0-31: the conversion goes over 32 rows, NAME.dat holds the first 30. The
/// colour samples: 30 bytes of each colour table.
using ScreenCodes = std::array<std::uint8_t, PassRows * ScreenColumns>;
using ColourSamples = std::array<std::uint8_t, ColourRowBytes>;

/// The extra glyphs end just below this slot of every output charset: e of them fill slots
/// 96 - e to 95.
constexpr int ExtraSlotsEnd = 96;

/// The first slot that e extra glyphs take (ExtraSlotsEnd when there are none, 0 at most).
constexpr int FirstExtraSlot(int e)
{
    return ExtraSlotsEnd - (e < 0 ? 0 : e > ExtraSlotsEnd ? ExtraSlotsEnd : e);
}

/// What both programs start with: this many extra glyphs, and a limit of glyphs a charset
/// that leaves their slots free.
constexpr int StartExtraGlyphs = 10;
constexpr int StartLimit = FirstExtraSlot(StartExtraGlyphs);

/// The index of screen position (row, column).
constexpr int ScreenIndex(int row, int column)
{
    return row * ScreenColumns + column;
}

/// The output charset, and band, that serves screen row `row`.
constexpr int BandOf(int row)
{
    return row % BandCount;
}

/// A screen position; rows 0-31, columns 0-31. Positions are ordered as the screen is, row by
/// row.
struct ScreenPosition
{
    int row = 0;
    int column = 0;

    /// The position of screen index p.
    static constexpr ScreenPosition of(int p) { return {p / ScreenColumns, p % ScreenColumns}; }
    /// Its screen index.
    constexpr int index() const { return ScreenIndex(row, column); }

    friend auto operator<=>(const ScreenPosition &, const ScreenPosition &) = default;
};

/// Byte offset of glyph g of input charset f in the font file.
constexpr int InputGlyphOffset(int f, int g)
{
    return f * CharsetBytes + g * GlyphBytes;
}

/// Byte offset in the font file of the input glyph shown at screen index p.
constexpr int PositionGlyphOffset(int p)
{
    return p * GlyphBytes;
}

/// The 8 bytes of a glyph as one word, for comparing glyphs at once.
inline std::uint64_t GlyphWord(const std::uint8_t *glyph)
{
    std::uint64_t word;
    std::memcpy(&word, glyph, sizeof word);
    return word;
}

/// The glyph at screen index p of a font file's bytes, as one word.
inline std::uint64_t GlyphAtPosition(const std::uint8_t *font, int p)
{
    return GlyphWord(font + PositionGlyphOffset(p));
}

/// Writes glyph (its 8 bytes as one word) at screen index p of a font file's bytes.
inline void SetGlyphAtPosition(std::uint8_t *font, int p, std::uint64_t glyph)
{
    std::memcpy(font + PositionGlyphOffset(p), &glyph, GlyphBytes);
}

/// Byte offset of slot s of output charset k in the four output charsets.
constexpr int SlotOffset(int k, int s)
{
    return k * CharsetBytes + s * GlyphBytes;
}

/// Byte offset of glyph n of the extra font.
constexpr int ExtraGlyphOffset(int n)
{
    return n * GlyphBytes;
}

/// Top-left picture point of the glyph at screen index p (8 x 8 pixels a glyph).
constexpr int GlyphLeft(int p)
{
    return (p % ScreenColumns) * 8;
}
constexpr int GlyphTop(int p)
{
    return (p / ScreenColumns) * 8;
}

static_assert(PositionGlyphOffset(ScreenIndex(29, 31)) == InputGlyphOffset(7, 63));
static_assert(PositionGlyphOffset(ScreenIndex(5, 3)) == InputGlyphOffset(1, 35));
