// SPDX-License-Identifier: MIT
#include "core/ChipTypes.h"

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

} // namespace

std::span<const SChipType> ChipTypes() {
    return kChipTypes;
}

const SChipType& DefaultChipType() {
    return kChipTypes[3];
}

const SChipType* FindChipType(std::string_view name) {
    // Maker's prefix (AT, M, CAT), then 24, then the family letters (C, LC,
    // AA), the size number, and maybe a suffix of letters.
    size_t i = 0;
    while (i < name.size() && IsLetter(name[i])) {
        ++i;
    }
    if (name.substr(i, 2) != "24") {
        return nullptr;
    }
    i += 2;
    const size_t letters = i;
    while (i < name.size() && IsLetter(name[i])) {
        ++i;
    }
    const size_t digits = i;
    while (i < name.size() && IsDigit(name[i])) {
        ++i;
    }
    const std::string_view number = name.substr(digits, i - digits);
    while (i < name.size() && IsLetter(name[i])) {
        ++i;
    }
    if (i != name.size() || digits == letters || number.empty()) {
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
                " (a maker's letters around the number are fine, as in AT24C256 or 24LC256).";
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
