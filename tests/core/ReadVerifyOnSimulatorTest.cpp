// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "port/SimulatedPort.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class ReadVerifyOnSimulator : public testing::Test {
protected:
    ReadVerifyOnSimulator() : programmer(port, sink) {
        for (int i = 0; i < kChipSize; ++i) {
            port.Chip().Memory()[i] = static_cast<uint8_t>(i * 13 + 5);
        }
        programmer.Initialise();
        port.ResetCounters();
    }

    CSimulatedPort port;
    CRecordingSink sink;
    CChipProgrammer programmer;
};

TEST_F(ReadVerifyOnSimulator, VerifyFindsTheFirstByteTheChipChanged) {
    programmer.ReadChip();
    port.Chip().Memory()[700] ^= 0x10;
    port.Chip().Memory()[900] ^= 0x01;
    sink = CRecordingSink();
    programmer.VerifyChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "Verify error in address 0X02bc\n           Data Read=0X%02x\n"
                  "           Prog  Data=0x%02x",
                  port.Chip().Memory()[700], programmer.Image()[700]);
    EXPECT_EQ(sink.messages[0], expected);
}

TEST_F(ReadVerifyOnSimulator, NoChipOnTheCableIsReportedAndChangesNothing) {
    programmer.ReadChip();
    port.Chip().SetPresent(false);
    const auto before = programmer.Image();
    programmer.ReadChip();
    programmer.VerifyChip();

    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_NE(sink.messages[0].find("no EEPROM answered"), std::string::npos);
    EXPECT_NE(sink.messages[1].find("no EEPROM answered"), std::string::npos);
    EXPECT_EQ(programmer.Image(), before);
    EXPECT_EQ(programmer.DataLen(), 1024);
}

class ReadLengthTest : public ReadVerifyOnSimulator, public testing::WithParamInterface<int> {};

TEST_P(ReadLengthTest, ReadFetchesWhatTheLastFileHeldAndKeepsTheRestOfTheImage) {
    // A longer file first, then a shorter one: the read length is the second's.
    const int n = GetParam();
    CTempDir dir;
    WriteBytes(dir.Path("long.bin"), std::string(512, '\x11'));
    WriteBytes(dir.Path("short.bin"), std::string(static_cast<size_t>(n), '\x22'));
    programmer.OpenFile(dir.Path("long.bin"), "bin");
    programmer.OpenFile(dir.Path("short.bin"), "bin");
    ASSERT_TRUE(sink.messages.empty());
    ASSERT_EQ(programmer.ReadLen(), n);
    ASSERT_EQ(programmer.DataLen(), n);

    programmer.ReadChip();
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(port.Counters().dataReads, 3u + 8u * static_cast<uint64_t>(n));
    EXPECT_EQ(programmer.DataLen(), n);
    for (int i = 0; i < 512; ++i) {
        const uint8_t expected = i < n ? port.Chip().Memory()[i] : 0x11;
        ASSERT_EQ(programmer.Image()[i], expected) << "offset " << i;
    }
    EXPECT_EQ(programmer.Image()[512], 0xFF);
    EXPECT_EQ(sink.position, kProgressSteps);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReadLengthTest, testing::Values(300, 100, 1));

} // namespace
