// The safe writer's contract, row by row, in-process: the same table on Linux and on Windows,
// with expectations that differ only where docs/output-safety.md says that the systems differ
// (a held target, a read-only one, names in another letter case).

#include "faulty_writes.h"
#include "platform/file_names.h"
#include "platform/file_place.h"
#include "platform/safe_write.h"
#include "test_support.h"
#include "write_contract_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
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

using Step = FaultyWrites::Step;

/// The ways a file system lets a set's files take their names: the system's own, without a
/// swap of two names in one step (Windows has none), without hard links either (FAT, vfat).
struct Renames
{
    const char *what;
    bool noExchange;
    bool noLinks;
};
const Renames EveryWayOfRenaming[] = {
    {"the system's own renames", false, false},
    {"no swap of two names", true, false},
    {"no swap and no hard links", true, true},
};

/// A set of files in a folder: x0.dat, x1.dat ...; those of even number there before (with
/// what a replaced file keeps), the others new.
struct SetScene
{
    explicit SetScene(std::size_t files)
    {
        for (std::size_t i = 0; i < files; ++i) {
            outputs.push_back(dir / ("x" + std::to_string(i) + ".dat"));
            if (existed(i)) {
                WriteBytes(outputs[i], old(i));
                MarkKept(outputs[i]);
            }
        }
    }
    static bool existed(std::size_t i) { return i % 2 == 0; }
    static Bytes old(std::size_t i) { return Content(static_cast<std::uint8_t>(100 + i), 7000); }
    static Bytes fresh(std::size_t i, int run = 0)
    {
        return Content(static_cast<std::uint8_t>(10 + 20 * run + i), 3000 + 100 * i);
    }

    /// Writes the set with the content of run over system; what the batch found goes to found.
    FileResult write(WriteSystem &system, int run = 0, bool recovers = false,
                     std::vector<std::string> *found = nullptr)
    {
        std::vector<Bytes> contents;
        for (std::size_t i = 0; i < outputs.size(); ++i)
            contents.push_back(fresh(i, run));
        OutputBatch batch(system);
        if (recovers)
            batch.recoverStoppedSets();
        for (std::size_t i = 0; i < outputs.size(); ++i)
            batch.add(outputs[i], {{contents[i].data(), contents[i].size()}});
        const FileResult result = batch.commit();
        if (found != nullptr)
            *found = batch.found();
        return result;
    }

    /// Whether every file is as it was before: old and kept, or not there.
    void expectAllOld() const
    {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            SCOPED_TRACE(outputs[i]);
            if (existed(i)) {
                EXPECT_EQ(ReadBytes(outputs[i]), old(i));
                EXPECT_TRUE(HasKept(outputs[i]));
            } else {
                EXPECT_FALSE(Exists(outputs[i]));
            }
        }
    }
    /// Whether every file has the content of run, the replaced ones with what they kept.
    void expectAllNew(int run = 0) const
    {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            SCOPED_TRACE(outputs[i]);
            EXPECT_EQ(ReadBytes(outputs[i]), fresh(i, run));
            if (existed(i)) {
                EXPECT_TRUE(HasKept(outputs[i]));
            }
        }
    }

    TempDir dir;
    std::vector<std::string> outputs;
};

FaultyWrites Writes(const Renames &renames)
{
    FaultyWrites writes;
    writes.noExchange = renames.noExchange;
    writes.noLinks = renames.noLinks;
    return writes;
}

