#include "app/conversion.h"

#include "core/glyph_dedup.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "preview/screen_previews.h"

#include <algorithm>
#include <utility>

DisplayColours DisplayColoursOf(const std::array<TColor, 4> &palette)
{
    DisplayColours colours;
    for (std::size_t v = 0; v < colours.size(); ++v)
        colours[v] = ColorToRGB(palette[v]);
    return colours;
}

ConversionResult ConvertLoadedSet(const std::string &pickedName, const ConversionOptions &options,
                                  TCanvas &outputPreview, const std::string &extraFontPath)
{
    ConversionResult result;
    result.extraGlyphs = options.extraGlyphs;
    result.palette = Store.Palette;
    result.drawn = Store.InputCharsets;
    if (options.fit)
        result.fitTarget = options.fit->target;
    // The look of what NAME.dat shows is told in the colours of the output preview.
    ConversionOptions converting = options;
    converting.colours = DisplayColoursOf(result.palette);
    SetConversion conversion = ConvertSet(StoredSet(), Store.ExtraFont, converting);

    // The window's steps, in their order, over the same code: they leave the same charsets,
    // codes and bytes in the store as the conversion has, draw the picture as built and write
    // NAME.dat from the store. A fitted picture is built from the fit's font.
    BuildCharsets(conversion.fit ? conversion.fit->font : Store.InputCharsets);
    DrawOutputScreen(outputPreview);
    FinishCharsets(options.extraGlyphs);
    result.writeError = WriteOutputFile(pickedName, extraFontPath);
    result.outputPath = Store.OutputBaseName + ".dat";

    std::copy(conversion.used.begin(), conversion.used.end(), result.used.begin());
    result.fit = std::move(conversion.fit);
    result.dat = conversion.dat;
    result.changes = conversion.changes;
    if (result.changes.changedPixels > 0) {
        for (const double band : conversion.lookDifference)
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
