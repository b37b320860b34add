// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Byte-wide access to the parallel port's registers. Every call reaches the
// hardware at once and in order: the bus timing is the number of calls.
class IPortIo {
public:
    virtual ~IPortIo();
    virtual void PortOut(uint16_t port, uint8_t value) = 0;
    virtual uint8_t PortIn(uint16_t port) = 0;
};
