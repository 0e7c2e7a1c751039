#include "fit/look_distance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TRELK_LOOK_X86 1
#endif

namespace {

// The blur: [1 2 1] across a row, whose pixels are twice as wide as tall, and [1 4 6 4 1] down
// a column; about one screen pixel either way, and both take out a pattern that alternates
// pixel by pixel. The weights sum to 64.
constexpr std::array<int, 3> Across = {1, 2, 1};
constexpr std::array<int, 5> Down = {1, 4, 6, 4, 1};
constexpr float KernelSum = 64.0f;
/// How far the blur reaches: pixels left and right, rows up and down.
constexpr int ReachAcross = static_cast<int>(Across.size()) / 2;
constexpr int ReachDown = static_cast<int>(Down.size()) / 2;

/// How much the unblurred pixels count beside the blurred ones.
constexpr float SharpWeight = 0.25f;
/// The table of a band: its distances scaled so that the glyphs that may serve a glyph are
/// within ReachUnits for nine in ten glyphs, and cut off at TableMost, twice as far. The fit
/// turns on these distances; cutting them off nearer misleads it, and the solver is quicker
/// on a short range.
constexpr float ReachUnits = 32.0f;
constexpr int TableMost = 63;
/// Look difference per unit of Oklab distance.
constexpr float LookScale = 100.0f;

constexpr int GlyphPixels = 32; // 4 x 8 values a glyph
constexpr int PictureWidth = ScreenColumns * 4;
constexpr int PictureHeight = ScreenRows * 8;

float decode(int channel)
{
    const double c = channel / 255.0;
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

/// Linear sRGB to the cone responses of Oklab (before their cube roots).
std::array<float, 3> coneResponse(TColor colour)
{
    const float r = decode(colour & 0xFF);
    const float g = decode(colour >> 8 & 0xFF);
    const float b = decode(colour >> 16 & 0xFF);
    return {0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b,
            0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b,
            0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b};
}

/// The cube root by a first guess from the float's bits (within 5 %) and two Newton steps
/// (within 0.001 %): plain arithmetic, so the same on every machine, and quicker than the
/// library's.
float cubeRoot(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = bits / 3 + 709921077u;
    float y;
    std::memcpy(&y, &bits, sizeof y);
    for (int i = 0; i < 2; ++i)
        y = (2.0f * y + x / (y * y)) * (1.0f / 3.0f);
    return y;
}

std::array<float, 3> oklabOf(const std::array<float, 3> &lms)
{
    const float l = cubeRoot(lms[0]);
    const float m = cubeRoot(lms[1]);
    const float s = cubeRoot(lms[2]);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

float oklabDistance(const std::array<float, 3> &a, const std::array<float, 3> &b)
{
    const float dl = a[0] - b[0];
    const float da = a[1] - b[1];
    const float db = a[2] - b[2];
    return std::sqrt(dl * dl + da * da + db * db);
}

/// Value of pixel (x 0-3, y 0-7) of a glyph; bits 7-6 of a row are its leftmost pixel.
int valueAt(std::uint64_t glyph, int x, int y)
{
    return static_cast<int>(glyph >> (8 * y + 6 - 2 * x) & 3);
}

/// The mix of values that the blur takes in at (x, y) of a picture of width x height values,
/// row by row, its edge pixels standing in for those beyond: the weight of value v in byte v.
std::uint32_t mixAround(const std::uint8_t *values, int width, int height, int x, int y)
{
    std::uint32_t weights = 0;
    for (int dy = -ReachDown; dy <= ReachDown; ++dy) {
        const std::uint8_t *row = values + std::clamp(y + dy, 0, height - 1) * width;
        for (int dx = -ReachAcross; dx <= ReachAcross; ++dx) {
            weights += static_cast<std::uint32_t>(Down[dy + ReachDown] * Across[dx + ReachAcross])
                       << 8 * row[std::clamp(x + dx, 0, width - 1)];
        }
    }
    return weights;
}

/// The pixels whose blur reaches into the cell of screen index p (rows 0-29), clipped to the
/// picture: columns left to right and rows top to bottom, inclusive.
struct CellReach
{
    explicit CellReach(int p)
        : left(std::max(0, p % ScreenColumns * 4 - ReachAcross))
        , right(std::min(PictureWidth - 1, p % ScreenColumns * 4 + 3 + ReachAcross))
        , top(std::max(0, p / ScreenColumns * 8 - ReachDown))
        , bottom(std::min(PictureHeight - 1, p / ScreenColumns * 8 + 7 + ReachDown))
    {}
    int left, right, top, bottom;
};

/// Writes the values of glyph into the cell of screen index p of a picture of values.
void paintCell(std::uint8_t *values, int p, std::uint64_t glyph)
{
    const int left = p % ScreenColumns * 4, top = p / ScreenColumns * 8;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x) {
            values[static_cast<std::size_t>(top + y) * PictureWidth + left + x] =
                static_cast<std::uint8_t>(valueAt(glyph, x, y));
        }
    }
}

/// The blurred colours of pictures of pixel values, in Oklab. A blurred colour depends only on
/// how much of each value its neighbourhood holds, its mix: the weight of value v in byte v of
/// a word (each at most 64). In a picture few mixes are different, so their colours are kept
/// in a small table by mix.
class Blur
{
public:
    explicit Blur(const std::array<std::array<float, 3>, 4> &lms)
        : lms_(lms)
    {
        for (int v = 0; v < 4; ++v)
            std::copy(lms[v].begin(), lms[v].end(), lanes_[v].begin());
    }

