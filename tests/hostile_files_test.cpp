// Hostile files, names and folders, and faults of the system, given to the real loaders and the
// real writer: what each of them does and what the user is told. Every table row arranges one
// fault; the checks are the same for all rows. Faults of the system (a short read, a full disk,
// a failing rename) are injected through a FaultyFileSystem.

#include "core/glyph_dedup.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "faulty_file_system.h"
#include "platform/safe_write_steps.h"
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

// Byte i is i * 7 + i / 251 + seed, cut to 8 bits. The division breaks the period of 256 that i *
// 7 alone would have: with seed 10, byte 0 is 10 and byte 256 is 0 + 1 + 10 = 11. Data stored 256
// bytes out of place therefore does not compare equal.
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
    // The three files share one seed, so they begin with the same bytes and differ only in length.
    // A set is told from another set by its seed, not by which of its files is looked at.
    ExportSet set;
    set.font = Pattern(FontFileSize, seed);
    set.screen = Pattern(ScreenFileSize, seed);
    set.colours = Pattern(ColourFileSize, seed);
    return set;
}

// Copies any buffer that has begin() and end() into Bytes, so that the store's buffers can be
// compared with the file contents a test expects.
Bytes StoreBytes(const auto &buffer)
{
    return Bytes(buffer.begin(), buffer.end());
}

// Counts the entries of /proc/self/fd, which exists on Linux only. The iterator's own descriptor
// is in every count, so the number is only good for comparing one call with another.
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
        // The loop condition keeps length above path.size(), so this unsigned subtraction cannot
        // wrap. It gives 0 when only the '/' would fit.
        const std::size_t room = length - path.size() - 1; // after the '/'
        // Names of up to 200 bytes; none may be left with no byte at all.
        const std::size_t part = room <= 200 ? room : room == 201 ? 150 : 200;
        // The choice of part never leads here from a longer path: with 201 bytes of room it takes
        // 150 and leaves 201 - 150 - 1 = 50 for the next name, where 200 would leave none. Only a
        // starting path exactly one byte shorter than length ends up here.
        if (part == 0)
            throw std::runtime_error("no room for a folder name");
        path += "/" + std::string(part, letter);
        // mkdir also fails when the folder exists, so two trees below the same root need different
        // letters. The callers use 'd', 'e' and 't'.
        if (::mkdir(path.c_str(), 0755) != 0)
            throw std::runtime_error("cannot make " + path);
    }
    return path;
}

/// Writes a file through a handle on its folder, for a path too long to open.
void WriteInside(const std::string &folder, const std::string &name, const Bytes &bytes)
{
    // The path of the folder alone is still short enough to open. The file is then named relative
    // to this handle, so the length of the joined path never comes into it.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int fd =
        dirFd < 0 ? -1
                  : ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // One write call has to take all the bytes; a short write counts as a failure and is not
    // continued.
    const bool written =
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0)
        ::close(fd);
    if (dirFd >= 0)
        ::close(dirFd);
    // Thrown only after both descriptors are closed, so that a failure here leaves none open.
    if (!written)
        throw std::runtime_error("cannot write " + name + " in " + folder);
}

