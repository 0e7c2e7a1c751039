// The two programs as Windows shows them: the version information that Explorer reads, and
// the console that trelk2dat.exe keeps open only when it was made for it alone.

#include "platform/standard_streams.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

// Windows functions ending in W take UTF-16, so the UTF-8 text becomes a path first and its wide
// form is taken; widening char by char would spoil names outside ASCII.
std::wstring wide(const std::string &text)
{
    return Utf8Path(text).wstring();
}

// Looks only in the string table under 040904B0; a value missing there gives "(none)", so the
// caller's comparison fails with readable text. The info block must already be filled by
// GetFileVersionInfoW.
std::string versionValue(const std::vector<char> &info, const std::wstring &name)
{
    wchar_t *value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
    // On success value points into info itself: there is nothing to free, and the text is copied
    // out before the function returns.
    if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void **>(&value), &length))
        return "(none)";
    return Utf8Name(std::filesystem::path(std::wstring(value)));
}

} // namespace

TEST(WindowsPrograms, BothCarryTheVersionThatTheirVersionOptionPrints)
{
    struct Program
    {
        std::string path;
        std::string name;
        std::string description;
    };
    for (const Program &program :
         {Program{TRELK_CONVERTER_PATH, "trelk-converter", "Trelk Screen Converter"},
          Program{TRELK2DAT_PATH, "trelk2dat", "Trelk Screen Converter, command line"}}) {
        SCOPED_TRACE(program.name);
        const RunResult version = RunProgram(program.path, {"--version"});
        EXPECT_EQ(version.status, 0);
        // The macro sits between two literals and the compiler joins the three before the + is
        // applied, so TRELK_VERSION_TEXT has to be a string literal.
        EXPECT_EQ(version.out, program.name + " " TRELK_VERSION_TEXT "\n");

        const std::wstring path = wide(program.path);
        // The size is 0 for a file without version information; the vector is then empty and the
        // next assertion ends the test before its data is used.
        std::vector<char> info(GetFileVersionInfoSizeW(path.c_str(), nullptr));
        ASSERT_FALSE(info.empty());
        ASSERT_TRUE(
            GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
        EXPECT_EQ(versionValue(info, L"ProductName"), "Trelk Screen Converter");
        EXPECT_EQ(versionValue(info, L"FileDescription"), program.description);
        EXPECT_EQ(versionValue(info, L"OriginalFilename"), program.name + ".exe");
        EXPECT_EQ(versionValue(info, L"ProductVersion"), TRELK_VERSION_TEXT);
        EXPECT_EQ(versionValue(info, L"FileVersion"), TRELK_VERSION_TEXT);
        // The numbers that Explorer shows in its Details.
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
        // Each 32-bit field packs two 16-bit numbers: 0x00010002 in MS and 0x00030000 in LS give
        // "1.2.3". The fourth number, the low word of LS, is not compared.
        const std::string numbers = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                                    std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                                    std::to_string(HIWORD(fixed->dwProductVersionLS));
        EXPECT_EQ(numbers, TRELK_VERSION_TEXT);
    }
}

TEST(WindowsPrograms, OnlyAConsoleMadeForTheProgramAloneWaitsForEnter)
{
    // Every condition for waiting holds here; each copy below changes a single field, so each
    // condition is shown to be needed by itself.
    const ConsoleState own{
        .processes = 1, .inputIsConsole = true, .errorIsConsole = true, .window = true};
    EXPECT_TRUE(ConsoleIsOwn(own));
    ConsoleState shared = own; // a Command Prompt or PowerShell started it
    shared.processes = 2;
    ConsoleState none = own; // run with pipes from a program, or detached
    // Zero must be refused as well as two: the count has to be exactly one, not merely below two.
    none.processes = 0;
    ConsoleState piped = own; // its input comes from a pipe or a file
    piped.inputIsConsole = false;
    ConsoleState redirected = own; // its messages go to a file
    redirected.errorIsConsole = false;
    ConsoleState hidden = own; // no window to press a key in (CREATE_NO_WINDOW)
    hidden.window = false;
    for (const ConsoleState &state : {shared, none, piped, redirected, hidden})
        EXPECT_FALSE(ConsoleIsOwn(state));
}

TEST(WindowsPrograms, Trelk2datInTheConsoleOfItsStarterEndsWithoutWaiting)
{
    // The test takes a console of its own, as a Command Prompt has, and shares it.
    TempDir dir;
    ExportSet().write(dir / "scene");
    // A process can be attached to one console at most, and AllocConsole fails while it has one,
    // so any present console is let go first.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    std::wstring command =
        L"\"" + wide(TRELK2DAT_PATH) + L"\" \"" + wide(dir / "scene.SCR") + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, hence the writable buffer. With no creation
    // flags the child joins this process's console, so at least two processes are attached to it.
    // The result is asserted only after the console has been freed.
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    DWORD status = 1;
    bool ended = false;
    if (started) {
        // Nobody types in this console, so a program waiting for Enter would never end; the limit
        // of 60 seconds turns that into a failure instead of a hung test.
        ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
        if (!ended)
            TerminateProcess(process.hProcess, 1);
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    FreeConsole();
    ASSERT_TRUE(started);
    EXPECT_TRUE(ended) << "trelk2dat.exe waited in a console that its starter shares";
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(Exists(dir / "scene.dat"));
}

TEST(WindowsPrograms, Trelk2datExpandsThePatternsOfItsFilesTypedInACommandPrompt)
{
    TempDir dir;
    ExportSet().write(dir / "s1");
    ExportSet().write(dir / "S2");
    std::filesystem::create_directory(Utf8Path(dir / "sub"));
    ExportSet().write(dir / "sub/t");
    // cmd hands the patterns over as typed.
    std::string program = TRELK2DAT_PATH;
    // In a command's name cmd takes a forward slash as the start of an option, so a path with such
    // slashes would be cut short.
    std::replace(program.begin(), program.end(), '/', '\\');
    RunOptions inDir;
    inDir.workDir = dir.path();
    // cmd leaves wildcards alone, so matching them falls to the program; the working folder makes
    // the patterns, and the names printed, relative to dir.
    const auto typed = [&](const std::string &arguments) {
        return RunProgram("cmd.exe", {"/c", program + " " + arguments}, inDir);
    };

    const RunResult all = typed("*.SCR");
    EXPECT_EQ(all.status, 0) << all.err;
    // The set in sub is not counted, as the pattern does not reach into folders. s1 comes before
    // S2, though in plain byte order 'S' (0x53) precedes 's' (0x73).
    EXPECT_EQ(all.out, "s1.dat: used 1 1 1 1 (limit 86)\nS2.dat: used 1 1 1 1 (limit 86)\n"
                       "2 sets: 2 converted within the limit, 0 over the limit, 0 failed\n");
    for (const char *written : {"s1.dat", "S2.dat"}) {
        EXPECT_TRUE(Exists(dir / written)) << written;
        // Removed so that the files found after the next command can only be its own.
        std::filesystem::remove(Utf8Path(dir / written));
    }
    // The pattern is in lower case while the files end in .SCR, and S2 begins with a capital: both
    // must match all the same.
    const RunResult lower = typed("-q s?.scr");
    EXPECT_EQ(lower.status, 0) << lower.err;
    EXPECT_TRUE(Exists(dir / "s1.dat") && Exists(dir / "S2.dat"));
    const RunResult sub = typed("-q sub\\*.SCR");
    EXPECT_EQ(sub.status, 0) << sub.err;
    EXPECT_TRUE(Exists(dir / "sub/t.dat"));

    // One good name does not hide the pattern without a match: the status is 2 and the message
    // quotes the pattern as typed.
    const RunResult none = typed("-q s1.SCR none*.SCR");
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no file matches 'none*.SCR'"), std::string::npos) << none.err;
}
