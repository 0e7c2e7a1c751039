// Drawing: a full preview (8,192 glyph rows, 32,768 segments), a colour change as the window
// handles it (store the colour, redraw the input preview) and the charset viewer's sheet.

#include "core/glyph_dedup.h"
#include "core/work_store.h"
#include "graphics/canvas.h"
#include "preview/charset_sheet.h"
#include "preview/screen_previews.h"
#include "sample_sets.h"

#include <benchmark/benchmark.h>

namespace {

// Reads the scene through MakePicture, then fills a fresh store by hand with its glyphs, the
// loaded flags and four colours before BuildCharsets runs. On failure the benchmark is marked as
// skipped, and the caller must return without drawing.
bool prepare(benchmark::State &state)
{
    SampleSet set;
    if (const std::string error = MakePicture(Picture::Scene, set); !error.empty()) {
        state.SkipWithError(error.c_str());
        return false;
    }
    // MakePicture leaves the scene loaded in the store, and an earlier benchmark may have changed
    // a colour or count there; the reset gives each benchmark the same start.
    Store = WorkStore{};
    Store.InputCharsets = set.font;
    Store.FontLoaded = Store.ScreenLoaded = Store.ColoursLoaded = true;
    Store.Palette = {clBlue, clBlack, clWhite, clRed};
    BuildCharsets();
    return true;
}

void BM_DrawInputScreen(benchmark::State &state)
{
    if (!prepare(state))
        return;
    // Made once outside the loop, so that only the drawing is timed.
    TCanvas canvas(256, 240);
    for (auto _ : state) {
        DrawInputScreen(canvas);
        benchmark::DoNotOptimize(canvas.Bits());
    }
    state.counters["segments"] = 32768;
}

void BM_DrawOutputScreen(benchmark::State &state)
{
    if (!prepare(state))
        return;
    TCanvas canvas(256, 240);
    for (auto _ : state) {
        DrawOutputScreen(canvas);
        benchmark::DoNotOptimize(canvas.Bits());
    }
}

void BM_ColourChange(benchmark::State &state)
{
    if (!prepare(state))
        return;
    TCanvas canvas(256, 240);
    int n = 0;
    for (auto _ : state) {
        // n is 1 in the first iteration, which stores clBlue, and 2 in the second, which stores
        // clHighlight.
        Store.Palette[0] = (++n & 1) ? clBlue : clHighlight; // a system colour every other time
        DrawInputScreen(canvas);
        benchmark::DoNotOptimize(canvas.Bits());
    }
}

void BM_DrawCharsetSheet(benchmark::State &state)
{
    if (!prepare(state))
        return;
    // Must follow prepare, whose reset of the store would undo it.
    Store.UsedCount[0] = 128;
    for (auto _ : state) {
        TCanvas sheet(SheetWidth, SheetHeight); // each viewer makes its own picture
        DrawCharsetSheet(sheet, 0);
        benchmark::DoNotOptimize(sheet.Bits());
    }
}

BENCHMARK(BM_DrawInputScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawOutputScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawCharsetSheet)->Unit(benchmark::kMicrosecond);

} // namespace
