// Runs the built trelk2dat (and make_example) as a user would and checks the files, the
// printed lines and the exit statuses against conversions done in-process by the core.

#include "conversion/set_conversion.h"
#include "core/glyph_dedup.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "faulty_writes.h"
#include "graphics/canvas.h"
#include "platform/file_patterns.h"
#include "platform/safe_write.h"
#include "preview/screen_previews.h"
#include "test_support.h"
#include "write_contract_support.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <stb_image.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

::testing::AssertionResult Contains(const std::string &text, const std::string &part)
{
    // An empty part is found at once, even in an empty text, so a case whose expected part is ""
    // passes here. The result also converts to bool, which lets tests compare it with a condition
    // in EXPECT_EQ.
    if (text.find(part) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "'" << part << "' is not in:\n" << text;
}

/// The sorted names in folder.
std::vector<std::string> EntriesOf(const std::string &folder)
{
    // Names only, without their folder and without what lies in subfolders.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so two listings can only be compared once they
    // are sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// Splits text at its newlines. A newline at the end adds no empty line: "a\nb\n" gives two lines,
// "a\nb" gives the same two, and an empty text gives none. An empty line in the middle is kept, so
// the size of the result counts what was printed.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a further newline, end is npos and the count is far too large; substr cuts it to
        // the rest of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

/// Each band k gets DistinctInBand[k] distinct glyphs, scattered over its 256 positions
/// (rows 30 and 31 included); band 3 uses exactly the default limit. Bit 7 of the screen and
/// the colour tables follow patterns of their own.
constexpr std::array<std::int32_t, OutputCharsetCount> DistinctInBand{3, 30, 60, 86};

// The glyph number is i * 7 modulo the band's count. 7 shares no factor with 3, 30, 60 or 86, and
// a band has 256 positions, so each number below the count occurs. The term 1000 * (k + 1) keeps
// the bands apart: band 0 uses 1000-1002, band 3 uses 4000-4085.
ExportSet RichSet()
{
    ExportSet set;
    for (int row = 0; row < PassRows; ++row) {
        // Rows are dealt to the four bands in turn, so band 3 has rows 3, 7, ... 31.
        const int k = row % 4;
        for (int c = 0; c < ScreenColumns; ++c) {
            // The position within the band, 0-255. Row 11, column 12 is 11 / 4 * 32 + 12 = 76 of
            // band 3.
            const int i = row / 4 * ScreenColumns + c;
            set.setGlyph(row, c,
                         NumberedGlyph(static_cast<std::uint32_t>(1000 * (k + 1) +
                                                                  i * 7 % DistinctInBand[k])));
        }
    }
    // The cast wraps at 256, so bit 7 changes along the screen without regard to the glyphs: i = 3
    // gives 111 with the bit clear, i = 4 gives 148 with it set.
    for (std::size_t i = 0; i < set.screen.size(); ++i)
        set.screen[i] = static_cast<std::uint8_t>(i * 37);
    for (std::size_t i = 0; i < set.colours.size(); ++i)
        set.colours[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return set;
}

/// Band 1 gets 128 + newGlyphs distinct glyphs: rows 1, 5, 9 and 13 fill its 128 slots and
/// the last newGlyphs columns of row 17 bring new ones (its other columns repeat row 1). Row 21
/// repeats row 1, row 25 repeats row 17 and row 29 repeats row 5; the other bands are empty.
/// The new glyphs in rows 17 and 25 are thus the ones that take a nearest glyph.
ExportSet OverflowSet(int newGlyphs = 32)
{
    ExportSet set;
    // Gives the glyph for a position in two steps: a repeating row is first replaced by the row it
    // repeats, and only then are the old columns of row 17 turned into row 1. In that order row 25
    // gets the same treatment as row 17. With newGlyphs = 1, row 25 column 31 gives number 100 +
    // 17 * 32 + 31 = 675, and column 30 gives row 1's 162.
    const auto glyphOfRow = [newGlyphs](int row, int c) {
        switch (row) {
        case 21:
            row = 1;
            break;
        case 25:
            row = 17;
            break;
        case 29:
            row = 5;
            break;
        default:
            break;
        }
        if (row == 17 && c < ScreenColumns - newGlyphs)
            row = 1;
        // One number per row and column, so glyphs are equal only where the row was replaced
        // above.
        return NumberedGlyph(static_cast<std::uint32_t>(100 + row * ScreenColumns + c));
    };
    // Rows 1, 5, ... 29 are the rows of band 1; the others stay as a new ExportSet has them.
    for (int row = 1; row < PassRows; row += 4) {
        for (int c = 0; c < ScreenColumns; ++c)
            set.setGlyph(row, c, glyphOfRow(row, c));
    }
    return set;
}

// The band that OverflowSet fills: its rows leave 1 when divided by 4.
constexpr int OverflowBand = 1;

// Must be kept in step with OverflowSet: these are the positions there whose glyph is beyond the
// first 128 of the band. With newGlyphs = 1 they are (17,31) and (25,31).
bool TakesNearestGlyph(int row, int column, int newGlyphs)
{
    return (row == 17 || row == 25) && column >= ScreenColumns - newGlyphs;
}

// The content of an extra font file: 128 glyphs of eight bytes, numbered 7000-7127. RichSet stays
// within 1000-4085 and OverflowSet within 132-675, so no number here is also used by their
// pictures.
Bytes ExtraGlyphFile()
{
    ExportSet glyphs; // only its font's first 1024 bytes are used
    for (int c = 0; c < ScreenColumns; ++c) {
        for (int row = 0; row < 4; ++row)
            glyphs.setGlyph(row, c, NumberedGlyph(static_cast<std::uint32_t>(7000 + row * 32 + c)));
    }
    return Bytes(glyphs.font.begin(), glyphs.font.begin() + ExtraFontFileSize);
}

// What a run of the program is expected to produce for one set. The tests compare the written file
// with dat and build the expected lines from used.
struct Conversion
{
    Bytes dat;
    // One count per charset, taken before any glyph is dropped, so it can pass the 128 slots:
    // OverflowSet gives 160 for charset 1.
    std::array<std::int32_t, OutputCharsetCount> used{};
};

/// Converts the set at base (a path without extension) in-process the way trelk2dat does and
/// returns base.dat as written, with the counts of distinct glyphs.
Conversion ConvertInProcess(const std::string &base, int extraGlyphs,
                            const std::string &extraFont = {})
{
    // Store is shared by the whole test process. Starting from a new one keeps the fonts and
    // tables of an earlier conversion out of this one, and it has to come before the loads that
    // fill it.
    Store = WorkStore{};
    // With no path, the extra font stays as a new WorkStore has it, which is what a run without -x
    // is compared with.
    if (!extraFont.empty())
        LoadExtraFont(extraFont, {});
    LoadInputSet(base + ".SCR", {}, {});
    // The function returns a value, so a fatal ASSERT cannot be used here. The failure is recorded
    // and an empty result goes back, and the test carries on to its comparisons.
    if (!(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded)) {
        ADD_FAILURE() << "cannot load " << base;
        return {};
    }
    const SetConversion converted = ConvertSet(StoredSet(), Store.ExtraFont, {extraGlyphs, {}});
    return {Bytes(converted.dat.begin(), converted.dat.end()), converted.used};
}

// The counts as the program prints them after the output's name; RichSet gives "used 3 30 60 86".
std::string UsedText(const Conversion &conversion)
{
    std::string text = "used";
    for (const std::int32_t used : conversion.used) {
        text += ' '; // not " " + ...: GCC 12 at -O3 warns wrongly (-Wrestrict) about that
        text += std::to_string(used);
    }
    return text;
}

// Only the middle of a warning, without the program's name, the path or the line's end, because
// the program may add more after the limit. The "0" in front of k relies on the charset number
// having one digit.
std::string OverLimitWarning(int k, int used, int limit)
{
    return "charset 0" + std::to_string(k) + " uses " + std::to_string(used) +
           " glyphs, more than the limit of " + std::to_string(limit);
}

// The space, the brackets and the comma make the text unambiguous to search for: " (1,3)" is found
// neither in " (11,3)" nor in " (1,31)". The lists in the warnings are such texts one after
// another, so they can also be joined to a whole list.
std::string Position(int row, int column)
{
    return " (" + std::to_string(row) + "," + std::to_string(column) + ")";
}

/// Whether dat shows, pixel for pixel, the picture that font draws on the visible screen.
bool ShowsThePictureAsDrawn(const Bytes &dat, const Bytes &font)
{
    // Covers the 30 visible rows of 8 lines. Rows 30 and 31 are converted too, but a difference
    // there does not count as a changed picture. A column is 4 pixels wide, as two bits make a
    // pixel with one of four values.
    for (int y = 0; y < ScreenRows * 8; ++y) {
        for (int x = 0; x < ScreenColumns * 4; ++x) {
            if (DecodedPixel(dat, x, y) != InputPixel(font, x, y))
                return false;
        }
    }
    return true;
}

/// The slot that dat gives screen position (row, column).
int SlotIn(const Bytes &dat, int row, int column)
{
    // The charsets come first in the file and the screen follows them. Bit 7 of a screen byte is
    // not part of the slot number, so it is masked off.
    return dat[static_cast<std::size_t>(OutputCharsetCount * CharsetBytes +
                                        ScreenIndex(row, column))] &
           0x7F;
}

// Gives each test its own folder, which GoogleTest's new fixture object per test keeps apart from
// those of other tests, and the helpers that put sets there and work out the expected result.
class Trelk2datTest : public StoreTest
{
protected:
    /// Writes set into a new folder of dir as name.FNT/.SCR/.COL; returns the path without
    /// extension.
    std::string writeSet(const ExportSet &set, const std::string &folder,
                         const std::string &name = "scene")
    {
        // An existing folder is no error here, so several sets with different names can share one.
        fs::create_directories(dir / folder);
        const std::string base = dir / folder + "/" + name;
        set.write(base);
        return base;
    }

    /// The in-process result for set, converted in a folder of its own.
    Conversion expected(const ExportSet &set, int extraGlyphs = 10,
                        const std::string &extraFont = {})
    {
        // The number goes up with each call, so the sets converted in-process never overwrite each
        // other, nor the copy that the program is run on.
        return ConvertInProcess(writeSet(set, "expected-" + std::to_string(++expectedSets)),
                                extraGlyphs, extraFont);
    }

    TempDir dir;
    int expectedSets = 0;
};

TEST_F(Trelk2datTest, OutputEqualsInProcessConversion)
{
    struct Case
    {
        const char *name;
        bool overflow;
        // Options as a user would type them; the set's path is added after them.
        std::vector<std::string> options; // "EXTRA" stands for the extra font's path
        // The number of extra glyphs that the options should amount to, 10 where none is given.
        int extraGlyphs;
        bool extraFont;
    };
    // "-qn96" is -q followed by -n with its value attached, and "--extra-f" is a beginning that
    // fits --extra-font alone. "--extra" is also the beginning of --extra-font, but as the full
    // name of an option it must be taken as that one. After "--", what follows is a FILE.
    const Case cases[] = {
        {"defaults", false, {}, 10, false},
        {"extra font", false, {"-x", "EXTRA"}, 10, true},
        {"one extra glyph", false, {"-n", "1", "-x", "EXTRA"}, 1, true},
        {"every slot extra", false, {"--extra-font", "EXTRA", "--extra", "128"}, 128, true},
        {"extra glyphs without a font", false, {"--extra=40"}, 40, false},
        {"band over 128 glyphs", true, {"-x", "EXTRA", "-n", "96"}, 96, true},
        {"short options grouped, abbreviated long ones",
         false,
         {"-qn96", "--extra-f", "EXTRA"},
         96,
         true},
        {"-- ends the options", false, {"-n", "7", "--"}, 7, false},
    };
    const std::string extraFont = dir / "extra.fnt";
    WriteBytes(extraFont, ExtraGlyphFile());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExportSet set = c.overflow ? OverflowSet() : RichSet();
        const Conversion want = expected(set, c.extraGlyphs, c.extraFont ? extraFont : "");
        // The case's name becomes part of the folder, so paths with spaces in them are tried as
        // well.
        const std::string base = writeSet(set, std::string("run-") + c.name);

        std::vector<std::string> args;
        for (const std::string &option : c.options)
            args.push_back(option == "EXTRA" ? extraFont : option);
        args.push_back(base + ".SCR");
        const RunResult run = RunTrelk2dat(args);

        // 3 for a count over the limit, and for extra glyphs where the picture has its own.
        bool overLimit = false;
        // No case passes a limit, so the default of 86 applies. RichSet's largest count is exactly
        // 86 and stays within it; OverflowSet's 160 does not.
        for (const std::int32_t used : want.used)
            overLimit = overLimit || used > 86;
        // Taken from the in-process result, so the expected status does not depend on the run
        // being tested. With 40 extra glyphs, slots 56-95 are theirs and RichSet's charsets 2 and
        // 3 lose glyphs, so 3 is expected although no count is over the limit.
        const bool asDrawn = ShowsThePictureAsDrawn(want.dat, set.font);
        EXPECT_EQ(run.status, overLimit || !asDrawn ? 3 : 0) << run.err;
        if (!c.overflow) { // else the nearest glyphs change the picture too
            EXPECT_EQ(Contains(run.err, "show an extra glyph"), !asDrawn) << run.err;
        }
        // Stops the test here if there is no file, so that the comparison below has something to
        // read.
        ASSERT_TRUE(Exists(base + ".dat"));
        EXPECT_EQ(ReadBytes(base + ".dat"), want.dat);
    }
}

TEST_F(Trelk2datTest, ARunThatFindsASetThatAStoppedRunHalfWroteSaysSoAndPutsItBackFirst)
{
    const ExportSet set = RichSet();
    const Conversion want = expected(set);
    const std::string base = writeSet(set, "set");
    // The order matters: the batch below gives the files their new content in this order, and the
    // hook waits for the moment between the two.
    const std::vector<std::string> outputs{base + ".dat", base + ".png"};
    // Differs in length and content from what the stopped run writes, so the three states of a
    // file (old, fresh, converted) can be told apart.
    const Bytes old = Content(90, 300);
    for (const std::string &output : outputs)
        WriteBytes(output, old);
    {
        // A run killed once NAME.dat has its new content, before the preview has its own.
        const Bytes fresh = Content(91, 400);
        FaultyWrites writes;
        // Called after each step of the writing. It stops the run at the first Name step after
        // which the .dat holds the new content while the .png still holds the old one, which is
        // the half-written set the next run has to find.
        writes.afterStep = [&](FaultyWrites::Step step, int) {
            if (step == FaultyWrites::Step::Name && ReadBytes(outputs[1]) == old &&
                Exists(outputs[0]) && Holds(outputs[0], fresh))
                writes.die();
        };
        OutputBatch batch(writes);
        for (const std::string &output : outputs)
            batch.add(output, {{fresh.data(), fresh.size()}});
        batch.commit();
        // Without this check the test could pass without ever reaching the half-written state, for
        // instance if the batch wrote its files in another order.
        ASSERT_TRUE(writes.dead());
    }
    // Names the same two outputs as the stopped run, as the preview path is outputs[1].
    const RunResult run = RunTrelk2dat({"--preview", outputs[1], base + ".SCR"});
    // Putting the old files back is reported on standard error but does not change the exit
    // status.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "trelk2dat: a run that was stopped had written part of a set; "
                                  "put back as they were: \""))
        << run.err;
    // The run goes on after putting the old files back, so in the end both files have this run's
    // content and not the old one.
    EXPECT_EQ(ReadBytes(outputs[0]), want.dat);
    EXPECT_NE(ReadBytes(outputs[1]), old);
    // Nothing that the stopped run or the recovery needed beside the outputs may be left in the
    // folder.
    EXPECT_EQ(TemporaryNames(dir / "set"), std::vector<std::string>{});
}

