// BuildCharsets alone, on the working store, for a typical picture and for the worst case; and
// the search for nearest slots in both its variants.

#include "core/glyph_dedup.h"
#include "core/nearest_slots.h"
#include "conversion/output_changes.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "sample_sets.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <numeric>
#include <vector>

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

/// count different sets of one kind, as a run of trelk2dat meets them; none when the example
/// scene that mixed sets start from cannot be made (the error is then reported to state).
std::vector<SampleSet> SetsInTurn(benchmark::State &state, SetKind kind, int count)
{
    SampleSet scene;
    if (kind == SetKind::Mixed) {
        if (const std::string error = MakePicture(Picture::Scene, scene); !error.empty()) {
            state.SkipWithError(error.c_str());
            return {};
        }
    }
    std::vector<SampleSet> sets;
    for (int n = 0; n < count; ++n)
        sets.push_back(kind == SetKind::Mixed ? MixedSet(n, scene)
                                              : WorstSet(static_cast<std::uint64_t>(n)));
    return sets;
}

/// BuildCharsets on 64 different sets in turn, as a run of trelk2dat meets them: one picture
/// again and again lets the processor learn its branches, which a run of new sets never does.
/// Each iteration also copies the set's font into the store (8 KiB).
void BM_BuildCharsetsInTurn(benchmark::State &state, SetKind kind)
{
    const std::vector<SampleSet> sets = SetsInTurn(state, kind, 64);
    if (sets.empty())
        return;
    Store = WorkStore{};
    std::size_t n = 0;
    for (auto _ : state) {
        Store.InputCharsets = sets[n].font;
        n = (n + 1) % sets.size();
        BuildCharsets();
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(BM_BuildCharsetsInTurn, mixed, SetKind::Mixed)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildCharsetsInTurn, worst_case, SetKind::Worst)
    ->Unit(benchmark::kMicrosecond);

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

namespace {

/// CompareWithOutput on 64 different conversions in turn (made with 10 extra glyphs), as
/// trelk2dat runs it on every set whose picture may have changed.
void BM_CompareWithOutputInTurn(benchmark::State &state, SetKind kind)
{
    const std::vector<SampleSet> sets = SetsInTurn(state, kind, 64);
    if (sets.empty())
        return;
    struct Conversion
    {
        FontBytes drawn;
        OutputFileBytes dat;
    };
    std::vector<Conversion> conversions(sets.size());
    for (std::size_t n = 0; n < conversions.size(); ++n) {
        const SampleSet &set = sets[n];
        Store = WorkStore{};
        Store.InputCharsets = set.font;
        Store.InputScreen = set.screen;
        BuildCharsets();
        FinishCharsets(10);
        AssembleOutput();
        conversions[n].drawn = set.font;
        conversions[n].dat = OutputFileContent();
    }
    std::size_t n = 0;
    for (auto _ : state) {
        const Conversion &c = conversions[n];
        n = (n + 1) % conversions.size();
        const OutputChanges changes = CompareWithOutput(c.drawn, c.drawn, c.dat, 10);
        benchmark::DoNotOptimize(changes);
    }
}

BENCHMARK_CAPTURE(BM_CompareWithOutputInTurn, mixed, SetKind::Mixed)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompareWithOutputInTurn, worst_case, SetKind::Worst)
    ->Unit(benchmark::kMicrosecond);

} // namespace
