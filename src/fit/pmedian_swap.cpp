#include "fit/pmedian_swap.h"

#include <algorithm>
#include <bit>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pmedian {

std::vector<char> GreedyDrop(const Table &table, StepBudget &budget)
{
    const int n = table.points;
    std::vector<char> open(n, 1);
    // Per client the places of its nearest and second-nearest open point in its list of points
    // by distance; points only close, so both only move on. Per point what closing it costs.
    std::vector<int> first(n, 0), second(n, 1), dNear(n), dSecond(n);
    std::vector<std::int64_t> loss(n, 0);
    // Client c watches its nearest open point with entry 2c and its second with entry 2c + 1,
    // each entry in a list of the entries that watch one point.
    std::vector<int> head(n, -1), next(2 * n, -1), previous(2 * n, -1), watched(2 * n, -1);
    const auto watch = [&](int entry, int point) {
        const int old = watched[entry];
        if (old == point)
            return;
        if (old >= 0) {
            (previous[entry] >= 0 ? next[previous[entry]] : head[old]) = next[entry];
            if (next[entry] >= 0)
                previous[next[entry]] = previous[entry];
        }
        watched[entry] = point;
        if (point >= 0) {
            previous[entry] = -1;
            next[entry] = head[point];
            if (head[point] >= 0)
                previous[head[point]] = entry;
            head[point] = entry;
        }
    };
    const auto settle = [&](int c) {
        const std::uint16_t *order = table.nearestOf(c);
        while (open[order[first[c]]] == 0)
            ++first[c];
        second[c] = std::max(second[c], first[c] + 1);
        while (second[c] < n && open[order[second[c]]] == 0)
            ++second[c];
        const int near = order[first[c]];
        const int next = second[c] < n ? order[second[c]] : -1;
        dNear[c] = table.distance(c, near);
        dSecond[c] = next >= 0 ? table.distance(c, next) : FarAway;
        watch(2 * c, near);
        watch(2 * c + 1, next);
        loss[near] += table.weight[c] * (dSecond[c] - dNear[c]);
    };
    for (const int c : table.clients)
        settle(c);

    // A tournament over the open points, each entered with the key loss * 2^16 + 65535 - j so
    // that the least key is the point whose closing costs least, the later on ties; every
    // inner node holds the least key of its two.
    int leaves = 1;
    while (leaves < n)
        leaves *= 2;
    constexpr std::int64_t Closed = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> least(2 * static_cast<std::size_t>(leaves), Closed);
    const auto replay = [&](int point) {
        int node = leaves + point;
        least[node] = open[point] != 0 ? loss[point] << 16 | (0xFFFF - point) : Closed;
        for (node /= 2; node >= 1; node /= 2)
            least[node] = std::min(least[2 * node], least[2 * node + 1]);
    };
    for (int j = 0; j < n; ++j)
        least[leaves + j] = loss[j] << 16 | (0xFFFF - j);
    for (int node = leaves - 1; node >= 1; --node)
        least[node] = std::min(least[2 * node], least[2 * node + 1]);

    budget.spend(140 * static_cast<std::int64_t>(table.clients.size()) + 12 * n);
    std::vector<int> moved;
    for (int left = n; left > table.medians; --left) {
        const int drop = 0xFFFF - static_cast<int>(least[1] & 0xFFFF);
        open[drop] = 0;
        replay(drop);
        moved.clear();
        for (int entry = head[drop]; entry >= 0; entry = next[entry])
            moved.push_back(entry / 2);
        budget.spend(140 * static_cast<std::int64_t>(moved.size()) + 60);
        for (const int c : moved) {
            const int old = table.nearestOf(c)[first[c]];
            loss[old] -= table.weight[c] * (dSecond[c] - dNear[c]);
            settle(c);
            replay(old);
            replay(table.nearestOf(c)[first[c]]);
        }
    }
    return open;
}

