// trelk2dat's logic in-process: the counts line and the warnings of a set, the outputs of a
// set, the report's assembly, and the exit status of a run.

#include "cli/convert_sets.h"
#include "cli/options.h"
#include "cli/output_places.h"
#include "cli/run_report.h"
#include "cli/set_messages.h"
#include "cli/set_outputs.h"
#include "conversion/set_conversion.h"
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Converts a pooled set that has distinct[k] different glyphs in charset k, with extraGlyphs extra
// glyphs. Without a value in fit nothing is fitted.
SetConversion Converted(std::array<int, 4> distinct, int extraGlyphs,
                        std::optional<FitOptions> fit = {})
{
    const ExportSet set = PooledSet(distinct);
    ExportSetBytes bytes;
    // Only the font is copied; the other members of bytes keep what their default construction
    // gives them.
    std::copy(set.font.begin(), set.font.end(), bytes.font.begin());
    ExtraFontBytes extraFont;
    extraFont.fill(0x99); // no glyph of a pooled set
    return ConvertSet(bytes, extraFont, {extraGlyphs, fit});
}

/// What the code under test writes on standard error meanwhile.
class StandardErrorCapture
{
public:
    // Points descriptor 2 at a file and keeps a duplicate of the old one. Working on the
    // descriptor catches C stdio and direct writes as well as C++ streams.
    StandardErrorCapture()
        : saved_(::dup(STDERR_FILENO))
    {
        // This descriptor can be closed again once dup2 has made descriptor 2 refer to the same
        // open file.
        const int file = ::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    // Brings standard error back even when a failed assertion leaves the test before text() is
    // called.
    ~StandardErrorCapture() { restore(); }
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    // Ends the capture before reading, so anything written later goes to the real standard error.
    // A further call reads the same file again.
    std::string text()
    {
        restore();
        const Bytes bytes = ReadBytes(dir_ / "stderr");
        return {bytes.begin(), bytes.end()};
    }

private:
    void restore()
    {
        // Both text() and the destructor come here. The second time must do nothing, or it would
        // close a descriptor number that may belong to another file by then.
        if (saved_ < 0)
            return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    TempDir dir_;
    // The duplicate of the original standard error, owned here until restore() closes it, and -1
    // from then on.
    int saved_;
};

} // namespace

TEST(CliMessages, TheCountsLineSaysWhatWasUsedAndWhatFittingChanged)
{
    EXPECT_EQ(CountsLine("a.dat", Converted({3, 40, 1, 86}, 10), 86),
              "a.dat: used 3 40 1 86 (limit 86)\n");
    // A target of 60 lowers only the counts above it: 200 and 100 become 60, while 40 and 1 stay.
    // The limit in the line is the argument 70, not the target.
    const SetConversion fitted = Converted({200, 40, 1, 100}, 10, FitOptions{60});
    EXPECT_EQ(CountsLine("b.dat", fitted, 70),
              "b.dat: used 60 40 1 60 (limit 70), fitted from 200 40 1 100: " +
                  std::to_string(fitted.changes.changedPixels) + " pixels changed, " +
                  LookShareText(fitted.lookDifference[0] + fitted.lookDifference[1] +
                                fitted.lookDifference[2] + fitted.lookDifference[3]) +
                  "\n");
    // The argument comes to 15360, which is 0.50 % of 30720 * 100 = 3072000.
    EXPECT_EQ(LookShareText(30720.0 * 100 / 200), "looks 0.50 % different (look difference 15360)");
    // The expected line is built from this same count, so it would also match if fitting had
    // changed nothing.
    EXPECT_GT(fitted.changes.changedPixels, 0);
}

TEST(CliMessages, WarningsNameEachCharsetOverTheLimitOrUnderTheExtraGlyphs)
{
    struct Case
    {
        const char *what;
        std::array<int, 4> distinct;
        // Only a count above the limit is warned about: 86 glyphs at a limit of 86 pass.
        int limit;
        int extraGlyphs;
        std::vector<std::string> starts; // the start of each warning, in order
    };
    // The extra glyphs end at slot 95, so ten hold 86-95 and one holds 95 alone. The positions
    // follow from rows of 32 columns: slot 128 comes 128 / 32 = 4 rows into its band, which for
    // charset 02 (rows 2, 6, 10, 14, 18) is (18,0). Slot 86 is column 22 of the third row, for
    // charset 03 (11,22). Slot 95 ends the third row, for charset 00 (8,31).
    const Case cases[] = {
        {"within the limit and below the extra glyphs", {3, 40, 1, 86}, 86, 10, {}},
        {"over the limit, within the slots",
         {3, 90, 1, 2},
         86,
         0,
         {"warning: s.dat: charset 01 uses 90 glyphs, more than the limit of 86"}},
        {"over 128 glyphs: the nearest positions are listed",
         {3, 2, 150, 2},
         86,
         0,
         {"warning: s.dat: charset 02 uses 150 glyphs, more than the limit of 86; it has only "
          "128 slots, so these positions (row,column) show the nearest stored glyph: (18,0) "
          "(18,1)"}},
        {"extra glyphs over used slots, within a raised limit",
         {3, 2, 2, 90},
         120,
         10,
         {"warning: s.dat: charset 03 uses 90 glyphs, but slots 86-95 hold the extra glyphs, so "
          "these positions (row,column) show an extra glyph: (11,22) (11,23)"}},
        {"one extra glyph over the last used slot",
         {96, 2, 2, 2},
         120,
         1,
         {"warning: s.dat: charset 00 uses 96 glyphs, but slot 95 holds the extra glyph, so "
          "these positions (row,column) show an extra glyph: (8,31)"}},
        {"both at once, the limit's warning first",
         {2, 100, 2, 2},
         86,
         10,
         {"warning: s.dat: charset 01 uses 100 glyphs, more than the limit of 86",
          "warning: s.dat: charset 01 uses 100 glyphs, but slots 86-95 hold the extra glyphs"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> warnings =
            SetWarnings("s.dat", Converted(c.distinct, c.extraGlyphs), c.limit, c.extraGlyphs);
        // Has to stop the test on a wrong count, because the loop indexes starts by the number of
        // warnings.
        ASSERT_EQ(warnings.size(), c.starts.size());
        for (std::size_t i = 0; i < warnings.size(); ++i)
            EXPECT_TRUE(warnings[i].starts_with(c.starts[i])) << warnings[i];
    }
}

TEST(CliOutputs, EachSetsOutputsFollowTheOptions)
{
    struct Case
    {
        const char *what;
        Options options;
        // dat keeps the output as it was given, while datName is its readable form: "-" becomes
        // "standard output".
        SetOutputs expected;
    };
    // Sets fit and fittedSet together, so no case here asks for fitting without the fitted set.
    const auto options = [](std::string output, bool fittedSet, std::string preview = {}) {
        Options o;
        o.output = std::move(output);
        o.fit = fittedSet;
        o.fittedSet = fittedSet;
        o.preview = std::move(preview);
        return o;
    };
    // The fitted files take the stem of a named NAME.dat, without its extension: o/x.bin gives
    // o/x.fitted.FNT. Standard output and a device have no place beside them, so there the set's
    // own stem d/img is used.
    const Case cases[] = {
        {"NAME.dat beside the set",
         options("", false),
         {"d/img", "d/img.dat", "d/img.dat", "", {}}},
        {"-o and --preview",
         options("o/x.bin", false, "p.png"),
         {"d/img", "o/x.bin", "o/x.bin", "p.png", {}}},
        {"standard output", options("-", false), {"d/img", "-", "standard output", "", {}}},
        {"the fitted set beside NAME.dat",
         options("o/x.bin", true),
         {"d/img",
          "o/x.bin",
          "o/x.bin",
          "",
          {"o/x.fitted.FNT", "o/x.fitted.SCR", "o/x.fitted.COL"}}},
        {"the fitted set beside the set when NAME.dat goes to standard output",
         options("-", true),
         {"d/img",
          "-",
          "standard output",
          "",
          {"d/img.fitted.FNT", "d/img.fitted.SCR", "d/img.fitted.COL"}}},
        {"the fitted set beside the set when NAME.dat goes to a device",
         options("/dev/null", true),
         {"d/img",
          "/dev/null",
          "/dev/null",
          "",
          {"d/img.fitted.FNT", "d/img.fitted.SCR", "d/img.fitted.COL"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SetOutputs outputs = OutputsOf("d/img.SCR", c.options, PlaceOf(c.options.output));
        EXPECT_EQ(outputs.name, c.expected.name);
        EXPECT_EQ(outputs.dat, c.expected.dat);
        EXPECT_EQ(outputs.datName, c.expected.datName);
        EXPECT_EQ(outputs.preview, c.expected.preview);
        EXPECT_EQ(outputs.fittedSet, c.expected.fittedSet);
    }
}

TEST(CliOutputs, TheRunWorksOutEverySetsOutputsAndWhereTheCountsGo)
{
    TempDir dir;
    // A name does not tell a FIFO from an ordinary file, so a real one has to exist.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case
    {
        const char *what;
        std::string output;
        std::string report;
        bool fittedSet;
        std::string fittedFont; // of the first set
        // True when standard output carries data, be it NAME.dat or the report, which the counts
        // would otherwise be mixed into.
        bool countsToStandardError;
    };
    const Case cases[] = {
        {"NAME.dat beside each set", "", "", false, "", false},
        {"NAME.dat to standard output", "-", "", false, "", true},
        {"the report to standard output", "", "-", false, "", true},
        {"a fitted set beside a named NAME.dat", dir / "o.dat", "", true, dir / "o.fitted.FNT",
         false},
        {"a fitted set beside the set when NAME.dat goes to a FIFO", dir / "fifo", "", true,
         dir / "a.fitted.FNT", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Options options;
        // Neither set is written to dir, yet no problem is expected below: a missing input is not
        // reported at this step. One name has an extension and one has none.
        options.files = {dir / "a.SCR", dir / "b"};
        if (!c.output.empty())
            options.files.pop_back(); // -o takes one FILE
        options.output = c.output;
        options.report = c.report;
        options.fit = c.fittedSet;
        options.fittedSet = c.fittedSet;
        const RunOutputs run = CheckOutputPlaces(options);
        EXPECT_EQ(run.problem, "");
        ASSERT_EQ(run.sets.size(), options.files.size());
        // Without a named output, a.SCR gives a.dat beside it; b below simply gains the extension.
        EXPECT_EQ(run.sets[0].dat, c.output.empty() ? dir / "a.dat" : c.output);
        if (run.sets.size() > 1) {
            EXPECT_EQ(run.sets[1].dat, dir / "b.dat");
        }
        // Stays empty when no fitted set is asked for.
        EXPECT_EQ(run.sets[0].fittedSet[0], c.fittedFont);
        EXPECT_EQ(run.countsToStandardError, c.countsToStandardError);
    }
}

TEST(CliReport, TheReportHoldsEachSetConvertedOrNotAndTheTotals)
{
    const SetConversion fitted = Converted({200, 40, 1, 100}, 10, FitOptions{60});
    const auto entry = [](const char *input, std::optional<std::string> error,
                          const SetConversion *conversion) {
        // The output is filled in for the failed set too, so the null expected for it below must
        // come from the report's own choice.
        SetReport set;
        set.input = input;
        set.output = "out.dat";
        set.written = !error;
        set.error = std::move(error);
        set.limit = 70;
        set.extra = 10;
        set.target = 60;
        set.fitted = true;
        set.fit = FitOptions{60};
        // A pointer, so the conversion has to live until the report text is made; a failed set
        // passes null.
        set.conversion = conversion;
        return set;
    };
    // Puts the pieces together in a report's order, with the separator only between sets. They
    // form one JSON document only when joined, so parsing the whole checks that they fit.
    const std::string text =
        std::string(ReportHead) + SetReportText(entry("a.SCR", std::nullopt, &fitted)) +
        ReportSeparator + SetReportText(entry("b.SCR", "cannot read", nullptr)) +
        ReportTail({.sets = 2, .converted = 0, .overLimit = 1, .failed = 1});
    ASSERT_TRUE(text.ends_with("}\n"));
    const auto document = nlohmann::json::parse(text);
    EXPECT_EQ(document["version"], 1);
    ASSERT_EQ(document["sets"].size(), 2u);

    // These are the numbers handed to ReportTail, which does not count the entries: the first set,
    // with at most 60 glyphs used, is within its limit of 70.
    EXPECT_EQ(document["totals"],
              nlohmann::json::parse(R"({"sets":2,"converted":0,"over_limit":1,"failed":1})"));

    const auto &a = document["sets"][0];
    EXPECT_EQ(a["input"], "a.SCR");
    EXPECT_EQ(a["output"], "out.dat");
    EXPECT_EQ(a["written"], true);
    EXPECT_TRUE(a["error"].is_null());
    // The counts after fitting, while distinct further down gives the 200 from before it.
    EXPECT_EQ(a["used"], nlohmann::json::array({60, 40, 1, 60}));
    EXPECT_EQ(a["changed_pixels"], fitted.changes.changedPixels);
    ASSERT_EQ(a["charsets"].size(), 4u);
    // Summed over the charsets, so that their figures are held against the set's total rather than
    // against fixed numbers.
    int bandPixels = 0;
    std::size_t merges = 0;
    for (int k = 0; k < 4; ++k) {
        bandPixels += a["charsets"][k]["changed_pixels"].get<int>();
        merges += a["charsets"][k]["merges"].size();
    }
    EXPECT_EQ(bandPixels, fitted.changes.changedPixels);
    EXPECT_EQ(a["charsets"][0]["distinct"], 200);
    // Bringing 200 glyphs down to 60 cannot be done without merging some.
    EXPECT_GT(merges, 0u);

    const auto &b = document["sets"][1];
    EXPECT_EQ(b["error"], "cannot read");
    EXPECT_TRUE(b["output"].is_null()) << "nothing was written for it";
    EXPECT_EQ(b["written"], false);
    // The key has to be there with a null value, since a const json object must not be indexed by
    // a key it lacks.
    EXPECT_TRUE(b["used"].is_null());
    EXPECT_TRUE(b["charsets"].is_null());
}

TEST(CliRun, TheExitStatusOfARunWeighsItsSets)
{
    TempDir dir;
    // Both sets have 86 glyphs in charset 03, which is not over the limit; only the 100 in charset
    // 01 of the second is.
    PooledSet({3, 40, 1, 86}).write(dir / "fine");
    PooledSet({3, 100, 1, 86}).write(dir / "over");
    // Has neither a screen nor a colour file beside it, but the size of the font is what gets
    // reported.
    WriteBytes(dir / "short.FNT", Bytes(100));
    struct Case
    {
        const char *what;
        std::vector<std::string> files;
        std::string output;
        int status;
        std::string message; // a part of standard error; empty: nothing there
    };
    // A usage error ranks above a failed set, and that above one over the limit. In the last case
    // fine.COL belongs to the set named by fine.SCR, so a set's other files count as inputs too.
    const Case cases[] = {
        {"a set within the limit", {"fine.SCR"}, "", ExitConverted, ""},
        {"a set over the limit", {"over.SCR"}, "", ExitOverLimit, "charset 01 uses 100 glyphs"},
        {"a set that cannot be read", {"short.FNT"}, "", ExitFailed, "Must be 8192 bytes"},
        {"a set that cannot be read outweighs one over the limit",
         {"over.SCR", "short.FNT"},
         "",
         ExitFailed,
         "Must be 8192 bytes"},
        {"an input as the output outweighs everything",
         {"short.FNT", "fine.SCR"},
         "fine.COL",
         ExitUsage,
         "It is an input file of this conversion"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Options options;
        // Warnings and errors are still expected on standard error in a quiet run.
        options.quiet = true;
        for (const std::string &file : c.files)
            options.files.push_back(dir / file);
        if (!c.output.empty())
            options.output = dir / c.output;
        // Made just before the run and ended by text() right after it, so that err holds the run's
        // own writing and nothing else.
        StandardErrorCapture capture;
        const int status = ConvertSets(options);
        const std::string err = capture.text();
        EXPECT_EQ(status, c.status) << err;
        if (c.message.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}
