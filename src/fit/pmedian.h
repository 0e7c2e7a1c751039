#pragma once

#include <cstdint>
#include <vector>

// The weighted p-median problem on a table of distances: choose `medians` of the points so that
// the sum, over all points, of weight x distance to the nearest chosen point is least. Nothing
// here knows what a point is.

struct PMedianProblem
{
    int points = 0; // at most 65,536
    /// points x points: distance[i * points + j] is what it costs, per unit of weight, to serve
    /// point i by median j, and to serve j by i.
    std::vector<std::uint8_t> distance;
    /// Per point, 0 to 65,535. A point of weight 0 need not be served but may still be a
    /// median.
    std::vector<int> weight;
    /// How many medians to choose: 1 to points.
    int medians = 1;
};

struct PMedianOptions
{
    /// Inner steps (a few machine instructions each) that a solve may take: setting up takes 4
    /// per point and client, the greedy starts and the swap searches take what they need, up
    /// to all that is left, and the lower bound, the shaking and the branch and bound get the
    /// rest. Counted, not timed, so that the result is the same on every machine. With the
    /// default, the largest problems of glyph fitting (256 points) stop after their swap
    /// searches.
    std::int64_t steps = 800'000;
};

struct PMedianSolution
{
    std::vector<int> medians;    // ascending point indices
    std::vector<int> assignment; // per point: its nearest median (the lowest on ties)
    std::int64_t cost = 0;
    std::int64_t lowerBound = 0; // no choice of medians costs less
    bool proven = false;         // cost == lowerBound: no solution is cheaper
};

/// Solves problem: two greedy starts (adding medians, and taking them away), each improved by
/// swap passes until no single swap of a median for another point lowers the cost; then, while
/// steps are left, a lower bound by Lagrangian relaxation, random shakes of the best solution
/// each followed by the swap search, and a depth-first branch and bound that proves the result
/// optimal or improves it. Deterministic.
PMedianSolution SolvePMedian(const PMedianProblem &problem, const PMedianOptions &options = {});
