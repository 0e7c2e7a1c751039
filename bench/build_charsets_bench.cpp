// BuildCharsets alone, on the working store, for a typical picture and for the worst case.

#include "core/glyph_dedup.h"
#include "core/work_store.h"
#include "sample_sets.h"

#include <benchmark/benchmark.h>
#include <numeric>

namespace {

void BM_BuildCharsets(benchmark::State &state, Picture picture)
{
    SampleSet set;
    if (const std::string error = MakePicture(picture, set); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    Store = WorkStore{};
    Store.InputCharsets = set.font;

    for (auto _ : state) {
        BuildCharsets();
        benchmark::ClobberMemory();
    }
    // What the picture asked of the deduplication: its distinct glyphs over the four bands.
    state.counters["distinct_glyphs"] =
        std::accumulate(Store.UsedCount.begin(), Store.UsedCount.end(), 0);
}

BENCHMARK_CAPTURE(BM_BuildCharsets, scene, Picture::Scene)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildCharsets, worst_case, Picture::WorstCase)->Unit(benchmark::kMicrosecond);

} // namespace
