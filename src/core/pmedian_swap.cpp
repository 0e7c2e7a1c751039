/*
 * Finds a good set of medians by local search. GreedyDrop opens every point and closes the
 * cheapest until the wanted number is left; SwapSearch starts from such a set and exchanges one
 * median at a time while that lowers the cost. Both keep each client's nearest and second-nearest
 * median, since the gap between the two, times the client's weight, is what closing the nearest
 * costs. These pairs and the losses summed from them must be brought up to date after every
 * change, before the next choice is made.
 */
#include "core/pmedian_swap.h"

#include <algorithm>
#include <limits>

namespace pmedian {

std::vector<char> GreedyDrop(const Table &table)
{
    const int n = table.points;
    const int m = table.clients;
    std::vector<char> open(n, 1);
    // Per client its nearest and second-nearest open point; per point what closing it costs.
    std::vector<int> near(m), second(m), dNear(m), dSecond(m);
    std::vector<std::int64_t> loss(n, 0);
    const auto findSecond = [&](int c) {
        const std::uint8_t *row = &table.byClient[static_cast<std::size_t>(c) * n];
        // With no other open point the second stays -1 at distance FarAway.
        second[c] = -1;
        dSecond[c] = FarAway;
        for (int j = 0; j < n; ++j) {
            if (open[j] != 0 && j != near[c] && row[j] < dSecond[c]) {
                second[c] = j;
                dSecond[c] = row[j];
            }
        }
    };
    for (int c = 0; c < m; ++c) {
        const std::uint8_t *row = &table.byClient[static_cast<std::size_t>(c) * n];
        near[c] = static_cast<int>(std::min_element(row, row + n) - row);
        dNear[c] = row[near[c]];
        findSecond(c);
        // A client of weight 3 at distances 2 and 5 adds 9 to the loss of its nearest point.
        loss[near[c]] += table.weight[c] * (dSecond[c] - dNear[c]);
    }

    for (int left = n; left > table.medians; --left) {
        int drop = -1;
        std::int64_t least = std::numeric_limits<std::int64_t>::max();
        for (int j = 0; j < n; ++j) {
            // On equal losses the highest index is closed: losses 5, 0, 0 close point 2.
            if (open[j] != 0 && loss[j] <= least) {
                least = loss[j];
                drop = j;
            }
        }
        open[drop] = 0;
        for (int c = 0; c < m; ++c) {
            if (near[c] != drop && second[c] != drop)
                continue;
            // The old share has to come off while near and both distances still hold the values it
            // was added with.
            loss[near[c]] -= table.weight[c] * (dSecond[c] - dNear[c]);
            if (near[c] == drop) {
                near[c] = second[c];
                dNear[c] = dSecond[c];
            }
            // Must follow the update of near, which the search leaves out.
            findSecond(c);
            loss[near[c]] += table.weight[c] * (dSecond[c] - dNear[c]);
        }
    }
    return open;
}

// near_ and second_ hold slots, that is indices into median_, not points. slotOf_ leads back from
// a point to its slot and is -1 for a point that is no median.
SwapSearch::SwapSearch(const Table &table, const std::vector<char> &isMedian)
    : table_(table)
    , slotOf_(table.points, -1)
    , near_(table.clients)
    , second_(table.clients)
    , dNear_(table.clients)
    , dSecond_(table.clients)
{
    for (int j = 0; j < table.points; ++j) {
        if (isMedian[j] != 0) {
            slotOf_[j] = static_cast<int>(median_.size());
            median_.push_back(j);
        }
    }
    loss_.resize(median_.size());
    delta_.resize(median_.size());
    for (int c = 0; c < table.clients; ++c)
        assign(c);
    recount();
}

std::vector<char> SwapSearch::isMedian() const
{
    std::vector<char> result(table_.points, 0);
    for (const int j : median_)
        result[j] = 1;
    return result;
}

// Finds both in one pass. Distances 7, 4, 4 give slot 1 as nearest and slot 2 as second, both at
// 4, so closing either alone costs this client nothing.
void SwapSearch::assign(int c)
{
    const std::uint8_t *row = &table_.byClient[static_cast<std::size_t>(c) * table_.points];
    int n1 = -1, d1 = FarAway, n2 = -1, d2 = FarAway;
    for (int s = 0; s < static_cast<int>(median_.size()); ++s) {
        const int d = row[median_[s]];
        if (d < d1) {
            n2 = n1;
            d2 = d1;
            n1 = s;
            d1 = d;
        } else if (d < d2) {
            n2 = s;
            d2 = d;
        }
    }
    near_[c] = n1;
    dNear_[c] = d1;
    second_[c] = n2;
    dSecond_[c] = d2;
}

void SwapSearch::findSecond(int c)
{
    const std::uint8_t *row = &table_.byClient[static_cast<std::size_t>(c) * table_.points];
    int n2 = -1, d2 = FarAway;
    for (int s = 0; s < static_cast<int>(median_.size()); ++s) {
        const int d = row[median_[s]];
        if (s != near_[c] && d < d2) {
            n2 = s;
            d2 = d;
        }
    }
    second_[c] = n2;
    dSecond_[c] = d2;
}

void SwapSearch::recount()
{
    std::fill(loss_.begin(), loss_.end(), 0);
    cost_ = 0;
    for (int c = 0; c < table_.clients; ++c) {
        loss_[near_[c]] += table_.weight[c] * (dSecond_[c] - dNear_[c]);
        cost_ += table_.weight[c] * dNear_[c];
    }
}

// Returns the change in cost if point replaces the median in the best slot, negative for a gain.
// One pass over the clients prices all slots together: shared holds what applies whichever median
// goes, delta_ what depends on the slot.
std::int64_t SwapSearch::bestSwap(int point, int &slot)
{
    const int m = table_.clients;
    const std::uint8_t *column = &table_.byPoint[static_cast<std::size_t>(point) * m];
    std::copy(loss_.begin(), loss_.end(), delta_.begin());
    std::int64_t shared = 0;
    for (int c = 0; c < m; ++c) {
        const int d = column[c];
        // No nearer than the second median, point changes nothing for this client, whichever
        // median goes.
        if (d >= dSecond_[c])
            continue;
        const std::int64_t w = table_.weight[c];
        // Take weight 2 and distances 5 and 9, a loss of 8. A point at 3 adds -4 to shared and
        // cancels the 8; a point at 7 takes 4 off, leaving 2 x (7 - 5) = 4.
        if (d < dNear_[c]) {
            // Served by point whichever median goes; its own median then loses nothing.
            shared += w * (d - dNear_[c]);
            delta_[near_[c]] += w * (dNear_[c] - dSecond_[c]);
        } else {
            // Falls back on point rather than its second median if its own goes.
            delta_[near_[c]] += w * (d - dSecond_[c]);
        }
    }
    slot = static_cast<int>(std::min_element(delta_.begin(), delta_.end()) - delta_.begin());
    return shared + delta_[slot];
}

void SwapSearch::swapIn(int point, int slot)
{
    // Needs the old median, so it comes before the slot is overwritten. Reusing the slot keeps the
    // other slot numbers held by clients valid.
    slotOf_[median_[slot]] = -1;
    median_[slot] = point;
    slotOf_[point] = slot;
    const int m = table_.clients;
    const std::uint8_t *column = &table_.byPoint[static_cast<std::size_t>(point) * m];
    for (int c = 0; c < m; ++c) {
        const int d = column[c];
        if (near_[c] == slot) {
            // The new point already stands in this slot, so near_ can stay while it is no farther
            // than the second. Otherwise the second moves up, and the new point competes in the
            // search for another.
            if (d <= dSecond_[c]) {
                dNear_[c] = d;
            } else {
                near_[c] = second_[c];
                dNear_[c] = dSecond_[c];
                findSecond(c);
            }
        } else if (second_[c] == slot) {
            if (d < dNear_[c]) {
                second_[c] = near_[c];
                dSecond_[c] = dNear_[c];
                near_[c] = slot;
                dNear_[c] = d;
            } else {
                findSecond(c);
            }
        } else if (d < dNear_[c]) {
            second_[c] = near_[c];
            dSecond_[c] = dNear_[c];
            near_[c] = slot;
            dNear_[c] = d;
        } else if (d < dSecond_[c]) {
            second_[c] = slot;
            dSecond_[c] = d;
        }
    }
    recount();
}

void SwapSearch::run(StepBudget &budget)
{
    const int n = table_.points;
    const int p = static_cast<int>(median_.size());
    if (p == n || table_.clients == 0)
        return;
    // Stops once n points in a row, medians included, have brought no swap, so the last swap is
    // followed by a look at every other point.
    for (int point = 0, unchanged = 0; unchanged < n; point = (point + 1) % n, ++unchanged) {
        if (slotOf_[point] >= 0)
            continue;
        // Charged before the work. Stopping here leaves a complete set of medians with its
        // matching cost.
        if (!budget.spend(table_.clients + p))
            return;
        int slot = 0;
        // Only a strict gain is taken, so the cost falls with each swap and no set of medians can
        // come back.
        if (bestSwap(point, slot) < 0) {
            swapIn(point, slot);
            unchanged = 0;
        }
    }
}

} // namespace pmedian