TEST_F(Trelk2datTest, OutputOptionWritesToThatPathOnly)
{
    const ExportSet set = RichSet();
    const Conversion want = expected(set);
    const std::string base = writeSet(set, "set");
    // The folder has to exist beforehand: the program does not create folders for its output.
    fs::create_directories(dir / "elsewhere");
    const std::string output = dir / "elsewhere/picture.bin";

    const RunResult run = RunTrelk2dat({base + ".FNT", "--output", output});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(output), want.dat);
    EXPECT_FALSE(Exists(base + ".dat"));
    // The line names the path that was written, not the set, and it is all there is on standard
    // output.
    EXPECT_EQ(run.out, output + ": " + UsedText(want) + " (limit 86)\n");
}

TEST_F(Trelk2datTest, DefaultOutputIsNameDatBesideTheSetWhicheverFileIsPicked)
{
    const ExportSet set = RichSet();
    const Conversion want = expected(set);
    // Relative paths, run from dir; the folder's full stop is no extension.
    const char *picks[] = {"v1.2/scene.SCR", "v1.2/scene.COL", "v1.2/scene.FNT", "v1.2/scene",
                           "v1.2/scene.scr"};
    for (const char *pick : picks) {
        SCOPED_TRACE(pick);
        // A new folder for each pick, so a scene.dat left by the pick before cannot pass for this
        // one's.
        const TempDir runDir;
        fs::create_directories(runDir / "v1.2");
        set.write(runDir / "v1.2/scene");

        RunOptions inRunDir;
        inRunDir.workDir = runDir.path();
        const RunResult run = RunTrelk2dat({pick}, inRunDir);

        EXPECT_EQ(run.status, 0) << run.err;
        // The run is started in runDir, so a file written to the working folder instead of beside
        // the set would show up here.
        EXPECT_EQ(runDir.entries(), std::vector<std::string>{"v1.2"});
        ASSERT_TRUE(Exists(runDir / "v1.2/scene.dat"));
        EXPECT_EQ(ReadBytes(runDir / "v1.2/scene.dat"), want.dat);
        EXPECT_EQ(run.out, "v1.2/scene.dat: " + UsedText(want) + " (limit 86)\n");
    }
}