TEST(WriteContract, ASetOfSeveralFilesIsAllNewOrAllAsItWasWhereverAStepFails)
{
    for (const std::size_t files : {2u, 5u}) {
        for (const Renames &renames : EveryWayOfRenaming) {
            SCOPED_TRACE(std::to_string(files) + " files, " + renames.what);
            // The steps of a write that succeeds, counted.
            std::map<Step, int> steps;
            {
                SetScene scene(files);
                FaultyWrites writes = Writes(renames);
                const FileResult written = scene.write(writes);
                ASSERT_TRUE(written.ok()) << written.reason;
                scene.expectAllNew();
                EXPECT_EQ(TemporaryNames(scene.dir.path()), std::vector<std::string>{});
                for (const Step step : {Step::Write, Step::Flush, Step::Name, Step::Close})
                    steps[step] = writes.calls(step);
                EXPECT_GE(steps[Step::Name], static_cast<int>(files));
            }
            for (const auto &[step, count] : steps) {
                for (int nth = 1; nth <= count; ++nth) {
                    SCOPED_TRACE("step " + std::to_string(static_cast<int>(step)) + ", number " +
                                 std::to_string(nth));
                    SetScene scene(files);
                    FaultyWrites writes = Writes(renames);
                    writes.fail(step, nth, EIO);
                    const FileResult written = scene.write(writes);
                    // A step that the set can do without (a name given for convenience) may
                    // fail and leave the set all new.
                    if (written.ok()) {
                        scene.expectAllNew();
                    } else {
                        EXPECT_EQ(written.error, EIO) << written.reason << " (the first failure)";
                        scene.expectAllOld();
                    }
                    EXPECT_EQ(TemporaryNames(scene.dir.path()), std::vector<std::string>{});
                }
            }
        }
    }
}

/// The files in folder that a writer's name marks, with their content.
std::map<std::string, Bytes> MarkedFiles(const std::string &folder)
{
    std::map<std::string, Bytes> files;
    for (const std::string &name : TemporaryNames(folder))
        files[name] = ReadBytes(folder + "/" + name);
    return files;
}

/// The steps of a writer that make or change a name.
int NamingSteps(const FaultyWrites &writes)
{
    int steps = 0;
    for (const Step step : {Step::Create, Step::Write, Step::Flush, Step::Name, Step::Remove})
        steps += writes.calls(step);
    return steps;
}

TEST(WriteContract, ARunKilledWhileASetTakesItsNamesLeavesEachFileWholeAndTheNextRunPutsItBack)
{
    for (const std::size_t files : {2u, 5u}) {
        for (const Renames &renames : EveryWayOfRenaming) {
            int steps = 0;
            {
                SetScene scene(files);
                FaultyWrites writes = Writes(renames);
                ASSERT_TRUE(scene.write(writes).ok());
                steps = NamingSteps(writes);
            }
            for (int nth = 1; nth <= steps; ++nth) {
                SCOPED_TRACE(std::to_string(files) + " files, " + renames.what + ", killed after " +
                             std::to_string(nth) + " steps");
                SetScene scene(files);
                {
                    FaultyWrites writes = Writes(renames);
                    writes.afterStep = [&](Step, int) {
                        if (NamingSteps(writes) == nth)
                            writes.die();
                    };
                    scene.write(writes);
                    ASSERT_TRUE(writes.dead());
                }
                // The next run comes once an empty file, which a live writer may have just made,
                // is no longer taken for one.
                for (const std::string &name : TemporaryNames(scene.dir.path()))
                    MakeOld(scene.dir / name, 60);
                // Each file whole, old or new; until every file is new, an old one replaced is
                // kept under a marked name (where it is moved aside, for a moment that name is
                // all it has).
                const std::map<std::string, Bytes> marked = MarkedFiles(scene.dir.path());
                struct Seen
                {
                    bool there, isNew, oldKept;
                };
                std::vector<Seen> seen;
                bool allNew = true, anyChanged = false, anyOldKept = false;
                for (std::size_t i = 0; i < scene.outputs.size(); ++i) {
                    const std::string &output = scene.outputs[i];
                    const bool there = Exists(output);
                    const bool isNew = there && ReadBytes(output) == SetScene::fresh(i);
                    const bool oldKept =
                        std::any_of(marked.begin(), marked.end(), [&](const auto &file) {
                            return file.first.starts_with("." + NameOf(output) + ".trelk-") &&
                                   file.second == SetScene::old(i);
                        });
                    seen.push_back({there, isNew, oldKept});
                    allNew = allNew && isNew;
                    anyChanged = anyChanged || isNew || (SetScene::existed(i) && !there);
                    anyOldKept = anyOldKept || (isNew && oldKept);
                }
                for (std::size_t i = 0; i < scene.outputs.size(); ++i) {
                    SCOPED_TRACE(scene.outputs[i]);
                    const Seen &file = seen[i];
                    if (file.isNew && SetScene::existed(i) && !allNew) {
                        EXPECT_TRUE(file.oldKept) << "the old file is kept";
                    } else if (!file.isNew && SetScene::existed(i) && file.there) {
                        EXPECT_EQ(ReadBytes(scene.outputs[i]), SetScene::old(i));
                    } else if (!file.isNew && SetScene::existed(i)) {
                        EXPECT_TRUE(renames.noLinks && file.oldKept) << "the file is gone";
                    } else if (!file.isNew) {
                        EXPECT_FALSE(file.there);
                    }
                }
                // The next run of the set puts it back first (or, where all was new, removes the
                // old files), and says so.
                std::vector<std::string> found;
                const FileResult again = scene.write(SystemWrites(), 1, true, &found);
                ASSERT_TRUE(again.ok()) << again.path << ": " << again.reason;
                scene.expectAllNew(1);
                EXPECT_EQ(TemporaryNames(scene.dir.path()), std::vector<std::string>{});
                EXPECT_EQ(scene.dir.entries().size(), scene.outputs.size());
                EXPECT_EQ(!found.empty(), anyChanged && (!allNew || anyOldKept))
                    << testing::PrintToString(found);
                for (const std::string &line : found) {
                    EXPECT_NE(line.find("a run that was stopped"), std::string::npos) << line;
                }
            }
        }
    }
}

