#pragma once

// The heuristic half of the p-median solver: a greedy start and the swap search.

#include "core/pmedian_table.h"

#include <cstdint>
#include <vector>

namespace pmedian {

/// Starts with every point a median and takes away, one at a time, the median whose loss
/// raises the cost least (the latest point on ties), until table.medians are left. Returns
/// isMedian per point.
std::vector<char> GreedyDrop(const Table &table);

/// A set of medians with, for every client, its nearest and second-nearest median, improved by
/// swapping one median for one other point while that lowers the cost. Each candidate point is
/// weighed against all medians at once: the gain of adding it, shared by every removal, plus
/// the loss of removing each median given that the candidate comes in.
class SwapSearch
{
public:
    SwapSearch(const Table &table, const std::vector<char> &isMedian);

    /// Goes round the points from the first, taking every swap that lowers the cost at once,
    /// until a whole round finds none or budget is spent.
    void run(StepBudget &budget);

    std::int64_t cost() const { return cost_; }
    std::vector<char> isMedian() const;

private:
    void assign(int c);
    void findSecond(int c);
    void recount();
    void swapIn(int point, int slot);
    /// Finds the best median to give up for point. Returns the change of cost and the slot.
    std::int64_t bestSwap(int point, int &slot);

    const Table &table_;
    std::vector<int> median_; // per slot: the point that serves
    std::vector<int> slotOf_; // per point: its slot, or -1
    std::vector<int> near_, second_;
    std::vector<int> dNear_, dSecond_;
    std::vector<std::int64_t> loss_; // per slot: what removing it alone costs
    std::vector<std::int64_t> delta_;
    std::int64_t cost_ = 0;
};

} // namespace pmedian
