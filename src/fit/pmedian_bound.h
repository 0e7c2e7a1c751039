#pragma once

// The exact half of the p-median solver: lower bounds and a branch and bound.

#include "fit/pmedian_table.h"

#include <cstdint>
#include <vector>

namespace pmedian {

/// Lower bounds by Lagrangian relaxation of the rule that every client is served by exactly one
/// median: with a price lambda[c] per client, every point j is worth
/// rho[j] = sum over clients of min(0, cost(c, j) - lambda[c]), and sum(lambda) plus the
/// `medians` least rho is a bound. Subgradient steps raise it. On that bound sits a depth-first
/// branch and bound over which points are medians: a node whose bound reaches the best known
/// cost is dropped, a point whose forced opening or closing would reach it is fixed at once,
/// and every relaxed choice of medians is priced as a solution and, where it is better,
/// improved by the swap search.
class BranchAndBound
{
public:
    BranchAndBound(const Table &table, const std::vector<char> &best, std::int64_t bestCost);

    /// Raises the bound at the root by up to `rounds` subgradient steps.
    void boundRoot(int rounds, StepBudget &steps);
    /// Takes best as the best solution if it costs less than the best so far.
    void offer(const std::vector<char> &best, std::int64_t cost);
    /// Raises the bound at the root further and branches, until the best solution is proven
    /// optimal or steps are spent.
    void search(StepBudget &steps);

    const std::vector<char> &best() const { return best_; }
    /// No solution costs less: the bound at the root, or the best cost once proven.
    std::int64_t lowerBound() const;
    bool proven() const { return proven_; }

private:
    enum Status : char { Free, Open, Closed };
    struct Node
    {
        std::vector<char> status;
        int open = 0;
        int free = 0;
    };

    std::int64_t relax(const std::vector<std::int64_t> &lambda, const Node &node);
    std::int64_t raiseBound(std::vector<std::int64_t> &lambda, const Node &node, int rounds,
                            double &step);
    bool reaches(std::int64_t scaledBound) const;
    /// Prices the relaxed choice as a solution, unless it was the last one priced.
    void priceChoice();
    void fixPoints(Node &node, std::int64_t bound) const;
    void completeChoice(const Node &node);
    void searchNode(Node node, std::vector<std::int64_t> lambda);
    void branch(Node node, std::vector<std::int64_t> lambda, std::int64_t bound);
    static std::uint64_t keyOf(int point);

    const Table &table_;
    StepBudget *steps_ = nullptr;
    std::vector<char> best_;
    std::int64_t bestCost_;
    bool proven_ = false;
    // The root: its node, its prices, its best bound (scaled) and the length of its next step.
    Node root_;
    std::vector<std::int64_t> rootLambda_;
    std::int64_t rootBound_;
    double rootStep_;
    // The last relaxation.
    std::vector<std::int64_t> rho_;
    std::vector<char> chosen_;
    std::vector<int> level_; // per client (in the order of Table::clients): the least whole
                             // distance that its price pays for
    std::vector<int> reach_; // per client: how many of its nearest points its price reaches
    std::int64_t lastChosen_ = 0, firstLeft_ = 0;
    std::uint64_t choiceKey_ = 0; // the chosen points, summed as keyOf
    std::uint64_t pricedKey_ = 0; // the last choice priced as a solution
    std::vector<int> freeOrder_;
};

} // namespace pmedian