// Only the extensions of a set's own files are cut off the picked name; any other ending belongs
// to the name. A leading full stop starts a name as well and is not taken for an extension.
TEST_F(Trelk2datTest, AFileOfAnotherExtensionIsTheNameOfItsSet)
{
    const ExportSet rich = RichSet();
    const ExportSet overflow = OverflowSet();
    const Conversion wantRich = expected(rich);
    const Conversion wantOverflow = expected(overflow);
    struct Case
    {
        const char *pick;
        const char *written;
        const Conversion *want;
    };
    // The sets named scene.v2 and .scene hold another picture than scene. If ".v2" were cut off by
    // mistake, the run would write scene.dat with the rich set's content, and the name, the
    // content and the status would all be wrong.
    const Case cases[] = {
        {"scene.v2", "scene.v2.dat", &wantOverflow},
        {"scene.v2.scr", "scene.v2.dat", &wantOverflow},
        {".scene", ".scene.dat", &wantOverflow},
        {"scene", "scene.dat", &wantRich},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pick);
        const TempDir runDir;
        rich.write(runDir / "scene");
        overflow.write(runDir / "scene.v2");
        overflow.write(runDir / ".scene");
        const auto before = runDir.entries();

        RunOptions inRunDir;
        inRunDir.workDir = runDir.path();
        const RunResult run = RunTrelk2dat({c.pick}, inRunDir);

        // The overflow set has a charset of 160 glyphs, so converting it ends with 3; the address
        // tells which of the two sets is meant.
        EXPECT_EQ(run.status, c.want == &wantRich ? 0 : 3) << run.err;
        // The listing afterwards must be the one before plus the one expected file, which also
        // rules out files under any other name.
        auto expectedEntries = before;
        expectedEntries.push_back(c.written);
        std::sort(expectedEntries.begin(), expectedEntries.end());
        EXPECT_EQ(runDir.entries(), expectedEntries);
        EXPECT_EQ(ReadBytes(runDir / c.written), c.want->dat);
    }
}

TEST_F(Trelk2datTest, EachSetIsConvertedOnItsOwnAndPrintsItsCounts)
{
    // The set with a full band goes first, so that anything it leaves behind would show in
    // the second one.
    const ExportSet overflow = OverflowSet();
    const ExportSet rich = RichSet();
    const Conversion wantOverflow = expected(overflow);
    const Conversion wantRich = expected(rich);
    const std::string first = writeSet(overflow, "first");
    const std::string second = writeSet(rich, "second");

    // One set is picked without an extension and the other by its colours, and both get the same
    // limit.
    const RunResult run = RunTrelk2dat({"-l", "128", first, second + ".COL"});

    EXPECT_EQ(run.status, 3) << run.err; // 160 glyphs are over any limit
    EXPECT_EQ(ReadBytes(first + ".dat"), wantOverflow.dat);
    EXPECT_EQ(ReadBytes(second + ".dat"), wantRich.dat);
    const std::vector<std::string> lines = Lines(run.out);
    // One line per set, in the order given, and then the totals.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], first + ".dat: " + UsedText(wantOverflow) + " (limit 128)");
    EXPECT_EQ(lines[1], second + ".dat: " + UsedText(wantRich) + " (limit 128)");
    EXPECT_EQ(lines[2], "2 sets: 1 converted within the limit, 1 over the limit, 0 failed; --fit "
                        "brings the one over the limit within it");
}

