#include "core/pmedian_bound.h"

#include "core/pmedian_swap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pmedian {

namespace {

/// Prices and bounds are kept in 1/Scale units of cost, so that every sum is exact and the
/// search takes the same path on every machine.
constexpr std::int64_t Scale = 256;
constexpr std::int64_t Unreached = std::numeric_limits<std::int64_t>::max() / 4;

constexpr int RootRounds = 400;
constexpr int NodeRounds = 60;
constexpr int Patience = 8;      // rounds without a better bound before the step halves
constexpr double RootStep = 2.0; // first step, as a share of the gap to the best cost
constexpr double NodeStep = 0.5;
constexpr double SmallestStep = 1.0 / 512;

} // namespace

BranchAndBound::BranchAndBound(const Table &table, const std::vector<char> &best,
                               std::int64_t bestCost)
    : table_(table)
    , best_(best)
    , bestCost_(bestCost)
    , rho_(table.points)
    , chosen_(table.points)
    , reach_(table.clients)
{
    // Each client's points from the nearest, by counting distances: equal ones by index.
    const int n = table.points;
    const int stride = table.maxDistance + 2;
    order_.resize(static_cast<std::size_t>(table.clients) * n);
    below_.assign(static_cast<std::size_t>(table.clients) * stride, 0);
    std::vector<int> place(stride);
    for (int c = 0; c < table.clients; ++c) {
        int *below = &below_[static_cast<std::size_t>(c) * stride];
        const std::uint8_t *row = &table.byClient[static_cast<std::size_t>(c) * n];
        for (int j = 0; j < n; ++j)
            ++below[row[j] + 1];
        for (int v = 1; v < stride; ++v)
            below[v] += below[v - 1];
        std::copy(below, below + stride, place.begin());
        for (int j = 0; j < n; ++j)
            order_[static_cast<std::size_t>(c) * n + place[row[j]]++] =
                static_cast<std::uint16_t>(j);
    }
}

bool BranchAndBound::reaches(std::int64_t scaledBound) const
{
    // Costs are whole: a bound above bestCost - 1 leaves nothing cheaper to find.
    return scaledBound > (bestCost_ - 1) * Scale;
}

std::int64_t BranchAndBound::relax(const std::vector<std::int64_t> &lambda, const Node &node)
{
    const int n = table_.points;
    const int stride = table_.maxDistance + 2;
    std::fill(rho_.begin(), rho_.end(), 0);
    std::int64_t value = 0;
    std::int64_t work = n;
    for (int c = 0; c < table_.clients; ++c) {
        const std::int64_t price = lambda[c];
        value += price;
        const std::int64_t unit = Scale * table_.weight[c];
        int reach = 0;
        if (price > 0) {
            const auto v = std::min<std::int64_t>((price + unit - 1) / unit, stride - 1);
            reach = below_[static_cast<std::size_t>(c) * stride + static_cast<std::size_t>(v)];
        }
        reach_[c] = reach;
        work += reach;
        const std::uint16_t *order = &order_[static_cast<std::size_t>(c) * n];
        const std::uint8_t *row = &table_.byClient[static_cast<std::size_t>(c) * n];
        for (int i = 0; i < reach; ++i)
            rho_[order[i]] += unit * row[order[i]] - price;
    }
    steps_->spend(work);

    // The forced medians and the free points of least rho (the lowest index on ties).
    const int wanted = table_.medians - node.open;
    freeOrder_.clear();
    for (int j = 0; j < n; ++j) {
        chosen_[j] = node.status[j] == Open;
        if (node.status[j] == Open)
            value += rho_[j];
        else if (node.status[j] == Free)
            freeOrder_.push_back(j);
    }
    const auto before = [this](int a, int b) {
        return rho_[a] != rho_[b] ? rho_[a] < rho_[b] : a < b;
    };
    lastChosen_ = -Unreached;
    firstLeft_ = Unreached;
    if (wanted < static_cast<int>(freeOrder_.size())) {
        std::nth_element(freeOrder_.begin(), freeOrder_.begin() + wanted, freeOrder_.end(), before);
        firstLeft_ = rho_[freeOrder_[wanted]];
    }
    for (int i = 0; i < wanted; ++i) {
        const int j = freeOrder_[i];
        chosen_[j] = 1;
        value += rho_[j];
        lastChosen_ = std::max(lastChosen_, rho_[j]);
    }
    return value;
}

void BranchAndBound::priceChoice()
{
    const int n = table_.points;
    std::int64_t cost = 0;
    std::int64_t work = 0;
    for (int c = 0; c < table_.clients && cost < bestCost_; ++c) {
        const std::uint16_t *order = &order_[static_cast<std::size_t>(c) * n];
        int i = 0;
        while (chosen_[order[i]] == 0)
            ++i;
        work += i + 1;
        cost += table_.weight[c] * table_.distance(c, order[i]);
    }
    steps_->spend(work);
    if (cost >= bestCost_)
        return;
    SwapSearch swaps(table_, chosen_);
    swaps.run(*swaps_);
    best_ = swaps.isMedian();
    bestCost_ = swaps.cost();
}

