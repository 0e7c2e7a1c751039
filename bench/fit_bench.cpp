// FitFont: the example scene at a warning limit of 40, and the worst case (256 distinct glyphs
// in every band) at the default target of 86. Also the four-colour pictures that the gap
// program measures, at the default target. Each by pixels and by look (the default).

#include "fit/glyph_fit.h"
#include "fit_pictures.h"
#include "sample_sets.h"

#include <benchmark/benchmark.h>

namespace {

// Times FitFont on fonts that are ready before the clock starts, and reports the quality of the
// fit beside its speed. The registrations at the end pass their arguments to one of two entry
// functions, which obtain a font, turn the warning limit into a target with FitTarget and hand
// both to this shared loop. The result is declared outside the loop because the counters are read
// from the last iteration's fit.
void runFit(benchmark::State &state, const FontBytes &font, int target, FitMetric metric)
{
    FitResult result;
    for (auto _ : state) {
        result = FitFont(font, {.target = target, .metric = metric});
        benchmark::DoNotOptimize(result);
    }
    state.counters["changed_pixels"] = result.changedPixels;
    // Summed over the bands, the two figures bracket the optimum: a cost of 120 over a lower bound
    // of 100 leaves at most 20 to gain.
    double cost = 0, lowerBound = 0;
    for (const BandFit &band : result.bands) {
        cost += band.cost;
        lowerBound += band.lowerBound;
    }
    state.counters["cost"] = cost;
    state.counters["lower_bound"] = lowerBound;
}

void BM_FitFont(benchmark::State &state, Picture picture, int limit, FitMetric metric)
{
    SampleSet set;
    // A picture that cannot be made ends the run here, before an empty font could be timed.
    if (const std::string error = MakePicture(picture, set); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    runFit(state, set.font, FitTarget(limit, 10), metric);
}

void BM_FitFontDrawn(benchmark::State &state, FontBytes (*draw)(), FitMetric metric)
{
    // draw() is evaluated as an argument, before runFit enters its timed loop, so drawing costs
    // nothing in the result.
    runFit(state, draw(), FitTarget(86, 10), metric);
}

// Fixes the argument of DrawNoise, since BM_FitFontDrawn takes a pointer to a function without
// parameters.
FontBytes noise()
{
    return DrawNoise(1);
}

FontBytes bricks()
{
    return DrawBricks(1);
}

constexpr FitMetric Pixels = FitMetric::Pixels;
constexpr FitMetric Look = FitMetric::Look;

BENCHMARK_CAPTURE(BM_FitFont, scene_limit_40, Picture::Scene, 40, Pixels)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitFont, scene_limit_40_look, Picture::Scene, 40, Look)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitFont, worst_case_limit_86, Picture::WorstCase, 86, Pixels)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitFont, worst_case_limit_86_look, Picture::WorstCase, 86, Look)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitFont, worst_case_limit_48, Picture::WorstCase, 48, Pixels)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitFont, worst_case_limit_48_look, Picture::WorstCase, 48, Look)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitFontDrawn, noise_limit_86, noise, Pixels)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitFontDrawn, noise_limit_86_look, noise, Look)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitFontDrawn, bricks_limit_86, bricks, Pixels)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitFontDrawn, bricks_limit_86_look, bricks, Look)
    ->Unit(benchmark::kMicrosecond);

} // namespace
