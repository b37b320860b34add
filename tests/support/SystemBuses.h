// SPDX-License-Identifier: MIT
#pragma once

#include "support/FakeI2cDev.h"

#include <linux/i2c.h>

#include <ostream>

// A chip on a system bus, and whether reading it writes its address in a
// transfer of its own (a memory module's EEPROM there would store it): the
// cases both front ends' tests of the system bus's risks run through.
struct SRiskBus {
    const char* name;
    const char* chip;
    unsigned long functions;
    int maxMessages;
    bool bReadWritesAddress;
};

inline constexpr SRiskBus kRiskBuses[] = {
    {"OneAddressByte", "24C02", CFakeI2cDev::kSmbusFunctions, 42, false},
    {"TwoAddressBytesOverSmbus", "24C32", CFakeI2cDev::kSmbusFunctions, 42, true},
    // Known only once the adapter refuses the first read's write and read in one call.
    {"TwoAddressBytesSplit", "24C32", I2C_FUNC_I2C, 1, true},
    // A repeated START follows the address: no complete write.
    {"TwoAddressBytesOverI2c", "24C32", I2C_FUNC_I2C, 42, false},
};

inline void PrintTo(const SRiskBus& bus, std::ostream* out) {
    *out << bus.name;
}
