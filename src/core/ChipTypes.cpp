// SPDX-License-Identifier: MIT
#include "core/ChipTypes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace {

// An SPI EEPROM's geometry: no device address, so no block bits or pins.
constexpr SChipGeometry Spi(int nSize, int nPageBytes, int nAddressBytes,
                            int nWriteCycleUs = 5000) {
    SChipGeometry geometry;
    geometry.nWriteCycleUs = nWriteCycleUs;
    geometry.nSize = nSize;
    geometry.nPageBytes = nPageBytes;
    geometry.nAddressBytes = nAddressBytes;
    geometry.nBlockMask = 0;
    geometry.eBus = EChipBus::Spi;
    return geometry;
}

// A 93Cxx's geometry: words of 16 bits (8 on `nWordBits` 8), one a page, no
// device address. The write cycle is the longest of the parts a row stands
// for: Atmel gives its AT93C46-66 10 ms a word, Microchip its parts 6 ms.
// A board that pauses sends the next word after it, and a chip still busy
// then could take a 1 bit of that word as a start bit once it is done.
constexpr SChipGeometry Microwire(int nSize, int nWordBits, int nWriteCycleUs = 10000,
                                  bool bWordReads = false) {
    SChipGeometry geometry;
    geometry.nSize = nSize;
    geometry.nPageBytes = nWordBits / 8;
    geometry.nAddressBytes = 0;
    geometry.nBlockMask = 0;
    geometry.eBus = EChipBus::Microwire;
    geometry.nWordBits = nWordBits;
    geometry.nWriteCycleUs = nWriteCycleUs;
    geometry.bWordReads = bWordReads;
    return geometry;
}

// The letters between "93" and the size number: C for most makers, LC and
// AA for Microchip's low-voltage parts, L and H for Rohm's.
constexpr const char* kMicrowireFamilies = "C LC AA L H";

// A 93Cxx row whose ORG pin chooses the organisation: every maker's part of
// that size but Microchip's A and B parts.
constexpr SChipType WithOrgPin(const char* pszName, SChipGeometry geometry,
                               const char* pszPartLetters = "", const char* pszMaker = nullptr) {
    return {pszName, geometry, kMicrowireFamilies, pszPartLetters, nullptr, pszMaker,
            nullptr, true};
}

// Microchip's part of one organisation: the A parts have 8-bit words, the B parts 16.
constexpr SChipType OneOrganisation(const char* pszName, int nSize, int nWordBits) {
    return {pszName, Microwire(nSize, nWordBits, 6000), kMicrowireFamilies,
            nWordBits == 8 ? "A" : "B"};
}

// The letters Microchip puts between "25" and the size number.
constexpr const char* kMicrochipSpiFamilies = "LC AA";

