#include "core/output_file.h"

#include "core/work_store.h"
#include "platform/file_info.h"
#include "platform/file_names.h"
#include "platform/safe_write.h"

#include <algorithm>

namespace {

constexpr int FillBytes = 257; // from the end of the last used glyph

} // namespace

void FinishCharsets(int e)
{
    for (int k = 0; k < OutputCharsetCount; ++k) {
        const int used = Store.UsedCount[k];
        const int begin = std::min(used * GlyphBytes, CharsetBytes);
        const int end = std::min(used * GlyphBytes + FillBytes - used, CharsetBytes);
        for (int j = begin; j < end; ++j)
            Store.OutputCharsets[SlotOffset(k, 0) + j] = 0xFF;
    }
    const int extra = std::clamp(e, 0, CharsetGlyphs);
    for (int k = 0; k < OutputCharsetCount; ++k) {
        for (int s = FirstExtraSlot(extra); s < ExtraSlotsEnd; ++s) {
            const int n = s - ExtraSlotsEnd + extra;
            std::copy_n(&Store.ExtraFont[ExtraGlyphOffset(n)], GlyphBytes,
                        &Store.OutputCharsets[SlotOffset(k, s)]);
        }
    }
}

void AssembleOutput()
{
    for (int i = 0; i < ScreenFileSize; ++i) {
        // Adds 0x80 where the input byte is above 0x7F, without a branch that random
        // screens would mispredict half the time.
        Store.OutputScreen[i] =
            static_cast<Byte>(Store.OutputScreen[i] + (Store.InputScreen[i] & 0x80));
    }
    for (int t = 0; t < ColourTables; ++t) {
        for (int r = 0; r < ScreenRows; ++r)
            Store.ColourRows[t * ScreenRows + r] =
                Store.InputColourTables[t * ColourTableBytes + 8 * r];
    }
}

std::vector<WritePart> OutputFileParts()
{
    return {{Store.OutputCharsets.data(), OutputCharsetCount * CharsetBytes},
            {Store.OutputScreen.data(), ScreenFileSize},
            {Store.ColourRows.data(), ColourRowBytes}};
}

OutputFileBytes OutputFileContent()
{
    OutputFileBytes bytes;
    auto out = std::copy(Store.OutputCharsets.begin(), Store.OutputCharsets.end(), bytes.begin());
    out = std::copy_n(Store.OutputScreen.begin(), ScreenFileSize, out);
    std::copy(Store.ColourRows.begin(), Store.ColourRows.end(), out);
    return bytes;
}

std::string NameOutputFile(const std::string &pickedName)
{
    Store.OutputBaseName = ChangeFileExt(pickedName, "");
    return Store.OutputBaseName + ".dat";
}

std::string OutputFileError(const FileResult &failure)
{
    return "Cannot write the output file \"" + failure.path + "\": " + failure.reason + ".";
}

std::string SaveOutputFile(const std::string &path, const std::vector<FileId> &inputs,
                           FileSystem &fs)
{
    const FileResult written = WriteFileSafely(path, OutputFileParts(), inputs, fs);
    return written.ok() ? std::string() : OutputFileError(written);
}

std::string WriteOutputFile(const std::string &pickedName, const std::string &extraFontPath)
{
    const std::string path = NameOutputFile(pickedName);
    AssembleOutput();
    // The files that a load of pickedName reads, as they are now.
    std::vector<FileId> inputs;
    const auto addInput = [&](const std::string &input) {
        if (const std::optional<FileInfo> info = InfoOf(input);
            info && info->kind == FileKind::Regular)
            inputs.push_back(info->id);
    };
    for (const char *extension : {".FNT", ".SCR", ".COL"})
        addInput(FindFileIgnoringCase(ChangeFileExt(pickedName, extension)));
    if (!extraFontPath.empty())
        addInput(extraFontPath);
    return SaveOutputFile(path, inputs);
}
