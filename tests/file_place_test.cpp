/*
 * Checks when two names lead to one place, which decides whether two outputs would land on each
 * other. The first test builds links, dangling links and a hard link in a temporary folder and
 * compares pairs of names, for files that exist and for files still to be made. The second points
 * standard output at a file and compares the descriptor's place with that file's.
 */
#include "platform/file_place.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(FilePlace, EverySpellingOfOnePlaceIsOnePlace)
{
    const TempDir dir;
    fs::create_directory(dir / "sub");
    // The folder links to itself, so here/here/new.dat is new.dat again by a longer way.
    fs::create_directory_symlink(".", dir / "here");
    fs::create_directory_symlink("sub", dir / "linked");
    fs::create_symlink("new.dat", dir / "dangling");           // new.dat does not exist
    fs::create_symlink("sub/deep.dat", dir / "dangling-deep"); // nor does sub/deep.dat
    fs::create_symlink("dangling", dir / "chain");             // a link to the dangling link
    WriteBytes(dir / "old.dat", {1});
    fs::create_hard_link(dir / "old.dat", dir / "hard.dat");
    fs::create_symlink("old.dat", dir / "to-old");

    struct Case
    {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        // Names of files still to be made.
        {dir / "new.dat", dir / "new.dat", true},
        {dir / "new.dat", dir / "./new.dat", true},
        {dir / "new.dat", dir / "sub/../new.dat", true},
        {dir / "new.dat", dir / "here/new.dat", true},
        {dir / "new.dat", dir / "here/here/new.dat", true},
        {dir / "sub/x.png", dir / "linked/x.png", true},
        {dir / "new.dat", dir / "dangling", true},
        {dir / "new.dat", dir / "chain", true},
        {dir / "sub/deep.dat", dir / "here/dangling-deep", true},
        {dir / "new.dat", dir / "New.dat", false},
        {dir / "new.dat", dir / "sub/new.dat", false},
        {dir / "new.dat", dir / "old.dat", false},
        // Existing files, by what they are.
        {dir / "old.dat", dir / "hard.dat", true},
        {dir / "old.dat", dir / "to-old", true},
        {dir / "old.dat", dir / "here/old.dat", true},
        // Folders that are not there: by name alone.
        {dir / "missing/a.dat", dir / "missing/../missing/a.dat", true},
        {dir / "missing/a.dat", dir / "missing/b.dat", false},
    };
    // Asked both ways round, as the answer may not depend on which name comes first.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a + " | " + c.b);
        EXPECT_EQ(SamePlace(c.a, c.b), c.same);
        EXPECT_EQ(SamePlace(c.b, c.a), c.same);
    }

    // Relative names, from the folder itself.
    const std::string before = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_TRUE(SamePlace("new.dat", "here/new.dat"));
    EXPECT_TRUE(SamePlace("new.dat", dir / "new.dat"));
    EXPECT_TRUE(SamePlace("dangling", "new.dat"));
    // Put back before dir goes, so that later tests do not run in a removed folder.
    fs::current_path(before);
}

TEST(FilePlace, StandardOutputIsThePlaceItWritesTo)
{
    const TempDir dir;
    WriteBytes(dir / "out.bin", {});
    // A second descriptor keeps the real standard output while freopen points stdout at the file.
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_TRUE(std::freopen((dir / "out.bin").c_str(), "w", stdout) != nullptr);
    const FilePlace out = PlaceOfDescriptor(STDOUT_FILENO);
    // The answers are stored and checked after the restore below; a failure message printed now
    // would go into out.bin.
    const bool sameAsFile = SamePlace(out, PlaceOf(dir / "out.bin"));
    const bool sameAsProc = SamePlace(out, PlaceOf("/dev/stdout"));
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_TRUE(sameAsFile);
    EXPECT_TRUE(sameAsProc);
    EXPECT_FALSE(out.characterDevice);
    EXPECT_TRUE(PlaceOf("/dev/null").characterDevice);
}
