/*
 * Words what the command line tells of a converted set and of a whole run. The functions only
 * build strings from the counts, the fit and the comparison in SetConversion; printing is left to
 * the caller. CountsLine and RunSummary end with a line break, the texts of SetWarnings do not.
 */
#include "cli/set_messages.h"

#include "cli/position_lists.h"

#include <algorithm>

namespace {

// The 0 is fixed text: k = 3 gives "charset 03", which suits one-digit numbers only.
std::string charsetName(int k)
{
    return "charset 0" + std::to_string(k);
}

} // namespace

std::string CountsLine(const std::string &name, const SetConversion &conversion, int limit)
{
    std::string line = name + ": used";
    for (const int used : conversion.used)
        line += " " + std::to_string(used);
    line += " (limit " + std::to_string(limit) + ")";
    if (conversion.fit) {
        line += ", fitted from";
        for (const int distinct : conversion.distinct)
            line += " " + std::to_string(distinct);
        line += ": " + std::to_string(conversion.changes.changedPixels) + " pixels changed";
        const double difference = TotalLookDifference(conversion);
        // The look share follows the pixel count only where there is a difference to tell.
        if (difference > 0)
            line += ", " + LookShareText(difference);
    }
    return line + "\n";
}

// Warnings about the fit's target come first for all charsets, then those about the limit and the
// extra glyphs, charset by charset.
std::vector<std::string> SetWarnings(const std::string &name, const SetConversion &conversion,
                                     int limit, int extraGlyphs)
{
    const int firstExtra = FirstExtraSlot(extraGlyphs);
    std::vector<std::string> warnings;
    // A charset gives at most three warnings: over its target, over the limit, and positions
    // overwritten by extra glyphs.
    warnings.reserve(3 * OutputCharsetCount);
    if (conversion.fit) {
        for (int k = 0; k < OutputCharsetCount; ++k) {
            const BandFit &band = conversion.fit->bands[static_cast<std::size_t>(k)];
            if (band.overTarget > 0) {
                warnings.push_back("warning: " + name + ": " + charsetName(k) + " keeps the " +
                                   std::to_string(band.keptGlyphs) + " glyphs of its kept cells, " +
                                   std::to_string(band.overTarget) + " more than its target of " +
                                   std::to_string(conversion.fit->options.target));
            }
        }
    }
    for (int k = 0; k < OutputCharsetCount; ++k) {
        // With a limit of 128 and extra glyphs from slot 90 on, a band of 100 glyphs is within the
        // limit but still has to be looked at for overwritten positions.
        const int used = conversion.used[static_cast<std::size_t>(k)];
        // A band within the limit whose glyphs stay below the extra glyphs shows its picture.
        if (used <= limit && used <= firstExtra)
            continue;
        const BandPositionLists lists = ListChangedPositions(conversion.changes, k);
        // Each warning is put together in one string of the room it needs (the lists of a
        // band of 256 glyphs run to a kilobyte or more).
        std::string head = "warning: ";
        head += name;
        head += ": ";
        head += charsetName(k);
        head += " uses ";
        head += std::to_string(used);
        head += " glyphs";
        // Only sizes the reservations; a longer text would cost another allocation and nothing
        // else.
        constexpr std::size_t wording = 120; // the longest fixed text after the head, and more
        if (used > limit) {
            // Works on a copy of head, because the same charset may need head again for the extra
            // glyphs below.
            std::string warning;
            warning.reserve(head.size() + wording + lists.nearest.size());
            warning += head;
            warning += ", more than the limit of ";
            warning += std::to_string(limit);
            // Empty when the limit is below 128 and every glyph still has a slot, as with 110
            // glyphs and a limit of 100; the warning then ends after the limit.
            if (!lists.nearest.empty()) {
                warning += "; it has only 128 slots, so these positions (row,column) show the "
                           "nearest stored glyph:";
                warning += lists.nearest;
            }
            warnings.push_back(std::move(warning));
        }
        if (!lists.overwritten.empty()) {
            // The last use of head in this round, so it is extended in place and moved out.
            head.reserve(head.size() + wording + lists.overwritten.size());
            head += firstExtra == ExtraSlotsEnd - 1
                        ? ", but slot 95 holds the extra glyph"
                        : ", but slots " + std::to_string(firstExtra) + "-95 hold the extra glyphs";
            head += ", so these positions (row,column) show an extra glyph:";
            head += lists.overwritten;
            warnings.push_back(std::move(head));
        }
    }
    return warnings;
}

// Exactly at the limit is within it: 128 glyphs pass a limit of 127, not one of 128.
bool PassesLimit(const SetConversion &conversion, int limit)
{
    return std::any_of(conversion.used.begin(), conversion.used.end(),
                       [limit](int used) { return used > limit; });
}

std::string RunSummary(const RunTotals &totals, bool fitted)
{
    std::string line = std::to_string(totals.sets) + " sets: " + std::to_string(totals.converted) +
                       " converted within the limit, " + std::to_string(totals.overLimit) +
                       " over the limit, " + std::to_string(totals.failed) + " failed";
    // The hint is left out of a fitted run, where --fit was already given.
    if (totals.overLimit > 0 && !fitted) {
        line += totals.overLimit == 1 ? "; --fit brings the one over the limit within it"
                                      : "; --fit brings those over the limit within it";
    }
    return line + "\n";
}
