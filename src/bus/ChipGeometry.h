// SPDX-License-Identifier: MIT
#pragma once

#include <bit>

// The bus a serial EEPROM speaks: the three families one programmer's socket takes.
enum class EChipBus { I2c, Spi, Microwire };

// The family's name as messages give it: "I2C", "SPI", "Microwire".
constexpr const char* ChipBusName(EChipBus bus) {
    switch (bus) {
    case EChipBus::Spi:
        return "SPI";
    case EChipBus::Microwire:
        return "Microwire";
    case EChipBus::I2c:
        break;
    }
    return "I2C";
}

// How a serial EEPROM lays out its memory on the bus: shared by the chip
// logic that addresses it and by the simulated chip that answers. The
// defaults are those of a 24Cxx, the I2C family.
struct SChipGeometry {
    int nSize = 1024;    // bytes
    int nPageBytes = 16; // bytes one page write may hold; a page write wraps inside its page
    // The address's width in bytes: after the device address on I2C (1 or 2),
    // after the instruction on SPI.
    int nAddressBytes = 1;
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
    // Device-address bits the chip has no pins for and ignores, answering
    // whatever they hold: all three (0b111) on the 24AA02E48, 24AA02E64 and
    // 24AA02UID, which answer at every address 0xA0-0xAE.
    int nIgnoredBits = 0;
    // Device-address bits the chip has no pins for and answers only when they
    // are 0: A2 (0b100) on the AT24C1024, whose only pin is A1.
    int nZeroBits = 0;
    // The bytes at the chip's top that its maker wrote and protected for
    // good: 128 (0x80-0xFF, an EUI-48, an EUI-64 or a serial number) on the
    // 24AA02E48 and its kin. The chip takes no write there.
    int nFactoryBytes = 0;
    // The family, last so that the 24Cxx rows need not name it.
    EChipBus eBus = EChipBus::I2c;
    // Bits in one of the chip's words: 8, or 16 on a Microwire chip organised by 16.
    int nWordBits = 8;
    // The longest write cycle its datasheets give, in microseconds.
    int nWriteCycleUs = 5000;
    // True on a Microwire part that puts out one word per READ (Atmel's
    // AT93C46D) instead of reading on while chip select stays high.
    bool bWordReads = false;

    // The bytes one block holds: what the word address reaches.
    int BlockBytes() const { return nSize >> BlockBits(); }
    int BlockBits() const { return std::popcount(static_cast<unsigned>(nBlockMask)); }
    // The bytes a write can change: those below the factory's.
    int WritableBytes() const { return nSize - nFactoryBytes; }
    // The address-pin values (A2 A1 A0 as 0-7) the chip can be wired to:
    // those with the block bits clear, and the bits of pins it lacks.
    bool TakesAddressPins(int pins) const {
        return pins >= 0 && pins <= 7 && (pins & (nBlockMask | nIgnoredBits | nZeroBits)) == 0;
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
