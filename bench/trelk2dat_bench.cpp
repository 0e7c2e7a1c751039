// trelk2dat converting 1,000 export sets in one run, against a plain copy of the same files:
// the file traffic that no converter of these sets can avoid.
//
// The sets are written below the system's temporary folder; TMPDIR chooses another one, such
// as a tmpfs, to see the converter without the disk's file system.

#include "core/work_store.h"
#include "sample_sets.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int SetCount = 1000;

/// SetCount different export sets, set0000 to set0999, in one scratch folder, and the command
/// line that converts them all.
struct ThousandSets
{
    ScratchFolder folder;
    /// The paths without extension.
    std::vector<std::string> bases;
    /// trelk2dat -q set0000.FNT ... set0999.FNT
    std::vector<std::string> arguments{TRELK2DAT_PATH, "-q"};
    std::vector<char *> argv;
    /// Empty when every set was written.
    std::string error;

    ThousandSets()
    {
        if (folder.path().empty()) {
            error = "cannot make a scratch folder";
            return;
        }
        for (int n = 0; n < SetCount && error.empty(); ++n) {
            const std::string number = std::to_string(n);
            bases.push_back(folder / ("set" + std::string(4 - number.size(), '0') + number));
            error = VariedSet(static_cast<std::uint64_t>(n)).write(bases.back());
            arguments.push_back(bases.back() + ".FNT");
        }
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
    }
};

/// Made on first use, so that running other benchmarks alone does not write them.
ThousandSets &Sets()
{
    static ThousandSets sets;
    return sets;
}

bool readFile(const std::string &path, Byte *buffer, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read = ::read(fd, buffer, size) == static_cast<ssize_t>(size);
    return ::close(fd) == 0 && read;
}

/// The floor: reads every set's three input files and writes its NAME.dat, of the output's
/// size, from their bytes (four charsets' worth of the font, the screen and 150 colour bytes).
/// It runs in this process, since spawning a process for it as well would charge a copy with
/// a start-up that it does not need; trelk2dat's one start-up is spread over 1,000 sets.
std::string copyAll(ThousandSets &sets)
{
    SampleSet in;
    std::array<Byte, OutputFileSize> out;
    for (const std::string &base : sets.bases) {
        if (!readFile(base + ".FNT", in.font.data(), in.font.size()) ||
            !readFile(base + ".SCR", in.screen.data(), in.screen.size()) ||
            !readFile(base + ".COL", in.colours.data(), in.colours.size()))
            return "cannot read " + base + ": " + std::strerror(errno);
        auto end = std::copy_n(in.font.data(), OutputCharsetCount * CharsetBytes, out.data());
        end = std::copy_n(in.screen.data(), ScreenFileSize, end);
        std::copy_n(in.colours.data(), ColourRowBytes, end);

        const std::string path = base + ".dat";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::write(fd, out.data(), out.size()) == OutputFileSize;
        if (fd < 0 || ::close(fd) != 0 || !written)
            return "cannot write " + path + ": " + std::strerror(errno);
    }
    return {};
}

/// trelk2dat converting every set, started as one process.
std::string convertAll(ThousandSets &sets)
{
    pid_t pid = 0;
    if (const int error =
            ::posix_spawn(&pid, sets.argv[0], nullptr, nullptr, sets.argv.data(), environ);
        error != 0)
        return "cannot start " + sets.arguments[0] + ": " + std::strerror(error);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::string("cannot wait for trelk2dat: ") + std::strerror(errno);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "trelk2dat ended with status " + std::to_string(status);
    return {};
}

/// Removes the NAME.dat files that the last pass made.
void removeOutputs(const ThousandSets &sets)
{
    for (const std::string &base : sets.bases)
        ::unlink((base + ".dat").c_str());
}

enum Method { PlainCopy, Trelk2dat };

/// The plain copy's time per set, once it has run.
double copySecondsPerSet = 0;

/// Every pass makes new NAME.dat files, as BM_ConvertSet does, the old ones being removed
/// untimed. One pass untimed first fills the page cache.
void BM_ThousandSets(benchmark::State &state, Method method)
{
    ThousandSets &sets = Sets();
    const auto pass = method == PlainCopy ? copyAll : convertAll;
    std::string error = sets.error;
    if (error.empty()) {
        removeOutputs(sets);
        error = pass(sets);
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeOutputs(sets);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        error = pass(sets);
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }

    state.counters["per_set"] = benchmark::Counter(
        SetCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double perSet = total / static_cast<double>(state.iterations() * SetCount);
    if (method == PlainCopy)
        copySecondsPerSet = perSet;
    else if (copySecondsPerSet > 0)
        state.counters["x_plain_copy"] = perSet / copySecondsPerSet;
}

// The work happens in the file system and, for trelk2dat, in the child process: the times are
// taken with the wall clock, and the CPU column shows only this process's share of a pass.
BENCHMARK_CAPTURE(BM_ThousandSets, plain_copy, PlainCopy)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_ThousandSets, trelk2dat, Trelk2dat)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