    /// The blurred colour at (x, y) of a picture of width x height values, row by row, its
    /// edge pixels standing in for those beyond.
    const std::array<float, 3> &at(const std::uint8_t *values, int width, int height, int x, int y)
    {
        return mix(mixAround(values, width, height, x, y));
    }

    /// The blurred colours of a glyph's 32 pixels (4 x 8 values, row by row), its edge pixels
    /// standing in for those beyond: across each row, then down each column.
    void glyph(const std::uint8_t *values, std::array<float, 3> *out)
    {
        std::array<std::uint32_t, GlyphPixels> across;
        for (int y = 0; y < 8; ++y) {
            const std::uint8_t *row = values + y * 4;
            std::array<std::uint32_t, 4> one;
            for (int x = 0; x < 4; ++x)
                one[x] = 1u << 8 * row[x];
            std::uint32_t *line = &across[static_cast<std::size_t>(y) * 4];
            line[0] = 3 * one[0] + one[1];
            line[1] = one[0] + 2 * one[1] + one[2];
            line[2] = one[1] + 2 * one[2] + one[3];
            line[3] = one[2] + 3 * one[3];
        }
        for (int y = 0; y < 8; ++y) {
            std::array<const std::uint32_t *, 5> rows;
            for (int dy = -2; dy <= 2; ++dy)
                rows[dy + 2] = &across[static_cast<std::size_t>(std::clamp(y + dy, 0, 7)) * 4];
            for (int x = 0; x < 4; ++x) {
                const std::uint32_t weights =
                    rows[0][x] + 4 * rows[1][x] + 6 * rows[2][x] + 4 * rows[3][x] + rows[4][x];
                out[y * 4 + x] = mix(weights);
            }
        }
    }

