// The window's settings: the text of trelk-converter.ini, the store that a portable copy
// keeps them in, and a store that cannot be written.

#include "controls/settings.h"
#include "platform/file_names.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The part before the slash names the section, the part after it the line: [dialogs] and
// setFolder=.
const std::string Key = "dialogs/setFolder";
// Backslashes, a space and characters of two and three bytes in UTF-8, which the file must hold as
// they are, without escapes.
const std::string Folder = "C:\\Dossier\\\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"; // été 日

std::string readText(const std::string &path)
{
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeText(const std::string &path, const std::string &text)
{
    WriteBytes(path, Bytes(text.begin(), text.end()));
}

#ifdef _WIN32
// Only the size is asked for, so no buffer is needed; the call succeeds when a string value of
// that name exists. The slash of a key is part of the value's name and opens no subkey. Each char
// is widened on its own, which suits ASCII keys only.
bool inRegistry(const std::string &key)
{
    const std::wstring name(key.begin(), key.end());
    DWORD bytes = 0;
    return RegGetValueW(HKEY_CURRENT_USER, L"Software\\trelk-converter\\trelk-converter",
                        name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) == ERROR_SUCCESS;
}
#endif

} // namespace

TEST(SettingsFile, ValueIsSetInPlaceAndEveryOtherLineKept)
{
    struct Case
    {
        const char *what;
        std::string before;
        std::string after;
    };
    // A section header keeps its spelling, while the line found is written anew in the key's
    // spelling, without the blanks. An added line goes before the blank line that parts two
    // sections. Where the last line has no end, one is added first, or the header would join on as
    // x=2[dialogs].
    const Case cases[] = {
        {"an empty file", "", "[dialogs]\nsetFolder=" + Folder + "\n"},
        {"the value replaced, CR/LF and notes kept",
         "; my notes\r\n[dialogs]\r\nsetFolder=C:\\old\r\nother=1\r\n",
         "; my notes\r\n[dialogs]\r\nsetFolder=" + Folder + "\r\nother=1\r\n"},
        {"names in another case, blanks around them", "[Dialogs]\n  SETFOLDER =  C:\\old\n",
         "[Dialogs]\nsetFolder=" + Folder + "\n"},
        {"added at the end of its section", "[dialogs]\nother=1\n\n[more]\nx=2\n",
         "[dialogs]\nother=1\nsetFolder=" + Folder + "\n\n[more]\nx=2\n"},
        {"an empty section", "[dialogs]\n[more]\n",
         "[dialogs]\nsetFolder=" + Folder + "\n[more]\n"},
        {"a section of its own after the last line, which has no end", "[more]\nx=2",
         "[more]\nx=2\n[dialogs]\nsetFolder=" + Folder + "\n"},
        {"an editor's byte order mark", "\xEF\xBB\xBF[dialogs]\nsetFolder=C:\\old\n",
         "\xEF\xBB\xBF[dialogs]\nsetFolder=" + Folder + "\n"},
        {"the same name in another section is another key", "[more]\nsetFolder=C:\\old\n",
         "[more]\nsetFolder=C:\\old\n[dialogs]\nsetFolder=" + Folder + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithIniValue(c.before, Key, Folder), c.after);
        // Read from the expected text and not from the result above, so that the reader is tested
        // on its own.
        EXPECT_EQ(IniValue(c.after, Key), Folder);
    }
    EXPECT_EQ(IniValue("[more]\nsetFolder=C:\\old\n", Key), std::nullopt);
    EXPECT_EQ(IniValue("setFolder\n[dialogs]\n", Key), std::nullopt);
    // A key without a slash belongs to no section, so its line has to come before the first
    // header; after it, the line would belong to [a].
    EXPECT_EQ(WithIniValue("[a]\nx=1\n", "top", "v"), "top=v\n[a]\nx=1\n");
}

