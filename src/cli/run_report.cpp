/*
 * Turns the result of one set into a JSON object on one line, and the totals of the run into the
 * text that closes the document. SetReportText writes the fields of the whole set and, for a
 * converted one, calls charset once per output charset, which joins what the fit says of that band
 * with what the comparison with the drawing says. The functions share no state. Keys come out in
 * the order in which they are first assigned, so moving an assignment changes the document.
 */
#include "cli/run_report.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

Json position(const ScreenPosition &at)
{
    return Json::array({at.row, at.column});
}

/// The visible positions of band k whose cell is kind, as [row, column] pairs.
Json positions(const OutputChanges &changes, int k, CellChange kind)
{
    Json list = Json::array();
    // Band k owns every BandCount-th row from row k on, so this visits its rows alone, and the
    // pairs come out sorted by row, then column.
    for (int row = k; row < ScreenRows; row += BandCount) {
        for (int c = 0; c < ScreenColumns; ++c) {
            if (changes.cells[static_cast<std::size_t>(ScreenIndex(row, c))] == kind)
                list.push_back(Json::array({row, c}));
        }
    }
    return list;
}

/// A look difference, to a tenth.
Json look(double difference)
{
    // 2.34 becomes 23.4, then 23, then 2.3; a difference below 0.05 is told as 0.0.
    return std::round(difference * 10.0) / 10.0;
}

/// A figure of the fit in its metric: whole pixels, or a look difference.
Json inMetric(double value, FitMetric metric)
{
    // llround gives an integer, so a cost of 12 pixels prints as 12 and not as 12.0.
    return metric == FitMetric::Pixels ? Json(std::llround(value)) : look(value);
}

Json charset(const SetConversion &conversion, int k)
{
    // Made an array at once: a default Json is null, and a band without merges must print [].
    Json merges = Json::array();
    if (conversion.fit) {
        for (const GlyphMerge &merge : conversion.fit->bands[static_cast<std::size_t>(k)].merges) {
            // A glyph that only rows 30 and 31 show changes nothing that can be seen.
            if (merge.positions == 0)
                continue;
            Json entry = {{"glyph", position(merge.glyph)},
                          {"into", position(merge.into)},
                          {"positions", merge.positions},
                          {"pixels", merge.pixels}};
            // The key is there only when it is true; a reader takes its absence as false.
            if (merge.made)
                entry["made"] = true;
            merges.push_back(std::move(entry));
        }
    }
    const auto band = static_cast<std::size_t>(k);
    // The four nulls hold the places of the fit's keys: assigning them below replaces the values
    // without moving the keys, and a set that was not fitted keeps the nulls.
    Json entry = {{"distinct", conversion.distinct[band]},
                  {"used", conversion.used[band]},
                  {"changed_pixels", conversion.changes.bandChangedPixels[band]},
                  {"look_difference", look(conversion.lookDifference[band])},
                  {"fit_cost", nullptr},
                  {"lower_bound", nullptr},
                  {"proven", nullptr},
                  {"kept", nullptr}};
    if (conversion.fit) {
        const BandFit &fit = conversion.fit->bands[band];
        const FitMetric metric = conversion.fit->options.metric;
        entry["fit_cost"] = inMetric(fit.cost, metric);
        entry["lower_bound"] = inMetric(fit.lowerBound, metric);
        entry["proven"] = fit.proven;
        entry["kept"] = fit.keptGlyphs;
    }
    entry["merges"] = std::move(merges);
    // Both lists come from the comparison and not from the fit, so they can be filled for a set
    // that was not fitted too.
    entry["nearest"] = positions(conversion.changes, k, CellChange::Nearest);
    entry["overwritten"] = positions(conversion.changes, k, CellChange::Overwritten);
    return entry;
}

/// Whether text is valid UTF-8, as the JSON writer judges it.
bool isUtf8(const std::string &text)
{
    // Building a Json string checks nothing; it is dump, strict by default, that throws on a
    // malformed sequence.
    try {
        static_cast<void>(Json(text).dump());
        return true;
    } catch (const Json::exception &) {
        return false;
    }
}

std::string hexBytes(const std::string &text)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * text.size());
    for (const char c : text) {
        // A plain char may be signed: byte E9 would be negative and index outside Digits. As
        // unsigned it gives 14 and 9, "e9".
        const auto byte = static_cast<unsigned char>(c);
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    return hex;
}

/// Adds key's name as text, and where it is not UTF-8 its bytes beside it as key_bytes.
void addName(Json &entry, const char *key, const std::string &name)
{
    // The name goes in with its bytes as they are, so an entry may hold invalid UTF-8 and has to
    // be dumped with the replace handler, as SetReportText does.
    entry[key] = name;
    if (!isUtf8(name))
        entry[std::string(key) + "_bytes"] = hexBytes(name);
}

} // namespace

std::string SetReportText(const SetReport &set)
{
    Json entry = Json::object();
    addName(entry, "input", set.input);
    // A set that failed wrote nothing: it names no output.
    if (set.written)
        addName(entry, "output", set.output);
    else
        entry["output"] = nullptr;
    entry["written"] = set.written;
    entry["error"] = set.error ? Json(*set.error) : Json(nullptr);
    entry["limit"] = set.limit;
    entry["extra"] = set.extra;
    entry["target"] = set.target;
    entry["fitted"] = set.fitted;
    // Null when not fitted, as set.fit then holds only options that were not used.
    entry["metric"] =
        set.fitted ? Json(set.fit.metric == FitMetric::Look ? "look" : "pixels") : Json(nullptr);
    Json kept = Json::array();
    if (set.fitted) {
        for (const ScreenPosition &cell : set.fit.keep)
            kept.push_back(position(cell));
    }
    entry["kept_cells"] = std::move(kept);
    const SetConversion *conversion = set.conversion;
    // The keys stay, with null, so that a set that could not be loaded has the same fields as a
    // converted one.
    if (conversion == nullptr) {
        entry["used"] = nullptr;
        entry["changed_pixels"] = nullptr;
        entry["look_difference"] = nullptr;
        entry["look_share"] = nullptr;
        entry["charsets"] = nullptr;
    } else {
        entry["used"] = conversion->used;
        entry["changed_pixels"] = conversion->changes.changedPixels;
        const double difference = TotalLookDifference(*conversion);
        entry["look_difference"] = look(difference);
        // Taken from the unrounded difference, then rounded to three decimals: 0.12345 gives
        // 0.123.
        entry["look_share"] = std::round(LookShare(difference) * 1000.0) / 1000.0;
        Json charsets = Json::array();
        for (int k = 0; k < OutputCharsetCount; ++k)
            charsets.push_back(charset(*conversion, k));
        entry["charsets"] = std::move(charsets);
    }
    // A message that quotes a name that is not UTF-8 shows U+FFFD for its bytes.
    return entry.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Closes the array and the object that ReportHead opened. It starts without a comma, so
// ReportSeparator belongs only between two sets; a run without entries still gives a valid
// "sets":[].
std::string ReportTail(const RunTotals &totals)
{
    const Json counts = {{"sets", totals.sets},
                         {"converted", totals.converted},
                         {"over_limit", totals.overLimit},
                         {"failed", totals.failed}};
    return "],\"totals\":" + counts.dump() + "}\n";
}
