/*
 * Drives the functions that work on file names through tables of cases and small files in
 * temporary folders. Some cases are pure text work: swapping an extension, naming a set, making a
 * path absolute, spelling surrogates, matching a pattern. The others make files first and then ask
 * for a name in another case, a folder's names or the matches of a pattern. Where Windows and
 * other systems differ, the expected values are chosen by _WIN32. The last test carries the
 * expansion through ParseOptions, which shows that it reaches FILE arguments and leaves option
 * values alone.
 */
#include "cli/options.h"
#include "platform/file_names.h"
#include "platform/file_patterns.h"
#include "platform/utf8.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

// The extension starts at the last full stop of the last path part: "/art/pic.old.scr" loses
// ".scr" and keeps ".old", and the stop in "/old.art/title" counts for nothing. An empty extension
// takes the old one off.
TEST(ChangeFileExt, ReplacesOrAppendsTheExtensionOfTheFileNameOnly)
{
    struct Case
    {
        const char *path, *extension, *expected;
    };
    // "/art/.scr" counts as an extension with no name before it and becomes "/art/.FNT", while
    // SetNameOf below leaves ".scene" whole. A name that ends in a full stop does not get a second
    // one.
    const Case cases[] = {
        {"/art/title.scr", ".FNT", "/art/title.FNT"},
        {"/art/title.COL", ".FNT", "/art/title.FNT"},
        {"/art/title", ".FNT", "/art/title.FNT"},
        {"/art/pic.old.scr", ".FNT", "/art/pic.old.FNT"},
        {"/old.art/title", ".FNT", "/old.art/title.FNT"},
        {"/old.art/title.scr", ".FNT", "/old.art/title.FNT"},
        {"title.font", "", "title"},
        {"pic", "", "pic"},
        {"/a.b/pic", "", "/a.b/pic"},
        {"/art/.scr", ".FNT", "/art/.FNT"},
        {"/art/name.", ".dat", "/art/name.dat"},
        {"", ".FNT", ".FNT"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChangeFileExt(c.path, c.extension), c.expected) << c.path;
}

#ifdef _WIN32
TEST(FindFileIgnoringCase, LeavesTheLookupToTheFileSystem)
{
    // Windows finds a file whatever the case of its name; a lookup of our own could only
    // disagree with it.
    TempDir dir;
    WriteBytes(dir / "title.fnt", {1});
    // The name comes back as it was asked for, not as the folder spells it; reading through it
    // shows that the system still finds the file.
    EXPECT_EQ(FindFileIgnoringCase(dir / "TITLE.FNT"), dir / "TITLE.FNT");
    EXPECT_EQ(ReadBytes(dir / "TITLE.FNT"), Bytes{1});
}
#else
TEST(FindFileIgnoringCase, FindsAnotherCaseOnlyWhereTheNameIsMissing)
{
    // The files are all made before the first lookup, since names listed once for a run would not
    // show a file that is made later.
    TempDir dir;
    WriteBytes(dir / "title.fnt", {1});
    WriteBytes(dir / "Exact.SCR", {1});
    WriteBytes(dir / "exact.scr", {1});
    WriteBytes(dir / "SCENE.FNT", {1});
    WriteBytes(dir / "scene.FNT", {1});

    // Looked up now, and in the folder's names as a run lists them once.
    for (FileSystem *fs : {&RealFileSystem(), &RunFileSystem()}) {
        SCOPED_TRACE(fs == &RealFileSystem() ? "now" : "listed once for the run");
        // The extension alone may differ, or the whole name; the result has the spelling found in
        // the folder.
        EXPECT_EQ(FindFileIgnoringCase(dir / "title.FNT", *fs), dir / "title.fnt");
        EXPECT_EQ(FindFileIgnoringCase(dir / "TITLE.FNT", *fs), dir / "title.fnt");
        // The exact name beats another case, which comes first in byte order.
        EXPECT_EQ(FindFileIgnoringCase(dir / "exact.scr", *fs), dir / "exact.scr");
        // SCENE.FNT sorts first, as 'S' is 0x53 and 's' is 0x73, yet the exact spelling wins.
        EXPECT_EQ(FindFileIgnoringCase(dir / "scene.FNT", *fs), dir / "scene.FNT");
        // Of several matches the first in byte order is taken.
        EXPECT_EQ(FindFileIgnoringCase(dir / "EXACT.SCR", *fs), dir / "Exact.SCR");
        // Without a match the name comes back unchanged, both where the folder exists and where it
        // does not.
        EXPECT_EQ(FindFileIgnoringCase(dir / "other.FNT", *fs), dir / "other.FNT");
        EXPECT_EQ(FindFileIgnoringCase(dir / "missing/title.FNT", *fs), dir / "missing/title.FNT");
    }
}
#endif

// One extension at most is taken off, in either case and only if it is .FNT, .SCR or .COL.
// "scene.v2.SCR" gives "scene.v2", and ".v2" then stays, as do ".dat" and a leading full stop.
TEST(SetNameOf, OnlyTheSetsOwnExtensionsAreTakenOff)
{
    struct Case
    {
        const char *file, *name;
    };
    const Case cases[] = {
        {"art/scene.SCR", "art/scene"}, {"art/scene.fnt", "art/scene"},
        {"art/scene.Col", "art/scene"}, {"art/scene", "art/scene"},
        {"scene.v2", "scene.v2"},       {"scene.v2.SCR", "scene.v2"},
        {".scene", ".scene"},           {"art/.scene", "art/.scene"},
        {".scene.COL", ".scene"},       {"a.b/scene", "a.b/scene"},
        {"scene.dat", "scene.dat"},
#ifdef _WIN32
        // As Windows reads a name: without trailing full stops and spaces.
        {"scene.", "scene"},            {"scene.SCR. .", "scene"},
#else
        {"scene.", "scene."},
#endif
    };
    for (const Case &c : cases)
        EXPECT_EQ(SetNameOf(c.file), c.name) << c.file;
}

TEST(FolderNames, TheNamesOfAFolderAndWhatExists)
{
    TempDir dir;
    WriteBytes(dir / "b.SCR", {1});
    WriteBytes(dir / "a.FNT", {1});
    auto names = FolderNames(dir.path());
    ASSERT_TRUE(names.has_value());
    // Sorted here because a folder's listing has no promised order.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"a.FNT", "b.SCR"}));
    // A missing folder gives no value at all, which keeps it apart from an empty folder's empty
    // list.
    EXPECT_FALSE(FolderNames(dir / "missing").has_value());
    EXPECT_TRUE(PathExists(dir / "a.FNT"));
    // A folder exists as much as a file does.
    EXPECT_TRUE(PathExists(dir.path()));
    EXPECT_FALSE(PathExists(dir / "missing"));
}

TEST(AbsolutePath, FromTheCurrentFolderWithoutDotSteps)
{
#ifdef _WIN32
    EXPECT_EQ(AbsolutePath("C:\\art\\.\\old\\..\\pic.SCR"), "C:\\art\\pic.SCR");
    // The current folder is not known here, so the test asks for the ending and for the colon
    // after a drive letter.
    const std::string relative = AbsolutePath("pic.SCR");
    EXPECT_TRUE(relative.ends_with("\\pic.SCR")) << relative;
    EXPECT_EQ(relative[1], ':') << relative;
#else
    struct Case
    {
        const char *path, *expected;
    };
    // Steps are resolved in the text: "old/.." cancels out, ".." at the root stays at the root,
    // and doubled or trailing slashes go. The byte 0xFF, which is not valid UTF-8, passes through
    // unchanged.
    const Case cases[] = {
        {"/art/pic.SCR", "/art/pic.SCR"},
        {"/art/./old/../pic.SCR", "/art/pic.SCR"},
        {"//art///pic.SCR/", "/art/pic.SCR"},
        {"/../pic.SCR", "/pic.SCR"},
        {"/art/..", "/"},
        {"/art/caf\xc3\xa9 \xff.SCR", "/art/caf\xc3\xa9 \xff.SCR"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AbsolutePath(c.path), c.expected) << c.path;
    const std::string current = std::filesystem::current_path().string();
    EXPECT_EQ(AbsolutePath("pic.SCR"), current + "/pic.SCR");
    EXPECT_EQ(AbsolutePath("./art/../pic.SCR"), current + "/pic.SCR");
#endif
}

// A surrogate in UTF-8 form is ED, then A0 to BF, then one more byte. ED A0 80 gives 0xD000 +
// (0x20 << 6) + 0 = 0xD800. ED 9F BF is U+D7FF, just below the range, and must stay as it is.
TEST(WithSurrogatesSpelt, SpellsEachSurrogateAndLeavesEveryOtherByte)
{
    struct Case
    {
        std::string text, expected;
    };
    // The first text is split after \x80 because a hex escape takes every hex digit that follows,
    // and the 'b' of "b.FNT" would become part of it.
    const Case cases[] = {
        {"scene.dat", "scene.dat"},
        {"a\xED\xA0\x80"
         "b.FNT",
         "a\\uD800b.FNT"},                                          // the first, a lone high one
        {"\xED\xBF\xBF", "\\uDFFF"},                                // the last, a lone low one
        {"\xED\xA0\xBD\xED\xB8\x80", "\\uD83D\\uDE00"},             // a pair kept apart
        {"\xED\x9F\xBF \xEE\x80\x80", "\xED\x9F\xBF \xEE\x80\x80"}, // U+D7FF, U+E000
        {"\xED\xA0", "\xED\xA0"},                                   // cut short
        {"\xFF\xFE", "\xFF\xFE"},                                   // not UTF-8 at all: as it is
    };
    for (const Case &c : cases)
        EXPECT_EQ(WithSurrogatesSpelt(c.text), c.expected);
}

// The pattern must cover the whole name, so "*.SCR" refuses "title.SCRX". A question mark takes
// exactly one character: "s?.scr" refuses both "s.scr" and "s12.scr".
TEST(FilePatterns, StarAndQuestionMarkMatchInEitherCase)
{
    struct Case
    {
        const char *pattern, *name;
        bool matches;
    };
    const Case cases[] = {
        {"*.SCR", "title.SCR", true},
        {"*.SCR", "title.scr", true},
        {"*.scr", "TITLE.SCR", true},
        {"*.SCR", "title.SCRX", false},
        {"*.SCR", "title.FNT", false},
        {"s?.scr", "s1.SCR", true},
        {"s?.scr", "s.scr", false},
        {"s?.scr", "s12.scr", false},
        {"*", "anything.at.all", true},
        {"a*b*c", "aXbYbZc", true}, // a star takes more on a mismatch further on
        {"a*b*c", "aXbYc_", false},
        {"*.*", "README", true}, // as on Windows: "x.*" takes a name without an extension
        {"scene.*", "scene", true},
        {"scene.*", "scenery", false},
        {"???", "abcd", false},
        {"\xC3\xA9t\xC3\xA9*", "\xC3\xA9t\xC3\xA9.SCR",
         true}, // été*: bytes beyond ASCII as they are
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    EXPECT_TRUE(IsFilePattern("art/*.SCR"));
    EXPECT_FALSE(IsFilePattern("art/title.SCR"));
}

TEST(FilePatterns, APatternStandsForItsMatchesInNameOrder)
{
    TempDir dir;
    std::filesystem::create_directory(Utf8Path(dir / "sub"));
    for (const char *name : {"b.SCR", "A.scr", "c.SCR", "a.FNT", "sub/x.SCR", "sub/Y.SCR"})
        WriteBytes(dir / name, {1});
    const ExpandedFiles expanded =
        ExpandFilePatterns({dir / "*.scr", dir / "plain?", dir / "sub/*.SCR", dir / "c.FNT"});
    // The pattern without a match is reported, and the matches of the others are still filled in.
    EXPECT_EQ(expanded.unmatched, dir / "plain?");
    const std::vector<std::string> expected{dir / "A.scr",     dir / "b.SCR",     dir / "c.SCR",
                                            dir / "sub/x.SCR", dir / "sub/Y.SCR", dir / "c.FNT"};
    EXPECT_EQ(expanded.files, expected);

    // Only FILEs are expanded, never the value of an option.
    WriteBytes(dir / "x1.fnt", {1});
    // x1.fnt would match this pattern, so an expansion of the option's value would show in
    // extraFont.
    const std::string extraFont = dir / "x?.fnt";
    const std::string pattern = dir / "?.SCR";
    const char *argv[] = {"trelk2dat", "-x", extraFont.c_str(), pattern.c_str()};
    Options options;
    // An empty string means that the arguments were accepted; otherwise the text is the error.
    EXPECT_EQ(ParseOptions(4, const_cast<char **>(argv), options, true), "");
    EXPECT_EQ(options.extraFont, extraFont);
    EXPECT_EQ(options.files,
              (std::vector<std::string>{dir / "A.scr", dir / "b.SCR", dir / "c.SCR"}));
    // One pattern without a match is an error even beside another that has matches.
    const std::string none = dir / "none*.SCR";
    const char *unmatched[] = {"trelk2dat", pattern.c_str(), none.c_str()};
    EXPECT_EQ(ParseOptions(3, const_cast<char **>(unmatched), options, true),
              "no file matches '" + none + "'");
}
