#include "platform/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void noteStop(int signal)
{
    if (requested == 0)
        requested = signal;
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
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int StopSignal()
{
    return requested;
}

int StopExitStatus(int signal)
{
    return 128 + signal;
}

const char *StopName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP";
    }
}

const char *StopStatusText()
{
    return "130 stopped by SIGINT; 143 stopped by SIGTERM; 129 stopped by\nSIGHUP.\n";
}
