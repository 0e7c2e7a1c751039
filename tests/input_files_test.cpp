/*
 * Exercises the loading of a picture set, which is a font, a screen and a colour file sharing one
 * base name, and of a single extra font. Each test writes its files into a temporary folder, loads
 * or reads them there, and compares the result with what was written. Loaders are judged by the
 * global Store, by the callbacks recorded in Events and by the messages shown, readers by the
 * LoadResult they return. Store, events and messages outlive a single load, so a test that loads
 * repeatedly has to reset those it checks again.
 */
#include "core/input_files.h"
#include "core/work_store.h"
#include "test_support.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

/// What a load told its caller, in order.
struct Events
{
    // Entries stand in call order, "name path" for an accepted file and "loaded" for the end of a
    // load, so one comparison checks both the calls and their order.
    std::vector<std::string> log;

    // The callback keeps a copy of the name but only a pointer to this object, so the Events must
    // outlive the load.
    PathNotification accepted(const std::string &name)
    {
        return [this, name](const std::string &path) { log.push_back(name + " " + path); };
    }
    Notification loaded()
    {
        return [this] { log.push_back("loaded"); };
    }
};

// Each part has its own stride, so bytes that land in the wrong part show up, and two seeds differ
// in every byte. Values wrap at 256: with seed 1, font byte 40 is 281 - 256 = 25.
ExportSet PatternSet(std::uint8_t seed)
{
    ExportSet set;
    for (std::size_t i = 0; i < set.font.size(); ++i)
        set.font[i] = static_cast<std::uint8_t>(i * 7 + seed);
    for (std::size_t i = 0; i < set.screen.size(); ++i)
        set.screen[i] = static_cast<std::uint8_t>(i * 3 + seed);
    for (std::size_t i = 0; i < set.colours.size(); ++i)
        set.colours[i] = static_cast<std::uint8_t>(i * 5 + seed);
    return set;
}

// Copies a fixed-size buffer into Bytes so that it can be compared with file contents, length
// included.
Bytes StoreBytes(const auto &buffer)
{
    return Bytes(buffer.begin(), buffer.end());
}

class LoadInputSetTest : public StoreTest
{
protected:
    TempDir dir;
    Events events;

    void load(const std::string &picked)
    {
        LoadInputSet(picked, events.accepted("accepted"), events.loaded());
    }
    bool allFlags() const { return Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded; }
};

} // namespace

