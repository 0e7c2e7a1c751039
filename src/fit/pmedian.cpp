#include "fit/pmedian.h"

#include "fit/pmedian_bound.h"
#include "fit/pmedian_swap.h"
#include "fit/pmedian_table.h"

#include <algorithm>

namespace {

constexpr int FirstRounds = 40;        // subgradient steps of the first bound
constexpr std::int64_t TableSteps = 4; // steps per point and client to set up the table

/// Runs phase with at most share of budget's steps, and takes what it spent from budget.
template<class Phase>
void withShare(pmedian::StepBudget &budget, std::int64_t share, Phase phase)
{
    pmedian::StepBudget part(std::min(share, budget.left()));
    const std::int64_t start = part.left();
    phase(part);
    budget.spend(start - part.left());
}

} // namespace

PMedianSolution SolvePMedian(const PMedianProblem &problem, const PMedianOptions &options)
{
    PMedianSolution solution;
    const int n = problem.points;
    if (n <= 0)
        return solution;
    const int medians = std::clamp(problem.medians, 1, n);

    const pmedian::Table table(problem, medians);
    std::vector<char> isMedian(n, 1);
    if (medians < n) {
        pmedian::StepBudget steps(options.steps);
        steps.spend(TableSteps * n * static_cast<std::int64_t>(table.clients.size()));
        // Two greedy starts, each swapped to a local optimum: either is often the better. The
        // one that takes fewer steps to build goes first: adding for few medians, taking away
        // for many.
        const bool addFirst = 2 * medians < n;
        pmedian::SwapSearch first(
            table, addFirst ? pmedian::GreedyAdd(table, steps) : pmedian::GreedyDrop(table, steps),
            steps);
        first.run(steps);
        pmedian::SwapSearch second = first;
        if (!steps.spent()) {
            second = pmedian::SwapSearch(table,
                                         addFirst ? pmedian::GreedyDrop(table, steps)
                                                  : pmedian::GreedyAdd(table, steps),
                                         steps);
            second.run(steps);
        }
        pmedian::SwapSearch &search = second.cost() < first.cost() ? second : first;
        pmedian::BranchAndBound exact(table, search.isMedian(), search.cost());
        // A first bound proves most small problems optimal at once. Where it does not, shaking
        // the solution finds a better one more often than branching does; the bound then
        // goes on, and the branching after it.
        const std::int64_t left = std::max<std::int64_t>(0, steps.left());
        withShare(steps, left / 10,
                  [&](pmedian::StepBudget &part) { exact.boundRoot(FirstRounds, part); });
        if (!exact.proven()) {
            withShare(steps, left * 6 / 10, [&](pmedian::StepBudget &part) {
                pmedian::ShakeAndSearch(search, exact.lowerBound(), part);
            });
            exact.offer(search.isMedian(), search.cost());
            exact.search(steps);
        }
        isMedian = exact.best();
        solution.lowerBound = exact.lowerBound();
    }

    for (int j = 0; j < n; ++j) {
        if (isMedian[j] != 0)
            solution.medians.push_back(j);
    }
    // Every point to its nearest median, the lowest on ties: a client's points by distance
    // list those first.
    solution.assignment.resize(n);
    for (int i = 0; i < n; ++i) {
        int served = solution.medians.front();
        if (table.weight[i] > 0) {
            const std::uint16_t *order = table.nearestOf(i);
            int k = 0;
            while (isMedian[order[k]] == 0)
                ++k;
            served = order[k];
            solution.cost += table.weight[i] * table.distance(i, served);
        } else {
            const std::uint8_t *row = table.row(i);
            for (const int j : solution.medians) {
                if (row[j] < row[served])
                    served = j;
            }
        }
        solution.assignment[i] = served;
    }
    solution.proven = solution.cost == solution.lowerBound;
    return solution;
}