std::int64_t BranchAndBound::raiseBound(std::vector<std::int64_t> &lambda, const Node &node,
                                        int rounds, double step)
{
    std::vector<std::int64_t> bestLambda = lambda;
    std::vector<int> direction(table_.clients);
    std::int64_t bestBound = std::numeric_limits<std::int64_t>::min();
    const int n = table_.points;
    for (int round = 0, flat = 0; round < rounds && !steps_->spent(); ++round) {
        const std::int64_t bound = relax(lambda, node);
        priceChoice();
        if (bound > bestBound) {
            bestBound = bound;
            bestLambda = lambda;
            flat = 0;
        } else if (++flat >= Patience) {
            step /= 2;
            flat = 0;
        }
        if (reaches(bestBound) || step < SmallestStep)
            break;
        // A client reached by no chosen point wants a higher price, one reached by several
        // a lower one.
        std::int64_t norm = 0;
        for (int c = 0; c < table_.clients; ++c) {
            const std::uint16_t *order = &order_[static_cast<std::size_t>(c) * n];
            int served = 0;
            for (int i = 0; i < reach_[c]; ++i)
                served += chosen_[order[i]];
            direction[c] = 1 - served;
            norm += direction[c] * direction[c];
        }
        // Every client served exactly once: the bound is the cost of the relaxed choice.
        if (norm == 0)
            break;
        const double length =
            step * static_cast<double>(bestCost_ * Scale - bound) / static_cast<double>(norm);
        for (int c = 0; c < table_.clients; ++c) {
            lambda[c] = std::max<std::int64_t>(0, lambda[c] + std::llround(length * direction[c]));
        }
    }
    lambda = bestLambda;
    return bestBound;
}

void BranchAndBound::fixPoints(Node &node, std::int64_t bound) const
{
    for (int j = 0; j < table_.points; ++j) {
        if (node.status[j] != Free)
            continue;
        if (chosen_[j] != 0 && firstLeft_ != Unreached && reaches(bound - rho_[j] + firstLeft_)) {
            node.status[j] = Open; // closing it would cost at least the best
            ++node.open;
            --node.free;
        } else if (chosen_[j] == 0 && reaches(bound + rho_[j] - lastChosen_)) {
            node.status[j] = Closed; // opening it would cost at least the best
            --node.free;
        }
    }
}

void BranchAndBound::completeChoice(const Node &node)
{
    // All medians are fixed: the forced ones, and the free ones if exactly enough are left.
    for (int j = 0; j < table_.points; ++j)
        chosen_[j] =
            node.status[j] == Open || (node.open < table_.medians && node.status[j] == Free);
    priceChoice();
}

void BranchAndBound::search(Node node, std::vector<std::int64_t> lambda)
{
    const std::int64_t bound = raiseBound(lambda, node, NodeRounds, NodeStep);
    if (!steps_->spent() && !reaches(bound))
        branch(std::move(node), std::move(lambda), bound);
}

void BranchAndBound::branch(Node node, std::vector<std::int64_t> lambda, std::int64_t bound)
{
    relax(lambda, node);
    fixPoints(node, bound);
    if (node.open == table_.medians || node.open + node.free == table_.medians) {
        completeChoice(node);
        return;
    }
    // Branch on the free chosen point whose closing raises the bound most: first without it,
    // a branch that its bound often ends at once, then with it.
    int pick = -1;
    for (int j = 0; j < table_.points; ++j) {
        if (node.status[j] == Free && chosen_[j] != 0 && (pick < 0 || rho_[j] < rho_[pick]))
            pick = j;
    }
    Node without = node;
    without.status[pick] = Closed;
    --without.free;
    search(std::move(without), lambda);
    if (steps_->spent())
        return;
    node.status[pick] = Open;
    ++node.open;
    --node.free;
    search(std::move(node), std::move(lambda));
}

void BranchAndBound::run(StepBudget &steps, StepBudget &swaps)
{
    steps_ = &steps;
    swaps_ = &swaps;
    if (table_.clients == 0 || table_.medians >= table_.points) {
        proven_ = true;
        return;
    }
    Node root;
    root.status.assign(table_.points, Free);
    root.free = table_.points;
    // Start each client's price at what it pays in the best solution.
    std::vector<std::int64_t> lambda(table_.clients);
    for (int c = 0; c < table_.clients; ++c) {
        int nearest = FarAway;
        for (int j = 0; j < table_.points; ++j) {
            if (best_[j] != 0)
                nearest = std::min(nearest, table_.distance(c, j));
        }
        lambda[c] = Scale * table_.weight[c] * nearest;
    }
    const std::int64_t bound = raiseBound(lambda, root, RootRounds, RootStep);
    rootBound_ = std::max<std::int64_t>(0, (bound + Scale - 1) / Scale);
    if (reaches(bound)) {
        proven_ = true;
        return;
    }
    if (steps_->spent())
        return;
    branch(std::move(root), std::move(lambda), bound);
    proven_ = !steps_->spent();
    rootBound_ = std::min(rootBound_, bestCost_);
}

} // namespace pmedian
