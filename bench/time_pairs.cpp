// time_pairs: times a command against a baseline in pairs, each run a whole process, and
// prints the medians of the pairs' ratios. On a machine that other work shares, the two runs
// of a pair see about the same load, so their ratio holds where single times do not.
//
//   time_pairs [-n PAIRS] [--timeout SECONDS] [--status MAX] BASELINE COMMAND
//
// BASELINE and COMMAND are shell commands (run by /bin/sh -c). The pairs alternate which runs
// first. Printed: each pair's times, then the median ratio COMMAND / BASELINE of the CPU time
// (user + system) with its minimum and maximum, of the user time and of the wall time.
// Exits 1 where a run ends with a status above MAX (default 0: any other status is a failure;
// trelk2dat's 3, some charset over the limit, is a success for timing), by a signal, or takes
// longer than the timeout.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Times
{
    double cpu = 0;  // user + system, seconds
    double user = 0; // seconds
    double wall = 0; // seconds
};

double seconds(const timeval &time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

/// Runs command through the shell; nothing where it ends with a status above maxStatus, by a
/// signal, or outlasts timeout.
std::optional<Times> run(const std::string &command, std::chrono::seconds timeout, int maxStatus)
{
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        setpgid(0, 0); // a group of its own, so that a timeout ends all it started
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() - started > timeout) {
            kill(-child, SIGKILL);
            wait4(child, &status, 0, &usage);
            std::fprintf(stderr, "time_pairs: timed out: %s\n", command.c_str());
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) > maxStatus) {
        std::fprintf(stderr, "time_pairs: failed (status %d): %s\n",
                     WIFEXITED(status) ? WEXITSTATUS(status) : -1, command.c_str());
        return std::nullopt;
    }
    return Times{seconds(usage.ru_utime) + seconds(usage.ru_stime), seconds(usage.ru_utime), wall};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int usage()
{
    std::fprintf(
        stderr,
        "usage: time_pairs [-n PAIRS] [--timeout SECONDS] [--status MAX] BASELINE COMMAND\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int pairs = 10;
    long timeout = 600;
    int maxStatus = 0;
    std::vector<std::string> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "-n" || arg == "--timeout" || arg == "--status") && i + 1 < argc) {
            const long value = std::strtol(argv[++i], nullptr, 10);
            if (value < (arg == "--status" ? 0 : 1) || value > 100000)
                return usage();
            if (arg == "-n")
                pairs = static_cast<int>(value);
            else if (arg == "--timeout")
                timeout = value;
            else
                maxStatus = static_cast<int>(value);
        } else {
            commands.push_back(arg);
        }
    }
    if (commands.size() != 2)
        return usage();

    std::vector<double> cpu, user, wall;
    for (int pair = 0; pair < pairs; ++pair) {
        const bool baselineFirst = pair % 2 == 0;
        std::optional<Times> first =
            run(commands[baselineFirst ? 0 : 1], std::chrono::seconds(timeout), maxStatus);
        std::optional<Times> second =
            first ? run(commands[baselineFirst ? 1 : 0], std::chrono::seconds(timeout), maxStatus)
                  : std::nullopt;
        if (!first || !second)
            return 1;
        const Times &base = baselineFirst ? *first : *second;
        const Times &timed = baselineFirst ? *second : *first;
        std::printf("pair %d: baseline %.3f s CPU %.3f s wall, command %.3f s CPU %.3f s wall\n",
                    pair + 1, base.cpu, base.wall, timed.cpu, timed.wall);
        // A time too short for the clock to tell counts as one microsecond.
        const auto ratio = [](double a, double b) { return a / std::max(b, 1e-6); };
        cpu.push_back(ratio(timed.cpu, base.cpu));
        user.push_back(ratio(timed.user, base.user));
        wall.push_back(ratio(timed.wall, base.wall));
    }
    std::printf("command / baseline over %d pairs: CPU time %.3f x (%.3f-%.3f), user time %.3f x, "
                "wall time %.3f x\n",
                pairs, median(cpu), *std::min_element(cpu.begin(), cpu.end()),
                *std::max_element(cpu.begin(), cpu.end()), median(user), median(wall));
    return 0;
}
