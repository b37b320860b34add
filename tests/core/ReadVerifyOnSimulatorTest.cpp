#include "core/ChipProgrammer.h"
#include "port/SimulatedPort.h"
#include "support/RecordingSink.h"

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

} // namespace