    /// The blurred colour of a mix: the weight of value v in byte v (the weights sum to 64).
    const std::array<float, 3> &mix(std::uint32_t weights)
    {
        const auto slot = static_cast<std::size_t>((weights * 2654435761u) >> (32 - SlotBits));
        if (key_[slot] != weights) { // no mix is 0: its weights sum to 64
            key_[slot] = weights;
            colour_[slot] = colourOf(weights);
        }
        return colour_[slot];
    }

private:
#ifndef TRELK_LOOK_X86
    std::array<float, 3> colourOf(std::uint32_t weights) const
    {
        std::array<float, 3> mixed{};
        for (int v = 0; v < 4; ++v) {
            const auto weight = static_cast<float>(weights >> 8 * v & 0xFF);
            for (int c = 0; c < 3; ++c)
                mixed[c] += weight * lms_[v][c];
        }
        for (float &c : mixed)
            c /= KernelSum;
        return oklabOf(mixed);
    }
#else
    /// The same operations as above on the three channels at once, one lane each.
    std::array<float, 3> colourOf(std::uint32_t weights) const
    {
        __m128 mixed = _mm_setzero_ps();
        for (int v = 0; v < 4; ++v) {
            const __m128 weight = _mm_set1_ps(static_cast<float>(weights >> 8 * v & 0xFF));
            mixed = _mm_add_ps(mixed, _mm_mul_ps(weight, _mm_load_ps(lanes_[v].data())));
        }
        mixed = _mm_div_ps(mixed, _mm_set1_ps(KernelSum));
        // cubeRoot on each lane
        alignas(16) std::array<std::uint32_t, 4> bits;
        _mm_store_si128(reinterpret_cast<__m128i *>(bits.data()), _mm_castps_si128(mixed));
        for (std::uint32_t &b : bits)
            b = b / 3 + 709921077u;
        __m128 y = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(bits.data())));
        for (int i = 0; i < 2; ++i) {
            y = _mm_mul_ps(
                _mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.0f), y), _mm_div_ps(mixed, _mm_mul_ps(y, y))),
                _mm_set1_ps(1.0f / 3.0f));
        }
        y = _mm_and_ps(y, _mm_cmpgt_ps(mixed, _mm_setzero_ps()));
        // oklabOf, its subtractions as additions of the negated terms
        const __m128 l = _mm_shuffle_ps(y, y, 0x00);
        const __m128 m = _mm_shuffle_ps(y, y, 0x55);
        const __m128 s = _mm_shuffle_ps(y, y, 0xAA);
        const __m128 lab = _mm_add_ps(
            _mm_add_ps(
                _mm_mul_ps(_mm_setr_ps(0.2104542553f, 1.9779984951f, 0.0259040371f, 0.0f), l),
                _mm_mul_ps(_mm_setr_ps(0.7936177850f, -2.4285922050f, 0.7827717662f, 0.0f), m)),
            _mm_mul_ps(_mm_setr_ps(-0.0040720468f, 0.4505937099f, -0.8086757660f, 0.0f), s));
        alignas(16) std::array<float, 4> out;
        _mm_store_ps(out.data(), lab);
        return {out[0], out[1], out[2]};
    }
#endif

    static constexpr int SlotBits = 14;
    static constexpr std::size_t Slots = std::size_t{1} << SlotBits;
    [[maybe_unused]] std::array<std::array<float, 3>, 4> lms_; // read by the portable path
    alignas(16) std::array<std::array<float, 4>, 4> lanes_{};  // lms_, a lane per channel
    std::array<std::uint32_t, Slots> key_{};
    std::array<std::array<float, 3>, Slots> colour_;
};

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

#ifndef TRELK_LOOK_X86
/// out[g] and out2[g]: the distances from glyphs `from` and `from` + 1 to glyph g.
void distancesFrom(const BandLooks &looks, int from, int first, float *out, float *out2, LookPath)
{
    distancesFromPlain(looks, from, first, out);
    distancesFromPlain(looks, from + 1, first, out2);
}
#else
const bool HasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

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

