// SPDX-License-Identifier: MIT
#include "core/ChipTypes.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace {

struct SNameCase {
    const char* name;
    const char* chip; // nullptr: refused
};

class FindChipTypeTest : public testing::TestWithParam<SNameCase> {};

// The case's name, as a test's name may be: "AT24C256C_SSHL_T_17".
std::string CaseName(const testing::TestParamInfo<SNameCase>& info) {
    std::string name = std::string(info.param.name) + "_" + std::to_string(info.index);
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

TEST_P(FindChipTypeTest, MeansExactlyOneChipOrNone) {
    const SChipType* found = FindChipType(GetParam().name);
    if (GetParam().chip == nullptr) {
        EXPECT_EQ(found, nullptr) << found->pszName;
    } else {
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->pszName, GetParam().chip);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FindChipTypeTest,
    testing::Values(
        // Every family spelling, in any case, and the makers' marked part numbers.
        SNameCase{"24C01", "24C01"}, SNameCase{"24c256", "24C256"}, SNameCase{"AT24C256", "24C256"},
        SNameCase{"at24c08", "24C08"}, SNameCase{"24LC256", "24C256"},
        SNameCase{"24AA256", "24C256"}, SNameCase{"24FC512", "24C512"},
        SNameCase{"M24C02", "24C02"}, SNameCase{"M24256", "24C256"}, SNameCase{"M24512", "24C512"},
        SNameCase{"m24128", "24C128"}, SNameCase{"CAT24C32", "24C32"},
        SNameCase{"24LC16B", "24C16"}, SNameCase{"24C08x", "24C08"},
        SNameCase{"24LC256-I/P", "24C256"}, SNameCase{"24LC256T-I/SN", "24C256"},
        SNameCase{"AT24C256C-SSHL-T", "24C256"}, SNameCase{"AT24C02D-SSHM-T", "24C02"},
        SNameCase{"AT24C08-10PU-2.7", "24C08"}, SNameCase{"M24C64-WMN6TP", "24C64"},
        SNameCase{"M24256-BRMN6TP", "24C256"}, SNameCase{"CAT24C32WI-GT3", "24C32"},
        SNameCase{"24C08-2", "24C08"},
        // 1- and 2-Mbit parts and the 24xx515: their own rows, never the 24C01, 24C02 or 24C512.
        SNameCase{"M24M01", "24CM01"}, SNameCase{"M24M02-DRMN6TP", "24CM02"},
        SNameCase{"24CM01", "24CM01"}, SNameCase{"24cm02", "24CM02"},
        SNameCase{"AT24CM01-SSHD-T", "24CM01"}, SNameCase{"AT24CM02", "24CM02"},
        SNameCase{"CAT24M01WI-GT3", "24CM01"}, SNameCase{"24LC1025-I/P", "24LC1025"},
        SNameCase{"24AA1025", "24LC1025"}, SNameCase{"24FC1025", "24LC1025"},
        SNameCase{"24LC515", "24LC515"}, SNameCase{"24AA515-I/SN", "24LC515"},
        SNameCase{"24FC515", "24LC515"},
        // The parts whose maker wrote their upper half: their own rows, never the 24C02.
        SNameCase{"24AA02E48", "24AA02E48"}, SNameCase{"24AA02E48T-I/OT", "24AA02E48"},
        SNameCase{"24aa02e64-i/sn", "24AA02E64"}, SNameCase{"24AA02UID", "24AA02UID"},
        SNameCase{"24AA025E48", "24AA025E48"}, SNameCase{"24AA025E64T-I/SN", "24AA025E64"},
        SNameCase{"24LC02E48", nullptr}, SNameCase{"24AA025UID", nullptr},
        SNameCase{"24AA02E480", nullptr},
        // The AT24C1024, with pin A1 alone, is no AT24C1024B, which the 24C1024 stands for.
        SNameCase{"AT24C1024", "AT24C1024"}, SNameCase{"at24c1024-10pu-2.7", "AT24C1024"},
        SNameCase{"AT24C1024W-10SU-2.7", "AT24C1024"}, SNameCase{"AT24C1024B-PU25", "24C1024"},
        SNameCase{"AT24C1024BN-SH25-B", "24C1024"}, SNameCase{"24C1024", "24C1024"},
        SNameCase{"24C1024B", "24C1024"},
        // Junk after a name.
        SNameCase{"AT24C256--", nullptr}, SNameCase{"AT24C256-", nullptr},
        SNameCase{"AT24C256C-SSHL-", nullptr}, SNameCase{"24C256-I//P", nullptr},
        SNameCase{"24C256ABCDEFGHIJKLMNOP", nullptr}, SNameCase{"24C256-ABCDEF", nullptr},
        SNameCase{"24C256.", nullptr}, SNameCase{"24C256-/P", nullptr},
        // Neighbours addressed differently: refused, never mapped to a row above.
        SNameCase{"24LC1024", nullptr}, SNameCase{"24C1025", nullptr}, SNameCase{"24C515", nullptr},
        SNameCase{"24LC1026", nullptr}, SNameCase{"24CM04", nullptr}, SNameCase{"24LCM01", nullptr},
        SNameCase{"M241025", nullptr}, SNameCase{"24CM512", nullptr},
        // Sizes, families and shapes the family does not have.
        SNameCase{"24C8", nullptr}, SNameCase{"24C008", nullptr}, SNameCase{"24AA025", nullptr},
        SNameCase{"25C08", nullptr}, SNameCase{"2408", nullptr}, SNameCase{"AT2408", nullptr},
        SNameCase{"BR24L02", nullptr}, SNameCase{"24C", nullptr}, SNameCase{"24C08-", nullptr},
        SNameCase{"24C08 ", nullptr}, SNameCase{"24C08_I", nullptr}, SNameCase{"", nullptr}),
    CaseName);

// The SPI EEPROMs under every maker's name; their rows stand for every part
// of a size, so a maker's letters after the number are only a version.
INSTANTIATE_TEST_SUITE_P(
    SpiNames, FindChipTypeTest,
    testing::Values(SNameCase{"25LC256", "25256"}, SNameCase{"25AA256", "25256"},
                    SNameCase{"AT25256", "25256"}, SNameCase{"CAT25256", "25256"},
                    SNameCase{"M95256", "25256"}, SNameCase{"25256", "25256"},
                    SNameCase{"25lc256-i/p", "25256"}, SNameCase{"AT25256B-SSHL-T", "25256"},
                    SNameCase{"M95256-WMN6TP", "25256"}, SNameCase{"CAT25256VI-GT3", "25256"},
                    SNameCase{"25LC040A", "25040"}, SNameCase{"AT25040B", "25040"},
                    SNameCase{"25AA010A", "25010"}, SNameCase{"M95080-RMN6", "25080"},
                    SNameCase{"25LC640A", "25640"}, SNameCase{"AT25512", "25512"},
                    // Microchip's B and D parts page by 32 bytes: a row of their own.
                    SNameCase{"25LC080B", "25LC080B"}, SNameCase{"25AA080D-I/SN", "25LC080B"},
                    SNameCase{"25LC160B", "25LC160B"}, SNameCase{"25lc160bt-e/st", "25LC160B"},
                    SNameCase{"25LC080A", "25080"}, SNameCase{"25AA160C", "25160"},
                    SNameCase{"AT25080B", "25080"}, SNameCase{"25LC080", "25080"},
                    SNameCase{"25LC1024", "25LC1024"}, SNameCase{"25AA1024-I/SM", "25LC1024"},
                    SNameCase{"AT25M01", "25M01"}, SNameCase{"M95M01-R", "25M01"},
                    SNameCase{"CAT25M01", "25M01"}, SNameCase{"M95M02", "25M02"},
                    SNameCase{"M95M02-DRMN6TP", "25M02"}, SNameCase{"25M02", "25M02"},
                    // Microchip's letters are its own; the others' 1 Mbit part is no 25LC1024;
                    // flash and other series are no EEPROM of this family.
                    SNameCase{"AT25LC256", nullptr}, SNameCase{"M95LC256", nullptr},
                    SNameCase{"AT251024", nullptr}, SNameCase{"25LCM01", nullptr},
                    SNameCase{"M25256", nullptr}, SNameCase{"AT25DF041", nullptr},
                    SNameCase{"M95257", nullptr}, SNameCase{"25AA02E48", nullptr},
                    SNameCase{"W25Q64", nullptr}, SNameCase{"95256", nullptr},
                    SNameCase{"25LC256--", nullptr}),
    CaseName);

// The 93Cxx under every maker's name. A row of a size stands for every part
// whose ORG pin chooses; Microchip's A (8-bit words) and B (16-bit) parts,
// named without a maker's prefix, and Atmel's AT93C46D have their own. The
// same letters after another maker's prefix are that maker's version.
INSTANTIATE_TEST_SUITE_P(
    MicrowireNames, FindChipTypeTest,
    testing::Values(
        SNameCase{"93C46", "93C46"}, SNameCase{"93c46", "93C46"}, SNameCase{"93LC46A", "93C46A"},
        SNameCase{"93AA46A-I/SN", "93C46A"}, SNameCase{"93C46A", "93C46A"},
        SNameCase{"93LC46B", "93C46B"}, SNameCase{"93LC46BT-I/OT", "93C46B"},
        SNameCase{"93LC46C", "93C46"}, SNameCase{"93AA46C-I/P", "93C46"},
        SNameCase{"AT93C46", "93C46"}, SNameCase{"M93C46-WMN6", "93C46"},
        SNameCase{"CAT93C46", "93C46"}, SNameCase{"FM93C46", "93C46"},
        SNameCase{"BR93L46", "93C46"}, SNameCase{"AT93C46D-PU", "AT93C46D"},
        SNameCase{"AT93C46DN-SH-T", "AT93C46D"}, SNameCase{"at93c46d", "AT93C46D"},
        SNameCase{"AT93C46A", "93C46"}, SNameCase{"93C46D", "93C46"},
        SNameCase{"93LC56A", "93C56A"}, SNameCase{"93AA56B", "93C56B"},
        SNameCase{"AT93C56", "93C56"}, SNameCase{"93LC66A-I/P", "93C66A"},
        SNameCase{"93LC66B", "93C66B"}, SNameCase{"M93C66-WMN6TP", "93C66"},
        SNameCase{"93LC76C", "93C76"}, SNameCase{"93AA76A", "93C76A"}, SNameCase{"93LC86", "93C86"},
        SNameCase{"93LC86B-I/SN", "93C86B"}, SNameCase{"AT93C86", "93C86"},
        // Seiko's letter after the size is its own, no Microchip B part.
        SNameCase{"S-93C46B", "93C46"}, SNameCase{"s-93c66b", "93C66"},
        // No size the family has, another series, junk after the name.
        SNameCase{"93C47", nullptr}, SNameCase{"93C46X--", nullptr}, SNameCase{"93C46-", nullptr},
        SNameCase{"93C466", nullptr}, SNameCase{"93C06", nullptr}, SNameCase{"93C96", nullptr},
        SNameCase{"93XX46", nullptr}, SNameCase{"94C46", nullptr}, SNameCase{"S-93", nullptr}),
    CaseName);

TEST(ChipTypesTest, EveryChipFitsTheImageInWholePagesAndTakesItsOwnPins) {
    for (const SChipType& chip : ChipTypes()) {
        const SChipGeometry& g = chip.geometry;
        EXPECT_LE(g.nSize, 262144) << chip.pszName;
        EXPECT_EQ(g.BlockBytes() << g.BlockBits(), g.nSize) << chip.pszName;
        EXPECT_EQ(g.BlockBytes() % g.nPageBytes, 0)
            << chip.pszName << ": a page never crosses a block";
        EXPECT_EQ(g.nSize % g.nPageBytes, 0) << chip.pszName;
        int pins = 0;
        for (int p = 0; p < 8; ++p) {
            pins += g.TakesAddressPins(p) ? 1 : 0;
        }
        // One pin setting per setting of the pins the block leaves and the chip has.
        EXPECT_EQ(pins, 8 >> std::popcount(static_cast<unsigned>(g.nBlockMask | g.nIgnoredBits |
                                                                 g.nZeroBits)))
            << chip.pszName;
        EXPECT_EQ(g.WritableBytes() % g.nPageBytes, 0)
            << chip.pszName << ": a page never holds both kinds of byte";
        // Its own name, in backups and chip files, means it again.
        EXPECT_EQ(FindChipType(chip.pszName), &chip) << chip.pszName;
    }
    EXPECT_STREQ(DefaultChipType().pszName, "24C08");
}

struct SAddressCase {
    const char* chip;
    int pins;
    int address;
    int device;
};

class DeviceAddressTest : public testing::TestWithParam<SAddressCase> {};

TEST_P(DeviceAddressTest, CarriesTheBlockBesideThePins) {
    const SAddressCase& c = GetParam();
    const SChipType* chip = FindChipType(c.chip);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->geometry.DeviceAddress(c.pins, c.address), c.device);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceAddressTest,
    testing::Values(
        SAddressCase{"24C02", 5, 0xFF, 0xAA}, SAddressCase{"24C04", 6, 0x1FF, 0xAE},
        SAddressCase{"24C08", 0, 0x2F8, 0xA4}, SAddressCase{"24C08", 4, 0x3FF, 0xAE},
        SAddressCase{"24C16", 0, 0x7FF, 0xAE}, SAddressCase{"24C256", 3, 0x7FFF, 0xA6},
        SAddressCase{"24C512", 7, 0xFF00, 0xAE},
        // 1010 A2 A1 A16.
        SAddressCase{"24CM01", 0, 0x0FFFF, 0xA0}, SAddressCase{"24CM01", 6, 0x10000, 0xAE},
        SAddressCase{"24C1024", 2, 0x1FFFF, 0xA6}, SAddressCase{"AT24C1024", 2, 0x1FFFF, 0xA6},
        SAddressCase{"24AA02E48", 0, 0xFF, 0xA0}, SAddressCase{"24AA025E64", 5, 0xFF, 0xAA},
        // 1010 A2 A17 A16.
        SAddressCase{"24CM02", 4, 0x20000, 0xAC}, SAddressCase{"24CM02", 0, 0x3FFFF, 0xA6},
        SAddressCase{"24CM02", 4, 0x1FFFF, 0xAA},
        // 1010 B0 A1 A0: the block bit where the others have A2.
        SAddressCase{"24LC1025", 3, 0x0FFFF, 0xA6}, SAddressCase{"24LC1025", 3, 0x10000, 0xAE},
        SAddressCase{"24LC1025", 1, 0x1FFFF, 0xAA}, SAddressCase{"24LC515", 0, 0x7FFF, 0xA0},
        SAddressCase{"24LC515", 2, 0x8000, 0xAC}));