TEST(WriteContract, TheNextWriteOfOneFileOfAStoppedSetPutsTheWholeSetBack)
{
    for (const Renames &renames : EveryWayOfRenaming) {
        SCOPED_TRACE(renames.what);
        // x0 and x2 there before, x1 new: killed once x1 has its name, before x2 takes its own.
        SetScene scene(3);
        {
            FaultyWrites writes = Writes(renames);
            writes.afterStep = [&](Step step, int) {
                if (step == Step::Name && Holds(scene.outputs[1], SetScene::fresh(1)))
                    writes.die();
            };
            scene.write(writes);
        }
        ASSERT_TRUE(Holds(scene.outputs[0], SetScene::fresh(0)));
        // The next run writes x0 alone.
        const Bytes again = SetScene::fresh(0, 1);
        OutputBatch batch;
        batch.recoverStoppedSets();
        batch.add(scene.outputs[0], {{again.data(), again.size()}});
        ASSERT_TRUE(batch.commit().ok());
        ASSERT_EQ(batch.found().size(), 1u);
        EXPECT_NE(batch.found()[0].find("put back as they were"), std::string::npos)
            << batch.found()[0];
        EXPECT_EQ(ReadBytes(scene.outputs[0]), again);
        EXPECT_FALSE(Exists(scene.outputs[1])) << "made by the stopped run: gone again";
        EXPECT_EQ(ReadBytes(scene.outputs[2]), SetScene::old(2));
        EXPECT_TRUE(HasKept(scene.outputs[2]));
        EXPECT_EQ(TemporaryNames(scene.dir.path()), std::vector<std::string>{});
    }
}