/// Watches a load that may block on a FIFO in folder: if the load is still running after a
/// long wait, opens every FIFO there for writing and closes it again, which ends an open or a
/// read that waits on it. The row then fails on stop() instead of hanging the suite.
class FifoGuard
{
public:
    // The watch begins with construction, so the guard must be made before the load it watches and
    // after the row has put its FIFOs in place.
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
            // The lock covers only the flag. It has to be released before the join below, because
            // watch() needs the mutex to wake up and leave its loop.
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        // A test calls stop() itself and the destructor calls it again; the second call finds the
        // thread joined already and just returns the same answer. After the join no other thread
        // touches blocked_, so it is read without the lock.
        if (thread_.joinable())
            thread_.join();
        return blocked_;
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        // wait_for tests done_ before it sleeps, so a stop() that comes before this thread gets
        // here is not missed. It returns false only when 10 seconds pass with done_ still unset.
        // The loop then goes round again, since a load freed from one FIFO may block on the next.
        while (!wake_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) {
            blocked_ = true;
            std::error_code ignored;
            for (const auto &entry : fs::directory_iterator(folder_, ignored)) {
                // symlink_status looks at the entry itself, so a link is passed over whatever it
                // points to.
                if (entry.symlink_status(ignored).type() != fs::file_type::fifo)
                    continue;
                // With O_NONBLOCK the open fails at once when nobody is reading the FIFO, so the
                // guard cannot get stuck itself. When a reader waits, this open lets its open
                // return, and the close gives its read an end of file.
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

// Shared by the tests that load files. SetUp writes one good set named "old", and each row loads
// it first, so that a failed load has something to keep. The seeds 10 and 40 make the old and the
// fresh set differ in every byte, so a buffer shows which of them it holds.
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
        // Starting from an empty store keeps flags and bytes of the row before from making this
        // load look good.
        Store = WorkStore{};
        LoadInputSet(dir / "old.SCR", {}, {});
        EXPECT_TRUE(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded);
        // Cleared last, so that a row sees only the boxes and callbacks of its own load.
        messages.clear();
        events.clear();
    }

    /// Makes path anew with make, removing whatever had that name.
    void replace(const std::string &name, const std::function<int(const char *)> &make)
    {
        // The result of unlink is ignored because the name may be free already. It does not remove
        // a folder; in that case make fails on the taken name and the assertion reports it.
        const std::string path = dir / name;
        ::unlink(path.c_str());
        ASSERT_EQ(make(path.c_str()), 0) << name;
    }
    static std::function<int(const char *)> linkTo(const std::string &target)
    {
        // The target is copied into the closure, which outlives the argument. symlink does not
        // check that the target exists, and a relative target is looked up from the link's own
        // folder: that is how "loop.FNT" comes to point to itself.
        return [target](const char *path) { return ::symlink(target.c_str(), path); };
    }
};

// Returns 0 on success, as replace() expects of its make argument.
int MakeFolder(const char *path)
{
    return ::mkdir(path, 0755);
}
// Opening such a FIFO for reading in the ordinary way waits until somebody opens it for writing,
// which no row does. A loader that opens it like that blocks until FifoGuard steps in.
int MakeFifo(const char *path)
{
    return ::mkfifo(path, 0644);
}

} // namespace

