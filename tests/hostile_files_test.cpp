// Hostile files, names and folders given to the real loaders and the real writer: what each
// of them does and what the user is told. Every table row arranges one fault; the checks are
// the same for all rows. The plainer faults (a file of the wrong size, a missing font, a
// read-only output folder) are in input_files_test.cpp and output_file_test.cpp.

#include "core/glyph_dedup.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "test_support.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

Bytes Pattern(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + seed);
    return bytes;
}

/// Two sets made with seeds that differ by less than 256 differ in every byte.
ExportSet PatternSet(std::uint8_t seed)
{
    ExportSet set;
    set.font = Pattern(FontFileSize, seed);
    set.screen = Pattern(ScreenFileSize, seed);
    set.colours = Pattern(ColourFileSize, seed);
    return set;
}

Bytes StoreBytes(const auto &buffer)
{
    return Bytes(buffer.begin(), buffer.end());
}

int OpenFileCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

/// Makes nested folders below root, with names made of letter, until the path of the
/// deepest one has exactly length bytes; returns that path.
std::string DeepFolder(std::string path, std::size_t length, char letter)
{
    while (path.size() < length) {
        const std::size_t room = length - path.size() - 1; // after the '/'
        // Names of up to 200 bytes; none may be left with no byte at all.
        const std::size_t part = room <= 200 ? room : room == 201 ? 150 : 200;
        if (part == 0)
            throw std::runtime_error("no room for a folder name");
        path += "/" + std::string(part, letter);
        if (::mkdir(path.c_str(), 0755) != 0)
            throw std::runtime_error("cannot make " + path);
    }
    return path;
}

/// Writes a file through a handle on its folder, for a path too long to open.
void WriteInside(const std::string &folder, const std::string &name, const Bytes &bytes)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int fd =
        dirFd < 0 ? -1
                  : ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written =
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0)
        ::close(fd);
    if (dirFd >= 0)
        ::close(dirFd);
    if (!written)
        throw std::runtime_error("cannot write " + name + " in " + folder);
}

/// Watches a load that may block on a FIFO in folder: if the load is still running after a
/// long wait, opens every FIFO there for writing and closes it again, which ends an open or a
/// read that waits on it. The row then fails on stop() instead of hanging the suite.
class FifoGuard
{
public:
    explicit FifoGuard(std::string folder)
        : folder_(std::move(folder))
        , thread_([this] { watch(); })
    {}
    ~FifoGuard() { stop(); }
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;

    /// Ends the watch; true when the load had blocked.
    bool stop()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
        return blocked_;
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) {
            blocked_ = true;
            std::error_code ignored;
            for (const auto &entry : fs::directory_iterator(folder_, ignored)) {
                if (entry.symlink_status(ignored).type() != fs::file_type::fifo)
                    continue;
                const int fd = ::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    }

    std::string folder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool blocked_ = false;
    std::thread thread_; // last, so that it starts once the rest is made
};

class HostileFilesTest : public StoreTest
{
protected:
    TempDir dir;
    std::vector<std::string> events;
    const ExportSet old = PatternSet(10);
    const ExportSet fresh = PatternSet(40);

    void SetUp() override
    {
        StoreTest::SetUp();
        old.write(dir / "old");
    }

    /// Starts a row from a complete earlier load, whose bytes a failed load must keep.
    void loadOldSet()
    {
        Store = WorkStore{};
        LoadInputSet(dir / "old.SCR", {}, {});
        EXPECT_TRUE(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded);
        messages.clear();
        events.clear();
    }

    /// Makes path anew with make, removing whatever had that name.
    void replace(const std::string &name, const std::function<int(const char *)> &make)
    {
        const std::string path = dir / name;
        ::unlink(path.c_str());
        ASSERT_EQ(make(path.c_str()), 0) << name;
    }
    static std::function<int(const char *)> linkTo(const std::string &target)
    {
        return [target](const char *path) { return ::symlink(target.c_str(), path); };
    }
};

int MakeFolder(const char *path)
{
    return ::mkdir(path, 0755);
}
int MakeFifo(const char *path)
{
    return ::mkfifo(path, 0644);
}

} // namespace

