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
    result.extraFont = extraFontPath;
    result.palette = Store.Palette;
    result.drawn = Store.InputCharsets;
    // The look of what NAME.dat shows is told in the colours of the output preview.
    ConversionOptions converting = options;
    converting.colours = DisplayColoursOf(result.palette);
    // The window's steps, in their order, with one glyph pass: the conversion's is the store's
    // BuildCharsets (over the fit's font when fitted), after which the output preview shows
    // the picture as built; then the store's charsets are completed and NAME.dat is written
    // from the store, with the same bytes as the conversion's.
    SetConversion conversion =
        ConvertSet(StoredSet(), Store.ExtraFont, converting, [&](const FontBytes &font) {
            BuildCharsets(font);
            DrawOutputScreen(outputPreview);
            return BuiltCharsets{{Store.OutputCharsets, Store.OutputScreen}, Store.UsedCount};
        });
    FinishCharsets(options.extraGlyphs);
    result.writeError = WriteOutputFile(pickedName, extraFontPath);
    result.outputPath = OutputFileName(Store.OutputBaseName);

    std::copy(conversion.used.begin(), conversion.used.end(), result.used.begin());
    result.fit = std::move(conversion.fit);
    result.dat = conversion.dat;
    result.changes = conversion.changes;
    if (result.changes.changedPixels > 0)
        result.lookDifference = TotalLookDifference(conversion);
    return result;
}

std::array<int, 4> CountChanges(const OutputChanges &changes)
{
    std::array<int, 4> counts{};
    for (const CellChange cell : changes.cells)
        ++counts[static_cast<std::size_t>(cell)];
    return counts;
}
