#pragma once

/// Turns SIGINT, SIGTERM and SIGHUP into a request to stop: the handler only notes the signal,
/// and the program stops where it is safe to (between files). A blocking write to a FIFO or a
/// device is interrupted by the signal and then fails, so that a stop never waits for a reader.
void CatchStopSignals();

/// The signal that asked the program to stop, or 0.
int StopSignal();

/// The exit status of a program stopped by signal: 128 + its number.
int StopExitStatus(int signal);