/// out[g] and out2[g]: the distances from glyphs `from` and `from` + 1 to glyph g, for g from
/// `first` (a multiple of 8) to the stride; summed over the pixels in order, by path.
void distancesFrom(const BandLooks &looks, int from, int first, float *out, float *out2,
                   LookPath path)
{
    if (path == LookPath::Plain) {
        distancesFromPlain(looks, from, first, out);
        distancesFromPlain(looks, from + 1, first, out2);
        return;
    }
    const From f(looks, from), f2(looks, from + 1);
    if (HasAvx && (path == LookPath::Best || path == LookPath::Avx)) {
        distancesFromAvx(looks, f, f2, first, out, out2);
    } else {
        distancesFromSse(looks, f, first, out);
        distancesFromSse(looks, f2, first, out2);
    }
}
#endif

/// A distance in whole units of the table.
std::uint8_t toUnit(float distance, float scale)
{
    const float scaled = std::min(distance * scale, 255.0f);
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(scaled + 0.5f), 1, TableMost));
}

#ifndef TRELK_LOOK_X86
/// out[i]: toUnit(distances[i], scale), for count of them.
void toUnits(const float *distances, std::size_t count, float scale, std::uint8_t *out)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = toUnit(distances[i], scale);
}

/// The largest of count distances, or 0.
float largestOf(const float *distances, std::size_t count)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        largest = std::max(largest, distances[i]);
    return largest;
}
#else
/// out[i]: toUnit(distances[i], scale), for count of them; sixteen at a time, where the clamp
/// of the float to 1-63 before its truncation gives the same whole numbers.
void toUnits(const float *distances, std::size_t count, float scale, std::uint8_t *out)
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

/// The largest of count distances (none below 0, none NaN), or 0.
float largestOf(const float *distances, std::size_t count)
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

} // namespace

GlyphLooks::GlyphLooks(const DisplayColours &colours)
{
    for (int v = 0; v < 4; ++v) {
        lms_[v] = coneResponse(colours[v]);
        oklab_[v] = oklabOf(lms_[v]);
    }
    for (int v = 0; v < 4; ++v) {
        for (int w = 0; w < 4; ++w)
            sharp_[v][w] = SharpWeight * oklabDistance(oklab_[v], oklab_[w]);
    }
}

double GlyphLooks::distance(std::uint64_t a, std::uint64_t b) const
{
    std::array<std::uint8_t, 2 * GlyphPixels> values{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x) {
            values[y * 4 + x] = static_cast<std::uint8_t>(valueAt(a, x, y));
            values[GlyphPixels + y * 4 + x] = static_cast<std::uint8_t>(valueAt(b, x, y));
        }
    }
    const auto blur = std::make_unique<Blur>(lms_);
    std::array<std::array<float, 3>, 2 * GlyphPixels> blurred;
    blur->glyph(values.data(), blurred.data());
    blur->glyph(values.data() + GlyphPixels, blurred.data() + GlyphPixels);
    float sum = 0.0f;
    for (int px = 0; px < GlyphPixels; ++px) {
        sum += oklabDistance(blurred[px], blurred[GlyphPixels + px]) +
               sharp_[values[px]][values[GlyphPixels + px]];
    }
    return LookScale * sum;
}

bool LookPathAvailable(LookPath path)
{
#ifdef TRELK_LOOK_X86
    return path != LookPath::Avx || HasAvx;
#else
    return path == LookPath::Best || path == LookPath::Plain;
#endif
}

