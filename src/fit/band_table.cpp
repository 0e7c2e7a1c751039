#include "fit/blur.h"
#include "fit/look_distance.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#ifdef TRELK_LOOK_X86
#include <immintrin.h>
#endif

// The table of a band: the look distances between all of its glyphs, each pair once, eight
// glyphs at a time where the processor can, then scaled to whole units.

namespace {

/// The table's distances are scaled so that the glyphs that may serve a glyph are within
/// ReachUnits for nine in ten glyphs, and cut off at TableMost, twice as far. The fit turns on
/// these distances; cutting them off nearer misleads it, and the solver is quicker on a short
/// range.
constexpr float ReachUnits = 32.0f;
constexpr int TableMost = 63;

/// The look of a band's glyphs, point by point, for the distance loop: per pixel of a glyph
/// its blurred Oklab colour and, per value that the other glyph may have there, the unblurred
/// term; each as a row over the glyphs, padded to a multiple of 8 with zeros.
struct BandLooks
{
    int stride = 0;
    std::vector<float> l, a, b;                // [pixel * stride + glyph]
    std::array<std::vector<float>, 4> sharpTo; // [value][pixel * stride + glyph]
    std::vector<std::uint8_t> value;           // [glyph * 32 + pixel]
};

/// What the distances from one glyph read of it: per pixel its blurred colour and the row of
/// unblurred terms for its value there.
struct From
{
    std::array<float, GlyphPixels> l, a, b;
    std::array<const float *, GlyphPixels> sharp;

    From(const BandLooks &looks, int glyph)
    {
        for (int px = 0; px < GlyphPixels; ++px) {
            const std::size_t at = static_cast<std::size_t>(px) * looks.stride + glyph;
            l[px] = looks.l[at];
            a[px] = looks.a[at];
            b[px] = looks.b[at];
            sharp[px] =
                looks.sharpTo[looks.value[static_cast<std::size_t>(glyph) * GlyphPixels + px]]
                    .data() +
                static_cast<std::size_t>(px) * looks.stride;
        }
    }
};

/// out[g]: the distance from glyph `from` to glyph g, for g from `first` (a multiple of 8) to
/// the stride; summed over the pixels in order.
void distancesFromPlain(const BandLooks &looks, int from, int first, float *out)
{
    const From f(looks, from);
    const std::size_t stride = static_cast<std::size_t>(looks.stride);
    for (int g = first; g < looks.stride; ++g) {
        const float *ls = looks.l.data() + g, *as = looks.a.data() + g, *bs = looks.b.data() + g;
        float sum = 0.0f;
        for (std::size_t px = 0; px < GlyphPixels; ++px) {
            const float dl = ls[px * stride] - f.l[px], da = as[px * stride] - f.a[px],
                        db = bs[px * stride] - f.b[px];
            sum += std::sqrt(dl * dl + da * da + db * db) + f.sharp[px][g];
        }
        out[g] = sum;
    }
}

#ifdef TRELK_LOOK_X86
/// distancesFrom eight glyphs at a time, from two glyphs at once: the same operations in the
/// same order for each pair of glyphs.
__attribute__((target("avx"))) void distancesFromAvx(const BandLooks &looks, const From &f,
                                                     const From &f2, int first, float *out,
                                                     float *out2)
{
    const std::size_t stride = static_cast<std::size_t>(looks.stride);
    const float *ls = looks.l.data(), *as = looks.a.data(), *bs = looks.b.data();
    for (int g = first; g < looks.stride; g += 8) {
        __m256 sum = _mm256_setzero_ps();
        __m256 sum2 = _mm256_setzero_ps();
        for (std::size_t px = 0; px < GlyphPixels; ++px) {
            const std::size_t at = px * stride + static_cast<std::size_t>(g);
            const __m256 l = _mm256_loadu_ps(ls + at);
            const __m256 a = _mm256_loadu_ps(as + at);
            const __m256 b = _mm256_loadu_ps(bs + at);
            const __m256 dl = _mm256_sub_ps(l, _mm256_set1_ps(f.l[px]));
            const __m256 da = _mm256_sub_ps(a, _mm256_set1_ps(f.a[px]));
            const __m256 db = _mm256_sub_ps(b, _mm256_set1_ps(f.b[px]));
            const __m256 square = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(dl, dl), _mm256_mul_ps(da, da)), _mm256_mul_ps(db, db));
            sum = _mm256_add_ps(
                sum, _mm256_add_ps(_mm256_sqrt_ps(square), _mm256_loadu_ps(f.sharp[px] + g)));
            const __m256 dl2 = _mm256_sub_ps(l, _mm256_set1_ps(f2.l[px]));
            const __m256 da2 = _mm256_sub_ps(a, _mm256_set1_ps(f2.a[px]));
            const __m256 db2 = _mm256_sub_ps(b, _mm256_set1_ps(f2.b[px]));
            const __m256 square2 =
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dl2, dl2), _mm256_mul_ps(da2, da2)),
                              _mm256_mul_ps(db2, db2));
            sum2 = _mm256_add_ps(
                sum2, _mm256_add_ps(_mm256_sqrt_ps(square2), _mm256_loadu_ps(f2.sharp[px] + g)));
        }
        _mm256_storeu_ps(out + g, sum);
        _mm256_storeu_ps(out2 + g, sum2);
    }
}

