// SPDX-License-Identifier: MIT
#pragma once

#include "sim/Eeprom24.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Points the chip's address counter at `address` as a write of the word
// address alone does, told to the model itself: nothing goes over any
// transport, and with no data the STOP starts no write cycle.
inline void PointAddressCounter(CEeprom24& chip, int address, uint64_t nowNs = 0) {
    const SChipGeometry& geometry = chip.Geometry();
    chip.Start();
    chip.Address(static_cast<uint8_t>(geometry.DeviceAddress(chip.AddressPins(), address)), nowNs);
    if (geometry.nAddressBytes == 2) {
        chip.Write(static_cast<uint8_t>(address >> 8));
    }
    chip.Write(static_cast<uint8_t>(address & 0xFF));
    chip.Stop(nowNs);
}

// The `n` bytes a read from the counter at `start` meets, rolling over from
// the chip's last byte to its first (not on chips whose read wraps in its block).
inline std::vector<uint8_t> BytesFrom(const CEeprom24& chip, int start, int n) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < n; ++i) {
        bytes.push_back(chip.Memory()[static_cast<size_t>((start + i) % chip.Size())]);
    }
    return bytes;
}
