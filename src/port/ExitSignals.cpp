// SPDX-License-Identifier: MIT
#include "port/ExitSignals.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace {

void ExitWithSignal(int signal) {
    ::_exit(128 + signal);
}

} // namespace

void SetUpExitSignals() {
    struct sigaction exitAction {};
    exitAction.sa_handler = ExitWithSignal;
    sigemptyset(&exitAction.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &exitAction, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}
