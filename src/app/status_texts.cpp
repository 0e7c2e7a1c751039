/*
 * Turns results of loads, conversions and disk checks into the sentences that the window shows.
 * The functions take everything they need as arguments and return a new string, so they can be
 * called in any order. ConversionStatus assembles the longest line from fitText, the change counts
 * and ExtraGlyphsText; failed loads are explained through because, and lists of files through
 * listed. InputCellText and OutputCellText describe one screen position and share changeLine.
 */
#include "app/status_texts.h"

#include "conversion/set_conversion.h"
#include "core/input_files.h"
#include "core/kept_cells.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "platform/file_names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const std::string Dot = " \u00B7 ";

/// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string> &names)
{
    // The last name is joined by " and ", those between by a comma; an empty list gives an empty
    // text.
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

/// "s" where count is not one.
const char *plural(long long count)
{
    // Zero takes the plural too: "0 pixels", "1 pixel", "2 pixels".
    return count == 1 ? "" : "s";
}

/// The error box's text with the file's name and the system's reason.
std::string because(const LoadResult &why)
{
    // errorText may be null, and a std::string must not be built from a null pointer. An error
    // text "Cannot read" with path /d/A.FNT and reason "Access denied" becomes "Cannot read
    // (A.FNT: Access denied)"; the brackets go when both path and reason are empty.
    std::string text = why.errorText != nullptr ? why.errorText : "";
    const std::string &path = why.status.path;
    const std::string &reason = why.status.reason;
    if (!path.empty() || !reason.empty()) {
        text += " (" + NameOf(path);
        if (!path.empty() && !reason.empty())
            text += ": ";
        text += reason + ")";
    }
    return text;
}

// Compares the glyphs' bytes, not their places, so two positions of the font that hold the same
// drawing count as the same glyph.
bool sameGlyph(const FontBytes &font, int p, int q)
{
    return std::memcmp(&font[static_cast<std::size_t>(PositionGlyphOffset(p))],
                       &font[static_cast<std::size_t>(PositionGlyphOffset(q))], GlyphBytes) == 0;
}

/// "fitted by look to T glyphs a charset, optimal", or how far from the best fit it may be: in
/// pixels, or for the look in per cent of the least that any fit could cost.
std::string fitText(const FitResult &fit)
{
    const bool byLook = fit.options.metric == FitMetric::Look;
    std::string text = std::string("fitted by ") + (byLook ? "look" : "pixels") + " to " +
                       std::to_string(fit.options.target) + " glyphs a charset, ";
    // The fit as a whole is optimal only if each band is proven so. The lower bounds add up to the
    // least that the whole screen could cost, which the percentage below is measured against.
    bool proven = true;
    double bound = 0;
    for (const BandFit &band : fit.bands) {
        proven = proven && band.proven;
        bound += band.lowerBound;
    }
    if (!fit.options.keep.empty()) {
        // The sum runs over the bands, so a glyph kept in two bands counts twice, in line with
        // KeptGlyphCount.
        int glyphs = 0;
        for (const BandFit &band : fit.bands)
            glyphs += band.keptGlyphs;
        const auto cells = static_cast<long long>(fit.options.keep.size());
        text += "keeping " + std::to_string(cells) + " cell" + plural(cells) + " with their " +
                std::to_string(glyphs) + " glyph" + plural(glyphs) + ", ";
    }
    if (proven)
        return text + "optimal";
    const double gap = fit.gap();
    if (!byLook) {
        const long long pixels = std::llround(gap);
        return text + "at most " + std::to_string(pixels) + " pixel" + plural(pixels) +
               " from optimal";
    }
    // A bound of zero cannot be divided by, so the gap is given as a plain number. It is rounded
    // up, not to the nearest, to keep "at most" true.
    if (bound <= 0)
        return text + "at most " + std::to_string(std::llround(std::ceil(gap))) +
               " in look from optimal";
    // Rounded up to a tenth of a per cent: gap 5 with bound 400 is 0.0125, times 1000 is 12.5, up
    // to 13, shown as 1.3 %. Rounding up here leaves snprintf nothing to round down.
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f", std::ceil(gap / bound * 1000.0) / 10.0);
    return text + "at most " + percent + " % from optimal";
}

} // namespace

int KeptGlyphCount(const FontBytes &font, const std::vector<ScreenPosition> &cells)
{
    // The band is part of the key because the bands have separate charsets: cells showing glyph A
    // in bands 0, 0 and 1 make two distinct pairs, not one.
    std::vector<std::pair<int, std::uint64_t>> glyphs; // band, glyph
    for (const ScreenPosition &cell : cells) {
        glyphs.emplace_back(BandOf(cell.row), GlyphAtPosition(font.data(), cell.index()));
    }
    // std::unique drops only equal neighbours, so the pairs have to be sorted first. The vector is
    // not shortened; the distance to the returned end is the count.
    std::sort(glyphs.begin(), glyphs.end());
    return static_cast<int>(std::unique(glyphs.begin(), glyphs.end()) - glyphs.begin());
}

