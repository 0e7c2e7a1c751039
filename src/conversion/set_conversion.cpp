/*
 * Converts an export set in memory to the bytes of a NAME.dat and measures what the result shows
 * against the drawing. ConvertSet fits the font if asked, runs the glyph pass on it, then finishes
 * charsets and codes into the file. The comparison comes last, as it reads the finished bytes.
 */
#include "conversion/set_conversion.h"

#include "core/work_store.h"

#include <algorithm>
#include <cmath>

ExportSetBytes StoredSet()
{
    return {Store.InputCharsets, Store.InputScreen, Store.InputColourTables};
}

bool MayChangePicture(const UsedCounts &used, int extraGlyphs)
{
    // Below both bounds every position has a slot of its own glyph that nothing overwrites.
    const int untouched = FirstExtraSlot(extraGlyphs);
    // A band's n glyphs take slots 0 to n - 1: were the first extra slot 90, 90 glyphs would still
    // fit and 91 would not.
    return std::any_of(used.begin(), used.end(), [&](int n) { return n > untouched; });
}

SetConversion ConvertSet(const ExportSetBytes &set, const ExtraFontBytes &extraFont,
                         const ConversionOptions &options, const GlyphPass &pass)
{
    SetConversion result;
    if (options.fit) {
        result.fit = FitFont(set.font, *options.fit);
        for (int k = 0; k < BandCount; ++k)
            result.distinct[static_cast<std::size_t>(k)] =
                result.fit->bands[static_cast<std::size_t>(k)].distinct;
    }
    // A reference into result.fit or set, so result.fit must not be reassigned after this.
    const FontBytes &converted = result.fit ? result.fit->font : set.font;
    const BuiltCharsets built = pass ? pass(converted) : BuildOutputCharsets(converted);
    result.used = built.used;
    if (!result.fit)
        result.distinct = result.used;
    result.built = built.picture;
    result.dat = OutputFileOf(
        FinishedCharsets(built.picture.charsets, built.used, extraFont, options.extraGlyphs),
        CodesWithScreenBits(built.picture.codes, set.screen), SampleColourRows(set.colours));
    // Where nothing can have changed, every position shows its own glyph (cells start Exact).
    if (result.fit || MayChangePicture(result.used, options.extraGlyphs)) {
        // The drawing stays set.font even after a fit, so merged glyphs count as changes.
        result.changes = CompareWithOutput(set.font, converted, result.dat, options.extraGlyphs);
        if (options.lookDifference) {
            const PictureLook look = OutputLook(set.font, result.dat, options.colours);
            result.lookDifference = look.bands;
            result.worstCells = WorstCells(result.changes, look);
        }
    }
    return result;
}

std::string LookShareText(double difference)
{
    return LooksDifferentText(LookShare(difference)) + " (look difference " +
           std::to_string(std::llround(difference)) + ")";
}

double TotalLookDifference(const SetConversion &conversion)
{
    // Bands left at zero by a skipped comparison add nothing, so an unchanged picture totals 0.
    double difference = 0;
    for (const double band : conversion.lookDifference)
        difference += band;
    return difference;
}