/// distancesFrom four glyphs at a time.
void distancesFromSse(const BandLooks &looks, const From &f, int first, float *out)
{
    const std::size_t stride = static_cast<std::size_t>(looks.stride);
    const float *ls = looks.l.data(), *as = looks.a.data(), *bs = looks.b.data();
    for (int g = first; g < looks.stride; g += 4) {
        __m128 sum = _mm_setzero_ps();
        for (std::size_t px = 0; px < GlyphPixels; ++px) {
            const std::size_t at = px * stride + static_cast<std::size_t>(g);
            const __m128 dl = _mm_sub_ps(_mm_loadu_ps(ls + at), _mm_set1_ps(f.l[px]));
            const __m128 da = _mm_sub_ps(_mm_loadu_ps(as + at), _mm_set1_ps(f.a[px]));
            const __m128 db = _mm_sub_ps(_mm_loadu_ps(bs + at), _mm_set1_ps(f.b[px]));
            const __m128 square =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(dl, dl), _mm_mul_ps(da, da)), _mm_mul_ps(db, db));
            sum = _mm_add_ps(sum, _mm_add_ps(_mm_sqrt_ps(square), _mm_loadu_ps(f.sharp[px] + g)));
        }
        _mm_storeu_ps(out + g, sum);
    }
}

#endif

/// The path that the table takes for path: Best is the quickest that can run, a forced AVX
/// that cannot run is SSE2, and a build without the vector paths takes the plain one.
LookPath tablePath(LookPath path)
{
#ifdef TRELK_LOOK_X86
    if (path == LookPath::Best || path == LookPath::Avx)
        return LookPathAvailable(LookPath::Avx) ? LookPath::Avx : LookPath::Sse2;
    return path;
#else
    (void)path;
    return LookPath::Plain;
#endif
}

/// out[g] and out2[g]: the distances from glyphs `from` and `from` + 1 to glyph g, for g from
/// `first` (a multiple of 8) to the stride; summed over the pixels in order, by path (as
/// tablePath gives it).
void distancesFrom(const BandLooks &looks, int from, int first, float *out, float *out2,
                   LookPath path)
{
#ifdef TRELK_LOOK_X86
    if (path != LookPath::Plain) {
        const From f(looks, from), f2(looks, from + 1);
        if (path == LookPath::Avx) {
            distancesFromAvx(looks, f, f2, first, out, out2);
        } else {
            distancesFromSse(looks, f, first, out);
            distancesFromSse(looks, f2, first, out2);
        }
        return;
    }
#endif
    distancesFromPlain(looks, from, first, out);
    distancesFromPlain(looks, from + 1, first, out2);
}

/// A distance in whole units of the table.
std::uint8_t toUnit(float distance, float scale)
{
    const float scaled = std::min(distance * scale, 255.0f);
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(scaled + 0.5f), 1, TableMost));
}

/// out[i]: toUnit(distances[i], scale), for count of them.
void toUnitsPlain(const float *distances, std::size_t count, float scale, std::uint8_t *out)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = toUnit(distances[i], scale);
}

/// The largest of count distances, or 0.
float largestOfPlain(const float *distances, std::size_t count)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        largest = std::max(largest, distances[i]);
    return largest;
}

#ifdef TRELK_LOOK_X86
/// toUnitsPlain sixteen at a time, where the clamp of the float to 1-63 before its truncation
/// gives the same whole numbers.
void toUnitsSse(const float *distances, std::size_t count, float scale, std::uint8_t *out)
{
    const __m128 factor = _mm_set1_ps(scale), most = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f),
                 low = _mm_set1_ps(1.0f), high = _mm_set1_ps(static_cast<float>(TableMost));
    const auto units = [&](const float *at) {
        const __m128 scaled = _mm_min_ps(_mm_mul_ps(_mm_loadu_ps(at), factor), most);
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(scaled, half), low), high));
    };
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i first = _mm_packs_epi32(units(distances + i), units(distances + i + 4));
        const __m128i second = _mm_packs_epi32(units(distances + i + 8), units(distances + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(first, second));
    }
    for (; i < count; ++i)
        out[i] = toUnit(distances[i], scale);
}

/// largestOfPlain four at a time, for distances none below 0 and none NaN.
float largestOfSse(const float *distances, std::size_t count)
{
    __m128 largest = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        largest = _mm_max_ps(largest, _mm_loadu_ps(distances + i));
    alignas(16) std::array<float, 4> lanes;
    _mm_store_ps(lanes.data(), largest);
    float most = *std::max_element(lanes.begin(), lanes.end());
    for (; i < count; ++i)
        most = std::max(most, distances[i]);
    return most;
}
#endif