TEST_F(Trelk2datTest, ARunOfSeveralSetsEndsWithItsTotalsAndTheReportHoldsThem)
{
    const std::string within = writeSet(RichSet(), "within");
    const std::string over = writeSet(OverflowSet(), "over");
    // Never created, so this set fails to load.
    const std::string missing = dir / "missing";
    const std::string report = dir / "report.json";
    struct Case
    {
        const char *what;
        std::vector<std::string> args;
        std::string out;   // the summary's line on standard output, if any
        std::string err;   // a part of standard error
        bool summaryInErr; // the summary goes to standard error
    };
    // Shared by the two cases without --fit. The hint about --fit is added in those cases, as it
    // appears only when it would help.
    const std::string totals = "3 sets: 1 converted within the limit, 1 over the limit, 1 failed";
    const Case cases[] = {
        {"counts",
         {within, over, missing},
         totals + "; --fit brings the one over the limit within it",
         "",
         false},
        {"quiet: with the warnings",
         {"-q", within, over, missing},
         "",
         "trelk2dat: " + totals + "; --fit brings the one over the limit within it\n",
         true},
        {"fitted: no hint",
         {"--fit", "-q", within, missing, over},
         "",
         "trelk2dat: 3 sets: 2 converted within the limit, 0 over the limit, 1 failed\n",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        // c.args stays as it is and only the copy gets the report option, so the test below can
        // still tell a fitted case by its first argument.
        args.insert(args.begin(), {"--report", report});
        const RunResult run = RunTrelk2dat(args);
        // The set that failed decides the status in all three cases, even where another is over
        // the limit and would give 3 alone.
        EXPECT_EQ(run.status, 1) << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        if (c.out.empty()) {
            EXPECT_EQ(run.out, "");
        } else {
            // Guards the call of back(), which is undefined for an empty vector.
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), c.out);
        }
        EXPECT_TRUE(Contains(run.err, c.err));
        if (c.summaryInErr) {
            // The summary has to come after the warnings and errors of the sets, as the last thing
            // on standard error.
            EXPECT_TRUE(run.err.ends_with(c.err)) << run.err;
        }

        // The report tells the same, and names no output for the set that was not converted.
        const Bytes text = ReadBytes(report);
        // Throws when the text is not valid JSON, which GoogleTest reports as a failure of this
        // test.
        const auto document = nlohmann::json::parse(text.begin(), text.end());
        // With --fit the set over the limit is brought within it and counts as converted, so 1 and
        // 1 become 2 and 0. The two always add up to 2, which gives over_limit as 2 - converted.
        const int converted = c.args.front() == "--fit" ? 2 : 1;
        EXPECT_EQ(document["totals"]["sets"], 3);
        EXPECT_EQ(document["totals"]["converted"], converted);
        EXPECT_EQ(document["totals"]["over_limit"], 2 - converted);
        EXPECT_EQ(document["totals"]["failed"], 1);
        for (const auto &set : document["sets"]) {
            // The report names a set by the path as it was given on the command line, so the
            // missing one is found by comparing with it.
            const bool failed = set["input"] == missing;
            EXPECT_EQ(set["written"], !failed);
            EXPECT_EQ(set["output"].is_null(), failed);
        }
    }

    // One set, or a run within the limit with --quiet, says nothing more.
    const RunResult one = RunTrelk2dat({over});
    // A single set gets its line of counts but no totals.
    EXPECT_EQ(Lines(one.out).size(), 1u) << one.out;
    // Both sets are within the limit, so --quiet leaves even the totals out.
    const RunResult quiet = RunTrelk2dat({"-q", within, writeSet(RichSet(), "within2")});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST_F(Trelk2datTest, QuietPrintsNothingForAGoodSet)
{
    const ExportSet set = RichSet();
    const Conversion want = expected(set);
    const std::string base = writeSet(set, "set");

    for (const char *quiet : {"-q", "--quiet"}) {
        SCOPED_TRACE(quiet);
        // Makes sure that the file compared below comes from this run. The first time there is
        // nothing to remove, which fs::remove does not treat as an error.
        fs::remove(base + ".dat");
        const RunResult run = RunTrelk2dat({quiet, base});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadBytes(base + ".dat"), want.dat);
    }
}

TEST_F(Trelk2datTest, WarnsAboutEveryCharsetOverTheLimit)
{
    const ExportSet set = RichSet();
    const Conversion want = expected(set);
    ASSERT_EQ(want.used, DistinctInBand); // the fixture is what it claims to be
    const std::string base = writeSet(set, "set");

    // A limit equal to each count, and one below it.
    for (const std::int32_t count : want.used) {
        // The limit itself is still allowed. With limit 30, charset 1 (30 glyphs) gets no warning
        // while charsets 2 and 3 do; with 29, charset 1 is warned about as well. At 86 no warning
        // is left and the status is 0.
        for (const int limit : {count, count - 1}) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            const RunResult run = RunTrelk2dat({"-l", std::to_string(limit), base});

            int warnings = 0;
            for (int k = 0; k < OutputCharsetCount; ++k) {
                const std::string warning = "trelk2dat: warning: " + base +
                                            ".dat: " + OverLimitWarning(k, want.used[k], limit) +
                                            "\n";
                if (want.used[k] > limit) {
                    ++warnings;
                    EXPECT_TRUE(Contains(run.err, warning));
                } else {
                    // Searches for the charset's name alone, so a warning about it in any other
                    // wording would be noticed too.
                    EXPECT_FALSE(Contains(run.err, "charset 0" + std::to_string(k)));
                }
            }
            EXPECT_EQ(run.status, warnings > 0 ? 3 : 0);
            // Each warning is one line, and nothing else may be on standard error.
            EXPECT_EQ(Lines(run.err).size(), static_cast<std::size_t>(warnings)) << run.err;
            // No band passes 128, so no position took a nearest glyph.
            EXPECT_FALSE(Contains(run.err, "nearest"));
            // Without --fit the limit decides only about warnings and status; the converted bytes
            // stay the same.
            EXPECT_EQ(ReadBytes(base + ".dat"), want.dat);
        }
    }
}

