// Temporary folders and child processes on Linux.

#include "test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this.
extern char **environ;

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // The six X are replaced in place, so mkdtemp needs a writable buffer. It makes the folder
    // with mode 0700, which is why chmod follows.
    std::string pattern = (fs::temp_directory_path() / "trelk-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    // Readable by every user, so that a test can drop its privileges and still get in.
    ::chmod(pattern.c_str(), 0755);
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken away write access; give it back so that everything goes.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // The rights are added before the iterator steps on, because that step opens the folder.
        // Links are left out, since the change would reach the folder they point to.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &args,
                           const RunOptions &options)
{
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> argStrings{program};
    // All strings are in place before pointers to them are taken; a later insertion could move
    // them and leave argv dangling.
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    capturesOutput_ = options.standardOutput.empty();
    timeoutSeconds_ = options.timeoutSeconds;
    const std::string outPath = capturesOutput_ ? capture_ / "stdout" : options.standardOutput;
    const std::string errPath = capture_ / "stderr";
    // With 10 inherited descriptors this is 13: 3 to 12 are opened in the child, and a limit of 77
    // leaves the program 64 more.
    const int lowest = 3 + options.inheritedDescriptors; // descriptors below stay open
    const rlimit files{static_cast<rlim_t>(lowest + 64), static_cast<rlim_t>(lowest + 64)};

    pid_ = ::fork();
    if (pid_ != 0)
        return;
    // A failed step ends the child with a number of its own, 120 to 124, or 127 when the program
    // cannot be started. It uses _exit, so that the parent's exit handlers and buffered output are
    // not run a second time. If open returns fd itself, closing it would undo the work.
    const auto openOn = [](int fd, const char *path, int flags) {
        const int opened = ::open(path, flags, 0644);
        if (opened < 0 || ::dup2(opened, fd) < 0)
            ::_exit(120);
        if (opened != fd)
            ::close(opened);
    };
    openOn(0, "/dev/null", O_RDONLY);
    openOn(1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    openOn(2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    // The limit is touched only when it is too low, and before the loop below, as descriptors at
    // or above it cannot be opened.
    rlimit current{};
    if (options.inheritedDescriptors > 0 && ::getrlimit(RLIMIT_NOFILE, &current) == 0 &&
        current.rlim_cur < files.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &files) != 0)
        ::_exit(121);
    for (int fd = 3; fd < lowest; ++fd)
        openOn(fd, "/dev/null", O_RDONLY);
    // The capture files are open by now, so their paths are taken from the old folder; a relative
    // program path is taken from the new one.
    if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0)
        ::_exit(122);
    if (options.fileSizeLimit != NoFileSizeLimit) {
        // By default this signal ends the process. Ignored, which lasts through execve, it lets
        // the write fail with an error that the program can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{static_cast<rlim_t>(options.fileSizeLimit),
                          static_cast<rlim_t>(options.fileSizeLimit)};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(123);
    }
    // The user goes last: once root's rights are given up, the groups can no longer be changed.
    // The capture files were opened before, so the child can still write to them.
    if (options.unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(124);
    ::execve(program.c_str(), argv.data(), environ);
    ::_exit(127);
}

RunResult ChildProcess::wait()
{
    RunResult result;
    int waitStatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds_);
    for (;;) {
        const pid_t ended = ::waitpid(static_cast<pid_t>(pid_), &waitStatus, WNOHANG);
        if (ended == static_cast<pid_t>(pid_) || (ended < 0 && errno != EINTR))
            break;
        // After the kill the loop goes on until waitpid has collected the child, which then shows
        // as status -1 with signal SIGKILL.
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not end within " << timeoutSeconds_ << " s";
            ::kill(static_cast<pid_t>(pid_), SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    result.signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
    readCaptured(result);
    return result;
}

namespace {

/// The first folder on the way to path that others may not enter, or empty.
std::string ClosedFolderOnTheWay(const fs::path &path)
{
    // Goes upwards from path itself to the root, which is its own parent. For /root/build/tool
    // with /root at 0700 and the rest open it returns /root. What stat cannot read counts as
    // closed.
    for (fs::path folder = fs::absolute(path);; folder = folder.parent_path()) {
        struct stat st
        {
        };
        if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return folder.string();
        if (folder == folder.parent_path())
            return {};
    }
}

/// trelk2dat, copied once into a folder that every user may enter.
struct ReachableTrelk2dat
{
    // Must stay the first member: the initialiser of program uses it, and members are made in the
    // order of their declaration.
    TempDir dir;
    std::string program = dir / fs::path(TRELK2DAT_PATH).filename().string();
    std::string whyNot;

    ReachableTrelk2dat()
    {
        if (const std::string closed = ClosedFolderOnTheWay(dir.path()); !closed.empty()) {
            whyNot = "the user nobody cannot enter " + closed;
            return;
        }
        fs::copy_file(TRELK2DAT_PATH, program);
    }
};

// Made at the first call, so runs that do not need the copy make none; its folder is removed when
// the program exits.
const ReachableTrelk2dat &ReachableCopy()
{
    static const ReachableTrelk2dat copy;
    return copy;
}

bool RunsUnprivileged(const RunOptions &options)
{
    return options.unprivileged && ::geteuid() == 0;
}

} // namespace

std::string UnprivilegedRunBlocked()
{
    return ::geteuid() == 0 ? ReachableCopy().whyNot : "only root can become the user nobody";
}

RunResult RunTrelk2dat(const std::vector<std::string> &args, const RunOptions &options)
{
    if (!RunsUnprivileged(options) || ClosedFolderOnTheWay(TRELK2DAT_PATH).empty())
        return RunProgram(TRELK2DAT_PATH, args, options);
    // Tests have to ask UnprivilegedRunBlocked first: when whyNot is set, nothing was copied to
    // this path.
    return RunProgram(ReachableCopy().program, args, options);
}

std::string MissingFileReason()
{
    return std::strerror(ENOENT);
}
