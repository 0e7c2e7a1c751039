// FitFont: the example scene at a warning limit of 40, and the worst case (256 distinct glyphs
// in every band) at the default target of 86. Also the four-colour pictures that the gap
// program measures, at the default target.

#include "core/glyph_fit.h"
#include "fit_pictures.h"
#include "sample_sets.h"

#include <benchmark/benchmark.h>

namespace {

void runFit(benchmark::State &state, const FontBytes &font, int target)
{
    FitResult result;
    for (auto _ : state) {
        result = FitFont(font, target);
        benchmark::DoNotOptimize(result);
    }
    state.counters["changed_pixels"] = result.changedPixels;
    int lowerBound = 0;
    for (const BandFit &band : result.bands)
        lowerBound += band.lowerBound;
    state.counters["lower_bound"] = lowerBound;
}

void BM_FitFont(benchmark::State &state, Picture picture, int limit)
{
    SampleSet set;
    if (const std::string error = MakePicture(picture, set); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    runFit(state, set.font, FitTarget(limit, 10));
}

void BM_FitFontDrawn(benchmark::State &state, FontBytes (*draw)())
{
    runFit(state, draw(), FitTarget(86, 10));
}

FontBytes noise()
{
    return DrawNoise(1);
}

FontBytes bricks()
{
    return DrawBricks(1);
}

BENCHMARK_CAPTURE(BM_FitFont, scene_limit_40, Picture::Scene, 40)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitFont, worst_case_limit_86, Picture::WorstCase, 86)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitFontDrawn, noise_limit_86, noise)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitFontDrawn, bricks_limit_86, bricks)->Unit(benchmark::kMicrosecond);

} // namespace
