// Runs a whole conversion on an arbitrary font, screen and colour tables with any number of
// extra glyphs, and checks the charsets and screen codes that BuildCharsets makes against a
// plain count of each band's glyphs, then the output file against the store.
//
// Input: the number of extra glyphs (byte 0, taken modulo 129), then the bytes that the
// font, the screen, the colour tables and the extra font are filled with in this order,
// going round them. A short input repeats its glyphs, so its bands hold few distinct ones.

#include "core/glyph_dedup.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "fuzz_support.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {

using Charsets = decltype(WorkStore::OutputCharsets);
using ScreenCodes = decltype(WorkStore::OutputScreen);

FUZZ_UNCOVERED std::uint64_t GlyphAt(const std::uint8_t *bytes)
{
    std::uint64_t glyph;
    std::memcpy(&glyph, bytes, sizeof glyph);
    return glyph;
}

FUZZ_UNCOVERED int DifferingPixels(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t bits = a ^ b;
    return std::popcount((bits | bits >> 1) & 0x5555555555555555u);
}

FUZZ_UNCOVERED std::uint64_t InputGlyph(int k, int f, int c)
{
    return GlyphAt(
        &Store
             .InputCharsets[static_cast<std::size_t>(f * CharsetBytes + k * 256 + c * GlyphBytes)]);
}

FUZZ_UNCOVERED std::uint64_t SlotGlyph(int k, int s)
{
    return GlyphAt(&Store.OutputCharsets[static_cast<std::size_t>(SlotOffset(k, s))]);
}

/// Checks band k after BuildCharsets.
FUZZ_UNCOVERED void CheckBand(int k)
{
    // The band's distinct glyphs in order of first occurrence.
    std::vector<std::uint64_t> distinct;
    std::unordered_map<std::uint64_t, int> rank;
    for (int f = 0; f < InputCharsetCount; ++f) {
        for (int c = 0; c < ScreenColumns; ++c) {
            const std::uint64_t glyph = InputGlyph(k, f, c);
            if (rank.emplace(glyph, static_cast<int>(distinct.size())).second)
                distinct.push_back(glyph);
        }
    }
    const int used = Store.UsedCount[static_cast<std::size_t>(k)];
    FUZZ_CHECK(used >= 1 && used <= 2 * CharsetGlyphs);
    FUZZ_CHECK(used == static_cast<int>(distinct.size()));
    const int stored = std::min(used, CharsetGlyphs);
    for (int s = 0; s < stored; ++s)
        FUZZ_CHECK(SlotGlyph(k, s) == distinct[static_cast<std::size_t>(s)]);

    for (int f = 0; f < InputCharsetCount; ++f) {
        for (int c = 0; c < ScreenColumns; ++c) {
            const int p = (f * 4 + k) * ScreenColumns + c; // screen row f*4 + k
            const int code = Store.OutputScreen[static_cast<std::size_t>(p)];
            FUZZ_CHECK(code < CharsetGlyphs);
            const std::uint64_t glyph = InputGlyph(k, f, c);
            if (rank.at(glyph) < CharsetGlyphs) {
                FUZZ_CHECK(SlotGlyph(k, code) == glyph);
                FUZZ_CHECK(!TookNearestGlyph(p));
                continue;
            }
            // A glyph without a slot takes the lowest slot whose glyph differs in the fewest
            // pixels.
            int nearest = 0;
            for (int s = 1; s < CharsetGlyphs; ++s) {
                if (DifferingPixels(SlotGlyph(k, s), glyph) <
                    DifferingPixels(SlotGlyph(k, nearest), glyph))
                    nearest = s;
            }
            FUZZ_CHECK(code == nearest);
            FUZZ_CHECK(TookNearestGlyph(p));
        }
    }
}

/// Checks the output file against the charsets and screen codes that BuildCharsets made.
FUZZ_UNCOVERED void CheckOutputFile(const Bytes &file, int extra, const Charsets &built,
                                    const ScreenCodes &codes)
{
    FUZZ_CHECK(file.size() == OutputFileSize);
    for (int k = 0; k < OutputCharsetCount; ++k) {
        // 257 - used bytes of 0xFF after the last used glyph, then the extra glyphs below
        // slot 96 over whatever was there.
        const int used = Store.UsedCount[static_cast<std::size_t>(k)];
        const int fillBegin = used * GlyphBytes;
        const int fillEnd = used * GlyphBytes + 257 - used;
        for (int j = 0; j < CharsetBytes; ++j) {
            const int s = j / GlyphBytes;
            const auto at = static_cast<std::size_t>(k * CharsetBytes + j);
            if (s >= 96 - extra && s < 96)
                FUZZ_CHECK(file[at] == Store.ExtraFont[static_cast<std::size_t>(
                                           (s - 96 + extra) * GlyphBytes + j % GlyphBytes)]);
            else if (j >= fillBegin && j < fillEnd)
                FUZZ_CHECK(file[at] == 0xFF);
            else
                FUZZ_CHECK(file[at] == built[at]);
        }
    }
    constexpr std::size_t ScreenStart = OutputCharsetCount * CharsetBytes;
    for (std::size_t i = 0; i < ScreenFileSize; ++i)
        FUZZ_CHECK(file[ScreenStart + i] == (codes[i] | (Store.InputScreen[i] & 0x80)));
    constexpr std::size_t ColourStart = ScreenStart + ScreenFileSize;
    for (int t = 0; t < ColourTables; ++t) {
        for (int r = 0; r < ScreenRows; ++r)
            FUZZ_CHECK(
                file[ColourStart + static_cast<std::size_t>(t * ScreenRows + r)] ==
                Store.InputColourTables[static_cast<std::size_t>(t * ColourTableBytes + 8 * r)]);
    }
}

FUZZ_UNCOVERED void Fill(auto &buffer, ByteSpan content, std::size_t &offset)
{
    CycleInto(content, offset, buffer);
    offset += buffer.size();
}

} // namespace

extern "C" FUZZ_UNCOVERED int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string &folder = BeginInput();
    InputReader input(data, size);
    const int extra = input.byte() % (CharsetGlyphs + 1);
    const ByteSpan content = input.rest();

    Store = WorkStore{};
    std::size_t offset = 0;
    Fill(Store.InputCharsets, content, offset);
    Fill(Store.InputScreen, content, offset);
    Fill(Store.InputColourTables, content, offset);
    Fill(Store.ExtraFont, content, offset);
    Store.FontLoaded = Store.ScreenLoaded = Store.ColoursLoaded = true;

    BuildCharsets();
    for (int k = 0; k < OutputCharsetCount; ++k)
        CheckBand(k);
    const Charsets built = Store.OutputCharsets;
    const ScreenCodes codes = Store.OutputScreen;

    FinishCharsets(extra);
    FUZZ_CHECK(WriteOutputFile(folder + "/set.SCR").empty());
    FUZZ_CHECK(ShownMessages().empty());
    FUZZ_CHECK(FolderEntries(folder) == std::vector<std::string>{"set.dat"});
    FUZZ_CHECK(!DescriptorLeaked());
    CheckOutputFile(ReadWholeFile(folder + "/set.dat"), extra, built, codes);
    return 0;
}
