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
    return std::round(difference * 10.0) / 10.0;
}

/// A figure of the fit in its metric: whole pixels, or a look difference.
Json inMetric(double value, FitMetric metric)
{
    return metric == FitMetric::Pixels ? Json(std::llround(value)) : look(value);
}

Json charset(const SetConversion &conversion, int k)
{
    Json merges = Json::array();
    if (conversion.fit) {
        for (const GlyphMerge &merge : conversion.fit->bands[static_cast<std::size_t>(k)].merges) {
            // A glyph that only rows 30 and 31 show changes nothing that can be seen.
            if (merge.positions == 0)
                continue;
            merges.push_back({{"glyph", position(merge.glyph)},
                              {"into", position(merge.into)},
                              {"positions", merge.positions},
                              {"pixels", merge.pixels}});
        }
    }
    const auto band = static_cast<std::size_t>(k);
    Json entry = {{"distinct", conversion.distinct[band]},
                  {"used", conversion.used[band]},
                  {"changed_pixels", conversion.changes.bandChangedPixels[band]},
                  {"look_difference", look(conversion.lookDifference[band])},
                  {"fit_cost", nullptr},
                  {"lower_bound", nullptr},
                  {"proven", nullptr}};
    if (conversion.fit) {
        const BandFit &fit = conversion.fit->bands[band];
        const FitMetric metric = conversion.fit->options.metric;
        entry["fit_cost"] = inMetric(fit.cost, metric);
        entry["lower_bound"] = inMetric(fit.lowerBound, metric);
        entry["proven"] = fit.proven;
    }
    entry["merges"] = std::move(merges);
    entry["nearest"] = positions(conversion.changes, k, CellChange::Nearest);
    entry["overwritten"] = positions(conversion.changes, k, CellChange::Overwritten);
    return entry;
}

} // namespace

struct RunReport::Document
{
    Json sets = Json::array();
};

RunReport::RunReport()
    : document_(std::make_unique<Document>())
{}

RunReport::~RunReport() = default;

void RunReport::add(const SetReport &set)
{
    Json entry = {{"input", set.input},
                  {"output", set.output},
                  {"error", set.error ? Json(*set.error) : Json(nullptr)},
                  {"limit", set.limit},
                  {"extra", set.extra},
                  {"target", set.target},
                  {"fitted", set.fitted},
                  {"metric", set.fitted
                                 ? Json(set.fit.metric == FitMetric::Look ? "look" : "pixels")
                                 : Json(nullptr)}};
    const SetConversion *conversion = set.conversion;
    if (conversion == nullptr) {
        entry["used"] = nullptr;
        entry["changed_pixels"] = nullptr;
        entry["look_difference"] = nullptr;
        entry["charsets"] = nullptr;
    } else {
        entry["used"] = conversion->used;
        entry["changed_pixels"] = conversion->changes.changedPixels;
        double difference = 0;
        for (const double band : conversion->lookDifference)
            difference += band;
        entry["look_difference"] = look(difference);
        Json charsets = Json::array();
        for (int k = 0; k < OutputCharsetCount; ++k)
            charsets.push_back(charset(*conversion, k));
        entry["charsets"] = std::move(charsets);
    }
    document_->sets.push_back(std::move(entry));
}

std::string RunReport::text() const
{
    const Json document = {{"version", 1}, {"sets", document_->sets}};
    // Names of files need not be UTF-8: bytes that are not are replaced rather than refused.
    return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}