TEST_F(HostileFilesTest, EachFaultOfASetShowsItsBoxWithFileAndReasonAndKeepsTheEarlierLoad)
{
    // The file that fails first; the files before it have been read into the store.
    enum class Fails { Font, Screen, Colours, Nothing };
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::string picked;
        std::string shownFont; // what OnFontAccepted gets once the font passes its size test
        Fails fails;
        std::string boxPath;
        std::string reason;
    };
    const auto set = [&](const std::string &base) { fresh.write(dir / base); };
    const auto setInLowerCase = [&](const std::string &base) {
        WriteBytes(dir / (base + ".fnt"), fresh.font);
        WriteBytes(dir / (base + ".scr"), fresh.screen);
        WriteBytes(dir / (base + ".col"), fresh.colours);
    };
    const auto resize = [&](const std::string &name, off_t size) {
        ASSERT_EQ(::truncate((dir / name).c_str(), size), 0) << name;
    };
    // "/s.FNT" is 6 bytes: in deep it makes the longest path that can be opened, in deeper
    // one byte more. The files in deeper exist; only their path is too long.
    const std::string deep = DeepFolder(dir.path(), PATH_MAX - 1 - 6, 'd');
    const std::string deeper = DeepFolder(dir.path(), PATH_MAX - 6, 'e');
    const std::string longest(NAME_MAX - 4, 'n');
    const std::string tooLong(NAME_MAX - 3, 'm');
    const std::string utf8 = "Écran d’été ☃";

    const Case cases[] = {
        {"colours missing",
         [&] {
             set("nocol");
             ASSERT_EQ(::unlink((dir / "nocol.COL").c_str()), 0);
         },
         dir / "nocol.SCR", dir / "nocol.FNT", Fails::Colours, dir / "nocol.COL",
         "No such file or directory"},
        {"screen empty",
         [&] {
             set("empty");
             resize("empty.SCR", 0);
         },
         dir / "empty.FNT", dir / "empty.FNT", Fails::Screen, dir / "empty.SCR",
         "the file has 0 bytes"},
        {"font one byte long",
         [&] {
             set("long");
             resize("long.FNT", FontFileSize + 1);
         },
         dir / "long.COL", "", Fails::Font, dir / "long.FNT", "the file has 8193 bytes"},
        {"font is a folder",
         [&] {
             set("folder");
             replace("folder.FNT", MakeFolder);
         },
         dir / "folder", "", Fails::Font, dir / "folder.FNT", "Is a directory"},
        {"colours are a FIFO without a writer",
         [&] {
             set("fifo");
             replace("fifo.COL", MakeFifo);
         },
         dir / "fifo.SCR", dir / "fifo.FNT", Fails::Colours, dir / "fifo.COL",
         "Not a regular file"},
        {"font is a link to a folder",
         [&] {
             set("dirlink");
             replace("dirlink.FNT", linkTo(dir.path()));
         },
         dir / "dirlink.SCR", "", Fails::Font, dir / "dirlink.FNT", "Is a directory"},
        {"screen is a dangling link",
         [&] {
             set("dangling");
             replace("dangling.SCR", linkTo("gone/dangling.SCR"));
         },
         dir / "dangling.COL", dir / "dangling.FNT", Fails::Screen, dir / "dangling.SCR",
         "No such file or directory"},
        {"font is a link to itself",
         [&] {
             set("loop");
             replace("loop.FNT", linkTo("loop.FNT"));
         },
         dir / "loop.SCR", "", Fails::Font, dir / "loop.FNT", "Too many levels of symbolic links"},
        {"font is a link to /dev/zero",
         [&] {
             set("zero");
             replace("zero.FNT", linkTo("/dev/zero"));
         },
         dir / "zero.SCR", "", Fails::Font, dir / "zero.FNT", "Not a regular file"},
        {"font is a link to /dev/null",
         [&] {
             set("null");
             replace("null.FNT", linkTo("/dev/null"));
         },
         dir / "null.SCR", "", Fails::Font, dir / "null.FNT", "Not a regular file"},
        {"each file is a link to a good file elsewhere",
         [&] {
             ASSERT_EQ(MakeFolder((dir / "real").c_str()), 0);
             set("real/set");
             for (const char *ext : {".FNT", ".SCR", ".COL"})
                 replace(std::string("linked") + ext, linkTo(std::string("real/set") + ext));
         },
         dir / "linked.SCR", dir / "linked.FNT", Fails::Nothing, "", ""},
        {"spaces at the start, inside and at the end", [&] { set("  my  title "); },
         dir / "  my  title .scr", dir / "  my  title .FNT", Fails::Nothing, "", ""},
        {"UTF-8 name, extensions in lower case", [&] { setInLowerCase(utf8); },
         dir / (utf8 + ".SCR"), dir / (utf8 + ".FNT"), Fails::Nothing, "", ""},
        {"invalid UTF-8 name, extensions in lower case", [&] { setInLowerCase("\xff\xfe"); },
         dir / "\xff\xfe.SCR", dir / "\xff\xfe.FNT", Fails::Nothing, "", ""},
        {"invalid UTF-8 name in the box", [] {}, dir / "\xc0\xaf bad.SCR", "", Fails::Font,
         dir / "\xc0\xaf bad.FNT", "No such file or directory"},
        {"path of PATH_MAX - 1 bytes", [&] { fresh.write(deep + "/s"); }, deep + "/s.SCR",
         deep + "/s.FNT", Fails::Nothing, "", ""},
        {"path of PATH_MAX bytes",
         [&] {
             WriteInside(deeper, "s.FNT", fresh.font);
             WriteInside(deeper, "s.SCR", fresh.screen);
             WriteInside(deeper, "s.COL", fresh.colours);
         },
         deeper + "/s.SCR", "", Fails::Font, deeper + "/s.FNT", "File name too long"},
        {"name of NAME_MAX bytes", [&] { set(longest); }, dir / (longest + ".SCR"),
         dir / (longest + ".FNT"), Fails::Nothing, "", ""},
        {"name of NAME_MAX + 1 bytes", [] {}, dir / (tooLong + ".SCR"), "", Fails::Font,
         dir / (tooLong + ".FNT"), "File name too long"},
    };
    const char *const texts[] = {FontSizeError, ScreenSizeError, ColourSizeError};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        loadOldSet();
        c.arrange();
        const int openBefore = OpenFileCount();

        FifoGuard guard(dir.path());
        LoadInputSet(
            c.picked, [&](const std::string &path) { events.push_back("accepted " + path); },
            [&] { events.push_back("loaded"); });
        EXPECT_FALSE(guard.stop()) << "the load blocked";

        EXPECT_EQ(OpenFileCount(), openBefore) << "every file opened is closed";
        if (c.fails == Fails::Nothing) {
            for (const MessageRequest &m : messages)
                ADD_FAILURE() << m.text << " " << m.context.path << ": " << m.context.reason;
            EXPECT_TRUE(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded);
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, texts[static_cast<int>(c.fails)]);
            EXPECT_EQ(messages[0].type, mtError);
            EXPECT_EQ(messages[0].context.path, c.boxPath);
            EXPECT_EQ(messages[0].context.reason, c.reason);
            EXPECT_FALSE(Store.FontLoaded || Store.ScreenLoaded || Store.ColoursLoaded)
                << "a set that stopped part way is not convertible";
        }
        const std::vector<std::string> told{"accepted " + c.shownFont, "loaded"};
        EXPECT_EQ(events, c.fails == Fails::Font ? std::vector<std::string>{} : told);
        EXPECT_EQ(StoreBytes(Store.InputCharsets), (c.fails > Fails::Font ? fresh : old).font);
        EXPECT_EQ(StoreBytes(Store.InputScreen), (c.fails > Fails::Screen ? fresh : old).screen);
        EXPECT_EQ(StoreBytes(Store.InputColourTables),
                  (c.fails > Fails::Colours ? fresh : old).colours);
    }
}

