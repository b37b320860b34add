// SPDX-License-Identifier: MIT
#include "core/ChipTypes.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// Every row from its maker's datasheet: size, page, address bytes, the A
// bits that carry the block, and whether a sequential read stays in its block.
constexpr std::array<SChipType, 15> kChipTypes = {{
    {"24C01", {128, 8, 1, 0b000, false}},
    {"24C02", {256, 8, 1, 0b000, false}},
    {"24C04", {512, 16, 1, 0b001, false}},
    {"24C08", {1024, 16, 1, 0b011, false}},
    {"24C16", {2048, 16, 1, 0b111, false}},
    {"24C32", {4096, 32, 2, 0b000, false}},
    {"24C64", {8192, 32, 2, 0b000, false}},
    {"24C128", {16384, 64, 2, 0b000, false}},
    {"24C256", {32768, 64, 2, 0b000, false}},
    {"24LC515", {65536, 64, 2, 0b100, true, 0b100}, "LC AA FC"},
    {"24C512", {65536, 128, 2, 0b000, false}},
    {"24C1024", {131072, 256, 2, 0b001, false}, "C"},
    {"24LC1025", {131072, 128, 2, 0b100, true, 0b100}, "LC AA FC"},
    {"24CM01", {131072, 256, 2, 0b001, false}, "CM M"},
    {"24CM02", {262144, 256, 2, 0b011, false}, "CM M"},
}};

bool IsLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A package, temperature or grade code as makers print it: "I/P", "SSHL-T", "10PU-2.7".
bool IsCodeChar(char c) {
    return IsLetter(c) || IsDigit(c) || c == '/' || c == '-' || c == '.';
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The family letters after "24" that name `chip`: each of its words, in any
// case. A chip of the classic family also takes ST's M24 without letters.
bool IsFamily(const SChipType& chip, std::string_view prefix, std::string_view letters) {
    if (letters.empty()) {
        return std::string_view(chip.pszFamilies) == kClassicFamilies &&
               EqualsIgnoringCase(prefix, "M");
    }
    std::string_view families = chip.pszFamilies;
    while (!families.empty()) {
        const size_t space = families.find(' ');
        if (EqualsIgnoringCase(letters, families.substr(0, space))) {
            return true;
        }
        families = space == std::string_view::npos ? "" : families.substr(space + 1);
    }
    return false;
}

// The size number in a chip's name: "08" in "24C08", "01" in "24CM01".
std::string_view SizeNumber(const SChipType& chip) {
    const std::string_view name = chip.pszName;
    return name.substr(name.find_first_of("0123456789", 2));
}

// Past the size number: nothing, or letters (24LC16B, AT24C256C) and then any
// code, or a code after a '-'. A digit right after the number would make it
// another number, so it never starts the suffix.
bool IsSuffix(std::string_view suffix) {
    if (suffix.empty()) {
        return true;
    }
    if (suffix[0] == '-' && suffix.size() == 1) {
        return false;
    }
    return (suffix[0] == '-' || IsLetter(suffix[0])) &&
           std::all_of(suffix.begin(), suffix.end(), IsCodeChar);
}

} // namespace

std::span<const SChipType> ChipTypes() {
    return kChipTypes;
}

const SChipType& DefaultChipType() {
    return kChipTypes[3];
}

const SChipType* FindChipType(std::string_view name) {
    // Maker's prefix, 24, the family letters, the size number, the suffix.
    size_t i = 0;
    while (i < name.size() && IsLetter(name[i])) {
        ++i;
    }
    const std::string_view prefix = name.substr(0, i);
    if (name.substr(i, 2) != "24") {
        return nullptr;
    }
    i += 2;
    const size_t letters = i;
    while (i < name.size() && IsLetter(name[i])) {
        ++i;
    }
    const std::string_view family = name.substr(letters, i - letters);
    const size_t digits = i;
    while (i < name.size() && IsDigit(name[i])) {
        ++i;
    }
    const std::string_view number = name.substr(digits, i - digits);
    if (!IsSuffix(name.substr(i))) {
        return nullptr;
    }
    for (const SChipType& chip : kChipTypes) {
        if (SizeNumber(chip) == number && IsFamily(chip, prefix, family)) {
            return &chip;
        }
    }
    return nullptr;
}

std::string ChipTypeNames() {
    std::string names;
    for (const SChipType& chip : kChipTypes) {
        names += (names.empty() ? "" : ", ") + std::string(chip.pszName);
    }
    return names;
}

const SChipType* ChipOfSize(long long nSize) {
    for (const SChipType& chip : kChipTypes) {
        if (chip.geometry.nSize == nSize && chip.geometry.nTiedHighPins == 0) {
            return &chip;
        }
    }
    return nullptr;
}

const SChipType* ChooseChipType(const std::string& name, int nAddressPins, std::string& error) {
    const SChipType* chip = name.empty() ? &DefaultChipType() : FindChipType(name);
    if (chip == nullptr) {
        error = "--chip=" + name + " is not a chip Kestrin knows: use one of " + ChipTypeNames() +
                ". A maker's name for one of them works too, as in AT24C256, "
                "24LC256-I/P or M24256.";
        return nullptr;
    }
    if (!chip->geometry.TakesAddressPins(nAddressPins)) {
        std::string allowed;
        for (int pins = 0; pins < 8; ++pins) {
            if (chip->geometry.TakesAddressPins(pins)) {
                allowed += (allowed.empty() ? "" : ", ") + std::to_string(pins);
            }
        }
        error = "--address=" + std::to_string(nAddressPins) + " does not fit the " + chip->pszName +
                ": it uses those pins' bits for its memory blocks, so it takes " +
                (allowed == "0" ? std::string("only 0") : allowed) + ".";
        // Such a chip has the pin, yet not in its address: a user who wired
        // it high may well have counted it in.
        for (int bit = 2; bit >= 0; --bit) {
            if (((chip->geometry.nTiedHighPins >> bit) & 1) != 0) {
                // Appended piece by piece: GCC 12 at -O3 takes the one
                // expression for overlapping copies (-Wrestrict).
                error += " Wire its A";
                error += std::to_string(bit);
                error += " pin to the chip's supply whatever the address: the chip answers only "
                         "then.";
            }
        }
        return nullptr;
    }
    return chip;
}