// Every row from its maker's datasheet: size, page, address bytes, the A
// bits that carry the block, whether a sequential read stays in its block,
// the pins tied high, the address bits ignored or taken only as 0, and the
// bytes the factory protects.
// The SPI rows (25xxx, and ST's 95xxx) each stand for every maker's part of
// that size: Microchip's 25LC and 25AA, Atmel's AT25, onsemi's CAT25, ST's
// M95. The page is the smallest any of them has (Atmel's 8 bytes up to 4
// Kbit, Microchip's 16 bytes for the 25xx080A and 160A), which every part
// takes; the parts up to 4 Kbit take one address byte, and the 25040's A8
// rides in its instruction; up to 512 Kbit two, the 1- and 2-Mbit parts three.
// The Microwire rows (93Cxx) are per size: the part whose ORG pin chooses
// (Atmel's, ST's, onsemi's, Microchip's C parts, and every name whose
// organisation the table cannot know, which the chip then shows), Microchip's
// A and B parts, and Atmel's AT93C46D, which reads one word per READ.
constexpr std::array<SChipType, 52> kChipTypes = {{
    {"24C01", {128, 8, 1, 0b000, false}},
    {"24C02", {256, 8, 1, 0b000, false}},
    {"24AA02E48", {256, 8, 1, 0b000, false, 0, 0b111, 0, 128}, "AA", "E48", "an EUI-48"},
    {"24AA02E64", {256, 8, 1, 0b000, false, 0, 0b111, 0, 128}, "AA", "E64", "an EUI-64"},
    {"24AA02UID", {256, 8, 1, 0b000, false, 0, 0b111, 0, 128}, "AA", "UID", "a serial number"},
    {"24AA025E48", {256, 16, 1, 0b000, false, 0, 0, 0, 128}, "AA", "E48", "an EUI-48"},
    {"24AA025E64", {256, 16, 1, 0b000, false, 0, 0, 0, 128}, "AA", "E64", "an EUI-64"},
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
    {"AT24C1024", {131072, 256, 2, 0b001, false, 0, 0, 0b100}, "C", "", nullptr, "AT", "B"},
    {"24LC1025", {131072, 128, 2, 0b100, true, 0b100}, "LC AA FC"},
    {"24CM01", {131072, 256, 2, 0b001, false}, "CM M"},
    {"24CM02", {262144, 256, 2, 0b011, false}, "CM M"},
    {"25010", Spi(128, 8, 1), kMicrochipSpiFamilies},
    {"25020", Spi(256, 8, 1), kMicrochipSpiFamilies},
    {"25040", Spi(512, 8, 1), kMicrochipSpiFamilies},
    {"25080", Spi(1024, 16, 2), kMicrochipSpiFamilies},
    // Microchip's B and D parts of these sizes page by 32 bytes, the A and C by 16.
    {"25LC080B", Spi(1024, 32, 2), kMicrochipSpiFamilies, "B D"},
    {"25160", Spi(2048, 16, 2), kMicrochipSpiFamilies},
    {"25LC160B", Spi(2048, 32, 2), kMicrochipSpiFamilies, "B D"},
    {"25320", Spi(4096, 32, 2), kMicrochipSpiFamilies},
    {"25640", Spi(8192, 32, 2), kMicrochipSpiFamilies},
    {"25128", Spi(16384, 64, 2), kMicrochipSpiFamilies},
    {"25256", Spi(32768, 64, 2), kMicrochipSpiFamilies},
    {"25512", Spi(65536, 128, 2), kMicrochipSpiFamilies},
    // Microchip gives the 25xx1024 6 ms a page, the others 5.
    {"25LC1024", Spi(131072, 256, 3, 6000), kMicrochipSpiFamilies},
    {"25M01", Spi(131072, 256, 3), "M"},
    {"25M02", Spi(262144, 256, 3), "M"},
    WithOrgPin("93C46", Microwire(128, 16)),
    OneOrganisation("93C46A", 128, 8),
    OneOrganisation("93C46B", 128, 16),
    WithOrgPin("AT93C46D", Microwire(128, 16, 5000, true), "D", "AT"),
    WithOrgPin("93C56", Microwire(256, 16)),
    OneOrganisation("93C56A", 256, 8),
    OneOrganisation("93C56B", 256, 16),
    WithOrgPin("93C66", Microwire(512, 16)),
    OneOrganisation("93C66A", 512, 8),
    OneOrganisation("93C66B", 512, 16),
    WithOrgPin("93C76", Microwire(1024, 16)),
    OneOrganisation("93C76A", 1024, 8),
    OneOrganisation("93C76B", 1024, 16),
    WithOrgPin("93C86", Microwire(2048, 16)),
    OneOrganisation("93C86A", 2048, 8),
    OneOrganisation("93C86B", 2048, 16),
}};

// Where the AT24C08 is in the table.
constexpr size_t kDefaultChip = 8;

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

bool StartsIgnoringCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && EqualsIgnoringCase(text.substr(0, start.size()), start);
}

// Whether `word` is one of the space-separated `words`, in any case.
bool IsWordOf(std::string_view words, std::string_view word) {
    while (!words.empty()) {
        const size_t space = words.find(' ');
        if (EqualsIgnoringCase(word, words.substr(0, space))) {
            return true;
        }
        words = space == std::string_view::npos ? "" : words.substr(space + 1);
    }
    return false;
}

