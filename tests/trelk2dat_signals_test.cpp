// The built trelk2dat stopped at random moments while it replaces the NAME.dat of many sets:
// by SIGINT, SIGTERM and SIGHUP, which it turns into a clean stop between files, and by SIGKILL,
// which nothing can catch. TRELK_SIGNAL_RUNS sets the runs per signal (a few by default; a few
// hundred for a thorough check); each signal's figures are printed.

#include "test_support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int RunsPerSignal()
{
    const char *runs = std::getenv("TRELK_SIGNAL_RUNS");
    return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 8;
}

/// The arguments of unshare that run trelk2dat with /proc hidden from it (a mount namespace of
/// its own), followed by trelk2dat's own.
std::vector<std::string> WithoutProc(const std::vector<std::string> &args)
{
    std::vector<std::string> hidden{
        "-m", "--", "/bin/sh", "-c", "umount -l /proc && exec \"$0\" \"$@\"", TRELK2DAT_PATH};
    hidden.insert(hidden.end(), args.begin(), args.end());
    return hidden;
}

/// Whether trelk2dat can run with /proc hidden: that takes root, and a build whose run-time
/// checks do without /proc (AddressSanitizer does not).
bool CanRunWithoutProc()
{
    return ::geteuid() == 0 && ::access("/usr/bin/unshare", X_OK) == 0 &&
           RunProgram("/usr/bin/unshare", WithoutProc({"--version"})).status == 0;
}

} // namespace

TEST(Trelk2datSignals, AStopNeverLeavesAHalfFileAndATemporaryFileOnlyUntilTheNextWrite)
{
    constexpr int Sets = 40;
    const Bytes dat = ExampleDat();
    const Bytes old(777, 0x42);
    const std::string examples = EXAMPLES_DIR;
    TempDir dir;
    std::vector<std::string> args{"-q"};
    for (int i = 0; i < Sets; ++i) {
        const std::string base = dir / ("s" + std::to_string(i));
        for (const char *ext : {".FNT", ".SCR", ".COL"})
            WriteBytes(base + ext, ReadBytes(examples + "/scene" + ext));
        args.push_back(base + ".SCR");
    }
    const auto resetOutputs = [&] {
        for (int i = 0; i < Sets; ++i)
            WriteBytes(dir / ("s" + std::to_string(i) + ".dat"), old);
    };
    const auto temporaries = [&] {
        int count = 0;
        for (const auto &entry : fs::directory_iterator(dir.path()))
            count += entry.path().filename().string().starts_with('.');
        return count;
    };
    // The program and its arguments: as they are, or with /proc hidden from it.
    struct Way
    {
        const char *what;
        std::string program;
        std::vector<std::string> args;
    };
    std::vector<Way> ways{{"", TRELK2DAT_PATH, args}};
    if (CanRunWithoutProc())
        ways.push_back({" without /proc", "/usr/bin/unshare", WithoutProc(args)});

    std::mt19937 random(12345);
    for (const Way &way : ways) {
        // The moments of the signals spread over a whole run.
        resetOutputs();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(RunProgram(way.program, way.args).status, 0);
        const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + way.what);
            int stopped = 0, leftTemporary = 0, halfFiles = 0;
            for (int run = 0; run < RunsPerSignal(); ++run) {
                resetOutputs();
                ChildProcess child(way.program, way.args);
                std::this_thread::sleep_for(std::chrono::microseconds(
                    std::uniform_int_distribution<long>(0, whole.count())(random)));
                ::kill(child.pid(), signal);
                const RunResult result = child.wait();

                // A clean stop exits with 128 + the signal; before its handlers are in place,
                // or for SIGKILL, the signal ends it.
                const bool finished = result.status == 0;
                const bool stoppedCleanly = result.status == 128 + signal;
                const bool ended = result.signal == signal;
                EXPECT_TRUE(finished || stoppedCleanly || ended)
                    << "status " << result.status << ", signal " << result.signal << ": "
                    << result.err;
                stopped += !finished;
                for (int i = 0; i < Sets; ++i) {
                    const Bytes now = ReadBytes(dir / ("s" + std::to_string(i) + ".dat"));
                    halfFiles += now != old && now != dat;
                }
                if (temporaries() == 0)
                    continue;
                ++leftTemporary;
                // The next write of the same files removes what a killed run left.
                EXPECT_EQ(RunProgram(way.program, way.args).status, 0);
                EXPECT_EQ(temporaries(), 0);
                for (const auto &entry : fs::directory_iterator(dir.path())) {
                    if (entry.path().filename().string().starts_with('.'))
                        fs::remove(entry.path()); // so that the next run counts on its own
                }
            }
            std::cout << strsignal(signal) << way.what << ": " << RunsPerSignal() << " runs, "
                      << stopped << " stopped part way, " << leftTemporary
                      << " left a temporary file, " << halfFiles << " half-written files\n";
            EXPECT_EQ(halfFiles, 0);
            if (signal != SIGKILL) {
                EXPECT_EQ(leftTemporary, 0) << "a clean stop leaves no temporary file";
            }
        }
    }
}
