// One whole conversion from files to file: load the three input files of a set, convert it
// and write NAME.dat, all in a scratch folder.

#include "core/input_files.h"
#include "core/output_file.h"
#include "conversion/set_conversion.h"
#include "core/work_store.h"
#include "platform/safe_write.h"
#include "sample_sets.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

void BM_ConvertSet(benchmark::State &state, Picture picture)
{
    SampleSet set;
    const ScratchFolder folder;
    std::string error = MakePicture(picture, set);
    if (error.empty() && folder.path().empty())
        error = "cannot make a scratch folder";
    if (error.empty())
        error = set.write(folder / "picture");
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string picked = folder / "picture.FNT";
    const std::string output = folder / "picture.dat";
    const MessageCatcher catcher;
    Store = WorkStore{};

    for (auto _ : state) {
        // Each conversion makes a new NAME.dat. Replacing the last one would mostly time the
        // file system: ext4, for one, starts writing a file out at once when it replaces
        // another, and the disk's pace then swamps the conversion.
        state.PauseTiming();
        ::unlink(output.c_str());
        state.ResumeTiming();
        LoadInputSet(picked, {}, {});
        if (!Store.ColoursLoaded) {
            state.SkipWithError(catcher.first().c_str());
            break;
        }
        const SetConversion conversion =
            ConvertSet(StoredSet(), Store.ExtraFont, ConversionOptions{10, {}});
        const FileResult written =
            WriteFileSafely(output, {{conversion.dat.data(), OutputFileSize}});
        if (!written.ok()) {
            error = OutputFileError(written);
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

// Much of the time goes to the file system, so the wall clock is the measure.
BENCHMARK_CAPTURE(BM_ConvertSet, scene, Picture::Scene)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ConvertSet, worst_case, Picture::WorstCase)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
