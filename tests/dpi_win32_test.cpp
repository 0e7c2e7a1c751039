// The windows on screens of more dots per inch: the layout, given in pixels of a 96-dpi
// screen, is scaled where it goes to the system, and the pictures by the nearest pixel. The
// tests hold at the dpi of the Wine session they run in: 96 in the plain run, 144 and 192
// where tests/e2e/windows_dpi.sh sets the system's scale (LogPixels) before Wine starts.

#include "app/tform1.h"
#include "app/tform1_layout.h"
#include "app/tform2.h"
#include "controls/controls.h"
#include "controls/timage.h"
#include "test_support.h"
#include "win32_window_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

/// The place of a window in its parent's client area, or a top-level window's on the screen.
RECT placeOf(HWND hwnd)
{
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    if (HWND parent = GetParent(hwnd); parent != nullptr)
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

/// How many screen pixels of an image differ from its shown picture scaled to dpi by the
/// nearest pixel: the screen pixel (x, y) shows the picture pixel (x * 96 / dpi, y * 96 / dpi),
/// so at 192 dpi each picture pixel is a block of 2 x 2.
int differingPixels(const TImage &image, int dpi)
{
    const ShownPicture &shown = image.Shown();
    const int width = MulDiv(shown.width, dpi, 96);
    const int height = MulDiv(shown.height, dpi, 96);
    const std::vector<std::uint32_t> screen = ScreenPixels(HwndOf(image), width, height);
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t expected =
                shown.pixels[static_cast<std::size_t>(y * 96 / dpi * shown.width + x * 96 / dpi)];
            differing += screen[static_cast<std::size_t>(y * width + x)] != expected ? 1 : 0;
        }
    }
    return differing;
}

/// The size of a control's caption in the font its window draws with.
SIZE captionSize(const TControl &control, const std::string &caption)
{
    HWND hwnd = HwndOf(control);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    const std::wstring text = Utf8Path(caption).wstring();
    RECT rect{};
    DrawTextW(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

class Win32Dpi : public StoreTest
{
protected:
    Win32Dpi()
    {
        for (const char *preview : {"Image1", "Image2"})
            image(preview).Canvas().Pen.Color = clBlack;
        form.Show();
        Pump();
    }

    TImage &image(const char *name) const { return *static_cast<TImage *>(form.FindControl(name)); }

    /// The dpi of the session: what the system was set to when Wine started.
    const int dpi = static_cast<int>(GetDpiForSystem());
    TempDir dir;
    TForm1 form;
};

TEST_F(Win32Dpi, TheMainWindowAndItsPicturesScaleWithTheScreen)
{
    ASSERT_EQ(static_cast<int>(GetDpiForWindow(HwndOf(form))), dpi);
    const auto scaled = [&](int length) { return MulDiv(length, dpi, 96); };

    // The client area exactly, the whole window with its frame within 7 % of the scale.
    RECT client{};
    GetClientRect(HwndOf(form), &client);
    EXPECT_EQ(client.right, scaled(Form1ClientWidth));
    EXPECT_EQ(client.bottom, scaled(Form1ClientHeight));
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(HwndOf(form), GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(HwndOf(form), GWL_EXSTYLE));
    RECT at96{0, 0, Form1ClientWidth, Form1ClientHeight};
    AdjustWindowRectExForDpi(&at96, style, FALSE, exStyle, 96);
    const RECT window = placeOf(HwndOf(form));
    const double widthRatio = double(window.right - window.left) / (at96.right - at96.left);
    const double heightRatio = double(window.bottom - window.top) / (at96.bottom - at96.top);
    EXPECT_NEAR(widthRatio, dpi / 96.0, 0.07 * dpi / 96.0);
    EXPECT_NEAR(heightRatio, dpi / 96.0, 0.07 * dpi / 96.0);
    RecordProperty("window", std::to_string(window.right - window.left) + "x" +
                                 std::to_string(window.bottom - window.top));

    // Every control at its place scaled, and its place in the layout's pixels as designed.
    for (const ControlPlace &place : Form1Layout()) {
        const TControl &control = *form.FindControl(place.name);
        const RECT shown = placeOf(HwndOf(control));
        EXPECT_EQ(shown.left, scaled(place.left)) << place.name;
        EXPECT_EQ(shown.top, scaled(place.top)) << place.name;
        EXPECT_EQ(control.Bounds().left, place.left) << place.name;
        EXPECT_EQ(control.Bounds().top, place.top) << place.name;
    }

    // Both pictures, after a conversion, scaled by the nearest pixel.
    PooledSet({40, 140, 20, 1}).write(dir / "pic");
    form.LoadDroppedSet(dir / "pic.SCR");
    SendMessageW(HwndOf(*form.FindControl("BitBtn3")), BM_CLICK, 0, 0);
    Pump();
    ASSERT_TRUE(messages.empty()) << messages.front().text;
    for (const char *name : {"Image1", "Image2"}) {
        ASSERT_EQ(image(name).Shown().width, 256) << name;
        EXPECT_EQ(differingPixels(image(name), dpi), 0) << name;
    }

    // The pointer over the screen pixel of picture pixel (100, 50) is at (100, 50).
    std::vector<std::pair<int, int>> moves;
    image("Image1").OnMouseMove = [&](int x, int y) { moves.emplace_back(x, y); };
    SendMessageW(HwndOf(image("Image1")), WM_MOUSEMOVE, 0,
                 MAKELPARAM(scaled(100) + scaled(1) - 1, scaled(50)));
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{100, 50}}));

    // The viewer likewise: its sheet, enlarged four times, scaled again by the nearest pixel,
    // and the code under the pointer that of the cell the screen shows there (column 3, row 2
    // of cells 36 pixels apart).
    const std::unique_ptr<TForm2> viewer = OpenCharsetViewer(0, 10, form);
    viewer->Show();
    Pump();
    const auto &sheet = *static_cast<TImage *>(viewer->FindControl("Image1"));
    EXPECT_EQ(differingPixels(sheet, dpi), 0);
    SendMessageW(HwndOf(sheet), WM_MOUSEMOVE, 0, MAKELPARAM(scaled(3 * 36 + 35), scaled(2 * 36)));
    EXPECT_EQ(static_cast<TLabel *>(viewer->FindControl("StaticText2"))->Caption(), "35");
}