std::string KeptStatus(const std::vector<ScreenPosition> &cells, int glyphs)
{
    if (cells.empty())
        return "No cell is kept: a fit may merge every glyph.";
    // The caller passes the glyph count, which has to belong to these same cells; it is not worked
    // out or checked here.
    const auto count = static_cast<long long>(cells.size());
    return "Kept " + std::to_string(count) + " cell" + plural(count) + " with their " +
           std::to_string(glyphs) + " glyph" + plural(glyphs) +
           ", which a fit shows as drawn (Ctrl+K copies them for trelk2dat --fit, Esc lets all "
           "go): " +
           KeepArguments(cells);
}

std::string ConversionStatus(const ConversionResult &result)
{
    // A failed write ends the text here, since the counts below would read as if they described a
    // file that was saved.
    const std::string &path = result.outputPath;
    if (!result.writeError.empty())
        return NameOf(path) + " was not written: " + result.writeError;
    std::string text = "Saved " + path + Dot + "used " + std::to_string(result.used[0]) + " " +
                       std::to_string(result.used[1]) + " " + std::to_string(result.used[2]) + " " +
                       std::to_string(result.used[3]);
    if (result.fit)
        text += Dot + fitText(*result.fit);
    const int pixels = result.changes.changedPixels;
    // Noun and verb both follow the number: "1 pixel differs", but "0 pixels differ" and "2 pixels
    // differ".
    text += Dot + std::to_string(pixels) + " pixel" + plural(pixels) + " differ" +
            (pixels == 1 ? "s" : "") + " from the picture";
    const std::array<int, 4> counts = CountChanges(result.changes);
    std::vector<std::string> why;
    // The value of the CellChange is used as the index, so its enumerators have to stay in the
    // order of the counts that CountChanges returns, and within its four entries.
    const auto count = [&](CellChange change) { return counts[static_cast<std::size_t>(change)]; };
    if (count(CellChange::Merged) > 0)
        why.push_back(std::to_string(count(CellChange::Merged)) + " positions merged");
    if (count(CellChange::Nearest) > 0) {
        why.push_back(std::to_string(count(CellChange::Nearest)) +
                      " show the nearest stored glyph (over 128 in an output charset)");
    }
    if (count(CellChange::Overwritten) > 0) {
        why.push_back(std::to_string(count(CellChange::Overwritten)) +
                      " overwritten by extra glyphs (outlined)");
    }
    // A colon opens the reasons and commas part the rest: "9 pixels differ from the picture: 2
    // positions merged, 1 overwritten by extra glyphs (outlined)". Without reasons the sentence
    // simply ends.
    for (std::size_t i = 0; i < why.size(); ++i)
        text += (i == 0 ? ": " : ", ") + why[i];
    if (result.lookDifference > 0)
        text += Dot + LookShareText(result.lookDifference);
    return text + Dot + ExtraGlyphsText(result.extraGlyphs, result.extraFont);
}

std::string ExtraGlyphsText(int extraGlyphs, const std::string &extraFont)
{
    // ExtraSlotsEnd is one past the last slot, hence the - 1. The extra glyphs fill the slots up
    // to that end, so a larger number moves first down and leaves last where it is.
    const int first = FirstExtraSlot(extraGlyphs);
    const int last = ExtraSlotsEnd - 1;
    const std::string slots =
        first == last ? "slot " + std::to_string(last) + " holds"
                      : "slots " + std::to_string(first) + "-" + std::to_string(last) + " hold";
    if (extraFont.empty())
        return slots + " empty glyphs: no extra font is loaded";
    return slots + " the extra glyphs of " + NameOf(extraFont);
}

std::string SetNotLoadedStatus(const std::string &picked, const LoadResult &why, bool fontShown,
                               const ConversionResult *last)
{
    // Names what failed first, then what each preview still shows, because a failed load can leave
    // the input preview new and the output preview old.
    std::string text = "The set of " + NameOf(picked) + " did not load: " + because(why) + ". ";
    text += fontShown ? "The input preview shows its font; "
                      : "The input preview shows what it showed before; ";
    // last is null until a conversion has been made; only then is there no output file to name.
    if (last != nullptr) {
        text += "the output preview and the counts show the conversion into " +
                NameOf(last->outputPath) + ".";
    } else {
        text += "nothing has been converted yet.";
    }
    return text;
}

std::string ExtraFontNotLoadedStatus(const std::string &picked, const LoadResult &why,
                                     const std::string &inForce)
{
    // A failed load leaves the former extra font in force, so the text has to say whose glyphs the
    // next conversion will use.
    const std::string text =
        "The extra font " + NameOf(picked) + " did not load: " + because(why) + ". ";
    if (inForce.empty())
        return text + "The extra glyphs stay empty (all pixels 00).";
    return text + "The extra glyphs still come from " + inForce + ".";
}

