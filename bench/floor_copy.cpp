// floor_copy FILE...: what trelk2dat does for each export set, without computing anything: the
// floor that no converter of these sets can go below with the same care for its files.
//
// For each FILE (NAME.FNT, NAME.SCR, NAME.COL or NAME) it opens, measures with fstat and reads
// NAME.FNT, NAME.SCR and NAME.COL, only regular files of their exact sizes, and writes NAME.dat
// of 5,206 bytes: the first 4,096 bytes of the font, the screen and 150 colour bytes, copied.
// The output is created without a name in NAME's folder and linked in under NAME.dat once it
// is written; where NAME.dat exists, it is linked under a temporary name and renamed over it.
// Exit status 0, or 1 after the first set that could not be read or written.

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t FontSize = 8192;
constexpr std::size_t ScreenSize = 960;
constexpr std::size_t ColourSize = 1280;
constexpr std::size_t CharsetsSize = 4096;
constexpr std::size_t ColourRowsSize = 150;
constexpr std::size_t OutputSize = CharsetsSize + ScreenSize + ColourRowsSize;

int fail(const std::string &what)
{
    std::fprintf(stderr, "floor_copy: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

/// Reads the regular file path of exactly size bytes into buffer.
bool readWhole(const std::string &path, unsigned char *buffer, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      static_cast<std::size_t>(st.st_size) == size &&
                      ::pread(fd, buffer, size, 0) == static_cast<ssize_t>(size);
    if (!read && errno == 0)
        errno = EINVAL;
    ::close(fd);
    return read;
}

/// Writes bytes as path through a file without a name in folder.
bool replace(const std::string &folder, const std::string &path, const unsigned char *bytes,
             std::size_t size)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    bool done = ::write(fd, bytes, size) == static_cast<ssize_t>(size);
    if (done && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        done = errno == EEXIST;
        static const std::string tag = std::to_string(::getpid());
        const std::string temporary = folder + "/.floor" + tag + ".tmp";
        if (done)
            done = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(),
                            AT_SYMLINK_FOLLOW) == 0;
        if (done && ::rename(temporary.c_str(), path.c_str()) != 0) {
            ::unlink(temporary.c_str());
            done = false;
        }
    }
    return ::close(fd) == 0 && done;
}

} // namespace

int main(int argc, char **argv)
{
    std::array<unsigned char, FontSize> font;
    std::array<unsigned char, ScreenSize> screen;
    std::array<unsigned char, ColourSize> colours;
    std::array<unsigned char, OutputSize> output;
    for (int i = 1; i < argc; ++i) {
        std::string base = argv[i];
        const auto slash = base.rfind('/');
        const auto dot = base.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            base.erase(dot);
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : base.substr(0, slash);
        errno = 0;
        if (!readWhole(base + ".FNT", font.data(), font.size()) ||
            !readWhole(base + ".SCR", screen.data(), screen.size()) ||
            !readWhole(base + ".COL", colours.data(), colours.size()))
            return fail(base);
        std::memcpy(output.data(), font.data(), CharsetsSize);
        std::memcpy(output.data() + CharsetsSize, screen.data(), ScreenSize);
        std::memcpy(output.data() + CharsetsSize + ScreenSize, colours.data(), ColourRowsSize);
        if (!replace(folder, base + ".dat", output.data(), output.size()))
            return fail(base + ".dat");
    }
    return 0;
}
