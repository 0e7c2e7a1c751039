// The program's side on Windows: the message loop, posted actions, the error boxes
// (MessageBoxW), the program's file and the system's store of settings, the registry.

#include "controls/application.h"
#include "controls/settings.h"
#include "controls/win32/native_win32.h"
#include "core/message_dlg.h"
#include "platform/win32_files.h"

#include <cstring>
#include <deque>
#include <memory>

using namespace Win32Controls;

namespace {

const wchar_t SettingsKey[] = L"Software\\trelk-converter\\trelk-converter";
constexpr UINT PostedMessage = WM_APP + 1;

TColor systemColour(int index)
{
    return static_cast<TColor>(GetSysColor(index));
}

/// The hidden window that runs the posted actions, one per message.
struct Poster
{
    Poster()
        : handler([this](UINT message, WPARAM, LPARAM) {
            if (message != PostedMessage)
                return false;
            if (actions.empty())
                return true;
            // The action leaves the queue before it runs, so one that posts another, or runs a
            // message loop of its own, neither runs twice nor loses its place in memory.
            const std::function<void()> action = std::move(actions.front());
            actions.pop_front();
            action();
            return true;
        })
        , window(MakeHiddenWindow(&handler))
    {}

    // Declared before window: members are initialised in this order, and the window is given the
    // handler's address.
    std::function<bool(UINT, WPARAM, LPARAM)> handler;
    HWND window;
    std::deque<std::function<void()>> actions;
};

/// Made by the first Post, until Shutdown.
std::unique_ptr<Poster> poster;

} // namespace

namespace Application {

void Initialize(int &, char **)
{
    Start();
    SetSystemColourResolver(systemColour);
}

void Shutdown()
{
    // Actions posted but not run go with the window that would have run them.
    poster.reset();
}

void InstallMessageBoxes(TForm &owner)
{
    // The box stands over the owner while its window lives.
    SetMessageHandler(
        [window = static_cast<HWND>(owner.NativeHandle())](const MessageRequest &message) {
            ModalScope modal;
            const MessageContext &context = message.context;
            // Path and reason are joined by a colon only when both are there: "a.fnt" and "no
            // access" give "a.fnt: no access". Either one alone stands by itself, and with neither
            // the box shows just the text.
            std::string detail = context.path;
            if (!context.path.empty() && !context.reason.empty())
                detail += ": ";
            detail += context.reason;
            const std::string text = detail.empty() ? message.text : message.text + "\n\n" + detail;
            MessageBoxW(IsWindow(window) ? window : nullptr, WideOf(text).c_str(), L"Error",
                        MB_OK | MB_ICONERROR);
        });
}

int Run(TForm &main)
{
    if (!main.Showing())
        main.Show();
    MSG message{};
    BOOL got = 0;
    // GetMessageW returns 0 for WM_QUIT but -1 for an error, so a plain test for non-zero would
    // keep looping on a failure.
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (!PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // After WM_QUIT, wParam holds the exit code that was given to PostQuitMessage.
    return got < 0 ? 1 : static_cast<int>(message.wParam);
}

void Post(std::function<void()> action)
{
    // A window's messages arrive on the thread that made it, so the actions run on the thread of
    // the first Post. The queue has no lock, so later calls belong on that thread too.
    if (!poster)
        poster = std::make_unique<Poster>();
    // Queued before its message is sent; with one message for each action, they run in the order
    // they were posted.
    poster->actions.push_back(std::move(action));
    PostMessageW(poster->window, PostedMessage, 0, 0);
}

bool ModalShown()
{
    return ModalCount() > 0;
}

void CopyText(const std::string &text)
{
    const std::wstring wide = WideOf(text);
    // The clipboard's text format needs the terminating null, so "abc" takes 8 bytes.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    // SetClipboardData requires movable memory.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr)
        return;
    std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
    GlobalUnlock(memory);
    // The clipboard takes the memory once it has the text; else it stays ours.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        if (SetClipboardData(CF_UNICODETEXT, memory) != nullptr)
            memory = nullptr;
        CloseClipboard();
    }
    if (memory != nullptr)
        GlobalFree(memory);
}

std::string ExeName()
{
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A path that does not fit is cut off and the full buffer size returned, so only a smaller
        // length means a complete path. Otherwise the buffer doubles, from 260 to 520 characters
        // and on. A failed call returns 0 and so gives an empty name.
        if (length < path.size()) {
            path.resize(length);
            return Utf8Of(path);
        }
        path.resize(path.size() * 2);
    }
}

} // namespace Application

std::optional<std::string> ReadSystemSetting(const std::string &key)
{
    const std::wstring name = WideOf(key);
    DWORD bytes = 0;
    // The first call only asks for the size. A value that is not a plain string fails the type
    // filter and reads as missing.
    if (RegGetValueW(HKEY_CURRENT_USER, SettingsKey, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // One character more than the reported size: 8 bytes make a buffer of 5 characters.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    // The value may have gone or grown since its size was asked for; that too reads as missing.
    if (RegGetValueW(HKEY_CURRENT_USER, SettingsKey, name.c_str(), RRF_RT_REG_SZ, nullptr,
                     value.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // Cuts the terminating null and the spare characters, which would otherwise become part of the
    // returned string.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return Utf8Of(value);
}

std::string WriteSystemSetting(const std::string &key, const std::string &value)
{
    const std::wstring name = WideOf(key);
    const std::wstring data = WideOf(value);
    // Makes the key if it does not exist yet. The size is in bytes and counts the terminating
    // null.
    const LSTATUS status =
        RegSetKeyValueW(HKEY_CURRENT_USER, SettingsKey, name.c_str(), REG_SZ, data.c_str(),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    return status == ERROR_SUCCESS ? std::string() : ReasonOf(static_cast<DWORD>(status));
}
