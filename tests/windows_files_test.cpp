// The Win32 file layer through trelk2dat.exe: what only Windows has (files held open without
// sharing, the read-only attribute, long and Unicode names, hard links, short names, devices,
// CR/LF translation) and the promises of the safe writer there.

// test_support.h first, so that colour.h's RGB comes before the macro of that name that
// windows.h (through win32_files.h) defines.
// clang-format off
#include "test_support.h"
#include "platform/read_file.h"
#include "platform/safe_write.h"
#include "platform/win32_files.h"
// clang-format on

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

std::wstring wide(const std::string &path)
{
    return Utf8Path(path).wstring();
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

/// A handle that another program would hold: closed when it goes.
class Held
{
public:
    Held(const std::string &path, DWORD access, DWORD share)
        : handle_(CreateFileW(wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr))
    {}
    ~Held() { release(); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release()
    {
        if (ok())
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

/// path with backslashes, in the device namespace: "\\.\C:\art\x".
std::string deviceSpelling(const std::string &path)
{
    std::string spelt = path;
    std::replace(spelt.begin(), spelt.end(), '/', '\\');
    return "\\\\.\\" + spelt;
}

class WindowsFilesTest : public ::testing::Test
{
protected:
    /// The example set as base.FNT, .SCR, .COL in folder (made if missing).
    std::string writeExample(const std::string &folder, const std::string &base = "scene")
    {
        CreateDirectoryW(wide(folder).c_str(), nullptr);
        // The \\?\ form takes no '/'.
        const std::string separator = folder.starts_with("\\\\?\\") ? "\\" : "/";
        for (const char *extension : {".FNT", ".SCR", ".COL"})
            WriteBytes(folder + separator + base + extension,
                       ReadBytes(std::string(EXAMPLES_DIR) + "/scene" + extension));
        return folder + separator + base;
    }
    Bytes exampleDat() const { return ReadBytes(std::string(EXAMPLES_DIR) + "/scene.dat"); }
    /// Runs trelk2dat with args while another program holds path (sharing share) for half a
    /// second of the run.
    static RunResult runWhileHeldAMoment(const std::string &path, DWORD share,
                                         const std::vector<std::string> &args)
    {
        Held holder(path, GENERIC_READ, share);
        EXPECT_TRUE(holder.ok());
        std::thread letGo([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            holder.release();
        });
        ChildProcess child(TRELK2DAT_PATH, args);
        const RunResult run = child.wait();
        letGo.join();
        return run;
    }

    TempDir dir;
};

TEST_F(WindowsFilesTest, NamesInEveryFormConvert)
{
    // Letter case, backslashes, a relative path with "..", a full path with its drive and a
    // name in letters that no ANSI code page has: all reach the set.
    writeExample(dir / "art");
    writeExample(dir / "art", "Сцена 画");
    CreateDirectoryW(wide(dir / "work").c_str(), nullptr);
    std::string full = dir / "art\\scene.scr";
    std::replace(full.begin(), full.end(), '/', '\\');
    struct Case
    {
        std::string name;   // as given
        std::string output; // where NAME.dat goes
    };
    const std::vector<Case> cases{
        {"SCENE.scr", dir / "art/SCENE.dat"},
        {"..\\art\\scene", dir / "art/scene.dat"},
        {full, dir / "art/scene.dat"},
        {"Сцена 画.FNT", dir / "art/Сцена 画.dat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(wide(c.output).c_str());
        RunOptions options;
        options.workDir = c.name.starts_with("..") ? dir / "work" : dir / "art";
        const RunResult run = RunTrelk2dat({c.name}, options);
        EXPECT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(Exists(c.output));
        EXPECT_TRUE(ReadBytes(c.output) == exampleDat());
        EXPECT_TRUE(contains(run.out, ".dat: used ")) << run.out;
    }
    // The message and the report name the file in UTF-8.
    RunOptions inArt;
    inArt.workDir = dir / "art";
    EXPECT_EQ(RunTrelk2dat({"Сцена 画.SCR", "--report", "отчёт.json"}, inArt).out,
              "Сцена 画.dat: used 49 52 46 37 (limit 86)\n");
    const Bytes report = ReadBytes(dir / "art/отчёт.json");
    EXPECT_TRUE(contains(std::string(report.begin(), report.end()), "\"Сцена 画.dat\""));
}

TEST_F(WindowsFilesTest, PathsLongerThan260CharactersWork)
{
    std::string folder = dir.path();
    while (folder.size() < 300) {
        folder += "/" + std::string(40, 'd');
        ASSERT_TRUE(CreateDirectoryW(
            (L"\\\\?\\" + Utf8Path(folder).lexically_normal().make_preferred().wstring()).c_str(),
            nullptr));
    }
    const std::string longFolder = "\\\\?\\" + Utf8Name(Utf8Path(folder).make_preferred());
    const std::string base = writeExample(longFolder);
    const RunResult run = RunTrelk2dat({base + ".SCR", "--preview", base + ".png"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(base + ".dat") == exampleDat());
    EXPECT_TRUE(Exists(base + ".png"));

    // The same folder named without the \\?\ form.
    std::string plain = folder;
    std::replace(plain.begin(), plain.end(), '/', '\\');
    DeleteFileW(wide(base + ".dat").c_str());
    const RunResult again = RunTrelk2dat({plain + "\\scene.SCR"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(ReadBytes(base + ".dat") == exampleDat());
}

TEST_F(WindowsFilesTest, AFileHeldWithoutSharingIsReportedAfterRetryingAndKeptIntact)
{
    const std::string base = writeExample(dir / "set");
    const Bytes old{'o', 'l', 'd'};
    WriteBytes(base + ".dat", old);
    {
        Held emulator(base + ".dat", GENERIC_READ, 0);
        ASSERT_TRUE(emulator.ok());
        const auto started = std::chrono::steady_clock::now();
        const RunResult run = RunTrelk2dat({base + ".SCR"});
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(contains(run.err, "Cannot write the output file \"" + base +
                                          ".dat\": the file is in use by another program ("))
            << run.err;
    }
    EXPECT_TRUE(ReadBytes(base + ".dat") == old);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(Utf8Path(dir / "set")))
        names.push_back(Utf8Name(entry.path().filename()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"scene.COL", "scene.FNT", "scene.SCR",
                                               "scene.dat"})); // no temporary file left

    // Let go within the retry time, and the write goes through.
    const RunResult run = runWhileHeldAMoment(base + ".dat", FILE_SHARE_READ, {base + ".SCR"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(base + ".dat") == exampleDat());
}

TEST_F(WindowsFilesTest, AReadOnlyOutputIsReportedAndStaysReadOnly)
{
    const std::string base = writeExample(dir / "set");
    const Bytes old{'o', 'l', 'd'};
    WriteBytes(base + ".dat", old);
    ASSERT_TRUE(SetFileAttributesW(wide(base + ".dat").c_str(), FILE_ATTRIBUTE_READONLY));
    const RunResult run = RunTrelk2dat({base + ".SCR"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "Cannot write the output file \"" + base +
                                      ".dat\": the file is read-only."))
        << run.err;
    EXPECT_TRUE(ReadBytes(base + ".dat") == old);
    EXPECT_NE(GetFileAttributesW(wide(base + ".dat").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(WindowsFilesTest, AnOutputThatIsAnInputIsRefusedWhicheverNameReachesIt)
{
    const std::string base = writeExample(dir / "set", "long scene name");
    const Bytes font = ReadBytes(base + ".FNT");
    std::vector<std::string> names{base + ".fnt", dir / "set/../set/LONG SCENE NAME.FNT"};
    // A hard link, and the short 8.3 name where the file system makes one.
    if (CreateHardLinkW(wide(dir / "link.bin").c_str(), wide(base + ".FNT").c_str(), nullptr))
        names.push_back(dir / "link.bin");
    else
        ADD_FAILURE() << "no hard link: Windows error " << GetLastError();
    wchar_t shortName[MAX_PATH];
    const DWORD length = GetShortPathNameW(wide(base + ".FNT").c_str(), shortName, MAX_PATH);
    const std::string shortPath =
        length > 0 && length < MAX_PATH ? Utf8Name(std::filesystem::path(shortName)) : "";
    if (!shortPath.empty() && !contains(shortPath, "long scene name"))
        names.push_back(shortPath);
    else
        std::printf("[ note ] the file system makes no 8.3 names here; not tested\n");
    for (const std::string &output : names) {
        SCOPED_TRACE(output);
        const RunResult run = RunTrelk2dat({"-o", output, base + ".SCR"});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(contains(run.err, "input")) << run.err;
        EXPECT_TRUE(ReadBytes(base + ".FNT") == font);
    }
}

TEST_F(WindowsFilesTest, OutputNamesThatDifferInLetterCaseOnlyAreOnePlace)
{
    const std::string base = writeExample(dir / "set");
    const RunResult run =
        RunTrelk2dat({"-o", dir / "set/NEW.dat", "--report", dir / "set/new.DAT", base + ".SCR"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, "It is named for two outputs")) << run.err;
    EXPECT_FALSE(Exists(dir / "set/new.dat"));
}

TEST_F(WindowsFilesTest, StandardOutputAndDevicesGetTheBytesAsTheyAre)
{
    const std::string base = writeExample(dir / "set");
    const Bytes dat = exampleDat();
    ASSERT_NE(std::count(dat.begin(), dat.end(), '\n'), 0); // the case shows a translation
    const RunResult out = RunTrelk2dat({"-o", "-", base + ".SCR"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(Bytes(out.out.begin(), out.out.end()) == dat);
    EXPECT_EQ(out.err, "standard output: used 49 52 46 37 (limit 86)\n"); // no CR

    for (const char *device : {"NUL", "nul", "\\\\.\\NUL"}) {
        SCOPED_TRACE(device);
        const RunResult run = RunTrelk2dat({"-o", device, base + ".SCR"});
        EXPECT_EQ(run.status, 0) << run.err;
    }
    EXPECT_FALSE(Exists(dir / "set/NUL"));
    EXPECT_FALSE(Exists(base + ".dat"));
}

TEST_F(WindowsFilesTest, TemporaryFilesOfKilledRunsGoAndThoseOfLiveRunsStay)
{
    const std::string base = writeExample(dir / "set");
    const std::string killed = dir / "set/.scene.dat.trelk-000000";
    const std::string live = dir / "set/.scene.dat.trelk-a1b2c3";
    const std::string users = dir / "set/.scene.dat.backup";
    for (const std::string &file : {killed, live, users})
        WriteBytes(file, {'t'});
    // A live writer keeps its temporary file open for writing, shared for renaming only.
    Held writer(live, GENERIC_WRITE, FILE_SHARE_DELETE);
    ASSERT_TRUE(writer.ok());
    // The killed run's temporary file takes the first name; a new one is made beside them.
    const RunResult run = RunTrelk2dat({base + ".SCR"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(base + ".dat") == exampleDat());
    EXPECT_FALSE(Exists(killed));
    EXPECT_TRUE(Exists(live));
    EXPECT_TRUE(Exists(users));
}

TEST_F(WindowsFilesTest, ALinkIsWrittenThroughAndStays)
{
    const std::string base = writeExample(dir / "set");
    WriteBytes(dir / "real.dat", {'o', 'l', 'd'});
    if (!CreateSymbolicLinkW(wide(dir / "link.dat").c_str(), wide(dir / "real.dat").c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "no symbolic links here (Windows error " << GetLastError() << ")";
    const DWORD made = GetFileAttributesW(wide(dir / "link.dat").c_str());
    if (made == INVALID_FILE_ATTRIBUTES || (made & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "the link made is not one (attributes " << made << ")";
    const RunResult run = RunTrelk2dat({"-o", dir / "link.dat", base + ".SCR"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(dir / "real.dat") == exampleDat());
    EXPECT_NE(GetFileAttributesW(wide(dir / "link.dat").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT,
              0u);
}

TEST_F(WindowsFilesTest, CtrlBreakStopsTheRunBetweenTwoFiles)
{
    // The program and the test share a console, to which the event is sent (where the test
    // has one already, AllocConsole fails, which is as good).
    AllocConsole();
    // Where the system hands the event to the whole console, the test stays.
    const auto ignore = [](DWORD) -> BOOL { return TRUE; };
    SetConsoleCtrlHandler(ignore, TRUE);
    std::vector<std::string> args;
    for (int i = 0; i < 50; ++i)
        args.push_back(writeExample(dir / "sets", "set" + std::to_string(i)) + ".SCR");
    ChildProcess child(TRELK2DAT_PATH, args);
    // Once it has begun converting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Exists(dir / "sets/set0.dat") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(child.pid()));
    const DWORD error = GetLastError();
    const RunResult run = child.wait();
    SetConsoleCtrlHandler(ignore, FALSE);
    if (!sent)
        GTEST_SKIP() << "no console to send the event to (Windows error " << error << ")";
    if (run.status == 0)
        GTEST_SKIP() << "the run ended before the event came";
    EXPECT_EQ(run.status, 128 + 21) << run.err;
    EXPECT_TRUE(contains(run.err, "stopped by Ctrl+Break; ")) << run.err;
    for (const auto &entry : std::filesystem::directory_iterator(Utf8Path(dir / "sets")))
        EXPECT_FALSE(Utf8Name(entry.path().filename()).starts_with(".")) << "left behind";
}

TEST_F(WindowsFilesTest, AFileNamedInTheDeviceNamespaceIsWrittenSafelyAsAFile)
{
    const std::string base = writeExample(dir / "art");
    const Bytes font = ReadBytes(base + ".FNT");
    // NAME.dat a hard link to the set's font, reached as \\.\C:\...: refused, the font whole.
    ASSERT_TRUE(CreateHardLinkW(wide(base + ".dat").c_str(), wide(base + ".FNT").c_str(), nullptr));
    const RunResult linked = RunTrelk2dat({deviceSpelling(base + ".SCR")});
    EXPECT_EQ(linked.status, 2) << linked.err;
    EXPECT_TRUE(contains(linked.err, "input")) << linked.err;
    EXPECT_TRUE(ReadBytes(base + ".FNT") == font);
    DeleteFileW(wide(base + ".dat").c_str());

    // A new NAME.dat, and a longer file replaced whole, never its head alone.
    const RunResult fresh = RunTrelk2dat({deviceSpelling(base + ".SCR")});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_TRUE(ReadBytes(base + ".dat") == exampleDat());
    WriteBytes(dir / "art/big.bin", Bytes(20000, 'o'));
    const RunResult big = RunTrelk2dat({"-o", deviceSpelling(dir / "art/big.bin"), base + ".SCR"});
    EXPECT_EQ(big.status, 0) << big.err;
    EXPECT_TRUE(ReadBytes(dir / "art/big.bin") == exampleDat());

    // In-process, the writer alone: the same.
    const Bytes content(300, 'n');
    WriteBytes(dir / "art/held.bin", Bytes(20000, 'o'));
    const FileResult whole =
        WriteFileSafely(deviceSpelling(dir / "art/held.bin"), {{content.data(), content.size()}});
    EXPECT_TRUE(whole.ok()) << whole.reason;
    EXPECT_TRUE(ReadBytes(dir / "art/held.bin") == content);
    const FileResult input =
        WriteFileSafely(deviceSpelling(base + ".FNT"), {{content.data(), content.size()}},
                        {InputFile(base + ".FNT").id()});
    EXPECT_EQ(input.error, ErrorIsInputFile);
    EXPECT_TRUE(ReadBytes(base + ".FNT") == font);
}

TEST_F(WindowsFilesTest, ANameWithALoneSurrogateIsRefusedNeverTakenForAnother)
{
    // A\uFFFDb.FNT exists; a\uD800b.FNT, which has no UTF-8 form, is not that file.
    const std::wstring lone = wide(dir.path()) + L"\\a\xD800"
                                                 L"b.FNT";
    const std::wstring replaced = wide(dir.path()) + L"\\a\xFFFD"
                                                     L"b.FNT";
    WriteBytes(Utf8Of(replaced), Bytes(1024, 'f'));
    EXPECT_NE(Utf8Of(lone), Utf8Of(replaced));
    EXPECT_TRUE(WideOf(Utf8Of(lone)) == lone);
    const InputFile read(Utf8Of(lone));
    EXPECT_FALSE(read.isOpen());
    EXPECT_TRUE(contains(read.status().reason, "no exact UTF-8 form")) << read.status().reason;
    const Bytes content(10, 'n');
    const FileResult written = WriteFileSafely(Utf8Of(lone), {{content.data(), content.size()}});
    EXPECT_TRUE(contains(written.reason, "no exact UTF-8 form")) << written.reason;
    EXPECT_TRUE(ReadBytes(Utf8Of(replaced)) == Bytes(1024, 'f'));
    EXPECT_EQ(GetFileAttributesW(lone.c_str()), INVALID_FILE_ATTRIBUTES);

    // The program's message names it in UTF-8 throughout, the surrogate spelt out.
    const RunResult run = RunTrelk2dat({Utf8Of(lone)});
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(contains(run.err, "a\\uD800b")) << run.err;
    EXPECT_FALSE(contains(run.err, "\xED\xA0\x80")) << run.err;
}

TEST_F(WindowsFilesTest, NamesAreReadAsWindowsReadsThem)
{
    const std::string base = writeExample(dir / "set");
    RunOptions inSet;
    inSet.workDir = dir / "set";
    // The null device by any spelling, and trailing full stops and spaces dropped.
    const RunResult nul = RunTrelk2dat({"-o", "NUL:", "scene.SCR"}, inSet);
    EXPECT_EQ(nul.status, 0) << nul.err;
    EXPECT_FALSE(Exists(base + ".dat"));
    for (const char *name : {"scene.SCR.", "scene.SCR. ."}) {
        SCOPED_TRACE(name);
        DeleteFileW(wide(base + ".dat").c_str());
        const RunResult trimmed = RunTrelk2dat({name}, inSet);
        EXPECT_EQ(trimmed.status, 0) << trimmed.err;
        EXPECT_TRUE(Exists(base + ".dat"));
    }
    // A console device without a console: the same status and a reason, whichever output.
    const RunResult report = RunTrelk2dat({"--report", "CON", "scene.SCR"}, inSet);
    const RunResult preview = RunTrelk2dat({"--preview", "con.png", "scene.SCR"}, inSet);
    EXPECT_EQ(report.status, preview.status) << report.err << preview.err;
    EXPECT_FALSE(contains(report.err + preview.err, "Invalid handle")) << report.err << preview.err;
    for (const RunResult &run : {report, preview}) {
        if (run.status != 0) {
            EXPECT_TRUE(contains(run.err, "no console")) << run.err;
        }
    }

    // A fitted set whose names pass the length limit: said so before anything is written.
    const std::string longName(246, 'n');
    std::string longFolder = dir / "long";
    std::replace(longFolder.begin(), longFolder.end(), '/', '\\');
    const std::string longBase = writeExample("\\\\?\\" + longFolder, longName);
    const RunResult fitted = RunTrelk2dat({"--fit", "--fitted-set", longBase + ".SCR"});
    EXPECT_EQ(fitted.status, 2) << fitted.err;
    EXPECT_FALSE(contains(fitted.err, MissingFileReason())) << fitted.err;
    EXPECT_TRUE(contains(fitted.err, ".fitted.FNT")) << fitted.err;
    EXPECT_FALSE(Exists(longBase + ".dat"));
}

/// path in the literal form ("\\?\C:\art\x"), taken as it is spelt.
std::string literalSpelling(const std::string &path)
{
    return "\\\\?\\" + Utf8Name(Utf8Path(path).make_preferred());
}

/// The names in folder, sorted.
std::vector<std::string> NamesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(Utf8Path(folder)))
        names.push_back(Utf8Name(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(WindowsFilesTest, NamesInTheDeviceFormAreReadAsWindowsReadsThemOnlyTheLiteralFormAsSpelt)
{
    const std::string base = writeExample(dir / "art");
    CreateDirectoryW(wide(dir / "art/sub").c_str(), nullptr);
    const std::vector<std::string> set{"scene.COL", "scene.FNT", "scene.SCR"};
    struct Case
    {
        std::string output;
        int status;
        std::vector<std::string> names; // in art afterwards, besides the set and sub
    };
    const Case cases[] = {
        {deviceSpelling(dir / "art/scene.dat."), 0, {"scene.dat"}},
        {deviceSpelling(dir / "art/scene.dat ."), 0, {"scene.dat"}},
        {deviceSpelling(dir / "art/sub/../scene.dat"), 0, {"scene.dat"}},
        {deviceSpelling(dir / "art/./sub/../scene.dat .. "), 0, {"scene.dat"}},
        // The file namespace takes the name as it is spelt: a name that ends in a full stop.
        {literalSpelling(dir / "art/scene.dat."), 0, {"scene.dat."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        for (const std::string &name : NamesIn(dir / "art")) {
            if (name.starts_with("scene.dat"))
                DeleteFileW(wide(literalSpelling(dir / "art/" + name)).c_str());
        }
        const RunResult run = RunTrelk2dat({"-o", c.output, base + ".SCR"});
        EXPECT_EQ(run.status, c.status) << run.err;
        std::vector<std::string> expected = set;
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        expected.push_back("sub");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(NamesIn(dir / "art"), expected);
    }
    // Two spellings of one file: refused before anything is written.
    RunOptions inArt;
    inArt.workDir = dir / "art";
    const RunResult twice = RunTrelk2dat(
        {"-o", "new.dat", "--report", deviceSpelling(dir / "art/new.dat."), "scene.SCR"}, inArt);
    EXPECT_EQ(twice.status, 2) << twice.err;
    EXPECT_TRUE(contains(twice.err, "It is named for two outputs")) << twice.err;
    EXPECT_FALSE(Exists(dir / "art/new.dat"));
    // A name that ends in a full stop goes only by the literal form.
    for (const std::string &name : NamesIn(dir / "art"))
        DeleteFileW(wide(literalSpelling(dir / "art/" + name)).c_str());
}

TEST_F(WindowsFilesTest, ASetWithAFileHeldByAnotherProgramIsLeftAllAsItWas)
{
    const std::string base = writeExample(dir / "set");
    const Bytes old{'o', 'l', 'd'};
    const std::vector<std::string> outputs{base + ".dat", base + ".png", base + ".fitted.FNT",
                                           base + ".fitted.SCR", base + ".fitted.COL"};
    for (const std::string &output : outputs)
        WriteBytes(output, old);
    const std::vector<std::string> before = NamesIn(dir / "set");
    // A viewer has the preview open; an editor the fitted screen.
    for (const std::string &held : {outputs[1], outputs[3]}) {
        SCOPED_TRACE(held);
        Held viewer(held, GENERIC_READ, FILE_SHARE_READ);
        ASSERT_TRUE(viewer.ok());
        const RunResult run =
            RunTrelk2dat({"--fit", "--fitted-set", "--preview", base + ".png", base + ".SCR"});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(contains(run.err, "\"" + held + "\": the file is in use by another program"))
            << run.err;
        for (const std::string &output : outputs)
            EXPECT_TRUE(ReadBytes(output) == old) << output << " is as it was";
        EXPECT_EQ(NamesIn(dir / "set"), before) << "nothing left beside them";
    }
}

TEST_F(WindowsFilesTest, OutputsThatCannotBeFilesAreRefusedAtOnceWithTheirReason)
{
    const std::string base = writeExample(dir / "set");
    CreateDirectoryW(wide(dir / "folder").c_str(), nullptr);
    const RunResult folder = RunTrelk2dat({"-o", dir / "folder", base + ".SCR"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_TRUE(contains(folder.err, "Is a directory.")) << folder.err;
    // A name of 255 characters is one; 256 are too many.
    for (const std::size_t length : {255u, 256u}) {
        SCOPED_TRACE(length);
        const std::string output = dir / std::string(length, 'n');
        const RunResult run = RunTrelk2dat({"-o", output, base + ".SCR"});
        EXPECT_EQ(run.status, length == 255 ? 0 : 2) << run.err;
        EXPECT_EQ(Exists(output), length == 255);
    }
}

TEST_F(WindowsFilesTest, AnInputThatAnotherProgramWritesWhileSharingEverythingIsRead)
{
    const std::string base = writeExample(dir / "set");
    Held editor(base + ".SCR", GENERIC_WRITE,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(editor.ok());
    const RunResult run = RunTrelk2dat({base + ".SCR"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(base + ".dat") == exampleDat());
}

TEST_F(WindowsFilesTest, StandardOutputThatCannotBeWrittenSaysWhy)
{
    const std::string base = writeExample(dir / "set");
    // A full disk: the Linux device that is always full, as Wine shows it to the program.
    RunOptions full;
    full.standardOutput = "Z:\\dev\\full";
    if (!Held(full.standardOutput, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE).ok())
        GTEST_SKIP() << "no device that is always full here";
    const RunResult run = RunTrelk2dat({base + ".SCR"}, full);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("trelk2dat: write error: ")) << run.err;
    EXPECT_GT(run.err.size(), std::string("trelk2dat: write error: \n").size()) << run.err;
}

/// Makes link a symbolic link of the Linux side to target, as under Wine a user's tools may have
/// made one: Windows programs see the file it leads to under the link's name. False where there
/// is no Linux side.
bool MakeLinuxLink(const std::string &link, const std::string &target)
{
    using UnixFileName = char *(CDECL *)(LPCWSTR);
    const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixFileName == nullptr)
        return false;
    const auto unixName = [&](const std::string &path) {
        char *name = unixFileName(wide(path).c_str());
        const std::string copy = name != nullptr ? name : "";
        HeapFree(GetProcessHeap(), 0, name);
        return copy;
    };
    const RunResult made = RunProgram(
        "start.exe", {"/wait", "/unix", "/bin/ln", "-s", unixName(target), unixName(link)});
    return made.status == 0 && Exists(link);
}

TEST_F(WindowsFilesTest, ALinkAtATemporaryFilesNameIsLeftAndNeverFollowed)
{
    const std::string base = writeExample(dir / "set");
    CreateDirectoryW(wide(dir / "elsewhere").c_str(), nullptr);
    WriteBytes(dir / "elsewhere/notes.txt", {'n'});
    const Bytes font = ReadBytes(base + ".FNT");
    // Where a killed writer's temporary files would be: links to the set's font and to a file
    // in another folder.
    if (!MakeLinuxLink(dir / "set/.scene.dat.trelk-000000", base + ".FNT") ||
        !MakeLinuxLink(dir / "set/.r.json.trelk-000000", dir / "elsewhere/notes.txt"))
        GTEST_SKIP() << "no links of the Linux side here";
    const RunResult run = RunTrelk2dat({base + ".SCR", "--report", dir / "set/r.json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(base + ".dat") == exampleDat());
    EXPECT_TRUE(ReadBytes(base + ".FNT") == font);
    EXPECT_TRUE(ReadBytes(dir / "elsewhere/notes.txt") == Bytes{'n'});
    EXPECT_TRUE(Exists(dir / "set/.scene.dat.trelk-000000")) << "the link is left";
    EXPECT_TRUE(Exists(dir / "set/.r.json.trelk-000000")) << "the link is left";
    // The window's settings file, written by the same writer.
    const Bytes settings{'k', '=', 'v'};
    EXPECT_TRUE(MakeLinuxLink(dir / "set/.trelk-converter.ini.trelk-000000", base + ".SCR"));
    EXPECT_TRUE(
        WriteFileSafely(dir / "set/trelk-converter.ini", {{settings.data(), settings.size()}})
            .ok());
    EXPECT_TRUE(ReadBytes(base + ".SCR") == ReadBytes(std::string(EXAMPLES_DIR) + "/scene.SCR"));
    for (const char *link :
         {".scene.dat.trelk-000000", ".r.json.trelk-000000", ".trelk-converter.ini.trelk-000000"})
        DeleteFileW(wide(dir / (std::string("set/") + link)).c_str());
}

TEST_F(WindowsFilesTest, AnInputHeldForAMomentIsWaitedForAsAnOutputIs)
{
    const std::string base = writeExample(dir / "set");
    const RunResult run = runWhileHeldAMoment(base + ".COL", 0, {base + ".SCR"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(base + ".dat") == exampleDat());

    // Held past the time: said so.
    Held emulator(base + ".COL", GENERIC_READ, 0);
    const RunResult held = RunTrelk2dat({base + ".SCR"});
    EXPECT_EQ(held.status, 1);
    EXPECT_TRUE(contains(held.err, "in use by another program")) << held.err;
}

} // namespace
