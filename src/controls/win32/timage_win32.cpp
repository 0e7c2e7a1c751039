// The image control as a window of its own that paints its shown picture (the picture with
// its outlines, stretched to the control where it stretches) with StretchDIBits, scaled to
// the screen's dpi by the nearest pixel once per change of the picture or of its size.

#include "controls/timage.h"
#include "controls/win32/native_win32.h"

#include <cstdint>

namespace Win32Controls {

namespace {

/// The size of the shown picture on the screen: each of its lengths scaled to the dpi.
SIZE screenSize(const TImage &image)
{
    const TForm::Native &form = image.Form().native();
    return {Scaled(form, image.Shown().width), Scaled(form, image.Shown().height)};
}

/// A length along the image's window in pixels of the shown picture: the picture pixel that
/// the screen pixel at it shows (as ScaleNearest maps it), or where there is no picture, in
/// the layout's pixels.
int onPicture(const TImage &image, int screen, int pictureLength, int screenLength)
{
    if (screenLength <= 0)
        return Unscaled(image.Form().native(), screen);
    const long long scaled = static_cast<long long>(screen) * pictureLength;
    // Rounded down, also left of or above the window (while the pointer is captured).
    return static_cast<int>(scaled >= 0 ? scaled / screenLength
                                        : -((-scaled + screenLength - 1) / screenLength));
}

/// The point of a mouse message's lParam in pixels of the shown picture (see onPicture).
POINT pictureAt(const TImage &image, LPARAM lParam)
{
    const SIZE size = screenSize(image);
    return {onPicture(image, static_cast<short>(LOWORD(lParam)), image.Shown().width, size.cx),
            onPicture(image, static_cast<short>(HIWORD(lParam)), image.Shown().height, size.cy)};
}

void paint(HWND hwnd, TImage &image, TControl::Native &native)
{
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    RECT client{};
    GetClientRect(hwnd, &client);
    const ShownPicture &shown = image.Shown();
    if (!shown.Empty()) {
        // Scaled to the screen by the nearest pixel, never smoothed: at a whole scale each
        // picture pixel is a square block of its colour.
        const SIZE size = screenSize(image);
        const std::uint32_t *pixels = shown.pixels.data();
        if (size.cx != shown.width || size.cy != shown.height) {
            if (native.scaledStale || native.scaledSize.cx != size.cx ||
                native.scaledSize.cy != size.cy) {
                native.scaled.resize(static_cast<std::size_t>(size.cx) *
                                     static_cast<std::size_t>(size.cy));
                ScaleNearest(pixels, shown.width, shown.height, native.scaled.data(), size.cx,
                             size.cy);
                native.scaledSize = size;
                native.scaledStale = false;
            }
            pixels = native.scaled.data();
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = size.cx;
        info.bmiHeader.biHeight = -size.cy; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // 0xFFRRGGBB words lie in memory as blue, green, red, alpha: a 32-bit DIB. The picture
        // is stretched and scaled already; it goes on pixel for pixel.
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, 0, 0, size.cx, size.cy, 0, 0, size.cx, size.cy, pixels, &info,
                      DIB_RGB_COLORS, SRCCOPY);
        ExcludeClipRect(dc, 0, 0, size.cx, size.cy);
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
        paint(hwnd, *image, *native);
        return 0;
    case WM_MOUSEMOVE:
        if (!native->tracking) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
            native->tracking = TrackMouseEvent(&track) != FALSE;
        }
        {
            const POINT at = pictureAt(*image, lParam);
            image->PointerMoved(at.x, at.y);
        }
        return 0;
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDOWN:
        if ((message == WM_RBUTTONDOWN || (wParam & MK_CONTROL) != 0) && image->OnRightClick) {
            // The moves of a drag come here also from outside the window, until the release.
            SetCapture(hwnd);
            const POINT at = pictureAt(*image, lParam);
            image->RightPressed(at.x, at.y);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_RBUTTONUP:
    case WM_LBUTTONUP:
        if (image->RightHeld()) {
            ReleaseCapture(); // WM_CAPTURECHANGED ends the drag
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_CAPTURECHANGED:
        image->RightReleased();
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

void TImage::create()
{
    MakeChild(*this, ImageClass, 0, 0, L"");
    LayOut(*this);
}

void TImage::repaint()
{
    native().scaledStale = true; // the shown picture was composed again
    InvalidateRect(native().hwnd, nullptr, FALSE);
}
