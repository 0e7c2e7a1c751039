// The spin button as an UPDOWN_CLASS control without a buddy: each arrow click is passed on
// as one step, and the native position never moves, so that no limit of its own stops it.

#include "controls/tupdown.h"
#include "controls/win32/native_win32.h"

#include <commctrl.h>

using namespace Win32Controls;

void TUpDown::create()
{
    HWND hwnd = MakeChild(*this, UPDOWN_CLASSW, 0, 0, L"");
    SendMessageW(hwnd, UDM_SETRANGE32, static_cast<WPARAM>(-1000), 1000);
    SendMessageW(hwnd, UDM_SETPOS32, 0, 0);
    UDACCEL once{0, 1};
    SendMessageW(hwnd, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&once));
    native().notify = [this](NMHDR *header) -> LRESULT {
        if (header->code != UDN_DELTAPOS)
            return 0;
        const auto *change = reinterpret_cast<NMUPDOWN *>(header);
        if (change->iDelta > 0)
            ClickUp();
        else if (change->iDelta < 0)
            ClickDown();
        return TRUE; // the native position stays
    };
    LayOut(*this);
}