TEST_F(Trelk2datTest, BandOver128GlyphsListsThePositionsThatTookANearestGlyph)
{
    // A whole row of new glyphs, and the smallest overflow there is.
    for (const int newGlyphs : {32, 1}) {
        SCOPED_TRACE(std::to_string(newGlyphs) + " glyphs without a slot");
        const ExportSet set = OverflowSet(newGlyphs);
        const Conversion want = expected(set);
        // 128 slots plus the new glyphs: 160 and 129, both over the highest limit that can be set.
        const int used = CharsetGlyphs + newGlyphs;
        ASSERT_EQ(want.used[OverflowBand], used);
        const std::string base = writeSet(set, "set-" + std::to_string(newGlyphs));

        // The warnings come also with -q and the highest limit.
        const RunResult run = RunTrelk2dat({"-q", "-l", "128", base});

        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> lines = Lines(run.err);
        // One warning for the glyphs without a slot and one for the slots taken by the extra
        // glyphs, in this order.
        ASSERT_EQ(lines.size(), 2u) << run.err;
        const std::string &nearest = lines[0];
        const std::string &overwritten = lines[1];
        EXPECT_TRUE(Contains(nearest, OverLimitWarning(OverflowBand, used, 128) + "; "));
        EXPECT_TRUE(Contains(nearest, "(row,column) show the nearest stored glyph:"));
        // Glyphs 86-95 of the band, and new glyphs whose nearest slot is one of theirs, show
        // the extra glyphs (eight zero bytes) that took those slots.
        EXPECT_TRUE(Contains(overwritten, "charset 01 uses " + std::to_string(used) +
                                              " glyphs, but slots 86-95 hold the extra glyphs, so "
                                              "these positions (row,column) show an extra glyph:"));
        int listedNearest = 0;
        // The band's last row is 29, so all of its positions are on the visible screen and can be
        // listed.
        for (int row = OverflowBand; row < PassRows; row += 4) {
            for (int c = 0; c < ScreenColumns; ++c) {
                // Slots go by first occurrence, so row 9 fills slots 64-95 and its columns 22-31
                // are the ones that lose their glyphs. Other positions land in slots 86-95 if
                // their nearest glyph is there.
                const bool extraSlot =
                    SlotIn(want.dat, row, c) >= 86 && SlotIn(want.dat, row, c) < 96;
                const bool takesNearest = TakesNearestGlyph(row, c, newGlyphs);
                listedNearest += takesNearest && !extraSlot;
                // A position is named in one warning at most. If its nearest glyph lies in a slot
                // that an extra glyph took, it shows the extra glyph and belongs to the second
                // list.
                EXPECT_EQ(Contains(nearest, Position(row, c)), takesNearest && !extraSlot)
                    << "row " << row << ", column " << c;
                EXPECT_EQ(Contains(overwritten, Position(row, c)), extraSlot)
                    << "row " << row << ", column " << c;
            }
        }
        // Shows that the first list was really tried: if all the new glyphs ended up in slots
        // 86-95, the comparisons above would hold for an empty list.
        EXPECT_GT(listedNearest, 0);
    }
}

TEST_F(Trelk2datTest, ExtraGlyphsOverPicturesGlyphsAreListedForVisibleRowsOnly)
{
    // With 20 extra glyphs, slots 76-95 are theirs: charset 03, 86 glyphs within the limit,
    // loses its glyphs 76-85 (by first occurrence in rows 3, 7, ... 31) to them.
    const ExportSet set = RichSet();
    const Conversion want = expected(set, 20);
    const std::string base = writeSet(set, "set");

    const RunResult run = RunTrelk2dat({"-n", "20", base});

    // No count is over the limit here; the status comes from the positions that show an extra
    // glyph instead of their own.
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(ReadBytes(base + ".dat"), want.dat);
    std::vector<std::uint64_t> order; // the band's glyphs in order of first occurrence
    std::string positions;
    // Repeats the numbering by first occurrence. All rows of the band take part, row 31 too,
    // because the converter counts its glyphs as well, although its positions are not shown.
    for (int row = 3; row < PassRows; row += 4) {
        for (int c = 0; c < ScreenColumns; ++c) {
            const std::uint64_t glyph = set.glyphAt(row, c);
            auto found = std::find(order.begin(), order.end(), glyph);
            if (found == order.end())
                found = order.insert(order.end(), glyph);
            // The place in order is the slot. RichSet's band 3 has 86 different glyphs at its
            // first 86 positions, so position i gets slot i % 86. Positions 76-85 are row 11,
            // columns 12-21, and positions 162-171 are row 23, columns 2-11. These 20 are listed;
            // 248-255 also have such slots but lie in row 31.
            const auto slot = found - order.begin();
            if (row < ScreenRows && slot >= 76)
                positions += Position(row, c);
        }
    }
    // Confirms that slots 76-85 are in use at all; with 76 glyphs or fewer the expected list would
    // be empty.
    ASSERT_EQ(order.size(), 86u);
    // Compares the whole of standard error: one line with the positions in reading order, and no
    // word of charset 02, whose 60 glyphs end before slot 76.
    EXPECT_EQ(Lines(run.err),
              std::vector<std::string>{"trelk2dat: warning: " + base +
                                       ".dat: charset 03 uses 86 glyphs, but slots 76-95 hold the "
                                       "extra glyphs, so these positions (row,column) show an "
                                       "extra glyph:" +
                                       positions});
}

TEST_F(Trelk2datTest, BadSetIsReportedAndTheNextSetsAreStillConverted)
{
    struct Case
    {
        const char *name;
        const char *extension;
        // -2 puts a folder in the file's place; a value of 0 or more is the size of a file written
        // there.
        int size;         // -1: the file is missing
        std::string line; // after "trelk2dat: PATH: "
    };
    // A file of the wrong size is named by the window's text; one that cannot be opened at all
    // by the reason alone.
    const std::string shortScreen = std::string(ScreenSizeError) + " (the file has 959 bytes)";
    const std::string longColours = std::string(ColourSizeError) + " (the file has 1281 bytes)";
    const std::string missing = MissingFileReason();
    const Case cases[] = {
        {"missing font", ".FNT", -1, missing},
        {"short screen", ".SCR", ScreenFileSize - 1, shortScreen},
        {"long colours", ".COL", ColourFileSize + 1, longColours},
        {"missing colours", ".COL", -1, missing},
        {"a folder as the screen", ".SCR", -2, "Is a directory"},
    };
    const ExportSet rich = RichSet();
    const ExportSet overflow = OverflowSet();
    const Conversion wantRich = expected(rich);
    const Conversion wantOverflow = expected(overflow);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = c.name;
        // The bad set stands between two good ones in the same folder, so the run has to get past
        // it in order to reach the last.
        const std::string first = writeSet(rich, folder, "first");
        const std::string bad = writeSet(rich, folder, "bad");
        const std::string last = writeSet(overflow, folder, "last");
        const std::string broken = bad + c.extension;
        // Also needed for -2: the folder can only be created once the file of that name is gone.
        if (c.size < 0)
            fs::remove(broken);
        if (c.size == -2)
            fs::create_directory(broken);
        else if (c.size >= 0)
            WriteBytes(broken, Bytes(static_cast<std::size_t>(c.size), 0x11));

        // All sets are picked by their screen file, while the message must name the file that is
        // really at fault, such as bad.FNT.
        const RunResult run = RunTrelk2dat({first + ".SCR", bad + ".SCR", last + ".SCR"});

        // A failure outranks the warning of the last set.
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Contains(run.err, "trelk2dat: " + broken + ": " + c.line + "\n")) << run.err;
        EXPECT_TRUE(Contains(run.err, OverLimitWarning(OverflowBand, 160, 86)));
        EXPECT_FALSE(Exists(bad + ".dat"));
        // A set that failed gets no line of counts.
        EXPECT_FALSE(Contains(run.out, bad));
        EXPECT_EQ(ReadBytes(first + ".dat"), wantRich.dat);
        EXPECT_EQ(ReadBytes(last + ".dat"), wantOverflow.dat);
    }
}

