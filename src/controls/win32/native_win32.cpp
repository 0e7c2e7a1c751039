// What the Win32 files of the control layer share: the window classes, fonts and colours,
// a control's child window and its layout, the modal count and the hidden windows.

#include "controls/win32/native_win32.h"

#include <algorithm>
#include <commctrl.h>

namespace Win32Controls {

const wchar_t FormClass[] = L"TrelkForm";
const wchar_t ImageClass[] = L"TrelkImage";
const wchar_t HiddenClass[] = L"TrelkHidden";

namespace {

const wchar_t ControlProperty[] = L"TrelkControl";
const wchar_t FormProperty[] = L"TrelkForm";
int modalCount = 0;

LRESULT CALLBACK hiddenProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The hidden windows keep a handler of their messages in their user data.
    auto *handler = reinterpret_cast<std::function<bool(UINT, WPARAM, LPARAM)> *>(
        GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (handler != nullptr && (*handler)(message, wParam, lParam))
        return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

HINSTANCE Instance()
{
    return GetModuleHandleW(nullptr);
}

void Start()
{
    static const bool started = [] {
        INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX),
                                    ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&common);
        const auto windowClass = [](const wchar_t *name, WNDPROC procedure) {
            WNDCLASSEXW made{};
            made.cbSize = sizeof made;
            made.lpfnWndProc = procedure;
            made.hInstance = Instance();
            made.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            made.lpszClassName = name;
            return made;
        };
        WNDCLASSEXW form = windowClass(FormClass, FormProcedure);
        // The program's icon (resource 1), in the sizes of the caption and of the task bar.
        const auto icon = [](int size) {
            return static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                 GetSystemMetrics(size), GetSystemMetrics(size),
                                                 LR_DEFAULTCOLOR));
        };
        form.hIcon = icon(SM_CXICON);
        form.hIconSm = icon(SM_CXSMICON);
        RegisterClassExW(&form);
        const WNDCLASSEXW image = windowClass(ImageClass, ImageProcedure);
        RegisterClassExW(&image);
        // The hidden windows take no pointer: the arrow does them no harm.
        const WNDCLASSEXW hidden = windowClass(HiddenClass, hiddenProcedure);
        RegisterClassExW(&hidden);
        return true;
    }();
    (void)started;
}

COLORREF ColourRef(TColor colour)
{
    // A colour value has red in its low byte, as COLORREF has.
    return static_cast<COLORREF>(ColorToRGB(colour));
}

HFONT MakeFont(const TFontSpec &spec, int dpi, int width)
{
    // "MS Sans Serif" is a raster face on Windows, drawn at 96 dpi in its own sizes only, and
    // cannot be drawn narrower: a narrowed font, or one for a denser screen, takes its
    // outline twin.
    const wchar_t *face = width > 0 || dpi != 96 ? L"Microsoft Sans Serif" : L"MS Sans Serif";
    return CreateFontW(-MulDiv(spec.pixelHeight, dpi, 96), width, 0, 0,
                       spec.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, face);
}

