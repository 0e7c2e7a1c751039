/*
 * Chains the stages of the p-median solver. A greedy start feeds the swap search, whose medians
 * and cost are the first best solution of the branch and bound. The final assignment and cost are
 * then computed afresh from the caller's distances, whatever stage the medians came from.
 */
#include "core/pmedian.h"

#include "core/pmedian_bound.h"
#include "core/pmedian_swap.h"
#include "core/pmedian_table.h"

#include <algorithm>

PMedianSolution SolvePMedian(const PMedianProblem &problem, const PMedianOptions &options)
{
    PMedianSolution solution;
    const int n = problem.points;
    if (n <= 0)
        return solution;
    PMedianProblem clamped = problem;
    clamped.medians = std::clamp(problem.medians, 1, n);
    const pmedian::Table table(clamped);

    pmedian::StepBudget swaps(options.swapSteps);
    pmedian::StepBudget steps(options.searchSteps);
    // When as many medians as points are asked for, all points stay chosen, no search runs and
    // lowerBound stays 0.
    std::vector<char> isMedian(n, 1);
    if (table.medians < n) {
        pmedian::SwapSearch search(table, pmedian::GreedyDrop(table));
        search.run(swaps);
        pmedian::BranchAndBound exact(table, search.isMedian(), search.cost());
        exact.run(steps, swaps);
        isMedian = exact.best();
        solution.lowerBound = exact.lowerBound();
    }

    for (int j = 0; j < n; ++j) {
        if (isMedian[j] != 0)
            solution.medians.push_back(j);
    }
    solution.assignment.resize(n);
    for (int i = 0; i < n; ++i) {
        const std::uint8_t *row = &problem.distance[static_cast<std::size_t>(i) * n];
        int served = solution.medians.front();
        // Medians ascend and only a strictly nearer one replaces the last, so ties go to the
        // lowest index.
        for (const int j : solution.medians) {
            if (row[j] < row[served])
                served = j;
        }
        solution.assignment[i] = served;
        solution.cost += static_cast<std::int64_t>(problem.weight[i]) * row[served];
    }
    solution.proven = solution.cost == solution.lowerBound;
    return solution;
}
