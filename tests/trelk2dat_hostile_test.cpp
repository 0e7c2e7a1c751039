// The built trelk2dat given hostile outputs, as root and, where it matters, as an unprivileged
// user: devices, FIFOs, links, the set's own files, full disks and file size limits, inherited
// descriptors, a full standard output and odd option values. Each row runs the program on the
// example set in a folder of its own and checks the exit status, the message and every entry of
// the folder afterwards.

#include "test_support.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Drives trelk2dat through a table of cases and compares the folder before and after each run. A
// row's arrange function prepares the folder and returns the arguments; the loop fills in the
// placeholders, takes a snapshot, runs the program, and then compares status, message and entries
// before the row's own check function runs. The order matters: what arrange creates belongs to the
// first snapshot and so does not count as a change. A second test sends pictures through a shell
// pipe and compares them with the same pictures written to a named file.
bool IsRoot()
{
    return ::geteuid() == 0;
}

// Has to match the text that Snapshot gives for a regular file, since the two are compared as
// strings. Building from iterators keeps zero bytes in the content.
std::string FileEntry(const Bytes &bytes)
{
    return "file " + std::string(bytes.begin(), bytes.end());
}

/// A character device like the system's (1,3 is null, 1,7 is full): made in the folder by
/// root, so that a fault cannot replace the system's own; the system's for anyone else.
std::string Device(const TempDir &dir, const std::string &name, unsigned minor)
{
    // Making a device node takes root, so other users get the system's device, which they cannot
    // replace.
    if (!IsRoot())
        return "/dev/" + name;
    const std::string path = dir / name;
    if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, minor)) != 0)
        ADD_FAILURE() << "cannot make " << path;
    return path;
}

} // namespace

