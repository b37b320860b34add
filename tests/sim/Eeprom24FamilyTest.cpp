// SPDX-License-Identifier: MIT
// Every chip of the 24Cxx family on the simulated port, driven by hand-made
// line sequences from the datasheets.
#include "ChipFamily.h"
#include "ChipPattern.h"
#include "LineDriver.h"
#include "sim/SimulatedPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kUs = 1'000;
constexpr uint64_t kMs = 1'000'000;

const SChipGeometry& Geometry(const std::string& name) {
    return std::find_if(kFamily.begin(), kFamily.end(),
                        [&](const SFamilyChip& c) { return name == c.name; })
        ->geometry;
}

// The chip with every address pin it has wired high, so a device address
// that ignores the pins shows.
int AllPins(const SChipGeometry& geometry) {
    return 7 & ~geometry.nBlockMask;
}

class FamilyTest : public testing::TestWithParam<SFamilyChip> {
protected:
    const SChipGeometry& geometry = GetParam().geometry;
    CSimulatedPort port{geometry, AllPins(geometry)};
    CEeprom24& chip = port.Chip();
    CLineDriver lines{port};

    void FillPattern() { ::FillPattern(chip); }
    std::vector<uint8_t> MemoryAt(std::initializer_list<int> addresses) const {
        return ::MemoryAt(chip, addresses);
    }
};

std::string ChipName(const testing::TestParamInfo<SFamilyChip>& info) {
    return info.param.name;
}

TEST_P(FamilyTest, AnswersOnlyAtItsOwnDeviceAddresses) {
    for (int pins = 0; pins < 8; ++pins) {
        if (!geometry.TakesAddressPins(pins)) {
            continue;
        }
        CSimulatedPort wired(geometry, pins);
        CLineDriver wires(wired);
        std::set<int> own;
        for (int address = 0; address < geometry.nSize; address += 256) {
            own.insert(geometry.DeviceAddress(pins, address));
            own.insert(geometry.DeviceAddress(pins, address) | 1);
        }
        for (int value = 0; value < 256; ++value) {
            EXPECT_EQ(wires.Transfer({static_cast<uint8_t>(value)}), own.count(value) == 1)
                << "pins " << pins << ", device address " << value;
        }
        EXPECT_EQ(wired.Counters().nBytesAcked, own.size());
    }
}

TEST_P(FamilyTest, PageWriteRollsOverInsideItsPage) {
    const int page = geometry.nPageBytes;
    // Two bytes before the end of a page in the upper half, in a block of its own where there are
    // blocks.
    const int start = geometry.nSize / 2 + page - 2;
    const int base = start - start % page;
    std::vector<uint8_t> data;
    std::vector<uint8_t> expected(geometry.nSize, 0xFF);
    for (int i = 0; i < page + 3; ++i) {
        data.push_back(static_cast<uint8_t>(i * 37 + 11));
        // Later bytes overwrite the page's first ones.
        expected[base + (start - base + i) % page] = data.back();
    }

    EXPECT_TRUE(lines.Write(start, data));

    EXPECT_EQ(chip.Memory(), expected);
    EXPECT_EQ(port.Counters().nBytesAcked, lines.Select(start).size() + data.size());
    lines.Wait(5 * kMs);
    EXPECT_EQ(lines.ReadCurrent(1), MemoryAt({base + 1}))
        << "the counter stands after the last byte written, inside the page";
}

