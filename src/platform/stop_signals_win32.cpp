#include "platform/stop_signals.h"
#include "platform/win32_files.h"

#include <csignal>

const std::array<StopRequest, 3> StopRequests{
    {{SIGINT, "Ctrl+C"}, {SIGBREAK, "Ctrl+Break"}, {SIGTERM, "closing the console"}}};

namespace {

/// Runs on a thread of its own that the system starts. Ctrl+C and Ctrl+Break are only noted;
/// when the console closes (or the user logs off, or the system shuts down) the process ends
/// as soon as this returns, so it waits while the program finishes its file and cleans up.
BOOL WINAPI noteStop(DWORD event)
{
    int signal = SIGTERM;
    if (event == CTRL_C_EVENT)
        signal = SIGINT;
    else if (event == CTRL_BREAK_EVENT)
        signal = SIGBREAK;
    NoteStopRequest(signal);
    if (signal == SIGTERM)
        Sleep(4000); // the system allows about five seconds
    return TRUE;
}

} // namespace

void CatchStopSignals()
{
    SetConsoleCtrlHandler(noteStop, TRUE);
}

void IgnoreWriteSignals() {}

const char *StopStatusText()
{
    return "130 stopped by Ctrl+C; 149 stopped by Ctrl+Break;\n143 stopped by closing the "
           "console.\n";
}
