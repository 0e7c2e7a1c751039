#include "app/mark_colours.h"

#include <algorithm>
#include <array>

namespace {

/// Candidates in the order of preference.
constexpr std::array<TColor, 10> Candidates = {
    RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 128, 0), RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(255, 0, 0),   RGB(0, 0, 255),   RGB(128, 0, 255), RGB(0, 0, 0),   RGB(255, 255, 255),
};

int distanceSquared(TColor a, TColor b)
{
    const int red = (a & 0xFF) - (b & 0xFF);
    const int green = (a >> 8 & 0xFF) - (b >> 8 & 0xFF);
    const int blue = (a >> 16 & 0xFF) - (b >> 16 & 0xFF);
    return red * red + green * green + blue * blue;
}

} // namespace

TColor MarkColour(std::initializer_list<TColor> avoid, int nth)
{
    // Candidates far enough from every colour to avoid to be told apart at a glance keep
    // their order of preference; the others follow, the farthest first.
    constexpr int farEnough = 3 * 80 * 80;
    struct Ranked
    {
        TColor colour;
        int clearance;
    };
    std::array<Ranked, Candidates.size()> ranked{};
    for (std::size_t i = 0; i < Candidates.size(); ++i) {
        int nearest = farEnough;
        for (const TColor colour : avoid)
            nearest = std::min(nearest, distanceSquared(Candidates[i], ColorToRGB(colour)));
        ranked[i] = {Candidates[i], nearest};
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked &a, const Ranked &b) { return a.clearance > b.clearance; });
    const auto index = static_cast<std::size_t>(std::clamp(nth, 0, int(Candidates.size()) - 1));
    return ranked[index].colour;
}
