#include "core/input_files.h"
#include "core/work_store.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// What a load told its caller, in order.
struct Events
{
    std::vector<std::string> log;

    PathNotification accepted(const std::string &name)
    {
        return [this, name](const std::string &path) { log.push_back(name + " " + path); };
    }
    Notification loaded()
    {
        return [this] { log.push_back("loaded"); };
    }
};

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

int OpenFileCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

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
    bool anyFlag() const { return Store.FontLoaded || Store.ScreenLoaded || Store.ColoursLoaded; }
};

} // namespace

TEST_F(LoadInputSetTest, AnyFileOfTheSetLoadsAllThreeInOrder)
{
    const ExportSet set = PatternSet(1);
    set.write(dir / "title");
    for (const char *picked : {"title.scr", "title.COL", "title.FNT", "title", "title.whatever"}) {
        Store = WorkStore{};
        events.log.clear();
        load(dir / picked);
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
    ASSERT_EQ(::mkdir((dir / "old.art").c_str(), 0755), 0);
    PatternSet(2).write(dir / "old.art/title");
    PatternSet(3).write(dir / "pic.old");

    load(dir / "old.art/title");
    EXPECT_TRUE(allFlags());
    EXPECT_EQ(events.log.front(), "accepted " + (dir / "old.art/title.FNT"));

    Store = WorkStore{};
    load(dir / "pic.old.scr");
    EXPECT_TRUE(allFlags());
    EXPECT_EQ(StoreBytes(Store.InputCharsets), PatternSet(3).font);
}

TEST_F(LoadInputSetTest, LowerCaseFilesAreFoundAndTheShownPathKeepsUpperCase)
{
    const ExportSet set = PatternSet(4);
    WriteBytes(dir / "scene.fnt", set.font);
    WriteBytes(dir / "scene.Scr", set.screen);
    WriteBytes(dir / "SCENE.col", set.colours);

    load(dir / "scene.scr");
    EXPECT_TRUE(allFlags());
    EXPECT_EQ(events.log.front(), "accepted " + (dir / "scene.FNT"));
    EXPECT_EQ(StoreBytes(Store.InputColourTables), set.colours);
}

TEST_F(LoadInputSetTest, AFileThatFailsStopsTheLoadWithItsErrorText)
{
    struct Case
    {
        const char *what;
        std::function<void(const std::string &base)> spoil;
        const char *text;
        std::vector<std::string> events; // besides the font's path
        bool fontReplaced, screenReplaced;
    };
    const auto resize = [](const char *ext, int delta) {
        return [=](const std::string &base) {
            const std::string path = base + ext;
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(ReadBytes(path).size()) + delta),
                      0);
        };
    };
    const auto remove = [](const char *ext) {
        return [=](const std::string &base) { ASSERT_EQ(::unlink((base + ext).c_str()), 0); };
    };
    const auto replaceByFolder = [](const char *ext) {
        return [=](const std::string &base) {
            ASSERT_EQ(::unlink((base + ext).c_str()), 0);
            ASSERT_EQ(::mkdir((base + ext).c_str(), 0755), 0);
        };
    };
    const auto replaceByFifo = [](const char *ext) {
        return [=](const std::string &base) {
            ASSERT_EQ(::unlink((base + ext).c_str()), 0);
            ASSERT_EQ(::mkfifo((base + ext).c_str(), 0644), 0);
        };
    };
    const Case cases[] = {
        {"font one byte short", resize(".FNT", -1), FontSizeError, {}, false, false},
        {"font one byte long", resize(".FNT", +1), FontSizeError, {}, false, false},
        {"font missing", remove(".FNT"), FontSizeError, {}, false, false},
        {"font is a folder", replaceByFolder(".FNT"), FontSizeError, {}, false, false},
        {"font is a FIFO", replaceByFifo(".FNT"), FontSizeError, {}, false, false},
        {"screen missing", remove(".SCR"), ScreenSizeError, {"accepted", "loaded"}, true, false},
        {"screen one byte long",
         resize(".SCR", +1),
         ScreenSizeError,
         {"accepted", "loaded"},
         true,
         false},
        {"screen is a FIFO",
         replaceByFifo(".SCR"),
         ScreenSizeError,
         {"accepted", "loaded"},
         true,
         false},
        {"colours one byte short",
         resize(".COL", -1),
         ColourSizeError,
         {"accepted", "loaded"},
         true,
         true},
        {"colours empty",
         resize(".COL", -1280),
         ColourSizeError,
         {"accepted", "loaded"},
         true,
         true},
    };
    const ExportSet before = PatternSet(10);
    const ExportSet after = PatternSet(20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir caseDir;
        // A complete earlier load, then a load of a set that has the fault.
        before.write(caseDir / "a");
        after.write(caseDir / "b");
        c.spoil(caseDir / "b");
        Store = WorkStore{};
        LoadInputSet(caseDir / "a.SCR", {}, {});
        ASSERT_TRUE(allFlags());
        messages.clear();
        events.log.clear();
        const int openBefore = OpenFileCount();

        load(caseDir / "b.SCR");

        EXPECT_EQ(OpenFileCount(), openBefore) << "every file opened is closed";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_EQ(messages[0].type, mtError);
        std::vector<std::string> expected;
        for (const auto &e : c.events)
            expected.push_back(e == "accepted" ? "accepted " + (caseDir / "b.FNT") : e);
        EXPECT_EQ(events.log, expected);
        EXPECT_FALSE(anyFlag()) << "a set that stopped part way must not be convertible";
        EXPECT_EQ(StoreBytes(Store.InputCharsets), (c.fontReplaced ? after : before).font);
        EXPECT_EQ(StoreBytes(Store.InputScreen), (c.screenReplaced ? after : before).screen);
        EXPECT_EQ(StoreBytes(Store.InputColourTables), before.colours);
    }
}

