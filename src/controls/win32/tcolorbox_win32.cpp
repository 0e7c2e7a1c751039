// The colour box as an owner-drawn drop-down list: each entry a swatch and its identifier.

#include "controls/tcolorbox.h"
#include "controls/win32/native_win32.h"
#include "platform/win32_files.h"

#include <algorithm>
#include <string>

using namespace Win32Controls;

namespace {

// Paints one entry, for the closed field and for a row of the open list alike. The colour and the
// name come from ColourEntries() by the item's index, so the list must keep the order of that
// table.
void drawEntry(const TColorBox &box, const DRAWITEMSTRUCT &item)
{
    const auto scaled = [&](int length) { return Scaled(box.Form().native(), length); };
    HDC dc = item.hDC;
    const RECT &rect = item.rcItem;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &rect, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const auto entries = ColourEntries();
    // With nothing selected the field is drawn with itemID -1, which as an unsigned value is
    // beyond every index: only the background is painted.
    if (item.itemID >= entries.size())
        return;
    const ColourEntry &entry = entries[item.itemID];
    // At 144 dpi the 2 and 18 become 3 and 27 pixels, and the text's 22 becomes 33.
    RECT swatch{rect.left + scaled(2), rect.top + scaled(2), rect.left + scaled(18),
                rect.bottom - scaled(2)};
    HBRUSH fill = CreateSolidBrush(ColourRef(entry.colour));
    FillRect(dc, &swatch, fill);
    DeleteObject(fill);
    FrameRect(dc, &swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(dc, FontOf(box));
    const std::wstring name = WideOf(std::string(entry.name));
    RECT text{rect.left + scaled(22), rect.top, rect.right, rect.bottom};
    DrawTextW(dc, name.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_COMBOBOXEDIT) == 0)
        DrawFocusRect(dc, &rect);
}

} // namespace

void TColorBox::create()
{
    HWND hwnd =
        MakeChild(*this, L"COMBOBOX",
                  CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL, 0, L"");
    for (const ColourEntry &entry : ColourEntries()) {
        const std::wstring text = WideOf(std::string(entry.name));
        // Without CBS_SORT each string is appended, so a list index is also the index into
        // ColourEntries() that drawEntry uses.
        SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // Room for 20 entries in the dropped list.
    native().listHeight = 20 * Place().height;
    // Run by LayOut and PlaceWindow after the window has its place. A place 21 high gives 15,
    // which is 23 pixels at 144 dpi; places under 18 are held at 12.
    native().fit = [this] {
        // The field's height without its frame (6 pixels); the list's entries as high.
        const int itemHeight = Scaled(Form().native(), std::max(12, Place().height - 6));
        // Index -1 sets the selection field; index 0 sets all rows of the list, as they share one
        // height.
        SendMessageW(native().hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight);
        SendMessageW(native().hwnd, CB_SETITEMHEIGHT, 0, itemHeight);
    };
    native().draw = [this](const DRAWITEMSTRUCT &item) { drawEntry(*this, item); };
    native().command = [this](WORD code) {
        if (code != CBN_SELCHANGE)
            return;
        const auto index = SendMessageW(native().hwnd, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected.
        if (index >= 0)
            UserSelected(static_cast<int>(index));
    };
    // Comes last, because it reads listHeight and calls fit.
    LayOut(*this);
}

void TColorBox::show(int index)
{
    // CB_SETCURSEL sends no CBN_SELCHANGE, so a selection set here does not come back through
    // UserSelected. An index of -1 clears the field.
    SendMessageW(native().hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
