// SPDX-License-Identifier: MIT
// The program's bus driver and read core running on the simulated chip.
#include "bus/LptI2cBus.h"
#include "core/ChipProgrammer.h"
#include "sim/SimulatedPort.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

void FillPattern(CEeprom24& chip) {
    for (int i = 0; i < chip.Size(); ++i) {
        chip.Memory()[i] = static_cast<uint8_t>(i * 7 + i / 256 + 3);
    }
}

bool ImageHoldsChip(const CChipProgrammer& programmer, const CEeprom24& chip) {
    return std::equal(chip.Memory().begin(), chip.Memory().end(), programmer.Image().begin());
}

class SendByteAckTest : public testing::TestWithParam<bool> {};

TEST_P(SendByteAckTest, AckFlagFollowsTheChipsPresence) {
    const bool bPresent = GetParam();
    CSimulatedPort port;
    port.Chip().SetPresent(bPresent);
    CLptI2cBus bus(port);
    bus.BusReset();
    bus.Start();
    EXPECT_EQ(bus.SendByte(0xA0), bPresent ? 1 : 0);
    EXPECT_EQ(bus.SendByte(0x00), bPresent ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Presence, SendByteAckTest, testing::Bool());

TEST(BusOnSimulatedChipTest, ReadChipCopiesTheChipWithTheDriversExactAccessCount) {
    CSimulatedPort port;
    FillPattern(port.Chip());
    CRecordingSink sink;
    CChipProgrammer programmer(port, sink);
    programmer.Initialise();
    port.ResetCounters();
    const uint64_t startNs = port.NowNs();

    programmer.ReadChip();

    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(sink.position, kProgressSteps);
    EXPECT_TRUE(ImageHoldsChip(programmer, port.Chip()));
    // BusReset 181 + 2 x Start 25 + 3 x SendByte 174 + 1024 x ReceiveByte 173.
    EXPECT_EQ(port.Counters().Accesses(), 177'905u);
    EXPECT_EQ(port.NowNs() - startNs, 177'905'000u);
    EXPECT_EQ(port.Counters().nStarts, 2u);
    EXPECT_EQ(port.Counters().nBytesAcked, 3u);
}

TEST(BusOnSimulatedChipTest, BusResetFreesAChipLeftSendingByAStoppedVerify) {
    CSimulatedPort port;
    FillPattern(port.Chip());
    CRecordingSink sink;
    CChipProgrammer programmer(port, sink);
    programmer.Initialise();
    programmer.ReadChip();
    // A mismatch at 5; the byte after it starts with a 0 bit.
    port.Chip().Memory()[5] ^= 0xFF;
    port.Chip().Memory()[6] = 0x00;

    programmer.VerifyChip();
    ASSERT_EQ(sink.messages.size(), 1u);
    // The verify acknowledged byte 5 and stopped: the chip holds SDA low.
    EXPECT_FALSE(port.SdaHigh());

    programmer.ReadChip();
    EXPECT_EQ(sink.messages.size(), 1u);
    EXPECT_TRUE(ImageHoldsChip(programmer, port.Chip()));
}

struct SCycleCase {
    const char* name;
    uint64_t writeCycleNs;
    bool bSecondPageLands;
};

void PrintTo(const SCycleCase& c, std::ostream* os) {
    *os << c.name;
}

class PageWriteOnBusTest : public testing::TestWithParam<SCycleCase> {};

TEST_P(PageWriteOnBusTest, SecondPageNeedsTheWriteCycleOver) {
    const SCycleCase& c = GetParam();
    CSimulatedPort port;
    port.Chip().SetWriteCycleTimeNs(c.writeCycleNs);
    CLptI2cBus bus(port);
    auto writePage = [&bus](int address, uint8_t first) {
        bus.Start();
        int acks = bus.SendByte(static_cast<uint8_t>(0xA0 | (address >> 8) << 1));
        acks += bus.SendByte(static_cast<uint8_t>(address & 0xFF));
        for (int i = 0; i < 8; ++i) {
            acks += bus.SendByte(static_cast<uint8_t>(first + i));
        }
        bus.Stop();
        bus.WriteCycleWait();
        return acks;
    };

    bus.BusReset();
    EXPECT_EQ(writePage(0x118, 0x10), 10);
    EXPECT_EQ(writePage(0x120, 0x20), c.bSecondPageLands ? 10 : 0);

    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(port.Chip().Memory()[0x118 + i], 0x10 + i);
        EXPECT_EQ(port.Chip().Memory()[0x120 + i], c.bSecondPageLands ? 0x20 + i : 0xFF);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WriteCycle, PageWriteOnBusTest,
    testing::Values(SCycleCase{"DatasheetMaximum", 5'000'000, true},
                    // The wait is 8,000 port writes, 8 ms at 1 microsecond each.
                    SCycleCase{"LongerThanTheWait", 9'000'000, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
