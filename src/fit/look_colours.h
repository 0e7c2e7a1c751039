#pragma once

#include "graphics/colour.h"

#include <array>
#include <cstdint>

// The colour arithmetic of the look: the four display colours in linear light, their mixes
// and the Oklab colours that the look compares (see look_distance.h).

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
/// The build has the x86-64 vector paths of the look (LookPath::Avx and LookPath::Sse2).
#define TRELK_LOOK_X86 1
#endif

/// The colours in which the pixel values 0-3 are shown: RGB(r, g, b), no system colours.
using DisplayColours = std::array<TColor, 4>;

/// The colours of the window's colour boxes as it starts.
constexpr DisplayColours DefaultDisplayColours = {clBlue, clBlack, clWhite, clRed};

/// The ways of working out the look's arithmetic, which all give the same numbers: the best
/// that the processor has, or one forced (AVX, SSE2 or plain arithmetic). The plain one is
/// the reference that the others are held to.
enum class LookPath : std::uint8_t { Best, Avx, Sse2, Plain };

/// Whether path can run on this processor and build.
bool LookPathAvailable(LookPath path);

/// Three channels of a colour: the cone responses of Oklab (before their cube roots), or the
/// Oklab colour itself (L, a, b).
using Channels = std::array<float, 3>;

/// The Oklab distance of two colours.
float OklabDistance(const Channels &a, const Channels &b);

/// The display colours as the look weighs them.
class LookColours
{
public:
    explicit LookColours(const DisplayColours &colours);

    /// The colour of a mix of the four values in Oklab: the weight of value v in byte v of
    /// weights, the weights summing to 64; their cone responses are mixed in linear light.
    /// Plain arithmetic on the Plain path, the same operations on three lanes at once on the
    /// others.
    Channels mixed(std::uint32_t weights, LookPath path = LookPath::Best) const;

    /// The term of the unblurred pixels for values v and w: their Oklab distance, weighed.
    float sharp(int v, int w) const { return sharp_[v][w]; }

private:
    Channels mixedPlain(std::uint32_t weights) const;
#ifdef TRELK_LOOK_X86
    Channels mixedLanes(std::uint32_t weights) const;
#endif

    std::array<Channels, 4> lms_{};                           // per value: its cone responses
    alignas(16) std::array<std::array<float, 4>, 4> lanes_{}; // lms_, a lane per channel
    std::array<std::array<float, 4>, 4> sharp_{};
};
