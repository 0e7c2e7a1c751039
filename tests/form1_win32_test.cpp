// The main window on the Win32 backend under Wine: the form code of the Linux window, driven
// through its native controls as a user would, shows and writes what trelk2dat writes.

#include "app/tform1.h"
#include "app/tform2.h"
#include "controls/application.h"
#include "controls/controls.h"
#include "controls/tcolorbox.h"
#include "controls/timage.h"
#include "controls/tupdown.h"
#include "test_support.h"
#include "win32_window_support.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <shellapi.h>
#include <shlobj.h>
#include <string>
#include <vector>

namespace {

// A null pointer stays null through dynamic_cast, so a missing control and one of another kind
// both throw here. Ask for TControl when the kind does not matter.
template<class Control>
Control *find(const TForm &form, const char *name)
{
    auto *found = dynamic_cast<Control *>(form.FindControl(name));
    if (found == nullptr)
        throw std::runtime_error(std::string("no control ") + name + " of that kind");
    return found;
}

// TEST_F gives each test a window and a folder of its own. The folder is declared before the form,
// so the form is destroyed while its files are still there.
class Form1Win32Test : public StoreTest
{
protected:
    Form1Win32Test()
    {
        // What the program's entry does right after making the window.
        for (const char *preview : {"Image1", "Image2"})
            find<TImage>(form, preview)->Canvas().Pen.Color = clBlack;
        form.Show();
        Pump();
    }

    void click(const char *name)
    {
        // SendMessageW returns once the button has dealt with the click; the pump after it runs
        // what was queued meanwhile. A click that opens a modal window comes back when that window
        // is closed.
        SendMessageW(HwndOf(*form.FindControl(name)), BM_CLICK, 0, 0);
        Pump();
    }

    /// The whole status line (a long one shows its start and end, and all of it as its hint).
    std::string status() const
    {
        const auto *line = find<TLabel>(form, "StaticText19");
        return line->Hint().empty() ? line->Caption() : line->Hint();
    }

    /// Whether an image shows on the screen exactly the picture and outlines it holds.
    static bool showsItsPicture(const TImage &image)
    {
        // An empty picture counts as a failure, so a preview without a picture cannot pass by
        // matching nothing.
        const ShownPicture &shown = image.Shown();
        return !shown.Empty() &&
               ScreenPixels(HwndOf(image), shown.width, shown.height) == shown.pixels;
    }

    TempDir dir;
    TForm1 form;
};

TEST_F(Form1Win32Test, ConvertsAsTrelk2datAndShowsTheOverwrittenAndChangedCells)
{
    // Band 1 draws more glyphs than a charset holds: some positions show another glyph.
    const ExportSet set = PooledSet({40, 140, 20, 1});
    // The same set goes out under two names, so the window and the command line tool each write a
    // .dat of their own from equal input.
    set.write(dir / "gui");
    set.write(dir / "cli");
    form.LoadDroppedSet(dir / "gui.SCR");
    click("BitBtn3");
    ASSERT_TRUE(messages.empty()) << messages.front().text;
    const RunResult cli = RunTrelk2dat({dir / "cli.SCR"});
    ASSERT_EQ(cli.status, 3) << cli.err; // a charset passed the limit
    EXPECT_EQ(ReadBytes(dir / "gui.dat"), ReadBytes(dir / "cli.dat"));

    const auto *input = find<TImage>(form, "Image1");
    const auto *output = find<TImage>(form, "Image2");
    EXPECT_TRUE(showsItsPicture(*input));
    EXPECT_TRUE(showsItsPicture(*output));

    // Show changed cells: the outlines come on the screen over the output preview.
    EXPECT_TRUE(output->Marks(TForm1::ChangedCells).cells.empty());
    // Taken as a copy, to be compared with what the same control shows after the click.
    const ShownPicture before = output->Shown();
    click("CheckBox3");
    EXPECT_FALSE(output->Marks(TForm1::ChangedCells).cells.empty());
    EXPECT_NE(output->Shown().pixels, before.pixels);
    EXPECT_TRUE(showsItsPicture(*output));
}

TEST_F(Form1Win32Test, TheViewerOpensModallyFromItsButtonWithTheCountOfTrelk2dat)
{
    const ExportSet set = PooledSet({40, 1, 1, 1});
    set.write(dir / "gui");
    set.write(dir / "cli");
    form.LoadDroppedSet(dir / "gui.SCR");
    click("BitBtn3");
    const RunResult cli = RunTrelk2dat({dir / "cli.SCR"});
    std::smatch used;
    ASSERT_TRUE(std::regex_search(cli.out, used, std::regex("used ([0-9]+) "))) << cli.out;

    std::wstring title;
    bool ownerDisabled = false;
    // Posted before the click because click does not return while the viewer is open: the modal
    // loop runs this, which looks at both windows and closes the viewer. Without it the test would
    // hang.
    Application::Post([&] {
        HWND viewer = GetActiveWindow();
        wchar_t text[128] = {};
        GetWindowTextW(viewer, text, 128);
        title = text;
        ownerDisabled = !IsWindowEnabled(HwndOf(form));
        // Posted and not sent, so the viewer closes after this callback has finished.
        PostMessageW(viewer, WM_CLOSE, 0, 0);
    });
    click("Button1");
    const std::string expected = used[1].str() + " Chars is used in Charset #00 (max.128 chars)";
    EXPECT_EQ(title, std::wstring(expected.begin(), expected.end()));
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(HwndOf(form)));
}

