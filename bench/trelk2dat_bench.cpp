// trelk2dat converting 1,000 export sets in one run, against floor_copy on the same sets: the
// same reads and writes with the same system calls for the files' safety, and no computing.
// Both are started as processes, in turn within every iteration, so that a change of the
// machine's pace between them shows in both. Likewise trelk2dat --fit against trelk2dat.
//
// The sets are written below the system's temporary folder; TMPDIR chooses another one, such
// as a tmpfs, to see the programs without the disk's file system.

#include "sample_sets.h"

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

/// SetCount sets of one kind in a scratch folder.
struct ThousandSets
{
    ScratchFolder folder;
    std::vector<std::string> fonts;
    /// Empty when every set was written.
    std::string error;

    explicit ThousandSets(SetKind kind)
    {
        if (folder.path().empty())
            error = "cannot make a scratch folder";
        else
            fonts = WriteSets(kind, SetCount, folder.path(), error);
    }
};

/// Made on first use, so that running other benchmarks alone does not write them.
ThousandSets &Sets(SetKind kind)
{
    static ThousandSets mixed(SetKind::Mixed);
    static ThousandSets worst(SetKind::Worst);
    return kind == SetKind::Mixed ? mixed : worst;
}

/// Runs program with options and then every set's font file as its arguments, its output
/// thrown away. Returns an empty string, or what went wrong.
std::string runOver(const ThousandSets &sets, std::vector<std::string> arguments)
{
    arguments.insert(arguments.end(), sets.fonts.begin(), sets.fonts.end());
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return "cannot start " + arguments[0] + ": " + std::strerror(error);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return "cannot wait for " + arguments[0] + ": " + std::strerror(errno);
    }
    // trelk2dat ends with 3 when a charset passes the warning limit, as every band of the
    // worst case does.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3))
        return arguments[0] + " ended with status " + std::to_string(status);
    return {};
}

/// Removes the NAME.dat files that the last run made.
void removeOutputs(const ThousandSets &sets)
{
    for (const std::string &font : sets.fonts)
        ::unlink((font.substr(0, font.size() - 4) + ".dat").c_str());
}

enum class Outputs { Fresh, Existing };

/// Every iteration runs floor_copy and then trelk2dat over the sets; the benchmark's time is
/// trelk2dat's, and x_floor the ratio of the two programs' total times. With fresh outputs the
/// NAME.dat files are removed, untimed, before each run; otherwise each run replaces those of
/// the run before. One untimed run of each first fills the page cache.
void BM_ThousandSets(benchmark::State &state, SetKind kind, Outputs outputs)
{
    const ThousandSets &sets = Sets(kind);
    const auto floor = [&sets] { return runOver(sets, {FLOOR_COPY_PATH}); };
    const auto trelk2dat = [&sets] { return runOver(sets, {TRELK2DAT_PATH, "-q"}); };
    std::string error = sets.error;
    if (error.empty())
        error = floor();
    if (error.empty())
        error = trelk2dat();
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }

    const auto timed = [&](const auto &run, double &total) {
        if (outputs == Outputs::Fresh) {
            state.PauseTiming();
            removeOutputs(sets);
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        error = run();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += seconds;
        return seconds;
    };
    double floorTotal = 0;
    double trelk2datTotal = 0;
    for (auto _ : state) {
        timed(floor, floorTotal);
        const double seconds = error.empty() ? timed(trelk2dat, trelk2datTotal) : 0;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }

    const double runs = static_cast<double>(state.iterations());
    state.counters["per_set_us"] = trelk2datTotal / runs / SetCount * 1e6;
    state.counters["floor_per_set_us"] = floorTotal / runs / SetCount * 1e6;
    state.counters["x_floor"] = trelk2datTotal / floorTotal;
}

/// Every iteration runs trelk2dat and then trelk2dat --fit over the sets, each replacing the
/// NAME.dat files of the run before; the benchmark's time is that of --fit, and x_plain the
/// ratio of the two programs' total times.
void BM_FitThousandSets(benchmark::State &state, SetKind kind)
{
    const ThousandSets &sets = Sets(kind);
    const auto plain = [&sets] { return runOver(sets, {TRELK2DAT_PATH, "-q"}); };
    const auto fit = [&sets] { return runOver(sets, {TRELK2DAT_PATH, "-q", "--fit"}); };
    std::string error = sets.error;
    if (error.empty())
        error = plain();
    if (error.empty())
        error = fit();
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }

    const auto timed = [&](const auto &run, double &total) {
        const auto start = std::chrono::steady_clock::now();
        error = run();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += seconds;
        return seconds;
    };
    double plainTotal = 0;
    double fitTotal = 0;
    for (auto _ : state) {
        timed(plain, plainTotal);
        const double seconds = error.empty() ? timed(fit, fitTotal) : 0;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }

    const double runs = static_cast<double>(state.iterations());
    state.counters["per_set_us"] = fitTotal / runs / SetCount * 1e6;
    state.counters["plain_per_set_us"] = plainTotal / runs / SetCount * 1e6;
    state.counters["x_plain"] = fitTotal / plainTotal;
}

// The work happens in child processes and the file system: the times are the wall clock's.
BENCHMARK_CAPTURE(BM_ThousandSets, mixed_fresh, SetKind::Mixed, Outputs::Fresh)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_ThousandSets, mixed_existing, SetKind::Mixed, Outputs::Existing)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_ThousandSets, worst_fresh, SetKind::Worst, Outputs::Fresh)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_ThousandSets, worst_existing, SetKind::Worst, Outputs::Existing)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_FitThousandSets, mixed, SetKind::Mixed)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