std::vector<char> GreedyAdd(const Table &table, StepBudget &budget)
{
    const int n = table.points;
    std::vector<char> open(n, 0);
    // The first median serves all clients at the least cost.
    int next = 0;
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    for (int j = 0; j < n; ++j) {
        if (const std::int64_t cost = table.servingCost(j); cost < least) {
            least = cost;
            next = j;
        }
    }
    budget.spend(static_cast<std::int64_t>(n) * n / 4);
    open[next] = 1;

    // Then per point what it would save as the next median: over the clients nearer to it than
    // to their median, the difference. paid: per client the distance to its median; 0 for the
    // other points, which never pay.
    std::vector<std::int64_t> gain(n, 0);
    std::vector<std::uint8_t> paid(n, 0);
    // Changes the gain of every point j nearer to client c than `from` by sign x weight x
    // (from - max(d(c, j), to)): what c saves by j with its median at `from`, less what it
    // still saves with its median at `to`.
    const auto shift = [&](int c, int from, int to, int sign) {
        const std::uint16_t *order = table.nearestOf(c);
        const int *nearer = table.nearerOf(c);
        const std::int64_t w = sign * table.weight[c];
        for (int v = 0; v < from; ++v) {
            const std::int64_t change = w * (from - std::max(v, to));
            for (int k = nearer[v]; k < nearer[v + 1]; ++k)
                gain[order[k]] += change;
        }
        budget.spend(2 * from + 2 * nearer[from] + 4);
    };
    for (const int c : table.clients) {
        paid[c] = static_cast<std::uint8_t>(table.distance(c, next));
        shift(c, paid[c], 0, 1);
    }

    // The point of greatest gain (the first on ties), by four chains side by side; a chosen
    // point's gain is set far below any other, where what it still loses cannot bring it back.
    constexpr std::int64_t Chosen = std::numeric_limits<std::int64_t>::min() / 2;
    gain[next] = Chosen;
    const auto pick = [&] {
        std::int64_t most[4] = {Chosen, Chosen, Chosen, Chosen};
        int j = 0;
        for (; j + 4 <= n; j += 4) {
            for (int lane = 0; lane < 4; ++lane)
                most[lane] = std::max(most[lane], gain[j + lane]);
        }
        for (; j < n; ++j)
            most[0] = std::max(most[0], gain[j]);
        const std::int64_t best = std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
        budget.spend(n);
        return static_cast<int>(std::find(gain.begin(), gain.end(), best) - gain.begin());
    };
    for (int added = 1; added < table.medians; ++added) {
        next = pick();
        open[next] = 1;
        gain[next] = Chosen;
        const std::uint8_t *toNext = table.row(next);
        const auto serveByNext = [&](int c) {
            shift(c, paid[c], toNext[c], -1);
            paid[c] = toNext[c];
        };
        int c = 0;
#if defined(__SSE2__)
        for (; c + 16 <= n; c += 16) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(toNext + c));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&paid[c]));
            const __m128i notNearer = _mm_cmpeq_epi8(_mm_max_epu8(d, before), d);
            for (auto nearer = ~static_cast<unsigned>(_mm_movemask_epi8(notNearer)) & 0xFFFFu;
                 nearer != 0; nearer &= nearer - 1) {
                serveByNext(c + std::countr_zero(nearer));
            }
        }
#endif
        for (; c < n; ++c) {
            if (toNext[c] < paid[c])
                serveByNext(c);
        }
        budget.spend(n / 2);
    }
    return open;
}