struct SWordCase {
    const char* chip;
    int address;
    int word;
};

class WordAddressTest : public testing::TestWithParam<SWordCase> {};

TEST_P(WordAddressTest, IsTheAddressInsideItsBlock) {
    const SChipType* chip = FindChipType(GetParam().chip);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->geometry.WordAddress(GetParam().address), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordAddressTest,
    testing::Values(SWordCase{"24C08", 0x3A5, 0xA5}, SWordCase{"24C512", 0xFEDC, 0xFEDC},
                    SWordCase{"24LC515", 0x8001, 0x0001}, SWordCase{"24LC515", 0x7FFF, 0x7FFF},
                    SWordCase{"24C1024", 0x1ABCD, 0xABCD}, SWordCase{"24CM02", 0x3FFFF, 0xFFFF}));

TEST(ChipTypesTest, AddressPinsTheBlockTakesOrTheChipLacksAreRefusedSayingWhich) {
    const struct {
        const char* chip;
        int pins;
        const char* error;
    } cases[] = {
        // As the table says: the AT24C1024 has pin A1 alone.
        {"AT24C1024", 4,
         "--address=4 does not fit the AT24C1024: it has no pin A2, so it takes 0, 2."},
        {"AT24C1024", 6,
         "--address=6 does not fit the AT24C1024: it has no pin A2, so it takes 0, 2."},
        {"AT24C1024", 1,
         "--address=1 does not fit the AT24C1024: it uses those pins' bits for its memory blocks, "
         "so it takes 0, 2."},
        // No pins at all: any --address is bad usage, 0 too.
        {"24AA02E48", 0,
         "--address=0 does not fit the 24AA02E48: it has no address pins and answers at every "
         "address 0x50-0x57, so leave out --address."},
        {"24AA02UID", 3,
         "--address=3 does not fit the 24AA02UID: it has no address pins and answers at every "
         "address 0x50-0x57, so leave out --address."},
        {"24C16", 1,
         "--address=1 does not fit the 24C16: it uses those pins' bits for its memory blocks, so "
         "it takes only 0."},
        {"24CM02", 2,
         "--address=2 does not fit the 24CM02: it uses those pins' bits for its memory blocks, so "
         "it takes 0, 4."},
        // A2 wired high is not counted in.
        {"24LC515", 4,
         "--address=4 does not fit the 24LC515: it uses those pins' bits for its memory blocks, "
         "so it takes 0, 1, 2, 3. Wire its A2 pin to the chip's supply whatever the address: the "
         "chip answers only then."},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ChooseChipType(c.chip, c.pins, error), nullptr);
        EXPECT_EQ(error, c.error);
        // Without --address each is chosen.
        EXPECT_EQ(ChooseChipType(c.chip, std::nullopt, error), FindChipType(c.chip));
    }
    std::string error;
    EXPECT_EQ(ChooseChipType("24LC1025", 3, error), FindChipType("24LC1025"));
    EXPECT_EQ(ChooseChipType("AT24C1024B", 6, error), FindChipType("24C1024"));
    EXPECT_EQ(ChooseChipType("24AA025E48", 7, error), FindChipType("24AA025E48"));
}

