// The output check of a run (CheckOutputPlaces) on real folders, on both systems: what it
// lets through and what it refuses before anything is written.

#include "cli/output_places.h"
#include "test_support.h"
#include "write_contract_support.h"

#include <functional>

namespace {

/// The set NAME with lower-case extensions, as sets copied between file systems come.
void WriteLowerCaseSet(const std::string &base)
{
    const ExportSet set;
    WriteBytes(base + ".fnt", set.font);
    WriteBytes(base + ".scr", set.screen);
    WriteBytes(base + ".col", set.colours);
}

// Each case builds its files and options with arrange, runs CheckOutputPlaces on them and compares
// the problem text and the folder's contents. An empty problem means the run may go on.
TEST(OutputCheck, EachRunIsCheckedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char *what;
        std::function<bool(const TempDir &, Options &)> arrange; // false: cannot be made here
        const char *refusal; // a part of the problem; nullptr: none
    };
    const Case cases[] = {
        {"a character device takes NAME.dat and the report",
         [](const TempDir &dir, Options &options) {
             ExportSet().write(dir / "a");
             options.files = {dir / "a.SCR"};
             options.output = NullDevice();
             options.report = NullDevice();
             return true;
         },
         nullptr},
        {"an output named like the set's font in another case, at the start of the alphabet",
         [](const TempDir &dir, Options &options) {
             // The refusal is expected on each system, even where a.fnt and A.FNT could exist side
             // by side as two files.
             WriteLowerCaseSet(dir / "a");
             options.files = {dir / "a.scr"};
             options.output = dir / "A.FNT";
             return true;
         },
         "input"},
        {"an output named like the set's colours in another case, at the end of the alphabet",
         [](const TempDir &dir, Options &options) {
             // With the case above this covers both ends of the alphabet, where a case comparison
             // whose bounds are one letter off would miss a match.
             WriteLowerCaseSet(dir / "z");
             options.files = {dir / "z.scr"};
             options.output = dir / "Z.COL";
             return true;
         },
         "input"},
        {"a dangling link to the upper-case name of a lower-case input",
         [](const TempDir &dir, Options &options) {
             WriteLowerCaseSet(dir / "q");
             options.files = {dir / "q.scr"};
             options.output = dir / "out.dat";
             // Where names ignore case, Q.FNT would find q.fnt and the link would not dangle, so
             // the case is skipped there. Elsewhere only the link's target, not the name out.dat,
             // resembles an input.
             return !NamesIgnoreCase() && MakeSymbolicLink(dir / "out.dat", "Q.FNT");
         },
         "input"},
        {"the extra font, when the sets of a run are checked together",
         [](const TempDir &dir, Options &options) {
             ExportSet().write(dir / "a");
             ExportSet().write(dir / "b");
             WriteBytes(dir / "extra.fnt", Bytes(1024));
             options.files = {dir / "a.SCR", dir / "b.SCR"};
             options.extraFont = dir / "extra.fnt";
             options.fit = true;
             options.fittedSet = true;
             // The report, not NAME.dat, is aimed at an input here, and that input belongs to the
             // run as a whole rather than to either set.
             options.report = dir / "extra.fnt";
             return true;
         },
         "input"},
        {"NAME.dat beside its set that is one of the set's files by another name, without any "
         "output named",
         [](const TempDir &dir, Options &options) {
             ExportSet().write(dir / "s");
             options.files = {dir / "s.SCR"};
             // A hard link makes s.dat and s.FNT one file under two unlike names, so comparing
             // names cannot reveal it. With options.output unset, the place of s.dat has to come
             // from the set's own name.
             return MakeHardLink(dir / "s.dat", dir / "s.FNT");
         },
         "input"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Options options;
        if (!c.arrange(dir, options)) {
            std::printf("[ note ] not made on this system: %s\n", c.what);
            continue;
        }
        // Taken after arrange, so that the files a case sets up do not count as changes.
        const auto before = Snapshot(dir.path());
        const RunOutputs run = CheckOutputPlaces(options);
        if (c.refusal == nullptr) {
            EXPECT_EQ(run.problem, "");
        } else {
            // Only a fragment is matched, which leaves the rest of the wording free to change.
            EXPECT_NE(run.problem.find(c.refusal), std::string::npos) << run.problem;
        }
        EXPECT_EQ(Changes(before, Snapshot(dir.path())), std::vector<std::string>{});
    }
}

} // namespace