SwapSearch::SwapSearch(const Table &table, const std::vector<char> &isMedian, StepBudget &budget)
    : table_(&table)
    , slotOf_(table.points, -1)
    , near_(table.points, 0)
    , second_(table.points, 0)
    , dNear_(table.points, 0)
    , dSecond_(table.points, 0) // so that a point of weight 0 never takes part
{
    for (int j = 0; j < table.points; ++j) {
        if (isMedian[j] != 0) {
            slotOf_[j] = static_cast<int>(median_.size());
            median_.push_back(j);
        }
    }
    loss_.resize(median_.size());
    delta_.assign(median_.size(), 0);
    touchedMark_.assign(median_.size(), 0);
    for (const int c : table.clients)
        assign(c);
    recount();
    budget.spend(2 * static_cast<std::int64_t>(table.points) + 4 * walked_);
    walked_ = 0;
}

std::vector<char> SwapSearch::isMedian() const
{
    std::vector<char> result(table_->points, 0);
    for (const int j : median_)
        result[j] = 1;
    return result;
}

void SwapSearch::assign(int c)
{
    // The first two medians in the client's points by distance.
    const std::uint16_t *order = table_->nearestOf(c);
    int i = 0;
    while (slotOf_[order[i]] < 0)
        ++i;
    walked_ += i + 4;
    near_[c] = slotOf_[order[i]];
    dNear_[c] = table_->distance(c, order[i]);
    findSecond(c);
}

void SwapSearch::findSecond(int c)
{
    const std::uint16_t *order = table_->nearestOf(c);
    const int n = table_->points;
    int i = 0;
    while (i < n && (slotOf_[order[i]] < 0 || slotOf_[order[i]] == near_[c]))
        ++i;
    walked_ += i + 4;
    second_[c] = i < n ? slotOf_[order[i]] : -1;
    dSecond_[c] = static_cast<std::int16_t>(i < n ? table_->distance(c, order[i]) : FarAway);
}

void SwapSearch::recount()
{
    std::fill(loss_.begin(), loss_.end(), 0);
    cost_ = 0;
    for (const int c : table_->clients) {
        loss_[near_[c]] += table_->weight[c] * (dSecond_[c] - dNear_[c]);
        cost_ += table_->weight[c] * dNear_[c];
    }
    leastLoss_ = static_cast<int>(std::min_element(loss_.begin(), loss_.end()) - loss_.begin());
}

std::int64_t SwapSearch::bestSwap(int point, int &slot, int &changed)
{
    const int n = table_->points;
    const std::uint8_t *column = table_->row(point); // distances from every point to point
    std::int64_t shared = 0;
    changed = 0;
    touched_.clear();
    // Only clients that have point nearer than their second median change anything, and only
    // ever lower the cost of giving up their own median.
    const auto weigh = [&](int c) {
        const int d = column[c];
        const int dNear = dNear_[c];
        const int dSecond = dSecond_[c];
        const std::int64_t w = table_->weight[c];
        const int s = near_[c];
        if (touchedMark_[s] == 0) {
            touchedMark_[s] = 1;
            touched_.push_back(s);
        }
        ++changed;
        // Nearer than its median: served by point whichever median goes, and its own median
        // loses nothing by going. Else it falls back on point rather than on its second median
        // if its own goes.
        shared += w * std::min(0, d - dNear);
        delta_[s] += w * (std::min(std::max(d, dNear), dSecond) - dSecond);
    };
    int c = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; c + 8 <= n; c += 8) {
        const __m128i d =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(column + c)), zero);
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&dSecond_[c]));
        // Two mask bits per client.
        auto nearer = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi16(d, second)));
        for (; nearer != 0; nearer &= nearer - 1, nearer &= nearer - 1)
            weigh(c + std::countr_zero(nearer) / 2);
    }
#endif
    for (; c < n; ++c) {
        if (column[c] < dSecond_[c])
            weigh(c);
    }
    // Untouched medians keep their loss, and the least of those is at least the least loss.
    slot = leastLoss_;
    std::int64_t best = loss_[leastLoss_];
    for (const int s : touched_) {
        const std::int64_t change = loss_[s] + delta_[s];
        if (change < best || (change == best && s < slot)) {
            best = change;
            slot = s;
        }
        delta_[s] = 0;
        touchedMark_[s] = 0;
    }
    return shared + best;
}