TEST(WriteContract, WhatAStoppedRunKeptOfASetIsNeverRemovedWithoutAWord)
{
    SetScene scene(2);
    {
        // Killed once the first file has its new content.
        FaultyWrites writes;
        writes.afterStep = [&](Step step, int) {
            if (step == Step::Name && Holds(scene.outputs[0], SetScene::fresh(0)))
                writes.die();
        };
        scene.write(writes);
    }
    ASSERT_EQ(ReadBytes(scene.outputs[0]), SetScene::fresh(0));
    // A writer that may not say what it found (the window's, say) writes the first file and
    // leaves the old one the stopped run kept.
    const Bytes other = Content(77, 500);
    ASSERT_TRUE(WriteFileSafely(scene.outputs[0], {{other.data(), other.size()}}).ok());
    EXPECT_EQ(ReadBytes(scene.outputs[0]), other);
    const auto keepsOld = [&](const std::map<std::string, Bytes> &files) {
        return std::any_of(files.begin(), files.end(),
                           [&](const auto &file) { return file.second == SetScene::old(0); });
    };
    EXPECT_TRUE(keepsOld(MarkedFiles(scene.dir.path())));
    // The next run of the set leaves that file as it is now and gives the old one a name of its
    // own (not the user's x0.dat.old), and says so.
    const Bytes users = Content(79, 40);
    WriteBytes(scene.dir / "x0.dat.old", users);
    std::vector<std::string> found;
    ASSERT_TRUE(scene.write(SystemWrites(), 1, true, &found).ok());
    scene.expectAllNew(1);
    EXPECT_EQ(ReadBytes(scene.dir / "x0.dat.old"), users);
    const std::string said = "x0.dat\" was changed after a run that was stopped wrote it; its "
                             "old version is kept beside it as \"x0.dat.old-2\"";
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string &line) {
        return line.find(said) != std::string::npos;
    })) << testing::PrintToString(found);
    EXPECT_EQ(ReadBytes(scene.dir / "x0.dat.old-2"), SetScene::old(0));
    EXPECT_EQ(TemporaryNames(scene.dir.path()), std::vector<std::string>{});
}

TEST(WriteContract, ASetThatIsTakingItsNamesIsLeftToItsWriter)
{
    // Another run writes the first file of the set, and says what it finds, while the set is
    // half way through its names: it takes nothing of the set's for a stopped run's.
    SetScene scene(2);
    FaultyWrites writes;
    FileResult meanwhile;
    std::vector<std::string> found;
    writes.afterStep = [&](Step step, int) {
        if (step == Step::Name && Holds(scene.outputs[0], SetScene::fresh(0)) &&
            meanwhile.path.empty()) {
            const Bytes other = Content(78, 600);
            OutputBatch batch;
            batch.recoverStoppedSets();
            batch.add(scene.outputs[0], {{other.data(), other.size()}});
            meanwhile = batch.commit();
            meanwhile.path = scene.outputs[0];
            found = batch.found();
        }
    };
    const FileResult written = scene.write(writes);
    EXPECT_TRUE(written.ok()) << written.reason;
    EXPECT_TRUE(meanwhile.ok()) << meanwhile.reason;
    EXPECT_EQ(found, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(scene.outputs[1]), SetScene::fresh(1));
    EXPECT_EQ(TemporaryNames(scene.dir.path()), std::vector<std::string>{});
}

TEST(WriteContract, ASetWhoseNamesAreAsLongAsNamesMayBeIsWrittenWithItsJournal)
{
    TempDir dir;
    const std::vector<std::string> outputs{dir / std::string(255, 'a'),
                                           dir / std::string(254, 'b')};
    WriteBytes(outputs[0], Content(1, 100));
    const Bytes one = Content(2), two = Content(3);
    OutputBatch batch;
    batch.recoverStoppedSets();
    batch.add(outputs[0], {{one.data(), one.size()}});
    batch.add(outputs[1], {{two.data(), two.size()}});
    const FileResult written = batch.commit();
    ASSERT_TRUE(written.ok()) << written.reason;
    EXPECT_EQ(ReadBytes(outputs[0]), one);
    EXPECT_EQ(ReadBytes(outputs[1]), two);
    EXPECT_EQ(dir.entries().size(), 2u);
}

