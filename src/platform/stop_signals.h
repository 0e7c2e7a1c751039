#pragma once

/// Turns a request to stop into a note that the program reads between files: SIGINT, SIGTERM
/// and SIGHUP on Linux; Ctrl+C, Ctrl+Break and closing the console (or logging off, shutting
/// down) on Windows. The handler only notes the request. On Linux a blocking write to a FIFO or
/// a device is interrupted by the signal and then fails, so that a stop never waits for a reader.
void CatchStopSignals();

/// The signal that asked the program to stop, or 0. On Windows: SIGINT for Ctrl+C, SIGBREAK for
/// Ctrl+Break and SIGTERM for a console that is closed.
int StopSignal();

/// The exit status of a program stopped by signal: 128 + its number.
int StopExitStatus(int signal);

/// The request by its name, as messages give it: "SIGINT", or "Ctrl+C" on Windows.
const char *StopName(int signal);

/// The end of the help text's exit statuses: what each stop exits with, ending in a line end.
const char *StopStatusText();
