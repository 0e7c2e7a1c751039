#include "app/conversion.h"

#include "core/glyph_dedup.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "preview/screen_previews.h"

#include <algorithm>

DisplayColours DisplayColoursOf(const std::array<TColor, 4> &palette)
{
    DisplayColours colours;
    for (std::size_t v = 0; v < colours.size(); ++v)
        colours[v] = ColorToRGB(palette[v]);
    return colours;
}

ConversionResult ConvertLoadedSet(const std::string &pickedName, int extraGlyphs,
                                  const std::optional<FitOptions> &fit, TCanvas &outputPreview,
                                  const std::string &extraFontPath)
{
    ConversionResult result;
    result.extraGlyphs = extraGlyphs;
    result.palette = Store.Palette;
    result.drawn = Store.InputCharsets;
    // The conversion reads the input charsets from the store: the fitted picture stands in
    // for the drawing while it runs, and the drawing is put back afterwards.
    if (fit) {
        result.fitTarget = fit->target;
        result.fit = FitFont(result.drawn, *fit);
        Store.InputCharsets = result.fit->font;
    }

    BuildCharsets();
    DrawOutputScreen(outputPreview);
    FinishCharsets(extraGlyphs);
    result.writeError = WriteOutputFile(pickedName, extraFontPath);
    result.outputPath = Store.OutputBaseName + ".dat";
    std::copy(Store.UsedCount.begin(), Store.UsedCount.end(), result.used.begin());
    Store.InputCharsets = result.drawn;

    // The file's bytes as the writer assembled them in the store.
    result.dat = OutputFileContent();

    result.changes = CompareWithOutput(result.drawn, result.fit ? result.fit->font : result.drawn,
                                       result.dat, extraGlyphs);
    if (result.changes.changedPixels > 0) {
        for (const double band :
             OutputLookDifference(result.drawn, result.dat, DisplayColoursOf(result.palette)))
            result.lookDifference += band;
    }
    return result;
}

std::array<int, 4> CountChanges(const OutputChanges &changes)
{
    std::array<int, 4> counts{};
    for (const CellChange cell : changes.cells)
        ++counts[static_cast<std::size_t>(cell)];
    return counts;
}
