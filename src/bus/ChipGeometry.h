// SPDX-License-Identifier: MIT
#pragma once

#include <bit>

// How a 24Cxx serial EEPROM lays out its memory on the bus: shared by the
// chip logic that addresses it and by the simulated chip that answers.
struct SChipGeometry {
    int nSize = 1024;      // bytes
    int nPageBytes = 16;   // bytes one page write may hold; a page write wraps inside its page
    int nAddressBytes = 1; // word-address bytes after the device address: 1 or 2
    // Device-address bits (A2 A1 A0 as bits 2, 1, 0) that carry the memory
    // address's high bits, the block, instead of address pins; the block's
    // lowest bit goes into the lowest of them. 0b001 on the 24C04 and the
    // 1-Mbit chips (A16), 0b011 on the 24C08 and 24CM02 (A17 A16), 0b111 on
    // the 24C16, 0b100 on Microchip's 24xx515 and 24xx1025 (B0).
    int nBlockMask = 0b011;
    // True where a sequential read wraps to its block's start at the block's
    // end (24xx515, 24xx1025) instead of carrying on into the next block.
    bool bReadWrapsInBlock = false;
    // Address pins that must be wired to the chip's supply whatever the
    // address: A2 (0b100) on the 24xx515 and 24xx1025, which leave it out of
    // their device address and stay silent with it low.
    int nTiedHighPins = 0;

    // The bytes one block holds: what the word address reaches.
    int BlockBytes() const { return nSize >> BlockBits(); }
    int BlockBits() const { return std::popcount(static_cast<unsigned>(nBlockMask)); }
    // The address-pin values (A2 A1 A0 as 0-7) the chip can be wired to:
    // those with the block bits clear.
    bool TakesAddressPins(int pins) const {
        return pins >= 0 && pins <= 7 && (pins & nBlockMask) == 0;
    }
    // The device address (R/W = 0) of memory address `address` on a chip
    // wired to `pins`: 1010 A2 A1 A0 0, the block's bits in the block mask's
    // places and the pins in the others.
    int DeviceAddress(int pins, int address) const {
        int block = address / BlockBytes();
        int bits = 0;
        for (int bit = 1; bit <= 4; bit <<= 1) {
            if ((nBlockMask & bit) != 0) {
                bits |= (block & 1) != 0 ? bit : 0;
                block >>= 1;
            }
        }
        return 0xA0 | (((pins & ~nBlockMask) | bits) & 0x07) << 1;
    }
    // The word address of memory address `address` within its block, as the
    // chip takes it in its word-address bytes.
    int WordAddress(int address) const { return address % BlockBytes(); }
};
