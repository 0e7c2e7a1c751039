#include "fit/pmedian_bound.h"

#include "fit/pmedian_swap.h"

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
    , rootBound_(std::numeric_limits<std::int64_t>::min())
    , rootStep_(RootStep)
    , rho_(table.points)
    , chosen_(table.points)
    , level_(table.clients.size(), 0)
    , reach_(table.clients.size(), 0)
{
    root_.status.assign(table.points, Free);
    root_.free = table.points;
    // Each client's price starts at what it pays in the best solution.
    rootLambda_.resize(table.clients.size());
    for (std::size_t i = 0; i < rootLambda_.size(); ++i) {
        const int c = table.clients[i];
        const std::uint16_t *order = table.nearestOf(c);
        int k = 0;
        while (best_[order[k]] == 0)
            ++k;
        rootLambda_[i] = Scale * table.weight[c] * table.distance(c, order[k]);
    }
    proven_ = table.clients.empty() || table.medians >= table.points;
}

std::uint64_t BranchAndBound::keyOf(int point)
{
    std::uint64_t z = (static_cast<std::uint64_t>(point) + 1) * 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    return z ^ (z >> 31);
}

std::int64_t BranchAndBound::lowerBound() const
{
    if (proven_)
        return bestCost_;
    return std::clamp<std::int64_t>((rootBound_ + Scale - 1) / Scale, 0, bestCost_);
}

void BranchAndBound::offer(const std::vector<char> &best, std::int64_t cost)
{
    if (cost < bestCost_) {
        best_ = best;
        bestCost_ = cost;
        proven_ = proven_ || reaches(rootBound_);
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
    std::fill(rho_.begin(), rho_.end(), 0);
    std::int64_t value = 0;
    // Steps counted as the simple operations they take, roughly.
    std::int64_t work = 24 * static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < table_.clients.size(); ++i) {
        const int c = table_.clients[i];
        const std::int64_t price = lambda[i];
        value += price;
        // The price reaches the points nearer than the least level v with unit * v >= price.
        const std::int64_t unit = Scale * table_.weight[c];
        int v = level_[i];
        while (v <= table_.maxDistance && unit * v < price)
            ++v;
        while (v > 0 && unit * (v - 1) >= price)
            --v;
        work += 16 + 3 * std::abs(v - level_[i]);
        level_[i] = v;
        const int reach = table_.nearerOf(c)[v];
        reach_[i] = reach;
        work += 6 * reach;
        const std::uint16_t *order = table_.nearestOf(c);
        const std::uint8_t *row = table_.row(c);
        for (int k = 0; k < reach; ++k)
            rho_[order[k]] += unit * row[order[k]] - price;
    }
    steps_->spend(work);

    // The forced medians and the free points of least rho (the lowest index on ties).
    const int wanted = table_.medians - node.open;
    freeOrder_.clear();
    choiceKey_ = 0;
    for (int j = 0; j < n; ++j) {
        chosen_[j] = node.status[j] == Open;
        if (node.status[j] == Open) {
            value += rho_[j];
            choiceKey_ += keyOf(j);
        } else if (node.status[j] == Free) {
            freeOrder_.push_back(j);
        }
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
        choiceKey_ += keyOf(j);
        value += rho_[j];
        lastChosen_ = std::max(lastChosen_, rho_[j]);
    }
    return value;
}

void BranchAndBound::priceChoice()
{
    if (choiceKey_ == pricedKey_)
        return; // the same choice as last time
    pricedKey_ = choiceKey_;
    std::int64_t cost = 0;
    std::int64_t work = 0;
    for (std::size_t i = 0; i < table_.clients.size() && cost < bestCost_; ++i) {
        const int c = table_.clients[i];
        const std::uint16_t *order = table_.nearestOf(c);
        int k = 0;
        while (chosen_[order[k]] == 0)
            ++k;
        work += 4 * k + 10;
        cost += table_.weight[c] * table_.distance(c, order[k]);
    }
    steps_->spend(work);
    if (cost >= bestCost_)
        return;
    SwapSearch swaps(table_, chosen_, *steps_);
    swaps.run(*steps_);
    best_ = swaps.isMedian();
    bestCost_ = swaps.cost();
}

std::int64_t BranchAndBound::raiseBound(std::vector<std::int64_t> &lambda, const Node &node,
                                        int rounds, double &step)
{
    std::vector<std::int64_t> bestLambda = lambda;
    const std::size_t m = table_.clients.size();
    std::vector<int> direction(m);
    std::int64_t bestBound = std::numeric_limits<std::int64_t>::min();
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
        std::int64_t work = 16 * static_cast<std::int64_t>(m);
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint16_t *order = table_.nearestOf(table_.clients[i]);
            int served = 0;
            for (int k = 0; k < reach_[i]; ++k)
                served += chosen_[order[k]];
            work += 4 * reach_[i];
            direction[i] = 1 - served;
            norm += direction[i] * direction[i];
        }
        steps_->spend(work);
        // Every client served exactly once: the bound is the cost of the relaxed choice.
        if (norm == 0)
            break;
        const std::int64_t length = std::llround(
            step * static_cast<double>(bestCost_ * Scale - bound) / static_cast<double>(norm));
        for (std::size_t i = 0; i < m; ++i)
            lambda[i] = std::max<std::int64_t>(0, lambda[i] + length * direction[i]);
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

void BranchAndBound::searchNode(Node node, std::vector<std::int64_t> lambda)
{
    double step = NodeStep;
    const std::int64_t bound = raiseBound(lambda, node, NodeRounds, step);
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
    steps_->spend(4 * static_cast<std::int64_t>(table_.points + table_.clients.size()));
    Node without = node;
    without.status[pick] = Closed;
    --without.free;
    searchNode(std::move(without), lambda);
    if (steps_->spent())
        return;
    node.status[pick] = Open;
    ++node.open;
    --node.free;
    searchNode(std::move(node), std::move(lambda));
}

void BranchAndBound::boundRoot(int rounds, StepBudget &steps)
{
    if (proven_)
        return;
    steps_ = &steps;
    rootBound_ = std::max(rootBound_, raiseBound(rootLambda_, root_, rounds, rootStep_));
    proven_ = reaches(rootBound_);
}

void BranchAndBound::search(StepBudget &steps)
{
    // A better best solution since the last rounds sets a new goal for the steps.
    rootStep_ = std::max(rootStep_, NodeStep);
    boundRoot(RootRounds, steps);
    if (proven_ || steps.spent())
        return;
    branch(root_, rootLambda_, rootBound_);
    proven_ = !steps.spent();
}

} // namespace pmedian
