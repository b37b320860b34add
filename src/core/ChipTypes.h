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

// The chip a name means, in any case and with any maker's letters around the
// number: "24c256", "AT24C256", "24LC256", "24AA256", "M24C02", "CAT24C32".
// Null when it names none of the family.
const SChipType* FindChipType(std::string_view name);

// The names of the family for messages: "24C01, 24C02, ..., 24C512".
std::string ChipTypeNames();

// The chip the command line names (`name` empty: the default) with its
// address pins. Null, with the reason for the user in `error`, for an unknown
// name or pins that the chip uses for its block.
const SChipType* ChooseChipType(const std::string& name, int nAddressPins, std::string& error);
