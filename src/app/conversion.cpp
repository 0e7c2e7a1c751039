#include "app/conversion.h"

#include "core/glyph_dedup.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "preview/screen_previews.h"

#include <algorithm>

ConversionResult ConvertLoadedSet(const std::string &pickedName, int extraGlyphs,
                                  TCanvas &outputPreview)
{
    ConversionResult result;
    result.extraGlyphs = extraGlyphs;
    result.drawn = Store.InputCharsets;

    BuildCharsets();
    DrawOutputScreen(outputPreview);
    FinishCharsets(extraGlyphs);
    result.writeError = WriteOutputFile(pickedName);
    result.outputPath = Store.OutputBaseName + ".dat";
    std::copy(Store.UsedCount.begin(), Store.UsedCount.end(), result.used.begin());

    // The file's bytes, in its order, as the writer assembled them in the store.
    auto out =
        std::copy(Store.OutputCharsets.begin(), Store.OutputCharsets.end(), result.dat.begin());
    out = std::copy_n(Store.OutputScreen.begin(), ScreenFileSize, out);
    std::copy(Store.ColourRows.begin(), Store.ColourRows.end(), out);
    return result;
}
