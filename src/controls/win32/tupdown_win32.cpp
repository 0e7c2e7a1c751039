// The spin button as an UPDOWN_CLASS control without a buddy: each arrow click is passed on
// as steps (one, more once an arrow is held a while, by the control's acceleration), and the
// native position never moves, so that no limit of its own stops it.

#include "controls/tupdown.h"
#include "controls/win32/native_win32.h"

#include <commctrl.h>
#include <vector>

using namespace Win32Controls;

void TUpDown::create()
{
    HWND hwnd = MakeChild(*this, UPDOWN_CLASSW, 0, 0, L"");
    SendMessageW(hwnd, UDM_SETRANGE32, static_cast<WPARAM>(-1000), 1000);
    SendMessageW(hwnd, UDM_SETPOS32, 0, 0);
    std::vector<UDACCEL> acceleration;
    for (const Acceleration &from : HeldAcceleration)
        acceleration.push_back(
            {static_cast<UINT>(from.milliseconds / 1000), static_cast<UINT>(from.steps)});
    SendMessageW(hwnd, UDM_SETACCEL, acceleration.size(),
                 reinterpret_cast<LPARAM>(acceleration.data()));
    native().notify = [this](NMHDR *header) -> LRESULT {
        if (header->code != UDN_DELTAPOS)
            return 0;
        StepBy(reinterpret_cast<NMUPDOWN *>(header)->iDelta);
        return TRUE; // the native position stays
    };
    LayOut(*this);
}