TEST_F(Form1Win32Test, ANameDatHeldOpenIsReportedInAnErrorBoxAndLeftWhole)
{
    PooledSet({40, 1, 1, 1}).write(dir / "pic");
    const Bytes before(5206, 0x55);
    WriteBytes(dir / "pic.dat", before);
    form.LoadDroppedSet(dir / "pic.SCR");
    {
        // As an emulator holds the file it runs: open, shared with nobody.
        const std::wstring name = Utf8Path(dir / "pic.dat").wstring();
        // A share mode of 0 makes other attempts to open the file fail until the handle is closed.
        // ReadBytes below would fail as well, hence the CloseHandle before the checks.
        HANDLE held = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        click("BitBtn3");
        CloseHandle(held);
    }
    ASSERT_EQ(messages.size(), 1u);
    const std::string said = messages[0].text + " / " + messages[0].context.reason;
    EXPECT_NE(said.find("in use by another program"), std::string::npos) << said;
    EXPECT_EQ(ReadBytes(dir / "pic.dat"), before);
    // The exact listing also shows that the failed save left no extra file behind.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"pic.COL", "pic.FNT", "pic.SCR", "pic.dat"}));
}

TEST_F(Form1Win32Test, ASetDroppedFromAFolderOfAnyNameIsLoaded)
{
    const std::string folder = dir / "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"; // été 日
    std::filesystem::create_directory(Utf8Path(folder));
    PooledSet({40, 1, 1, 1}).write(folder + "/pic");
    // make_preferred turns the slashes into backslashes, the form in which Windows hands over
    // dropped paths.
    DropFile(HwndOf(form), Utf8Path(folder + "/pic.SCR").make_preferred().wstring(), {300, 300});
    Pump();
    ASSERT_TRUE(messages.empty()) << messages.front().text;
    EXPECT_EQ(form.Caption(), "pic.FNT - The Trelk Screen Converter");
    click("BitBtn3");
    EXPECT_TRUE(Exists(folder + "/pic.dat"));
}

} // namespace

