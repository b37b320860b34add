// SPDX-License-Identifier: MIT
#include "core/ChipTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SNameCase {
    const char* name;
    const char* chip; // nullptr: refused
};

class FindChipTypeTest : public testing::TestWithParam<SNameCase> {};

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
        SNameCase{"24AA02E48", "24C02"}, SNameCase{"24C08-2", "24C08"},
        // 1- and 2-Mbit parts: another family, never the 24C01 or 24C02.
        SNameCase{"M24M01", nullptr}, SNameCase{"M24M02", nullptr}, SNameCase{"24CM01", nullptr},
        SNameCase{"24CM02", nullptr}, SNameCase{"AT24CM01", nullptr},
        SNameCase{"24LC1025", nullptr}, SNameCase{"AT24C1024", nullptr},
        SNameCase{"CAT24M01", nullptr},
        // Sizes, families and shapes the family does not have.
        SNameCase{"24C8", nullptr}, SNameCase{"24C008", nullptr}, SNameCase{"24AA025", nullptr},
        SNameCase{"25C08", nullptr}, SNameCase{"2408", nullptr}, SNameCase{"AT2408", nullptr},
        SNameCase{"BR24L02", nullptr}, SNameCase{"24C", nullptr}, SNameCase{"24C08-", nullptr},
        SNameCase{"24C08 ", nullptr}, SNameCase{"24C08_I", nullptr}, SNameCase{"", nullptr}),
    [](const testing::TestParamInfo<SNameCase>& info) {
        std::string name = std::string(info.param.name) + "_" + std::to_string(info.index);
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(ChipTypesTest, EveryChipFitsTheImageInWholePagesAndTakesItsOwnPins) {
    for (const SChipType& chip : ChipTypes()) {
        const SChipGeometry& g = chip.geometry;
        EXPECT_LE(g.nSize, 65536) << chip.pszName;
        EXPECT_EQ(g.nSize % g.nPageBytes, 0) << chip.pszName;
        int pins = 0;
        for (int p = 0; p < 8; ++p) {
            pins += g.TakesAddressPins(p) ? 1 : 0;
        }
        // One address per 256-byte block with one address byte; every pin setting with two.
        EXPECT_EQ(pins, 8 >> g.BlockBits()) << chip.pszName;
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
    testing::Values(SAddressCase{"24C02", 5, 0xFF, 0xAA}, SAddressCase{"24C04", 6, 0x1FF, 0xAE},
                    SAddressCase{"24C08", 0, 0x2F8, 0xA4}, SAddressCase{"24C08", 4, 0x3FF, 0xAE},
                    SAddressCase{"24C16", 0, 0x7FF, 0xAE}, SAddressCase{"24C256", 3, 0x7FFF, 0xA6},
                    SAddressCase{"24C512", 7, 0xFF00, 0xAE}));

} // namespace
