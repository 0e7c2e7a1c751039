#include "cli/set_conversion.h"

#include "core/output_file.h"
#include "core/work_store.h"

#include <algorithm>

namespace {

constexpr int ExtraSlotsEnd = 96; // the extra glyphs end just below this slot

} // namespace

bool MayChangePicture(const UsedCounts &used, int extraGlyphs)
{
    // Below both bounds every position has a slot of its own glyph that nothing overwrites.
    const int untouched = std::min(CharsetGlyphs, std::max(0, ExtraSlotsEnd - extraGlyphs));
    return std::any_of(used.begin(), used.end(), [&](int n) { return n > untouched; });
}

SetConversion ConvertStoredSet(int extraGlyphs, std::optional<int> fitTarget)
{
    SetConversion result;
    // BuildCharsets reads the input charsets from the store: the fitted picture stands in for
    // the drawing while it runs, and fit->font holds the drawing meanwhile.
    if (fitTarget) {
        result.fit = FitFont(Store.InputCharsets, *fitTarget);
        std::swap(Store.InputCharsets, result.fit->font);
        for (int k = 0; k < BandCount; ++k)
            result.distinct[k] = result.fit->bands[k].distinct;
    }
    result.used = BuildCharsets();
    if (fitTarget)
        std::swap(Store.InputCharsets, result.fit->font);
    else
        result.distinct = result.used;
    FinishCharsets(extraGlyphs);
    AssembleOutput();

    auto out =
        std::copy(Store.OutputCharsets.begin(), Store.OutputCharsets.end(), result.dat.begin());
    out = std::copy_n(Store.OutputScreen.begin(), ScreenFileSize, out);
    std::copy(Store.ColourRows.begin(), Store.ColourRows.end(), out);

    if (fitTarget || MayChangePicture(result.used, extraGlyphs)) {
        const FontBytes &drawn = Store.InputCharsets;
        result.changes = CompareWithOutput(drawn, result.fit ? result.fit->font : drawn, result.dat,
                                           extraGlyphs);
    }
    return result;
}