double GlyphLooks::fillTable(const std::uint64_t *glyphs, int n, int target, std::uint8_t *table,
                             LookPath path) const
{
    if (n <= 0)
        return 1.0;
    BandLooks looks;
    looks.stride = (n + 7) / 8 * 8;
    const std::size_t size = static_cast<std::size_t>(GlyphPixels) * looks.stride;
    looks.l.assign(size, 0.0f);
    looks.a.assign(size, 0.0f);
    looks.b.assign(size, 0.0f);
    for (auto &row : looks.sharpTo)
        row.assign(size, 0.0f);
    looks.value.resize(static_cast<std::size_t>(looks.stride) * GlyphPixels); // padded with 0
    const auto blur = std::make_unique<Blur>(lms_);
    for (int g = 0; g < n; ++g) {
        std::uint8_t *values = &looks.value[static_cast<std::size_t>(g) * GlyphPixels];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 4; ++x)
                values[y * 4 + x] = static_cast<std::uint8_t>(valueAt(glyphs[g], x, y));
        }
        std::array<std::array<float, 3>, GlyphPixels> blurred;
        blur->glyph(values, blurred.data());
        for (int px = 0; px < GlyphPixels; ++px) {
            const std::size_t at = static_cast<std::size_t>(px) * looks.stride + g;
            looks.l[at] = blurred[px][0];
            looks.a[at] = blurred[px][1];
            looks.b[at] = blurred[px][2];
            for (int v = 0; v < 4; ++v)
                looks.sharpTo[v][at] = sharp_[v][values[px]];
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
    const float largest = largestOf(distances.data(), distances.size());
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
        toUnits(&distances[row], static_cast<std::size_t>(n), scale, table + row);
        table[row + a] = 0;
    }
    return LookScale / scale;
}

double LookShare(double difference)
{
    return difference / (LookScale * PictureWidth * PictureHeight) * 100.0;
}

std::array<double, BandCount> PictureLookDifference(const std::uint8_t *drawn,
                                                    const std::uint8_t *shown,
                                                    const DisplayColours &colours)
{
    std::array<std::array<float, 3>, 4> lms;
    for (int v = 0; v < 4; ++v)
        lms[v] = coneResponse(colours[v]);
    std::array<float, 4 * 4> sharp;
    for (int v = 0; v < 4; ++v) {
        for (int w = 0; w < 4; ++w)
            sharp[v * 4 + w] = SharpWeight * oklabDistance(oklabOf(lms[v]), oklabOf(lms[w]));
    }
    const auto valuesOf = [](const std::uint8_t *font, std::vector<std::uint8_t> &values) {
        values.resize(static_cast<std::size_t>(PictureWidth) * PictureHeight);
        for (int y = 0; y < PictureHeight; ++y) {
            for (int x = 0; x < PictureWidth; ++x) {
                const int p = ScreenIndex(y / 8, x / 4);
                const int byte = font[PositionGlyphOffset(p) + y % 8];
                values[static_cast<std::size_t>(y) * PictureWidth + x] =
                    static_cast<std::uint8_t>(byte >> (6 - 2 * (x % 4)) & 3);
            }
        }
    };
    std::vector<std::uint8_t> before, after;
    valuesOf(drawn, before);
    valuesOf(shown, after);
    // Only pixels whose neighbourhood holds a changed glyph can differ after the blur.
    std::vector<char> near(before.size(), 0);
    bool changed = false;
    for (int p = 0; p < ScreenFileSize; ++p) {
        if (std::memcmp(drawn + PositionGlyphOffset(p), shown + PositionGlyphOffset(p),
                        GlyphBytes) == 0)
            continue;
        changed = true;
        const CellReach reach(p);
        for (int y = reach.top; y <= reach.bottom; ++y) {
            for (int x = reach.left; x <= reach.right; ++x)
                near[static_cast<std::size_t>(y) * PictureWidth + x] = 1;
        }
    }
    std::array<double, BandCount> difference{};
    if (!changed)
        return difference;
    const auto blurBefore = std::make_unique<Blur>(lms);
    const auto blurAfter = std::make_unique<Blur>(lms);
    for (int y = 0; y < PictureHeight; ++y) {
        double sum = 0.0;
        for (int x = 0; x < PictureWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * PictureWidth + x;
            if (near[i] == 0)
                continue;
            sum += oklabDistance(blurBefore->at(before.data(), PictureWidth, PictureHeight, x, y),
                                 blurAfter->at(after.data(), PictureWidth, PictureHeight, x, y)) +
                   sharp[before[i] * 4 + after[i]];
        }
        difference[static_cast<std::size_t>(BandOf(y / 8))] += LookScale * sum;
    }
    return difference;
}

