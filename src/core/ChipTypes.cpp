// SPDX-License-Identifier: MIT
#include "core/ChipTypes.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr std::array<SChipType, 10> kChipTypes = {{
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

// The family letters after "24": Atmel's and most makers' C, Microchip's LC, AA
// and FC; ST writes M24 with or without the C. Any other letters there name
// another family (M24M01, 24CM02 are 1- and 2-Mbit parts), never this one.
bool IsFamily(std::string_view prefix, std::string_view letters) {
    if (letters.empty()) {
        return EqualsIgnoringCase(prefix, "M");
    }
    for (const char* family : {"C", "LC", "AA", "FC"}) {
        if (EqualsIgnoringCase(letters, family)) {
            return true;
        }
    }
    return false;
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
    if (!IsFamily(prefix, family) || !IsSuffix(name.substr(i))) {
        return nullptr;
    }
    for (const SChipType& chip : kChipTypes) {
        if (std::string_view(chip.pszName).substr(3) == number) {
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

const SChipType* ChooseChipType(const std::string& name, int nAddressPins, std::string& error) {
    const SChipType* chip = name.empty() ? &DefaultChipType() : FindChipType(name);
    if (chip == nullptr) {
        error = "--chip=" + name + " is not a chip Kestrin knows: use one of " + ChipTypeNames() +
                " (up to 64 KiB). A maker's name for one of them works too, as in AT24C256, "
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
        return nullptr;
    }
    return chip;
}
