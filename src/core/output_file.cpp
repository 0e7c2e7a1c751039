#include "core/output_file.h"

#include "core/work_store.h"
#include "platform/file_names.h"
#include "platform/files.h"

#include <algorithm>

namespace {

constexpr int FillBytes = 257;    // from the end of the last used glyph
constexpr int ExtraSlotsEnd = 96; // the extra glyphs end just below this slot

std::string writeError(const std::string &path, int code)
{
    return "Cannot write the output file \"" + path + "\": " + SysErrorMessage(code) + ".";
}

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
        for (int s = std::max(ExtraSlotsEnd - extra, 0); s < ExtraSlotsEnd; ++s) {
            const int n = s - ExtraSlotsEnd + extra;
            std::copy_n(&Store.ExtraFont[ExtraGlyphOffset(n)], GlyphBytes,
                        &Store.OutputCharsets[SlotOffset(k, s)]);
        }
    }
}

void AssembleOutput()
{
    for (int i = 0; i < ScreenFileSize; ++i) {
        if (Store.InputScreen[i] > 0x7F)
            Store.OutputScreen[i] = static_cast<Byte>(Store.OutputScreen[i] + 0x80);
    }
    for (int t = 0; t < ColourTables; ++t) {
        for (int r = 0; r < ScreenRows; ++r)
            Store.ColourRows[t * ScreenRows + r] =
                Store.InputColourTables[t * ColourTableBytes + 8 * r];
    }
}

std::string SaveOutputFile(const std::string &path)
{
    Store.FileHandle = FileCreatePending(path);
    if (Store.FileHandle < 0)
        return writeError(path, GetLastError());
    // The four charsets, the screen and the colour rows, straight from the store.
    const bool written =
        FileWriteGather(Store.FileHandle,
                        {{Store.OutputCharsets.data(), OutputCharsetCount * CharsetBytes},
                         {Store.OutputScreen.data(), ScreenFileSize},
                         {Store.ColourRows.data(), ColourRowBytes}}) == OutputFileSize;
    if (!written) {
        const int failure = GetLastError();
        FileDiscard(Store.FileHandle);
        return writeError(path, failure);
    }
    if (!FileCommit(Store.FileHandle, path))
        return writeError(path, GetLastError());
    return {};
}

std::string WriteOutputFile(const std::string &pickedName)
{
    Store.OutputBaseName = ChangeFileExt(pickedName, "");
    AssembleOutput();
    return SaveOutputFile(Store.OutputBaseName + ".dat");
}