namespace {

/// Whole units of Oklab distance in one unit of Oklab: a look difference of 100 / 4096 each.
constexpr float OklabUnits = 4096.0f;

std::int32_t toOklabUnits(float value)
{
    return static_cast<std::int32_t>(std::lround(value * OklabUnits)); // exact before rounding
}

/// The square root of a whole number, rounded down: the correctly rounded root of a double is
/// the same on every machine, and below 2^52 its whole part is the whole root.
std::int64_t wholeRoot(std::int64_t square)
{
    return static_cast<std::int64_t>(std::sqrt(static_cast<double>(square)));
}

} // namespace

/// The blurred colour of each mix in whole units, worked out on first use.
struct ScreenLook::Colours
{
    explicit Colours(const std::array<std::array<float, 3>, 4> &lms)
        : blur(lms)
    {}

    const std::array<std::int32_t, 3> &of(std::uint32_t weights)
    {
        const auto slot = static_cast<std::size_t>((weights * 2654435761u) >> (32 - SlotBits));
        if (key[slot] != weights) {
            key[slot] = weights;
            const std::array<float, 3> &colour = blur.mix(weights);
            units[slot] = {toOklabUnits(colour[0]), toOklabUnits(colour[1]),
                           toOklabUnits(colour[2])};
        }
        return units[slot];
    }

    static constexpr int SlotBits = 13;
    static constexpr std::size_t Slots = std::size_t{1} << SlotBits;
    Blur blur;
    std::array<std::uint32_t, Slots> key{};
    std::array<std::array<std::int32_t, 3>, Slots> units;
};

ScreenLook::ScreenLook(const std::uint8_t *drawn, const DisplayColours &colours)
{
    std::array<std::array<float, 3>, 4> lms;
    for (int v = 0; v < 4; ++v)
        lms[v] = coneResponse(colours[v]);
    for (int v = 0; v < 4; ++v) {
        for (int w = 0; w < 4; ++w) {
            sharp_[static_cast<std::size_t>(v * 4 + w)] =
                toOklabUnits(SharpWeight * oklabDistance(oklabOf(lms[v]), oklabOf(lms[w])));
        }
    }
    colours_ = std::make_unique<Colours>(lms);
    const std::size_t pixels = static_cast<std::size_t>(PictureWidth) * PictureHeight;
    drawn_.resize(pixels);
    glyphs_.resize(ScreenFileSize);
    for (int p = 0; p < ScreenFileSize; ++p) {
        std::uint64_t glyph;
        std::memcpy(&glyph, drawn + PositionGlyphOffset(p), GlyphBytes);
        glyphs_[static_cast<std::size_t>(p)] = glyph;
        paintCell(drawn_.data(), p, glyph);
    }
    shown_ = drawn_;
    across_.resize(pixels);
    for (int y = 0; y < PictureHeight; ++y)
        acrossRow(y, 0, PictureWidth - 1);
    drawnBlur_.assign(3 * pixels, Unknown);
    difference_.assign(pixels, 0); // the screen shows the drawing
    mark_.assign(pixels, 0);
}

void ScreenLook::acrossRow(int y, int left, int right)
{
    const std::uint8_t *row = shown_.data() + static_cast<std::size_t>(y) * PictureWidth;
    std::uint32_t *out = across_.data() + static_cast<std::size_t>(y) * PictureWidth;
    for (int x = std::max(0, left); x <= std::min(PictureWidth - 1, right); ++x) {
        std::uint32_t weights = 0;
        for (int dx = -ReachAcross; dx <= ReachAcross; ++dx) {
            weights += static_cast<std::uint32_t>(Across[dx + ReachAcross])
                       << 8 * row[std::clamp(x + dx, 0, PictureWidth - 1)];
        }
        out[x] = weights;
    }
}

ScreenLook::~ScreenLook() = default;

