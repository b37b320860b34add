// SPDX-License-Identifier: MIT
// The simulated port, and its default chip (the AT24C08 with A2 low) driven by
// hand-made line sequences from its datasheet; Eeprom24FamilyTest has the others.
#include "ChipPattern.h"
#include "LineDriver.h"
#include "sim/SimulatedPort.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kMs = 1'000'000;

class SimulatedChipTest : public testing::Test {
protected:
    void FillPattern() { ::FillPattern(chip); }
    std::vector<uint8_t> MemoryAt(std::initializer_list<int> addresses) const {
        return ::MemoryAt(chip, addresses);
    }

    CSimulatedPort port;
    CEeprom24& chip = port.Chip();
    CLineDriver lines{port};
};

TEST_F(SimulatedChipTest, NewChipIsErased) {
    for (uint8_t b : chip.Memory()) {
        ASSERT_EQ(b, 0xFF);
    }
    EXPECT_EQ(lines.ReadAt(0x3FF, 1), std::vector<uint8_t>{0xFF});
}

struct SWriteCase {
    const char* name;
    int address;
    int count;
};

void PrintTo(const SWriteCase& c, std::ostream* os) {
    *os << c.name;
}

class PageWriteTest : public SimulatedChipTest, public testing::WithParamInterface<SWriteCase> {};

TEST_P(PageWriteTest, BytesLandWithinTheirSixteenBytePageAtStop) {
    const SWriteCase& c = GetParam();
    std::vector<uint8_t> data;
    std::vector<uint8_t> expected(1024, 0xFF);
    for (int i = 0; i < c.count; ++i) {
        data.push_back(static_cast<uint8_t>(i * 37 + 11));
        // Datasheet: only the four low address bits count up, later bytes overwrite.
        expected[(c.address & ~15) | ((c.address + i) & 15)] = data.back();
    }

    EXPECT_TRUE(lines.Write(c.address, data));

    EXPECT_EQ(chip.Memory(), expected);
    EXPECT_EQ(port.Counters().nStarts, 1u);
    EXPECT_EQ(port.Counters().nStops, 1u);
    EXPECT_EQ(port.Counters().nBytesAcked, static_cast<uint64_t>(2 + c.count));
}