TEST_F(LoadInputSetTest, AnyFileOfTheSetLoadsAllThreeInOrder)
{
    const ExportSet set = PatternSet(1);
    set.write(dir / "title");
    // Endings in either case, no ending and an ending of no file in the set must all lead to the
    // same base name.
    for (const char *picked : {"title.scr", "title.COL", "title.FNT", "title", "title.whatever"}) {
        // Without a fresh Store the flags and bytes of the previous pass would satisfy the checks
        // below.
        Store = WorkStore{};
        events.log.clear();
        load(dir / picked);
        // One acceptance is expected for three files, and it names the font whichever file was
        // picked.
        EXPECT_EQ(events.log,
                  (std::vector<std::string>{"accepted " + (dir / "title.FNT"), "loaded"}))
            << picked;
        EXPECT_TRUE(allFlags()) << picked;
        EXPECT_EQ(StoreBytes(Store.InputCharsets), set.font);
        EXPECT_EQ(StoreBytes(Store.InputScreen), set.screen);
        EXPECT_EQ(StoreBytes(Store.InputColourTables), set.colours);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(LoadInputSetTest, PathsKeepFullStopsOfFoldersAndOfTheBaseName)
{
    // The picked path has no ending, but its folder has a full stop: cutting at the last one in
    // the whole path would leave "old".
    ASSERT_TRUE(std::filesystem::create_directory(Utf8Path(dir / "old.art")));
    PatternSet(2).write(dir / "old.art/title");
    PatternSet(3).write(dir / "pic.old");

    load(dir / "old.art/title");
    EXPECT_TRUE(allFlags());
    EXPECT_EQ(events.log.front(), "accepted " + (dir / "old.art/title.FNT"));

    Store = WorkStore{};
    // Only the last ending may go, leaving "pic.old" and not "pic". The log is not cleared before
    // this load, so its front still belongs to the first one.
    load(dir / "pic.old.scr");
    EXPECT_TRUE(allFlags());
    EXPECT_EQ(StoreBytes(Store.InputCharsets), PatternSet(3).font);
}

TEST_F(LoadInputSetTest, LowerCaseFilesAreFoundAndTheShownPathKeepsUpperCase)
{
    const ExportSet set = PatternSet(4);
    WriteBytes(dir / "scene.fnt", set.font);
    WriteBytes(dir / "scene.Scr", set.screen);
    // Even the base name differs in case here, so where names are case-sensitive the folder has to
    // be searched for a match.
    WriteBytes(dir / "SCENE.col", set.colours);

    load(dir / "scene.scr");
    EXPECT_TRUE(allFlags());
    EXPECT_EQ(events.log.front(), "accepted " + (dir / "scene.FNT"));
    EXPECT_EQ(StoreBytes(Store.InputColourTables), set.colours);
}

TEST_F(LoadInputSetTest, TheLoadedSetSaysWhereEachFileWasFoundWhatItIsAndItsBytes)
{
    const ExportSet set = PatternSet(5);
    WriteBytes(dir / "scene.fnt", set.font);
    WriteBytes(dir / "scene.SCR", set.screen);
    WriteBytes(dir / "SCENE.col", set.colours);

    // Both callbacks are passed empty, so the read has to work without anyone to notify.
    const LoadResult loaded = ReadInputSet(dir / "scene.scr", {}, {});
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.set.name, dir / "scene");
#ifdef _WIN32
    // The system's names ignore case: each file is opened by the name as asked.
    EXPECT_EQ(loaded.set.paths, SetFileNames(dir / "scene"));
#else
    EXPECT_EQ(loaded.set.paths, (std::array<std::string, 3>{dir / "scene.fnt", dir / "scene.SCR",
                                                            dir / "SCENE.col"}));
#endif
    EXPECT_EQ(loaded.fileCount, 3);
    // The entries of files tell one file from another; further down, the screen file read a second
    // time must give the same entry.
    EXPECT_NE(loaded.files[0], loaded.files[1]);
    EXPECT_EQ(StoreBytes(loaded.set.bytes.font), set.font);
    EXPECT_EQ(StoreBytes(loaded.set.bytes.screen), set.screen);
    EXPECT_EQ(StoreBytes(loaded.set.bytes.colours), set.colours);
    EXPECT_EQ(FindSetFiles(dir / "scene"), loaded.set.paths);

    // A set cut short says how far it was read, and names the files not read as named.
    std::filesystem::remove(Utf8Path(dir / "SCENE.col"));
    // Font and screen are read before the missing colour file ends the read, hence a count of 2.
    // Its path falls back to the name asked for, "scene.COL", not the "SCENE.col" found earlier.
    const LoadResult cut = ReadInputSet(dir / "scene.FNT", {}, {});
    EXPECT_FALSE(cut.ok());
    EXPECT_EQ(cut.fileCount, 2);
    EXPECT_EQ(cut.set.paths[2], dir / "scene.COL");
    EXPECT_EQ(cut.files[1], loaded.files[1]);
}

TEST_F(LoadInputSetTest, ReadingTheFilesAloneGivesTheSameSetAndLeavesTheStoreAlone)
{
    const ExportSet set = PatternSet(6);
    WriteBytes(dir / "scene.fnt", set.font);
    WriteBytes(dir / "scene.SCR", set.screen);
    // The first pass meets this short file; the second overwrites it with the whole one.
    WriteBytes(dir / "scene.COL", Bytes(1279));

    for (const bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "a whole set" : "a short colour file");
        if (complete)
            WriteBytes(dir / "scene.COL", set.colours);
        Store = WorkStore{};
        const LoadResult alone = ReadSetFiles(dir / "scene");
        // Checked before ReadInputSet runs, so that only ReadSetFiles can have touched the Store.
        EXPECT_FALSE(Store.FontLoaded || Store.ScreenLoaded || Store.ColoursLoaded);
        EXPECT_EQ(Store.InputCharsets, FontBytes{});
        EXPECT_EQ(Store.InputScreen, ScreenBytes{});
        const LoadResult stored = ReadInputSet(dir / "scene.SCR", {}, {});
        EXPECT_EQ(alone.ok(), complete);
        // Failed reads are compared as closely as good ones: message, opened state, files, count
        // and paths must agree.
        EXPECT_EQ(LoadMessage(alone), LoadMessage(stored));
        EXPECT_EQ(alone.opened, stored.opened);
        EXPECT_EQ(alone.files, stored.files);
        EXPECT_EQ(alone.fileCount, stored.fileCount);
        EXPECT_EQ(alone.set.paths, stored.set.paths);
        if (complete) { // the bytes of a set that could not be read are no set's
            EXPECT_EQ(alone.set.bytes.font, stored.set.bytes.font);
            EXPECT_EQ(alone.set.bytes.screen, stored.set.bytes.screen);
            EXPECT_EQ(alone.set.bytes.colours, stored.set.bytes.colours);
        }
    }
}

