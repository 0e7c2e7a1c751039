#include "platform/stop_signals.h"

#include <atomic>

namespace {

// Written from a signal handler (Linux) or from a thread that the system starts (Windows).
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

} // namespace

void NoteStopRequest(int signal)
{
    int none = 0;
    requested.compare_exchange_strong(none, signal); // the first request is the one told
}

int StopSignal()
{
    return requested.load();
}

int StopExitStatus(int signal)
{
    return 128 + signal;
}

const char *StopName(int signal)
{
    for (const StopRequest &request : StopRequests) {
        if (request.signal == signal)
            return request.name;
    }
    return StopRequests.back().name;
}