TEST_F(HostileFilesTest, EachFaultOfASetShowsItsBoxWithFileAndReasonAndKeepsTheEarlierLoad)
{
    // The file that fails first; the files before it have been read into the store.
    enum class Fails { Font, Screen, Colours, Nothing };
    // One row: how the folder is arranged, which name the user picks, and what must come of it.
    // The picked name may be any of the three files or the bare name without an extension, as in
    // the "folder" row; the font, the screen and the colours are looked for in this order either
    // way.
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::string picked;
        std::string shownFont; // what OnFontAccepted gets once the font passes its size test
        Fails fails;
        std::string boxPath;
        std::string reason;
        // Most rows need no injected fault and leave this empty, so it is tested before it is
        // called.
        std::function<void(FaultyFileSystem &)> fault = nullptr;
        bool readFails = false; // the failing file passed its size test; its read failed
    };
    const auto set = [&](const std::string &base) { fresh.write(dir / base); };
    // The rows that use this still pick and expect names in upper case: the files on disk end in
    // ".fnt", while the path given to OnFontAccepted ends in ".FNT".
    const auto setInLowerCase = [&](const std::string &base) {
        WriteBytes(dir / (base + ".fnt"), fresh.font);
        WriteBytes(dir / (base + ".scr"), fresh.screen);
        WriteBytes(dir / (base + ".col"), fresh.colours);
    };
    // truncate works both ways: it cuts a file off or lengthens it with zero bytes.
    const auto resize = [&](const std::string &name, off_t size) {
        ASSERT_EQ(::truncate((dir / name).c_str(), size), 0) << name;
    };
    const auto remove = [&](const std::string &name) {
        ASSERT_EQ(::unlink((dir / name).c_str()), 0) << name;
    };
    using Call = FaultyFileSystem::Call;
    // "/s.FNT" is 6 bytes: in deep it makes the longest path that can be opened, in deeper
    // one byte more. The files in deeper exist; only their path is too long.
    const std::string deep = DeepFolder(dir.path(), PATH_MAX - 1 - 6, 'd');
    // On Linux PATH_MAX is 4096 and counts the terminating zero, so 4095 bytes is the longest path
    // that opens. This folder has 4090 bytes, and "/s.FNT" brings the path to 4096.
    const std::string deeper = DeepFolder(dir.path(), PATH_MAX - 6, 'e');
    // "/.s.dat.trelk-000000" is 20 bytes: the temporary file's path is PATH_MAX bytes there,
    // one too many to be opened, while the file's own is shorter.
    const std::string tempTooLong = DeepFolder(dir.path(), PATH_MAX - 20, 't');
    // The extension adds 4 bytes. With a NAME_MAX of 255 this gives 251 + 4 = 255, the longest
    // name allowed, and the next one 252 + 4 = 256, one too many.
    const std::string longest(NAME_MAX - 4, 'n');
    const std::string tooLong(NAME_MAX - 3, 'm');
    const std::string utf8 = "Écran d’été ☃";

    // The paths are worked out here, but each arrange runs only when the loop reaches its row. The
    // folder is not emptied between rows, so each row that makes files uses a base name of its
    // own.
    const Case cases[] = {
        {"font missing",
         [&] {
             set("nofont");
             remove("nofont.FNT");
         },
         dir / "nofont.SCR", "", Fails::Font, dir / "nofont.FNT", "No such file or directory"},
        {"font one byte short",
         [&] {
             set("short");
             resize("short.FNT", FontFileSize - 1);
         },
         dir / "short.FNT", "", Fails::Font, dir / "short.FNT", "the file has 8191 bytes"},
        {"font one byte long",
         [&] {
             set("long");
             // The first 8192 bytes are still a good font. A loader that read only as much as it
             // needs would take this file, so the row holds it to the exact size.
             resize("long.FNT", FontFileSize + 1);
         },
         dir / "long.COL", "", Fails::Font, dir / "long.FNT", "the file has 8193 bytes"},
        {"font is a folder",
         [&] {
             set("folder");
             replace("folder.FNT", MakeFolder);
         },
         dir / "folder", "", Fails::Font, dir / "folder.FNT", "Is a directory"},
        {"font is a FIFO without a writer",
         [&] {
             set("fontfifo");
             // The set is written first and the font then swapped for the FIFO, so the screen and
             // the colours are good and only the font can stop the load.
             replace("fontfifo.FNT", MakeFifo);
         },
         dir / "fontfifo.SCR", "", Fails::Font, dir / "fontfifo.FNT", "Not a regular file"},
        {"screen missing",
         [&] {
             set("noscr");
             remove("noscr.SCR");
         },
         dir / "noscr.COL", dir / "noscr.FNT", Fails::Screen, dir / "noscr.SCR",
         "No such file or directory"},
        {"screen empty",
         [&] {
             set("empty");
             resize("empty.SCR", 0);
         },
         dir / "empty.FNT", dir / "empty.FNT", Fails::Screen, dir / "empty.SCR",
         "the file has 0 bytes"},
        {"screen one byte long",
         [&] {
             set("longscr");
             resize("longscr.SCR", ScreenFileSize + 1);
         },
         dir / "longscr.SCR", dir / "longscr.FNT", Fails::Screen, dir / "longscr.SCR",
         "the file has 961 bytes"},
        {"screen is a FIFO without a writer",
         [&] {
             set("scrfifo");
             replace("scrfifo.SCR", MakeFifo);
         },
         dir / "scrfifo.SCR", dir / "scrfifo.FNT", Fails::Screen, dir / "scrfifo.SCR",
         "Not a regular file"},
        {"colours missing",
         [&] {
             set("nocol");
             remove("nocol.COL");
         },
         dir / "nocol.SCR", dir / "nocol.FNT", Fails::Colours, dir / "nocol.COL",
         "No such file or directory"},
        {"colours one byte short",
         [&] {
             set("shortcol");
             resize("shortcol.COL", ColourFileSize - 1);
         },
         dir / "shortcol.SCR", dir / "shortcol.FNT", Fails::Colours, dir / "shortcol.COL",
         "the file has 1279 bytes"},
        {"colours empty",
         [&] {
             set("emptycol");
             resize("emptycol.COL", 0);
         },
         dir / "emptycol.SCR", dir / "emptycol.FNT", Fails::Colours, dir / "emptycol.COL",
         "the file has 0 bytes"},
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
             // The link itself exists but its target does not, so the reason is the same as for a
             // missing file. The box names the link, not the target.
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
             // This device has no size and no end. The reason must be its type: a message about a
             // size of 0 bytes would mean that the size was tested first.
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
             // The links have relative targets such as "real/set.FNT". The load has to follow
             // them, yet it reports the path of the link as the accepted font.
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
        // Faults of the system, one call at a time.
        {"reads deliver 100 bytes at a time", [&] { set("pieces"); }, dir / "pieces.SCR",
         dir / "pieces.FNT", Fails::Nothing, "", "",
         [](FaultyFileSystem &fs) { fs.readPiece = 100; }},
        {"a read is interrupted by a signal", [&] { set("eintr"); }, dir / "eintr.SCR",
         dir / "eintr.FNT", Fails::Nothing, "", "",
         [](FaultyFileSystem &fs) { fs.fail(Call::Read, EINTR); }},
        {"the font cannot be measured", [&] { set("nostat"); }, dir / "nostat.SCR", "", Fails::Font,
         dir / "nostat.FNT", "Input/output error",
         [](FaultyFileSystem &fs) { fs.fail(Call::Fstat, EIO); }},
        {"the font shrinks between its size test and its read", [&] { set("shrinks"); },
         dir / "shrinks.SCR", dir / "shrinks.FNT", Fails::Font, dir / "shrinks.FNT",
         "only 4096 of 8192 bytes could be read",
         [](FaultyFileSystem &fs) { fs.readBytesLeft = 4096; }, true},
        {"the colour file cannot be read", [&] { set("eio"); }, dir / "eio.SCR", dir / "eio.FNT",
         Fails::Colours, dir / "eio.COL", "Input/output error",
         [](FaultyFileSystem &fs) { fs.fail(Call::Read, EIO, 3); }, true},
    };
    // Indexed by Fails, so the order must be that of the enum. Fails::Nothing has no entry and is
    // never used as an index.
    const char *const texts[] = {FontSizeError, ScreenSizeError, ColourSizeError};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        loadOldSet();
        c.arrange();
        // Counted after arrange and before the guard starts its thread, so that only descriptors
        // left open by the load can make a difference.
        const int openBefore = OpenFileCount();
        FaultyFileSystem fs;
        if (c.fault)
            c.fault(fs);

        FifoGuard guard(dir.path());
        const LoadResult result = LoadInputSet(
            c.picked, [&](const std::string &path) { events.push_back("accepted " + path); },
            [&] { events.push_back("loaded"); }, fs);
        // Stopping the guard joins its thread, which must happen before the descriptors are
        // counted below: a folder or FIFO that the guard has open would be counted too.
        EXPECT_FALSE(guard.stop()) << "the load blocked";

        EXPECT_EQ(OpenFileCount(), openBefore) << "every file opened is closed";
        EXPECT_EQ(fs.openDescriptors(), 0);
        // The values of Fails double as the number of files read before the fault: Font is 0,
        // Screen 1, Colours 2, and Nothing is 3, the whole set.
        EXPECT_EQ(result.fileCount, static_cast<int>(c.fails));
        if (c.fails == Fails::Nothing) {
            // Reports each unexpected box with its text, path and reason, which says more than a
            // wrong count would.
            for (const MessageRequest &m : messages)
                ADD_FAILURE() << m.text << " " << m.context.path << ": " << m.context.reason;
            EXPECT_TRUE(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded);
            EXPECT_TRUE(result.ok());
        } else {
            // An ASSERT, because messages[0] is read below. When it fails the whole test ends, and
            // the rows after this one do not run.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, texts[static_cast<int>(c.fails)]);
            EXPECT_EQ(messages[0].type, mtError);
            EXPECT_EQ(messages[0].context.path, c.boxPath);
            EXPECT_EQ(messages[0].context.reason, c.reason);
            // This holds even when the font fails its size test and all three buffers still have
            // the bytes of the earlier set: the bytes stay, but the flags are gone.
            EXPECT_FALSE(Store.FontLoaded || Store.ScreenLoaded || Store.ColoursLoaded)
                << "a set that stopped part way is not convertible";
            // What the box says, the result says.
            EXPECT_FALSE(result.ok());
            EXPECT_EQ(result.status.path, c.boxPath);
            EXPECT_EQ(result.status.reason, c.reason);
            EXPECT_STREQ(result.errorText, texts[static_cast<int>(c.fails)]);
        }
        // The font is announced between its size test and its read, and "loaded" follows once it
        // has been read. A missing font gives no event, a font that shrinks before its read gives
        // "accepted" alone, and a fault in the screen or the colours gives both.
        std::vector<std::string> told;
        if (c.fails > Fails::Font || c.readFails)
            told.push_back("accepted " + c.shownFont);
        if (c.fails > Fails::Font)
            told.push_back("loaded");
        EXPECT_EQ(events, told);
        // Each file read goes straight into its buffer: one whose read failed may have
        // changed part of it, and no flag then says it holds anything.
        const auto expectBuffer = [&](Fails file, const Bytes &stored, const Bytes &freshBytes,
                                      const Bytes &oldBytes) {
            if (c.readFails && c.fails == file)
                return;
            // Files before the failing one hold fresh bytes; the failing one and those after it
            // hold the old ones. For a missing screen the font is fresh, and the screen and the
            // colours are old.
            EXPECT_EQ(stored, c.fails > file ? freshBytes : oldBytes);
        };
        expectBuffer(Fails::Font, StoreBytes(Store.InputCharsets), fresh.font, old.font);
        expectBuffer(Fails::Screen, StoreBytes(Store.InputScreen), fresh.screen, old.screen);
        expectBuffer(Fails::Colours, StoreBytes(Store.InputColourTables), fresh.colours,
                     old.colours);
    }
}