TEST(Trelk2datHostile, EachHostileOutputIsWrittenSafelyOrRefusedWithItsReason)
{
    const Bytes dat = ExampleDat();
    // Differs from the converted data, so an output that was left alone and one that was rewritten
    // cannot be confused in the snapshots.
    const Bytes oldDat(777, 0x42);
    const Bytes oldPng(900, 0x17);
    const std::string examples = EXAMPLES_DIR;

    /// One run: what to arrange in the folder, the arguments ("SET" is the set's screen file,
    /// "DIR/" the folder), how to run, and what must follow. changes names the entries that
    /// differ afterwards: "file ..." with their bytes, "any file" for a file of any content.
    struct Row
    {
        const char *what;
        // Called after the example set and the old img0.dat are in place and before the first
        // snapshot. It may change options, for instance to send standard output to a file.
        std::function<std::vector<std::string>(const TempDir &dir, RunOptions &options)> arrange;
        // In the rows below, 2 goes with refused arguments, 1 with an output that could not be
        // written and 0 with success.
        int status;
        std::string message; // a part of standard error; empty: nothing but the counts
        std::map<std::string, std::string> changes;
        // Runs while the folder still exists, for what the status, the message and the entries
        // cannot show, such as file modes or the bytes read from a FIFO.
        std::function<void(const TempDir &dir, const RunResult &run)> check = nullptr;
        bool asNobody = false; // run as an unprivileged user: rows for root only
    };
    // For rows that need no preparation. The list is captured by value because the returned
    // function is called long after this one has returned.
    const auto args = [](std::vector<std::string> list) {
        return [list](const TempDir &, RunOptions &) { return list; };
    };
    const std::string refused = "It is an input file of this conversion";
    // Opened by the arrange function of the FIFO row and read and closed by its check function;
    // both capture it by reference, so it has to outlive the table.
    int fifoReader = -1;

    const Row rows[] = {
        // 1. Devices and FIFOs are written to, never replaced.
        {"-o a character device",
         [](const TempDir &dir, RunOptions &) {
             return std::vector<std::string>{"-o", Device(dir, "null", 3), "SET"};
         },
         0,
         "",
         {}},
        {"-o /dev/null as an unprivileged user",
         args({"-o", "/dev/null", "SET"}),
         0,
         "",
         {},
         [](const TempDir &, const RunResult &) {
             struct stat st
             {
             };
             // lstat does not follow links, so a symbolic link put in the place of the device
             // would fail the next line too.
             ASSERT_EQ(::lstat("/dev/null", &st), 0);
             EXPECT_TRUE(S_ISCHR(st.st_mode));
         },
         true},
        // A link in the folder to /proc/self/fd/1 is what /dev/stdout is; the system's own is
        // not used, so that a fault replaces nothing outside the folder.
        {"-o /dev/stdout with standard output a file",
         [](const TempDir &dir, RunOptions &options) {
             // /proc/self is resolved by the process that opens the link, so it leads to the
             // standard output of trelk2dat and not to that of the test.
             fs::create_symlink("/proc/self/fd/1", dir / "stdout");
             // The file must hold exactly the converted data, so the counts have to go to standard
             // error, where the row's message is looked for.
             options.standardOutput = dir / "captured";
             return std::vector<std::string>{"-o", dir / "stdout", "SET"};
         },
         0,
         "stdout: used",
         {{"captured", FileEntry(dat)}}},
        {"-o - writes NAME.dat to standard output",
         [](const TempDir &dir, RunOptions &options) {
             options.standardOutput = dir / "piped";
             return std::vector<std::string>{"-o", "-", "SET"};
         },
         0,
         "standard output: used",
         {{"piped", FileEntry(dat)}}},
        {"-o a FIFO with a reader",
         [&](const TempDir &dir, RunOptions &) {
             EXPECT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
             // The reader has to be open before the program starts. O_NONBLOCK lets this open
             // return without a writer, and O_CLOEXEC keeps the descriptor out of the program,
             // which would otherwise hold a reader itself. The pipe keeps the data until the check
             // function reads it.
             fifoReader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             return std::vector<std::string>{"-o", dir / "fifo", "SET"};
         },
         0,
         "",
         {},
         [&](const TempDir &, const RunResult &) {
             // One byte more than expected, so that a longer output shows up as a different size
             // instead of being cut to the right one.
             Bytes received(dat.size() + 1);
             const ssize_t n = ::read(fifoReader, received.data(), received.size());
             ::close(fifoReader);
             // A failed read gives -1, which would turn into a huge size; it becomes an empty
             // result and fails the comparison.
             received.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
             EXPECT_EQ(received, dat);
         }},
        {"-o a FIFO without a reader",
         [](const TempDir &dir, RunOptions &) {
             // A plain open for writing would block here for lack of a reader; the program has to
             // report this instead, and the time limit of the run catches it if it hangs.
             EXPECT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
             return std::vector<std::string>{"-o", dir / "fifo", "SET"};
         },
         1,
         "\": no program reads the FIFO.",
         {}},
        // 2. The set's own files are never an output.
        {"-o the set's font", args({"-o", "DIR/img0.FNT", "SET"}), 2, refused, {}},
        {"-o the set's font as an unprivileged user",
         args({"-o", "DIR/img0.FNT", "SET"}),
         2,
         refused,
         {},
         nullptr,
         true},
        {"--preview another name of the set's colour file",
         [](const TempDir &dir, RunOptions &) {
             // A hard link shares the inode but not the name, so comparing path names would not
             // reveal that the output is an input.
             EXPECT_EQ(::link((dir / "img0.COL").c_str(), (dir / "colours.png").c_str()), 0);
             return std::vector<std::string>{"--preview", dir / "colours.png", "SET"};
         },
         2,
         refused,
         {}},
        {"-o another name of the screen file",
         [](const TempDir &dir, RunOptions &) {
             EXPECT_EQ(::link((dir / "img0.SCR").c_str(), (dir / "hard.bin").c_str()), 0);
             return std::vector<std::string>{"-o", dir / "hard.bin", "SET"};
         },
         2,
         refused,
         {}},
        {"-o the font of a set in lower case",
         [](const TempDir &dir, RunOptions &) {
             for (const char *ext : {"FNT", "SCR", "COL"}) {
                 std::string lower = ext;
                 for (char &c : lower)
                     c = static_cast<char>(c - 'A' + 'a');
                 fs::rename(dir / ("img0." + std::string(ext)), dir / ("img0." + lower));
             }
             // SET still becomes img0.SCR, a name that is gone after the renames where case
             // matters. The refusal therefore also shows that the program found the lower-case
             // files.
             return std::vector<std::string>{"-o", dir / "img0.fnt", "SET"};
         },
         2,
         refused,
         {}},
        {"NAME.dat is a link to the font",
         [](const TempDir &dir, RunOptions &) {
             // The loop has already written an old img0.dat, and create_symlink fails on a name
             // that exists. With no -o, the default output name itself leads to the font.
             fs::remove(dir / "img0.dat");
             fs::create_symlink("img0.FNT", dir / "img0.dat");
             return std::vector<std::string>{"SET"};
         },
         2,
         refused,
         {}},
        {"-o the extra font",
         [](const TempDir &dir, RunOptions &) {
             // The file is an input only because -x names it, so the refusal has to cover more
             // than the set's three files.
             WriteBytes(dir / "extra.fnt", Bytes(1024, 0x81));
             return std::vector<std::string>{"-x", dir / "extra.fnt", "-o", dir / "extra.fnt",
                                             "SET"};
         },
         2,
         refused,
         {}},
        // 3. Links are written through; permissions, owner and group are kept.
        {"NAME.dat is a link into another folder",
         [&](const TempDir &dir, RunOptions &) {
             fs::create_directory(dir / "assets");
             fs::rename(dir / "img0.dat", dir / "assets/img0.dat");
             // The target is relative to the folder of the link. The row lists a change for
             // assets/img0.dat alone, so the link itself must still be there as it was.
             fs::create_symlink("assets/img0.dat", dir / "img0.dat");
             return std::vector<std::string>{"SET"};
         },
         0,
         "",
         {{"assets/img0.dat", FileEntry(dat)}}},
        {"NAME.dat of mode 0600 in another group",
         [](const TempDir &dir, RunOptions &) {
             EXPECT_EQ(::chmod((dir / "img0.dat").c_str(), 0600), 0);
             // Giving a file to a foreign group takes root; for other users the check function
             // expects their own effective group instead.
             if (IsRoot()) {
                 EXPECT_EQ(::chown((dir / "img0.dat").c_str(), 0, 65534), 0);
             }
             return std::vector<std::string>{"SET"};
         },
         0,
         "",
         {{"img0.dat", FileEntry(dat)}},
         [](const TempDir &dir, const RunResult &) {
             struct stat st
             {
             };
             ASSERT_EQ(::stat((dir / "img0.dat").c_str(), &st), 0);
             // The mask drops the file type and keeps the permission, set-ID and sticky bits.
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             EXPECT_EQ(st.st_gid, IsRoot() ? 65534u : ::getegid());
         }},
        {"NAME.dat of root, mode 0666, replaced by an unprivileged user",
         [](const TempDir &dir, RunOptions &) {
             // The unprivileged user must be able to create and rename entries in the folder, and
             // not just write to the file.
             EXPECT_EQ(::chmod(dir.path().c_str(), 0777), 0);
             EXPECT_EQ(::chmod((dir / "img0.dat").c_str(), 0666), 0);
             return std::vector<std::string>{"SET"};
         },
         0,
         "",
         {{"img0.dat", FileEntry(dat)}},
         [](const TempDir &dir, const RunResult &) {
             struct stat st
             {
             };
             ASSERT_EQ(::stat((dir / "img0.dat").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0666u);
         },
         true},
        {"a read-only folder, as an unprivileged user",
         args({"SET"}),
         1,
         "img0.dat\": Permission denied.",
         {},
         nullptr,
         true},
        // 5. The preview goes through the same writer, with NAME.dat.
        {"--preview and NAME.dat both written",
         args({"--preview", "DIR/pic.png", "SET"}),
         0,
         "",
         {{"img0.dat", FileEntry(dat)}, {"pic.png", "any file"}},
         [](const TempDir &dir, const RunResult &) {
             // "any file" in the changes accepts any content, so the signature is tested here. The
             // size comes first because the indexes need it.
             const Bytes png = ReadBytes(dir / "pic.png");
             EXPECT_TRUE(png.size() > 8 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G');
         }},
        {"--preview another spelling of a new NAME.dat",
         [](const TempDir &dir, RunOptions &) {
             // The folder must exist for the path through assets/.. to resolve. Neither spelling
             // names an existing file yet, so there is no inode by which the two could be
             // compared.
             fs::create_directory(dir / "assets");
             return std::vector<std::string>{"-o", dir / "new.png", "--preview",
                                             dir / "assets/../new.png", "SET"};
         },
         2,
         "assets/../new.png\": It is named for two outputs.",
         {}},
        {"--preview to a full device",
         [](const TempDir &dir, RunOptions &) {
             return std::vector<std::string>{"--preview", Device(dir, "full", 7), "SET"};
         },
         1,
         "preview file \"",
         {},
         [](const TempDir &, const RunResult &run) {
             // The path is in the folder for root and under /dev for others, so the row's message
             // stops before it and the reason is looked for separately.
             EXPECT_NE(run.err.find("No space left on device"), std::string::npos);
         }},
        {"--preview under a file size limit",
         [&](const TempDir &dir, RunOptions &options) {
             WriteBytes(dir / "old.png", oldPng);
             // The old picture of 900 bytes fits under this limit, while the new one must not. No
             // changes are listed, so both the old picture and img0.dat have to survive the failed
             // write.
             options.fileSizeLimit = 1000;
             return std::vector<std::string>{"--preview", dir / "old.png", "SET"};
         },
         1,
         "\": File too large.",
         {}},
        {"--preview to a FIFO without a reader",
         [](const TempDir &dir, RunOptions &) {
             EXPECT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0644), 0);
             return std::vector<std::string>{"--preview", dir / "fifo.png", "SET"};
         },
         1,
         "fifo.png\": no program reads the FIFO.",
         {}},
        {"--preview into a missing folder",
         args({"--preview", "DIR/missing/pic.png", "SET"}),
         1,
         "Cannot write the preview file \"",
         {},
         [](const TempDir &dir, const RunResult &run) {
             // The whole path is known only at run time, so it cannot stand in the row's message.
             EXPECT_NE(run.err.find(dir / "missing/pic.png\": No such file or directory."),
                       std::string::npos);
         }},
        {"NAME.dat cannot be written, with --preview",
         [&](const TempDir &dir, RunOptions &) {
             fs::remove(dir / "img0.dat");
             // A directory in the place of the output stops root as well, which permission bits
             // would not. The old picture must stay, so a failure of one output holds back the
             // other.
             fs::create_directory(dir / "img0.dat");
             WriteBytes(dir / "old.png", oldPng);
             return std::vector<std::string>{"--preview", dir / "old.png", "SET"};
         },
         1,
         "img0.dat\": Is a directory.",
         {}},
        // 6. Descriptors of the caller do not matter.
        {"1,100 inherited descriptors",
         [](const TempDir &, RunOptions &options) {
             options.inheritedDescriptors = 1100;
             return std::vector<std::string>{"SET"};
         },
         0,
         "",
         {{"img0.dat", FileEntry(dat)}}},
        // 7. Standard output and option values.
        {"standard output is a full device",
         [](const TempDir &dir, RunOptions &options) {
             // The counts go to standard output here and cannot be written. The status must say so
             // although img0.dat is complete.
             options.standardOutput = Device(dir, "full", 7);
             return std::vector<std::string>{"SET"};
         },
         1,
         "trelk2dat: write error: No space left on device\n",
         {{"img0.dat", FileEntry(dat)}}},
        {"-x with an empty value",
         args({"-x", "", "SET"}),
         2,
         "option '-x' needs a non-empty value",
         {}},
        {"-o with an empty value",
         args({"-o", "", "SET"}),
         2,
         "option '-o' needs a non-empty value",
         {}},
        {"--preview with an empty value",
         args({"--preview=", "SET"}),
         2,
         "option '--preview' needs a non-empty value",
         {}},
        {"an ambiguous long option",
         args({"--ext", "3", "SET"}),
         2,
         "option '--ext' is ambiguous; possibilities: '--extra-font' '--extra'",
         {}},
        {"abbreviated long options",
         args({"--lim=86", "--qu", "--out", "DIR/short.dat", "SET"}),
         0,
         "",
         {{"short.dat", FileEntry(dat)}}},
    };
    const std::string nobodyBlocked = UnprivilegedRunBlocked();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The row is reported and passed over; GTEST_SKIP would leave the test function and drop
        // the rows after it.
        if (row.asNobody && !nobodyBlocked.empty()) {
            std::cout << "[  SKIPPED ] " << row.what << ": " << nobodyBlocked << "\n";
            continue;
        }
        TempDir dir;
        for (const char *ext : {".FNT", ".SCR", ".COL"})
            WriteBytes(dir / ("img0" + std::string(ext)), ReadBytes(examples + "/scene" + ext));
        WriteBytes(dir / "img0.dat", oldDat);
        RunOptions options;
        // Set before arrange is called, so that a row can still change the options.
        options.unprivileged = row.asNobody;
        options.timeoutSeconds = 20;
        std::vector<std::string> arguments = row.arrange(dir, options);
        for (std::string &arg : arguments) {
            // Placeholders are whole arguments or prefixes: DIR/pic.png loses its first 4
            // characters and becomes pic.png in this folder. Paths that arrange has already joined
            // to the folder match neither case.
            if (arg == "SET")
                arg = dir / "img0.SCR";
            else if (arg.starts_with("DIR/"))
                arg = dir / arg.substr(4);
        }
        const auto before = Snapshot(dir.path());

        const RunResult run = RunTrelk2dat(arguments, options);

        EXPECT_EQ(run.status, row.status) << run.err;
        // Counts may appear on standard error in a good run, so it need not be empty; it must just
        // lack the prefix of the program's own messages.
        if (row.message.empty()) {
            EXPECT_EQ(run.err.find("trelk2dat:"), std::string::npos) << run.err;
        } else {
            EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        }
        // Starts from the old state and overwrites the listed names, so an unlisted entry that was
        // changed, added or removed shows up as a difference.
        auto expected = before;
        const auto after = Snapshot(dir.path());
        for (const auto &[name, entry] : row.changes) {
            const auto found = after.find(name);
            // For "any file" the entry found afterwards is copied, which makes the comparison
            // pass. If it is missing or no regular file, the literal text stays and cannot match.
            expected[name] =
                entry == "any file" && found != after.end() && found->second.starts_with("file ")
                    ? found->second
                    : entry;
        }
        EXPECT_EQ(Changes(expected, after), std::vector<std::string>{});
        if (row.check)
            row.check(dir, run);
    }
}

