#pragma once

// The heuristic half of the p-median solver: the greedy starts, the swap search and the shaking
// of a solution.

#include "fit/pmedian_table.h"

#include <cstdint>
#include <vector>

namespace pmedian {

/// Starts with every point a median and takes away, one at a time, the median whose loss
/// raises the cost least (the latest point on ties), until table.medians are left. Returns
/// isMedian per point.
std::vector<char> GreedyDrop(const Table &table, StepBudget &budget);

/// Starts with the point that serves all clients at the least cost and adds, one at a time,
/// the point that lowers the cost most (the first point on ties), until table.medians are
/// chosen. Returns isMedian per point.
std::vector<char> GreedyAdd(const Table &table, StepBudget &budget);

/// A set of medians with, for every client, its nearest and second-nearest median, improved by
/// swapping one median for one other point while that lowers the cost. Each candidate point is
/// weighed against all medians at once: the gain of adding it, shared by every removal, plus
/// the loss of removing each median given that the candidate comes in.
class SwapSearch
{
public:
    SwapSearch(const Table &table, const std::vector<char> &isMedian, StepBudget &budget);

    /// Goes round the points from the first, taking every swap that lowers the cost at once,
    /// until a whole round finds none or budget is spent.
    void run(StepBudget &budget);

    /// Swaps `count` medians, picked by random (from state), for as many other points.
    void shake(int count, std::uint64_t &state, StepBudget &budget);

    std::int64_t cost() const { return cost_; }
    std::vector<char> isMedian() const;

private:
    void assign(int c);
    void findSecond(int c);
    void recount();
    void swapIn(int point, int slot);
    /// Finds the best median to give up for point. Returns the change of cost and the slot,
    /// and counts the clients that point would change in `changed`.
    std::int64_t bestSwap(int point, int &slot, int &changed);

    const Table *table_;
    std::vector<int> median_; // per slot: the point that serves
    std::vector<int> slotOf_; // per point: its slot, or -1
    // Per point: for a client, the slots of its nearest and second-nearest medians and their
    // distances.
    std::vector<int> near_, second_;
    std::vector<int> dNear_;
    std::vector<std::int16_t> dSecond_; // 16 bits, for comparing eight at once
    std::vector<std::int64_t> loss_;    // per slot: what removing it alone costs
    int leastLoss_ = 0;                 // the slot of least loss (the first of equal ones)
    std::vector<std::int64_t> delta_;   // per slot: how a candidate changes its loss
    std::vector<char> touchedMark_;
    std::vector<int> touched_;
    std::int64_t cost_ = 0;
    std::int64_t walked_ = 0; // places walked in the clients' lists, not yet taken as steps
};

/// Shakes a copy of best by k random swaps (k from 1, one more each time that nothing was
/// gained, up to 4) and runs its swap search, keeping the outcome where it costs less; until
/// twelve shakes in a row gained nothing, budget is spent or the cost is down to floor.
/// Random by a fixed seed, so deterministic.
void ShakeAndSearch(SwapSearch &best, std::int64_t floor, StepBudget &budget);

} // namespace pmedian
