#pragma once

// Inside the p-median solver: the problem as its searches read it, and the count of their steps.

#include "fit/pmedian.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pmedian {

/// Stands for the distance to a second median where there is none.
constexpr int FarAway = 1 << 14;

/// The points of weight above 0 (the clients) are the ones that must be served; every point
/// may serve.
struct Table
{
    Table(const PMedianProblem &problem, int medians);

    int points = 0;
    int medians = 0;
    int maxDistance = 0;              // between a client and any point
    std::vector<int> clients;         // ascending
    std::vector<std::int64_t> weight; // per point

    /// The distances from point i to every point, which are also those from every point to i.
    const std::uint8_t *row(int i) const
    {
        return distance_ + static_cast<std::size_t>(i) * static_cast<std::size_t>(points);
    }
    int distance(int i, int j) const { return row(i)[j]; }
    /// The points by distance from client c, the nearest first (on ties, the lowest first).
    const std::uint16_t *nearestOf(int c) const
    {
        return &nearest_[static_cast<std::size_t>(c) * static_cast<std::size_t>(points)];
    }
    /// [v]: how many points are nearer to client c than v, for v from 0 to maxDistance + 1.
    const int *nearerOf(int c) const
    {
        return &nearer_[static_cast<std::size_t>(c) * static_cast<std::size_t>(maxDistance + 2)];
    }
    /// The cost of serving every client by point j alone.
    std::int64_t servingCost(int j) const;

private:
    const std::uint8_t *distance_;
    std::vector<std::int16_t> smallWeight_;    // the weights where all are below 4096 (and few)
    std::unique_ptr<std::uint16_t[]> nearest_; // rows of clients only
    std::unique_ptr<int[]> nearer_;            // rows of clients only
};

/// Steps that a search may still take. Each search counts its inner steps here and stops once
/// they are spent, so that it stops at the same place on every machine.
class StepBudget
{
public:
    explicit StepBudget(std::int64_t steps)
        : left_(steps)
    {}
    /// Takes steps; false once the budget is spent.
    bool spend(std::int64_t steps)
    {
        left_ -= steps;
        return left_ >= 0;
    }
    bool spent() const { return left_ < 0; }
    std::int64_t left() const { return left_; }

private:
    std::int64_t left_;
};

} // namespace pmedian