TEST(WriteContract, AFileThatAnotherProgramMakesMeanwhileWhereASetMakesOneIsNeverReplaced)
{
    SetScene scene(2);
    const Bytes users = Content(80, 60);
    FaultyWrites writes;
    writes.afterStep = [&](Step step, int count) {
        if (step == Step::Name && count == 1)
            WriteBytes(scene.outputs[1], users);
    };
    const FileResult written = scene.write(writes);
    EXPECT_EQ(written.error, EEXIST) << written.reason;
    EXPECT_EQ(written.path, scene.outputs[1]);
    EXPECT_EQ(ReadBytes(scene.outputs[0]), SetScene::old(0));
    EXPECT_EQ(ReadBytes(scene.outputs[1]), users);
    EXPECT_EQ(TemporaryNames(scene.dir.path()), std::vector<std::string>{});
}

TEST(WriteContract, AKilledWritersTemporaryFileGoesOnlyWhereItIsWhatSuchAWriterLeaves)
{
    struct Case
    {
        const char *what;
        bool empty;      // the file at the temporary's name has no bytes
        int age;         // seconds since it was written
        bool linked;     // the name leads elsewhere when it is opened (a link)
        bool secondName; // it is another name of a user's file (a hard link)
        bool replaced;   // another file takes the name while the cleanup looks at it
        bool removed;    // what the next write does with it
    };
    const Case cases[] = {
        {"a killed writer's file", false, 0, false, false, false, true},
        {"an empty one of an hour ago", true, 3600, false, false, false, true},
        // A writer may have made it and not yet opened it.
        {"an empty one of a moment ago", true, 0, false, false, false, false},
        {"a link at the name", false, 3600, true, false, false, false},
        {"another name of a user's file", false, 3600, false, true, false, false},
        {"a file that takes the name meanwhile", false, 3600, false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string output = dir / "x.dat";
        const std::string first = FirstTemporaryName(output);
        const Bytes left = c.empty ? Bytes{} : Content(2, 100);
        WriteBytes(output, Content(1, 200));
        if (c.secondName) {
            WriteBytes(dir / "users.txt", left);
            ASSERT_TRUE(MakeHardLink(first, dir / "users.txt"));
        } else {
            WriteBytes(first, left);
        }
        MakeOld(first, c.age);
        const Bytes user = Content(3, 50);
        FaultyWrites writes;
        if (c.linked)
            writes.linkedNames.insert(NameOf(first));
        if (c.replaced) {
            writes.whileLookedAt = [&](const std::string &name) {
                if (name != NameOf(first) || Exists(dir / "moved"))
                    return;
                std::filesystem::rename(Utf8Path(first), Utf8Path(dir / "moved"));
                WriteBytes(first, user);
            };
        }
        const Bytes fresh = Content(4);
        ASSERT_TRUE(WriteFileSafely(output, {{fresh.data(), fresh.size()}}, {}, writes).ok());
        EXPECT_EQ(ReadBytes(output), fresh);
        if (c.replaced) {
            EXPECT_EQ(ReadBytes(first), user) << "the file that took the name stays";
        } else if (c.secondName) {
            EXPECT_EQ(ReadBytes(first), left) << "the user's file keeps both names";
        } else {
            EXPECT_EQ(Exists(first), !c.removed);
        }
        // Only what was there stays: this write's own temporary file is gone.
        const std::size_t kept = c.removed ? 0 : 1;
        EXPECT_EQ(TemporaryNames(dir.path()).size(), kept);
    }
}

TEST(WriteContract, ALookAtAnOutputThatIsNoLongerFreshIsTakenAgain)
{
    // A run's check found no x.dat before its sets were converted; since then a file was made
    // there and marked read-only, which the write must see: Linux keeps the mark on the new
    // file, Windows leaves the file alone.
    TempDir dir;
    const std::string path = dir / "x.dat";
    OnlyFile missing;
    missing.seen -= std::chrono::milliseconds(KnownLookMilliseconds + 1);
    WriteBytes(path, Old);
    MarkReadOnly(path);
    OutputBatch batch;
    const Bytes fresh = Content(2, 100);
    batch.add(path, {{fresh.data(), fresh.size()}}, missing);
    batch.commit();
    EXPECT_TRUE(IsReadOnly(path));
}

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