TEST_F(HostileFilesTest, AFaultyExtraFontShowsItsBoxAndLeavesTheExtraFontAndTheSetAlone)
{
    // One row for the extra font, a single file that the user names in full, so the path in the
    // box is the picked path itself. A null reason means that the load succeeds.
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::string path;
        // Called from the acceptance callback with the font's path, so it can change the file on
        // disk at the very moment between the two steps.
        PathNotification between; // runs between the size test and the read
        bool passesSizeTest;
        const char *reason; // nullptr: the font is read
        std::function<void(FaultyFileSystem &)> fault = nullptr;
    };
    const Bytes oldExtra = Pattern(ExtraFontFileSize, 1);
    const Bytes freshExtra = Pattern(ExtraFontFileSize, 2);
    WriteBytes(dir / "old extra", oldExtra);
    const auto write = [&](const std::string &name) { WriteBytes(dir / name, freshExtra); };
    // Really shortens the file after its size of 1024 bytes has been accepted, where the test of
    // the set above only has the injected file system run out of bytes.
    const auto truncateTo512 = [](const std::string &path) {
        ASSERT_EQ(::truncate(path.c_str(), 512), 0);
    };

    const Case cases[] = {
        {"missing", [] {}, dir / "extra missing", nullptr, false, "No such file or directory"},
        {"one byte short", [&] { WriteBytes(dir / "extra short", Bytes(ExtraFontFileSize - 1)); },
         dir / "extra short", nullptr, false, "the file has 1023 bytes"},
        {"one byte long", [&] { WriteBytes(dir / "extra long", Bytes(ExtraFontFileSize + 1)); },
         dir / "extra long", nullptr, false, "the file has 1025 bytes"},
        {"/dev/null", [] {}, "/dev/null", nullptr, false, "Not a regular file"},
        {"/dev/zero", [] {}, "/dev/zero", nullptr, false, "Not a regular file"},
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
        {"a file whose read fails", [&] { write("extra eio"); }, dir / "extra eio", nullptr, true,
         "Input/output error",
         [](FaultyFileSystem &fs) { fs.fail(FaultyFileSystem::Call::Read, EIO); }},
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
        // Has to follow loadOldSet, which replaces the whole store and would wipe the extra font.
        // A box shown by this load would stay in messages and make the row fail.
        LoadExtraFont(dir / "old extra", {});
        c.arrange();
        const int openBefore = OpenFileCount();

        FaultyFileSystem fs;
        if (c.fault)
            c.fault(fs);

        FifoGuard guard(dir.path());
        const LoadResult result = LoadExtraFont(
            c.path,
            [&](const std::string &path) {
                // Recorded before the file is tampered with, so the event is there whatever
                // becomes of the read.
                events.push_back(path);
                if (c.between)
                    c.between(path);
            },
            fs);
        EXPECT_FALSE(guard.stop()) << "the load blocked";
        EXPECT_EQ(result.ok(), c.reason == nullptr);
        EXPECT_EQ(result.fileCount, c.reason == nullptr ? 1 : 0);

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
        // Stricter than for the set: even when 512 of the 1024 bytes were read before the fault,
        // the old extra font must be whole. The bytes of a failed read may therefore never reach
        // this buffer.
        EXPECT_EQ(StoreBytes(Store.ExtraFont), c.reason ? oldExtra : freshExtra);
        EXPECT_TRUE(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded)
            << "the loaded set stays convertible";
        EXPECT_EQ(StoreBytes(Store.InputCharsets), old.font);
    }
}