TEST_F(Trelk2datTest, BadExtraFontFailsBeforeAnySetIsConverted)
{
    const std::string base = writeSet(RichSet(), "set");
    const std::string missing = dir / "missing.fnt";
    const std::string shortFont = dir / "short.fnt";
    const std::string longFont = dir / "long.fnt";
    // One byte below and one byte above the only size accepted.
    WriteBytes(shortFont, Bytes(ExtraFontFileSize - 1));
    WriteBytes(longFont, Bytes(ExtraFontFileSize + 1));

    for (const std::string &font : {missing, shortFont, longFont}) {
        SCOPED_TRACE(font);
        const RunResult run = RunTrelk2dat({"-x", font, base});
        EXPECT_EQ(run.status, 1);
        // A missing font is checked to the end of its line. For a wrong size the text stops before
        // the number of bytes, as that differs between the two files.
        const std::string line = font == missing ? MissingFileReason() + "\n"
                                                 : std::string(ExtraFontSizeError) + " (the file";
        EXPECT_TRUE(Contains(run.err, "trelk2dat: " + font + ": " + line)) << run.err;
        EXPECT_EQ(run.out, "");
        // The set itself is good, so a .dat here would mean that it was converted before the font
        // was checked.
        EXPECT_FALSE(Exists(base + ".dat"));
    }
}

TEST_F(Trelk2datTest, UnwritableOutputFails)
{
    const std::string base = writeSet(RichSet(), "set");
    const std::string output = dir / "no-such-folder/out.dat";

    const RunResult run = RunTrelk2dat({"-o", output, base});

    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "Cannot write the output file \"" + output + "\""));
    // The line of counts stands for a written file, so it must not appear when writing failed.
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(Exists(dir / "no-such-folder"));
}

TEST_F(Trelk2datTest, BadUsageConvertsNothing)
{
    struct Case
    {
        std::vector<std::string> args; // "SET" and "OTHER" stand for two sets, "OUT" for a path
        const char *problem;
    };
    // Several cases give only the end of the message, as its beginning is checked by another case.
    // Colours that --diff-colour refuses include the faded ones: black becomes (0 + 128) / 2 = 64,
    // which is 404040, and 111111 becomes (17 + 128) / 2 = 72, which is 484848. In that last case
    // the option is given twice and the later value counts. The message writes a refused
    // difference colour in upper case and without its '#'.
    const Case cases[] = {
        {{"--bogus", "SET"}, "unknown option '--bogus'"},
        {{"SET", "-qz"}, "unknown option '-z'"},
        {{"--quiet=yes", "SET"}, "option '--quiet' takes no value"},
        {{"-n", "0", "SET"},
         "the number of extra glyphs must be a whole number from 1 to 128, not '0'"},
        {{"-n", "129", "SET"}, "not '129'"},
        {{"-n", "abc", "SET"}, "not 'abc'"},
        {{"--extra=", "SET"}, "not ''"},
        {{"-l", "0", "SET"}, "the limit must be a whole number from 1 to 128, not '0'"},
        {{"--limit=129", "SET"}, "the limit must be a whole number from 1 to 128, not '129'"},
        {{"-o", "OUT", "SET", "OTHER"}, "--output takes one FILE only"},
        {{"--preview", "OUT", "SET", "OTHER"}, "--preview takes one FILE only"},
        {{"--preview", "p.jpg", "SET"},
         "the preview is a PNG file: its name must end in .png, not 'p.jpg'"},
        {{"--preview", "png", "SET"}, "not 'png'"},
        {{"--preview", "-", "SET"}, "the preview cannot go to standard output"},
        {{"--diff", "OUT", "SET", "OTHER"}, "--diff takes one FILE only"},
        {{"--diff", "-", "SET"}, "the difference picture cannot go to standard output"},
        {{"--diff-colour", "00FF00", "SET"}, "--diff-colour needs --diff"},
        {{"--diff", "d.png", "--diff-colour", "00FF0", "SET"},
         "the difference colour must be an RRGGBB hexadecimal colour, not '00FF0'"},
        {{"--diff", "d.png", "--diff-colour", "ff0000", "SET"},
         "the difference colour must be none of the four colours and none of them faded "
         "halfway toward grey, as the difference picture shows them, not 'FF0000'"},
        {{"--diff", "d.png", "--diff-colour", "404040", "SET"}, "not '404040'"}, // black faded
        {{"--colours", "000000,111111,222222,333333", "--diff", "d.png", "--diff-colour", "FF00FF",
          "--diff-colour", "#484848", "SET"},
         "not '484848'"},
        {{"--diff", "d.jpg", "SET"},
         "the difference picture is a PNG file: its name must end in .png, not 'd.jpg'"},
        {{}, "no FILE given"},
        {{"-q", "-n", "5"}, "no FILE given"},
        {{"SET", "-o"}, "option '-o' needs a value"},
        {{"SET", "--limit"}, "option '--limit' needs a value"},
        {{"--fit", "--fit-metric", "colour", "SET"},
         "the fit metric must be look or pixels, not 'colour'"},
        {{"--fit-metric=pixels", "SET"}, "--fit-metric needs --fit"},
        {{"--fit", "--fit-effort", "0", "SET"},
         "the fit effort must be a whole number from 1 to 1000000, not '0'"},
        {{"--fit", "--fit-effort=1000001", "SET"}, "not '1000001'"},
        {{"--fit-effort", "5", "SET"}, "--fit-effort needs --fit"},
        {{"--colours", "0000FF,000000,FFFFFF", "SET"},
         "the colours must be four RRGGBB hexadecimal colours separated by commas, for pixel "
         "values 0-3, not '0000FF,000000,FFFFFF'"},
        {{"--colours=0000FF,000000,FFFFFF,FF00001", "SET"}, "not '0000FF,000000,FFFFFF,FF00001'"},
        {{"--colours=#0000FF,000000,FFFFFF,FF000G", "SET"}, "not '#0000FF,000000,FFFFFF,FF000G'"},
        {{"--colours=0000FF,,000000,FFFFFF,FF0000", "SET"}, "not '0000FF,,000000,FFFFFF,FF0000'"},
    };
    const std::string set = writeSet(RichSet(), "set", "one");
    const std::string other = writeSet(RichSet(), "set", "two");
    const std::string output = dir / "out.dat";
    // Taken after the sets are written, so each run must leave exactly this. dir.entries() lists
    // the top level alone, so the set's folder needs a listing of its own.
    const std::vector<std::string> before = dir.entries();
    const std::vector<std::string> setFiles = EntriesOf(dir / "set");

    for (const Case &c : cases) {
        std::vector<std::string> args;
        // The words are replaced only when they are the whole argument.
        for (const std::string &arg : c.args)
            args.push_back(arg == "SET"     ? set
                           : arg == "OTHER" ? other
                           : arg == "OUT"   ? output
                                            : arg);
        // Built from the words in the table, not from the real paths, so a failure names the case
        // in the same form as above.
        std::string trace = "trelk2dat";
        for (const std::string &arg : c.args)
            trace += " " + arg;
        SCOPED_TRACE(trace);

        const RunResult run = RunTrelk2dat(args);

        EXPECT_EQ(run.status, 2);
        // Searching backwards from position 0 can only match at the start, so this tests how the
        // text begins.
        EXPECT_EQ(run.err.rfind("trelk2dat: ", 0), 0u) << run.err;
        // The problem must end its line, with the pointer to --help on the next one; this also
        // pins down the end of messages that are given in part.
        EXPECT_TRUE(Contains(run.err, std::string(c.problem) + "\nTry 'trelk2dat --help'"));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dir.entries(), before);
        EXPECT_EQ(EntriesOf(dir / "set"), setFiles);
    }
}

