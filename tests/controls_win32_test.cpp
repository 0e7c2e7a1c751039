// The Win32 side of the control layer: real native controls on a real form in a message loop
// (under Wine in Xvfb here), driven by the messages a user's input makes.

#include "controls/application.h"
#include "controls/controls.h"
#include "controls/file_watch.h"
#include "controls/tcolorbox.h"
#include "controls/tform.h"
#include "controls/timage.h"
#include "controls/topendialog.h"
#include "controls/tupdown.h"
#include "controls/win32/native_win32.h"
#include "core/message_dlg.h"
#include "test_support.h"
#include "win32_window_support.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <commctrl.h>
#include <commdlg.h>
#include <cstring>
#include <dlgs.h>
#include <shlobj.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Puts real native controls on a visible form, sends them the messages or input a user would
// cause, and compares what the native window holds with what the control object reports. The form
// tests share a fixture that shows the form first, then add their own controls and let the queue
// drain before checking. Where a call blocks in its own message loop, as a modal form, error box
// or file dialog does, the test posts a lambda beforehand that runs inside that loop and closes
// the window. The remaining tests need no form: they check font choice, registry settings, file
// watching and the built converter program itself.
std::wstring textOf(HWND hwnd)
{
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own empty form of
// 320 by 240.
class Win32Form : public ::testing::Test
{
protected:
    Win32Form()
    {
        form.SetClientSize(320, 240);
        form.SetColours(clBlack, clBtnFace);
        form.Show();
        // Keyboard input goes to the foreground window, so the tests that set a focus and press
        // keys depend on this step.
        SetForegroundWindow(hwndOf());
        Pump();
    }

    HWND hwndOf() const { return HwndOf(form); }

    TForm form{TForm::Kind::Dialog};
};

TEST_F(Win32Form, HasTheClientSizeAskedFor)
{
    // A client rectangle starts at (0, 0), so its right and bottom are the width and the height.
    RECT client{};
    GetClientRect(hwndOf(), &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    // Captions are given in UTF-8 and the window holds UTF-16: the two bytes C3 A9 must arrive as
    // the single character U+00E9.
    form.SetCaption("Trelk \xC3\xA9"); // é
    EXPECT_EQ(textOf(hwndOf()), L"Trelk \u00E9");
}

TEST_F(Win32Form, ButtonsClickByMouseAndByEnterWhenFocused)
{
    auto *button = new TButton(form, "BitBtn3", "Convert", {10, 10, 90, 25}, {13, true});
    auto *other = new TButton(form, "Button1", "Other", {110, 10, 90, 25}, {13, true});
    int clicks = 0;
    int otherClicks = 0;
    button->OnClick = [&] { ++clicks; };
    other->OnClick = [&] { ++otherClicks; };
    // BM_CLICK makes the native button act out a press and release, so the click reaches OnClick
    // through the system's own notification.
    SendMessageW(HwndOf(*button), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(clicks, 1);
    other->SetFocus();
    // Enter must click the button that has the focus, not the first one on the form, so the first
    // button's count stays at 1.
    Press(VK_RETURN);
    EXPECT_EQ(otherClicks, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(form.FindControl("BitBtn3"), button);
}

TEST_F(Win32Form, CheckBoxTurnsAndReportsChangeThenClick)
{
    auto *box = new TCheckBox(form, "CheckBox1", "Fit", {10, 40, 120, 17}, {13, false});
    std::vector<std::string> events;
    // The handler reads the state itself, which proves that the box has already turned when
    // OnClick runs.
    box->OnClick = [&] { events.push_back(box->Checked() ? "click on" : "click off"); };
    box->OnChange = [&] { events.push_back("change"); };
    SendMessageW(HwndOf(*box), BM_CLICK, 0, 0);
    Pump();
    EXPECT_TRUE(box->Checked());
    box->SetChecked(false); // by the program: no click
    box->SetChecked(false); // no change either
    EXPECT_FALSE(box->Checked());
    // The user's click gives the first two events, change before click. The first
    // SetChecked(false) gives the lone last change and the second gives nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"change", "click on", "change"}));
}

TEST_F(Win32Form, UpDownArrowsStepWithinTheLimits)
{
    // The last three arguments are the lower limit, the upper limit and the starting position, so
    // there is one step of room upward and one downward.
    auto *spin = new TUpDown(form, "UpDown1", {10, 70, 17, 24}, 0, 2, 1);
    int clicks = 0;
    spin->OnClick = [&] { ++clicks; };
    HWND hwnd = HwndOf(*spin);
    RECT rect{};
    GetClientRect(hwnd, &rect);
    const auto clickAt = [&](int y) {
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rect.right / 2, y));
        SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(rect.right / 2, y));
        Pump();
    };
    // Two points just inside the top and bottom edges, so that each falls on its own arrow
    // whatever height the control really has.
    const int up = 2;
    const int down = rect.bottom - 3;
    clickAt(up);
    EXPECT_EQ(spin->Position(), 2);
    clickAt(up); // at Max: nothing moves, no click
    EXPECT_EQ(spin->Position(), 2);
    EXPECT_EQ(clicks, 1);
    for (int i = 0; i < 3; ++i)
        clickAt(down);
    EXPECT_EQ(spin->Position(), 0);
    // One click came from going up, 1 to 2. Of the three presses down, two move (2 to 1 to 0) and
    // the third is stopped at the lower limit, so the total is 3.
    EXPECT_EQ(clicks, 3);
}

TEST_F(Win32Form, UpDownArrowHeldDownStepsFasterOnceHeldASecondAndTakesTheWheel)
{
    // The upper limit is far away, so the accelerated steps cannot run into it and shorten a
    // repeat.
    auto *spin = new TUpDown(form, "UpDown1", {10, 70, 17, 24}, 1, 10000, 1);
    // Each step is a click; the steps of one repeat come at once.
    using Clock = std::chrono::steady_clock;
    // One inner list per repeat, holding the positions its steps passed through. A step opens a
    // new list when more than 20 ms have gone by since the step before it; the comparison is with
    // the last step, not with the start of the list.
    std::vector<std::vector<int>> repeats;
    Clock::time_point last{};
    spin->OnClick = [&] {
        const Clock::time_point now = Clock::now();
        if (repeats.empty() || now - last > std::chrono::milliseconds(20))
            repeats.emplace_back();
        repeats.back().push_back(spin->Position());
        last = now;
    };
    HWND hwnd = HwndOf(*spin);
    RECT rect{};
    GetClientRect(hwnd, &rect);
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rect.right / 2, 2));
    // Keeps the arrow pressed until one repeat has made more than one step. Nothing releases the
    // button meanwhile, so the control's own repeating does the work.
    const bool faster = PumpUntil([&] { return !repeats.empty() && repeats.back().size() > 1; });
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(rect.right / 2, 2));
    Pump();
    EXPECT_TRUE(faster);
    ASSERT_GE(repeats.size(), 2u);
    // The press itself makes a single step, from 1 to 2, before any acceleration.
    EXPECT_EQ(repeats.front(), std::vector<int>{2});
    // The wait ends at the first repeat with several steps, so its size must be the number of
    // steps that belongs to a hold of 1000 ms.
    EXPECT_EQ(repeats.back().size(), static_cast<std::size_t>(TUpDown::HeldSteps(1000)));
    EXPECT_EQ(repeats.back().back(), spin->Position());

    // The wheel over the arrows steps them, wherever the focus is.
    auto *edit = new TEdit(form, "LabeledEdit1", {40, 10, 100, 19});
    edit->SetFocus();
    const int before = spin->Position();
    RECT place{};
    GetWindowRect(hwnd, &place);
    // Windows gives wheel messages to the focused window, here the edit, with the pointer's place
    // in screen coordinates. Posting sends the message through the message loop, where it has to
    // be redirected to the arrows under that point. The high word is the signed turn: two notches
    // toward the user, hence two steps down.
    PostMessageW(GetFocus(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-2 * WHEEL_DELTA)),
                 MAKELPARAM((place.left + place.right) / 2, (place.top + place.bottom) / 2));
    Pump();
    EXPECT_EQ(spin->Position(), before - 2);
}

