#pragma once

#include <array>

/// Turns a request to stop into a note that the program reads between files: SIGINT, SIGTERM
/// and SIGHUP on Linux; Ctrl+C, Ctrl+Break and closing the console (or logging off, shutting
/// down) on Windows. The handler only notes the request. On Linux a blocking write to a FIFO or
/// a device is interrupted by the signal and then fails, so that a stop never waits for a reader.
void CatchStopSignals();

/// Makes a write past the file size limit, or into a pipe that nobody reads, fail with an error
/// that the program reports, instead of ending the program (Linux; nothing to do on Windows).
void IgnoreWriteSignals();

/// The signal that asked the program to stop, or 0. On Windows: SIGINT for Ctrl+C, SIGBREAK for
/// Ctrl+Break and SIGTERM for a console that is closed.
int StopSignal();

/// The exit status of a program stopped by signal: 128 + its number.
int StopExitStatus(int signal);

/// The request by its name, as messages give it: "SIGINT", or "Ctrl+C" on Windows.
const char *StopName(int signal);

/// The end of the help text's exit statuses: what each stop exits with, ending in a line end.
const char *StopStatusText();

// What each system's side gives.

/// A request to stop that the system can make, and its name in messages.
struct StopRequest
{
    int signal;
    const char *name;
};

/// The system's requests; a signal not among them is named as the last.
extern const std::array<StopRequest, 3> StopRequests;

/// Notes a request to stop; the first one noted stays. Safe in a signal handler.
void NoteStopRequest(int signal);
