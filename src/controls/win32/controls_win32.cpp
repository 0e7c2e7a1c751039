// The plain controls as native windows: STATIC for labels, EDIT, owner-drawn push buttons
// (a bold caption in any colour) and check boxes.

#include "controls/controls.h"
#include "controls/win32/native_win32.h"
#include "platform/win32_files.h"

#include <algorithm>
#include <uxtheme.h>

using namespace Win32Controls;

namespace {

/// Gives a label that sizes itself the size of its caption at the top left of its place.
void fitToCaption(TLabel &label)
{
    HWND hwnd = label.native().hwnd;
    const SIZE size = TextSize(hwnd, FontOf(label), WideOf(label.Caption()));
    SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

/// A push button: its frame, its bold caption in its colour and the focus ring.
void drawButton(const TControl &button, const std::wstring &caption, const DRAWITEMSTRUCT &item)
{
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const auto scaled = [&](int length) { return Scaled(button.Form().native(), length); };
    DrawFrameControl(dc, &rect, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    if (button.Background()) {
        RECT inside = rect;
        InflateRect(&inside, -scaled(2), -scaled(2));
        HBRUSH brush = CreateSolidBrush(ColourRef(*button.Background()));
        FillRect(dc, &inside, brush);
        DeleteObject(brush);
    }
    SetBkMode(dc, TRANSPARENT);
    // A button without colours of its own has the system's button text, not the form's.
    SetTextColor(dc, disabled              ? GetSysColor(COLOR_GRAYTEXT)
                     : button.OwnColours() ? ColourRef(button.TextColour())
                                           : GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = SelectObject(dc, FontOf(button));
    RECT textRect = rect;
    if (pushed)
        OffsetRect(&textRect, scaled(1), scaled(1));
    DrawTextW(dc, caption.c_str(), -1, &textRect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    if ((item.itemState & ODS_FOCUS) != 0) {
        RECT ring = rect;
        InflateRect(&ring, -scaled(3), -scaled(3));
        const std::optional<TColor> colour = button.Form().FocusRing();
        if (colour) {
            HBRUSH brush = CreateSolidBrush(ColourRef(*colour));
            FrameRect(dc, &ring, brush);
            DeleteObject(brush);
        } else {
            DrawFocusRect(dc, &ring);
        }
    }
}

} // namespace

void TLabel::create()
{
    const DWORD style = SS_NOTIFY | SS_NOPREFIX | (autoSize_ ? SS_LEFTNOWORDWRAP : SS_LEFT);
    MakeChild(*this, L"STATIC", style, 0, WideOf(caption_));
    // A caption wider than the place is drawn in a narrower font, which later captions keep.
    if (autoSize_) {
        native().fit = [this] {
            NarrowToFit(*this, WideOf(caption_), CaptionRoom());
            fitToCaption(*this);
        };
    }
    LayOut(*this);
}

void TLabel::showCaption()
{
    SetWindowTextW(native().hwnd, WideOf(caption_).c_str());
    if (autoSize_)
        fitToCaption(*this);
}

bool TLabel::fits(const std::string &shown)
{
    const std::wstring wide = WideOf(shown);
    HWND hwnd = native().hwnd;
    SetWindowTextW(hwnd, wide.c_str());
    // At least one line fits a label, however low it is.
    const TForm::Native &form = Form().native();
    const int width = Scaled(form, Place().width);
    const int height = Scaled(form, Place().height);
    const int room = std::max(height, int(TextSize(hwnd, FontOf(*this), L"X").cy));
    return TextSize(hwnd, FontOf(*this), wide, std::max(1, width)).cy <= room;
}

void TLabel::SetSelectable(bool)
{
    // A STATIC window has no selection: on Windows a caption cannot be selected.
}

void TEdit::create()
{
    MakeChild(*this, L"EDIT", ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, L"");
    native().enter = [this] {
        if (OnReturn)
            OnReturn();
        return true;
    };
    LayOut(*this);
}

std::string TEdit::Text() const
{
    const std::wstring shown = WindowText(native().hwnd);
    return shown == native().setWide ? native().setBytes : Utf8Of(shown);
}

void TEdit::SetText(const std::string &text)
{
    native().setBytes = text;
    native().setWide = WideOf(text);
    SetWindowTextW(native().hwnd, native().setWide.c_str());
}

void TButton::create()
{
    MakeChild(*this, L"BUTTON", BS_OWNERDRAW, 0, WideOf(caption_));
    native().fit = [this] { NarrowToFit(*this, WideOf(caption_), CaptionRoom()); };
    native().command = [this](WORD code) {
        if (code == BN_CLICKED)
            Click();
    };
    native().enter = [this] {
        Click();
        return true;
    };
    native().draw = [this](const DRAWITEMSTRUCT &item) {
        drawButton(*this, WideOf(caption_), item);
    };
    LayOut(*this);
}

void TButton::showCaption()
{
    HWND hwnd = native().hwnd;
    SetWindowTextW(hwnd, WideOf(caption_).c_str());
    native().fit();
    InvalidateRect(hwnd, nullptr, TRUE);
}

void TCheckBox::create()
{
    HWND hwnd = MakeChild(*this, L"BUTTON", BS_AUTOCHECKBOX, 0, WideOf(caption_));
    // A themed check box draws its caption in the theme's colour; the classic one takes ours.
    SetWindowTheme(hwnd, L"", L"");
    native().fit = [this] { NarrowToFit(*this, WideOf(caption_), CaptionRoom()); };
    native().command = [this](WORD code) {
        // The box has turned already.
        if (code == BN_CLICKED)
            UserClicked(SendMessageW(native().hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED);
    };
    LayOut(*this);
}

void TCheckBox::showChecked()
{
    SendMessageW(native().hwnd, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}
