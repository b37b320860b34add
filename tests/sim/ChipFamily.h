// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"

#include <array>
#include <ostream>

// The 24Cxx family as the chips' datasheets give it, for tests that run on every chip.
struct SFamilyChip {
    const char* name;
    SChipGeometry geometry;
};

inline void PrintTo(const SFamilyChip& chip, std::ostream* os) {
    *os << chip.name;
}

inline constexpr std::array<SFamilyChip, 10> kFamily{{
    {"24C01", {128, 8, 1}},
    {"24C02", {256, 8, 1}},
    {"24C04", {512, 16, 1}},
    {"24C08", {1024, 16, 1}},
    {"24C16", {2048, 16, 1}},
    {"24C32", {4096, 32, 2}},
    {"24C64", {8192, 32, 2}},
    {"24C128", {16384, 64, 2}},
    {"24C256", {32768, 64, 2}},
    {"24C512", {65536, 128, 2}},
}};