INSTANTIATE_TEST_SUITE_P(Writes, PageWriteTest,
                         testing::Values(SWriteCase{"ByteInBlock2", 0x2A5, 1},
                                         SWriteCase{"WholePage", 0x130, 16},
                                         SWriteCase{"SeventeenWrapsToPageStart", 0x130, 17},
                                         SWriteCase{"TwentyFromMidPage", 0x3FB, 20},
                                         SWriteCase{"EndOfBlock0StaysInBlock", 0x0FE, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatedChipTest, IgnoresItsAddressDuringTheWriteCycle) {
    ASSERT_TRUE(lines.Write(0x010, {0x55}));
    const uint64_t stopNs = port.NowNs();
    EXPECT_TRUE(chip.Busy(stopNs + 5 * kMs - 1));
    EXPECT_FALSE(chip.Busy(stopNs + 5 * kMs));

    EXPECT_FALSE(lines.Transfer({0xA0}));
    EXPECT_TRUE(lines.ReadAt(0x010, 1).empty());
    lines.Wait(5 * kMs);
    EXPECT_EQ(lines.ReadAt(0x010, 1), std::vector<uint8_t>{0x55});
}

TEST_F(SimulatedChipTest, WriteCycleLongerThanTheWaitKeepsTheChipSilent) {
    chip.SetWriteCycleTimeNs(20 * kMs);
    ASSERT_TRUE(lines.Write(0x020, {0x01, 0x02}));
    lines.Wait(5 * kMs);
    // A page sent now is lost: its address goes unanswered.
    EXPECT_FALSE(lines.Write(0x030, {0x03}));
    lines.Wait(20 * kMs);
    EXPECT_EQ(lines.ReadAt(0x020, 2), (std::vector<uint8_t>{0x01, 0x02}));
    EXPECT_EQ(chip.Memory()[0x030], 0xFF);
}

TEST_F(SimulatedChipTest, RandomReadThenCurrentAddressReadsRunOn) {
    FillPattern();
    EXPECT_EQ(lines.ReadAt(0x234, 1), MemoryAt({0x234}));
    EXPECT_EQ(lines.ReadCurrent(2), MemoryAt({0x235, 0x236}));
    // A current-address read takes the counter, whatever block bits the address carries.
    ASSERT_TRUE(lines.Transfer({0xA7}, false));
    EXPECT_EQ(lines.ReceiveByte(false), chip.Memory()[0x237]);
    lines.Stop();
}

TEST_F(SimulatedChipTest, CurrentAddressAfterAWriteIsTheNextAddressInThePage) {
    FillPattern();
    ASSERT_TRUE(lines.Write(0x1FE, {0x10, 0x20, 0x30}));
    EXPECT_EQ(MemoryAt({0x1FE, 0x1FF, 0x1F0}), (std::vector<uint8_t>{0x10, 0x20, 0x30}));
    lines.Wait(5 * kMs);
    EXPECT_EQ(lines.ReadCurrent(1), MemoryAt({0x1F1}));
}

TEST_F(SimulatedChipTest, MasterNackEndsTheReadAndReleasesSda) {
    // Zeros: a chip still sending would hold SDA low on every clock.
    std::fill(chip.Memory().begin(), chip.Memory().end(), 0x00);
    ASSERT_TRUE(lines.Transfer({0xA0, 0x00}, false));
    ASSERT_TRUE(lines.Transfer({0xA1}, false));
    EXPECT_EQ(lines.ReceiveByte(false), 0x00);
    lines.Release();
    for (int i = 0; i < 9; ++i) {
        lines.Scl(true);
        EXPECT_TRUE(lines.ReadSda()) << "clock " << i;
        lines.Scl(false);
    }
    // It waits for the next START and answers it.
    EXPECT_EQ(lines.ReadCurrent(1), std::vector<uint8_t>{0x00});
    EXPECT_EQ(chip.AddressCounter(), 2);
}

TEST_F(SimulatedChipTest, StartBeforeStopDropsAnUnfinishedWrite) {
    ASSERT_TRUE(lines.Transfer({0xA0, 0x40, 0x01, 0x02, 0x03}, false));
    lines.Start();
    lines.Stop();
    EXPECT_EQ(MemoryAt({0x40, 0x41, 0x42}), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    // No write cycle started: the chip answers at once.
    EXPECT_TRUE(lines.Transfer({0xA0}));
    EXPECT_EQ(port.Counters().nStarts, 3u);
    EXPECT_EQ(port.Counters().nStops, 2u);
}

// Control and data register effects on the lines, without any chip activity.
struct SLineCase {
    uint8_t control;
    uint8_t data;
    bool bSclHigh;
    bool bSdaHigh;
    uint8_t dataRead;
};

void PrintTo(const SLineCase& c, std::ostream* os) {
    *os << std::hex << "control 0x" << int(c.control) << ", data 0x" << int(c.data);
}

class PortLineTest : public testing::TestWithParam<SLineCase> {};

TEST_P(PortLineTest, RegistersSetTheLines) {
    const SLineCase& c = GetParam();
    CSimulatedPort port;
    port.PortOut(CLineDriver::kData, c.data);
    port.PortOut(CLineDriver::kControl, c.control);
    EXPECT_EQ(port.SclHigh(), c.bSclHigh);
    EXPECT_EQ(port.SdaHigh(), c.bSdaHigh);
    EXPECT_EQ(port.PortIn(CLineDriver::kData), c.dataRead);
    EXPECT_EQ(port.PortIn(CLineDriver::kControl), c.control);
}

INSTANTIATE_TEST_SUITE_P(
    Registers, PortLineTest,
    testing::Values(
        // AutoFeed is inverted: bit 1 = 0 is SCL high. Output mode reads the latch back.
        SLineCase{0xC0, 0xFF, true, true, 0xFF}, SLineCase{0xC0, 0xFE, true, false, 0xFE},
        SLineCase{0xC2, 0xFE, false, false, 0xFE}, SLineCase{0x0C, 0x5A, true, false, 0x5A},
        // Bit 5: the port lets go of the data lines; SDA is pulled up, D1-D7 read 1.
        SLineCase{0xE0, 0xFE, true, true, 0xFF}, SLineCase{0xE2, 0x00, false, true, 0xFF}));

TEST(SimulatedPortTest, PowersUpWithBothLinesHigh) {
    CSimulatedPort port;
    EXPECT_TRUE(port.SclHigh());
    EXPECT_TRUE(port.SdaHigh());
    EXPECT_EQ(port.PortIn(CLineDriver::kControl), CSimulatedPort::kPowerOnControl);
    EXPECT_EQ(port.PortIn(CLineDriver::kData), CSimulatedPort::kPowerOnData);
}

TEST_F(SimulatedChipTest, SdaIsTheWiredAndOfPortAndChip) {
    lines.Start();
    for (int bit = 7; bit >= 0; --bit) {
        lines.Sda(((0xA0 >> bit) & 1) != 0);
        lines.Scl(true);
        lines.Scl(false);
    }
    // After the eighth falling edge the chip acknowledges; the port still drives 0.
    EXPECT_FALSE(port.SdaHigh());
    EXPECT_EQ(port.Counters().nContentions, 0u);

    lines.Sda(true);
    EXPECT_FALSE(port.SdaHigh()) << "the chip's pull-down wins";
    EXPECT_EQ(port.Counters().nContentions, 1u);
    EXPECT_EQ(port.PortIn(CLineDriver::kData), 0xFF) << "output mode reads the latch";

    lines.Release();
    EXPECT_EQ(port.PortIn(CLineDriver::kData), 0xFE) << "input mode reads the line";
    lines.Scl(true);
    lines.Scl(false);
    EXPECT_TRUE(port.SdaHigh()) << "released after the ninth falling edge";
    EXPECT_EQ(port.Counters().nContentions, 1u);
}

// One control write that moves SCL and the data direction together.
struct SCombinedCase {
    const char* name;
    uint8_t data;
    uint8_t fromControl;
    uint8_t toControl;
    uint64_t starts;
    uint64_t stops;
};

void PrintTo(const SCombinedCase& c, std::ostream* os) {
    *os << c.name;
}

class CombinedControlWriteTest : public testing::TestWithParam<SCombinedCase> {};

TEST_P(CombinedControlWriteTest, MakesAConditionOnlyWhileSclStaysHigh) {
    const SCombinedCase& c = GetParam();
    CSimulatedPort port;
    port.PortOut(CLineDriver::kData, c.data);
    port.PortOut(CLineDriver::kControl, c.fromControl);
    port.ResetCounters();
    port.PortOut(CLineDriver::kControl, c.toControl);
    EXPECT_EQ(port.Counters().nStarts, c.starts);
    EXPECT_EQ(port.Counters().nStops, c.stops);
}

INSTANTIATE_TEST_SUITE_P(
    Order, CombinedControlWriteTest,
    testing::Values(
        // SDA low, SCL high; SCL falls and SDA is released in one write: SCL goes first.
        SCombinedCase{"FallAndReleaseIsNoStop", 0xFE, 0xC0, 0xE2, 0, 0},
        // SDA released, SCL low; SCL rises and the port drives 0: SDA goes first.
        SCombinedCase{"RiseAndDriveLowIsNoStart", 0xFE, 0xE2, 0xC0, 0, 0},
        // With SCL high throughout, the same SDA moves are conditions.
        SCombinedCase{"ReleaseWhileHighIsStop", 0xFE, 0xC0, 0xE0, 0, 1},
        SCombinedCase{"DriveLowWhileHighIsStart", 0xFE, 0xE0, 0xC0, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedPortTest, CountsEveryAccessAndAdvancesTheClock) {
    CSimulatedPort port;
    port.PortOut(CLineDriver::kData, 0xFF);
    port.PortOut(CLineDriver::kData, 0xFF);
    port.PortOut(CLineDriver::kControl, 0xC0);
    port.PortOut(CLineDriver::kStatus, 0x00);
    port.PortIn(CLineDriver::kData);
    port.PortIn(CLineDriver::kControl);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(port.PortIn(CLineDriver::kStatus), CSimulatedPort::kStatusIdle);
    }
    port.PortIn(0x37B);

    const SSimulatedPortCounters& n = port.Counters();
    EXPECT_EQ(n.nDataWrites, 2u);
    EXPECT_EQ(n.nControlWrites, 1u);
    EXPECT_EQ(n.nStatusWrites, 1u);
    EXPECT_EQ(n.nDataReads, 1u);
    EXPECT_EQ(n.nControlReads, 1u);
    EXPECT_EQ(n.nStatusReads, 4u);
    EXPECT_EQ(n.nOtherAccesses, 1u);
    EXPECT_EQ(n.Accesses(), 11u);
    EXPECT_EQ(port.NowNs(), 11'000u);
    EXPECT_EQ(port.Clock().NowNs(), 11'000u);

    port.SetAccessTimeNs(250);
    port.ResetCounters();
    port.PortIn(CLineDriver::kStatus);
    EXPECT_EQ(port.Counters().Accesses(), 1u);
    EXPECT_EQ(port.NowNs(), 11'250u) << "resetting the counters leaves the clock alone";
}

} // namespace
