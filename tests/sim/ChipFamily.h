// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"

#include <array>
#include <ostream>

// The 24Cxx family as the chips' datasheets give it, for tests that run on every chip.
struct SFamilyChip {
    const char* name;
    SChipGeometry geometry;
    // The device address byte as the datasheet spells it, R/W left out: A2
    // A1 A0 are address pins, any other name a bit of the memory address,
    // and a letter the datasheet gives such a bit says which in brackets; x
    // a bit the chip ignores, 0 one it takes only as 0.
    const char* deviceAddress;
};

inline void PrintTo(const SFamilyChip& chip, std::ostream* os) {
    *os << chip.name;
}

// Size, page, address bytes, the A bits that carry the block (A2 A1 A0 as
// bits 2 1 0), whether a sequential read wraps inside its block, the pins
// that must be tied high, the bits ignored, the bits taken only as 0, the
// bytes the factory protected; then the device address byte.
inline constexpr std::array<SFamilyChip, 21> kFamily{{
    {"24C01", {128, 8, 1, 0b000, false, 0}, "1010 A2 A1 A0"},
    {"24C02", {256, 8, 1, 0b000, false, 0}, "1010 A2 A1 A0"},
    // Microchip DS20002124 and DS20005202: the chip selects are don't-cares,
    // and the upper half (0x80-0xFF) is written and protected at the factory.
    {"24AA02E48", {256, 8, 1, 0b000, false, 0, 0b111, 0, 128}, "1010 x x x"},
    {"24AA02E64", {256, 8, 1, 0b000, false, 0, 0b111, 0, 128}, "1010 x x x"},
    {"24AA02UID", {256, 8, 1, 0b000, false, 0, 0b111, 0, 128}, "1010 x x x"},
    // The 025 parts have their chip select pins, and 16-byte pages.
    {"24AA025E48", {256, 16, 1, 0b000, false, 0, 0, 0, 128}, "1010 A2 A1 A0"},
    {"24AA025E64", {256, 16, 1, 0b000, false, 0, 0, 0, 128}, "1010 A2 A1 A0"},
    {"24C04", {512, 16, 1, 0b001, false, 0}, "1010 A2 A1 P0 (P0=A8)"},
    {"24C08", {1024, 16, 1, 0b011, false, 0}, "1010 A2 P1 P0 (P1=A9 P0=A8)"},
    {"24C16", {2048, 16, 1, 0b111, false, 0}, "1010 P2 P1 P0 (P2=A10 P1=A9 P0=A8)"},
    {"24C32", {4096, 32, 2, 0b000, false, 0}, "1010 A2 A1 A0"},
    {"24C64", {8192, 32, 2, 0b000, false, 0}, "1010 A2 A1 A0"},
    {"24C128", {16384, 64, 2, 0b000, false, 0}, "1010 A2 A1 A0"},
    {"24C256", {32768, 64, 2, 0b000, false, 0}, "1010 A2 A1 A0"},
    // Microchip DS21673: 1010 B0 A1 A0, B0 standing for A15; reads stay in their 32 KiB block.
    {"24LC515", {65536, 64, 2, 0b100, true, 0b100}, "1010 B0 A1 A0 (B0=A15)"},
    {"24C512", {65536, 128, 2, 0b000, false, 0}, "1010 A2 A1 A0"},
    // Atmel AT24C1024B: 1010 A2 A1 P0, P0 standing for A16.
    {"24C1024", {131072, 256, 2, 0b001, false, 0}, "1010 A2 A1 P0 (P0=A16)"},
    // Atmel AT24C1024 (1471H): 10100 A1 P0, A1 its only pin.
    {"AT24C1024", {131072, 256, 2, 0b001, false, 0, 0, 0b100}, "1010 0 A1 P0 (P0=A16)"},
    // Microchip DS21941: 1010 B0 A1 A0, B0 standing for A16; reads stay in their 64 KiB block.
    {"24LC1025", {131072, 128, 2, 0b100, true, 0b100}, "1010 B0 A1 A0 (B0=A16)"},
    // AT24CM01, M24M01, CAT24M01: 1010 A2 A1 A16.
    {"24CM01", {131072, 256, 2, 0b001, false, 0}, "1010 A2 A1 A16"},
    // AT24CM02, M24M02: 1010 A2 A17 A16.
    {"24CM02", {262144, 256, 2, 0b011, false, 0}, "1010 A2 A17 A16"},
}};