namespace {

TEST_F(Form1Win32Test, TheStatusLineNamesTheExtraFontInNameDat)
{
    PooledSet({40, 1, 1, 1}).write(dir / "pic");
    form.LoadDroppedSet(dir / "pic.SCR");
    click("BitBtn3");
    EXPECT_TRUE(status().ends_with(" slots 86-95 hold empty glyphs: no extra font is loaded"))
        << status();
    // 1024 bytes are 128 glyphs of 8 bytes, a whole charset.
    WriteBytes(dir / "constants.bin", Bytes(1024, 0x77));
    form.LoadDroppedExtraFont(dir / "constants.bin");
    ASSERT_FALSE(find<TCheckBox>(form, "CheckBox1")->Checked());
    click("BitBtn3");
    EXPECT_TRUE(status().ends_with(" slots 86-95 hold the extra glyphs of constants.bin"))
        << status();
}

TEST_F(Form1Win32Test, ARightDragKeepsARectangleThatEscLetsGoAndCtrlKCopies)
{
    PooledSet({200, 120, 60, 150}).write(dir / "pic");
    form.LoadDroppedSet(dir / "pic.SCR");
    // Keyboard input goes to the foreground window, and Ctrl+K and Esc are pressed below.
    SetForegroundWindow(static_cast<HWND>(form.NativeHandle()));
    Pump();
    auto *input = find<TImage>(form, "Image1");
    HWND image = HwndOf(*input);
    // Gives the middle of a cell of 8 by 8 pixels, x in the low word and y in the high one: row 3,
    // column 7 is x 60, y 28.
    const auto at = [](int row, int column) { return MAKELPARAM(column * 8 + 4, row * 8 + 4); };
    SendMessageW(image, WM_RBUTTONDOWN, MK_RBUTTON, at(0, 0));
    SendMessageW(image, WM_MOUSEMOVE, MK_RBUTTON, at(5, 9));
    // The drag comes back from (5,9) to (3,7), so the rectangle must shrink with the pointer and
    // not keep its largest extent.
    SendMessageW(image, WM_MOUSEMOVE, MK_RBUTTON, at(3, 7));
    SendMessageW(image, WM_RBUTTONUP, 0, at(3, 7));
    SendMessageW(image, WM_MOUSEMOVE, 0, at(9, 9)); // the drag is over
    Pump();
    // Rows 0 to 3 and columns 0 to 7 with both ends included: 4 * 8 = 32 cells.
    EXPECT_EQ(input->Marks(TForm1::KeptCells).cells.size(), 32u);
    EXPECT_TRUE(status().ends_with(": --keep 0-3:0-7")) << status();

    Press('K', true);
    std::string copied;
    if (OpenClipboard(nullptr)) {
        // The handle stays the clipboard's, so it is not freed here, and its text is copied before
        // the clipboard closes. If opening fails, copied stays empty and the check below reports
        // it.
        if (HANDLE text = GetClipboardData(CF_UNICODETEXT)) {
            copied =
                Utf8Name(std::filesystem::path(static_cast<const wchar_t *>(GlobalLock(text))));
            GlobalUnlock(text);
        }
        CloseClipboard();
    }
    EXPECT_EQ(copied, "--keep 0-3:0-7");
    Press(VK_ESCAPE);
    EXPECT_TRUE(input->Marks(TForm1::KeptCells).cells.empty());
}

TEST_F(Form1Win32Test, TheWheelOverANumberStepsItsSpinButton)
{
    // Turns the wheel over a control, down for negative notches: -3 notches are -360, whose low 16
    // bits go in the high word of wParam.
    const auto turn = [](const TControl &control, int notches) {
        RECT place{};
        // Wheel messages carry screen coordinates, unlike the client coordinates of the button and
        // move messages.
        GetWindowRect(HwndOf(control), &place);
        // The wheel goes to the window with the focus; the window under the pointer takes it.
        PostMessageW(GetFocus() != nullptr ? GetFocus() : HwndOf(control), WM_MOUSEWHEEL,
                     MAKEWPARAM(0, static_cast<WORD>(notches * WHEEL_DELTA)),
                     MAKELPARAM((place.left + place.right) / 2, (place.top + place.bottom) / 2));
        Pump();
    };
    const auto *limit = find<TLabel>(form, "Label1");
    find<TControl>(form, "ColorBox1")->SetFocus(); // a list would take the wheel itself
    // Two notches up end at 88 and three down from there at 85, so a notch is a step of one, over
    // the label as over the spin button.
    turn(*limit, 2);
    EXPECT_EQ(limit->Caption(), "88");
    turn(*find<TUpDown>(form, "UpDown1"), -3);
    EXPECT_EQ(limit->Caption(), "85");
    // The colour list was given the focus, yet its selection must not move.
    EXPECT_EQ(find<TColorBox>(form, "ColorBox1")->Selected(), clBlue);
}

} // namespace