TEST_F(Trelk2datTest, APatternAmongTheFilesIsExpandedOnlyWhereNoShellHasDoneIt)
{
    const std::string base = writeSet(RichSet(), "set");
    RunOptions inSetDir;
    inSetDir.workDir = dir / "set";
    // The pattern has to reach the program as it is, with no shell in between, for either branch
    // to hold.
    const RunResult run = RunTrelk2dat({"-q", "*.SCR"}, inSetDir);
    if (ProgramExpandsPatterns) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(Exists(base + ".dat"));
    } else {
        // The shell expands patterns; what is left of one is the name of a set.
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Contains(run.err, "trelk2dat: *.FNT: "));
    }
}

TEST_F(Trelk2datTest, PreviewIsTheOutputFilesPictureInTheWindowsStartColours)
{
    // Band 1 has 160 glyphs: the extra glyphs take slots 86-95, which the picture uses.
    const std::string base = writeSet(OverflowSet(), "set");
    const std::string extraFont = dir / "extra.fnt";
    WriteBytes(extraFont, ExtraGlyphFile());
    const RunResult run =
        RunTrelk2dat({"-q", "-x", extraFont, "--preview", dir / "out.png", base + ".COL"});
    // Charset 1 has 160 glyphs, hence 3. The picture is written all the same, and stopping here
    // avoids reading files that a failed run did not write.
    ASSERT_EQ(run.status, 3) << run.err;

    // Each pixel of the picture is two pixels wide, in the colour of its value.
    const Bytes dat = ReadBytes(base + ".dat");
    // In the order of the pixel values 0-3.
    const TColor colours[] = {clBlue, clBlack, clWhite, clRed};
    std::vector<std::uint8_t> expected;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Two neighbouring x share one pixel of the file, so 128 pixels of a line become 256.
            const TColor colour = colours[DecodedPixel(dat, x / 2, y)];
            // A TColor has red in its lowest byte, then green, then blue. Taking the bytes from
            // the bottom up gives the RGB order in which the decoded PNG is laid out.
            expected.insert(expected.end(), {static_cast<std::uint8_t>(colour & 0xFF),
                                             static_cast<std::uint8_t>(colour >> 8 & 0xFF),
                                             static_cast<std::uint8_t>(colour >> 16 & 0xFF)});
        }
    }
    bool showsExtraGlyphs = false; // the case shows the fill
    for (int p = 0; p < ScreenFileSize; ++p) {
        const int slot = dat[static_cast<std::size_t>(OutputScreenOffset + p)] & 0x7F;
        // The slot range comes from the converter's own functions and the default number of extra
        // glyphs, as the run gives no -n.
        showsExtraGlyphs =
            showsExtraGlyphs || (slot >= FirstExtraSlot(StartExtraGlyphs) && slot < ExtraSlotsEnd);
    }
    const Bytes png = ReadBytes(dir / "out.png");
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asks for three bytes per pixel whatever the file has; channels still receives the number in
    // the file itself, which is checked below.
    stbi_uc *decoded = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width,
                                             &height, &channels, 3);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    ASSERT_EQ(width, 256);
    ASSERT_EQ(height, 240);
    EXPECT_EQ(channels, 3); // RGB, no alpha
    // Copied before the decoder's memory is released on the next line.
    const std::vector<std::uint8_t> pixels(decoded, decoded + 256 * 240 * 3);
    stbi_image_free(decoded);
    EXPECT_EQ(pixels, expected);
    // Otherwise the picture could match without containing a single extra glyph, and the extra
    // font's part in the preview would go untested.
    EXPECT_TRUE(showsExtraGlyphs);

    const RunResult unwritable = RunTrelk2dat({"--preview", dir / "missing/out.png", base});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_TRUE(Contains(unwritable.err, "Cannot write the preview file"));

    // Any case of .png will do, and so will a device, whatever its name.
    const RunResult upper =
        RunTrelk2dat({"-q", "-x", extraFont, "--preview", dir / "OUT.PNG", base});
    EXPECT_EQ(upper.status, 3) << upper.err;
    // The same set and options must give the same bytes, whatever the case of the file's name.
    EXPECT_EQ(ReadBytes(dir / "OUT.PNG"), png);
    // The device's name does not end in .png, which would be a usage error for an ordinary file.
    const RunResult device = RunTrelk2dat({"-q", "--preview", NullDevice(), base});
    EXPECT_EQ(device.status, 3) << device.err;
}

/// The pixels of a PNG file as RGB colour values, line by line; empty when it is none of
/// width x height.
std::vector<TColor> PngPixels(const std::string &path, int width, int height)
{
    const Bytes png = ReadBytes(path);
    int w = 0, h = 0, channels = 0;
    stbi_uc *decoded =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 3);
    std::vector<TColor> pixels;
    // A file that cannot be decoded and one of another size both end in an empty result, which the
    // caller's check of the number of pixels turns into a failure.
    if (decoded != nullptr && w == width && h == height) {
        for (int i = 0; i < w * h; ++i)
            pixels.push_back(RGB(decoded[3 * i], decoded[3 * i + 1], decoded[3 * i + 2]));
    }
    // Also reached with a null pointer after a failed decode, which it accepts as free does.
    stbi_image_free(decoded);
    return pixels;
}