// --org and --swap-bytes: the chips that take them, and what the others are told.
TEST(ChipTypesTest, OrganisationAndSwapBytesFitOnlyTheChipsThatHaveThem) {
    const struct {
        const char* chip;
        int org;              // 0: --org not given
        const char* orgError; // "" when the chip takes it
        // With that --org: "" when the chip takes it; null where --org is refused first.
        const char* swapError;
    } cases[] = {
        {"93C66", 0, "", ""},
        {"93C66", 16, "", ""},
        {"93C66", 8, "",
         "--swap-bytes swaps the two bytes of 16-bit words; the 93C66 organised by --org=8 has "
         "8-bit words, which have one byte each: leave out --swap-bytes."},
        {"93C46B", 16, "", ""},
        {"93C46A", 0, "",
         "--swap-bytes swaps the two bytes of 16-bit words; the 93C46A has 8-bit words, which "
         "have one byte each: leave out --swap-bytes."},
        {"93C46A", 16,
         "--org=16 does not fit the 93C46A: it has 8-bit words only, whatever its pin 6. Leave "
         "out --org, or choose the part its print names (the 93xx46C has an ORG pin).",
         ""},
        {"93C86B", 8,
         "--org=8 does not fit the 93C86B: it has 16-bit words only, whatever its pin 6. Leave "
         "out --org, or choose the part its print names (the 93xx86C has an ORG pin).",
         nullptr},
        {"AT93C46D", 16, "", ""},
        {"93C56", 12,
         "--org=12 is no organisation: give --org=8 for 8-bit words or --org=16 for 16-bit "
         "words, as the chip's ORG pin (pin 6) is wired low or high.",
         nullptr},
        {"25256", 16,
         "--org=16 sets the word size of a Microwire EEPROM (93Cxx); the 25256 is an SPI "
         "EEPROM, whose words are bytes: leave out --org.",
         "--swap-bytes swaps the two bytes of a Microwire EEPROM's 16-bit words; the 25256 has "
         "bytes, not words: leave out --swap-bytes."},
        {"24C08", 8,
         "--org=8 sets the word size of a Microwire EEPROM (93Cxx); the 24C08 is an I2C EEPROM, "
         "whose words are bytes: leave out --org.",
         "--swap-bytes swaps the two bytes of a Microwire EEPROM's 16-bit words; the 24C08 has "
         "bytes, not words: leave out --swap-bytes."},
        {"24C08", 0, "",
         "--swap-bytes swaps the two bytes of a Microwire EEPROM's 16-bit words; the 24C08 has "
         "bytes, not words: leave out --swap-bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " --org=" + std::to_string(c.org));
        const SChipType* chip = FindChipType(c.chip);
        ASSERT_NE(chip, nullptr);
        std::string error;
        EXPECT_EQ(ChipTakesOrganisation(*chip, c.org, error), *c.orgError == '\0');
        EXPECT_EQ(error, c.orgError);
        if (c.swapError != nullptr) {
            error.clear();
            EXPECT_EQ(ChipTakesSwapBytes(*chip, c.org, error), *c.swapError == '\0');
            EXPECT_EQ(error, c.swapError);
        }
    }
}

// A backup's name says how its words lie, and gives back the chip and its
// organisation; a Microwire chip's name without them, or a 24Cxx's with
// them, is no backup's.
TEST(ChipTypesTest, BackupNamesGiveBackTheChipAndItsOrganisation) {
    const struct {
        const char* chip;
        int wordBits;
        const char* name;
    } cases[] = {
        {"93C66", 8, "93C66-x8"},
        {"93C66", 16, "93C66-x16-high-byte-first"},
        {"93C46A", 8, "93C46A-x8"},
        {"AT93C46D", 16, "AT93C46D-x16-high-byte-first"},
        {"93C86B", 16, "93C86B-x16-high-byte-first"},
        {"24C08", 8, "24C08"},
        {"25256", 8, "25256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SChipType* chip = FindChipType(c.chip);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(BackupChipName(*chip, c.wordBits), c.name);
        int wordBits = 0;
        EXPECT_EQ(ChipOfBackupName(c.name, wordBits), chip);
        EXPECT_EQ(wordBits, c.wordBits);
    }
    for (const char* name :
         {"93C66", "24C08-x8", "25256-x16-high-byte-first", "-x8", "93C66-x16", "93C47-x8"}) {
        SCOPED_TRACE(name);
        int wordBits = 0;
        EXPECT_EQ(ChipOfBackupName(name, wordBits), nullptr);
    }
}

} // namespace
