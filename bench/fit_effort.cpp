// How much effort proves how many bands optimal: every band that must be fitted, of the
// pictures drawn in code and the example scene, at several warning limits (10 extra glyphs),
// fitted by pixels and by look at several efforts (search steps a band may take). Prints per
// effort and metric the bands proven optimal, the gap that is left (the cost over the lower
// bound, summed), and the time a band takes on average.
//
//     fit_effort [THOUSANDS...]   the efforts to try (default 800 8000 80000)

#include "fit/glyph_fit.h"
#include "fit_pictures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    std::vector<std::int64_t> efforts;
    for (int i = 1; i < argc; ++i)
        efforts.push_back(std::atoll(argv[i]) * 1000);
    if (efforts.empty())
        efforts = {800'000, 8'000'000, 80'000'000};
    std::vector<FitPicture> pictures = ShadedPictures();
    if (FitPicture scene = ExampleScene(); !scene.name.empty())
        pictures.push_back(scene);
    for (FitPicture &picture : FourColourPictures())
        pictures.push_back(picture);
    constexpr int Limits[] = {16, 48, 86};

    std::printf(
        "| Effort (steps a band) | Metric | Bands proven optimal | Gap left | Time a band |\n"
        "|---|---|---|---|---|\n");
    for (const std::int64_t effort : efforts) {
        for (const FitMetric metric : {FitMetric::Pixels, FitMetric::Look}) {
            int bands = 0, proven = 0;
            double gap = 0, cost = 0, seconds = 0;
            for (const FitPicture &picture : pictures) {
                for (const int limit : Limits) {
                    const FitOptions options{
                        .target = FitTarget(limit, 10), .metric = metric, .effort = effort};
                    const auto start = std::chrono::steady_clock::now();
                    const FitResult fit = FitFont(picture.font, options);
                    const std::chrono::duration<double> took =
                        std::chrono::steady_clock::now() - start;
                    int fitted = 0;
                    for (const BandFit &band : fit.bands) {
                        if (band.distinct <= options.target)
                            continue;
                        ++fitted;
                        proven += band.proven ? 1 : 0;
                        gap += band.cost - band.lowerBound;
                        cost += band.cost;
                    }
                    bands += fitted;
                    if (fitted > 0)
                        seconds += took.count();
                }
            }
            std::printf("| %lld | %s | %d of %d | %.2f %% | %.1f ms |\n",
                        static_cast<long long>(effort),
                        metric == FitMetric::Look ? "look" : "pixels", proven, bands,
                        100.0 * gap / cost, 1e3 * seconds / bands);
            std::fflush(stdout);
        }
    }
    return 0;
}
