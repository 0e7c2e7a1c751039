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
void fitToCaption(TControl::Native &native, const std::wstring &caption)
{
    const SIZE size =
        TextSize(native.hwnd, native.narrowed != nullptr ? native.narrowed : native.font, caption);
    SetWindowPos(native.hwnd, nullptr, native.place.left, native.place.top, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(native.hwnd, nullptr, TRUE);
}

/// A push button: its frame, its bold caption in its colour and the focus ring.
void drawButton(const TControl &button, const std::wstring &caption, const DRAWITEMSTRUCT &item)
{
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    DrawFrameControl(dc, &rect, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    if (button.Background()) {
        RECT inside = rect;
        InflateRect(&inside, -2, -2);
        HBRUSH brush = CreateSolidBrush(ColourRef(*button.Background()));
        FillRect(dc, &inside, brush);
        DeleteObject(brush);
    }
    SetBkMode(dc, TRANSPARENT);
    // A button without colours of its own has the system's button text, not the form's.
    SetTextColor(dc, disabled                     ? GetSysColor(COLOR_GRAYTEXT)
                     : button.native().ownColours ? ColourRef(button.TextColour())
                                                  : GetSysColor(COLOR_BTNTEXT));
    const TControl::Native &native = button.native();
    HGDIOBJ old = SelectObject(dc, native.narrowed != nullptr ? native.narrowed : native.font);
    RECT textRect = rect;
    if (pushed)
        OffsetRect(&textRect, 1, 1);
    DrawTextW(dc, caption.c_str(), -1, &textRect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    if ((item.itemState & ODS_FOCUS) != 0) {
        RECT ring = rect;
        InflateRect(&ring, -3, -3);
        const std::optional<TColor> colour = button.Form().native().focusRing;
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

TLabel::TLabel(TForm &form, std::string name, std::string caption, TRect place, TFontSpec font,
               bool autoSize)
    : TControl(form, std::move(name))
    , caption_(std::move(caption))
    , autoSize_(autoSize)
    , place_(place)
{
    native().place = place;
    native().autoSize = autoSize;
    const DWORD style = SS_NOTIFY | SS_NOPREFIX | (autoSize ? SS_LEFTNOWORDWRAP : SS_LEFT);
    MakeChild(*this, L"STATIC", style, 0, WideOf(caption_));
    ApplyFont(native(), font);
    // A caption wider than the place is drawn in a narrower font, which later captions keep.
    if (autoSize_) {
        NarrowToFit(native(), WideOf(caption_), place.width);
        fitToCaption(native(), WideOf(caption_));
    }
}

void TLabel::SetCaption(const std::string &caption)
{
    caption_ = caption;
    const std::wstring wide = WideOf(caption);
    SetWindowTextW(native().hwnd, wide.c_str());
    if (autoSize_)
        fitToCaption(native(), wide);
}

bool TLabel::fits(const std::string &shown)
{
    const std::wstring wide = WideOf(shown);
    HWND hwnd = native().hwnd;
    SetWindowTextW(hwnd, wide.c_str());
    // At least one line fits a label, however low it is.
    const int room = std::max(place_.height, int(TextSize(hwnd, native().font, L"X").cy));
    return TextSize(hwnd, native().font, wide, std::max(1, place_.width)).cy <= room;
}

void TLabel::SetSelectable(bool)
{
    // A STATIC window has no selection: on Windows a caption cannot be selected.
}

TEdit::TEdit(TForm &form, std::string name, TRect place)
    : TControl(form, std::move(name))
{
    native().place = place;
    MakeChild(*this, L"EDIT", ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, L"");
    ApplyFont(native(), TFontSpec{11, false});
    SetColours(clBlack, clWhite);
    native().enter = [this] {
        if (OnReturn)
            OnReturn();
        return true;
    };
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

TButton::TButton(TForm &form, std::string name, std::string caption, TRect place, TFontSpec font)
    : TControl(form, std::move(name))
    , caption_(std::move(caption))
{
    native().place = place;
    MakeChild(*this, L"BUTTON", BS_OWNERDRAW, 0, WideOf(caption_));
    ApplyFont(native(), font);
    // Within its frame: 4 pixels a side.
    NarrowToFit(native(), WideOf(caption_), place.width - 8);
    native().command = [this](WORD code) {
        if (code == BN_CLICKED)
            Click();
    };
    native().enter = [this] {
        Click();
        return true;
    };
    native().draw = [this, wide = WideOf(caption_)](const DRAWITEMSTRUCT &item) {
        drawButton(*this, wide, item);
    };
}

TCheckBox::TCheckBox(TForm &form, std::string name, std::string caption, TRect place,
                     TFontSpec font)
    : TControl(form, std::move(name))
    , caption_(std::move(caption))
{
    native().place = place;
    HWND hwnd = MakeChild(*this, L"BUTTON", BS_AUTOCHECKBOX, 0, WideOf(caption_));
    // A themed check box draws its caption in the theme's colour; the classic one takes ours.
    SetWindowTheme(hwnd, L"", L"");
    ApplyFont(native(), font);
    // The box and its spacing take about 24 pixels of the room.
    if (!caption_.empty())
        NarrowToFit(native(), WideOf(caption_), place.width - 24);
    native().command = [this](WORD code) {
        // The box has turned already: the change, then the click, as Click() has them.
        if (code != BN_CLICKED)
            return;
        if (OnChange)
            OnChange();
        if (OnClick)
            OnClick();
    };
}

bool TCheckBox::Checked() const
{
    return SendMessageW(native().hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TCheckBox::SetChecked(bool checked)
{
    if (checked == Checked())
        return;
    SendMessageW(native().hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (OnChange)
        OnChange();
}