TEST_F(HostileFilesTest, AFaultyExtraFontShowsItsBoxAndLeavesTheExtraFontAndTheSetAlone)
{
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::string path;
        PathNotification between; // runs between the size test and the read
        bool passesSizeTest;
        const char *reason; // nullptr: the font is read
    };
    const Bytes oldExtra = Pattern(ExtraFontFileSize, 1);
    const Bytes freshExtra = Pattern(ExtraFontFileSize, 2);
    WriteBytes(dir / "old extra", oldExtra);
    const auto write = [&](const std::string &name) { WriteBytes(dir / name, freshExtra); };
    const auto truncateTo512 = [](const std::string &path) {
        ASSERT_EQ(::truncate(path.c_str(), 512), 0);
    };

    const Case cases[] = {
        {"a FIFO without a writer", [&] { replace("extra fifo", MakeFifo); }, dir / "extra fifo",
         nullptr, false, "Not a regular file"},
        {"a folder", [&] { replace("extra.d", MakeFolder); }, dir / "extra.d", nullptr, false,
         "Is a directory"},
        {"a dangling link", [&] { replace("extra gone", linkTo("gone.fnt")); }, dir / "extra gone",
         nullptr, false, "No such file or directory"},
        {"an empty file", [&] { WriteBytes(dir / "extra empty", {}); }, dir / "extra empty",
         nullptr, false, "the file has 0 bytes"},
        {"a file that shrinks after its size test", [&] { write("extra shrinks"); },
         dir / "extra shrinks", truncateTo512, true, "only 512 of 1024 bytes could be read"},
        {"a link to a good font",
         [&] {
             write("real extra.fnt");
             replace("extra link", linkTo("real extra.fnt"));
         },
         dir / "extra link", nullptr, true, nullptr},
        {"an invalid UTF-8 name with spaces", [&] { write(" \xff extra\xfe .bin"); },
         dir / " \xff extra\xfe .bin", nullptr, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        loadOldSet();
        LoadExtraFont(dir / "old extra", {});
        c.arrange();
        const int openBefore = OpenFileCount();

        FifoGuard guard(dir.path());
        LoadExtraFont(c.path, [&](const std::string &path) {
            events.push_back(path);
            if (c.between)
                c.between(path);
        });
        EXPECT_FALSE(guard.stop()) << "the load blocked";

        EXPECT_EQ(OpenFileCount(), openBefore) << "every file opened is closed";
        if (c.reason == nullptr) {
            for (const MessageRequest &m : messages)
                ADD_FAILURE() << m.text << " " << m.context.path << ": " << m.context.reason;
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, ExtraFontSizeError);
            EXPECT_EQ(messages[0].context.path, c.path);
            EXPECT_EQ(messages[0].context.reason, c.reason);
        }
        EXPECT_EQ(events,
                  c.passesSizeTest ? std::vector<std::string>{c.path} : std::vector<std::string>{});
        EXPECT_EQ(StoreBytes(Store.ExtraFont), c.reason ? oldExtra : freshExtra);
        EXPECT_TRUE(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded)
            << "the loaded set stays convertible";
        EXPECT_EQ(StoreBytes(Store.InputCharsets), old.font);
    }
}