// Works out each pixel of the difference picture anew from the input font and the written .dat, so
// the test holds for any result of a fit, without knowing which glyphs it replaced.
TEST_F(Trelk2datTest, DifferencePictureMarksExactlyThePixelsThatNameDatShowsOtherwise)
{
    struct Case
    {
        const char *name;
        ExportSet set;
        std::vector<std::string> args;
        // The colour of changed pixels: magenta unless --diff-colour says otherwise, or cyan where
        // magenta is one of the picture's own colours.
        TColor mark;
        std::vector<std::array<int, 4>> kept; // first and last row, first and last column
        // Whether at least one pixel must be marked; false demands that none is.
        bool changes;
    };
    const TColor magenta = RGB(255, 0, 255);
    // The --keep texts are rows, a colon and columns, counted in cells with both ends included:
    // "12:3-4" is row 12, columns 3 to 4, which the table repeats as {12, 12, 3, 4}. The two lists
    // have to be changed together.
    const Case cases[] = {
        {"fitted by look, with kept cells",
         PooledSet({120, 90, 200, 40}),
         {"--fit", "--fit-effort", "20", "-l", "40", "--keep", "0-1:0-31", "--keep", "12:3-4"},
         magenta,
         {{0, 1, 0, 31}, {12, 12, 3, 4}},
         true},
        {"fitted by pixels, another colour",
         PooledSet({60, 60, 60, 60}),
         {"--fit", "--fit-metric", "pixels", "-l", "30", "--diff-colour", "#80ff00"},
         RGB(128, 255, 0),
         {},
         true},
        {"over 128 glyphs without a fit", OverflowSet(), {}, magenta, {}, true},
        {"magenta is a colour of the picture",
         OverflowSet(),
         {"--colours", "FF00FF,000000,FFFFFF,00FF00"},
         RGB(0, 255, 255),
         {},
         true},
        {"nothing changed", RichSet(), {}, magenta, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases share one folder, and each case's name is its set's file name.
        const std::string base = writeSet(c.set, "set", c.name);
        std::vector<std::string> args{"-q", "--diff", base + ".diff.PNG"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(base + ".SCR");
        const RunResult run = RunTrelk2dat(args);
        // Both 0 and 3 are fine, depending on whether the set ends up within the limit. 1 and 2
        // would mean that there is no picture to compare.
        ASSERT_NE(run.status, 1) << run.err;
        ASSERT_NE(run.status, 2) << run.err;

        const Bytes dat = ReadBytes(base + ".dat");
        const std::vector<TColor> picture = PngPixels(base + ".diff.PNG", 256, 240);
        ASSERT_EQ(picture.size(), 256u * 240u);
        std::array<TColor, 4> colours = {clBlue, clBlack, clWhite, clRed};
        // Has to match the --colours of that case, which is recognised by its name.
        if (std::string(c.name) == "magenta is a colour of the picture")
            colours = {RGB(255, 0, 255), clBlack, clWhite, RGB(0, 255, 0)};
        // Halfway from the colour to the grey 128 in each part, rounded down: 255 becomes 191 and
        // 0 becomes 64.
        const auto faded = [](TColor colour) {
            return RGB(((colour & 0xFF) + 128) / 2, ((colour >> 8 & 0xFF) + 128) / 2,
                       ((colour >> 16 & 0xFF) + 128) / 2);
        };
        int marked = 0;
        int wrong = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 256; ++x) {
                const int drawn = InputPixel(c.set.font, x / 2, y);
                const bool changed = DecodedPixel(dat, x / 2, y) != drawn;
                // The outermost pixels of an 8 x 8 cell of the picture.
                const bool border = x % 8 == 0 || x % 8 == 7 || y % 8 == 0 || y % 8 == 7;
                // Pixels are turned into cells by dividing by 8, and both ends of a range belong
                // to it.
                const bool kept = std::any_of(c.kept.begin(), c.kept.end(), [&](const auto &r) {
                    return y / 8 >= r[0] && y / 8 <= r[1] && x / 8 >= r[2] && x / 8 <= r[3];
                });
                // The order is the rule for the picture: a changed pixel is marked even on the
                // border of a kept cell, the yellow border comes next, and the faded drawing fills
                // the rest.
                const TColor expected = changed          ? c.mark
                                        : kept && border ? RGB(255, 255, 0)
                                                         : faded(colours[drawn]);
                marked += changed ? 1 : 0;
                // wrong goes up for each differing pixel, but only the first four are reported one
                // by one, so a wholly wrong picture does not flood the output.
                if (picture[static_cast<std::size_t>(y * 256 + x)] != expected && ++wrong < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(marked > 0, c.changes) << marked;
    }
}

TEST_F(Trelk2datTest, ADifferencePictureThatCannotBeWrittenLeavesTheSetsFilesAsTheyWere)
{
    const std::string base = writeSet(OverflowSet(), "set");
    // A file of the right size with content of its own, so both a new conversion and a removed
    // file would be noticed.
    const Bytes before(OutputFileSize, 0x55);
    WriteBytes(base + ".dat", before);
    const RunResult run = RunTrelk2dat({"--diff", dir / "missing/diff.png", base});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "Cannot write the difference picture \"" +
                                      (dir / "missing/diff.png") + "\""));
    // The .dat itself could have been written. It must still keep its old content, because a set's
    // outputs are replaced together or not at all.
    EXPECT_EQ(ReadBytes(base + ".dat"), before);
    // A device takes the picture whatever its name.
    const RunResult device = RunTrelk2dat({"-q", "--diff", NullDevice(), base});
    EXPECT_EQ(device.status, 3) << device.err; // the charset over the limit
    // The counterpart to the check above: once the picture can be written, the .dat is replaced as
    // well.
    EXPECT_NE(ReadBytes(base + ".dat"), before);
}

TEST_F(Trelk2datTest, HelpAndVersionExitWithoutConverting)
{
    const std::string base = writeSet(RichSet(), "set");
    for (const char *help : {"-h", "--help"}) {
        SCOPED_TRACE(help);
        // A good set is passed along, so the missing .dat at the end shows that the option alone
        // kept it from being converted.
        const RunResult run = RunTrelk2dat({help, base});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind("Usage: trelk2dat [options] FILE...\n", 0), 0u) << run.out;
        // The space after "--extra" keeps that entry from being satisfied by "--extra-font".
        for (const char *option : {"--extra-font", "--extra ", "--limit", "--output", "--quiet",
                                   "--help", "--version", "Exit status"})
            EXPECT_TRUE(Contains(run.out, option));
    }
    for (const char *version : {"-V", "--version"}) {
        SCOPED_TRACE(version);
        const RunResult run = RunTrelk2dat({version, base});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // regex_match needs the whole output to fit: the name, three numbers with full stops and
        // one newline, with nothing before or after.
        EXPECT_TRUE(std::regex_match(run.out, std::regex("trelk2dat [0-9]+\\.[0-9]+\\.[0-9]+\n")))
            << run.out;
    }
    // Even a bad FILE list is not looked at.
    EXPECT_EQ(RunTrelk2dat({"--help", "-o", "out.dat", base, base}).status, 0);
    EXPECT_FALSE(Exists(base + ".dat"));
}

TEST(MakeExampleTest, ReproducesTheCommittedExampleSet)
{
    const TempDir dir;
    const RunResult made = RunProgram(MAKE_EXAMPLE_PATH, {dir.path()});
    // Nothing below makes sense without the three files, so the test ends here if they could not
    // be made.
    ASSERT_EQ(made.status, 0) << made.err;
    // Exactly the three files of a set, in sorted order, and no converted file yet.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"scene.COL", "scene.FNT", "scene.SCR"}));
    for (const char *name : {"scene.FNT", "scene.SCR", "scene.COL"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadBytes(dir / name), ReadBytes(std::string(EXAMPLES_DIR) + "/" + name));
    }

    // The example stays within the default limit and converts to the committed file.
    const RunResult converted = RunTrelk2dat({dir / "scene.FNT"});
    // Status 0 also means that no visible position of the example shows an extra glyph in place of
    // its own.
    EXPECT_EQ(converted.status, 0) << converted.err;
    // A change in the converter that alters its output for this set shows up here, and the
    // committed scene.dat then has to be changed with it.
    EXPECT_EQ(ReadBytes(dir / "scene.dat"), ReadBytes(std::string(EXAMPLES_DIR) + "/scene.dat"));
}

} // namespace
