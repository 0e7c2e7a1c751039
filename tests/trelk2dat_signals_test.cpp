// The built trelk2dat stopped at random moments while it replaces the NAME.dat of many sets:
// by SIGINT, SIGTERM and SIGHUP, which it turns into a clean stop between files, and by SIGKILL,
// which nothing can catch. TRELK_SIGNAL_RUNS sets the runs per signal (a few by default; a few
// hundred for a thorough check); each signal's figures are printed. Also one stop at a chosen
// moment: while a set's files are taking their names.

#include "test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
                // The next write of the same files removes what a killed run left, an empty
                // file once it is older than a live writer's that is being made can be.
                for (const auto &entry : fs::directory_iterator(dir.path())) {
                    const timespec ago{::time(nullptr) - 60, 0};
                    const timespec times[2] = {ago, ago};
                    ::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
                }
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

TEST(Trelk2datSignals, AStopThatComesWhileASetsFilesAreWrittenEndsTheRunAfterThatSet)
{
    // The first set's NAME.dat is a FIFO whose pipe holds less than NAME.dat: the program
    // writes what fits and waits for the reader, after the fitted set's temporary files are
    // written and before any of them has its name. The stop comes then; the reader then takes
    // the rest, so that every file of the set is written.
    const std::string examples = EXAMPLES_DIR;
    const std::vector<std::string> fitted{".fitted.FNT", ".fitted.SCR", ".fitted.COL"};
    TempDir dir;
    const auto copyExample = [&](const std::string &base) {
        for (const char *ext : {".FNT", ".SCR", ".COL"})
            WriteBytes(base + ext, ReadBytes(examples + "/scene" + ext));
        return base + ".SCR";
    };
    // What the set's files are, and what is printed for it, when nothing stops the run.
    ASSERT_EQ(::mkdir((dir / "whole").c_str(), 0755), 0);
    const RunResult whole =
        RunTrelk2dat({"--fit", "--fitted-set", copyExample(dir / "whole/scene")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Bytes dat = ReadBytes(dir / "whole/scene.dat");

    const std::vector<std::string> sets{copyExample(dir / "first"), copyExample(dir / "second")};
    const std::string fifo = dir / "first.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int capacity = ::fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    ASSERT_LT(static_cast<std::size_t>(capacity), dat.size());

    ChildProcess child(TRELK2DAT_PATH, {"--fit", "--fitted-set", sets[0], sets[1]});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int queued = 0;
    while (std::chrono::steady_clock::now() < deadline &&
           (::ioctl(reader, FIONREAD, &queued) != 0 || queued < capacity))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (queued != capacity) {
        ::kill(child.pid(), SIGKILL);
        ::close(reader);
        FAIL() << "the program did not fill the pipe and wait: " << child.wait().err;
    }
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    Bytes received;
    for (;;) {
        std::uint8_t buffer[4096];
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0)
            received.insert(received.end(), buffer, buffer + n);
        else if (n == 0 || errno != EAGAIN || std::chrono::steady_clock::now() > deadline)
            break; // the writer is gone
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(reader);
    const RunResult result = child.wait();

    // The first set is written whole and reported as any other; the run stops before the next.
    EXPECT_EQ(result.status, 128 + SIGINT) << result.err;
    EXPECT_EQ(received, dat);
    for (const std::string &ext : fitted)
        EXPECT_EQ(ReadBytes(dir / ("first" + ext)), ReadBytes(dir / ("whole/scene" + ext))) << ext;
    EXPECT_EQ(result.out, fifo + whole.out.substr(whole.out.find(": used")));
    EXPECT_EQ(result.err, "trelk2dat: stopped by SIGINT; " + sets[1] + " was not converted\n");
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"first.COL", "first.FNT", "first.SCR", "first.dat",
                                        "first.fitted.COL", "first.fitted.FNT", "first.fitted.SCR",
                                        "second.COL", "second.FNT", "second.SCR", "whole"}));
}