TEST_F(LoadInputSetTest, ErrorBoxNamesTheFileAndTheReasonForOtherReaders)
{
    load(dir / "nothing.SCR");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].context.path, dir / "nothing.FNT");
    EXPECT_EQ(messages[0].context.reason, "No such file or directory");

    WriteBytes(dir / "short.FNT", Bytes(8191));
    messages.clear();
    load(dir / "short.FNT");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].context.reason, "the file has 8191 bytes");
}

TEST_F(LoadInputSetTest, AnyContentOfTheRightSizeIsAccepted)
{
    ExportSet text;
    for (std::size_t i = 0; i < text.font.size(); ++i)
        text.font[i] = static_cast<std::uint8_t>("lorem ipsum "[i % 12]);
    text.write(dir / "text");
    load(dir / "text.FNT");
    EXPECT_TRUE(allFlags());
    EXPECT_TRUE(messages.empty());
}

TEST_F(LoadInputSetTest, AFileThatShrinksBeforeItIsReadIsRefusedAndTheSetIsNotConvertible)
{
    const ExportSet old = PatternSet(5);
    old.write(dir / "old");
    LoadInputSet(dir / "old.SCR", {}, {});
    PatternSet(6).write(dir / "new");

    // The font file passed its size test; it loses half its bytes before the read, which goes
    // straight into the store: the half that arrived may be there, but no flag says so.
    const LoadResult result = LoadInputSet(
        dir / "new.SCR",
        [&](const std::string &path) { ASSERT_EQ(::truncate(path.c_str(), 4096), 0); },
        events.loaded());

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, FontSizeError);
    EXPECT_EQ(messages[0].context.reason, "only 4096 of 8192 bytes could be read");
    EXPECT_TRUE(events.log.empty());
    EXPECT_FALSE(anyFlag());
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.status.path, dir / "new.FNT");
    EXPECT_EQ(result.errorText, FontSizeError);
}

TEST_F(LoadInputSetTest, DevicesAreRefusedLikeFilesOfTheWrongSize)
{
    for (const char *device : {"/dev/null", "/dev/zero"}) {
        messages.clear();
        LoadExtraFont(device, events.accepted("extra"));
        ASSERT_EQ(messages.size(), 1u) << device;
        EXPECT_EQ(messages[0].text, ExtraFontSizeError);
        EXPECT_EQ(messages[0].context.reason, "Not a regular file");
    }
    EXPECT_TRUE(events.log.empty());
}

TEST_F(LoadInputSetTest, ExtraFontOfAnyNameIsReadWhenItHasExactly1024Bytes)
{
    Bytes font(1024);
    for (std::size_t i = 0; i < font.size(); ++i)
        font[i] = static_cast<std::uint8_t>(255 - i);
    WriteBytes(dir / "constant glyphs.bin", font);
    WriteBytes(dir / "short", Bytes(1023, 0xAA));
    WriteBytes(dir / "long.fnt", Bytes(1025, 0xAA));

    LoadExtraFont(dir / "constant glyphs.bin", events.accepted("extra"));
    EXPECT_EQ(events.log, std::vector<std::string>{"extra " + (dir / "constant glyphs.bin")});
    EXPECT_EQ(StoreBytes(Store.ExtraFont), font);
    EXPECT_FALSE(Store.FontLoaded) << "an extra font is no font of a set";

    for (const char *bad : {"short", "long.fnt", "missing"}) {
        messages.clear();
        LoadExtraFont(dir / bad, events.accepted("extra"));
        ASSERT_EQ(messages.size(), 1u) << bad;
        EXPECT_EQ(messages[0].text, ExtraFontSizeError);
        EXPECT_EQ(StoreBytes(Store.ExtraFont), font) << bad;
    }
    EXPECT_EQ(events.log.size(), 1u);
}