TEST(SettingsFile, BesideTheProgramItTakesTheSettings)
{
    TempDir dir;
    const std::string program = dir / "trelk-converter.exe";
    EXPECT_TRUE(SettingsStoreOf(program).iniFile.empty()); // the system's store
    // The file that the Windows ZIP ships beside the program.
    const std::string shipped = readText(PORTABLE_SETTINGS_FILE);
    ASSERT_NE(shipped.find("Delete this file"), std::string::npos);
    writeText(dir / "trelk-converter.ini", shipped);
    {
        // Without the program's path, never the current folder's file.
        const std::filesystem::path was = std::filesystem::current_path();
        // The current folder belongs to the whole process, so it is put back before dir is
        // removed. The check in between is an EXPECT, since an ASSERT would return with the folder
        // still changed.
        std::filesystem::current_path(Utf8Path(dir.path()));
        EXPECT_TRUE(SettingsStoreOf("").iniFile.empty());
        std::filesystem::current_path(was);
    }
    const SettingsStore store = SettingsStoreOf(program);
    ASSERT_FALSE(store.iniFile.empty());
    EXPECT_EQ(NameOf(store.iniFile), "trelk-converter.ini");

    // The temporary folder's name keeps this key apart from real settings, so finding it in the
    // system's store below would mean that the write went there.
    const std::string key = "dialogs/test-" + NameOf(dir.path());
    ProgramSettings settings(store);
    EXPECT_EQ(settings.read(key, "none"), "none");
    EXPECT_EQ(settings.write(key, Folder), "");
    EXPECT_EQ(settings.read(key, "none"), Folder);
    const std::string kept = readText(dir / "trelk-converter.ini");
    EXPECT_TRUE(kept.starts_with(shipped)) << kept;
    EXPECT_NE(kept.find("[dialogs]"), std::string::npos) << kept;
    // Nothing else is left beside it (no temporary file) and nothing in the system's store.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"trelk-converter.ini"}));
    EXPECT_EQ(ReadSystemSetting(key), std::nullopt);
#ifdef _WIN32
    EXPECT_FALSE(inRegistry(key));
#endif
}

TEST(SettingsFile, OneThatCannotBeWrittenIsToldOnceAndStopsNothing)
{
    TempDir dir;
    // A folder where the file would be: it can be neither read nor written.
    ASSERT_TRUE(std::filesystem::create_directory(Utf8Path(dir / "trelk-converter.ini")));
    const SettingsStore store = SettingsStoreOf(dir / "trelk-converter.exe");
    ASSERT_FALSE(store.iniFile.empty());
    ProgramSettings settings(store);
    const std::string notice = settings.write(Key, Folder);
    // Searching with rfind from position 0 tests for a prefix; the reason in brackets is left
    // open.
    EXPECT_EQ(notice.rfind("The settings file " + store.iniFile + " cannot be written (", 0), 0u)
        << notice;
    // The second failure returns no notice, and the read after it shows that neither value is kept
    // in memory in place of the file. A new ProgramSettings object, such as readOnly below, gives
    // the notice again.
    EXPECT_EQ(settings.write(Key, "C:\\other"), "");
    EXPECT_EQ(settings.read(Key, "fallback"), "fallback");
#ifdef _WIN32
    // A read-only file is read and left as it was.
    TempDir stick;
    const std::string ini = stick / "trelk-converter.ini";
    writeText(ini, "[dialogs]\nsetFolder=C:\\old\n");
    ASSERT_TRUE(SetFileAttributesW(Utf8Path(ini).c_str(), FILE_ATTRIBUTE_READONLY));
    ProgramSettings readOnly(SettingsStoreOf(stick / "trelk-converter.exe"));
    EXPECT_EQ(readOnly.read(Key, "none"), "C:\\old");
    EXPECT_NE(readOnly.write(Key, Folder).find("cannot be written"), std::string::npos);
    EXPECT_EQ(readOnly.write(Key, "C:\\other"), "");
    EXPECT_EQ(readOnly.read(Key, "none"), "C:\\old");
    EXPECT_EQ(readText(ini), "[dialogs]\nsetFolder=C:\\old\n");
    // Windows does not by default delete a read-only file, so the attribute is taken off before
    // stick removes its folder.
    SetFileAttributesW(Utf8Path(ini).c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}
