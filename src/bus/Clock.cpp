// SPDX-License-Identifier: MIT
#include "bus/Clock.h"

#include <ctime>

IClock::~IClock() = default;

uint64_t CMonotonicClock::NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}
