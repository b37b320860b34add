// SPDX-License-Identifier: MIT
#pragma once

// How a 24Cxx serial EEPROM lays out its memory on the bus: shared by the
// chip logic that addresses it and by the simulated chip that answers.
struct SChipGeometry {
    int nSize = 1024;      // bytes
    int nPageBytes = 16;   // bytes one page write may hold; a page write wraps inside its page
    int nAddressBytes = 1; // word-address bytes after the device address: 1 or 2

    // Device-address bits (A2 A1 A0 from bit 0 up) that carry the memory
    // address's high bits (the block) instead of address pins: 0 for the
    // 24C01, 24C02 and two-byte-address chips, 1 for the 24C04, 2 for the
    // 24C08, 3 for the 24C16.
    int BlockBits() const {
        int bits = 0;
        if (nAddressBytes == 1) {
            while ((256 << bits) < nSize) {
                ++bits;
            }
        }
        return bits;
    }
    // The address-pin values (A2 A1 A0 as 0-7) the chip can be wired to:
    // those with the block bits clear.
    bool TakesAddressPins(int pins) const {
        return pins >= 0 && pins <= 7 && (pins & ((1 << BlockBits()) - 1)) == 0;
    }
    // The device address (R/W = 0) of memory address `address` on a chip
    // wired to `pins`: 1010 A2 A1 A0 0, with the block in the low A bits.
    int DeviceAddress(int pins, int address) const {
        const int block = nAddressBytes == 1 ? address >> 8 : 0;
        return 0xA0 | (((pins | block) & 0x07) << 1);
    }
};
