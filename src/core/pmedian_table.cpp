/*
 * Lays a p-median problem out for the searches, holding each distance twice so that a walk over
 * either points or clients reads consecutive bytes, and prices a set of medians from scratch.
 */
#include "core/pmedian_table.h"

#include <algorithm>

namespace pmedian {

Table::Table(const PMedianProblem &problem)
    : points(problem.points)
    , medians(problem.medians)
{
    const auto n = static_cast<std::size_t>(points);
    for (int i = 0; i < points; ++i) {
        if (problem.weight[static_cast<std::size_t>(i)] > 0) {
            clientPoint.push_back(i);
            weight.push_back(problem.weight[static_cast<std::size_t>(i)]);
        }
    }
    // Both layouts are sized by this count: of 5 points with 2 of weight 0, byClient gets 3 rows
    // of 5 and byPoint 5 rows of 3.
    clients = static_cast<int>(clientPoint.size());
    const auto m = static_cast<std::size_t>(clients);
    byClient.resize(m * n);
    byPoint.resize(n * m);
    for (std::size_t c = 0; c < m; ++c) {
        const std::uint8_t *row = &problem.distance[static_cast<std::size_t>(clientPoint[c]) * n];
        std::copy_n(row, n, &byClient[c * n]);
        for (std::size_t j = 0; j < n; ++j) {
            byPoint[j * m + c] = row[j];
            maxDistance = std::max(maxDistance, int{row[j]});
        }
    }
}

std::int64_t Table::costOf(const std::vector<char> &isMedian) const
{
    std::int64_t cost = 0;
    for (int c = 0; c < clients; ++c) {
        // Distances are bytes, so a median always beats this start; with no median set, each
        // client adds 65536 times its weight.
        int nearest = FarAway;
        for (int j = 0; j < points; ++j) {
            if (isMedian[static_cast<std::size_t>(j)] != 0)
                nearest = std::min(nearest, distance(c, j));
        }
        cost += weight[static_cast<std::size_t>(c)] * nearest;
    }
    return cost;
}

} // namespace pmedian