TEST_P(FamilyTest, SequentialReadRunsOnWhereItsDatasheetSays) {
    FillPattern();
    const int last = geometry.nSize - 1;
    const int half = geometry.nSize / 2;
    if (!geometry.bReadWrapsInBlock) {
        // Across blocks, and from the last byte to 0.
        EXPECT_EQ(lines.ReadAt(last - 2, 6), MemoryAt({last - 2, last - 1, last, 0, 1, 2}));
        EXPECT_EQ(lines.ReadCurrent(1), MemoryAt({3}));
        EXPECT_EQ(lines.ReadAt(half - 1, 2), MemoryAt({half - 1, half}));
        EXPECT_EQ(chip.AddressCounter(), half + 1);
        return;
    }
    // The 24xx515 and 24xx1025 have two blocks (B0), and a read wraps to the
    // start of its own block: the second block is never a copy of the first.
    EXPECT_EQ(lines.ReadAt(half - 2, 4), MemoryAt({half - 2, half - 1, 0, 1}));
    EXPECT_EQ(lines.ReadCurrent(1), MemoryAt({2}));
    EXPECT_EQ(lines.ReadAt(last - 1, 4), MemoryAt({last - 1, last, half, half + 1}));
    EXPECT_EQ(chip.AddressCounter(), half + 2);
}

