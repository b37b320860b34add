// SPDX-License-Identifier: MIT
#include "bus/Clock.h"

#include <cerrno>
#include <ctime>

IClock::~IClock() = default;

uint64_t CMonotonicClock::NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

void CMonotonicClock::Wait(uint64_t ns) {
    timespec left{static_cast<time_t>(ns / 1'000'000'000u), static_cast<long>(ns % 1'000'000'000u)};
    // A signal cuts the sleep short; the rest is slept after it.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}
