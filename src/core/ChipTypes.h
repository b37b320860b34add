// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"

#include <optional>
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
    // Letters right after the size number that make a part of its own: "E48"
    // in 24AA02E48. A name with them means that part or none, never the
    // chip of its size number.
    const char* pszPartLetters = "";
    // What the maker wrote in the bytes it protected (geometry.nFactoryBytes):
    // "an EUI-48".
    const char* pszFactoryBytes = nullptr;
    // Set for one maker's own part: its name needs this prefix ("AT"), and
    // `pszSuccessor` right after the size number names instead the part that
    // replaced it ("B": the AT24C1024B).
    const char* pszMaker = nullptr;
    const char* pszSuccessor = nullptr;
    // A Microwire part whose ORG pin chooses 8- or 16-bit words; its
    // geometry holds the 16 it takes with ORG unconnected. Without it the
    // row's words are the part's only organisation.
    bool bOrgPin = false;
};

// The family, smallest first.
std::span<const SChipType> ChipTypes();

// The AT24C08, the chip a programmer starts with.
const SChipType& DefaultChipType();

// The chip a name means, in any case: a maker's prefix, "24", the family
// letters the chip is sold under (24C, 24LC, 24AA, 24FC, or ST's M24 with or
// without the C; 24CM or 24M for the 1- and 2-Mbit chips), the size number,
// a part's own letters (24AA02E48), then maybe letters and a package or
// temperature code: "24c256", "AT24C256C-SSHL-T", "24LC256-I/P", "M24256",
// "CAT24C32", "M24M01". Null for a name that does not mean exactly one of
// the family, never a neighbour: "M24M01" is no 24C01, "24LC1024" no
// AT24C1024, "24AA02E48" no 24C02; nor for a name with junk after it
// ("AT24C256--", a long run of letters).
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
// address pins (none given: 0). Null, with the reason for the user in
// `error`, for an unknown name, pins that the chip uses for its block or
// lacks, or any pins given for a chip that has none.
const SChipType* ChooseChipType(const std::string& name, std::optional<int> addressPins,
                                std::string& error);

// Whether `chip` takes `--org` (`nOrgBits` 8 or 16; 0 when not given): a
// Microwire part with an ORG pin takes either, a part of one organisation
// only that one; any other chip none. False with the reason in `error`.
bool ChipTakesOrganisation(const SChipType& chip, int nOrgBits, std::string& error);

// The word bits a command on `chip` uses before the chip is asked: `--org`
// when given, the part's only organisation, else 0 (the chip shows it).
int ChosenWordBits(const SChipType& chip, int nOrgBits);

// Whether `chip`, organised by `nOrgBits` as ChosenWordBits says, takes
// `--swap-bytes`: a Microwire chip that may have 16-bit words does. False
// with the reason in `error`.
bool ChipTakesSwapBytes(const SChipType& chip, int nOrgBits, std::string& error);

// The geometry of `chip` organised by `nWordBits` (0: as the part floats,
// for an ORG pin left open): its words and so its pages.
SChipGeometry OrganisedGeometry(const SChipType& chip, int nWordBits);

// The chip's name as a backup's name gives it, saying how its bytes lie: a
// Microwire chip's with its organisation, "93C66-x8", or
// "93C66-x16-high-byte-first" (backups keep the chip's own order); the
// name alone for any other chip.
std::string BackupChipName(const SChipType& chip, int nWordBits);
// The chip a backup's chip name gives, and its words' bits in `nWordBits`
// (8 for a name without them); null for a name that gives none.
const SChipType* ChipOfBackupName(std::string_view name, int& nWordBits);

// Whether `chip` takes the bus clock `--speed` set (`nSpeedKhz`, 0 when not
// given): an I2C chip does; for any other, false with the reason in `error`.
bool ChipTakesSpeed(const SChipType& chip, int nSpeedKhz, std::string& error);
