#pragma once

// What the tests of the Win32 windows share: running the message loop for a while and reading
// back what a window shows on the screen.

#include "controls/control.h"
#include "controls/tform.h"
#include "controls/win32/native_win32.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <shellapi.h>
#include <shlobj.h>
#include <string>
#include <vector>
#include <windows.h>

/// The window of a control or a form.
inline HWND HwndOf(const TControl &control)
{
    return static_cast<HWND>(control.NativeHandle());
}
inline HWND HwndOf(const TForm &form)
{
    return static_cast<HWND>(form.NativeHandle());
}

/// Drops the file `name` on window at (x, y) of its client area, as the shell hands it over:
/// DROPFILES and the name.
inline void DropFile(HWND window, const std::wstring &name, POINT at)
{
    const std::size_t bytes = sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto *drop = static_cast<DROPFILES *>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = at;
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char *>(drop) + sizeof(DROPFILES), name.c_str(),
                name.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

/// Runs the messages that are waiting, as the program's loop does.
inline void Pump()
{
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!Win32Controls::PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

/// Runs messages until done() holds, at most for milliseconds; whether it held.
inline bool PumpUntil(const std::function<bool()> &done, int milliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        Pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    Pump();
    return done();
}

/// A key pressed and let go on the window with the focus, as the keyboard sends it.
inline void Press(WORD key, bool control = false)
{
    std::vector<INPUT> inputs;
    const auto add = [&](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    if (control)
        add(VK_CONTROL, false);
    add(key, false);
    add(key, true);
    if (control)
        add(VK_CONTROL, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Pump();
}

/// The pixels that a window shows, as 0xFFRRGGBB words, read from its device context once it
/// has painted.
inline std::vector<std::uint32_t> ScreenPixels(HWND hwnd, int width, int height)
{
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    HDC source = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    GdiFlush();
    const auto *first = static_cast<const std::uint32_t *>(bits);
    std::vector<std::uint32_t> pixels(first, first + std::ptrdiff_t(width) * height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, source);
    for (std::uint32_t &pixel : pixels)
        pixel |= 0xFF000000u;
    return pixels;
}
