// The safe writer's contract, row by row, in-process: the same table on Linux and on Windows,
// with expectations that differ only where docs/output-safety.md says that the systems differ
// (a held target, a read-only one, names in another letter case).

#include "platform/file_names.h"
#include "platform/file_place.h"
#include "platform/safe_write.h"
#include "test_support.h"
#include "write_contract_support.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace {

const Bytes Old = Content(1, 20000); // longer than the new content: a half-new file shows

/// What a row expects of one system.
struct Outcome
{
    bool written;
    const char *reason = nullptr; // a part of the failure's reason
};

/// One row's folder and what the write is given.
struct Scene
{
    TempDir dir;
    std::vector<std::string> outputs; // each gets Content(10 + its number)
    std::vector<FileId> inputs;
    std::vector<std::string> kept; // names with "trelk-" in them that stay (live writers')
    bool unsupported = false;      // the system cannot make what the row needs
    std::vector<std::shared_ptr<void>> holders; // let go after the write
    /// Instead of one batch of the outputs: the row's own way to write.
    std::function<FileResult()> run;
    std::function<void()> check; // afterwards, on either outcome
};

std::vector<std::string> TemporaryNames(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(Utf8Path(folder))) {
        const std::string name = Utf8Name(entry.path().filename());
        if (name.find(".trelk-") != std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool IsLink(const std::string &path)
{
    std::error_code error;
    return std::filesystem::is_symlink(Utf8Path(path), error);
}

struct Row
{
    const char *what;
    std::function<void(Scene &)> arrange;
    Outcome onLinux;
    Outcome onWindows;
};

const Row Rows[] = {
    {"a new file", [](Scene &s) { s.outputs = {s.dir / "x.dat"}; }, {true}, {true}},
    {"a replaced file, shorter than the old one, keeps what the old one had",
     [](Scene &s) {
         WriteBytes(s.dir / "x.dat", Old);
         MarkKept(s.dir / "x.dat");
         s.outputs = {s.dir / "x.dat"};
         s.check = [&s] { EXPECT_TRUE(HasKept(s.dir / "x.dat")); };
     },
     {true},
     {true}},
    {"a link is written through and stays",
     [](Scene &s) {
         WriteBytes(s.dir / "real.dat", Old);
         s.unsupported = !MakeSymbolicLink(s.dir / "link.dat", "real.dat");
         s.outputs = {s.dir / "link.dat"};
         s.check = [&s] {
             EXPECT_TRUE(IsLink(s.dir / "link.dat"));
             EXPECT_EQ(ReadBytes(s.dir / "real.dat"), Content(10));
         };
     },
     {true},
     {true}},
    {"a dangling chain of relative links across folders makes the file at its end",
     [](Scene &s) {
         for (const char *folder : {"a", "b", "c"})
             std::filesystem::create_directory(Utf8Path(s.dir / folder));
         s.unsupported = !MakeSymbolicLink(s.dir / "a/first", "../b/second") ||
                         !MakeSymbolicLink(s.dir / "b/second", "../c/x.dat");
         s.outputs = {s.dir / "a/first"};
         s.check = [&s] {
             EXPECT_TRUE(IsLink(s.dir / "a/first") && IsLink(s.dir / "b/second"));
             EXPECT_EQ(ReadBytes(s.dir / "c/x.dat"), Content(10));
         };
     },
     {true},
     {true}},
    {"a device is written directly, as often as named",
     [](Scene &s) {
         s.outputs = {NullDevice(), NullDevice()};
         s.check = [&s] { EXPECT_EQ(s.dir.entries(), std::vector<std::string>{}); };
     },
     {true},
     {true}},
    {"a target that another program holds open",
     [](Scene &s) {
         WriteBytes(s.dir / "x.dat", Old);
         auto held = std::make_shared<HeldFile>(s.dir / "x.dat");
         s.unsupported = !held->ok();
         s.holders.push_back(held);
         s.outputs = {s.dir / "x.dat"};
     },
     {true},
     {false, "in use by another program"}},
    {"a target that another program holds open, sharing its deletion",
     [](Scene &s) {
         WriteBytes(s.dir / "x.dat", Old);
         auto held = std::make_shared<HeldFile>(s.dir / "x.dat", true);
         s.unsupported = !held->ok();
         s.holders.push_back(held);
         s.outputs = {s.dir / "x.dat"};
     },
     {true},
     {false, "in use by another program"}},
    {"a read-only target",
     [](Scene &s) {
         WriteBytes(s.dir / "x.dat", Old);
         MarkReadOnly(s.dir / "x.dat");
         s.outputs = {s.dir / "x.dat"};
         s.check = [&s] { EXPECT_TRUE(IsReadOnly(s.dir / "x.dat")); };
     },
     {true},
     {false, "read-only"}},
    {"an input reached by another name",
     [](Scene &s) {
         WriteBytes(s.dir / "scene.FNT", Old);
         s.unsupported = !MakeHardLink(s.dir / "x.dat", s.dir / "scene.FNT");
         s.inputs = {IdOfFile(s.dir / "scene.FNT")};
         s.outputs = {s.dir / "x.dat"};
     },
     {false, "input file"},
     {false, "input file"}},
    {"two outputs to one place",
     [](Scene &s) {
         std::filesystem::create_directory(Utf8Path(s.dir / "sub"));
         s.outputs = {s.dir / "x.dat", s.dir / "sub/../x.dat"};
     },
     {false, "named for two outputs"},
     {false, "named for two outputs"}},
    {"two outputs whose names differ in letter case only",
     [](Scene &s) {
         s.outputs = {s.dir / "x.dat", s.dir / "X.DAT"};
     },
     {true},
     {false, "named for two outputs"}},
    {"a streamed output is complete before anyone sees it",
     [](Scene &s) {
         WriteBytes(s.dir / "x.dat", Old);
         s.run = [&s] {
             OutputBatch batch;
             const std::size_t stream = batch.addStream(s.dir / "x.dat");
             if (FileResult prepared = batch.prepare(); !prepared.ok())
                 return prepared;
             const Bytes content = Content(10);
             for (std::size_t at = 0; at < content.size(); at += 1000) {
                 EXPECT_EQ(ReadBytes(s.dir / "x.dat"), Old);
                 batch.append(stream, content.data() + at,
                              std::min<std::size_t>(1000, content.size() - at));
             }
             return batch.commit();
         };
         s.check = [&s] { EXPECT_EQ(ReadBytes(s.dir / "x.dat"), Content(10)); };
     },
     {true},
     {true}},
    {"a killed run's temporary file goes, a live writer's and the user's own stay",
     [](Scene &s) {
         WriteBytes(s.dir / "x.dat", Old);
         WriteBytes(FirstTemporaryName(s.dir / "x.dat"), Content(2, 100));
         WriteBytes(s.dir / ".x.dat.backup", Content(3, 100));
         auto live = std::make_shared<LiveTemporary>(s.dir / ".x.dat.trelk-a1b2c3");
         s.holders.push_back(live);
         s.kept = {".x.dat.trelk-a1b2c3"};
         s.outputs = {s.dir / "x.dat"};
         s.check = [&s] { EXPECT_EQ(ReadBytes(s.dir / ".x.dat.backup"), Content(3, 100)); };
     },
     {true},
     {true}},
    {"a killed run's temporary file beside a link's target goes with the next write through "
     "the link",
     [](Scene &s) {
         std::filesystem::create_directory(Utf8Path(s.dir / "sub"));
         WriteBytes(s.dir / "sub/real.dat", Old);
         WriteBytes(FirstTemporaryName(s.dir / "sub/real.dat"), Content(2, 100));
         s.unsupported = !MakeSymbolicLink(s.dir / "link.dat", "sub/real.dat");
         s.outputs = {s.dir / "link.dat"};
     },
     {true},
     {true}},
    {"a live writer's temporary file is not free for another writer to take",
     [](Scene &s) {
         s.run = [&s] {
             OutputBatch batch;
             const Bytes content = Content(10);
             batch.add(s.dir / "x.dat", {{content.data(), content.size()}});
             if (FileResult prepared = batch.prepare(); !prepared.ok())
                 return prepared;
             EXPECT_FALSE(FreeToTake(FirstTemporaryName(s.dir / "x.dat")));
             return batch.commit();
         };
         s.check = [&s] { EXPECT_EQ(ReadBytes(s.dir / "x.dat"), Content(10)); };
     },
     {true},
     {true}},
    {"two writers at once never make each other fail",
     [](Scene &s) {
         WriteBytes(s.dir / "x.dat", Old);
         s.run = [&s] {
             std::atomic<int> failures{0};
             std::string reason;
             std::vector<std::thread> writers;
             for (int w = 0; w < 2; ++w) {
                 writers.emplace_back([&, w] {
                     const Bytes content = Content(static_cast<std::uint8_t>(40 + w));
                     for (int i = 0; i < 30; ++i) {
                         const FileResult written =
                             WriteFileSafely(s.dir / "x.dat", {{content.data(), content.size()}});
                         if (!written.ok() && failures++ == 0)
                             reason = written.reason;
                     }
                 });
             }
             for (std::thread &writer : writers)
                 writer.join();
             EXPECT_EQ(failures, 0) << reason;
             const Bytes last = ReadBytes(s.dir / "x.dat");
             EXPECT_TRUE(last == Content(40) || last == Content(41));
             return FileResult{};
         };
     },
     {true},
     {true}},
};

TEST(WriteContract, EveryRowHoldsOnThisSystem)
{
    for (const Row &row : Rows) {
        SCOPED_TRACE(row.what);
        Scene s;
        row.arrange(s);
        if (s.unsupported) {
            std::printf("[ note ] not made on this system: %s\n", row.what);
            continue;
        }
        const Outcome expected = NamesIgnoreCase() ? row.onWindows : row.onLinux;
        // (A live writer's temporary file cannot be read: the snapshot is taken where needed.)
        const auto before = expected.written ? decltype(Snapshot(""))() : Snapshot(s.dir.path());
        std::vector<Bytes> contents;
        for (std::size_t i = 0; i < s.outputs.size(); ++i)
            contents.push_back(Content(static_cast<std::uint8_t>(10 + i)));
        FileResult result;
        if (s.run) {
            result = s.run();
        } else {
            OutputBatch batch;
            for (const FileId &id : s.inputs)
                batch.protect(id);
            for (std::size_t i = 0; i < s.outputs.size(); ++i)
                batch.add(s.outputs[i], {{contents[i].data(), contents[i].size()}});
            result = batch.commit();
        }
        s.holders.clear();
        if (expected.written) {
            EXPECT_TRUE(result.ok()) << result.path << ": " << result.reason;
            for (std::size_t i = 0; i < s.outputs.size(); ++i) {
                if (s.outputs[i] != NullDevice() && !IsLink(s.outputs[i])) {
                    EXPECT_EQ(ReadBytes(s.outputs[i]), contents[i]) << s.outputs[i];
                }
            }
        } else {
            EXPECT_FALSE(result.ok());
            EXPECT_NE(result.reason.find(expected.reason), std::string::npos) << result.reason;
            EXPECT_EQ(Changes(before, Snapshot(s.dir.path())), std::vector<std::string>{});
        }
        EXPECT_EQ(TemporaryNames(s.dir.path()), s.kept) << "a temporary file is left";
        if (s.check)
            s.check();
    }
}

} // namespace

namespace {

TEST(WriteContract, PlacesAreOneOnlyWhenDeviceAndInodeBothMatch)
{
    // Two file systems can give their folders one inode number; and one file system its files.
    FilePlace a;
    a.folderFound = true;
    a.folderDevice = 1;
    a.folderInode = 42;
    a.name = "x.dat";
    FilePlace b = a;
    EXPECT_TRUE(SamePlace(a, b));
    b.folderDevice = 2;
    EXPECT_FALSE(SamePlace(a, b));
    b = a;
    b.folderInode = 43;
    EXPECT_FALSE(SamePlace(a, b));

    FilePlace file = a;
    file.exists = true;
    file.device = 1;
    file.inode = 7;
    FilePlace other = file;
    EXPECT_TRUE(SamePlace(file, other));
    other.device = 2;
    EXPECT_FALSE(SamePlace(file, other));
    other = file;
    other.inode = 8;
    EXPECT_FALSE(SamePlace(file, other));
}

} // namespace
