// The Win32 side of what every control has: its native child window, place, font, colours
// and hint, and what the layer's files share (classes, fonts, colours, the message pump).

#include "controls/timage.h"
#include "controls/win32/native_win32.h"
#include "platform/win32_files.h"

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
        WNDCLASSEXW form{};
        form.cbSize = sizeof form;
        form.lpfnWndProc = FormProcedure;
        form.hInstance = Instance();
        form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The program's icon (resource 1), in the sizes of the caption and of the task bar.
        const auto icon = [](int size) {
            return static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                 GetSystemMetrics(size), GetSystemMetrics(size),
                                                 LR_DEFAULTCOLOR));
        };
        form.hIcon = icon(SM_CXICON);
        form.hIconSm = icon(SM_CXSMICON);
        form.lpszClassName = FormClass;
        RegisterClassExW(&form);
        WNDCLASSEXW image{};
        image.cbSize = sizeof image;
        image.lpfnWndProc = ImageProcedure;
        image.hInstance = Instance();
        image.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        image.lpszClassName = ImageClass;
        RegisterClassExW(&image);
        WNDCLASSEXW hidden{};
        hidden.cbSize = sizeof hidden;
        hidden.lpfnWndProc = hiddenProcedure;
        hidden.hInstance = Instance();
        hidden.lpszClassName = HiddenClass;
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

HFONT MakeFont(const TFontSpec &spec, int width)
{
    // "MS Sans Serif" is a raster face on Windows, which cannot be drawn narrower: a narrowed
    // font takes its outline twin.
    const wchar_t *face = width > 0 ? L"Microsoft Sans Serif" : L"MS Sans Serif";
    return CreateFontW(-spec.pixelHeight, width, 0, 0, spec.bold ? FW_BOLD : FW_NORMAL, FALSE,
                       FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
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
    native.hwnd = CreateWindowExW(
        exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, native.place.left,
        native.place.top, native.place.width, native.place.height, form.hwnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
    SetPropW(native.hwnd, ControlProperty, &native);
    SendMessageW(native.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form.font), FALSE);
    return native.hwnd;
}

void ApplyFont(TControl::Native &native, const TFontSpec &spec)
{
    native.fontSpec = spec;
    HFONT made = MakeFont(spec);
    SendMessageW(native.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
    // A narrowed font was made of the font replaced.
    for (HFONT *old : {&native.font, &native.narrowed}) {
        if (*old != nullptr)
            DeleteObject(*old);
        *old = nullptr;
    }
    native.font = made;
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

SIZE NarrowToFit(TControl::Native &native, const std::wstring &text, int room)
{
    if (native.narrowed != nullptr) {
        DeleteObject(native.narrowed);
        native.narrowed = nullptr;
    }
    SIZE size = TextSize(native.hwnd, native.font, text);
    if (room > 0 && size.cx > room) {
        // From the average character width that would fit, narrower until the text fits.
        HDC dc = GetDC(native.hwnd);
        HGDIOBJ old = SelectObject(dc, native.font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(native.hwnd, dc);
        for (int width = std::max(1, int(metrics.tmAveCharWidth * room / size.cx));; --width) {
            HFONT narrower = MakeFont(native.fontSpec, width);
            const SIZE narrowerSize = TextSize(native.hwnd, narrower, text);
            if (narrowerSize.cx <= room || width == 1) {
                native.narrowed = narrower;
                size = narrowerSize;
                break;
            }
            DeleteObject(narrower);
        }
    }
    SendMessageW(
        native.hwnd, WM_SETFONT,
        reinterpret_cast<WPARAM>(native.narrowed != nullptr ? native.narrowed : native.font), TRUE);
    return size;
}

COLORREF TextColourOf(const TControl::Native &native)
{
    return ColourRef(native.ownColours ? native.control->TextColour()
                                       : native.control->Form().native().text);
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

TControl::TControl(TForm &form, std::string name)
    : form_(form)
    , name_(std::move(name))
    , native_(std::make_unique<Native>())
{
    form_.adopt(this);
}

TControl::~TControl()
{
    form_.release(this);
}

void TControl::attach(std::unique_ptr<Native> native)
{
    native_ = std::move(native);
}

TRect TControl::Bounds() const
{
    RECT rect{};
    GetWindowRect(native_->hwnd, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(native_->hwnd), reinterpret_cast<POINT *>(&rect), 2);
    // A drop-down list's field is as high as the system makes it; its place is what it takes.
    const int height = native_->listHeight > 0 ? native_->place.height : rect.bottom - rect.top;
    return {rect.left, rect.top, rect.right - rect.left, height};
}

void TControl::SetBounds(TRect place)
{
    native_->place = place;
    SetWindowPos(native_->hwnd, nullptr, place.left, place.top, place.width,
                 place.height + native_->listHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // A stretched picture is shown at the new size.
    if (auto *image = dynamic_cast<TImage *>(this); image != nullptr && image->Stretch)
        image->Invalidate();
}

bool TControl::Enabled() const
{
    return IsWindowEnabled(native_->hwnd) != FALSE;
}

void TControl::SetEnabled(bool enabled)
{
    EnableWindow(native_->hwnd, enabled ? TRUE : FALSE);
}

void TControl::SetFocus()
{
    ::SetFocus(native_->hwnd);
}

bool TControl::Focused() const
{
    return GetFocus() == native_->hwnd;
}

void TControl::SetFont(TFontSpec font)
{
    ApplyFont(*native_, font);
}

void TControl::SetColours(TColor text, std::optional<TColor> background)
{
    text_ = text;
    background_ = background;
    native_->ownColours = true;
    if (native_->brush != nullptr)
        DeleteObject(native_->brush);
    native_->brush = background ? CreateSolidBrush(ColourRef(*background)) : nullptr;
    InvalidateRect(native_->hwnd, nullptr, TRUE);
}

void TControl::SetHint(const std::string &hint)
{
    hint_ = hint;
    TForm::Native &form = form_.native();
    if (form.tooltip == nullptr) {
        form.tooltip =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, form.hwnd, nullptr, Instance(), nullptr);
        SendMessageW(form.tooltip, TTM_SETMAXTIPWIDTH, 0, 600);
    }
    std::wstring text = WideOf(hint);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = form.hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(native_->hwnd);
    tool.lpszText = text.data();
    SendMessageW(form.tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (!hint.empty())
        SendMessageW(form.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void *TControl::NativeHandle() const
{
    return native_->hwnd;
}