std::string ReadAgainStatus(const std::vector<std::string> &names)
{
    return listed(names) + (names.size() == 1 ? " changed on disk and was read again."
                                              : " changed on disk and were read again.");
}

std::string BackStatus(const std::vector<std::string> &names)
{
    return listed(names) + (names.size() == 1 ? " is back on disk and was read again."
                                              : " are back on disk and were read again.");
}

std::string ReloadedStatus(const std::vector<std::string> &back,
                           const std::vector<std::string> &changed)
{
    // Files that are back come first. If both lists are empty the text still says that the set was
    // read again, so the caller never shows an empty line.
    std::string text;
    if (!back.empty())
        text = BackStatus(back);
    if (!changed.empty())
        text += (text.empty() ? "" : " ") + ReadAgainStatus(changed);
    return text.empty() ? "The set is back on disk and was read again." : text;
}

std::string DatNameOf(const std::string &picked)
{
    // The extension goes first and the folder last: /d/A.SCR becomes /d/A, then the path of the
    // output file, then A.dat. Any of the set's three files thus gives the same name.
    return NameOf(OutputFileName(ChangeFileExt(picked, "")));
}

std::string GoneStatus(const std::vector<std::string> &names)
{
    return listed(names) + (names.size() == 1 ? " is gone from disk" : " are gone from disk") +
           ": nothing is converted until it is back or another set is loaded.";
}

namespace {

/// The readout's line on what NAME.dat shows at a position.
std::string changeLine(CellChange change, const std::string &datName)
{
    // Exact leaves the switch for the return below. There is no default label, so a compiler can
    // warn when a new CellChange is not handled.
    switch (change) {
    case CellChange::Exact:
        break;
    case CellChange::Merged:
        return "Merged: " + datName + " shows a similar glyph";
    case CellChange::Nearest:
        return "Nearest: its output charset has over 128 glyphs";
    case CellChange::Overwritten:
        return "Overwritten by an extra glyph in " + datName;
    }
    return "Exact in " + datName;
}

/// The number of output charset k as the window writes it: "02".
std::string charsetNumber(int k)
{
    // The zero is fixed, which suits the one-digit numbers of the output charsets: 2 gives "02".
    return "0" + std::to_string(k);
}

std::string positions(int uses)
{
    return std::to_string(uses) + " position" + plural(uses);
}

} // namespace

std::string InputCellText(const FontBytes &drawing, int p, const ConversionResult *last)
{
    const int row = p / ScreenColumns;
    const int column = p % ScreenColumns;
    // Stepping by BandCount from BandOf(row) visits just the rows that share this position's
    // output charset; equal glyphs in other bands are stored elsewhere and do not count.
    int uses = 0;
    for (int r = BandOf(row); r < ScreenRows; r += BandCount) {
        for (int c = 0; c < ScreenColumns; ++c)
            uses += sameGlyph(drawing, p, ScreenIndex(r, c)) ? 1 : 0;
    }
    // The changes belong to the drawing that was converted. After another font is loaded the bytes
    // differ, and the readout says "Not converted yet" instead of showing the older result. A
    // change of colours alone keeps it valid. For example, row 5, column 3 is read as input
    // charset 1, glyph 1 * 32 + 3 = 35.
    const bool converted = last != nullptr && last->drawn == drawing;
    return "Input row " + std::to_string(row) + ", column " + std::to_string(column) +
           "\nInput charset " + std::to_string(row / 4) + ", glyph " +
           std::to_string(row % 4 * 32 + column) + "\nDrawn at " + positions(uses) +
           " for output charset " + charsetNumber(BandOf(row)) + "\n" +
           (converted ? changeLine(last->changes.cells[static_cast<std::size_t>(p)],
                                   NameOf(last->outputPath))
                      : "Not converted yet");
}

std::string OutputCellText(const ConversionResult &result, int p)
{
    const int row = p / ScreenColumns;
    const int column = p % ScreenColumns;
    // The low seven bits choose the glyph and bit 7 is only a flag, so codes 5 and 133 count as
    // uses of the same glyph. Code 133 is shown as 5 with the note on bit 7.
    const int code = ScreenCodeOf(result, p);
    int uses = 0;
    for (int r = BandOf(row); r < ScreenRows; r += BandCount) {
        for (int c = 0; c < ScreenColumns; ++c)
            uses += (ScreenCodeOf(result, ScreenIndex(r, c)) & 0x7F) == (code & 0x7F) ? 1 : 0;
    }
    return "Output row " + std::to_string(row) + ", column " + std::to_string(column) +
           "\nOutput charset " + charsetNumber(BandOf(row)) + ", code " +
           std::to_string(code & 0x7F) + (code > 0x7F ? " (+128: bit 7 of the screen file)" : "") +
           "\nUsed at " + positions(uses) + "\n" +
           changeLine(result.changes.cells[static_cast<std::size_t>(p)], NameOf(result.outputPath));
}