namespace {

/// Everything below root, by path relative to root: a folder, a link and its target, or a
/// file and its bytes.
std::map<std::string, std::string> Snapshot(const std::string &root)
{
    std::map<std::string, std::string> tree;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        const std::string name = path.substr(root.size() + 1);
        if (entry.is_symlink()) {
            tree[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            tree[name] = "folder";
        } else if (entry.is_regular_file()) {
            const Bytes bytes = ReadBytes(path);
            tree[name] = "file " + std::string(bytes.begin(), bytes.end());
        } else {
            tree[name] = "other";
        }
    }
    return tree;
}

/// The names whose entries differ between two snapshots, each with what happened to it.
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

class HostileOutputTest : public StoreTest
{
protected:
    TempDir dir;

    /// A converted set in the store.
    void SetUp() override
    {
        StoreTest::SetUp();
        const ExportSet set = PatternSet(70);
        std::copy(set.font.begin(), set.font.end(), Store.InputCharsets.begin());
        std::copy(set.screen.begin(), set.screen.end(), Store.InputScreen.begin());
        std::copy(set.colours.begin(), set.colours.end(), Store.InputColourTables.begin());
        BuildCharsets();
        FinishCharsets(10);
    }
};

} // namespace

TEST_F(HostileOutputTest, AFailedWriteLeavesTheFolderAsItWasAndAWrittenFileIsWhole)
{
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::string picked;
        rlim_t sizeLimit;
        std::string output; // the output file's path
        const char *reason; // nullptr: the file is written
    };
    // A plain write, for the bytes that every written file must have.
    ASSERT_EQ(MakeFolder((dir / "plain").c_str()), 0);
    ASSERT_EQ(WriteOutputFileInChild(dir / "plain/pic.SCR", false, RLIM_INFINITY), "");
    const Bytes written = ReadBytes(dir / "plain/pic.dat");
    ASSERT_EQ(written.size(), static_cast<std::size_t>(OutputFileSize));

    const Bytes old = Pattern(777, 3);
    const auto oldFile = [&](const std::string &name) {
        return [&, name] { WriteBytes(dir / name, old); };
    };
    // "/s.dat" is 6 bytes: in deep it makes the longest path that can be opened, in deeper
    // one byte more.
    const std::string deep = DeepFolder(dir.path(), PATH_MAX - 1 - 6, 'd');
    const std::string deeper = DeepFolder(dir.path(), PATH_MAX - 6, 'e');
    const std::string longest(NAME_MAX - 4, 'n');
    const std::string tooLong(NAME_MAX - 3, 'm');
    const std::string utf8 = "Écran d’été ☃";

    const Case cases[] = {
        {"the disk is full before the first byte", oldFile("full.dat"), dir / "full.SCR", 0,
         dir / "full.dat", "File too large"},
        {"the disk fills right after the charsets", oldFile("full.dat"), dir / "full.SCR", 4096,
         dir / "full.dat", "File too large"},
        {"the disk fills one byte before the end", oldFile("full.dat"), dir / "full.SCR",
         OutputFileSize - 1, dir / "full.dat", "File too large"},
        {"the disk has room for the file exactly", oldFile("full.dat"), dir / "full.SCR",
         OutputFileSize, dir / "full.dat", nullptr},
        {"a folder with a file in it is named NAME.dat",
         [&] {
             ASSERT_EQ(MakeFolder((dir / "busy.dat").c_str()), 0);
             WriteBytes(dir / "busy.dat/keep", old);
         },
         dir / "busy.SCR", RLIM_INFINITY, dir / "busy.dat", "Is a directory"},
        {"the folder is missing", [] {}, dir / "missing/pic.SCR", RLIM_INFINITY,
         dir / "missing/pic.dat", "No such file or directory"},
        {"the folder is a file", oldFile("flat"), dir / "flat/pic.SCR", RLIM_INFINITY,
         dir / "flat/pic.dat", "Not a directory"},
        {"a name of NAME_MAX + 1 bytes", [] {}, dir / (tooLong + ".SCR"), RLIM_INFINITY,
         dir / (tooLong + ".dat"), "File name too long"},
        {"a name of NAME_MAX bytes", [] {}, dir / (longest + ".SCR"), RLIM_INFINITY,
         dir / (longest + ".dat"), nullptr},
        {"a path of PATH_MAX bytes", [] {}, deeper + "/s.SCR", RLIM_INFINITY, deeper + "/s.dat",
         "File name too long"},
        {"a path of PATH_MAX - 1 bytes", [] {}, deep + "/s.SCR", RLIM_INFINITY, deep + "/s.dat",
         nullptr},
        {"spaces at the start, inside and at the end", oldFile("  my  title .dat"),
         dir / "  my  title .scr", RLIM_INFINITY, dir / "  my  title .dat", nullptr},
        {"a UTF-8 name", [] {}, dir / (utf8 + ".SCR"), RLIM_INFINITY, dir / (utf8 + ".dat"),
         nullptr},
        {"an invalid UTF-8 name", [] {}, dir / "\xff\xfe.SCR", RLIM_INFINITY, dir / "\xff\xfe.dat",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const auto before = Snapshot(dir.path());

        const std::string error = WriteOutputFileInChild(c.picked, false, c.sizeLimit);

        auto expected = before;
        if (c.reason == nullptr) {
            EXPECT_EQ(error, "");
            expected[c.output.substr(dir.path().size() + 1)] =
                "file " + std::string(written.begin(), written.end());
        } else {
            EXPECT_EQ(error,
                      "Cannot write the output file \"" + c.output + "\": " + c.reason + ".");
        }
        // On failure: the old file byte for byte, the folder in the way with its file, and no
        // temporary file.
        EXPECT_EQ(Changes(expected, Snapshot(dir.path())), std::vector<std::string>{});
    }
}
