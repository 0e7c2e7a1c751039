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
    /// Per point, 0 or more. A point of weight 0 need not be served but may still be a median.
    std::vector<int> weight;
    /// How many medians to choose: 1 to points.
    int medians = 1;
};

struct PMedianOptions
{
    /// Inner steps (one client looked at against one point) that the lower bound and the exact
    /// search may spend, over and above the swap search. Counted, not timed, so that the result
    /// is the same on every machine.
    std::int64_t searchSteps = 400000;
    /// Inner steps that the swap search may spend at most; it normally stops long before.
    std::int64_t swapSteps = 50'000'000;
};

struct PMedianSolution
{
    std::vector<int> medians;    // ascending point indices
    std::vector<int> assignment; // per point: its nearest median (the lowest on ties)
    std::int64_t cost = 0;
    std::int64_t lowerBound = 0; // no choice of medians costs less
    bool proven = false;         // cost == lowerBound: no solution is cheaper
};

/// Solves problem: a greedy start, swap passes until no single swap of a median for another
/// point lowers the cost, then a lower bound by Lagrangian relaxation and a depth-first branch
/// and bound that proves the result optimal or improves it, within options.searchSteps.
/// Deterministic.
PMedianSolution SolvePMedian(const PMedianProblem &problem, const PMedianOptions &options = {});
