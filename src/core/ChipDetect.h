// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"
#include "bus/Clock.h"
#include "bus/I2cMaster.h"
#include "bus/MicrowireMaster.h"
#include "bus/SpiMaster.h"
#include "core/ChipTypes.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Which chip is in the socket, found without writing a byte: on I2C only
// current-address reads (no address phase, so nothing a chip could take as
// data to write), on SPI the write-enable latch (volatile) and READ, on
// Microwire READ alone.

// One chip found, or one place where a chip answered.
struct SDetectedChip {
    EChipBus eBus = EChipBus::I2c;
    // The rows it can be, the likeliest first: one when decided. Rows that
    // program alike (the same size, pages and addresses) count as one.
    std::vector<const SChipType*> candidates;
    // A Microwire chip's organisation as it showed: 8 or 16.
    int nWordBits = 8;
    // An I2C chip's address pins (A2 A1 A0 as 0-7) where it answered.
    int nAddressPins = 0;
    // The line for the user: where it answered, what it is, what reads
    // could not tell.
    std::string strText;

    bool Decided() const { return candidates.size() == 1; }
};

struct SDetection {
    std::vector<SDetectedChip> chips;
    // What answered nowhere, and why: said when no chip was found.
    std::vector<std::string> notes;

    // 0: one chip named; 1: chips found, but not decided between
    // candidates, or more than one; 2: nothing answered.
    int ExitStatus() const;
};

// The smallest of `periods` (ascending) with which `bytes` repeat fully, at
// least twice over; 0 when every byte is the same; -1 when none holds.
int RepeatPeriod(std::span<const uint8_t> bytes, std::span<const int> periods);

// The most bytes sizing an I2C chip reads: twice the largest chip.
inline constexpr int kLargestSizingRead = 2 * 262144;

// The chips on an I2C bus, by the master's current-address reads alone.
SDetection DetectI2cChips(II2cMaster& master);
SDetection DetectSpiChip(ISpiMaster& master);
SDetection DetectMicrowireChip(IMicrowireMaster& master);