TEST_F(Win32Form, ColourBoxListsTheEntriesAndTakesTheUsersPick)
{
    auto *box = new TColorBox(form, "ColorBox1", {10, 100, 145, 22}, clBlue);
    HWND hwnd = HwndOf(*box);
    EXPECT_EQ(box->Bounds(), (TRect{10, 100, 145, 22}));
    const auto entries = ColourEntries();
    ASSERT_EQ(SendMessageW(hwnd, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        wchar_t text[64] = {};
        SendMessageW(hwnd, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        // The wide text is narrowed character by character, which only works because the entry
        // names are plain ASCII.
        EXPECT_EQ(std::string(text, text + wcslen(text)), entries[i].name);
    }
    EXPECT_EQ(box->Selected(), clBlue);
    EXPECT_EQ(SendMessageW(hwnd, CB_GETCURSEL, 0, 0), box->SelectedIndex());
    int changes = 0;
    box->OnChange = [&] { ++changes; };
    // The user picks red in the list: the list selects it and tells the form.
    int red = 0;
    // The search has no end check of its own: it relies on clRed being one of the listed entries.
    while (entries[static_cast<std::size_t>(red)].colour != clRed)
        ++red;
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE that a
    // real pick would cause is sent by hand next.
    SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(red), 0);
    SendMessageW(hwndOf(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(hwnd));
    EXPECT_EQ(box->Selected(), clRed);
    EXPECT_EQ(changes, 1);
    // The program's choice shows in the list without a change.
    EXPECT_TRUE(box->SetSelected(clLime));
    EXPECT_EQ(SendMessageW(hwnd, CB_GETCURSEL, 0, 0), box->SelectedIndex());
    EXPECT_EQ(changes, 1);
}

TEST_F(Win32Form, EditGivesBackItsTextInUtf8AndReportsEnter)
{
    auto *edit = new TEdit(form, "LabeledEdit1", {10, 130, 200, 19});
    HWND hwnd = HwndOf(*edit);
    // The literal is split before the letter e because a hex escape takes every hex digit that
    // follows: \x9F and e would otherwise be read as one escape.
    edit->SetText("Gr\xC3\xBC\xC3\x9F"
                  "e \xE6\x97\xA5\xE6\x9C\xAC"); // Grüße 日本
    EXPECT_EQ(textOf(hwnd), L"Gr\u00FC\u00DFe \u65E5\u672C");
    SetWindowTextW(hwnd, L"\u017B\u00F3\u0142w.SCR"); // typed: Żółw.SCR
    EXPECT_EQ(edit->Text(), "\xC5\xBB\xC3\xB3\xC5\x82w.SCR");
    // Bytes that are no UTF-8 show as replacement characters and come back unchanged.
    const std::string bytes = "C:\\art\\\xFF\xFEscene.SCR";
    edit->SetText(bytes);
    EXPECT_NE(textOf(hwnd).find(L'\uFFFD'), std::wstring::npos);
    // U+FFFD in the window cannot be turned back into FF FE, so the control has to remember the
    // bytes it was given for as long as the text is untouched. Losing them would make such a file
    // name impossible to open.
    EXPECT_EQ(edit->Text(), bytes);
    int returns = 0;
    edit->OnReturn = [&] { ++returns; };
    edit->SetFocus();
    Press(VK_RETURN);
    EXPECT_EQ(returns, 1);
}

TEST_F(Win32Form, LabelsSizeToTheirCaptionAndNarrowToTheirPlace)
{
    auto *label = new TLabel(form, "Label1", "Charsets", {10, 160, 200, 16}, {13, false});
    // The label was given 200 pixels but keeps only the width its caption needs, with the left
    // edge where it was.
    const TRect fitted = label->Bounds();
    EXPECT_EQ(fitted.left, 10);
    EXPECT_GT(fitted.width, 20);
    EXPECT_LT(fitted.width, 200);
    // Three quarters of the room its caption takes: drawn narrower, in the place.
    const std::string caption = "Glyphs in charset 00: 128";
    auto *natural = new TLabel(form, "Label2", caption, {10, 180, 300, 16}, {13, false});
    // The natural width is measured first, so the test does not depend on the font that the system
    // really supplies.
    const int room = natural->Bounds().width * 3 / 4;
    auto *narrow = new TLabel(form, "Label3", caption, {10, 200, room, 16}, {13, false});
    EXPECT_LE(narrow->Bounds().width, room);
    // The lower bound catches a caption squeezed much further than its place requires.
    EXPECT_GT(narrow->Bounds().width, room * 3 / 4);
    // The window still holds the whole caption: it is narrowed by its font, not cut short.
    EXPECT_EQ(textOf(HwndOf(*narrow)), std::wstring(caption.begin(), caption.end()));
    // A label of fixed size takes out the middle of a text that needs more lines than it has.
    auto *path = new TLabel(form, "StaticText18", "", {10, 220, 120, 16}, {13, false}, false);
    const std::string long_path = "C:\\Users\\someone\\Pictures\\very\\deep\\folder\\scene.SCR";
    path->SetFittedCaption(long_path);
    // These three bytes are the ellipsis character U+2026 in UTF-8, which stands for the part
    // taken out. The start of the path stays, and the hint keeps the full text.
    EXPECT_NE(path->Caption().find("\xE2\x80\xA6"), std::string::npos);
    EXPECT_EQ(path->Caption().substr(0, 3), "C:\\");
    EXPECT_EQ(path->Hint(), long_path);
    path->SetFittedCaption("scene.SCR");
    EXPECT_EQ(path->Caption(), "scene.SCR");
    EXPECT_EQ(textOf(HwndOf(*path)), L"scene.SCR");
}

TEST(Win32Fonts, TheRasterFaceIsAskedForOnlyWhereItCanBeDrawn)
{
    // The raster face has its own sizes at 96 dpi only: narrowed, or on a denser screen, a
    // caption asks for the outline twin, or the system would draw it in another face.
    struct Case
    {
        int dpi;
        int width;
        const wchar_t *face;
    };
    for (const Case c :
         {Case{96, 0, L"MS Sans Serif"}, Case{96, 5, L"Microsoft Sans Serif"},
          Case{120, 0, L"Microsoft Sans Serif"}, Case{144, 0, L"Microsoft Sans Serif"},
          Case{192, 4, L"Microsoft Sans Serif"}}) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, width " << c.width);
        const HFONT font = Win32Controls::MakeFont({13, true}, c.dpi, c.width);
        ASSERT_NE(font, nullptr);
        LOGFONTW asked{};
        ASSERT_EQ(GetObjectW(font, sizeof asked, &asked), static_cast<int>(sizeof asked));
        // GetObjectW returns the face that was asked for, not the one the system would substitute,
        // so the check holds even where neither font is installed.
        EXPECT_EQ(std::wstring(asked.lfFaceName), std::wstring(c.face));
        // A negative height asks for a character height rather than a cell height. MulDiv rounds
        // to the nearest whole number: 13 becomes 16 at 120 dpi, 20 at 144 and 26 at 192.
        EXPECT_EQ(asked.lfHeight, -MulDiv(13, c.dpi, 96));
        EXPECT_EQ(asked.lfWeight, FW_BOLD);
        DeleteObject(font);
    }
}

TEST_F(Win32Form, ImageShowsItsPicturePixelForPixelAndStretchedUnsmoothed)
{
    auto *image = new TImage(form, "Image1", {20, 20, 40, 30});
    TCanvas &canvas = image->Canvas();
    ASSERT_EQ(canvas.Width(), 40);
    // Each row gets its own colour and slightly different ends, so a picture shown shifted,
    // flipped or with swapped rows cannot match by chance. The colour parts stay within a byte, as
    // y * 8 reaches 232 at most.
    for (int y = 0; y < 30; ++y) {
        canvas.Pen.Color = RGB(y * 8, 255 - y * 8, (y * 37) & 0xFF);
        canvas.MoveTo(y % 3, y);
        canvas.LineTo(40 - y % 5, y);
    }
    image->Invalidate();
    image->SetMarks(1, {clRed, {{2, 3, 8, 8}}});
    const ShownPicture &shown = image->Shown();
    ASSERT_EQ(shown.width, 40);
    EXPECT_EQ(shown.Pixel(2, 3), clRed);
    // Compares the pixels really on the screen with the picture the control says it shows, marks
    // included.
    EXPECT_EQ(ScreenPixels(HwndOf(*image), 40, 30), shown.pixels);

    // Twice the size: each picture pixel becomes a block of 2 x 2, with no mixed colours.
    const std::vector<std::uint32_t> picture(canvas.Bits(), canvas.Bits() + 40 * 30);
    image->Stretch = true;
    image->SetBounds({20, 20, 80, 60});
    const std::vector<std::uint32_t> stretched = ScreenPixels(HwndOf(*image), 80, 60);
    EXPECT_EQ(stretched, image->Shown().pixels);
    int wrong = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            // The outline of (2, 3, 8, 8) is drawn one pixel wide at the new size.
            const bool outline = (x >= 4 && x < 20 && (y == 6 || y == 21)) ||
                                 (y >= 6 && y < 22 && (x == 4 || x == 19));
            // Halving both coordinates finds the source pixel: screen pixel (5, 7) comes from
            // picture pixel (2, 3), at index 3 * 40 + 2 = 122.
            if (!outline && stretched[static_cast<std::size_t>(y * 80 + x)] !=
                                picture[static_cast<std::size_t>(y / 2 * 40 + x / 2)])
                ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Win32Form, ImageReportsThePointerAndItsLeaving)
{
    auto *image = new TImage(form, "Image1", {20, 20, 64, 64});
    std::vector<std::pair<int, int>> moves;
    int left = 0;
    image->OnMouseMove = [&](int x, int y) { moves.emplace_back(x, y); };
    image->OnMouseLeave = [&] { ++left; };
    // The image starts at (20, 20) on the form, so this point must be reported as (10, 7) in the
    // image's own coordinates.
    POINT inside{20 + 10, 20 + 7};
    ClientToScreen(hwndOf(), &inside);
    SetCursorPos(inside.x, inside.y);
    ASSERT_TRUE(PumpUntil([&] { return !moves.empty(); }));
    EXPECT_EQ(moves.back(), std::make_pair(10, 7));
    // Still on the form but beyond the image's edge at 84, so the pointer leaves the image without
    // leaving the window.
    POINT outside{300, 200};
    ClientToScreen(hwndOf(), &outside);
    SetCursorPos(outside.x, outside.y);
    EXPECT_TRUE(PumpUntil([&] { return left == 1; }));
}

TEST_F(Win32Form, ImageReportsARightClickAndACtrlClickOnly)
{
    auto *image = new TImage(form, "Image1", {20, 20, 64, 64});
    std::vector<std::pair<int, int>> clicks;
    image->OnRightClick = [&](int x, int y) { clicks.emplace_back(x, y); };
    HWND hwnd = HwndOf(*image);
    SendMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 7));
    // The Ctrl key is told by the flag in the message, as no key is really held here. The plain
    // left click after it must add nothing to the list.
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(30, 40));
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    const std::vector<std::pair<int, int>> expected{{10, 7}, {30, 40}};
    EXPECT_EQ(clicks, expected);
}