TEST(Trelk2datHostile, APictureSentThroughAPipeAsStandardOutputIsAllThatGoesThere)
{
    TempDir dir;
    const std::string set = dir / "scene";
    for (const char *extension : {".FNT", ".SCR", ".COL"})
        fs::copy_file(std::string(EXAMPLES_DIR) + "/scene" + extension, set + extension);
    for (const char *option : {"--preview", "--diff"}) {
        SCOPED_TRACE(option);
        const std::string named = dir / "named.png";
        // Gives the picture to compare with; without it the rest of the test has no meaning, hence
        // ASSERT. The second option overwrites the files of the first.
        ASSERT_EQ(RunTrelk2dat({option, named, set + ".SCR"}).status, 0);
        // The counts go to standard error, as for any output that takes standard output.
        const RunResult piped =
            RunProgram("/bin/sh", {"-c", "\"$0\" \"$1\" /dev/stdout \"$2\" | cat >\"$3\"",
                                   TRELK2DAT_PATH, option, set + ".SCR", dir / "piped.png"});
        // The shell returns the status of cat, the last command of the pipe. What trelk2dat did is
        // shown by the bytes and the counts below.
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(ReadBytes(dir / "piped.png") == ReadBytes(named));
        // The pipe takes standard output alone, so the counts reach the captured standard error
        // and do not mix with the picture.
        EXPECT_NE(piped.err.find("scene.dat: used 49 52 46 37 (limit 86)"), std::string::npos)
            << piped.err;
    }
}
