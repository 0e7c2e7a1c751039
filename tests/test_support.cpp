#include "test_support.h"

#include "core/output_file.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::string WriteOutputFileInChild(const std::string &picked, bool unprivileged, rlim_t sizeLimit)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        if (sizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
            const rlimit limit{sizeLimit, sizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(2);
        }
        const std::string error = WriteOutputFile(picked);
        const bool sent =
            ::write(pipeEnds[1], error.data(), error.size()) == static_cast<ssize_t>(error.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    std::string error;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return error;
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
