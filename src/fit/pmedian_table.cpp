/*
 * Prepares the lookup data that the p-median solver reads: the weights, the clients, and for each
 * client all points sorted by distance. The constructor does this once, in a fixed order, because
 * the size of the sorted tables depends on the greatest distance found in the clients' rows.
 * servingCost then sums weight times distance over one row, with 16-bit weights where the
 * constructor found that they fit.
 */
#include "fit/pmedian_table.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pmedian {

namespace {

// Returns the greatest byte, or 0 when count is 0. Whole blocks of 16 go through SSE2 and the last
// loop takes the rest, or everything without SSE2.
int largest(const std::uint8_t *bytes, std::size_t count)
{
    std::size_t i = 0;
    int result = 0;
#if defined(__SSE2__)
    __m128i most = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16)
        most = _mm_max_epu8(most, _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i)));
    alignas(16) std::uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), most);
    result = *std::max_element(lanes, lanes + 16);
#endif
    for (; i < count; ++i)
        result = std::max(result, int{bytes[i]});
    return result;
}

} // namespace

// Keeps a pointer into problem.distance rather than a copy, so that storage must outlive the
// table.
Table::Table(const PMedianProblem &problem, int medians)
    : points(problem.points)
    , medians(medians)
    , distance_(problem.distance.data())
{
    const auto n = static_cast<std::size_t>(points);
    weight.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        weight[i] = problem.weight[i];
        // A point of weight 0 is no client: its rows in nearest_ and nearer_ are never filled and
        // must not be read.
        if (weight[i] > 0) {
            clients.push_back(static_cast<int>(i));
            maxDistance = std::max(maxDistance, largest(row(static_cast<int>(i)), n));
        }
    }

    // These limits keep the 32-bit lanes in servingCost from overflowing: each lane adds up at
    // most 2048 / 4 = 512 products of at most 255 * 4095, about 535 million in total.
    if (points <= 2048 &&
        std::all_of(weight.begin(), weight.end(), [](std::int64_t w) { return w < 4096; })) {
        smallWeight_.assign(weight.begin(), weight.end());
    }

    // Each client's points from the nearest, by counting distances. The row is counted and
    // placed in four quarters side by side, so that the four chains of counts do not wait on
    // one another; within a distance the quarters follow each other in order.
    const auto stride = static_cast<std::size_t>(maxDistance + 2);
    nearest_ = std::make_unique_for_overwrite<std::uint16_t[]>(n * n);
    nearer_ = std::make_unique_for_overwrite<int[]>(n * stride);
    std::vector<int> place(4 * stride);
    const std::size_t quarter = n / 4;
    for (const int c : clients) {
        const std::uint8_t *distances = row(c);
        int *const count[4] = {&place[0], &place[stride], &place[2 * stride], &place[3 * stride]};
        std::fill(place.begin(), place.end(), 0);
        for (std::size_t i = 0; i < quarter; ++i) {
            ++count[0][distances[i]];
            ++count[1][distances[quarter + i]];
            ++count[2][distances[2 * quarter + i]];
            ++count[3][distances[3 * quarter + i]];
        }
        for (std::size_t j = 4 * quarter; j < n; ++j)
            ++count[3][distances[j]];
        int *nearer = &nearer_[static_cast<std::size_t>(c) * stride];
        int start = 0;
        // Turns counts into start places. Distances 0, 2, 1, 2, 1 give nearer = 0, 1, 3, 5 and the
        // order 0, 2, 4, 1, 3, so the points at distance v lie from nearer[v] up to nearer[v + 1].
        for (std::size_t v = 0; v + 1 < stride; ++v) {
            nearer[v] = start;
            for (int *part : count) {
                const int size = part[v];
                part[v] = start;
                start += size;
            }
        }
        // The extra last entry equals n, so nearer[v + 1] is valid even for the greatest distance.
        nearer[stride - 1] = start;
        std::uint16_t *order = &nearest_[static_cast<std::size_t>(c) * n];
        for (std::size_t i = 0; i < quarter; ++i) {
            order[count[0][distances[i]]++] = static_cast<std::uint16_t>(i);
            order[count[1][distances[quarter + i]]++] = static_cast<std::uint16_t>(quarter + i);
            order[count[2][distances[2 * quarter + i]]++] =
                static_cast<std::uint16_t>(2 * quarter + i);
            order[count[3][distances[3 * quarter + i]]++] =
                static_cast<std::uint16_t>(3 * quarter + i);
        }
        // The remainder follows the fourth quarter in its chain, which keeps equal distances in
        // order of index.
        for (std::size_t j = 4 * quarter; j < n; ++j)
            order[count[3][distances[j]]++] = static_cast<std::uint16_t>(j);
    }
}

std::int64_t Table::servingCost(int j) const
{
    const std::uint8_t *distances = row(j); // from j to every point, and so from every point
    std::int64_t cost = 0;
    int i = 0;
#if defined(__SSE2__)
    if (!smallWeight_.empty()) {
        // Eight products of distance and weight at once, summed in pairs into four lanes.
        const __m128i zero = _mm_setzero_si128();
        __m128i sum = zero;
        for (; i + 8 <= points; i += 8) {
            const __m128i d = _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(distances + i)), zero);
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&smallWeight_[i]));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(d, w));
        }
        alignas(16) std::int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), sum);
        cost = std::int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
    }
#endif
    // Takes the points left over from the blocks of eight, or all of them when smallWeight_ is
    // empty.
    for (; i < points; ++i)
        cost += weight[static_cast<std::size_t>(i)] * distances[i];
    return cost;
}

} // namespace pmedian
