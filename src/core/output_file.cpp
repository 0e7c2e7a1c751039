/*
 * Turns the charsets, screen codes and colour tables held in Store into the output file and writes
 * it. FinishCharsets has to run first, because WriteOutputFile only names the file, assembles the
 * screen codes and colour rows, and saves. The work on the data sits in functions that take and
 * return values; FinishCharsets and AssembleOutput apply them to Store. SaveOutputFile hands the
 * parts to the safe writer together with the ids of the input files, which must not be
 * overwritten.
 */
#include "core/output_file.h"

#include "core/export_set.h"
#include "core/work_store.h"
#include "platform/file_info.h"
#include "platform/file_names.h"
#include "platform/safe_write.h"

#include <algorithm>

namespace {

constexpr int FillBytes = 257; // from the end of the last used glyph

} // namespace

OutputCharsetBytes FinishedCharsets(OutputCharsetBytes charsets, const UsedCounts &used,
                                    const ExtraFontBytes &extraFont, int e)
{
    for (int k = 0; k < OutputCharsetCount; ++k) {
        const int n = used[static_cast<std::size_t>(k)];
        const int begin = std::min(n * GlyphBytes, CharsetBytes);
        // With 100 used glyphs the fill covers bytes 800 to 956; with 127 it would run past the
        // charset and is cut at 1024, and with 128 nothing is filled.
        const int end = std::min(n * GlyphBytes + FillBytes - n, CharsetBytes);
        for (int j = begin; j < end; ++j)
            charsets[static_cast<std::size_t>(SlotOffset(k, 0) + j)] = 0xFF;
    }
    // The extra glyphs go in after the fill, which would otherwise erase them: with 90 used glyphs
    // it covers bytes 720 to 886, and slots 92 to 95 are bytes 736 to 767.
    const int extra = std::clamp(e, 0, CharsetGlyphs);
    for (int k = 0; k < OutputCharsetCount; ++k) {
        for (int s = FirstExtraSlot(extra); s < ExtraSlotsEnd; ++s) {
            // With 4 extra glyphs slot 92 gets glyph 0. With 100, slot 0 gets glyph 4, so glyphs 0
            // to 3 find no place.
            const int n = s - ExtraSlotsEnd + extra;
            std::copy_n(&extraFont[static_cast<std::size_t>(ExtraGlyphOffset(n))], GlyphBytes,
                        &charsets[static_cast<std::size_t>(SlotOffset(k, s))]);
        }
    }
    return charsets;
}

void FinishCharsets(int e)
{
    Store.OutputCharsets =
        FinishedCharsets(Store.OutputCharsets, Store.UsedCount, Store.ExtraFont, e);
}

ScreenCodes CodesWithScreenBits(ScreenCodes codes, const ScreenBytes &screen)
{
    for (std::size_t i = 0; i < ScreenFileSize; ++i) {
        // Takes bit 7 from the input byte, without a branch that random screens would
        // mispredict half the time; the slot in bits 6-0 stays.
        codes[i] = static_cast<Byte>((codes[i] & 0x7F) | (screen[i] & 0x80));
    }
    return codes;
}

ColourSamples SampleColourRows(const ColourBytes &tables)
{
    ColourSamples rows;
    for (int t = 0; t < ColourTables; ++t) {
        // Row 5 of table 2, for example, is that table's byte 40 and becomes entry 65.
        for (int r = 0; r < ScreenRows; ++r)
            rows[static_cast<std::size_t>(t * ScreenRows + r)] =
                tables[static_cast<std::size_t>(t * ColourTableBytes + 8 * r)];
    }
    return rows;
}

void AssembleOutput()
{
    Store.OutputScreen = CodesWithScreenBits(Store.OutputScreen, Store.InputScreen);
    Store.ColourRows = SampleColourRows(Store.InputColourTables);
}

OutputFileBytes OutputFileOf(const OutputCharsetBytes &charsets, const ScreenCodes &codes,
                             const ColourSamples &colourRows)
{
    OutputFileBytes bytes;
    // The parts follow without a gap and fill the array exactly: 4096 + 960 + 150 = 5206 bytes.
    auto out = std::copy(charsets.begin(), charsets.end(), bytes.begin());
    out = std::copy_n(codes.begin(), ScreenFileSize, out);
    std::copy(colourRows.begin(), colourRows.end(), out);
    return bytes;
}

std::vector<WritePart> OutputFileParts()
{
    // These refer to the store's own arrays, so the store must stay unchanged until they are
    // written. Their order has to match OutputFileOf.
    return {{Store.OutputCharsets.data(), OutputCharsetCount * CharsetBytes},
            {Store.OutputScreen.data(), ScreenFileSize},
            {Store.ColourRows.data(), ColourRowBytes}};
}

OutputFileBytes OutputFileContent()
{
    return OutputFileOf(Store.OutputCharsets, Store.OutputScreen, Store.ColourRows);
}

std::string OutputFileName(const std::string &setName)
{
    return setName + ".dat";
}

std::string NameOutputFile(const std::string &pickedName)
{
    Store.OutputBaseName = ChangeFileExt(pickedName, "");
    return OutputFileName(Store.OutputBaseName);
}

std::string OutputFileError(const FileResult &failure)
{
    return "Cannot write the output file \"" + failure.path + "\": " + failure.reason + ".";
}

std::string SaveOutputFile(const std::string &path, const std::vector<FileId> &inputs,
                           WriteSystem &system)
{
    const FileResult written = WriteFileSafely(path, OutputFileParts(), inputs, system);
    return written.ok() ? std::string() : OutputFileError(written);
}

std::string WriteOutputFile(const std::string &pickedName, const std::string &extraFontPath)
{
    // OutputBaseName is set here and keeps the new name even if the write fails.
    const std::string path = NameOutputFile(pickedName);
    AssembleOutput();
    // The files that a load of pickedName reads, as they are now.
    std::vector<FileId> inputs;
    // A path with no file behind it, or with something other than a regular file, adds nothing.
    const auto addInput = [&](const std::string &input) {
        if (const std::optional<FileInfo> info = InfoOf(input);
            info && info->kind == FileKind::Regular)
            inputs.push_back(info->id);
    };
    for (const std::string &input : FindSetFiles(ChangeFileExt(pickedName, "")))
        addInput(input);
    if (!extraFontPath.empty())
        addInput(extraFontPath);
    return SaveOutputFile(path, inputs);
}
