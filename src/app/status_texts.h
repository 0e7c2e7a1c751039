#pragma once

#include "app/conversion.h"

#include <string>
#include <vector>

struct LoadResult;

// The texts of the main window's status line and of its readout of the cell under the
// pointer, in UTF-8. Paths are shown as the file routines took them.

/// After a conversion: "Saved PATH · used a b c d · N pixels differ from the picture" and why
/// they differ, with how it was fitted and how near the best fit that came ("fitted by look
/// to T glyphs a charset, optimal"), the look difference and where the extra glyphs came from
/// (ExtraGlyphsText); or why NAME.dat was not written.
std::string ConversionStatus(const ConversionResult &result);

/// Which slots extraGlyphs extra glyphs took in every output charset and what they hold: the
/// glyphs of the extra font at extraFont, or empty glyphs when none is loaded (empty).
std::string ExtraGlyphsText(int extraGlyphs, const std::string &extraFont);

/// The distinct glyphs that font draws at the cells, over the four bands.
int KeptGlyphCount(const FontBytes &font, const std::vector<ScreenPosition> &cells);

/// What a right click or drag on the input preview did: "Kept N cells with their G glyphs,
/// ...: --keep R:C ...", ending with the arguments that keep them in trelk2dat; or that no
/// cell is kept.
std::string KeptStatus(const std::vector<ScreenPosition> &cells, int glyphs);

/// After a load of the set picked as picked that failed as why says: what the previews and the
/// counts show now. fontShown: the set's font was read and is shown.
std::string SetNotLoadedStatus(const std::string &picked, const LoadResult &why, bool fontShown,
                               const ConversionResult *last);

/// After an extra font that did not load; inForce is the extra font whose glyphs still go
/// into the charsets (empty: none was loaded, so they are all zero).
std::string ExtraFontNotLoadedStatus(const std::string &picked, const LoadResult &why,
                                     const std::string &inForce);

/// Files that changed on disk and were read again, by name.
std::string ReadAgainStatus(const std::vector<std::string> &names);

/// Files that were gone from disk and are back, read again, by name.
std::string BackStatus(const std::vector<std::string> &names);

/// What was read again after a look at the disk: the files that are back and those that
/// changed, by name.
std::string ReloadedStatus(const std::vector<std::string> &back,
                           const std::vector<std::string> &changed);

/// The name of the NAME.dat that Convert writes for the file picked as picked.
std::string DatNameOf(const std::string &picked);

/// Files that are gone from disk, by name.
std::string GoneStatus(const std::vector<std::string> &names);

/// The readouts of screen position p (0-959) of the input and the output preview. Whether
/// NAME.dat shows the drawn glyph is known for the drawing that was converted last (last).
std::string InputCellText(const FontBytes &drawing, int p, const ConversionResult *last);
std::string OutputCellText(const ConversionResult &result, int p);
