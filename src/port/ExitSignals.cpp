// SPDX-License-Identifier: MIT
#include "port/ExitSignals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace {

// The kept signal in the low byte, the deferrals above it: one word, so the
// handler (on whichever thread) and the end of a deferral never miss each other.
std::atomic<unsigned> g_state{0};
constexpr unsigned kOneDeferral = 0x100;
constexpr unsigned kKeptMask = 0xFF;
static_assert(std::atomic<unsigned>::is_always_lock_free);

void OnExitSignal(int signal) {
    unsigned state = g_state.load();
    do {
        if (state < kOneDeferral || (state & kKeptMask) != 0) {
            ::_exit(128 + signal);
        }
    } while (!g_state.compare_exchange_weak(state, state | static_cast<unsigned>(signal)));
}

} // namespace

void SetUpExitSignals() {
    struct sigaction exitAction {};
    exitAction.sa_handler = OnExitSignal;
    // One handler at a time: a second signal must find the first one kept.
    sigemptyset(&exitAction.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&exitAction.sa_mask, signal);
    }
    // After a kept signal the write goes on, and so do its system calls.
    exitAction.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &exitAction, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

CDeferredExitSignals::CDeferredExitSignals() {
    g_state += kOneDeferral;
}

CDeferredExitSignals::~CDeferredExitSignals() {
    const unsigned state = g_state -= kOneDeferral;
    if (state < kOneDeferral && (state & kKeptMask) != 0) {
        ::_exit(128 + static_cast<int>(state & kKeptMask));
    }
}

bool ExitSignalKept() {
    return (g_state.load() & kKeptMask) != 0;
}