// The family letters after "24" that name `chip`: each of its words, in any
// case. A chip of the classic family also takes ST's M24 without letters.
bool IsFamily(const SChipType& chip, std::string_view prefix, std::string_view letters) {
    if (letters.empty()) {
        return std::string_view(chip.pszFamilies) == kClassicFamilies &&
               EqualsIgnoringCase(prefix, "M");
    }
    return IsWordOf(chip.pszFamilies, letters);
}

// A part's name taken apart: a maker's prefix, the series ("24"; "25", or
// "95" for ST's SPI parts), the family letters, the size number and what
// follows it.
struct SPartName {
    std::string_view strPrefix;
    std::string_view strSeries;
    std::string_view strFamily;
    std::string_view strNumber;
    std::string_view strRest;
};

// Null for a name without two digits after its letters.
std::optional<SPartName> ParsePartName(std::string_view name) {
    SPartName part;
    size_t i = 0;
    while (i < name.size() && IsLetter(name[i])) {
        ++i;
    }
    part.strPrefix = name.substr(0, i);
    part.strSeries = name.substr(i, 2);
    if (part.strSeries.size() != 2 || !IsDigit(part.strSeries[0]) || !IsDigit(part.strSeries[1])) {
        return std::nullopt;
    }
    i += 2;
    const size_t letters = i;
    while (i < name.size() && IsLetter(name[i])) {
        ++i;
    }
    part.strFamily = name.substr(letters, i - letters);
    const size_t digits = i;
    while (i < name.size() && IsDigit(name[i])) {
        ++i;
    }
    part.strNumber = name.substr(digits, i - digits);
    part.strRest = name.substr(i);
    return part;
}

// The size number in a chip's name: "08" in "24C08", "01" in "24CM01", "025"
// in "24AA025E48".
std::string_view SizeNumber(const SChipType& chip) {
    return ParsePartName(chip.pszName)->strNumber;
}

// The longest run of letters a maker's code holds ("SSHL" in C-SSHL-T).
constexpr size_t kMaxCodeLetters = 4;

// Past the size number and a part's letters: nothing, or letters (24LC16B,
// AT24C256C) and then any code, or a code after a '-'. A digit right after
// the number would make it another number, so it never starts the suffix;
// a code never has two separators in a row, ends in one, or holds a longer
// run of letters than makers print.
bool IsSuffix(std::string_view suffix) {
    if (suffix.empty()) {
        return true;
    }
    if (suffix[0] != '-' && !IsLetter(suffix[0])) {
        return false;
    }
    size_t letters = 0;
    bool bSeparator = false;
    for (const char c : suffix) {
        if (!IsCodeChar(c)) {
            return false;
        }
        const bool bThisSeparator = !IsLetter(c) && !IsDigit(c);
        if (bThisSeparator && bSeparator) {
            return false;
        }
        bSeparator = bThisSeparator;
        letters = IsLetter(c) ? letters + 1 : 0;
        if (letters > kMaxCodeLetters) {
            return false;
        }
    }
    return !bSeparator;
}

// Whether `chip` is the part `part` names, its own letters and code after
// the size number included.
bool NamesChip(const SChipType& chip, const SPartName& part) {
    if (SizeNumber(chip) != part.strNumber || !IsFamily(chip, part.strPrefix, part.strFamily) ||
        !StartsIgnoringCase(part.strRest, chip.pszPartLetters)) {
        return false;
    }
    const std::string_view code = part.strRest.substr(std::string_view(chip.pszPartLetters).size());
    if (!IsSuffix(code)) {
        return false;
    }
    return chip.pszMaker == nullptr || (EqualsIgnoringCase(part.strPrefix, chip.pszMaker) &&
                                        !StartsIgnoringCase(code, chip.pszSuccessor));
}

bool IsI2c(const SChipType& chip) {
    return chip.geometry.eBus == EChipBus::I2c;
}

