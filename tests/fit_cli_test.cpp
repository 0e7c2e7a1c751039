// trelk2dat with --fit, --fitted-set and --report, run as a user would on pictures like drawn
// ones. The fitted set and NAME.dat are checked against the drawing, and every number of the
// report against the written files, read here without the program's code.

#include "test_support.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Where the screen bytes of a NAME.dat begin: behind its charsets. SlotAt and ShownAt both rest on
// this layout.
constexpr int ScreenBlock = OutputCharsetCount * CharsetBytes;

// An offset beyond the end makes at() throw, so a file that is missing its tail fails the test
// instead of passing as a match.
std::uint64_t WordAt(const Bytes &bytes, int offset)
{
    return GlyphWord(&bytes.at(static_cast<std::size_t>(offset)));
}

/// The glyph that a font file draws at (row, column), rows 0-31.
std::uint64_t DrawnAt(const Bytes &font, int row, int column)
{
    // A font holds 8 bytes per glyph in screen order, so row 1, column 2 starts at byte 8 * (32 +
    // 2) = 272.
    return WordAt(font, 8 * (row * ScreenColumns + column));
}

/// The slot and the glyph that a NAME.dat shows at (row, column), rows 0-29.
int SlotAt(const Bytes &dat, int row, int column)
{
    // The low seven bits of a screen byte are the slot, 0 to 127; the top bit is masked off, so
    // 0x85 is slot 5.
    return dat.at(static_cast<std::size_t>(ScreenBlock + row * ScreenColumns + column)) & 0x7F;
}
// Decodes NAME.dat the way a screen would show it: the row picks one of four charsets in turn and
// the screen byte picks the slot in it. Row 6 with slot 5 reads charset 2 at byte 40.
std::uint64_t ShownAt(const Bytes &dat, int row, int column)
{
    return WordAt(dat, (row % 4) * CharsetBytes + SlotAt(dat, row, column) * 8);
}

/// The number of 2-bit pixels in which two glyphs differ.
int Distance(std::uint64_t a, std::uint64_t b)
{
    // The exclusive or marks the bits that differ. Or-ing in the shifted copy gathers both bits of
    // a pixel in its low bit, and the mask keeps that one bit, so a pixel counts once: 01 against
    // 10 differs in two bits but gives 1. What the shift brings in from the neighbouring pixel
    // lands on a high bit and is masked away.
    const std::uint64_t bits = a ^ b;
    return std::popcount((bits | bits >> 1) & 0x5555555555555555u);
}

/// The distinct glyphs of band k of a font, rows 30 and 31 included.
std::set<std::uint64_t> BandGlyphs(const Bytes &font, int k)
{
    // A band is every fourth row: k, k + 4, up to k + 28. Those are 8 rows of 32 cells, so it can
    // hold up to 256 glyphs, twice what the 128 slots of a charset take.
    std::set<std::uint64_t> glyphs;
    for (int row = k; row < PassRows; row += 4) {
        for (int c = 0; c < ScreenColumns; ++c)
            glyphs.insert(DrawnAt(font, row, c));
    }
    return glyphs;
}

// The number of glyphs that a fitted band may keep. The extra glyphs take the slots from 96 -
// extra to 95, so the band's own must end before them: limit 128 with 40 extra gives 56, limit 40
// with 10 extra gives 40. With 100 extra the room would be -4, and one glyph is kept all the same.
int Target(int limit, int extra)
{
    return std::max(1, std::min(limit, 96 - extra));
}

/// A picture like a drawn one: each band repeats glyphs of a pool of its own, made of a few
/// motifs and variants of them that differ in one to three pixels, some glyphs far more often
/// than others, in runs along a row and with rows that repeat the band's row before. A busy
/// picture takes its glyphs from the whole pool alike, without runs or repeated rows.
ExportSet DrawnLikeSet(std::uint32_t seed, int largestPool, bool busy = false)
{
    // The same seed gives the same picture on each run: the engine's sequence is fixed by the
    // standard. The remainder in below() is used instead of a library distribution, whose results
    // may differ from one library to another.
    std::mt19937_64 random(seed);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    ExportSet set;
    for (int k = 0; k < 4; ++k) {
        // A drawn-like pool has 8 to largestPool glyphs, so largestPool must be at least 8 unless
        // the picture is busy. A pool of 8 gets 2 motifs and one of 200 gets 41.
        const int poolSize = busy ? largestPool : 8 + below(largestPool - 7);
        const int motifs = 1 + poolSize / 5;
        std::vector<std::uint64_t> pool;
        for (int m = 0; m < motifs; ++m)
            pool.push_back(random());
        while (static_cast<int>(pool.size()) < poolSize) {
            // Each change flips at least one bit of its pixel, as the value is 1 to 3 and not 0.
            // Two changes may hit the same pixel, and two variants may come out alike, so poolSize
            // is an upper bound for the distinct glyphs and not their count.
            std::uint64_t variant = pool[static_cast<std::size_t>(below(motifs))];
            for (int changes = 1 + below(3); changes > 0; --changes)
                variant ^= static_cast<std::uint64_t>(1 + below(3)) << (2 * below(32));
            pool.push_back(variant);
        }
        for (int row = k; row < PassRows; row += 4) {
            // A repeated row copies the row four above, the one before it in the same band; the
            // first row of a band has none to copy.
            const bool repeat = !busy && row >= 4 && below(5) == 0;
            for (int c = 0; c < ScreenColumns; ++c) {
                // The smaller of two draws favours the front of the pool: of 10 glyphs the first
                // comes up in 19 of 100 cases and the last in 1. The compiler may make the two
                // draws in either order, which does not change the smaller one.
                const int pick =
                    busy ? below(poolSize) : std::min(below(poolSize), below(poolSize));
                std::uint64_t glyph = pool[static_cast<std::size_t>(pick)];
                // A repeated row wins over a run. Elsewhere a third of the cells copy their left
                // neighbour, and the glyph already picked is then dropped.
                if (repeat)
                    glyph = set.glyphAt(row - 4, c);
                else if (!busy && c > 0 && below(3) == 0)
                    glyph = set.glyphAt(row, c - 1);
                set.setGlyph(row, c, glyph);
            }
        }
    }
    // Screen and colours are plain noise: fitting has to hand them on byte for byte, whatever they
    // hold.
    for (auto &byte : set.screen)
        byte = static_cast<std::uint8_t>(random());
    for (auto &byte : set.colours)
        byte = static_cast<std::uint8_t>(random());
    return set;
}

Json Pair(int row, int column)
{
    return Json::array({row, column});
}

