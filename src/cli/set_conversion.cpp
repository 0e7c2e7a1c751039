#include "cli/set_conversion.h"

#include "core/output_file.h"
#include "core/work_store.h"

#include <algorithm>

bool MayChangePicture(const UsedCounts &used, int extraGlyphs)
{
    // Below both bounds every position has a slot of its own glyph that nothing overwrites.
    const int untouched = FirstExtraSlot(extraGlyphs);
    return std::any_of(used.begin(), used.end(), [&](int n) { return n > untouched; });
}

SetConversion ConvertStoredSet(int extraGlyphs, const std::optional<FitOptions> &fit,
                               const DisplayColours &colours)
{
    SetConversion result;
    // BuildCharsets reads the input charsets from the store: the fitted picture stands in for
    // the drawing while it runs, and fit->font holds the drawing meanwhile.
    if (fit) {
        result.fit = FitFont(Store.InputCharsets, *fit);
        std::swap(Store.InputCharsets, result.fit->font);
        for (int k = 0; k < BandCount; ++k)
            result.distinct[k] = result.fit->bands[k].distinct;
    }
    result.used = BuildCharsets();
    if (fit)
        std::swap(Store.InputCharsets, result.fit->font);
    else
        result.distinct = result.used;
    FinishCharsets(extraGlyphs);
    AssembleOutput();
    result.dat = OutputFileContent();

    if (fit || MayChangePicture(result.used, extraGlyphs)) {
        const FontBytes &drawn = Store.InputCharsets;
        result.changes = CompareWithOutput(drawn, result.fit ? result.fit->font : drawn, result.dat,
                                           extraGlyphs);
        result.lookDifference = OutputLookDifference(drawn, result.dat, colours);
    }
    return result;
}