/// toUnitsPlain by path.
void toUnits(const float *distances, std::size_t count, float scale, std::uint8_t *out,
             LookPath path)
{
#ifdef TRELK_LOOK_X86
    if (path != LookPath::Plain) {
        toUnitsSse(distances, count, scale, out);
        return;
    }
#endif
    toUnitsPlain(distances, count, scale, out);
}

/// largestOfPlain by path.
float largestOf(const float *distances, std::size_t count, LookPath path)
{
#ifdef TRELK_LOOK_X86
    if (path != LookPath::Plain)
        return largestOfSse(distances, count);
#endif
    return largestOfPlain(distances, count);
}

} // namespace

double GlyphLooks::fillTable(const std::uint64_t *glyphs, int n, int target, std::uint8_t *table,
                             LookPath path) const
{
    if (n <= 0)
        return 1.0;
    path = tablePath(path);
    BandLooks looks;
    looks.stride = (n + 7) / 8 * 8;
    const std::size_t size = static_cast<std::size_t>(GlyphPixels) * looks.stride;
    looks.l.assign(size, 0.0f);
    looks.a.assign(size, 0.0f);
    looks.b.assign(size, 0.0f);
    for (auto &row : looks.sharpTo)
        row.assign(size, 0.0f);
    looks.value.resize(static_cast<std::size_t>(looks.stride) * GlyphPixels); // padded with 0
    const auto blur = std::make_unique<Blur>(colours_, path);
    for (int g = 0; g < n; ++g) {
        std::uint8_t *values = &looks.value[static_cast<std::size_t>(g) * GlyphPixels];
        const std::array<std::uint8_t, GlyphPixels> glyph = GlyphValues(glyphs[g]);
        std::copy(glyph.begin(), glyph.end(), values);
        std::array<Channels, GlyphPixels> blurred;
        blur->glyph(values, blurred.data());
        for (int px = 0; px < GlyphPixels; ++px) {
            const std::size_t at = static_cast<std::size_t>(px) * looks.stride + g;
            looks.l[at] = blurred[px][0];
            looks.a[at] = blurred[px][1];
            looks.b[at] = blurred[px][2];
            for (int v = 0; v < 4; ++v)
                looks.sharpTo[v][at] = colours_.sharp(v, values[px]);
        }
    }

    std::vector<float> distances(static_cast<std::size_t>(n) * n, 0.0f);
    std::vector<float> acc(2 * static_cast<std::size_t>(looks.stride));
    for (int pair = 0; pair < n; pair += 2) {
        distancesFrom(looks, pair, pair / 8 * 8, acc.data(), acc.data() + looks.stride, path);
        for (int a = pair; a < std::min(n, pair + 2); ++a) {
            const float *from = acc.data() + (a - pair) * looks.stride;
            std::copy(from + a + 1, from + n, &distances[static_cast<std::size_t>(a) * n + a + 1]);
        }
    }
    // The other half, block by block so that the rows written stay in the cache.
    constexpr int Block = 16;
    for (int top = 0; top < n; top += Block) {
        for (int left = top; left < n; left += Block) {
            for (int a = top; a < std::min(n, top + Block); ++a) {
                for (int b = std::max(left, a + 1); b < std::min(n, left + Block); ++b) {
                    distances[static_cast<std::size_t>(b) * n + a] =
                        distances[static_cast<std::size_t>(a) * n + b];
                }
            }
        }
    }
    const float largest = largestOf(distances.data(), distances.size(), path);
    // With target medians, a glyph is mostly served within its nearest n / target others:
    // those distances keep the whole range, nine in ten glyphs' of them uncut.
    float scale = largest > 0.0f ? TableMost / largest : 1.0f;
    const int reach = std::min(n - 1, (n + target - 1) / std::max(1, target) + 1);
    if (reach >= 1) {
        // Every fourth glyph of a large band tells it well enough.
        const int every = n >= 64 ? 4 : 1;
        std::vector<float> row(static_cast<std::size_t>(n));
        std::vector<float> far;
        for (int a = 0; a < n; a += every) {
            std::copy_n(&distances[static_cast<std::size_t>(a) * n], n, row.begin());
            std::nth_element(row.begin(), row.begin() + reach, row.end()); // row[a] = 0 first
            far.push_back(row[static_cast<std::size_t>(reach)]);
        }
        const auto tenth = far.begin() + static_cast<std::ptrdiff_t>((far.size() - 1) * 9 / 10);
        std::nth_element(far.begin(), tenth, far.end());
        if (*tenth > 0.0f)
            scale = std::max(scale, ReachUnits / *tenth);
    }
    for (int a = 0; a < n; ++a) {
        const std::size_t row = static_cast<std::size_t>(a) * n;
        toUnits(&distances[row], static_cast<std::size_t>(n), scale, table + row, path);
        table[row + a] = 0;
    }
    return LookScale / scale;
}
