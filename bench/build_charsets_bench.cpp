// BuildCharsets alone, on the working store, for a typical picture and for the worst case; and
// the search for nearest slots in both its variants.

#include "core/glyph_dedup.h"
#include "core/nearest_slots.h"
#include "core/work_store.h"
#include "sample_sets.h"

#include <benchmark/benchmark.h>
#include <cstring>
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

namespace {

/// The nearest-slot search of a band of 256 distinct glyphs: 128 slots, 128 glyphs without one,
/// arranging the slots included.
void BM_NearestSlotKeys(benchmark::State &state,
                        SlotKeys (*search)(const std::uint8_t *, const Glyphs &, int),
                        bool (*supported)())
{
    if (!supported()) {
        state.SkipWithError("the processor lacks the instructions of this variant");
        return;
    }
    SampleSet set;
    MakePicture(Picture::WorstCase, set);
    Glyphs glyphs;
    std::memcpy(glyphs.data(), set.font.data() + 128 * GlyphBytes, sizeof glyphs); // any 128
    for (auto _ : state) {
        const SlotKeys keys = search(set.font.data(), glyphs, CharsetGlyphs);
        benchmark::DoNotOptimize(keys);
    }
    state.counters["per_glyph"] = benchmark::Counter(
        CharsetGlyphs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

bool Always()
{
    return true;
}

BENCHMARK_CAPTURE(BM_NearestSlotKeys, portable, NearestSlotKeysPortable, Always)
    ->Unit(benchmark::kMicrosecond);
#ifdef TRELK_AVX2_SEARCH
BENCHMARK_CAPTURE(BM_NearestSlotKeys, avx2, NearestSlotKeysAvx2, ProcessorHasAvx2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NearestSlotKeys, avx512, NearestSlotKeysAvx512, ProcessorHasAvx512Popcount)
    ->Unit(benchmark::kMicrosecond);
#endif

} // namespace
