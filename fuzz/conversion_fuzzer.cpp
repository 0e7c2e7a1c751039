// Runs a whole conversion on an arbitrary font, screen and colour tables with any number of
// extra glyphs, and checks the charsets and screen codes it builds against a plain count of
// each band's glyphs, NAME.dat against them, the store's steps against the conversion, and the
// file written from it.
//
// Input: the number of extra glyphs (byte 0, taken modulo 129), then the bytes that the
// font, the screen, the colour tables and the extra font are filled with in this order,
// going round them. A short input repeats its glyphs, so its bands hold few distinct ones.

#include "core/glyph_dedup.h"
#include "core/output_file.h"
#include "conversion/set_conversion.h"
#include "core/work_store.h"
#include "fuzz_support.h"
#include "platform/safe_write.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {

FUZZ_UNCOVERED int DifferingPixels(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t bits = a ^ b;
    return std::popcount((bits | bits >> 1) & 0x5555555555555555u);
}

FUZZ_UNCOVERED std::uint64_t InputGlyph(const FontBytes &font, int k, int f, int c)
{
    return GlyphWord(&font[static_cast<std::size_t>(f * CharsetBytes + k * 256 + c * GlyphBytes)]);
}

FUZZ_UNCOVERED std::uint64_t SlotGlyph(const OutputCharsetBytes &charsets, int k, int s)
{
    return GlyphWord(&charsets[static_cast<std::size_t>(SlotOffset(k, s))]);
}

/// Checks band k of the charsets and codes built of font.
FUZZ_UNCOVERED void CheckBand(const FontBytes &font, const OutputPicture &built,
                              const UsedCounts &usedCounts, int k)
{
    // The band's distinct glyphs in order of first occurrence.
    std::vector<std::uint64_t> distinct;
    std::unordered_map<std::uint64_t, int> rank;
    for (int f = 0; f < InputCharsetCount; ++f) {
        for (int c = 0; c < ScreenColumns; ++c) {
            const std::uint64_t glyph = InputGlyph(font, k, f, c);
            if (rank.emplace(glyph, static_cast<int>(distinct.size())).second)
                distinct.push_back(glyph);
        }
    }
    const int used = usedCounts[static_cast<std::size_t>(k)];
    FUZZ_CHECK(used >= 1 && used <= 2 * CharsetGlyphs);
    FUZZ_CHECK(used == static_cast<int>(distinct.size()));
    const int stored = std::min(used, CharsetGlyphs);
    for (int s = 0; s < stored; ++s)
        FUZZ_CHECK(SlotGlyph(built.charsets, k, s) == distinct[static_cast<std::size_t>(s)]);

    for (int f = 0; f < InputCharsetCount; ++f) {
        for (int c = 0; c < ScreenColumns; ++c) {
            const int p = (f * 4 + k) * ScreenColumns + c; // screen row f*4 + k
            const int code = built.codes[static_cast<std::size_t>(p)];
            FUZZ_CHECK(code < CharsetGlyphs);
            const std::uint64_t glyph = InputGlyph(font, k, f, c);
            if (rank.at(glyph) < CharsetGlyphs) {
                FUZZ_CHECK(SlotGlyph(built.charsets, k, code) == glyph);
                continue;
            }
            // A glyph without a slot takes the lowest slot whose glyph differs in the fewest
            // pixels.
            int nearest = 0;
            for (int s = 1; s < CharsetGlyphs; ++s) {
                if (DifferingPixels(SlotGlyph(built.charsets, k, s), glyph) <
                    DifferingPixels(SlotGlyph(built.charsets, k, nearest), glyph))
                    nearest = s;
            }
            FUZZ_CHECK(code == nearest);
        }
    }
}

/// Checks the output file against the set and the charsets and screen codes built of it.
FUZZ_UNCOVERED void CheckOutputFile(const Bytes &file, int extra, const ExportSetBytes &set,
                                    const ExtraFontBytes &extraFont, const OutputPicture &built,
                                    const UsedCounts &usedCounts)
{
    FUZZ_CHECK(file.size() == OutputFileSize);
    for (int k = 0; k < OutputCharsetCount; ++k) {
        // 257 - used bytes of 0xFF after the last used glyph, then the extra glyphs below
        // slot 96 over whatever was there.
        const int used = usedCounts[static_cast<std::size_t>(k)];
        const int fillBegin = used * GlyphBytes;
        const int fillEnd = used * GlyphBytes + 257 - used;
        for (int j = 0; j < CharsetBytes; ++j) {
            const int s = j / GlyphBytes;
            const auto at = static_cast<std::size_t>(k * CharsetBytes + j);
            if (s >= 96 - extra && s < 96)
                FUZZ_CHECK(file[at] == extraFont[static_cast<std::size_t>(
                                           (s - 96 + extra) * GlyphBytes + j % GlyphBytes)]);
            else if (j >= fillBegin && j < fillEnd)
                FUZZ_CHECK(file[at] == 0xFF);
            else
                FUZZ_CHECK(file[at] == built.charsets[at]);
        }
    }
    constexpr std::size_t ScreenStart = OutputCharsetCount * CharsetBytes;
    for (std::size_t i = 0; i < ScreenFileSize; ++i)
        FUZZ_CHECK(file[ScreenStart + i] == (built.codes[i] | (set.screen[i] & 0x80)));
    constexpr std::size_t ColourStart = ScreenStart + ScreenFileSize;
    for (int t = 0; t < ColourTables; ++t) {
        for (int r = 0; r < ScreenRows; ++r)
            FUZZ_CHECK(file[ColourStart + static_cast<std::size_t>(t * ScreenRows + r)] ==
                       set.colours[static_cast<std::size_t>(t * ColourTableBytes + 8 * r)]);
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

    ExportSetBytes set;
    ExtraFontBytes extraFont;
    std::size_t offset = 0;
    Fill(set.font, content, offset);
    Fill(set.screen, content, offset);
    Fill(set.colours, content, offset);
    Fill(extraFont, content, offset);

    const SetConversion conversion = ConvertSet(set, extraFont, ConversionOptions{extra, {}});
    for (int k = 0; k < OutputCharsetCount; ++k)
        CheckBand(set.font, conversion.built, conversion.used, k);
    const Bytes dat(conversion.dat.begin(), conversion.dat.end());
    CheckOutputFile(dat, extra, set, extraFont, conversion.built, conversion.used);

    // The store's steps give the same bytes, however often each runs.
    Store = WorkStore{};
    Store.InputCharsets = set.font;
    Store.InputScreen = set.screen;
    Store.InputColourTables = set.colours;
    Store.ExtraFont = extraFont;
    for (int round = 0; round < 2; ++round) {
        BuildCharsets();
        FUZZ_CHECK(Store.OutputCharsets == conversion.built.charsets);
        FUZZ_CHECK(Store.OutputScreen == conversion.built.codes);
        FinishCharsets(extra);
        AssembleOutput();
        AssembleOutput();
        FUZZ_CHECK(OutputFileContent() == conversion.dat);
    }

    const std::string path = folder + "/set.dat";
    FUZZ_CHECK(WriteFileSafely(path, {{conversion.dat.data(), OutputFileSize}}).ok());
    FUZZ_CHECK(ShownMessages().empty());
    FUZZ_CHECK(FolderEntries(folder) == std::vector<std::string>{"set.dat"});
    FUZZ_CHECK(!DescriptorLeaked());
    FUZZ_CHECK(ReadWholeFile(path) == dat);
    return 0;
}
