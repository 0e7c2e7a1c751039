#include "platform/standard_streams.h"
#include "platform/utf8.h"
#include "platform/win32_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iterator>
#include <string>

void PrepareStandardStreams()
{
    // Bytes as they are: NAME.dat or a report on standard output must not get CR/LF, and the
    // messages end their lines as on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Names are UTF-8 inside the program and in its messages.
    SetConsoleOutputCP(CP_UTF8);
}

namespace {

/// Writes text to handle, whole; the system's reason where it cannot.
FileResult writeWhole(HANDLE handle, std::string_view text, const std::string &name)
{
    const char *next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        DWORD n = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 20));
        if (!WriteFile(handle, next, chunk, &n, nullptr))
            return Win32Failure(name, GetLastError());
        if (n == 0)
            return Failure(name, EIO);
        next += n;
        left -= n;
    }
    return {};
}

} // namespace

void WriteStandardError(std::string_view text)
{
    // Nowhere to report what cannot be written.
    writeWhole(GetStdHandle(STD_ERROR_HANDLE), WithSurrogatesSpelt(text), "standard error");
}

FileResult WriteStandardOutputNow(std::string_view text)
{
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return Failure("standard output", EBADF);
    return writeWhole(handle, text, "standard output");
}

bool StandardOutputIsTerminal()
{
    return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
}

FileResult CloseStandardOutput()
{
    // Written with WriteFile, which keeps nothing back: there is nothing left to close out.
    return {};
}

void AttachParentConsole()
{
    // Redirected streams (a pipe, a file) are kept; only a GUI program without any is attached.
    if (GetStdHandle(STD_OUTPUT_HANDLE) != nullptr || GetStdHandle(STD_ERROR_HANDLE) != nullptr)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    std::FILE *reopened = nullptr;
    _wfreopen_s(&reopened, L"CONOUT$", L"wb", stdout);
    _wfreopen_s(&reopened, L"CONOUT$", L"wb", stderr);
    SetConsoleOutputCP(CP_UTF8);
}

ConsoleState ProgramConsole()
{
    DWORD ids[2] = {};
    DWORD mode = 0;
    return {.processes = GetConsoleProcessList(ids, 2),
            .inputIsConsole = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0,
            .errorIsConsole = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0,
            .window = GetConsoleWindow() != nullptr};
}

void KeepOwnConsoleOpen(const ConsoleState &state)
{
    if (!ConsoleIsOwn(state))
        return;
    // The console itself: the program may have closed its standard streams by now.
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE output =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE) {
        // Keys pressed while the program ran do not close the window unread.
        FlushConsoleInputBuffer(input);
        const wchar_t prompt[] = L"\nPress Enter to close this window.";
        DWORD written = 0;
        WriteConsoleW(output, prompt, static_cast<DWORD>(std::size(prompt) - 1), &written, nullptr);
        wchar_t typed[64];
        DWORD count = 0;
        // A line ends with Enter; a longer one comes in pieces, the last ending with it.
        while (ReadConsoleW(input, typed, 64, &count, nullptr) && count > 0)
            if (typed[count - 1] == L'\n' || typed[count - 1] == L'\r')
                break;
    }
    if (input != INVALID_HANDLE_VALUE)
        CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE)
        CloseHandle(output);
}