// The 24Cxx part `name` means, or null.
const SChipType* FindI2cChip(std::string_view name) {
    const std::optional<SPartName> part = ParsePartName(name);
    if (!part || part->strSeries != "24") {
        return nullptr;
    }
    // Letters that make a part of its own leave the chip of its size number
    // out; a maker's own part goes before the row that stands for the rest.
    const bool bOwnLetters = std::any_of(kChipTypes.begin(), kChipTypes.end(), [&](const auto& c) {
        return IsI2c(c) && *c.pszPartLetters != '\0' && SizeNumber(c) == part->strNumber &&
               StartsIgnoringCase(part->strRest, c.pszPartLetters);
    });
    for (const bool bMakersPass : {true, false}) {
        for (const SChipType& chip : kChipTypes) {
            if (IsI2c(chip) && (chip.pszMaker != nullptr) == bMakersPass &&
                (*chip.pszPartLetters != '\0') == bOwnLetters && NamesChip(chip, *part)) {
                return &chip;
            }
        }
    }
    return nullptr;
}

// An SPI part's name taken apart: the series 25 with no prefix or Atmel's
// or onsemi's, or ST's M95; null for any other.
std::optional<SPartName> ParseSpiName(std::string_view name) {
    std::optional<SPartName> part = ParsePartName(name);
    if (!part) {
        return std::nullopt;
    }
    const bool bSt = EqualsIgnoringCase(part->strPrefix, "M") && part->strSeries == "95";
    const bool bOthers = part->strSeries == "25" &&
                         (part->strPrefix.empty() || EqualsIgnoringCase(part->strPrefix, "AT") ||
                          EqualsIgnoringCase(part->strPrefix, "CAT"));
    return bSt || bOthers ? part : std::nullopt;
}

// Whether the SPI row `chip` is the part `part` names. Microchip's letters
// (25LC256, 25AA256) come without a prefix; the other makers name the size
// alone (AT25256, CAT25256, M95256), as the row does, except the 25LC1024,
// which is Microchip's only; the 1- and 2-Mbit parts of the others carry an
// M (AT25M01, M95M02).
bool NamesSpiChip(const SChipType& chip, const SPartName& part) {
    const std::optional<SPartName> own = ParseSpiName(chip.pszName);
    std::string_view rest = part.strRest;
    // A row of a suffix's own (the 25LC080B for the B and D parts) takes only
    // names with one of its letters right after the size number.
    if (*chip.pszPartLetters != '\0') {
        if (rest.empty() || !IsWordOf(chip.pszPartLetters, rest.substr(0, 1))) {
            return false;
        }
        rest = rest.substr(1);
    }
    if (part.strNumber != own->strNumber || !IsSuffix(rest)) {
        return false;
    }
    if (part.strFamily.empty()) {
        return own->strFamily.empty();
    }
    const bool bMicrochip =
        EqualsIgnoringCase(part.strFamily, "LC") || EqualsIgnoringCase(part.strFamily, "AA");
    if (bMicrochip && (!part.strPrefix.empty() || part.strSeries != "25")) {
        return false;
    }
    return IsWordOf(chip.pszFamilies, part.strFamily);
}

// A Microwire part's name taken apart: the series 93 after any maker's
// prefix, Seiko's "S-" too; null for any other.
std::optional<SPartName> ParseMicrowireName(std::string_view name) {
    const bool bSeiko = StartsIgnoringCase(name, "S-");
    if (bSeiko) {
        name.remove_prefix(2);
    }
    std::optional<SPartName> part = ParsePartName(name);
    if (!part || part->strSeries != "93" || !IsWordOf(kMicrowireFamilies, part->strFamily)) {
        return std::nullopt;
    }
    // A maker's prefix all the same: Seiko's letter after the size is its
    // own, not Microchip's A or B.
    if (bSeiko) {
        part->strPrefix = "S";
    }
    return part;
}

// Whether the Microwire row `chip` is the part `part` names: Microchip's A
// and B parts by their letter, with no maker's prefix; a maker's own part
// by its prefix and letter; the row of its size for any other name.
bool NamesMicrowireChip(const SChipType& chip, const SPartName& part) {
    const std::optional<SPartName> own = ParseMicrowireName(chip.pszName);
    if (part.strNumber != own->strNumber) {
        return false;
    }
    std::string_view rest = part.strRest;
    if (*chip.pszPartLetters != '\0') {
        const bool bMaker = chip.pszMaker == nullptr
                                ? part.strPrefix.empty()
                                : EqualsIgnoringCase(part.strPrefix, chip.pszMaker);
        if (!bMaker || !StartsIgnoringCase(rest, chip.pszPartLetters)) {
            return false;
        }
        rest.remove_prefix(std::string_view(chip.pszPartLetters).size());
    }
    return IsSuffix(rest);
}

