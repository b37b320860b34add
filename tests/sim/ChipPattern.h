// SPDX-License-Identifier: MIT
#pragma once

#include "sim/Eeprom24.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// Distinct, non-repeating bytes, so a byte from the wrong address shows:
// each 256-byte block and each 64 KiB block differs from the one before.
inline void FillPattern(CEeprom24& chip) {
    for (int i = 0; i < chip.Size(); ++i) {
        chip.Memory()[i] = static_cast<uint8_t>(i * 7 + i / 256 + i / 65536 * 101 + 3);
    }
}

// The chip's bytes at `addresses`, in that order.
inline std::vector<uint8_t> MemoryAt(const CEeprom24& chip, std::initializer_list<int> addresses) {
    std::vector<uint8_t> out;
    for (const int a : addresses) {
        out.push_back(chip.Memory()[a]);
    }
    return out;
}