/// Checks a set of the report against the files: drawn is the font as drawn, dat the NAME.dat
/// written, fitted the fitted font (empty without fitting).
void ExpectReportTellsTheFiles(const Json &entry, const Bytes &drawn, const Bytes &dat,
                               const Bytes &fitted, int limit, int extra)
{
    // The font that NAME.dat was really made from. "used" is counted in it and "distinct" in the
    // drawing, so without fitting the two agree.
    const Bytes &converted = fitted.empty() ? drawn : fitted;
    EXPECT_TRUE(entry.at("error").is_null());
    EXPECT_EQ(entry.at("limit"), limit);
    EXPECT_EQ(entry.at("extra"), extra);
    EXPECT_EQ(entry.at("target"), Target(limit, extra));
    EXPECT_EQ(entry.at("fitted"), !fitted.empty());
    // The first slot of the extra glyphs: 86 for 10 of them. For 100 it is 0, not -4, since they
    // then fill all slots up to 95.
    const int firstExtra = std::max(0, 96 - extra);
    int total = 0;
    std::vector<Json> worsts; // the charsets' worst cells
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("charset " + std::to_string(k));
        const Json &charset = entry.at("charsets").at(static_cast<std::size_t>(k));
        const int used = static_cast<int>(BandGlyphs(converted, k).size());
        EXPECT_EQ(charset.at("distinct"), BandGlyphs(drawn, k).size());
        EXPECT_EQ(charset.at("used"), used);
        EXPECT_EQ(entry.at("used").at(static_cast<std::size_t>(k)), used);

        // Every visible position, decoded: the glyph shown against the one drawn.
        Json nearest = Json::array();
        // Filled row by row, so the comparisons below also demand that the report lists its
        // positions in screen order.
        Json overwritten = Json::array();
        std::map<std::uint64_t, int> mergedPositions; // drawn glyph: positions, all shown merged
        int pixels = 0;
        for (int row = k; row < ScreenRows; row += 4) {
            for (int c = 0; c < ScreenColumns; ++c) {
                const std::uint64_t shown = ShownAt(dat, row, c);
                const std::uint64_t glyph = DrawnAt(drawn, row, c);
                if (shown == glyph)
                    continue;
                // From here on the cell shows something other than what was drawn, and exactly one
                // cause is noted. If NAME.dat shows what the fitted font holds there, the glyph
                // was merged. If not, a slot from firstExtra to 95 means that an extra glyph
                // covered it, and any other slot means that the nearest glyph stands in. A cell
                // that still looks as drawn is in no list, whatever its slot.
                pixels += Distance(shown, glyph);
                const int slot = SlotAt(dat, row, c);
                if (!fitted.empty() && shown == DrawnAt(fitted, row, c))
                    ++mergedPositions[glyph];
                else if (slot >= firstExtra && slot < 96)
                    overwritten.push_back(Pair(row, c));
                else
                    nearest.push_back(Pair(row, c));
            }
        }
        EXPECT_EQ(charset.at("changed_pixels"), pixels);
        // The worst cell is one of the band's changed cells, its share that of one cell: 100 %
        // is a look difference of 100 for each of its 32 pixels.
        const Json &worst = charset.at("worst_cell");
        // There is a worst cell exactly when at least one visible pixel of the band changed.
        EXPECT_EQ(worst.is_null(), pixels == 0);
        if (!worst.is_null()) {
            const int row = worst.at("cell").at(0), column = worst.at("cell").at(1);
            EXPECT_EQ(row % 4, k);
            EXPECT_NE(ShownAt(dat, row, column), DrawnAt(drawn, row, column));
            // The full difference of a cell is 32 * 100 = 3200, so the percentage is the
            // difference divided by 32: 640 gives 20 %. The tolerance leaves room for figures
            // rounded in the report.
            EXPECT_NEAR(worst.at("look_share_percent").get<double>(),
                        worst.at("look_difference").get<double>() / 32, 0.01);
            worsts.push_back(worst);
        }
        EXPECT_EQ(charset.at("nearest"), nearest);
        EXPECT_EQ(charset.at("overwritten"), overwritten);
        total += pixels;

        // Each merge names a glyph and the glyph it went into by where each is first drawn.
        std::map<std::uint64_t, int> merges;
        // The report is not taken at its word: each merge is looked up in the fonts and then
        // followed through all visible rows of NAME.dat.
        for (const Json &merge : charset.at("merges")) {
            const int row = merge.at("glyph").at(0);
            const int column = merge.at("glyph").at(1);
            const int intoRow = merge.at("into").at(0);
            const int intoColumn = merge.at("into").at(1);
            // Asserted before the fonts are read, because a position in another band would make
            // every check after it compare the wrong glyphs.
            ASSERT_EQ(row % 4, k);
            ASSERT_EQ(intoRow % 4, k);
            const std::uint64_t glyph = DrawnAt(drawn, row, column);
            // A glyph made for the group is shown at `into`, where another was drawn.
            const bool made = merge.value("made", false);
            ASSERT_TRUE(!made || !fitted.empty());
            // A made glyph exists in the fitted font alone and is read there; one that was drawn
            // is read from the drawing. The check below holds the report to this difference: what
            // it calls made may not occur in the band as drawn.
            const std::uint64_t into =
                made ? DrawnAt(fitted, intoRow, intoColumn) : DrawnAt(drawn, intoRow, intoColumn);
            if (made) {
                EXPECT_FALSE(BandGlyphs(drawn, k).contains(into));
            }
            // Walks all visible cells of the band that were drawn with this glyph. Each must now
            // show the other one, so a merge is whole: no cell may keep the old glyph. A glyph
            // drawn only in row 30 or 31 would leave first at (-1,-1) and fail, so the report may
            // not name it.
            int positions = 0;
            std::pair<int, int> first{-1, -1};
            for (int r = k; r < ScreenRows; r += 4) {
                for (int c = 0; c < ScreenColumns; ++c) {
                    if (DrawnAt(drawn, r, c) != glyph)
                        continue;
                    if (positions++ == 0)
                        first = {r, c};
                    EXPECT_EQ(ShownAt(dat, r, c), into) << "row " << r << ", column " << c;
                }
            }
            EXPECT_EQ(first, std::make_pair(row, column));
            EXPECT_EQ(merge.at("positions"), positions);
            // A glyph at 5 visible positions that differs from its replacement in 3 pixels counts
            // 15.
            EXPECT_EQ(merge.at("pixels"), positions * Distance(glyph, into));
            merges[glyph] = positions;
        }
        // Equal maps work in both directions: the report has no merge that the files do not show,
        // and the files show none that it leaves out.
        EXPECT_EQ(merges, mergedPositions);
    }
    EXPECT_EQ(entry.at("changed_pixels"), total);
    // The set's worst cell is the worst of the charsets'.
    const Json &worst = entry.at("worst_cell");
    EXPECT_EQ(worst.is_null(), worsts.empty());
    if (!worst.is_null()) {
        // The whole entry must be that of a charset, cell included, and not merely have an equal
        // figure. Several charsets may tie, so the loop asks for no smaller a difference than any
        // of them.
        EXPECT_NE(std::find(worsts.begin(), worsts.end(), worst), worsts.end());
        for (const Json &other : worsts)
            EXPECT_GE(worst.at("look_difference"), other.at("look_difference"));
    }
    EXPECT_EQ(entry.at("look_share_percent"), entry.at("look_share"));
}

