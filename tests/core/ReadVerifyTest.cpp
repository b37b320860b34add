// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "support/RecordingSink.h"
#include "support/ReferenceTransactions.h"
#include "support/ScriptedPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

std::vector<uint8_t> Pattern(int n) {
    std::vector<uint8_t> bytes(n);
    for (int i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// What the bus driver sends for a read transaction's header followed by `acks`
// bytes received with ACK and, when `nackLast`, one more with NACK.
std::string ExpectedReadTrace(int acks, bool nackLast) {
    CRecordingPort port;
    CLptI2cBus bus(port);
    SendReferenceReadHeader(bus);
    for (int i = 0; i < acks; ++i) {
        bus.ReceiveByte(true);
    }
    if (nackLast) {
        bus.ReceiveByte(false);
    }
    return port.Trace();
}

class ReadVerifyTest : public testing::Test {
protected:
    ReadVerifyTest() : programmer(port, sink) {
        programmer.Initialise();
        port.accesses.clear();
    }

    // Reads a chip that holds `bytes`, then forgets the traffic.
    void ReadChipHolding(const std::vector<uint8_t>& bytes) {
        port.QueueRead({0, 0, 0}, bytes);
        programmer.ReadChip();
        ASSERT_TRUE(sink.messages.empty());
        port.accesses.clear();
        sink = CRecordingSink();
    }

    int BytesReceived() const { return (port.Count(false, LPT_DATA) - 3) / 8; }

    CScriptedPort port;
    CRecordingSink sink;
    CChipProgrammer programmer;
};

TEST(ChipProgrammerStartUp, ErasedImageAndOnlyTheDataRegisterIsWritten) {
    CRecordingPort port;
    CRecordingSink sink;
    CChipProgrammer programmer(port, sink);
    EXPECT_EQ(programmer.DataLen(), 0);
    EXPECT_TRUE(std::all_of(programmer.Image().begin(), programmer.Image().end(),
                            [](uint8_t b) { return b == 0xFF; }));
    programmer.Initialise();
    EXPECT_EQ(port.Trace(), "D<-FF");
    EXPECT_EQ(programmer.ReadLen(), 1024);
    EXPECT_EQ(programmer.Path(), "");
}

TEST_F(ReadVerifyTest, ReadFetchesTheWholeChipAndNacksOnlyTheLastByte) {
    const auto chip = Pattern(1024);
    port.QueueRead({0, 0, 0}, chip);
    programmer.ReadChip();

    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(port.Trace(), ExpectedReadTrace(1023, true));
    EXPECT_TRUE(std::equal(chip.begin(), chip.end(), programmer.Image().begin()));
    EXPECT_EQ(programmer.Image()[1024], 0xFF);
    EXPECT_EQ(programmer.DataLen(), 1024);
    EXPECT_EQ(sink.resets, 1);
    EXPECT_EQ(sink.steps, 128);
}

TEST_F(ReadVerifyTest, VerifyOfAMatchingChipIsSilentAndFillsTheBar) {
    ReadChipHolding(Pattern(1024));
    port.QueueRead({0, 0, 0}, Pattern(1024));
    programmer.VerifyChip();

    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(port.Trace(), ExpectedReadTrace(1023, true));
    EXPECT_EQ(sink.resets, 1);
    EXPECT_EQ(sink.steps, 128);
    EXPECT_EQ(programmer.DataLen(), 1024);
}

TEST_F(ReadVerifyTest, MismatchNamesAddressAndBothBytesAndStopsThere) {
    ReadChipHolding(std::vector<uint8_t>(1024, 0xFF));
    auto chip = std::vector<uint8_t>(1024, 0xFF);
    chip[5] = 0x3C;
    port.QueueRead({0, 0, 0}, chip);
    programmer.VerifyChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "Verify error in address 0X0005\n"
                                "           Data Read=0X3c\n"
                                "           Prog  Data=0xff");
    EXPECT_EQ(BytesReceived(), 6);
    EXPECT_EQ(port.Trace(), ExpectedReadTrace(6, false));
    EXPECT_EQ(sink.steps, 1);
}

TEST_F(ReadVerifyTest, MismatchAtTheFirstByteNeverSteps) {
    ReadChipHolding(Pattern(1024));
    port.QueueRead({0, 0, 0}, {0x00});
    programmer.VerifyChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "Verify error in address 0X0000\n"
                                "           Data Read=0X00\n"
                                "           Prog  Data=0x03");
    EXPECT_EQ(sink.steps, 0);
    EXPECT_EQ(BytesReceived(), 1);
}

TEST_F(ReadVerifyTest, MismatchOnTheLastByteWasAnsweredWithNack) {
    ReadChipHolding(Pattern(1024));
    auto chip = Pattern(1024);
    chip[1023] ^= 0x80;
    port.QueueRead({0, 0, 0}, chip);
    programmer.VerifyChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find("address 0X03ff"), std::string::npos);
    EXPECT_EQ(port.Trace(), ExpectedReadTrace(1023, true));
}

TEST_F(ReadVerifyTest, VerifyRightAfterStartUpSendsOnlyTheHeader) {
    port.QueueRead({0, 0, 0}, {});
    programmer.VerifyChip();
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(port.Trace(), ExpectedReadTrace(0, false));
    EXPECT_EQ(sink.resets, 1);
    EXPECT_EQ(sink.steps, 0);
}

struct SSilentCase {
    const char* name;
    std::array<int, 3> headerLevels;
    const char* unanswered;
};

class SilentChipTest : public ReadVerifyTest, public testing::WithParamInterface<SSilentCase> {};

TEST_P(SilentChipTest, ReadSaysNoEepromAnsweredAndKeepsImageAndLengths) {
    ReadChipHolding(Pattern(1024));
    port.QueueRead(GetParam().headerLevels, Pattern(1024));
    programmer.ReadChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find("The chip was not read: no EEPROM answered"),
              std::string::npos);
    EXPECT_NE(sink.messages[0].find(GetParam().unanswered), std::string::npos);
    EXPECT_NE(sink.messages[0].find("bidirectional"), std::string::npos);
    EXPECT_EQ(port.Trace(), ExpectedReadTrace(0, false));
    EXPECT_EQ(programmer.DataLen(), 1024);
    EXPECT_EQ(programmer.ReadLen(), 1024);
    const auto before = Pattern(1024);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), programmer.Image().begin()));
}

TEST_P(SilentChipTest, VerifySaysNoEepromAnsweredInsteadOfAMismatch) {
    ReadChipHolding(Pattern(1024));
    port.QueueRead(GetParam().headerLevels, Pattern(1024));
    programmer.VerifyChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find("The chip was not verified: no EEPROM answered"),
              std::string::npos);
    EXPECT_NE(sink.messages[0].find(GetParam().unanswered), std::string::npos);
    EXPECT_EQ(BytesReceived(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Header, SilentChipTest,
    testing::Values(SSilentCase{"NoChip", {1, 1, 1}, "device address 0xA0"},
                    SSilentCase{"WordAddress", {0, 1, 0}, "word address 0x00"},
                    // A port that reads back its own latch: 0xA0 and 0x00 end in a 0 bit.
                    SSilentCase{"PortCannotRead", {0, 0, 1}, "read address 0xA1"}),
    [](const testing::TestParamInfo<SSilentCase>& info) { return info.param.name; });

} // namespace
