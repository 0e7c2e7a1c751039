// What every control has, as a native child window: its place, font, colours and hint.

#include "controls/win32/native_win32.h"
#include "platform/win32_files.h"

#include <commctrl.h>

using namespace Win32Controls;

TControl::Native *TControl::newNative()
{
    return new Native;
}

void TControl::NativeDeleter::operator()(Native *native) const
{
    delete native;
}

void *TControl::NativeHandle() const
{
    return native_->hwnd;
}

TRect TControl::Bounds() const
{
    RECT rect{};
    GetWindowRect(native_->hwnd, &rect);
    // GetWindowRect answers in screen coordinates; both corners are converted to the parent's
    // client area in one call, as two points.
    MapWindowPoints(HWND_DESKTOP, GetParent(native_->hwnd), reinterpret_cast<POINT *>(&rect), 2);
    const TForm::Native &form = form_.native();
    // A drop-down list's field is as high as the system makes it; its place is what it takes.
    const int height =
        native_->listHeight > 0 ? place_.height : Unscaled(form, rect.bottom - rect.top);
    return {Unscaled(form, rect.left), Unscaled(form, rect.top),
            Unscaled(form, rect.right - rect.left), height};
}

void TControl::showBounds()
{
    PlaceWindow(*this);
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

void TControl::showFont()
{
    LayOut(*this);
}

void TControl::showColours()
{
    // The old brush is freed before it is replaced, or each change of colour would leak a GDI
    // object. Without a background of its own the control holds no brush.
    if (native_->brush != nullptr)
        DeleteObject(native_->brush);
    native_->brush = background_ ? CreateSolidBrush(ColourRef(*background_)) : nullptr;
    InvalidateRect(native_->hwnd, nullptr, TRUE);
}

void TControl::showHint()
{
    TForm::Native &form = form_.native();
    // All controls of a form share one tooltip window, made when the first hint is shown.
    if (form.tooltip == nullptr) {
        form.tooltip =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, form.hwnd, nullptr, Instance(), nullptr);
        // Setting a maximum width also allows several lines, so a long hint wraps at 600 pixels.
        SendMessageW(form.tooltip, TTM_SETMAXTIPWIDTH, 0, 600);
    }
    std::wstring text = WideOf(hint_);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tool is identified by the control's window, and the tooltip subclasses that window to
    // see its mouse messages, so nobody has to relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = form.hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(native_->hwnd);
    tool.lpszText = text.data();
    // Removing first keeps the control from being registered twice when its hint changes; an empty
    // hint just leaves it without a tool.
    SendMessageW(form.tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (!hint_.empty())
        SendMessageW(form.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}