TEST_F(LoadInputSetTest, AnyContentOfTheRightSizeIsAccepted)
{
    ExportSet text;
    // The text has 12 characters, so i % 12 repeats it without reaching its terminating zero.
    for (std::size_t i = 0; i < text.font.size(); ++i)
        text.font[i] = static_cast<std::uint8_t>("lorem ipsum "[i % 12]);
    text.write(dir / "text");
    load(dir / "text.FNT");
    EXPECT_TRUE(allFlags());
    EXPECT_TRUE(messages.empty());
}

TEST_F(LoadInputSetTest, ExtraFontOfAnyNameIsReadWhenItHasExactly1024Bytes)
{
    // The values run down from 255 to 0 four times, as 255 - i wraps at every 256th byte.
    Bytes font(1024);
    for (std::size_t i = 0; i < font.size(); ++i)
        font[i] = static_cast<std::uint8_t>(255 - i);
    WriteBytes(dir / "constant glyphs.bin", font);

    const LoadResult loaded = LoadExtraFont(dir / "constant glyphs.bin", events.accepted("extra"));
    EXPECT_EQ(events.log, std::vector<std::string>{"extra " + (dir / "constant glyphs.bin")});
    EXPECT_EQ(StoreBytes(Store.ExtraFont), font);
    EXPECT_EQ(StoreBytes(loaded.extraFont), font);
    EXPECT_FALSE(Store.FontLoaded) << "an extra font is no font of a set";
    EXPECT_TRUE(messages.empty());

    // Read alone, another font is the result's only.
    WriteBytes(dir / "other.bin", Bytes(1024, 0x5A));
    const LoadResult alone = ReadExtraFontFile(dir / "other.bin");
    ASSERT_TRUE(alone.ok());
    EXPECT_EQ(StoreBytes(alone.extraFont), Bytes(1024, 0x5A));
    EXPECT_EQ(alone.fileCount, 1);
    // The Store must still hold the font loaded first, not the 0x5A bytes just read.
    EXPECT_EQ(StoreBytes(Store.ExtraFont), font);
}

TEST_F(LoadInputSetTest, TheReadersSayWhatTheLoadersShowInTheirBox)
{
    WriteBytes(dir / "set.FNT", Bytes(8192));
    // One byte short of a screen. The set has no colour file either, but the screen comes first
    // and is the one reported.
    WriteBytes(dir / "set.SCR", Bytes(959));
    WriteBytes(dir / "extra.fnt", Bytes(1025));
    const struct
    {
        const char *what;
        // Kept as functions so that each runs inside the loop, after the messages are cleared.
        std::function<LoadResult()> read, load;
        // True where the file was there but had the wrong size, false where it could not be found.
        bool opened;
        std::string message; // LoadMessage of the result
    } cases[] = {
        {"a short screen file", [&] { return ReadInputSet(dir / "set.FNT", {}, {}); },
         [&] { return LoadInputSet(dir / "set.FNT", {}, {}); }, true,
         dir / "set.SCR" + ": " + ScreenSizeError + " (the file has 959 bytes)"},
        {"a long extra font", [&] { return ReadExtraFont(dir / "extra.fnt", {}); },
         [&] { return LoadExtraFont(dir / "extra.fnt", {}); }, true,
         dir / "extra.fnt" + ": " + ExtraFontSizeError + " (the file has 1025 bytes)"},
        {"a missing set", [&] { return ReadInputSet(dir / "none.COL", {}, {}); },
         [&] { return LoadInputSet(dir / "none.COL", {}, {}); }, false,
         dir / "none.FNT" + ": " + MissingFileReason()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // The reader runs first: the empty message list then proves that it shows nothing itself,
        // and the single message counted later is the loader's.
        const LoadResult read = c.read();
        EXPECT_TRUE(messages.empty());
        const LoadResult loaded = c.load();
        ASSERT_FALSE(read.ok());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, read.errorText);
        EXPECT_EQ(messages[0].context.path, read.status.path);
        EXPECT_EQ(messages[0].context.reason, read.status.reason);
        EXPECT_EQ(messages[0].context.opened, c.opened);
        EXPECT_EQ(read.opened, c.opened);
        EXPECT_EQ(LoadMessage(read), c.message);
        EXPECT_EQ(loaded.status.path, read.status.path);
        // A failed load raises no flag at all, not even for the font of the first case, which has
        // its full 8192 bytes.
        EXPECT_FALSE(Store.FontLoaded || Store.ScreenLoaded || Store.ColoursLoaded);
    }
}
