#include "test_support.h"

#include "core/glyph_dedup.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "core/set_conversion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

TempDir::TempDir()
{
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
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string &path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

std::map<std::string, std::string> Snapshot(const std::string &root)
{
    std::map<std::string, std::string> tree;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        const std::string name = path.substr(root.size() + 1);
        switch (entry.symlink_status().type()) {
        case fs::file_type::symlink:
            tree[name] = "link to " + fs::read_symlink(entry.path()).string();
            break;
        case fs::file_type::directory:
            tree[name] = "folder";
            break;
        case fs::file_type::regular: {
            const Bytes bytes = ReadBytes(path);
            tree[name] = "file " + std::string(bytes.begin(), bytes.end());
            break;
        }
        case fs::file_type::fifo:
            tree[name] = "fifo";
            break;
        case fs::file_type::character:
            tree[name] = "character device";
            break;
        case fs::file_type::block:
            tree[name] = "block device";
            break;
        default:
            tree[name] = "other";
            break;
        }
    }
    return tree;
}

std::vector<std::string> Changes(const std::map<std::string, std::string> &expected,
                                 const std::map<std::string, std::string> &actual)
{
    std::vector<std::string> changes;
    for (const auto &[name, entry] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end())
            changes.push_back(name + ": missing");
        else if (found->second != entry)
            changes.push_back(name + ": now " + found->second.substr(0, 24) + "... of " +
                              std::to_string(found->second.size()) + " bytes");
    }
    for (const auto &[name, entry] : actual) {
        if (!expected.contains(name))
            changes.push_back(name + ": new " + entry.substr(0, 6));
    }
    return changes;
}

namespace {
int fontOffset(int row, int column)
{
    return (row / 4) * CharsetBytes + (row % 4) * 256 + column * GlyphBytes;
}

int pixelOf(const std::uint8_t *glyph, int x, int y)
{
    return glyph[y % 8] >> (6 - 2 * (x % 4)) & 3;
}
} // namespace

void ExportSet::setGlyph(int row, int column, std::uint64_t glyph)
{
    std::memcpy(&font[static_cast<std::size_t>(fontOffset(row, column))], &glyph, 8);
}

std::uint64_t ExportSet::glyphAt(int row, int column) const
{
    std::uint64_t glyph;
    std::memcpy(&glyph, &font[static_cast<std::size_t>(fontOffset(row, column))], 8);
    return glyph;
}

void ExportSet::write(const std::string &base) const
{
    WriteBytes(base + ".FNT", font);
    WriteBytes(base + ".SCR", screen);
    WriteBytes(base + ".COL", colours);
}

Bytes ExampleDat()
{
    const std::string base = std::string(EXAMPLES_DIR) + "/scene";
    const auto read = [&](const char *extension, auto bytes) {
        const Bytes file = ReadBytes(base + extension);
        EXPECT_EQ(file.size(), bytes.size()) << extension;
        std::copy_n(file.begin(), std::min(file.size(), bytes.size()), bytes.begin());
        return bytes;
    };
    const ExportSetBytes set{read(".FNT", FontBytes{}), read(".SCR", ScreenBytes{}),
                             read(".COL", ColourBytes{})};
    const SetConversion conversion = ConvertSet(set, ExtraFontBytes{}, ConversionOptions{});
    return Bytes(conversion.dat.begin(), conversion.dat.end());
}

std::uint64_t NumberedGlyph(std::uint32_t n)
{
    // Each byte mixes n differently, and no two numbers give the same eight bytes since
    // bytes 0-3 hold n itself.
    std::uint64_t glyph = n;
    glyph |= static_cast<std::uint64_t>(n * 2654435761u ^ 0x5A5A5A5Au) << 32;
    return glyph;
}

std::uint64_t SlotGlyph(int k, int s)
{
    std::uint64_t glyph;
    std::memcpy(&glyph, &Store.OutputCharsets[static_cast<std::size_t>(SlotOffset(k, s))], 8);
    return glyph;
}

