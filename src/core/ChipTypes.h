// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"

#include <span>
#include <string>
#include <string_view>

// The family letters most of the 24Cxx family is sold under: Atmel's and
// most makers' C, Microchip's LC, AA and FC.
inline constexpr const char* kClassicFamilies = "C LC AA FC";

// One member of the 24Cxx family.
struct SChipType {
    const char* pszName; // "24C08"
    SChipGeometry geometry;
    // The family letters between "24" and the size number that name it,
    // separated by spaces: "CM M" for AT24CM01, M24M01 and CAT24M01.
    const char* pszFamilies = kClassicFamilies;
};

// The family, smallest first.
std::span<const SChipType> ChipTypes();

// The AT24C08, the chip a programmer starts with.
const SChipType& DefaultChipType();

// The chip a name means, in any case: a maker's prefix, "24", the family
// letters the chip is sold under (24C, 24LC, 24AA, 24FC, or ST's M24 with or
// without the C; 24CM or 24M for the 1- and 2-Mbit chips), the size number,
// then maybe letters and a package or temperature code: "24c256",
// "AT24C256C-SSHL-T", "24LC256-I/P", "M24256", "CAT24C32", "M24M01". Null for
// a name that does not mean exactly one of the family, never a neighbour:
// "M24M01" is no 24C01, "24LC1024" no AT24C1024.
const SChipType* FindChipType(std::string_view name);

// The names of the family for messages: "24C01, 24C02, ..., 24C512".
std::string ChipTypeNames();

// The chip a file of `nSize` bytes (a chip file, a backup) was most likely
// made for; null for a size no chip has. A file holds the bytes alone, so
// where chips share a size it is the first that needs no pin tied high: the
// 24C512 for 64 KiB, not the 24LC515, a rarer part that only answers with A2
// wired to its supply; the 24C1024, addressed as the 24CM01 is, for 128 KiB.
const SChipType* ChipOfSize(long long nSize);

// The chip the command line names (`name` empty: the default) with its
// address pins. Null, with the reason for the user in `error`, for an unknown
// name or pins that the chip uses for its block.
const SChipType* ChooseChipType(const std::string& name, int nAddressPins, std::string& error);
