// SPDX-License-Identifier: MIT
// The SPI EEPROMs through a CH341A, on the fake board: its SPI and UIO
// streams, bit order, chip select and full duplex, decoded onto the chip model.
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "support/BlockPattern.h"
#include "support/FakeCh341a.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Ch341aSpiChipTest : public testing::TestWithParam<const char*> {};

TEST_P(Ch341aSpiChipTest, WritesReadsVerifiesAndErases) {
    const SChipType& chip = *FindChipType(GetParam());
    CFakeCh341a fake(chip.geometry);
    CFakeCh341aSession session(fake);
    CRecordingSink sink;
    CChipProgrammer programmer(session, sink);
    programmer.SelectChip(chip);
    const std::string bytes = BlockPattern(chip.geometry.nSize);
    programmer.OpenData("pattern", bytes, EImageFormat::Binary);
    programmer.ProgramImage();
    EXPECT_EQ(sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(std::string(fake.spiChip.Memory().begin(), fake.spiChip.Memory().end()) == bytes);

    fake.spiChip.Memory()[static_cast<size_t>(chip.geometry.nSize - 1)] ^= 0xFF;
    programmer.ReadChip();
    EXPECT_EQ(sink.messages, std::vector<std::string>{});
    EXPECT_EQ(programmer.ImageBytes()[static_cast<size_t>(chip.geometry.nSize - 1)],
              static_cast<uint8_t>(bytes.back() ^ 0xFF));

    programmer.OpenData("erased", std::string(static_cast<size_t>(chip.geometry.nSize), '\xFF'),
                        EImageFormat::Binary);
    programmer.ProgramImage();
    EXPECT_EQ(sink.messages, std::vector<std::string>{});
    EXPECT_EQ(fake.spiChip.Memory(),
              std::vector<uint8_t>(static_cast<size_t>(chip.geometry.nSize), 0xFF));
    EXPECT_EQ(fake.protocolErrors, std::vector<std::string>{});
    // Every command ended with chip select high, and every answer was collected.
    EXPECT_FALSE(fake.bSelected);
    EXPECT_TRUE(fake.pending.empty());
}

INSTANTIATE_TEST_SUITE_P(Chips, Ch341aSpiChipTest,
                         testing::Values("25LC040", "25LC256", "25LC1024", "M95M02"));

TEST(Ch341aSpiTest, ProtectedChipIsRefusedThenClearedAndSetBack) {
    const SChipType& chip = *FindChipType("25LC256");
    CFakeCh341a fake(chip.geometry);
    fake.spiChip.SetLastingStatus(0x0C);
    CFakeCh341aSession session(fake);
    CRecordingSink sink;
    CChipProgrammer programmer(session, sink);
    programmer.SelectChip(chip);
    programmer.OpenData("zeros", std::string(32768, '\0'), EImageFormat::Binary);
    programmer.ProgramImage();
    EXPECT_EQ(sink.messages, std::vector<std::string>{ProtectedWriteMessage(0, 32768, 0x0C)});
    EXPECT_EQ(fake.spiChip.Memory()[0], 0xFF);

    sink.messages.clear();
    programmer.SetClearProtection(true);
    programmer.ProgramImage();
    EXPECT_EQ(sink.messages, std::vector<std::string>{});
    EXPECT_EQ(fake.spiChip.Memory(), std::vector<uint8_t>(32768, 0));
    EXPECT_EQ(fake.spiChip.LastingStatus(), 0x0C);
    EXPECT_EQ(fake.protocolErrors, std::vector<std::string>{});
}

TEST(Ch341aSpiTest, EmptySocketSaysWhereTheChipGoes) {
    const SChipType& chip = *FindChipType("25LC256");
    CFakeCh341a fake(chip.geometry);
    fake.spiChip.SetPresent(false, 0xFF);
    CFakeCh341aSession session(fake);
    CRecordingSink sink;
    CChipProgrammer programmer(session, sink);
    programmer.SelectChip(chip);
    programmer.ReadChip();
    ASSERT_EQ(sink.messages.size(), 1U);
    EXPECT_NE(sink.messages[0].find("no SPI EEPROM answered (its status register read 0xFF"),
              std::string::npos)
        << sink.messages[0];
    EXPECT_NE(sink.messages[0].find("in the rows for 25xx chips"), std::string::npos);
    EXPECT_NE(sink.messages[0].find("5 V"), std::string::npos);
}

} // namespace