int DecodedPixel(const Bytes &datFile, int x, int y)
{
    const int row = y / 8;
    const int column = x / 4;
    const int code = datFile[static_cast<std::size_t>(4096 + row * 32 + column)] & 0x7F;
    const int k = row % 4;
    return pixelOf(&datFile[static_cast<std::size_t>(k * CharsetBytes + code * GlyphBytes)], x, y);
}

int InputPixel(const Bytes &font, int x, int y)
{
    return pixelOf(&font[static_cast<std::size_t>(fontOffset(y / 8, x / 4))], x, y);
}

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &args,
                           const RunOptions &options)
{
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    capturesOutput_ = options.standardOutput.empty();
    timeoutSeconds_ = options.timeoutSeconds;
    const std::string outPath = capturesOutput_ ? capture_ / "stdout" : options.standardOutput;
    const std::string errPath = capture_ / "stderr";
    const int lowest = 3 + options.inheritedDescriptors; // descriptors below stay open
    const rlimit files{static_cast<rlim_t>(lowest + 64), static_cast<rlim_t>(lowest + 64)};

    pid_ = ::fork();
    if (pid_ != 0)
        return;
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
    rlimit current{};
    if (options.inheritedDescriptors > 0 && ::getrlimit(RLIMIT_NOFILE, &current) == 0 &&
        current.rlim_cur < files.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &files) != 0)
        ::_exit(121);
    for (int fd = 3; fd < lowest; ++fd)
        openOn(fd, "/dev/null", O_RDONLY);
    if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0)
        ::_exit(122);
    if (options.fileSizeLimit != RLIM_INFINITY) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{options.fileSizeLimit, options.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(123);
    }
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
        const pid_t ended = ::waitpid(pid_, &waitStatus, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not end within " << timeoutSeconds_ << " s";
            ::kill(pid_, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    result.signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
    // A program stopped before it started has made no files to read.
    const auto captured = [&](const char *name) {
        const std::string path = capture_ / name;
        const Bytes bytes = Exists(path) ? ReadBytes(path) : Bytes();
        return std::string(bytes.begin(), bytes.end());
    };
    if (capturesOutput_)
        result.out = captured("stdout");
    result.err = captured("stderr");
    return result;
}

RunResult RunProgram(const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &options)
{
    return ChildProcess(program, args, options).wait();
}

namespace {

/// The first folder on the way to path that others may not enter, or empty.
std::string ClosedFolderOnTheWay(const fs::path &path)
{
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

/// trelk2dat and its module, copied once into a folder that every user may enter.
struct ReachableTrelk2dat
{
    TempDir dir;
    std::string program = dir / fs::path(TRELK2DAT_PATH).filename().string();
    std::string whyNot;

    ReachableTrelk2dat()
    {
        if (const std::string closed = ClosedFolderOnTheWay(dir.path()); !closed.empty()) {
            whyNot = "the user nobody cannot enter " + closed;
            return;
        }
        for (const fs::path &from : {fs::path(TRELK2DAT_PATH), fs::path(TRELK2DAT_PNG_MODULE_PATH)})
            fs::copy_file(from, dir / from.filename().string());
    }
};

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
    return RunProgram(ReachableCopy().program, args, options);
}

void StoreTest::SetUp()
{
    Store = WorkStore{};
    previous_ = SetMessageHandler([this](const MessageRequest &m) { messages.push_back(m); });
}

void StoreTest::TearDown()
{
    SetMessageHandler(previous_);
}

ExportSet PooledSet(std::array<int, 4> distinct)
{
    ExportSet set;
    for (int k = 0; k < 4; ++k) {
        int n = 0;
        for (int row = k; row < 32; row += 4)
            for (int c = 0; c < 32; ++c, ++n)
                set.setGlyph(row, c,
                             NumberedGlyph(static_cast<std::uint32_t>(k * 1000 + n % distinct[k])));
    }
    return set;
}