namespace {

// Fills the store directly instead of loading files, so that these tests depend on the conversion
// and the writer alone.
class HostileOutputTest : public StoreTest
{
protected:
    TempDir dir;
    Bytes written; // the output file as the store holds it

    /// A converted and assembled set in the store.
    void SetUp() override
    {
        StoreTest::SetUp();
        const ExportSet set = PatternSet(70);
        std::copy(set.font.begin(), set.font.end(), Store.InputCharsets.begin());
        std::copy(set.screen.begin(), set.screen.end(), Store.InputScreen.begin());
        std::copy(set.colours.begin(), set.colours.end(), Store.InputColourTables.begin());
        // The order matters: each step works on what the one before it left in the store, and
        // OutputFileParts below must describe the assembled result.
        BuildCharsets();
        FinishCharsets(10);
        AssembleOutput();
        // Joins the parts in the order in which they are listed, which gives the file as it must
        // appear on disk. The tests thus check that the store reaches the disk unchanged, not that
        // the conversion is right.
        for (const WritePart &part : OutputFileParts()) {
            const auto *bytes = static_cast<const std::uint8_t *>(part.bytes);
            written.insert(written.end(), bytes, bytes + part.size);
        }
    }
};

} // namespace

TEST_F(HostileOutputTest, AFailedWriteLeavesTheFolderAsItWasAndAWrittenFileIsWhole)
{
    // Here output is the path expected from NameOutputFile for the picked name, and it is also the
    // path that the error must quote. Unlike in the load tests, fault is called without a test, so
    // a row without one passes none.
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::string picked;
        std::function<void(FaultyFileSystem &)> fault;
        std::string output; // the output file's path
        const char *reason; // nullptr: the file is written
    };
    ASSERT_EQ(written.size(), static_cast<std::size_t>(OutputFileSize));
    // Its 777 bytes differ from the output in length as well, so a file that was cut off or partly
    // overwritten cannot pass for the old one.
    const Bytes old = Pattern(777, 3);
    const auto oldFile = [&](const std::string &name) {
        // The name is captured by value because the returned closure outlives the parameter; the
        // old bytes belong to the test and live long enough for a reference.
        return [&, name] { WriteBytes(dir / name, old); };
    };
    using Call = FaultyFileSystem::Call;
    const auto none = [](FaultyFileSystem &) {};
    const auto diskSpace = [](std::size_t bytes) {
        return [bytes](FaultyFileSystem &fs) { fs.diskSpace = bytes; };
    };
    const auto failing = [](Call call, int code) {
        return [call, code](FaultyFileSystem &fs) { fs.fail(call, code); };
    };
    // "/s.dat" is 6 bytes: in deep it makes the longest path that can be opened, in deeper
    // one byte more.
    const std::string deep = DeepFolder(dir.path(), PATH_MAX - 1 - 6, 'd');
    const std::string deeper = DeepFolder(dir.path(), PATH_MAX - 6, 'e');
    // "/.s.dat.trelk-000000" is 20 bytes: the temporary file's path is PATH_MAX bytes there,
    // one too many to be opened, while the file's own is shorter.
    const std::string tempTooLong = DeepFolder(dir.path(), PATH_MAX - 20, 't');
    // With NAME_MAX at 255 the output name fills it completely. A temporary name of the form shown
    // above would take 1 + 255 + 13 = 269 bytes, and the row still expects the file to be written.
    const std::string longest(NAME_MAX - 4, 'n');
    const std::string tooLong(NAME_MAX - 3, 'm');
    const std::string utf8 = "Écran d’été ☃";

    // Several rows share a name such as "full.dat". That works because oldFile writes the old
    // bytes anew for each row, also after a row that ended in a written file.
    const Case cases[] = {
        {"the disk is full before the first byte", oldFile("full.dat"), dir / "full.SCR",
         diskSpace(0), dir / "full.dat", "No space left on device"},
        {"the disk fills part way", oldFile("full.dat"), dir / "full.SCR", diskSpace(3000),
         dir / "full.dat", "No space left on device"},
        {"the disk fills right after the charsets", oldFile("full.dat"), dir / "full.SCR",
         diskSpace(4096), dir / "full.dat", "No space left on device"},
        {"the disk fills one byte before the end", oldFile("full.dat"), dir / "full.SCR",
         diskSpace(OutputFileSize - 1), dir / "full.dat", "No space left on device"},
        {"the disk has room for the file exactly", oldFile("full.dat"), dir / "full.SCR",
         diskSpace(OutputFileSize), dir / "full.dat", nullptr},
        {"a write fails", oldFile("eio.dat"), dir / "eio.SCR", failing(Call::Writev, EIO),
         dir / "eio.dat", "Input/output error"},
        {"a write is interrupted by a signal", oldFile("eintr.dat"), dir / "eintr.SCR",
         failing(Call::Writev, EINTR), dir / "eintr.dat", nullptr},
        // Where the file system may lose writes that only closing reports (or where it cannot
        // be told), the file is closed before it takes its name.
        {"closing reports a lost write", oldFile("close.dat"), dir / "close.SCR",
         [](FaultyFileSystem &fs) {
             // Stands for the case where the kind of file system cannot be told. The close must
             // then come before the rename, since afterwards its error could no longer leave the
             // old file in place.
             fs.fail(Call::Fstatfs, ENOSYS);
             fs.fail(Call::Close, EIO);
         },
         dir / "close.dat", "Input/output error"},
        {"closing reports a lost write of a new file", [] {}, dir / "closenew.SCR",
         failing(Call::Close, EIO), dir / "closenew.dat", "Input/output error"},
        {"the rename is refused", oldFile("rename.dat"), dir / "rename.SCR",
         failing(Call::Rename, EPERM), dir / "rename.dat", "Operation not permitted"},
        {"the folder is read-only", oldFile("ro.dat"), dir / "ro.SCR", failing(Call::Open, EACCES),
         dir / "ro.dat", "Permission denied"},
        {"the folder cannot be searched", oldFile("x.dat"), dir / "x.SCR",
         failing(Call::Fstatat, EACCES), dir / "x.dat", "Permission denied"},
        {"an empty folder is named NAME.dat",
         [&] { ASSERT_EQ(MakeFolder((dir / "way.dat").c_str()), 0); }, dir / "way.SCR", none,
         dir / "way.dat", "Is a directory"},
        {"a folder with a file in it is named NAME.dat",
         [&] {
             ASSERT_EQ(MakeFolder((dir / "busy.dat").c_str()), 0);
             // The file inside shows that the folder in the way is neither removed nor emptied.
             WriteBytes(dir / "busy.dat/keep", old);
         },
         dir / "busy.SCR", none, dir / "busy.dat", "Is a directory"},
        {"the folder is missing", [] {}, dir / "missing/pic.SCR", none, dir / "missing/pic.dat",
         "No such file or directory"},
        {"the folder is a file", oldFile("flat"), dir / "flat/pic.SCR", none, dir / "flat/pic.dat",
         "Not a directory"},
        {"a name of NAME_MAX + 1 bytes", [] {}, dir / (tooLong + ".SCR"), none,
         dir / (tooLong + ".dat"), "File name too long"},
        {"a name of NAME_MAX bytes", [] {}, dir / (longest + ".SCR"), none,
         dir / (longest + ".dat"), nullptr},
        {"a path of PATH_MAX bytes", [] {}, deeper + "/s.SCR", none, deeper + "/s.dat",
         "File name too long"},
        {"a path of PATH_MAX - 1 bytes", [] {}, deep + "/s.SCR", none, deep + "/s.dat", nullptr},
        {"a temporary file's path of PATH_MAX bytes", [] {}, tempTooLong + "/s.SCR", none,
         tempTooLong + "/s.dat", nullptr},
        {"spaces at the start, inside and at the end", oldFile("  my  title .dat"),
         dir / "  my  title .scr", none, dir / "  my  title .dat", nullptr},
        {"a UTF-8 name", [] {}, dir / (utf8 + ".SCR"), none, dir / (utf8 + ".dat"), nullptr},
        {"an invalid UTF-8 name", [] {}, dir / "\xff\xfe.SCR", none, dir / "\xff\xfe.dat", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // Taken after arrange, so it holds the old file or the folder in the way, together with
        // whatever the earlier rows left behind.
        const auto before = Snapshot(dir.path());
        FaultyFileSystem fs;
        c.fault(fs);

        const std::string path = NameOutputFile(c.picked);
        const std::string error = SaveOutputFile(path, {}, *WritesThrough(fs));

        EXPECT_EQ(path, c.output);
        EXPECT_EQ(fs.openDescriptors(), 0);
        // Starts from the folder as it was. A failed write must change nothing, and a successful
        // one only the single entry set below.
        auto expected = before;
        if (c.reason == nullptr) {
            EXPECT_EQ(error, "");
            // Snapshot keys are relative to the folder, so its path and the '/' are cut off: for
            // dir / "full.dat" the key is "full.dat". A regular file's value is "file " followed
            // by its bytes.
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

TEST_F(HostileFilesTest, DescriptorsOpenInTheCallerDoNotMatter)
{
    // More than the 1,024 descriptors that a table indexed by descriptor would hold.
    constexpr int Open = 1100;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // Kept so that the limit can be put back at the end; it applies to the whole process and so to
    // the tests that run later.
    const rlimit before = files;
    // The 64 on top leave room for the descriptors that are open already and for those that the
    // load and the write need.
    if (files.rlim_cur < Open + 64) {
        // A process without privileges cannot raise its soft limit above the hard one, so the
        // request is capped there. If that is too low, the assertion below ends the test with a
        // message.
        files.rlim_cur = std::min<rlim_t>(Open + 64, files.rlim_max);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    ASSERT_GE(files.rlim_cur, static_cast<rlim_t>(Open + 64)) << "the system allows too few";
    std::vector<int> held;
    for (int i = 0; i < Open; ++i)
        held.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // open returns the lowest free number. With 1100 descriptors held and at least one other open
    // before them, the last is 1100 or more, and the files opened below get numbers above that. A
    // failed open would show here as -1.
    ASSERT_GE(held.back(), Open);

    // From here on the checks are EXPECTs, so the held descriptors are closed and the limit is
    // restored even when one of them fails.
    fresh.write(dir / "many");
    const LoadResult loaded = LoadInputSet(dir / "many.SCR", {}, {});
    EXPECT_TRUE(loaded.ok()) << loaded.status.reason;
    BuildCharsets();
    FinishCharsets(10);
    EXPECT_EQ(WriteOutputFile(dir / "many.SCR"), "");
    EXPECT_EQ(ReadBytes(dir / "many.dat").size(), static_cast<std::size_t>(OutputFileSize));

    for (const int fd : held)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &before);
}