const SChipType* FindMicrowireChip(std::string_view name) {
    const std::optional<SPartName> part = ParseMicrowireName(name);
    if (!part) {
        return nullptr;
    }
    // The rows of a part's own letters go before the row of their size.
    for (const bool bOwnLetters : {true, false}) {
        for (const SChipType& chip : kChipTypes) {
            if (chip.geometry.eBus == EChipBus::Microwire &&
                (*chip.pszPartLetters != '\0') == bOwnLetters && NamesMicrowireChip(chip, *part)) {
                return &chip;
            }
        }
    }
    return nullptr;
}

} // namespace

std::span<const SChipType> ChipTypes() {
    return kChipTypes;
}

const SChipType& DefaultChipType() {
    return kChipTypes[kDefaultChip];
}

const SChipType* FindChipType(std::string_view name) {
    if (const SChipType* chip = FindI2cChip(name)) {
        return chip;
    }
    if (const SChipType* chip = FindMicrowireChip(name)) {
        return chip;
    }
    const std::optional<SPartName> part = ParseSpiName(name);
    if (!part) {
        return nullptr;
    }
    // The rows of a suffix's own go before the row of their size.
    for (const bool bOwnLetters : {true, false}) {
        for (const SChipType& chip : kChipTypes) {
            if (chip.geometry.eBus == EChipBus::Spi &&
                (*chip.pszPartLetters != '\0') == bOwnLetters && NamesSpiChip(chip, *part)) {
                return &chip;
            }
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

const SChipType* ChooseChipType(const std::string& name, std::optional<int> addressPins,
                                std::string& error) {
    const SChipType* chip = name.empty() ? &DefaultChipType() : FindChipType(name);
    if (chip == nullptr) {
        error = "--chip=" + name + " is not a chip Kestrin knows: use one of " + ChipTypeNames() +
                ". A maker's name for one of them works too, as in AT24C256, "
                "24LC256-I/P, M24256, 25LC256 or M95256.";
        return nullptr;
    }
    const SChipGeometry& g = chip->geometry;
    const int nAddressPins = addressPins.value_or(0);
    const std::string refused =
        "--address=" + std::to_string(nAddressPins) + " does not fit the " + chip->pszName + ": ";
    if (g.eBus != EChipBus::I2c && addressPins) {
        error = refused + "it is " + (g.eBus == EChipBus::Microwire ? "a " : "an ") +
                ChipBusName(g.eBus) +
                " EEPROM, chosen by its chip select, not by an address: leave out --address.";
        return nullptr;
    }
    if (g.nIgnoredBits == 0b111 && addressPins) {
        error = refused +
                "it has no address pins and answers at every address 0x50-0x57, so leave out "
                "--address.";
        return nullptr;
    }
    if (!g.TakesAddressPins(nAddressPins)) {
        std::string allowed;
        for (int pins = 0; pins < 8; ++pins) {
            if (g.TakesAddressPins(pins)) {
                allowed += (allowed.empty() ? "" : ", ") + std::to_string(pins);
            }
        }
        std::string lacking;
        for (int bit = 2; bit >= 0; --bit) {
            if (((nAddressPins & g.nZeroBits) >> bit & 1) != 0) {
                lacking += (lacking.empty() ? "A" : " or A") + std::to_string(bit);
            }
        }
        error = refused +
                (lacking.empty() ? "it uses those pins' bits for its memory blocks"
                                 : "it has no pin " + lacking) +
                ", so it takes " + (allowed == "0" ? std::string("only 0") : allowed) + ".";
        // Such a chip has the pin, yet not in its address: a user who wired
        // it high may well have counted it in.
        for (int bit = 2; bit >= 0; --bit) {
            if (((g.nTiedHighPins >> bit) & 1) != 0) {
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

bool ChipTakesOrganisation(const SChipType& chip, int nOrgBits, std::string& error) {
    if (nOrgBits == 0) {
        return true;
    }
    const std::string given = "--org=" + std::to_string(nOrgBits);
    if (chip.geometry.eBus != EChipBus::Microwire) {
        error = given + " sets the word size of a Microwire EEPROM (93Cxx); the " + chip.pszName +
                " is " + (chip.geometry.eBus == EChipBus::Spi ? "an SPI" : "an I2C") +
                " EEPROM, whose words are bytes: leave out --org.";
        return false;
    }
    if (nOrgBits != 8 && nOrgBits != 16) {
        error = given + " is no organisation: give --org=8 for 8-bit words or --org=16 for "
                        "16-bit words, as the chip's ORG pin (pin 6) is wired low or high.";
        return false;
    }
    if (!chip.bOrgPin && chip.geometry.nWordBits != nOrgBits) {
        error = given + " does not fit the " + chip.pszName + ": it has " +
                std::to_string(chip.geometry.nWordBits) +
                "-bit words only, whatever its pin 6. Leave out --org, or choose the part its "
                "print names (the 93xx" +
                std::string(ParseMicrowireName(chip.pszName)->strNumber) + "C has an ORG pin).";
        return false;
    }
    return true;
}

int ChosenWordBits(const SChipType& chip, int nOrgBits) {
    if (nOrgBits != 0) {
        return nOrgBits;
    }
    return chip.bOrgPin ? 0 : chip.geometry.nWordBits;
}

bool ChipTakesSwapBytes(const SChipType& chip, int nOrgBits, std::string& error) {
    if (chip.geometry.eBus != EChipBus::Microwire) {
        error = std::string("--swap-bytes swaps the two bytes of a Microwire EEPROM's 16-bit "
                            "words; the ") +
                chip.pszName + " has bytes, not words: leave out --swap-bytes.";
        return false;
    }
    if (ChosenWordBits(chip, nOrgBits) == 8) {
        error = std::string("--swap-bytes swaps the two bytes of 16-bit words; the ") +
                chip.pszName + (nOrgBits == 8 ? " organised by --org=8" : "") +
                " has 8-bit words, which have one byte each: leave out --swap-bytes.";
        return false;
    }
    return true;
}

SChipGeometry OrganisedGeometry(const SChipType& chip, int nWordBits) {
    SChipGeometry geometry = chip.geometry;
    if (geometry.eBus == EChipBus::Microwire && nWordBits != 0) {
        geometry.nWordBits = nWordBits;
        geometry.nPageBytes = nWordBits / 8;
    }
    return geometry;
}

namespace {

constexpr std::string_view kEightBitBackup = "-x8";
constexpr std::string_view kSixteenBitBackup = "-x16-high-byte-first";

} // namespace

std::string BackupChipName(const SChipType& chip, int nWordBits) {
    if (chip.geometry.eBus != EChipBus::Microwire) {
        return chip.pszName;
    }
    return chip.pszName + std::string(nWordBits == 8 ? kEightBitBackup : kSixteenBitBackup);
}

const SChipType* ChipOfBackupName(std::string_view name, int& nWordBits) {
    nWordBits = 8;
    for (const std::string_view tail : {kEightBitBackup, kSixteenBitBackup}) {
        if (name.size() > tail.size() && name.ends_with(tail)) {
            const SChipType* chip = FindChipType(name.substr(0, name.size() - tail.size()));
            nWordBits = tail == kEightBitBackup ? 8 : 16;
            return chip != nullptr && chip->geometry.eBus == EChipBus::Microwire ? chip : nullptr;
        }
    }
    const SChipType* chip = FindChipType(name);
    return chip != nullptr && chip->geometry.eBus != EChipBus::Microwire ? chip : nullptr;
}

bool ChipTakesSpeed(const SChipType& chip, int nSpeedKhz, std::string& error) {
    if (nSpeedKhz == 0 || chip.geometry.eBus == EChipBus::I2c) {
        return true;
    }
    error = std::string("--speed sets the I2C clock; the ") + chip.pszName +
            (chip.geometry.eBus == EChipBus::Spi ? " is an SPI" : " is a Microwire") +
            " EEPROM, which the CH341A clocks at its one SPI speed: leave out --speed.";
    return false;
}
