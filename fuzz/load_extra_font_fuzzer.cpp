// Loads extra fonts of arbitrary sizes and contents: only a file of exactly 1024 bytes may
// replace the extra font, anything else leaves it as it was and shows one error box.
//
// Input: the file's shape (see ReadFileShape), then the bytes it is filled with, going round
// them.

#include "core/input_files.h"
#include "core/work_store.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>

extern "C" FUZZ_UNCOVERED int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string &folder = BeginInput();
    InputReader input(data, size);
    const FileShape shape = ReadFileShape(input, ExtraFontFileSize);
    const ByteSpan content = input.rest();
    const std::string path = MakeFile(folder + "/extra.FNT", shape, content, 0);

    constexpr std::uint8_t Untouched = 0x5A;
    Store = WorkStore{};
    Store.ExtraFont.fill(Untouched);
    Store.FontLoaded = true;
    int accepted = 0;
    LoadExtraFont(path, [&](const std::string &acceptedPath) {
        FUZZ_CHECK(acceptedPath == path);
        ++accepted;
    });

    const auto &extra = Store.ExtraFont;
    const auto &shown = ShownMessages();
    if (shape.hasSize(ExtraFontFileSize)) {
        const Bytes file = CycledBytes(content, 0, ExtraFontFileSize);
        FUZZ_CHECK(std::equal(extra.begin(), extra.end(), file.begin(), file.end()));
        FUZZ_CHECK(accepted == 1);
        FUZZ_CHECK(shown.empty());
    } else {
        FUZZ_CHECK(std::count(extra.begin(), extra.end(), Untouched) ==
                   static_cast<std::ptrdiff_t>(extra.size()));
        FUZZ_CHECK(accepted == 0);
        FUZZ_CHECK(shown.size() == 1);
        FUZZ_CHECK(shown[0].text == ExtraFontSizeError);
        FUZZ_CHECK(shown[0].context.path == path);
        FUZZ_CHECK(!shown[0].context.reason.empty());
    }
    // The set that was loaded stays loaded.
    FUZZ_CHECK(Store.FontLoaded && !Store.ScreenLoaded && !Store.ColoursLoaded);
    FUZZ_CHECK(!DescriptorLeaked());
    return 0;
}
