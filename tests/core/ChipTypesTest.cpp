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

} // namespace