namespace {

/// A function of user32 that older systems lack; null there.
template<class Function>
Function userFunction(const char *name)
{
    // Through the plain function pointer type, which any function pointer converts to.
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

} // namespace

int DpiOf(HWND hwnd)
{
    using GetDpiForWindow = UINT(WINAPI *)(HWND);
    static const auto forWindow = userFunction<GetDpiForWindow>("GetDpiForWindow");
    if (forWindow != nullptr) {
        if (const UINT dpi = forWindow(hwnd); dpi > 0)
            return static_cast<int>(dpi);
    }
    HDC dc = GetDC(hwnd);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(hwnd, dc);
    return dpi > 0 ? dpi : 96;
}

SIZE FrameSize(int width, int height, DWORD style, DWORD exStyle, int dpi)
{
    using AdjustForDpi = BOOL(WINAPI *)(RECT *, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = userFunction<AdjustForDpi>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, width, height};
    if (adjustForDpi != nullptr)
        adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
    else
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

TControl::Native *ControlOf(HWND hwnd)
{
    return hwnd == nullptr ? nullptr
                           : static_cast<TControl::Native *>(GetPropW(hwnd, ControlProperty));
}

TForm::Native *FormOf(HWND hwnd)
{
    return hwnd == nullptr ? nullptr : static_cast<TForm::Native *>(GetPropW(hwnd, FormProperty));
}

void MarkForm(TForm::Native &native)
{
    SetPropW(native.hwnd, FormProperty, &native);
}

void UnmarkForm(HWND hwnd)
{
    RemovePropW(hwnd, FormProperty);
}

HWND MakeChild(TControl &control, const wchar_t *windowClass, DWORD style, DWORD exStyle,
               const std::wstring &text)
{
    Start();
    TForm::Native &form = control.Form().native();
    TControl::Native &native = control.native();
    native.control = &control;
    const int id = form.nextId++;
    // Placed by LayOut.
    native.hwnd = CreateWindowExW(
        exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, form.hwnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
    SetPropW(native.hwnd, ControlProperty, &native);
    SendMessageW(native.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form.font), FALSE);
    return native.hwnd;
}

namespace {

void setWindowPlace(TControl &control)
{
    const TControl::Native &native = control.native();
    const TForm::Native &form = control.Form().native();
    const TRect &place = control.Place();
    SetWindowPos(native.hwnd, nullptr, Scaled(form, place.left), Scaled(form, place.top),
                 Scaled(form, place.width), Scaled(form, place.height + native.listHeight),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

void PlaceWindow(TControl &control)
{
    setWindowPlace(control);
    if (control.native().fit)
        control.native().fit();
}

void LayOut(TControl &control)
{
    TControl::Native &native = control.native();
    const TForm::Native &form = control.Form().native();
    setWindowPlace(control);
    // The window takes the new font before the old ones go; a narrowed font was made of the
    // font replaced.
    const HFONT replaced[] = {native.font, native.narrowed};
    native.font = control.Font() ? MakeFont(*control.Font(), form.dpi) : nullptr;
    native.narrowed = nullptr;
    SendMessageW(native.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(control)), TRUE);
    for (HFONT old : replaced) {
        if (old != nullptr)
            DeleteObject(old);
    }
    if (native.fit)
        native.fit();
}

HFONT FontOf(const TControl &control)
{
    const TControl::Native &native = control.native();
    return native.narrowed != nullptr ? native.narrowed
           : native.font != nullptr   ? native.font
                                      : control.Form().native().font;
}

SIZE TextSize(HWND hwnd, HFONT font, const std::wstring &text, int wrapWidth)
{
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    RECT rect{0, 0, wrapWidth, 0};
    const UINT format = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS |
                        (wrapWidth > 0 ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE);
    // An empty text is as high as a line.
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &rect, format);
    if (text.empty())
        rect.right = rect.left;
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

SIZE NarrowToFit(TControl &control, const std::wstring &text, int room)
{
    TControl::Native &native = control.native();
    const int dpi = control.Form().native().dpi;
    room = MulDiv(room, dpi, 96);
    // The window keeps the narrowed font it has until it takes the next.
    const HFONT replaced = native.narrowed;
    native.narrowed = nullptr;
    HFONT font = FontOf(control);
    SIZE size = TextSize(native.hwnd, font, text);
    if (room > 0 && size.cx > room) {
        // From the average character width that would fit, narrower until the text fits.
        HDC dc = GetDC(native.hwnd);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(native.hwnd, dc);
        const TFontSpec spec = control.Font().value_or(control.Form().Font());
        for (int width = std::max(1, int(metrics.tmAveCharWidth * room / size.cx));; --width) {
            HFONT narrower = MakeFont(spec, dpi, width);
            const SIZE narrowerSize = TextSize(native.hwnd, narrower, text);
            if (narrowerSize.cx <= room || width == 1) {
                native.narrowed = narrower;
                size = narrowerSize;
                break;
            }
            DeleteObject(narrower);
        }
    }
    SendMessageW(native.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(control)), TRUE);
    if (replaced != nullptr)
        DeleteObject(replaced);
    return size;
}

std::wstring WindowText(HWND hwnd)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    const int length = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return text;
}

ModalScope::ModalScope()
{
    ++modalCount;
}

ModalScope::~ModalScope()
{
    --modalCount;
}

int ModalCount()
{
    return modalCount;
}

HWND MakeHiddenWindow(std::function<bool(UINT, WPARAM, LPARAM)> *handler)
{
    Start();
    HWND hwnd = CreateWindowExW(0, HiddenClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                Instance(), nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handler));
    return hwnd;
}

} // namespace Win32Controls

using namespace Win32Controls;

TControl::Native::~Native()
{
    if (hwnd != nullptr) {
        RemovePropW(hwnd, ControlProperty);
        DestroyWindow(hwnd);
    }
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(font), static_cast<HGDIOBJ>(narrowed),
                           static_cast<HGDIOBJ>(brush)}) {
        if (object != nullptr)
            DeleteObject(object);
    }
}