void ScreenLook::show(int p, std::uint64_t glyph)
{
    if (p < 0 || p >= ScreenFileSize || glyphs_[static_cast<std::size_t>(p)] == glyph)
        return;
    if (trial_)
        shownBefore_.emplace_back(p, glyphs_[static_cast<std::size_t>(p)]);
    glyphs_[static_cast<std::size_t>(p)] = glyph;
    paintCell(shown_.data(), p, glyph);
    const CellReach reach(p);
    // The rows of the cell mix anew across it, and the pixels whose blur reaches into the cell
    // are to be worked out anew.
    const int top = p / ScreenColumns * 8;
    for (int y = top; y < top + 8; ++y)
        acrossRow(y, reach.left, reach.right);
    for (int y = reach.top; y <= reach.bottom; ++y) {
        for (int x = reach.left; x <= reach.right; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * PictureWidth + x;
            if (difference_[i] == Unknown)
                continue;
            if (trial_)
                known_.emplace_back(i, difference_[i]);
            difference_[i] = Unknown;
        }
    }
}

void ScreenLook::beginTrial()
{
    trial_ = true;
    shownBefore_.clear();
    known_.clear();
}

void ScreenLook::undoTrial()
{
    trial_ = false;
    for (auto shown = shownBefore_.rbegin(); shown != shownBefore_.rend(); ++shown)
        show(shown->first, shown->second);
    // The screen is as it was: so are the differences known then.
    for (auto known = known_.rbegin(); known != known_.rend(); ++known)
        difference_[known->first] = known->second;
}

void ScreenLook::keepTrial()
{
    trial_ = false;
}

std::int64_t ScreenLook::pixel(int x, int y)
{
    std::int32_t &difference = difference_[static_cast<std::size_t>(y) * PictureWidth + x];
    if (difference == Unknown)
        difference = static_cast<std::int32_t>(differenceAt(x, y));
    return difference;
}

std::int64_t ScreenLook::differenceAt(int x, int y)
{
    std::uint32_t weights = 0;
    for (int dy = -ReachDown; dy <= ReachDown; ++dy) {
        weights += static_cast<std::uint32_t>(Down[dy + ReachDown]) *
                   across_[static_cast<std::size_t>(std::clamp(y + dy, 0, PictureHeight - 1)) *
                               PictureWidth +
                           x];
    }
    const std::size_t i = static_cast<std::size_t>(y) * PictureWidth + x;
    std::int32_t *drawn = &drawnBlur_[3 * i];
    if (drawn[0] == Unknown) {
        const std::array<std::int32_t, 3> &colour =
            colours_->of(mixAround(drawn_.data(), PictureWidth, PictureHeight, x, y));
        std::copy(colour.begin(), colour.end(), drawn);
    }
    const std::array<std::int32_t, 3> &colour = colours_->of(weights);
    const std::int64_t dl = colour[0] - drawn[0], da = colour[1] - drawn[1],
                       db = colour[2] - drawn[2];
    return wholeRoot(dl * dl + da * da + db * db) +
           sharp_[static_cast<std::size_t>(drawn_[i] * 4 + shown_[i])];
}

std::int64_t ScreenLook::around(const int *positions, int count)
{
    if (++call_ == 0) { // after 2^32 calls the marks start again
        std::fill(mark_.begin(), mark_.end(), 0u);
        call_ = 1;
    }
    std::int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const int p = positions[i];
        if (p < 0 || p >= ScreenFileSize)
            continue;
        const CellReach reach(p);
        for (int y = reach.top; y <= reach.bottom; ++y) {
            for (int x = reach.left; x <= reach.right; ++x) {
                std::uint32_t &mark = mark_[static_cast<std::size_t>(y) * PictureWidth + x];
                if (mark != call_) {
                    mark = call_;
                    ++summed_;
                    sum += pixel(x, y);
                }
            }
        }
    }
    return sum;
}
