// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Time for the waits that end on a chip's answer, not on a count of port
// accesses: a real clock on real buses, the simulated port's own clock on the
// simulated chip, so tests of those waits are exact.
class IClock {
public:
    virtual ~IClock();
    // Nanoseconds from an arbitrary start; never goes back.
    virtual uint64_t NowNs() = 0;
    // Lets `ns` nanoseconds pass: a real clock sleeps, a clock of its own moves on.
    virtual void Wait(uint64_t ns) = 0;
};

// CLOCK_MONOTONIC.
class CMonotonicClock : public IClock {
public:
    uint64_t NowNs() override;
    void Wait(uint64_t ns) override;
};