// Gives each test a temporary folder of its own, so the names that tests share, such as set/one,
// do not meet.
class FitCliTest : public ::testing::Test
{
protected:
    /// Writes set as FOLDER/name.FNT, .SCR, .COL below dir; returns the path without extension.
    std::string writeSet(const ExportSet &set, const std::string &folder, const std::string &name)
    {
        // A folder that is already there is no error, so a test can put several sets into one.
        fs::create_directories(dir / folder);
        const std::string base = dir / folder + "/" + name;
        set.write(base);
        // Without an extension, so that callers can name the set by any of its files, or by this
        // base alone, and can derive the names of its outputs.
        return base;
    }

    TempDir dir;
};

// Converts the same pictures three ways under each setting: fitted, unfitted in a folder of their
// own, and the fitted sets once more as plain input. The first two show what fitting changed and
// where it had to change nothing. The third shows that NAME.dat is what the fitted font gives when
// it is converted by itself.
TEST_F(FitCliTest, FittedBandsKeepAtMostTheTargetOfTheirOwnGlyphsAndTheReportTellsTheFiles)
{
    struct Setting
    {
        int limit;
        int extra;
    };
    // Targets from the limit and from the extra glyphs; the pictures' bands hold 8 to 200
    // glyphs, so some fit already.
    const Setting settings[] = {{86, 10}, {40, 10}, {12, 10}, {128, 40}, {70, 1}};
    constexpr int Sets = 5;
    std::vector<ExportSet> sets;
    // Made once and used for all settings, so results differ by the setting and not by the
    // picture.
    for (std::uint32_t seed = 1; seed <= Sets; ++seed)
        sets.push_back(DrawnLikeSet(seed, 200));

    for (const Setting &setting : settings) {
        const std::string limit = std::to_string(setting.limit);
        const std::string extra = std::to_string(setting.extra);
        const int target = Target(setting.limit, setting.extra);
        SCOPED_TRACE("-l " + limit + " -n " + extra);
        const std::string folder = "l" + limit + "n" + extra;
        std::vector<std::string> args{"--fit",    "--fitted-set",          "-l", limit, "-n", extra,
                                      "--report", dir / (folder + ".json")};
        std::vector<std::string> plainArgs{"-q", "-l", limit, "-n", extra};
        std::vector<std::string> refitArgs = plainArgs;
        for (int i = 0; i < Sets; ++i) {
            const std::string name = "set" + std::to_string(i);
            args.push_back(writeSet(sets[i], folder, name) + ".SCR");
            plainArgs.push_back(writeSet(sets[i], folder + "-plain", name) + ".SCR");
            // These files do not exist yet; the fitting run writes them. That run must therefore
            // come before the one that reads them.
            refitArgs.push_back(dir / (folder + "/" + name + ".fitted.SCR"));
        }

        const RunResult run = RunTrelk2dat(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The exit status is left alone: a band above the limit makes a run without fitting end
        // with 3, which is no failure here.
        RunTrelk2dat(plainArgs);
        // The fitted sets converted as they are: NAME.fitted.dat beside NAME.dat.
        RunTrelk2dat(refitArgs);

        const Json report = Json::parse(ReadBytes(dir / (folder + ".json")));
        EXPECT_EQ(report.at("version"), 1);
        ASSERT_EQ(report.at("sets").size(), static_cast<std::size_t>(Sets));
        for (int i = 0; i < Sets; ++i) {
            SCOPED_TRACE("set " + std::to_string(i));
            const std::string base = dir / (folder + "/set" + std::to_string(i));
            const Bytes dat = ReadBytes(base + ".dat");
            const Bytes fitted = ReadBytes(base + ".fitted.FNT");
            const Bytes &drawn = sets[static_cast<std::size_t>(i)].font;
            EXPECT_EQ(ReadBytes(base + ".fitted.SCR"), sets[i].screen);
            EXPECT_EQ(ReadBytes(base + ".fitted.COL"), sets[i].colours);
            // A glyph changed in NAME.dat but not in the fitted set, or the other way round, would
            // show here.
            EXPECT_EQ(dat, ReadBytes(base + ".fitted.dat"));

            bool allFit = true;
            for (int k = 0; k < 4; ++k) {
                const std::set<std::uint64_t> own = BandGlyphs(drawn, k);
                std::set<std::uint64_t> kept = BandGlyphs(fitted, k);
                // Counted before the made glyphs are taken out below, since they fill slots like
                // any other.
                EXPECT_LE(kept.size(), static_cast<std::size_t>(target));
                // Every kept glyph is drawn in the band or made for a group that the report
                // names.
                const Json &charset = report.at("sets")
                                          .at(static_cast<std::size_t>(i))
                                          .at("charsets")
                                          .at(static_cast<std::size_t>(k));
                // Merges that share a made glyph name the same one several times; erasing it again
                // does nothing.
                for (const Json &merge : charset.at("merges")) {
                    if (merge.value("made", false))
                        kept.erase(DrawnAt(fitted, merge.at("into").at(0).get<int>(),
                                           merge.at("into").at(1).get<int>()));
                }
                // What is left must have been drawn in this very band, not in another one. Both
                // sets are sorted, as includes() requires.
                EXPECT_TRUE(std::includes(own.begin(), own.end(), kept.begin(), kept.end()));
                // A band above the target has to change, so comparing it cell by cell would fail.
                // A band within it must keep every cell, rows 30 and 31 included, and is checked
                // below.
                if (own.size() > static_cast<std::size_t>(target)) {
                    allFit = false;
                    continue;
                }
                for (int row = k; row < PassRows; row += 4) {
                    for (int c = 0; c < ScreenColumns; ++c)
                        EXPECT_EQ(DrawnAt(fitted, row, c), DrawnAt(drawn, row, c));
                }
            }
            const Bytes plain =
                ReadBytes(dir / (folder + "-plain/set" + std::to_string(i) + ".dat"));
            // One band above the target is enough to make the two files differ; with none they
            // must agree to the byte.
            EXPECT_EQ(dat == plain, allFit);

            const Json &entry = report.at("sets").at(static_cast<std::size_t>(i));
            EXPECT_EQ(entry.at("input"), base + ".SCR");
            EXPECT_EQ(entry.at("output"), base + ".dat");
            ExpectReportTellsTheFiles(entry, drawn, dat, fitted, setting.limit, setting.extra);
            // The line of the set says the same.
            std::string line = base + ".dat: used";
            for (const Json &used : entry.at("used"))
                line += " " + std::to_string(used.get<int>());
            line += " (limit " + limit + "), fitted from";
            for (const Json &charset : entry.at("charsets"))
                line += " " + std::to_string(charset.at("distinct").get<int>());
            line +=
                ": " + std::to_string(entry.at("changed_pixels").get<int>()) + " pixels changed";
            // and, where the picture changed, how different it looks, the report's figure beside
            const double look = entry.at("look_difference").get<double>();
            line += look > 0 ? ", looks " : "\n";
            const std::size_t at = run.out.find(line);
            ASSERT_NE(at, std::string::npos) << line << "is not in\n" << run.out;
            if (look > 0) {
                // The rest of this one line, so that a figure in the line of another set cannot
                // satisfy the checks.
                const std::string rest = run.out.substr(at, run.out.find('\n', at) - at);
                EXPECT_NE(rest.find(" % different (look difference " +
                                    std::to_string(std::llround(look)) + ")"),
                          std::string::npos)
                    << rest;
                const Json &cell = entry.at("worst_cell").at("cell");
                EXPECT_NE(rest.find(", worst cell (" + std::to_string(cell.at(0).get<int>()) + "," +
                                    std::to_string(cell.at(1).get<int>()) + ") looks "),
                          std::string::npos)
                    << rest;
            }
        }
    }
}

// The report must also account for what goes wrong without fitting: a band of more than 128 glyphs
// runs out of slots, and the extra glyphs cover some that are in use.
TEST_F(FitCliTest, ReportWithoutFittingTellsNearestAndOverwrittenPositions)
{
    // Busy pictures of up to 250 glyphs a band: bands of more than 128; 60 extra glyphs take
    // slots 36-95.
    for (const char *extra : {"10", "60"}) {
        SCOPED_TRACE(std::string("-n ") + extra);
        // Five arguments stand before the sets, so args[5 + i] is the path of set i, given without
        // an extension.
        std::vector<std::string> args{"-q", "-n", extra, "--report", dir / "report.json"};
        std::vector<ExportSet> sets;
        for (std::uint32_t seed = 11; seed <= 14; ++seed) {
            sets.push_back(DrawnLikeSet(seed, 250, true));
            args.push_back(writeSet(sets.back(), extra, "set" + std::to_string(seed)));
        }
        const RunResult run = RunTrelk2dat(args);
        // The files are written all the same; 3 tells of warnings.
        EXPECT_EQ(run.status, 3) << run.err;

        const Json report = Json::parse(ReadBytes(dir / "report.json"));
        ASSERT_EQ(report.at("sets").size(), sets.size());
        bool nearest = false;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            SCOPED_TRACE(args[5 + i]);
            const Json &entry = report.at("sets").at(i);
            EXPECT_EQ(entry.at("input"), args[5 + i]);
            // The empty font stands for "not fitted", and 86 is the limit that applies when -l is
            // not given.
            ExpectReportTellsTheFiles(entry, sets[i].font, ReadBytes(args[5 + i] + ".dat"), {}, 86,
                                      std::stoi(extra));
            for (const Json &charset : entry.at("charsets")) {
                // An empty list rather than null: the set was converted and nothing was merged.
                EXPECT_EQ(charset.at("merges"), Json::array());
                nearest = nearest || !charset.at("nearest").empty();
            }
        }
        EXPECT_TRUE(nearest); // the sets are what the test is about
    }
}

