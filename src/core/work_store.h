#pragma once

#include "core/file_layout.h"
#include "graphics/colour.h"

#include <array>
#include <cstdint>
#include <string>

using Byte = std::uint8_t;

/// One glyph: 8 pixel rows of four 2-bit pixels, the leftmost pixel in bits 7-6.
using Glyph = std::array<Byte, 8>;

/// The program's working data. Every field is zero, empty or false at start; the routines
/// of the conversion, the loaders, the painters and the windows read and write the fields
/// directly and hand their results to one another through them.
struct WorkStore
{
    /// Pixel row y of glyph g of input charset f is byte f*1024 + g*8 + y.
    std::array<Byte, FontFileSize> InputCharsets{};
    /// Byte r*32 + j is screen row r (0-29), column j; only bit 7 is ever read.
    std::array<Byte, ScreenFileSize> InputScreen{};
    /// Five tables of 256 bytes; byte t*256 + 8r is table t's value for screen row r.
    std::array<Byte, ColourFileSize> InputColourTables{};
    /// Byte t*30 + r is InputColourTables[t*256 + 8r].
    std::array<Byte, ColourRowBytes> ColourRows{};
    /// Slot s of output charset k is bytes k*1024 + s*8 to k*1024 + s*8 + 7.
    std::array<Byte, OutputCharsetCount * CharsetBytes> OutputCharsets{};
    /// Glyph n is bytes n*8 to n*8 + 7.
    std::array<Byte, ExtraFontFileSize> ExtraFont{};
    /// Distinct glyphs that the last conversion found in each band (up to 256).
    std::array<std::int32_t, OutputCharsetCount> UsedCount{};
    /// Byte r*32 + c for rows and columns 0-31; bytes 0-959 become the output screen.
    std::array<Byte, PassRows * ScreenColumns> OutputScreen{};
    /// Handle of the file being read or written.
    std::int32_t FileHandle = 0;
    /// Size measured for the file last opened for reading (-1 when it could not be opened).
    std::int32_t FileSize = 0;
    // Scratch loop positions, kept so that the store has all of its fields. No routine uses
    // them: every routine counts in local variables of its own.
    std::int32_t LoopA = 0;
    std::int32_t LoopB = 0;
    std::int32_t LoopC = 0;
    std::int32_t LoopD = 0;
    std::int32_t LoopE = 0;
    /// The input glyph that FindGlyph took last.
    Glyph CurrentGlyph{};
    Byte LoopF = 0;
    /// The slot of the last match that FindGlyph found.
    std::int32_t FoundSlot = 0;
    Byte LoopG = 0;
    Byte LoopH = 0;
    Byte LoopI = 0;
    /// Picture point at which the glyph row or glyph cell being drawn begins.
    struct Point
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
    } PenOrigin;
    /// Palette[v] is the colour in which pixel value v (0-3) is drawn.
    std::array<TColor, 4> Palette{};
    bool FontLoaded = false;
    bool ScreenLoaded = false;
    bool ColoursLoaded = false;
    /// The path last picked for an export set without its extension; the output file is
    /// this plus ".dat".
    std::string OutputBaseName;
};

/// The program's one working store.
extern WorkStore Store;