TEST_P(FamilyTest, WriteProtectedChipAcknowledgesAndStoresNothing) {
    chip.SetWriteProtect(true);
    const int address = geometry.nSize - 3;
    EXPECT_TRUE(lines.Write(address, {0x00, 0x11, 0x22}));
    EXPECT_FALSE(chip.Busy(port.NowNs())) << "nothing to program: no write cycle";
    EXPECT_EQ(lines.ReadAt(address, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

TEST_P(FamilyTest, AbsentChipNeverAnswersNorPullsSda) {
    chip.SetPresent(false);
    EXPECT_FALSE(lines.Write(0, {0x00}));
    EXPECT_FALSE(lines.Transfer(
        {static_cast<uint8_t>(geometry.DeviceAddress(AllPins(geometry), 0) | 1)}, false));
    EXPECT_EQ(lines.ReceiveByte(false), 0xFF);
    lines.Stop();
    EXPECT_EQ(port.Counters().nBytesAcked, 0u);
    EXPECT_EQ(chip.Memory(), std::vector<uint8_t>(geometry.nSize, 0xFF));
}

INSTANTIATE_TEST_SUITE_P(Family, FamilyTest, testing::ValuesIn(kFamily), ChipName);

// The bytes after START, as the datasheets spell them for a chip wired to `pins`.
struct SAddressCase {
    const char* name;
    const char* chip;
    int pins;
    std::vector<uint8_t> select; // device address, then the word address
    bool bAck;
    int address; // where the data byte lands when acknowledged
};

void PrintTo(const SAddressCase& c, std::ostream* os) {
    *os << c.name;
}

class AddressingTest : public testing::TestWithParam<SAddressCase> {};

TEST_P(AddressingTest, DataLandsAtTheAddressTheBytesSelect) {
    const SAddressCase& c = GetParam();
    CSimulatedPort port(Geometry(c.chip), c.pins);
    CLineDriver lines(port);
    std::vector<uint8_t> bytes = c.select;
    bytes.push_back(0x5A);

    EXPECT_EQ(lines.Transfer(bytes), c.bAck);

    std::vector<uint8_t> expected(port.Chip().Size(), 0xFF);
    if (c.bAck) {
        expected[c.address] = 0x5A;
    }
    EXPECT_EQ(port.Chip().Memory(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Datasheets, AddressingTest,
    testing::Values(
        // 1010 A2 A1 A0, one word-address byte whose top bit the 24C01 ignores.
        SAddressCase{"C01AtPins7TopBitIgnored", "24C01", 7, {0xAE, 0xFF}, true, 0x7F},
        SAddressCase{"C01WrongPins", "24C01", 7, {0xAC, 0x10}, false, 0},
        SAddressCase{"C02LastByte", "24C02", 0, {0xA0, 0xFF}, true, 0xFF},
        // 1010 A2 A1 P0: the block in bit 1.
        SAddressCase{"C04Block1AtA1High", "24C04", 2, {0xA6, 0xA5}, true, 0x1A5},
        SAddressCase{"C04WrongA2", "24C04", 2, {0xAE, 0xA5}, false, 0},
        // 1010 A2 P1 P0.
        SAddressCase{"C08Block2AtA2High", "24C08", 4, {0xAC, 0xF0}, true, 0x2F0},
        SAddressCase{"C08A2LowWhenWiredHigh", "24C08", 4, {0xA4, 0xF0}, false, 0},
        // 1010 P2 P1 P0: any device address of the family's pattern is its own.
        SAddressCase{"C16Block7", "24C16", 0, {0xAE, 0xFF}, true, 0x7FF},
        // Two word-address bytes, high first; bits above the chip's size are ignored.
        SAddressCase{"C32HighByteFirst", "24C32", 3, {0xA6, 0x0A, 0xBC}, true, 0xABC},
        SAddressCase{"C32HighBitsIgnored", "24C32", 3, {0xA6, 0xFA, 0xBC}, true, 0xABC},
        SAddressCase{"C32WrongPins", "24C32", 3, {0xA2, 0x0A, 0xBC}, false, 0},
        SAddressCase{"C256LastByte", "24C256", 1, {0xA2, 0x7F, 0xFF}, true, 0x7FFF},
        SAddressCase{"C512AtPins7", "24C512", 7, {0xAE, 0xFE, 0xDC}, true, 0xFEDC}),
    [](const auto& info) { return std::string(info.param.name); });

// When, in simulated time, the chip answers its device address again after a write.
struct SCycleCase {
    const char* name;
    const char* chip;
    uint64_t cycleNs; // 0: the chip's default
    bool bData;       // the write held a data byte before its STOP
    uint64_t probeNs; // after the STOP, when the chip takes the address byte
    bool bAck;
};

void PrintTo(const SCycleCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteCycleTest : public testing::TestWithParam<SCycleCase> {};

TEST_P(WriteCycleTest, ChipAnswersExactlyWhenItsWriteCycleEnds) {
    const SCycleCase& c = GetParam();
    const SChipGeometry& geometry = Geometry(c.chip);
    CSimulatedPort port(geometry, AllPins(geometry));
    if (c.cycleNs != 0) {
        port.Chip().SetWriteCycleTimeNs(c.cycleNs);
    }
    CLineDriver lines(port);
    const int address = geometry.nSize - 1;
    ASSERT_TRUE(
        lines.Write(address, c.bData ? std::vector<uint8_t>{0x42} : std::vector<uint8_t>{}));
    const uint64_t stopNs = port.Clock().NowNs();

    // START and the device address, its eighth falling SCL edge (where the
    // chip decides) moved to stopNs + probeNs.
    const uint8_t device = lines.Select(address)[0];
    lines.Start();
    for (int bit = 7; bit >= 0; --bit) {
        lines.Sda(((device >> bit) & 1) != 0);
        lines.Scl(true);
        if (bit == 0) {
            lines.Wait(stopNs + c.probeNs - kUs - port.NowNs());
        }
        lines.Scl(false);
    }
    ASSERT_EQ(port.Clock().NowNs(), stopNs + c.probeNs);
    lines.Release();
    lines.Scl(true);
    EXPECT_EQ(!lines.ReadSda(), c.bAck);
    lines.Scl(false);
    lines.Stop();
    EXPECT_EQ(port.Chip().Memory()[address], c.bData ? 0x42 : 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Timing, WriteCycleTest,
    testing::Values(SCycleCase{"DefaultStillBusy", "24C08", 0, true, 5 * kMs - kUs, false},
                    SCycleCase{"DefaultOver", "24C08", 0, true, 5 * kMs, true},
                    SCycleCase{"OneMsStillBusy", "24C02", 1 * kMs, true, 1 * kMs - kUs, false},
                    SCycleCase{"OneMsOver", "24C02", 1 * kMs, true, 1 * kMs, true},
                    SCycleCase{"TwentyMsStillBusy", "24C512", 20 * kMs, true, 20 * kMs - kUs,
                               false},
                    SCycleCase{"TwentyMsOver", "24C512", 20 * kMs, true, 20 * kMs, true},
                    // A STOP after the word address alone programs nothing.
                    SCycleCase{"NoDataNoCycle", "24C32", 0, false, 1 * kMs, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
