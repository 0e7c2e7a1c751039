#include "fit/look_colours.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef TRELK_LOOK_X86
#include <immintrin.h>
#endif

namespace {

/// How much the unblurred pixels count beside the blurred ones.
constexpr float SharpWeight = 0.25f;
/// The sum of a mix's weights.
constexpr float MixWeights = 64.0f;

float decode(int channel)
{
    const double c = channel / 255.0;
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

/// Linear sRGB to the cone responses of Oklab (before their cube roots).
Channels coneResponse(TColor colour)
{
    const float r = decode(colour & 0xFF);
    const float g = decode(colour >> 8 & 0xFF);
    const float b = decode(colour >> 16 & 0xFF);
    return {0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b,
            0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b,
            0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b};
}

/// The first guess of a cube root from the float's bits: within 5 %.
constexpr std::uint32_t CubeRootGuess(std::uint32_t bits)
{
    return bits / 3 + 709921077u;
}

/// The cube root by a first guess from the float's bits and two Newton steps (within
/// 0.001 %): plain arithmetic, so the same on every machine, and quicker than the library's.
float cubeRoot(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = CubeRootGuess(bits);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    for (int i = 0; i < 2; ++i)
        y = (2.0f * y + x / (y * y)) * (1.0f / 3.0f);
    return y;
}

Channels oklabOf(const Channels &lms)
{
    const float l = cubeRoot(lms[0]);
    const float m = cubeRoot(lms[1]);
    const float s = cubeRoot(lms[2]);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

#ifdef TRELK_LOOK_X86
const bool HasAvx = [] {
    __builtin_cpu_init(); // this may run before the run-time library has looked at the processor
    return __builtin_cpu_supports("avx") != 0;
}();
#endif

} // namespace

bool LookPathAvailable(LookPath path)
{
#ifdef TRELK_LOOK_X86
    return path != LookPath::Avx || HasAvx;
#else
    return path == LookPath::Best || path == LookPath::Plain;
#endif
}

float OklabDistance(const Channels &a, const Channels &b)
{
    const float dl = a[0] - b[0];
    const float da = a[1] - b[1];
    const float db = a[2] - b[2];
    return std::sqrt(dl * dl + da * da + db * db);
}

LookColours::LookColours(const DisplayColours &colours)
{
    std::array<Channels, 4> oklab;
    for (int v = 0; v < 4; ++v) {
        lms_[v] = coneResponse(colours[v]);
        oklab[v] = oklabOf(lms_[v]);
        std::copy(lms_[v].begin(), lms_[v].end(), lanes_[v].begin());
    }
    for (int v = 0; v < 4; ++v) {
        for (int w = 0; w < 4; ++w)
            sharp_[v][w] = SharpWeight * OklabDistance(oklab[v], oklab[w]);
    }
}

Channels LookColours::mixed(std::uint32_t weights, LookPath path) const
{
#ifdef TRELK_LOOK_X86
    if (path != LookPath::Plain)
        return mixedLanes(weights);
#else
    (void)path;
#endif
    return mixedPlain(weights);
}

Channels LookColours::mixedPlain(std::uint32_t weights) const
{
    Channels mixed{};
    for (int v = 0; v < 4; ++v) {
        const auto weight = static_cast<float>(weights >> 8 * v & 0xFF);
        for (int c = 0; c < 3; ++c)
            mixed[c] += weight * lms_[v][c];
    }
    for (float &c : mixed)
        c /= MixWeights;
    return oklabOf(mixed);
}

#ifdef TRELK_LOOK_X86
/// mixedPlain on the three channels at once, one lane each: the same operations in the same
/// order, the subtractions of oklabOf as additions of the negated terms.
Channels LookColours::mixedLanes(std::uint32_t weights) const
{
    __m128 mixed = _mm_setzero_ps();
    for (int v = 0; v < 4; ++v) {
        const __m128 weight = _mm_set1_ps(static_cast<float>(weights >> 8 * v & 0xFF));
        mixed = _mm_add_ps(mixed, _mm_mul_ps(weight, _mm_load_ps(lanes_[v].data())));
    }
    mixed = _mm_div_ps(mixed, _mm_set1_ps(MixWeights));
    // cubeRoot on each lane; a lane of 0 (or the fourth, unused) gives 0
    alignas(16) std::array<std::uint32_t, 4> bits;
    _mm_store_si128(reinterpret_cast<__m128i *>(bits.data()), _mm_castps_si128(mixed));
    for (std::uint32_t &b : bits)
        b = CubeRootGuess(b);
    __m128 y = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(bits.data())));
    for (int i = 0; i < 2; ++i) {
        y = _mm_mul_ps(
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.0f), y), _mm_div_ps(mixed, _mm_mul_ps(y, y))),
            _mm_set1_ps(1.0f / 3.0f));
    }
    y = _mm_and_ps(y, _mm_cmpgt_ps(mixed, _mm_setzero_ps()));
    // oklabOf
    const __m128 l = _mm_shuffle_ps(y, y, 0x00);
    const __m128 m = _mm_shuffle_ps(y, y, 0x55);
    const __m128 s = _mm_shuffle_ps(y, y, 0xAA);
    const __m128 lab = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_setr_ps(0.2104542553f, 1.9779984951f, 0.0259040371f, 0.0f), l),
                   _mm_mul_ps(_mm_setr_ps(0.7936177850f, -2.4285922050f, 0.7827717662f, 0.0f), m)),
        _mm_mul_ps(_mm_setr_ps(-0.0040720468f, 0.4505937099f, -0.8086757660f, 0.0f), s));
    alignas(16) std::array<float, 4> out;
    _mm_store_ps(out.data(), lab);
    return {out[0], out[1], out[2]};
}
#endif
