/*
 * Installs one handler for the signals in StopRequests, which hands the signal's number to
 * NoteStopRequest, and has the write signals ignored so that the write call itself fails.
 */
#include "platform/stop_signals.h"

#include <csignal>

const std::array<StopRequest, 3> StopRequests{
    {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}};

namespace {

extern "C" void noteStop(int signal)
{
    NoteStopRequest(signal);
}

} // namespace

void CatchStopSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocking write returns and sees the request
    for (const StopRequest &request : StopRequests)
        sigaction(request.signal, &action, nullptr);
}

void IgnoreWriteSignals()
{
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

// Each status is StopExitStatus of its signal: SIGINT is 2, giving 130.
const char *StopStatusText()
{
    return "130 stopped by SIGINT; 143 stopped by SIGTERM; 129 stopped by\nSIGHUP.\n";
}
