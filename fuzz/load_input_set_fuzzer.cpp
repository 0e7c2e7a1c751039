// Loads export sets whose three files have arbitrary sizes, cases and contents, and checks
// what LoadInputSet promises: the set loads only when every file has its exact size, the
// first file that fails ends the load with its own error box, and a buffer changes only to
// take its whole file.
//
// Input: the picked name (byte 0), the shapes of the font, screen and colour files (see
// ReadFileShape), then the bytes that the files are filled with, going round them.

#include "core/input_files.h"
#include "core/work_store.h"
#include "fuzz_support.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

struct SetFile
{
    const char *extension;
    std::size_t exactSize;
    const char *errorText;
};

constexpr std::array<SetFile, 3> SetFiles{{
    {".FNT", FontFileSize, FontSizeError},
    {".SCR", ScreenFileSize, ScreenSizeError},
    {".COL", ColourFileSize, ColourSizeError},
}};

constexpr std::uint8_t Untouched = 0xA5;

/// Checks that buffer holds the file when it was read, and is untouched when it was not.
FUZZ_UNCOVERED void CheckBuffer(const auto &buffer, bool read, const Bytes &file)
{
    if (read)
        FUZZ_CHECK(std::equal(buffer.begin(), buffer.end(), file.begin(), file.end()));
    else
        FUZZ_CHECK(std::count(buffer.begin(), buffer.end(), Untouched) ==
                   static_cast<std::ptrdiff_t>(buffer.size()));
}

} // namespace

extern "C" FUZZ_UNCOVERED int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string &folder = BeginInput();
    InputReader input(data, size);
    const std::uint8_t pickedChoice = input.byte();
    std::array<FileShape, 3> shapes;
    for (std::size_t n = 0; n < SetFiles.size(); ++n)
        shapes[n] = ReadFileShape(input, SetFiles[n].exactSize);
    const ByteSpan content = input.rest();

    const std::string base = folder + "/set";
    std::array<std::string, 3> madePaths;
    std::size_t offset = 0;
    for (std::size_t n = 0; n < SetFiles.size(); ++n) {
        madePaths[n] = MakeFile(base + SetFiles[n].extension, shapes[n], content, offset);
        offset += shapes[n].size;
    }
    const std::array<const char *, 4> picked{".FNT", ".scr", ".Col", ""};

    Store = WorkStore{};
    Store.InputCharsets.fill(Untouched);
    Store.InputScreen.fill(Untouched);
    Store.InputColourTables.fill(Untouched);
    int accepted = 0;
    int loaded = 0;
    LoadInputSet(
        base + picked[pickedChoice % picked.size()],
        [&](const std::string &path) {
            FUZZ_CHECK(path == base + ".FNT");
            ++accepted;
        },
        [&] { ++loaded; });

    // The files up to the first one of a wrong size (or none) have been read in.
    std::size_t goodFiles = 0;
    while (goodFiles < SetFiles.size() && shapes[goodFiles].hasSize(SetFiles[goodFiles].exactSize))
        ++goodFiles;
    const bool complete = goodFiles == SetFiles.size();
    FUZZ_CHECK(Store.FontLoaded == complete);
    FUZZ_CHECK(Store.ScreenLoaded == complete);
    FUZZ_CHECK(Store.ColoursLoaded == complete);
    FUZZ_CHECK(accepted == (goodFiles > 0 ? 1 : 0));
    FUZZ_CHECK(loaded == accepted);

    CheckBuffer(Store.InputCharsets, goodFiles > 0, CycledBytes(content, 0, shapes[0].size));
    CheckBuffer(Store.InputScreen, goodFiles > 1,
                CycledBytes(content, shapes[0].size, shapes[1].size));
    CheckBuffer(Store.InputColourTables, goodFiles > 2,
                CycledBytes(content, shapes[0].size + shapes[1].size, shapes[2].size));

    const auto &shown = ShownMessages();
    if (complete) {
        FUZZ_CHECK(shown.empty());
    } else {
        FUZZ_CHECK(shown.size() == 1);
        FUZZ_CHECK(shown[0].type == mtError);
        FUZZ_CHECK(shown[0].text == SetFiles[goodFiles].errorText);
        FUZZ_CHECK(shown[0].context.path == madePaths[goodFiles]);
        FUZZ_CHECK(!shown[0].context.reason.empty());
    }
    FUZZ_CHECK(!DescriptorLeaked());
    return 0;
}