void SwapSearch::swapIn(int point, int slot)
{
    slotOf_[median_[slot]] = -1;
    median_[slot] = point;
    slotOf_[point] = slot;
    const std::uint8_t *column = table_->row(point);
    for (const int c : table_->clients) {
        const int d = column[c];
        const int oldNear = near_[c];
        const int oldDNear = dNear_[c];
        const int oldDSecond = dSecond_[c];
        if (oldNear == slot) {
            if (d <= oldDSecond) {
                dNear_[c] = d;
            } else {
                near_[c] = second_[c];
                dNear_[c] = oldDSecond;
                findSecond(c);
            }
        } else if (second_[c] == slot) {
            if (d < oldDNear) {
                second_[c] = oldNear;
                dSecond_[c] = static_cast<std::int16_t>(oldDNear);
                near_[c] = slot;
                dNear_[c] = d;
            } else {
                findSecond(c);
            }
        } else if (d < oldDNear) {
            second_[c] = oldNear;
            dSecond_[c] = static_cast<std::int16_t>(oldDNear);
            near_[c] = slot;
            dNear_[c] = d;
        } else if (d < oldDSecond) {
            second_[c] = slot;
            dSecond_[c] = static_cast<std::int16_t>(d);
        } else {
            continue; // point is no nearer than its second median: nothing changes
        }
        const std::int64_t w = table_->weight[c];
        loss_[oldNear] -= w * (oldDSecond - oldDNear);
        loss_[near_[c]] += w * (dSecond_[c] - dNear_[c]);
        cost_ += w * (dNear_[c] - oldDNear);
    }
    leastLoss_ = static_cast<int>(std::min_element(loss_.begin(), loss_.end()) - loss_.begin());
}

void SwapSearch::run(StepBudget &budget)
{
    const int n = table_->points;
    const int p = static_cast<int>(median_.size());
    if (p == n || table_->clients.empty())
        return;
    for (int point = 0, unchanged = 0; unchanged < n; point = (point + 1) % n, ++unchanged) {
        if (slotOf_[point] >= 0)
            continue;
        if (budget.spent())
            return;
        int slot = 0;
        int changed = 0;
        const std::int64_t change = bestSwap(point, slot, changed);
        budget.spend(n + 24 * changed + 4 * static_cast<std::int64_t>(touched_.size()) + 20);
        if (change < 0) {
            swapIn(point, slot);
            budget.spend(8 * n + 4 * walked_);
            walked_ = 0;
            unchanged = 0;
        }
    }
}

void SwapSearch::shake(int count, std::uint64_t &state, StepBudget &budget)
{
    const auto next = [&state] {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    };
    const auto p = static_cast<std::uint64_t>(median_.size());
    const auto n = static_cast<std::uint64_t>(table_->points);
    for (int k = 0; k < count; ++k) {
        int point = static_cast<int>(next() % n);
        while (slotOf_[point] >= 0)
            point = (point + 1) % table_->points;
        swapIn(point, static_cast<int>(next() % p));
        budget.spend(8 * static_cast<std::int64_t>(n) + 4 * walked_);
        walked_ = 0;
    }
}

void ShakeAndSearch(SwapSearch &best, std::int64_t floor, StepBudget &budget)
{
    constexpr int MostSwaps = 4;
    constexpr int MostFailures = 3 * MostSwaps; // three rounds of 1 to 4 swaps
    std::uint64_t state = 0x243F6A8885A308D3u;
    SwapSearch trial = best;
    for (int failures = 0; failures < MostFailures && best.cost() > floor && !budget.spent();) {
        trial = best;
        trial.shake(failures % MostSwaps + 1, state, budget);
        trial.run(budget);
        if (trial.cost() < best.cost()) {
            best = trial;
            failures = 0;
        } else {
            ++failures;
        }
    }
}

} // namespace pmedian