TEST_F(Win32Dpi, NoCaptionIsCut)
{
    const auto scaled = [&](int length) { return MulDiv(length, dpi, 96); };
    for (const TControl *control : form.Controls()) {
        const RECT shown = placeOf(HwndOf(*control));
        const int width = shown.right - shown.left;
        if (const auto *label = dynamic_cast<const TLabel *>(control);
            label != nullptr && label->AutoSize()) {
            // The label is as large as its caption and stays within its designed width.
            const SIZE caption = captionSize(*label, label->Caption());
            EXPECT_GE(width, caption.cx) << label->Name();
            EXPECT_GE(shown.bottom - shown.top, caption.cy) << label->Name();
            EXPECT_LE(width, scaled(label->CaptionRoom()) + 1) << label->Name();
        } else if (const auto *button = dynamic_cast<const TButton *>(control)) {
            EXPECT_LE(captionSize(*button, button->Caption()).cx, scaled(button->CaptionRoom()))
                << button->Name();
        } else if (const auto *box = dynamic_cast<const TCheckBox *>(control);
                   box != nullptr && !box->Caption().empty()) {
            // Beside the box that the system draws at this dpi.
            const int room = width - GetSystemMetricsForDpi(SM_CXMENUCHECK, UINT(dpi));
            EXPECT_LE(captionSize(*box, box->Caption()).cx, room) << box->Name();
        }
        // Nothing reaches out of the window.
        RECT client{};
        GetClientRect(HwndOf(form), &client);
        EXPECT_LE(shown.right, client.right) << control->Name();
        EXPECT_LE(shown.bottom, client.bottom) << control->Name();
    }
}

TEST(Win32DpiChange, AFormMovedToADenserScreenIsLaidOutAgainAtItsScale)
{
    TForm form(TForm::Kind::Dialog);
    form.SetClientSize(200, 120);
    form.SetFont({11, false});
    auto *image = new TImage(form, "Image1", {10, 10, 40, 30});
    auto *label = new TLabel(form, "Label1", "Charsets", {60, 10, 100, 16}, {13, false});
    auto *button = new TButton(form, "Button1", "Convert", {60, 40, 100, 30}, {13, true});
    TCanvas &canvas = image->Canvas();
    for (int y = 0; y < 30; ++y) {
        canvas.Pen.Color = RGB(y * 8, 255 - y * 8, (y * 37) & 0xFF);
        canvas.MoveTo(y % 3, y);
        canvas.LineTo(40 - y % 5, y);
    }
    image->Invalidate();
    form.Show();
    Pump();
    const int dpi = static_cast<int>(GetDpiForWindow(HwndOf(form)));
    const RECT labelBefore = placeOf(HwndOf(*label));
    const SIZE captionBefore = captionSize(*label, "Charsets");

    // Windows tells of the new dpi and suggests the window's new place.
    const int newDpi = dpi * 2;
    const RECT before = placeOf(HwndOf(form));
    RECT suggested{0, 0, 2 * (before.right - before.left), 2 * (before.bottom - before.top)};
    SendMessageW(HwndOf(form), WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi),
                 reinterpret_cast<LPARAM>(&suggested));
    Pump();
    const RECT window = placeOf(HwndOf(form));
    EXPECT_EQ(window.right - window.left, suggested.right - suggested.left);
    EXPECT_EQ(window.bottom - window.top, suggested.bottom - suggested.top);

    const RECT picture = placeOf(HwndOf(*image));
    EXPECT_EQ(picture.left, MulDiv(10, newDpi, 96));
    EXPECT_EQ(picture.right - picture.left, MulDiv(40, newDpi, 96));
    EXPECT_EQ(image->Bounds(), (TRect{10, 10, 40, 30})) << "the layout's pixels stay";
    EXPECT_EQ(differingPixels(*image, newDpi), 0);

    const RECT labelAfter = placeOf(HwndOf(*label));
    EXPECT_EQ(labelAfter.left, MulDiv(60, newDpi, 96));
    const SIZE captionAfter = captionSize(*label, "Charsets");
    EXPECT_NEAR(captionAfter.cy, 2 * captionBefore.cy, captionBefore.cy / 4);
    EXPECT_GE(labelAfter.right - labelAfter.left, captionAfter.cx);
    EXPECT_GT(labelAfter.right - labelAfter.left, labelBefore.right - labelBefore.left);
    EXPECT_LE(captionSize(*button, "Convert").cx, MulDiv(button->CaptionRoom(), newDpi, 96));
}

} // namespace
