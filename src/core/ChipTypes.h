// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"

#include <span>
#include <string>
#include <string_view>

// One member of the 24Cxx family.
struct SChipType {
    const char* pszName; // "24C08"
    SChipGeometry geometry;
};

// The family, smallest first.
std::span<const SChipType> ChipTypes();

// The AT24C08, the chip a programmer starts with.
const SChipType& DefaultChipType();

// The chip a name means, in any case: a maker's prefix, the family (24C, 24LC,
// 24AA, 24FC, or ST's M24 with or without the C), the size number, then maybe
// letters and a package or temperature code: "24c256", "AT24C256C-SSHL-T",
// "24LC256-I/P", "M24256", "CAT24C32". Null for a name that does not mean
// exactly one of the family, never a neighbour: "M24M01" is no 24C01.
const SChipType* FindChipType(std::string_view name);

// The names of the family for messages: "24C01, 24C02, ..., 24C512".
std::string ChipTypeNames();

// The chip the command line names (`name` empty: the default) with its
// address pins. Null, with the reason for the user in `error`, for an unknown
// name or pins that the chip uses for its block.
const SChipType* ChooseChipType(const std::string& name, int nAddressPins, std::string& error);
