#pragma once

// Inside the p-median solver: the problem as its searches read it, and the count of their steps.

#include "core/pmedian.h"

#include <cstdint>
#include <vector>

namespace pmedian {

/// Stands for the distance to a second median where there is none.
constexpr int FarAway = 1 << 16;

/// The points of weight above 0 (the clients) are the ones that must be served; every point
/// may serve.
struct Table
{
    explicit Table(const PMedianProblem &problem);

    int points = 0;
    int clients = 0;
    int medians = 0;
    int maxDistance = 0;
    std::vector<int> clientPoint;       // client c is point clientPoint[c]
    std::vector<std::int64_t> weight;   // of client c
    std::vector<std::uint8_t> byClient; // [c * points + j]: distance from client c to point j
    std::vector<std::uint8_t> byPoint;  // [j * clients + c]: the same, grouped by point

    int distance(int c, int j) const
    {
        return byClient[static_cast<std::size_t>(c) * static_cast<std::size_t>(points) +
                        static_cast<std::size_t>(j)];
    }
    /// The cost of serving every client by its nearest point of isMedian.
    std::int64_t costOf(const std::vector<char> &isMedian) const;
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