TEST_F(FitCliTest, ABandThatFitsLeavesNameDatAsWithoutFitting)
{
    // The example scene: 49 52 46 37 glyphs, within the default target of 86.
    const std::string examples = EXAMPLES_DIR;
    // Copied first, because NAME.dat and its companions are written beside the input and the
    // examples must stay as they are.
    fs::create_directories(dir / "set");
    for (const char *ext : {".FNT", ".SCR", ".COL"})
        fs::copy_file(examples + "/scene" + ext, dir / (std::string("set/scene") + ext));

    const RunResult run = RunTrelk2dat({"--fit", dir / "set/scene.SCR"});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "set/scene.dat"), ReadBytes(examples + "/scene.dat"));
    // Standard output is compared whole, so a further line or a look difference for an unchanged
    // picture would fail.
    EXPECT_EQ(run.out, dir / "set/scene.dat" +
                           ": used 49 52 46 37 (limit 86), fitted from 49 52 46 37: 0 pixels "
                           "changed\n");
}

TEST_F(FitCliTest, ExtraGlyphsInEverySlotAreWarnedAboutAlsoAfterFitting)
{
    // 100 extra glyphs take slots 0-95: a band fitted to one glyph still loses it.
    const ExportSet set = DrawnLikeSet(3, 40);
    const std::string base = writeSet(set, "set", "pic");
    // Glyph bytes that follow a rule, unlike the random ones of the drawing. A cell whose extra
    // glyph happened to equal the drawn one would not be reported as overwritten, and the counts
    // below would be too low.
    Bytes extraFont(ExtraFontFileSize);
    for (std::size_t i = 0; i < extraFont.size(); ++i)
        extraFont[i] = static_cast<std::uint8_t>(i * 7 + 1);
    WriteBytes(dir / "extra.fnt", extraFont);

    // With the report on standard output and -q, what arrives there must be JSON and nothing else,
    // as the parse below takes all of it.
    const RunResult run = RunTrelk2dat(
        {"-q", "--fit", "-n", "100", "-x", dir / "extra.fnt", "--report", "-", base + ".FNT"});

    EXPECT_EQ(run.status, 3);
    const Json report = Json::parse(run.out);
    const Json &entry = report.at("sets").at(0);
    // The smaller of 86 and 96 - 100 = -4, raised to 1.
    EXPECT_EQ(entry.at("target"), 1);
    EXPECT_EQ(entry.at("used"), Json::array({1, 1, 1, 1}));
    for (int k = 0; k < 4; ++k) {
        // Every visible cell of the band uses the one glyph, and its slot is covered. Bands 0 and
        // 1 have 8 visible rows, 256 cells; bands 2 and 3 have 7, 224 cells, since rows 30 and 31
        // lie below the screen.
        EXPECT_EQ(entry.at("charsets").at(k).at("overwritten").size(), 8u * 32 - (k < 2 ? 0 : 32));
        EXPECT_NE(run.err.find("charset 0" + std::to_string(k) +
                               " uses 1 glyphs, but slots 0-95 hold the extra glyphs"),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(FitCliTest, PositionListsNameVisibleRowsOnly)
{
    // Band 2: rows 2, 6, 10 and 14 fill its 128 slots, rows 18, 22 and 26 repeat row 2 and
    // row 30, below the screen, brings 32 new glyphs. Band 3: 86 glyphs in its visible rows
    // and four more in row 31.
    ExportSet set;
    for (int row = 2; row < PassRows; row += 4) {
        for (int c = 0; c < ScreenColumns; ++c) {
            // Row 2 gets the numbers 65 to 96 and rows 18, 22 and 26 repeat them, so four visible
            // rows bring 128 glyphs. Row 30 brings 961 to 992, which makes 160 in all.
            const int from = row >= 18 && row < 30 ? 2 : row;
            set.setGlyph(row, c, NumberedGlyph(static_cast<std::uint32_t>(from * 32 + c + 1)));
        }
    }
    for (int row = 3; row < PassRows; row += 4) {
        for (int c = 0; c < ScreenColumns; ++c) {
            // The visible rows count on from cell to cell and wrap at 86: row 11 holds 64 to 85
            // and then 0 to 9. Row 31 repeats 86 to 89. Starting at 5000 keeps these glyphs apart
            // from band 2's, whose numbers end at 992.
            const int n = row == 31 ? 86 + c % 4 : (row / 4 * 32 + c) % 86;
            set.setGlyph(row, c, NumberedGlyph(static_cast<std::uint32_t>(5000 + n)));
        }
    }
    const std::string base = writeSet(set, "set", "pic");

    // One extra glyph takes slot 95 alone. Slot 95 is 2 * 32 + 31, so it belongs to the last cell
    // of the band's third row, row 10.
    const RunResult run = RunTrelk2dat({"-l", "128", "-n", "1", "--report", "-", base});

    EXPECT_EQ(run.status, 3);
    // The glyph of slot 95 is drawn at row 10, column 31 only; no visible position shows a
    // nearest glyph. The counts go to standard error, as the report takes standard output.
    EXPECT_EQ(run.err, base +
                           ".dat: used 1 1 160 90 (limit 128)\n"
                           "trelk2dat: warning: " +
                           base +
                           ".dat: charset 02 uses 160 glyphs, more than the limit of 128\n"
                           "trelk2dat: warning: " +
                           base +
                           ".dat: charset 02 uses 160 glyphs, but slot 95 holds the extra glyph, "
                           "so these positions (row,column) show an extra glyph: (10,31)\n");
    const Json report = Json::parse(run.out);
    const Json &charsets = report.at("sets").at(0).at("charsets");
    // Row 30's glyphs find no free slot and are replaced by near ones, but that row is below the
    // screen, so the list stays empty.
    EXPECT_EQ(charsets.at(2).at("nearest"), Json::array());
    EXPECT_EQ(charsets.at(2).at("overwritten"), Json::array({Pair(10, 31)}));
    // 90 glyphs fill slots 0 to 89 and do not reach slot 95.
    EXPECT_EQ(charsets.at(3).at("overwritten"), Json::array());
    EXPECT_EQ(charsets.at(3).at("changed_pixels"), 0);

    // Ten extra glyphs take band 3's slots 86-89, which only row 31 uses: within a limit of 90
    // nothing that can be seen changes.
    ExportSet third;
    // Band 3 alone is copied, so band 2's warnings cannot hide what this run says about it.
    for (int row = 3; row < PassRows; row += 4) {
        for (int c = 0; c < ScreenColumns; ++c)
            third.setGlyph(row, c, set.glyphAt(row, c));
    }
    const std::string other = writeSet(third, "other", "pic");
    // Without -n there are 10 extra glyphs, from slot 86 on. The status must be 0 although they
    // cover four glyphs in use, because those are drawn in row 31 alone.
    const RunResult hidden = RunTrelk2dat({"-q", "-l", "90", "--report", "-", other});
    EXPECT_EQ(hidden.status, 0) << hidden.err;
    EXPECT_EQ(hidden.err, "");
    const Json band3 = Json::parse(hidden.out).at("sets").at(0).at("charsets").at(3);
    EXPECT_EQ(band3.at("used"), 90);
    EXPECT_EQ(band3.at("overwritten"), Json::array());
}

TEST_F(FitCliTest, ReportHasASetPerFileAlsoForSetsThatFail)
{
    const std::string good = writeSet(DrawnLikeSet(5, 60), "set", "good");
    const std::string missing = dir / "set/missing";

    // The missing set comes first, so the good one is converted only if the run goes on after a
    // failure.
    const RunResult run = RunTrelk2dat({"-q", "--report", dir / "report.json", missing, good});

    EXPECT_EQ(run.status, 1);
    const Json report = Json::parse(ReadBytes(dir / "report.json"));
    ASSERT_EQ(report.at("sets").size(), 2u);
    const Json &failed = report.at("sets").at(0);
    EXPECT_EQ(failed.at("input"), missing);
    EXPECT_TRUE(failed.at("output").is_null()) << "nothing was written for it";
    EXPECT_EQ(failed.at("written"), false);
    const std::string error = failed.at("error");
    EXPECT_NE(error.find(missing + ".FNT: "), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    // The user reads the same words in the report and on standard error.
    EXPECT_NE(run.err.find(error), std::string::npos) << run.err;
    // The keys are there with null as their value; at() would throw for one that was left out.
    for (const char *unknown : {"used", "changed_pixels", "charsets"})
        EXPECT_TRUE(failed.at(unknown).is_null()) << unknown;
    EXPECT_TRUE(report.at("sets").at(1).at("error").is_null());
    EXPECT_EQ(report.at("sets").at(1).at("charsets").size(), 4u);
}

TEST_F(FitCliTest, ReportIsWrittenAlsoWhenTheExtraFontCannotBeRead)
{
    const std::string first = writeSet(DrawnLikeSet(5, 60), "set", "one");
    const std::string second = writeSet(DrawnLikeSet(6, 60), "set", "two");
    const std::string extra = dir / "extra.fnt";
    WriteBytes(extra, Bytes(1000)); // not 1024 bytes

    // The extra font serves the whole run, so its failure stops both sets. The report must still
    // name each of them and say why, in the order and spelling of the arguments.
    const RunResult run =
        RunTrelk2dat({"-q", "-x", extra, "--report", dir / "report.json", first + ".SCR", second});

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(Exists(first + ".dat"));
    EXPECT_FALSE(Exists(second + ".dat"));
    ASSERT_TRUE(Exists(dir / "report.json")) << run.err;
    const Json report = Json::parse(ReadBytes(dir / "report.json"));
    ASSERT_EQ(report.at("sets").size(), 2u);
    EXPECT_EQ(report.at("sets").at(0).at("input"), first + ".SCR");
    EXPECT_EQ(report.at("sets").at(1).at("input"), second);
    for (const Json &set : report.at("sets")) {
        const std::string error = set.at("error");
        EXPECT_TRUE(error.starts_with("not converted: the extra font could not be read: " + extra))
            << error;
        EXPECT_TRUE(set.at("charsets").is_null());
    }
}

TEST_F(FitCliTest, ReportKeepsEveryByteOfTheNames)
{
    // Three names that one replacement character would make one, and a plain one.
    const std::string names[] = {"a\xff", "a\xc3", "a\xef\xbf\xbd", "b"};
    // All four sets hold the same drawing, so what tells their entries apart is the name.
    std::vector<std::string> args{"-q", "--report", dir / "report.json"};
    for (const std::string &name : names)
        args.push_back(writeSet(DrawnLikeSet(5, 60), "set", name) + ".SCR");

    const RunResult run = RunTrelk2dat(args);

    ASSERT_EQ(run.status, 0) << run.err;
    const Json report = Json::parse(ReadBytes(dir / "report.json"));
    ASSERT_EQ(report.at("sets").size(), 4u);
    // JSON text must be valid UTF-8, so a name that is not has its bytes beside it in hex, under
    // the key with "_bytes" added. Two digits make a byte: "61ff" gives 'a' and 0xFF. Where that
    // key is missing, the text itself is the exact name.
    const auto recovered = [](const Json &set, const std::string &key) {
        if (!set.contains(key + "_bytes"))
            return set.at(key).get<std::string>();
        const std::string hex = set.at(key + "_bytes");
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return bytes;
    };
    // The third name holds U+FFFD itself, which is valid UTF-8, so it is told apart from the first
    // two by having no bytes key.
    for (std::size_t i = 0; i < 4; ++i) {
        const Json &set = report.at("sets").at(i);
        const std::string base = dir / "set/" + names[i];
        EXPECT_EQ(recovered(set, "input"), base + ".SCR");
        EXPECT_EQ(recovered(set, "output"), base + ".dat");
        // Valid names are given once, as text.
        EXPECT_EQ(set.contains("input_bytes"), i < 2);
    }
}

TEST_F(FitCliTest, TheReportIsWrittenSetBySetAndPutInPlaceWhole)
{
    // The second set's NAME.dat is a FIFO whose buffer the test has filled: the run waits in
    // its write until the test reads, with the first set done and reported.
    const std::string one = writeSet(DrawnLikeSet(5, 60), "set", "one");
    const std::string two = writeSet(DrawnLikeSet(6, 60), "set", "two");
    const std::string three = writeSet(DrawnLikeSet(7, 60), "set", "three");
    ASSERT_EQ(::mkfifo((two + ".dat").c_str(), 0644), 0);
    // Opened for reading and writing, the FIFO has a reader from the start, so the program's own
    // opening of it does not fail for want of one. Not blocking lets the loop below end when the
    // buffer is full, and close-on-exec keeps this descriptor out of the child.
    const int fifo = ::open((two + ".dat").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const std::vector<char> block(4096, 'f');
    while (::write(fifo, block.data(), block.size()) > 0) {
    }
    // An old report, whose ten bytes show later whether it was touched before the new one was
    // complete.
    WriteBytes(dir / "report.json", Bytes(10, 'x'));

    ChildProcess child(TRELK2DAT_PATH, {"-q", "--report", dir / "report.json", one + ".SCR",
                                        two + ".SCR", three + ".SCR"});
    std::string pending;
    // Looks for the unfinished report under its temporary name, up to 1000 times with 10 ms
    // between, about ten seconds. If it does not turn up, pending stays empty and the checks below
    // fail, but the test does not hang.
    for (int tries = 0; tries < 1000 && pending.empty(); ++tries) {
        for (const std::string &entry : dir.entries()) {
            if (!entry.starts_with(".report.json.trelk-"))
                continue;
            const Bytes bytes = ReadBytes(dir / entry);
            const std::string text(bytes.begin(), bytes.end());
            if (text.find("one.SCR") != std::string::npos)
                pending = text;
        }
        ::usleep(10000);
    }
    // Read while the child still waits at the FIFO, which is the moment at which the old report
    // must be untouched.
    const Bytes before = ReadBytes(dir / "report.json");
    char drained[4096];
    // Empties the buffer, which lets the child's write go on. It has to come before wait(), or the
    // child would wait for a reader and the test for the child.
    while (::read(fifo, drained, sizeof drained) > 0) {
    }
    const RunResult run = child.wait();
    ::close(fifo);

    EXPECT_TRUE(pending.starts_with("{\"version\":1,\"sets\":[{\"input\":\"" + one + ".SCR\""))
        << pending.substr(0, 100);
    // The second set is still being written, so an entry for it now would tell of something that
    // has not happened.
    EXPECT_EQ(pending.find("two.SCR"), std::string::npos);
    EXPECT_EQ(before, Bytes(10, 'x'));
    EXPECT_EQ(run.status, 0) << run.err;
    const Json report = Json::parse(ReadBytes(dir / "report.json"));
    EXPECT_EQ(report.at("sets").size(), 3u);
    // The temporary report is gone: it took the name report.json and left nothing beside it.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"report.json", "set"}));
}

// Runs the program once for each row, in a fresh folder, and compares snapshots of that folder
// from before and after. A clash that can be seen from the names ends with status 2 and an
// untouched folder; what shows up during the run ends with 1.
TEST_F(FitCliTest, OutputsThatCannotBeWrittenAreRefusedBeforeAnythingIsWritten)
{
    /// One run in a folder holding the set img.FNT/.SCR/.COL and an old img.dat: the
    /// arguments ("SET" for the screen file, "DIR/" for the folder), what to arrange first, the
    /// exit status, a part of standard error, and the entries that change.
    struct Row
    {
        const char *what;
        std::vector<std::string> args;
        // Runs after the set and the old img.dat are in place, so it can move or remove them; null
        // where nothing is to be arranged.
        std::function<void(const TempDir &)> arrange;
        int status;
        std::string message;
        // New entries count as changed too, and the names stand in the order of the snapshot.
        std::vector<std::string> changed;
    };
    // The set in lower-case names, as copied from another file system.
    const auto lowerCaseSet = [](const TempDir &dir) {
        // Adding 'a' - 'A' is right for these nine capitals and not for other characters.
        for (const char *extension : {"FNT", "SCR", "COL"}) {
            std::string lower = extension;
            for (char &c : lower)
                c = static_cast<char>(c - 'A' + 'a');
            fs::rename(dir / (std::string("img.") + extension), dir / ("img." + lower));
        }
    };
    const Row rows[] = {
        {"the report into a missing folder",
         {"--report", "DIR/missing/report.json", "SET"},
         nullptr,
         2,
         "trelk2dat: Cannot write the report file \"DIR/missing/report.json\": No such file or "
         "directory.\n",
         {}},
        {"the report over the set's font",
         {"--report", "DIR/img.FNT", "SET"},
         nullptr,
         2,
         "report file \"DIR/img.FNT\": It is an input file of this conversion.",
         {}},
        {"the report over the NAME.dat of the run",
         {"--report", "DIR/./img.dat", "SET"},
         nullptr,
         2,
         "It is named for two outputs.",
         {}},
        {"the report over a NAME.dat still to be made",
         {"--report", "DIR/new.dat", "-o", "DIR/new.dat", "SET"},
         nullptr,
         2,
         "It is named for two outputs.",
         {}},
        {"the report over a folder",
         {"--report", "DIR/sub", "SET"},
         [](const TempDir &dir) { fs::create_directory(dir / "sub"); },
         2,
         "report file \"DIR/sub\": Is a directory.",
         {}},
        {"the report to a FIFO that nobody reads, found at the end",
         {"--report", "DIR/fifo", "SET"},
         [](const TempDir &dir) { ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0); },
         1,
         "report file \"DIR/fifo\": no program reads the FIFO.",
         {"img.dat"}},
        {"NAME.dat and the report both to standard output",
         {"-o", "-", "--report", "-", "SET"},
         nullptr,
         2,
         "standard output cannot take both NAME.dat and the report",
         {}},
        // One file reached by two spellings, where it does not exist yet.
        {"the report at a NAME.dat still to be made, through a linked folder",
         {"--report", "DIR/here/img.dat", "SET"},
         [](const TempDir &dir) {
             // The old img.dat has to go: two names of an existing file can be told by the file
             // itself, while here the folder behind the link has to be resolved.
             fs::remove(dir / "img.dat");
             fs::create_directory_symlink(".", dir / "here");
         },
         2,
         "report file \"DIR/here/img.dat\": It is named for two outputs.",
         {}},
        {"the report through a dangling link to NAME.dat",
         {"--report", "DIR/rep.json", "SET"},
         [](const TempDir &dir) {
             // With img.dat gone the link dangles, and the place it would create is the one that
             // NAME.dat takes.
             fs::remove(dir / "img.dat");
             fs::create_symlink("img.dat", dir / "rep.json");
         },
         2,
         "report file \"DIR/rep.json\": It is named for two outputs.",
         {}},
        {"NAME.dat and the preview at one new file through a linked folder",
         {"-o", "DIR/here/x.png", "--preview", "DIR/x.png", "SET"},
         [](const TempDir &dir) { fs::create_directory_symlink(".", dir / "here"); },
         2,
         "preview file \"DIR/x.png\": It is named for two outputs.",
         {}},
        // Standard output by two names; the tests' standard output is a file.
        {"NAME.dat to - and the report to standard output by its name",
         {"-o", "-", "--report", "DIR/stdout", "SET"},
         [](const TempDir &dir) { fs::create_symlink("/proc/self/fd/1", dir / "stdout"); },
         2,
         "standard output cannot take both NAME.dat and the report",
         {}},
        {"NAME.dat to standard output by its name and the report to -",
         {"-o", "DIR/stdout", "--report", "-", "SET"},
         [](const TempDir &dir) { fs::create_symlink("/proc/self/fd/1", dir / "stdout"); },
         2,
         "standard output cannot take both NAME.dat and the report",
         {}},
        // Names that the loader would take for the set's own files, in another case.
        {"the report named like the set's colours in another case",
         {"-q", "--report", "DIR/img.COL", "DIR/img.scr"},
         lowerCaseSet,
         2,
         "report file \"DIR/img.COL\": It is an input file of this conversion.",
         {}},
        {"NAME.dat named like the set's font in another case",
         {"-q", "-o", "DIR/img.FNT", "DIR/img.scr"},
         lowerCaseSet,
         2,
         "output file \"DIR/img.FNT\": It is an input file of this conversion.",
         {}},
        {"the preview named like the set's screen in another case: no PNG's name",
         {"-q", "--preview", "DIR/IMG.scr", "DIR/img.scr"},
         lowerCaseSet,
         2,
         "the preview is a PNG file: its name must end in .png, not 'DIR/IMG.scr'",
         {}},
        // The report may not take the place of any other file of the run.
        {"the report over the preview",
         {"--preview", "DIR/p.png", "--report", "DIR/./p.png", "SET"},
         nullptr,
         2,
         "report file \"DIR/./p.png\": It is named for two outputs.",
         {}},
        {"the report over a file of the fitted set",
         {"--fit", "--fitted-set", "-l", "20", "--report", "DIR/img.fitted.SCR", "SET"},
         nullptr,
         2,
         "report file \"DIR/img.fitted.SCR\": It is named for two outputs.",
         {}},
        {"the report over the extra font",
         {"-x", "DIR/extra.fnt", "--report", "DIR/extra.fnt", "SET"},
         [](const TempDir &dir) { WriteBytes(dir / "extra.fnt", Bytes(1024, 0x11)); },
         2,
         "report file \"DIR/extra.fnt\": It is an input file of this conversion.",
         {}},
        {"--fitted-set without --fit",
         {"--fitted-set", "SET"},
         nullptr,
         2,
         "--fitted-set needs --fit",
         {}},
        {"a fitted set file in the way",
         {"--fit", "--fitted-set", "-l", "20", "SET"},
         [](const TempDir &dir) { fs::create_directory(dir / "img.fitted.COL"); },
         1,
         "Cannot write the fitted set file \"DIR/img.fitted.COL\": Is a directory.",
         {}},
        {"a fitted set that would replace the set's own font",
         {"--fit", "--fitted-set", "-o", "DIR/img", "DIR/img.fitted.SCR"},
         [](const TempDir &dir) {
             // The fitted set is named after the output, so -o DIR/img leads to img.fitted.FNT,
             // which is the very font that this run reads.
             for (const char *ext : {".FNT", ".SCR", ".COL"})
                 fs::copy_file(dir / (std::string("img") + ext),
                               dir / (std::string("img.fitted") + ext));
         },
         2,
         "fitted set file \"DIR/img.fitted.FNT\": It is an input file of this conversion.",
         {}},
        {"a fitted set over the files of another set of the run",
         {"--fit", "--fitted-set", "-l", "20", "SET", "DIR/img.fitted.SCR"},
         [](const TempDir &dir) {
             // The files that fitting the first set would write are the input of the second, which
             // would then read a changed drawing.
             for (const char *ext : {".FNT", ".SCR", ".COL"})
                 fs::copy_file(dir / (std::string("img") + ext),
                               dir / (std::string("img.fitted") + ext));
         },
         2,
         "fitted set file \"DIR/img.fitted.FNT\": It is an input file of this conversion.",
         {}},
        {"the fitted set beside the set when NAME.dat goes to standard output",
         {"--fit", "--fitted-set", "-l", "20", "-o", "-", "SET"},
         nullptr,
         0,
         "standard output: used",
         {"img.fitted.COL", "img.fitted.FNT", "img.fitted.SCR"}},
        {"the fitted set beside the set when NAME.dat goes to a device",
         {"--fit", "--fitted-set", "-l", "20", "-o", "NULL", "SET"},
         nullptr,
         0,
         "",
         {"img.fitted.COL", "img.fitted.FNT", "img.fitted.SCR"}},
    };
    // A null device: root makes one in the folder, so that a fault writes nothing into /dev.
    const auto nullDevice = [](const TempDir &folder) -> std::string {
        if (::geteuid() != 0)
            return "/dev/null";
        // A character device with major number 1 and minor number 3 is the null device on Linux.
        const std::string path = folder / "null";
        EXPECT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        return path;
    };
    const ExportSet set = DrawnLikeSet(9, 90);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A new folder for each row, so that no row sees what another has left.
        const TempDir folder;
        set.write(folder / "img");
        WriteBytes(folder / "img.dat", Bytes(100, 0x42));
        if (row.arrange)
            row.arrange(folder);
        const std::string null = nullDevice(folder);
        const auto expand = [&](std::string text) {
            // Puts the folder's path in place of the three letters DIR; the slash after them
            // stays. Expected messages go through this as well, since the program names the files
            // by their full paths.
            for (std::size_t at; (at = text.find("DIR/")) != std::string::npos;)
                text.replace(at, 3, folder.path());
            return text;
        };
        std::vector<std::string> args;
        // SET and NULL stand for whole arguments; DIR/ may occur anywhere inside one.
        for (const std::string &arg : row.args)
            args.push_back(arg == "SET" ? folder / "img.SCR" : arg == "NULL" ? null : expand(arg));
        // Taken after the arranging and after the device is made, so neither counts as a change by
        // the program.
        const auto before = Snapshot(folder.path());

        const RunResult run = RunTrelk2dat(args);

        EXPECT_EQ(run.status, row.status) << run.err;
        EXPECT_NE(run.err.find(expand(row.message)), std::string::npos) << run.err;
        auto after = Snapshot(folder.path());
        std::vector<std::string> changed;
        // Finds what is new and what differs. An entry that vanished is not in this list and shows
        // in the count of entries below.
        for (const auto &[name, entry] : after) {
            const auto found = before.find(name);
            if (found == before.end() || found->second != entry)
                changed.push_back(name);
        }
        EXPECT_EQ(changed, row.changed);
        // In the rows that end with 0 the changed files are all new, so the folder grows by that
        // many. In the others it must not grow: the FIFO row rewrites img.dat, which was there
        // before.
        EXPECT_EQ(after.size(), before.size() + (row.status == 0 ? row.changed.size() : 0));
    }
}

} // namespace

// Kept cells must come through fitting unchanged although every band has to give up glyphs. The
// third --keep lies within the first, which shows that a cell named twice is reported once.
TEST_F(FitCliTest, KeptCellsStayAsDrawnInEveryFileAndTheReportNamesThem)
{
    const ExportSet set = DrawnLikeSet(25, 150, true);
    const std::string base = writeSet(set, "keep", "set");
    const Bytes drawn = ReadBytes(base + ".FNT");
    const std::string report = dir / "keep/report.json";
    const RunResult run =
        RunTrelk2dat({"-l", "40", "--fit", "--fitted-set", "--keep", "0-3:0-31", "--keep", "10:5",
                      "--keep", "1:0-3", "--report", report, base + ".SCR"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes dat = ReadBytes(base + ".dat");
    const Bytes fitted = ReadBytes(base + ".fitted.FNT");
    const Json entry = Json::parse(ReadBytes(report)).at("sets").at(0);
    // The cells in screen order, each once.
    Json cells = Json::array();
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < 32; ++c)
            cells.push_back(Pair(row, c));
    }
    // Row 10 follows rows 0 to 3, so the list is in screen order and not grouped by option.
    cells.push_back(Pair(10, 5));
    EXPECT_EQ(entry.at("kept_cells"), cells);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("charset " + std::to_string(k));
        // The first --keep covers one whole row of each band, row k itself. Cell (10,5) belongs to
        // band 2, as 10 % 4 is 2.
        std::set<std::uint64_t> kept{DrawnAt(drawn, k, 0)};
        for (int c = 0; c < 32; ++c)
            kept.insert(DrawnAt(drawn, k, c));
        if (k == 2)
            kept.insert(DrawnAt(drawn, 10, 5));
        const Json &charset = entry.at("charsets").at(static_cast<std::size_t>(k));
        EXPECT_EQ(charset.at("kept"), kept.size());
        // At most 33 glyphs are kept here, so the target of 40 can still be met; the next check
        // makes sure that the band was above it and had to be fitted.
        EXPECT_LE(charset.at("used").get<int>(), 40);
        EXPECT_GT(charset.at("distinct").get<int>(), 40);
        for (int row = k; row < ScreenRows; row += 4) {
            for (int c = 0; c < ScreenColumns; ++c) {
                const std::uint64_t glyph = DrawnAt(drawn, row, c);
                // Keeping a cell keeps its glyph, so it must also be unchanged at all other
                // visible cells of the band that draw it.
                if (kept.count(glyph) == 0)
                    continue;
                EXPECT_EQ(DrawnAt(fitted, row, c), glyph) << row << "," << c;
                EXPECT_EQ(ShownAt(dat, row, c), glyph) << row << "," << c;
            }
        }
    }
    ExpectReportTellsTheFiles(entry, drawn, dat, fitted, 40, 10);
}

TEST_F(FitCliTest, KeptGlyphsThatPassTheTargetAreKeptAllAndWarnedAbout)
{
    const std::string base = writeSet(DrawnLikeSet(26, 150, true), "over", "set");
    // Two full rows of each band are kept, up to 64 glyphs, against a target of 12. The kept
    // glyphs win and the user is told with status 3.
    const RunResult run = RunTrelk2dat({"-l", "12", "--fit", "--keep", "0-7:0-31", base + ".SCR"});
    EXPECT_EQ(run.status, 3) << run.err;
    for (int k = 0; k < 4; ++k) {
        const Bytes drawn = ReadBytes(base + ".FNT");
        std::set<std::uint64_t> kept;
        for (const int row : {k, k + 4}) {
            for (int c = 0; c < 32; ++c)
                kept.insert(DrawnAt(drawn, row, c));
        }
        // With 50 glyphs in the kept cells the warning would say 38 more than the target of 12.
        const std::string warning = "charset 0" + std::to_string(k) + " keeps the " +
                                    std::to_string(kept.size()) + " glyphs of its kept cells, " +
                                    std::to_string(kept.size() - 12) +
                                    " more than its target of 12";
        EXPECT_NE(run.err.find(warning), std::string::npos) << warning << "\n" << run.err;
    }
}

TEST_F(FitCliTest, CellsOutsideTheScreenOrMalformedAreUsageErrors)
{
    const std::string base = writeSet(DrawnLikeSet(27, 60), "bad", "set");
    // Rows end at 29 and columns at 31, so 30:0 and 0:32 are one too far. The others are ranges
    // that run backwards, missing or surplus parts, letters, signs and nothing at all.
    for (const char *cells :
         {"30:0", "0:32", "5-3:0", "0:9-8", "x:1", "1", "1-:2", ":", "0:0:0", "-1:0", "0:+1", ""}) {
        SCOPED_TRACE(cells);
        const RunResult run = RunTrelk2dat({"--fit", "--keep", cells, base + ".SCR"});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("--keep"), std::string::npos) << run.err;
        // A refused option must stop the run before the set is converted.
        EXPECT_FALSE(Exists(base + ".dat"));
    }
    // The cells are well formed here; what is wrong is that nothing is fitted, so there is nothing
    // to keep them from.
    const RunResult without = RunTrelk2dat({"--keep", "0:0", base + ".SCR"});
    EXPECT_EQ(without.status, 2);
    EXPECT_NE(without.err.find("--keep needs --fit"), std::string::npos) << without.err;
}
