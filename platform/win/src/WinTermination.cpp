/*
 * Counts SIGTERM, SIGINT and SIGHUP in a handler, leaving other code to poll the count and end the
 * program in its own time.
 */
#include "platwin/WinTermination.h"

#include <SDL.h>

#include <atomic>
#include <csignal>

#include "WindowInternal.h"

namespace {

std::atomic<unsigned> gSignals{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the handler only touches a lock-free counter");

void CountSignal(int) { gSignals.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

namespace winwindow {

unsigned TerminationSignals() { return gSignals.load(std::memory_order_relaxed); }

}  // namespace winwindow

void WinCatchTerminationSignals()
{
    // Set before SDL starts, this keeps SDL from installing its own handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume where they can, instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

BOOL WinTerminationRequested() { return winwindow::TerminationSignals() != 0 ? TRUE : FALSE; }