TEST_F(Win32Form, ShortcutsAndDropsReachTheForm)
{
    auto *edit = new TEdit(form, "LabeledEdit1", {10, 10, 200, 19});
    int converted = 0;
    int opened = 0;
    form.AddShortcut(TShortcut::F5, [&] { ++converted; });
    form.AddShortcut(TShortcut::CtrlO, [&] { ++opened; });
    edit->SetFocus();
    Press(VK_F5);
    // The second argument holds Ctrl, which is what makes this the CtrlO shortcut; the edit has
    // the focus, so shortcuts must be caught before the field gets the key.
    Press('O', true);
    Press('O'); // no shortcut: the letter goes to the field
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(opened, 1);

    std::string path;
    int x = -1;
    int y = -1;
    form.SetDropHandler([&](const std::string &file, int atX, int atY) {
        path = file;
        x = atX;
        y = atY;
    });
    // Setting a drop handler must also mark the window as accepting files, or the system would not
    // offer it any drop.
    EXPECT_NE(GetWindowLongPtrW(hwndOf(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    DropFile(hwndOf(), L"C:\\art\\\u00E9t\u00E9.SCR", {50, 60});
    EXPECT_EQ(path, "C:\\art\\\xC3\xA9t\xC3\xA9.SCR");
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
}

TEST_F(Win32Form, ShowModalHoldsTheOwnerUntilTheDialogCloses)
{
    auto *button = new TButton(form, "Button1", "S", {10, 10, 24, 24}, {13, true});
    button->SetFocus();
    TForm dialog(TForm::Kind::Dialog, &form);
    dialog.SetClientSize(100, 80);
    bool ownerDisabled = false;
    bool modal = false;
    // ShowModal does not return while the dialog is open, so the checks are queued first and run
    // in its message loop. Closing the dialog in there is what lets the test go on.
    Application::Post([&] {
        ownerDisabled = IsWindowEnabled(hwndOf()) == FALSE;
        modal = Application::ModalShown();
        dialog.Close();
    });
    dialog.ShowModal();
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(Application::ModalShown());
    EXPECT_TRUE(IsWindowEnabled(hwndOf()));
    EXPECT_FALSE(dialog.Showing());
    EXPECT_TRUE(button->Focused()) << "the focus comes back to where it was";

    // Escape closes a dialog.
    Application::Post([&] { Press(VK_ESCAPE); });
    // The same form object is shown a second time, so closing must leave it in a state that can be
    // shown again.
    dialog.ShowModal();
    EXPECT_FALSE(dialog.Showing());
    EXPECT_TRUE(IsWindowEnabled(hwndOf()));
}

TEST_F(Win32Form, ErrorBoxShowsTheTextWithPathAndReason)
{
    Application::InstallMessageBoxes(form);
    std::wstring caption;
    std::wstring text;
    Application::Post([&] {
        // The box is open now: read it and press OK.
        HWND box = nullptr;
        // #32770 is the window class of the system's dialogs. The time limit keeps a box that
        // never appears from holding up the search for ever.
        PumpUntil([&] { return (box = FindWindowW(L"#32770", L"Error")) != nullptr; }, 3000);
        if (box == nullptr)
            return;
        caption = textOf(box);
        // 0xFFFF is the identifier that a system message box gives its text.
        text = textOf(GetDlgItem(box, 0xFFFF));
        // Posted rather than sent, so the box is closed from its own loop after this lambda has
        // returned.
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    MessageDlg("Could not read the font file.", mtError,
               {"C:\\art\\scene.FNT", "The system cannot find the file specified"});
    // The installed handler was set up with this test's form, which is gone after the test, so it
    // is removed here.
    SetMessageHandler({});
    EXPECT_EQ(caption, L"Error");
    EXPECT_EQ(text, L"Could not read the font file.\n\nC:\\art\\scene.FNT: The system cannot find "
                    L"the file specified");
}

TEST_F(Win32Form, OpenDialogOffersTheFiltersAndGivesTheChosenFile)
{
    TempDir dir;
    WriteBytes(dir / "scene.FNT", Bytes(8, 0));
    TOpenDialog dialog;
    dialog.Filters = {{"Trelk font (*.FNT)", "*.FNT *.fnt"}, {"All files", "*"}};
    dialog.InitialDir = dir / "scene.FNT"; // a file's path: its folder
    std::vector<std::wstring> filters;
    std::wstring folder;
    bool modal = false;
    Application::Post([&] {
        HWND box = nullptr;
        PumpUntil([&] { return (box = FindWindowW(L"#32770", nullptr)) != nullptr; }, 5000);
        if (box == nullptr)
            return;
        modal = Application::ModalShown();
        // The identifiers cmb1 and cmb13 come from dlgs.h: cmb1 is the list of file types, cmb13
        // the field for the file name.
        HWND types = GetDlgItem(box, cmb1);
        for (LRESULT i = 0; i < SendMessageW(types, CB_GETCOUNT, 0, 0); ++i) {
            wchar_t text[128] = {};
            SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text));
            filters.emplace_back(text);
        }
        wchar_t current[MAX_PATH] = {};
        SendMessageW(box, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(current));
        folder = current;
        // The user types a name and presses Open.
        SendMessageW(box, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(L"scene.FNT"));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(dialog.Execute(form));
    EXPECT_TRUE(modal);
    // The list shows the names only; the patterns behind them are not part of the text.
    EXPECT_EQ(filters, (std::vector<std::wstring>{L"Trelk font (*.FNT)", L"All files"}));
    // Both sides are compared as paths with native separators, because the temporary directory may
    // be spelled with forward slashes.
    EXPECT_EQ(std::filesystem::path(folder), Utf8Path(dir.path()).make_preferred());
    EXPECT_EQ(std::filesystem::path(Utf8Path(dialog.FileName)),
              (Utf8Path(dir.path()) / "scene.FNT").make_preferred());
}

TEST(Win32Application, SettingsRoundTripThroughTheRegistry)
{
    // The process number keeps runs at the same time apart and makes the first read find no value,
    // so it returns the default.
    const std::string key = "test-" + std::to_string(GetCurrentProcessId());
    EXPECT_EQ(Application::ReadSetting(key, "none"), "none");
    const std::string folder = "C:\\Dossier\\\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"; // été 日
    Application::WriteSetting(key, folder);
    EXPECT_EQ(Application::ReadSetting(key, "none"), folder);
    std::wstring value(64, L'\0');
    // The registry counts in bytes, not characters: 64 wide characters of 2 bytes are 128.
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const std::wstring name(key.begin(), key.end());
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\trelk-converter\\trelk-converter",
                           name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &bytes),
              ERROR_SUCCESS);
    // Going through c_str() cuts the buffer at its first null character; the rest of the 64 is
    // padding.
    EXPECT_EQ(std::wstring(value.c_str()), L"C:\\Dossier\\\u00E9t\u00E9 \u65E5");
    // Removes the value again, so the test leaves no setting behind for the real program's key.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\trelk-converter\\trelk-converter",
                       name.c_str());
    EXPECT_NE(Application::ExeName().find("trelk_tests"), std::string::npos);
}

TEST(Win32FileWatch, ReportsChangesOfTheWatchedFilesOnceSettled)
{
    TempDir dir;
    const std::string scene = dir / "scene.SCR";
    WriteBytes(scene, Bytes(8, 1));
    WriteBytes(dir / "other.txt", Bytes(8, 1));
    TFileWatch watch;
    int changes = 0;
    watch.OnChange = [&] { ++changes; };
    watch.Watch({scene});
    Pump();
    // Another file of the folder is no concern.
    WriteBytes(dir / "other.txt", Bytes(9, 2));
    // Here the wait is meant to run out: three settling periods pass without a report before the
    // count is trusted to be 0.
    PumpUntil([&] { return changes > 0; }, 3 * TFileWatch::SettleMilliseconds);
    EXPECT_EQ(changes, 0);
    // Written twice in a row: one change once quiet.
    WriteBytes(scene, Bytes(8, 2));
    WriteBytes(scene, Bytes(8, 3));
    EXPECT_TRUE(PumpUntil([&] { return changes > 0; }));
    PumpUntil([&] { return changes > 1; }, 3 * TFileWatch::SettleMilliseconds);
    EXPECT_EQ(changes, 1);
    // Replaced by a rename, as editors save.
    WriteBytes(dir / "scene.new", Bytes(8, 4));
    // The name now belongs to a different file, so the watch has to follow the path and not the
    // file it first saw.
    ASSERT_TRUE(MoveFileExW(Utf8Path(dir / "scene.new").c_str(), Utf8Path(scene).c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(PumpUntil([&] { return changes == 2; }));
    // Retry brings one more report although nothing was written.
    watch.Retry();
    EXPECT_TRUE(PumpUntil([&] { return changes == 3; }));
    // An empty set ends the watching, so the write that follows must not be counted.
    watch.Watch({});
    WriteBytes(scene, Bytes(8, 5));
    PumpUntil([&] { return changes > 3; }, 3 * TFileWatch::SettleMilliseconds);
    EXPECT_EQ(changes, 3);
    // A set named in another letter case than its file on disk is the same file to Windows.
    watch.Watch({dir / "SCENE.scr"});
    Pump();
    WriteBytes(scene, Bytes(8, 6));
    EXPECT_TRUE(PumpUntil([&] { return changes == 4; }));
}

} // namespace

namespace {

/// The DLLs that a program imports, from the import directory of its PE file.
std::vector<std::string> importedDlls(const Bytes &file)
{
    // Reads a value of the given type at any offset. Copying avoids alignment trouble, since
    // fields in the file need not lie on a boundary that suits their type.
    const auto at = [&](std::size_t offset, auto value) {
        std::memcpy(&value, file.data() + offset, sizeof value);
        return value;
    };
    // The word at 0x3C gives the place of the PE signature. Four bytes of signature and twenty of
    // file header follow, so the optional header starts at 24.
    const auto headers = static_cast<std::size_t>(at(0x3C, std::uint32_t()));
    const auto sections = at(headers + 6, std::uint16_t());
    const auto optionalSize = at(headers + 20, std::uint16_t());
    // PE32+: the import directory is the second data directory.
    const auto imports = at(headers + 24 + 120, std::uint32_t());
    const std::size_t table = headers + 24 + optionalSize;
    // Turns an address in the loaded image into an offset in the file, through the section that
    // holds it. With a section at address 0x3000 whose data starts at 0x1A00 in the file, 0x3010
    // becomes 0x1A10. An address in no section gives 0.
    const auto offsetOf = [&](std::uint32_t rva) -> std::size_t {
        for (std::size_t i = 0; i < sections; ++i) {
            const std::size_t section = table + 40 * i;
            const auto virtualAddress = at(section + 12, std::uint32_t());
            const auto size = at(section + 16, std::uint32_t());
            if (rva >= virtualAddress && rva < virtualAddress + size)
                return rva - virtualAddress + at(section + 20, std::uint32_t());
        }
        return 0;
    };
    std::vector<std::string> names;
    // Import entries are 20 bytes long with the address of the DLL's name at offset 12; an entry
    // with no name ends the list.
    for (std::size_t entry = offsetOf(imports); at(entry + 12, std::uint32_t()) != 0; entry += 20) {
        std::string name(reinterpret_cast<const char *>(file.data()) +
                         offsetOf(at(entry + 12, std::uint32_t())));
        // Linkers spell DLL names in differing letter case, so they are made upper case to match
        // the list they are checked against.
        for (char &c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.push_back(name);
    }
    return names;
}

// Returns an empty string when the resource is missing. The length comes from the resource's size,
// as its data need not end in a null character.
std::string resourceText(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr)
        return {};
    const auto *data = static_cast<const char *>(LockResource(LoadResource(module, found)));
    return std::string(data, SizeofResource(module, found));
}

} // namespace

TEST(Win32Program, ConverterCarriesIconVersionManifestAndNeedsOnlySystemDlls)
{
    const std::string path = TRELK_CONVERTER_PATH;
    const std::vector<std::string> system = {"ADVAPI32.DLL", "COMCTL32.DLL", "COMDLG32.DLL",
                                             "GDI32.DLL",    "KERNEL32.DLL", "MSVCRT.DLL",
                                             "SHELL32.DLL",  "USER32.DLL",   "UXTHEME.DLL"};
    const std::vector<std::string> dlls = importedDlls(ReadBytes(path));
    EXPECT_NE(std::find(dlls.begin(), dlls.end(), "USER32.DLL"), dlls.end());
    for (const std::string &dll : dlls)
        EXPECT_NE(std::find(system.begin(), system.end(), dll), system.end()) << dll;

    const std::wstring wide = Utf8Path(path).wstring();
    // Mapped as data only: no code of the program runs and its imports are not loaded, while its
    // resources can still be found.
    HMODULE module = LoadLibraryExW(wide.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr); // icon
    const std::string manifest = resourceText(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
    FreeLibrary(module);

    // The size is 0 when the program has no version resource, which leaves the buffer empty and
    // stops the test at the next check.
    std::vector<char> info(GetFileVersionInfoSizeW(wide.c_str(), nullptr));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(wide.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    wchar_t *version = nullptr;
    UINT length = 0;
    // The pointer returned points into info, so the buffer must live as long as version is used.
    // 040904B0 names the table for US English in Unicode.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void **>(&version), &length));
    const std::string expected = TRELK_VERSION_TEXT;
    EXPECT_EQ(std::wstring(version), std::wstring(expected.begin(), expected.end()));
}

TEST(Win32Program, ConverterAnswersOnItsStandardStreamsThoughAWindowsProgram)
{
    // A program of the Windows subsystem gets no console of its own, so its output must go to the
    // streams handed down by whoever starts it.
    const RunResult version = RunProgram(TRELK_CONVERTER_PATH, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "trelk-converter " TRELK_VERSION_TEXT "\n");
    const RunResult help = RunProgram(TRELK_CONVERTER_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests the first
    // line and leaves the rest of the help free to change.
    EXPECT_EQ(help.out.rfind("Usage: trelk-converter [options] [FILE]\n", 0), 0u) << help.out;
}
