// The image control as a window of its own that paints its shown picture (the picture with
// its outlines, stretched to the control where it stretches) with StretchDIBits.

#include "controls/timage.h"
#include "controls/win32/native_win32.h"

namespace Win32Controls {

namespace {

void paint(HWND hwnd, TImage &image)
{
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    RECT client{};
    GetClientRect(hwnd, &client);
    const ShownPicture &shown = image.Shown();
    if (!shown.Empty()) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = shown.width;
        info.bmiHeader.biHeight = -shown.height; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // 0xFFRRGGBB words lie in memory as blue, green, red, alpha: a 32-bit DIB. The shown
        // picture is stretched already where the image stretches; it goes on pixel for pixel.
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, 0, 0, shown.width, shown.height, 0, 0, shown.width, shown.height,
                      shown.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        ExcludeClipRect(dc, 0, 0, shown.width, shown.height);
    }
    // Where no picture is, the form shows through.
    FillRect(dc, &client, image.Form().native().background);
    EndPaint(hwnd, &paint);
}

} // namespace

LRESULT CALLBACK ImageProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    TControl::Native *native = ControlOf(hwnd);
    auto *image = native != nullptr ? static_cast<TImage *>(native->control) : nullptr;
    if (image == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        paint(hwnd, *image);
        return 0;
    case WM_MOUSEMOVE:
        if (!native->tracking) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
            native->tracking = TrackMouseEvent(&track) != FALSE;
        }
        if (image->OnMouseMove) {
            image->OnMouseMove(static_cast<short>(LOWORD(lParam)),
                               static_cast<short>(HIWORD(lParam)));
        }
        return 0;
    case WM_MOUSELEAVE:
        native->tracking = false;
        if (image->OnMouseLeave)
            image->OnMouseLeave();
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace Win32Controls

using namespace Win32Controls;

TImage::TImage(TForm &form, std::string name, TRect place)
    : TControl(form, std::move(name))
{
    native().place = place;
    MakeChild(*this, ImageClass, 0, 0, L"");
}

void TImage::repaint()
{
    InvalidateRect(native().hwnd, nullptr, FALSE);
}
